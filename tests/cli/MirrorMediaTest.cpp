// A mirror copy of the real program onto each kind of medium a backup goes to: the test's own
// folder, a RAM disk, exFAT through FUSE and a FAT image (the kernel's driver, and FUSE). Each
// behaviour is one table whose rows are the media; a row that cannot be mounted here is skipped
// with its reason. The right side of the profile "P" is the medium.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "ProgramRun.h"
#include "ScratchMount.h"
#include "SideSnapshot.h"
#include "TempDir.h"

namespace fs = std::filesystem;

namespace {

// Even seconds: FAT keeps times in 2-second steps.
constexpr time_t kOld = 1500000000;
constexpr time_t kNew = kOld + 86400;
constexpr long kFuseMagic = 0x65735546;

struct Medium {
    const char* name;
    bool scratch; // false: the test's own folder
    ScratchMount::Kind kind;
    bool inodes; // a renamed file keeps its inode number, and hard links are kept
};

void PrintTo(const Medium& medium, std::ostream* out)
{
    *out << medium.name;
}

const Medium kMedia[] = {
    {"Folder", false, ScratchMount::Tmpfs, true},
    {"Tmpfs", true, ScratchMount::Tmpfs, true},
    {"Exfat", true, ScratchMount::Exfat, false},
    {"Fat", true, ScratchMount::Fat, false},
    {"FatFuse", true, ScratchMount::FatFuse, false},
};

// Bytes that differ from one file to the next.
std::string Bytes(std::size_t size, int seed)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = char((i * 7919 + std::size_t(seed) * 104729) % 251);
    return bytes;
}

ino_t Inode(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

bool Exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

class MirrorMedia : public ::testing::TestWithParam<Medium> {
protected:
    void SetUp() override
    {
        L = tmp / "L";
        R = tmp / "R";
        tmp.Dir("L");
        if (GetParam().scratch) {
            medium = std::make_unique<ScratchMount>(GetParam().kind, R, 32 * 1024);
            if (!medium->Mounted())
                GTEST_SKIP() << medium->Error();
            // The FAT image falls back to FUSE where the kernel has no vfat: that is the next row.
            struct statfs info;
            if (GetParam().kind == ScratchMount::Fat && statfs(R.c_str(), &info) == 0 && info.f_type == kFuseMagic)
                GTEST_SKIP() << "the kernel has no vfat driver here; the FatFuse row covers FAT through FUSE";
        } else {
            tmp.Dir("R");
        }
        WriteProfileFile(Profile("P", L, R));
        fs::remove(ConfigFolder() + "/Spiegeln.xml"); // the profile's own setting: copy only
    }

    Result Mirror() { return RunProgram({"--copy", "P", "--to-right", "--mirror", "--yes"}); }

    // The names of the side's run folders, the oldest first.
    std::vector<std::string> Runs(const std::string& side) const
    {
        std::vector<std::string> runs;
        if (fs::is_directory(side + "/.kelvaron-versions"))
            for (const auto& e : fs::directory_iterator(side + "/.kelvaron-versions"))
                runs.push_back(e.path().filename().string());
        std::sort(runs.begin(), runs.end());
        return runs;
    }

    TempDir tmp;
    std::string L, R;
    std::unique_ptr<ScratchMount> medium;
};

std::string MediumName(const ::testing::TestParamInfo<Medium>& info)
{
    return info.param.name;
}

} // namespace

