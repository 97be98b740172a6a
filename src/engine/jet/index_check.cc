/*
 * Checks a table's indexes by making their entries again from the rows. VerifyIndexEntries first
 * sets aside the indexes whose keys cannot be reproduced, then reads the table once, using
 * ReadKeyValues and MakeIndexKey to collect entries for each remaining index. After sorting, it
 * compares them with what ReadIndexEntries finds on the index's pages, and those pages with the
 * usage map. A verdict starts as exact and is changed only when a step fails, with a cause in
 * words that FirstInexactIndex can hand on.
 */
#include "engine/jet/index_check.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "engine/jet/index_keys.h"
#include "engine/jet/jet_index.h"
#include "engine/jet/jet_rows.h"
#include "platform/codepage.h"

namespace qdprojectdb::engine::jet {
namespace {

std::string Hex(const std::string& bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : bytes) {
        if (!out.empty()) out += ' ';
        // The cast matters where char is signed: a byte such as 0xF0 would otherwise be negative
        // and index before kDigits.
        out += kDigits[static_cast<uint8_t>(c) >> 4];
        out += kDigits[static_cast<uint8_t>(c) & 0x0F];
    }
    return out.empty() ? "(none)" : out;
}

std::string Describe(const IndexEntry& entry) {
    return "key " + Hex(entry.key) + " of row " + Decimal(entry.row) + " on page " +
           Decimal(entry.page);
}

std::atomic<uint64_t> checksMade{0};

}  // namespace

// Several logical indexes can share one physical index, so their names are joined with commas; a
// physical index that none refers to is named by its position, such as #2.
std::string IndexName(const TableDef& table, size_t physical) {
    std::u16string names;
    for (const LogicalIndex& index : table.logicalIndexes) {
        if (index.physical != physical) continue;
        if (!names.empty()) names += u", ";
        names += index.name;
    }
    if (names.empty()) return "#" + Decimal(physical);
    std::string out;
    platform::WideToHostText(names, &out);
    return out;
}

uint64_t IndexChecksMade() { return checksMade.load(); }

namespace {

// The values of the current row's key columns in index. The stored bytes
// and decoded texts live in storage, one entry per key column.
void ReadKeyValues(const JetFile& file, const TableDef& table, const PhysicalIndex& index,
                   TableReader* rows, std::vector<std::string>* stored,
                   std::vector<std::u16string>* texts, std::vector<KeyValue>* values) {
    const size_t n = index.columns.size();
    stored->resize(n);
    texts->resize(n);
    // Starts each call from fresh values, so nothing of the previous row or index carries over;
    // stored and texts are only resized and may still hold old contents.
    values->assign(n, KeyValue{});
    for (size_t i = 0; i < n; ++i) {
        const size_t c = index.columns[i].column;
        const Column& column = table.columns[c];
        KeyValue& value = (*values)[i];
        // A Boolean key is never null, so it skips the null test below and is made from the flag
        // alone.
        if (column.type == kColumnBoolean) {
            FieldValue flag;
            rows->Read(c, &flag);
            value.null = false;
            value.boolean = flag.AsBoolean();
            continue;
        }
        std::string& bytes = (*stored)[i];
        // When there is no stored value, the entry stays as assign left it, and null is cleared
        // only past this point.
        if (!rows->ReadStored(c, &bytes)) continue;
        value.null = false;
        value.bytes = bytes;
        const bool isText = column.type == kColumnText || column.type == kColumnMemo;
        // Jet 3 text keys are made from the stored bytes, so only later formats need the decoded
        // text.
        if (isText && !file.jet3()) {
            if (!file.DecodeText(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                 &(*texts)[i])) {
                ThrowDamage(rows->Position().page, "a text value has an odd number of bytes");
            }
            value.text = (*texts)[i];
        }
    }
}

// The lists must differ. If they agree over the shorter length and stored is not the longer,
// made[n] has to exist: with 5 stored and 7 made, n is 5 and made[5] is the first missing entry.
std::string FirstDifference(const std::string& name, const std::vector<IndexEntry>& stored,
                            const std::vector<IndexEntry>& made) {
    const size_t n = std::min(stored.size(), made.size());
    for (size_t i = 0; i < n; ++i) {
        if (stored[i].SameEntry(made[i])) continue;
        return "index " + name + ": entry " + Decimal(i) + " holds " + Describe(stored[i]) +
               " where the table's rows make " + Describe(made[i]);
    }
    if (stored.size() > n) {
        return "index " + name + " holds " + Decimal(stored.size()) +
               " entries where the rows make " + Decimal(made.size()) +
               "; the first extra one is " + Describe(stored[n]);
    }
    return "index " + name + " holds " + Decimal(stored.size()) + " entries where the rows make " +
           Decimal(made.size()) + "; the first missing one is " + Describe(made[n]);
}

}  // namespace

