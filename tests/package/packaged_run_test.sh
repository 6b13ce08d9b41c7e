#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The nevo-tlm of a built package runs: unpacked from the .deb, under
# qemu-user when the package is for another architecture (arm64, armhf), with
# that architecture's libraries installed beside this machine's (multiarch),
# as a Raspberry Pi runs it. It decodes the sample log to the sample's report
# (tests/package/sample-pass.tlm, made by this machine's build) byte for byte
# but for the first line, which names the package's version, and keeps a
# short live session from a loopback KISS modem in its station log, in
# order, with the report of a one-shot decode of it.
# Usage: packaged_run_test.sh nevo-tlm_VERSION_ARCH.deb SAMPLE_LOG SAMPLE_REPORT
set -u
deb=$(realpath "$1")
sample=$(realpath "$2")
expected_report=$(realpath "$3")
here=$(dirname "$(realpath "$0")")
arch=$(dpkg-deb --field "$deb" Architecture)
name="$(basename "$deb")"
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
  echo "FAIL: $name: $*" >&2
  [ -f "$work/err.txt" ] && { echo "--- standard error"; tail -20 "$work/err.txt"; } >&2
  exit 1
}
cd "$work" || exit 1

case $arch in
  "$(dpkg --print-architecture)") emulator=() ;;
  arm64) emulator=(qemu-aarch64) ;;
  armhf) emulator=(qemu-arm) ;;
  *) fail "no emulator known for $arch" ;;
esac
if [ ${#emulator[@]} -gt 0 ]; then
  command -v "${emulator[0]}" >/dev/null || fail "${emulator[0]} is not installed (qemu-user)"
fi
dpkg-deb -x "$deb" root || fail "cannot unpack"
program=("${emulator[@]}" "$work/root/usr/bin/nevo-tlm")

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
version=$(dpkg-deb --field "$deb" Version)
printf 'Nevo Telemetry Decoder   Version %s for Linux\r\n' "${version%-*}" > gold/expected.tlm
tail -n +2 "$expected_report" >> gold/expected.tlm
cmp -s gold/sample-pass.tlm gold/expected.tlm || {
  diff gold/sample-pass.tlm gold/expected.tlm | head
  fail "the sample's report differs"
}

# A live session: the modem's frames reach the station log once each, in order.
. "$here/../support/live_session_check.sh"
live_session_check "$sample" "$here/kiss_modem.py"

echo "$name: sample report and live session right${emulator:+ under ${emulator[0]}}"
