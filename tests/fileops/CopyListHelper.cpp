// Copies the files named on its command line (source and target, pair by pair) with the copy
// routine, so that a test can watch the routine's system calls from outside. Options first:
// "-g N" sets how many files make a group; "-p" makes the kernel refuse to name a file by its
// descriptor alone, as kernels before 6.10 do for a process without privileges; "-v ROOT"
// keeps the replaced files as versions below the side's folder ROOT.
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "fileops/CopyFileList.h"
#include "settings/OptionClass.h"

namespace {

// linkat(…, AT_EMPTY_PATH) fails with ENOENT; everything else is allowed.
bool RefuseNamingByDescriptor()
{
    struct sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 0, 5),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_linkat, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, args[4])),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, AT_EMPTY_PATH, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (ENOENT & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    struct sock_fprog program = {sizeof filter / sizeof filter[0], filter};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    TOptionClass options;
    Options = &options;
    std::vector<std::string> sources, targets;
    FileOpSettings settings;
    int first = 1;
    for (;;) {
        if (first + 1 < argc && std::string(argv[first]) == "-g") {
            settings.GroupFiles = std::stoul(argv[first + 1]);
            first += 2;
        } else if (first + 1 < argc && std::string(argv[first]) == "-v") {
            settings.TargetRoot = argv[first + 1];
            settings.KeepVersionDays = 30;
            first += 2;
        } else if (first < argc && std::string(argv[first]) == "-p") {
            if (!RefuseNamingByDescriptor()) {
                std::perror("seccomp");
                return 2;
            }
            ++first;
        } else {
            break;
        }
    }
    for (int i = first; i + 1 < argc; i += 2) {
        sources.push_back(argv[i]);
        targets.push_back(argv[i + 1]);
    }
    TProgressView quiet;
    CancelToken cancel;
    ErrorBoxMessages boxes;
    try {
        CopyFileList(sources, targets, OperationContext{cancel, quiet, boxes, settings});
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
