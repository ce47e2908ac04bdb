#!/usr/bin/env bash
# Installs the build as a package would (prefix /usr) into a scratch DESTDIR and checks that every
# file a desktop needs is there and valid. A validator that is not installed is skipped with a
# message; everything else must hold.
#   install_tree_test.sh <build folder> <source folder>
set -uo pipefail

build="$1"
source="$2"
id=org.corvendi.Corvendi
root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
usr="$root/usr"
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
pass() { echo "ok:   $*"; }
skip() { echo "SKIP: $*"; }
have() { command -v "$1" >/dev/null 2>&1; }

if ! DESTDIR="$root" cmake --install "$build" --prefix /usr >"$root/install.log" 2>&1; then
  cat "$root/install.log"
  echo "FAIL: cmake --install"
  exit 1
fi

# Everything that must be installed, as paths under the prefix.
expected=(
  bin/corvendi
  bin/corvendi-market
  share/applications/$id.desktop
  share/metainfo/$id.metainfo.xml
  share/icons/hicolor/scalable/apps/$id.svg
  share/man/man1/corvendi.1.gz
  share/man/man1/corvendi-market.1.gz
  lib/systemd/user/corvendi-market.socket
  lib/systemd/user/corvendi-market.service
  share/mime/packages/$id.xml
  share/doc/corvendi/copyright
  share/doc/corvendi/changelog.Debian.gz
)
icon_sizes=(16 32 48 64 128 256)
for size in "${icon_sizes[@]}"; do
  expected+=("share/icons/hicolor/${size}x${size}/apps/$id.png")
done
for file in "${expected[@]}"; do
  [ -f "$usr/$file" ] && [ -s "$usr/$file" ] || fail "missing or empty: /usr/$file"
done
for program in corvendi corvendi-market; do
  [ -x "$usr/bin/$program" ] || fail "/usr/bin/$program is not executable"
done

# The socket is enabled for every user through a relative link that resolves inside the tree.
wants="$usr/lib/systemd/user/sockets.target.wants/corvendi-market.socket"
if [ -L "$wants" ] && [ "$(readlink "$wants")" = ../corvendi-market.socket ] && [ -f "$wants" ]; then
  pass "sockets.target.wants link"
else
  fail "sockets.target.wants/corvendi-market.socket is not a link to ../corvendi-market.socket"
fi
# One service per user, on a socket in the user's runtime folder that only they can reach.
socket_unit="$usr/lib/systemd/user/corvendi-market.socket"
grep -qx 'ListenStream=%t/corvendi/market.sock' "$socket_unit" ||
  fail "the socket does not listen on %t/corvendi/market.sock"
grep -qx 'SocketMode=0600' "$socket_unit" || fail "the socket file is not made with mode 0600"
grep -qx 'DirectoryMode=0700' "$socket_unit" || fail "the socket's folder is not made with mode 0700"
if grep -q '^ListenStream=.*:[0-9]' "$socket_unit"; then
  fail "the socket listens on a TCP port"
fi
grep -qx 'ExecStart=/usr/bin/corvendi-market.*' "$usr/lib/systemd/user/corvendi-market.service" ||
  fail "the service does not start /usr/bin/corvendi-market"

# The units as systemd reads them; it insists that the program exists, so that one copy names
# the program inside the scratch tree.
if have systemd-analyze; then
  units="$root/units"
  mkdir -p "$units"
  cp "$usr/lib/systemd/user/corvendi-market.socket" "$units/"
  sed "s|^ExecStart=/usr/|ExecStart=$usr/|" "$usr/lib/systemd/user/corvendi-market.service" \
    >"$units/corvendi-market.service"
  out="$(systemd-analyze verify --man=no "$units/corvendi-market.socket" \
    "$units/corvendi-market.service" 2>&1)"
  if [ $? -eq 0 ] && [ -z "$out" ]; then pass "systemd-analyze verify"; else
    fail "systemd-analyze verify: $out"; fi
else
  skip "systemd-analyze is not installed (package systemd): the units are not verified"
