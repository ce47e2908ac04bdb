# Shared by run.sh and test.sh: install what is missing, then configure and build.
# Sourced, not run.

CORVENDI_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
CORVENDI_BUILD="${CORVENDI_BUILD:-$CORVENDI_ROOT/build}"

CORVENDI_PACKAGES=(
  cmake g++ make pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-base-private-dev qt6-svg-dev libqt6svg6 qt6-image-formats-plugins qt6-qpa-plugins
  libgl-dev libcurl4-openssl-dev libxlsxwriter-dev zlib1g-dev libmicrohttpd-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  desktop-file-utils appstream man-db groff-base systemd dpkg-dev file
  qtkeychain-qt6-dev qt6-networkauth-dev libzip-dev libsqlite3-dev libqt6sql6-sqlite
  lintian locales python3 unzip util-linux devscripts fonts-dejavu-core
)

# What scripts/fuzz.sh needs besides: clang with libFuzzer and the sanitizer runtimes.
CORVENDI_FUZZ_PACKAGES=(
  clang libfuzzer-14-dev libclang-rt-14-dev
)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_missing_packages() {
  local missing=()
  local pkg
  for pkg in "${CORVENDI_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# The tests run the exports under a comma-decimal locale, so it must exist. Generated only when
# missing: locale-gen rebuilds every enabled locale, which takes a while.
ensure_test_locales() {
  local wanted=de_DE.UTF-8
  locale -a 2>/dev/null | grep -qix 'de_DE.utf8' && return 0
  echo "Generating the locale $wanted"
  as_root sed -i "s/^# *\($wanted UTF-8\)/\1/" /etc/locale.gen
  grep -qx "$wanted UTF-8" /etc/locale.gen || echo "$wanted UTF-8" | as_root tee -a /etc/locale.gen >/dev/null
  as_root locale-gen >/dev/null
}

build_corvendi() {
  local jobs
  jobs="$(nproc 2>/dev/null || echo 2)"
  cmake -S "$CORVENDI_ROOT" -B "$CORVENDI_BUILD" -DCMAKE_BUILD_TYPE="${CORVENDI_BUILD_TYPE:-Release}" "$@"
  cmake --build "$CORVENDI_BUILD" -j "$jobs"
}
