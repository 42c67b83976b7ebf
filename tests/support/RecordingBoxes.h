// Message boxes for tests: records every box and answers questions from a queue
// (No when the queue is empty). Installs itself for its lifetime.
#pragma once
#include <deque>
#include <string>
#include <vector>

#include "platform/MessageBoxes.h"

struct RecordedBox {
    bool question;
    std::string caption;
    std::string text;
    int defaultAnswer = 0; // of a question: mrYes or mrNo
};

class RecordingBoxes : public MessageBoxes {
public:
    RecordingBoxes() { previous_ = SetMessageBoxes(this); }
    ~RecordingBoxes() override { SetMessageBoxes(previous_); }

    void Error(const std::string& caption, const std::string& text) override
    {
        shown.push_back({false, caption, text});
    }
    void Info(const std::string& caption, const std::string& text) override
    {
        shown.push_back({false, caption, text});
    }
    int Question(const std::string& caption, const std::string& text, int defaultAnswer = mrYes) override
    {
        shown.push_back({true, caption, text, defaultAnswer});
        if (answers.empty())
            return mrNo;
        int a = answers.front();
        answers.pop_front();
        return a;
    }

    std::vector<RecordedBox> shown;
    std::deque<int> answers;

private:
    MessageBoxes* previous_;
};
