#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the tools need.
# Quick when everything is already present: apt runs only for what is missing.
set -euo pipefail

paquets=(
  g++ cmake ninja-build ccache pkg-config lld clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libpng-dev libjpeg-dev libcurl4-openssl-dev
  python3 python3-dbfread python3-pyftpdlib
  shapelib liblnk-utils imagemagick netpbm giflib-tools libopenjp2-tools
  proj-bin libproj-dev geographiclib-tools libxml2-utils unrtf tmux attr libimage-exiftool-perl
  libjpeg-turbo-progs pngcheck libopenjp2-7-dev hyperfine llvm
  gdal-bin strace e2fsprogs util-linux mount
)

falten=()
for p in "${paquets[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    falten+=("$p")
  fi
done

if [ ${#falten[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${falten[@]}"
fi
