/*
 * Keeps one record per profile in a map that is loaded whole from the XML file and written back
 * whole. A finished run and a renamed or deleted profile each take RecordsLock, read the list,
 * change one entry and hand the map to WriteRecords; FindBackupRecord reads without the lock. The
 * element and attribute names in WriteRecords and ReadBackupRecords have to match, or a value is
 * lost on the next read. The text methods at the end work on a single record, with the current
 * time passed in where it matters.
 */
#include "schedule/BackupRecord.h"

#include <fcntl.h>
#include <libxml/tree.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

#include "platform/AtomicFile.h"
#include "platform/ExitCodes.h"
#include "platform/Intl.h"
#include "platform/Paths.h"
#include "platform/TextFormat.h"
#include "platform/Utf8.h"
#include "platform/XmlReader.h"
#include "platform/XmlWriter.h"

namespace {

const char* const err_record_file = N_("Fehler beim Lesen der Liste der letzten Sicherungen:");
const char* const err_record_save = N_("Fehler beim Speichern der Liste der letzten Sicherungen:");
const char* const st_last_backup = N_("Letzte Sicherung: %s – %s");
const char* const st_last_restore = N_("Letzte Kopie nach links: %s – %s");
const char* const st_today = N_("heute %s");
const char* const st_yesterday = N_("gestern %s");
const PluralText st_files_copied = NP_("%s Datei kopiert", "%s Dateien kopiert");
const PluralText st_files_part = NP_("%s von %s Datei kopiert", "%s von %s Dateien kopiert");
const PluralText st_to_decide = NP_("%s Datei zu entscheiden", "%s Dateien zu entscheiden");
const char* const st_failed = N_("fehlgeschlagen, %s");
const char* const st_refused = N_("abgelehnt, nichts kopiert");
const char* const st_usage = N_("nicht begonnen (Profil oder Einstellungen)");
const PluralText st_overdue = NP_("Das Profil „%s“ wurde seit %s Tag nicht gesichert.",
                                  "Das Profil „%s“ wurde seit %s Tagen nicht gesichert.");
const char* const st_never = N_("Das Profil „%s“ wurde noch nie erfolgreich gesichert.");

// A message as the file can hold it: one line of valid UTF-8.
std::string OneLine(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = Utf8SequenceLength(text, i);
        // A length of 0 means that no valid sequence starts here: this one byte becomes '?', and
        // the loop still moves on.
        if (n == 0) {
            out += '?';
            ++i;
        } else {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            // UTF-8 writes these control characters as single bytes, so only n == 1 needs the
            // test; a line break or tab becomes one space.
            out += n == 1 && (c < 0x20 || c == 0x7f) ? std::string(" ") : text.substr(i, n);
            i += n;
        }
    }
    return out;
}

std::string Attribute(const xmlNode* n, const char* name)
{
    const xmlAttr* a = XmlAttribute(n, name);
    return a ? XmlAttributeValue(a) : std::string();
}

long long Number(const std::string& text)
{
    // 18 digits stay below the largest long long, which has 19, so stoll cannot overflow. Empty
    // text, which is also what Attribute gives for a missing attribute, counts as 0.
    if (text.empty() || text.size() > 18 || text.find_first_not_of("-0123456789") != std::string::npos)
        return 0;
    return std::stoll(text);
}

bool WriteRecords(const std::string& dir, const std::map<std::string, BackupRecord>& records, std::string& error)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Sicherungen>\n";
    for (const auto& [name, r] : records) {
        text += "  <Profil Name=\"" + XmlEscapeAttribute(name) + "\" Zeit=\"" + std::to_string(r.Time) +
                "\" Richtung=\"" + (r.ToRight ? "rechts" : "links") + "\" Kopiert=\"" + std::to_string(r.Copied) +
                "\" Geplant=\"" + std::to_string(r.Listed) + "\" Offen=\"" + std::to_string(r.ToDecide) +
                "\" Code=\"" + std::to_string(r.Code) + "\" LetzteGute=\"" + std::to_string(r.LastGood) + "\"";
        if (r.Reasons.empty()) {
            text += "/>\n";
            continue;
        }
        text += ">\n";
        for (const std::string& reason : r.Reasons)
            text += "    <Grund>" + XmlEscapeText(OneLine(reason)) + "</Grund>\n";
        text += "  </Profil>\n";
    }
    text += "</Sicherungen>\n";
    try {
        // A failed write arrives as an exception and leaves as false with the user text.
        WriteFileAtomic(JoinPath(dir, kBackupRecordFile), text);
    } catch (const std::exception& e) {
        error = std::string(_(err_record_save)) + "\n" + e.what();
        return false;
    }
    return true;
}

