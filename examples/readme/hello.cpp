// Shown verbatim in README.md; tests/readme keeps the two equal and runs it.
#include <cstdio>

#include <qdprojectdb/tables.hpp>

int main(int argc, char** argv) {
    using namespace qdprojectdb::tables;
    try {
        Database database = Database::Open(argc > 1 ? argv[1] : "ProjectDB.mdb");
        Rows rows = database.Query("SELECT A, E FROM Table1 WHERE E > ?", {Value::Integer(0)});
        while (rows.Next()) {
            std::printf("%s %lld\n", rows.Get(0).bytes.c_str(),
                        static_cast<long long>(rows.Get(1).integer));
        }
    } catch (const Error& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
