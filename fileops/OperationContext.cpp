/*
 * Holds the window's cancel token and passes error texts to the option store.
 */
#include "fileops/OperationContext.h"
#include "settings/OptionClass.h"

CancelToken ProgressCancelled;

void SetCancelFlag(bool)
{
    ProgressCancelled.Cancel();
}

void ErrorBoxMessages::Error(const std::string& text)
{
    TOptionClass::ErrorBox(text);
}
