// Reads and compares the whole hierarchy of the two generated trees level by level, as
// opening every folder in the two trees does, and times it against `find` over both trees
// and `rsync -an` over the pair in the same run. Usage: kelvaron_bench_compare <dir> [runs]
// where <dir> holds L, R, L10k and R10k from kelvaron_gentrees.
#include <fcntl.h>
#include <dirent.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchUtil.h"
#include "compare/DirDatColl.h"
#include "platform/Paths.h"
#include "settings/OptionClass.h"

namespace {

// A side's settings as the window takes them from its options; the filter is FilterExpr.
ScanSettings Side(bool left)
{
    ScanSettings s;
    s.Root = left ? Options->aktLinks() : Options->aktRechts();
    s.AllowHidden = Options->AllowHidden;
    s.Filter = FilterExpr;
    return s;
}

using namespace bench;

// The floor: a plain opendir/readdir/fstatat walk that keeps nothing.
long PlainWalk(const std::string& path)
{
    DIR* d = opendir(path.c_str());
    // A folder that cannot be opened adds nothing below itself; its own entry was already counted
    // by the caller.
    if (!d)
        return 0;
    long n = 0;
    // Subfolders are collected first and walked after closedir, so one directory handle is open at
    // a time however deep the tree goes.
    std::vector<std::string> subdirs;
    while (const dirent* de = readdir(d)) {
        // Skips exactly "." and "..": names such as ".git" or "..a" pass the test and are counted.
        if (de->d_name[0] == '.' && (!de->d_name[1] || (de->d_name[1] == '.' && !de->d_name[2])))
            continue;
        struct stat st;
        // With flags 0 symbolic links are followed: a link to a folder is walked like a folder,
        // and a dangling link fails here and is left out of the count.
        if (fstatat(dirfd(d), de->d_name, &st, 0) != 0)
            continue;
        ++n;
        if (S_ISDIR(st.st_mode))
            subdirs.push_back(path + "/" + de->d_name);
    }
    closedir(d);
    for (const std::string& s : subdirs)
        n += PlainWalk(s);
    return n;
}

Timing TimePlainWalk(const std::string& L, const std::string& R)
{
    // The CPU reading is taken outside the two wall clock readings, so its own cost does not enter
    // the wall time. The entry counts are dropped; only the time matters here.
    const double c0 = ProcessCpu();
    const auto t0 = Clock::now();
    PlainWalk(L);
    PlainWalk(R);
    const auto t1 = Clock::now();
    return Timing{Seconds(t0, t1), ProcessCpu() - c0};
}

// One folder pair. After CompareSides the same index in left and right means the same row pair.
struct Level {
    TddCollection left, right;
};

struct Walk {
    // A deque, because Open holds a reference to its level while the nested calls append more;
    // emplace_back on a deque leaves references to elements valid, where a vector could move them.
    std::deque<Level> levels; // kept, as the trees keep every row they were given
    long entries = 0, folders = 0, hidden = 0, newer = 0, older = 0, onlyHere = 0;
    long long nameAndPathBytes = 0;

    // The folder path the trees build for a folder row; empty for a placeholder.
    static std::string FolderPath(const TddItem& e) { return EntryPath(e.ddAllPath(), e.ddDatName()); }

    void Open(const std::string& leftPath, const std::string& rightPath)
    {
        Level& lv = levels.emplace_back();
        {
            FilterExprScope filter(Options->aktFilter());
            ScanFolderPair(lv.left, leftPath, Side(true), lv.right, rightPath, Side(false));
            CompareSides(lv.left, lv.right);
        }
        for (int i = 0; i < lv.left.Count(); ++i) {
            const TddItem& a = lv.left[i];
            const TddItem& b = lv.right[i];
            if (a.ddItemTyp() == TVerzeichnis) {
                ++folders;
                Open(FolderPath(a), FolderPath(b));
            }
        }
    }

