// The configuration folder: below the user's configuration base (XDG_CONFIG_HOME, else
// HOME/.config), named after the running program, normally <base>/ovatek/Kelvaron.
#pragma once
#include <string>

// File name of the running program without folder and without extension ("Kelvaron").
std::string ApplicationName();

// The folder path for the given environment values (nullptr = unset) and application name;
// creates nothing. With the application name "Kelvaron" the result is
// <base>/ovatek/Kelvaron (no trailing "/"); an application name that does not contain
// "Kelvaron" (compared exactly) gives <base>/<name>/ (with its trailing "/").
std::string KonfigDirPath(const char* xdgConfigHome, const char* home, const std::string& appName);

// Determines the folder from XDG_CONFIG_HOME, HOME and appName and creates it with its
// missing parents. Returns the path; throws std::runtime_error whose what() is
// "Fehler beim Erzeugen des Config-Verzeichnisses." "\n" <path>: <system message>
// when it neither exists as a folder nor can be created.
std::string MakeKonfigDir(const std::string& appName);
inline std::string MakeKonfigDir() { return MakeKonfigDir(ApplicationName()); }
