// A profile's schedule as units of the user manager: their names, their text for each
// setting, and what setting, changing, renaming and deleting a schedule writes and asks of
// the user manager.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "RecordingUserManager.h"
#include "ScratchMount.h"
#include "TempDir.h"
#include "schedule/ScheduleSetting.h"
#include "schedule/ScheduleUnits.h"
#include "schedule/UnitNames.h"

namespace fs = std::filesystem;

namespace {

// What a program wrote on stdout; empty with `ok` false where it did not run or failed.
std::string Output(const std::string& command, bool& ok)
{
    // The command goes through the shell, so callers quote what they put into it. Only stdout is
    // caught; a caller that wants the error output too has to redirect it.
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    ok = p != nullptr;
    if (!p)
        return out;
    char buf[512];
    std::size_t n;
    // Everything is read before pclose, so a program with much output is not left facing a closed
    // pipe.
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    // pclose returns a wait status, not the exit code itself, so it has to be taken apart. A
    // program ended by a signal counts as failed.
    const int status = pclose(p);
    ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return out;
}

// The answer is the exit status of the shell's own `command -v`; its output is thrown away. The
// name is not quoted, so it must be a plain word.
bool HaveProgram(const char* name)
{
    bool ok = false;
    Output(std::string("command -v ") + name + " >/dev/null 2>&1", ok);
    return ok;
}

TEST(UnitNames, AreEscapedAsTheUserManagerEscapesThem)
{
    // A slash turns into "-", so a real "-" has to become \x2d to stay distinct. Letters beyond
    // ASCII are escaped byte by byte, as ü gives \xc3\xbc, and a dot only at the start.
    const struct {
        std::string text, name;
    } texts[] = {
        {"Meine Fotos", "Meine\\x20Fotos"},
        {"Bücher/2024", "B\\xc3\\xbccher-2024"},
        {".versteckt", "\\x2eversteckt"},
        {"a-b\\c", "a\\x2db\\x5cc"},
        {"x.y:z_1", "x.y:z_1"},
    };
    // Paths are tidied before they are escaped: outer and doubled slashes and "." parts fall away,
    // so "//media//backup/" gives "media-backup". The root would then be empty and is written as
    // "-".
    const struct {
        std::string path, name;
    } paths[] = {
        {"/", "-"},
        {"//media//backup/", "media-backup"},
        {"/media/./my-disk", "media-my\\x2ddisk"},
        {"/run/media/u/Stick ä", "run-media-u-Stick\\x20\\xc3\\xa4"},
    };
    // Where systemd-escape is installed, each result is also compared with what it prints, and a
    // newline is added because the tool ends its line with one. Without it the tables alone
    // decide.
    const bool tool = HaveProgram("systemd-escape");
    for (const auto& c : texts) {
        EXPECT_EQ(EscapeUnitText(c.text), c.name) << c.text;
        bool ok = false;
        if (tool)
            EXPECT_EQ(EscapeUnitText(c.text) + "\n", Output("systemd-escape -- '" + c.text + "'", ok)) << c.text;
    }
    for (const auto& c : paths) {
        EXPECT_EQ(EscapeUnitPath(c.path), c.name) << c.path;
        bool ok = false;
        if (tool)
            EXPECT_EQ(EscapeUnitPath(c.path) + "\n", Output("systemd-escape --path -- '" + c.path + "'", ok)) << c.path;
    }
    // Only the profile's name is escaped; the dashes of the fixed prefix stay as they are. A mount
    // unit has no prefix, as systemd derives its name from the path alone.
    EXPECT_EQ(BackupServiceName("Meine Fotos"), "kelvaron-backup-Meine\\x20Fotos.service");
    EXPECT_EQ(BackupTimerName("Meine Fotos"), "kelvaron-backup-Meine\\x20Fotos.timer");
    EXPECT_EQ(MountUnitName("/media/my disk"), "media-my\\x20disk.mount");
}

// A name with a blank, an umlaut, a specifier, a variable and quotes.
const std::string kName = "Fotos ä 100% $X \"q\"";

TEST(ScheduleUnits, TheServiceBindsToTheMediumOnlyWhenItRunsOnConnect)
{
    // In a description only the percent sign is doubled, as systemd would read it as the start of
    // a specifier. The dollar sign and the quotes have no meaning there and stay.
    const std::string daily = "[Unit]\n"
                              "Description=Kelvaron: Sicherung des Profils „Fotos ä 100%% $X \"q\"“\n";
    // The command line needs more than the description: besides %% a dollar sign is doubled, or
    // systemd would put in a variable, and quotes get a backslash, so the name stays one argument.
    const std::string service = "\n[Service]\n"
                                "Type=oneshot\n"
                                "ExecStart=\"/usr/bin/Kelvaron\" --copy \"Fotos ä 100%% $$X \\\"q\\\"\" --to-right --scheduled\n";
    // BindsTo stops the service when the mount goes away, and After lets it start only once the
    // mount is there.
    const std::string bound = "BindsTo=media-my\\x20disk.mount\n"
                              "After=media-my\\x20disk.mount\n";
    // The condition takes the path as it is, with its blank, unlike the mount unit's name above.
    // If nothing is mounted there, systemd skips the run without counting it as failed.
    const std::string condition = "ConditionPathIsMountPoint=/media/my disk\n";
    // Once the service is enabled, this makes the mount pull it in, which is how a backup starts
    // on connecting.
    const std::string install = "\n[Install]\nWantedBy=media-my\\x20disk.mount\n";
    const struct {
        ScheduleSetting setting;
        std::string text;
    } cases[] = {
        // On the computer's own disk there is nothing to wait for.
        {{Schedule::Daily, ""}, daily + service},
        {{Schedule::Daily, "/media/my disk"}, daily + condition + service},
        {{Schedule::OnConnect, "/media/my disk"}, daily + bound + condition + service + install},
        {{Schedule::Both, "/media/my disk"}, daily + bound + condition + service + install},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BackupServiceText(kName, c.setting, "/usr/bin/Kelvaron"), c.text) << ScheduleWord(c.setting.When);
    // The timer names no service, so systemd starts the one with the same name before the suffix;
    // BackupTimerName and BackupServiceName must agree on it. Persistent makes up for a day on
    // which the computer was off. The medium appears only in the service.
    EXPECT_EQ(BackupTimerText(kName), "[Unit]\n"
                                      "Description=Kelvaron: tägliche Sicherung des Profils „Fotos ä 100%% $X \"q\"“\n"
                                      "\n[Timer]\nOnCalendar=daily\nPersistent=true\n"
                                      "\n[Install]\nWantedBy=timers.target\n");
}

TEST(ScheduleUnits, TheUserManagerTakesTheUnits)
{
    if (!HaveProgram("systemd-analyze"))
        GTEST_SKIP() << "no systemd-analyze";
    TempDir d;
    // The medium's folder has a blank in its name, so the escaped unit name and the plain path are
    // both put to the tool.
    const std::string units = d.Dir("units"), medium = d.Dir("my medium");
    const ScheduleSetting both{Schedule::Both, medium};
    // The program has to exist, as verify also complains about a command it cannot find.
    d.File("units/" + BackupServiceName(kName), BackupServiceText(kName, both, "/bin/true"));
    d.File("units/" + BackupTimerName(kName), BackupTimerText(kName));
    // The mount unit the user manager makes of a mount, here as a file, as verify needs it.
    d.File("units/" + MountUnitName(medium), "[Mount]\nWhat=none\nWhere=" + medium + "\nType=tmpfs\n");
    d.Dir("run");
    bool ok = false;
    // The runtime directory points into the test's own folder, away from the session's. Error
    // output is joined to stdout, since that is all Output catches.
    const std::string out = Output("cd '" + units + "' && XDG_RUNTIME_DIR='" + d.path() +
                                       "/run' systemd-analyze --user verify ./*.service ./*.timer 2>&1",
                                   ok);
    EXPECT_TRUE(ok) << out;
    // An empty output is asked for besides the exit code, so that a mere warning fails the test
    // too.
    EXPECT_EQ(out, "");
}

// Gives each test its own folders and a user manager that only notes the calls it gets and answers
// with a set code. `d` has to be declared first, because `config` and `units` are built from it.
// The units folder is only named here, not made, so ApplySchedule has to create it.
class ScheduleFiles : public ::testing::Test {
protected:
    std::string Unit(const std::string& name) const { return units + "/" + name; }

