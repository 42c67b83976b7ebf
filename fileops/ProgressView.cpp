#include "fileops/ProgressView.h"

bool ProgressCancelled = false;

void SetCancelFlag(bool)
{
    ProgressCancelled = true;
}
