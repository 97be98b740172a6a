#!/bin/bash
# Installs a Windows build tree into a scratch prefix, builds the example
# host (examples/windows_host.c) against the installed header and import
# library only, puts the installed DLL beside it as an installer would, and
# runs it under Wine; the installed qdproj.exe must run as well.
#
# Usage: check_windows_host.sh BUILD_DIR SOURCE_DIR SCRATCH_DIR CC EMULATOR
set -euo pipefail

build_dir=$1
source_dir=$2
scratch=$3
cc=$4
emulator=$5

rm -rf "$scratch"
mkdir -p "$scratch/work"
prefix=$scratch/prefix

echo "== cmake --install $build_dir --prefix $prefix"
cmake --install "$build_dir" --prefix "$prefix" >/dev/null
for file in bin/qdprojectdb.dll bin/qdproj.exe lib/libqdprojectdb.dll.a \
    include/qdprojectdb/qdprojectdb.h include/qdprojectdb/qdprojectdb.hpp; do
    [[ -f $prefix/$file ]] || { echo "not installed: $file" >&2; exit 1; }
done

echo "== the example host, against the installed tree"
"$cc" -std=c99 -Wall -Wextra -Wpedantic -Werror -I "$prefix/include" \
    "$source_dir/examples/windows_host.c" "$prefix/lib/libqdprojectdb.dll.a" \
    -o "$scratch/windows_host.exe"
cp "$prefix/bin/qdprojectdb.dll" "$scratch/"
"$emulator" "$scratch/windows_host.exe" "$(winepath -w "$scratch/work")"

echo "== installed qdproj.exe"
"$emulator" "$prefix/bin/qdproj.exe" --help >/dev/null
echo "installed qdproj.exe runs"
