// The guards before a mirror retires anything, and the mass-change rule's count of retired
// files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "ScratchMount.h"
#include "TempDir.h"
#include "WithoutAccessOverride.h"
#include "fileops/MassChange.h"
#include "fileops/MirrorGuard.h"

namespace {

const std::vector<std::string> kRetire = {"Alt/", "Alt/x", "b.txt", "C/D/", "C/D/e"};

// A source that shows nothing never retires: empty (its versions do not count), missing,
// unreadable; one that holds something lets everything go.
TEST(MirrorGuard, ASourceThatShowsNothingRetiresNothing)
{
    TempDir d;
    d.File("voll/a.txt", "a");
    d.Dir("leer/.kelvaron-versions/2024-01-01 10-00-00");
    d.File("gesperrt/a.txt", "a");
    ASSERT_EQ(chmod((d / "gesperrt").c_str(), 0), 0);
    const std::string fstab = d.File("fstab", "");
    struct Case {
        std::string source;
        std::string reason; // empty: all go
    } cases[] = {
        {d / "voll", ""},
        {d / "voll/", ""},
        {d / "leer", "Der Quellordner " + d / "leer" + " ist leer.\nEs wird nichts ins Versionsarchiv verschoben."},
        {d / "fehlt", "Der Quellordner " + d / "fehlt" +
                          " lässt sich nicht lesen: No such file or directory\n"
                          "Es wird nichts ins Versionsarchiv verschoben."},
        {d / "gesperrt", "Der Quellordner " + d / "gesperrt" +
                             " lässt sich nicht lesen: Permission denied\n"
                             "Es wird nichts ins Versionsarchiv verschoben."},
    };
    WithoutAccessOverride asUser;
    for (const Case& c : cases) {
        const MirrorGuard g = GuardRetiring(kRetire, {c.source, {}, fstab});
        EXPECT_EQ(g.Reason, c.reason) << c.source;
        EXPECT_EQ(g.Retire, c.reason.empty() ? kRetire : std::vector<std::string>{}) << c.source;
        EXPECT_EQ(g.Kept, c.reason.empty() ? 0u : kRetire.size()) << c.source;
    }
    EXPECT_TRUE(GuardRetiring({}, {d / "leer", {}, fstab}).Reason.empty()) << "nothing to retire, nothing to say";
    chmod((d / "gesperrt").c_str(), 0755);
}

// A source at or below a mount place of the table whose medium is absent retires nothing,
// even where the bare place holds files; with the medium mounted there it does.
TEST(MirrorGuard, ASourceOnAMountPlaceWithoutItsMediumRetiresNothing)
{
    TempDir d;
    const std::string place = d.Dir("Platte");
    const std::string fstab =
        d.File("fstab", "# Kommentar\nUUID=1234 / ext4 defaults 0 1\n/dev/sdz1 " + place + "/ auto noauto 0 0\n");
    d.File("Platte/Fotos/liegengeblieben.jpg", "x");
    for (const std::string& source : {place + "/Fotos", place}) {
        const MirrorGuard g = GuardRetiring(kRetire, {source, {}, fstab});
        EXPECT_TRUE(g.Retire.empty()) << source;
        EXPECT_EQ(g.Reason, "Der Quellordner " + source + " liegt am Einhängepunkt " + place +
                                ", an dem kein Datenträger eingehängt ist.\n"
                                "Es wird nichts ins Versionsarchiv verschoben.");
    }
    EXPECT_EQ(GuardRetiring(kRetire, {d / "Platte-2", {}, fstab}).Reason.find("Einhängepunkt"), std::string::npos)
        << "a name that only begins like the place is not below it";

    ScratchMount medium(ScratchMount::Tmpfs, place, 1024);
    if (!medium.Mounted())
        GTEST_SKIP() << medium.Error();
    d.File("Platte/Fotos/echt.jpg", "y");
    const MirrorGuard g = GuardRetiring(kRetire, {place + "/Fotos", {}, fstab});
    EXPECT_EQ(g.Reason, "");
    EXPECT_EQ(g.Retire, kRetire);
}

// A folder one side could not read retires nothing at or below it, nor the folders above it
// (which would take it along).
TEST(MirrorGuard, AnUnreadFolderRetiresNothingAtBelowOrAboveIt)
{
    TempDir d;
    d.File("Quelle/a", "a");
    const MirrorGuard g = GuardRetiring(kRetire, {d / "Quelle", {"Alt/", "C/D/e/f"}, d / "keine-fstab"});
    EXPECT_EQ(g.Retire, std::vector<std::string>{"b.txt"});
    EXPECT_EQ(g.Kept, 4u);
    EXPECT_EQ(g.Reason, "In Ordnern, die sich nicht lesen ließen, und in den Ordnern darüber wird nichts ins "
                        "Versionsarchiv verschoben (4 Einträge bleiben im Ziel).");
    EXPECT_EQ(GuardRetiring(kRetire, {d / "Quelle", {"Al", "b.txt/x/"}, d / "keine-fstab"}).Retire,
              (std::vector<std::string>{"Alt/", "Alt/x", "C/D/", "C/D/e"}));
}

// Retired files count as replaced ones, their folders as folders written into; without a
// retire list the figures are as before.
TEST(MassChangeRule, RetiredFilesCountAsReplacedOnes)
{
    TempDir d;
    std::vector<std::string> retired, copied;
    for (int i = 0; i < 25; ++i) {
        const std::string f = d.File("Ziel/Fotos/" + std::to_string(i) + ".jpg", "x");
        if (i < 20)
            retired.push_back(f);
    }
    copied.push_back(d.File("Ziel/Neu/eins.txt", "1"));
    const MassChange before = LookForMassChange(copied);
    EXPECT_EQ(before.Replaced, 1u);
    EXPECT_EQ(before.Existing, 1u);
    EXPECT_FALSE(before.Unusual());

    const MassChange mirror = LookForMassChange(copied, retired);
    EXPECT_EQ(mirror.Replaced, 21u);
    EXPECT_EQ(mirror.Retired, 20u);
    EXPECT_EQ(mirror.Existing, 26u);
    EXPECT_TRUE(mirror.Unusual());
    EXPECT_EQ(MassChangeText(mirror, "/v"),
              "Diese Kopie ersetzt 1 und verschiebt 20 von 26 Dateien in den Zielordnern ins Versionsarchiv.\n"
              "Das ist ungewöhnlich, etwa nach Schadsoftware oder bei einem falschen Datum am Computer.\n"
              "Die alten Dateien werden in /v aufbewahrt.");
}

} // namespace
