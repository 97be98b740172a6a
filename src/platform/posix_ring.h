// Batches of file system calls handed to the kernel together through
// io_uring, where the kernel offers it: a listing that opens and reads
// hundreds of files then makes one system call per batch for each step
// instead of one per file. Only the steps that the kernel does at once are
// offered; one that it would hand to a worker thread (a description, say)
// costs more in the ring than as a call. Only src/platform includes this
// header.
#ifndef QDPROJECTDB_PLATFORM_POSIX_RING_H_
#define QDPROJECTDB_PLATFORM_POSIX_RING_H_

#include <cstddef>
#include <cstdint>

namespace qdprojectdb::platform::posix {

// The most slots one batch has.
constexpr unsigned kRingSlots = 64;
// The most bytes a read of one slot brings.
constexpr unsigned kRingReadMax = 64;

struct Ring;

// The process's ring, held by one caller at a time. A lease is empty when
// there is no ring (the kernel offers none or refuses it, or rings are
// switched off) or another thread holds it; its holder then does the work
// with one system call per step.
//
// Every operation is queued for one slot and gives what its system call
// would return: a descriptor or a count, or a negative errno. The buffers the
// kernel fills belong to the ring, so a batch it never finishes cannot write
// into memory that the caller has given back.
class RingLease {
public:
    RingLease();
    ~RingLease();
    RingLease(const RingLease&) = delete;
    RingLease& operator=(const RingLease&) = delete;

    explicit operator bool() const { return ring_ != nullptr; }

    // openat(folder, name, flags); name must stay valid until Run returns.
    void OpenAt(unsigned slot, int folder, const char* name, int flags);
    // pread of up to kRingReadMax bytes at offset 0; Bytes(slot) has them.
    void ReadHead(unsigned slot, int fd, unsigned n);

    // Hands every queued operation to the kernel and waits for all of them.
    // False when the kernel took none (every result is then -ECANCELED and
    // nothing happened); a ring that fails part-way serves no later lease.
    bool Run();

    int Result(unsigned slot) const;
    const char* Bytes(unsigned slot) const;

private:
    Ring* ring_ = nullptr;
    unsigned queued_ = 0;
};

// Whether leases may use the ring (they may unless switched off); for tests
// of the path that does without.
void AllowRing(bool allowed);

// Closes descriptors the caller owns, each contiguous run of them in one
// system call where the kernel offers that. Sorts fds.
void CloseAll(int* fds, size_t count);

}  // namespace qdprojectdb::platform::posix

#endif  // QDPROJECTDB_PLATFORM_POSIX_RING_H_
