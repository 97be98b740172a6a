#!/bin/bash
# Installs a build tree into a scratch prefix, then builds and runs two small
# hosts against the installed tree only: one with pkg-config, one with
# CMake's find_package. The installed qdproj must find its library as well,
# and so must the Python package installed beside it (component python).
#
# Usage: check_install.sh BUILD_DIR HOST_SOURCE_DIR SCRATCH_DIR CC CXX GENERATOR [FLAGS]
# FLAGS go to every compile and link (the sanitizer options of the build).
set -euo pipefail

build_dir=$1
host_dir=$2
scratch=$3
cc=$4
cxx=$5
generator=$6
flags=${7:-}

rm -rf "$scratch"
mkdir -p "$scratch"
prefix=$scratch/prefix

echo "== cmake --install $build_dir --prefix $prefix"
cmake --install "$build_dir" --prefix "$prefix"

pc_file=$(find "$prefix" -name qdprojectdb.pc -print -quit)
library=$(find "$prefix" -name libqdprojectdb.so -print -quit)
[[ -n $pc_file ]] || { echo "no qdprojectdb.pc installed" >&2; exit 1; }
[[ -n $library ]] || { echo "no libqdprojectdb.so installed" >&2; exit 1; }
libdir=$(dirname "$library")

echo "== pkg-config host"
PKG_CONFIG_PATH=$(dirname "$pc_file")
export PKG_CONFIG_PATH
pc_flags=$(pkg-config --cflags --libs qdprojectdb)
echo "pkg-config --cflags --libs qdprojectdb: $pc_flags"
# shellcheck disable=SC2086  # the flags are words
"$cc" -std=c99 -Wall -Wextra -Wpedantic -Werror $flags "$host_dir/host.c" $pc_flags \
    -o "$scratch/host_pkgconfig"
LD_LIBRARY_PATH=$libdir "$scratch/host_pkgconfig"

echo "== find_package host"
cmake -S "$host_dir" -B "$scratch/host-build" -G "$generator" \
    -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF \
    -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="$flags" >"$scratch/host-configure.log" ||
    { cat "$scratch/host-configure.log"; exit 1; }
cmake --build "$scratch/host-build"
"$scratch/host-build/host_cmake"

echo "== installed qdproj"
"$prefix/bin/qdproj" --help >/dev/null
echo "installed qdproj runs"
[[ -f $prefix/share/man/man1/qdproj.1 ]] || { echo "no man page qdproj.1 installed" >&2; exit 1; }
echo "qdproj.1 installed"

echo "== installed Python package"
if [[ -n $flags ]] || ! command -v python3 >/dev/null; then
    echo "skipped: no python3, or a sanitized library that needs its runtimes preloaded"
    exit 0
fi
cmake --install "$build_dir" --prefix "$prefix" --component python
location=$(find "$prefix" -name _location.py -print -quit)
[[ -n $location ]] || { echo "no Python package installed" >&2; exit 1; }
found=$(cd "$scratch" && env -u QDPROJECTDB_LIBRARY PYTHONPATH="$(dirname "$(dirname "$location")")" \
    PYTHONDONTWRITEBYTECODE=1 python3 -c 'import qdprojectdb._library as l; print(l.library()._name)')
[[ $(realpath "$found") == $(realpath "$libdir/libqdprojectdb.so.1") ]] ||
    { echo "the installed package loaded $found, not $libdir/libqdprojectdb.so.1" >&2; exit 1; }
echo "the installed package finds $found"
