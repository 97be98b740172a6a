// Changes to Jet files through the engine's doors, on copies of corpus
// files: statements (Execute) and dynaset recordsets, read back by our
// reader and by mdbtools; statements all or nothing; what stays refused,
// with the file unchanged byte for byte.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qdprojectdb/qdprojectdb.hpp"

#include "engine/engine.h"
#include "engine/jet/index_check.h"
#include "engine/jet/jet_file.h"
#include "engine/jet/jet_lock.h"
#include "engine/jet/jet_rows.h"
#include "engine/jet/jet_table.h"
#include "platform/env.h"
#include "testutil/code_page_scope.h"
#include "testutil/temp_folder.h"

namespace qdprojectdb {
namespace {

namespace fs = std::filesystem;
using engine::Database;
using engine::EngineException;
using engine::FieldValue;
using engine::Recordset;
using testing::ReadFile;
using testing::TempFolder;
using testing::WriteFile;

const fs::path& JetData() {
    static const fs::path path(QD_JET_DATA_DIR);
    return path;
}

#define REQUIRE_JET_DATA()                                            \
    if (!fs::is_directory(JetData() / "corpus")) {                    \
        GTEST_SKIP() << "no Jet test data in " << JetData().string(); \
    }

// A corpus file copied into a folder of its own.
class Copy {
public:
    explicit Copy(const std::string& name) : path_(folder_.Join(name)) {
        WriteFile(path_, ReadFile((JetData() / "corpus" / name).string()));
    }
    const std::string& path() const { return path_; }

private:
    TempFolder folder_;
    std::string path_;
};

// The rows of a query, each as its fields' text joined by '|', as a set.
std::multiset<std::string> Rows(Database& database, const char* query) {
    Recordset rows(&database);
    rows.Open(engine::kOpenSnapshot, query);
    std::multiset<std::string> out;
    for (; !rows.IsEOF(); rows.MoveNext()) {
        std::string row;
        for (int i = 0; i < rows.GetFieldCount(); ++i) {
            row += (i == 0 ? "" : "|") + rows.GetFieldValue(i).ToString();
        }
        out.insert(row);
    }
    return out;
}

// The same rows as another reader, opened afresh and read-only.
std::multiset<std::string> RowsAfresh(const std::string& path, const char* query) {
    Database database;
    database.Open(path.c_str(), false, true);
    return Rows(database, query);
}

#ifdef _WIN32
bool HaveMdbTools() { return false; }
std::multiset<std::string> MdbRows(const std::string&, const std::string&, size_t) { return {}; }
#else
bool HaveMdbTools() {
    static const bool have = std::system("mdb-export --version >/dev/null 2>&1") == 0;
    return have;
}

// The first fields of each row mdb-export prints for a table, joined by
// '|', as a set.
std::multiset<std::string> MdbRows(const std::string& path, const std::string& table,
                                   size_t fields) {
    std::string out;
    FILE* pipe =
        popen(("mdb-export -H -Q -d '|' '" + path + "' '" + table + "' 2>/dev/null").c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    if (pipe == nullptr) return {};
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0) << path;
    std::multiset<std::string> rows;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        size_t end = 0;
        for (size_t i = 0; i < fields && end != std::string::npos; ++i) {
            end = line.find('|', end == 0 ? 0 : end + 1);
        }
        rows.insert(line.substr(0, end));
    }
    return rows;
}
#endif

int32_t EngineCodeOf(const std::function<void()>& f, std::string* message = nullptr) {
    try {
        f();
    } catch (const EngineException& error) {
        if (message != nullptr) *message = error.what();
        return error.engineCode();
    }
    return 0;
}

// Both formats' copy of one table without indexes: "Table" (a, b Text(50))
// with the rows (z, y) and (v, u).
const char* const kPlainFiles[] = {"delTestV1997.mdb", "delTestV2000.mdb"};
constexpr const char* kAll = "SELECT a, b FROM \"Table\"";

TEST(JetChanges, StatementsChangeRowsThatEveryReaderReadsBack) {
    REQUIRE_JET_DATA();
    for (const char* name : kPlainFiles) {
        SCOPED_TRACE(name);
        Copy copy(name);
        Database database;
        database.Open(copy.path().c_str());
        ASSERT_TRUE(database.CanUpdate());
        database.Execute("INSERT INTO \"Table\" (a, b) VALUES ('x', 'w')");
        database.Execute(
            "INSERT INTO \"Table\" SELECT a || '2', b FROM \"Table\" WHERE a = 'z' OR a = 'x'");
        database.Execute(
            "UPDATE \"Table\" SET b = upper(b) || (SELECT count(*) FROM \"Table\") "
            "WHERE a IN (SELECT a FROM \"Table\" WHERE b = 'u' OR a = 'x2')");
        EXPECT_EQ(database.RecordsAffected(), 2);
        database.Execute("DELETE FROM \"Table\" WHERE a = 'z'");
        EXPECT_EQ(database.RecordsAffected(), 1);
        const std::multiset<std::string> expected = {"v|U5", "x|w", "z2|y", "x2|W5"};
        EXPECT_EQ(Rows(database, kAll), expected);
        EXPECT_EQ(RowsAfresh(copy.path(), kAll), expected);
        if (HaveMdbTools()) {
            EXPECT_EQ(MdbRows(copy.path(), "Table", 2), expected);
        }
        EXPECT_FALSE(fs::exists(engine::jet::JournalPathOf(copy.path())));
    }
}

// Values of every type a statement gives, as the reader reads them back.
TEST(JetChanges, StatementsStoreValuesOfEveryType) {
    REQUIRE_JET_DATA();
    testing::CodePageScope western(1252);  // host text in code page 1252
    ASSERT_TRUE(western.set());
    Copy copy("genTypesV2000.mdb");
    Database database;
    database.Open(copy.path().c_str());
    database.Execute(
        "INSERT INTO AllTypes (id, b, by, i, l, cur, sgl, dbl, dt, bin, txt, txtu, memo, ole, "
        "guid, num, num28) VALUES (1000, 1, 200, -5, 70000, 12.3456, 0.5, 2.25, "
        "'2021-03-04 05:06:07', x'0102', 'tx', 'h\xe4\xf6', replace(hex(zeroblob(3000)), '0', "
        "'m'), "
        "x'ff00', '{01234567-89AB-CDEF-0123-456789ABCDEF}', '12.3456', 123)");
    // Row 10 holds a decimal beyond what SQLite's numbers keep exactly: a
    // field an update leaves alone keeps its stored value.
    database.Execute("UPDATE AllTypes SET memo = memo || 'end', l = l + 1 WHERE id IN (10, 1000)");
    Database reader;
    reader.Open(copy.path().c_str(), false, true);
    Recordset rows(&reader);
    EXPECT_EQ(Rows(reader, "SELECT num28 FROM AllTypes WHERE id = 10"),
              std::multiset<std::string>{"18446744073709551616"});
    rows.Open(engine::kOpenSnapshot, "SELECT * FROM AllTypes WHERE id = 1000");
    ASSERT_FALSE(rows.IsEOF());
    const char* const expected[] = {
        "1000", "True", "200",      "-5", "70001", "12.3456", "0.5", "2.25", "2021-03-04 05:06:07",
        "0102", "tx",   "h\xe4\xf6"};
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(rows.GetFieldValue(static_cast<int>(i)).ToString(), expected[i]) << i;
    }
    EXPECT_EQ(rows.GetFieldValue("memo").AsBytes(), std::string(6000, 'm') + "end");
    EXPECT_EQ(rows.GetFieldValue("ole").AsBytes(), std::string("\xff\x00", 2));
    EXPECT_EQ(rows.GetFieldValue("guid").ToString(), "{01234567-89AB-CDEF-0123-456789ABCDEF}");
    EXPECT_EQ(rows.GetFieldValue("num").ToString(), "12.3456");
    EXPECT_EQ(rows.GetFieldValue("num28").ToString(), "123");
}

