#!/bin/sh
# The installer of the tests on Linux: the program starts it as it starts the real installer on
# Windows, and it writes the switches it was given, one per line, to $TOLVI_INSTALLER_LOG.
printf '%s\n' "$@" > "${TOLVI_INSTALLER_LOG:?}.part" && mv "${TOLVI_INSTALLER_LOG}.part" "$TOLVI_INSTALLER_LOG"
