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
    std::string choice = {}; // of a question with a check box: its label
    bool offered = false;    // and whether it came ticked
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

    int QuestionWithChoice(const std::string& caption, const std::string& text, int defaultAnswer,
                           const std::string& choice, bool& chosen) override
    {
        const bool offered = chosen;
        if (!choices.empty()) {
            chosen = choices.front();
            choices.pop_front();
        }
        const int answer = Question(caption, text, defaultAnswer);
        shown.back().choice = choice;
        shown.back().offered = offered;
        return answer;
    }

    std::vector<RecordedBox> shown;
    std::deque<int> answers;
    // The check boxes' states as the boxes close, in turn; as offered where none is left.
    std::deque<bool> choices;

private:
    MessageBoxes* previous_;
};
