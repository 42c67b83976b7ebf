// A view for one part of a longer operation (a batch of a list, a phase of a run): the part
// counts from zero to its own end, the whole view shows where the whole is. Start and end stay
// the whole operation's.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "fileops/ProgressView.h"

class TProgressPart : public TProgressView {
public:
    // The whole's figures before the part begins and at its end. Without showPaths the part's
    // paths are not passed on (a view that counts a file at each path).
    TProgressPart(TProgressView& whole, std::size_t filesBefore, std::size_t filesTotal, std::uint64_t workBefore,
                  std::uint64_t workTotal, bool showPaths = true)
        : whole_(whole), filesBefore_(filesBefore), filesTotal_(filesTotal), workBefore_(workBefore),
          workTotal_(workTotal), showPaths_(showPaths)
    {
    }

    void ShowPath(const std::string& path) override
    {
        if (showPaths_)
            whole_.ShowPath(path);
    }
    void ProcessEvents() override { whole_.ProcessEvents(); }
    void ShowFigures(std::size_t filesDone, std::size_t, std::uint64_t workDone, std::uint64_t) override
    {
        whole_.ShowFigures(filesBefore_ + filesDone, filesTotal_, workBefore_ + workDone, workTotal_);
    }

private:
    TProgressView& whole_;
    std::size_t filesBefore_, filesTotal_;
    std::uint64_t workBefore_, workTotal_;
    bool showPaths_;
};

// A view that passes on only the toolkit's events: a phase that shows no figures of its own.
class TEventsOnly : public TProgressView {
public:
    explicit TEventsOnly(TProgressView& whole) : whole_(whole) {}
    void ProcessEvents() override { whole_.ProcessEvents(); }

private:
    TProgressView& whole_;
};
