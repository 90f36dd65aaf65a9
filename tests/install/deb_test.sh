#!/usr/bin/env bash
# The Debian package: built with CPack from this build tree, it declares its
# dependencies, holds what an install holds, and unpacked into a scratch
# root the tool runs from there on an example, with no environment set, and
# gives the build tree's table.
set -euo pipefail
build=${STPROP_BUILD_DIR:?}
src=${STPROP_SOURCE_DIR:?}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v dpkg-deb >/dev/null || { echo "dpkg-deb not found: nothing to check"; exit 0; }

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log" >&2; fail "cpack -G DEB"; }
debs=("$work"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single .deb"
deb=${debs[0]}
version=$(sed -n 's/^#define STPROP_VERSION_STRING "\(.*\)"$/\1/p' "$src/include/stprop.h")
[ "$(dpkg-deb -f "$deb" Package)" = stprop ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version is not $version"
depends=$(dpkg-deb -f "$deb" Depends)
for d in libc6 libstdc++6; do
  [[ $depends == *"$d"* ]] || fail "Depends \"$depends\" names no $d"
done
dpkg-deb -c "$deb" | awk '{ print $6 }' >"$work/files"
for f in ./usr/bin/stprop ./usr/lib/libstprop.so.0 ./usr/lib/libqnhost.so.0 \
         ./usr/include/stprop/stprop.h ./usr/include/stprop/host/qnobject.h \
         ./usr/lib/cmake/stprop/stpropConfig.cmake ./usr/lib/pkgconfig/stprop.pc \
         ./usr/share/stprop/qnprop.json ./usr/share/man/man1/stprop.1.gz \
         ./usr/share/man/man1/stprop-complete.1.gz ./usr/share/bash-completion/completions/stprop; do
  grep -qxF "$f" "$work/files" || fail "the package holds no $f"
done

dpkg -x "$deb" "$work/root"
cd "$src"
"$build/stprop" complete examples/tamrel.json -q >"$work/built.txt"
env -i PATH=/usr/bin:/bin "$work/root/usr/bin/stprop" complete examples/tamrel.json -q \
  >"$work/unpacked.txt" 2>"$work/unpacked.err" || { cat "$work/unpacked.err" >&2; fail "unpacked stprop complete"; }
diff -u "$work/built.txt" "$work/unpacked.txt" >&2 || fail "the unpacked tool's table differs"
echo "deb ok: $(basename "$deb"), Depends: $depends"
