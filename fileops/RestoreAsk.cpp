/*
 * Answers a restore's check questions: mass-change figures are stored and accepted, an uncopyable
 * plan is refused with an error box, and the rest is put to the user.
 */
#include "fileops/RestoreAsk.h"

#include "fileops/CopyCheck.h"
#include "platform/MessageBoxes.h"
#include "settings/OptionClass.h"

bool AskBeforeRestore::GoOn(CopyQuestion question, const std::string& text)
{
    switch (question) {
    case CopyQuestion::MassChange:
        MassChangeText = text;
        return true;
    case CopyQuestion::NothingCopyable:
        Options->ErrorBox(text);
        return false;
    case CopyQuestion::SomeRefused:
        return Options->QuestionBox(text + "\n\n" + QuestCopyOthers(), mrNo) == mrYes;
    case CopyQuestion::RetireHeldBack:
    case CopyQuestion::ShortOfRoom:
        return Options->QuestionBox(text + "\n\n" + QuestCopyAnyway(), mrNo) == mrYes;
    }
    // A value outside the cases counts as no.
    return false;
}
