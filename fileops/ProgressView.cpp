/*
 * Keeps the cancel flag and sets it, ignoring the argument.
 */
#include "fileops/ProgressView.h"

std::atomic<bool> ProgressCancelled{false};

void SetCancelFlag(bool)
{
    ProgressCancelled = true;
}
