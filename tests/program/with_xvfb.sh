#!/usr/bin/env bash
# Runs a test program on a virtual display of its own (Xvfb picks a free display number), with
# the desktop's platform instead of offscreen, and stops the display afterwards. The screen is
# 1600 × 1000 unless TOLVI_XVFB_SCREEN says otherwise (WIDTHxHEIGHTxDEPTH).
set -euo pipefail
if ! command -v Xvfb >/dev/null; then
  echo "with_xvfb: Xvfb is not installed (bash scripts/setup)" >&2
  exit 1
fi
folder="$(mktemp -d)"
Xvfb -displayfd 3 -screen 0 "${TOLVI_XVFB_SCREEN:-1600x1000x24}" -nolisten tcp 3>"$folder/display" >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true; rm -rf "$folder"' EXIT
for _ in $(seq 100); do [ -s "$folder/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$folder/display")" QT_QPA_PLATFORM=xcb
"$@"
