// Opens every folder pair of the two generated trees through the real main window, as the
// find buttons do (every row of the left tree expanded, the right one following, then the
// right tree's rows), and times it beside the engine alone reading and comparing the same
// hierarchy level by level in the same process. Also: the left "suchen" button on the same
// pair (every folder pair opened, the copy candidates selected, the labels written), one
// folder of 10,000 files opened in both trees, and the peak memory with both trees fully open.
// Usage (under a display): kelvaron_bench_trees <dir> [runs], <dir> from kelvaron_gentrees.
// The program's configuration goes to a temporary folder; nothing of the user's is touched.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtkmm/main.h>

#include "app/qelmainfrm.h"
#include "bench/BenchUtil.h"
#include "compare/DirDatColl.h"
#include "compare/WindowScanSettings.h"
#include "platform/Paths.h"
#include "profiles/ProfilClass.h"
#include "settings/KonfigDir.h"
#include "settings/OptionClass.h"

namespace fs = std::filesystem;

namespace {

using namespace bench;

void Flush()
{
    while (Gtk::Main::events_pending())
        Gtk::Main::iteration(false);
}

// The folder path the trees build for a row; empty for a placeholder.
std::string FolderPath(const TddItem& e)
{
    return EntryPath(e.ddAllPath(), e.ddDatName());
}

// The engine alone: every level read and compared, as opening every folder pair does.
void EngineLevel(const std::string& leftPath, const std::string& rightPath, long& rows)
{
    TddCollection left, right;
    {
        FilterExprScope filter(Options->aktFilter());
        ScanFolderPair(left, leftPath, WindowScanSettings(true), right, rightPath, WindowScanSettings(false));
        CompareSides(left, right);
    }
    for (int i = 0; i < left.Count(); ++i) {
        if (left[i].ddItemTyp() != THidden)
            ++rows;
        if (left[i].ddItemTyp() == TVerzeichnis && !left[i].ddDatName().empty())
            EngineLevel(FolderPath(left[i]), FolderPath(right[i]), rows);
    }
}

// The engine alone on one level per side.
double TimeEngineLevel(const std::string& L, const std::string& R)
{
    const auto t0 = Clock::now();
    TddCollection left, right;
    {
        FilterExprScope filter(".*");
        ScanFolderPair(left, L, WindowScanSettings(true), right, R, WindowScanSettings(false));
        CompareSides(left, right);
    }
    return Seconds(t0, Clock::now());
}

double TimeEngine(const std::string& L, const std::string& R, long& rows)
{
    TOptionClass options;
    TOptionClass* saved = Options;
    Options = &options;
    options.SetaktLinks(L);
    options.SetaktRechts(R);
    options.SetaktFilter(".*");
    rows = 0;
    const auto t0 = Clock::now();
    EngineLevel(L, R, rows);
    const auto t1 = Clock::now();
    Options = saved;
    return Seconds(t0, t1);
}

// Fills the folder to with a file for every file of the folder from, of the same name, size
// (sparse) and modification time: for the comparison the same folder, made without copying.
void MirrorFolder(const std::string& from, const std::string& to)
{
    fs::create_directories(to);
    for (const fs::directory_entry& e : fs::directory_iterator(from)) {
        struct stat st;
        if (lstat(e.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        const std::string path = to + "/" + e.path().filename().string();
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const struct timespec times[2] = {st.st_mtim, st.st_mtim};
        if (fd < 0 || ftruncate(fd, st.st_size) != 0 || futimens(fd, times) != 0) {
            std::perror(path.c_str());
            std::exit(1);
        }
        close(fd);
    }
}

// A fresh configuration with three profiles: "A" the generated pair, "B" a pair of folders
// that each hold one folder "big" of 10,000 files (the generated flat folders' files, made
// anew here: the trees list a link to a folder, they do not open it), "C" the left tree
// against an empty folder, so that every file shows.
std::string PrepareConfig(const std::string& dir, const std::string& base)
{
    const std::string root = base + "/kelvaron-bench-trees-XXXXXX";
    std::vector<char> buf(root.begin(), root.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    const std::string tmp = buf.data();
    for (const char* sub : {"/config", "/home", "/tmp", "/flatL", "/flatR", "/empty"})
        fs::create_directories(tmp + sub);
    MirrorFolder(dir + "/L10k", tmp + "/flatL/big");
    MirrorFolder(dir + "/R10k", tmp + "/flatR/big");
    setenv("XDG_CONFIG_HOME", (tmp + "/config").c_str(), 1);
    setenv("HOME", (tmp + "/home").c_str(), 1);
    for (const char* v : {"TEMP", "TMP", "TMPDIR"})
        setenv(v, (tmp + "/tmp").c_str(), 1);
    // The folder follows the program's file name, as the window derives it.
    const std::string konfig = KonfigDir((tmp + "/config").c_str(), (tmp + "/home").c_str(), ApplicationName());
    fs::create_directories(konfig);
    const std::string pairs[3][3] = {{"A", fs::absolute(dir + "/L").string(), fs::absolute(dir + "/R").string()},
                                     {"B", tmp + "/flatL", tmp + "/flatR"},
                                     {"C", fs::absolute(dir + "/L").string(), tmp + "/empty"}};
    TProfilClass store;
    store.SetProfilDatei(konfig + "/qel_Profile.xml");
    store.SetprofNeu(true);
    for (const auto& p : pairs)
        store.SetProfil(TProfilSatz{p[0], p[1], p[2], ".*"});
    store.SaveProfiles();
    return tmp;
}

// Every row of both trees opened, as the find buttons do it.
double OpenEverything(TqelMain& w)
{
    const auto t0 = Clock::now();
    w.trv_Links.BeginUpdate();
    w.trv_Rchts.BeginUpdate();
    w.trv_Links.FullExpand();
    w.trv_Rchts.FullExpand();
    w.trv_Rchts.EndUpdate();
    w.trv_Links.EndUpdate();
    return Seconds(t0, Clock::now());
}

// A "suchen" button as the user presses it; returns its time and the rows selected on its side.
double Find(TqelMain& w, bool left, int& selected)
{
    const auto t0 = Clock::now();
    (left ? w.bbt_FindLinks : w.bbt_FindRchts).clicked();
    const double t = Seconds(t0, Clock::now());
    selected = (left ? w.trv_Links : w.trv_Rchts).SelectedCount();
    return t;
}

// Opens folder rows of the left tree in tree order until `most` are open; how many are.
size_t OpenFolders(TqelMain& w, size_t most)
{
    size_t opened = 0;
    std::function<void(TddNode*)> level = [&](TddNode* parent) {
        const auto& rows = w.trv_Links.Children(parent);
        for (size_t i = 0; i < rows.size() && opened < most; ++i) {
            TddNode* row = rows[i];
            if (!w.trv_Links.HasChildren(row))
                continue;
            w.trv_Links.SetExpanded(row, true);
            if (!w.trv_Links.Expanded(row))
                continue;
            ++opened;
            level(row);
        }
    };
    level(nullptr);
    return opened;
}

size_t CountOpen(TqelMain& w)
{
    size_t open = 0;
    w.trv_Links.ForEach([&](TddNode* row) { open += row->ndItemTyp == TVerzeichnis && !row->ndChildren.empty() && w.trv_Links.Expanded(row); });
    return open;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: kelvaron_bench_trees <dir> [runs]\n");
        return 2;
    }
    const std::string dir = argv[1];
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const char* base = std::getenv("TMPDIR");
    const std::string tmp = PrepareConfig(dir, base && *base ? base : "/tmp");
    Gtk::Main kit(argc, argv);

    // Warm the cache, then the engine alone.
    long engineRows = 0;
    TimeEngine(dir + "/L", dir + "/R", engineRows);

    const long rssStart = StatusKb("VmRSS");
    auto window = std::make_unique<TqelMain>();
    window->resize(1010, 627);
    window->show();
    Flush();
    TqelMain& w = *window;
    if (Options->aktProfil() != 0 || w.trv_Links.RowCount() == 0) {
        std::fprintf(stderr, "the generated pair was not activated\n");
        return 1;
    }

    // First full opening, with the memory it leaves.
    const double first = OpenEverything(w);
    const auto p0 = Clock::now();
    Flush();
    const double firstPaint = Seconds(p0, Clock::now());
    const long rssOpen = StatusKb("VmRSS");
    const long hwmOpen = StatusKb("VmHWM");
    const size_t rows = w.trv_Links.RowCount();
    if (rows != static_cast<size_t>(engineRows) || w.trv_Rchts.RowCount() != rows)
        std::fprintf(stderr, "row counts differ: trees %zu/%zu, engine %ld\n", rows, w.trv_Rchts.RowCount(), engineRows);
    // Scrolled to the end and back, to be sure every row can be shown.
    w.trv_Links.SetOffsetY(1e12);
    Flush();
    w.trv_Links.SetOffsetY(0);
    Flush();

    // The first "suchen" on a fresh top level, with the memory it leaves.
    w.bbt_RefreshClick();
    Flush();
    int found = 0;
    const double firstFind = Find(w, true, found);
    Flush();
    const long hwmFind = StatusKb("VmHWM");
    const long rssFind = StatusKb("VmRSS");
    const std::string labels = w.lab_AnzLeft.get_text() + " | " + w.lab_AnzRght.get_text();
    if (w.trv_Links.RowCount() != rows)
        std::fprintf(stderr, "suchen opened %zu row pairs, full opening %zu\n", w.trv_Links.RowCount(), rows);

    std::vector<double> open, refresh, engine, find, findRight, big, bigPaint;
    int foundRight = 0;
    int bigRows = 0;
    for (int r = 0; r < runs; ++r) {
        long n = 0;
        engine.push_back(TimeEngine(dir + "/L", dir + "/R", n));
        auto t0 = Clock::now();
        w.bbt_RefreshClick();
        refresh.push_back(Seconds(t0, Clock::now()));
        open.push_back(OpenEverything(w));
        Flush();
        w.bbt_RefreshClick();
        Flush();
        find.push_back(Find(w, true, found));
        Flush();
        w.bbt_RefreshClick();
        Flush();
        findRight.push_back(Find(w, false, foundRight));
        Flush();
    }
    const std::string labelsRight = w.lab_AnzLeft.get_text() + " | " + w.lab_AnzRght.get_text();

    // The refresh that ends a file command, with 1,000 folders open: each read anew and
    // opened again, the trees scrolled back to their place (an idle handler: Flush).
    std::vector<double> keep;
    size_t keptOpen = 0, openAfter = 0;
    for (int r = 0; r < runs; ++r) {
        w.bbt_RefreshClick();
        Flush();
        keptOpen = OpenFolders(w, 1000);
        Flush();
        const auto t0 = Clock::now();
        w.RefreshKeepingPlace();
        Flush();
        keep.push_back(Seconds(t0, Clock::now()));
        openAfter = CountOpen(w);
    }

    // One folder of 10,000 files, opened in both trees.
    w.cmb_SelectProfil.set_active(1);
    Flush();
    std::vector<double> flatEngine;
    for (int r = 0; r < runs; ++r) {
        w.bbt_RefreshClick();
        Flush();
        TddNode* row = w.trv_Links.Children(nullptr).empty() ? nullptr : w.trv_Links.Children(nullptr)[0];
        if (!row) {
            std::fprintf(stderr, "profile B shows no folder\n");
            return 1;
        }
        const auto t0 = Clock::now();
        w.trv_Links.SetExpanded(row, true);
        const auto t1 = Clock::now();
        Flush();
        const auto t2 = Clock::now();
        big.push_back(Seconds(t0, t1));
        bigPaint.push_back(Seconds(t0, t2));
        if (r == 0 && !w.trv_Rchts.Expanded(row->ndPartner))
            std::fprintf(stderr, "the 10,000-file folder did not open on the right\n");
        bigRows = w.trv_Links.ChildCount(row);
        {
            TOptionClass* saved = Options;
            TOptionClass options;
            Options = &options;
            options.SetaktLinks(tmp + "/flatL");
            options.SetaktRechts(tmp + "/flatR");
            flatEngine.push_back(TimeEngineLevel(tmp + "/flatL/big/", tmp + "/flatR/big/"));
            Options = saved;
        }
    }

    // Every file different: the left tree against an empty folder.
    w.cmb_SelectProfil.set_active(2);
    Flush();
    const double allFirst = OpenEverything(w);
    Flush();
    const size_t allRows = w.trv_Links.RowCount();
    const long hwmAll = StatusKb("VmHWM");
    const long rssAll = StatusKb("VmRSS");
    std::vector<double> all, allEngine, allFind, allRefresh;
    int allFound = 0;
    for (int r = 0; r < runs; ++r) {
        long n = 0;
        allEngine.push_back(TimeEngine(dir + "/L", tmp + "/empty", n));
        w.bbt_RefreshClick();
        all.push_back(OpenEverything(w));
        Flush();
        w.bbt_RefreshClick();
        Flush();
        allFind.push_back(Find(w, true, allFound));
        Flush();
        // Every file selected: the refresh lets go of all of them.
        const auto t0 = Clock::now();
        w.bbt_RefreshClick();
        allRefresh.push_back(Seconds(t0, Clock::now()));
        Flush();
    }
    const long hwmAllFind = StatusKb("VmHWM");

    const double e = Median(engine), o = Median(open);
    std::printf("trees: %zu row pairs when every folder pair is open (both sides, placeholders included)\n", rows);
    std::printf("runs: %d (medians; first opening %.3f s, then %.3f s until painted)\n", runs, first, firstPaint);
    std::printf("%-50s %8.3f s\n", "engine alone: read + compare every level", e);
    std::printf("%-50s %8.3f s   trees/engine = %.2f  (goal <= 3)\n", "main window: open every folder pair, both trees", o,
                o / e);
    std::printf("%-50s %8.3f s\n", "main window: refresh (top level read and shown)", Median(refresh));
    std::printf("%-50s %8.3f s   (goal < 1 s; %zu folders open before, %zu after)\n",
                "refresh after a file command, folders reopened", Median(keep), keptOpen, openAfter);
    std::printf("%-50s %8.3f s   suchen/engine = %.2f  (goal <= 2; first %.3f s)\n",
                "left \"suchen\": open all, select, labels", Median(find), Median(find) / e, firstFind);
    std::printf("%-50s %8d     (%s)\n", "  rows selected on the left", found, labels.c_str());
    std::printf("%-50s %8.3f s   suchen/engine = %.2f  (goal <= 2)\n", "right \"suchen\": open all, select, labels",
                Median(findRight), Median(findRight) / e);
    std::printf("%-50s %8d     (%s)\n", "  rows selected on the right", foundRight, labelsRight.c_str());
    std::printf("%-50s %8.1f MB  (goal < 250 MB; resident after it %.1f MB)\n",
                "  peak resident size up to the first suchen", hwmFind / 1024.0, rssFind / 1024.0);
    std::printf("%-50s %8.1f ms  (goal < 200 ms; %.1f ms until painted; %d row pairs)\n",
                "one folder of 10,000 files opened in both trees", Median(big) * 1000, Median(bigPaint) * 1000, bigRows);
    std::printf("%-50s %8.1f ms\n", "  engine alone on that folder pair", Median(flatEngine) * 1000);
    std::printf("%-50s %8.3f s   (%zu row pairs; first %.3f s)\n", "every file different: open every folder pair",
                Median(all), allRows, allFirst);
    std::printf("%-50s %8.3f s   trees/engine = %.2f\n", "  engine alone on that pair", Median(allEngine),
                Median(all) / Median(allEngine));
    std::printf("%-50s %8.1f MB  (peak %.1f MB; goal < 500 MB at 1M)\n", "  resident size with those trees fully open", rssAll / 1024.0,
                hwmAll / 1024.0);
    std::printf("%-50s %8.3f s   suchen/engine = %.2f  (goal <= 1.5; %d rows selected; peak %.1f MB)\n",
                "  left \"suchen\" on that pair", Median(allFind), Median(allFind) / Median(allEngine), allFound,
                hwmAllFind / 1024.0);
    std::printf("%-50s %8.3f s   (goal < 1 s; %d rows were selected)\n", "  refresh after that suchen", Median(allRefresh),
                allFound);
    std::printf("%-50s %8.1f MB  (window and trees %.1f MB)\n", "resident size, both trees fully open", rssOpen / 1024.0,
                (rssOpen - rssStart) / 1024.0);
    std::printf("%-50s %8.1f MB  (goal < 250 MB)\n", "peak resident size, first full opening", hwmOpen / 1024.0);
    std::printf("%-50s %8.1f MB\n", "peak resident size of the whole run", StatusKb("VmHWM") / 1024.0);

    window.reset();
    std::error_code ec;
    fs::remove_all(tmp, ec);
    return 0;
}
