# How the build is kept fast on a small machine without changing what is built (docs/hacking.md
# has the figures):
#  - unity builds of the layer libraries;
#  - lld (or gold) as the linker;
#  - test programs are not relinked when only the body of the shared library changed;
#  - the test, benchmark and fuzz programs carry line tables only (-g1), the library full
#    debug information; the test programs' own sources compile at -Og;
#  - the library exports only what is marked TOLVI_EXPORT (hidden visibility);
#  - precompiled headers, off: the Qt and standard headers most units include, compiled once per
#    set of compile definitions by a holder target and reused by every target with those flags.
#    On the CI machine loading the PCH costs a unit as much as it saves;
#  - a precompiled header of the test programs at their own -g1, on without a compiler cache: it
#    takes a third off a test unit, but it is new at every build, so with ccache the units that
#    use it would never hit the cache again.
# The switches are cache options, so a build folder of its own (the sanitizer's) can set them.
option(TOLVI_PCH "Precompile the Qt and standard headers most units include" OFF)
# The PCH file differs at every build and ccache hashes it, so with ccache as the launcher the
# test units would miss the cache at every fresh build: there the cache does more than the PCH.
set(tolvi_test_pch_default ON)
if(CMAKE_CXX_COMPILER_LAUNCHER MATCHES "(^|/)ccache$")
  set(tolvi_test_pch_default OFF)
endif()
option(TOLVI_TEST_PCH "Precompile the Qt, Qt Test and standard headers for the test programs" ${tolvi_test_pch_default})
option(TOLVI_UNITY "Compile the layer libraries as unity builds" ON)
# Eight files a unit keep an edit's recompile short; a build made once from nothing (.ci/run's,
# 32) parses the headers fewer times with larger units.
set(TOLVI_UNITY_BATCH 8 CACHE STRING "Source files per unity unit")
option(TOLVI_TEST_LINE_TABLES "Test, benchmark and fuzz programs with line tables only, not full debug information" ON)
# The test programs' own sources (tests/, less the fuzzers) and the test support compile at -Og
# in the optimised build types: a quarter less compile time than -O2, while the library and the
# programs they test keep the build type's level. The benchmarks and fuzzers keep it too (their
# loops are what they measure and run). Empty: the build type's level.
set(TOLVI_TEST_OPTIMIZE "-Og" CACHE STRING "Optimisation flag of the test programs' sources in RelWithDebInfo and Release")

# LLVM's lld (scripts/setup installs it) links the library with its debug information about
# three times faster than GNU gold, and gold the test programs about three times faster than the
# default linker; without lld, gold (part of binutils, so wherever g++ is) links.
set(TOLVI_LINKER "lld" CACHE STRING "Linker passed to the compiler as -fuse-ld (empty: the default one)")
if(TOLVI_LINKER)
  include(CheckLinkerFlag)
  foreach(linker ${TOLVI_LINKER} gold)
    check_linker_flag(CXX -fuse-ld=${linker} TOLVI_HAS_LINKER_${linker})
    if(TOLVI_HAS_LINKER_${linker})
      add_link_options(-fuse-ld=${linker})
      break()
    endif()
  endforeach()
endif()

# A program links the shared library's interface; its headers changing recompiles the program,
# so a change inside the library alone need not relink every test.
set(CMAKE_LINK_DEPENDS_NO_SHARED ON)

# ccache caches a unit that uses a PCH only with this sloppiness (the PCH is new at every build,
# and its definitions are its own); the launcher sets it for the compiler calls of this build.
if(TOLVI_PCH OR TOLVI_TEST_PCH)
  foreach(lang C CXX)
    if(CMAKE_${lang}_COMPILER_LAUNCHER MATCHES "(^|/)ccache$")
      set(CMAKE_${lang}_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env
          CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
          ${CMAKE_${lang}_COMPILER_LAUNCHER})
    endif()
  endforeach()
endif()

# Only system headers: a project header in the PCH would bypass the layer include roots.
set(TOLVI_PCH_HEADERS
  <algorithm> <chrono> <exception> <functional> <memory> <optional> <stdexcept> <utility> <vector>
  <QByteArray> <QDateTime> <QDir> <QFile> <QHash> <QList> <QObject> <QPointer> <QRegularExpression>
  <QSet> <QString> <QStringList> <QTimer> <QUrl>
  <QColor> <QFont> <QImage> <QPainter>
  <QFrame> <QHBoxLayout> <QLabel> <QPushButton> <QToolButton> <QVBoxLayout> <QWidget>
  <QNetworkAccessManager> <QNetworkReply>
  <qcoro/qcorotask.h>)

