// The copy as the user runs it: 100,000 new files of 4 KiB (100 folders of 1,000) copied by
// CopyFileList through the real progress dialog on a display, beside the routine with no view
// and `cp -R --preserve=timestamps` + `sync -f` on the target, turn by turn in one run.
// Usage (needs a display, e.g. under xvfb-run):
//   kelvaron_bench_copy_dialog [folder] [runs]   (default /tmp/kelvaron-bench-dialog, 3 runs)
// The folder is created, filled and removed again at the end.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtkmm/main.h>

#include "BenchUtil.h"
#include "fileops/dlgProgress.h"
#include "settings/OptionClass.h"

namespace fs = std::filesystem;
using bench::Clock;
using bench::Run;

namespace {

constexpr int kFolders = 100;
constexpr int kPerFolder = 1000;
constexpr size_t kSize = 4096;

void Fill(const std::string& from)
{
    std::string block(kSize, '\0');
    for (int d = 0; d < kFolders; ++d) {
        const std::string folder = from + "/d" + std::to_string(d);
        fs::create_directories(folder);
        for (int f = 0; f < kPerFolder; ++f) {
            for (size_t i = 0; i < kSize; ++i)
                block[i] = char((i * 2654435761u + unsigned(d * kPerFolder + f)) >> 13);
            const std::string path = folder + "/f" + std::to_string(f) + ".bin";
            const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd < 0 || write(fd, block.data(), kSize) != ssize_t(kSize) || close(fd) != 0) {
                std::perror(path.c_str());
                std::exit(1);
            }
        }
    }
}

// The real dialog, with the time its events take counted.
class TimedDialog : public TProgressDialog {
public:
    void ProcessEvents() override
    {
        const auto a = Clock::now();
        TProgressDialog::ProcessEvents();
        inEvents += bench::Seconds(a, Clock::now());
    }
    void RunBlocking(const std::string& text, const std::function<void()>& work) override
    {
        const auto a = Clock::now();
        TProgressDialog::RunBlocking(text, work);
        inBlocking += bench::Seconds(a, Clock::now());
    }
    void StartOperation(const std::string& text) override
    {
        const auto a = Clock::now();
        TProgressDialog::StartOperation(text);
        inStart += bench::Seconds(a, Clock::now());
    }
    double inEvents = 0;
    double inBlocking = 0; // waiting for flushes
    double inStart = 0;    // showing the dialog
};

void Flush()
{
    while (Gtk::Main::events_pending())
        Gtk::Main::iteration(false);
}

} // namespace

int main(int argc, char** argv)
{
    const std::string base = argc > 1 ? argv[1] : "/tmp/kelvaron-bench-dialog";
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    Gtk::Main kit(argc, argv);
    TOptionClass options;
    Options = &options;

    const std::string from = base + "/from", target = base + "/t";
    fs::remove_all(base);
    Fill(from);
    Run("sync -f '" + base + "'");
    // The lists as the copy command builds them: the same relative path on the other side,
    // and the sizes that its check before the copy looked up (not timed here).
    std::vector<std::string> sources, targets;
    std::vector<std::uint64_t> sizes;
    for (const auto& e : fs::recursive_directory_iterator(from))
        if (e.is_regular_file()) {
            sources.push_back(e.path().string());
            targets.push_back(target + e.path().string().substr(from.size()));
            sizes.push_back(e.file_size());
        }
    const double files = double(sources.size());

    TimedDialog dialog;
    TProgressView quiet;
    CancelToken cancel;
    ErrorBoxMessages boxes;
    std::vector<double> viaDialog, alone, cp, cpuDialog, cpuAlone, events, blocking, starting;
    const auto fresh = [&] {
        fs::remove_all(target);
        fs::create_directories(target);
        Run("sync -f '" + base + "'");
        Flush();
    };
    const auto runDialog = [&] {
        fresh();
        const auto a = Clock::now();
        const double cpu = bench::ProcessCpu();
        dialog.inEvents = dialog.inBlocking = dialog.inStart = 0;
        CopyFileList(sources, targets, OperationContext{ProgressCancelled, dialog, boxes, {}}, sizes);
        Flush(); // what is left to paint belongs to the copy
        viaDialog.push_back(bench::Seconds(a, Clock::now()));
        cpuDialog.push_back(bench::ProcessCpu() - cpu);
        events.push_back(dialog.inEvents);
        blocking.push_back(dialog.inBlocking);
        starting.push_back(dialog.inStart);
    };
    const auto runAlone = [&] {
        fresh();
        const auto a = Clock::now();
        const double cpu = bench::ProcessCpu();
        CopyFileList(sources, targets, OperationContext{cancel, quiet, boxes, {}}, sizes);
        alone.push_back(bench::Seconds(a, Clock::now()));
        cpuAlone.push_back(bench::ProcessCpu() - cpu);
    };
    const auto runCp = [&] {
        fresh();
        const auto a = Clock::now();
        Run("cp -R --preserve=timestamps '" + from + "'/. '" + target + "' && sync -f '" + target + "'");
        cp.push_back(bench::Seconds(a, Clock::now()));
    };
    // Turn by turn, each one first in every third round: what the file system still does
    // after the one before falls on all alike.
    const std::function<void()> turns[] = {runDialog, runAlone, runCp};
    for (int r = 0; r < runs; ++r)
        for (int t = 0; t < 3; ++t)
            turns[(r + t) % 3]();
    const double d = bench::Median(viaDialog), q = bench::Median(alone), c = bench::Median(cp);
    std::printf("median of %d runs; ratio = cp time / our time (>= 0.9 is the goal through the dialog)\n", runs);
    std::printf("%-44s %8.3f s %9.0f files/s | ratio %.2f | processor %.3f s | in its events %.3f s | "
                "waiting for flushes %.3f s | showing it %.3f s\n",
                "100,000 × 4 KiB through the progress dialog", d, files / d, c / d, bench::Median(cpuDialog),
                bench::Median(events), bench::Median(blocking), bench::Median(starting));
    std::printf("%-44s %8.3f s %9.0f files/s | ratio %.2f | processor %.3f s\n", "100,000 × 4 KiB, routine alone",
                q, files / q, c / q, bench::Median(cpuAlone));
    std::printf("%-44s %8.3f s %9.0f files/s\n", "cp -R --preserve=timestamps + sync -f", c, files / c);

    fs::remove_all(base);
    Options = nullptr;
    return 0;
}
