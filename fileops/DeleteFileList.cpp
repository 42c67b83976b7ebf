#include "fileops/DeleteFileList.h"

#include <stdexcept>

#include "fileops/Trash.h"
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

    view.StartOperation(Options->MesgDelete());
    for (size_t i = 0; i < paths.size() && !ProgressCancelled; ++i) {
        view.ShowPath(paths[i]);
        view.ProcessEvents();
        // Without a name there is nothing to move; never let the trash routine guess.
        if (paths[i].empty())
            continue;
        if (!MoveToTrash(paths[i]))
            throw std::runtime_error(Options->errT4Delete() + "\n" + paths[i]);
    }
    return true;
}
