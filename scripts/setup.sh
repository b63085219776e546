#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the demo need, when missing.
set -euo pipefail

packages=(
  build-essential cmake pkg-config clang libclang-rt-14-dev clang-format
  libncurses-dev libiso9660-dev libcdio-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  tmux genisoimage xorriso time tzdata
  libdbd-xbase-perl python3-dbf procps
  clang-tidy
  dpkg-dev lintian groff-base man-db bash-completion systemd
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
