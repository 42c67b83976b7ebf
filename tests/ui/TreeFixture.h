// The main window over a profile file that names temporary folders, for the tests of the
// trees and of profile activation.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtkmm/main.h>

#include "RecordingBoxes.h"
#include "TempDir.h"
#include "UiWait.h"
#include "app/qelmainfrm.h"
#include "settings/KonfigDir.h"
#include "settings/OptionClass.h"

namespace treetest {

namespace fs = std::filesystem;

// Two moments far enough apart for any tolerance.
constexpr time_t kOld = 1'500'000'000;
constexpr time_t kNew = 1'600'000'000;

inline void Flush()
{
    while (Gtk::Main::events_pending())
        Gtk::Main::iteration(false);
}

inline std::string KonfigFolder()
{
    return KonfigDir(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"), ApplicationName()) + "/";
}

struct Profile {
    std::string name, left, right, filter = ".*";
};

// The profile file as the program writes it (names and paths without XML specials).
inline void WriteProfiles(const std::vector<Profile>& profiles)
{
    fs::create_directories(KonfigFolder());
    std::ofstream out(KonfigFolder() + "qel_Profile.xml");
    out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<profiles>\n";
    for (const Profile& p : profiles)
        out << "  <profil id=\"" << p.name << "\">\n    <pfadLinks>" << p.left
            << "</pfadLinks>\n    <pfadrechts>" << p.right << "</pfadrechts>\n    <filter>'"
            << p.filter << "'</filter>\n  </profil>\n";
    out << "</profiles>\n";
}

inline void WriteStoredProfileIndex(int index)
{
    fs::create_directories(KonfigFolder());
    std::ofstream(KonfigFolder() + "Kelvaron.xml")
        << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<CONFIG>\n  <MainForm aktuellesProfil=\""
        << index << "\"/>\n</CONFIG>\n";
}

// The names of the children of parent (the top level for nullptr); a placeholder reads "-".
inline std::vector<std::string> Names(const TTreeView& tree, const TddNode* parent = nullptr)
{
    std::vector<std::string> names;
    for (const TddNode* n : tree.Children(parent))
        names.emplace_back(n->Name().empty() ? "-" : n->Name());
    return names;
}

inline TddNode* Find(const TTreeView& tree, const std::string& name, const TddNode* parent = nullptr)
{
    for (TddNode* n : tree.Children(parent))
        if (n->Name() == name)
            return n;
    return nullptr;
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* file : {"Kelvaron.xml", "qel_Profile.xml", "Spiegeln.xml", "Sicherungen.xml", "Zeitplan.xml",
                                 "Auslassen.xml"})
            fs::remove(KonfigFolder() + file);
    }
    void TearDown() override
    {
        window_.reset();
        for (const char* file : {"Kelvaron.xml", "qel_Profile.xml", "Spiegeln.xml", "Sicherungen.xml", "Zeitplan.xml",
                                 "Auslassen.xml"})
            fs::remove(KonfigFolder() + file);
    }

    // Creates and shows the window, which loads the profiles and activates the stored one (or
    // the one named, as --profile NAME does).
    TqelMain& Open(const std::string& startProfile = {})
    {
        window_ = std::make_unique<TqelMain>();
        window_->StartProfile = startProfile;
        window_->show();
        EXPECT_TRUE(WaitFor([&] { return window_->get_mapped() && window_->trv_Links.get_realized(); }));
        Flush();
        return *window_;
    }

    // One profile over dir_/left and dir_/right, opened.
    TqelMain& OpenPair(const std::string& filter = ".*")
    {
        WriteProfiles({{"Paar", dir_ / "left", dir_ / "right", filter}});
        return Open();
    }

    TempDir dir_;
    RecordingBoxes boxes_;
    std::unique_ptr<TqelMain> window_;
};

} // namespace treetest
