/*
 * Tests the move of files, folders and links into the desktop trash, with the record that goes
 * beside each entry. Many cases share one shape: lay out a small tree, snapshot it with
 * DescribeTree, call MoveToTrash or TrashRefusal, then compare the source and the trash's files
 * and info folders. TrashAcross puts the items on a second file system, so the move has to copy;
 * TrashOnFailingDisk drives the same copy with chosen errors. Where a table case blocks an item,
 * its undo runs before the fatal assertions, which would leave the test at once.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <linux/fs.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <thread>

#include "FailingDisk.h"
#include "ScratchMount.h"
#include "SyscallLog.h"
#include "TempDir.h"
#include "TrashFixture.h"
#include "WithoutAccessOverride.h"
#include "fileops/Trash.h"
#include "platform/FileOpError.h"

namespace fs = std::filesystem;

namespace {

// The record's exact bytes. Its date is local time: with TZ set to UTC+05:45 it must read
// 05:45 ahead of the UTC clock between `before` and `after`.
void ExpectRecord(const std::string& recordFile, const std::string& originalPath, time_t before,
                  time_t after)
{
    std::string rec = ReadFile(recordFile);
    std::string head = "[Trash Info]\nPath=" + EncodeTrashPath(originalPath) + "\nDeletionDate=";
    // An ASSERT_ macro returns from this helper only, so the calling test carries on after a bad
    // record. Stopping here keeps the date parsing below away from text that is no date.
    ASSERT_EQ(rec.substr(0, head.size()), head) << recordFile;
    std::string date = rec.substr(head.size());
    // regex_match takes the whole rest of the file, line end included. A missing newline, a
    // fraction of a second, a zone suffix or a further key after the date fails here.
    ASSERT_TRUE(std::regex_match(date, std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\n")))
        << date;
    struct tm tm = {};
    strptime(date.c_str(), "%Y-%m-%dT%H:%M:%S", &tm);
    // timegm reads the local time as if it were UTC, which puts it 5 h 45 min too late, and taking
    // off 20700 seconds corrects that. A record of 12:45:00 thus stands for 07:00:00 UTC. mktime
    // would depend on the very zone under test.
    time_t asUtc = timegm(&tm) - (5 * 3600 + 45 * 60);
    // Both bounds are inclusive because the clock and the record count whole seconds: a move that
    // takes a fraction of one gives the same value three times.
    EXPECT_GE(asUtc, before);
    EXPECT_LE(asUtc, after);
}

// Sets TZ for the life of the object and puts the former state back at its end. TZ belongs to the
// whole process, so objects alive at the same time must end in reverse order of creation, as
// nested scopes do.
class ScopedTz {
public:
    explicit ScopedTz(const char* tz)
    {
        const char* old = std::getenv("TZ");
        had_ = old != nullptr;
        // The text is copied because the setenv below may invalidate the pointer that getenv
        // returned.
        if (old)
            old_ = old;
        setenv("TZ", tz, 1);
        // Makes the C library take up the new zone now, as not every conversion function rereads
        // TZ by itself.
        tzset();
    }
    ~ScopedTz()
    {
        // An unset TZ means the system's zone and an empty one does not, so had_ tells the two
        // apart where old_ alone could not.
        if (had_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool had_;
    std::string old_;
};

// Makes a file immutable (root only) or frees it again; false where the file system cannot.
bool ProtectFile(const std::string& file, bool on)
{
    // Read access is enough for both ioctls, and it is the only access that works for freeing: an
    // immutable file cannot be opened for writing.
    const int fd = open(file.c_str(), O_RDONLY);
    int flags = 0;
    bool ok = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        // FS_IOC_SETFLAGS replaces the whole set of flags, so the ones just read are carried over
        // and only the immutable bit changes.
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        ok = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    if (fd >= 0)
        close(fd);
    return ok;
}

void Chmod(const std::string& path, mode_t mode)
{
    ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

void SetNanoTime(const std::string& path, time_t sec, long nsec)
{
    // The first entry is the access time, the second the modification time. With
    // AT_SYMLINK_NOFOLLOW a link gets the stamp itself, not its target.
    struct timespec t[2] = {{sec, nsec}, {sec, nsec}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), t, AT_SYMLINK_NOFOLLOW), 0) << path;
}

} // namespace

TEST(EncodeTrashPath, KeepsUnreservedBytesAndEncodesEveryOther)
{
    struct Case { std::string path, expected; };
    // The encoding works on bytes: "ä" is two bytes in UTF-8 and becomes %C3%A4, with upper-case
    // digits. "/" and ":" stay, while "%" turns into %25, so a literal percent sign cannot be
    // taken for an escape. The last row gives its length, 6, and ends its mix of control bytes
    // with a byte that is not valid UTF-8 and a newline and backslash.
    const Case cases[] = {
        {"", ""},
        {"/home/anna/Mein Ordner/ä.txt", "/home/anna/Mein%20Ordner/%C3%A4.txt"},
        {"/a/b(1)", "/a/b%281%29"},
        {"/100%", "/100%25"},
        {"!*'()", "%21%2A%27%28%29"},
        {"-./0123456789:ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz~",
         "-./0123456789:ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz~"},
        {"a+b&c=d?e#f;g,h@i$j[k]", "a%2Bb%26c%3Dd%3Fe%23f%3Bg%2Ch%40i%24j%5Bk%5D"},
        {std::string("x\x01\x7f\xff\n\\", 6), "x%01%7F%FF%0A%5C"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EncodeTrashPath(c.path), c.expected) << c.path;
}

using HomeTrash = TrashFixture;

TEST_F(HomeTrash, FileAndFolderGoIntoANewStandardTrashWithExactRecords)
{
    // In a POSIX zone text the minus means east of Greenwich, so local time runs ahead of UTC. The
    // odd 45 minutes show whether the date really follows the zone. It has to be set before the
    // first move writes a date.
    ScopedTz tz("KLV-05:45");
    TempDir src;
    std::string file = src.File("Mein Ordner/ä (1).txt", "Inhalt");
    src.File("Mappe/innen.txt", "x");
    std::string folder = src / "Mappe";
    // The first move has to create the trash itself; without this the mode check at the end would
    // say nothing about a new one.
    ASSERT_FALSE(Exists(Trash()));

    time_t before = time(nullptr);
    ASSERT_NO_THROW(MoveToTrash(file));
    // A trailing "/" names the same folder, also in the record.
    ASSERT_NO_THROW(MoveToTrash(folder + "/"));
    time_t after = time(nullptr);

    EXPECT_FALSE(Exists(file));
    EXPECT_FALSE(Exists(folder));
    // The expected names stand in byte order: "M" is 0x4D and "ä" begins with 0xC3.
    EXPECT_EQ(Names(Trash("files")), (std::vector<std::string>{"Mappe", "ä (1).txt"}));
    EXPECT_EQ(Names(Trash("info")),
              (std::vector<std::string>{"Mappe.trashinfo", "ä (1).txt.trashinfo"}));
    EXPECT_EQ(ReadFile(Trash("files/ä (1).txt")), "Inhalt");
    EXPECT_EQ(ReadFile(Trash("files/Mappe/innen.txt")), "x");
    ExpectRecord(Trash("info/ä (1).txt.trashinfo"), file, before, after);
    ExpectRecord(Trash("info/Mappe.trashinfo"), folder, before, after);

    struct stat st;
    ASSERT_EQ(stat(Trash().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "a new trash is private to the user";
}

// Each name is trashed several times from the folders 0/, 1/ and so on. The first keeps its name
// and the numbers start at 2, placed before the last dot: archive.tar.gz becomes archive.tar.2.gz.
// A name without a dot gets the number at its end, so "Fotos 2024" becomes "Fotos 2024.2" and its
// own digits are not counted up.
TEST_F(HomeTrash, TakenNamesGetNumbersBeforeTheExtension)
{
    struct Case { std::string name; std::vector<std::string> trashNames; };
    const Case cases[] = {
        {"report.pdf", {"report.pdf", "report.2.pdf", "report.3.pdf"}},
        {"archive.tar.gz", {"archive.tar.gz", "archive.tar.2.gz"}},
        {"Makefile", {"Makefile", "Makefile.2"}},
        // A leading dot starts no extension and leaves an empty name part.
        {".bashrc", {".bashrc", ".2", ".3"}},
        {".config.old", {".config.old", ".config.2.old"}},
        {"Fotos 2024", {"Fotos 2024", "Fotos 2024.2"}},
    };
    TempDir src;
    for (const Case& c : cases) {
        // The content is the name plus the round, so report.2.pdf must hold "report.pdf1". An
        // entry that was overwritten or swapped with another shows up this way.
        for (size_t i = 0; i < c.trashNames.size(); ++i) {
            std::string from = src / (std::to_string(i) + "/" + c.name);
            if (c.name == "Fotos 2024")
                src.File(std::to_string(i) + "/" + c.name + "/bild.jpg", c.name + std::to_string(i));
            else
                src.File(std::to_string(i) + "/" + c.name, c.name + std::to_string(i));
            ASSERT_NO_THROW(MoveToTrash(from)) << from;
            const std::string& got = c.trashNames[i];
            std::string content = c.name == "Fotos 2024" ? Trash("files/" + got + "/bild.jpg")
                                                          : Trash("files/" + got);
            ASSERT_TRUE(Exists(content)) << c.name << " #" << i << " should be " << got;
            EXPECT_EQ(ReadFile(content), c.name + std::to_string(i));
            // The record must name the numbered folder the item came from, not the name it got in
            // the trash. The line end in the searched text keeps a longer path from passing as a
            // match.
            EXPECT_NE(ReadFile(Trash("info/" + got + ".trashinfo"))
                          .find("Path=" + EncodeTrashPath(from) + "\n"),
                      std::string::npos);
        }
    }
}

TEST_F(HomeTrash, ANameIsTakenByAnyEntryOrRecordSoNothingInTheTrashIsReplaced)
{
    TempDir src;
    // A folder whose name a trashed file holds, and the other way round.
    ASSERT_NO_THROW(MoveToTrash(src.File("a/docs", "old file")));
    src.File("b/docs/inner.txt", "folder content");
    ASSERT_NO_THROW(MoveToTrash(src / "b/docs"));
    src.File("c/notes/n.txt", "old folder");
    ASSERT_NO_THROW(MoveToTrash(src / "c/notes"));
    ASSERT_NO_THROW(MoveToTrash(src.File("d/notes", "new file")));
    // A record without its item still holds the name.
    src.File("stray/x", "");
    std::string orphan = Trash("info/orphan.txt.trashinfo");
    TempDir scratch;
    // copy_file makes no folders, so this needs the info folder that the first move above created.
    // The orphan cannot be placed any earlier without creating that folder by hand.
    fs::copy_file(scratch.File("o", "[Trash Info]\nPath=/elsewhere\n"), orphan);
    ASSERT_NO_THROW(MoveToTrash(src.File("e/orphan.txt", "new")));

    EXPECT_EQ(ReadFile(Trash("files/docs")), "old file");
    EXPECT_EQ(ReadFile(Trash("files/docs.2/inner.txt")), "folder content");
    EXPECT_EQ(ReadFile(Trash("files/notes/n.txt")), "old folder");
    EXPECT_EQ(ReadFile(Trash("files/notes.2")), "new file");
    EXPECT_EQ(ReadFile(Trash("files/orphan.2.txt")), "new");
    // Nothing in the trash backs this record, yet it must stay byte for byte as it was: the new
    // orphan.txt steps aside to number 2.
    EXPECT_EQ(ReadFile(orphan), "[Trash Info]\nPath=/elsewhere\n");
    EXPECT_NE(ReadFile(Trash("info/docs.trashinfo")).find(EncodeTrashPath(src / "a/docs")),
              std::string::npos);
    EXPECT_NE(ReadFile(Trash("info/docs.2.trashinfo")).find(EncodeTrashPath(src / "b/docs")),
              std::string::npos);
}

TEST_F(HomeTrash, TrashWithoutInfoFolderRaisesTheSystemMessageAndMovesNothing)
{
    // Only one half of the trash exists. That is enough for it to count as the standard trash, and
    // the move must not complete it.
    fs::create_directories(Trash("files"));
    TempDir src;
    std::string file = src.File("brief.txt", "bleibt");

    // The error is caught by hand because three of its fields are checked. FAIL leaves the test by
    // returning, not by throwing, so the handler cannot swallow it.
    try {
        MoveToTrash(file);
        FAIL() << "expected an error";
    } catch (const FileOpError& e) {
        EXPECT_EQ(e.Heading, "Fehler beim Schreiben der Papierkorb-Information");
        EXPECT_EQ(e.Path, Trash("info/brief.txt.trashinfo"));
        EXPECT_EQ(e.Reason, strerror(ENOENT));
    }
    // The item is still in place and files has no entry, so without a record the move must not go
    // through.
    EXPECT_EQ(ReadFile(file), "bleibt");
    EXPECT_TRUE(Names(Trash("files")).empty());
    EXPECT_FALSE(Exists(Trash("info"))) << "an existing trash is used as it is";
}

TEST_F(HomeTrash, TrashWithoutFilesFolderFailsAndLeavesNoRecord)
{
    // The mirror image of the test before: the record can be written, but the item has nowhere to
    // go, so the record has to be taken back.
    fs::create_directories(Trash("info"));
    TempDir src;
    std::string file = src.File("brief.txt", "bleibt");
    src.File("Mappe/a/b.txt", "tief");
    src.Dir("Mappe/leer");
    // The snapshot covers an empty folder and a nested file, so a folder that was taken apart and
    // only partly put back would be noticed.
    auto before = DescribeTree(src.path());

    const std::optional<FileOpError> fileMoved = TrashRefusal(file);
    // The optional is empty when the move succeeds, so it has to be checked before the fields are
    // read.
    ASSERT_TRUE(fileMoved);
    EXPECT_EQ(fileMoved->Error, ENOENT);
    // The ENOENT comes from the absent files folder, but the error names the item the user wanted
    // to delete, which does exist.
    EXPECT_EQ(fileMoved->Path, file);
    EXPECT_THROW(MoveToTrash(src / "Mappe"), FileOpError);

    EXPECT_EQ(DescribeTree(src.path()), before);
    EXPECT_TRUE(Names(Trash("info")).empty());
    EXPECT_FALSE(Exists(Trash("files")));
}

TEST_F(HomeTrash, OlderTrashFoldersInTheirOrderWithoutRecords)
{
    // The order of this list is part of the expectation: the second half of the test relies on
    // entry 0 winning. Two pairs differ only in case, so the home's file system has to tell case
    // apart.
    const std::vector<std::string> older = {"Desktop/Trash", "trash", "Trash", ".trash", ".Trash"};
    TempDir src;
    // Each one alone is used when the standard trash is missing.
    for (const std::string& o : older) {
        fs::create_directories(Home() + "/" + o);
        std::string file = src.File("alt.txt", o);
        ASSERT_NO_THROW(MoveToTrash(file)) << o;
        EXPECT_FALSE(Exists(file));
        EXPECT_EQ(ReadFile(Home() + "/" + o + "/alt.txt"), o);
        // Each candidate is cleared away before the next round, or an earlier one in the order
        // would win over it.
        fs::remove_all(Home() + "/" + o);
    }
    // With all of them, the first in the order wins; a taken name gets a number.
    for (const std::string& o : older)
        fs::create_directories(Home() + "/" + o);
    // The three items named bild.png come from x, y and z and must end up as bild.png, bild.2.png
    // and bild.3.png, the last one being a folder among files.
    ASSERT_NO_THROW(MoveToTrash(src.File("x/bild.png", "1")));
    ASSERT_NO_THROW(MoveToTrash(src.File("y/bild.png", "2")));
    // Without records, the entries alone hold the names, whatever their kind.
    src.File("z/bild.png/innen", "3");
    ASSERT_NO_THROW(MoveToTrash(src / "z/bild.png"));
    EXPECT_EQ(Names(Home() + "/Desktop/Trash"),
              (std::vector<std::string>{"bild.2.png", "bild.3.png", "bild.png"}));
    EXPECT_EQ(ReadFile(Home() + "/Desktop/Trash/bild.png"), "1");
    EXPECT_EQ(ReadFile(Home() + "/Desktop/Trash/bild.3.png/innen"), "3");
    // Starts at 1 because entry 0, Desktop/Trash, is where the three items went.
    for (size_t i = 1; i < older.size(); ++i)
        EXPECT_TRUE(Names(Home() + "/" + older[i]).empty()) << older[i];

    EXPECT_FALSE(Exists(Home() + "/.local")) << "no standard trash and no record anywhere";
    for (auto& e : fs::recursive_directory_iterator(Home()))
        EXPECT_NE(e.path().extension(), ".trashinfo") << e.path();
}

TEST_F(HomeTrash, HomeWithTrailingSlashOrDotsReachesTheSameTrash)
{
    TempDir src;
    fs::create_directories(Trash("files"));
    fs::create_directories(Trash("info"));
    setenv("HOME", (Home() + "/").c_str(), 1);
    ASSERT_NO_THROW(MoveToTrash(src.File("eins.txt")));
    // The folder "nirgends" does not exist, so the system itself could not follow this path; it
    // has to be tidied as text before it is used.
    setenv("HOME", (Home() + "/./nirgends/..").c_str(), 1);
    ASSERT_NO_THROW(MoveToTrash(src.File("zwei.txt")));
    EXPECT_EQ(Names(Trash("files")), (std::vector<std::string>{"eins.txt", "zwei.txt"}));
    // A single entry shows that neither "nirgends" nor a second trash was created along the way.
    EXPECT_EQ(Names(Home()), (std::vector<std::string>{".local"}));
}

TEST_F(HomeTrash, MissingItemAndAFolderHoldingTheTrashStayAndLeaveNoTrace)
{
    TempDir src;
    EXPECT_THROW(MoveToTrash(src / "gibt es nicht"), FileOpError);
    EXPECT_THROW(MoveToTrash("/"), FileOpError);

    // The home folder holds the trash: it can neither be renamed nor copied into itself.
    fs::create_directories(Trash("files"));
    fs::create_directories(Trash("info"));
    TempDir scratch;
    fs::copy_file(scratch.File("f", "daheim"), Home() + "/datei.txt");
    // Taken once the trash and a file are in place. The trash is part of this tree, so a leftover
    // record or a half-made copy would change the snapshot.
    auto before = DescribeTree(Home());
    EXPECT_THROW(MoveToTrash(Home()), FileOpError);
    EXPECT_EQ(DescribeTree(Home()), before);
}

// A folder whose rename fails on its own file system must not be emptied by a copy into the
// trash: the copy is the way across file systems only, and a mount point never moves.
TEST_F(HomeTrash, AFolderThatCannotBeRenamedStaysWholeAndLeavesNothingInTheTrash)
{
    struct Case {
        const char* name;
        int error;
        bool needsRoot;
        // Makes the folder at `victim` unmovable (false when this machine cannot) and returns
        // what undoes it.
        std::function<bool(const std::string& victim, std::function<void()>& undo)> block;
    };
    const Case cases[] = {
        {"read-only parent", EACCES, false,
         [](const std::string& v, std::function<void()>& undo) {
             std::string parent = fs::path(v).parent_path();
             // The undo is stored before the change is made and holds its path by copy: it
             // outlives the locals of this function, and the loop also calls it when the change
             // fails.
             undo = [parent] { chmod(parent.c_str(), 0755); };
             return chmod(parent.c_str(), 0555) == 0;
         }},
        {"immutable parent", EPERM, true,
         [](const std::string& v, std::function<void()>& undo) {
             std::string parent = fs::path(v).parent_path();
             undo = [parent] { Protect(parent, false); };
             return Protect(parent, true);
         }},
        {"read-only folder", EACCES, false,
         [](const std::string& v, std::function<void()>& undo) {
             // Moving a folder to another parent changes its ".." entry, so the system asks for
             // write permission on the folder itself, not just on its old and new parents.
             undo = [v] { chmod(v.c_str(), 0755); };
             return chmod(v.c_str(), 0555) == 0;
         }},
        // A volume seen through a bind mount: the rename is refused, and a copy would empty it.
        {"mount point", EBUSY, true,
         [](const std::string& v, std::function<void()>& undo) {
             // The content steps aside to a sibling folder, and an empty folder takes its name to
             // serve as the mount point.
             std::string volume = v + " Inhalt";
             fs::rename(v, volume);
             fs::create_directory(v);
             undo = [v, volume] {
                 // The order matters: a folder with a mount on it cannot be removed, and the name
                 // must be free before the content is renamed back. If the mount never succeeded,
                 // the failing umount2 is passed over and the other two steps still restore the
                 // tree.
                 umount2(v.c_str(), MNT_DETACH);
                 fs::remove(v);
                 fs::rename(volume, v);
             };
             return mount(volume.c_str(), v.c_str(), nullptr, MS_BIND, nullptr) == 0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && geteuid() != 0) {
            std::printf("skipped \"%s\": needs root\n", c.name);
            continue;
        }
        TempDir src;
        src.File("Ordner/opfer/a.txt", "eins");
        src.File("Ordner/opfer/unter/b.txt", "zwei");
        src.Dir("Ordner/opfer/leer");
        const std::string victim = src / "Ordner/opfer";
        std::function<void()> undo = [] {};
        if (!c.block(victim, undo)) {
            undo();
            std::printf("skipped \"%s\": %s\n", c.name, strerror(errno));
            continue;
        }
        // Taken after the block is in place, and its counterpart before the undo. Both show the
        // blocked state, so the block's own change does not count as a difference.
        const auto before = DescribeTree(src.path());
        std::optional<FileOpError> moved;
        {
            // Root passes over permission bits; the read-only cases are about a user.
            WithoutAccessOverride asUser;
            moved = TrashRefusal(victim);
        }
        const auto after = DescribeTree(src.path());
        // Has to come before the assertions: a fatal one returns from the test and would leave a
        // mount, a read-only folder or an immutable flag in the way of the clean-up of src.
        undo();

        ASSERT_TRUE(moved);
        EXPECT_EQ(moved->Error, c.error) << moved->what();
        EXPECT_EQ(moved->Path, victim);
        EXPECT_EQ(after, before);
        EXPECT_TRUE(Names(Trash("files")).empty());
        EXPECT_TRUE(Names(Trash("info")).empty());
    }
}

// Below a side's folder a link is an entry of its own: deleting it moves the link, and a link
// on the way to an item refuses the move, so nothing outside the side is touched.
TEST_F(HomeTrash, BelowASideALinkIsMovedItselfAndALinkOnTheWayRefusesTheMove)
{
    TempDir place;
    const std::string side = place.Dir("Seite");
    const std::string outside = place.Dir("draussen");
    place.File("draussen/ziel.txt", "Ziel");
    place.File("draussen/innen/datei.txt", "innen");
    const auto outsideBefore = DescribeTree(outside);
    struct Case {
        const char* name;
        std::string target; // the link's text
    };
    const Case links[] = {
        {"zur Datei", outside + "/ziel.txt"},
        {"zum Ordner", outside + "/innen"},
        {"kaputt", "nirgends"},
        {"relativ", "../draussen/ziel.txt"},
    };
    for (const Case& c : links) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(symlink(c.target.c_str(), (side + "/" + c.name).c_str()), 0);
        EXPECT_NO_THROW(MoveToTrash(side + "/" + c.name, side));
        // symlink_status looks at the link itself. A plain exists follows the link, so it would
        // call the broken one gone even if it still stood there.
        EXPECT_FALSE(fs::exists(fs::symlink_status(side + "/" + c.name)));
        // The link's text must arrive unchanged, even for "../draussen/ziel.txt", which leads
        // somewhere else when read from inside the trash.
        EXPECT_EQ(DescribeTree(Trash(std::string("files/") + c.name)), std::vector<std::string>{". link -> " + c.target});
    }
    EXPECT_EQ(DescribeTree(outside), outsideBefore);

    // A folder of the side replaced by a link since the tree was read: the path now leads out.
    ASSERT_EQ(symlink((outside + "/innen").c_str(), (side + "/innen").c_str()), 0);
    // The folder "innen" outside really holds datei.txt, so a plain rename through the link would
    // succeed and take a file that does not belong to the side. The move must answer ELOOP
    // instead.
    const std::optional<FileOpError> through = TrashRefusal(side + "/innen/datei.txt", side);
    ASSERT_TRUE(through);
    EXPECT_EQ(through->Error, ELOOP);
    EXPECT_EQ(through->Path, side + "/innen/datei.txt");
    EXPECT_EQ(DescribeTree(outside), outsideBefore);
    // Four records for the four links moved above; the refused fifth move must not leave one.
    EXPECT_EQ(Names(Trash("info")).size(), 4u);

    // The side's folder itself may be reached through a link, as the user chose it.
    const std::string viaLink = place.path() + "/zur Seite";
    ASSERT_EQ(symlink(side.c_str(), viaLink.c_str()), 0);
    place.File("Seite/echt.txt", "echt");
    // The ban on links covers only what lies below the given side, not the way to it. The record
    // keeps the path as the caller gave it, through the link and unresolved.
    EXPECT_NO_THROW(MoveToTrash(viaLink + "/echt.txt", viaLink));
    EXPECT_EQ(ReadFile(Trash("files/echt.txt")), "echt");
    EXPECT_NE(ReadFile(Trash("info/echt.txt.trashinfo")).find("Path=" + EncodeTrashPath(viaLink + "/echt.txt") + "\n"),
              std::string::npos);
}

// --- moves that cannot rename, because the item lies on another file system ---

class TrashAcross : public TrashFixture {
protected:
    void SetUp() override
    {
        // The base fixture comes first because Home() is handed to the second file system.
        // GTEST_SKIP in SetUp keeps the test body from running, while TearDown is still called.
        TrashFixture::SetUp();
        other_ = std::make_unique<OtherFileSystem>(Home());
        if (other_->path().empty())
            GTEST_SKIP() << other_->reason();
    }
    void TearDown() override
    {
        // The reverse of SetUp: the second file system was built from Home(), so it goes before
        // the base fixture clears up.
        other_.reset();
        TrashFixture::TearDown();
    }
    std::string Other(const std::string& rel) const { return other_->path() + "/" + rel; }
    // A folder on the other file system with a file and a subfolder `sub` holding "b.txt".
    std::string SmallFolder(const std::string& name, const std::string& sub)
    {
        std::string root = Other(name);
        fs::create_directories(root + "/" + sub);
        // TempDir creates its files in a folder of its own, so they are written there first and
        // then copied over to the other file system.
        TempDir tmp;
        fs::copy_file(tmp.File("a", "eins"), root + "/a.txt");
        fs::copy_file(tmp.File("b", "zwei"), root + "/" + sub + "/b.txt");
        return root;
    }

    std::unique_ptr<OtherFileSystem> other_;
};

TEST_F(TrashAcross, FileKeepsContentModeAndTime)
{
    std::string file = Other("Bericht 100%.txt");
    {
        TempDir tmp;
        // 3 MiB plus 4 bytes, 3145732 in all. The odd tail shows whether a copy made in blocks
        // also takes the last, partly filled one.
        fs::copy_file(tmp.File("f", std::string(3 << 20, 'k') + "ende"), file);
    }
    Chmod(file, 0640);
    // The nanoseconds matter: a copy that keeps only whole seconds would differ from the snapshot
    // taken next.
    SetNanoTime(file, 1000000000, 123456789);
    auto before = DescribeTree(file);

    ASSERT_NO_THROW(MoveToTrash(file));
    EXPECT_FALSE(Exists(file));
    // The entry keeps the space and the percent sign in its name; only the path in the record is
    // encoded and ends in "Bericht%20100%25.txt".
    EXPECT_EQ(DescribeTree(Trash("files/Bericht 100%.txt")), before);
    EXPECT_NE(ReadFile(Trash("info/Bericht 100%.txt.trashinfo")).find("Path=" + EncodeTrashPath(file) + "\n"),
              std::string::npos);
}

TEST_F(TrashAcross, FolderTreeIsCopiedWhole)
{
    std::string root = Other("Projekt");
    // Each file gets a fixed time right after it is written, so the comparison does not depend on
    // how fast the test runs. A failed assertion ends only this lambda, not the test.
    auto file = [&](const std::string& rel, const std::string& content) {
        fs::create_directories(fs::path(root + "/" + rel).parent_path());
        int fd = open((root + "/" + rel).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, content.data(), content.size()), ssize_t(content.size()));
        close(fd);
        SetNanoTime(root + "/" + rel, 1500000000, 5);
    };
    file("a.txt", "alpha");
    file(".versteckt", "hidden");
    file("sub/.geheim", "secret");
    // The length is given because the content begins with a zero byte; read as a C string it would
    // be empty.
    file("sub/tief/b.bin", std::string("\0\1\2\0", 4));
    file("nur lesen/c.txt", "ro");
    Chmod(root + "/nur lesen/c.txt", 0444);
    Chmod(root + "/sub/tief", 0750);
    fs::create_directories(root + "/leer/auch leer");
    // Lies beside the folder, not in it. An absolute link inside the folder points here, and
    // neither the copy nor the removal may touch the target.
    file("../draussen.txt", "outside");
    ASSERT_EQ(symlink((other_->path() + "/draussen.txt").c_str(), (root + "/zu draussen").c_str()), 0);
    ASSERT_EQ(symlink("nirgends", (root + "/kaputt").c_str()), 0);
    // A pipe has to be made anew at the destination: opening it to read its content would wait for
    // a writer that never comes.
    ASSERT_EQ(mkfifo((root + "/rohr").c_str(), 0600), 0);
    // The folder times come last, because each new entry changes the modification time of the
    // folder it is made in.
    SetNanoTime(root + "/sub", 1400000000, 0);
    SetNanoTime(root, 1300000000, 0);
    auto before = DescribeTree(root);

    ASSERT_NO_THROW(MoveToTrash(root));
    EXPECT_FALSE(Exists(root));
    EXPECT_EQ(DescribeTree(Trash("files/Projekt")), before);
    EXPECT_EQ(ReadFile(Other("draussen.txt")), "outside");
    EXPECT_TRUE(Exists(Trash("info/Projekt.trashinfo")));
}

TEST_F(TrashAcross, EmptyFolderKeepsItsPlaceInTheTrash)
{
    // A copy that creates folders only on the way to files would lose this one.
    fs::create_directories(Other("Leer"));
    ASSERT_NO_THROW(MoveToTrash(Other("Leer")));
    EXPECT_FALSE(Exists(Other("Leer")));
    EXPECT_TRUE(fs::is_directory(Trash("files/Leer")));
    EXPECT_TRUE(Names(Trash("files/Leer")).empty());
    EXPECT_TRUE(Exists(Trash("info/Leer.trashinfo")));
}

TEST_F(TrashAcross, LinksMoveAsLinksAndTheirTargetsStay)
{
    std::string target = Other("Ziel");
    fs::create_directories(target + "/innen");
    {
        TempDir tmp;
        fs::copy_file(tmp.File("f", "wichtig"), target + "/innen/daten.txt");
    }
    auto targetBefore = DescribeTree(target);
    ASSERT_EQ(symlink(target.c_str(), Other("zum Ziel").c_str()), 0);
    ASSERT_EQ(symlink("Ziel/innen/daten.txt", Other("zur Datei").c_str()), 0);

    ASSERT_NO_THROW(MoveToTrash(Other("zum Ziel")));
    // With the trailing "/" the system would follow the link to a plain file and fail with
    // ENOTDIR, so the slash has to be dropped before the path is used.
    ASSERT_NO_THROW(MoveToTrash(Other("zur Datei/")));

    EXPECT_FALSE(Exists(Other("zum Ziel")));
    EXPECT_FALSE(Exists(Other("zur Datei")));
    EXPECT_EQ(DescribeTree(Trash("files/zum Ziel")), std::vector<std::string>{". link -> " + target});
    EXPECT_EQ(DescribeTree(Trash("files/zur Datei")),
              std::vector<std::string>{". link -> Ziel/innen/daten.txt"});
    EXPECT_EQ(DescribeTree(target), targetBefore);
    EXPECT_EQ(Names(Trash("info")),
              (std::vector<std::string>{"zum Ziel.trashinfo", "zur Datei.trashinfo"}));
}

// Across file systems the removal of the original comes after the copy: what would stop it
// must be found before anything is copied, or the original is emptied part way and a second
// copy stays in the trash.
TEST_F(TrashAcross, AnItemThatCouldNotLeaveItsPlaceIsNotCopied)
{
    struct Case {
        const char* name;
        int error;
        bool needsRoot;
        // Fixes what lies at `item` in its place (false when this machine cannot); `undo`
        // frees it again.
        std::function<bool(const std::string& item, std::function<void()>& undo)> block;
    };
    const Case cases[] = {
        {"immutable parent", EPERM, true,
         [](const std::string& item, std::function<void()>& undo) {
             const std::string parent = fs::path(item).parent_path();
             undo = [parent] { Protect(parent, false); };
             return Protect(parent, true);
         }},
        {"immutable file deep inside", EPERM, true,
         [](const std::string& item, std::function<void()>& undo) {
             // The system refuses to unlink an immutable file even for root. The obstacle sits two
             // levels down, so a look at the folder alone would not find it.
             const std::string file = item + "/fest/b.txt";
             undo = [file] { ProtectFile(file, false); };
             return ProtectFile(file, true);
         }},
        {"subfolder the user may not write", EACCES, false,
         [](const std::string& item, std::function<void()>& undo) {
             const std::string sub = item + "/fest";
             undo = [sub] { chmod(sub.c_str(), 0755); };
             // Deleting b.txt takes write permission on the folder that holds it, so the mode of
             // "fest" decides and not that of the file.
             return chmod(sub.c_str(), 0555) == 0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && geteuid() != 0)
            continue;
        // Each case has a parent of its own, such as "in immutable parent", so a flag on the
        // parent affects nothing but that case.
        const std::string parent = Other(std::string("in ") + c.name);
        fs::create_directories(parent);
        const std::string root = SmallFolder(std::string("in ") + c.name + "/Mappe", "fest");
        // Taken before the item is blocked, and compared only after the undo has freed it, so both
        // views show the tree in its ordinary state.
        const auto before = DescribeTree(parent);
        std::function<void()> undo = [] {};
        if (!c.block(root, undo)) {
            undo();
            std::printf("[  NOTE    ] %s: this file system cannot fix it\n", c.name);
            continue;
        }
        std::optional<FileOpError> moved;
        {
            WithoutAccessOverride asUser;
            moved = TrashRefusal(root);
        }
        undo();

        ASSERT_TRUE(moved);
        EXPECT_EQ(moved->Error, c.error);
        // The error names the item that was to be moved, though the obstacle may lie deeper or
        // above it.
        EXPECT_EQ(moved->Path, root);
        EXPECT_EQ(DescribeTree(parent), before);
        // A third entry here would be the working folder of a copy that was started after all.
        EXPECT_EQ(Names(Trash()), (std::vector<std::string>{"files", "info"}));
        EXPECT_TRUE(Names(Trash("files")).empty());
        EXPECT_TRUE(Names(Trash("info")).empty());
    }
}

TEST_F(HomeTrash, AnItemOnAReadOnlyMountIsNotCopied)
{
    TempDir place;
    ScratchMount stick(ScratchMount::Tmpfs, place / "stick", 1024);
    if (!stick.Mounted())
        GTEST_SKIP() << stick.Error();
    const std::string file = stick.Point() + "/brief.txt";
    std::ofstream(file) << "Inhalt";
    fs::create_directories(stick.Point() + "/Ordner");
    std::ofstream(stick.Point() + "/Ordner/a.txt") << "a";
    // Each ofstream above is a temporary that closes at the end of its statement. A file still
    // open for writing would make this remount fail as busy.
    ASSERT_EQ(mount(nullptr, stick.Point().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0) << strerror(errno);
    const auto before = DescribeTree(stick.Point());

    for (const std::string& item : {file, stick.Point() + "/Ordner"}) {
        // Reading works on a read-only mount, so the copy itself would succeed and only the
        // removal at the end would fail. EROFS has to come up before that.
        const std::optional<FileOpError> moved = TrashRefusal(item);
        ASSERT_TRUE(moved) << item;
        EXPECT_EQ(moved->Error, EROFS) << item;
    }
    mount(nullptr, stick.Point().c_str(), nullptr, MS_REMOUNT, nullptr);

    EXPECT_EQ(DescribeTree(stick.Point()), before);
    EXPECT_TRUE(Names(Trash("files")).empty());
    EXPECT_TRUE(Names(Trash("info")).empty());
}

// A move killed while it copies leaves nothing the desktop lists, and the original whole; the
// next move removes what it left, but not what a move still running holds.
TEST_F(TrashAcross, ACopyIsListedOnlyWhenCompleteAndAKilledOneIsRemovedByTheNextMove)
{
    const std::string big = Other("gross.bin");
    {
        TempDir tmp;
        // 48 MiB, to keep the copy going long enough to be caught in the middle.
        fs::copy_file(tmp.File("g", std::string(48 << 20, 'g')), big);
    }
    const auto before = DescribeTree(big);
    fs::create_directories(Trash("files"));
    fs::create_directories(Trash("info"));

    const pid_t child = fork();
    // The child must not get past this block: by returning it would run the rest of the test and
    // the clean-up a second time. _exit ends it without destructors or the test framework's own
    // ending.
    if (child == 0) {
        try {
            MoveToTrash(big);
        } catch (...) {
        }
        _exit(0);
    }
    // Killed as soon as its copy has begun.
    std::vector<std::string> seenFiles, seenInfo;
    std::string staging;
    // Waits at least two seconds in all, 20000 rounds of 100 microseconds, before it gives up. The
    // working folder is recognised by the file growing inside it, not by its name.
    for (int i = 0; i < 20000 && staging.empty(); ++i) {
        for (const std::string& n : Names(Trash()))
            if (n != "files" && n != "info" && Exists(Trash(n) + "/gross.bin"))
                staging = n;
        if (staging.empty())
            std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    // Both lists are read while the child is still running, to show what the desktop would see
    // during a copy.
    seenFiles = Names(Trash("files"));
    seenInfo = Names(Trash("info"));
    kill(child, SIGKILL);
    int status = 0;
    // Until this returns the child may still be at work, as a signal does not act at once.
    // Afterwards its descriptors are closed and their locks released.
    waitpid(child, &status, 0);
    ASSERT_FALSE(staging.empty()) << "the copy was never seen in the making";
    // A child that finished first ended through _exit, not through the signal, and then there is
    // no unfinished copy to look at.
    if (!WIFSIGNALED(status))
        GTEST_SKIP() << "the move ended before it could be killed";
    EXPECT_TRUE(seenFiles.empty());
    EXPECT_TRUE(seenInfo.empty());
    EXPECT_TRUE(Names(Trash("files")).empty());
    EXPECT_TRUE(Names(Trash("info")).empty());
    EXPECT_EQ(DescribeTree(big), before);

    // A second leftover, held as a running move holds its own.
    fs::create_directories(Trash(".kelvaron-trash-laeuft/x"));
    // A flock belongs to the open file, not to the process, so the lock taken through this
    // descriptor also stands against another open of the folder within the same test.
    const int held = open(Trash(".kelvaron-trash-laeuft").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    const std::string next = Other("klein.txt");
    std::ofstream(next) << "k";
    EXPECT_NO_THROW(MoveToTrash(next));
    close(held);

    // The killed copy's folder is gone, while the locked one is still there: the lock tells a
    // leftover from a move at work.
    EXPECT_EQ(Names(Trash()), (std::vector<std::string>{".kelvaron-trash-laeuft", "files", "info"}));
    EXPECT_EQ(Names(Trash("files")), std::vector<std::string>{"klein.txt"});
    EXPECT_EQ(Names(Trash("info")), std::vector<std::string>{"klein.txt.trashinfo"});
    EXPECT_EQ(DescribeTree(big), before);
}

// Removing the original after its copy would empty whatever volume is mounted below it.
TEST_F(TrashAcross, AFolderWithAMountPointBelowIsNotCopied)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "a bind mount needs root";
    const std::string volume = SmallFolder("Volumen", "innen");
    const std::string root = Other("Stick");
    fs::create_directories(root + "/Platte");
    // A bind mount shows the same file system again, so "Platte" has the same device number as
    // "Stick"; comparing device numbers would not reveal the mount.
    ASSERT_EQ(mount(volume.c_str(), (root + "/Platte").c_str(), nullptr, MS_BIND, nullptr), 0);
    const auto before = DescribeTree(other_->path());
    const std::optional<FileOpError> moved = TrashRefusal(root);
    // Read while the volume is still mounted, and over the whole file system, so a file lost from
    // "Volumen" would show as well. The unmount follows before the first assertion can leave the
    // test.
    const auto after = DescribeTree(other_->path());
    umount2((root + "/Platte").c_str(), MNT_DETACH);

    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->Error, EBUSY);
    EXPECT_EQ(moved->Path, root);
    EXPECT_EQ(after, before);
    EXPECT_TRUE(Names(Trash("files")).empty());
    EXPECT_TRUE(Names(Trash("info")).empty());
}

TEST_F(HomeTrash, FailedCopyAcrossFileSystemsLeavesNothingInTheTrashAndTheOriginalWhole)
{
    // A trash too small for the item: the copy fails part way.
    OtherFileSystem small(Home(), /*mountOwn=*/true, "256k");
    if (small.path().empty())
        GTEST_SKIP() << small.reason();
    setenv("HOME", small.path().c_str(), 1);
    std::string trash = small.path() + "/.local/share/Trash";

    TempDir src;
    // 1 MiB is four times the 256 KiB of the trash, so the space runs out within the file. In
    // "Mappe" the small a.txt would fit and b/c.bin would not, so part of a folder may already be
    // there to clean up.
    std::string big = src.File("gross.bin", std::string(1 << 20, 'g'));
    src.File("Mappe/a.txt", "klein");
    src.File("Mappe/b/c.bin", std::string(1 << 20, 'c'));
    src.Dir("Mappe/leer");
    auto before = DescribeTree(src.path());

    EXPECT_THROW(MoveToTrash(big), FileOpError);
    EXPECT_THROW(MoveToTrash(src / "Mappe"), FileOpError);

    EXPECT_EQ(DescribeTree(src.path()), before);
    EXPECT_TRUE(Names(trash + "/files").empty());
    EXPECT_TRUE(Names(trash + "/info").empty());
}