fi

# Desktop entry: valid, and it names the installed program and icon.
desktop="$usr/share/applications/$id.desktop"
if have desktop-file-validate; then
  out="$(desktop-file-validate "$desktop" 2>&1)"
  if [ $? -eq 0 ] && [ -z "$out" ]; then pass "desktop-file-validate"; else
    fail "desktop-file-validate: $out"; fi
else
  skip "desktop-file-validate is not installed (package desktop-file-utils)"
fi
grep -qx 'Exec=corvendi %f' "$desktop" || fail "the desktop entry does not run corvendi %f"
grep -qx 'MimeType=application/x-corvendi-results;' "$desktop" ||
  fail "the desktop entry does not open results files"
grep -qx "Icon=$id" "$desktop" || fail "the desktop entry does not name the icon $id"
grep -qx 'Name=Corvendi' "$desktop" || fail "the desktop entry is not named Corvendi"

# Results files: *.cvd is application/x-corvendi-results once the MIME database is built.
if have update-mime-database; then
  mime="$root/mime"
  mkdir -p "$mime/packages"
  cp "$usr/share/mime/packages/$id.xml" "$mime/packages/"
  out="$(XDG_DATA_HOME="$root" XDG_DATA_DIRS="$root" update-mime-database "$mime" 2>&1)"
  if [ $? -eq 0 ] && [ -z "$out" ] && grep -q 'application/x-corvendi-results:\*\.cvd' "$mime/globs2"; then
    pass "update-mime-database: *.cvd is application/x-corvendi-results"
  else
    fail "update-mime-database: $out"
  fi
else
  skip "update-mime-database is not installed (package shared-mime-info)"
fi

# AppStream metadata: valid, launching the desktop entry above.
metainfo="$usr/share/metainfo/$id.metainfo.xml"
if have appstreamcli; then
  out="$(appstreamcli validate --no-net "$metainfo" 2>&1)"
  if [ $? -eq 0 ]; then pass "appstreamcli validate --no-net"; else
    fail "appstreamcli validate --no-net: $out"; fi
else
  skip "appstreamcli is not installed (package appstream)"
fi
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
  fail "the metadata does not launch $id.desktop"

# Manual pages: man shows them without a single warning.
if have man; then
  for page in corvendi corvendi-market; do
    file="$usr/share/man/man1/$page.1.gz"
    warnings="$(MANWIDTH=80 man --warnings -l "$file" 2>&1 >/dev/null)"
    text="$(MANWIDTH=80 man -l "$file" 2>/dev/null)"
    if [ -n "$warnings" ]; then fail "man --warnings $page.1: $warnings"
    elif ! grep -q "^NAME" <<<"$text" || ! grep -q "$page" <<<"$text"; then
      fail "man $page.1 shows no NAME section"
    else pass "man --warnings $page.1"; fi
  done
else
  skip "man is not installed (package man-db): the manual pages are not checked"
fi

# Icons: the scalable one is the program's own, the fixed sizes are PNG files of their size.
cmp -s "$usr/share/icons/hicolor/scalable/apps/$id.svg" "$source/resources/icons/app-piechart.svg" ||
  fail "the scalable icon is not resources/icons/app-piechart.svg"
png_size() { # width and height from the PNG header, after checking its signature
  local head
  head="$(od -An -tx1 -N8 "$1" | tr -d ' \n')"
  [ "$head" = 89504e470d0a1a0a ] || { echo "not-png"; return; }
  od -An -tu4 --endian=big -j16 -N8 "$1" | awk '{print $1 "x" $2}'
}
for size in "${icon_sizes[@]}"; do
  file="$usr/share/icons/hicolor/${size}x${size}/apps/$id.png"
  [ -f "$file" ] || continue
  got="$(png_size "$file")"
  if [ "$got" = "${size}x${size}" ]; then pass "icon ${size}x${size}"; else
    fail "icon ${size}x${size} is $got"; fi
done

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed; install log:"
  cat "$root/install.log"
  exit 1
fi
echo "install tree complete"
