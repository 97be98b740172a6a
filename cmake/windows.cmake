# What a Windows build takes in place of the build machine's libraries:
# SQLite compiled from its amalgamation (Debian's source package, turned into
# sqlite3.c by cmake/sqlite-amalgamation.sh) with the options of Debian's own
# build, as a static library inside the DLL.
set(QD_SQLITE_AMALGAMATION_DIR "" CACHE PATH
    "Folder holding sqlite3.c and sqlite3.h (made by cmake/sqlite-amalgamation.sh)")
if(NOT EXISTS "${QD_SQLITE_AMALGAMATION_DIR}/sqlite3.c" OR
   NOT EXISTS "${QD_SQLITE_AMALGAMATION_DIR}/sqlite3.h")
    message(FATAL_ERROR "A Windows build needs the SQLite amalgamation: run "
        "cmake/sqlite-amalgamation.sh FOLDER and configure with "
        "-DQD_SQLITE_AMALGAMATION_DIR=FOLDER/amalgamation (./build.sh windows does both)")
endif()

add_library(qd_sqlite3 STATIC ${QD_SQLITE_AMALGAMATION_DIR}/sqlite3.c)
target_include_directories(qd_sqlite3 SYSTEM PUBLIC ${QD_SQLITE_AMALGAMATION_DIR})
# Debian's CFLAGS (debian/rules) and what its configure switches add
# (--enable-threadsafe, --enable-load-extension, --enable-fts4, --enable-fts5).
target_compile_definitions(qd_sqlite3 PRIVATE
    SQLITE_SECURE_DELETE SQLITE_ENABLE_COLUMN_METADATA
    SQLITE_ENABLE_FTS3 SQLITE_ENABLE_FTS3_PARENTHESIS SQLITE_ENABLE_FTS4 SQLITE_ENABLE_FTS5
    SQLITE_ENABLE_RTREE=1 SQLITE_SOUNDEX=1 SQLITE_ENABLE_UNLOCK_NOTIFY
    SQLITE_OMIT_LOOKASIDE=1 SQLITE_ENABLE_DBSTAT_VTAB SQLITE_ALLOW_ROWID_IN_VIEW
    SQLITE_ENABLE_UPDATE_DELETE_LIMIT=1 SQLITE_ENABLE_LOAD_EXTENSION SQLITE_ENABLE_JSON1
    SQLITE_LIKE_DOESNT_MATCH_BLOBS SQLITE_THREADSAFE=1 SQLITE_ENABLE_FTS3_TOKENIZER=1
    SQLITE_USE_URI=1 SQLITE_MAX_SCHEMA_RETRY=25 SQLITE_ENABLE_PREUPDATE_HOOK
    SQLITE_ENABLE_SESSION SQLITE_ENABLE_STMTVTAB SQLITE_MAX_VARIABLE_NUMBER=250000)
# SQLite's own code, not ours: built as Debian builds it (-O2
# -fno-strict-aliasing), without our warnings.
set_property(TARGET qd_sqlite3 PROPERTY COMPILE_OPTIONS -w -fno-strict-aliasing)
