/*
 * Puts one kept version back at its path on the same side, making its folder first and then
 * copying with a version run for the file it replaces.
 */
#include "fileops/RestoreVersion.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "fileops/CopyFileList.h"
#include "platform/Beneath.h"
#include "platform/FileOpError.h"
#include "platform/FileUtil.h"
#include "platform/Paths.h"
#include "settings/OptionClass.h"

void RestoreVersion(const std::string& root, const KeptVersion& version, time_t now)
{
    const std::string side = SideRoot(root);
    const std::string target = JoinPath(side, version.Path);
    // The file's folder may have gone since (a folder deleted on this side).
    const Fd sideFd(open(side.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    const std::string folder = ParentFolder(version.Path);
    // A file directly in the side's folder has the parent ".", passed on as empty. An unopened
    // side gives -1 and meets the same error below.
    const Fd made(sideFd.get() < 0 ? -1 : MakeFoldersBeneath(sideFd.get(), folder == "." ? std::string() : folder));
    if (made.get() < 0)
        throw FileOpError(TOptionClass::ErrMakeDir(), ParentFolder(target), errno);
    VersionRun run(side, now);
    CopyFileReplacing(version.FullPath, target, {}, &run, side);
}
