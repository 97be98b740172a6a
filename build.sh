#!/usr/bin/env bash
# Set-up, build and checks of qdprojectdb on a Debian 12 machine.
#
#   ./build.sh demo    examples/demo.sh (build only the library and qdproj in
#                      build-demo/, run qdproj on scratch files)
#   ./build.sh test    warnings as errors and every test (build/), the same
#                      under AddressSanitizer and UBSan (build-asan/), then the
#                      lexer fuzz target for 20 seconds and the Jet reader's
#                      for 30 (build-fuzz/, clang), then the Windows stages
#   ./build.sh windows the Windows stages alone: the DLL for i686 and x86_64
#                      with mingw-w64 (build-windows/), every suite under Wine
#   ./build.sh build   build only (build/)
#   ./build.sh bench   build, then run every benchmark (needs mdbtools too)
#
# Each command first installs the build dependencies that are missing, with
# apt-get (as root, or through sudo). Builds use as many jobs as the machine
# has cores; JOBS=N overrides that. test and windows run in stages: a failed
# stage skips only the stages that need it, and a summary of every stage
# (tests passed, failed, skipped and why) ends the run; the status is
# non-zero when a stage failed. The other commands stop at the first failure.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")"

readonly PACKAGES=(
    g++ cmake ninja-build pkg-config git
    libgtest-dev libgmock-dev libbenchmark-dev libsqlite3-dev
    clang libclang-rt-14-dev  # the fuzz build
    sqlite3                   # the demo's sample database
    python3-venv python3-pytest python3-setuptools python3-wheel  # the Python package's tests
)
# What the demo needs: the library, qdproj and the sqlite3 shell.
readonly DEMO_PACKAGES=(g++ cmake ninja-build pkg-config libsqlite3-dev sqlite3)
# The Windows stage's cross compilers, Wine (32-bit Windows programs need
# wine32 from the i386 architecture), clang with its linker for a host of
# another compiler, and what makes SQLite's amalgamation from Debian's source
# package (tclsh, xz, patch, make).
readonly WINDOWS_PACKAGES=(
    mingw-w64 g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
    wine wine32:i386 wine64
    clang lld
    googletest tcl xz-utils patch make dpkg-dev
)
readonly WINDOWS_TARGETS=(i686 x86_64)
readonly BUILD_TYPE=RelWithDebInfo
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}

log() { printf '\n==> %s\n' "$*"; }
die() {
    printf 'build.sh: %s\n' "$*" >&2
    exit 1
}

usage() {
    sed -n '2,20s/^# \{0,1\}//p' "${BASH_SOURCE[0]}"
}

