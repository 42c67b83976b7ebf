/*
 * Hands each error text unchanged to TOptionClass, whose header OperationContext.h thus need not
 * include.
 */
#include "fileops/OperationContext.h"
#include "settings/OptionClass.h"

void ErrorBoxMessages::Error(const std::string& text)
{
    TOptionClass::ErrorBox(text);
}
