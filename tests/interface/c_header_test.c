/*
 * The public C header as a C host sees it: it compiles as strict C99, its
 * records have the layout that files and hosts rely on, every declared
 * function links from C, and a handle can be made, used and freed.
 *
 * Usage: qd_c_header_test MISSING_FOLDER (a folder that does not exist)
 */
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "qdprojectdb/qdprojectdb.h"

#include "c_checks.h"

/* Any function pointer converts to this one and back; data pointers may not. */
typedef void (*AnyFunction)(void);

static void CheckLayout(void) {
    STFILEINFO info;
    STFILEHEADER header;

    CHECK(sizeof(STFILEINFO) == 57);
    CHECK(offsetof(STFILEINFO, fileType) == 0);
    CHECK(offsetof(STFILEINFO, fileName) == 2);
    CHECK(offsetof(STFILEINFO, subType) == 15);
    CHECK(offsetof(STFILEINFO, fileTime) == 16);
    CHECK(offsetof(STFILEINFO, fileDate) == 18);
    CHECK(offsetof(STFILEINFO, fileSize) == 20);
    CHECK(offsetof(STFILEINFO, comment) == 24);
    CHECK(sizeof info.fileName == 13);
    CHECK(sizeof info.comment == 33);
    CHECK(sizeof info.fileSize == 4);

    CHECK(sizeof(STFILEHEADER) == 64);
    CHECK(offsetof(STFILEHEADER, comment) == 4);
    CHECK(sizeof header.comment == 32);

    /* Natural alignment: the pointer follows the size at its own alignment. */
    CHECK(offsetof(STGROVEDATA, size) == 0);
    CHECK(offsetof(STGROVEDATA, data) == sizeof(void*));
    CHECK(sizeof(STGROVEDATA) == 2 * sizeof(void*));

    CHECK(sizeof(STTABLEVALUE) == 24);
    CHECK(offsetof(STTABLEVALUE, size) == 4);
    CHECK(offsetof(STTABLEVALUE, integer) == 8);
    CHECK(offsetof(STTABLEVALUE, real) == 16);

    /* Records in an array follow each other without gaps. */
    {
        STFILEINFO list[2];
        CHECK((size_t)((char*)&list[1] - (char*)&list[0]) == 57);
    }
}

static void CheckEveryFunctionLinks(void) {
    AnyFunction functions[] = {
        (AnyFunction)ObjectNew,
        (AnyFunction)ObjectDelete,
        (AnyFunction)DBProjectCreate,
        (AnyFunction)DBProjectOpen,
        (AnyFunction)DBProjectClose,
        (AnyFunction)DBProjectCopy,
        (AnyFunction)DBProjectDelete,
        (AnyFunction)DBDataDelete,
        (AnyFunction)DBProjectRead,
        (AnyFunction)DBProjectWrite,
        (AnyFunction)QDProjectReadAt,
        (AnyFunction)QDProjectListRead,
        (AnyFunction)QDApplicationProjectListRead,
        (AnyFunction)DBApplicationProjectOpen,
        (AnyFunction)DBApplicationProjectClose,
        (AnyFunction)DBApplicationProjectFileListRead,
        (AnyFunction)DBApplicationProjectRead,
        (AnyFunction)DBApplicationProjectWrite,
        (AnyFunction)QDSetMultibyteCodePage,
        (AnyFunction)QDGetMultibyteCodePage,
        (AnyFunction)QDSetWriteThrough,
        (AnyFunction)QDRegistryUseFile,
        (AnyFunction)QDRegistrySetValue,
        (AnyFunction)QDRegistryGetValue,
        (AnyFunction)QDRegistryDeleteValue,
        (AnyFunction)QDRegistryDeleteKey,
        (AnyFunction)QDGetLastErrorText,
        (AnyFunction)QDResultName,
        (AnyFunction)QDFileTypeWord,
        (AnyFunction)QDFatStampFields,
        (AnyFunction)QDTableDatabaseOpen,
        (AnyFunction)QDTableDatabaseClose,
        (AnyFunction)QDTableCount,
        (AnyFunction)QDTableInfo,
        (AnyFunction)QDTableRowsOpen,
        (AnyFunction)QDTableRowsClose,
        (AnyFunction)QDTableFieldCount,
        (AnyFunction)QDTableFieldInfo,
        (AnyFunction)QDTableNext,
        (AnyFunction)QDTableValue,
        (AnyFunction)QDTableValueBytes,
        (AnyFunction)QDTableRow,
        (AnyFunction)QDTableNextRows,
    };
    size_t i;
    for (i = 0; i < sizeof functions / sizeof functions[0]; ++i) CHECK(functions[i] != NULL);
}

static void CheckHandle(const char* missingFolder) {
    char longFolder[152];
    QDDatabaseProject* project = ObjectNew();

    CHECK(project != NULL);
    if (project == NULL) return;

    CHECK_RESULT(DBProjectOpen(project, missingFolder, "P1"), DBERR_FILE_OPEN);
    CHECK(DBERR_FILE_OPEN == 0x03010002);
    {
        const char* name = NULL;
        CHECK_RESULT(QDResultName(DBERR_FILE_OPEN, QD_RESULTS_DATA, &name, NULL), DBERR_NONE);
        CHECK(name != NULL && strcmp(name, "DBERR_FILE_OPEN") == 0);
    }
    /* A failed open leaves the handle closed: the next open is tried again. */
    CHECK_RESULT(DBProjectOpen(project, missingFolder, "P2"), DBERR_FILE_OPEN);

    memset(longFolder, 'f', sizeof longFolder - 1);
    longFolder[sizeof longFolder - 1] = '\0';
    CHECK_RESULT(DBProjectOpen(project, longFolder, "P1"), DBERR_PATH_TOO_LONG);

    CHECK_RESULT(DBProjectClose(project), DBERR_NONE);
    CHECK_RESULT(DBProjectClose(project), DBERR_NONE);
    ObjectDelete(NULL);
    ObjectDelete(project);
}

/* The words and fields that listings are shown with. */
static void CheckListingText(void) {
    QDFATSTAMP stamp;
    CHECK(strcmp(QDFileTypeWord(13, DB_APP_BIRCH), "block program") == 0);
    CHECK(QDFileTypeWord(14, 0) == NULL);
    QDFatStampFields(0x5a21, 0x7bd3, &stamp);
    CHECK(stamp.year == 2025 && stamp.month == 1 && stamp.day == 1);
    CHECK(stamp.hour == 15 && stamp.minute == 30 && stamp.second == 38);
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s MISSING_FOLDER\n", argv[0]);
        return 2;
    }
    CheckLayout();
    CheckEveryFunctionLinks();
    CheckHandle(argv[1]);
    CheckListingText();
    if (failures != 0) {
        fprintf(stderr, "%d checks failed\n", failures);
        return 1;
    }
    printf("C header: all checks passed\n");
    return 0;
}