TEST_F(TrashAcross, TheOriginalGoesOnlyAfterTheCopyAndItsRecordAreOnTheMedium)
{
    const std::string root = SmallFolder("Stick-Ordner", "unter");
    TempDir scratch;
    SyscallLog log(scratch / "strace.log", {"-e", "trace=syncfs,fsync,fdatasync,sync,unlink,unlinkat,rmdir,rename,renameat2"});
    if (!log.why.empty())
        GTEST_SKIP() << log.why;
    ASSERT_NO_THROW(MoveToTrash(root));
    const std::vector<std::string> lines = log.Stop();

    // The copy and the record lie on the home's file system; one flush of it holds both.
    auto first = [&](const std::function<bool(const std::string&)>& match) {
        for (size_t i = 0; i < lines.size(); ++i)
            if (match(lines[i]))
                return i;
        return lines.size();
    };
    // The log is searched for the resolved path; if the home were reached through a link, the
    // plain text might not occur in it.
    const std::string trash = fs::canonical(Trash());
    const size_t flush = first([&](const std::string& l) {
        return l.find("syncfs(") != std::string::npos && l.find(trash) != std::string::npos &&
               l.find(") = 0") != std::string::npos;
    });
    const size_t removal = first([&](const std::string& l) {
        return (l.find("unlink") != std::string::npos || l.find("rmdir(") != std::string::npos) &&
               l.find(root) != std::string::npos;
    });
    std::string all;
    for (const std::string& l : lines)
        all += l + "\n";
    // A search without a hit gives lines.size(). This assertion therefore proves that a removal
    // was logged, and the next one also fails when no flush was: with 40 lines and the removal at
    // 30, a missing flush gives 40, which is not less than 30.
    ASSERT_LT(removal, lines.size()) << all;
    EXPECT_LT(flush, removal) << all;
    EXPECT_FALSE(Exists(root));
    EXPECT_EQ(ReadFile(Trash("files/Stick-Ordner/unter/b.txt")), "zwei");
    EXPECT_TRUE(Exists(Trash("info/Stick-Ordner.trashinfo")));
}

