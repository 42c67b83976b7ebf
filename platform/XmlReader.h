// Reading the program's XML files with libxml2, with the outcome told apart: a missing file
// is normal, a file that cannot be read or is not well-formed is a fault to report.
// Network access and external entities are off; internal entities are expanded, within
// libxml2's default limits against entity expansion.
#pragma once
#include <memory>
#include <string>
#include <string_view>

#include <libxml/tree.h>

struct XmlDocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using XmlDocument = std::unique_ptr<xmlDoc, XmlDocFree>;

enum class XmlLoadResult { Loaded, Missing, Unreadable };

// What of a document the program keeps beyond elements, attributes and text.
enum class XmlKeep {
    Everything,         // comments and processing instructions too (rewritten as they were)
    ElementsAndText,    // comments and processing instructions dropped
};

// Parses data. Null when it is not a well-formed (and namespace-well-formed) document;
// detail then holds the reader's message with its line and column. Whitespace-only text is
// dropped unless it is the only child of its element.
XmlDocument ParseXml(std::string_view data, std::string& detail, XmlKeep keep = XmlKeep::Everything);

// Loads path into doc. Unreadable: detail holds the system's or the XML reader's message.
XmlLoadResult LoadXmlFile(const std::string& path, XmlDocument& doc, std::string& detail,
                          XmlKeep keep = XmlKeep::Everything);

// Loads a small file of the program's own (the settings kept per profile beside the profile
// file) whose root element must be `rootName`, and returns that root. Null with `error` empty
// where the file does not exist yet; null with `error` = heading, the path and why (the reader's
// detail, or `noRoot`) where it cannot be read or is no such file.
const xmlNode* LoadOwnFile(const std::string& path, XmlDocument& doc, const std::string& rootName,
                           const std::string& heading, const std::string& noRoot, std::string& error);

// --- small helpers over libxml2's tree ---

inline const char* XmlChars(const xmlChar* s) { return s ? reinterpret_cast<const char*>(s) : ""; }
inline const xmlChar* XmlStr(const char* s) { return reinterpret_cast<const xmlChar*>(s); }

// The name as written in the file: prefix:local for a name in a namespace.
std::string XmlQualifiedName(const xmlNode* node);
std::string XmlQualifiedName(const xmlAttr* attr);

// The first child element named exactly name (as written), or null.
xmlNode* XmlChildElement(const xmlNode* parent, const std::string& name);
// The attribute named exactly name (as written), or null.
xmlAttr* XmlAttribute(const xmlNode* element, const std::string& name);
// An attribute's value with its entities expanded.
std::string XmlAttributeValue(const xmlAttr* attr);
// Sets the value of an existing attribute, or appends a new one named name.
void XmlSetAttribute(xmlNode* element, xmlAttr* existing, const std::string& name, const std::string& value);
