#!/usr/bin/env bash
# The demo of qdproj: builds the library and qdproj in build-demo/ (only
# those, without the tests, so GoogleTest is not needed),
# then walks through qdproj on a scratch folder with a scratch registry file,
# printing each command as one would type it and what it answers. It stops
# with a non-zero status when a step does not end as expected.
#
#   examples/demo.sh        (./build.sh demo first installs what is missing)
#
# Needs cmake, ninja, a C++ compiler, libsqlite3-dev and the sqlite3 shell
# (for the sample database). JOBS=N sets the number of build jobs.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."

log() { printf '\n==> %s\n' "$*"; }
die() {
    printf 'demo.sh: %s\n' "$*" >&2
    exit 1
}

for tool in cmake ninja sqlite3; do
    command -v "$tool" >/dev/null || die "$tool is missing (./build.sh demo installs it)"
done

log "build-demo/: the library and qdproj"
cmake -S . -B build-demo -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQD_WERROR=ON \
    -DQD_BUILD_TESTS=OFF -DQD_BUILD_BENCH=OFF >/dev/null
cmake --build build-demo --parallel "${JOBS:-$(nproc 2>/dev/null || echo 2)}" --target qdproj

# Everything the demo makes lies in one scratch folder, removed at the end.
qdproj=$PWD/build-demo/bin/qdproj
scratch=$(mktemp -d "${TMPDIR:-/tmp}/qdproj-demo.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
work=$scratch/work
tools=$scratch/tools
files=$scratch/files
install=$scratch/install
registry=$scratch/HKLM.reg
product='SOFTWARE\ORVANTEC\QuorvexLink\CurrentVersion'
key='SOFTWARE\Example\Demo\CurrentVersion'
unexpected=0
mkdir -p "$work" "$tools" "$files" "$install/ProjectDataBase"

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

# same WANT GOT: notes files whose bytes differ.
same() {
    printf '\n$ cmp %s %s\n' "$(quoted "$1")" "$(quoted "$2")"
    if cmp "$1" "$2"; then
        printf '(the same bytes)\n'
    else
        printf '!! the files differ\n'
        unexpected=$((unexpected + 1))
    fi
}

# header COMMENT: a 64-byte data file header, COMMENT in bytes 4 to 35.
header() { printf 'HDR1%-32.32s%028d' "$1" 0; }

log "the registry file, as an installer edits it: $registry"
step 0 --registry "$registry" reg set "$product" InstallPath "$install/"
step 0 --registry "$registry" reg set "$product" ProjectDataBaseName Projects
step 0 --registry "$registry" reg set "$key" Scratch value
printf '\n$ cat %s\n' "$(quoted "$registry")"
if [[ -f $registry ]]; then
    cat "$registry"
else
    printf '!! no registry file\n'
    unexpected=$((unexpected + 1))
fi
printf '\n$ export QDPROJ_REGISTRY=%s\n' "$(quoted "$registry")"
export QDPROJ_REGISTRY=$registry
step 0 reg get "$product" InstallPath
step 0 reg delete "$key" Scratch
step 1 reg get "$key" Scratch
step 0 reg delete "$key"
step 1 reg delete "$key"

log "a new project: $work/Demo, its database made new (no template in $install)"
step 0 create "$work" Demo
step 1 create "$work" Demo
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

log "data items: written, listed, read back and counted"
{ header 'first parameters' && printf 'speed=1200;limit=80\n'; } >"$files/DATA1.MPM"
{ header 'second parameters' && printf 'speed=600'; } >"$files/DATA2.MPM"
header 'second, renamed' >"$files/DATA2.header"
printf 'LD X0\nOUT Y0\n' >"$files/MAIN.body"
{ header 'device comments' && printf 'X0=start button'; } >"$files/C1.MCM"
step 0 write "$work" Demo 'Parameter!All!DATA1.MPM' "$files/DATA1.MPM"
SHOWN="write $(quoted "$work") Demo 'Parameter!All!DATA2.MPM' < $(quoted "$files/DATA2.MPM")" \
    step 0 write "$work" Demo 'Parameter!All!DATA2.MPM' <"$files/DATA2.MPM"
step 0 write "$work" Demo 'Program!Body!MAIN.MPR' "$files/MAIN.body"
step 0 write "$work" Demo 'DeviceComment!All!C1.MCM' "$files/C1.MCM"
step 0 list "$work" Demo Project
step 0 write "$work" Demo 'Parameter!Header!DATA2.MPM' "$files/DATA2.header"
step 0 list "$work" Demo Parameter --json
step 0 count "$work" Demo Parameter
step 0 read "$work" Demo 'Parameter!Body!DATA1.MPM'
step 0 read "$work" Demo 'Parameter!All!DATA1.MPM' -o "$files/DATA1.back"
same "$files/DATA1.MPM" "$files/DATA1.back"
step 0 read "$work" Demo 'Program!Body!MAIN.MPR' -o "$files/MAIN.back"
same "$files/MAIN.body" "$files/MAIN.back"
step 1 read "$work" Demo 'Parameter!Body!NONE.MPM'
step 1 write "$work" Demo 'Parameter!Header!DATA1.MPM' "$files/MAIN.body"

log "the project copied, then the copy deleted"
step 0 copy "$work" Demo Project "$work" Copy
step 0 count "$work" Copy Project
step 1 copy "$work" Demo Project "$work" Copy
step 0 copy "$work" Demo 'Parameter!All!DATA2.MPM' "$work" Copy --mode 2
step 0 delete "$work" Copy 'Parameter!All!DATA1.MPM'
step 0 list "$work" Copy Parameter
step 0 delete "$work" Copy
step 1 open "$work" Copy

log "a project of each tool, made by hand in $tools"
mkdir -p "$tools/M1/Resource/POU/Body" "$tools/M1/Resource/Others" "$tools/B1" "$tools/C1"
header 'maple parameters' >"$tools/M1/Resource/SYSTEM.mpm"
{ header 'main program' && printf 'LD X0'; } >"$tools/M1/Resource/POU/Body/MAIN.mpr"
header 'device memory' >"$tools/M1/Resource/Others/DEV1.mdm"
printf 'ladder' >"$tools/B1/MLADDERS.BIN"
printf 'detail' >"$tools/B1/MDETAIL.BIN"
printf 'setup' >"$tools/B1/SETUP.BIN"
{ header 'cedar program' && printf 'LD X1'; } >"$tools/C1/PLC1.CPR"
{ header 'memory words' && printf 'W0=1'; } >"$files/MEM.CDM"
printf 'memory comments' >"$files/MEM.CQG"
step 0 app-list maple "$tools" M1
step 0 app-read maple "$tools" M1 '' 1 1 -o "$files/maple-main"
same "$tools/M1/Resource/POU/Body/MAIN.mpr" "$files/maple-main/0.bin"
step 0 app-list birch "$tools" B1 --json
step 0 app-read birch "$tools" B1 '' 1 1 -o "$files/birch-main"
step 0 app-write cedar "$tools" C1 MEM 4 0 "$files/MEM.CDM" - "$files/MEM.CQG"
step 0 app-list cedar "$tools" C1
step 0 app-read cedar "$tools" C1 MEM 4 0 -o "$files/cedar-mem"
same "$files/MEM.CQG" "$files/cedar-mem/2.bin"
step 1 app-read maple "$tools" M1 X 9 0 -o "$files/none"

parts=$install/ProjectDataBase/Parts.mdb
log "a small database in the project database folder: $parts"
sql="CREATE TABLE Parts(id INTEGER, name TEXT, price CURRENCY, weight DOUBLE,
stocked BOOLEAN, added DATETIME);
INSERT INTO Parts VALUES(1, 'bolt M6', 0.12, 4.5, 1, 45413.5);
INSERT INTO Parts VALUES(2, 'nut M6', 0.05, 1.25, 1, 45414);
INSERT INTO Parts VALUES(3, 'washer, flat', 0.02, NULL, 0, 45415.25);"
printf '\n$ sqlite3 %s <<SQL\n%s\nSQL\n' "$(quoted "$parts")" "$sql"
if ! sqlite3 "$parts" <<<"$sql"; then
    printf '!! the sample database was not made\n'
    unexpected=$((unexpected + 1))
fi
step 0 tables Parts.mdb
step 0 table Parts.mdb Parts
step 0 table "$parts" Parts --csv
step 0 table Parts.mdb Parts --json
step 1 table Parts.mdb Orders
log "the database that create made for the new project"
step 0 tables "$work/Demo/ProjectDB.mdb"

jet=$scratch/jet/testV1997.mdb
log "a Jet 3 file (examples/data/testV1997.mdb), copied to $jet"
mkdir -p "$scratch/jet"
cp examples/data/testV1997.mdb "$jet"
step 0 tables "$jet"
step 0 schema "$jet"
step 0 table "$jet" Table1
step 0 table "$jet" Table1 --json
step 0 table "$jet" 'SELECT A, E, F FROM Table1 WHERE E > 0 ORDER BY A'
step 1 table "$jet" Missing

if ((unexpected != 0)); then
    die "$unexpected steps did not end as expected"
fi
log "demo done: every step ended as expected"
