/*
 * The table calls as a C host uses them: a Jet file opened, its tables
 * listed, a table and a query read row by row with the size protocol, each
 * value by its kind, and the refusals of bad arguments and closed handles.
 *
 * Usage: qd_c_table_test DATABASE (the demo file testV1997.mdb)
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "qdprojectdb/qdprojectdb.h"

#include "c_checks.h"

/* The bytes of a value in a new NUL-terminated allocation (free it). */
static char* ValueText(QDTableRows* rows, int32_t index) {
    int32_t size = 0;
    char* text;
    CHECK_RESULT(QDTableValueBytes(rows, index, NULL, &size), DBERR_NONE);
    text = (char*)malloc((size_t)size + 1);
    if (text == NULL) return NULL;
    CHECK_RESULT(QDTableValueBytes(rows, index, text, &size), DBERR_NONE);
    text[size] = '\0';
    return text;
}

static void CheckTables(QDTableDatabase* database) {
    int32_t count = 0, i, users = 0;
    CHECK_RESULT(QDTableCount(database, &count), DBERR_NONE);
    for (i = 0; i < count; ++i) {
        char name[64];
        int32_t size = (int32_t)sizeof name, system = -1;
        CHECK_RESULT(QDTableInfo(database, i, name, &size, &system), DBERR_NONE);
        CHECK(size == (int32_t)strlen(name) + 1);
        CHECK(system == 0 || system == 1);
        if (system == 0) ++users;
        if (strncmp(name, "MSys", 4) == 0) CHECK(system == 1);
    }
    CHECK(users == 4); /* Table1 .. Table4 */
}

static void CheckTable1(QDTableDatabase* database) {
    QDTableRows* rows = NULL;
    STTABLEVALUE value;
    int32_t fields = 0, hasRow = 0, rowCount = 0, type = 0, fieldSize = 0, size;
    char name[4];
    char* text;

    CHECK_RESULT(QDTableRowsOpen(database, "Table1", &rows), DBERR_NONE);
    CHECK_RESULT(QDTableFieldCount(rows, &fields), DBERR_NONE);
    CHECK(fields == 9);
    size = 0;
    CHECK_RESULT(QDTableFieldInfo(rows, 7, NULL, &size, NULL, NULL), DBERR_NONE);
    CHECK(size == 2);
    size = (int32_t)sizeof name;
    CHECK_RESULT(QDTableFieldInfo(rows, 7, name, &size, &type, &fieldSize), DBERR_NONE);
    CHECK(strcmp(name, "H") == 0 && type == 5 && fieldSize == 8);

    while (QDTableNext(rows, &hasRow) == DBERR_NONE && hasRow) ++rowCount;
    CHECK(rowCount == 2);
    CHECK_RESULT(QDTableRowsClose(rows), DBERR_NONE);

    /* The second row, by query: text, Long, Double, Date, Currency, Boolean. */
    CHECK_RESULT(
        QDTableRowsOpen(database, "SELECT A, E, F, G, H, I FROM Table1 WHERE C = 2", &rows),
        DBERR_NONE);
    CHECK_RESULT(QDTableNext(rows, &hasRow), DBERR_NONE);
    CHECK(hasRow == 1);
    CHECK_RESULT(QDTableValue(rows, 0, &value), DBERR_NONE);
    CHECK(value.kind == QD_VALUE_TEXT && value.size == 7);
    text = ValueText(rows, 0);
    CHECK(text != NULL && strcmp(text, "abcdefg") == 0);
    free(text);
    CHECK_RESULT(QDTableValue(rows, 1, &value), DBERR_NONE);
    CHECK(value.kind == QD_VALUE_INTEGER && value.integer == 333333333);
    CHECK_RESULT(QDTableValue(rows, 2, &value), DBERR_NONE);
    /* Through a double: on x87 a C99 compiler may keep the constant in long
     * double precision, which no double equals. */
    {
        const double want = 444.555;
        CHECK(value.kind == QD_VALUE_DOUBLE && value.real == want);
    }
    CHECK_RESULT(QDTableValue(rows, 3, &value), DBERR_NONE);
    CHECK(value.kind == QD_VALUE_DATE && value.real == 27293.0); /* 1974-09-21 */
    CHECK_RESULT(QDTableValue(rows, 4, &value), DBERR_NONE);
    CHECK(value.kind == QD_VALUE_CURRENCY && value.integer == 35000);
    CHECK_RESULT(QDTableValue(rows, 5, &value), DBERR_NONE);
    CHECK(value.kind == QD_VALUE_BOOLEAN && value.integer == 1);

    size = 3; /* too small: nothing stored, the size needed told */
    CHECK_RESULT(QDTableValueBytes(rows, 0, name, &size), DBERR_BUFFER_SIZE);
    CHECK(size == 7);
    CHECK_RESULT(QDTableValueBytes(rows, 0, name, NULL), DBERR_BUFFER_SIZE);
    CHECK_RESULT(QDTableValue(rows, 6, &value), DBERR_BUFFER_SIZE);
    CHECK_RESULT(QDTableValue(rows, 0, NULL), DBERR_BUFFER_SIZE);

    CHECK_RESULT(QDTableNext(rows, &hasRow), DBERR_NONE);
    CHECK(hasRow == 0);
    CHECK_RESULT(QDTableValue(rows, 0, &value), DBERR_DB_NOT_READY);
    CHECK_RESULT(QDTableRowsClose(rows), DBERR_NONE);
    CHECK_RESULT(QDTableRowsClose(rows), DBERR_DB_NOT_OPEN);
    CHECK_RESULT(QDTableNext(rows, &hasRow), DBERR_DB_NOT_OPEN);

    /* The same row by parameters: a text and a Long, as a C host hands them over. */
    {
        STTABLEVALUE values[2];
        const void* bytes[2] = {"abcdefg", NULL};
        memset(values, 0, sizeof values);
        values[0].kind = QD_VALUE_TEXT;
        values[0].size = 7;
        values[1].kind = QD_VALUE_INTEGER;
        values[1].integer = 333333333;
        CHECK_RESULT(QDTableRowsOpenWith(database, "SELECT C FROM Table1 WHERE A = ? AND E = ?",
                                         values, bytes, 2, &rows),
                     DBERR_NONE);
        CHECK_RESULT(QDTableNext(rows, &hasRow), DBERR_NONE);
        CHECK(hasRow == 1);
        CHECK_RESULT(QDTableValue(rows, 0, &value), DBERR_NONE);
        CHECK(value.kind == QD_VALUE_INTEGER && value.integer == 2);
        CHECK_RESULT(QDTableRowsClose(rows), DBERR_NONE);
    }
}

