// The copy routine beside cp on the same data, in one run:
//   1,000 files of 64 KiB into an empty folder, one file of 1 GiB, 1,000 files of 64 KiB
//   replacing older copies, and 100,000 files of 4 KiB in 1,000 folders into an empty folder.
//   With versions kept (the replaced files linked into the versions folder), 1,000 files of
//   64 KiB and 100,000 files of 4 KiB replacing older copies, beside cp and beside
//   `rsync -a --backup --backup-dir=…` (which keeps the replaced files too).
//   Each side's time includes getting the data onto the medium: CopyFileList flushes its groups
//   and syncs the target file system itself; cp and rsync are followed by `sync -f` on the
//   target (the same syncfs). The sides take turns, each first in its own rounds. Our peak
//   resident size is measured per case (the lists the caller builds included).
// Usage: kelvaron_bench_copy [folder] [runs] [cases] [target]   (default /tmp/kelvaron-bench-copy,
// 3 runs, the cases small, large, replace, many; a comma-separated choice of these and versions,
// many-replace, many-versions; the target folder/t, or one on another file system, where the
// kernel does not copy across and the bytes go through the program's own read and write)
// The folders are created, filled and removed again at the end.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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
    std::string block(std::min(size, size_t(1) << 20), '\0');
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

// Lists for CopyFileList: every file below `from` to the same relative path below `to`, one
// folder after another as the trees give them, with the sizes that the window's check before
// the copy looks up (not timed, as that check is not).
void Lists(const std::string& from, const std::string& to, std::vector<std::string>& s,
           std::vector<std::string>& t, std::vector<std::uint64_t>& sizes)
{
    s.clear();
    t.clear();
    sizes.clear();
    for (const auto& e : fs::recursive_directory_iterator(from)) {
        if (!e.is_regular_file())
            continue;
        s.push_back(e.path().string());
        t.push_back(to + "/" + fs::relative(e.path(), from).string());
        sizes.push_back(e.file_size());
    }
}

struct Figures {
    double ours, cp;
    double flushing = 0; // of ours, the time it waited for group flushes and the closing sync
    int flushes = 0;
    double rsync = 0; // with its backup folder, where measured
    long peakKb = 0;  // our peak resident size during the case
};

// Forgets the peak resident size so far, so that VmHWM tells the peak of what follows.
void ResetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Measures the time the routine spends in its flushes.
class FlushTimer : public TProgressView {
public:
    void RunBlocking(const std::string& text, const std::function<void()>& work) override
    {
        const auto a = Clock::now();
        work();
        seconds += bench::Seconds(a, Clock::now());
        ++count;
    }
    double seconds = 0;
    int count = 0;
};

// `prepare` gets a fresh target folder ready (untimed); then each side copies `from` into it.
// With `versions` our copy keeps the replaced files, and rsync with its backup folder runs too.
Figures Measure(const std::string& from, const std::string& target, int runs,
                const std::function<void(const std::string&)>& prepare, bool versions = false)
{
    std::vector<double> ours, cp, rsync, flushing;
    long peakKb = 0;
    int flushes = 0;
    std::vector<std::string> s, t;
    std::vector<std::uint64_t> sizes;
    const auto runOurs = [&] {
        prepare(target);
        Run("sync");
        Lists(from, target, s, t, sizes);
        FlushTimer timer;
        FileOpSettings settings;
        if (versions) {
            settings.TargetRoot = target;
            settings.KeepVersionDays = 30;
        }
        ResetPeak();
        const auto a = Clock::now();
        CancelToken cancel;
        ErrorBoxMessages boxes;
        CopyFileList(s, t, OperationContext{cancel, timer, boxes, settings}, sizes);
        ours.push_back(bench::Seconds(a, Clock::now()));
        peakKb = std::max(peakKb, bench::StatusKb("VmHWM"));
        flushing.push_back(timer.seconds);
        flushes = timer.count;
    };
    const auto runCp = [&] {
        prepare(target);
        Run("sync");
        const auto a = Clock::now();
        Run("cp -R --preserve=timestamps '" + from + "'/. '" + target + "' && sync -f '" + target + "'");
        cp.push_back(bench::Seconds(a, Clock::now()));
    };
    const auto runRsync = [&] {
        prepare(target);
        Run("sync");
        const auto a = Clock::now();
        Run("rsync -a --backup --backup-dir='" + target + "/.rsync-backup' '" + from + "'/ '" + target +
            "' && sync -f '" + target + "'");
        rsync.push_back(bench::Seconds(a, Clock::now()));
    };
    if (versions) {
        // Three take turns: each is first, second and third in as many rounds.
        for (int r = 0; r < runs; ++r) {
            const std::function<void()> order[3] = {runOurs, runCp, runRsync};
            for (int k = 0; k < 3; ++k)
                order[(r + k) % 3]();
        }
    } else {
        bench::TakeTurns(runs, runOurs, runCp);
    }
    return {bench::Median(ours), bench::Median(cp), bench::Median(flushing), flushes,
            rsync.empty() ? 0.0 : bench::Median(rsync), peakKb};
}

