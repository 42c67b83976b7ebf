/*
 * Weighs a copy by what it would overwrite: one pass over the targets and the retired files counts
 * those that exist and, folder by folder, the files lying there already. The text functions turn
 * these counts into a warning and its question. The counting only looks at the disk, so its
 * figures hold for that moment and have to be taken before the copy writes.
 */
#include "fileops/MassChange.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <system_error>
#include <unordered_set>

#include "platform/FileUtil.h"
#include "platform/Intl.h"
#include "platform/Paths.h"
#include "platform/TextFormat.h"

MassChange LookForMassChange(const std::vector<std::string>& targets, const std::vector<std::string>& retired)
{
    MassChange change;
    std::unordered_set<std::string> folders;
    // One index runs through both lists, targets first: with 3 targets, i = 3 is retired[0].
    for (std::size_t i = 0; i < targets.size() + retired.size(); ++i) {
        const bool retiring = i >= targets.size();
        const std::string& target = retiring ? retired[i - targets.size()] : targets[i];
        struct stat st;
        // lstat looks at a link itself, so a link standing at the target counts as a file even
        // where it points to a folder.
        if (lstat(target.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
            ++change.Replaced;
            change.Retired += retiring;
        }
        const std::string folder = ParentFolder(target);
        // A folder is listed once, however many targets lie in it: 30 targets in a folder of 40
        // files would otherwise make Existing 1200, and the share replaced would look small.
        if (!folders.insert(folder).second)
            continue;
        const Fd at(open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (at.get() < 0)
            continue; // a new folder holds nothing yet
        try {
            for (const std::string& name : FolderNamesAt(at.get(), folder))
                if (fstatat(at.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode) &&
                    !IsOwnTemporaryName(name))
                    ++change.Existing;
        } catch (const std::system_error&) {
        }
    }
    return change;
}

std::string MassChangeText(const MassChange& change, const std::string& versionsFolder)
{
    // Replaced includes the retired files, so the second text takes them off: 30 replaced with 10
    // retired reads as 20 and 10.
    std::string text =
        change.Retired == 0
            ? FillText(_("Diese Kopie ersetzt %s von %s Dateien in den Zielordnern.\n"
                         "Das ist ungewöhnlich, etwa nach Schadsoftware oder bei einem falschen Datum "
                         "am Computer."),
                       {std::to_string(change.Replaced), std::to_string(change.Existing)})
            : FillText(_("Diese Kopie ersetzt %s und verschiebt %s von %s Dateien in den Zielordnern ins "
                         "Versionsarchiv.\n"
                         "Das ist ungewöhnlich, etwa nach Schadsoftware oder bei einem falschen Datum "
                         "am Computer."),
                       {std::to_string(change.Replaced - change.Retired), std::to_string(change.Retired),
                        std::to_string(change.Existing)});
    text += "\n";
    text += versionsFolder.empty() ? std::string(_("Die alten Dateien werden nicht aufbewahrt."))
                                   : FillText(_("Die alten Dateien werden in %s aufbewahrt."), {versionsFolder});
    return text;
}

std::string QuestMassChange()
{
    return _("Trotzdem kopieren?");
}
