/*
 * Collects failure messages and joins them into one text. Add also remembers the row, which Failed
 * looks up; Note stores the message alone.
 */
#include "compare/ExpandErrors.h"

#include "compare/EntryTexts.h"

namespace {

std::string Heading(const std::string& message)
{
    return message.substr(0, message.find('\n'));
}

} // namespace

void TExpandErrors::Add(const TddNode* LeftRow, const std::string& Message)
{
    // A row added again keeps its first message.
    if (FRows.insert(LeftRow).second)
        FMessages.push_back(Message);
}

std::string TExpandErrors::Text() const
{
    if (FMessages.empty())
        return std::string();
    const std::string heading = Heading(FMessages.front());
    std::string text = heading;
    const std::size_t shown = FMessages.size() < kShown ? FMessages.size() : kShown;
    for (std::size_t i = 0; i < shown; ++i) {
        const std::string& m = FMessages[i];
        const std::size_t lf = m.find('\n');
        // A message of another kind keeps its own heading.
        text += '\n';
        // "H\na" and "H\nb" become "H\na\nb"; a message without a line feed is kept whole.
        text += lf != std::string::npos && m.compare(0, lf, heading) == 0 ? m.substr(lf + 1) : m;
    }
    if (FMessages.size() > shown) {
        text += '\n';
        text += AndMoreText(FMessages.size() - shown);
    }
    return text;
}
