// A progress view for tests: records what a file routine asked of it and can act at a chosen
// moment (cancel while a file is shown, change the disk between files).
#pragma once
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
    void EndOperation() override { calls.push_back("end"); }

    std::vector<std::string> calls;
    int events = 0;
    std::function<void(const std::string&)> onPath;
    std::function<void()> onEvents;
};