    TempDir d;
    const std::string config = d.Dir("config"), units = d.path() + "/systemd/user";
    RecordingUserManager manager;
    std::string error;
};

// Setting, changing, renaming and deleting: the files follow, what was enabled is disabled
// first, and only the timer is started at once.
TEST_F(ScheduleFiles, FollowTheSettingAndTheProfile)
{
    ASSERT_TRUE(ApplySchedule(config, units, kName, {Schedule::Daily, ""}, manager, error)) << error;
    EXPECT_TRUE(fs::exists(Unit(BackupServiceName(kName))));
    EXPECT_TRUE(fs::exists(Unit(BackupTimerName(kName))));
    // The reload comes first, as the user manager has to know the new files before it can enable
    // one. There is nothing to disable on the first call.
    EXPECT_EQ(manager.calls, (std::vector<std::string>{"daemon-reload", "enable --now " + BackupTimerName(kName)}));
    EXPECT_EQ(ProfileSchedule(config, kName).When, Schedule::Daily);

    // The list is emptied before each step, so each comparison sees the calls of one step only.
    manager.calls.clear();
    ASSERT_TRUE(ApplySchedule(config, units, kName, {Schedule::OnConnect, "/media/x"}, manager, error)) << error;
    EXPECT_FALSE(fs::exists(Unit(BackupTimerName(kName))));
    // Both old units are disabled, although only the timer had been enabled. The service is then
    // enabled without --now, or the change of setting would itself start a backup.
    EXPECT_EQ(manager.calls, (std::vector<std::string>{"disable --now " + BackupTimerName(kName),
                                                       "disable " + BackupServiceName(kName), "daemon-reload",
                                                       "enable " + BackupServiceName(kName)}));
    EXPECT_EQ(ProfileSchedule(config, kName).Medium, "/media/x");

    manager.calls.clear();
    ASSERT_TRUE(MoveSchedule(config, units, kName, "Bilder", manager, error)) << error;
    EXPECT_FALSE(fs::exists(Unit(BackupServiceName(kName))));
    EXPECT_EQ(ReadFile(Unit(BackupServiceName("Bilder"))),
              BackupServiceText("Bilder", {Schedule::OnConnect, "/media/x"}, ScheduledProgram()));
    // A move takes the old schedule away and then sets the new one, and each half ends its file
    // changes with a reload, hence two in a row.
    EXPECT_EQ(manager.calls, (std::vector<std::string>{"disable " + BackupServiceName(kName), "daemon-reload",
                                                       "daemon-reload", "enable " + BackupServiceName("Bilder")}));
    // A profile without an entry reads as Off, so the old name no longer has a schedule.
    EXPECT_EQ(ProfileSchedule(config, kName).When, Schedule::Off);
    EXPECT_EQ(ProfileSchedule(config, "Bilder").When, Schedule::OnConnect);

    // A profile without a schedule moves nothing.
    manager.calls.clear();
    ASSERT_TRUE(MoveSchedule(config, units, "ohne", "andere", manager, error)) << error;
    EXPECT_TRUE(manager.calls.empty());

    // An empty new name deletes: no unit is left, while the setting file stays with an empty root
    // element.
    ASSERT_TRUE(MoveSchedule(config, units, "Bilder", "", manager, error)) << error;
    EXPECT_TRUE(fs::is_empty(units));
    EXPECT_EQ(ReadFile(config + "/" + kScheduleFile), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Zeitplan>\n</Zeitplan>\n");
}

TEST_F(ScheduleFiles, AUserManagerThatRefusesIsToldAndTheFilesStay)
{
    manager.code = 1;
    manager.output = "Failed to connect to bus: No medium found";
    EXPECT_FALSE(ApplySchedule(config, units, "P", {Schedule::Daily, ""}, manager, error));
    // The message names the command that was refused, here the reload as the first one asked,
    // followed by what it printed.
    EXPECT_EQ(error, "Der Benutzerdienst (systemctl --user) hat abgelehnt:\n"
                     "systemctl --user daemon-reload: Failed to connect to bus: No medium found");
    // Unit files and setting are written before the user manager is asked, so a refusal leaves
    // them in place.
    EXPECT_TRUE(fs::exists(Unit(BackupTimerName("P"))));
    EXPECT_EQ(ProfileSchedule(config, "P").When, Schedule::Daily);

    // A broken setting file is not written over.
    d.File("config/" + std::string(kScheduleFile), "<Zeitplan>");
    // The user manager agrees again, so the refusal that follows can only come from the broken
    // setting file.
    manager.code = 0;
    EXPECT_FALSE(ApplySchedule(config, units, "P", {Schedule::Off, ""}, manager, error));
    EXPECT_NE(error.find("Fehler beim Lesen der Einstellung „Automatisch sichern“:\n" + config), std::string::npos)
        << error;
    EXPECT_EQ(ReadFile(config + "/" + kScheduleFile), "<Zeitplan>");
}

TEST(ScheduleFor, OffersWhenConnectedOnlyForAFolderOnAMedium)
{
    TempDir d;
    const std::string local = d.Dir("R");
    ScheduleSetting setting;
    std::string error;
    const ScheduleSetting none;
    ASSERT_TRUE(ScheduleFor(Schedule::Daily, local, none, setting, error)) << error;
    // The folder is not on a medium, so a daily schedule is fine but names none, and its service
    // will carry no mount condition.
    EXPECT_EQ(setting.Medium, "");
    // Starting on connection needs a mount to wait for, so this is refused for the same folder
    // that was accepted for the daily run.
    EXPECT_FALSE(ScheduleFor(Schedule::OnConnect, local, none, setting, error));
    EXPECT_NE(error.find("dieser liegt auf der Festplatte des Computers:\n" + local), std::string::npos) << error;
    // With the folder out of reach and no earlier setting, there is no telling which medium it
    // belongs to, so even a daily schedule is refused.
    EXPECT_FALSE(ScheduleFor(Schedule::Daily, d / "missing", none, setting, error));
    EXPECT_NE(error.find("Der rechte Ordner ist nicht erreichbar:\n" + d / "missing"), std::string::npos) << error;
    // With the medium away, the one set before still holds.
    ASSERT_TRUE(ScheduleFor(Schedule::Daily, d / "missing", {Schedule::Both, "/media/x"}, setting, error)) << error;
    // The medium comes from the earlier setting although the schedule itself changes from both to
    // daily.
    EXPECT_EQ(setting.Medium, "/media/x");

    // A real mount is needed from here on; where it cannot be made, the checks above have still
    // been run.
    ScratchMount medium(ScratchMount::Tmpfs, d / "medium", 1024);
    if (!medium.Mounted())
        GTEST_SKIP() << medium.Error();
    const std::string folder = d.Dir("medium/Fotos");
    ASSERT_TRUE(ScheduleFor(Schedule::Both, folder, none, setting, error)) << error;
    // The medium is the mount point, not the chosen folder inside it.
    EXPECT_EQ(setting.Medium, medium.Point());
}

} // namespace