// A statement whose N-th row fails leaves every row as it was, the file
// unchanged byte for byte, and the connection ready for the next one.
TEST(JetChanges, AStatementFailingHalfWayChangesNothing) {
    REQUIRE_JET_DATA();
    for (const char* name : kPlainFiles) {
        SCOPED_TRACE(name);
        Copy copy(name);
        Database database;
        database.Open(copy.path().c_str());
        database.Execute(
            "INSERT INTO \"Table\" (a, b) WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL "
            "SELECT k + 1 FROM n WHERE k < 30) SELECT 'r' || k, k FROM n");
        const std::string before = ReadFile(copy.path());
        const struct {
            const char* sql;
            const char* cause;
        } failing[] = {
            // the text of one row does not fit the field's 50 characters
            {"UPDATE \"Table\" SET b = 'q', a = CASE WHEN a = 'r15' THEN hex(zeroblob(30)) "
             "ELSE a END",
             "longer"},
            {"INSERT INTO \"Table\" (a, b) SELECT CASE WHEN a = 'r20' THEN hex(zeroblob(26)) "
             "ELSE a END, 'q' FROM \"Table\"",
             "longer"},
            {"DELETE FROM \"Table\" WHERE a = 'r3' OR (a = 'r25' AND abs(-9223372036854775807 - "
             "1))",
             "overflow"},
            // OR FAIL keeps the rows before the failure on a SQLite table
            {"UPDATE OR FAIL \"Table\" SET b = CASE WHEN a = 'r29' THEN hex(zeroblob(30)) "
             "ELSE 'q' END",
             "longer"},
        };
        for (const auto& c : failing) {
            SCOPED_TRACE(c.sql);
            std::string message;
            EXPECT_NE(EngineCodeOf([&] { database.Execute(c.sql); }, &message), 0);
            EXPECT_NE(message.find(c.cause), std::string::npos) << message;
            EXPECT_TRUE(ReadFile(copy.path()) == before);
        }
        EXPECT_EQ(Rows(database, "SELECT count(*), sum(b = 'q') FROM \"Table\""),
                  std::multiset<std::string>{"32|0"});
        database.Execute("DELETE FROM \"Table\" WHERE a LIKE 'r%'");
        EXPECT_EQ(RowsAfresh(copy.path(), kAll), (std::multiset<std::string>{"z|y", "v|u"}));
    }
}

