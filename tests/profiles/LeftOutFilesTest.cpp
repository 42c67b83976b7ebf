// The files a profile's copies leave out without asking, in their own small file beside the
// profile file.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "MalformedXml.h"
#include "TempDir.h"
#include "profiles/LeftOutFiles.h"

namespace {

// Each profile keeps its own set, replaced as a whole; names with markup characters and bytes
// that are not UTF-8 come back as they were; a profile left with none leaves the file.
TEST(LeftOutFiles, EachProfileKeepsItsOwnSetAsItsBytes)
{
    TempDir d;
    std::string error;
    // The set starts with an entry that belongs to no profile, so the emptiness check below proves
    // that reading clears its output even when there is no file.
    std::set<std::string> paths{"stale"};
    ASSERT_TRUE(ReadLeftOutFiles(d.path(), "Fotos", paths, error)) << "no file: nothing left out";
    EXPECT_TRUE(paths.empty());
    // The names come out of order and hold what the file must protect: a blank and a colon, a lone
    // byte E4 that is not valid UTF-8, and a percent sign, which is itself the escape character.
    const std::vector<std::string> fotos = {"2024/zeit 12:30.jpg", "alt\xE4.txt", "100%.txt"};
    ASSERT_TRUE(SetLeftOutFiles(d.path(), "Fotos", fotos, error)) << error;
    ASSERT_TRUE(SetLeftOutFiles(d.path(), "Tom & \"Jerry\" <1>", {"a<b>.txt"}, error)) << error;
    // The whole file is compared, so order and layout are fixed too: the paths are sorted ("100%",
    // "2024", "alt"), not kept in the order given. In a path, a percent sign becomes %25, a blank
    // %20, the byte E4 %E4 and "<" %3C, while slash and colon stay. Profile names use XML entities
    // instead.
    EXPECT_EQ(ReadFile(d / "Auslassen.xml"), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Auslassen>\n"
                                             "  <Profil Name=\"Fotos\">\n"
                                             "    <Datei Pfad=\"100%25.txt\"/>\n"
                                             "    <Datei Pfad=\"2024/zeit%2012:30.jpg\"/>\n"
                                             "    <Datei Pfad=\"alt%E4.txt\"/>\n"
                                             "  </Profil>\n"
                                             "  <Profil Name=\"Tom &amp; &quot;Jerry&quot; &lt;1&gt;\">\n"
                                             "    <Datei Pfad=\"a%3Cb%3E.txt\"/>\n"
                                             "  </Profil>\n"
                                             "</Auslassen>\n");
    ASSERT_TRUE(ReadLeftOutFiles(d.path(), "Fotos", paths, error));
    EXPECT_EQ(paths, std::set<std::string>(fotos.begin(), fotos.end()));

    // A second call for the same profile replaces its three paths with this one; nothing is
    // merged.
    ASSERT_TRUE(SetLeftOutFiles(d.path(), "Fotos", {"neu?.txt"}, error)) << error;
    ASSERT_TRUE(ReadLeftOutFiles(d.path(), "Fotos", paths, error));
    EXPECT_EQ(paths, std::set<std::string>{"neu?.txt"});
    // An empty list takes the profile's whole element out of the file, which the search for its
    // name further down checks. The other profile's set must come through both writes untouched.
    ASSERT_TRUE(SetLeftOutFiles(d.path(), "Fotos", {}, error)) << error;
    ASSERT_TRUE(ReadLeftOutFiles(d.path(), "Fotos", paths, error));
    EXPECT_TRUE(paths.empty());
    ASSERT_TRUE(ReadLeftOutFiles(d.path(), "Tom & \"Jerry\" <1>", paths, error));
    EXPECT_EQ(paths, std::set<std::string>{"a<b>.txt"});
    EXPECT_EQ(ReadFile(d / "Auslassen.xml").find("Fotos"), std::string::npos);

    // Renamed and deleted profiles take their files along.
    ASSERT_TRUE(MoveLeftOutFiles(d.path(), "Tom & \"Jerry\" <1>", "Bilder", error)) << error;
    // The read under the new name shows that the paths moved over unchanged, markup characters
    // included.
    ASSERT_TRUE(ReadLeftOutFiles(d.path(), "Bilder", paths, error));
    EXPECT_EQ(paths, std::set<std::string>{"a<b>.txt"});
    // An empty new name means that the profile is deleted, so its paths go and nothing takes their
    // place.
    ASSERT_TRUE(MoveLeftOutFiles(d.path(), "Bilder", "", error)) << error;
    ASSERT_TRUE(ReadLeftOutFiles(d.path(), "Bilder", paths, error));
    EXPECT_TRUE(paths.empty());
    // Moving a profile that has no entry is a success, so a caller need not ask first whether
    // there is one.
    ASSERT_TRUE(MoveLeftOutFiles(d.path(), "Niemand", "Jemand", error)) << "a profile with none";
}

// A broken file is said, leaves nothing out, and is never written over.
TEST(LeftOutFiles, ABrokenFileIsNamedLeavesNothingOutAndStays)
{
    std::vector<MalformedXml> forms = MalformedForms("Auslassen", "Profil", "Name");
    // This form is well-formed XML with a profile "a" in it, but under the wrong root element. A
    // reader that did not check the root would accept it.
    forms.push_back({"another document element", "<Spiegeln><Profil Name=\"a\"/></Spiegeln>"});
    for (const MalformedXml& form : forms) {
        // Each form gets a directory of its own, so no form sees a file left by the one before.
        TempDir d;
        const std::string path = d.File("Auslassen.xml", form.content);
        std::set<std::string> paths{"stale"};
        std::string error;
        EXPECT_FALSE(ReadLeftOutFiles(d.path(), "a", paths, error)) << form.what;
        // Searching backwards from position 0 can only match at the very start, so a result of 0
        // means that the message begins with this heading and the file's path.
        EXPECT_EQ(error.rfind("Fehler beim Lesen der ausgelassenen Dateien der Profile:\n" + path + ": ", 0), 0u)
            << form.what << ": " << error;
        EXPECT_TRUE(paths.empty()) << form.what;
        // The text left by the failed read is cleared, so the check after the next call shows that
        // the setter gave a reason of its own.
        error.clear();
        EXPECT_FALSE(SetLeftOutFiles(d.path(), "a", {"x:y"}, error)) << form.what;
        EXPECT_FALSE(error.empty()) << form.what;
        EXPECT_FALSE(MoveLeftOutFiles(d.path(), "a", "b", error)) << form.what;
        // After both refused changes the file must still hold the same bytes, so that its content
        // can still be rescued by hand.
        EXPECT_EQ(ReadFile(path), form.content) << form.what;
    }
}

} // namespace
