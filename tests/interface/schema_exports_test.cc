// The exported schema calls as a host uses them: what the Jet test files'
// table definitions hold (Numeric precision and scale, autonumber, the
// indexes with their key order and flags), a SQLite file's fields with
// required and defaults, the size protocol, and the refusals.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qdprojectdb/qdprojectdb.h"

#include "database/fixtures.h"
#include "testutil/temp_folder.h"

namespace qdprojectdb::testing {
namespace {

namespace fs = std::filesystem;

// A name through the size protocol: the size asked first, then the text.
template <typename Call>
std::string Named(Call call) {
    int32_t size = 0;
    EXPECT_EQ(call(nullptr, &size), DBERR_NONE);
    std::string text(static_cast<size_t>(size), '\0');
    EXPECT_EQ(call(text.data(), &size), DBERR_NONE);
    text.resize(size > 0 ? static_cast<size_t>(size - 1) : 0);
    return text;
}

// A table's schema through the C calls, in a form a test compares: one
// line per field ("name type size (p,s) flags") and per index
// ("name: a, b desc flags").
std::vector<std::string> Describe(QDTableDatabase* database, const char* table) {
    int32_t fields = 0;
    int32_t indexes = 0;
    EXPECT_EQ(QDTableSchemaCounts(database, table, &fields, &indexes), DBERR_NONE);
    std::vector<std::string> lines;
    for (int32_t i = 0; i < fields; ++i) {
        STTABLEFIELD field{};
        std::string line = Named([&](char* name, int32_t* size) {
            return QDTableSchemaField(database, table, i, name, size, &field);
        });
        line += " " + std::to_string(field.type) + " " + std::to_string(field.size);
        if (field.precision != 0) {
            line +=
                " (" + std::to_string(field.precision) + "," + std::to_string(field.scale) + ")";
        }
        if (field.flags & QD_FIELD_AUTONUMBER) line += " auto";
        if (field.flags & QD_FIELD_REQUIRED) line += " required";
        if (field.flags & QD_FIELD_PROPERTIES_UNREAD) line += " unread";
        if (field.flags & QD_FIELD_HAS_DEFAULT) {
            line += " default " + Named([&](char* text, int32_t* size) {
                        return QDTableSchemaFieldDefault(database, table, i, text, size);
                    });
        }
        lines.push_back(line);
    }
    for (int32_t i = 0; i < indexes; ++i) {
        STTABLEINDEX index{};
        std::string line = Named([&](char* name, int32_t* size) {
                               return QDTableSchemaIndex(database, table, i, name, size, &index);
                           }) +
                           ":";
        for (int32_t k = 0; k < index.fieldCount; ++k) {
            int32_t descending = -1;
            line +=
                (k == 0 ? " " : ", ") + Named([&](char* name, int32_t* size) {
                    return QDTableSchemaIndexField(database, table, i, k, name, size, &descending);
                });
            if (descending == 1) line += " desc";
        }
        if (index.flags & QD_INDEX_PRIMARY) line += " primary";
        if (index.flags & QD_INDEX_UNIQUE) line += " unique";
        if (index.flags & QD_INDEX_REQUIRED) line += " required";
        if (index.flags & QD_INDEX_IGNORE_NULLS) line += " ignore-nulls";
        lines.push_back(line);
    }
    return lines;
}

bool Has(const std::vector<std::string>& lines, const std::string& line) {
    for (const std::string& each : lines) {
        if (each == line) return true;
    }
    return false;
}

// What the definitions of the Jet test files hold, line by line as
// Describe writes them; defaults and required from the column properties
// that their catalog keeps.
TEST(SchemaExports, JetDefinitionsGiveTheirFieldsAndIndexes) {
    const fs::path corpus = fs::path(QD_JET_DATA_DIR) / "corpus";
    if (!fs::is_directory(corpus)) GTEST_SKIP() << "no Jet test data in " << corpus.string();
    const struct Case {
        const char* file;
        const char* table;
        std::vector<std::string> lines;  // each among the table's
        size_t indexCount;
    } cases[] = {
        {"genTypesV2000.mdb",
         "AllTypes",
         {"num 20 17 (18,4)", "num28 20 17 (28,0)", "cur 5 8", "txt 10 100"},
         0},
        {"fixedNumericTestV2003.mdb", "test", {"col2 20 17 (18,0)"}, 0},
        {"testV1997.mdb",
         "Table1",
         {"A 10 50", "C 2 1 default 0", "H 5 8 default 0", "B: B",
          "PrimaryKey: A primary unique required"},
         2},
        {"testV2000.mdb",
         "TABLE3",  // names compare without regard to case
         {"a 4 4 auto", "id: a", "PrimaryKey: a primary unique required"},
         2},
        {"testIndexPropertiesV2003.mdb",
         "TableIgnoreNulls2",
         {"DataIndex: data1, data2 ignore-nulls", "PrimaryKey: row primary unique required"},
         2},
        {"testIndexPropertiesV2003.mdb", "TableUnique1_temp", {"DataIndex: data unique"}, 2},
        {"testV2007.accdb", "Table4", {"data 15 16 default GenGUID()"}, 1},
        {"testIndexCodesV2000-2009.mdb", "Table1_desc", {"DataIndex: data desc"}, 2},
        // Jet 3's copy keys its primary key descending instead, as its
        // entries are stored (JetIndexCorpus reads them in that order).
        {"testIndexCodesV1997.mdb",
         "Table1_desc",
         {"DataIndex: data", "PrimaryKey: name desc primary unique required"},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.table);
        QDTableDatabase* database = nullptr;
        ASSERT_EQ(QDTableDatabaseOpen((corpus / c.file).string().c_str(), nullptr, &database),
                  DBERR_NONE);
        const std::vector<std::string> lines = Describe(database, c.table);
        for (const std::string& line : c.lines) EXPECT_TRUE(Has(lines, line)) << line;
        int32_t indexes = -1;
        EXPECT_EQ(QDTableSchemaCounts(database, c.table, nullptr, &indexes), DBERR_NONE);
        EXPECT_EQ(indexes, static_cast<int32_t>(c.indexCount));
        EXPECT_EQ(QDTableDatabaseClose(database), DBERR_NONE);
    }
}

TEST(SchemaExports, SqliteFieldsKeepRequiredAndDefaults) {
    TempFolder folder;
    const std::string path = folder.Join("odd.db");
    MakeDatabase(path,
                 "CREATE TABLE \"a \"\"b\"\"\" (id INTEGER PRIMARY KEY AUTOINCREMENT,"
                 " \"x]y[\" NUMERIC(10,2) NOT NULL DEFAULT 1.5, t VARCHAR(20) DEFAULT 'it''s',"
                 " k COUNTER, UNIQUE (t, k));"
                 "CREATE INDEX \"i\"\"x\" ON \"a \"\"b\"\"\" (k DESC, t);");
    QDTableDatabase* database = nullptr;
    ASSERT_EQ(QDTableDatabaseOpen(path.c_str(), nullptr, &database), DBERR_NONE);
    const std::vector<std::string> want = {
        "id 4 4 auto",
        "x]y[ 7 8 (10,2) required default 1.5",
        "t 10 20 default 'it''s'",
        "k 4 4 auto",
        ": id primary unique required",
        "sqlite_autoindex_a \"b\"_1: t, k unique",  // in the order they were made
        "i\"x: k desc, t",
    };
    EXPECT_EQ(Describe(database, "A \"B\""), want);

    // The size protocol: a buffer too small is refused and told the size.
    char small[2] = {'?', '?'};
    int32_t size = sizeof small;
    EXPECT_EQ(QDTableSchemaField(database, "a \"b\"", 1, small, &size, nullptr), DBERR_BUFFER_SIZE);
    EXPECT_EQ(size, 5);  // "x]y[" and its terminator
    EXPECT_EQ(small[0], '?');

    const struct {
        const char* name;
        int32_t result;
    } refusals[] = {
        {"no such table", QDTableSchemaCounts(database, "missing", nullptr, nullptr)},
        {"a query is no table", QDTableSchemaCounts(database, "SELECT 1 AS x", nullptr, nullptr)},
        {"field past the last",
         QDTableSchemaField(database, "a \"b\"", 4, nullptr, &size, nullptr)},
        {"negative field", QDTableSchemaFieldDefault(database, "a \"b\"", -1, nullptr, &size)},
        {"index past the last",
         QDTableSchemaIndex(database, "a \"b\"", 3, nullptr, &size, nullptr)},
        {"key past the last",
         QDTableSchemaIndexField(database, "a \"b\"", 1, 2, nullptr, &size, nullptr)},
        {"no size", QDTableSchemaField(database, "a \"b\"", 0, nullptr, nullptr, nullptr)},
    };
    const int32_t wants[] = {DBERR_NOT_FOUND,   DBERR_NOT_FOUND,   DBERR_BUFFER_SIZE,
                             DBERR_BUFFER_SIZE, DBERR_BUFFER_SIZE, DBERR_BUFFER_SIZE,
                             DBERR_BUFFER_SIZE};
    for (size_t i = 0; i < sizeof refusals / sizeof refusals[0]; ++i) {
        SCOPED_TRACE(refusals[i].name);
        EXPECT_EQ(refusals[i].result, wants[i]);
    }
    EXPECT_EQ(QDTableDatabaseClose(database), DBERR_NONE);
    EXPECT_EQ(QDTableSchemaCounts(database, "a \"b\"", nullptr, nullptr), DBERR_DB_NOT_OPEN);
}

}  // namespace
}  // namespace qdprojectdb::testing
