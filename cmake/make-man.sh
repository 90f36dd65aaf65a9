#!/usr/bin/env bash
# Writes the manual pages of the tool from its own --help: stprop.1.gz and
# one stprop-SUBCOMMAND.1.gz a subcommand, so the pages always match the program.
#   make-man.sh STPROP VERSION OUTDIR
set -euo pipefail
tool=$1 version=$2 out=$3
mkdir -p "$out.tmp"
trap 'rm -rf "$out.tmp"' EXIT
# The subcommands: the lines of the "Subcommands:" section of --help.
mapfile -t subcommands < <("$tool" --help | awk '/^Subcommands:/ { on = 1; next }
  on && NF == 0 { on = 0 } on { print $1 }')
[ ${#subcommands[@]} -gt 0 ] || { echo "make-man.sh: $tool --help lists no subcommands" >&2; exit 1; }
see_also=$(printf 'stprop-%s(1), ' "${subcommands[@]}")
printf '[see also]\n%s\n' "${see_also%, }" >"$out.tmp/see-also.h2m"
help2man --no-info --no-discard-stderr --version-string="$version" \
  --name="complete process streams of a simulator report for sizing" \
  --include="$out.tmp/see-also.h2m" -o "$out.tmp/stprop.1" "$tool"
for sub in "${subcommands[@]}"; do
  summary=$("$tool" --help | awk -v s="$sub" '$1 == s { $1 = ""; sub(/^ +/, ""); print; exit }')
  page="$out.tmp/stprop-$sub.1"
  help2man --no-info --no-discard-stderr --version-string="$version" \
    --name="${summary,}" --help-option="$sub --help" \
    --include=<(printf '[see also]\nstprop(1)\n') -o "$page" "$tool"
  # help2man names the page after the program; this one is the subcommand's.
  upper=$(tr '[:lower:]' '[:upper:]' <<<"stprop-$sub")
  sed -i -e "s/^\.TH STPROP /.TH $upper /" -e "0,/^stprop \\\\-/s//stprop-$sub \\\\-/" "$page"
done
rm -f "$out.tmp/see-also.h2m"
# Compressed, without a time stamp, as Debian installs them.
gzip -9n "$out.tmp"/*.1
rm -rf "$out"
mv "$out.tmp" "$out"
trap - EXIT
