#!/usr/bin/env bash
# The CI benchmark: `CI=true bash .ci/run` from a fresh clone of a commit, pinned to two cores.
#
#   bash bench/ci_run.sh [commit]          (default HEAD)
#   TOLVI_CI_BUILD_ONLY=1 bash bench/ci_run.sh [commit]   (configure and build only, as
#                                          scripts/test does under .ci/run, without ccache;
#                                          TOLVI_CI_TARGETS builds only those targets)
#
# Prints the run's wall time and CPU time (user + system of every process it ran), the build's
# span and step count from .ninja_log and its slowest steps, then one JSON line. On a shared
# machine the wall time follows the load; the CPU time hardly does, and CPU / 2 is about the
# wall time of an idle two-core machine. The clone goes to a temporary folder, removed afterwards unless
# TOLVI_CI_KEEP=1. TOLVI_CI_CPUS moves the pinning (default 0,1). Any compiler cache is left to
# .ci/run: TOLVI_CI_CCACHE_DIR names the folder it keeps its cache in, and an empty folder
# measures a cold cache; TOLVI_CI_CCACHE=0 builds without the cache.
set -euo pipefail
src="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
commit="${1:-HEAD}"
cpus="${TOLVI_CI_CPUS:-0,1}"

work="$(mktemp -d)"
if [ "${TOLVI_CI_KEEP:-0}" != 1 ]; then
  trap 'rm -rf "$work"' EXIT
fi
git clone -q "$src" "$work/clone"
git -C "$work/clone" checkout -q "$(git -C "$src" rev-parse "$commit")"
sha="$(git -C "$work/clone" rev-parse --short HEAD)"

# The developer's own compiler launcher must not leak into the measured run.
unset CMAKE_CXX_COMPILER_LAUNCHER CMAKE_C_COMPILER_LAUNCHER CCACHE_DIR

if [ "${TOLVI_CI_BUILD_ONLY:-0}" = 1 ]; then
  targets=()
  for t in ${TOLVI_CI_TARGETS:-}; do targets+=(--target "$t"); done
  # .ci/run's unity units (without ccache its test programs' PCH is on anyway).
  run=(bash -c 'cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVI_UNITY_BATCH="${TOLVI_UNITY_BATCH:-32}" && cmake --build build --parallel "$(nproc)" "$@"' build "${targets[@]}")
else
  run=(env CI=true bash .ci/run)
fi
rc=0
(cd "$work/clone" && /usr/bin/time -f 'time %e %U %S' -o "$work/time" taskset -c "$cpus" "${run[@]}") \
  >"$work/run.log" 2>&1 || rc=$?
read -r _ wall user sys < <(grep "^time " "$work/time")
cpu="$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.0f", u + s }')"

log="$work/clone/build/.ninja_log"
if [ -f "$log" ]; then
  echo "slowest build steps (seconds, output):"
  awk -F'\t' 'NR > 1 { printf "%8.1f  %s\n", ($2 - $1) / 1000, $4 }' "$log" | sort -rn | sed -n 1,15p # reads all: head would end sort with SIGPIPE under pipefail
  read -r steps span < <(awk -F'\t' 'NR > 1 { n++; if ($2 > end) end = $2 } END { printf "%d %.0f\n", n, end / 1000 }' "$log")
else
  steps=0 span=0
fi
echo "phases:"
grep -E '^phase ' "$work/run.log" || true
echo "run log: $(tail -3 "$work/run.log" | tr '\n' ' ')"
[ "${TOLVI_CI_KEEP:-0}" != 1 ] || echo "kept: $work"
printf '{"bench":"ci_run","commit":"%s","cpus":"%s","build_only":%s,"exit":%d,"wall_s":%.0f,"cpu_s":%s,"build_span_s":%s,"build_steps":%d,"load_at_end":"%s"}\n' \
  "$sha" "$cpus" "${TOLVI_CI_BUILD_ONLY:-0}" "$rc" "$wall" "$cpu" "$span" "$steps" "$(cut -d' ' -f1-3 /proc/loadavg)"
exit "$rc"
