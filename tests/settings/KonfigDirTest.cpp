/*
 * Checks how the configuration folder is derived and created. KonfigDir works on strings alone, so
 * its table passes the environment values as arguments. MakeKonfigDir reads XDG_CONFIG_HOME and
 * touches the disk, so its tests point that variable at a temporary folder.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "TempDir.h"
#include "settings/KonfigDir.h"

namespace fs = std::filesystem;

TEST(KonfigDir, PathFromEnvironmentAndProgramName)
{
    struct Case { const char* xdg; const char* home; const char* app; const char* expected; };
    // A null pointer stands for an unset variable, and an empty XDG value counts as unset. The
    // replacement looks at the program name alone: "Kelvaron-neu" becomes "ovatek/Kelvaron", while
    // "/home/Kelvaron" is left whole.
    const Case cases[] = {
        {nullptr, "/home/anna", "Kelvaron", "/home/anna/.config/ovatek/Kelvaron"},
        {"", "/home/anna/", "Kelvaron", "/home/anna/.config/ovatek/Kelvaron"},
        {"/cfg", "/home/anna", "Kelvaron", "/cfg/ovatek/Kelvaron"},
        {"/cfg/", "/home/anna", "Kelvaron", "/cfg/ovatek/Kelvaron"},
        // The search for the short name is case-sensitive.
        {nullptr, "/home/anna", "kelvaron", "/home/anna/.config/kelvaron"},
        // A home or base folder named like the program does not cut the path.
        {nullptr, "/home/Kelvaron", "Kelvaron", "/home/Kelvaron/.config/ovatek/Kelvaron"},
        {nullptr, "/home/Kelvaron", "kelvaron", "/home/Kelvaron/.config/kelvaron"},
        {"/srv/Kelvaron/cfg", "/home/anna", "Kelvaron", "/srv/Kelvaron/cfg/ovatek/Kelvaron"},
        // Everything from the occurrence on is replaced.
        {nullptr, "/home/anna", "Kelvaron-neu", "/home/anna/.config/ovatek/Kelvaron"},
        {nullptr, nullptr, "Kelvaron", "/.config/ovatek/Kelvaron"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KonfigDir(c.xdg, c.home, c.app), c.expected)
            << (c.xdg ? c.xdg : "(unset)") << " | " << (c.home ? c.home : "(unset)") << " | " << c.app;
}

// The environment belongs to the whole process, so the variable is saved and put back around each
// test.
class KonfigDirEnv : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* x = std::getenv("XDG_CONFIG_HOME");
        saved_ = x ? x : "";
    }
    // A variable that was unset comes back as empty, which KonfigDir treats the same way.
    void TearDown() override { setenv("XDG_CONFIG_HOME", saved_.c_str(), 1); }

    TempDir tmp_;
    std::string saved_;
};

TEST_F(KonfigDirEnv, CreatesTheFolderWithItsParents)
{
    setenv("XDG_CONFIG_HOME", (tmp_ / "a/b").c_str(), 1);
    EXPECT_EQ(MakeKonfigDir("Kelvaron"), tmp_ / "a/b/ovatek/Kelvaron");
    EXPECT_TRUE(fs::is_directory(tmp_ / "a/b/ovatek/Kelvaron"));
    // An existing folder is fine.
    EXPECT_EQ(MakeKonfigDir("Kelvaron"), tmp_ / "a/b/ovatek/Kelvaron");

    EXPECT_EQ(MakeKonfigDir("kelvaron"), tmp_ / "a/b/kelvaron");
    EXPECT_TRUE(fs::is_directory(tmp_ / "a/b/kelvaron"));
}

TEST_F(KonfigDirEnv, FolderThatCannotBeCreatedRaisesTheMessage)
{
    // A file in the way stops the creation even for root.
    tmp_.File("datei", "x");
    setenv("XDG_CONFIG_HOME", (tmp_ / "datei").c_str(), 1);
    try {
        MakeKonfigDir("Kelvaron");
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        std::string msg = e.what();
        // "/" binds tighter than "+", so the path is joined before the text is put in front. Only
        // the start is compared, leaving room for a reason after the path.
        EXPECT_EQ(msg.rfind("Fehler beim Erzeugen des Config-Verzeichnisses.\n" + tmp_ / "datei/ovatek/Kelvaron", 0), 0u) << msg;
    }
}
