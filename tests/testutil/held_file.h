// A file held open with an exclusive lock by a second process, as another
// program on the same project would hold it.
#ifndef QDPROJECTDB_TESTS_TESTUTIL_HELD_FILE_H_
#define QDPROJECTDB_TESTS_TESTUTIL_HELD_FILE_H_

#include <string>

namespace qdprojectdb::testing {

class HeldByOtherProcess {
public:
    // Forks a child that opens path and takes an exclusive flock on it; returns
    // once the child holds it. held() tells whether it could.
    explicit HeldByOtherProcess(const std::string& path);
    HeldByOtherProcess(const HeldByOtherProcess&) = delete;
    HeldByOtherProcess& operator=(const HeldByOtherProcess&) = delete;
    // Lets the child go and waits for it.
    ~HeldByOtherProcess();
    bool held() const { return held_; }

private:
    int child_ = -1;
    int releaseFd_ = -1;
    bool held_ = false;
};

}  // namespace qdprojectdb::testing

#endif  // QDPROJECTDB_TESTS_TESTUTIL_HELD_FILE_H_
