// The deletion of selected files into the trash: the list from the selected rows and the
// routine that works through it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "RecordingView.h"
#include "TempDir.h"
#include "TrashFixture.h"
#include "fileops/DeleteFileList.h"
#include "fileops/SelectionLists.h"
#include "platform/Paths.h"
#include "fileops/Trash.h"
#include "platform/FileOpError.h"
#include "settings/OptionClass.h"

namespace {

// Fixture for the deletion tests: it owns the view, the cancel token and the message sink that
// each run is given. A test sets hooks on the view before the call and reads its recorded calls
// and figures afterwards.
class DeleteTest : public TrashFixture {
protected:
    void SetUp() override
    {
        TrashFixture::SetUp();
        Options = &options_;
    }
    void TearDown() override
    {
        // Cleared while options_ still exists, so the global pointer never outlives the object it
        // points to.
        Options = nullptr;
        TrashFixture::TearDown();
    }

    // The list in a context of the test's own, the paths standing alone.
    std::size_t Delete(const std::vector<std::string>& paths)
    {
        // The empty settings name no side folder, so paths anywhere in the temporary folder are
        // accepted.
        return DeleteFileList(paths, OperationContext{cancel_, view_, quiet_, {}});
    }

    TOptionClass options_;
    TempDir dir_;
    RecordingView view_;
    CancelToken cancel_;
    // Messages are dropped here; the tests judge a failure by the exception thrown.
    struct : MessageSink {
        void Error(const std::string&) override {}
    } quiet_;
};

// Builds a row whose path is split over two fields: the folder part comes from path, the last part
// from name. With "r" and "/L/sub/r" the list gives back "/L/sub/r". An empty name makes the row a
// placeholder.
TddNode Row(TddItemTyp typ, TddFarbcode colour, const std::string& name, const std::string& path)
{
    TddNode n;
    n.ndItemTyp = typ;
    n.ndFarbcode = colour;
    n.SetName(name);
    n.ndFolder = std::make_shared<const TddFolder>(TddFolder{ParentFolder(path), ""});
    return n;
}

} // namespace

TEST_F(DeleteTest, EveryColourGoesButPlaceholdersAndFolders)
{
    std::vector<TddNode> rows = {
        Row(TDatei, TGruen, "g", "/L/g"),     Row(TVerzeichnis, TGruen, "sub", "/L"),
        Row(TDatei, TGrau, "", "/L/grey"),    Row(TDatei, TRot, "r", "/L/sub/r"),
        Row(TDatei, TBlau, "b", "/L/sub/b"),  Row(TDatei, TGruen, "", "/L"), // a placeholder, whatever its colour
    };
    // Pointers are taken only once rows is complete, as a growing vector would move its elements
    // and leave them dangling.
    std::vector<TddNode*> ptrs;
    for (TddNode& r : rows)
        ptrs.push_back(&r);
    std::vector<std::string> paths;
    BuildDeleteList(ptrs, paths);
    EXPECT_EQ(paths, (std::vector<std::string>{"/L/g", "/L/sub/r", "/L/sub/b"}));
}

TEST_F(DeleteTest, ANameAlreadyInTheTrashIsNumberedAndTheRunGoesOn)
{
    const std::string first = dir_.File("a/report.pdf", "1");
    const std::string second = dir_.File("b/report.pdf", "2");
    const std::string third = dir_.File("b/other.txt", "3");
    EXPECT_EQ(Delete({first, second, third}), 3u);
    // The number goes before the extension and starts at 2, so the second report.pdf becomes
    // report.2.pdf.
    EXPECT_EQ(Names(Trash("files")), (std::vector<std::string>{"other.txt", "report.2.pdf", "report.pdf"}));
    EXPECT_EQ(ReadFile(Trash("files/report.2.pdf")), "2");
    // The info file carries the numbered name, but its Path entry keeps the place the file came
    // from.
    EXPECT_NE(ReadFile(Trash("info/report.2.pdf.trashinfo")).find("Path=" + EncodeTrashPath(second) + "\n"),
              std::string::npos);
    EXPECT_FALSE(Exists(first) || Exists(second) || Exists(third));
    EXPECT_EQ(view_.calls.front(), "start Löschen von");
    EXPECT_EQ(view_.calls.back(), "end");
    EXPECT_EQ(view_.figures, (std::vector<std::vector<std::uint64_t>>{{1, 3, 1, 3}, {2, 3, 2, 3}, {3, 3, 3, 3}}));
}

