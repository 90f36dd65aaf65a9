#!/usr/bin/env bash
# Installs the build tree under a temporary prefix, then configures, builds
# and runs a tiny consumer against it through find_package and pkg-config.
set -euo pipefail
build=${STPROP_BUILD_DIR:?}
src=${STPROP_SOURCE_DIR:?}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" >/dev/null
for f in include/stprop/stprop.h include/stprop/host/qnobject.h include/stprop/hostlib/qnstore.h \
         lib/libstprop.so lib/libqnhost.so bin/stprop share/stprop/qnprop.json \
         lib/cmake/stprop/stpropConfig.cmake lib/pkgconfig/stprop.pc; do
  [ -e "$work/prefix/$f" ] || { echo "not installed: $f" >&2; exit 1; }
done
flags=""
if grep -q '^STPROP_SANITIZE:BOOL=ON' "$build/CMakeCache.txt"; then
  flags="-fsanitize=address,undefined"
fi
cmake -S "$src/tests/install/consumer" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$work/prefix" \
      -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
cmake --build "$work/consumer" >/dev/null
LD_LIBRARY_PATH="$work/prefix/lib" STPROP_DATA_DIR="$work/prefix/share/stprop" \
  "$work/consumer/consumer" | grep -q "consumer ok"
# pkg-config gives a working compile line too.
PKG_CONFIG_PATH="$work/prefix/lib/pkgconfig" pkg-config --cflags --libs stprop >"$work/pc.txt"
c++ -std=c++20 $flags "$src/tests/install/consumer/main.cpp" $(cat "$work/pc.txt") -o "$work/pc-consumer"
LD_LIBRARY_PATH="$work/prefix/lib" STPROP_DATA_DIR="$work/prefix/share/stprop" \
  "$work/pc-consumer" | grep -q "consumer ok"
echo "install ok"
