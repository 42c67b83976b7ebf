/*
 * Checks how the language is chosen before any text is translated: first the option is cut out of
 * the argument vector, then a catalogue is looked up for a language name. Both tests are tables of
 * cases run through one loop. The first edits a real argc/argv pair in place and looks at what
 * remains; the second needs just two small files in a temporary folder, as their place and name
 * decide the result.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TempDir.h"
#include "app/Translation.h"

namespace {

TEST(Translation, LanguageOptionsAreTakenOutOfTheArguments)
{
    struct Case {
        std::vector<std::string> args;
        std::string language;
        std::vector<std::string> rest;
    } cases[] = {
        {{"prog"}, "", {"prog"}},
        {{"prog", "-l", "en"}, "en", {"prog"}},
        {{"prog", "--lang", "fr_FR"}, "fr_FR", {"prog"}},
        {{"prog", "--lang=de", "x"}, "de", {"prog", "x"}},
        {{"prog", "a", "-l", "en", "--lang=it", "b"}, "it", {"prog", "a", "b"}},
        {{"prog", "-l"}, "", {"prog"}}, // the value is missing
        {{"prog", "--language", "-lx"}, "", {"prog", "--language", "-lx"}},
    };
    for (const Case& c : cases) {
        std::vector<char*> argv;
        // The pointers in argv lead into these strings, so this writable copy must outlive the
        // call and must not be resized after the pointers are taken.
        std::vector<std::string> storage = c.args;
        for (std::string& a : storage)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        int argc = static_cast<int>(c.args.size());
        EXPECT_EQ(TakeLanguageOption(argc, argv.data()), c.language);
        std::vector<std::string> rest(argv.begin(), argv.begin() + argc);
        EXPECT_EQ(rest, c.rest);
        // The terminating null has to move along with the arguments: {"prog", "-l", "en"} starts
        // with argc 3 and ends with argc 1, so argv[1] must then be null.
        EXPECT_EQ(argv[static_cast<std::size_t>(argc)], nullptr);
    }
}

TEST(Translation, CatalogueIsFoundInTheFirstFolderUnderTheMostSpecificName)
{
    TempDir dir;
    dir.File("locale/de/LC_MESSAGES/Kelvaron.mo", "x");
    dir.File("languages/de_AT/LC_MESSAGES/Kelvaron.mo", "x");
    // The order is the search order. For de_AT the first folder has an exact match; for de_DE
    // neither folder does, and the search falls back to plain "de" in the second.
    const std::vector<std::string> folders{dir / "languages", dir / "locale"};
    struct Case {
        const char* language;
        bool found;
        std::string folder;
        const char* name;
    } cases[] = {
        {"de_DE.UTF-8", true, dir / "locale", "de"},
        {"de_AT.UTF-8", true, dir / "languages", "de_AT"},
        {"de", true, dir / "locale", "de"},
        {"fr_FR.UTF-8", false, "", ""},
        {"C", false, "", ""},
        {"", false, "", ""},
    };
    for (const Case& c : cases) {
        std::string folder, name;
        EXPECT_EQ(FindCatalogue(c.language, folders, folder, name), c.found) << c.language;
        // Without a catalogue the two output strings are left unchecked.
        if (c.found) {
            EXPECT_EQ(folder, c.folder) << c.language;
            EXPECT_EQ(name, c.name) << c.language;
        }
    }
}

} // namespace
