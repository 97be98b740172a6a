// Queries without end or with huge values, each with the bounds it runs
// under and what the engine's error must say, for the suites that read
// databases through each interface (C calls, table classes, qdproj). The
// bounds are small, so that every case ends within a fraction of a second.
#ifndef QDPROJECTDB_TESTS_TESTUTIL_HOSTILE_QUERIES_H_
#define QDPROJECTDB_TESTS_TESTUTIL_HOSTILE_QUERIES_H_

#include <cstdint>
#include <string>
#include <vector>

namespace qdprojectdb::testing {

// The arguments of QDSetQueryLimits.
struct Limits {
    int64_t steps = 50000;
    int32_t milliseconds = 20000;  // a backstop: a case the steps miss still ends
    int32_t valueBytes = 100000;
    int64_t heapBytes = int64_t{512} << 20;
};

struct HostileQuery {
    std::string name;
    std::string sql;
    Limits limits;
    std::string cause;   // what the engine's error text holds
    int32_t engineCode;  // the engine exception's code; 0 where it is not ours to say
};

// The cases over table, a table of a few rows of the file that is read.
std::vector<HostileQuery> HostileQueries(const std::string& table);

// "--query-limits steps=...,ms=...,length=...,heap=..." for qdproj.
std::string LimitsOption(const Limits& limits);

// Sets limits for the life of the object, then puts back those it found.
class ScopedQueryLimits {
public:
    explicit ScopedQueryLimits(const Limits& limits);
    ScopedQueryLimits(const ScopedQueryLimits&) = delete;
    ScopedQueryLimits& operator=(const ScopedQueryLimits&) = delete;
    ~ScopedQueryLimits();

private:
    Limits before_;
};

// A Jet 3 file of the repository's examples (Table1 has two rows).
std::string ExampleJetFile();

}  // namespace qdprojectdb::testing

#endif  // QDPROJECTDB_TESTS_TESTUTIL_HOSTILE_QUERIES_H_
