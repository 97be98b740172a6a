#!/usr/bin/env bash
# Set-up, build and checks of qdprojectdb on a Debian 12 machine.
#
#   ./build.sh demo    examples/demo.sh (build qdproj, run it on scratch files)
#   ./build.sh test    warnings as errors and every test (build/), the same
#                      under AddressSanitizer and UBSan (build-asan/), then the
#                      lexer fuzz target for 20 seconds and the Jet reader's
#                      for 30 (build-fuzz/, clang), then the Windows stage
#   ./build.sh windows the Windows stage alone: the DLL for i686 and x86_64
#                      with mingw-w64 (build-windows/), every suite under Wine
#   ./build.sh build   build only (build/)
#   ./build.sh bench   build, then run every benchmark (needs mdbtools too)
#
# Each command first installs the build dependencies that are missing, with
# apt-get (as root, or through sudo). Builds use as many jobs as the machine
# has cores; JOBS=N overrides that. Any failure stops the script with a
# non-zero status.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")"

readonly PACKAGES=(
    g++ cmake ninja-build pkg-config git
    libgtest-dev libgmock-dev libbenchmark-dev libsqlite3-dev
    clang libclang-rt-14-dev  # the fuzz build
    sqlite3                   # the demo's sample database
    python3-venv python3-pytest python3-setuptools python3-wheel  # the Python package's tests
)
# The Windows stage's cross compilers, Wine (32-bit Windows programs need
# wine32 from the i386 architecture), and what makes SQLite's amalgamation
# from Debian's source package (tclsh, xz, patch, make).
readonly WINDOWS_PACKAGES=(
    mingw-w64 g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
    wine wine32:i386 wine64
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
    sed -n '2,17s/^# \{0,1\}//p' "${BASH_SOURCE[0]}"
}

# install_dependencies [EXTRA PACKAGES...]: PACKAGES and the extras a
# command needs beyond them.
install_dependencies() {
    local wanted=("${PACKAGES[@]}" "$@")
    if ! command -v dpkg-query >/dev/null; then
        log "not a Debian system: install ${wanted[*]} yourself"
        return 0
    fi
    local missing=() package
    for package in "${wanted[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'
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
        if ! dpkg --print-foreign-architectures | grep -qx "$architecture" &&
            [[ $(dpkg --print-architecture) != "$architecture" ]]; then
            log "adding the $architecture architecture"
            "${as_root[@]}" dpkg --add-architecture "$architecture"
        fi
    done
    log "installing ${missing[*]}"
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

# run_tests FOLDER: every test, its output kept for the summary.
run_tests() {
    local folder=$1
    log "tests in $folder"
    ctest --test-dir "$folder" --output-on-failure --no-tests=error -j "$JOBS" |
        tee "$folder/ctest.log"
}

tests_summary() {
    grep -E '^[0-9]+% tests passed' "$1/ctest.log" | tail -n 1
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

FUZZ_OUTCOMES=()

# fuzz_target NAME SECONDS: the libFuzzer target NAME_fuzz on a copy of its
# seeds (fuzz/corpus/NAME) for SECONDS; its outcome joins the summary.
fuzz_target() {
    local name=$1 seconds=$2
    if ! command -v clang >/dev/null || ! command -v clang++ >/dev/null; then
        FUZZ_OUTCOMES+=("${name}_fuzz: skipped: no clang")
        log "${name}_fuzz skipped: no clang"
        return 0
    fi
    log "build-fuzz/ (clang, libFuzzer, sanitizers)"
    CC=clang CXX=clang++ configure build-fuzz \
        -DQD_FUZZ=ON -DQD_SANITIZE=ON -DQD_BUILD_BENCH=OFF
    # The list goes into a variable first: grep -q stops reading at the first
    # match, and under pipefail ninja's broken pipe would count as no match.
    local targets
    targets=$(ninja -C build-fuzz -t targets all)
    if ! grep -q "^${name}_fuzz:" <<<"$targets"; then
        FUZZ_OUTCOMES+=("${name}_fuzz: skipped: the build has no such target")
        log "${name}_fuzz skipped: the build has no such target"
        return 0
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
    FUZZ_OUTCOMES+=("${name}_fuzz: $seconds seconds without a failure")
}

cmd_test() {
    install_dependencies "${WINDOWS_PACKAGES[@]}"
    build_default
    run_tests build

    log "build-asan/ (AddressSanitizer, UndefinedBehaviorSanitizer)"
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    configure build-asan -DQD_SANITIZE=ON -DQD_WERROR=ON -DQD_BUILD_BENCH=OFF
    compile build-asan
    run_tests build-asan

    fuzz_target lexer 20
    fuzz_target jet 30

    cmd_windows_stage

    log "summary"
    printf '%s\n' "${FUZZ_OUTCOMES[@]}"
    printf '%s\n' "${WINDOWS_OUTCOMES[@]}"
    echo "build-asan: $(tests_summary build-asan)"
    tests_summary build  # the last line: ctest's summary of build/
}

# --- Windows ------------------------------------------------------------------

WINDOWS_OUTCOMES=()

# build_windows: the SQLite amalgamation (made once, cached in
# build-windows/deps/), then qdprojectdb.dll, qdproj.exe and the suites for
# each target, warnings as errors.
build_windows() {
    log "build-windows/deps/sqlite (the SQLite amalgamation from Debian's source package)"
    cmake/sqlite-amalgamation.sh build-windows/deps/sqlite
    local target
    for target in "${WINDOWS_TARGETS[@]}"; do
        log "build-windows/$target (mingw-w64, warnings as errors)"
        configure "build-windows/$target" -DQD_WERROR=ON -DQD_BUILD_BENCH=OFF \
            -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-$target.cmake" \
            -DQD_SQLITE_AMALGAMATION_DIR="$PWD/build-windows/deps/sqlite/amalgamation"
        compile "build-windows/$target"
    done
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

# windows_summary TARGET: what the target's suites did, from their XML.
windows_summary() {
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
    echo "$1: $((tests - failures - skipped)) passed, $skipped skipped, $failures failed" \
        "of $tests GoogleTest tests; $(tests_summary "build-windows/$1")"
}

cmd_windows_stage() {
    local started=$SECONDS
    build_windows
    start_wine
    # The programs find their DLLs beside them; test modules lie in lib/.
    local target
    for target in "${WINDOWS_TARGETS[@]}"; do
        WINEPATH="$(winepath -w "$PWD/build-windows/$target/bin");$(winepath -w \
            "$PWD/build-windows/$target/lib")" run_tests "build-windows/$target"
    done
    for target in "${WINDOWS_TARGETS[@]}"; do
        WINDOWS_OUTCOMES+=("$(windows_summary "$target")")
    done
    WINDOWS_OUTCOMES+=("Windows stage: $((SECONDS - started)) seconds")
}

cmd_windows() {
    install_dependencies "${WINDOWS_PACKAGES[@]}"
    cmd_windows_stage
    log "summary"
    printf '%s\n' "${WINDOWS_OUTCOMES[@]}"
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
    install_dependencies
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