// Snapshots opened before a change, of a table and of a query, read the
// rows of before to their end, over many pages; those opened after, and
// dynasets, read the rows as changed.
TEST(JetChanges, SnapshotsOpenedBeforeAChangeKeepTheirRows) {
    REQUIRE_JET_DATA();
    for (const char* name : kPlainFiles) {
        SCOPED_TRACE(name);
        Copy copy(name);
        Database database;
        database.Open(copy.path().c_str());
        database.Execute(
            "INSERT INTO \"Table\" (a, b) WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL "
            "SELECT k + 1 FROM n WHERE k < 400) SELECT 'r' || k, hex(zeroblob(20)) FROM n");
        const std::multiset<std::string> then = Rows(database, kAll);
        Recordset table(&database);
        table.Open(engine::kOpenSnapshot, "Table");
        Recordset query(&database);
        query.Open(engine::kOpenSnapshot, kAll);
        Recordset dynaset(&database);
        dynaset.Open(engine::kOpenDynaset, "Table");
        database.Execute("UPDATE \"Table\" SET b = 'changed' WHERE a LIKE 'r%'");
        database.Execute("DELETE FROM \"Table\" WHERE a LIKE 'r1%' OR a = 'z'");
        database.Execute("INSERT INTO \"Table\" SELECT a || 'again', b FROM \"Table\"");
        for (Recordset* rows : {&table, &query}) {
            std::multiset<std::string> read;
            for (; !rows->IsEOF(); rows->MoveNext()) {
                read.insert(rows->GetFieldValue(0).AsBytes() + "|" +
                            rows->GetFieldValue(1).AsBytes());
            }
            EXPECT_TRUE(read == then) << read.size() << " rows";
        }
        // The dynaset stood on z, deleted since; it moves on past r1, deleted too.
        EXPECT_EQ(EngineCodeOf([&] { dynaset.GetFieldValue(0); }), 21);
        dynaset.MoveNext();
        EXPECT_EQ(dynaset.GetFieldValue("b").AsBytes(), "u");
        dynaset.MoveNext();
        EXPECT_EQ(dynaset.GetFieldValue("a").AsBytes(), "r2");
        EXPECT_EQ(dynaset.GetFieldValue("b").AsBytes(), "changed");
        EXPECT_EQ(Rows(database, "SELECT count(*), sum(b = 'changed') FROM \"Table\""),
                  std::multiset<std::string>{"580|578"});
    }
}

