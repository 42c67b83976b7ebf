// The figures of a running file operation, as the progress dialog shows them beneath the path
// and a command line prints them: "Datei 1.204 von 2.237 · 310 von 548 MB · 45 MB/s · noch etwa
// 2 Minuten". Toolkit-free; times are passed in, in seconds, so that any clock will do.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "compare/EntryTexts.h"

// The time left in words, coarse enough not to flicker: "noch etwa 45 Sekunden" (in steps of
// five), "noch etwa 2 Minuten", "noch etwa 3 Stunden".
std::string TimeLeftText(double seconds);

// What the progress view shows while the copied data is flushed onto the medium.
std::string FlushText();
// What it shows from a Cancel until the routine has returned.
std::string StoppingText();

class ProgressFigures {
public:
    // Seconds of data before a rate and a time left are shown.
    static constexpr double kSettleSeconds = 3.0;

    // Forgets what was recorded; the operation starts at `now`.
    void Start(double now);
    // How far the list is at `now` (TProgressView::ShowFigures). A list whose work equals its
    // files is counted by files (a deletion); any other by bytes, each file weighing
    // kCopyWorkPerFile on top of its size (a copy).
    void Update(std::size_t filesDone, std::size_t filesTotal, std::uint64_t workDone,
                std::uint64_t workTotal, double now);

    // The part of the work done, 0 to 1.
    double Fraction() const;
    // The smoothed work per second; 0 until kSettleSeconds of data are in.
    double WorkRate() const { return settled_ ? workRate_ : 0; }
    // The line of figures, numbers grouped by `seps`; empty before the first Update.
    std::string Text(const LocaleSeparators& seps) const;

private:
    bool ByBytes() const { return workTotal_ != filesTotal_; }
    std::uint64_t Bytes(std::uint64_t work, std::size_t files) const;

    std::size_t filesDone_ = 0, filesTotal_ = 0;
    std::uint64_t workDone_ = 0, workTotal_ = 0;
    bool updated_ = false;
    double start_ = 0;
    // How far the work was at moments of the last seconds, oldest first; the rates are taken
    // between the first and the last.
    struct Sample {
        double time;
        std::uint64_t work, bytes;
    };
    std::deque<Sample> samples_;
    double workRate_ = 0, byteRate_ = 0;
    bool settled_ = false;
};
