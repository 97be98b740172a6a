// The file under one view of a Jet file that this connection changes: the
// pages that its commits overwrite are kept as they were, for as long as
// cursors read through the view, so that those cursors go on reading the
// file as it was when the view opened (a snapshot keeps its rows).
#ifndef QDPROJECTDB_ENGINE_JET_KEPT_PAGES_H_
#define QDPROJECTDB_ENGINE_JET_KEPT_PAGES_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/env.h"

namespace qdprojectdb::engine::jet {

// What the view reads: the file as opened (its length then), and the pages
// kept from before a commit. Safe to use from several threads.
class KeptPages {
public:
    explicit KeptPages(std::unique_ptr<platform::File> base);

    // Keeps each of pages (of pageSize bytes) as the file holds it now,
    // unless it was kept before or lies past the view's end. False when one
    // cannot be read (the view must then not be read after the commit).
    bool Keep(const std::vector<uint32_t>& pages, size_t pageSize);

    platform::Status ReadAt(uint64_t offset, void* buffer, size_t n, size_t* bytesRead);
    uint64_t length() const { return length_; }
    platform::Status Close();

private:
    std::mutex mutex_;
    std::unique_ptr<platform::File> base_;
    uint64_t length_ = 0;
    size_t pageSize_ = 0;
    std::map<uint32_t, std::string> kept_;
};

// The view's file over pages (a JetFile owns it; the connection keeps pages
// to add to them).
std::unique_ptr<platform::File> ViewOf(std::shared_ptr<KeptPages> pages);

}  // namespace qdprojectdb::engine::jet

#endif  // QDPROJECTDB_ENGINE_JET_KEPT_PAGES_H_
