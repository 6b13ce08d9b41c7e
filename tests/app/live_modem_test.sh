#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Live reception end to end with a real software modem: the sample's frames
# become audio, the modem decodes it and serves the packets on a loopback
# KISS port, and nevo-tlm keeps them in its station log, report and CSV
# feed. The modem is stopped and started again between two halves: nothing
# sent while it runs is lost or doubled across the reconnection.
# Usage: live_modem_test.sh NEVO_TLM SAMPLE_LOG
set -u
tlm=$1
sample=$2
work=$(mktemp -d)
modem_pid=
tlm_pid=
cleanup() {
  [ -n "$tlm_pid" ] && kill "$tlm_pid" 2>/dev/null
  [ -n "$modem_pid" ] && kill "$modem_pid" 2>/dev/null
  exec 3>&- 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  for f in modem.log err.txt; do [ -f "$work/$f" ] && { echo "--- $f"; tail -20 "$work/$f"; } >&2; done
  exit 1
}
cd "$work" || exit 1

# Waits up to $2 tenths of a second for the command $1 to succeed.
wait_for() {
  local tries=$2
  until eval "$1"; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || return 1
    sleep 0.1
  done
}

# A port on loopback that nothing listens on.
port=
for try in $(seq 1 50); do
  candidate=$((20000 + (RANDOM % 20000)))
  if ! (exec 9<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null; then
    port=$candidate
    break
  fi
done
[ -n "$port" ] || fail "no free port"

cat > modem.conf <<CONF
ADEVICE stdin null
ARATE 44100
CHANNEL 0
MYCALL N0CALL
MODEM 1200
KISSPORT $port
AGWPORT 0
CONF

# The sample's frames as packets of the beacon, in two halves, with a
# packet of another station that is not kept.
grep -v '^$' "$sample" | cut -d: -f2- | tr -d '\r' > frames.txt
head -n 20 frames.txt > first.txt
sed -n '21,40p' frames.txt > second.txt
for half in first second; do
  { sed 's/^/NEVO1>APRS:/' "$half.txt"; echo 'OTHER>APRS:!4237.14N/07120.83W#hello'; } > "$half.tnc2"
  gen_packets -r 44100 -o "$half.wav" "$half.tnc2" > /dev/null 2>&1 || fail "gen_packets"
done

# The modem reads its audio from a pipe held open, as a sound card never ends.
start_modem() {
  rm -f audio
  mkfifo audio
  direwolf -c modem.conf -t 0 -q hd < audio >> modem.log 2>&1 &
  modem_pid=$!
  exec 3> audio
  wait_for "grep -q 'Ready to accept KISS TCP client' modem.log" 100 || fail "the modem did not start"
}
attached() { [ "$(grep -c 'Attached to KISS TCP client' modem.log)" -ge "$1" ]; }
send() {
  cat "$1.wav" >&3
  # Silence after it, so that the modem hears the last packet to its end.
  head -c 200000 /dev/zero >&3
}

start_modem
"$tlm" --kiss "127.0.0.1:$port" --log station.txt --csv - > feed.csv 2> err.txt &
tlm_pid=$!
wait_for "attached 1" 100 || fail "nevo-tlm did not connect"
send first
wait_for "[ \$(grep -c . station.txt 2>/dev/null || echo 0) -ge 20 ]" 200 || fail "the first half did not arrive"

# The modem goes away and comes back; nevo-tlm waits and connects again.
kill "$modem_pid"
wait "$modem_pid" 2>/dev/null
exec 3>&-
wait_for "grep -q 'Waiting for the modem at 127.0.0.1:$port' err.txt || grep -q 'closed the connection' err.txt" 100 ||
  fail "the lost modem was not said"
: > modem.log
start_modem
wait_for "attached 1" 400 || fail "nevo-tlm did not connect again"
send second
wait_for "[ \$(grep -c . station.txt) -ge 40 ]" 200 || fail "the second half did not arrive"
sleep 0.3
kill -INT "$tlm_pid"
wait "$tlm_pid"
status=$?
tlm_pid=
[ "$status" -eq 0 ] || fail "nevo-tlm ended with $status"

# The station log: every frame once, in order, behind a reception time.
cut -d: -f2- station.txt | tr -d '\r' > kept.txt
cmp -s kept.txt <(head -n 40 frames.txt) || { diff kept.txt <(head -n 40 frames.txt) | head; fail "the station log"; }
grep -qv '^[0-9]\{14\}:' station.txt && fail "a line without its reception time"
grep -q $'\r$' station.txt || fail "CR LF line ends"
grep -q 'OTHER' station.txt && fail "another station's packet was kept"
grep -q '2 packets of other stations or shapes ignored' err.txt || fail "the ignored packets were not counted"

# The report and the CSV feed are those of one decode of the station log.
cp station.tlm live.tlm
"$tlm" --csv once.csv --force station.txt > /dev/null || fail "the one-shot decode"
cmp -s live.tlm station.tlm || fail "the report differs from a one-shot decode"
cmp -s feed.csv once.csv || { diff <(head -3 feed.csv) <(head -3 once.csv); fail "the CSV feed differs from a one-shot decode"; }
echo "1 passed, 0 failed"
