// Names of the user manager's units, escaped as the user manager itself escapes strings and
// paths into unit names, so that a profile of any name and a medium at any mount point get
// a unit of their own.
#pragma once
#include <string>

// `text` as one unit name part: "/" becomes "-"; a leading ".", "-", "\" and every byte
// other than letters, digits, ":", "_" and "." become "\xNN" (lower-case hex).
std::string EscapeUnitText(const std::string& text);

// The unit name part of a path: the path without repeated, leading and trailing "/" and
// without "." parts, escaped as a text; "-" for the root.
std::string EscapeUnitPath(const std::string& path);

// The units of a profile's scheduled backup: its service and the service's timer.
std::string BackupServiceName(const std::string& profile);
std::string BackupTimerName(const std::string& profile);
// The user manager's unit of the mount at `mountPoint`.
std::string MountUnitName(const std::string& mountPoint);
