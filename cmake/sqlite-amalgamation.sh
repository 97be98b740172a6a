#!/usr/bin/env bash
# Makes the SQLite amalgamation (sqlite3.c, sqlite3.h) for builds that cannot
# use the build machine's libsqlite3 (the Windows builds), from Debian's
# source package of sqlite3 with Debian's patches applied.
#
#   cmake/sqlite-amalgamation.sh FOLDER
#
# FOLDER caches everything: the package's apt lists and downloads (apt runs
# with lists of its own there, so the system's sources stay as they are),
# the unpacked source and FOLDER/amalgamation/, which a Windows build takes
# as QD_SQLITE_AMALGAMATION_DIR. Once that exists the script does nothing.
# Needs apt-get, tar, xz, patch, make, a C compiler and tclsh.
set -euo pipefail

folder=$(mkdir -p "$1" && cd "$1" && pwd)
out=$folder/amalgamation
if [[ -s $out/sqlite3.c && -s $out/sqlite3.h ]]; then
    exit 0
fi

apt_dir=$folder/apt
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$folder/download"
cat >"$apt_dir/sources.list" <<SOURCES
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm-updates main
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian-security bookworm-security main
SOURCES
apt_options=(
    -o Dir::Etc::SourceList="$apt_dir/sources.list"
    -o Dir::Etc::SourceParts=/nonexistent
    -o Dir::State::Lists="$apt_dir/lists"
    -o Dir::Cache="$apt_dir/cache"
    -o APT::Sandbox::User=root
)
shopt -s nullglob
originals=("$folder"/download/sqlite3_*.orig.tar.*)
if ((${#originals[@]} == 0)); then
    echo "sqlite-amalgamation.sh: fetching Debian's source package of sqlite3"
    apt-get "${apt_options[@]}" -q update
    (cd "$folder/download" && apt-get "${apt_options[@]}" -q source --download-only sqlite3)
fi
# The newest version fetched: the upstream tree and Debian's changes to it.
original=$(printf '%s\n' "$folder"/download/sqlite3_*.orig.tar.* | grep -v -- '-www\|-doc' |
    sort -V | tail -n 1)
debian=$(printf '%s\n' "$folder"/download/sqlite3_*.debian.tar.* | sort -V | tail -n 1)
[[ -n $original && -n $debian ]] || {
    echo "sqlite-amalgamation.sh: no source package in $folder/download" >&2
    exit 1
}

source_dir=$folder/source
rm -rf "$source_dir"
mkdir -p "$source_dir"
tar -C "$source_dir" --strip-components=1 -xf "$original"
tar -C "$source_dir" -xf "$debian"
while read -r patch; do
    [[ -z $patch || $patch == \#* ]] && continue
    patch -d "$source_dir" -p1 -s --forward <"$source_dir/debian/patches/$patch"
done <"$source_dir/debian/patches/series"

# The amalgamation is generated on the build machine by the tree's own
# tools (lemon, mkkeywordhash and a Tcl script).
mkdir -p "$source_dir/build"
(cd "$source_dir/build" && ../configure --disable-tcl >configure.log 2>&1 &&
    make sqlite3.c >make.log 2>&1) || {
    echo "sqlite-amalgamation.sh: generating sqlite3.c failed; see $source_dir/build/*.log" >&2
    exit 1
}
rm -rf "$out.new"
mkdir -p "$out.new"
cp "$source_dir/build/sqlite3.c" "$source_dir/build/sqlite3.h" "$source_dir/build/sqlite3ext.h" \
    "$out.new/"
rm -rf "$out"
mv "$out.new" "$out"
rm -rf "$source_dir"
echo "sqlite-amalgamation.sh: $out/sqlite3.c from $(basename "$original")"
