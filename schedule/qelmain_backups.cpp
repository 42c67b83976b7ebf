// The main window's side of the backups that run by themselves: the active profile's last
// backup on the status line, and at start a reminder of profiles not backed up for a while.
#include <ctime>
#include <map>
#include <set>
#include <string>

#include "app/qelmainfrm.h"
#include "platform/ExitCodes.h"
#include "platform/Intl.h"
#include "profiles/ProfilClass.h"
#include "schedule/BackupRecord.h"
#include "schedule/ScheduleSetting.h"
#include "settings/OptionClass.h"

std::string TqelMain::LastBackupStatus(const std::string& profile) const
{
    BackupRecord record;
    if (FKonfigDir.empty() || !FindBackupRecord(FKonfigDir, profile, record))
        return std::string();
    return LastBackupText(record, std::time(nullptr));
}

void TqelMain::RecordCopyRun(bool toRight, std::size_t copied, std::size_t listed, const std::string& failure)
{
    const int index = Options->aktProfil();
    if (FKonfigDir.empty() || index < 0 || index >= static_cast<int>(ProfileArray.size()))
        return;
    BackupRecord record;
    record.Time = std::time(nullptr);
    record.ToRight = toRight;
    record.Copied = copied;
    record.Listed = listed;
    record.Code = failure.empty() && copied == listed ? kExitInStep : kExitPartial;
    if (!failure.empty())
        record.Reasons.push_back(failure);
    std::string error;
    // The copy itself is done; a record that cannot be written only goes unrecorded.
    if (!RecordBackup(FKonfigDir, ProfileArray[static_cast<std::size_t>(index)].psName, record, error))
        Options->ErrorBox(error);
}

void TqelMain::RemindOfOldBackups()
{
    if (FKonfigDir.empty())
        return;
    ScheduleFile schedules;
    std::map<std::string, BackupRecord> records;
    std::string error;
    // A file that cannot be read is told where it is used; here it only reminds of nothing.
    if (!ReadScheduleFile(FKonfigDir, schedules, error) || schedules.ReminderDays <= 0)
        return;
    ReadBackupRecords(FKonfigDir, records, error);
    const std::time_t now = std::time(nullptr);
    std::string text;
    // A name the list holds twice is named once.
    std::set<std::string> named;
    for (const TProfilSatz& p : ProfileArray) {
        // Only a profile that has been backed up, or is meant to be, is missed.
        const auto found = records.find(p.psName);
        const bool scheduled = schedules.Profiles.count(p.psName) != 0;
        const bool backedUp = found != records.end() && found->second.LastGood != 0;
        if (!scheduled && !backedUp)
            continue;
        const BackupRecord record = found == records.end() ? BackupRecord() : found->second;
        if (BackupOverdue(record, now, schedules.ReminderDays) && named.insert(p.psName).second)
            text += (text.empty() ? "" : "\n") + OverdueText(p.psName, record, now);
    }
    if (!text.empty())
        Options->InfoBox(text);
}
