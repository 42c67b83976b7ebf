// What the user reads about a running or failed file operation: the figures beneath the path
// and the text of the error box.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "fileops/FileOpErrorText.h"
#include "fileops/ProgressFigures.h"
#include "fileops/ProgressView.h"

namespace {

LocaleSeparators Dots()
{
    LocaleSeparators s;
    s.Thousands = ".";
    return s;
}

// A copy of `files` files of `bytesEach` bytes, one file every `secondsEach` seconds, as the copy
// routine reports it: after each file.
struct SteadyCopy {
    std::size_t files;
    std::uint64_t bytesEach;
    double secondsEach;
    ProgressFigures figures;

    void Start() { figures.Start(100.0); }
    void Done(std::size_t n, double extraSeconds = 0)
    {
        figures.Update(n, files, n * (bytesEach + kCopyWorkPerFile), files * (bytesEach + kCopyWorkPerFile),
                       100.0 + double(n) * secondsEach + extraSeconds);
    }
};

} // namespace

TEST(ProgressFigures, CopyShowsFilesAndMegabytesAtOnceAndRateAndTimeLeftOnceSettled)
{
    // 2,237 files of 245,000 bytes, 184 files a second: 45 MB/s, 548 MB in all.
    SteadyCopy copy{2237, 245000, 1.0 / 184, {}};
    copy.Start();
    EXPECT_EQ(copy.figures.Text(Dots()), "");

    copy.Done(0);
    EXPECT_EQ(copy.figures.Text(Dots()), "Datei 1 von 2.237 · 0 von 548 MB");
    EXPECT_DOUBLE_EQ(copy.figures.Fraction(), 0.0);

    // Two seconds of data: still no rate, the file worked on is one past those done.
    for (std::size_t n = 1; n <= 368; ++n)
        copy.Done(n);
    EXPECT_EQ(copy.figures.Text(Dots()), "Datei 369 von 2.237 · 90 von 548 MB");
    EXPECT_EQ(copy.figures.WorkRate(), 0);

    for (std::size_t n = 369; n <= 1203; ++n)
        copy.Done(n);
    EXPECT_EQ(copy.figures.Text(Dots()), "Datei 1.204 von 2.237 · 295 von 548 MB · 45 MB/s · noch etwa 10 Sekunden");
    EXPECT_NEAR(copy.figures.Fraction(), 1203.0 / 2237, 1e-9);

    // One file that takes two seconds (a slow spot on the medium) moves the rate, it does not
    // halve it.
    const double steady = copy.figures.WorkRate();
    copy.Done(1204, 2.0);
    copy.Done(1205, 2.0);
    EXPECT_LT(copy.figures.WorkRate(), 0.95 * steady);
    EXPECT_GT(copy.figures.WorkRate(), 0.75 * steady);

    // Done: everything counted, nothing left to wait for.
    for (std::size_t n = 1206; n <= 2237; ++n)
        copy.Done(n, 2.0);
    const std::string done = copy.figures.Text(Dots());
    EXPECT_EQ(done.rfind("Datei 2.237 von 2.237 · 548 von 548 MB · ", 0), 0u) << done;
    EXPECT_EQ(done.find("noch"), std::string::npos) << done;
    EXPECT_DOUBLE_EQ(copy.figures.Fraction(), 1.0);
}

TEST(ProgressFigures, WithinALargeFileTheTimeLeftHoldsThroughAStallOfTheMedium)
{
    // One file of 1.2 GB at 10 MB/s, its bytes reported every tenth of a second as written;
    // after 30 seconds the medium stalls for 4 seconds (a write cache being emptied).
    const std::uint64_t total = 1200000000;
    ProgressFigures figures;
    figures.Start(0);
    std::uint64_t bytes = 0;
    for (int tenth = 1; tenth <= 300; ++tenth) {
        bytes = std::uint64_t(tenth) * 1000000;
        figures.Update(0, 1, bytes, total + kCopyWorkPerFile, tenth / 10.0);
    }
    const std::string before = figures.Text(Dots());
    EXPECT_EQ(before, "Datei 1 von 1 · 300 von 1.200 MB · 10 MB/s · noch etwa 2 Minuten");
    for (int tenth = 301; tenth <= 340; ++tenth) {
        figures.Update(0, 1, bytes, total + kCopyWorkPerFile, tenth / 10.0);
        const std::string now = figures.Text(Dots());
        EXPECT_EQ(now.substr(now.rfind(" · ")), " · noch etwa 2 Minuten") << tenth / 10.0 << " s: " << now;
    }
}