TEST_F(DeleteTest, CancelMovesTheShownFileAndNoOther)
{
    const std::vector<std::string> paths = {dir_.File("x/1", "1"), dir_.File("x/2", "2"), dir_.File("x/3", "3")};
    // The request arrives after the first path was shown, so that file is still moved and the run
    // stops before showing the second.
    view_.onEvents = [&] { cancel_.Cancel(); };
    EXPECT_EQ(Delete(paths), 1u);
    EXPECT_EQ(Names(Trash("files")), std::vector<std::string>{"1"});
    EXPECT_EQ(Names(dir_ / "x"), (std::vector<std::string>{"2", "3"}));
    EXPECT_EQ(view_.calls, (std::vector<std::string>{"start Löschen von", "path " + paths[0], "end"}));
}

// In a context of its own the deletion answers to its own token, leaves the
// token as it finds it, and takes no file outside the side's folder it is given.
TEST_F(DeleteTest, ADeletionInItsOwnContextAnswersOnlyToItsOwnTokenAndSide)
{
    const std::vector<std::string> paths = {dir_.File("side/1", "1"), dir_.File("side/2", "2"),
                                            dir_.File("side/3", "3")};
    // With no global options set, the run has to manage on the context alone.
    Options = nullptr;
    CancelToken own;
    struct : MessageSink {
        void Error(const std::string&) override {}
    } quiet;
    FileOpSettings settings;
    settings.SourceRoot = dir_ / "side";
    // Cancelling while the second path is shown still lets that file go, hence 2 moved and side/3
    // left.
    view_.onPath = [&](const std::string& p) {
        if (p == paths[1])
            own.Cancel();
    };
    EXPECT_EQ(DeleteFileList(paths, OperationContext{own, view_, quiet, settings}), 2u);
    EXPECT_EQ(Names(Trash("files")), (std::vector<std::string>{"1", "2"}));
    EXPECT_TRUE(own.Requested());

    // The run left the request standing, so it is withdrawn here; otherwise the next call would
    // start already cancelled and might not get as far as refusing the path.
    own.Reset();
    const std::string outside = dir_.File("elsewhere/4", "4");
    EXPECT_THROW(DeleteFileList({outside}, OperationContext{own, view_, quiet, settings}), FileOpError);
    EXPECT_TRUE(Exists(outside));
}

TEST_F(DeleteTest, AVanishedPathEndsTheRunWithEverythingBeforeItInTheTrash)
{
    const std::vector<std::string> paths = {dir_.File("x/1", "1"), dir_.File("x/2", "2"), dir_.File("x/3", "3")};
    // Removes the file between its announcement and its move, so the move itself meets ENOENT.
    view_.onPath = [&](const std::string& p) {
        if (p == paths[1])
            unlink(p.c_str());
    };
    try {
        Delete(paths);
        FAIL() << "no error";
    } catch (const FileOpError& e) {
        EXPECT_EQ(e.Heading, "Fehler beim Löschen von");
        EXPECT_EQ(e.Path, paths[1]);
        EXPECT_EQ(e.Reason, strerror(ENOENT));
        EXPECT_EQ(e.Done, 1u);
        EXPECT_EQ(e.Total, 3u);
    }
    EXPECT_EQ(Names(Trash("files")), std::vector<std::string>{"1"});
    // No 2.trashinfo may remain, since it would describe a file that is not in the trash.
    EXPECT_EQ(Names(Trash("info")), std::vector<std::string>{"1.trashinfo"});
    EXPECT_EQ(Names(dir_ / "x"), std::vector<std::string>{"3"});
    // The view is told of the end even when the run leaves by an exception.
    EXPECT_EQ(view_.calls.back(), "end");
}

TEST_F(DeleteTest, AFileThatCannotBeMovedStopsTheRunAndStaysWithTheRest)
{
    const std::string before = dir_.File("free/0", "0");
    const std::vector<std::string> stuck = {dir_.File("locked/1", "1"), dir_.File("locked/2", "2")};
    if (!Protect(dir_ / "locked", true))
        GTEST_SKIP() << "cannot protect a folder here";
    try {
        Delete({before, stuck[0], stuck[1]});
        // ADD_FAILURE carries on where FAIL would return, so the folder is still unlocked below.
        ADD_FAILURE() << "no error";
    } catch (const FileOpError& e) {
        // Permission bits do not hold back root, so the expected error depends on the user: EPERM
        // for root, EACCES for others.
        EXPECT_EQ(std::string(e.what()), "Fehler beim Löschen von\n" + stuck[0] + "\n" +
                                             strerror(geteuid() == 0 ? EPERM : EACCES));
        EXPECT_EQ(e.Done, 1u);
        EXPECT_EQ(e.Total, 3u);
    }
    Protect(dir_ / "locked", false);
    // The run ends at locked/1 without going on to locked/2, and the file moved earlier stays in
    // the trash.
    EXPECT_EQ(Names(dir_ / "locked"), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(Names(Trash("files")), std::vector<std::string>{"0"});
    EXPECT_EQ(Names(Trash("info")), std::vector<std::string>{"0.trashinfo"});
}
