// The copy's progress for a terminal: one line on stderr, rewritten in place, with the figures
// the progress dialog shows (files, bytes, rate, time left). Also prints each copied file's
// line on stdout when asked to.
#pragma once
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "fileops/ProgressFigures.h"
#include "fileops/ProgressView.h"

class TTerminalProgress : public TProgressView {
public:
    // sizes and lines are those of the copy list, in its order; showLine: the progress line
    // (stderr is a terminal), printCopied: each file's line once it is copied.
    TTerminalProgress(const std::vector<std::uint64_t>& sizes, const std::vector<std::string>& lines,
                      bool showLine, bool printCopied);

    void StartOperation(const std::string& funktionText) override;
    void ShowPath(const std::string& path) override;
    void ShowFigures(std::size_t filesDone, std::size_t filesTotal, std::uint64_t workDone,
                     std::uint64_t workTotal) override;
    void EndOperation() override;

    // The list ran to its end, or stopped after a cancel: the file begun last is complete too.
    // (After a failure it is not, and this is not called.)
    void Finish();

    // Files copied completely so far.
    std::size_t FilesDone() const { return done_; }

private:
    using Clock = std::chrono::steady_clock;
    double Now() const { return std::chrono::duration<double>(Clock::now() - start_).count(); }
    void CompleteStarted();
    void Draw(bool force);

    const std::vector<std::uint64_t>& sizes_;
    const std::vector<std::string>& lines_;
    bool showLine_;
    bool printCopied_;
    // Where the copy routine reports its own figures, they are used instead of the count
    // kept here from the files begun.
    bool routineFigures_ = false;
    std::size_t started_ = 0; // files begun
    std::size_t done_ = 0;
    std::uint64_t workDone_ = 0;
    std::uint64_t workTotal_ = 0;
    ProgressFigures figures_;
    Clock::time_point start_;
    Clock::time_point lastDraw_;
    bool drawn_ = false;
};