// The cause of the first index of the file that is not exact (its entries
// made again from the rows and compared byte for byte), for every table the
// catalog lists; empty when all are.
std::string FirstInexactIndexOf(const std::string& path) {
    using namespace engine::jet;
    std::unique_ptr<platform::File> opened;
    if (!platform::Env::Default().OpenForReading(path, &opened).ok()) return "cannot open";
    std::shared_ptr<const JetFile> file = JetFile::Open(std::move(opened));
    auto catalog = std::make_shared<const TableDef>(ReadTableDef(*file, 2));
    size_t id = 0, type = 0;
    for (size_t i = 0; i < catalog->columns.size(); ++i) {
        if (catalog->columns[i].name == u"Id") id = i;
        if (catalog->columns[i].name == u"Type") type = i;
    }
    TableReader rows(file, catalog);
    while (rows.Next()) {
        int64_t kind = 0, number = 0;
        if (!rows.ReadInteger(type, &kind) || kind != 1 || !rows.ReadInteger(id, &number)) continue;
        auto table = std::make_shared<const TableDef>(
            ReadTableDef(*file, static_cast<uint32_t>(number & 0x00FFFFFF)));
        std::vector<IndexVerdict> verdicts = VerifyIndexEntries(file, table);
        // A key type that is not made here is no fault of a change.
        verdicts.erase(std::remove_if(verdicts.begin(), verdicts.end(),
                                      [](const IndexVerdict& v) {
                                          return v.outcome ==
                                                 IndexVerdict::Outcome::kNotReproducible;
                                      }),
                       verdicts.end());
        if (std::string cause = FirstInexactIndex(verdicts); !cause.empty()) return cause;
    }
    return "";
}

// Statements on tables with indexes (primary keys, unique, descending, text
// keys) keep every index exact; a statement that would break a unique key or
// leave a required field empty is refused whole, the file unchanged.
TEST(JetChanges, StatementsKeepEveryIndexExact) {
    REQUIRE_JET_DATA();
    const struct {
        const char* file;
        const char* sql;
        int32_t code;  // 0, or the refusal's engine code
    } cases[] = {
        {"compIndexTestV1997.mdb", "INSERT INTO Table1 SELECT * FROM Table1", 0},
        {"compIndexTestV2003.mdb", "UPDATE Table1 SET CD_AGENTE = CD_AGENTE * 7 + 1", 0},
        {"compIndexTestV2003.mdb", "DELETE FROM Table1 WHERE CD_AGENTE % 3 = 0", 0},
        {"testIndexCodesV1997.mdb",
         "INSERT INTO Table1 SELECT name || 'x', upper(data) FROM Table1", 0},
        {"testIndexCodesV1997.mdb", "UPDATE Table1_desc SET data = lower(data) || name", 0},
        {"testIndexPropertiesV2003.mdb",
         "INSERT INTO TableUnique1_temp VALUES ('new1', 'unseen'), ('new2', NULL)", 0},
        {"testIndexPropertiesV2003.mdb", "DELETE FROM TableIgnoreNulls1 WHERE data IS NULL", 0},
        {"testIndexPropertiesV2003.mdb",
         "INSERT INTO TableUnique1_temp VALUES ('new1', 'unseen'), ('new2', 'stuff')",
         engine::kEngineConstraint},
        {"testIndexPropertiesV2003.mdb", "UPDATE TableUnique1_temp SET row = 'same'",
         engine::kEngineConstraint},
        {"testIndexCodesV1997.mdb", "INSERT INTO Table1 VALUES (NULL, 'no name')",
         engine::kEngineConstraint},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + ": " + c.sql);
        Copy copy(c.file);
        const std::string before = ReadFile(copy.path());
        {
            Database database;
            database.Open(copy.path().c_str(), false, false);
            std::string message;
            EXPECT_EQ(EngineCodeOf([&] { database.Execute(c.sql); }, &message), c.code) << message;
            if (c.code == 0) {
                EXPECT_GT(database.RecordsAffected(), 0);
            }
        }
        if (c.code != 0) {
            EXPECT_TRUE(ReadFile(copy.path()) == before);
        }
        EXPECT_EQ(FirstInexactIndexOf(copy.path()), "");
    }
}