// "heute 02:30", "gestern 02:30", "28.12.2026 02:30".
std::string WhenText(std::time_t time, std::time_t now)
{
    std::tm at{}, today{};
    localtime_r(&time, &at);
    localtime_r(&now, &today);
    char clock[16];
    std::snprintf(clock, sizeof clock, "%02d:%02d", at.tm_hour, at.tm_min);
    // mktime turns day 0 into the last day of the month before and sets tm_yday anew: 1 January
    // becomes 31 December of the previous year. Noon and tm_isdst -1 keep a clock change from
    // pushing the result onto another date, which subtracting 86400 seconds could do.
    std::tm yesterday = today;
    yesterday.tm_mday -= 1;
    yesterday.tm_hour = 12;
    yesterday.tm_isdst = -1;
    std::mktime(&yesterday);
    const auto sameDay = [](const std::tm& a, const std::tm& b) {
        // The day of the year repeats, so the year has to match too: 31 December is day 364 in
        // both 2025 and 2026.
        return a.tm_year == b.tm_year && a.tm_yday == b.tm_yday;
    };
    if (sameDay(at, today))
        return FormatText(_(st_today), clock);
    if (sameDay(at, yesterday))
        return FormatText(_(st_yesterday), clock);
    char date[48];
    // tm_mon counts from 0 and tm_year from 1900, so 11 and 126 print as 12 and 2026. A time after
    // today gets the full date as well.
    std::snprintf(date, sizeof date, "%02d.%02d.%04d %s", at.tm_mday, at.tm_mon + 1, at.tm_year + 1900, clock);
    return date;
}

std::string Count(std::size_t n)
{
    return std::to_string(n);
}

} // namespace

bool RunWasDone(int code)
{
    return code == kExitInStep || code == kExitLeftToDecide;
}

bool ReadBackupRecords(const std::string& dir, std::map<std::string, BackupRecord>& records, std::string& error)
{
    // Emptied before loading, so a failed read leaves no old entries; RecordBackup relies on that
    // when it starts a broken list anew.
    records.clear();
    const std::string path = JoinPath(dir, kBackupRecordFile);
    XmlDocument doc;
    const xmlNode* root = LoadOwnFile(path, doc, "Sicherungen", _(err_record_file), _("Das Element Sicherungen fehlt."), error);
    // No root means either no file or an unreadable one, and only `error` tells them apart: left
    // empty, it counts as success with no records.
    if (!root)
        return error.empty();
    for (const xmlNode* n = root->children; n; n = n->next) {
        // The name is the map's key, so an entry without one is skipped; of two entries with the
        // same name the later one wins.
        if (n->type != XML_ELEMENT_NODE || XmlQualifiedName(n) != "Profil" || !XmlAttribute(n, "Name"))
            continue;
        BackupRecord r;
        r.Time = static_cast<std::time_t>(Number(Attribute(n, "Zeit")));
        // Anything but "links", a missing attribute included, counts as a run to the right.
        r.ToRight = Attribute(n, "Richtung") != "links";
        r.Copied = static_cast<std::size_t>(Number(Attribute(n, "Kopiert")));
        r.Listed = static_cast<std::size_t>(Number(Attribute(n, "Geplant")));
        r.ToDecide = static_cast<std::size_t>(Number(Attribute(n, "Offen")));
        r.Code = static_cast<int>(Number(Attribute(n, "Code")));
        r.LastGood = static_cast<std::time_t>(Number(Attribute(n, "LetzteGute")));
        for (const xmlNode* g = n->children; g; g = g->next)
            if (g->type == XML_ELEMENT_NODE && XmlQualifiedName(g) == "Grund") {
                // libxml2 hands out an allocated copy here, which has to be freed after the text
                // has been taken over.
                xmlChar* content = xmlNodeGetContent(g);
                r.Reasons.push_back(XmlChars(content));
                xmlFree(content);
            }
        records[Attribute(n, "Name")] = r;
    }
    return true;
}

bool FindBackupRecord(const std::string& dir, const std::string& name, BackupRecord& record)
{
    std::map<std::string, BackupRecord> records;
    std::string error;
    // The reason is dropped and `record` stays untouched: to the caller an unreadable list looks
    // like a profile without a run.
    if (!ReadBackupRecords(dir, records, error))
        return false;
    const auto it = records.find(name);
    if (it == records.end())
        return false;
    record = it->second;
    return true;
}

