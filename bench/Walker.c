/* The floor of a comparison: one thread walks the given trees, reads each folder with
 * getdents64 and looks at every entry with fstatat relative to the folder (the entry itself,
 * no link followed), keeps nothing and prints the count. Usage: kelvaron_bench_walker DIR... */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static long entries;

static void Walk(int dfd)
{
    char buf[32 * 1024];
    for (;;) {
        const ssize_t n = getdents64(dfd, buf, sizeof buf);
        if (n <= 0)
            return;
        for (ssize_t at = 0; at < n;) {
            const struct dirent64* d = (const struct dirent64*)(buf + at);
            at += d->d_reclen;
            const char* name = d->d_name;
            if (name[0] == '.' && (!name[1] || (name[1] == '.' && !name[2])))
                continue;
            struct stat st;
            if (fstatat(dfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            ++entries;
            if (S_ISDIR(st.st_mode)) {
                const int fd = openat(dfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (fd >= 0) {
                    Walk(fd);
                    close(fd);
                }
            }
        }
    }
}

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const int fd = open(argv[i], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            perror(argv[i]);
            return 1;
        }
        Walk(fd);
        close(fd);
    }
    printf("%ld\n", entries);
    return 0;
}
