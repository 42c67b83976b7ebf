// When a profile backs up by itself: a small file of its own ("Zeitplan.xml") beside the
// profile file, so that qel_Profile.xml and Kelvaron.xml keep their form. It names each
// profile that has a schedule, with the mount point of its medium where the right folder
// lies on one, and holds after how many days without a good backup the window reminds.
#pragma once
#include <map>
#include <string>

// The file's name in the configuration folder.
inline constexpr const char* kScheduleFile = "Zeitplan.xml";
// Days after the last good backup at which the window reminds, where the file says nothing.
inline constexpr int kDefaultReminderDays = 7;

enum class Schedule { Off, Daily, OnConnect, Both };

struct ScheduleSetting {
    Schedule When = Schedule::Off;
    // Where the medium of the right folder is mounted; empty for a folder on the computer's own disk.
    std::string Medium;
};

inline bool RunsDaily(Schedule s) { return s == Schedule::Daily || s == Schedule::Both; }
inline bool RunsOnConnect(Schedule s) { return s == Schedule::OnConnect || s == Schedule::Both; }

// The command line's words: "off", "daily", "on-connect", "both"; false for any other.
bool ParseScheduleWord(const std::string& word, Schedule& when);
const char* ScheduleWord(Schedule when);

struct ScheduleFile {
    std::map<std::string, ScheduleSetting> Profiles;
    int ReminderDays = kDefaultReminderDays;
};

// The file of the configuration folder `dir`: true and nothing set where it is missing. A
// file that cannot be read or is not well-formed gives false and `error` the user text
// (heading, line feed, the file and why); nothing is then set, and the file stays as it is.
bool ReadScheduleFile(const std::string& dir, ScheduleFile& file, std::string& error);

// The setting of the profile `name`; Off where the file says nothing or cannot be read.
ScheduleSetting ProfileSchedule(const std::string& dir, const std::string& name);

// Keeps `setting` for `name` (Off takes it out); a broken file is not written over. False
// with `error` set where the file could not be read or written.
bool SetProfileSchedule(const std::string& dir, const std::string& name, const ScheduleSetting& setting,
                        std::string& error);
