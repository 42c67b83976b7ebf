/*
 * Copies a single file by way of a temporary one and hands whole lists to CopyWriter. The single
 * copy keeps a fixed order: write the temporary, get the versions folder or record the new name,
 * flush the data, put it in place. These steps share one PendingCopy, and a failure after the
 * writing discards it before throwing with that step's errno.
 */
#include "fileops/CopyFileList.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "fileops/CopyTemporary.h"
#include "fileops/CopyWriter.h"
#include "fileops/Versions.h"
#include "platform/FileOpError.h"
#include "platform/Intl.h"
#include "platform/Paths.h"
#include "settings/OptionClass.h"

std::string VersionsFolderFailedText()
{
    return _("Der Ordner für frühere Versionen ließ sich nicht anlegen; es wurde keine Datei ersetzt.");
}

void CopyFileReplacing(const std::string& from, const std::string& to,
                       const std::function<void()>& betweenBlocks, VersionRun* versions,
                       const std::string& sourceRoot)
{
    FolderHandle sources;
    if (!sourceRoot.empty())
        (void)sources.SetRoot(sourceRoot); // where it cannot be opened, the copy says why
    TargetFolders folders;
    PendingCopy copy;
    // The byte count is dropped; the test is needed because calling an empty std::function throws,
    // and empty is the default.
    const auto eachBlock = [&](std::uint64_t) {
        if (betweenBlocks)
            betweenBlocks();
    };
    WriteTemporaryCopy(from, to, sources, folders, eachBlock, copy);
    if (copy.replaces && versions) {
        int error = 0;
        copy.keepOld = versions->FolderFor(ParentFolder(to), error);
        if (!copy.keepOld) {
            Discard(copy);
            throw FileOpError(TOptionClass::errT4Copy(), from, error);
        }
    }
    // A file new on the side is in the run's record on the medium before it has its name.
    if (!copy.replaces && versions) {
        int error = 0;
        // A null record with `error` still 0 does not stop the copy, which then goes on without an
        // entry.
        RunRecord* record = versions->Record(error);
        if (record) {
            record->Added(versions->PathOnSide(to));
            error = record->Flush();
        }
        if (error != 0) {
            Discard(copy);
            throw FileOpError(TOptionClass::errT4Copy(), from, error);
        }
    }
    // PutInPlace runs only after DataSync has returned 0; otherwise errno is read at once, before
    // Discard could change it.
    const int err = copy.disk->DataSync(copy.file.get()) == 0 ? PutInPlace(copy) : errno;
    if (err != 0) {
        Discard(copy);
        throw FileOpError(TOptionClass::errT4Copy(), from, err);
    }
}

CopyReport CopyFileList(const std::vector<std::string>& sources, const std::vector<std::string>& targets,
                        const OperationContext& context, const std::vector<std::uint64_t>& sizes,
                        std::vector<std::size_t>* copied, VersionRun* run)
{
    return CopyWriter(sources, targets, context, sizes, copied, run).Run();
}
