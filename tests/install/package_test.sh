#!/usr/bin/env bash
# Packs the build as scripts/package.sh does (cpack -G DEB) into a scratch folder and checks the
# package as Debian would take it: lintian prints no error and no warning, both programs pass
# hardening-check, the copyright file is machine-readable and names the licence, the changelog
# is where Debian looks for it and names the package's version, the maintainer scripts are
# there, nothing in the package points at a placeholder address, and the package is reproducible:
# every date in it is the changelog's, and a second pack of the same build, made after the
# programs' file dates have changed, gives the same bytes.
#   package_test.sh <build folder> <source folder>
set -uo pipefail

build="$1"
source="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
pass() { echo "ok:   $*"; }

for tool in cpack dpkg-deb lintian hardening-check; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "FAIL: $tool is not installed (scripts/common.sh installs it)"
    exit 1
  fi
done

if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAIL: cpack -G DEB"
  exit 1
fi
debs=("$work"/out/corvendi_*.deb)
deb="${debs[0]}"
if [ ! -f "$deb" ]; then
  cat "$work/cpack.log"
  echo "FAIL: cpack made no corvendi_*.deb"
  exit 1
fi
echo "package: $(basename "$deb")"
root="$work/root"
dpkg-deb -x "$deb" "$root"
dpkg-deb -e "$deb" "$work/control"
field() { dpkg-deb -f "$deb" "$1"; }

# Reproducible: no member of the package, of its control part or of its files is dated after the
# latest changelog entry (SOURCE_DATE_EPOCH), and a second pack is byte for byte the first.
late_dates() {
  python3 - "$1" "$2" <<'PY'
import io, subprocess, sys, tarfile
deb, epoch = sys.argv[1], int(sys.argv[2])
late = []
with open(deb, "rb") as package:
    data = package.read()
position = 8  # after "!<arch>\n"
while position + 60 <= len(data):
    header = data[position:position + 60]
    if int(header[16:28]) > epoch:
        late.append(header[:16].decode().strip() + " (archive member)")
    size = int(header[48:58])
    position += 60 + size + size % 2
for part in ("--ctrl-tarfile", "--fsys-tarfile"):
    tar = subprocess.run(["dpkg-deb", part, deb], check=True, capture_output=True).stdout
    with tarfile.open(fileobj=io.BytesIO(tar)) as members:
        late += [member.name for member in members.getmembers() if member.mtime > epoch]
print("\n".join(late))
PY
}
changelog_date="$(zcat "$root/usr/share/doc/corvendi/changelog.Debian.gz" | sed -n 's/^ -- .*  //p' | head -1)"
epoch="$(date -u -d "$changelog_date" +%s)"
late="$(late_dates "$deb" "$epoch")"
if [ -n "$epoch" ] && [ -z "$late" ]; then
  pass "every date in the package is at most the changelog's ($changelog_date)"
else
  fail "dated after the changelog's '$changelog_date': $late"
fi
sleep 1
touch "$build/bin/corvendi" "$build/bin/corvendi-market"
if cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/again" >"$work/cpack-again.log" 2>&1 &&
  cmp "$deb" "$work/again/$(basename "$deb")"; then
  pass "a second pack is the same package, byte for byte"
else
  cat "$work/cpack-again.log"
  fail "a second pack of the same build differs from the first"
fi

# lintian: every tag of error or warning level fails; its notes on running as root do not count.
lintian_out="$(lintian --no-tag-display-limit "$deb" 2>&1)"
echo "$lintian_out" | sed 's/^/lintian: /'
tags="$(grep -E '^[EW]: ' <<<"$lintian_out")"
if [ -z "$tags" ]; then pass "lintian: no error, no warning"; else fail "lintian: $tags"; fi

# Control-flow protection is compiled in (-fcf-protection), but the marking hardening-check looks
# for is dropped at link time, because Debian 12's C library start files carry none: no program
# linked there shows it, so that one check is not asked for.
for program in corvendi corvendi-market; do
  out="$(hardening-check --nocfprotection "$root/usr/bin/$program" 2>&1)"
  if [ $? -eq 0 ]; then pass "hardening-check $program"; else fail "hardening-check $program: $out"; fi
done

# Copyright: the machine-readable format, the whole work under GPL-3+, the licence by reference.
copyright="$root/usr/share/doc/corvendi/copyright"
if [ -f "$copyright" ] &&
  head -1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' &&
  grep -qx 'Files: \*' "$copyright" && grep -qx 'License: GPL-3+' "$copyright" &&
  grep -q '/usr/share/common-licenses/GPL-3' "$copyright"; then
  pass "copyright"
else
  fail "/usr/share/doc/corvendi/copyright is missing or not in the machine-readable format"
fi
grep -q 'GNU GENERAL PUBLIC LICENSE' "$source/LICENSE" && grep -q 'Version 3, 29 June 2007' "$source/LICENSE" ||
  fail "LICENSE does not hold the GPL version 3"
grep -q '<project_license>GPL-3.0-or-later</project_license>' \
  "$root/usr/share/metainfo/org.corvendi.Corvendi.metainfo.xml" ||
  fail "the metainfo does not name GPL-3.0-or-later"

# Changelog: compressed reproducibly, its latest entry the package's version.
changelog="$root/usr/share/doc/corvendi/changelog.Debian.gz"
version="$(field Version)"
if [ -f "$changelog" ] && gzip -t "$changelog" &&
  zcat "$changelog" | head -1 | grep -qF "corvendi ($version) "; then
  pass "changelog.Debian.gz names $version"
else
  fail "changelog.Debian.gz is missing or does not name version $version"
fi
if command -v dpkg-parsechangelog >/dev/null 2>&1; then
  zcat "$changelog" >"$work/changelog"
  parsed="$(dpkg-parsechangelog -l "$work/changelog" -S Version 2>&1)"
  [ "$parsed" = "$version" ] || fail "dpkg-parsechangelog reads version '$parsed'"
fi

# Maintainer scripts: there, executable, valid shell, about the market's user units.
for script in postinst prerm postrm; do
  file="$work/control/$script"
  if [ -x "$file" ] && sh -n "$file" && grep -q 'corvendi-market' "$file"; then
    pass "$script"
  else
    fail "maintainer script $script is missing, not executable or not valid shell"
  fi
done

# Removal leaves nothing behind: every file is dpkg's to remove (all under /usr, no conffile),
# and the scripts make no link or state of their own (no deb-systemd-helper enable).
outside="$(dpkg-deb -c "$deb" | awk '{print $6}' | grep -vE '^\./(usr(/.*)?)?$')"
[ -z "$outside" ] || fail "files outside /usr: $outside"
[ ! -e "$work/control/conffiles" ] || fail "the package has conffiles, which stay after removal"
if grep -qE 'deb-systemd-helper|ln -s|mkdir' "$work/control/postinst"; then
  fail "postinst makes files of its own, which removal would leave behind"
fi

# Homepage, maintainer and every installed file are free of placeholder addresses.
for name in Maintainer Homepage; do
  value="$(field "$name")"
  if [ -z "$value" ] || grep -qi 'example' <<<"$value"; then fail "$name is '$value'"; fi
done
placeholders="$(grep -rlaiE '[a-z0-9.-]*\.example\.(org|net)|@example\.' "$root" "$work/control")"
if [ -z "$placeholders" ]; then pass "no placeholder address"; else
  fail "placeholder addresses in: $placeholders"; fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "package complete"
