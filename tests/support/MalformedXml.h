// Documents that are not well-formed XML, in every form a reader must refuse, built around
// the element a file's reader looks for: root is the document element, child its first
// child element, attr an attribute that the reader would take from it.
#pragma once
#include <string>
#include <vector>

struct MalformedXml {
    const char* what;
    std::string content;
};

inline std::vector<MalformedXml> MalformedForms(const std::string& root, const std::string& child, const std::string& attr)
{
    const std::string open = "<" + root + ">", close = "</" + root + ">";
    const auto el = [&](const std::string& attrs, const std::string& text = "") {
        return "<" + child + " " + attrs + (text.empty() ? "/>" : ">" + text + "</" + child + ">");
    };
    const std::string ok = attr + "=\"7\"";
    std::string laughs = "<!DOCTYPE " + root + " [<!ENTITY l0 \"hahahahahahahahahaha\">";
    for (int i = 1; i <= 12; ++i)
        laughs += "<!ENTITY l" + std::to_string(i) + " \"" + std::string("&l") + std::to_string(i - 1) + ";&l" +
                  std::to_string(i - 1) + ";&l" + std::to_string(i - 1) + ";&l" + std::to_string(i - 1) + ";\">";
    laughs += "]>";
    return {
        {"duplicate attribute", open + el(ok + " " + attr + "=\"8\"") + close},
        {"undefined entity", open + el(attr + "=\"&nix;\"") + close},
        {"undefined entity in text", open + el(ok, "a&nix;b") + close},
        {"bare & in an attribute", open + el(attr + "=\"Tom & Jerry\"") + close},
        {"bare & in text", open + el(ok, "Tom & Jerry") + close},
        {"< inside an attribute", open + el(attr + "=\"a<b\"") + close},
        {"control character in an attribute", open + el(attr + "=\"a\x01z\"") + close},
        {"control character in text", open + el(ok, "a\x0Bz") + close},
        {"invalid UTF-8", open + el(attr + "=\"caf\xE9\"") + close},
        {"text after the root element", open + el(ok) + close + "Text"},
        {"second root element", open + el(ok) + close + open + el(attr + "=\"9\"") + close},
        {"unclosed element", open + el(ok)},
        {"empty file", ""},
        {"entity expansion beyond the limit", laughs + open + el(ok, "&l12;") + close},
        {"external entity", "<!DOCTYPE " + root + " [<!ENTITY x SYSTEM \"/etc/hostname\">]>" + open + el(ok, "&x;") + close},
    };
}
