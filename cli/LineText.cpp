/*
 * Copies a name through unchanged or, once a scan finds a reason to, builds a quoted form byte by
 * byte.
 */
#include "cli/LineText.h"

namespace {

bool IsControl(unsigned char c)
{
    return c < 0x20 || c == 0x7f;
}

} // namespace

std::string LineText(std::string_view text)
{
    // A result that begins with a quote is thus always an escaped one; a lone backslash forces
    // nothing, so a\b stays as it is.
    bool plain = text.empty() || text.front() != '"';
    for (std::size_t i = 0; plain && i < text.size(); ++i)
        plain = !IsControl(static_cast<unsigned char>(text[i]));
    if (plain)
        return std::string(text);
    static const char hex[] = "0123456789ABCDEF";
    std::string out = "\"";
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        default:
            if (IsControl(c)) {
                out += "\\x";
                // High four bits first: 0x1F gives \x1F.
                out += hex[c >> 4];
                out += hex[c & 15];
            } else {
                out += ch;
            }
        }
    }
    return out + "\"";
}
