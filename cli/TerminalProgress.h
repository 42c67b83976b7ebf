// The copy's progress for a terminal: one line on stderr, rewritten in place, with the files
// and bytes done, the rate and the time left. Also prints each copied file's line on stdout
// when asked to.
#pragma once
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "fileops/ProgressView.h"

class TTerminalProgress : public TProgressView {
public:
    // sizes and lines are those of the copy list, in its order; showLine: the progress line
    // (stderr is a terminal), printCopied: each file's line once it is copied.
    TTerminalProgress(const std::vector<std::int64_t>& sizes, const std::vector<std::string>& lines,
                      bool showLine, bool printCopied);

    void StartOperation(const std::string& funktionText) override;
    void ShowPath(const std::string& path) override;
    void EndOperation() override;

    // The list ran to its end, or stopped after a cancel: the file begun last is complete too.
    // (After a failure it is not, and this is not called.)
    void Finish();

    // Files copied completely so far.
    std::size_t FilesDone() const { return done_; }

private:
    void Draw(bool force);
    void CompleteStarted();

    using Clock = std::chrono::steady_clock;
    const std::vector<std::int64_t>& sizes_;
    const std::vector<std::string>& lines_;
    bool showLine_;
    bool printCopied_;
    std::size_t started_ = 0; // files begun
    std::size_t done_ = 0;
    std::uint64_t bytesDone_ = 0;
    std::uint64_t bytesTotal_ = 0;
    Clock::time_point start_;
    Clock::time_point lastDraw_;
    bool drawn_ = false;
};

// The figures of the progress line: "12 von 40 Dateien, 3,5 von 9,0 MB, 1,2 MB/s, noch 0:05".
std::string ProgressLineText(std::size_t filesDone, std::size_t filesTotal, std::uint64_t bytesDone,
                             std::uint64_t bytesTotal, double seconds);
