#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The PostgreSQL and web client libraries are loaded only when an archive on
# a server or a forward needs them: a run that uses neither starts without
# them, and works where they are missing, while one that needs them says
# which cannot be loaded and fails.
# Usage: client_libraries_test.sh NEVO_TLM SAMPLE_LOG
set -u
tlm=$1
sample=$2
fail() { echo "FAIL: $*" >&2; exit 1; }

for library in libpq.so libcurl.so; do
  if ldd "$tlm" | grep -q "$library"; then fail "$tlm is linked with $library at its start"; fi
done

# Hiding the libraries takes a mount namespace of one's own.
if ! unshare --mount true 2>/dev/null; then
  echo "mount namespaces take root: the missing-library half is skipped"
  exit 77
fi
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
cp "$sample" "$work/sample.txt"
libpq=$(ldconfig -p | awk '/libpq\.so\.5 / { print $NF; exit }')
libcurl=$(ldconfig -p | awk '/libcurl\.so\.4 / { print $NF; exit }')
[ -n "$libpq" ] && [ -n "$libcurl" ] || fail "libpq.so.5 or libcurl.so.4 is not installed"

# In the namespace both libraries are empty files.
unshare --mount sh -c '
  mount --bind /dev/null "$1" && mount --bind /dev/null "$2" || exit 3
  "$3" --force "$4" > "$5/plain.out" 2>&1; echo $? > "$5/plain.status"
  "$3" --force --no-report --archive=postgresql://127.0.0.1:1/nevo "$4" > "$5/archive.out" 2>&1
  echo $? > "$5/archive.status"
' hide "$libpq" "$libcurl" "$tlm" "$work/sample.txt" "$work" || fail "the libraries could not be hidden"

[ "$(cat "$work/plain.status")" = 0 ] || fail "a plain run failed without the client libraries: $(cat "$work/plain.out")"
[ -s "$work/sample.tlm" ] || fail "no report was written without the client libraries"
[ "$(cat "$work/archive.status")" = 1 ] || fail "an archive on a server without libpq did not fail: $(cat "$work/archive.out")"
grep -q "the PostgreSQL client library cannot be loaded" "$work/archive.out" ||
  fail "the missing libpq is not named: $(cat "$work/archive.out")"
echo "ok"
