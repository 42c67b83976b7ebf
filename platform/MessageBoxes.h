// The one way core code talks to the user in a box. The UI installs a GTK implementation;
// tests install one that records every message and answers questions as told.
#pragma once
#include <string>

// Modal results of the dialogs and boxes.
enum : int { mrOK = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // Modal box with the error icon and one OK button.
    virtual void Error(const std::string& caption, const std::string& text) = 0;
    // Modal box with the information icon and one OK button: a result, not a failure.
    virtual void Info(const std::string& caption, const std::string& text) = 0;
    // Modal box with the question icon, Yes and No, the button for defaultAnswer (mrYes or
    // mrNo) taking Enter; returns mrYes or mrNo.
    virtual int Question(const std::string& caption, const std::string& text, int defaultAnswer = mrYes) = 0;
    // The question box with a check box `choice` under the text, ticked as `chosen` comes in;
    // `chosen` gets its state as the box closes. Where a box cannot show one, the plain
    // question, and `chosen` stays.
    virtual int QuestionWithChoice(const std::string& caption, const std::string& text, int defaultAnswer,
                                   const std::string& choice, bool& chosen)
    {
        return Question(caption, text, defaultAnswer);
    }
};

// The installed implementation; without one, messages go to stderr and questions are refused.
MessageBoxes& CurrentMessageBoxes();
// Installs boxes (nullptr restores the fallback); returns the previous one. Not owned.
MessageBoxes* SetMessageBoxes(MessageBoxes* boxes);
