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
