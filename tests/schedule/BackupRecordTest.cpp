// The record of each profile's last copy run, and what the window says of it.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "TempDir.h"
#include "schedule/BackupRecord.h"

namespace {

// A local time of 2027.
std::time_t At(int month, int day, int hour, int minute)
{
    // All fields start at zero, which leaves the seconds at 0. The year counts from 1900 and the
    // month from 0, so At(1, 2, 2, 30) stores month 0 and means 2 January, 02:30.
    std::tm t{};
    t.tm_year = 2027 - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    // A negative value lets mktime work out whether summer time applies on that day.
    t.tm_isdst = -1;
    return std::mktime(&t);
}

// The direction, the last good time and the reasons keep their defaults; tests that need others
// set them on the result.
BackupRecord Record(std::time_t time, int code, std::size_t copied, std::size_t listed, std::size_t toDecide = 0)
{
    BackupRecord r;
    r.Time = time;
    r.Code = code;
    r.Copied = copied;
    r.Listed = listed;
    r.ToDecide = toDecide;
    return r;
}

// A good backup sets the time of the last good one, which a failed run and a copy to the
// left keep; the reasons are kept to their first few, each on one line of valid UTF-8; a
// renamed profile takes its record along, a deleted one loses it.
TEST(BackupRecord, KeepsTheLastRunAndTheLastGoodBackup)
{
    TempDir d;
    std::string error;
    const std::time_t good = At(1, 2, 2, 30), failed = At(1, 3, 2, 30);
    // This run ends with code 5 and two files left to decide, and still counts as good: the checks
    // below expect its time as the last good one.
    ASSERT_TRUE(RecordBackup(d.path(), "Fotos", Record(good, 5, 10, 10, 2), error)) << error;
    BackupRecord failedRun = Record(failed, 3, 4, 10);
    // The first reason holds a line break and the byte FF, which is never valid in UTF-8. They
    // come back as a blank and a question mark, and the fourth reason is dropped.
    failedRun.Reasons = {"Fehler beim Kopieren:\nR/a\xff.txt", "zwei", "drei", "vier"};
    ASSERT_TRUE(RecordBackup(d.path(), "Fotos", failedRun, error)) << error;

    BackupRecord r;
    ASSERT_TRUE(FindBackupRecord(d.path(), "Fotos", r));
    EXPECT_EQ(r.Time, failed);
    EXPECT_EQ(r.Code, 3);
    EXPECT_EQ(r.Copied, 4u);
    // The failed run replaced time, code and counts, but the last good time was carried over from
    // the record before it.
    EXPECT_EQ(r.LastGood, good);
    EXPECT_EQ(r.Reasons, (std::vector<std::string>{"Fehler beim Kopieren: R/a?.txt", "zwei", "drei"}));

    // This run is a minute later and ends with code 0, yet it copies to the left. It must not move
    // the last good time, as it did not back anything up.
    BackupRecord toLeft = Record(failed + 60, 0, 1, 1);
    toLeft.ToRight = false;
    ASSERT_TRUE(RecordBackup(d.path(), "Fotos", toLeft, error)) << error;
    ASSERT_TRUE(FindBackupRecord(d.path(), "Fotos", r));
    EXPECT_FALSE(r.ToRight);
    EXPECT_EQ(r.LastGood, good);

    ASSERT_TRUE(MoveBackupRecord(d.path(), "Fotos", "Bilder & <Co>", error)) << error;
    EXPECT_FALSE(FindBackupRecord(d.path(), "Fotos", r));
    ASSERT_TRUE(FindBackupRecord(d.path(), "Bilder & <Co>", r));
    EXPECT_EQ(r.LastGood, good);
    // With an empty new name the record is deleted, and the list read next has to be empty.
    ASSERT_TRUE(MoveBackupRecord(d.path(), "Bilder & <Co>", "", error)) << error;
    std::map<std::string, BackupRecord> all;
    ASSERT_TRUE(ReadBackupRecords(d.path(), all, error)) << error;
    EXPECT_TRUE(all.empty());

    // A broken list is reported when read, and a new run starts it anew.
    d.File(kBackupRecordFile, "<Sicherungen");
    EXPECT_FALSE(ReadBackupRecords(d.path(), all, error));
    EXPECT_NE(error.find("Fehler beim Lesen der Liste der letzten Sicherungen:\n"), std::string::npos) << error;
    // Unlike a profile's settings, the list may be written over when it cannot be read: losing old
    // records costs less than never recording a run again.
    ASSERT_TRUE(RecordBackup(d.path(), "Fotos", Record(good, 0, 1, 1), error)) << error;
    EXPECT_TRUE(FindBackupRecord(d.path(), "Fotos", r));
}

// Runs of several profiles that end at the same moment each keep their record.
TEST(BackupRecord, RunsEndingTogetherKeepEachRecord)
{
    TempDir d;
    // Six processes with thirty runs each make 180 changes to the one list. Real processes are
    // used, so a lock held only between threads would not be enough.
    constexpr int kProfiles = 6, kRuns = 30;
    std::vector<pid_t> children;
    for (int p = 0; p < kProfiles; ++p) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            std::string error;
            // The loop calls RecordBackup before it looks at `ok`, so one failure does not skip
            // the later runs but still decides the exit code.
            bool ok = true;
            for (int run = 1; run <= kRuns; ++run)
                ok = RecordBackup(d.path(), "P" + std::to_string(p), Record(At(1, 3, 2, 0) + run, 0, run, run), error) && ok;
            // _exit runs no destructors or exit handlers, so the child's copy of `d` is not torn
            // down while the others are still writing, and the child does not go on with the test
            // program.
            _exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // A child that a signal ended has no exit code, so WIFEXITED is asked first.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::map<std::string, BackupRecord> all;
    std::string error;
    ASSERT_TRUE(ReadBackupRecords(d.path(), all, error)) << error;
    for (int p = 0; p < kProfiles; ++p) {
        const auto it = all.find("P" + std::to_string(p));
        ASSERT_NE(it, all.end()) << "P" << p;
        // Each run stores its own number as the count, so the last must show 30. A missing profile
        // or a lower number would mean that one process wrote back a list it had read before
        // another's change.
        EXPECT_EQ(it->second.Copied, std::size_t(kRuns));
    }
}

TEST(BackupRecord, TheStatusLineSaysWhenAndWhatTheLastRunDid)
{
    const std::time_t now = At(1, 3, 12, 0);
    BackupRecord toLeft = Record(At(1, 3, 9, 5), 0, 3, 3);
    toLeft.ToRight = false;
    // Codes 0 and 5 read as a success, 3 as failed with "12 von 143", 4 as refused and 2 as not
    // begun. "Gestern" goes by the calendar day, not by 24 hours: 2 January 23:05 is under 13
    // hours before noon on the 3rd. Anything before yesterday gets its date, and a single file the
    // singular.
    const struct {
        BackupRecord record;
        std::string text;
    } cases[] = {
        {Record(At(1, 3, 2, 30), 0, 143, 143), "Letzte Sicherung: heute 02:30 – 143 Dateien kopiert"},
        {Record(At(1, 2, 23, 5), 5, 1, 1, 2), "Letzte Sicherung: gestern 23:05 – 1 Datei kopiert; 2 Dateien zu entscheiden"},
        {Record(At(1, 1, 2, 30), 3, 12, 143), "Letzte Sicherung: 01.01.2027 02:30 – fehlgeschlagen, 12 von 143 Dateien kopiert"},
        {Record(At(1, 3, 2, 30), 4, 0, 7), "Letzte Sicherung: heute 02:30 – abgelehnt, nichts kopiert"},
        {Record(At(1, 3, 2, 30), 2, 0, 0), "Letzte Sicherung: heute 02:30 – nicht begonnen (Profil oder Einstellungen)"},
        {toLeft, "Letzte Kopie nach links: heute 09:05 – 3 Dateien kopiert"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LastBackupText(c.record, now), c.text);
}

TEST(BackupRecord, AGoodBackupOlderThanTheReminderDaysIsOverdue)
{
    const std::time_t now = At(1, 10, 12, 0);
    // A record without any good backup is overdue at once, whatever the number of days, and has a
    // sentence of its own.
    BackupRecord r;
    EXPECT_TRUE(BackupOverdue(r, now, 7));
    EXPECT_EQ(OverdueText("Fotos", r, now), "Das Profil „Fotos“ wurde noch nie erfolgreich gesichert.");
    // From 3 January 12:00 to 10 January 12:00 is exactly 7 days, and that already counts as
    // overdue.
    r.LastGood = At(1, 3, 12, 0);
    EXPECT_TRUE(BackupOverdue(r, now, 7));
    EXPECT_EQ(OverdueText("Fotos", r, now), "Das Profil „Fotos“ wurde seit 7 Tagen nicht gesichert.");
    // One minute later the age is 6 days, 23 hours and 59 minutes, just short of the limit.
    r.LastGood = At(1, 3, 12, 1);
    EXPECT_FALSE(BackupOverdue(r, now, 7));
    // 25 hours are counted as one whole day, which needs the singular "Tag". The text does not
    // look at the limit; deciding whether to show it is left to BackupOverdue.
    r.LastGood = At(1, 9, 11, 0);
    EXPECT_EQ(OverdueText("Fotos", r, now), "Das Profil „Fotos“ wurde seit 1 Tag nicht gesichert.");
}

} // namespace