    void Tally()
    {
        for (const Level& lv : levels)
            for (const TddCollection* c : {&lv.left, &lv.right}) {
                // The entries of one level share their relative path: count its text once.
                std::vector<const std::string*> relSeen;
                // Paths are told apart by the address of the string, not by its text, so a string
                // shared by many entries adds its bytes once.
                for (int i = 0; i < c->Count(); ++i) {
                    const TddItem& e = (*c)[i];
                    ++entries;
                    nameAndPathBytes += static_cast<long long>(e.ddDatName().size() + e.ddAllPath().size());
                    if (std::find(relSeen.begin(), relSeen.end(), &e.ddRelPath()) == relSeen.end()) {
                        relSeen.push_back(&e.ddRelPath());
                        nameAndPathBytes += static_cast<long long>(e.ddRelPath().size());
                    }
                    // Hidden entries count whatever their colour; the colours are looked at for
                    // file entries alone. Everything else, folders among them, shows up only in
                    // entries.
                    if (e.ddItemTyp() == THidden)
                        ++hidden;
                    else if (e.ddItemTyp() == TDatei && e.ddFarbcode() == TGruen)
                        ++newer;
                    else if (e.ddItemTyp() == TDatei && e.ddFarbcode() == TRot)
                        ++older;
                    else if (e.ddItemTyp() == TDatei && e.ddFarbcode() == TBlau)
                        ++onlyHere;
                }
            }
    }
};

Timing RunEngine(const std::string& L, const std::string& R, Walk* keep)
{
    // When keep is null the levels are freed on return, after the last clock reading, so the
    // timing covers building the hierarchy but not tearing it down.
    Walk walk;
    const double c0 = ProcessCpu();
    const auto t0 = Clock::now();
    walk.Open(L, R);
    const auto t1 = Clock::now();
    const double c1 = ProcessCpu();
    if (keep)
        *keep = std::move(walk);
    return Timing{Seconds(t0, t1), c1 - c0};
}

// Like opening a folder in the trees: the main window's two collections are cleared and
// refilled.
Timing RunFlatLevel(const std::string& L, const std::string& R)
{
    static TddCollection left, right;
    const double c0 = ProcessCpu();
    const auto t0 = Clock::now();
    left.Clear();
    right.Clear();
    {
        FilterExprScope filter(Options->aktFilter());
        ScanFolderPair(left, L, Side(true), right, R, Side(false));
        CompareSides(left, right);
    }
    const auto t1 = Clock::now();
    if (left.Count() < 10000)
        std::fprintf(stderr, "flat level: only %d entries\n", left.Count());
    return Timing{Seconds(t0, t1), ProcessCpu() - c0};
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: kelvaron_bench_compare <dir> [runs]\n");
        return 2;
    }
    const std::string dir = argv[1];
    // Text that is not a number gives 0 from atoi and so one run; without the argument there are
    // seven.
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    const std::string L = dir + "/L", R = dir + "/R";

    TOptionClass options;
    // Must be set before the first engine run, since Open and RunFlatLevel read the filter through
    // this pointer.
    Options = &options;
    options.SetaktLinks(L);
    options.SetaktRechts(R);
    options.SetaktFilter(".*");

    const std::vector<std::string> findCmd = FindCommand(L, R);
    const std::vector<std::string> rsync = RsyncCommand(L, R);

    // Warm the page cache, then measure the memory of one whole read that is kept.
    TimeCommand(findCmd);
    const long rssBefore = StatusKb("VmRSS");
    Walk kept;
    const double first = RunEngine(L, R, &kept).wall;
    // Read while kept still holds every level, so the difference to rssBefore is what the
    // hierarchy occupies. find ran as a process of its own and does not count.
    const long rssAfter = StatusKb("VmRSS");
    const long hwm = StatusKb("VmHWM");
    // Has to precede the divisions below, which use the entry and byte totals it fills in.
    kept.Tally();
    // The sizes are in kB, hence the factor 1024. Growth of 50,000 kB over 200,000 entries gives
    // 256 bytes per entry; with 20,000,000 bytes of names and paths, 156 remain beyond them.
    const double perEntry = (rssAfter - rssBefore) * 1024.0 / static_cast<double>(kept.entries);
    const double beyond =
        ((rssAfter - rssBefore) * 1024.0 - static_cast<double>(kept.nameAndPathBytes)) / static_cast<double>(kept.entries);
    std::printf("hierarchy: %ld folder rows, %ld entries (both sides, placeholders included); files equal (hidden) "
                "%ld, newer %ld, older %ld, only on one side %ld\n",
                kept.folders, kept.entries, kept.hidden, kept.newer, kept.older, kept.onlyHere);
    // Frees the whole hierarchy before the timed rounds, which build their own.
    kept = Walk{};
    TimeCommand(rsync, {0, 24});

