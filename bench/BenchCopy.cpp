// The copy routine beside cp on the same data, in one run:
//   1,000 files of 64 KiB into an empty folder, one file of 1 GiB, and 1,000 files of 64 KiB
//   replacing older copies. Each side's time includes getting the data onto the medium:
//   CopyFileList syncs the target file system itself; `cp -R --preserve=timestamps` is followed
//   by `sync -f` on the target (the same syncfs).
// Usage: kelvaron_bench_copy [folder] [runs]   (default /tmp/kelvaron-bench-copy, 3 runs)
// The folder is created, filled and removed again at the end.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "BenchUtil.h"
#include "fileops/CopyFileList.h"
#include "settings/OptionClass.h"

namespace fs = std::filesystem;
using bench::Clock;
using bench::Run;

namespace {

void WriteFile(const std::string& path, size_t size, unsigned seed)
{
    std::string block(size_t(1) << 20, '\0');
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = char((i * 2654435761u + seed) >> 13);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::perror(path.c_str());
        std::exit(1);
    }
    for (size_t left = size; left > 0;) {
        const size_t n = std::min(left, block.size());
        std::fwrite(block.data(), 1, n, f);
        left -= n;
    }
    std::fclose(f);
}

// Lists for CopyFileList: every file of `from` (one level) to the same name in `to`.
void Lists(const std::string& from, const std::string& to, std::vector<std::string>& s,
           std::vector<std::string>& t)
{
    s.clear();
    t.clear();
    for (const auto& e : fs::directory_iterator(from)) {
        s.push_back(e.path().string());
        t.push_back(to + "/" + e.path().filename().string());
    }
}

struct Figures {
    double ours, cp;
};

// `prepare` gets a fresh target folder ready (untimed); then each side copies `from` into it.
Figures Measure(const std::string& from, const std::string& target, int runs,
                const std::function<void(const std::string&)>& prepare)
{
    std::vector<double> ours, cp;
    TProgressView quiet;
    std::vector<std::string> s, t;
    for (int r = 0; r < runs; ++r) {
        prepare(target);
        Run("sync");
        Lists(from, target, s, t);
        auto a = Clock::now();
        CopyFileList(s, t, quiet);
        ours.push_back(bench::Seconds(a, Clock::now()));

        prepare(target);
        Run("sync");
        a = Clock::now();
        Run("cp -R --preserve=timestamps '" + from + "'/. '" + target + "' && sync -f '" + target + "'");
        cp.push_back(bench::Seconds(a, Clock::now()));
    }
    return {bench::Median(ours), bench::Median(cp)};
}

void Print(const char* what, const Figures& f, double files, double bytes)
{
    std::printf("%-34s %9.3f s %9.0f files/s %8.1f MB/s | cp %9.3f s %9.0f files/s %8.1f MB/s | ratio %.2f\n",
                what, f.ours, files / f.ours, bytes / f.ours / 1e6, f.cp, files / f.cp,
                bytes / f.cp / 1e6, f.cp / f.ours);
}

} // namespace

int main(int argc, char** argv)
{
    const std::string base = argc > 1 ? argv[1] : "/tmp/kelvaron-bench-copy";
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    TOptionClass options;
    Options = &options;

    fs::remove_all(base);
    fs::create_directories(base + "/small");
    fs::create_directories(base + "/large");
    constexpr int kFiles = 1000;
    constexpr size_t kSmall = 64 * 1024;
    constexpr size_t kLarge = size_t(1) << 30;
    for (int i = 0; i < kFiles; ++i)
        WriteFile(base + "/small/f" + std::to_string(i) + ".bin", kSmall, unsigned(i));
    WriteFile(base + "/large/big.bin", kLarge, 7);
    Run("sync");
    std::printf("median of %d runs; ratio = cp time / our time (>= 0.9 is the goal)\n", runs);

    const auto empty = [](const std::string& t) {
        fs::remove_all(t);
        fs::create_directories(t);
    };
    Print("1,000 × 64 KiB into empty folder", Measure(base + "/small", base + "/t", runs, empty),
          kFiles, double(kFiles) * kSmall);
    Print("1 × 1 GiB into empty folder", Measure(base + "/large", base + "/t", runs, empty), 1,
          double(kLarge));

    // Older copies of every small file, different content, to be replaced.
    const auto older = [&](const std::string& t) {
        empty(t);
        for (int i = 0; i < kFiles; ++i)
            WriteFile(t + "/f" + std::to_string(i) + ".bin", kSmall, unsigned(i + 1));
    };
    Print("1,000 × 64 KiB replacing", Measure(base + "/small", base + "/t", runs, older), kFiles,
          double(kFiles) * kSmall);

    fs::remove_all(base);
    Options = nullptr;
    return 0;
}