std::vector<IndexVerdict> VerifyIndexEntries(std::shared_ptr<const JetFile> file,
                                             std::shared_ptr<const TableDef> table) {
    ++checksMade;
    const size_t count = table->physicalIndexes.size();
    std::vector<IndexVerdict> verdicts(count);
    std::vector<std::vector<IndexEntry>> made(count);
    std::vector<size_t> checked;  // the indexes whose keys are made here
    for (size_t i = 0; i < count; ++i) {
        IndexVerdict& verdict = verdicts[i];
        verdict.physical = i;
        verdict.name = IndexName(*table, i);
        const PhysicalIndex& index = table->physicalIndexes[i];
        // An index without columns gets its reason here, as the loop below would never run for it.
        // The loop keeps the first reason found.
        std::string why = index.columns.empty() ? "it keys on no column" : "";
        for (const IndexColumn& column : index.columns) {
            if (!why.empty()) break;
            why = KeyNotReproducible(*file, table->columns[column.column]);
        }
        if (!why.empty()) {
            verdict.outcome = IndexVerdict::Outcome::kNotReproducible;
            verdict.cause = "the keys of index " + verdict.name + " are not reproducible: " + why;
            continue;
        }
        checked.push_back(i);
    }
    // With no index left to compare, the table's rows need not be read.
    if (checked.empty()) return verdicts;

    TableReader rows(file, table);
    std::vector<std::string> stored;
    std::vector<std::u16string> texts;
    std::vector<KeyValue> values;
    // One entry serves all rows and indexes: the position is set per row, and MakeIndexKey clears
    // the key before filling it.
    IndexEntry entry;
    while (rows.Next()) {
        const RowPointer where = rows.Position();
        entry.page = where.page;
        entry.row = where.row;
        for (const size_t i : checked) {
            const PhysicalIndex& index = table->physicalIndexes[i];
            ReadKeyValues(*file, *table, index, &rows, &stored, &texts, &values);
            // False means that every key column is null and the index ignores nulls, so the row
            // has no entry. In such an index of two columns, (null, null) is left out but (null,
            // 5) is kept.
            if (MakeIndexKey(file->jet3(), *table, index, values, &entry.key)) {
                made[i].push_back(entry);
            }
        }
    }
    for (const size_t i : checked) {
        // Rows arrive in table order, while the comparison below goes position by position. The
        // stored entries are not sorted, so their order is checked too.
        std::sort(made[i].begin(), made[i].end());
        const PhysicalIndex& index = table->physicalIndexes[i];
        std::vector<uint32_t> pages;
        const std::vector<IndexEntry> entries = ReadIndexEntries(*file, *table, index, &pages);
        IndexVerdict& verdict = verdicts[i];
        verdict.entries = entries.size();
        // A writer frees and adds an index's pages through its usage map.
        std::sort(pages.begin(), pages.end());
        // Both lists must match exactly, so a page missing from either side counts as a
        // difference. The entries are then not compared, and the verdict keeps this one cause.
        if (pages != ReadUsageMap(*file, index.usageMap)) {
            verdict.outcome = IndexVerdict::Outcome::kDiffers;
            verdict.cause =
                "index " + verdict.name + ": its usage map does not list the pages of its entries";
            continue;
        }
        // Given both ends, std::equal also returns false when the lengths differ, which
        // FirstDifference then reports as extra or missing entries.
        const bool same =
            std::equal(entries.begin(), entries.end(), made[i].begin(), made[i].end(),
                       [](const IndexEntry& a, const IndexEntry& b) { return a.SameEntry(b); });
        if (!same) {
            verdict.outcome = IndexVerdict::Outcome::kDiffers;
            verdict.cause = FirstDifference(verdict.name, entries, made[i]);
        }
    }
    return verdicts;
}

// Follows the order of the physical indexes, and a table without indexes gives an empty string
// too.
std::string FirstInexactIndex(const std::vector<IndexVerdict>& verdicts) {
    for (const IndexVerdict& verdict : verdicts) {
        if (verdict.outcome != IndexVerdict::Outcome::kExact) return verdict.cause;
    }
    return {};
}

}  // namespace qdprojectdb::engine::jet
