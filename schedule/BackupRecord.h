// What the last copy run of each profile did, from the window or from a schedule: a small file
// of its own ("Sicherungen.xml") in the configuration folder, with the run's time, direction,
// counts, exit code and first reasons, and the time of the last good backup to the right.
#pragma once
#include <ctime>
#include <map>
#include <string>
#include <vector>

// The file's name in the configuration folder.
inline constexpr const char* kBackupRecordFile = "Sicherungen.xml";
// How many of a run's messages the record keeps.
inline constexpr std::size_t kRecordedReasons = 3;

struct BackupRecord {
    std::time_t Time = 0;
    bool ToRight = true;
    std::size_t Copied = 0;   // files written whole
    std::size_t Listed = 0;   // files the run meant to copy
    std::size_t ToDecide = 0; // files left for the user to decide
    int Code = 0;             // as the command line's exit codes
    // The last run to the right that ended done (0 or files left to decide); 0: none yet.
    std::time_t LastGood = 0;
    std::vector<std::string> Reasons;
};

// Whether a run that ended with `code` did the backup.
bool RunWasDone(int code);

// The records of the configuration folder `dir`; true with none where the file is missing,
// false with `error` the user text where it cannot be read.
bool ReadBackupRecords(const std::string& dir, std::map<std::string, BackupRecord>& records, std::string& error);

// The profile's record; false where there is none (or the file cannot be read).
bool FindBackupRecord(const std::string& dir, const std::string& name, BackupRecord& record);

// Records `run` as the last run of `name`; its LastGood is taken over from the record before
// unless this run is a good backup. A file that cannot be read is written anew. False with
// `error` set where it could not be written.
bool RecordBackup(const std::string& dir, const std::string& name, BackupRecord run, std::string& error);

// A profile renamed from `oldName` to `newName` (an empty one: deleted) takes its record along.
bool MoveBackupRecord(const std::string& dir, const std::string& oldName, const std::string& newName,
                      std::string& error);

// "Letzte Sicherung: heute 02:30 – 143 Dateien kopiert", with the outcome where it was not
// in step; `now` gives "heute" and "gestern".
std::string LastBackupText(const BackupRecord& record, std::time_t now);
// What happened in the run, without its time: "143 Dateien kopiert", "abgelehnt, nichts kopiert", …
std::string RunOutcomeText(const BackupRecord& record);

// Whether the profile's last good backup is `days` or more days old at `now` (or there was none).
bool BackupOverdue(const BackupRecord& record, std::time_t now, int days);
// The window's reminder at start for the profile `name`.
std::string OverdueText(const std::string& name, const BackupRecord& record, std::time_t now);