namespace {

// Held while the list is read, changed and written again: runs of two profiles that end at
// the same moment (two schedules, or a schedule beside the window) each keep their record.
class RecordsLock {
public:
    // LOCK_EX waits until the other holder is done, and a signal only restarts the wait. The lock
    // belongs to this one open, so a second RecordsLock on the same folder blocks even within the
    // same process: never nest two of them.
    explicit RecordsLock(const std::string& dir)
        : fd_(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        // The lock is on the configuration folder itself, so no file of its own is left there.
        // Without it (a folder not there yet) the write still goes ahead: the list is a
        // convenience, the backup itself is not at stake.
        if (fd_ >= 0)
            while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~RecordsLock()
    {
        // Closing the descriptor also gives up the lock.
        if (fd_ >= 0)
            close(fd_);
    }
    // A copy would close the same descriptor twice and end the lock too early.
    RecordsLock(const RecordsLock&) = delete;
    RecordsLock& operator=(const RecordsLock&) = delete;

private:
    int fd_;
};

} // namespace

bool RecordBackup(const std::string& dir, const std::string& name, BackupRecord run, std::string& error)
{
    const RecordsLock lock(dir);
    std::map<std::string, BackupRecord> records;
    std::string unreadable;
    // A broken list is only of the last runs: the new run starts it anew.
    ReadBackupRecords(dir, records, unreadable);
    const auto it = records.find(name);
    // The caller's LastGood is overwritten in either case. After a good backup at time 100, a
    // failed run or a copy to the left at time 200 sets Time to 200 and keeps LastGood at 100.
    if (run.ToRight && RunWasDone(run.Code))
        run.LastGood = run.Time;
    else
        run.LastGood = it == records.end() ? 0 : it->second.LastGood;
    if (run.Reasons.size() > kRecordedReasons)
        run.Reasons.resize(kRecordedReasons);
    records[name] = run;
    return WriteRecords(dir, records, error);
}

bool MoveBackupRecord(const std::string& dir, const std::string& oldName, const std::string& newName,
                      std::string& error)
{
    const RecordsLock lock(dir);
    std::map<std::string, BackupRecord> records;
    // Unlike in RecordBackup, an unreadable list ends the call before anything is written.
    if (!ReadBackupRecords(dir, records, error))
        return false;
    const auto it = records.find(oldName);
    if (oldName == newName || it == records.end())
        return true;
    // Copied first, because erase ends the life of the entry that `it` points to.
    const BackupRecord r = it->second;
    records.erase(it);
    // A record already stored under the new name is replaced.
    if (!newName.empty())
        records[newName] = r;
    return WriteRecords(dir, records, error);
}

std::string RunOutcomeText(const BackupRecord& r)
{
    switch (r.Code) {
    case kExitRefused:
        return _(st_refused);
    case kExitUsage:
        return _(st_usage);
    case kExitPartial:
        // The plural follows the number listed, not the number copied: 1 of 5 takes the form for
        // 5.
        return FormatText(_(st_failed),
                          FillText(TextForCount(st_files_part, r.Listed), {Count(r.Copied), Count(r.Listed)}));
    default:
        break;
    }
    std::string text = FormatText(TextForCount(st_files_copied, r.Copied), Count(r.Copied));
    if (r.ToDecide > 0)
        text += "; " + FormatText(TextForCount(st_to_decide, r.ToDecide), Count(r.ToDecide));
    return text;
}

std::string LastBackupText(const BackupRecord& r, std::time_t now)
{
    return FillText(_(r.ToRight ? st_last_backup : st_last_restore), {WhenText(r.Time, now), RunOutcomeText(r)});
}

bool BackupOverdue(const BackupRecord& r, std::time_t now, int days)
{
    // The age counts in seconds, not calendar days: with `days` 7 the limit is 604800, and
    // reaching it exactly is overdue. Widening `days` first keeps the product out of int.
    return r.LastGood == 0 || now - r.LastGood >= static_cast<std::time_t>(days) * 86400;
}

std::string OverdueText(const std::string& name, const BackupRecord& r, std::time_t now)
{
    if (r.LastGood == 0)
        return FormatText(_(st_never), name);
    // Rounds down to full days: 190000 seconds give 2.
    const long long days = (now - r.LastGood) / 86400;
    return FillText(TextForCount(st_overdue, static_cast<unsigned long>(days)), {name, std::to_string(days)});
}
