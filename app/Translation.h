// Choosing the language of the program's texts. The German texts are the message ids, so
// without a catalogue the program speaks German. A catalogue is a gettext "Kelvaron.mo" in
// <folder>/<language>/LC_MESSAGES/, looked for in the folders "languages" and "locale" (beside
// the program and in the working folder), in share/locale of the prefix the program is installed
// into, and in "/usr/share/locale/".
#pragma once
#include <string>
#include <vector>

#include "platform/Intl.h"

// Takes "-l <lang>", "--lang <lang>" and "--lang=<lang>" out of argv (so that the toolkit does
// not reject them) and returns the last language given, or "" when none was. Other arguments
// stay as they are.
std::string TakeLanguageOption(int& argc, char** argv);

// The names under which a catalogue of a language is looked for, most specific first:
// "de_DE.UTF-8" gives "de_DE.UTF-8", "de_DE", "de".
std::vector<std::string> LanguageCandidates(const std::string& language);

// The first folder of searchFolders that holds a catalogue for the language, and the name it
// is found under; false when there is none.
bool FindCatalogue(const std::string& language, const std::vector<std::string>& searchFolders,
                   std::string& folder, std::string& name);

// Sets up gettext for the program: the language given on the command line, else LANG. Binds
// the program's domain only and leaves the default domain alone (see platform/Intl.h).
void SetupTranslation(const std::string& language, const std::string& programFolder);
