/*
 * Turns a libxml2 tree into text by recursion: XmlWriteString puts the declaration first and hands
 * each top-level node to a Writer, whose Node and Element call each other down the tree and append
 * to one string. Text and attribute values pass through the escape functions, while comments,
 * processing instructions and CDATA pass through CheckChars; both ways throw XmlWriteError on
 * invalid UTF-8 or a forbidden control character. The whole text exists before XmlWriteFile hands
 * it on, so such an error comes up before the file is touched.
 */
#include "platform/XmlWriter.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/Utf8.h"
#include "platform/XmlReader.h"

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
    // Bytes of a multi-byte sequence are 0x80 or above, so the loop below can test single bytes
    // without taking part of a character for a control character.
    if (!IsValidUtf8(s))
        IllegalCharacter();
    for (; *s; ++s)
        if (IsForbidden(static_cast<unsigned char>(*s)))
            IllegalCharacter();
}

// An attribute as written: its name (namespace declarations included) and its value.
struct WrittenAttribute {
    std::string name;
    std::string value;
};

bool AttributeBefore(const WrittenAttribute& a, const WrittenAttribute& b)
{
    // Length decides before content: "id" comes before "abc", although a plain byte comparison
    // would put "abc" first.
    if (a.name.size() != b.name.size())
        return a.name.size() < b.name.size();
    return a.name < b.name;
}

bool IsText(const xmlNode* node)
{
    return node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE;
}

class Writer {
public:
    std::string out;

    // block says whether the node stands on a line of its own; when it is false, no indentation is
    // put before the node and no line feed after it.
    void Node(const xmlNode* node, int indent, bool block)
    {
        switch (node->type) {
        case XML_ELEMENT_NODE:
            Element(node, indent, block);
            break;
        case XML_TEXT_NODE:
            // Text ignores indent and block: a text child makes Element treat its content as
            // mixed, where nothing may be added around it.
            out += XmlEscapeText(XmlChars(node->content));
            break;
        case XML_CDATA_SECTION_NODE:
            Line(indent, block, Cdata(XmlChars(node->content)));
            break;
        case XML_COMMENT_NODE:
            CheckChars(XmlChars(node->content));
            Line(indent, block, std::string("<!--") + XmlChars(node->content) + "-->");
            break;
        case XML_PI_NODE: {
            const char* value = XmlChars(node->content);
            CheckChars(value);
            // The blank between name and value is written only when there is a value.
            Line(indent, block, std::string("<?") + XmlChars(node->name) + (*value ? " " : "") + value + "?>");
            break;
        }
        default:
            // The declaration is written by us; a document type is not kept (its entities
            // were expanded when the file was read).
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
            // The two brackets stay in the section being closed and the > opens the next one. For
            // a]]>b, from is 0 and at is 1, so three characters (a]]) are copied and the search
            // goes on at 3 with >b.
            r.append(v, from, at + 2 - from);
            r += "]]><![CDATA[";
            from = at + 2;
        }
        r.append(v, from, std::string::npos);
        return r + "]]>";
    }

    void Element(const xmlNode* node, int indent, bool block)
    {
        const std::string name = XmlQualifiedName(node);
        if (block)
            out.append(indent, ' ');
        out += '<';
        out += name;

        std::vector<WrittenAttribute> attrs;
        // libxml2 keeps namespace declarations in nsDef, apart from the attributes in properties.
        // Both lists are gathered, or a prefix in use would lose its declaration.
        for (const xmlNs* ns = node->nsDef; ns; ns = ns->next)
            attrs.push_back({ns->prefix ? std::string("xmlns:") + XmlChars(ns->prefix) : std::string("xmlns"),
                             XmlChars(ns->href)});
        for (const xmlAttr* a = node->properties; a; a = a->next)
            attrs.push_back({XmlQualifiedName(a), XmlAttributeValue(a)});
        std::stable_sort(attrs.begin(), attrs.end(), AttributeBefore);
        for (const WrittenAttribute& a : attrs) {
            out += ' ';
            out += a.name;
            out += "=\"";
            out += XmlEscapeAttribute(a.value);
            out += '"';
        }

        if (!node->children) {
            out += "/>";
        } else {
            out += '>';
            // Text inside an element makes its whitespace significant: such content is
            // written as it is, without line breaks or indentation.
            bool mixed = false;
            // The whole child list is looked through before the first child is written, since a
            // text node that follows an element also rules out line breaks before that element.
            for (const xmlNode* c = node->children; c; c = c->next)
                if (IsText(c))
                    mixed = true;
            if (mixed) {
                // The mixed test is made anew for each element: a child that holds only elements
                // is broken into lines again, with its indentation counted from 0.
                for (const xmlNode* c = node->children; c; c = c->next)
                    Node(c, 0, false);
            } else {
                out += '\n';
                for (const xmlNode* c = node->children; c; c = c->next)
                    Node(c, indent + 2, true);
                out.append(indent, ' ');
            }
            out += "</";
            out += name;
            out += '>';
        }
        if (block)
            out += '\n';
    }
};

} // namespace

std::string XmlEscapeAttribute(const std::string& value)
{
    if (!IsValidUtf8(value))
        IllegalCharacter();
    std::string r;
    r.reserve(value.size());
    for (char ch : value) {
        switch (ch) {
        case '&': r += "&amp;"; break;
        case '<': r += "&lt;"; break;
        case '>': r += "&gt;"; break;
        case '"': r += "&quot;"; break;
        // TAB, LF and CR go out as character references, because a parser turns the raw characters
        // into blanks when it normalizes an attribute value.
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

// TAB and LF have no case of their own here: in text content a parser keeps them, so they reach
// the default branch and are written as they are.
std::string XmlEscapeText(const std::string& value)
{
    if (!IsValidUtf8(value))
        IllegalCharacter();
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

std::string XmlWriteString(const xmlDoc* document)
{
    Writer w;
    w.out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
    // Comments and processing instructions outside the root element are children of the document
    // too, so this loop keeps them in their place before or after it.
    for (const xmlNode* c = document->children; c; c = c->next)
        w.Node(c, 0, true);
    return w.out;
}

void XmlWriteFile(const xmlDoc* document, const std::string& path)
{
    WriteFileAtomic(path, XmlWriteString(document));
}
