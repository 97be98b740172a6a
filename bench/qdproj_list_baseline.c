/* The baseline of qdproj list as a whole process: the system calls that a
 * listing with comments needs, and one line of text per file. The folder
 * FOLDER/NAME/Resource/Others is opened without following a link and read
 * once; each file is opened beside it without following a link, locked
 * without waiting (a file held by a writer gets a blank comment), its size
 * and time taken with fstat and its 36-byte head read.
 *   qdproj_list_baseline FOLDER NAME */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    char path[4096];
    snprintf(path, sizeof path, "%s/%s", argv[1], argv[2]);
    int project = open(path, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (project < 0) return 1;
    struct open_how how = {.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC,
                           .resolve = RESOLVE_NO_SYMLINKS | RESOLVE_BENEATH};
    int folder = (int)syscall(SYS_openat2, project, "Resource/Others", &how, sizeof how);
    close(project);
    if (folder < 0) return 1;
    DIR* listing = fdopendir(folder);
    if (listing == NULL) return 1;
    unsigned long count = 0;
    for (struct dirent* entry; (entry = readdir(listing)) != NULL;) {
        if (entry->d_name[0] == '.') continue;
        int fd =
            openat(folder, entry->d_name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        char head[37] = {0};
        struct stat info;
        if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &info) == 0 &&
            read(fd, head, 36) == 36) {
            struct tm local;
            localtime_r(&info.st_mtime, &local);
            printf("%-12s  %2u %-20s  %-10s  %04d-%02d-%02d %02d:%02d:%02d  %10lld  %.32s\n",
                   entry->d_name, 4u, "device memory", "A     0x20", local.tm_year + 1900,
                   local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                   (long long)info.st_size, head + 4);
        }
        close(fd);
        ++count;
    }
    closedir(listing);
    printf("%lu files\n", count);
    return 0;
}
