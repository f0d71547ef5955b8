# The build's release settings (cmake/release_build.cmake), one case a run: run with -P and
# MODULE set, it configures each case in a child cmake and compares what the module decided.
cmake_minimum_required(VERSION 3.25)
set(key "MTIzNDU2Nzg5MDEyMzQ1Njc4OTAxMjM0NTY3ODkwMTI=")
set(test_key "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=")
if(CASE)
  set(TOLVI_RELEASE_VERSION "1.3.13+21")
  string(REPLACE "!" ";" TOLVI_UPDATE_KEYS "${TOLVI_UPDATE_KEYS}") # keys of a list, as ";" in the cache
  include("${MODULE}")
  message("${TOLVI_APP_VERSION}|${TOLVI_SELF_UPDATE}|${TOLVI_UPDATE_KEYS}")
  return()
endif()

# name | the -D settings, separated by "," (keys of a list by "!") | the expected line, or FAIL
set(cases
  "development, the README's build|TOLVI_RELEASE=OFF|0.0.0+0|OFF|"
  "development with keys of an older build folder|TOLVI_RELEASE=OFF,TOLVI_UPDATE_KEYS=${test_key}|0.0.0+0|OFF|"
  "release with the publisher's key|TOLVI_RELEASE=ON,TOLVI_UPDATE_KEYS=${key}|1.3.13+21|ON|${key}"
  "a distribution's release, no keys|TOLVI_RELEASE=ON|1.3.13+21|OFF|"
  "release with the test key|TOLVI_RELEASE=ON,TOLVI_UPDATE_KEYS=${test_key}|FAIL"
  "release with the test key beside a real one|TOLVI_RELEASE=ON,TOLVI_UPDATE_KEYS=${key}!${test_key}|FAIL"
  "a release never shipped|TOLVI_RELEASE=ON,TOLVI_UPDATE_KEYS=${test_key},TOLVI_UPDATE_TEST_KEY_ALLOWED=ON|1.3.13+21|ON|${test_key}")
set(failures 0)
foreach(entry IN LISTS cases)
  string(REPLACE "|" ";" fields "${entry}")
  list(POP_FRONT fields name settings)
  list(JOIN fields "|" expected)
  string(REPLACE "," ";" settings "${settings}")
  set(defines "")
  foreach(setting IN LISTS settings)
    list(APPEND defines "-D${setting}")
  endforeach()
  execute_process(COMMAND "${CMAKE_COMMAND}" ${defines} -DCASE=1 "-DMODULE=${MODULE}" -P "${CMAKE_CURRENT_LIST_FILE}"
                  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(STRIP "${err}" err)
  if(expected STREQUAL "FAIL")
    if(code EQUAL 0)
      message(SEND_ERROR "${name}: configured, expected to stop (${err})")
      math(EXPR failures "${failures} + 1")
    endif()
  elseif(NOT code EQUAL 0 OR NOT err STREQUAL expected)
    message(SEND_ERROR "${name}: got '${err}' (exit ${code}), expected '${expected}'")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} case(s) failed")
endif()
