/*
 * Builds the table of runaway queries and switches the library's query limits around a test. A
 * suite takes the cases for a table of its file, puts each case's limits in force, through
 * ScopedQueryLimits in its own process or LimitsOption on a command line, runs the SQL and
 * compares the error with the expected cause. Each case is shaped to hit one bound first, so its
 * SQL, its limits and its expected text belong together.
 */
#include "testutil/hostile_queries.h"

#include <gtest/gtest.h>

#include "qdprojectdb/qdprojectdb.h"

#include "testutil/temp_folder.h"

namespace qdprojectdb::testing {

std::vector<HostileQuery> HostileQueries(const std::string& table) {
    // A counter with no LIMIT: it yields rows until a bound stops it.
    const std::string counting = "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) ";
    // Every added copy multiplies the rows to visit: a table of two rows gives 2^20 = 1048576
    // combinations, far past 50000 steps. A table of one row would give a single combination, and
    // the case would end without an error.
    std::string join = "SELECT count(*) FROM " + table + " t1";
    for (int i = 2; i <= 20; ++i) join += ", " + table + " t" + std::to_string(i);
    std::string replaced = "hex(zeroblob(1000))";  // 2000 characters, ten times longer each time
    // Lengths run 2000, 20000, 200000, so the second round already passes the 100000 bytes
    // allowed.
    for (int i = 0; i < 4; ++i) replaced = "replace(" + replaced + ", '0', '0000000000')";

    Limits timeOnly;
    timeOnly.steps = 0;
    timeOnly.milliseconds = 50;
    Limits heapOnly;
    heapOnly.steps = 100000000;  // a backstop
    // The default of 100000 would stop the heap case too early: its rows carry
    // hex(zeroblob(500000)), 1000000 characters each.
    heapOnly.valueBytes = 0;
    // 32 << 20 is 33554432, the number the heap case expects in its error text; 34 of its rows are
    // already more than that.
    heapOnly.heapBytes = 32 << 20;
    // The numbers in these two texts repeat the defaults of Limits, which the cases with {} run
    // under. Change them together.
    const std::string steps = "past its bound of 50000 steps";
    const std::string length = "a value may hold at most 100000 bytes";
    const std::string refused = "not authorized to use function: ";
    // Codes of the engine: 9 a run stopped, 18 a value too long, 7 out of memory.
    return {
        {"recursive CTE", counting + "SELECT count(*) FROM c", {}, steps, 9},
        {"rows without end", counting + "SELECT x FROM c", {}, steps, 9},
        {"group_concat over a recursive CTE",
         counting + "SELECT group_concat(x) FROM c",
         {},
         steps,
         9},
        {"group_concat past the length",
         "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c LIMIT 1500) "
         "SELECT length(group_concat(printf('%.*c', 100, 'x'))) FROM c",
         {},
         length,
         18},
        {"20-way self-join", join, {}, steps, 9},
        {"printf width", "SELECT printf('%.*c', 2000000000, 'x')", {}, length, 18},
        {"printf pieces", "SELECT printf('%.*c%.*c', 60000, 'x', 60000, 'y')", {}, length, 18},
        {"replace blow-up", "SELECT length(" + replaced + ")", {}, length, 18},
        {"zeroblob huge", "SELECT zeroblob(2000000000)", {}, length, 18},
        {"randomblob huge", "SELECT randomblob(2000000000)", {}, length, 18},
        {"time", counting + "SELECT count(*) FROM c", timeOnly, "past its bound of 50 ms", 9},
        {"heap",  // a queue that doubles at every level
         "WITH RECURSIVE c(x, n) AS (SELECT hex(zeroblob(500000)), 1 UNION ALL "
         "SELECT x, n + 1 FROM c, (SELECT 1 UNION ALL SELECT 2)) SELECT count(*) FROM c",
         heapOnly, "the engine may use at most 33554432 bytes", 7},
        {"fts3_tokenizer",
         "SELECT fts3_tokenizer('simple', x'0000000000000000')",
         {},
         refused + "fts3_tokenizer",
         0},
        {"load_extension",
         "SELECT load_extension('libnothing')",
         {},
         refused + "load_extension",
         0},
    };
}

// Makes a single argument without spaces. Default limits give
// --query-limits=steps=50000,ms=20000,length=100000,heap=536870912.
std::string LimitsOption(const Limits& limits) {
    return "--query-limits=steps=" + std::to_string(limits.steps) +
           ",ms=" + std::to_string(limits.milliseconds) +
           ",length=" + std::to_string(limits.valueBytes) +
           ",heap=" + std::to_string(limits.heapBytes);
}

// The old limits must be read before the new ones are set, or the destructor would put back the
// wrong ones. Nested objects must end in reverse order for the same reason.
ScopedQueryLimits::ScopedQueryLimits(const Limits& limits) {
    EXPECT_EQ(QDGetQueryLimits(&before_.steps, &before_.milliseconds, &before_.valueBytes,
                               &before_.heapBytes),
              0);
    EXPECT_EQ(
        QDSetQueryLimits(limits.steps, limits.milliseconds, limits.valueBytes, limits.heapBytes),
        0);
}

ScopedQueryLimits::~ScopedQueryLimits() {
    (void)QDSetQueryLimits(before_.steps, before_.milliseconds, before_.valueBytes,
                           before_.heapBytes);
}

// The folder macro must be a string literal, as it is joined to the file name at compile time.
std::string ExampleJetFile() { return Sep(QD_EXAMPLE_DATA_DIR "/testV1997.mdb"); }

}  // namespace qdprojectdb::testing
