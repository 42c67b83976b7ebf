#include "platform/XmlReader.h"

#include <cerrno>
#include <climits>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>

namespace {

// Reads the whole file; false with errno set on failure.
bool ReadAll(const std::string& path, std::string& data)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buf[65536];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            int err = errno;
            close(fd);
            errno = err;
            return false;
        }
        if (n == 0)
            break;
        data.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return true;
}

// The first error of one parse, in place of libxml2's printing to stderr.
struct ParseErrors {
    std::string first;

    void Add(std::string message, int line, int column)
    {
        if (!first.empty())
            return;
        while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
            message.pop_back();
        // The message ends a box text's last line.
        for (char& c : message)
            if (c == '\n')
                c = ' ';
        first = message;
        if (line > 0)
            first += " (line " + std::to_string(line) + (column > 0 ? ", column " + std::to_string(column) : "") + ")";
    }
};

// The errors of the parse that is running on this thread.
thread_local ParseErrors* tCurrentErrors = nullptr;

void RecordError(void* /*context*/, xmlError* error)
{
    if (error && error->level >= XML_ERR_ERROR && tCurrentErrors)
        tCurrentErrors->Add(error->message ? error->message : "XML error", error->line, error->int2);
}

// Nothing outside the file is read: an external entity or DTD that the document needs
// makes it unreadable instead of pulling in another file or a network resource.
xmlParserInput* RefuseExternal(const char* url, const char* /*id*/, xmlParserCtxt* ctxt)
{
    if (tCurrentErrors)
        tCurrentErrors->Add(std::string("external entity not loaded: ") + (url ? url : ""),
                            ctxt && ctxt->input ? ctxt->input->line : 0, 0);
    return nullptr;
}

// libxml2's entity loader and its handler of errors outside a parser context (encoding,
// input) are process-wide: they are ours only while a parse runs, and every error goes
// to that parse instead of stderr.
class ParseScope {
public:
    explicit ParseScope(ParseErrors& errors)
        : loader_(xmlGetExternalEntityLoader()), handler_(xmlStructuredError), context_(xmlStructuredErrorContext),
          outer_(tCurrentErrors)
    {
        tCurrentErrors = &errors;
        xmlSetExternalEntityLoader(RefuseExternal);
        xmlSetStructuredErrorFunc(nullptr, RecordError);
    }
    ~ParseScope()
    {
        xmlSetStructuredErrorFunc(context_, handler_);
        xmlSetExternalEntityLoader(loader_);
        tCurrentErrors = outer_;
    }
    ParseScope(const ParseScope&) = delete;
    ParseScope& operator=(const ParseScope&) = delete;

private:
    xmlExternalEntityLoader loader_;
    xmlStructuredErrorFunc handler_;
    void* context_;
    ParseErrors* outer_;
};

bool IsWhitespaceOnly(const xmlChar* s)
{
    for (; s && *s; ++s)
        if (*s != ' ' && *s != '\t' && *s != '\n' && *s != '\r')
            return false;
    return true;
}

// Indentation between elements has no meaning and is written anew; whitespace that is an
// element's whole content is kept. Comments and processing instructions go when not kept.
void Tidy(xmlNode* parent, XmlKeep keep)
{
    for (xmlNode* node = parent->children; node;) {
        xmlNode* next = node->next;
        bool drop = false;
        switch (node->type) {
        case XML_TEXT_NODE:
            drop = IsWhitespaceOnly(node->content) && !(node == parent->children && !next);
            break;
        case XML_COMMENT_NODE:
        case XML_PI_NODE:
            drop = keep != XmlKeep::Everything;
            break;
        case XML_ELEMENT_NODE:
            Tidy(node, keep);
            break;
        default:
            break;
        }
        if (drop) {
            xmlUnlinkNode(node);
            xmlFreeNode(node);
        }
        node = next;
    }
}

} // namespace

