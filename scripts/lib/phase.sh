# Phase timing of scripts/test and .ci/run, sourced by them (and by any script they call):
#
#   source scripts/lib/phase.sh
#   phase <name> <command...>     # runs the command, prints "phase <name>: <m:ss> (exit N)"
#
# A step that scripts/test runs (the sanitizer build, the Windows files) times itself the same way,
# e.g. `phase sanitizer bash scripts/sanitize`.
# When TOLVI_PHASE_LOG names a file, each phase appends "<name><TAB><seconds><TAB><exit>" to it,
# so the caller can print all phases together at the end (phase_summary).

phase() {
  local name="$1"
  shift
  local start="$SECONDS" rc=0
  echo "==> $name" >&2
  "$@" || rc=$?
  local took=$((SECONDS - start))
  printf 'phase %s: %d:%02d (exit %d)\n' "$name" $((took / 60)) $((took % 60)) "$rc" >&2
  if [ -n "${TOLVI_PHASE_LOG:-}" ]; then
    printf '%s\t%d\t%d\n' "$name" "$took" "$rc" >>"$TOLVI_PHASE_LOG"
  fi
  return "$rc"
}

# phase_summary: the phases recorded in TOLVI_PHASE_LOG, one line each, and their total.
phase_summary() {
  [ -n "${TOLVI_PHASE_LOG:-}" ] && [ -s "$TOLVI_PHASE_LOG" ] || return 0
  awk -F'\t' '{ printf "phase %-10s %3d:%02d  (exit %d)\n", $1, $2 / 60, $2 % 60, $3; total += $2 }
    END { printf "phase %-10s %3d:%02d\n", "total", total / 60, total % 60 }' "$TOLVI_PHASE_LOG" >&2
}
