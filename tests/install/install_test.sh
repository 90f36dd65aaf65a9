#!/usr/bin/env bash
# The installed tree works wherever it is put: installs the build tree under
# a scratch prefix, moves the prefix, and from there, with no environment
# variable set, runs the tool on an example (its table must match the build
# tree's, which it only does when the installed data is found), reads the
# installed manual page, and builds and runs two consumers, one through
# find_package and one through pkg-config.
set -euo pipefail
build=${STPROP_BUILD_DIR:?}
src=${STPROP_SOURCE_DIR:?}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
# A clean environment: no library path, no data directory.
clean() { env -i PATH=/usr/bin:/bin HOME="$work" "$@"; }

cmake --install "$build" --prefix "$work/staged" >/dev/null
mv "$work/staged" "$work/prefix"
p=$work/prefix
for f in include/stprop/stprop.h include/stprop/host/qnobject.h include/stprop/hostlib/qnstore.h \
         lib/libstprop.so lib/libstprop.so.0 lib/libqnhost.so lib/libqnhost.so.0 bin/stprop \
         share/stprop/qnprop.json lib/cmake/stprop/stpropConfig.cmake \
         lib/cmake/stprop/stpropConfigVersion.cmake lib/pkgconfig/stprop.pc \
         share/man/man1/stprop.1.gz share/man/man1/stprop-complete.1.gz \
         share/bash-completion/completions/stprop; do
  [ -e "$p/$f" ] || fail "not installed: $f"
done

# Versions: the SONAMEs, the tool, the CMake package and the .pc file.
version=$(sed -n 's/^#define STPROP_VERSION_STRING "\(.*\)"$/\1/p' "$src/include/stprop.h")
major=${version%%.*}
for lib in stprop qnhost; do
  soname=$(readelf -d "$p/lib/lib$lib.so" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
  [ "$soname" = "lib$lib.so.$major" ] || fail "lib$lib.so has SONAME \"$soname\""
done
[ "$(clean "$p/bin/stprop" --version)" = "stprop $version" ] || fail "stprop --version"
grep -q "PACKAGE_VERSION \"$version\"" "$p/lib/cmake/stprop/stpropConfigVersion.cmake" ||
  fail "CMake package version is not $version"
[ "$(PKG_CONFIG_PATH="$p/lib/pkgconfig" pkg-config --modversion stprop)" = "$version" ] ||
  fail ".pc version is not $version"
# No installed file names the build or the source tree in its run path.
for f in bin/stprop lib/libstprop.so lib/libqnhost.so; do
  runpath=$(readelf -d "$p/$f" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
  [[ $runpath == '$ORIGIN'* ]] || fail "$f has run path \"$runpath\""
done

# The moved tree gives the build tree's table.
cd "$src"
"$build/stprop" complete examples/tamrel.json -q -o "$work/built.json" >"$work/built.txt"
clean "$p/bin/stprop" complete examples/tamrel.json -q -o "$work/installed.json" \
  >"$work/installed.txt" 2>"$work/installed.err" || { cat "$work/installed.err" >&2; fail "installed stprop complete"; }
diff -u "$work/built.txt" "$work/installed.txt" >&2 || fail "the installed tool's table differs"
cmp -s "$work/built.json" "$work/installed.json" || fail "the installed tool's report differs"
# ... and from the prefix's own data, not the source tree's: without it the
# installed tool no longer gives that table.
mv "$p/share/stprop/qnprop.json" "$work/qnprop.json"
clean "$p/bin/stprop" complete examples/tamrel.json -q -o "$work/no-data.json" \
  >"$work/no-data.txt" 2>&1 || true
if cmp -s "$work/built.txt" "$work/no-data.txt"; then
  fail "the installed tool gives the same table without the prefix's data (it reads another copy)"
fi
mv "$work/qnprop.json" "$p/share/stprop/qnprop.json"

# The installed manual page reads.
if command -v man >/dev/null; then
  clean man -l "$p/share/man/man1/stprop-complete.1.gz" 2>/dev/null | grep -q -- "--in-place" ||
    fail "man stprop-complete shows no --in-place"
  MANPATH="$p/share/man" man -w stprop >/dev/null 2>&1 || fail "man does not find stprop in the prefix"
fi

# Consumers: build against the moved prefix, run with a clean environment.
flags=""
if grep -q '^STPROP_SANITIZE:BOOL=ON' "$build/CMakeCache.txt"; then
  flags="-fsanitize=address,undefined"
fi
expected="FEED vapour mass flow 3000 LB/H, liquid heat capacity 0.9996 BTU/LB/DEG F"
cmake -S "$src/tests/install/consumer" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$p" \
      -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
cmake --build "$work/consumer" >/dev/null
out=$(clean "$work/consumer/consumer" examples/tamrel.json FEED) || fail "find_package consumer: $out"
[[ $out == "stprop $version: $expected" ]] || fail "find_package consumer printed: $out"

# pkg-config gives the compile and link line; the run path is the
# consumer's choice (here the prefix's library directory).
export PKG_CONFIG_PATH="$p/lib/pkgconfig"
libdir=$(pkg-config --variable=libdir stprop)
c++ -std=c++20 $flags "$src/tests/install/consumer/main.cpp" $(pkg-config --cflags --libs stprop) \
    -Wl,-rpath,"$libdir" -o "$work/pc-consumer"
out=$(clean "$work/pc-consumer" examples/tamrel.json FEED) || fail "pkg-config consumer: $out"
[[ $out == "stprop $version: $expected" ]] || fail "pkg-config consumer printed: $out"
echo "install ok"