// A table's stored index entries are checked before its first change on a
// connection, and again only when the file may have changed since this
// connection's writer left them: after a rollback, or when the file was
// changed from outside.
TEST(JetChanges, IndexEntriesAreCheckedAgainOnlyWhenTheFileMayHaveChanged) {
    REQUIRE_JET_DATA();
    enum Step {
        kStatement,  // sql on the open connection
        kBegin,      // a host's transaction begins
        kCommit,
        kRollback,
        kOutside,  // the file's bytes put back to the corpus file's from outside
    };
    struct Action {
        Step step;
        const char* sql;
        int32_t code;     // of the statement: 0, or the refusal's engine code
        uint64_t checks;  // the checks it makes
    };
    const struct {
        const char* file;
        std::vector<Action> actions;
    } cases[] = {
        {"compIndexTestV2003.mdb",
         {{kStatement, "DELETE FROM Table1 WHERE CD_AGENTE % 3 = 0", 0, 1},
          {kStatement, "UPDATE Table1 SET CD_AGENTE = CD_AGENTE * 7 + 1", 0, 0},
          {kStatement, "DELETE FROM Table1 WHERE CD_AGENTE % 3 = 1", 0, 0}}},
        {"compIndexTestV2003.mdb",
         {{kStatement, "DELETE FROM Table1 WHERE CD_AGENTE % 3 = 0", 0, 1},
          {kOutside, nullptr, 0, 0},
          {kStatement, "DELETE FROM Table1 WHERE CD_AGENTE % 3 = 1", 0, 1},
          {kStatement, "DELETE FROM Table1 WHERE CD_AGENTE % 3 = 2", 0, 0}}},
        {"testIndexPropertiesV2003.mdb",
         {{kStatement, "INSERT INTO TableUnique1_temp VALUES ('new1', 'unseen')", 0, 1},
          {kStatement, "INSERT INTO TableUnique1_temp VALUES ('new2', 'unseen')",
           engine::kEngineConstraint, 0},
          {kStatement, "INSERT INTO TableUnique1_temp VALUES ('new3', 'seen')", 0, 1}}},
        {"testIndexPropertiesV2003.mdb",
         {{kBegin, nullptr, 0, 0},
          {kStatement, "INSERT INTO TableUnique1_temp VALUES ('new1', 'unseen')", 0, 1},
          {kStatement, "INSERT INTO TableUnique1_temp VALUES ('new2', 'seen')", 0, 0},
          {kCommit, nullptr, 0, 0},
          {kStatement, "DELETE FROM TableUnique1_temp WHERE row = 'new1'", 0, 0},
          {kBegin, nullptr, 0, 0},
          {kStatement, "DELETE FROM TableUnique1_temp WHERE row = 'new2'", 0, 0},
          {kRollback, nullptr, 0, 0},
          {kStatement, "DELETE FROM TableUnique1_temp WHERE row = 'new2'", 0, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Copy copy(c.file);
        const std::string original = ReadFile(copy.path());
        {
            Database database;
            database.Open(copy.path().c_str(), false, false);
            for (const Action& action : c.actions) {
                SCOPED_TRACE(action.sql != nullptr ? action.sql
                                                   : "step " + std::to_string(action.step));
                const uint64_t before = engine::jet::IndexChecksMade();
                std::string message;
                switch (action.step) {
                    case kStatement:
                        EXPECT_EQ(EngineCodeOf([&] { database.Execute(action.sql); }, &message),
                                  action.code)
                            << message;
                        break;
                    case kBegin:
                        database.BeginTrans();
                        break;
                    case kCommit:
                        database.CommitTrans();
                        break;
                    case kRollback:
                        database.Rollback();
                        break;
                    case kOutside:
                        WriteFile(copy.path(), original);
                        break;
                }
                EXPECT_EQ(engine::jet::IndexChecksMade() - before, action.checks);
            }
        }
        EXPECT_EQ(FirstInexactIndexOf(copy.path()), "");
    }
}

// What stays refused: engine code 8 with its cause, the file unchanged.
TEST(JetChanges, RefusalsLeaveTheFileAsItWas) {
    REQUIRE_JET_DATA();
    const struct {
        const char* file;
        bool readOnly;
        const char* sql;
        const char* cause;
    } cases[] = {
        {"delTestV2000.mdb", false, "CREATE TABLE t (a INTEGER)", "CREATE, ALTER and DROP"},
        {"delTestV1997.mdb", false, " drop TABLE \"Table\"", "CREATE, ALTER and DROP"},
        {"delTestV2000.mdb", false, "ALTER TABLE \"Table\" ADD COLUMN z INTEGER",
         "CREATE, ALTER and DROP"},
        {"delTestV2000.mdb", false, "CREATE INDEX i ON \"Table\" (a)", "CREATE, ALTER and DROP"},
        {"delTestV2000.mdb", false, "PRAGMA writable_schema = 1", "not supported"},
        {"delTestV2000.mdb", true, "DELETE FROM \"Table\"", "read-only"},
        {"testV2000.mdb", false, "INSERT INTO MSysQueries (Attribute) VALUES (1)",
         "ObjectIdAttribute"},
        {"testPromotionV2000.mdb", false, "DELETE FROM MSysNavPaneGroups", "relationship"},
        {"db-enc.mdb", false, "DELETE FROM Table1", "encoded"},
        {"db97-enc.mdb", false, "DELETE FROM Table1", "encoded"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + ": " + c.sql);
        Copy copy(c.file);
        const std::string before = ReadFile(copy.path());
        {
            Database database;
            database.Open(copy.path().c_str(), false, c.readOnly);
            std::string message;
            EXPECT_EQ(EngineCodeOf([&] { database.Execute(c.sql); }, &message), 8);
            EXPECT_NE(message.find(c.cause), std::string::npos) << message;
        }
        EXPECT_TRUE(ReadFile(copy.path()) == before);
        EXPECT_FALSE(fs::exists(engine::jet::JournalPathOf(copy.path())));
    }
}

// A dynaset adds, edits and deletes rows of one table, each change at once;
// a snapshot opened before keeps the rows as they were.
TEST(JetChanges, DynasetsChangeRowsOneAtATime) {
    REQUIRE_JET_DATA();
    for (const char* name : kPlainFiles) {
        SCOPED_TRACE(name);
        Copy copy(name);
        Database database;
        database.Open(copy.path().c_str());
        Recordset before(&database);
        before.Open(engine::kOpenSnapshot, "Table");
        Recordset rows(&database);
        rows.Open(engine::kOpenDynaset, "TABLE");
        ASSERT_TRUE(rows.CanUpdate());
        EXPECT_FALSE(before.CanUpdate());

        FieldValue value;
        rows.AddNew();
        value.SetText("new");
        rows.SetFieldValue("a", value);
        EXPECT_EQ(rows.GetFieldValue("a").AsBytes(), "new");  // the record being added
        EXPECT_TRUE(rows.GetFieldValue("b").IsNull());
        rows.Update();
        EXPECT_EQ(rows.GetFieldValue("a").AsBytes(), "z");  // the current record stays

        // Edit then cancel changes nothing; Edit then Update changes the row.
        rows.Edit();
        value.SetText("cancelled");
        rows.SetFieldValue("b", value);
        rows.CancelUpdate();
        EXPECT_EQ(rows.GetFieldValue("b").AsBytes(), "y");
        EXPECT_EQ(EngineCodeOf([&] { rows.Update(); }), 21);  // nothing under way
        rows.Edit();
        const std::string longer = "edited, and longer than the row was before it";
        value.SetText(longer);
        rows.SetFieldValue("b", value);
        rows.Update();
        EXPECT_EQ(rows.GetFieldValue("b").AsBytes(), longer);

        // A value that does not fit fails and keeps the edit for CancelUpdate.
        rows.Edit();
        value.SetText(std::string(51, 'x'));
        rows.SetFieldValue("a", value);
        EXPECT_EQ(EngineCodeOf([&] { rows.Update(); }), 1);
        EXPECT_EQ(rows.GetFieldValue("a").AsBytes(), value.AsBytes());
        rows.CancelUpdate();

        rows.MoveNext();
        rows.Delete();
        EXPECT_EQ(EngineCodeOf([&] { rows.GetFieldValue(0); }), 21);  // deleted
        rows.MoveNext();                                              // the row added comes last
        EXPECT_EQ(rows.GetFieldValue("a").AsBytes(), "new");
        rows.MoveNext();
        EXPECT_TRUE(rows.IsEOF());

        const std::multiset<std::string> expected = {"z|" + longer, "new|"};
        EXPECT_EQ(Rows(database, kAll), expected);
        EXPECT_EQ(RowsAfresh(copy.path(), kAll), expected);
        if (HaveMdbTools()) {
            EXPECT_EQ(MdbRows(copy.path(), "Table", 2), expected);
        }
        // The snapshot opened before the changes reads the rows of then.
        std::multiset<std::string> then;
        for (; !before.IsEOF(); before.MoveNext()) {
            then.insert(before.GetFieldValue("a").AsBytes() + "|" +
                        before.GetFieldValue("b").AsBytes());
        }
        EXPECT_EQ(then, (std::multiset<std::string>{"z|y", "v|u"}));
    }
}

// CanUpdate and the refusals of recordsets that do not change rows.
TEST(JetChanges, RecordsetsThatCannotChangeSaySo) {
    REQUIRE_JET_DATA();
    Copy copy("delTestV2000.mdb");
    const std::string before = ReadFile(copy.path());
    {
        Database readOnly;
        readOnly.Open(copy.path().c_str(), false, true);
        EXPECT_FALSE(readOnly.CanUpdate());
        Recordset rows(&readOnly);
        rows.Open(engine::kOpenDynaset, "Table");
        EXPECT_FALSE(rows.CanUpdate());
        EXPECT_EQ(EngineCodeOf([&] { rows.AddNew(); }), 8);
        EXPECT_EQ(EngineCodeOf([&] { rows.Delete(); }), 8);
    }
    Database database;
    database.Open(copy.path().c_str());
    for (int32_t type : {1, 8, 16}) {  // table, forward-only, dynamic
        Recordset rows(&database);
        EXPECT_EQ(EngineCodeOf([&] { rows.Open(type, "Table"); }), 1) << type;
    }
    Recordset query(&database);
    EXPECT_EQ(EngineCodeOf([&] { query.Open(engine::kOpenDynaset, "SELECT * FROM \"Table\""); }),
              1);
    Recordset snapshot(&database);
    snapshot.Open(engine::kOpenSnapshot, "Table");
    EXPECT_EQ(EngineCodeOf([&] { snapshot.Edit(); }), 8);
    database.Close();
    EXPECT_TRUE(ReadFile(copy.path()) == before);

    // The library's own SQLite files have no dynasets.
    TempFolder folder;
    const std::string made = folder.Join("made.db");
    Database sqlite;
    sqlite.Create(made.c_str(), "", 0);
    sqlite.Execute("CREATE TABLE t (a INTEGER)");
    sqlite.Execute("INSERT INTO t VALUES (1), (2), (3)");
    EXPECT_EQ(sqlite.RecordsAffected(), 3);
    Recordset rows(&sqlite);
    EXPECT_EQ(EngineCodeOf([&] { rows.Open(engine::kOpenDynaset, "t"); }), 1);
}

}  // namespace
}  // namespace qdprojectdb
