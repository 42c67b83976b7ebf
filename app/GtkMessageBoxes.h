// Error and question boxes as modal GTK message dialogs.
#pragma once
#include "platform/MessageBoxes.h"

namespace Gtk { class Window; }

class GtkMessageBoxes : public MessageBoxes {
public:
    void Error(const std::string& caption, const std::string& text) override;
    void Info(const std::string& caption, const std::string& text) override;
    int Question(const std::string& caption, const std::string& text, int defaultAnswer = mrYes) override;
    int QuestionWithChoice(const std::string& caption, const std::string& text, int defaultAnswer,
                           const std::string& choice, bool& chosen) override;
    // Boxes are placed over this window when it is shown.
    void SetParent(Gtk::Window* parent) { parent_ = parent; }

private:
    Gtk::Window* parent_ = nullptr;
};
