// The per-profile mirror setting in its own small file beside the profile file.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "MalformedXml.h"
#include "TempDir.h"
#include "profiles/MirrorProfiles.h"

namespace {

// Set, renamed and deleted profiles keep, move and lose their setting; the file's form is
// fixed, and names with markup characters come back as they were.
TEST(MirrorProfiles, SetRenamedAndDeletedProfilesTakeTheirSettingAlong)
{
    TempDir d;
    std::string error;
    // This query has no error parameter: a missing file simply answers false, so a profile mirrors
    // only where that was set.
    EXPECT_FALSE(ProfileMirrors(d.path(), "Fotos")) << "no file: nothing mirrors";
    ASSERT_TRUE(SetProfileMirrors(d.path(), "Fotos", true, error)) << error;
    ASSERT_TRUE(SetProfileMirrors(d.path(), "Tom & \"Jerry\" <1>", true, error)) << error;
    // The presence of a profile's element is the setting itself; there is no value beside the
    // name. Switching mirroring off therefore means taking the element out.
    EXPECT_EQ(ReadFile(d / "Spiegeln.xml"), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Spiegeln>\n"
                                            "  <Profil Name=\"Fotos\"/>\n"
                                            "  <Profil Name=\"Tom &amp; &quot;Jerry&quot; &lt;1&gt;\"/>\n"
                                            "</Spiegeln>\n");
    EXPECT_TRUE(ProfileMirrors(d.path(), "Tom & \"Jerry\" <1>"));
    ASSERT_TRUE(MoveProfileMirrors(d.path(), "Fotos", "Bilder", error)) << error;
    EXPECT_FALSE(ProfileMirrors(d.path(), "Fotos"));
    EXPECT_TRUE(ProfileMirrors(d.path(), "Bilder"));
    // The two remaining entries go in different ways, one by a move to the empty name, which
    // deletes, and one by setting false. The set read afterwards must be empty.
    ASSERT_TRUE(MoveProfileMirrors(d.path(), "Bilder", "", error)) << error;
    ASSERT_TRUE(SetProfileMirrors(d.path(), "Tom & \"Jerry\" <1>", false, error)) << error;
    std::set<std::string> names;
    ASSERT_TRUE(ReadMirrorProfiles(d.path(), names, error));
    EXPECT_TRUE(names.empty());
    // Moving a profile without an entry succeeds but must not create one under the new name, or a
    // profile that only copies would start to mirror.
    ASSERT_TRUE(MoveProfileMirrors(d.path(), "Niemand", "Jemand", error)) << "a profile that only copies";
    EXPECT_FALSE(ProfileMirrors(d.path(), "Jemand"));
}

// A broken file is said, mirrors nothing, and is never written over.
TEST(MirrorProfiles, ABrokenFileIsNamedMirrorsNothingAndStays)
{
    std::vector<MalformedXml> forms = MalformedForms("Spiegeln", "Profil", "Name");
    // The root element is wrong here although profile "a" is listed, so a reader that ignored the
    // root would report that "a" mirrors.
    forms.push_back({"another document element", "<Profile><Profil Name=\"a\"/></Profile>"});
    for (const MalformedXml& form : forms) {
        TempDir d;
        const std::string path = d.File("Spiegeln.xml", form.content);
        std::set<std::string> names;
        std::string error;
        EXPECT_FALSE(ReadMirrorProfiles(d.path(), names, error)) << form.what;
        // The match is tied to position 0, so the message has to begin with the heading and the
        // path of the broken file.
        EXPECT_EQ(error.rfind("Fehler beim Lesen der Spiegel-Einstellung der Profile:\n" + path + ": ", 0), 0u)
            << form.what << ": " << error;
        EXPECT_TRUE(names.empty()) << form.what;
        // The short query turns an unreadable file into "does not mirror"; the reason is to be had
        // only from ReadMirrorProfiles.
        EXPECT_FALSE(ProfileMirrors(d.path(), "a")) << form.what;
        // Emptied so that a message found after the next call can only come from that call.
        error.clear();
        EXPECT_FALSE(SetProfileMirrors(d.path(), "a", true, error)) << form.what;
        EXPECT_FALSE(error.empty()) << form.what;
        EXPECT_FALSE(MoveProfileMirrors(d.path(), "a", "b", error)) << form.what;
        // Neither the refused setting nor the refused move may have changed a byte.
        EXPECT_EQ(ReadFile(path), form.content) << form.what;
    }
}

} // namespace
