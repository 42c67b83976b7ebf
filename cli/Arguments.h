// The command line's arguments: which command, which profile, which switches.
#pragma once
#include <stdexcept>
#include <string>
#include <vector>

enum class CliAction { Help, Version, Profiles, Compare, Copy, Versions, Verify, Restore, Schedule };

struct CliOptions {
    CliAction Action = CliAction::Help;
    std::string Profile;
    bool ToRight = false;
    bool ToLeft = false;
    bool DryRun = false;
    bool AllowOlder = false;
    bool OverwriteProtected = false;
    bool Hidden = false;
    bool Yes = false;
    bool Quiet = false;
    bool Verbose = false;
    // Days the old versions of replaced files are kept; -1: as the settings say.
    int KeepVersions = -1;
    // A copy that would replace most of the files it writes among goes ahead.
    bool AllowMassChange = false;
    // --versions: the left side's versions instead of the right's, and the path below the
    // side's folder they are narrowed to (empty: all).
    bool Left = false;
    std::string VersionsPath;
    // --versions --runs: the side's copy runs with what each changed, instead of the versions.
    bool Runs = false;
    // --copy: each copied target is read back after the copy and compared with its source.
    bool VerifyCopy = false;
    // --copy: what only the target side has is retired into the versions, whatever the
    // profile's own setting.
    bool Mirror = false;
    // --restore: the kept run (empty: the newest), the paths below the sides' folders or on
    // either side (none: all), and the folder to restore into (empty: back in place).
    std::string AsOf;
    std::vector<std::string> RestorePaths;
    std::string RestoreTo;
    // --schedule NAME WHEN: "daily", "on-connect", "both" or "off"; empty: tell what is set.
    std::string ScheduleWhen;
    // --copy started by the profile's schedule: nobody is there to ask, a missing medium ends
    // it at once, and what needs the user is told on the desktop.
    bool Scheduled = false;
};

// Arguments that make no valid call; what() is the user text.
class CliUsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Whether the arguments (argv[1] on, the language option taken out) are for the command line:
// they name one of its commands, or hold an option that the window's toolkit does not know
// either (which the command line then refuses). Otherwise the window starts.
bool IsCommandLineCall(int argc, char** argv);

// Whether arg is one of the toolkit's own options that the window takes; takesValue tells
// whether its value follows as the next argument.
bool IsToolkitOption(const std::string& arg, bool& takesValue);

// The call that the arguments (without the program name) make. Raises CliUsageError.
CliOptions ParseArguments(const std::vector<std::string>& args);
