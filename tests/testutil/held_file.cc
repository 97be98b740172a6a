#include "testutil/held_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qdprojectdb::testing {

HeldByOtherProcess::HeldByOtherProcess(const std::string& path) {
    int ready[2], release[2];
    if (::pipe(ready) != 0) return;
    if (::pipe(release) != 0) {
        ::close(ready[0]);
        ::close(ready[1]);
        return;
    }
    pid_t child = ::fork();
    if (child == 0) {
        // Only the parent may hold the write end, or the read below never ends.
        ::close(release[1]);
        ::close(ready[0]);
        int fd = ::open(path.c_str(), O_RDWR);
        char answer = (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) ? 'y' : 'n';
        (void)!::write(ready[1], &answer, 1);
        (void)!::read(release[0], &answer, 1);  // until the parent lets go
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    char answer = 'n';
    if (child > 0 && ::read(ready[0], &answer, 1) == 1) held_ = answer == 'y';
    ::close(ready[0]);
    child_ = child;
    releaseFd_ = release[1];
}

HeldByOtherProcess::~HeldByOtherProcess() {
    if (releaseFd_ >= 0) ::close(releaseFd_);  // the child's read returns
    if (child_ > 0) {
        int status = 0;
        ::waitpid(child_, &status, 0);
    }
}

}  // namespace qdprojectdb::testing
