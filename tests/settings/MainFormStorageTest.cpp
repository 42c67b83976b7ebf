/*
 * Checks how the main window's bounds and current profile are kept in an XML file that may also
 * hold foreign content. Restore fills a MainFormBounds and returns a report, empty when there is
 * nothing to tell; Save takes the bounds back and adds the stored value held by the storage. The
 * storage remembers what it has read and reported, so tests that loop over several files build a
 * new one for each. Whole files are compared byte by byte, which also pins down the layout.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "MalformedXml.h"
#include "RecordingBoxes.h"
#include "TempDir.h"
#include "settings/MainFormStorage.h"

namespace fs = std::filesystem;

namespace {

// The numbers are the defaults of an untouched MainFormBounds, so this text also shows that
// nothing was taken from a file.
const char* const kFirstClose =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<CONFIG>\n"
    "  <MainForm qelMain_Top=\"50\" qelMain_Left=\"50\" qelMain_Width=\"1010\" qelMain_Height=\"627\" aktuellesProfil=\"0\"/>\n"
    "</CONFIG>\n";

// Written by hand: other root name, a comment, other attribute order, foreign content.
const char* const kForeign =
    "<?xml version=\"1.0\"?>\r\n"
    "<!-- von Hand -->\r\n"
    "<Einstellungen version=\"2\">\r\n"
    "  <Andere b=\"2\" a=\"1\"><x>Text &amp; mehr</x></Andere>\r\n"
    "  <MainForm extra=\"ja\" aktuellesProfil=\"3\" qelMain_Height=\"500\" qelMain_Width=\"800\"\r\n"
    "            qelMain_Left=\"-10\" qelMain_Top=\"20\"/>\r\n"
    "</Einstellungen>\r\n";

// Whole seconds are enough, because the test dates its file to 1000000000, far from the time of
// the run.
time_t MTime(const std::string& path)
{
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mtime;
}

class MainFormStorage : public ::testing::Test {
protected:
    void SetUp() override { storage_.SetFileName(file_); }

    TempDir tmp_;
    // Built from tmp_, which therefore has to be declared first.
    std::string file_ = tmp_ / "Kelvaron.xml";
    TMainFormStorage storage_;
    RecordingBoxes boxes_;
};

} // namespace

TEST_F(MainFormStorage, FirstCloseWritesTheExactFile)
{
    MainFormBounds bounds;
    // A missing file is the normal first start: there is no report, and the bounds keep their
    // defaults.
    EXPECT_EQ(storage_.Restore(bounds), "");
    EXPECT_EQ(storage_.StoredValue(kAktuellesProfil), "");

    // The two saves at close: first the value as read at start, then the current profile.
    storage_.Save(bounds);
    // The profile value is still empty, yet its attribute is written. The second save must notice
    // the change to "0" and replace the file.
    EXPECT_NE(ReadFile(file_).find("aktuellesProfil=\"\"/>"), std::string::npos);
    storage_.SetStoredValue(kAktuellesProfil, "0");
    storage_.Save(bounds);
    EXPECT_EQ(ReadFile(file_), kFirstClose);
    EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(MainFormStorage, UnchangedValuesLeaveTheFileUntouched)
{
    for (const char* content : {kFirstClose, kForeign}) {
        // The old date reveals a rewrite even if the bytes were the same. For kForeign the bytes
        // would differ too, since a rewrite changes line ends and attribute order.
        tmp_.File("Kelvaron.xml", content, 1000000000);
        TMainFormStorage s;
        s.SetFileName(file_);
        MainFormBounds bounds;
        EXPECT_EQ(s.Restore(bounds), "");
        s.Save(bounds);
        s.Save(bounds);
        EXPECT_EQ(ReadFile(file_), content);
        EXPECT_EQ(MTime(file_), 1000000000);
    }
}

TEST_F(MainFormStorage, ForeignContentIsReadAndKept)
{
    tmp_.File("Kelvaron.xml", kForeign);
    MainFormBounds bounds;
    EXPECT_EQ(storage_.Restore(bounds), "");
    EXPECT_EQ(bounds.Left, -10);
    EXPECT_EQ(bounds.Top, 20);
    EXPECT_EQ(bounds.Width, 800);
    EXPECT_EQ(bounds.Height, 500);
    EXPECT_EQ(storage_.StoredValue(kAktuellesProfil), "3");

    // One changed bound is enough to have the whole document written anew. Line ends become "\n",
    // the attributes of Andere come out as a, b, and the five values of the storage follow "extra"
    // in fixed order. Comment, foreign element and root name must survive.
    bounds.Width = 900;
    storage_.Save(bounds);
    EXPECT_EQ(ReadFile(file_),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
              "<!-- von Hand -->\n"
              "<Einstellungen version=\"2\">\n"
              "  <Andere a=\"1\" b=\"2\">\n"
              "    <x>Text &amp; mehr</x>\n"
              "  </Andere>\n"
              "  <MainForm extra=\"ja\" qelMain_Top=\"20\" qelMain_Left=\"-10\" qelMain_Width=\"900\" qelMain_Height=\"500\" aktuellesProfil=\"3\"/>\n"
              "</Einstellungen>\n");
}

// Names in namespaces are read and written as they stand in the file.
TEST_F(MainFormStorage, NamespacesSurviveARewrite)
{
    // The element with the prefix is not the one looked for, so its 9 is ignored and the 20 is
    // read, although a default namespace applies to the plain MainForm.
    tmp_.File("Kelvaron.xml",
              "<c:CONFIG xmlns:c=\"urn:c\" xmlns=\"urn:d\"><n:MainForm xmlns:n=\"urn:n\" qelMain_Top=\"9\"/>"
              "<MainForm n:x=\"1\" xmlns:n=\"urn:n\" qelMain_Top=\"20\"><![CDATA[a<b]]></MainForm><?pi data?></c:CONFIG>");
    MainFormBounds bounds;
    EXPECT_EQ(storage_.Restore(bounds), "");
    EXPECT_EQ(bounds.Top, 20);
    storage_.SetStoredValue(kAktuellesProfil, "1");
    storage_.Save(bounds);
    // The element holding the CDATA section stays on one line, as added line breaks would become
    // part of its text. The missing bounds are filled in with the defaults.
    EXPECT_EQ(ReadFile(file_),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
              "<c:CONFIG xmlns=\"urn:d\" xmlns:c=\"urn:c\">\n"
              "  <n:MainForm xmlns:n=\"urn:n\" qelMain_Top=\"9\"/>\n"
              "  <MainForm n:x=\"1\" xmlns:n=\"urn:n\" qelMain_Top=\"20\" qelMain_Left=\"50\" qelMain_Width=\"1010\" "
              "qelMain_Height=\"627\" aktuellesProfil=\"1\"><![CDATA[a<b]]></MainForm>\n"
              "  <?pi data?>\n"
              "</c:CONFIG>\n");
}

TEST_F(MainFormStorage, MissingMainFormIsAppended)
{
    tmp_.File("Kelvaron.xml", "<CONFIG><Other/></CONFIG>");
    MainFormBounds bounds;
    EXPECT_EQ(storage_.Restore(bounds), "");
    EXPECT_EQ(bounds.Width, 1010);
    // "-1" is stored as it stands; the storage keeps this value as text.
    storage_.SetStoredValue(kAktuellesProfil, "-1");
    storage_.Save(bounds);
    EXPECT_EQ(ReadFile(file_),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
              "<CONFIG>\n"
              "  <Other/>\n"
              "  <MainForm qelMain_Top=\"50\" qelMain_Left=\"50\" qelMain_Width=\"1010\" qelMain_Height=\"627\" aktuellesProfil=\"-1\"/>\n"
              "</CONFIG>\n");
}

TEST_F(MainFormStorage, BoundThatIsNoIntegerIsIgnored)
{
    // Element names are case-sensitive and the first MainForm counts, so the widths 1 and 2 are
    // both ignored. Each bound is judged by itself: "breit" is no number and 99999999999 exceeds a
    // 32-bit int, so those two keep their defaults while 7 and 8 are taken.
    tmp_.File("Kelvaron.xml",
              "<CONFIG><mainform qelMain_Width=\"1\"/>"
              "<MainForm qelMain_Top=\"7\" qelMain_Left=\"8\" qelMain_Width=\"breit\" qelMain_Height=\"99999999999\"/>"
              "<MainForm qelMain_Width=\"2\"/></CONFIG>");
    MainFormBounds bounds;
    EXPECT_EQ(storage_.Restore(bounds), "");
    EXPECT_EQ(bounds.Left, 8);
    EXPECT_EQ(bounds.Top, 7);
    EXPECT_EQ(bounds.Width, 1010);
    EXPECT_EQ(bounds.Height, 627);
    // Absent in the file: the value stays as it was.
    EXPECT_EQ(storage_.StoredValue(kAktuellesProfil), "");
}

TEST_F(MainFormStorage, BrokenFileIsReportedOnceAndKeptAside)
{
    const std::string broken = "<CONFIG><MainForm qelMain_Top=\"1\"";
    tmp_.File("Kelvaron.xml", broken);
    MainFormBounds bounds;
    const std::string report = storage_.Restore(bounds);
    // The file is still broken, but the same storage reports it once only, so a repeated Restore
    // does not bother the user again.
    EXPECT_EQ(storage_.Restore(bounds), "");
    // Not 1: values that stand before the break in the file are not used either.
    EXPECT_EQ(bounds.Top, 50);
    EXPECT_EQ(report.rfind("Die Einstellungsdatei ist nicht lesbar", 0), 0u) << report;
    EXPECT_NE(report.find(file_), std::string::npos);
    // The storage shows nothing itself; the main window shows the report.
    EXPECT_TRUE(boxes_.shown.empty());

    storage_.SetStoredValue(kAktuellesProfil, "0");
    // The save must first move the unreadable bytes to the .bak file. The new file then equals
    // that of a first close, as nothing was taken from the old one.
    storage_.Save(bounds);
    EXPECT_EQ(ReadFile(file_ + ".bak"), broken);
    EXPECT_EQ(ReadFile(file_), kFirstClose);
}

// Every form that is not well-formed takes the broken file's path: read like a missing file,
// reported once, kept aside at the next save.
TEST_F(MainFormStorage, EveryMalformedFormTakesTheBrokenFilePath)
{
    for (const MalformedXml& m : MalformedForms("CONFIG", "MainForm", "qelMain_Top")) {
        // Makes sure that the copy checked below comes from this round.
        std::filesystem::remove(file_ + ".bak");
        tmp_.File("Kelvaron.xml", m.content);
        // A storage that had already reported a broken file would return an empty report for the
        // next form.
        TMainFormStorage s;
        s.SetFileName(file_);
        MainFormBounds bounds;
        const std::string report = s.Restore(bounds);
        EXPECT_EQ(bounds.Top, 50) << m.what;
        EXPECT_EQ(report.rfind("Die Einstellungsdatei ist nicht lesbar", 0), 0u) << m.what;
        // The sum is the position just after the line with the path, so the report must go on with
        // at least one more character.
        EXPECT_GT(report.size(), report.find(file_ + "\n") + file_.size() + 1) << m.what << ": no reader's message";
        s.SetStoredValue(kAktuellesProfil, "0");
        s.Save(bounds);
        EXPECT_EQ(ReadFile(file_ + ".bak"), m.content) << m.what;
        EXPECT_EQ(ReadFile(file_), kFirstClose) << m.what;
    }
}

// Internal entities expand as XML says; a document type is not written back.
TEST_F(MainFormStorage, InternalEntitiesAreExpanded)
{
    // The second entity is a character reference for "3", so both values must be expanded before
    // they are read as numbers or text.
    tmp_.File("Kelvaron.xml",
              "<!DOCTYPE CONFIG [<!ENTITY breite \"800\"><!ENTITY wert \"&#x33;\">]>\n"
              "<CONFIG><MainForm qelMain_Width=\"&breite;\" aktuellesProfil=\"&wert;\"/></CONFIG>");
    MainFormBounds bounds;
    EXPECT_EQ(storage_.Restore(bounds), "");
    EXPECT_EQ(bounds.Width, 800);
    EXPECT_EQ(storage_.StoredValue(kAktuellesProfil), "3");
    // Without a change Save would leave the file alone, and the written form could not be checked.
    bounds.Left = 1;
    storage_.Save(bounds);
    EXPECT_EQ(ReadFile(file_),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
              "<CONFIG>\n"
              "  <MainForm qelMain_Top=\"50\" qelMain_Left=\"1\" qelMain_Width=\"800\" qelMain_Height=\"627\" aktuellesProfil=\"3\"/>\n"
              "</CONFIG>\n");
}

TEST_F(MainFormStorage, StoredProfileIndex)
{
    struct Case { const char* value; int expected; };
    // The whole text must be one integer; blanks around it and a sign are allowed. Anything else
    // gives 0, the same as a stored "0", and a number too large is not cut to the nearest limit.
    // "-1" passes through, so callers must expect a negative index.
    const Case cases[] = {
        {"", 0}, {"0", 0}, {"3", 3}, {"-1", -1}, {" 4 ", 4}, {"+2", 2},
        {"abc", 0}, {"2x", 0}, {"0x10", 0}, {"1.5", 0}, {"-", 0}, {"99999999999", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StoredProfileIndex(c.value), c.expected) << '"' << c.value << '"';
}

TEST_F(MainFormStorage, FailedWriteRaisesAndKeepsTheOldFile)
{
    tmp_.File("Kelvaron.xml", kFirstClose);
    // The temporary name is taken by a folder, so the write fails even for root.
    tmp_.Dir("Kelvaron.xml.tmp/x");
    MainFormBounds bounds;
    EXPECT_EQ(storage_.Restore(bounds), "");
    // Save writes only when a value differs, so without this no write would be tried and no error
    // raised.
    bounds.Left = 5;
    try {
        storage_.Save(bounds);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        // Compares the start only; the cause may follow the path.
        EXPECT_EQ(std::string(e.what()).rfind("Fehler beim Speichern der Einstellungen:\n" + file_, 0), 0u) << e.what();
    }
    EXPECT_EQ(ReadFile(file_), kFirstClose);

    // A folder that does not exist.
    TMainFormStorage s;
    s.SetFileName(tmp_ / "fehlt/Kelvaron.xml");
    // Save does not create the missing folder but raises the error, even for a storage that has
    // never restored anything.
    EXPECT_THROW(s.Save(bounds), std::runtime_error);
}
