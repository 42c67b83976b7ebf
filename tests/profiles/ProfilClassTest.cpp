/*
 * Drives the profile store against real files in a temporary folder and compares both the bytes on
 * disk and the list in memory. That list, ProfileArray, lives outside the store object, so the
 * tests read and clear it directly. A profile enters through SetProfil, which depends on flags set
 * beforehand, goes to XML with SaveProfiles and comes back with LoadProfiles. Failures to load or
 * save arrive as std::runtime_error, while a refused change arrives as a message box, recorded by
 * boxes_.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "MalformedXml.h"
#include "RecordingBoxes.h"
#include "TempDir.h"
#include "profiles/ProfilClass.h"

namespace {

// Returns the names in list order, so comparing the result checks sorting as well as content.
std::vector<std::string> Names()
{
    std::vector<std::string> r;
    for (const TProfilSatz& p : ProfileArray)
        r.push_back(p.psName);
    return r;
}

// GoogleTest builds a new fixture for each test, and creating the store empties ProfileArray, so
// profiles left by one test do not reach the next.
class ProfilClass : public ::testing::Test {
protected:
    void SetUp() override { store_.SetProfilDatei(file_); }

    // SetProfil takes a record as new only while profNeu is set, and it does not reset the flag
    // itself. The list is already sorted again when this returns.
    void Add(const std::string& name, const std::string& links = "", const std::string& rechts = "",
             const std::string& filter = ".*")
    {
        store_.SetprofNeu(true);
        store_.SetProfil({name, links, rechts, filter});
        store_.SetprofNeu(false);
    }

    // The load's message, or "" when it succeeded.
    std::string LoadError()
    {
        // A missing file also counts as success here, since LoadProfiles then returns true with an
        // empty list. Other exception types are not caught and fail the test.
        try {
            EXPECT_TRUE(store_.LoadProfiles());
            return "";
        } catch (const std::runtime_error& e) {
            return e.what();
        }
    }

    // tmp_ must stay declared before file_, because members are initialised in this order and
    // file_ is built from tmp_.
    TempDir tmp_;
    std::string file_ = tmp_ / "qel_Profile.xml";
    TProfilClass store_;
    RecordingBoxes boxes_;
};

} // namespace

TEST_F(ProfilClass, WritesTheExactFile)
{
    Add("Tom & \"Jerry\" <1>", "/home/tom/Daten & Co", "", "a'b");
    Add("Äpfel", "/a\tb", "/r\r\nx", "");
    Add("Alpha\tX\nY", "<l>", "/mnt/backup", ".*");
    EXPECT_TRUE(store_.SaveProfiles());
    // Tab and line feed in the id become character references, because an XML parser turns the raw
    // characters in an attribute into spaces. In element text they stay raw, and "\r\n" is written
    // as "\n". The filter is put in single quotes with inner ones doubled: a'b becomes 'a''b', and
    // an empty filter becomes ''. Profiles come out in sorted order, not in the order they were
    // added.
    EXPECT_EQ(ReadFile(file_),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
              "<profiles>\n"
              "  <profil id=\"Alpha&#x9;X&#xA;Y\">\n"
              "    <pfadLinks>&lt;l&gt;</pfadLinks>\n"
              "    <pfadrechts>/mnt/backup</pfadrechts>\n"
              "    <filter>'.*'</filter>\n"
              "  </profil>\n"
              "  <profil id=\"Tom &amp; &quot;Jerry&quot; &lt;1&gt;\">\n"
              "    <pfadLinks>/home/tom/Daten &amp; Co</pfadLinks>\n"
              "    <pfadrechts></pfadrechts>\n"
              "    <filter>'a''b'</filter>\n"
              "  </profil>\n"
              "  <profil id=\"Äpfel\">\n"
              "    <pfadLinks>/a\tb</pfadLinks>\n"
              "    <pfadrechts>/r\nx</pfadrechts>\n"
              "    <filter>''</filter>\n"
              "  </profil>\n"
              "</profiles>\n");
}

TEST_F(ProfilClass, WrittenFileReadsBackUnchanged)
{
    // Listed in sorted order, because the comparison below goes by index. The blanks in "Z" must
    // survive, and its filter of two quotes tests the doubling: it is written as six quotes and
    // must come back as two.
    const std::vector<TProfilSatz> profiles = {
        {"Alpha\tX\nY", "<l>", "/mnt/backup", ".*"},
        {"Tom & \"Jerry\" <1>", "/home/tom/Daten & Co", "", "a'b"},
        {"Z", "   ", " /x ", "''"},
        {"Äpfel", "/a\tb", "/r\nx", ""},
    };
    for (const TProfilSatz& p : profiles)
        Add(p.psName, p.psLinks, p.psRechts, p.psFilter);
    ASSERT_TRUE(store_.SaveProfiles());
    // Emptied so that whatever is compared below can only come from the file.
    ProfileArray.clear();
    EXPECT_EQ(LoadError(), "");
    ASSERT_EQ(ProfileArray.size(), profiles.size());
    for (size_t i = 0; i < profiles.size(); ++i) {
        EXPECT_EQ(ProfileArray[i].psName, profiles[i].psName);
        EXPECT_EQ(ProfileArray[i].psLinks, profiles[i].psLinks);
        EXPECT_EQ(ProfileArray[i].psRechts, profiles[i].psRechts);
        EXPECT_EQ(ProfileArray[i].psFilter, profiles[i].psFilter);
    }
    EXPECT_FALSE(store_.profNeu());
}

TEST_F(ProfilClass, ReaderAcceptsWiderForms)
{
    // A profile without an attribute is skipped. Neither the element name nor the attribute name
    // matters: "eintrag" with name="Other" counts, and its second attribute x is not taken as the
    // name. Child names do matter, including case: the second pfadLinks replaces "/a" with "/b",
    // while PfadLinks is ignored.
    tmp_.File("qel_Profile.xml",
              "<?xml version=\"1.0\"?>\n"
              "<profiles>text<!-- Kommentar -->\n"
              "  <profil><pfadLinks>/ohne/Attribut</pfadLinks></profil>\n"
              "  <eintrag name=\"Other\" x=\"1\"><pfadLinks>/a</pfadLinks><pfadLinks>/b</pfadLinks>"
              "<PfadLinks>/gross</PfadLinks><unbekannt/><filter>'x'</filter></eintrag>\n"
              "  <profil id=\"E\"><pfadLinks/><pfadrechts></pfadrechts><filter>''</filter></profil>\n"
              "  <profil id=\"F\"/>\n"
              "</profiles>");
    Add("vorher");
    EXPECT_EQ(LoadError(), "");
    // "vorher" is gone, so a load replaces the list instead of adding to it. The file has "Other"
    // first, so a load sorts too.
    ASSERT_EQ(Names(), (std::vector<std::string>{"E", "F", "Other"}));
    EXPECT_EQ(ProfileArray[0].psLinks, "");
    EXPECT_EQ(ProfileArray[0].psRechts, "");
    EXPECT_EQ(ProfileArray[0].psFilter, "");
    EXPECT_EQ(ProfileArray[1].psFilter, "");
    EXPECT_EQ(ProfileArray[2].psLinks, "/b");
    EXPECT_EQ(ProfileArray[2].psFilter, "x");
}

TEST_F(ProfilClass, FailedLoadLeavesTheListEmpty)
{
    // A null message stands for an error worded by the XML parser, of which only the file path is
    // checked. A null content means that no file is written.
    struct Case { const char* content; const char* message; };
    const Case cases[] = {
        {"<Profiles><profil id=\"a\"/></Profiles>", "Profil-Datei hat nicht das richtige Format."},
        {"<profiles><profil id=\"a\"></profiles>", nullptr},
        {"", nullptr},
        {nullptr, ""}, // a missing file is an empty list, not a failure
    };
    for (const Case& c : cases) {
        // Without this the case for a missing file would find the content of the previous row.
        std::filesystem::remove(file_);
        if (c.content)
            tmp_.File("qel_Profile.xml", c.content);
        // Gives the failed load something to discard; otherwise the empty list below would prove
        // nothing.
        Add("vorher");
        std::string msg = LoadError();
        if (c.message)
            EXPECT_EQ(msg, c.message);
        else
            EXPECT_NE(msg.find(file_), std::string::npos) << msg;
        EXPECT_TRUE(ProfileArray.empty()) << msg;
        EXPECT_FALSE(store_.profNeu());
    }
}

TEST_F(ProfilClass, EmptyListWritesNothing)
{
    tmp_.File("qel_Profile.xml", "alt");
    // False means there was nothing to write; a write that goes wrong throws instead.
    EXPECT_FALSE(store_.SaveProfiles());
    EXPECT_EQ(ReadFile(file_), "alt");
}

TEST_F(ProfilClass, SortsByBytes)
{
    for (const char* n : {"beta", "Alpha", "alpha", "Äpfel"})
        Add(n);
    // Capitals precede small letters (0x41 before 0x61), and "Ä" comes last because its first
    // UTF-8 byte, 0xC3, is above all of ASCII.
    EXPECT_EQ(Names(), (std::vector<std::string>{"Alpha", "alpha", "beta", "Äpfel"}));
}

TEST_F(ProfilClass, EqualNamesKeepTheOrderOfTheSelectionSort)
{
    // The list is sorted by swapping after each addition, which is not stable. B swaps with X1 to
    // give B X1 X2 once the second X is in. Adding A gives B X1 X2 A; A swaps with B to give A X1
    // X2 B, then B swaps with X1 to give A B X2 X1. A stable sort would leave "1" before "2" and
    // fail here.
    Add("X", "1");
    Add("B");
    Add("X", "2");
    Add("A");
    ASSERT_EQ(Names(), (std::vector<std::string>{"A", "B", "X", "X"}));
    EXPECT_EQ(ProfileArray[2].psLinks, "2");
    EXPECT_EQ(ProfileArray[3].psLinks, "1");

    // Both are written and read again.
    ASSERT_TRUE(store_.SaveProfiles());
    EXPECT_EQ(LoadError(), "");
    EXPECT_EQ(Names(), (std::vector<std::string>{"A", "B", "X", "X"}));
}

TEST_F(ProfilClass, SetProfilAddsReplacesOrRefuses)
{
    Add("X", "1");
    Add("X", "2");
    Add("M");

    // With both flags set the change wins: each profile with the old name is replaced, here both
    // X, and no record is added.
    store_.SetprofNeu(true);
    store_.SetprofChange(true);
    store_.SetprofoldName("X");
    store_.SetProfil({"A", "/l", "/r", "f"});
    EXPECT_EQ(Names(), (std::vector<std::string>{"A", "A", "M"}));
    EXPECT_EQ(ProfileArray[1].psRechts, "/r");
    // The flags stay for the caller to reset.
    EXPECT_TRUE(store_.profNeu() && store_.profChange());

    // An old name that matches no profile leaves the list as it was, and no message is shown.
    store_.SetprofoldName("fehlt");
    store_.SetProfil({"B", "", "", ""});
    EXPECT_EQ(Names(), (std::vector<std::string>{"A", "A", "M"}));
    EXPECT_TRUE(boxes_.shown.empty());

    // With neither flag set the record is refused, and this is the case that tells the user.
    store_.SetprofNeu(false);
    store_.SetprofChange(false);
    store_.SetProfil({"C", "", "", ""});
    EXPECT_EQ(Names(), (std::vector<std::string>{"A", "A", "M"}));
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_FALSE(boxes_.shown[0].question);
    EXPECT_EQ(boxes_.shown[0].caption, "Kelvaron");
    EXPECT_EQ(boxes_.shown[0].text, "Kein Profil geändert oder neu erstellt");

    TProfilSatz p;
    EXPECT_TRUE(store_.GetProfil(2, p));
    EXPECT_EQ(p.psName, "M");
}

TEST_F(ProfilClass, FailedSaveKeepsTheOldFile)
{
    tmp_.File("qel_Profile.xml", "alt");
    // A control character, and a folder in Latin-1: XML cannot hold either, and a file
    // that could not be read again must not replace the old one.
    for (const TProfilSatz& bad : {TProfilSatz{"A\x01", "", "", ""}, TProfilSatz{"B", "/caf\xE9", "", ""}}) {
        // Clears the previous bad profile, which would otherwise make this save fail as well and
        // hide whether the new one does.
        ProfileArray.clear();
        Add(bad.psName, bad.psLinks);
        try {
            store_.SaveProfiles();
            ADD_FAILURE() << "no error for " << bad.psName;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Illegal character");
        }
        EXPECT_EQ(ReadFile(file_), "alt");
    }

    ProfileArray.clear();
    Add("A");
    // The temporary name is taken by a folder, so the write fails even for root.
    tmp_.Dir("qel_Profile.xml.tmp/x");
    EXPECT_THROW(store_.SaveProfiles(), std::runtime_error);
    EXPECT_EQ(ReadFile(file_), "alt");
}

TEST_F(ProfilClass, UnreadableFileIsKeptAsideBeforeItIsReplaced)
{
    const std::string broken = "<profiles><profil id=\"Wichtig\">";
    tmp_.File("qel_Profile.xml", broken);
    // The load must fail first. The save that follows then has to put the broken bytes into the
    // .bak file before the new content takes the name, or the profile "Wichtig" would be lost.
    EXPECT_NE(LoadError(), "");
    Add("Neu");
    ASSERT_TRUE(store_.SaveProfiles());
    EXPECT_EQ(ReadFile(file_ + ".bak"), broken);
    EXPECT_EQ(LoadError(), "");
    EXPECT_EQ(Names(), (std::vector<std::string>{"Neu"}));
}

// Every form that is not well-formed gives the reader's error and an empty list, and the
// file is kept aside before the next save.
TEST_F(ProfilClass, EveryMalformedFormGivesTheReadersError)
{
    for (const MalformedXml& m : MalformedForms("profiles", "profil", "id")) {
        // A copy left by the previous form must not be mistaken for the one this round has to
        // make.
        std::filesystem::remove(file_ + ".bak");
        tmp_.File("qel_Profile.xml", m.content);
        Add("vorher");
        const std::string msg = LoadError();
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix. The size check after it demands that the parser's own text follows the path.
        EXPECT_EQ(msg.rfind(file_ + ": ", 0), 0u) << m.what << ": " << msg;
        EXPECT_GT(msg.size(), file_.size() + 2) << m.what;
        EXPECT_TRUE(ProfileArray.empty()) << m.what;
        Add("Neu");
        ASSERT_TRUE(store_.SaveProfiles()) << m.what;
        EXPECT_EQ(ReadFile(file_ + ".bak"), m.content) << m.what;
        ProfileArray.clear();
    }
}

TEST_F(ProfilClass, InternalEntitiesAreExpanded)
{
    tmp_.File("qel_Profile.xml",
              "<!DOCTYPE profiles [<!ENTITY backup \"/mnt/backup\"><!ENTITY wer \"Tom &amp; Jerry\">]>\n"
              "<profiles><profil id=\"&wer;\"><pfadLinks>/home</pfadLinks><pfadrechts>&backup;/neu</pfadrechts>"
              "<filter>'.*'</filter></profil></profiles>");
    EXPECT_EQ(LoadError(), "");
    // The entity's text holds "&amp;", which must itself be resolved, so the name ends with a
    // plain "&".
    ASSERT_EQ(Names(), std::vector<std::string>{"Tom & Jerry"});
    EXPECT_EQ(ProfileArray[0].psRechts, "/mnt/backup/neu");
}

TEST(ProfilClassLifetime, CreationAndDestructionEmptyTheList)
{
    // Uses no fixture, whose own store would exist during the whole test. The entry pushed here
    // must go when a store is created, the one pushed in the block when that store is destroyed.
    ProfileArray.push_back({"a", "", "", ""});
    {
        TProfilClass store;
        EXPECT_TRUE(ProfileArray.empty());
        EXPECT_FALSE(store.ProfilIsLoaded() || store.profNeu() || store.profChange());
        EXPECT_EQ(store.ProfilDatei(), "");
        EXPECT_EQ(store.ProfilErrLoad(), "Fehler beim Laden der Profile:");
        EXPECT_EQ(store.ProfilErrSave(), "Fehler beim Speichern der Profile:");
        EXPECT_EQ(store.ProfNotExists(), "Es ist noch kein Profil vorhanden.");
        // The "%s" is still in the text; the caller has to fill it in.
        EXPECT_EQ(store.pathNotExists(), "Der %s Pfad existiert nicht:");
        ProfileArray.push_back({"b", "", "", ""});
    }
    EXPECT_TRUE(ProfileArray.empty());
}
