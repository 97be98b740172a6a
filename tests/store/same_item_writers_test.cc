// Two and four processes write, delete and read ONE item at once. Every
// writer tags what it writes (a sequence number in the header, its own number
// and a sequence number in the body, the body's length and every byte
// following from them), so each process can tell afterwards whether a write
// that returned 0 is still there or was superseded as the rules allow,
// whether a write that failed changed anything, and whether a read that
// returned 0 got a whole item.
//
// Each race runs for QD_SAME_ITEM_SECONDS seconds (0.3 by default, so the
// suite stays short); a longer run prints what it counted, as a soak.
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qdprojectdb/qdprojectdb.h"
#include "qdprojectdb/qdprojectdb.hpp"

#include "platform/env.h"
#include "support/testing.h"
#include "testutil/held_file.h"
#include "testutil/temp_folder.h"

namespace qdprojectdb::store {
namespace {

namespace support = platform::test_support;

constexpr size_t kHeader = 64;
constexpr const char* kItemAll = "DeviceMemory!All!ITEM.MDM";
constexpr const char* kItemBody = "DeviceMemory!Body!ITEM.MDM";
constexpr const char* kItemHeader = "DeviceMemory!Header!ITEM.MDM";

// A header that tells seq in its first 4 and last 28 bytes; a new file's
// default header (zeros, blank comment) reads as 0.
std::string Header(uint32_t seq) {
    std::string header(kHeader, ' ');
    for (size_t at : {size_t{0}, size_t{36}, size_t{40}, size_t{44}, size_t{48}, size_t{52},
                      size_t{56}, size_t{60}}) {
        std::memcpy(&header[at], &seq, sizeof seq);
    }
    return header;
}
// The seq of a header, or -1 when its bytes disagree.
int64_t HeaderSeq(const char* header) {
    uint32_t seq;
    std::memcpy(&seq, header, sizeof seq);
    return Header(seq).compare(0, 4, header, 4) == 0 &&
                   std::memcmp(Header(seq).data() + 36, header + 36, 28) == 0
               ? seq
               : -1;
}

// A body by writer of seq: its length and every byte follow from both.
std::string Body(uint32_t writer, uint32_t seq, size_t base) {
    std::string body(base + (seq % 16) * 8, static_cast<char>((writer * 31 + seq) & 0xff));
    std::memcpy(&body[0], &writer, sizeof writer);
    std::memcpy(&body[4], &seq, sizeof seq);
    return body;
}
// Whether bytes are a whole Body; its writer and seq.
bool ParseBody(const char* bytes, size_t size, size_t base, uint32_t* writer, uint32_t* seq) {
    if (size < 8) return false;
    std::memcpy(writer, bytes, sizeof *writer);
    std::memcpy(seq, bytes + 4, sizeof *seq);
    const std::string want = Body(*writer, *seq, base);
    return want.size() == size && std::memcmp(want.data(), bytes, size) == 0;
}

enum class Role { kHeaderWriter, kAll, kBody, kDelete, kRead };

// What one process counted.
struct Tally {
    uint64_t acked = 0;  // writes that returned 0
    uint64_t reads = 0;  // reads that returned 0
    uint64_t lost = 0;   // a write that returned 0, gone without a later write
    uint64_t wrong = 0;  // a failed write whose bytes are in place
    uint64_t torn = 0;   // a read that returned 0 with a partial or mixed item
    uint64_t empty = 0;  // a read that returned 0 with no bytes
};

struct Race {
    const char* name;
    std::vector<Role> roles;
    size_t base;  // body bytes
    // Whether one process writes every header (no delete): then the item's
    // header is always the last one that writer wrote and was told 0 for.
    bool headerOwner;
};

void PrintTo(const Race& race, std::ostream* out) { *out << race.name; }

class SameItemWriters : public ::testing::TestWithParam<Race> {
protected:
    static double Seconds() {
        const char* text = std::getenv("QD_SAME_ITEM_SECONDS");
        return text != nullptr && std::atof(text) > 0 ? std::atof(text) : 0.3;
    }

