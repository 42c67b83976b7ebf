// Writes an XML document (libxml2's tree) in the byte format of the program's own XML files:
// the declaration <?xml version="1.0" encoding="utf-8"?>, LF line ends, no byte-order mark,
// two spaces of indentation per level, "/>" for an element without children, attributes
// sorted by name length, then by bytes. Writing back a document that was read keeps
// elements and attributes that the program itself does not know.
#pragma once
#include <stdexcept>
#include <string>

#include <libxml/tree.h>

// Raised for a value that XML cannot hold (a control character other than TAB, LF, CR, or
// bytes that are not UTF-8): the file would not be readable again.
class XmlWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The whole document as the bytes of the file. Throws XmlWriteError("Illegal character").
std::string XmlWriteString(const xmlDoc* document);

// Writes the document to path through a temporary file in the same folder and a rename,
// so a failure never leaves a truncated file. Throws XmlWriteError or std::runtime_error
// ("<path>: <system message>").
void XmlWriteFile(const xmlDoc* document, const std::string& path);

// Escapes for attribute values and text content, exposed for the tests.
std::string XmlEscapeAttribute(const std::string& value);
std::string XmlEscapeText(const std::string& value);
