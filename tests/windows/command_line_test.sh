#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# nevo-tlm.exe under Wine, as a Windows user runs it: it decodes the sample
# log to the sample's report byte for byte, under a name beyond ASCII too;
# it replaces a read-only report as on Linux; it leaves a log named as the
# report alone, saying so and ending with 1, and refuses --archive as not
# in this build; it keeps a live session from a loopback KISS modem in its
# station log, in order, and ends cleanly on Ctrl+C (Wine gives a SIGINT to
# the console's handler) with the report of a one-shot decode of that log.
# Usage: command_line_test.sh WINE NEVO_TLM_EXE SAMPLE_LOG SAMPLE_REPORT
set -u
wine=$1
exe=$(realpath "$2")
sample=$(realpath "$3")
expected_report=$(realpath "$4")
here=$(dirname "$(realpath "$0")")
work=$(mktemp -d)
modem_pid=
tlm_pid=
cleanup() {
  [ -n "$tlm_pid" ] && kill "$tlm_pid" 2>/dev/null
  [ -n "$modem_pid" ] && kill "$modem_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  [ -f "$work/err.txt" ] && { echo "--- standard error"; tail -20 "$work/err.txt"; } >&2
  exit 1
}
cd "$work" || exit 1
program=("$wine" "$exe")

# Waits up to $2 tenths of a second for the command $1 to succeed.
wait_for() {
  local tries=$2
  until eval "$1"; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || return 1
    sleep 0.1
  done
}

# The sample log gives the sample's report, byte for byte.
mkdir gold
cp "$sample" gold/sample-pass.txt
"${program[@]}" gold/sample-pass.txt > gold/out.txt 2> err.txt || fail "decoding the sample log"
cmp gold/sample-pass.tlm "$expected_report" || fail "the sample's report differs"
grep -q 'sample-pass.txt: 120 frames' gold/out.txt || fail "the summary: $(cat gold/out.txt)"
# A name beyond ASCII, the folder's too: UTF-8 in, the report beside it.
mkdir "gold/ünï"
cp "$sample" "gold/ünï/päss.txt"
"${program[@]}" "gold/ünï/päss.txt" > gold/out.txt 2> err.txt || fail "decoding a log named beyond ASCII"
cmp "gold/ünï/päss.tlm" "$expected_report" || fail "the report of a log named beyond ASCII"
grep -q 'ünï/päss.txt: 120 frames' gold/out.txt || fail "the summary of a log named beyond ASCII: $(cat gold/out.txt)"

# A read-only report is replaced, as on Linux: the folder decides.
mkdir rules
cp "$sample" rules/pass.txt
printf 'an earlier report\r\n' > rules/pass.tlm
chmod 0444 rules/pass.tlm
"${program[@]}" rules/pass.txt > /dev/null 2> err.txt || fail "a read-only report was not replaced"
cmp -s rules/pass.tlm "$expected_report" || fail "the read-only report's replacement differs"
# A report named as the log is refused: the log is left whole.
cp rules/pass.txt rules/before.txt
"${program[@]}" --report rules/pass.txt rules/pass.txt > /dev/null 2> err.txt
status=$?
[ "$status" -eq 1 ] || fail "a report over the log: status $status"
grep -q 'left untouched' err.txt || fail "a report over the log: $(cat err.txt)"
cmp -s rules/pass.txt rules/before.txt || fail "the log was written"
# The archive is not in this build: a usage error.
"${program[@]}" --archive=a.sqlite rules/pass.txt > /dev/null 2> err.txt
status=$?
[ "$status" -eq 2 ] && grep -q 'not in this build' err.txt || fail "--archive: status $status"

# A live session: the modem's frames reach the station log once each, in
# order, and Ctrl+C ends it cleanly.
. "$here/../support/live_session_check.sh"
live_session_check "$sample" "$here/../package/kiss_modem.py"

echo "nevo-tlm.exe under Wine: sample report, file rules, live session and Ctrl+C right"
