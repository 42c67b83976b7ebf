#include "cli/TerminalProgress.h"

#include <cstdio>

#include "platform/Intl.h"
#include "platform/TextFormat.h"

namespace {

const char* const frm_progress = N_("%s von %s Dateien, %s von %s MB, %s MB/s, noch %s");

std::string Megabytes(double bytes)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", bytes / 1e6);
    return buf;
}

std::string Duration(double seconds)
{
    const long s = seconds < 0 ? 0 : static_cast<long>(seconds + 0.5);
    char buf[32];
    if (s >= 3600)
        std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(buf, sizeof buf, "%ld:%02ld", s / 60, s % 60);
    return buf;
}

} // namespace

std::string ProgressLineText(std::size_t filesDone, std::size_t filesTotal, std::uint64_t bytesDone,
                             std::uint64_t bytesTotal, double seconds)
{
    const double rate = seconds > 0 ? static_cast<double>(bytesDone) / seconds : 0;
    const std::string left = rate > 0 ? Duration(static_cast<double>(bytesTotal - bytesDone) / rate) : "?";
    return FillText(_(frm_progress), {std::to_string(filesDone), std::to_string(filesTotal),
                                      Megabytes(static_cast<double>(bytesDone)),
                                      Megabytes(static_cast<double>(bytesTotal)), Megabytes(rate), left});
}

TTerminalProgress::TTerminalProgress(const std::vector<std::int64_t>& sizes, const std::vector<std::string>& lines,
                                     bool showLine, bool printCopied)
    : sizes_(sizes), lines_(lines), showLine_(showLine), printCopied_(printCopied)
{
    for (const std::int64_t s : sizes_)
        bytesTotal_ += static_cast<std::uint64_t>(s);
}

void TTerminalProgress::StartOperation(const std::string&)
{
    start_ = Clock::now();
    Draw(true);
}

void TTerminalProgress::ShowPath(const std::string&)
{
    // A new file begins: the one before it is complete.
    CompleteStarted();
    ++started_;
    Draw(false);
}

void TTerminalProgress::CompleteStarted()
{
    if (started_ <= done_)
        return;
    if (printCopied_ && done_ < lines_.size()) {
        std::fputs(lines_[done_].c_str(), stdout);
        std::fputc('\n', stdout);
    }
    if (done_ < sizes_.size())
        bytesDone_ += static_cast<std::uint64_t>(sizes_[done_]);
    ++done_;
}

void TTerminalProgress::EndOperation()
{
    // The copy list also ends here when it fails; the line stays as it was, and the message
    // that follows begins on a line of its own.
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
    const double seconds = std::chrono::duration<double>(now - start_).count();
    // Back to the line's start, and clear what a longer line before left.
    std::fprintf(stderr, "\r%s\033[K",
                 ProgressLineText(done_, sizes_.size(), bytesDone_, bytesTotal_, seconds).c_str());
    std::fflush(stderr);
}
