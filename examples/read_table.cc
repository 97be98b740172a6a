// read_table: a host program that prints the fields and every row of a table
// of a database file in the project database folder.
//
//   read_table [--registry FILE] DATABASE TABLE
//
// DATABASE is a file name in the project database folder (the registry's
// "InstallPath" followed by "ProjectDataBase\"); while no install path is
// set, it is taken as it stands. --registry names the file that holds this
// process's HKEY_LOCAL_MACHINE. Exit status 0, 1 when the table cannot be
// read, 2 for wrong arguments.
#include <cstdio>
#include <cstring>

#include "qdprojectdb/qdprojectdb.h"
#include "qdprojectdb/qdprojectdb.hpp"

namespace engine = qdprojectdb::engine;

int main(int argc, char** argv) {
    int first = 1;
    if (argc > 2 && std::strcmp(argv[1], "--registry") == 0) {
        QDRegistryUseFile(argv[2]);
        first = 3;
    }
    if (argc - first != 2) {
        std::fprintf(stderr, "usage: %s [--registry FILE] DATABASE TABLE\n", argv[0]);
        return 2;
    }
    const char* databaseName = argv[first];
    const char* tableName = argv[first + 1];

    // One call opens the database and the table as a read-only snapshot;
    // destroying the object closes both.
    QDDatabaseSnpTable table;
    int32_t result = table.InitDatabaseSnpTable(databaseName, tableName);
    if (result != DBERR_NONE) {
        std::fprintf(stderr, "cannot open table %s of %s: 0x%08x\n", tableName, databaseName,
                     static_cast<unsigned>(result));
        return 1;
    }

    const QDFieldInformation& fields = table.record->fieldInformation;
    engine::Recordset& rows = *table.record->recordset;
    try {
        for (int32_t i = 0; i < fields.fieldCount; ++i) {
            engine::FieldInfo info;
            rows.GetFieldInfo(i, &info);
            std::printf("field %d: %s, type %d, size %d\n", static_cast<int>(i),
                        fields.fieldNames[i], static_cast<int>(fields.fieldTypes[i]),
                        static_cast<int>(info.size));
        }
        // A freshly opened snapshot stands on its first record.
        long count = 0;
        engine::FieldValue value;
        for (; !rows.IsEOF(); rows.MoveNext(), ++count) {
            for (int32_t i = 0; i < fields.fieldCount; ++i) {
                rows.GetFieldValue(i, &value);
                std::printf("%s%s", i == 0 ? "" : "\t",
                            value.IsNull() ? "NULL" : value.ToString().c_str());
            }
            std::printf("\n");
        }
        std::printf("%ld rows\n", count);
    } catch (const engine::EngineException& error) {
        std::fprintf(stderr, "cannot read table %s: %s\n", tableName, error.what());
        return 1;
    }
    return 0;
}