// What only the backup has (a file, a file in a folder that stays, a folder with subfolders, a
// link) leaves by a rename into the run's versions folder under its own path, with its bytes
// and time; nothing else changes, nothing is lost, and the pair is in step afterwards.
TEST_P(MirrorMedia, RetiresFilesLinksAndFoldersIntoTheRunsVersions)
{
    for (const std::string side : {"L", "R"}) {
        tmp.File(side + "/keep.txt", "keep", kOld);
        tmp.File(side + "/Mappe/bleibt.txt", "bleibt", kOld);
    }
    tmp.File("L/new.txt", "new", kOld);
    tmp.File("R/gone.txt", "gone", kOld + 2);
    tmp.File("R/Mappe/weg.txt", "weg", kOld + 4);
    tmp.File("R/old/a.txt", "a", kOld + 6);
    tmp.File("R/old/b/c.txt", Bytes(70000, 1), kOld + 8);
    std::set<std::string> retired = {"gone.txt", "Mappe/weg.txt", "old/a.txt", "old/b/c.txt"};
    if (symlink("keep.txt", (R + "/link").c_str()) == 0)
        retired.insert("link");
    else
        std::printf("%s keeps no links: the link is left out\n", GetParam().name);
    const std::map<std::string, Seen> before = Snapshot(R);

    const Result r = Mirror();
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find(std::to_string(retired.size()) + " Dateien ins Versionsarchiv verschoben."),
              std::string::npos)
        << r.err;
    const std::vector<std::string> runs = Runs(R);
    ASSERT_EQ(runs.size(), 1u);
    const std::map<std::string, Seen> after = Snapshot(R), kept = Snapshot(R + "/.kelvaron-versions/" + runs[0]);
    std::map<std::string, Seen> expectedAfter, expectedKept;
    for (const auto& [path, seen] : before)
        (retired.count(path) ? expectedKept : expectedAfter)[path] = seen;
    expectedAfter["new.txt"] = Look(L + "/new.txt");
    EXPECT_EQ(after, expectedAfter);
    EXPECT_EQ(kept, expectedKept) << "retired with their bytes and times, nothing lost";
    EXPECT_FALSE(Exists(R + "/old")) << "the folder went whole";

    const Result inStep = RunProgram({"--compare", "P"});
    EXPECT_EQ(inStep.code, 0) << inStep.out;
    EXPECT_EQ(inStep.out, "");
}

