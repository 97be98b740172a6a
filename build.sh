#!/usr/bin/env bash
# Set-up, build and checks of qdprojectdb on a Debian 12 machine.
#
#   ./build.sh demo    build, then walk through qdproj on a scratch folder
#   ./build.sh test    warnings as errors and every test (build/), the same
#                      under AddressSanitizer and UBSan (build-asan/), then the
#                      lexer fuzz target for 20 seconds (build-fuzz/, clang)
#   ./build.sh build   build only (build/)
#   ./build.sh bench   build, then run every benchmark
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
)
readonly BUILD_TYPE=RelWithDebInfo
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}

log() { printf '\n==> %s\n' "$*"; }
die() {
    printf 'build.sh: %s\n' "$*" >&2
    exit 1
}

usage() {
    sed -n '2,14s/^# \{0,1\}//p' "${BASH_SOURCE[0]}"
}

install_dependencies() {
    if ! command -v dpkg-query >/dev/null; then
        log "not a Debian system: install ${PACKAGES[*]} yourself"
        return 0
    fi
    local missing=() package
    for package in "${PACKAGES[@]}"; do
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

FUZZ_OUTCOME="not run"

fuzz_lexer() {
    if ! command -v clang >/dev/null || ! command -v clang++ >/dev/null; then
        FUZZ_OUTCOME="skipped: no clang"
        log "lexer_fuzz $FUZZ_OUTCOME"
        return 0
    fi
    log "build-fuzz/ (clang, libFuzzer, sanitizers)"
    CC=clang CXX=clang++ configure build-fuzz \
        -DQD_FUZZ=ON -DQD_SANITIZE=ON -DQD_BUILD_BENCH=OFF
    # The list goes into a variable first: grep -q stops reading at the first
    # match, and under pipefail ninja's broken pipe would count as no match.
    local targets
    targets=$(ninja -C build-fuzz -t targets all)
    if ! grep -q '^lexer_fuzz:' <<<"$targets"; then
        FUZZ_OUTCOME="skipped: the build has no lexer_fuzz target"
        log "lexer_fuzz $FUZZ_OUTCOME"
        return 0
    fi
    compile build-fuzz --target lexer_fuzz

    # libFuzzer adds what it finds to the corpus it is given: give it a copy.
    # Crash inputs stay in build-fuzz/artifacts/ for a look afterwards.
    local corpus artifacts=$PWD/build-fuzz/artifacts
    corpus=$(mktemp -d "${TMPDIR:-/tmp}/qd-lexer-corpus.XXXXXX")
    mkdir -p "$artifacts"
    if [[ -d fuzz/corpus/lexer ]]; then cp -R fuzz/corpus/lexer/. "$corpus/"; fi
    log "lexer_fuzz for 20 seconds"
    local status=0
    build-fuzz/bin/lexer_fuzz -max_total_time=20 -artifact_prefix="$artifacts/" "$corpus" ||
        status=$?
    rm -rf "$corpus"
    ((status == 0)) || die "lexer_fuzz failed (status $status); its input is in $artifacts/"
    FUZZ_OUTCOME="20 seconds without a failure"
}

cmd_test() {
    install_dependencies
    build_default
    run_tests build

    log "build-asan/ (AddressSanitizer, UndefinedBehaviorSanitizer)"
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    configure build-asan -DQD_SANITIZE=ON -DQD_WERROR=ON -DQD_BUILD_BENCH=OFF
    compile build-asan
    run_tests build-asan

    fuzz_lexer

    log "summary"
    echo "lexer_fuzz: $FUZZ_OUTCOME"
    echo "build-asan: $(tests_summary build-asan)"
    tests_summary build  # the last line: ctest's summary of build/
}

cmd_bench() {
    install_dependencies
    build_default
    local benchmarks=() benchmark
    shopt -s nullglob
    benchmarks=(build/bin/*_bench)
    shopt -u nullglob
    if ((${#benchmarks[@]} == 0)); then
        log "no benchmarks are built yet"
        return 0
    fi
    for benchmark in "${benchmarks[@]}"; do
        log "$benchmark"
        "$benchmark" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
    done
}

cmd_demo() {
    install_dependencies
    build_default

    local qdproj=$PWD/build/bin/qdproj
    DEMO_SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/qdproj-demo.XXXXXX")
    trap 'rm -rf "$DEMO_SCRATCH"' EXIT
    local work=$DEMO_SCRATCH/work
    local registry=$DEMO_SCRATCH/HKLM.reg
    local key='SOFTWARE\Example\Demo\CurrentVersion'
    local unexpected=0

    # quoted ARGS...: the words as one would type them into a shell.
    quoted() {
        local word line=()
        for word in "$@"; do
            if [[ $word =~ ^[A-Za-z0-9_./:=+-]+$ ]]; then
                line+=("$word")
            else
                line+=("'${word//\'/\'\\\'\'}'")
            fi
        done
        echo "${line[*]}"
    }

    # step STATUS ARGS...: runs qdproj ARGS and notes a status other than
    # STATUS. SHOWN, when set, is printed in place of the arguments.
    step() {
        local want=$1 got=0
        shift
        printf '\n$ qdproj %s\n' "${SHOWN:-$(quoted "$@")}"
        "$qdproj" "$@" || got=$?
        if ((got != want)); then
            printf '!! exit status %d, expected %d\n' "$got" "$want"
            unexpected=$((unexpected + 1))
        else
            printf '(exit status %d)\n' "$got"
        fi
    }

    log "a project folder made by hand: $work/Demo with an empty Project.inf"
    mkdir -p "$work/Demo"
    : >"$work/Demo/Project.inf"
    step 0 open "$work" Demo
    log "a folder without Project.inf does not open"
    mkdir -p "$work/Missing"
    step 1 open "$work" Missing

    log "data paths split into tokens"
    step 0 lex 'Parameter!Body!DATA1.MPM'
    step 0 lex '  Program ! Header ! MAIN  '
    step 0 lex 'MAIN'
    step 0 lex 'select * from T'
    SHOWN="lex 'Program!<256 bytes>'" step 1 lex "Program!$(printf 'x%.0s' {1..256})"

    log "the registry file, as an installer edits it: $registry"
    step 0 --registry "$registry" reg set "$key" InstallPath /opt/example/
    step 0 --registry "$registry" reg set "$key" ProjectDataBaseName Projects
    printf '\n$ cat %s\n' "$(quoted "$registry")"
    if [[ -f $registry ]]; then
        cat "$registry"
    else
        printf '!! no registry file\n'
        unexpected=$((unexpected + 1))
    fi
    printf '\n$ export QDPROJ_REGISTRY=%s\n' "$(quoted "$registry")"
    export QDPROJ_REGISTRY=$registry
    step 0 reg get "$key" InstallPath
    step 0 reg delete "$key" InstallPath
    step 1 reg get "$key" InstallPath
    step 0 reg delete "$key"
    step 1 reg get "$key" ProjectDataBaseName
    unset QDPROJ_REGISTRY

    if ((unexpected != 0)); then
        die "demo: $unexpected steps did not end as expected"
    fi
    log "demo done: every step ended as expected"
}

case "${1:-}" in
    demo) cmd_demo ;;
    test) cmd_test ;;
    build) cmd_build ;;
    bench) cmd_bench ;;
    -h | --help | help)
        usage
        ;;
    *)
        usage >&2
        exit 2
        ;;
esac