    // Rounds: each tool runs right after the others have walked the same trees, so every
    // timed run finds them in the cache.
    std::vector<Timing> engine, finds, rs, walk;
    for (int r = 0; r < runs; ++r) {
        walk.push_back(TimePlainWalk(L, R));
        engine.push_back(RunEngine(L, R, nullptr));
        finds.push_back(TimeCommand(findCmd));
        rs.push_back(TimeCommand(rsync, {0, 24}));
    }

    // One flat level of 10,000 entries per side.
    RunFlatLevel(dir + "/L10k", dir + "/R10k");
    std::vector<Timing> flat, flatWalk;
    // The untimed run above has already filled the static collections, so every timed run starts
    // by clearing a full pair.
    for (int r = 0; r < runs; ++r) {
        flatWalk.push_back(TimePlainWalk(dir + "/L10k", dir + "/R10k"));
        flat.push_back(RunFlatLevel(dir + "/L10k", dir + "/R10k"));
    }

    // Wall and CPU medians are taken separately and may come from different runs.
    auto wall = [](const std::vector<Timing>& v) {
        std::vector<double> w;
        for (const Timing& t : v)
            w.push_back(t.wall);
        return Median(w);
    };
    auto cpu = [](const std::vector<Timing>& v) {
        std::vector<double> c;
        for (const Timing& t : v)
            c.push_back(t.cpu);
        return Median(c);
    };
    // The ratios printed below divide the engine's time by the other tool's, so less than 1 means
    // the engine was faster: 0.30 s against 0.40 s prints 0.75.
    const double e = wall(engine), f = wall(finds), s = wall(rs), w = wall(walk);
    const double ec = cpu(engine), fc = cpu(finds), sc = cpu(rs), wc = cpu(walk);
    std::printf("runs: %d, medians; first engine run %.3f s; load average %s\n", runs, first, LoadAverage().c_str());
    std::printf("%-42s %7s %7s   %-18s %s\n", "", "wall", "cpu", "wall ratio", "cpu ratio");
    std::printf("%-42s %6.3fs %6.3fs\n", "engine: read + compare both hierarchies", e, ec);
    std::printf("%-42s %6.3fs %6.3fs   engine/walk  %.2f   %.2f\n", "plain opendir/readdir/fstatat walk, both", w,
                wc, e / w, ec / wc);
    std::printf("%-42s %6.3fs %6.3fs   engine/find  %.2f   %.2f   (goal <= 1.0)\n", "find L R -printf", f,
                fc, e / f, ec / fc);
    std::printf("%-42s %6.3fs %6.3fs   engine/rsync %.2f   %.2f   (goal <= 0.5)\n",
                "rsync -an --delete --itemize-changes", s, sc, e / s, ec / sc);
    std::printf("%-42s %6.1fms %5.1fms            (goal < 30 ms)\n", "one level of 10,000 entries per side",
                wall(flat) * 1000, cpu(flat) * 1000);
    std::printf("%-42s %6.1fms %5.1fms\n", "  plain walk of the same two folders", wall(flatWalk) * 1000,
                cpu(flatWalk) * 1000);
    std::printf("%-42s %6.1fMB           (%.0f bytes per entry, %.0f beyond names and paths; goal <= 250)\n",
                "engine memory, whole hierarchy kept", (rssAfter - rssBefore) / 1024.0, perEntry, beyond);
    std::printf("%-42s %6.1fMB\n", "peak resident size of the process", hwm / 1024.0);
    // options is a local of main; the global pointer is cleared before that object goes.
    Options = nullptr;
    return 0;
}