// The guards before a mirror retires anything, each with its own source folder against one
// backup: an empty source, a source on a mount place of the table where nothing is mounted,
// a source that cannot be read, a folder below it that cannot be read, and a mass change.
// None of them lets a file of the backup go; the mass change goes once it is allowed.
TEST_P(MirrorMedia, EveryGuardKeepsTheBackupWhole)
{
    for (int i = 0; i < 24; ++i)
        tmp.File("R/fotos/" + std::to_string(10 + i) + ".jpg", Bytes(100 + i, i), kOld + 2 * i);
    tmp.File("R/alt.txt", "alt", kOld);
    const std::map<std::string, Seen> backup = Snapshot(R);

    // Sources that share what they hold with the backup, so that the copy itself writes nothing.
    const auto same = [&](const std::string& folder, const std::string& path) {
        tmp.File(folder + "/" + path, ReadFile(R + "/" + path), Look(R + "/" + path).mtime);
    };
    tmp.Dir("leer/.kelvaron-versions/2024-01-01 10-00-00");
    same("Platte", "alt.txt");
    same("gesperrt", "alt.txt");
    same("teils", "alt.txt");
    same("teils", "fotos/10.jpg");
    same("wenig", "alt.txt");
    same("wenig", "fotos/10.jpg");
    same("wenig", "fotos/11.jpg");
    const std::string fstab = tmp.File("fstab", "/dev/sdz1 " + tmp / "Platte" + " auto noauto 0 0\n");
    // The program reads the real table: a table of the test's own is put over it for the
    // program alone, in a mount namespace of its own.
    const std::vector<std::string> withTable = {
        "unshare", "-m", "--propagation", "private", "sh", "-c",
        "mount --bind \"$0\" /etc/fstab || exit 125; exec \"$@\"", fstab};
    ASSERT_EQ(chmod((tmp / "gesperrt").c_str(), 0), 0);
    ASSERT_EQ(chmod((tmp / "teils/fotos").c_str(), 0), 0);
    WriteProfileFile(Profile("leer", tmp / "leer", R) + Profile("Platte", tmp / "Platte", R) +
                     Profile("gesperrt", tmp / "gesperrt", R) + Profile("teils", tmp / "teils", R) +
                     Profile("wenig", tmp / "wenig", R));

    const std::string none = "Es wird nichts ins Versionsarchiv verschoben.";
    const struct Case {
        std::string profile;
        std::vector<std::string> wrapper;
        int code;
        std::string said;
    } cases[] = {
        // What the guard keeps is left to the user to decide.
        {"leer", {}, 5, "Der Quellordner " + tmp / "leer" + " ist leer.\n" + none},
        {"Platte", withTable, 5,
         "Der Quellordner " + tmp / "Platte" + " liegt am Einhängepunkt " + tmp / "Platte" +
             ", an dem kein Datenträger eingehängt ist.\n" + none},
        {"gesperrt", {}, 2, "Permission denied"},
        // The pair below the folder is passed over: nothing there is only on the backup.
        {"teils", {}, 3, "Der Ordner kann nicht gelesen werden:\n" + tmp / "teils/fotos" + ": Permission denied"},
        {"wenig", {}, 4, "Nichts wurde kopiert. Mit --allow-mass-change wird trotzdem kopiert."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        // Each guard alone: past the mass change, but for its own row.
        std::vector<std::string> args{"--copy", c.profile, "--to-right", "--mirror", "--yes"};
        if (c.profile != "wenig")
            args.push_back("--allow-mass-change");
        const Result r = RunProgram(args, c.wrapper);
        if (!c.wrapper.empty() && (r.code == 125 || r.code == 127)) {
            std::printf("[  SKIPPED ] %s: no mount namespace to put a table over /etc/fstab\n", c.profile.c_str());
            continue;
        }
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        EXPECT_EQ(Snapshot(R), backup);
        EXPECT_TRUE(Runs(R).empty());
    }

    const Result allowed = RunProgram({"--copy", "wenig", "--to-right", "--mirror", "--yes", "--allow-mass-change"});
    EXPECT_EQ(allowed.code, 0) << allowed.err;
    EXPECT_NE(allowed.err.find("22 Dateien ins Versionsarchiv verschoben."), std::string::npos) << allowed.err;
    EXPECT_EQ(Snapshot(R), Snapshot(tmp / "wenig"));
    chmod((tmp / "gesperrt").c_str(), 0755);
    chmod((tmp / "teils/fotos").c_str(), 0755);
}

// Files moved on the computer, against a backup that holds them at their old paths, in a
// mirror run and in a copy without mirror: a unique pair is renamed (linked without mirror where
// the medium keeps hard links, else copied); two new files of the same size and time as one
// gone file are copied, and so is a pair one byte apart; a folder moved with all its content
// is renamed whole.
TEST_P(MirrorMedia, MovesAreRenamedOnlyWhereTheMatchIsSure)
{
    for (const bool mirror : {true, false}) {
        SCOPED_TRACE(mirror ? "mirror" : "copy only");
        const std::string pass = mirror ? "mirror" : "copy";
        const std::string l = L + "/" + pass, r = R + "/" + pass;
        const auto pair = [&](const std::string& from, const std::string& to, const std::string& bytes, time_t time) {
            tmp.File("R/" + pass + "/" + from, bytes, time);
            tmp.File("L/" + pass + "/" + to, bytes, time);
        };
        for (const std::string side : {"L", "R"})
            tmp.File(side + "/" + pass + "/a/stays.txt", "stays", kOld);
        pair("a/unique.bin", "b/unique.bin", Bytes(5000, 1), kOld + 2);
        // The twins: either could be the one moved.
        pair("gone/twin.dat", "t1/twin.dat", Bytes(3000, 2), kOld + 4);
        tmp.File("L/" + pass + "/t2/twin.dat", Bytes(3000, 2), kOld + 4);
        std::string differing = Bytes(100000, 3);
        tmp.File("R/" + pass + "/dold/x.bin", differing, kOld + 6);
        differing[50000] ^= 1;
        tmp.File("L/" + pass + "/d/x.bin", differing, kOld + 6);
        pair("Videos/2019/a.mp4", "Archiv/Videos 2019/a.mp4", Bytes(7000, 4), kOld + 8);
        pair("Videos/2019/b.mp4", "Archiv/Videos 2019/b.mp4", Bytes(7100, 5), kOld + 10);
        pair("Videos/2019/sub/c.mp4", "Archiv/Videos 2019/sub/c.mp4", Bytes(7200, 6), kOld + 12);
        WriteProfileFile(Profile("P", l, r));
        const std::map<std::string, Seen> before = Snapshot(r);
        const ino_t unique = Inode(r + "/a/unique.bin"), twin = Inode(r + "/gone/twin.dat"),
                    folder = Inode(r + "/Videos/2019"), inFolder = Inode(r + "/Videos/2019/sub/c.mp4");

        std::vector<std::string> args{"--copy", "P", "--to-right", "--yes"};
        if (mirror)
            args.push_back("--mirror");
        const Result run = RunProgram(args);
        EXPECT_EQ(run.code, 0) << run.err;
        const bool moves = mirror || GetParam().inodes;
        EXPECT_EQ(run.err.find("4 Dateien auf dem Ziel verschoben statt kopiert.") != std::string::npos, moves)
            << run.err;
        EXPECT_NE(run.err.find(moves ? "3 Dateien kopiert." : "7 Dateien kopiert."), std::string::npos) << run.err;

        // Every file of the source is on the backup, byte for byte, and nothing is left over.
        std::map<std::string, Seen> expected = Snapshot(l);
        if (!mirror)
            for (const auto& [path, seen] : before)
                expected[path] = seen;
        EXPECT_EQ(Snapshot(r), expected);
        if (mirror) {
            // What went was moved, or retired with its bytes: the twins' and the differing file's
            // old copies.
            const std::vector<std::string> runs = Runs(r);
            ASSERT_EQ(runs.size(), 1u);
            const std::map<std::string, Seen> kept = Snapshot(r + "/.kelvaron-versions/" + runs[0]);
            EXPECT_EQ(kept, (std::map<std::string, Seen>{{"gone/twin.dat", before.at("gone/twin.dat")},
                                                         {"dold/x.bin", before.at("dold/x.bin")}}));
        }
        if (GetParam().inodes) {
            EXPECT_EQ(Inode(r + "/b/unique.bin"), unique) << "moved, not copied";
            EXPECT_NE(Inode(r + "/t1/twin.dat"), twin) << "copied, not moved";
            EXPECT_NE(Inode(r + "/t2/twin.dat"), twin) << "copied, not moved";
            EXPECT_EQ(Inode(r + "/Archiv/Videos 2019/sub/c.mp4"), inFolder);
            if (mirror) {
                EXPECT_EQ(Inode(r + "/Archiv/Videos 2019"), folder) << "the folder renamed whole";
            }
        }
        if (mirror) {
            const Result inStep = RunProgram({"--compare", "P"});
            EXPECT_EQ(inStep.code, 0) << inStep.out;
            EXPECT_EQ(inStep.out, "");
        }
    }
}

// Three mirror runs: the first fills the backup; the second replaces a file, adds one, moves
// one and retires one; the third adds one, replaces one and retires a folder. The state rebuilt
// after each run is the backup's state after that run, byte for byte and time for time: what
// later runs added is absent, what they deleted, replaced or moved is there as it was.
TEST_P(MirrorMedia, TheStateAfterEachOfThreeRunsIsRebuiltByteForByte)
{
    tmp.File("L/a.txt", "a of run 1", kOld);
    tmp.File("L/keep.txt", "keep of run 1", kOld + 2);
    tmp.File("L/sub/b.txt", "b of run 1", kOld + 4);
    tmp.File("L/dir/c.bin", Bytes(20000, 7), kOld + 6);
    std::vector<std::map<std::string, Seen>> after;
    std::vector<std::string> runs;
    // A run; what it said.
    const auto mirror = [&] {
        const Result r = Mirror();
        EXPECT_EQ(r.code, 0) << r.err;
        after.push_back(Snapshot(R));
        const std::vector<std::string> now = Runs(R);
        EXPECT_EQ(now.size(), runs.size() + 1) << r.err;
        EXPECT_TRUE(std::equal(runs.begin(), runs.end(), now.begin())) << "a later run is named later";
        runs.push_back(now.empty() ? std::string() : now.back());
        return r.err;
    };
    mirror();

    fs::remove(L + "/a.txt");
    tmp.File("L/sub/b.txt", "b of run 2", kNew);
    tmp.File("L/n2.txt", "n2 of run 2", kNew + 2);
    tmp.Dir("L/moved");
    fs::rename(L + "/dir/c.bin", L + "/moved/c.bin");
    const std::string second = mirror();
    EXPECT_NE(second.find("1 Datei auf dem Ziel verschoben statt kopiert."), std::string::npos) << second;

    tmp.File("L/n3.txt", "n3 of run 3", kNew + 4);
    tmp.File("L/keep.txt", "keep of run 3", kNew + 6);
    fs::remove_all(L + "/sub");
    mirror();
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(after.back(), Snapshot(L));

    for (std::size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(runs[i]);
        EXPECT_EQ(Rebuilt(R, runs[i]), after[i]);
    }
    const std::map<std::string, Seen> first = Rebuilt(R, runs[0]), then = Rebuilt(R, runs[1]);
    EXPECT_FALSE(first.count("n2.txt") || first.count("n3.txt") || then.count("n3.txt")) << "added later";
    ASSERT_TRUE(first.count("a.txt") && first.count("dir/c.bin") && then.count("sub/b.txt"));
    EXPECT_EQ(first.at("a.txt").bytes, "a of run 1") << "deleted later";
    EXPECT_EQ(first.at("dir/c.bin").bytes, Bytes(20000, 7)) << "moved later";
    EXPECT_EQ(first.at("sub/b.txt").bytes, "b of run 1") << "replaced, then deleted later";
    EXPECT_EQ(then.at("sub/b.txt").bytes, "b of run 2") << "deleted later";
    EXPECT_EQ(then.at("keep.txt").bytes, "keep of run 1") << "replaced later";
}

INSTANTIATE_TEST_SUITE_P(Media, MirrorMedia, ::testing::ValuesIn(kMedia), MediumName);