    // One process's part until deadline; writer numbers start at 1.
    static Tally Run(const std::string& root, Role role, uint32_t writer, const Race& race,
                     std::chrono::steady_clock::time_point deadline) {
        Tally tally;
        QDDatabaseProject handle;
        while (handle.DBProjectOpen(root.c_str(), "P1") != 0) {
            if (std::chrono::steady_clock::now() >= deadline) return tally;
        }
        std::vector<char> buffer(kHeader + race.base + 16 * 8 + 64);
        std::vector<bool> acked(1, true);  // by seq: whether the write returned 0
        uint32_t lastAcked = 0;
        // Reads the whole item: whole, and when written by this process, by
        // one of its writes that returned 0 and no older than the last.
        const auto check = [&] {
            int32_t size = static_cast<int32_t>(buffer.size());
            if (handle.DBProjectRead(kItemAll, &size, buffer.data()) != 0) return;
            ++tally.reads;
            const size_t got = static_cast<size_t>(size);
            uint32_t from = 0, seq = 0;
            if (got == 0) {
                ++tally.empty;
            } else if (got < kHeader || HeaderSeq(buffer.data()) < 0 ||
                       !ParseBody(buffer.data() + kHeader, got - kHeader, race.base, &from, &seq)) {
                ++tally.torn;
            } else if (writer != 0 && from == writer && role != Role::kHeaderWriter) {
                if (seq >= acked.size() || !acked[seq]) {
                    ++tally.wrong;
                } else if (seq < lastAcked) {
                    ++tally.lost;
                }
            }
            if (race.headerOwner && (role == Role::kHeaderWriter || role == Role::kAll) &&
                got >= kHeader && HeaderSeq(buffer.data()) != static_cast<int64_t>(lastAcked)) {
                ++(HeaderSeq(buffer.data()) > static_cast<int64_t>(lastAcked) ? tally.wrong
                                                                              : tally.lost);
            }
        };
        for (uint32_t seq = 1; std::chrono::steady_clock::now() < deadline; ++seq) {
            int32_t result = -1;
            switch (role) {
                case Role::kHeaderWriter: {
                    std::string header = Header(seq);
                    result = handle.DBProjectWrite(kItemHeader, kHeader, header.data());
                    break;
                }
                case Role::kAll: {
                    std::string all =
                        Header(race.headerOwner ? seq : 0) + Body(writer, seq, race.base);
                    result = handle.DBProjectWrite(kItemAll, static_cast<int32_t>(all.size()),
                                                   all.data());
                    break;
                }
                case Role::kBody: {
                    std::string body = Body(writer, seq, race.base);
                    result = handle.DBProjectWrite(kItemBody, static_cast<int32_t>(body.size()),
                                                   body.data());
                    break;
                }
                case Role::kDelete:
                    (void)handle.DBProjectDelete(kItemAll);
                    break;
                case Role::kRead:
                    break;
            }
            if (role != Role::kDelete && role != Role::kRead) {
                acked.push_back(result == 0);
                if (result == 0) {
                    ++tally.acked;
                    lastAcked = seq;
                }
            }
            if (role != Role::kDelete) check();
        }
        return tally;
    }
};

TEST_P(SameItemWriters, NoAcknowledgedWriteLostNoPartialItemRead) {
    if (!support::CanRunFunctionsInChildren()) GTEST_SKIP() << "no forked children on this system";
    const Race& race = GetParam();
    testing::TempFolder temp;
    testing::MakeProjectLayout(temp.path(), "P1");
    {
        QDDatabaseProject project;
        ASSERT_EQ(project.DBProjectOpen(temp.path().c_str(), "P1"), 0);
        std::string first = Header(0) + Body(0, 0, race.base);
        ASSERT_EQ(
            project.DBProjectWrite(kItemAll, static_cast<int32_t>(first.size()), first.data()), 0);
    }
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::microseconds(static_cast<int64_t>(Seconds() * 1e6));
    std::vector<std::unique_ptr<support::ChildProcess>> children;
    uint32_t writers = 0;
    for (size_t i = 0; i < race.roles.size(); ++i) {
        const Role role = race.roles[i];
        const uint32_t writer = role == Role::kDelete || role == Role::kRead ? 0 : ++writers;
        const std::string out = temp.Join("tally" + std::to_string(i));
        children.push_back(std::make_unique<support::ChildProcess>());
        ASSERT_TRUE(children.back()->Start([&, role, writer, out] {
            const Tally t = Run(temp.path(), role, writer, race, deadline);
            std::ofstream(out) << t.acked << ' ' << t.reads << ' ' << t.lost << ' ' << t.wrong
                               << ' ' << t.torn << ' ' << t.empty << '\n';
            return 0;
        }));
    }
    Tally sum;
    for (size_t i = 0; i < children.size(); ++i) {
        ASSERT_EQ(children[i]->Wait(), 0);
        Tally t;
        std::ifstream in(temp.Join("tally" + std::to_string(i)));
        ASSERT_TRUE(in >> t.acked >> t.reads >> t.lost >> t.wrong >> t.torn >> t.empty);
        sum.acked += t.acked;
        sum.reads += t.reads;
        sum.lost += t.lost;
        sum.wrong += t.wrong;
        sum.torn += t.torn;
        sum.empty += t.empty;
    }
    if (std::getenv("QD_SAME_ITEM_SECONDS") != nullptr) {
        std::printf("%-28s %8" PRIu64 " acknowledged writes %8" PRIu64 " successful reads: %" PRIu64
                    " lost, %" PRIu64 " wrong results, %" PRIu64 " partial, %" PRIu64 " empty\n",
                    race.name, sum.acked, sum.reads, sum.lost, sum.wrong, sum.torn, sum.empty);
    }
    EXPECT_EQ(sum.lost, 0u) << "acknowledged writes lost";
    EXPECT_EQ(sum.wrong, 0u) << "failed writes whose bytes are in place";
    EXPECT_EQ(sum.torn, 0u) << "partial items read";
    EXPECT_EQ(sum.empty, 0u) << "empty items read";
}

using R = Role;
INSTANTIATE_TEST_SUITE_P(
    Races, SameItemWriters,
    ::testing::Values(
        Race{"HeaderVsBody", {R::kHeaderWriter, R::kBody}, 4096, true},
        Race{"HeaderVsThreeBodies", {R::kHeaderWriter, R::kBody, R::kBody, R::kBody}, 4096, true},
        Race{"AllVsBody", {R::kAll, R::kBody}, 4096, true},
        Race{"AllVsThreeBodies", {R::kAll, R::kBody, R::kBody, R::kBody}, 4096, true},
        Race{"BodyVsBody", {R::kBody, R::kBody, R::kRead}, 4096, false},
        Race{"WriteDeleteRead4K", {R::kAll, R::kAll, R::kDelete, R::kRead}, 4096, false},
        Race{"WriteDeleteRead256K", {R::kAll, R::kAll, R::kDelete, R::kRead}, 262144, false}),
    [](const ::testing::TestParamInfo<Race>& race) { return std::string(race.param.name); });

// No item is another item's temporary file, and nothing planted under a name
// a writer might use blocks its writes: a folder, a FIFO, a link and a file
// held by another process lie under the names a replacement tries first.
TEST(TemporaryNames, NoItemIsATemporaryFileAndNothingPlantedBlocksAWrite) {
    testing::TempFolder temp;
    const std::string others =
        testing::MakeProjectLayout(temp.path(), "P1") + testing::Sep("/Resource/Others/");
    QDDatabaseProject project;
    ASSERT_EQ(project.DBProjectOpen(temp.path().c_str(), "P1"), 0);
    const auto write = [&](const std::string& name, std::string bytes) {
        return project.DBProjectWrite(("DeviceMemory!All!" + name).c_str(),
                                      static_cast<int32_t>(bytes.size()), bytes.data());
    };
    // A 12-byte data name shaped like a temporary file of another item.
    const std::string lookalike = ".A.MDM.qdtmp";
    const std::string kept = Header(7) + "an item of its own";
    ASSERT_EQ(write(lookalike, kept), 0);
    EXPECT_FALSE(platform::IsReplacementName(lookalike));

    std::vector<std::string> planted;
    for (uint32_t slot = 0; slot < platform::kReplacementSlots; ++slot) {
        planted.push_back(others + platform::ReplacementNameOf("A.MDM", slot));
        EXPECT_GT(platform::ReplacementNameOf("A.MDM", slot).size(), 12u);
    }
    testing::MakeFolders(planted[0] + testing::Sep("/inside"));
    const bool fifo = support::HasFifos() && support::MakeFifo(planted[1]);
    if (!fifo) testing::MakeFolders(planted[1]);
    const std::string outside = temp.Join("outside.bin");
    testing::WriteFile(outside, "outside");
    const bool link =
        support::CanMakeSymbolicLinks() && support::MakeSymbolicLink(outside, planted[2]);
    if (!link) testing::MakeFolders(planted[2]);
    testing::WriteFile(planted[3], "a writer at work");
    {
        testing::HeldByOtherProcess writerAtWork(planted[3]);
        ASSERT_TRUE(writerAtWork.held());
        for (int round = 0; round < 3; ++round) {
            const std::string bytes = Header(round) + Body(1, static_cast<uint32_t>(round), 100);
            ASSERT_EQ(write("A.MDM", bytes), 0) << round;
            EXPECT_EQ(testing::ReadFile(others + "A.MDM"), bytes);
        }
    }
    EXPECT_EQ(testing::ReadFile(others + lookalike), kept);
    EXPECT_EQ(testing::ReadFile(outside), "outside");
    for (const std::string& path : planted) EXPECT_TRUE(testing::PathExists(path)) << path;

    // What a killed writer left under the first name, held by nobody, goes
    // with the next write; the look-alike item stays.
    testing::WriteFile(planted[3], "left by a killed writer");
    std::filesystem::remove_all(planted[0]);
    testing::WriteFile(planted[0], "left by a killed writer");
    ASSERT_EQ(write("A.MDM", Header(9) + Body(1, 9, 100)), 0);
    EXPECT_FALSE(testing::PathExists(planted[0]));
    EXPECT_EQ(testing::ReadFile(others + lookalike), kept);
}

}  // namespace
}  // namespace qdprojectdb::store