// --- the move across file systems on a disk that fails or tells what a test chooses: the same
// paths as on real media above, also without root ---

class TrashOnFailingDisk : public TrashFixture {
protected:
    void SetUp() override
    {
        TrashFixture::SetUp();
        // The trash is laid out beforehand, so ExpectNothingMoved can demand exactly these two
        // folders even when the copy fails at its first step.
        fs::create_directories(Trash("files"));
        fs::create_directories(Trash("info"));
        src_ = std::make_unique<TempDir>();
        file_ = src_->File("gross.bin", std::string(1 << 16, 'g'));
        src_->File("Mappe/a.txt", "klein");
        src_->File("Mappe/b/c.bin", std::string(1 << 16, 'c'));
        src_->Dir("Mappe/leer");
        folder_ = src_->path() + "/Mappe";
        // Taken once for the whole test. Table cases run on the same source one after another, so
        // each relies on the one before having left it untouched.
        before_ = DescribeTree(src_->path());
    }
    void TearDown() override
    {
        src_.reset();
        TrashFixture::TearDown();
    }
    // A disk on which the item's own rename into the trash answers EXDEV, as from another
    // file system: the move has to copy.
    static void Across(FailingDisk& disk, const std::string& item) { disk.Fail(FailingDisk::Call::Rename, 0, EXDEV, item + "\n"); }
    void ExpectNothingMoved(const std::string& what)
    {
        EXPECT_EQ(DescribeTree(src_->path()), before_) << what;
        // The trash's own list catches a working folder left by a broken-off copy, which files and
        // info alone would not show.
        EXPECT_EQ(Names(Trash()), (std::vector<std::string>{"files", "info"})) << what;
        EXPECT_TRUE(Names(Trash("files")).empty()) << what;
        EXPECT_TRUE(Names(Trash("info")).empty()) << what;
    }

