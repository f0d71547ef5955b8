# The build settings a caller may give a build folder it configures, sourced by scripts/test and
# scripts/sanitize: tolvi_build_options holds a -D for each one set in the environment.
#   TOLVI_UNITY_BATCH  source files per unity unit (cmake/fast_build.cmake; .ci/run sets 32)
#   TOLVI_TEST_PCH     ON or OFF: the test programs' precompiled header (.ci/run turns it on
#                      when its compiler cache cannot give a hit)
tolvi_build_options=()
[ -z "${TOLVI_UNITY_BATCH:-}" ] || tolvi_build_options+=("-DTOLVI_UNITY_BATCH=$TOLVI_UNITY_BATCH")
[ -z "${TOLVI_TEST_PCH:-}" ] || tolvi_build_options+=("-DTOLVI_TEST_PCH=$TOLVI_TEST_PCH")
