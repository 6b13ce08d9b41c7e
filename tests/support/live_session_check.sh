# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the tests of a built nevo-tlm (a package's, the Windows exe):
# a short live session from a loopback KISS modem, in the current folder.
# The modem's frames must reach the station log once each, in order, each
# with its reception time, another station's packet must be left out, the
# session must end cleanly on Ctrl+C (SIGINT), and its report must be that
# of a one-shot decode of the station log.
# Usage: live_session_check SAMPLE_LOG KISS_MODEM_PY
# Uses the caller's program (an array: the command to run nevo-tlm), fail
# and wait_for; sets modem_pid and tlm_pid for the caller's clean-up.
live_session_check() {
  local sample=$1 modem=$2 status
  grep -v '^$' "$sample" | cut -d: -f2- | tr -d '\r' | head -n 20 > frames.txt
  "$modem" frames.txt port.txt &
  modem_pid=$!
  wait_for "[ -s port.txt ]" 100 || fail "the loopback modem did not start"
  "${program[@]}" --kiss "127.0.0.1:$(cat port.txt)" --log station.txt > out.txt 2> err.txt &
  tlm_pid=$!
  wait_for "[ \$(cat station.txt 2>/dev/null | grep -c .) -ge 20 ]" 600 || fail "the frames did not arrive"
  kill -INT "$tlm_pid"
  wait "$tlm_pid"
  status=$?
  tlm_pid=
  [ "$status" -eq 0 ] || fail "nevo-tlm ended with $status after Ctrl+C"
  cut -d: -f2- station.txt | tr -d '\r' | cmp -s - frames.txt || fail "the station log does not hold the frames sent"
  grep -qv '^[0-9]\{14\}:' station.txt && fail "a line without its reception time"
  grep -q 'OTHER\|hello' station.txt && fail "another station's packet was kept"
  mv station.tlm live.tlm || fail "no report of the station log"
  "${program[@]}" station.txt > /dev/null 2>> err.txt || fail "the one-shot decode of the station log"
  cmp -s live.tlm station.tlm || fail "the live report differs from a one-shot decode"
}
