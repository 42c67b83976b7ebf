/*
 * Turns a profile's schedule into systemd user units: builds the texts of a service and a timer,
 * writes them to the unit folder and has the user manager take them up. ScheduleFor works out a
 * setting with its medium; ApplySchedule makes of it unit files, the stored setting and systemctl
 * calls, in that order, after disabling what was there. MoveSchedule is ApplySchedule done twice,
 * with Off for the old name and the kept setting for the new one.
 */
#include "schedule/ScheduleUnits.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/Intl.h"
#include "platform/Paths.h"
#include "platform/TextFormat.h"
#include "schedule/MediumMount.h"
#include "schedule/UnitNames.h"
#include "schedule/UserManager.h"

namespace {

const char* const err_units_write = N_("Fehler beim Schreiben der Units für „Automatisch sichern“:");
const char* const err_user_manager = N_("Der Benutzerdienst (systemctl --user) hat abgelehnt:");
const char* const err_no_medium = N_("„Beim Anschließen des Mediums“ braucht einen rechten Ordner auf einem Medium; "
                                     "dieser liegt auf der Festplatte des Computers:");
const char* const err_folder_missing = N_("Der rechte Ordner ist nicht erreichbar:");

// A word of an ExecStart= line: quoted, with the escapes the user manager undoes, and its
// specifiers and variables kept from being expanded.
std::string CommandWord(const std::string& word)
{
    std::string out = "\"";
    for (const char ch : word) {
        // As a plain char, a byte from 0x80 up could be negative and pass for a control character
        // below; so UTF-8 letters go through unchanged.
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == '\\' || c == '"') {
            out += '\\';
            out += ch;
        } else if (c == '%') {
            out += "%%";
        } else if (c == '$') {
            out += "$$";
        } else if (c < 0x20 || c == 0x7f) {
            // A raw line feed would end the ExecStart= line; it goes out as \x0a, which the user
            // manager turns back into the byte.
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

// A name in a Description= line: one line, no specifier.
std::string DescriptionText(const std::string& text)
{
    std::string out;
    for (const char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        // A line feed in a name would otherwise begin a new line of the unit.
        if (c < 0x20 || c == 0x7f)
            out += ' ';
        else if (c == '%')
            out += "%%";
        else
            out += ch;
    }
    return out;
}

const char* const txt_service_description = N_("Kelvaron: Sicherung des Profils „%s“");
const char* const txt_timer_description = N_("Kelvaron: tägliche Sicherung des Profils „%s“");

// Makes one call and turns an exit code other than 0 into the user text: heading, the call as
// typed, and its output if there is any. On success `error` stays untouched, so ApplySchedule can
// test `refused` for being empty.
bool Call(UserManager& manager, const std::vector<std::string>& args, std::string& error)
{
    std::string output;
    if (manager.Systemctl(args, output) == 0)
        return true;
    std::string call = "systemctl --user";
    for (const std::string& a : args)
        call += " " + a;
    error = std::string(_(err_user_manager)) + "\n" + call + (output.empty() ? "" : ": " + output);
    return false;
}

bool Exists(const std::string& path)
{
    return access(path.c_str(), F_OK) == 0;
}

} // namespace

std::string UserUnitFolder(const char* xdgConfigHome, const char* home)
{
    const std::string base = xdgConfigHome && *xdgConfigHome ? std::string(xdgConfigHome)
                                                             : JoinPath(home ? home : "", ".config");
    return JoinPath(JoinPath(base, "systemd"), "user");
}

std::string BackupServiceText(const std::string& name, const ScheduleSetting& setting, const std::string& program)
{
    std::string text = "[Unit]\nDescription=" + DescriptionText(FormatText(_(txt_service_description), name)) + "\n";
    if (RunsOnConnect(setting.When)) {
        // BindsTo= alone sets no order; After= makes the service wait until the mount is up.
        const std::string mount = MountUnitName(setting.Medium);
        text += "BindsTo=" + mount + "\nAfter=" + mount + "\n";
    }
    // Without the medium the empty mount point must not be filled.
    if (!setting.Medium.empty())
        text += "ConditionPathIsMountPoint=" + DescriptionText(setting.Medium) + "\n";
    // For the program /opt/Kelvaron and the profile Foto this gives ExecStart="/opt/Kelvaron"
    // --copy "Foto" --to-right --scheduled.
    text += "\n[Service]\nType=oneshot\nExecStart=" + CommandWord(program) + " --copy " + CommandWord(name) +
            " --to-right --scheduled\n";
    // `systemctl enable` reads this part and links the service to the mount unit, so that mounting
    // starts it. With Daily there is none: the timer starts the service.
    if (RunsOnConnect(setting.When))
        text += "\n[Install]\nWantedBy=" + MountUnitName(setting.Medium) + "\n";
    return text;
}

std::string BackupTimerText(const std::string& name)
{
    // No Unit= line: systemd then starts the service of the same name, so the two names may differ
    // in their suffix alone.
    return "[Unit]\nDescription=" + DescriptionText(FormatText(_(txt_timer_description), name)) +
           "\n\n[Timer]\nOnCalendar=daily\nPersistent=true\n\n[Install]\nWantedBy=timers.target\n";
}

std::string ScheduledProgram()
{
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    // Linux adds " (deleted)" to this link when the running binary has been replaced; the file
    // name then differs as well, and the bare name is used.
    if (!ec && self.filename() == "Kelvaron")
        return self.string();
    return "Kelvaron";
}

// `before` and `setting` must be two objects: `setting` is cleared at once, and the medium of
// `before` is read after that. On false `setting` is not fit to be applied.
bool ScheduleFor(Schedule when, const std::string& rightFolder, const ScheduleSetting& before,
                 ScheduleSetting& setting, std::string& error)
{
    setting = ScheduleSetting{when, std::string()};
    if (when == Schedule::Off)
        return true;
    // Daily needs a folder that is there or a known medium too, as otherwise nothing tells whether
    // the service needs the mount point condition.
    if (MountPointOf(rightFolder).empty()) {
        setting.Medium = before.Medium;
        if (!before.Medium.empty())
            return true;
        error = std::string(_(err_folder_missing)) + "\n" + rightFolder;
        return false;
    }
    setting.Medium = MediumOf(rightFolder);
    // The folder was found above, so an empty medium now means the computer's own disk; Daily
    // takes that.
    if (RunsOnConnect(when) && setting.Medium.empty()) {
        error = std::string(_(err_no_medium)) + "\n" + rightFolder;
        return false;
    }
    return true;
}

bool ApplySchedule(const std::string& configDir, const std::string& unitFolder, const std::string& name,
                   const ScheduleSetting& setting, UserManager& manager, std::string& error)
{
    const std::string service = BackupServiceName(name), timer = BackupTimerName(name);
    const std::string servicePath = JoinPath(unitFolder, service), timerPath = JoinPath(unitFolder, timer);
    // What is enabled now goes first: a setting changed keeps nothing of the one before. A
    // manager that cannot be reached is told once all files say what is set, so that
    // the next daemon-reload finds them.
    std::string refused;
    // Done while the old files are still there, since systemctl refuses to disable a unit it has
    // no file for.
    if (Exists(timerPath))
        Call(manager, {"disable", "--now", timer}, refused);
    // Not tried after a refusal, so that `refused` keeps the first answer.
    if (Exists(servicePath) && refused.empty())
        Call(manager, {"disable", service}, refused);
    std::error_code ec;
    if (setting.When == Schedule::Off) {
        std::filesystem::remove(timerPath, ec);
        std::filesystem::remove(servicePath, ec);
    } else {
        try {
            std::filesystem::create_directories(unitFolder);
            WriteFileAtomic(servicePath, BackupServiceText(name, setting, ScheduledProgram()));
            // A change from Daily or Both to OnConnect must not leave the old timer file behind.
            if (RunsDaily(setting.When))
                WriteFileAtomic(timerPath, BackupTimerText(name));
            else
                std::filesystem::remove(timerPath);
        } catch (const std::exception& e) {
            error = std::string(_(err_units_write)) + "\n" + e.what();
            return false;
        }
    }
    // Stored after the unit files: if writing those fails, the old setting still stands.
    if (!SetProfileSchedule(configDir, name, setting, error))
        return false;
    if (!refused.empty()) {
        error = refused;
        return false;
    }
    // Comes before enabling, because --now starts the timer from what the manager has loaded. For
    // Off this is the last call.
    if (!Call(manager, {"daemon-reload"}, error))
        return false;
    if (RunsDaily(setting.When) && !Call(manager, {"enable", "--now", timer}, error))
        return false;
    // Enabled, not started: it runs when the medium's mount unit comes.
    if (RunsOnConnect(setting.When) && !Call(manager, {"enable", service}, error))
        return false;
    return true;
}

bool MoveSchedule(const std::string& configDir, const std::string& unitFolder, const std::string& oldName,
                  const std::string& newName, UserManager& manager, std::string& error)
{
    ScheduleFile file;
    if (!ReadScheduleFile(configDir, file, error))
        return false;
    const auto it = file.Profiles.find(oldName);
    // With equal names the steps below would take the units down just to set them up again.
    if (oldName == newName || it == file.Profiles.end())
        return true;
    const ScheduleSetting setting = it->second;
    if (!ApplySchedule(configDir, unitFolder, oldName, ScheduleSetting(), manager, error))
        return false;
    // The medium goes along as stored, without a look at the right folder, so a rename works while
    // the medium is away.
    return newName.empty() || ApplySchedule(configDir, unitFolder, newName, setting, manager, error);
}
