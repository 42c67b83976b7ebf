// Under a German locale the toolkit's own texts speak German beside the program's: the
// process is set up as the program start does it (translation first, then the toolkit).
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>
#include <vector>

#include <glibmm/main.h>
#include <gtkmm/label.h>
#include <gtkmm/main.h>
#include <gtkmm/messagedialog.h>
#include <gtkmm/stock.h>

#include "TestEnv.h"
#include "app/GtkMessageBoxes.h"
#include "app/Translation.h"

namespace {

// Set in main before the tests run; without the locale the toolkit has no German to show and the
// test is skipped.
bool germanLocale = false;

// Walks the widget tree depth first; get_label keeps the mnemonic underscore, hence "_Ja" in the
// expected texts.
void CollectLabels(Gtk::Widget& widget, std::vector<std::string>& labels)
{
    if (auto* label = dynamic_cast<Gtk::Label*>(&widget))
        labels.push_back(label->get_label());
    if (auto* container = dynamic_cast<Gtk::Container*>(&widget))
        for (Gtk::Widget* child : container->get_children())
            CollectLabels(*child, labels);
}

TEST(ToolkitLanguage, QuestionBoxAndStockButtonsReadGerman)
{
    if (!germanLocale)
        GTEST_SKIP() << "the locale de_DE.UTF-8 is not installed (scripts/install-deps generates it)";

    std::vector<std::string> buttons;
    // Question blocks until the box is answered, so this timer, firing every 20 ms while it waits,
    // reads the buttons and answers No.
    sigc::connection timer = Glib::signal_timeout().connect([&buttons] {
        for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
            auto* box = dynamic_cast<Gtk::MessageDialog*>(w);
            if (!box || !box->get_visible())
                continue;
            CollectLabels(*box->get_action_area(), buttons);
            box->response(Gtk::RESPONSE_NO);
        }
        return true;
    }, 20);
    GtkMessageBoxes boxes;
    EXPECT_EQ(boxes.Question("Kelvaron", "Alle selektierten Dateien kopieren?"), mrNo);
    timer.disconnect();
    // An exact match, so the labels must have been gathered in a single tick; a second pass would
    // make four entries.
    EXPECT_EQ(buttons, (std::vector<std::string>{"_Ja", "_Nein"}));

    // The progress dialog's and the profile dialog's stock buttons.
    Gtk::StockItem item;
    ASSERT_TRUE(Gtk::Stock::lookup(Gtk::Stock::CANCEL, item));
    EXPECT_EQ(std::string(item.get_label()), "_Abbrechen");
}

} // namespace

int main(int argc, char** argv)
{
    testenv::Setup();
    ::testing::InitGoogleTest(&argc, argv);
    germanLocale = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    // The probe above switched the process locale; going back to "C" lets the set-up below start
    // as a fresh process does.
    std::setlocale(LC_ALL, "C");
    setenv("LANG", "de_DE.UTF-8", 1);
    // These outrank LANG when messages are looked up, so an inherited value would override the
    // German set above.
    for (const char* v : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"})
        unsetenv(v);
    SetupTranslation("", "");
    Gtk::Main kit(argc, argv);
    const int rc = RUN_ALL_TESTS();
    testenv::TearDown();
    return rc;
}