void Print(const char* what, const Figures& f, double files, double bytes)
{
    std::printf("%-34s %9.3f s %9.0f files/s %8.1f MB/s (%d waits for flushes %.3f s, peak %.1f MB) | cp %9.3f s %9.0f files/s %8.1f MB/s | ratio %.2f",
                what, f.ours, files / f.ours, bytes / f.ours / 1e6, f.flushes, f.flushing, f.peakKb / 1024.0, f.cp,
                files / f.cp, bytes / f.cp / 1e6, f.cp / f.ours);
    if (f.rsync > 0)
        std::printf(" | rsync --backup %9.3f s | ratio %.2f", f.rsync, f.rsync / f.ours);
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv)
{
    const std::string base = argc > 1 ? argv[1] : "/tmp/kelvaron-bench-copy";
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    const std::string cases = argc > 3 ? argv[3] : "small,large,replace,many";
    const bool manyWanted = cases.find("many") != std::string::npos;
    const bool smallWanted = cases.find("small") != std::string::npos || cases.find("replace") != std::string::npos ||
                             cases.find("versions") != std::string::npos;
    const std::string target = argc > 4 ? argv[4] : base + "/t";
    const auto want = [&](const char* name) { return ("," + cases + ",").find(std::string(",") + name + ",") != std::string::npos; };
    TOptionClass options;
    Options = &options;
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each figure as soon as it is measured

    fs::remove_all(base);
    fs::create_directories(base + "/small");
    fs::create_directories(base + "/large");
    fs::create_directories(base + "/many");
    constexpr int kFiles = 1000;
    constexpr int kFolders = 1000, kPerFolder = 100;
    constexpr size_t kTiny = 4 * 1024;
    for (int d = 0; d < kFolders && manyWanted; ++d) {
        const std::string folder = base + "/many/d" + std::to_string(d);
        fs::create_directories(folder);
        for (int i = 0; i < kPerFolder; ++i)
            WriteFile(folder + "/f" + std::to_string(i) + ".bin", kTiny, unsigned(d * kPerFolder + i));
    }
    constexpr size_t kSmall = 64 * 1024;
    constexpr size_t kLarge = size_t(1) << 30;
    for (int i = 0; i < kFiles && smallWanted; ++i)
        WriteFile(base + "/small/f" + std::to_string(i) + ".bin", kSmall, unsigned(i));
    if (want("large"))
        WriteFile(base + "/large/big.bin", kLarge, 7);
    Run("sync");
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::printf("median of %d runs; load average %.1f %.1f %.1f; ratio = peer's time / our time (goals: >= 0.9 against cp, "
                ">= 1.2 against rsync with its backup folder)\n",
                runs, load[0], load[1], load[2]);

    const auto empty = [](const std::string& t) {
        fs::remove_all(t);
        fs::create_directories(t);
    };
    if (want("small"))
        Print("1,000 × 64 KiB into empty folder", Measure(base + "/small", target, runs, empty),
          kFiles, double(kFiles) * kSmall);
    if (want("large"))
        Print("1 × 1 GiB into empty folder", Measure(base + "/large", target, runs, empty), 1,
          double(kLarge));

    // Older copies of every small file, different content, to be replaced.
    const auto older = [&](const std::string& t) {
        empty(t);
        for (int i = 0; i < kFiles; ++i)
            WriteFile(t + "/f" + std::to_string(i) + ".bin", kSmall, unsigned(i + 1));
    };
    if (want("replace"))
        Print("1,000 × 64 KiB replacing", Measure(base + "/small", target, runs, older), kFiles,
          double(kFiles) * kSmall);
    if (want("versions"))
        Print("1,000 × 64 KiB replacing, versions", Measure(base + "/small", target, runs, older, true), kFiles,
              double(kFiles) * kSmall);
    if (want("many"))
        Print("100,000 × 4 KiB in 1,000 folders", Measure(base + "/many", target, runs, empty),
          double(kFolders) * kPerFolder, double(kFolders) * kPerFolder * kTiny);
    // Older copies of every tiny file, different content, to be replaced.
    const auto olderMany = [&](const std::string& t) {
        empty(t);
        for (int d = 0; d < kFolders; ++d) {
            const std::string folder = t + "/d" + std::to_string(d);
            fs::create_directories(folder);
            for (int i = 0; i < kPerFolder; ++i)
                WriteFile(folder + "/f" + std::to_string(i) + ".bin", kTiny, unsigned(d * kPerFolder + i + 1));
        }
    };
    if (want("many-replace"))
        Print("100,000 × 4 KiB replacing", Measure(base + "/many", target, runs, olderMany),
              double(kFolders) * kPerFolder, double(kFolders) * kPerFolder * kTiny);
    if (want("many-versions"))
        Print("100,000 × 4 KiB replacing, versions", Measure(base + "/many", target, runs, olderMany, true),
              double(kFolders) * kPerFolder, double(kFolders) * kPerFolder * kTiny);

    fs::remove_all(target);
    fs::remove_all(base);
    Options = nullptr;
    return 0;
}
