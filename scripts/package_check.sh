#!/usr/bin/env bash
# The package as a user gets it: `cmake --install` into any prefix under DESTDIR, the
# Debian package unpacked into a scratch root (the machine itself is left alone), its
# dependencies computed, the installed `tallisk /C` run on the demo library far from the
# source tree, the manual pages rendered without a warning, the bash completion
# answering, lintian without an error and the example units accepted by systemd.
#   scripts/package_check.sh [PRESET]   (default dev: the build the tests already made)
set -euo pipefail
preset=${1:-dev}
cd "$(dirname "$0")/.."
source=$PWD
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tallisk-package.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

deb=$(scripts/package.sh "$preset")
echo "== $(basename "$deb")"

# cmake --install honours the prefix and DESTDIR.
DESTDIR="$scratch/destdir" cmake --install "build/$preset" --prefix /opt/tallisk >/dev/null
for f in bin/tallisk bin/tallisk-tool share/man/man1/tallisk.1.gz share/man/man1/tallisk-tool.1.gz \
    share/bash-completion/completions/tallisk-tool share/doc/tallisk/copyright \
    share/doc/tallisk/examples/tallisk-pass.service share/doc/tallisk/examples/tallisk-pass.timer; do
  [ -f "$scratch/destdir/opt/tallisk/$f" ] || fail "cmake --install made no $f"
done

# Dependencies come from the binaries, not from a hand-written list.
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libiso9660 libncursesw6 libstdc++6; do
  grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
root="$scratch/root"
dpkg-deb -x "$deb" "$root"
for f in "$root"/usr/bin/*; do
  ! readelf -d "$f" | grep -qE 'RPATH|RUNPATH' || fail "$f looks for libraries in a build folder"
done

# The installed programs on the demo library, from a folder far from the source tree
# and the build, with nothing of either on PATH.
library="$scratch/library"
env -i PATH=/usr/bin:/bin HOME="$scratch" \
  "$source/scripts/demo_library.sh" "$root/usr/bin/tallisk-tool" "$library" >"$scratch/drives" 2>/dev/null
run() { (cd "$library" && env -i PATH=/usr/bin:/bin TZ=UTC TALLISK_DRIVES="$(cat "$scratch/drives")" "$@"); }
run "$root/usr/bin/tallisk" /C >"$scratch/pass1" 2>&1 || fail "installed tallisk /C: $(cat "$scratch/pass1")"
run "$root/usr/bin/tallisk" /C >"$scratch/pass2" 2>&1 || fail "second pass: $(cat "$scratch/pass2")"
[ "$(grep -c 'Indexing G:\\$' "$scratch/pass1")" = 3 ] || fail "first pass did not index three discs: $(cat "$scratch/pass1")"
[ "$(grep -c -- ' - verified\.$' "$scratch/pass2")" = 4 ] || fail "second pass did not verify four discs: $(cat "$scratch/pass2")"
[ "$(find "$library/DISKINFO" -name 'CD*.DBF' | wc -l)" = 4 ] || fail "not four catalogues"
run "$root/usr/bin/tallisk-tool" check "$library/CTL/_MDC.DBF" | grep -q '^OK: ' || fail "tallisk-tool check"
echo "installed tallisk /C: 4 discs catalogued, then verified"

# Manual pages: groff finds nothing to warn about, man renders them.
for page in "$root"/usr/share/man/man1/*.1.gz; do
  warnings=$(zcat "$page" | groff -ww -z -man 2>&1) || fail "groff on $page: $warnings"
  [ -z "$warnings" ] || fail "groff warns on $(basename "$page"): $warnings"
  text=$(MANWIDTH=80 man -l "$page" 2>"$scratch/man.err") || fail "man -l $page"
  [ ! -s "$scratch/man.err" ] || fail "man -l $(basename "$page"): $(cat "$scratch/man.err")"
  grep -q 'EXIT STATUS' <<<"$text" || fail "$(basename "$page") renders without its EXIT STATUS"
done
echo "manual pages: clean"

# Bash completion: commands, then a drive letter from TALLISK_DRIVES.
completion=$(TALLISK_DRIVES='E=/dev/sr0,G=/x.iso' bash -c '
  source /usr/share/bash-completion/bash_completion
  source "$1"
  COMP_WORDS=(tallisk-tool ver); COMP_CWORD=1; COMP_LINE="tallisk-tool ver"; COMP_POINT=${#COMP_LINE}
  _tallisk_tool tallisk-tool ver tallisk-tool; echo "${COMPREPLY[*]}"
  COMP_WORDS=(tallisk-tool verify ""); COMP_CWORD=2; COMP_LINE="tallisk-tool verify "; COMP_POINT=${#COMP_LINE}
  _tallisk_tool tallisk-tool "" verify; echo "${COMPREPLY[*]}"' sh \
  "$root/usr/share/bash-completion/completions/tallisk-tool")
[ "$completion" = $'verify\nE G' ] || fail "bash completion gave: $completion"
echo "bash completion: answers"

# lintian: no error; what it still says is printed for the reader.
lintian --fail-on error --tag-display-limit 0 "$deb" >"$scratch/lintian" 2>"$scratch/lintian.err" ||
  { cat "$scratch/lintian" "$scratch/lintian.err"; fail "lintian reports an error"; }
if [ -s "$scratch/lintian" ]; then sed 's/^/  /' "$scratch/lintian"; fi
echo "lintian: no error"

# The example units as shipped, but for ExecStart, which must name a program that
# exists: the unpacked one. Their manual page is looked up in the unpacked tree too.
units="$scratch/units"
mkdir -p "$units"
examples="$root/usr/share/doc/tallisk/examples"
sed "s|^ExecStart=/usr/bin/tallisk |ExecStart=$root/usr/bin/tallisk |" \
  "$examples/tallisk-pass.service" >"$units/tallisk-pass.service"
cp "$examples/tallisk-pass.timer" "$units/"
grep -q "^ExecStart=$root/usr/bin/tallisk /C" "$units/tallisk-pass.service" || fail "no ExecStart in the service"
MANPATH="$root/usr/share/man" systemd-analyze verify "$units/tallisk-pass.service" \
  "$units/tallisk-pass.timer" >"$scratch/verify" 2>&1 || { cat "$scratch/verify"; fail "systemd-analyze verify"; }
[ ! -s "$scratch/verify" ] || { cat "$scratch/verify"; fail "systemd-analyze verify has remarks"; }
echo "systemd units: verified"
echo "package: ok"