# The compile definitions a PCH is valid for must equal those of its users (GCC refuses a PCH
# built with another -D set that its headers read, and compiles the headers again). Two sets
# occur: the plain one, and GMime's (its pkg-config flags add _LARGEFILE64_SOURCE). A holder is
# made where it is first needed, so it has the compile options set until then (the sanitizers').
function(tolvi_pch_holder holder)
  set(source ${CMAKE_BINARY_DIR}/pch/pch_holder.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "// Compiled only to make the shared precompiled header.\n")
  add_library(${holder} OBJECT ${source})
  set_target_properties(${holder} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_compile_definitions(${holder} PRIVATE QT_NO_KEYWORDS)
  target_link_libraries(${holder} PRIVATE Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Network
                        QCoro6::Core QCoro6::Network)
  if(holder STREQUAL "tolvi_pch_gmime")
    target_link_libraries(${holder} PRIVATE PkgConfig::GMIME)
  endif()
  target_precompile_headers(${holder} PRIVATE ${TOLVI_PCH_HEADERS})
endfunction()

# tolvi_use_pch(<target> [GMIME]): reuse the shared PCH whose definitions match the target's.
function(tolvi_use_pch target)
  if(NOT TOLVI_PCH)
    return()
  endif()
  set(holder tolvi_pch)
  if(ARGV1 STREQUAL "GMIME")
    set(holder tolvi_pch_gmime)
  endif()
  if(NOT TARGET ${holder})
    tolvi_pch_holder(${holder})
  endif()
  tolvi_reuse_pch(${target} ${holder})
endfunction()

# tolvi_reuse_pch(<target> <holder>): the target compiles with the holder's PCH.
function(tolvi_reuse_pch target holder)
  target_precompile_headers(${target} REUSE_FROM ${holder})
  # A PCH GCC cannot use is a warning, never a silent full compile of the headers.
  target_compile_options(${target} PRIVATE -Winvalid-pch)
  # A program's moc files are included by its own sources, so its mocs_compilation.cpp is
  # empty: loading the PCH would be all of its cost.
  get_target_property(type ${target} TYPE)
  get_target_property(automoc ${target} AUTOMOC)
  if(type STREQUAL "EXECUTABLE" AND automoc)
    get_target_property(bin ${target} BINARY_DIR)
    set_source_files_properties(${bin}/${target}_autogen/mocs_compilation.cpp TARGET_DIRECTORY ${target}
                                PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  endif()
endfunction()

# tolvi_test_optimize(<target>): the target's sources compile at TOLVI_TEST_OPTIMIZE in the
# optimised build types (the sanitizer build, Debug, keeps its own flags). Every user of the test
# programs' PCH needs it, as the PCH itself: GCC refuses a PCH of another optimisation level, or
# fails on it.
function(tolvi_test_optimize target)
  if(TOLVI_TEST_OPTIMIZE)
    target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Release>:${TOLVI_TEST_OPTIMIZE}>)
  endif()
endfunction()

# tolvi_test_pch(<target>): the target reuses the test programs' PCH when TOLVI_TEST_PCH is on.
# The holder is made in the folder of the first caller (tests/), so it compiles with the test
# programs' -g1 and the definitions of Qt Test, Widgets and Network that they all have.
function(tolvi_test_pch target)
  if(NOT TOLVI_TEST_PCH)
    return()
  endif()
  if(NOT TARGET tolvi_pch_tests)
    set(source ${CMAKE_BINARY_DIR}/pch/test_pch_holder.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT "// Compiled only to make the test programs' precompiled header.\n")
    add_library(tolvi_pch_tests OBJECT ${source})
    set_target_properties(tolvi_pch_tests PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_compile_definitions(tolvi_pch_tests PRIVATE QT_NO_KEYWORDS)
    target_link_libraries(tolvi_pch_tests PRIVATE Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Network Qt6::Test
                          QCoro6::Core QCoro6::Network)
    target_precompile_headers(tolvi_pch_tests PRIVATE ${TOLVI_PCH_HEADERS} <QSignalSpy> <QTest>)
    tolvi_test_optimize(tolvi_pch_tests)
  endif()
  tolvi_reuse_pch(${target} tolvi_pch_tests)
endfunction()

# tolvi_use_unity(<target>): a unity build of the target when TOLVI_UNITY is on.
function(tolvi_use_unity target)
  if(NOT TOLVI_UNITY)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${TOLVI_UNITY_BATCH})
  # In a unity unit the sources are included files, and GCC warns about every template of a
  # header instantiated with a type of a source's anonymous namespace (it does not for a main
  # file, so the warning says nothing about the code).
  target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
endfunction()

# tolvi_use_pch_everywhere(): every C++ target of the project made so far that has no PCH of its
# own reuses the matching shared one (the GMime set when it links GMime itself). Called once at
# the end of the top-level CMakeLists, so new programs and libraries get it without a line of
# their own.
function(tolvi_use_pch_everywhere)
  if(NOT TOLVI_PCH)
    return()
  endif()
  set(dirs ${PROJECT_SOURCE_DIR})
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
      get_target_property(type ${target} TYPE)
      if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY|MODULE_LIBRARY)$"
         OR target MATCHES "^tolvi_pch")
        continue()
      endif()
      get_target_property(own ${target} PRECOMPILE_HEADERS)
      get_target_property(reused ${target} PRECOMPILE_HEADERS_REUSE_FROM)
      if(own OR reused)
        continue()
      endif()
      get_target_property(libs ${target} LINK_LIBRARIES)
      if(libs AND "PkgConfig::GMIME" IN_LIST libs)
        tolvi_use_pch(${target} GMIME)
      else()
        tolvi_use_pch(${target})
      endif()
    endforeach()
  endwhile()
endfunction()

# tolvi_line_tables_only(): the targets of the calling folder and those below it get line
# tables (-g1: file and line in backtraces and sanitizer reports) instead of full debug
# information, in the build types that have debug information. Called by tests/ and bench/:
# the debug information of a unit costs about a third of its compile time and most of its
# link time, and the programs there are run, not stepped through (turn TOLVI_TEST_LINE_TABLES
# off to debug one in a debugger).
function(tolvi_line_tables_only)
  if(TOLVI_TEST_LINE_TABLES)
    add_compile_options($<$<CONFIG:Debug,RelWithDebInfo>:-g1>)
  endif()
endfunction()
