#include "fileops/DeleteFileList.h"

#include "fileops/Trash.h"
#include "platform/FileOpError.h"
#include "settings/OptionClass.h"

std::size_t DeleteFileList(const std::vector<std::string>& paths, const OperationContext& context)
{
    TProgressView& view = context.Progress;
    struct HideAtEnd {
        TProgressView& view;
        ~HideAtEnd() { view.EndOperation(); }
    } hide{view};

    const size_t total = paths.size();
    size_t moved = 0;
    view.StartOperation(TOptionClass::MesgDelete());
    for (size_t i = 0; i < total && !context.Cancel.Requested(); ++i) {
        view.ShowPath(paths[i]);
        view.ProcessEvents();
        // Without a name there is nothing to move; never let the trash routine guess.
        if (!paths[i].empty()) {
            try {
                MoveToTrash(paths[i], context.Settings.SourceRoot, TOptionClass::errT4Delete());
                ++moved;
            } catch (FileOpError& e) {
                // How far the list got, for the box that tells what was and was not done.
                e.Done = moved;
                e.Total = total;
                throw;
            }
        }
        view.ShowFigures(i + 1, total, i + 1, total);
    }
    return moved;
}
