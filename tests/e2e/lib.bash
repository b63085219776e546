# Shared pieces of the end-to-end scripts of the check-and-index run.
# Sourced, not run: the test list picks up only *.sh files.
#   e2e_start BUILD_DIR   sets $build $tallisk $tool $work $helper and a cleanup trap.

set -euo pipefail
export TZ=UTC LC_ALL=C
# Debian's python with python3-dbf, not whatever python3 comes first on PATH.
python=/usr/bin/python3
e2e_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
helper="$e2e_dir/make_control_tables.py"

# foreign_samples: sets $samples to the folder of tables made by other xBase software
# (TALLISK_FOREIGN_SAMPLES, else ../shared/fixtures/foreign beside the clone; relative
# to the clone's top). Absent, the script is skipped (status 77), or fails when CI=true.
foreign_samples() {
    local top
    top=$(cd "$e2e_dir/../.." && pwd)
    samples=${TALLISK_FOREIGN_SAMPLES:-../shared/fixtures/foreign}
    [[ $samples = /* ]] || samples="$top/$samples"
    [ -d "$samples" ] && return 0
    local missing="foreign sample tables not found at $samples: set TALLISK_FOREIGN_SAMPLES to their folder to run this test"
    [ "${CI:-}" != true ] || fail "$missing (CI=true)"
    echo "SKIPPED: $missing"
    exit 77
}

e2e_start() {
    build=$(cd "${1:?build dir}" && pwd)
    tallisk="$build/app/tallisk"
    tool="$build/app/tallisk-tool"
    [ -x "$tallisk" ] || { echo "no $tallisk"; exit 1; }
    work=$(mktemp -d "${TMPDIR:-/tmp}/tallisk-e2e.XXXXXX")
    trap 'e2e_cleanup' EXIT
}

e2e_cleanup() {
    local pid
    for pid in ${e2e_pids:-}; do kill -9 "$pid" 2>/dev/null || true; done
    chmod -R u+rwx "$work" 2>/dev/null || true
    rm -rf "$work"
}

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# run_pass DIR DRIVES: one `tallisk /C` in DIR with the drive map DRIVES; stdout goes
# to DIR/out.txt. The run never waits for anyone, so a time limit only catches hangs.
run_pass() {
    local dir=$1 drives=$2 status=0
    (cd "$dir" && TALLISK_DRIVES="$drives" timeout 120 "$tallisk" /C </dev/null >"$dir/out.txt" 2>"$dir/err.txt") ||
        status=$?
    [ "$status" = 0 ] || fail "tallisk /C in $dir ended with status $status: $(cat "$dir/err.txt")"
    [ ! -s "$dir/err.txt" ] || fail "tallisk /C in $dir wrote to stderr: $(cat "$dir/err.txt")"
}

# expect_console FILE: FILE's lines must be exactly those on stdin. The shell
# prompt may leave one blank line at the end; that is not part of the output.
expect_console() {
    local got
    got=$(sed -e :a -e '/^\n*$/{$d;N;ba' -e '}' "$1")
    diff -u <(cat) <(printf '%s\n' "$got") >&2 || fail "console output of $1 differs (- expected, + got)"
}

# Records of a table, one per line, as Perl XBase reads them.
records() { dbf_dump --fs '|' "$1"; }

# The keys of the FILENAME tag in index order, each with its record number.
tag_order() { index_dump --type=char "$1" FILENAME; }

# The engine's own consistency check of a table and its index.
tool_check() {
    "$tool" check "$1" >"$work/check.txt" 2>&1 || { cat "$work/check.txt" >&2; fail "tallisk-tool check $1"; }
}

# Host path of a DOS-style relative name whose components may be in any case.
find_ci() {
    local dir=$1 name=$2
    find "$dir" -maxdepth 1 -iname "$name" -print -quit
}

# Checksums of every file below DIR, for "nothing changed" checks.
checksums() { (cd "$1" && find . -type f -print0 | sort -z | xargs -0r sha256sum); }

# make_iso OUT SRC [genisoimage options]: a plain level-1 disc as the DOS era made them.
make_iso() {
    local out=$1 src=$2
    shift 2
    genisoimage -quiet -V TEST "$@" -o "$out" "$src" 2>/dev/null
}

# Gives every entry below DIR (and DIR) one time, before single files get their own.
stamp_tree() { find "$1" -depth -exec touch -h -d "$2" {} +; }
