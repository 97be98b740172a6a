/*
 * Holds a whole page in memory and edits it there; no change reaches the store until Store writes
 * the page back. Pages that come from the store pass CheckRows before they can be used, and the
 * arithmetic of the other methods rests on it: a row ends where the one before it starts, so the
 * last row has the lowest start. Add, Replace and DropDeletedTail finish with UpdateFreeSpace,
 * which computes from the row count and offsets as they then stand. Add and Replace check no room
 * themselves, so CanAdd or CanReplace comes first.
 */
#include "engine/jet/data_page.h"

#include <cstring>
#include <utility>

namespace qdprojectdb::engine::jet {

// The 2 bytes are the row's own offset entry, as in CanAdd on an empty page.
size_t LongestRow(const JetFile& file) { return file.pageSize() - file.RowTableOffset() - 2; }

DataPage::DataPage(PageStore& store, uint32_t number)
    : store_(store),
      file_(store.file()),
      number_(number),
      rowTable_(file_.RowTableOffset()),
      bytes_(file_.pageSize()) {
    store_.Read(number, bytes_.data());
    // The type is checked before the rows, since offsets read from another kind of page would mean
    // nothing.
    if (bytes_[0] != kDataPage) {
        ThrowDamage(number, "page " + Decimal(number) + " is not a data page");
    }
    CheckRows();
}

DataPage::DataPage(PageStore& store, uint32_t number, std::vector<uint8_t> bytes)
    : store_(store),
      file_(store.file()),
      number_(number),
      rowTable_(file_.RowTableOffset()),
      bytes_(std::move(bytes)) {
    CheckRows();
}

void DataPage::CheckRows() const {
    // Rows lie from the page's end down, each below the one before and above
    // the row table: what every change here relies on, so a page whose
    // offsets say otherwise is refused before anything is written.
    const unsigned rows = RowCountOf(file_, bytes_.data(), number_);
    for (unsigned row = 0; row < rows; ++row) {
        if (Start(row) < TableEnd(rows) || Start(row) > End(row)) {
            ThrowDamage(number_,
                        "the rows of data page " + Decimal(number_) + " overlap or lie outside it");
        }
    }
}

std::optional<DataPage> DataPage::ReadOf(PageStore& store, uint32_t number, uint32_t owner) {
    if (number == 0 || number >= store.pageCount()) return std::nullopt;
    std::vector<uint8_t> bytes(store.file().pageSize());
    store.Read(number, bytes.data());
    if (bytes[0] != kDataPage || Get32(&bytes[4]) != owner) return std::nullopt;
    return DataPage(store, number, std::move(bytes));
}

// The bool only tells this overload from the one that takes a page number. The bytes start as
// zeros, which gives a row count of 0, and number_ stays 0.
DataPage::DataPage(PageStore& store, uint32_t owner, bool /*fresh*/)
    : store_(store),
      file_(store.file()),
      rowTable_(file_.RowTableOffset()),
      bytes_(file_.pageSize()) {
    bytes_[0] = kDataPage;
    bytes_[1] = 0x01;
    for (int i = 0; i < 4; ++i) bytes_[4 + i] = static_cast<uint8_t>(owner >> (8 * i));
    UpdateFreeSpace();
}

unsigned DataPage::rowCount() const { return Get16(&bytes_[file_.RowCountOffset()]); }

size_t DataPage::Start(unsigned row) const {
    return Get16(&bytes_[rowTable_ + 2 * row]) & kRowOffsetMask;
}

// A deleted row has its start equal to its end, so the row after it still finds the right end
// here.
size_t DataPage::End(unsigned row) const { return row == 0 ? bytes_.size() : Start(row - 1); }

size_t DataPage::LowestStart() const {
    const unsigned rows = rowCount();
    return rows == 0 ? bytes_.size() : Start(rows - 1);
}

// With the table at offset 14 and two rows, the lower starting at 3900, this is 3900 - 18 = 3882.
// CheckRows keeps the unsigned subtraction from wrapping.
size_t DataPage::freeSpace() const { return LowestStart() - TableEnd(rowCount()); }

void DataPage::SetEntry(unsigned row, uint16_t entry) {
    bytes_[rowTable_ + 2 * row] = static_cast<uint8_t>(entry);
    bytes_[rowTable_ + 2 * row + 1] = static_cast<uint8_t>(entry >> 8);
}

void DataPage::UpdateFreeSpace() {
    const size_t free = freeSpace();
    bytes_[2] = static_cast<uint8_t>(free);
    bytes_[3] = static_cast<uint8_t>(free >> 8);
}

std::string_view DataPage::Row(unsigned row, uint16_t* flags) const {
    size_t start = 0;
    size_t end = 0;
    LocateRow(file_, bytes_.data(), number_, row, &start, &end, flags);
    return {reinterpret_cast<const char*>(&bytes_[start]), end - start};
}

bool DataPage::CanAdd(size_t length) const {
    return rowCount() < kMostRowsOnPage && length + 2 <= freeSpace();
}

unsigned DataPage::Add(std::string_view row, uint16_t flags) {
    const unsigned rows = rowCount();
    // LowestStart depends on the row count, so the start is taken before the count is raised.
    const size_t start = LowestStart() - row.size();
    std::memcpy(&bytes_[start], row.data(), row.size());
    SetEntry(rows, static_cast<uint16_t>(start | flags));
    const unsigned count = rows + 1;
    bytes_[file_.RowCountOffset()] = static_cast<uint8_t>(count);
    bytes_[file_.RowCountOffset() + 1] = static_cast<uint8_t>(count >> 8);
    UpdateFreeSpace();
    return rows;
}

bool DataPage::CanReplace(unsigned row, size_t length) const {
    const size_t old = End(row) - Start(row);
    // The slot already exists, so only the growth needs room: 25 bytes in place of 10 take 15.
    return length <= old || length - old <= freeSpace();
}

void DataPage::Replace(unsigned row, std::string_view bytes, uint16_t flags) {
    const unsigned rows = rowCount();
    const size_t start = Start(row);
    const size_t end = End(row);
    const size_t lowest = LowestStart();
    // The rows after this one lie below it: they move by the change in
    // length, and so do their offsets.
    const auto grow = static_cast<ptrdiff_t>(bytes.size()) - static_cast<ptrdiff_t>(end - start);
    if (grow != 0) {
        // Row 0 at 4000 to 4096 and row 1 at 3950: putting 100 bytes in row 0 makes grow 4, moves
        // row 1 to 3946 and starts row 0 at 3996. The ranges can overlap, hence memmove. The move
        // comes before the copy below, so the new bytes must not be a view into this page.
        std::memmove(&bytes_[lowest - grow], &bytes_[lowest], start - lowest);
        for (unsigned k = row + 1; k < rows; ++k) {
            const uint16_t entry = Get16(&bytes_[rowTable_ + 2 * k]);
            const size_t moved = (entry & kRowOffsetMask) - grow;
            SetEntry(k, static_cast<uint16_t>((entry & ~kRowOffsetMask) | moved));
        }
        // Bytes given back are cleared.
        if (grow < 0) std::memset(&bytes_[lowest], 0, static_cast<size_t>(-grow));
    }
    const size_t newStart = end - bytes.size();
    if (!bytes.empty()) std::memcpy(&bytes_[newStart], bytes.data(), bytes.size());
    SetEntry(row, static_cast<uint16_t>(newStart | flags));
    UpdateFreeSpace();
}

// The empty row keeps its slot, so the rows after it keep their numbers.
void DataPage::Delete(unsigned row) { Replace(row, {}, kRowNotInScan | kRowOverflow); }

// Stops at the first slot from the end that is still in use: live, deleted, live, deleted, deleted
// leaves three slots. The dropped slots have no bytes, so each one gains just its 2-byte entry.
void DataPage::DropDeletedTail() {
    unsigned rows = rowCount();
    while (rows > 0) {
        const uint16_t entry = Get16(&bytes_[rowTable_ + 2 * (rows - 1)]);
        if ((entry & kRowNotInScan) == 0 || Start(rows - 1) != End(rows - 1)) break;
        SetEntry(rows - 1, 0);
        --rows;
    }
    bytes_[file_.RowCountOffset()] = static_cast<uint8_t>(rows);
    bytes_[file_.RowCountOffset() + 1] = static_cast<uint8_t>(rows >> 8);
    UpdateFreeSpace();
}

void DataPage::Store() { store_.Write(number_, bytes_.data()); }

}  // namespace qdprojectdb::engine::jet
