#include "fileops/DeleteFileList.h"

#include "fileops/Trash.h"
#include "platform/FileOpError.h"
#include "settings/OptionClass.h"

bool DeleteFileList(const std::vector<std::string>& paths, TProgressView& view, const std::string& below)
{
    ProgressCancelled = false;
    struct HideAtEnd {
        TProgressView& view;
        ~HideAtEnd() { view.EndOperation(); }
    } hide{view};

    const size_t total = paths.size();
    view.StartOperation(Options->MesgDelete());
    for (size_t i = 0; i < total && !ProgressCancelled; ++i) {
        view.ShowPath(paths[i]);
        view.ProcessEvents();
        // Without a name there is nothing to move; never let the trash routine guess.
        if (!paths[i].empty()) {
            try {
                const TrashResult moved = MoveToTrash(paths[i], below);
                if (!moved)
                    throw FileOpError(Options->errT4Delete(), moved.path, moved.Reason());
            } catch (FileOpError& e) {
                // How far the list got, for the box that tells what was and was not done.
                e.Done = i;
                e.Total = total;
                throw;
            }
        }
        view.ShowFigures(i + 1, total, i + 1, total);
    }
    return true;
}
