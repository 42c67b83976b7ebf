// A progress view for tests: records what a file routine asked of it and can act at a chosen
// moment (cancel while a file is shown, change the disk between files).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fileops/ProgressView.h"

class RecordingView : public TProgressView {
public:
    void StartOperation(const std::string& f) override { calls.push_back("start " + f); }
    void ShowPath(const std::string& p) override
    {
        calls.push_back("path " + p);
        if (onPath)
            onPath(p);
    }
    void ProcessEvents() override
    {
        ++events;
        if (onEvents)
            onEvents();
    }
    void ShowFigures(std::size_t filesDone, std::size_t filesTotal, std::uint64_t workDone,
                     std::uint64_t workTotal) override
    {
        figures.push_back({filesDone, filesTotal, workDone, workTotal});
    }
    void RunBlocking(const std::string& text, const std::function<void()>& work) override
    {
        blocking.push_back(text);
        if (beforeBlocking)
            beforeBlocking();
        work();
        if (afterBlocking)
            afterBlocking();
    }
    void EndOperation() override { calls.push_back("end"); }

    std::vector<std::string> calls;
    // filesDone, filesTotal, workDone, workTotal of each ShowFigures.
    std::vector<std::vector<std::uint64_t>> figures;
    // The text of each RunBlocking, and what to do before and after its work runs.
    std::vector<std::string> blocking;
    std::function<void()> beforeBlocking, afterBlocking;
    int events = 0;
    std::function<void(const std::string&)> onPath;
    std::function<void()> onEvents;
};
