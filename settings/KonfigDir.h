// The configuration folder: below the user's configuration base (XDG_CONFIG_HOME, else
// HOME/.config), named after the running program, normally <base>/ovatek/Kelvaron.
#pragma once
#include <string>

// File name of the running program without folder and without extension ("Kelvaron").
std::string ApplicationName();

// The configuration folder for the given environment values (nullptr = unset) and
// application name, without a trailing "/"; creates nothing. With the application name
// "Kelvaron" it is <base>/ovatek/Kelvaron; an application name that does not contain
// "Kelvaron" (compared exactly) gives <base>/<name>.
std::string KonfigDir(const char* xdgConfigHome, const char* home, const std::string& appName);

// The configuration folder of this process (XDG_CONFIG_HOME, HOME and appName), created with
// its missing parents; the path in the same form. Throws std::runtime_error whose what() is
// "Fehler beim Erzeugen des Config-Verzeichnisses." "\n" <path>: <system message>
// when it neither exists as a folder nor can be created.
std::string MakeKonfigDir(const std::string& appName = ApplicationName());
