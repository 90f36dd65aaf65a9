#!/usr/bin/env bash
# Installs the Debian packages the project builds with, when they are
# missing and we run as root; otherwise only reports what is missing.
set -euo pipefail
packages=(cmake g++ clang libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev
          libcli11-dev libudunits2-dev pkg-config
          chromium python3-jsonschema rapidjson-dev help2man doxygen libpugixml-dev libabsl-dev
          libjemalloc-dev)
# Test-only oracle of the water and steam formulations.
packages+=(python3-iapws)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
  echo "installing: ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}" >/dev/null
else
  echo "missing Debian packages (install them as root): ${missing[*]}" >&2
  exit 1
fi