    std::unique_ptr<TempDir> src_;
    std::string file_, folder_;
    std::vector<std::string> before_;
};

// Each row lets one step fail after the forced EXDEV has sent the move into the copy. Rows that
// need a subfolder or a second file run for the folder only. The last row fails after the copy has
// been renamed into the trash, so even the finished entry and its record have to be taken out
// again.
TEST_F(TrashOnFailingDisk, AFailureAtAnyStepOfTheCopyLeavesNothingInTheTrashAndTheOriginalWhole)
{
    using C = FailingDisk::Call;
    struct Case {
        const char* step;
        C call;
        int nth;
        int err;
        const char* pathPart;
        bool folderOnly;
    };
    const Case cases[] = {
        {"the first file of the copy cannot be created", C::Create, 1, ENOSPC, "/.kelvaron-trash-", false},
        {"a file part way through the folder cannot be created", C::Create, 2, ENOSPC, "/.kelvaron-trash-", true},
        {"a folder of the copy cannot be made", C::Mkdir, 1, ENOSPC, "/leer", true},
        {"the copy cannot be listed", C::List, 1, EIO, "/Mappe/b", true},
        {"the copy cannot be flushed", C::SyncFs, 1, EIO, "", false},
        {"the record after the copy cannot be created", C::Create, 2, EIO, ".trashinfo", false},
        {"the record after the copy cannot be written", C::Write, 2, ENOSPC, ".trashinfo", false},
        {"the copy cannot be renamed into the trash", C::Rename, 1, EIO, "/.kelvaron-trash-", false},
        {"the trash cannot be flushed after the rename", C::SyncFs, 2, EIO, "", false},
    };
    for (const Case& c : cases) {
        for (const std::string& item : {file_, folder_}) {
            if (c.folderOnly && item == file_)
                continue;
            const std::string what = std::string(c.step) + ": " + item;
            // Each run gets a new disk, so a failure set for one row cannot reach into the next.
            FailingDisk disk;
            Across(disk, item);
            disk.Fail(c.call, c.nth, c.err, c.pathPart);
            const std::optional<FileOpError> moved = TrashRefusal(item, {}, disk);
            ASSERT_TRUE(moved) << what;
            EXPECT_EQ(moved->Error, c.err) << what;
            // The rows about the record leave the path unchecked: when writing a record fails, the
            // error may name the record file, as it does in the test with the missing info folder.
            if (std::string(c.pathPart) != ".trashinfo")
                EXPECT_EQ(moved->Path, item) << what;
            ExpectNothingMoved(what);
        }
    }
}

