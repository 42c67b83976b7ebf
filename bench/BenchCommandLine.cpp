// The command line beside the peer tools, in one run, turn by turn:
//   Kelvaron --compare over a generated pair (kelvaron_gentrees) beside `find L R -printf` and
//   `rsync -an --delete --itemize-changes`, with the program's peak resident size; and
//   Kelvaron --copy of 100,000 new files of 4 KiB beside `cp -R --preserve=timestamps` followed
//   by `sync -f` on the target (the program syncs the target file system itself).
// Usage: kelvaron_bench_cli <trees> [runs] [copy folder] [copy runs]
//   <trees> holds L and R; the copy folder (default /tmp/kelvaron-bench-cli) is created,
//   filled and removed again; copy runs 0 leaves the copy out. The profiles live in a
//   configuration folder of the run's own.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchUtil.h"

namespace fs = std::filesystem;
using namespace bench;

namespace {

std::string Profile(const std::string& name, const std::string& left, const std::string& right)
{
    return "  <profil id=\"" + name + "\">\n    <pfadLinks>" + left + "</pfadLinks>\n    <pfadrechts>" + right +
           "</pfadrechts>\n    <filter>'.*'</filter>\n  </profil>\n";
}

double MedianOf(const std::vector<Timing>& v, double Timing::*field)
{
    std::vector<double> x;
    for (const Timing& t : v)
        x.push_back(t.*field);
    return Median(x);
}

long PeakOf(const std::vector<Timing>& v)
{
    long peak = 0;
    for (const Timing& t : v)
        peak = std::max(peak, t.peakKb);
    return peak;
}

// 100,000 files of 4 KiB in 100 folders, each with its own content and a fixed time.
void MakeCopySource(const std::string& src)
{
    std::string block(4096, '\0');
    for (int d = 0; d < 100; ++d) {
        const std::string folder = src + "/d" + std::to_string(d);
        fs::create_directories(folder);
        for (int f = 0; f < 1000; ++f) {
            for (std::size_t i = 0; i < block.size(); i += 64)
                block[i] = static_cast<char>(d * 31 + f + i);
            const std::string path = folder + "/f" + std::to_string(f) + ".dat";
            std::ofstream(path, std::ios::binary) << block;
            const struct timespec times[2] = {{1600000000 + f, 0}, {1600000000 + f, 0}};
            utimensat(AT_FDCWD, path.c_str(), times, 0);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: kelvaron_bench_cli <trees> [runs] [copy folder] [copy runs]\n");
        return 2;
    }
    const std::string trees = fs::absolute(argv[1]).string();
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const std::string work = argc > 3 ? argv[3] : "/tmp/kelvaron-bench-cli";
    const int copyRuns = argc > 4 ? std::max(0, std::atoi(argv[4])) : 1;
    const std::string L = trees + "/L", R = trees + "/R";
    const std::string src = work + "/src", dst = work + "/dst", cpDst = work + "/cp";

    fs::remove_all(work);
    fs::create_directories(work + "/config/ovatek/Kelvaron");
    setenv("XDG_CONFIG_HOME", (work + "/config").c_str(), 1);
    std::ofstream(work + "/config/ovatek/Kelvaron/qel_Profile.xml")
        << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<profiles>\n"
        << Profile("bench", L, R) << Profile("copy", src, dst) << "</profiles>\n";

    const std::vector<std::string> kelvaron{KELVARON_BINARY, "--compare", "bench"};
    const std::vector<std::string> find = FindCommand(L, R), rsync = RsyncCommand(L, R);
    // Warm the page cache; each timed tool then runs right after the others.
    TimeCommand(find);
    TimeCommand(rsync, {0, 24});
    std::vector<Timing> k, f, r;
    for (int i = 0; i < runs; ++i) {
        k.push_back(TimeCommand(kelvaron, {0, 1}));
        f.push_back(TimeCommand(find));
        r.push_back(TimeCommand(rsync, {0, 24}));
    }
    const double kw = MedianOf(k, &Timing::wall), fw = MedianOf(f, &Timing::wall), rw = MedianOf(r, &Timing::wall);
    const double kc = MedianOf(k, &Timing::cpu), fc = MedianOf(f, &Timing::cpu), rc = MedianOf(r, &Timing::cpu);
    std::printf("compare %s, runs: %d, medians\n", trees.c_str(), runs);
    std::printf("%-40s %7s %7s %9s   %s\n", "", "wall", "cpu", "peak RSS", "ratios wall / cpu");
    std::printf("%-40s %6.3fs %6.3fs %7.1fMB\n", "Kelvaron --compare", kw, kc, PeakOf(k) / 1024.0);
    std::printf("%-40s %6.3fs %6.3fs %7.1fMB   Kelvaron/find  %.2f / %.2f  (goal <= 1.0)\n", "find L R -printf", fw,
                fc, PeakOf(f) / 1024.0, kw / fw, kc / fc);
    std::printf("%-40s %6.3fs %6.3fs %7.1fMB   Kelvaron/rsync %.2f / %.2f  (goal <= 0.5)\n",
                "rsync -an --delete --itemize-changes", rw, rc, PeakOf(r) / 1024.0, kw / rw, kc / rc);

    if (copyRuns > 0) {
        MakeCopySource(src);
        const std::vector<std::string> copy{KELVARON_BINARY, "--copy", "copy", "--to-right", "--quiet"};
        const std::vector<std::string> cp{"sh", "-c", "cp -R --preserve=timestamps \"$0\" \"$1\" && sync -f \"$1\"",
                                          src, cpDst};
        std::vector<Timing> kt, ct;
        const auto ours = [&] {
            fs::remove_all(dst);
            fs::create_directories(dst);
            TimeCommand({"sync"});
            kt.push_back(TimeCommand(copy));
        };
        const auto theirs = [&] {
            fs::remove_all(cpDst);
            TimeCommand({"sync"});
            ct.push_back(TimeCommand(cp));
        };
        TakeTurns(copyRuns, ours, theirs);
        const double kcw = MedianOf(kt, &Timing::wall), ccw = MedianOf(ct, &Timing::wall);
        std::printf("copy of 100,000 new files of 4 KiB, runs: %d, medians\n", copyRuns);
        std::printf("%-40s %6.3fs %6.3fs\n", "Kelvaron --copy --to-right", kcw, MedianOf(kt, &Timing::cpu));
        std::printf("%-40s %6.3fs %6.3fs   speed Kelvaron/cp %.2f  (goal >= 0.9)\n",
                    "cp -R --preserve=timestamps + sync -f", ccw, MedianOf(ct, &Timing::cpu), ccw / kcw);
    }
    fs::remove_all(work);
    return 0;
}
