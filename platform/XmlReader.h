// Reading the program's XML files into a pugixml document, with the outcome told apart:
// a missing file is normal, a file that cannot be read or parsed is a fault to report.
#pragma once
#include <string>

#include <pugixml.hpp>

enum class XmlLoadResult { Loaded, Missing, Unreadable };

// Options for pugixml that keep what the program itself does not use (comments, processing
// instructions, whitespace-only text of a leaf element).
inline constexpr unsigned kXmlParseOptions =
    pugi::parse_default | pugi::parse_comments | pugi::parse_pi | pugi::parse_ws_pcdata_single;

// Loads path into doc. Unreadable: detail holds the system's or the XML reader's message.
XmlLoadResult LoadXmlFile(const std::string& path, pugi::xml_document& doc, std::string& detail,
                          unsigned options = kXmlParseOptions);