int main(int argc, char** argv) {
    QDTableDatabase* database = NULL;
    QDTableRows* rows = NULL;
    int32_t size = 0, count = 0;

    if (argc != 2) {
        fprintf(stderr, "usage: %s DATABASE\n", argv[0]);
        return 2;
    }
    CHECK_RESULT(QDTableDatabaseOpen("/no/such/file.mdb", NULL, &database), DBERR_DB_OPEN);
    CHECK(database == NULL);
    CHECK_RESULT(QDGetLastErrorText(NULL, &size), DBERR_NONE);
    CHECK(size > 1); /* the cause is told */
    CHECK_RESULT(QDTableDatabaseOpen(argv[1], NULL, NULL), DBERR_BUFFER_SIZE);

    CHECK_RESULT(QDTableDatabaseOpen(argv[1], "", &database), DBERR_NONE);
    if (database == NULL) return 1;
    CheckTables(database);
    CheckTable1(database);
    CHECK_RESULT(QDTableRowsOpen(database, "NoSuchTable", &rows), DBERR_DB_RECORDSET_OPEN);
    CHECK(rows == NULL);
    CHECK_RESULT(QDTableDatabaseClose(database), DBERR_NONE);
    CHECK_RESULT(QDTableDatabaseClose(database), DBERR_DB_NOT_OPEN);
    CHECK_RESULT(QDTableCount(database, &count), DBERR_DB_NOT_OPEN);
    CHECK_RESULT(QDTableDatabaseClose(NULL), DBERR_DB_NOT_OPEN);

    if (failures != 0) {
        fprintf(stderr, "%d checks failed\n", failures);
        return 1;
    }
    printf("C table calls: all checks passed\n");
    return 0;
}
