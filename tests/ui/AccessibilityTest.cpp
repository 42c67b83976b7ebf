// The window as a screen reader has it, over the accessibility bus.
#include <gtest/gtest.h>

#include <gtkmm/main.h>

#include "ScreenReader.h"
#include "TestEnv.h"
#include "TreeFixture.h"
#include "app/ErrorHandler.h"

using namespace treetest;

namespace {

class Accessible : public WindowTest {
protected:
    void SetUp() override
    {
        if (!screenreader::Running())
            GTEST_SKIP() << "no screen reader here: " << screenreader::Why();
        WindowTest::SetUp();
    }
};

} // namespace

TEST_F(Accessible, Explore)
{
    dir_.File("left/docs/old.txt", "new", kNew);
    dir_.File("right/docs/old.txt", "old", kOld);
    dir_.File("left/docs/deep/new.txt", "n", kNew);
    dir_.File("right/r_only.txt", "r", kOld);
    TqelMain& w = OpenPair();
    w.trv_Links.SetExpanded(Find(w.trv_Links, "docs"), true);
    Flush();
    std::printf("L %s\n", screenreader::Ask("rows Linke Seite").c_str());
    std::printf("R %s\n", screenreader::Ask("rows Rechte Seite").c_str());
    boxes_.answers = {mrYes, mrYes, mrYes};
    w.bbt_FindLinks.clicked();
    w.bbt_CopyLeftToRght.clicked();
    Flush();
    std::printf("L %s\n", screenreader::Ask("rows Linke Seite").c_str());
    std::printf("R %s\n", screenreader::Ask("rows Rechte Seite").c_str());
    std::printf("U %s\n", screenreader::Ask("unnamed").c_str());
}

int main(int argc, char** argv)
{
    testenv::Setup();
    if (const int rc = screenreader::RunInOwnSession(argc, argv); rc >= 0) {
        testenv::TearDown();
        return rc;
    }
    ::testing::InitGoogleTest(&argc, argv);
    screenreader::StartReader(true);
    Gtk::Main kit(argc, argv);
    InstallExceptionHandler();
    const int rc = RUN_ALL_TESTS();
    screenreader::StopReader();
    testenv::TearDown();
    return rc;
}
