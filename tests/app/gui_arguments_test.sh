#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The window program takes Qt's own options and refuses only what is
# neither Qt's nor its own.
# Usage: gui_arguments_test.sh PROGRAM
set -uo pipefail
program=$1
export QT_QPA_PLATFORM=offscreen
output=$("$program" -session 1234 -style Fusion -geometry 735x618+0+0 -reverse --bogus 2>&1)
status=$?
failed=0
if [ $status -ne 2 ]; then echo "expected status 2 for --bogus, got $status"; failed=1; fi
if ! grep -q "bogus" <<< "$output"; then echo "the message does not name --bogus: $output"; failed=1; fi
for qt_option in session style geometry reverse; do
  if grep -q "$qt_option" <<< "$(head -n 1 <<< "$output")"; then echo "Qt's -$qt_option was refused: $output"; failed=1; fi
done
version=$("$program" --version) || { echo "--version failed"; failed=1; }
case $version in "nevo-telemetry-decoder "*) ;; *) echo "unexpected version text: $version"; failed=1 ;; esac
# Without a display the program says so rather than crashing.
no_display=$(env -u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY "$program" 2>&1)
status=$?
if [ $status -ne 1 ] || ! grep -q "no display" <<< "$no_display"; then
  echo "without a display: status $status, $no_display"; failed=1
fi
exit $failed
