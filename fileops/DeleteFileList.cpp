#include "fileops/DeleteFileList.h"

#include "fileops/Trash.h"
#include "platform/FileOpError.h"
#include "settings/OptionClass.h"

bool DeleteFileList(const std::vector<std::string>& paths, TProgressView& view)
{
    ProgressCancelled = false;
    struct HideAtEnd {
        TProgressView& view;
        ~HideAtEnd()
        {
            if (!ProgressCancelled)
                view.EndOperation();
        }
    } hide{view};

    const size_t total = paths.size();
    view.StartOperation(Options->MesgDelete());
    for (size_t i = 0; i < total && !ProgressCancelled; ++i) {
        view.ShowPath(paths[i]);
        view.ProcessEvents();
        // Without a name there is nothing to move; never let the trash routine guess.
        if (!paths[i].empty()) {
            TrashResult moved;
            try {
                moved = MoveToTrash(paths[i]);
            } catch (FileOpError& e) {
                e.Done = i;
                e.Total = total;
                throw;
            }
            if (!moved) {
                FileOpError e(Options->errT4Delete(), moved.path, moved.Reason());
                e.Done = i;
                e.Total = total;
                throw e;
            }
        }
        view.ShowFigures(i + 1, total, i + 1, total);
    }
    return true;
}