TEST_F(TrashOnFailingDisk, AnItemTheMediumWillNotLetGoIsNotCopied)
{
    const std::string fixedFile = folder_ + "/b/c.bin";
    struct Case {
        const char* name;
        int error;
        bool fileToo;   // what lies inside a folder cannot hold back a file
        std::function<void(FailingDisk&)> tell;
    };
    // Builds a function that makes one path report the given attribute. The inner functions hold
    // their values by copy, because they are called long after this one has returned.
    const auto attribute = [](const std::string& at, unsigned long long attr) {
        return [at, attr](FailingDisk& disk) {
            disk.onStatx = [at, attr](const std::string& path, struct statx& sx) {
                // statx uses the mask to say which attributes the file system can report. Setting
                // the bits makes the faked answer count even where the real file system does not
                // support them.
                sx.stx_attributes_mask |= STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND | STATX_ATTR_MOUNT_ROOT;
                // For other paths the same attribute is cleared, so what the machine really has,
                // such as a temporary folder that is a mount of its own, cannot decide the result.
                if (path == at)
                    sx.stx_attributes |= attr;
                else
                    sx.stx_attributes &= ~static_cast<unsigned long long>(attr);
            };
        };
    };
    const Case cases[] = {
        {"a read-only mount", EROFS, true,
         [](FailingDisk& disk) {
             // The hook ignores the path, so whichever folder is asked about appears to be on a
             // read-only mount.
             disk.onStatVfs = [](const std::string&, struct statvfs& vfs) { vfs.f_flag |= ST_RDONLY; };
         }},
        {"an immutable parent", EPERM, true, attribute(src_->path(), STATX_ATTR_IMMUTABLE)},
        {"an append-only file deep inside", EPERM, false, attribute(fixedFile, STATX_ATTR_APPEND)},
        {"a mount point below", EBUSY, false, attribute(folder_ + "/b", STATX_ATTR_MOUNT_ROOT)},
    };
    for (const Case& c : cases) {
        for (const std::string& item : {file_, folder_}) {
            if (!c.fileToo && item == file_)
                continue;
            const std::string what = std::string(c.name) + ": " + item;
            FailingDisk disk;
            Across(disk, item);
            c.tell(disk);
            const std::optional<FileOpError> moved = TrashRefusal(item, {}, disk);
            ASSERT_TRUE(moved) << what;
            EXPECT_EQ(moved->Error, c.error) << what;
            // Even for b/c.bin or the mount at b the error names the folder that was to be moved,
            // as it does on real media.
            EXPECT_EQ(moved->Path, item) << what;
            ExpectNothingMoved(what);
        }
    }
}

