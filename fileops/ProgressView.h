// What the copy and delete routines need from the window that shows their progress: the
// operation's name, the path being worked on, the toolkit's pending events between files, and
// a Cancel that sets the window's cancel token (fileops/OperationContext.h). The progress dialog implements it; a routine run
// without a window (tests, benchmarks) uses this base, which shows nothing.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

// The fixed cost of one copied file in the copy's work, on top of its size: it lets a list of
// many small files move the bar too, and lets the view tell the bytes from the work.
constexpr std::uint64_t kCopyWorkPerFile = 64 * 1024;

// The procedure the progress view calls when the user cancels.
using TProgressReturnCancel = void (*)(bool retValue);

class TProgressView {
public:
    virtual ~TProgressView() = default;
    // Names the running operation, routes the view's Cancel to the window's token and shows it.
    virtual void StartOperation(const std::string& funktionText) {}
    // The full path of the file that is worked on next.
    virtual void ShowPath(const std::string& path) {}
    // Lets the toolkit handle what is pending: repaint, Cancel, the channel's timer.
    virtual void ProcessEvents() {}
    // How far the list is: files done of all, and the work done of all (for a copy the bytes,
    // each file weighted with kCopyWorkPerFile on top of its size; for a deletion the files).
    virtual void ShowFigures(std::size_t filesDone, std::size_t filesTotal, std::uint64_t workDone,
                             std::uint64_t workTotal) {}
    // Runs `work`, which may block for long (the closing flush onto a slow medium), while the
    // view stays alive; Cancel is not offered meanwhile. The base simply runs it.
    virtual void RunBlocking(const std::string& funktionText, const std::function<void()>& work) { work(); }
    // Hides the view when the operation ends: done, failed or cancelled. After a Cancel the
    // view stays up until then, saying that the run is stopping, since the routine may still
    // be writing to the medium.
    virtual void EndOperation() {}
};
