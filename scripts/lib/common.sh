# Shared by the scripts: installs what the build needs and builds a tree.
# shellcheck shell=bash

QUILLMOOR_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# Debian packages for building, testing and running.
QUILLMOOR_PACKAGES=(
  cmake ninja-build g++ pkg-config
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libsodium-dev
  libssl-dev openssl
  qt6-base-dev
  # real yEnc encoders for the decode tests
  uudeview python3-sabyenc
)

# Installs the packages that are missing: one update and one quiet install, nothing at all
# when everything is present.
ensure_packages() {
  local missing=() package
  for package in "${QUILLMOOR_PACKAGES[@]}" "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed'; then
      missing+=("$package")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "Please install as root: ${missing[*]}" >&2; return 1; }
    sudo=(sudo)
  fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# configure_and_build DIR BUILD_TYPE [cmake options...]
configure_and_build() {
  local dir=$1 type=$2
  shift 2
  cmake -S "$QUILLMOOR_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "$@" >/dev/null
  cmake --build "$dir"
}