# install_dependencies [EXTRA PACKAGES...]: PACKAGES and the extras a
# command needs beyond them (WANTED=demo: only DEMO_PACKAGES).
install_dependencies() {
    local wanted=("${PACKAGES[@]}" "$@")
    [[ ${WANTED:-} == demo ]] && wanted=("${DEMO_PACKAGES[@]}")
    if ! command -v dpkg-query >/dev/null; then
        log "not a Debian system: install ${wanted[*]} yourself"
        return 0
    fi
    local missing=() package
    for package in "${wanted[@]}"; do
        if [[ $(dpkg-query -W -f='${Status}' "$package" 2>/dev/null) != *'install ok installed'* ]]
        then
            missing+=("$package")
        fi
    done
    ((${#missing[@]} == 0)) && return 0

    local as_root=()
    if ((EUID != 0)); then
        command -v sudo >/dev/null ||
            die "missing packages: ${missing[*]}; run as root or install sudo"
        as_root=(sudo)
    fi
    # Packages of a foreign architecture (wine32:i386) need it added first.
    local architecture
    for package in "${missing[@]}"; do
        [[ $package == *:* ]] || continue
        architecture=${package##*:}
        if ! grep -qx -- "$architecture" <<<"$(dpkg --print-foreign-architectures)" &&
            [[ $(dpkg --print-architecture) != "$architecture" ]]; then
            log "adding the $architecture architecture"
            "${as_root[@]}" dpkg --add-architecture "$architecture"
        fi
    done
    log "missing packages, to be installed with apt-get: ${missing[*]}"
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y --no-install-recommends "${missing[@]}"
}

# configure FOLDER [CMAKE ARGS...]
configure() {
    local folder=$1
    shift
    cmake -S . -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE="$BUILD_TYPE" "$@"
}

# compile FOLDER [--target T]
compile() {
    local folder=$1
    shift
    cmake --build "$folder" --parallel "$JOBS" "$@"
}

build_default() {
    log "build/ ($BUILD_TYPE, warnings as errors)"
    configure build -DQD_WERROR=ON
    compile build
}

cmd_build() {
    install_dependencies
    build_default
}

# --- Stages and their summary -------------------------------------------------
#
# The test commands run in stages. Each stage runs in a subshell of its own
# with errexit, so that its first failing command ends that stage and not the
# script. A stage that needs another's result is skipped when that one did
# not pass; every other stage runs regardless, and the summary at the end
# says what each one did.

STAGE_NAMES=()
STAGE_RESULTS=()  # passed, failed or skipped
STAGE_NOTES=()    # what the stage did, or why it was skipped (lines)
declare -A STAGE_PASSED=()
STAGE_SCRATCH=""

# note TEXT: a line of the running stage's summary (inside a stage).
note() { printf '%s\n' "$*" >>"$STAGE_SCRATCH/notes"; }

# skip REASON: ends the running stage as skipped (inside a stage).
skip() {
    printf '%s\n' "$*" >"$STAGE_SCRATCH/skipped"
    log "skipped: $*"
    exit 0
}

# stage NAME NEEDS COMMAND [ARGS...]: runs COMMAND ARGS as the stage NAME,
# unless the stage NEEDS (empty: none) did not pass.
stage() {
    local name=$1 needs=$2
    shift 2
    STAGE_NAMES+=("$name")
    if [[ -n $needs && -z ${STAGE_PASSED[$needs]:-} ]]; then
        STAGE_RESULTS+=(skipped)
        STAGE_NOTES+=("skipped: $needs did not pass")
        return 0
    fi
    STAGE_SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/qd-stage.XXXXXX")
    local started=$SECONDS status=0
    set +e
    (
        set -e
        "$@"
    )
    status=$?
    set -e
    ((status != 130)) || die "interrupted in the stage $name"
    local took=$((SECONDS - started)) notes="" outcome
    [[ -f $STAGE_SCRATCH/notes ]] && notes=$(<"$STAGE_SCRATCH/notes")
    if ((status != 0)); then
        STAGE_RESULTS+=(failed)
        outcome="failed (status $status) after $took seconds"
        log "stage $name failed (status $status); the next stages run all the same"
    elif [[ -f $STAGE_SCRATCH/skipped ]]; then
        STAGE_RESULTS+=(skipped)
        outcome="skipped: $(<"$STAGE_SCRATCH/skipped")"
    else
        STAGE_RESULTS+=(passed)
        STAGE_PASSED[$name]=1
        outcome="passed in $took seconds"
    fi
    STAGE_NOTES+=("$outcome${notes:+$'\n'$notes}")
    rm -rf "$STAGE_SCRATCH"
    STAGE_SCRATCH=""
}

# print_summary: every stage's outcome with its notes; fails when a stage
# failed.
print_summary() {
    log "summary"
    local i line label failed=0 skipped=0
    for i in "${!STAGE_NAMES[@]}"; do
        label=${STAGE_NAMES[i]}
        while IFS= read -r line; do
            printf '%-20s %s\n' "$label" "$line"
            label=""
        done <<<"${STAGE_NOTES[i]}"
        case ${STAGE_RESULTS[i]} in
            failed) failed=$((failed + 1)) ;;
            skipped) skipped=$((skipped + 1)) ;;
        esac
    done
    local total=${#STAGE_NAMES[@]}
    if ((failed != 0)); then
        printf '\nbuild.sh: %d of %d stages failed\n' "$failed" "$total"
        return 1
    fi
    printf '\nbuild.sh: %d of %d stages passed, %d skipped\n' $((total - skipped)) "$total" "$skipped"
}

# skip_reasons FILE...: "TEST<tab>REASON" for every test skipped in ctest's
# JUnit files (a test that did not run, with what it printed: GoogleTest's
# message after "Skipped", a script's "skipped: ..." line, pytest's -rs
# lines) and in GoogleTest's XML files (<skipped message="FILE:LINE\nREASON">).
skip_reasons() {
    (($# > 0)) || return 0
    awk '
        function unescape(s) {
            gsub(/&#x0A;/, " ", s); gsub(/&lt;/, "<", s); gsub(/&gt;/, ">", s)
            gsub(/&quot;/, "\"", s); gsub(/&apos;/, "\047", s); gsub(/&amp;/, "\\&", s)
            return s
        }
        function attribute(line, key) {
            if (!match(line, " " key "=\"[^\"]*\"")) return ""
            return substr(line, RSTART + length(key) + 3, RLENGTH - length(key) - 4)
        }
        function report(name, reason) {
            reason = unescape(reason)
            sub(/ *Google Test trace:.*/, "", reason)  # the SCOPED_TRACE lines after it
            if (reason == "" || reason ~ /^\[  SKIPPED \]/) reason = "no reason given"
            print unescape(name) "\t" reason
        }
        { sub(/\r$/, "") }  # Windows programs end their lines in CR LF
        /<testcase / {
            name = attribute($0, "name"); suite = attribute($0, "classname")
            # GoogleTest names a test without its suite, ctest names it whole.
            if (suite != "" && suite != name && index(name, suite ".") != 1) name = suite "." name
            notrun = $0 ~ / status="notrun"/; reason = ""; message_next = 0
            next
        }
        /<skipped message=/ && !notrun {
            message = attribute($0, "message")
            if (!sub(/^[^&]*&#x0A;/, "", message)) message = ""  # FILE:LINE alone
            report(name, message)
            next
        }
        { sub(/^[ \t]*<system-out>/, "") }
        notrun && message_next { reason = $0; message_next = 0 }
        notrun && /: Skipped$/ { message_next = 1 }
        notrun && reason == "" && /^skipped: / { reason = substr($0, 10) }
        /^SKIPPED \[[0-9]+\] / {
            count = $2; gsub(/[^0-9]/, "", count)
            text = $0; sub(/^SKIPPED \[[0-9]+\] [^ ]*: /, "", text)
            for (i = 0; i < count; ++i) report(name " (pytest)", text)
        }
        /<\/testcase>/ { if (notrun) report(name, reason); notrun = 0 }
    ' "$@"
}

# note_skips FILE...: the number of skipped tests and their reasons, each
# with the tests it stopped (the first three), into the stage's notes.
note_skips() {
    local listed
    listed=$(skip_reasons "$@")
    [[ -n $listed ]] || return 0
    note "skipped: $(wc -l <<<"$listed") tests"
    local line
    while IFS= read -r line; do
        note "  $line"
    done < <(awk -F '\t' '
        {
            n[$2]++
            if (!seen[$2, $1]++ && shown[$2]++ < 3) names[$2] = names[$2] (shown[$2] > 1 ? ", " : "") $1
        }
        END { for (r in n) printf "%d\t%d x %s (%s%s)\n", n[r], n[r], r, names[r], (shown[r] > 3 ? ", ..." : "") }
    ' <<<"$listed" | sort -t "$(printf '\t')" -k1,1nr -k2 | cut -f 2-)
}

# run_tests FOLDER: every test of FOLDER; ctest's summary, the tests that
# failed and the reasons of those skipped go into the stage's notes.
run_tests() {
    local folder=$1 status=0
    log "tests in $folder"
    rm -f "$folder/ctest-junit.xml"
    ctest --test-dir "$folder" --output-on-failure --no-tests=error -j "$JOBS" \
        --output-junit "$PWD/$folder/ctest-junit.xml" | tee "$folder/ctest.log" || status=$?
    local line
    line=$(grep -E '^[0-9]+% tests passed' "$folder/ctest.log" | tail -n 1) || true
    note "${line:-ctest printed no summary}"
    while IFS= read -r line; do
        note "failed: $line"
    done < <(sed -n '/^The following tests FAILED:/,$s/^[[:space:]]*[0-9]* - //p' "$folder/ctest.log")
    if [[ -f $folder/ctest-junit.xml ]]; then note_skips "$folder/ctest-junit.xml"; fi
    return "$status"
}

build_asan() {
    log "build-asan/ (AddressSanitizer, UndefinedBehaviorSanitizer)"
    configure build-asan -DQD_SANITIZE=ON -DQD_WERROR=ON -DQD_BUILD_BENCH=OFF
    compile build-asan
}

# fuzz_target NAME SECONDS: the libFuzzer target NAME_fuzz on a copy of its
# seeds (fuzz/corpus/NAME) for SECONDS.
fuzz_target() {
    local name=$1 seconds=$2
    if ! command -v clang >/dev/null || ! command -v clang++ >/dev/null; then
        skip "no clang"
    fi
    log "build-fuzz/ (clang, libFuzzer, sanitizers)"
    CC=clang CXX=clang++ configure build-fuzz \
        -DQD_FUZZ=ON -DQD_SANITIZE=ON -DQD_BUILD_BENCH=OFF
    # The list goes into a variable first: grep -q stops reading at the first
    # match, and under pipefail ninja's broken pipe would count as no match.
    local targets
    targets=$(ninja -C build-fuzz -t targets all)
    if ! grep -q "^${name}_fuzz:" <<<"$targets"; then
        skip "the build has no target ${name}_fuzz"
    fi
    compile build-fuzz --target "${name}_fuzz"

    # libFuzzer adds what it finds to the corpus it is given: give it a copy.
    # Crash inputs stay in build-fuzz/artifacts/ for a look afterwards.
    local corpus artifacts=$PWD/build-fuzz/artifacts
    corpus=$(mktemp -d "${TMPDIR:-/tmp}/qd-${name}-corpus.XXXXXX")
    mkdir -p "$artifacts"
    if [[ -d fuzz/corpus/$name ]]; then cp -R "fuzz/corpus/$name/." "$corpus/"; fi
    log "${name}_fuzz for $seconds seconds"
    local status=0
    "build-fuzz/bin/${name}_fuzz" -max_total_time="$seconds" -artifact_prefix="$artifacts/" \
        "$corpus" || status=$?
    rm -rf "$corpus"
    ((status == 0)) || die "${name}_fuzz failed (status $status); its input is in $artifacts/"
    note "$seconds seconds without a failure"
}

# The stages of ./build.sh test: each build folder's build and then its
# tests, the fuzz targets, then the Windows stages. A failed build skips its
# own tests only; the other stages run, so that one run tells everything and
# the summary is always printed. The run stays as long as a passing one.
cmd_test() {
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    stage dependencies "" install_dependencies "${WINDOWS_PACKAGES[@]}"
    stage build/ "" build_default
    stage "build/ tests" build/ run_tests build
    stage build-asan/ "" build_asan
    stage "build-asan/ tests" build-asan/ run_tests build-asan
    stage lexer_fuzz "" fuzz_target lexer 20
    stage jet_fuzz "" fuzz_target jet 30
    windows_stages
    print_summary
}

# --- Windows ------------------------------------------------------------------

# windows_sqlite: the SQLite amalgamation, made once and cached in
# build-windows/deps/.
windows_sqlite() {
    log "build-windows/deps/sqlite (the SQLite amalgamation from Debian's source package)"
    cmake/sqlite-amalgamation.sh build-windows/deps/sqlite
}

# build_windows TARGET: qdprojectdb.dll, qdproj.exe and the suites, warnings
# as errors.
build_windows() {
    local target=$1
    log "build-windows/$target (mingw-w64, warnings as errors)"
    configure "build-windows/$target" -DQD_WERROR=ON -DQD_BUILD_BENCH=OFF \
        -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-$target.cmake" \
        -DQD_SQLITE_AMALGAMATION_DIR="$PWD/build-windows/deps/sqlite/amalgamation"
    compile "build-windows/$target"
}

# start_wine: a Wine prefix of our own (build-windows/wine), made once, and
# one wineserver kept running for every test, so that no program pays for
# starting it. Wine prints nothing of its own (WINEDEBUG=-all).
start_wine() {
    export WINEPREFIX=$PWD/build-windows/wine
    export WINEDEBUG=-all
    export WINEARCH=win64
    # No Mono or Gecko: nothing here needs them, and Wine would offer to
    # download them.
    export WINEDLLOVERRIDES="mscoree,mshtml="
    mkdir -p "$WINEPREFIX"
    # Started first, so that wineboot and every program after it use it; one
    # that already serves this prefix (an earlier stage's) is kept.
    wineserver -p 2>/dev/null || true
    trap 'wineserver -k 2>/dev/null || true' EXIT
    if [[ ! -f $WINEPREFIX/system.reg ]]; then
        log "a Wine prefix in $WINEPREFIX"
        wineboot --init >/dev/null 2>&1 || die "wineboot failed"
    fi
}

# windows_counts TARGET: what the target's suites did, from their XML.
windows_counts() {
    local folder=build-windows/$1/gtest
    local tests=0 failures=0 skipped=0 file n
    shopt -s nullglob
    for file in "$folder"/*.xml; do
        n=$(grep -o -m1 '<testsuites [^>]*' "$file")
        tests=$((tests + $(sed -n 's/.* tests="\([0-9]*\)".*/\1/p' <<<"$n")))
        failures=$((failures + $(sed -n 's/.* failures="\([0-9]*\)".*/\1/p' <<<"$n")))
        skipped=$((skipped + $(grep -c '<skipped' "$file" || true)))
    done
    shopt -u nullglob
    echo "$((tests - failures - skipped)) passed, $skipped skipped, $failures failed" \
        "of $tests GoogleTest tests"
}

# test_windows TARGET: every suite of the target under Wine. The programs
# find their DLLs beside them; test modules lie in lib/.
test_windows() {
    local target=$1 folder=build-windows/$1 status=0
    start_wine
    rm -f "$folder"/gtest/*.xml
    WINEPATH="$(winepath -w "$PWD/$folder/bin");$(winepath -w "$PWD/$folder/lib")" \
        run_tests "$folder" || status=$?
    note "$(windows_counts "$target")"
    local reports=()
    shopt -s nullglob
    reports=("$folder"/gtest/*.xml)
    shopt -u nullglob
    note_skips "${reports[@]}"
    return "$status"
}

windows_stages() {
    stage "windows sqlite" "" windows_sqlite
    local target
    for target in "${WINDOWS_TARGETS[@]}"; do
        stage "windows $target" "windows sqlite" build_windows "$target"
    done
    for target in "${WINDOWS_TARGETS[@]}"; do
        stage "windows $target tests" "windows $target" test_windows "$target"
    done
}

cmd_windows() {
    stage dependencies "" install_dependencies "${WINDOWS_PACKAGES[@]}"
    windows_stages
    print_summary
}

cmd_bench() {
    # mdbtools: mdb-export, the baseline of bench_jet's export (never linked).
    install_dependencies mdbtools
    build_default
    local benchmarks=() benchmark
    shopt -s nullglob
    benchmarks=(build/bench/bench_*)
    shopt -u nullglob
    if ((${#benchmarks[@]} == 0)); then
        log "no benchmarks are built yet"
        return 0
    fi
    # Each program ends with its table of library/baseline ratios and exits
    # non-zero when a ratio misses its target; every program runs regardless.
    local missed=0
    for benchmark in "${benchmarks[@]}"; do
        log "$benchmark"
        "$benchmark" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true ||
            missed=1
    done
    return "$missed"
}

cmd_demo() {
    WANTED=demo install_dependencies
    JOBS=$JOBS examples/demo.sh
}

case "${1:-}" in
    demo) cmd_demo ;;
    test) cmd_test ;;
    build) cmd_build ;;
    windows) cmd_windows ;;
    bench) cmd_bench ;;
    -h | --help | help)
        usage
        ;;
    *)
        usage >&2
        exit 2
        ;;
esac
