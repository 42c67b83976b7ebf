#include "platform/XmlWriter.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/AtomicFile.h"

namespace {

[[noreturn]] void IllegalCharacter()
{
    throw XmlWriteError("Illegal character");
}

// Control characters other than TAB, LF and CR have no place in an XML 1.0 document.
bool IsForbidden(unsigned char c)
{
    return c < 0x20 && c != '\t' && c != '\n' && c != '\r';
}

void CheckChars(const char* s)
{
    for (; *s; ++s)
        if (IsForbidden(static_cast<unsigned char>(*s)))
            IllegalCharacter();
}

bool AttributeBefore(const pugi::xml_attribute& a, const pugi::xml_attribute& b)
{
    size_t la = std::strlen(a.name()), lb = std::strlen(b.name());
    if (la != lb)
        return la < lb;
    return std::memcmp(a.name(), b.name(), la) < 0;
}

class Writer {
public:
    std::string out;

    void Node(const pugi::xml_node& node, int indent, bool block)
    {
        switch (node.type()) {
        case pugi::node_element:
            Element(node, indent, block);
            break;
        case pugi::node_pcdata:
            out += XmlEscapeText(node.value());
            break;
        case pugi::node_cdata:
            Line(indent, block, Cdata(node.value()));
            break;
        case pugi::node_comment:
            CheckChars(node.value());
            Line(indent, block, std::string("<!--") + node.value() + "-->");
            break;
        case pugi::node_pi:
            CheckChars(node.value());
            Line(indent, block, std::string("<?") + node.name() + (*node.value() ? " " : "") + node.value() + "?>");
            break;
        default:
            // The declaration is written by us; a document type is not kept.
            break;
        }
    }

private:
    void Line(int indent, bool block, const std::string& text)
    {
        if (block)
            out.append(indent, ' ');
        out += text;
        if (block)
            out += '\n';
    }

    static std::string Cdata(const char* value)
    {
        CheckChars(value);
        // "]]>" cannot stand inside a CDATA section: split it across two sections.
        std::string v = value, r = "<![CDATA[";
        size_t from = 0, at;
        while ((at = v.find("]]>", from)) != std::string::npos) {
            r.append(v, from, at + 2 - from);
            r += "]]><![CDATA[";
            from = at + 2;
        }
        r.append(v, from, std::string::npos);
        return r + "]]>";
    }

    void Element(const pugi::xml_node& node, int indent, bool block)
    {
        if (block)
            out.append(indent, ' ');
        out += '<';
        out += node.name();

        std::vector<pugi::xml_attribute> attrs;
        for (pugi::xml_attribute a : node.attributes())
            attrs.push_back(a);
        std::stable_sort(attrs.begin(), attrs.end(), AttributeBefore);
        for (const pugi::xml_attribute& a : attrs) {
            out += ' ';
            out += a.name();
            out += "=\"";
            out += XmlEscapeAttribute(a.value());
            out += '"';
        }

        if (!node.first_child()) {
            out += "/>";
        } else {
            out += '>';
            // Text inside an element makes its whitespace significant: such content is
            // written as it is, without line breaks or indentation.
            bool mixed = false;
            for (pugi::xml_node c : node.children())
                if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata)
                    mixed = true;
            if (mixed) {
                for (pugi::xml_node c : node.children())
                    Node(c, 0, false);
            } else {
                out += '\n';
                for (pugi::xml_node c : node.children())
                    Node(c, indent + 2, true);
                out.append(indent, ' ');
            }
            out += "</";
            out += node.name();
            out += '>';
        }
        if (block)
            out += '\n';
    }
};

} // namespace

std::string XmlEscapeAttribute(const std::string& value)
{
    std::string r;
    r.reserve(value.size());
    for (char ch : value) {
        switch (ch) {
        case '&': r += "&amp;"; break;
        case '<': r += "&lt;"; break;
        case '>': r += "&gt;"; break;
        case '"': r += "&quot;"; break;
        case '\t': r += "&#x9;"; break;
        case '\n': r += "&#xA;"; break;
        case '\r': r += "&#xD;"; break;
        default:
            if (IsForbidden(static_cast<unsigned char>(ch)))
                IllegalCharacter();
            r += ch;
        }
    }
    return r;
}

std::string XmlEscapeText(const std::string& value)
{
    std::string r;
    r.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        char ch = value[i];
        switch (ch) {
        case '&': r += "&amp;"; break;
        case '<': r += "&lt;"; break;
        case '>': r += "&gt;"; break;
        case '\r':
            // CR and CR LF both become one line feed.
            r += '\n';
            if (i + 1 < value.size() && value[i + 1] == '\n')
                ++i;
            break;
        default:
            if (IsForbidden(static_cast<unsigned char>(ch)))
                IllegalCharacter();
            r += ch;
        }
    }
    return r;
}

std::string XmlWriteString(const pugi::xml_node& document)
{
    Writer w;
    w.out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
    if (document.type() == pugi::node_document) {
        for (pugi::xml_node c : document.children())
            w.Node(c, 0, true);
    } else {
        w.Node(document, 0, true);
    }
    return w.out;
}

void XmlWriteFile(const pugi::xml_node& document, const std::string& path)
{
    WriteFileAtomic(path, XmlWriteString(document));
}
