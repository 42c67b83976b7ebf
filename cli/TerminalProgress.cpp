#include "cli/TerminalProgress.h"

#include <cstdio>

#include "compare/EntryTexts.h"

namespace {

// A copied file's work: its size and the fixed cost of a file, as the copy routine counts it.
std::uint64_t FileWork(std::uint64_t size)
{
    return size + kCopyWorkPerFile;
}

} // namespace

TTerminalProgress::TTerminalProgress(const std::vector<std::uint64_t>& sizes, const std::vector<std::string>& lines,
                                     bool showLine, bool printCopied)
    : sizes_(sizes), lines_(lines), showLine_(showLine), printCopied_(printCopied)
{
    for (const std::uint64_t s : sizes_)
        workTotal_ += FileWork(s);
}

void TTerminalProgress::StartOperation(const std::string&)
{
    start_ = Clock::now();
    figures_.Start(0);
}

void TTerminalProgress::ShowPath(const std::string&)
{
    // A new file begins: the one before it is complete.
    CompleteStarted();
    ++started_;
    if (!routineFigures_) {
        figures_.Update(done_, sizes_.size(), workDone_, workTotal_, Now());
        Draw(false);
    }
}

void TTerminalProgress::ShowFigures(std::size_t filesDone, std::size_t filesTotal, std::uint64_t workDone,
                                    std::uint64_t workTotal)
{
    routineFigures_ = true;
    figures_.Update(filesDone, filesTotal, workDone, workTotal, Now());
    Draw(false);
}

void TTerminalProgress::CompleteStarted()
{
    if (started_ <= done_)
        return;
    if (printCopied_ && done_ < lines_.size()) {
        // The progress line goes first, so that a terminal shows the file's line whole; it is
        // drawn again with the next figures.
        if (drawn_) {
            std::fputs("\r\033[K", stderr);
            std::fflush(stderr);
            drawn_ = false;
        }
        std::fputs(lines_[done_].c_str(), stdout);
        std::fputc('\n', stdout);
        if (showLine_)
            std::fflush(stdout);
    }
    if (done_ < sizes_.size())
        workDone_ += FileWork(sizes_[done_]);
    ++done_;
}

void TTerminalProgress::EndOperation()
{
    // The copy list also ends here when it fails; the line stays as it was, and what follows
    // begins on a line of its own.
    if (drawn_)
        std::fputc('\n', stderr);
    drawn_ = false;
    showLine_ = false;
}

void TTerminalProgress::Finish()
{
    CompleteStarted();
}

void TTerminalProgress::Draw(bool force)
{
    if (!showLine_)
        return;
    const Clock::time_point now = Clock::now();
    if (!force && drawn_ && now - lastDraw_ < std::chrono::milliseconds(200))
        return;
    lastDraw_ = now;
    drawn_ = true;
    // Back to the line's start, and clear what a longer line before left.
    std::fprintf(stderr, "\r%s\033[K", figures_.Text(LocaleSeparators::Current()).c_str());
    std::fflush(stderr);
}
