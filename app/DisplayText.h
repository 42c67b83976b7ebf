// What a widget shows of a text that may hold raw file-name bytes.
#pragma once
#include <string>

#include <glib.h>
#include <glibmm/convert.h>

// Valid UTF-8 as it is; anything else converted as the file system's names are shown.
inline std::string DisplayText(const std::string& bytes)
{
    if (g_utf8_validate(bytes.data(), static_cast<gssize>(bytes.size()), nullptr))
        return bytes;
    return Glib::filename_display_name(bytes);
}

// A message that may hold paths (a box, a question): each piece between line feeds and "/"
// goes through DisplayText on its own, so a name reads as the trees show it and the fixed
// text around it stays as it is.
inline std::string DisplayMessage(const std::string& text)
{
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
        return text;
    std::string out;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find_first_of("\n/", start);
        out += DisplayText(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return out;
        out += text[end];
        start = end + 1;
    }
}
