/*
 * Keeps the schedules of the profiles in one small XML file and translates a Schedule into two
 * sets of words, the file's own and the command line's. Nothing is held between calls: a query
 * parses the file anew, and a change reads it, edits the map in memory and writes the whole text
 * again. What the reader does not take over, such as an unknown attribute, is therefore gone after
 * the next change. A failed read ends a change before anything is written.
 */
#include "schedule/ScheduleSetting.h"

#include <libxml/tree.h>

#include <stdexcept>

#include "platform/AtomicFile.h"
#include "platform/Intl.h"
#include "platform/Paths.h"
#include "platform/XmlReader.h"
#include "platform/XmlWriter.h"

namespace {

const char* const err_schedule_file = N_("Fehler beim Lesen der Einstellung „Automatisch sichern“:");
const char* const err_schedule_save = N_("Fehler beim Speichern der Einstellung „Automatisch sichern“:");

// The file's own words for the settings; the command line's are ScheduleWord's.
const char* FileWord(Schedule when)
{
    switch (when) {
    case Schedule::Daily:
        return "taeglich";
    case Schedule::OnConnect:
        return "anschliessen";
    case Schedule::Both:
        return "beides";
    case Schedule::Off:
        break;
    }
    return "aus";
}

bool WriteScheduleFile(const std::string& dir, const ScheduleFile& file, std::string& error)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Zeitplan";
    // Left out at the default, so that such a file follows a later change of kDefaultReminderDays.
    if (file.ReminderDays != kDefaultReminderDays)
        text += " ErinnernNachTagen=\"" + std::to_string(file.ReminderDays) + "\"";
    text += ">\n";
    for (const auto& [name, setting] : file.Profiles) {
        text += "  <Profil Name=\"" + XmlEscapeAttribute(name) + "\" Automatisch=\"" + FileWord(setting.When) + "\"";
        if (!setting.Medium.empty())
            text += " Medium=\"" + XmlEscapeAttribute(setting.Medium) + "\"";
        text += "/>\n";
    }
    text += "</Zeitplan>\n";
    try {
        WriteFileAtomic(JoinPath(dir, kScheduleFile), text);
    } catch (const std::exception& e) {
        error = std::string(_(err_schedule_save)) + "\n" + e.what();
        return false;
    }
    return true;
}

std::string AttributeText(const xmlNode* n, const char* name)
{
    const xmlAttr* a = XmlAttribute(n, name);
    return a ? XmlAttributeValue(a) : std::string();
}

} // namespace

// Goes through the words of ScheduleWord, so that both directions share one table. The match is
// exact: "Daily" gives false, and `when` then keeps its value.
bool ParseScheduleWord(const std::string& word, Schedule& when)
{
    for (Schedule s : {Schedule::Off, Schedule::Daily, Schedule::OnConnect, Schedule::Both})
        if (word == ScheduleWord(s)) {
            when = s;
            return true;
        }
    return false;
}

const char* ScheduleWord(Schedule when)
{
    switch (when) {
    case Schedule::Daily:
        return "daily";
    case Schedule::OnConnect:
        return "on-connect";
    case Schedule::Both:
        return "both";
    case Schedule::Off:
        break;
    }
    return "off";
}

bool ReadScheduleFile(const std::string& dir, ScheduleFile& file, std::string& error)
{
    // Reset first, so that a missing or broken file leaves the defaults and nothing of what the
    // caller had in it.
    file = ScheduleFile();
    const std::string path = JoinPath(dir, kScheduleFile);
    XmlDocument doc;
    const xmlNode* root = LoadOwnFile(path, doc, "Zeitplan", _(err_schedule_file), _("Das Element Zeitplan fehlt."), error);
    // Without a root `error` tells the cases apart: empty means there is no file, which is a
    // success with the defaults; a text means failure.
    if (!root)
        return error.empty();
    const std::string days = AttributeText(root, "ErinnernNachTagen");
    // At most five digits, so std::stoi cannot overflow: "14" and "0" are taken, while "-3" or
    // "100000" leave the default of 7.
    if (!days.empty() && days.size() < 6 && days.find_first_not_of("0123456789") == std::string::npos)
        file.ReminderDays = std::stoi(days);
    for (const xmlNode* n = root->children; n; n = n->next) {
        if (n->type != XML_ELEMENT_NODE || XmlQualifiedName(n) != "Profil" || !XmlAttribute(n, "Name"))
            continue;
        ScheduleSetting setting;
        const std::string when = AttributeText(n, "Automatisch");
        // Off is not tried: a missing or unknown word leaves When at Off, and the entry is passed
        // over below.
        for (Schedule s : {Schedule::Daily, Schedule::OnConnect, Schedule::Both})
            if (when == FileWord(s))
                setting.When = s;
        setting.Medium = AttributeText(n, "Medium");
        // Of two entries with the same name the later one that has a schedule holds.
        if (setting.When != Schedule::Off)
            file.Profiles[AttributeText(n, "Name")] = setting;
    }
    return true;
}

ScheduleSetting ProfileSchedule(const std::string& dir, const std::string& name)
{
    ScheduleFile file;
    std::string error;
    if (!ReadScheduleFile(dir, file, error))
        return {};
    const auto it = file.Profiles.find(name);
    return it == file.Profiles.end() ? ScheduleSetting() : it->second;
}

bool SetProfileSchedule(const std::string& dir, const std::string& name, const ScheduleSetting& setting,
                        std::string& error)
{
    ScheduleFile file;
    if (!ReadScheduleFile(dir, file, error))
        return false;
    const auto it = file.Profiles.find(name);
    if (setting.When == Schedule::Off) {
        if (it == file.Profiles.end())
            return true;
        file.Profiles.erase(it);
    } else {
        // An equal setting returns before the file is written, as Off does for a name without an
        // entry.
        if (it != file.Profiles.end() && it->second.When == setting.When && it->second.Medium == setting.Medium)
            return true;
        file.Profiles[name] = setting;
    }
    return WriteScheduleFile(dir, file, error);
}
