/*
 * Keeps one process-wide pointer to the current implementation, looked up anew on each call, with
 * a stderr version standing in while it is null.
 */
#include "platform/MessageBoxes.h"

#include <iostream>

namespace {

class StderrBoxes : public MessageBoxes {
public:
    void Error(const std::string& caption, const std::string& text) override
    {
        std::cerr << caption << ": " << text << '\n';
    }
    void Info(const std::string& caption, const std::string& text) override
    {
        std::cerr << caption << ": " << text << '\n';
    }
    int Question(const std::string& caption, const std::string& text, int defaultAnswer = mrYes) override
    {
        // defaultAnswer is ignored: with nobody to ask, even a preset mrYes is refused.
        std::cerr << caption << ": " << text << " -> No\n";
        return mrNo;
    }
};

StderrBoxes fallbackBoxes;
MessageBoxes* installed = nullptr;

} // namespace

MessageBoxes& CurrentMessageBoxes()
{
    return installed ? *installed : fallbackBoxes;
}

// Passing the returned pointer back in later restores the earlier state, the fallback included.
MessageBoxes* SetMessageBoxes(MessageBoxes* boxes)
{
    MessageBoxes* previous = installed;
    installed = boxes;
    return previous;
}
