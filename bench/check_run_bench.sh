#!/usr/bin/env bash
# The whole check-and-index run (`tallisk /C`, catalogue written) beside a bare walk
# of the same disc, for a host folder of 100,000 files in 5,000 directories and an
# ISO image of 20,000 files; then findCatalogue over a registry of 10,000 discs.
# Targets: the run within 1.5x of the bare walk, peak memory under 50 MB; the
# lookup within 3x of reading the memo file. Best of ROUNDS runs, caches warm.
# Both sides are whole programs timed alike: `find -printf` for the folder,
# iso_walk_bench (libiso9660's readdir, a line per entry) for the image.
#
# Run: bench/check_run_bench.sh [BUILD_DIR [ROUNDS]]   (default build/dev, 5)
# Needs the targets tallisk, tallisk-tool, disc_bench, iso_walk_bench and registry_bench built.
set -euo pipefail
build=$(cd "${1:-$(dirname "$0")/../build/dev}" && pwd)
rounds=${2:-5}
for program in app/tallisk app/tallisk-tool bench/disc_bench bench/iso_walk_bench bench/registry_bench; do
    [ -x "$build/$program" ] || { echo "missing $build/$program: build it first" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "missing /usr/bin/time (package time; scripts/setup.sh)" >&2; exit 1; }
export TZ=UTC LC_ALL=C
work=$(mktemp -d "${TMPDIR:-/tmp}/check-run-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

echo "making the discs in $work ..."
# 50 groups of 100 directories, 20 files each, every other one with a long name.
/usr/bin/python3 - "$work/folder" <<'EOF'
import os, sys, time
root = sys.argv[1]
for group in range(50):
    for sub in range(100):
        d = os.path.join(root, f"Group number {group}", f"d{sub}")
        os.makedirs(d)
        for n in range(20):
            name = f"Long file name {n}.text" if n % 2 else f"F{n}.TXT"
            with open(os.path.join(d, name), "w") as f:
                f.write("x" * n)
# A real disc's folders stopped changing long ago.
old = time.time() - 86400
for top, dirs, _ in os.walk(root):
    for d in dirs:
        os.utime(os.path.join(top, d), (old, old))
EOF
# 200 directories of 100 files, mastered as a level-1 disc.
/usr/bin/python3 - "$work/isosrc" <<'EOF'
import os, sys
for n in range(200):
    d = os.path.join(sys.argv[1], f"D{n // 20}", f"S{n}")
    os.makedirs(d)
    for f in range(100):
        with open(os.path.join(d, f"F{f}.DAT"), "w") as out:
            out.write("y" * f)
EOF
genisoimage -quiet -o "$work/disc.iso" "$work/isosrc" 2>/dev/null
rm -rf "$work/isosrc"

now() { echo "${EPOCHREALTIME/,/.}"; }
best() { printf '%s\n' "$@" | sort -g | head -1; }
calc() { awk "BEGIN { print $* }"; }

# time_run COMMAND...: "wall-seconds cpu-seconds peak-KiB"; wall from the shell's clock,
# CPU (user + system) and peak resident memory from /usr/bin/time.
time_run() {
    local start end
    start=$(now)
    /usr/bin/time -f '%U %S %M' -o "$work/usage" "$@" >/dev/null
    end=$(now)
    read -r user system peak <"$work/usage"
    echo "$(calc "$end - $start") $(calc "$user + $system") $peak"
}

# One whole pass over drive E in a fresh working folder: catalogue made from scratch.
tallisk_pass() {
    local ws="$work/ws"
    rm -rf "$ws"
    "$build/app/tallisk-tool" init "$ws" >/dev/null
    "$build/app/tallisk-tool" add-drive "$ws" E 0
    (cd "$ws" && TALLISK_DRIVES="E=$1" time_run "$build/app/tallisk" /C)
}

# Start-up and the control tables alone: an empty changer table.
empty_pass() {
    local ws="$work/empty"
    rm -rf "$ws"
    "$build/app/tallisk-tool" init "$ws" >/dev/null
    (cd "$ws" && time_run "$build/app/tallisk" /C)
}

find "$work/folder" >/dev/null  # warm the caches
declare -a empty_t find_t find_c run_t run_c run_m iso_t iso_run_t iso_run_c iso_run_m dos_t dos_iso_t
for ((r = 0; r < rounds; r++)); do
    read -r t c _ < <(time_run find "$work/folder" -printf '%p %s %T@\n')
    find_t+=("$t") find_c+=("$c")
    read -r t c m < <(tallisk_pass "$work/folder")
    run_t+=("$t") run_c+=("$c") run_m+=("$m")
    # The drives' own bench walks both discs with the DOS search and bare.
    bench=$("$build/bench/disc_bench" "$work/folder" "$work/disc.iso")
    dos_t+=("$(grep 'DOS search walk' <<<"$bench" | sed -n 1p | awk '{print $4}')")
    dos_iso_t+=("$(grep 'DOS search walk' <<<"$bench" | sed -n 2p | awk '{print $4}')")
    read -r t _ < <(time_run "$build/bench/iso_walk_bench" "$work/disc.iso")
    iso_t+=("$t")
    read -r t c m < <(tallisk_pass "$work/disc.iso")
    iso_run_t+=("$t") iso_run_c+=("$c") iso_run_m+=("$m")
    read -r t _ < <(empty_pass)
    empty_t+=("$t")
done
records=$("$build/app/tallisk-tool" check "$work/ws/DISKINFO/CD000001.DBF" | grep -o '[0-9]* records')

verdict() { [ "$(calc "$1")" = 1 ] && echo ok || echo MISSED; }
row() { printf '  %-31s %8.3f s%s\n' "$1" "$2" "${3:-}"; }
run_row() {  # wall cpu peak bare-wall
    row "tallisk /C" "$1" "$(printf '   CPU %5.2f s   peak %5.1f MB %s   ratio to bare walk %4.2f %s' \
        "$2" "$(calc "$3 / 1024")" "$(verdict "$3 < 51200")" "$(calc "$1 / $4")" "$(verdict "$1 <= 1.5 * $4")")"
}
echo
echo "best of $rounds (wall time); targets: ratio 1.5, peak 50 MB"
row "start-up, no drives" "$(best "${empty_t[@]}")"
echo "host folder, 100,000 files in 5,000 directories"
row "find -printf (bare walk)" "$(best "${find_t[@]}")" "   CPU $(best "${find_c[@]}") s"
row "DOS search walk only" "$(best "${dos_t[@]}")"
run_row "$(best "${run_t[@]}")" "$(best "${run_c[@]}")" "$(best "${run_m[@]}")" "$(best "${find_t[@]}")"
echo "ISO image, 20,000 files in 200 directories ($records catalogued)"
row "libiso9660 readdir (bare walk)" "$(best "${iso_t[@]}")"
row "DOS search walk only" "$(best "${dos_iso_t[@]}")"
run_row "$(best "${iso_run_t[@]}")" "$(best "${iso_run_c[@]}")" "$(best "${iso_run_m[@]}")" "$(best "${iso_t[@]}")"
echo
"$build/bench/registry_bench"
