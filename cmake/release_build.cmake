# A release build or a development build, and whether self-update is on.
#
# Only a release build (TOLVI_RELEASE on: the publisher's installers, a distribution's packages)
# carries the release version. Every other build is a development build: its version 0.0.0+0 is
# below 0.0.1, so self-update is off and it never asks the download portal. A release build
# trusts the keys in TOLVI_UPDATE_KEYS; without any (a distribution's own build) it is built with
# self-update off; with the test key it stops here, unless it is one that is never shipped.
#
# In: TOLVI_RELEASE, TOLVI_RELEASE_VERSION, TOLVI_UPDATE_KEYS, TOLVI_UPDATE_TEST_KEY_ALLOWED.
# Out: TOLVI_APP_VERSION, TOLVI_SELF_UPDATE (ON or OFF), TOLVI_UPDATE_KEYS (empty when off).

# 32 zero bytes: verifies no signature. Older build folders may still hold it as their keys.
set(TOLVI_UPDATE_TEST_KEY "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=")

if(TOLVI_RELEASE)
  set(TOLVI_APP_VERSION "${TOLVI_RELEASE_VERSION}")
  if(TOLVI_UPDATE_TEST_KEY IN_LIST TOLVI_UPDATE_KEYS AND NOT TOLVI_UPDATE_TEST_KEY_ALLOWED)
    message(FATAL_ERROR "A release build trusts the publisher's update keys only: set TOLVI_UPDATE_KEYS without the "
                        "test key, leave it empty to build with self-update off, or set TOLVI_UPDATE_TEST_KEY_ALLOWED=ON "
                        "for a build that is never shipped")
  endif()
  if("${TOLVI_UPDATE_KEYS}" STREQUAL "")
    set(TOLVI_SELF_UPDATE OFF)
  else()
    set(TOLVI_SELF_UPDATE ON)
  endif()
else()
  set(TOLVI_APP_VERSION "0.0.0+0")
  set(TOLVI_SELF_UPDATE OFF)
endif()
if(NOT TOLVI_SELF_UPDATE)
  set(TOLVI_UPDATE_KEYS "")
endif()
