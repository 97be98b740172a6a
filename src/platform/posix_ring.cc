#include "platform/posix_ring.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

#if defined(QD_HAVE_LIBURING)
#include <liburing.h>
#endif

namespace qdprojectdb::platform::posix {

#if defined(QD_HAVE_LIBURING)

struct Ring {
    io_uring uring;
    bool broken = false;  // a batch went wrong part-way: the ring's state is unknown
    int results[kRingSlots];
    char heads[kRingSlots][kRingReadMax];
};

namespace {

enum class RingState { kUnknown, kReady, kUnavailable };

// Guarded by busy: only the lease holder looks at the others.
std::atomic<bool> busy{false};
std::atomic<bool> allowed{true};
RingState state = RingState::kUnknown;
Ring* processRing = nullptr;  // never freed: the kernel may still write into a broken one

// A child shares the parent's ring memory; it makes its own when it needs one.
void ForgetRingInChild() {
    processRing = nullptr;
    state = RingState::kUnknown;
    busy.store(false);
}

Ring* MakeRing() {
    static const bool forkHandled = pthread_atfork(nullptr, nullptr, ForgetRingInChild) == 0;
    if (!forkHandled) return nullptr;
    auto* made = new (std::nothrow) Ring;
    if (made == nullptr) return nullptr;
    // Two operations per slot at most in one batch; every answer is collected
    // before the next batch, so the completion queue cannot overflow.
    io_uring_params params{};
    params.flags = IORING_SETUP_SUBMIT_ALL | IORING_SETUP_COOP_TASKRUN;
    if (io_uring_queue_init_params(2 * kRingSlots, &made->uring, &params) != 0) {
        params = io_uring_params{};  // a kernel without those flags
        if (io_uring_queue_init_params(2 * kRingSlots, &made->uring, &params) != 0) {
            delete made;
            return nullptr;
        }
    }
    return made;
}

}  // namespace

RingLease::RingLease() {
    if (!allowed.load(std::memory_order_relaxed)) return;
    if (busy.exchange(true, std::memory_order_acquire)) return;
    if (state == RingState::kUnknown) {
        processRing = MakeRing();
        state = processRing != nullptr ? RingState::kReady : RingState::kUnavailable;
    }
    if (state == RingState::kReady && !processRing->broken) {
        ring_ = processRing;
        return;
    }
    busy.store(false, std::memory_order_release);
}

RingLease::~RingLease() {
    if (ring_ != nullptr) busy.store(false, std::memory_order_release);
}

namespace {

// The next free entry, tagged with its slot; null when the queue is full
// (the slot's result then says cancelled).
io_uring_sqe* NextEntry(Ring* ring, unsigned slot) {
    io_uring_sqe* entry = io_uring_get_sqe(&ring->uring);
    ring->results[slot] = -ECANCELED;
    if (entry != nullptr) io_uring_sqe_set_data64(entry, slot);
    return entry;
}

}  // namespace

void RingLease::OpenAt(unsigned slot, int folder, const char* name, int flags) {
    if (io_uring_sqe* entry = NextEntry(ring_, slot)) {
        io_uring_prep_openat(entry, folder, name, flags, 0);
        ++queued_;
    }
}

void RingLease::ReadHead(unsigned slot, int fd, unsigned n) {
    if (io_uring_sqe* entry = NextEntry(ring_, slot)) {
        io_uring_prep_read(entry, fd, ring_->heads[slot], std::min(n, kRingReadMax), 0);
        ++queued_;
    }
}

bool RingLease::Run() {
    const unsigned queued = queued_;
    queued_ = 0;
    if (queued == 0) return true;
    int submitted;
    do {
        submitted = io_uring_submit(&ring_->uring);
    } while (submitted == -EINTR);
    if (submitted <= 0) {
        // Entries the kernel did not take would go with the next batch.
        ring_->broken = true;
        return false;
    }
    if (static_cast<unsigned>(submitted) < queued) ring_->broken = true;
    for (int answered = 0; answered < submitted;) {
        io_uring_cqe* completion = nullptr;
        int rc = io_uring_wait_cqe(&ring_->uring, &completion);
        if (rc == -EINTR || rc == -EAGAIN) continue;
        if (rc != 0) {
            ring_->broken = true;  // answers still owed: the ring is given up
            return true;
        }
        const uint64_t slot = io_uring_cqe_get_data64(completion);
        if (slot < kRingSlots) ring_->results[slot] = completion->res;
        io_uring_cqe_seen(&ring_->uring, completion);
        ++answered;
    }
    return true;
}

int RingLease::Result(unsigned slot) const { return ring_->results[slot]; }
const char* RingLease::Bytes(unsigned slot) const { return ring_->heads[slot]; }

void AllowRing(bool allow) { allowed.store(allow); }

#else  // no io_uring in this build: every lease is empty

struct Ring {};

RingLease::RingLease() {}
RingLease::~RingLease() {}
void RingLease::OpenAt(unsigned, int, const char*, int) {}
void RingLease::ReadHead(unsigned, int, unsigned) {}
bool RingLease::Run() { return false; }
int RingLease::Result(unsigned) const { return -ECANCELED; }
const char* RingLease::Bytes(unsigned) const { return ""; }
void AllowRing(bool) {}

#endif

void CloseAll(int* fds, size_t count) {
    std::sort(fds, fds + count);
    size_t i = 0;
    while (i < count) {
        size_t j = i + 1;
        while (j < count && fds[j] == fds[j - 1] + 1) ++j;
        // Only descriptors of our own, each run of them without a gap.
        if (j - i == 1 || ::close_range(static_cast<unsigned>(fds[i]),
                                        static_cast<unsigned>(fds[j - 1]), 0) != 0) {
            for (size_t k = i; k < j; ++k) (void)::close(fds[k]);  // read only: nothing to lose
        }
        i = j;
    }
}

}  // namespace qdprojectdb::platform::posix
