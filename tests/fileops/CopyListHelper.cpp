// Copies the files named on its command line (source and target, pair by pair) with the copy
// routine, so that a test can watch the routine's system calls from outside. "-g N" first sets
// how many files make a group.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "fileops/CopyFileList.h"
#include "settings/OptionClass.h"

int main(int argc, char** argv)
{
    TOptionClass options;
    Options = &options;
    std::vector<std::string> sources, targets;
    CopySettings settings;
    int first = 1;
    if (argc > 2 && std::string(argv[1]) == "-g") {
        settings.GroupFiles = std::stoul(argv[2]);
        first = 3;
    }
    for (int i = first; i + 1 < argc; i += 2) {
        sources.push_back(argv[i]);
        targets.push_back(argv[i + 1]);
    }
    TProgressView quiet;
    try {
        CopyFileList(sources, targets, quiet, settings);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
