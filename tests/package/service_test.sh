#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The command-line package's service: the unit passes systemd-analyze verify
# (in the package's files unpacked into a root of their own, beside this
# machine's systemd units, so that no running systemd is needed) and keeps
# its hardening; the system user and the folder come from sysusers.d and
# tmpfiles.d; the station's configuration is a conffile whose every line is
# commented out and which, with the "#" taken off its keys, is TOML holding
# every key of a station; no maintainer script enables or starts the service.
# Usage: service_test.sh nevo-tlm_VERSION_ARCH.deb
set -u
deb=$(realpath "$1")
name=$(basename "$deb")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $name: $*" >&2; failed=1; }
cd "$work" || exit 1
dpkg-deb -x "$deb" root || { fail "cannot unpack"; exit 1; }
dpkg-deb -e "$deb" control || { fail "cannot unpack the control files"; exit 1; }

unit=/usr/lib/systemd/system/nevo-tlm.service
[ -f "root$unit" ] || { fail "no $unit"; exit 1; }
mkdir -p root/lib/systemd
cp -a /lib/systemd/system root/lib/systemd/ || { fail "no systemd units on this machine (apt-get install systemd)"; exit 1; }
# systemd only warns of a line it cannot use: any message is a failure.
if ! MANPATH="$work/root/usr/share/man" systemd-analyze verify --root="$work/root" "$unit" > verify.txt 2>&1 ||
   [ -s verify.txt ]; then
  cat verify.txt >&2
  fail "systemd-analyze verify"
fi
# The exposure systemd works out from the hardening (0 to 100): 19 today.
systemd-analyze security --offline=yes --threshold=30 --root="$work/root" "$unit" > security.txt 2>&1 || {
  grep -E '✗|Overall' security.txt >&2
  fail "the unit's hardening was weakened"
}
setting() { sed -n "s/^$1=//p" "root$unit"; }
[ "$(setting ExecStart)" = "/usr/bin/nevo-tlm --config=/etc/nevo-tlm/station.conf" ] ||
  fail "ExecStart is $(setting ExecStart)"
[ "$(setting User)" = nevo-tlm ] || fail "the service does not run as nevo-tlm"
[ "$(setting Restart)" = on-failure ] || fail "Restart is $(setting Restart)"
[ "$(setting ReadWritePaths)" = /var/lib/nevo-tlm ] || fail "ReadWritePaths is $(setting ReadWritePaths)"
grep -qx 'SupplementaryGroups=dialout' "root$unit" || fail "no serial lines (dialout)"

grep -qE '^u[[:space:]]+nevo-tlm[[:space:]]' root/usr/lib/sysusers.d/nevo-tlm.conf 2>/dev/null ||
  fail "sysusers.d makes no user nevo-tlm"
grep -qE '^d[[:space:]]+/var/lib/nevo-tlm[[:space:]]+07[0-7]0[[:space:]]+nevo-tlm[[:space:]]+nevo-tlm' \
  root/usr/lib/tmpfiles.d/nevo-tlm.conf 2>/dev/null || fail "tmpfiles.d makes no /var/lib/nevo-tlm of nevo-tlm"

conf=/etc/nevo-tlm/station.conf
grep -qx "$conf" control/conffiles 2>/dev/null || fail "$conf is not a conffile"
[ -f "root$conf" ] || fail "no $conf"
grep -nv '^\(#.*\)\?$' "root$conf" >&2 && fail "$conf has lines that are not commented out"
python3 - "root$conf" <<'PY' || fail "$conf with its keys uncommented"
import re, sys, tomllib
text = "".join(re.sub(r"^#([a-z][a-z-]* = )", r"\1", line) for line in open(sys.argv[1]))
keys = set(tomllib.loads(text))
wanted = {"station", "latitude", "longitude", "locator", "norad-id", "kiss", "aprs-is", "source", "log",
          "archive", "forward"}
if not wanted <= keys:
    sys.exit("missing keys: " + ", ".join(sorted(wanted - keys)))
PY

for script in preinst postinst prerm postrm; do
  [ -f "control/$script" ] || continue
  grep -v '^[[:space:]]*#' "control/$script" | grep -E 'systemctl|deb-systemd-|invoke-rc\.d' >&2 &&
    fail "$script enables or starts the service"
done

[ $failed -eq 0 ] && echo "$name: the service unit verifies, hardened, disabled; user, folder and configuration right"
exit $failed