// The removal of the original fails after its copy is in the trash: a file stands whole, so its
// copy goes again; a folder emptied part way stays in the trash whole, and the error names what
// still stands.
TEST_F(TrashOnFailingDisk, TheOriginalThatCannotBeRemovedAfterItsCopy)
{
    {
        FailingDisk disk;
        Across(disk, file_);
        // The copy and its record are already in the trash at this point. As the file still stands
        // whole, both have to go again, or the user would have it twice.
        disk.Fail(FailingDisk::Call::Unlink, 1, EACCES, file_);
        const std::optional<FileOpError> moved = TrashRefusal(file_, {}, disk);
        ASSERT_TRUE(moved);
        EXPECT_EQ(moved->Error, EACCES);
        EXPECT_EQ(moved->Path, file_);
        ExpectNothingMoved("file");
    }
    FailingDisk disk;
    Across(disk, folder_);
    // Other entries of the folder may be gone by the time c.bin refuses, so the source is not
    // compared with before_ here. The copy in the trash may then be the only complete one and must
    // stay.
    disk.Fail(FailingDisk::Call::Unlink, 1, EACCES, "/b/c.bin");
    const std::optional<FileOpError> moved = TrashRefusal(folder_, {}, disk);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->Error, EACCES);
    // Unlike a refusal before the copy, this error names the entry that is left over and not the
    // folder, so the user can find what still stands.
    EXPECT_EQ(moved->Path, folder_ + "/b/c.bin");
    EXPECT_TRUE(Exists(folder_ + "/b/c.bin"));
    EXPECT_EQ(ReadFile(Trash("files/Mappe/b/c.bin")), std::string(1 << 16, 'c'));
    EXPECT_EQ(ReadFile(Trash("files/Mappe/a.txt")), "klein");
    // The record stays together with the entry; without it the folder in the trash would have lost
    // the path it came from.
    EXPECT_EQ(Names(Trash("info")), std::vector<std::string>{"Mappe.trashinfo"});
}
