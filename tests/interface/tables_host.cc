// A host of the library that uses only qdprojectdb/tables.hpp over the C
// calls, as a host of another compiler or of the 32-bit DLL does: it is
// built by the same compiler as the library, and on Windows also by clang,
// and run on a copy of a Jet file with a unique index. Every failure it
// provokes must arrive as a tables::Error thrown in the host itself.
//
// usage: qd_tables_host JETFILE SCRATCHFOLDER
#include <cstdio>
#include <string>
#include <vector>

#include "qdprojectdb/tables.hpp"

namespace {

using qdprojectdb::tables::Database;
using qdprojectdb::tables::Error;
using qdprojectdb::tables::Rows;
using qdprojectdb::tables::Statement;
using qdprojectdb::tables::Transaction;
using qdprojectdb::tables::Value;

int failures = 0;

void Expect(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "failed: %s\n", what);
    ++failures;
}

bool CopyFile(const std::string& from, const std::string& to) {
    std::FILE* in = std::fopen(from.c_str(), "rb");
    if (in == nullptr) return false;
    std::FILE* out = std::fopen(to.c_str(), "wb");
    bool ok = out != nullptr;
    char buffer[65536];
    size_t got;
    while (ok && (got = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
        ok = std::fwrite(buffer, 1, got, out) == got;
    }
    std::fclose(in);
    if (out != nullptr) ok = std::fclose(out) == 0 && ok;
    return ok;
}

int64_t CountRows(Database& database, const std::string& where) {
    Rows rows = database.Query("SELECT count(*) FROM TableUnique1_temp WHERE " + where);
    return rows.Next() ? rows.Get(0).integer : -1;
}

// The engine code of the Error that call throws; -1 when it throws none.
template <typename Call>
int32_t EngineCodeThrown(Call call) {
    try {
        call();
    } catch (const Error& error) {
        return error.engineCode();
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: qd_tables_host JETFILE SCRATCHFOLDER\n");
        return 2;
    }
#if defined(_WIN32)
    const char* const kSeparator = "\\";  // the only one of the library's paths on Windows
#else
    const char* const kSeparator = "/";
#endif
    const std::string path = std::string(argv[2]) + kSeparator + "tables_host.mdb";
    if (!CopyFile(argv[1], path)) {
        std::fprintf(stderr, "cannot copy %s to %s\n", argv[1], path.c_str());
        return 2;
    }
    try {
        Database database = Database::OpenWritable(path);
        const std::string insert = "INSERT INTO TableUnique1_temp VALUES (?, ?)";
        Expect(database.Execute(insert, {Value::Text("h1"), Value::Text("host one")}) == 1,
               "an insert changes one row");

        Statement update(database, "UPDATE TableUnique1_temp SET row = ? WHERE data = ?");
        update.Bind(0, Value::Text("h1+")).Bind(1, Value::Text("host one"));
        Expect(update.Execute() == 1, "a statement with bound values changes one row");

        // A unique key: a constraint failure, thrown here.
        Expect(EngineCodeThrown([&] {
                   database.Execute(insert, {Value::Text("h2"), Value::Text("host one")});
               }) == QD_ENGINE_CONSTRAINT,
               "a second 'host one' throws a constraint failure");
        Expect(EngineCodeThrown([&] { database.Execute("UPDATE nosuch SET a = 1"); }) ==
                   QD_ENGINE_ERROR,
               "bad SQL throws the engine's error");

        {
            Transaction transaction(database);
            database.Execute(insert, {Value::Text("gone"), Value::Text("rolled back")});
            Expect(CountRows(database, "row = 'gone'") == 1, "a transaction sees its own rows");
        }  // left without a commit
        Expect(CountRows(database, "row = 'gone'") == 0, "a transaction left is rolled back");
        {
            Transaction transaction(database);
            database.Execute(insert, {Value::Text("t1"), Value::Text("kept 1")});
            Expect(EngineCodeThrown([&] {
                       database.Execute(insert, {Value::Text("t2"), Value::Text("kept 1")});
                   }) == QD_ENGINE_CONSTRAINT,
                   "a constraint failure inside a transaction");
            database.Execute(insert, {Value::Text("t3"), Value::Text("kept 3")});
            transaction.Commit();
        }
        Expect(CountRows(database, "row IN ('t1', 't3')") == 2 &&
                   CountRows(database, "row = 't2'") == 0,
               "a commit keeps every statement but the one that failed");
        Expect(EngineCodeThrown([&] { database.Commit(); }) == QD_ENGINE_MISUSE,
               "a commit without a transaction");

        {
            // The same file named with '/' (which Windows also takes) shares
            // the writer's lock: busy while the first holds a transaction,
            // free to change the file once the first is closed (its view
            // keeps commits waiting while it is open).
            std::string slashed = path;
            for (char& c : slashed) {
                if (c == '\\') c = '/';
            }
            Database second = Database::OpenWritable(slashed);
            {
                Transaction transaction(database);
                Expect(EngineCodeThrown([&] { second.Begin(); }) == QD_ENGINE_BUSY,
                       "a second writer through another spelling of the path is busy");
            }
            { Database closing = std::move(database); }
            Expect(
                second.Execute("UPDATE TableUnique1_temp SET data = data WHERE row = 'h1+'") == 1,
                "the second writer changes the file once the first is done");
        }

        Database reader = Database::Open(path);
        Expect(CountRows(reader, "row LIKE 'h%' OR row LIKE 't%'") == 3,
               "another handle reads the committed rows");
        Expect(EngineCodeThrown([&] { reader.Execute("DELETE FROM TableUnique1_temp"); }) ==
                   QD_ENGINE_READ_ONLY,
               "a read-only open refuses a change");
        Expect(EngineCodeThrown([&] { Database::Open(path + ".none"); }) == 0,
               "a missing file throws");
    } catch (const Error& error) {
        std::fprintf(stderr, "unexpected failure 0x%08lx (engine code %ld): %s\n",
                     static_cast<unsigned long>(error.result()),
                     static_cast<long>(error.engineCode()), error.what());
        return 1;
    }
    std::printf("%s\n", failures == 0 ? "ok" : "FAILED");
    return failures == 0 ? 0 : 1;
}