XmlDocument ParseXml(std::string_view data, std::string& detail, XmlKeep keep)
{
    detail.clear();
    if (data.size() > static_cast<size_t>(INT_MAX)) {
        detail = "file too large";
        return nullptr;
    }
    xmlInitParser();
    std::unique_ptr<xmlParserCtxt, void (*)(xmlParserCtxt*)> ctxt(xmlNewParserCtxt(), xmlFreeParserCtxt);
    if (!ctxt) {
        detail = "out of memory";
        return nullptr;
    }
    ParseErrors errors;
    ctxt->sax->serror = RecordError;

    XmlDocument doc;
    {
        ParseScope scope(errors);
        doc.reset(xmlCtxtReadMemory(ctxt.get(), data.data(), static_cast<int>(data.size()), nullptr, nullptr,
                                    XML_PARSE_NONET | XML_PARSE_NOENT));
    }
    // Every error counts, namespace errors too: libxml2 would drop what it cannot bind or
    // decode, and a rewrite would lose it.
    if (!doc || !ctxt->wellFormed || !ctxt->nsWellFormed || !errors.first.empty() || !xmlDocGetRootElement(doc.get())) {
        detail = errors.first.empty() ? std::string("not well-formed") : errors.first;
        return nullptr;
    }
    Tidy(reinterpret_cast<xmlNode*>(doc.get()), keep);
    return doc;
}

XmlLoadResult LoadXmlFile(const std::string& path, XmlDocument& doc, std::string& detail, XmlKeep keep)
{
    doc.reset();
    detail.clear();
    std::string data;
    if (!ReadAll(path, data)) {
        if (errno == ENOENT)
            return XmlLoadResult::Missing;
        detail = std::strerror(errno);
        return XmlLoadResult::Unreadable;
    }
    doc = ParseXml(data, detail, keep);
    return doc ? XmlLoadResult::Loaded : XmlLoadResult::Unreadable;
}

std::string XmlQualifiedName(const xmlNode* node)
{
    std::string name;
    if (node->ns && node->ns->prefix) {
        name = XmlChars(node->ns->prefix);
        name += ':';
    }
    return name + XmlChars(node->name);
}

std::string XmlQualifiedName(const xmlAttr* attr)
{
    std::string name;
    if (attr->ns && attr->ns->prefix) {
        name = XmlChars(attr->ns->prefix);
        name += ':';
    }
    return name + XmlChars(attr->name);
}

xmlNode* XmlChildElement(const xmlNode* parent, const std::string& name)
{
    for (xmlNode* c = parent ? parent->children : nullptr; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE && XmlQualifiedName(c) == name)
            return c;
    return nullptr;
}

xmlAttr* XmlAttribute(const xmlNode* element, const std::string& name)
{
    for (xmlAttr* a = element ? element->properties : nullptr; a; a = a->next)
        if (XmlQualifiedName(a) == name)
            return a;
    return nullptr;
}

std::string XmlAttributeValue(const xmlAttr* attr)
{
    xmlChar* v = xmlNodeListGetString(attr->doc, attr->children, 1);
    std::string r = XmlChars(v);
    xmlFree(v);
    return r;
}

void XmlSetAttribute(xmlNode* element, xmlAttr* existing, const std::string& name, const std::string& value)
{
    // Both take the value as it is: no entity references are read into it.
    if (existing)
        xmlSetNsProp(element, existing->ns, existing->name, XmlStr(value.c_str()));
    else
        xmlNewProp(element, XmlStr(name.c_str()), XmlStr(value.c_str()));
}

const xmlNode* LoadOwnFile(const std::string& path, XmlDocument& doc, const std::string& rootName,
                           const std::string& heading, const std::string& noRoot, std::string& error)
{
    error.clear();
    std::string detail;
    switch (LoadXmlFile(path, doc, detail, XmlKeep::ElementsAndText)) {
    case XmlLoadResult::Missing:
        return nullptr;
    case XmlLoadResult::Unreadable:
        error = heading + "\n" + path + ": " + detail;
        return nullptr;
    case XmlLoadResult::Loaded:
        break;
    }
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    if (!root || XmlQualifiedName(root) != rootName) {
        error = heading + "\n" + path + ": " + noRoot;
        return nullptr;
    }
    return root;
}
