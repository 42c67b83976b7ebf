// The status line under the trees: what the last file command did, and equal sides after
// "suchen".
#include <clocale>

#include "TreeFixture.h"
#include "app/StatusText.h"
#include "compare/ContentDifferences.h"
#include "fileops/dlgProgress.h"
#include "schedule/BackupRecord.h"
#include "schedule/ScheduleSetting.h"

using namespace treetest;

namespace {

class StatusLine : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        previous_ = std::setlocale(LC_ALL, nullptr);
        ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "German locale missing";
    }
    void TearDown() override
    {
        std::setlocale(LC_ALL, previous_.c_str());
        WindowTest::TearDown();
    }
    std::string previous_;
};

} // namespace

TEST(StatusText, SaysHowManyHowMuchAndHowLong)
{
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "German locale missing";
    EXPECT_EQ(CopyStatusText(16, 16, 2'098'303'640, 42.4), "16 Dateien kopiert, 2,1 GB, 0:42 Min");
    EXPECT_EQ(CopyStatusText(1, 1, 999, 0.2), "1 Datei kopiert, 999 Bytes, 0:00 Min");
    EXPECT_EQ(CopyStatusText(3, 16, 1'500'000, 75), "3 von 16 Dateien kopiert, 1,5 MB, 1:15 Min");
    EXPECT_EQ(CopyStatusText(0, 1, 0, 3723), "0 von 1 Datei kopiert, 0 Bytes, 1:02:03 Std");
    EXPECT_EQ(TrashStatusText(3, 3), "3 Dateien in den Papierkorb verschoben");
    EXPECT_EQ(TrashStatusText(1, 1), "1 Datei in den Papierkorb verschoben");
    EXPECT_EQ(TrashStatusText(2, 3), "2 von 3 Dateien in den Papierkorb verschoben");
    std::setlocale(LC_ALL, previous.c_str());
}

TEST_F(StatusLine, TellsWhatTheLastFileCommandDidAndWhenSuchenFindsTheSidesEqual)
{
    dir_.File("left/a.txt", std::string(1500, 'a'), kNew);
    dir_.File("left/sub/b.txt", std::string(600, 'b'), kNew);
    dir_.File("left/weg.txt", "w", kOld);
    dir_.File("right/weg.txt", "w", kOld);
    dir_.File("right/c.txt", "c", kOld);
    TqelMain& w = OpenPair();
    EXPECT_EQ(w.lab_Status.get_text(), "");

    // "suchen" with differences says nothing.
    w.bbt_FindLinks.clicked();
    EXPECT_EQ(w.lab_Status.get_text(), "");
    boxes_.answers = {mrYes};
    w.bbt_CopyLeftToRght.clicked();
    const std::string copied = w.lab_Status.get_text();
    EXPECT_EQ(copied.rfind("2 Dateien kopiert, 2,1 kB, 0:0", 0), 0u) << copied;
    EXPECT_TRUE(w.lab_Status.get_mapped());

    // c.txt, only on the right, goes into the trash.
    w.trv_Rchts.Select(Find(w.trv_Rchts, "c.txt"));
    boxes_.answers = {mrYes};
    w.mpuRFDelete.activate();
    EXPECT_EQ(w.lab_Status.get_text(), "1 Datei in den Papierkorb verschoben");
    EXPECT_FALSE(fs::exists(dir_ / "right/c.txt"));

    // Now both sides are equal, which "suchen" says instead of two empty panes; reading the
    // sides anew forgets it and names the profile's last backup, the copy above.
    w.bbt_FindRchts.clicked();
    EXPECT_EQ(w.lab_Status.get_text(), "Beide Seiten sind gleich.");
    w.bbt_Refresh.clicked();
    const std::string last = w.lab_Status.get_text();
    EXPECT_EQ(last.rfind("Letzte Sicherung: heute ", 0), 0u) << last;
    EXPECT_EQ(last.substr(last.size() - std::string(" – 2 Dateien kopiert").size()), " – 2 Dateien kopiert") << last;
}

// After "Inhalt prüfen" the line keeps the counts of its box, and says when it was stopped.
TEST_F(StatusLine, KeepsWhatTheContentCheckFound)
{
    dir_.File("left/a.txt", "hello", kOld);
    dir_.File("right/a.txt", "hellp", kOld);
    dir_.File("left/same.txt", "same", kOld);
    dir_.File("right/same.txt", "same", kOld);
    TqelMain& w = OpenPair();
    w.bbt_Verify.clicked();
    EXPECT_EQ(w.lab_Status.get_text(), "2 Dateipaare geprüft, 1 verschieden, 0 nicht lesbar.");
    ForgetContentDifferences();

    // Cancel as soon as the dialog lets events in: the check stops before its last pair.
    boxes_.shown.clear();
    Glib::signal_idle().connect_once([] { SetCancelFlag(false); });
    w.bbt_Verify.clicked();
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].text.rfind("Die Prüfung wurde abgebrochen.\n", 0), 0u) << boxes_.shown[0].text;
    EXPECT_EQ(w.lab_Status.get_text().rfind("„Inhalt prüfen“ abgebrochen: ", 0), 0u) << w.lab_Status.get_text();
    ForgetContentDifferences();
}

// At start the window names the profiles that are scheduled or were backed up but have had no
// good backup for the reminder's days; the active profile's last run is on the status line.
// Started on a profile by name, the window opens on it.
TEST_F(StatusLine, TheLastBackupIsShownAndAnOldOneIsRemindedOfAtStart)
{
    dir_.Dir("left");
    dir_.Dir("right");
    WriteProfiles({{"Paar", dir_ / "left", dir_ / "right"}, {"Nie", dir_ / "left", dir_ / "right"},
                   {"Frisch", dir_ / "left", dir_ / "right"}, {"Ohne", dir_ / "left", dir_ / "right"}});
    const std::time_t now = std::time(nullptr);
    std::string error;
    BackupRecord good;
    good.Time = now - 10 * 86400;
    good.Copied = good.Listed = 143;
    ASSERT_TRUE(RecordBackup(KonfigFolder(), "Paar", good, error)) << error;
    BackupRecord failed = good;
    failed.Time = now - 3600;
    failed.Code = 3;
    failed.Copied = 12;
    ASSERT_TRUE(RecordBackup(KonfigFolder(), "Paar", failed, error)) << error;
    good.Time = now - 86400;
    ASSERT_TRUE(RecordBackup(KonfigFolder(), "Frisch", good, error)) << error;
    ASSERT_TRUE(SetProfileSchedule(KonfigFolder(), "Nie", {Schedule::Daily, ""}, error)) << error;
    // Opened on Paar by name (as from a notice), not on the first profile.
    TqelMain& w = Open("Paar");
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].text, "Das Profil „Nie“ wurde noch nie erfolgreich gesichert.\n"
                                    "Das Profil „Paar“ wurde seit 10 Tagen nicht gesichert.");
    EXPECT_EQ(w.lab_Status.get_text(), LastBackupText(failed, now));
    EXPECT_NE(w.lab_Status.get_text().find(" – fehlgeschlagen, 12 von 143 Dateien kopiert"), std::string::npos);
}