TEST(ProgressFigures, SmallCopiesCountKilobytesAndDeletionsCountFilesOnly)
{
    ProgressFigures small;
    small.Start(0);
    small.Update(1, 3, 1500 + kCopyWorkPerFile, 4500 + 3 * kCopyWorkPerFile, 0.1);
    EXPECT_EQ(small.Text(Dots()), "Datei 2 von 3 · 2 von 5 KB");

    ProgressFigures deletion;
    deletion.Start(0);
    for (std::size_t n = 0; n <= 400; ++n)
        deletion.Update(n, 12000, n, 12000, double(n) / 100);
    EXPECT_EQ(deletion.Text(Dots()), "Datei 401 von 12.000 · noch etwa 2 Minuten");
    EXPECT_NEAR(deletion.Fraction(), 400.0 / 12000, 1e-9);

    // An empty list is done as soon as it is reported.
    ProgressFigures empty;
    empty.Start(0);
    EXPECT_DOUBLE_EQ(empty.Fraction(), 0.0);
    empty.Update(0, 0, 0, 0, 0);
    EXPECT_DOUBLE_EQ(empty.Fraction(), 1.0);
    EXPECT_EQ(empty.Text(Dots()), "Datei 0 von 0");
}

TEST(ProgressFigures, TimeLeftIsCoarse)
{
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {0.2, "noch etwa 5 Sekunden"},   {41, "noch etwa 45 Sekunden"}, {56, "noch etwa 1 Minute"},
        {89, "noch etwa 1 Minute"},      {91, "noch etwa 2 Minuten"},   {89 * 60, "noch etwa 89 Minuten"},
        {90 * 60, "noch etwa 2 Stunden"}, {10 * 3600, "noch etwa 10 Stunden"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TimeLeftText(c.seconds), c.text) << c.seconds;
}

TEST(FileOpErrorText, HeadingPathReasonAndHowFarTheListGot)
{
    const char* const previous = std::setlocale(LC_NUMERIC, nullptr);
    const std::string restore = previous ? previous : "C";
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        GTEST_SKIP() << "the locale de_DE.UTF-8 is not installed";

    const struct {
        const char* heading;
        const char* reason;
        std::size_t done, total;
        FileOpKind kind;
        std::string text;
    } cases[] = {
        {"Fehler beim Kopieren von", "Auf dem Gerät ist kein Speicherplatz mehr verfügbar", 312, 2237,
         FileOpKind::Copy,
         "Fehler beim Kopieren von\n/L/a b.txt\nAuf dem Gerät ist kein Speicherplatz mehr verfügbar\n"
         "312 von 2.237 Dateien kopiert; die übrigen 1.925 nicht."},
        {"Fehler beim Löschen von", "Permission denied", 0, 5, FileOpKind::Delete,
         "Fehler beim Löschen von\n/L/a b.txt\nPermission denied\n0 von 5 Dateien gelöscht; die übrigen 5 nicht."},
        // Nothing to count for a list of one, nor where no list ran; no empty reason line.
        {"Fehler beim Kopieren von", "Input/output error", 0, 1, FileOpKind::Copy,
         "Fehler beim Kopieren von\n/L/a b.txt\nInput/output error"},
        {"Fehler beim Kopieren von", "", 0, 0, FileOpKind::Copy, "Fehler beim Kopieren von\n/L/a b.txt"},
    };
    for (const auto& c : cases) {
        FileOpError e(c.heading, "/L/a b.txt", c.reason);
        e.Done = c.done;
        e.Total = c.total;
        EXPECT_EQ(FileOpErrorText(e, c.kind), c.text);
    }
    std::setlocale(LC_NUMERIC, restore.c_str());
}
