// The program in English: the main window, a question box with the toolkit's buttons and the
// command line's help, read against the catalogue the build compiled beside the program. The
// process is set up as the program start does it, with the language of LANG or of "-l".
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gdk/gdkkeysyms.h>
#include <glibmm/main.h>
#include <gtkmm/label.h>
#include <gtkmm/main.h>
#include <gtkmm/messagedialog.h>
#include <gtkmm/stock.h>

#include "TestEnv.h"
#include "app/GtkMessageBoxes.h"
#include "app/Translation.h"
#include "app/qelmainfrm.h"
#include "platform/RoundedSize.h"
#include "settings/OptionClass.h"

namespace {

bool localeInstalled = false;
std::string languageOption;

void CollectLabels(Gtk::Widget& widget, std::vector<std::string>& labels)
{
    if (auto* label = dynamic_cast<Gtk::Label*>(&widget))
        labels.push_back(label->get_label());
    if (auto* container = dynamic_cast<Gtk::Container*>(&widget))
        for (Gtk::Widget* child : container->get_children())
            CollectLabels(*child, labels);
}

// The letters of the labels that carry one (Alt+letter), with their texts.
void CollectMnemonics(Gtk::Widget& widget, std::multimap<guint, std::string>& letters)
{
    if (auto* label = dynamic_cast<Gtk::Label*>(&widget)) {
        const guint key = label->get_mnemonic_keyval();
        if (key != GDK_VoidSymbol)
            letters.emplace(gdk_keyval_to_lower(key), label->get_label());
    }
    if (auto* container = dynamic_cast<Gtk::Container*>(&widget))
        for (Gtk::Widget* child : container->get_children())
            CollectMnemonics(*child, letters);
}

TEST(English, WindowQuestionBoxAndStockButtons)
{
    if (!localeInstalled)
        GTEST_SKIP() << "the locale of LANG is not installed (scripts/install-deps generates en_US.UTF-8 and de_DE.UTF-8)";

    TqelMain window;
    EXPECT_EQ(std::string(window.bbt_Beenden.Caption()), "Quit");
    EXPECT_EQ(std::string(window.cb_AllowOverwriteWP.get_label()), "overwrite _write-protected files");
    // A number in its English form.
    window.ShowSelection(0);
    EXPECT_EQ(std::string(window.lab_AnzLeft.get_text()), "Selected: 0 files");
    Options->anzDatLeft = 1;
    window.ShowSelection(0);
    EXPECT_EQ(std::string(window.lab_AnzLeft.get_text()), "Selected: 1 file");
    EXPECT_EQ(RoundedSizeText(72), "72 bytes");
    // The translation gives each control of the window a letter of its own.
    std::multimap<guint, std::string> letters;
    CollectMnemonics(window, letters);
    EXPECT_GE(letters.size(), 13u);
    for (auto it = letters.begin(); it != letters.end(); ++it)
        EXPECT_EQ(letters.count(it->first), 1u) << it->second;

    std::vector<std::string> texts, buttons;
    sigc::connection timer = Glib::signal_timeout().connect([&] {
        for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
            auto* box = dynamic_cast<Gtk::MessageDialog*>(w);
            if (!box || !box->get_visible())
                continue;
            CollectLabels(*box->get_vbox(), texts);
            CollectLabels(*box->get_action_area(), buttons);
            box->response(Gtk::RESPONSE_NO);
        }
        return true;
    }, 20);
    GtkMessageBoxes boxes;
    EXPECT_EQ(boxes.Question(Options->ProgShrtName(), Options->QuestLCopy()), mrNo);
    timer.disconnect();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Copy all selected files\nfrom left to right?"), texts.end())
        << ::testing::PrintToString(texts);
    EXPECT_EQ(buttons, (std::vector<std::string>{"_Yes", "_No"}));

    Gtk::StockItem item;
    ASSERT_TRUE(Gtk::Stock::lookup(Gtk::Stock::CANCEL, item));
    EXPECT_EQ(std::string(item.get_label()), "_Cancel");
}

// The program's own help, started as a user starts it; the catalogue beside it is found.
std::string Help(const std::vector<std::string>& env, const std::vector<std::string>& args)
{
    const std::string out = testenv::Root() + "/help.txt";
    const pid_t pid = fork();
    if (pid == 0) {
        for (const char* v : {"LANG", "LANGUAGE", "LC_ALL", "LC_MESSAGES"})
            unsetenv(v);
        for (const std::string& e : env)
            putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> argv{const_cast<char*>(KELVARON_BINARY)};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (!freopen(out.c_str(), "w", stdout))
            _exit(126);
        execv(KELVARON_BINARY, argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::ifstream in(out);
    std::string first;
    std::getline(in, first);
    return first;
}

TEST(English, HelpFollowsLangAndTheLanguageOption)
{
    if (!localeInstalled)
        GTEST_SKIP() << "the locale of LANG is not installed (scripts/install-deps generates en_US.UTF-8 and de_DE.UTF-8)";
    struct Case {
        std::vector<std::string> env;
        std::vector<std::string> args;
        const char* first;
    } cases[] = {
        {{"LANG=en_US.UTF-8"}, {"--help"}, "Usage:"},
        {{"LANG=de_DE.UTF-8"}, {"-l", "en", "--help"}, "Usage:"},
        {{"LANG=en_US.UTF-8"}, {"--lang=de", "--help"}, "Aufruf:"}, // no German catalogue: the ids
        {{"LANG=de_DE.UTF-8"}, {"--help"}, "Aufruf:"},
        {{"LANG=C.UTF-8"}, {"--help"}, "Aufruf:"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Help(c.env, c.args), c.first) << ::testing::PrintToString(c.env) << ::testing::PrintToString(c.args);
}

} // namespace

// Run as the program starts: "-l <lang>" on the command line, else LANG from the test's
// environment (ctest sets it).
int main(int argc, char** argv)
{
    testenv::Setup();
    ::testing::InitGoogleTest(&argc, argv);
    const std::string language = TakeLanguageOption(argc, argv);
    for (const char* v : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"})
        unsetenv(v);
    localeInstalled = std::setlocale(LC_ALL, "en_US.UTF-8") != nullptr &&
                      std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    std::setlocale(LC_ALL, "C");
    SetupTranslation(language, KELVARON_BUILD_DIR);
    Gtk::Main kit(argc, argv);
    const int rc = RUN_ALL_TESTS();
    testenv::TearDown();
    return rc;
}
