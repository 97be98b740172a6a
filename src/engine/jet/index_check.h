// The check a writer makes before the first change of a table: every index's
// entries are made again from the table's rows and compared, byte for byte,
// with the entries its pages hold. A table whose indexes this encoder does
// not reproduce is not written, so no index is ever left stale.
#ifndef QDPROJECTDB_ENGINE_JET_INDEX_CHECK_H_
#define QDPROJECTDB_ENGINE_JET_INDEX_CHECK_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/jet/jet_file.h"
#include "engine/jet/jet_table.h"

namespace qdprojectdb::engine::jet {

struct IndexVerdict {
    enum class Outcome {
        kExact,            // every stored entry made again, byte for byte
        kNotReproducible,  // a key of a type or sort order not made here
        kDiffers,          // the entries made differ from the stored ones, or the
                           // index's usage map from the pages that hold them
    };
    Outcome outcome = Outcome::kExact;
    size_t physical = 0;  // entry of TableDef::physicalIndexes
    std::string name;     // its logical indexes' names, in the host's text
    size_t entries = 0;   // the entries its pages hold (0 when not reproducible)
    std::string cause;    // why it is not exact, naming the index (and the row)
};

// One verdict per physical index of the table, in order. The table's rows
// are read once. Throws Damage for a damaged row or index page.
std::vector<IndexVerdict> VerifyIndexEntries(std::shared_ptr<const JetFile> file,
                                             std::shared_ptr<const TableDef> table);

// The cause of the first verdict that is not exact; empty when all are.
std::string FirstInexactIndex(const std::vector<IndexVerdict>& verdicts);

// The names of physical index `physical` of table's logical indexes, in the
// host's text, for causes.
std::string IndexName(const TableDef& table, size_t physical);

// For tests: how many times VerifyIndexEntries has run in this process.
uint64_t IndexChecksMade();

}  // namespace qdprojectdb::engine::jet

#endif  // QDPROJECTDB_ENGINE_JET_INDEX_CHECK_H_
