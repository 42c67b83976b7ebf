/*
 * Language choice runs in two steps: the option is first cut out of argv, then its value, or LANG
 * when it is empty, is turned into candidate names and tried against a list of folders on disk.
 * The first hit decides which folder gettext is bound to. Only a language passed in by the caller
 * also changes the environment.
 */
#include "app/Translation.h"

#include <cstdlib>
#include <cstring>

#include <libintl.h>
#include <sys/stat.h>

std::string TakeLanguageOption(int& argc, char** argv)
{
    std::string language;
    int out = 1;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "-l") == 0 || std::strcmp(arg, "--lang") == 0) {
            // As the last argument the option has no value: it is still removed, and an earlier
            // language stays.
            if (i + 1 < argc)
                language = argv[++i];
            continue;
        }
        if (std::strncmp(arg, "--lang=", 7) == 0) {
            language = arg + 7;
            continue;
        }
        argv[out++] = argv[i];
    }
    // Dropped arguments leave a gap at the end, so the list is ended anew with the null that argv
    // must have.
    argc = out;
    argv[argc] = nullptr;
    return language;
}

std::vector<std::string> LanguageCandidates(const std::string& language)
{
    std::vector<std::string> names;
    // Comparing with the last name is enough, as each name is a prefix of the one before: "de"
    // gives one entry, not three.
    auto add = [&names](const std::string& n) {
        if (!n.empty() && (names.empty() || names.back() != n))
            names.push_back(n);
    };
    add(language);
    std::string base = language.substr(0, language.find_first_of(".@"));
    add(base);
    add(base.substr(0, base.find('_')));
    return names;
}

bool FindCatalogue(const std::string& language, const std::vector<std::string>& searchFolders,
                   std::string& folder, std::string& name)
{
    if (language.empty() || language == "C" || language == "POSIX")
        return false;
    // Folder order outranks exactness: "de" in the first folder beats "de_DE" in the second.
    for (const std::string& dir : searchFolders) {
        for (const std::string& candidate : LanguageCandidates(language)) {
            const std::string file = dir + "/" + candidate + "/LC_MESSAGES/" + kTextDomain + ".mo";
            struct stat st {};
            if (stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
                folder = dir;
                name = candidate;
                return true;
            }
        }
    }
    return false;
}

void SetupTranslation(const std::string& language, const std::string& programFolder)
{
    std::string chosen = language;
    if (chosen.empty()) {
        const char* lang = std::getenv("LANG");
        chosen = lang ? lang : "";
    }
    std::vector<std::string> folders;
    if (!programFolder.empty()) {
        folders.push_back(programFolder + "/languages");
        folders.push_back(programFolder + "/locale");
    }
    folders.push_back("languages");
    folders.push_back("locale");
    // Where `cmake --install` and the package put the catalogues: share/locale of the prefix
    // the program was installed into (/usr/local/bin gives /usr/local/share/locale).
    if (!programFolder.empty() && programFolder.size() > 4 &&
        programFolder.compare(programFolder.size() - 4, 4, "/bin") == 0)
        folders.push_back(programFolder.substr(0, programFolder.size() - 4) + "/share/locale");
    folders.push_back("/usr/share/locale");

    // Stays in force when the search fails, since FindCatalogue writes its results only on
    // success.
    std::string folder = "/usr/share/locale";
    std::string name;
    if (FindCatalogue(chosen, folders, folder, name) && !language.empty()) {
        // A language asked for on the command line wins over the user's settings.
        setenv("LANGUAGE", name.c_str(), 1);
    }
    bindtextdomain(kTextDomain, folder.c_str());
    bind_textdomain_codeset(kTextDomain, "UTF-8");
}
