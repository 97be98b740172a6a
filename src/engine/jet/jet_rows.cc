#include "engine/jet/jet_rows.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "engine/engine.h"
#include "platform/codepage.h"

namespace qdprojectdb::engine::jet {
namespace {

// The kinds of long value, in the top two bits of its length.
constexpr uint32_t kLongValueInline = 0x80000000;
constexpr uint32_t kLongValueOneRow = 0x40000000;
constexpr uint32_t kLongValueKindMask = 0xC0000000;
constexpr uint32_t kLongValueLengthMask = 0x3FFFFFFF;
constexpr size_t kLongValueHeader = 12;

std::string_view Chars(const uint8_t* bytes, size_t n) {
    return {reinterpret_cast<const char*>(bytes), n};
}

template <typename T>
T Load(const uint8_t* bytes) {
    T value;
    std::memcpy(&value, bytes, sizeof value);  // little-endian, as the file stores it
    return value;
}

// Where a calculated column's result lies in its stored bytes.
constexpr size_t kCalculatedLengthAt = 16;
constexpr size_t kCalculatedResultAt = 20;
// The longest magnitude of a calculated Numeric result, and the largest scale.
constexpr size_t kCalculatedNumericWords = 4;
constexpr uint8_t kLargestScale = 38;

}  // namespace

bool UnwrapCalculated(std::string_view stored, std::string_view* result) {
    *result = {};
    if (stored.empty()) return true;
    if (stored.size() < kCalculatedResultAt) return false;
    const uint32_t length =
        Get32(reinterpret_cast<const uint8_t*>(stored.data()) + kCalculatedLengthAt);
    // (The 3 bytes of padding after the result are not looked at.)
    if (length > stored.size() - kCalculatedResultAt) return false;
    *result = stored.substr(kCalculatedResultAt, length);
    return true;
}

bool DecodeCalculatedResult(uint8_t type, std::string_view result, FieldValue* value) {
    const auto* p = reinterpret_cast<const uint8_t*>(result.data());
    if (type == kColumnBoolean) {
        if (result.size() != 1 || (p[0] != 0x00 && p[0] != 0xFF)) return false;
        value->SetBoolean(p[0] != 0);
        return true;
    }
    if (type != kColumnNumeric || result.size() < 2) return false;
    const size_t rest = Get16(p);
    if (rest < 2 || 2 + rest > result.size()) return false;
    const size_t magnitude = rest - 2;
    if (magnitude % 4 != 0 || magnitude / 4 > kCalculatedNumericWords) return false;
    const uint8_t scale = p[2];
    if (scale > kLargestScale) return false;
    uint64_t high = 0;
    uint64_t low = 0;
    for (size_t at = 4; at < 4 + magnitude; at += 4) {
        high = (high << 32) | (low >> 32);
        low = (low << 32) | Get32(p + at);
    }
    value->SetDecimal(p[3] != 0, high, low, scale);
    return true;
}

namespace {

// Stored text (n bytes at p) into value, in the host's text; a text of an
// odd number of UCS-2 bytes is damage on page, which oddLength names.
void SetText(const JetFile& file, const uint8_t* p, size_t n, uint32_t page, const char* oddLength,
             std::u16string* wide, std::string* text, FieldValue* value) {
    std::string_view ascii;
    if (file.AsciiText(p, n, &ascii)) {
        value->SetText(ascii);
        return;
    }
    if (!file.DecodeText(p, n, wide)) ThrowDamage(page, oddLength);
    platform::WideToHostText(*wide, text);
    value->SetText(*text);
}

// The value of a calculated column whose stored bytes (a Memo's long value
// read) are p[0, n).
void SetCalculated(const JetFile& file, const Column& column, const uint8_t* p, size_t n,
                   uint32_t page, std::u16string* wide, std::string* text, FieldValue* value) {
    std::string_view result;
    if (!UnwrapCalculated(Chars(p, n), &result)) {
        ThrowDamage(page,
                    "a calculated value of " + Decimal(n) + " bytes does not hold its result");
    }
    if (result.empty()) {
        value->SetNull();
        return;
    }
    if (column.type == kColumnText || column.type == kColumnMemo) {
        SetText(file, reinterpret_cast<const uint8_t*>(result.data()), result.size(), page,
                "a calculated text has an odd number of bytes", wide, text, value);
        return;
    }
    if (!DecodeCalculatedResult(column.type, result, value)) {
        ThrowDamage(page, "a calculated result of " + Decimal(result.size()) +
                              " bytes is none of its type");
    }
}

}  // namespace

TableReader::TableReader(std::shared_ptr<const JetFile> file, std::shared_ptr<const TableDef> table)
    : file_(std::move(file)),
      table_(std::move(table)),
      jet3_(file_->jet3()),
      pages_(ReadUsageMap(*file_, table_->ownedPagesMap)),
      page_(file_->pageSize()),
      overflowPage_(file_->pageSize()),
      longValuePage_(file_->pageSize()) {}

void TableReader::Rewind() {
    pendingDamage_.reset();
    pageIndex_ = 0;
    pageLoaded_ = false;
    row_ = nullptr;
}

bool TableReader::Next() {
    while (LoadNextPage()) {
        while (nextRow_ < rowsOnPage_) {
            if (TakeRow(nextRow_++)) return true;
        }
        pageLoaded_ = false;
    }
    row_ = nullptr;
    return false;
}

bool TableReader::MoveTo(RowPointer pointer) {
    pageIndex_ = pages_.size();
    pageLoaded_ = false;
    row_ = nullptr;
    if (pointer.page >= file_->pageCount()) return false;
    file_->ReadPage(pointer.page, page_.data());
    if (page_[0] != kDataPage || Get32(&page_[4]) != table_->page) return false;
    pageNumber_ = pointer.page;
    rowsOnPage_ = RowCountOf(*file_, page_.data(), pointer.page);
    if (pointer.row >= rowsOnPage_) return false;
    nextRow_ = pointer.row + 1u;  // Position() names this row
    return TakeRow(pointer.row);
}

bool TableReader::HoldsRowsOfTable(uint32_t number) {
    const uint8_t type = page_[0];
    const uint32_t owner = Get32(&page_[4]);
    if (type == kDataPage && owner == table_->page) return true;
    // A map can mark pages that were freed or given to another table since:
    // those are skipped. A page of no known type (type 0 being the header's,
    // or a blank page's), or a data page naming an owner that is no table
    // definition, is no such page but damage, whose rows would otherwise be
    // lost without a word.
    const bool blank = type == 0 && std::all_of(page_.begin(), page_.end(),
                                                [](uint8_t byte) { return byte == 0; });
    if (blank) return false;
    if (type == 0 || type > kLastPageType) {
        ThrowDamage(number, "the table's page " + Decimal(number) + " is of the unknown type " +
                                Decimal(type));
    }
    if (type != kDataPage || std::memcmp(&page_[4], "LVAL", 4) == 0) return false;
    // The pages that hold usage maps name 0 or 1 as their owner.
    if (owner <= 1) return false;
    if (std::find(otherOwners_.begin(), otherOwners_.end(), owner) != otherOwners_.end()) {
        return false;
    }
    bool ownerIsTable = owner < file_->pageCount();
    if (ownerIsTable) {
        std::vector<uint8_t> definition(file_->pageSize());
        file_->ReadPage(owner, definition.data());
        ownerIsTable = definition[0] == kTableDefinitionPage;
    }
    if (!ownerIsTable) {
        ThrowDamage(number, "the table's data page " + Decimal(number) + " names page " +
                                Decimal(owner) + " as its table, which is no table definition");
    }
    otherOwners_.push_back(owner);
    return false;
}

bool TableReader::TakeRow(unsigned rowIndex, RowBatch* batch) {
    const uint16_t entry = Get16(&page_[file_->RowTableOffset() + 2 * rowIndex]);
    if ((entry & kRowNotInScan) != 0) return false;  // deleted, or reached through its pointer
    size_t start = 0;
    size_t end = 0;
    uint16_t flags = 0;
    LocateRow(*file_, page_.data(), pageNumber_, rowIndex, &start, &end, &flags);
    if ((flags & kRowOverflow) == 0) {
        ParseRow(&page_[start], end - start, pageNumber_);
        return true;
    }
    // An overflow row: its data lies in another row, read where this one stands.
    if (end - start < 4) {
        ThrowDamage(pageNumber_,
                    "overflow row " + Decimal(rowIndex) + " is too short to point anywhere");
    }
    const RowPointer target = SplitRowPointer(Get32(&page_[start]));
    if (target.page == 0) ThrowDamage(pageNumber_, "an overflow row points to the header page");
    if (target.page != overflowPageNumber_) {
        overflowPageNumber_ = 0;
        file_->ReadPage(target.page, overflowPage_.data());
        if (overflowPage_[0] != kDataPage || Get32(&overflowPage_[4]) != table_->page) {
            ThrowDamage(target.page, "an overflow row points to page " + Decimal(target.page) +
                                         ", which is not a data page of the table");
        }
        overflowPageNumber_ = target.page;
    }
    LocateRow(*file_, overflowPage_.data(), target.page, target.row, &start, &end, &flags);
    const uint8_t* row = &overflowPage_[start];
    if (batch != nullptr) {
        std::string* kept = batch->NewStorage();
        kept->assign(reinterpret_cast<const char*>(row), end - start);
        row = reinterpret_cast<const uint8_t*>(kept->data());
    }
    ParseRow(row, end - start, target.page);
    return true;
}

void TableReader::RowDamage(const std::string& what) const { ThrowDamage(rowPage_, what); }

void TableReader::FixedValueDamage(size_t begin, size_t end) const {
    RowDamage("a fixed value lies past the row's fixed area (bytes " + Decimal(begin) + " to " +
              Decimal(end) + " of " + Decimal(fixedEnd_) + ")");
}

void TableReader::ShortValueDamage(size_t n, size_t size) const {
    RowDamage("a value of " + Decimal(n) + " bytes stands where " + Decimal(size) + " are needed");
}

void TableReader::ParseRow(const uint8_t* row, size_t length, uint32_t page) {
    row_ = row;
    rowPage_ = page;
    varCount_ = 0;
    const size_t countSize = jet3_ ? 1 : 2;
    if (length < countSize) RowDamage("a row is shorter than its column count");
    rowColumns_ = jet3_ ? row[0] : Get16(row);
    const size_t maskSize = (rowColumns_ + 7) / 8;
    if (countSize + maskSize > length) RowDamage("a row is shorter than its null mask");
    nullMask_ = row + length - maskSize;
    fixedEnd_ = length - maskSize;
    // Rows written before the first variable column was added carry no
    // variable offsets; for them every variable column is null.
    if (rowColumns_ <= table_->firstVarNumber) return;

    size_t tableStart = 0;  // the lowest byte of the offset table: variable data ends there
    if (jet3_) {
        if (countSize + maskSize + 1 > length) RowDamage("a row is shorter than its offsets");
        const size_t countAt = length - maskSize - 1;
        varCount_ = row[countAt];
        // One-byte offsets reach 255: a jump byte per 256 bytes of row says
        // which offset entry is the first at or past that boundary.
        size_t jumps = (length - 1) / 256;
        if (countSize + maskSize + 1 + jumps + varCount_ + 1 > length) {
            RowDamage("a row is shorter than its variable offsets");
        }
        tableStart = countAt - jumps - (varCount_ + 1);
        // A jump byte stands for nothing when the data ends before its
        // boundary (the last one, or two when the offsets and null mask
        // alone pass 256 bytes).
        while (jumps > 0 && tableStart < 256 * jumps) --jumps;
        const uint8_t* jump = row + countAt - 1;                          // jump byte m at jump[-m]
        const uint8_t* offsets = row + countAt - (length - 1) / 256 - 1;  // entry k at offsets[-k]
        if (varOffsets_.size() <= varCount_) varOffsets_.resize(varCount_ + 1);
        size_t crossed = 0;
        for (size_t k = 0; k <= varCount_; ++k) {
            while (crossed < jumps && *(jump - crossed) <= k) {
                if (crossed > 0 && *(jump - crossed) < *(jump - crossed + 1)) {
                    RowDamage("a row's jump table is out of order");
                }
                ++crossed;
            }
            varOffsets_[k] = static_cast<uint16_t>(*(offsets - k) + 256 * crossed);
        }
    } else {
        if (countSize + maskSize + 2 > length) RowDamage("a row is shorter than its offsets");
        const size_t countAt = length - maskSize - 2;
        varCount_ = Get16(row + countAt);
        if (countSize + maskSize + 2 + 2 * (static_cast<size_t>(varCount_) + 1) > length) {
            RowDamage("a row is shorter than its variable offsets");
        }
        tableStart = countAt - 2 * (static_cast<size_t>(varCount_) + 1);
        if (varOffsets_.size() <= varCount_) varOffsets_.resize(varCount_ + 1);
        for (size_t k = 0; k <= varCount_; ++k) {
            varOffsets_[k] = Get16(row + countAt - 2 - 2 * k);
        }
    }
    if (varOffsets_[0] < countSize)
        RowDamage("a row's variable data begins inside its column count");
    for (size_t k = 1; k <= varCount_; ++k) {
        if (varOffsets_[k] < varOffsets_[k - 1]) RowDamage("a row's variable offsets decrease");
    }
    if (varOffsets_[varCount_] > tableStart) {
        RowDamage("a row's variable data runs past the row (offset " +
                  Decimal(varOffsets_[varCount_]) + " of " + Decimal(tableStart) + ")");
    }
    fixedEnd_ = varOffsets_[0];
}

inline bool TableReader::Locate(const Column& column, const uint8_t** bytes, size_t* n) {
    if (column.number >= rowColumns_) return false;  // added after the row was written
    if ((nullMask_[column.number / 8] & (1u << (column.number % 8))) == 0) return false;
    if (column.fixed()) {
        const size_t size = column.typeSize != 0 ? column.typeSize : column.length;  // Text, Binary
        const size_t begin = (jet3_ ? 1 : 2) + static_cast<size_t>(column.fixedOffset);
        if (begin + size > fixedEnd_) {
            FixedValueDamage(begin, begin + size);
        }
        *bytes = row_ + begin;
        *n = size;
        return true;
    }
    if (column.varIndex >= varCount_) return false;
    const size_t begin = varOffsets_[column.varIndex];
    *bytes = row_ + begin;
    *n = varOffsets_[column.varIndex + 1] - begin;
    return true;
}

inline BatchValue TableReader::Decode(const Column& column) {
    BatchValue value;
    if (column.type == kColumnBoolean && !column.calculated) {
        // Booleans are the null mask's bit itself.
        value.kind = BatchValue::kBoolean;
        value.integer = column.number < rowColumns_ &&
                        (nullMask_[column.number / 8] & (1u << (column.number % 8))) != 0;
        return value;
    }
    const uint8_t* p = nullptr;
    size_t n = 0;
    if (!Locate(column, &p, &n)) return value;
    const auto view = [&](BatchValue::Kind kind, const uint8_t* bytes, size_t size) {
        value.kind = kind;
        value.bytes = bytes;
        value.size = static_cast<uint32_t>(size);
        return value;
    };
    if (column.calculated) {
        // A Memo result is a long value whose bytes are wrapped.
        return view(column.type == kColumnMemo ? BatchValue::kLongValue : BatchValue::kCalculated,
                    p, n);
    }
    if (n < column.typeSize) ShortValueDamage(n, column.typeSize);
    const auto number = [&](BatchValue::Kind kind, int64_t integer) {
        value.kind = kind;
        value.integer = integer;
        return value;
    };
    const auto real = [&](BatchValue::Kind kind, double decoded) {
        value.kind = kind;
        value.real = decoded;
        return value;
    };
    switch (column.type) {
        case kColumnByte:
            return number(BatchValue::kInteger, p[0]);
        case kColumnInteger:
            return number(BatchValue::kInteger, Load<int16_t>(p));
        case kColumnLong:
            return number(BatchValue::kInteger, Load<int32_t>(p));
        case kColumnBigInt:
            return number(BatchValue::kInteger, Load<int64_t>(p));
        case kColumnCurrency:
            return number(BatchValue::kCurrency, Load<int64_t>(p));
        case kColumnSingle:
            return real(BatchValue::kDouble, Load<float>(p));
        case kColumnDouble:
            return real(BatchValue::kDouble, Load<double>(p));
        case kColumnDate:
            return real(BatchValue::kDate, Load<double>(p));
        case kColumnGuid:
            return view(BatchValue::kGuid, p, 16);
        case kColumnNumeric:
            return view(BatchValue::kDecimal, p, n);
        case kColumnText:
            return view(BatchValue::kText, p, n);
        case kColumnMemo:
        case kColumnOle:
            return view(BatchValue::kLongValue, p, n);
        default:  // Binary; the driver refuses tables of the types not read here
            return view(BatchValue::kBinary, p, n);
    }
}

void TableReader::SetValue(const Column& column, const BatchValue& decoded, uint32_t page,
                           const std::vector<Damage>* damages, FieldValue* value) {
    const uint8_t* p = decoded.bytes;
    switch (decoded.kind) {
        case BatchValue::kNull:
            value->SetNull();
            return;
        case BatchValue::kBoolean:
            value->SetBoolean(decoded.integer != 0);
            return;
        case BatchValue::kInteger:
            value->SetInteger(decoded.integer);
            return;
        case BatchValue::kCurrency:
            value->SetCurrencyUnits(decoded.integer);
            return;
        case BatchValue::kDouble:
            value->SetDouble(decoded.real);
            return;
        case BatchValue::kDate:
            value->SetDate(decoded.real);
            return;
        case BatchValue::kGuid:
            value->SetGuid(Chars(p, decoded.size));
            return;
        case BatchValue::kBinary:
            value->SetBinary(Chars(p, decoded.size));
            return;
        case BatchValue::kText:
            SetText(*file_, p, decoded.size, page, "a text value has an odd number of bytes",
                    &wide_, &text_, value);
            return;
        case BatchValue::kDecimal: {
            // A sign byte, then the magnitude as four 32-bit words, the most
            // significant first.
            const uint64_t high = (static_cast<uint64_t>(Get32(p + 1)) << 32) | Get32(p + 5);
            const uint64_t low = (static_cast<uint64_t>(Get32(p + 9)) << 32) | Get32(p + 13);
            value->SetDecimal(p[0] != 0, high, low, column.scale);
            return;
        }
        case BatchValue::kCalculated:
            SetCalculated(*file_, column, p, decoded.size, page, &wide_, &text_, value);
            return;
        case BatchValue::kLongValue: {
            rowPage_ = page;  // for the messages of its damage
            ReadLongValue(p, decoded.size, &bytes_);
            const auto* bytes = reinterpret_cast<const uint8_t*>(bytes_.data());
            if (column.calculated) {
                SetCalculated(*file_, column, bytes, bytes_.size(), page, &wide_, &text_, value);
            } else if (column.type == kColumnMemo) {
                SetText(*file_, bytes, bytes_.size(), page, "a memo has an odd number of bytes",
                        &wide_, &text_, value);
            } else {
                value->SetBinary(bytes_);
            }
            return;
        }
        case BatchValue::kDamaged:
            throw(*damages)[decoded.size];
    }
}

void TableReader::Read(size_t index, FieldValue* value) {
    const Column& column = table_->columns[index];
    SetValue(column, Decode(column), rowPage_, nullptr, value);
}

bool TableReader::LoadNextPage() {
    while (!pageLoaded_) {
        if (pageIndex_ >= pages_.size()) return false;
        const uint32_t number = pages_[pageIndex_++];
        file_->ReadPage(number, page_.data());
        if (!HoldsRowsOfTable(number)) continue;
        pageNumber_ = number;
        rowsOnPage_ = RowCountOf(*file_, page_.data(), number);
        nextRow_ = 0;
        pageLoaded_ = true;
    }
    return true;
}

bool TableReader::NextBatch(RowBatch* batch) {
    batch->reader_ = this;
    batch->rows_ = 0;
    batch->storedUsed_ = 0;
    batch->damages_.clear();
    row_ = nullptr;
    if (pendingDamage_) {
        Damage damage = std::move(*pendingDamage_);
        pendingDamage_.reset();
        throw damage;
    }
    const std::vector<Column>& columns = table_->columns;
    while (batch->rows_ == 0) {
        if (!LoadNextPage()) return false;
        if (batch->capacity_ < rowsOnPage_) {
            batch->capacity_ = rowsOnPage_;
            batch->values_.resize(columns.size() * batch->capacity_);
            batch->positions_.resize(batch->capacity_);
            batch->rowPages_.resize(batch->capacity_);
        }
        while (nextRow_ < rowsOnPage_) {
            const unsigned index = nextRow_++;
            try {
                if (!TakeRow(index, batch)) continue;
            } catch (Damage& damage) {
                row_ = nullptr;
                if (batch->rows_ == 0) throw;
                pendingDamage_ = std::move(damage);
                return true;
            }
            const size_t row = batch->rows_++;
            batch->positions_[row] = {pageNumber_, static_cast<uint8_t>(index)};
            batch->rowPages_[row] = rowPage_;
            // The row's value in each column array, the next array's at
            // capacity_ further on (a table may have no columns, and its
            // batch no arrays).
            BatchValue* const first = batch->values_.data();
            size_t at = row;
            for (const Column& column : columns) {
                BatchValue& out = first[at];
                at += batch->capacity_;
                try {
                    out = Decode(column);
                } catch (Damage& damage) {
                    out.kind = BatchValue::kDamaged;
                    out.size = static_cast<uint32_t>(batch->damages_.size());
                    batch->damages_.push_back(std::move(damage));
                }
            }
        }
        pageLoaded_ = false;
    }
    row_ = nullptr;
    return true;
}

std::string* RowBatch::NewStorage() {
    if (storedUsed_ == stored_.size()) stored_.emplace_back();
    return &stored_[storedUsed_++];
}

void RowBatch::ReadViewField(size_t row, size_t column, FieldValue* value) const {
    try {
        reader_->SetValue(reader_->table_->columns[column], At(row, column), rowPages_[row],
                          &damages_, value);
    } catch (const Damage& damage) {
        throw EngineException(EngineException::kNoLibraryError, kEngineCorrupt,
                              context_ + ", page " + Decimal(damage.page) + ": " + damage.what);
    }
}

bool TableReader::ReadWide(size_t index, std::u16string* text) {
    const Column& column = table_->columns[index];
    const uint8_t* p = nullptr;
    size_t n = 0;
    if (column.type != kColumnText || column.calculated || !Locate(column, &p, &n)) return false;
    if (!file_->DecodeText(p, n, text)) RowDamage("a text value has an odd number of bytes");
    return true;
}

bool TableReader::ReadInteger(size_t index, int64_t* number) {
    const Column& column = table_->columns[index];
    const uint8_t* p = nullptr;
    size_t n = 0;
    if (column.calculated || !Locate(column, &p, &n)) return false;
    switch (column.type) {
        case kColumnByte:
            if (n < 1) return false;
            *number = p[0];
            return true;
        case kColumnInteger:
            if (n < 2) return false;
            *number = Load<int16_t>(p);
            return true;
        case kColumnLong:
            if (n < 4) return false;
            *number = Load<int32_t>(p);
            return true;
        default:
            return false;
    }
}

bool TableReader::ReadStored(size_t index, std::string* bytes) {
    const Column& column = table_->columns[index];
    const uint8_t* p = nullptr;
    size_t n = 0;
    if ((column.type == kColumnBoolean && !column.calculated) || !Locate(column, &p, &n)) {
        return false;
    }
    if (!column.calculated && (column.type == kColumnMemo || column.type == kColumnOle)) {
        ReadLongValue(p, n, bytes);
        return true;
    }
    if (n < column.typeSize) ShortValueDamage(n, column.typeSize);
    bytes->assign(reinterpret_cast<const char*>(p), n);
    return true;
}

void TableReader::LongValueRow(uint32_t pointer, const uint8_t** bytes, size_t* n) {
    const RowPointer where = SplitRowPointer(pointer);
    if (where.page == 0) RowDamage("a long value points to the header page");
    if (where.page != longValuePageNumber_) {
        longValuePageNumber_ = 0;
        file_->ReadPage(where.page, longValuePage_.data());
        if (longValuePage_[0] != kDataPage || std::memcmp(&longValuePage_[4], "LVAL", 4) != 0) {
            ThrowDamage(where.page, "a long value points to page " + Decimal(where.page) +
                                        ", which holds no long values");
        }
        longValuePageNumber_ = where.page;
    }
    size_t start = 0;
    size_t end = 0;
    uint16_t flags = 0;
    LocateRow(*file_, longValuePage_.data(), where.page, where.row, &start, &end, &flags);
    *bytes = &longValuePage_[start];
    *n = end - start;
}

void TableReader::ReadLongValue(const uint8_t* p, size_t n, std::string* out) {
    out->clear();
    if (n == 0) return;  // present and empty: no header is stored for it
    if (n < kLongValueHeader) RowDamage("a long value's header is cut short");
    const uint32_t header = Get32(p);
    const uint32_t length = header & kLongValueLengthMask;
    if (length > file_->fileSize()) {
        RowDamage("a long value claims " + Decimal(length) + " bytes, more than the file holds");
    }
    switch (header & kLongValueKindMask) {
        case kLongValueInline:
            if (kLongValueHeader + length > n) {
                RowDamage("an inline long value of " + Decimal(length) + " bytes overruns its row");
            }
            out->assign(reinterpret_cast<const char*>(p + kLongValueHeader), length);
            return;
        case kLongValueOneRow: {
            const uint8_t* data = nullptr;
            size_t size = 0;
            LongValueRow(Get32(p + 4), &data, &size);
            if (size < length) {
                ThrowDamage(longValuePageNumber_, "a long value of " + Decimal(length) +
                                                      " bytes lies in a row of " + Decimal(size));
            }
            out->assign(reinterpret_cast<const char*>(data), length);
            return;
        }
        case 0: {
            // A chain of rows, each beginning with the pointer to the next.
            // The value grows with the pieces found, never by the length a
            // damaged header could claim.
            std::unordered_set<uint32_t> seen;
            uint32_t pointer = Get32(p + 4);
            while (out->size() < length) {
                if (pointer == 0) {
                    RowDamage("a long value ends after " + Decimal(out->size()) + " of its " +
                              Decimal(length) + " bytes");
                }
                if (!seen.insert(pointer).second) {
                    ThrowDamage(pointer >> 8, "a long value's chain loops back to row " +
                                                  Decimal(pointer & 0xFF) + " of page " +
                                                  Decimal(pointer >> 8));
                }
                const uint8_t* data = nullptr;
                size_t size = 0;
                LongValueRow(pointer, &data, &size);
                if (size < 4) ThrowDamage(pointer >> 8, "a long value's row is too short");
                pointer = Get32(data);
                const size_t take = std::min(size - 4, static_cast<size_t>(length) - out->size());
                out->append(reinterpret_cast<const char*>(data + 4), take);
            }
            return;
        }
        default:
            RowDamage("a long value has an unknown kind");
    }
}

}  // namespace qdprojectdb::engine::jet
