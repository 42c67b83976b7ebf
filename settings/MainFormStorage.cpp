/*
 * Restores and saves window bounds and a map of named strings as attributes of one XML element.
 * Restore copies what the file holds into the caller's bounds and into FValues; Save loads the
 * file again, alters only what differs in that tree and writes the whole tree back. The file name
 * has to be set first, since both do nothing while it is empty. Both go by the result of
 * LoadXmlFile, so Restore reports an unreadable file and Save moves it aside.
 */
#include "settings/MainFormStorage.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "platform/AtomicFile.h"
#include "platform/Intl.h"
#include "platform/XmlWriter.h"
#include "platform/XmlReader.h"

namespace {

// Resource strings of this unit.
const char* const err_read_config = N_("Die Einstellungsdatei ist nicht lesbar, es gelten die Voreinstellungen.\nSie wird beim Beenden als .bak-Datei aufbewahrt:");
const char* const err_save_config = N_("Fehler beim Speichern der Einstellungen:");

const char* const kRootNodePath = "MainForm";
const char* const kDocumentElement = "CONFIG";
const char* const kWindowName = "qelMain";

std::string Trim(const std::string& s)
{
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return {};
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// A decimal integer with an optional sign and surrounding blanks; false for anything else.
bool ParseInt32(const std::string& text, int32_t& value)
{
    std::string t = Trim(text);
    // std::from_chars accepts a minus sign but no plus, so one plus is removed first: "+50" gives
    // 50, while "++50" fails.
    if (!t.empty() && t[0] == '+')
        t.erase(0, 1);
    if (t.empty() || t[0] == '+')
        return false;
    int32_t v = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v, 10);
    // Trailing characters fail just as overflow does: "50px" stops at the p, and "2147483648" does
    // not fit into int32_t.
    if (ec != std::errc() || end != t.data() + t.size())
        return false;
    // Assigned only on success. Restore passes the bounds fields in directly and ignores the
    // result, so a bad attribute leaves the earlier value in place.
    value = v;
    return true;
}

struct BoundProp {
    const char* name;
    // The member pointer lets Restore and Save walk the same table, so reading and writing cannot
    // drift apart.
    int32_t MainFormBounds::*field;
};

// The window's stored properties, in the order in which they are read and written.
const BoundProp kProps[] = {
    {"Left", &MainFormBounds::Left},
    {"Top", &MainFormBounds::Top},
    {"Width", &MainFormBounds::Width},
    {"Height", &MainFormBounds::Height},
};

// Prefixes the property with the window name: "Left" becomes "qelMain_Left".
std::string PropAttribute(const char* prop)
{
    return std::string(kWindowName) + "_" + prop;
}

} // namespace

TMainFormStorage::TMainFormStorage()
{
    // The key has to exist before Restore runs, because Restore looks up only names already in the
    // map.
    FValues[kAktuellesProfil] = "";
}

void TMainFormStorage::SetFileName(const std::string& value)
{
    if (FFileName != value)
        FFileName = value;
}

std::string TMainFormStorage::StoredValue(const std::string& name) const
{
    // Uses find because operator[] would add an entry for an unknown name, which Save would then
    // write to the file.
    auto it = FValues.find(name);
    return it == FValues.end() ? std::string() : it->second;
}

void TMainFormStorage::SetStoredValue(const std::string& name, const std::string& value)
{
    FValues[name] = value;
}

std::string TMainFormStorage::Restore(MainFormBounds& bounds)
{
    if (FFileName.empty())
        return {};
    XmlDocument doc;
    std::string detail;
    switch (LoadXmlFile(FFileName, doc, detail)) {
    case XmlLoadResult::Missing:
        return {};
    case XmlLoadResult::Unreadable:
        // Read like a missing file; the window is created twice over the same file, so the
        // user hears of it once.
        if (FBrokenReported == FFileName)
            return {};
        FBrokenReported = FFileName;
        return std::string(_(err_read_config)) + "\n" + FFileName + "\n" + detail;
    case XmlLoadResult::Loaded:
        break;
    }

    const xmlNode* form = XmlChildElement(xmlDocGetRootElement(doc.get()), kRootNodePath);
    if (!form)
        return {};
    for (auto& [name, value] : FValues)
        if (const xmlAttr* a = XmlAttribute(form, name))
            value = XmlAttributeValue(a);
    for (const BoundProp& p : kProps)
        if (const xmlAttr* a = XmlAttribute(form, PropAttribute(p.name)))
            ParseInt32(XmlAttributeValue(a), bounds.*p.field);
    return {};
}

void TMainFormStorage::Save(const MainFormBounds& bounds)
{
    if (FFileName.empty())
        return;
    XmlDocument doc;
    std::string detail;
    XmlLoadResult loaded = LoadXmlFile(FFileName, doc, detail);
    bool changed = false;
    // A missing and an unreadable file both start from a new document with an empty root, and
    // changed forces it to be written.
    if (loaded != XmlLoadResult::Loaded) {
        doc.reset(xmlNewDoc(XmlStr("1.0")));
        xmlDocSetRootElement(doc.get(), xmlNewDocNode(doc.get(), nullptr, XmlStr(kDocumentElement), nullptr));
        changed = true;
    }

    xmlNode* root = xmlDocGetRootElement(doc.get());
    xmlNode* form = XmlChildElement(root, kRootNodePath);
    if (!form) {
        form = xmlNewChild(root, nullptr, XmlStr(kRootNodePath), nullptr);
        changed = true;
    }
    auto set = [&](const std::string& name, const std::string& value) {
        xmlAttr* a = XmlAttribute(form, name);
        // Compares text, not numbers: a stored "+50" reads as 50 but differs from "50", so it is
        // rewritten.
        if (!a || value != XmlAttributeValue(a)) {
            XmlSetAttribute(form, a, name, value);
            changed = true;
        }
    };
    for (const BoundProp& p : kProps)
        set(PropAttribute(p.name), std::to_string(bounds.*p.field));
    for (const auto& [name, value] : FValues)
        set(name, value);
    if (!changed)
        return;

    try {
        // Serialised before the rename, so that a failure here leaves the unreadable file under
        // its own name.
        std::string content = XmlWriteString(doc.get());
        // What could not be read is kept for the user instead of being overwritten.
        if (loaded == XmlLoadResult::Unreadable) {
            const std::string aside = FFileName + ".bak";
            // On POSIX, rename replaces an earlier .bak file. If it fails, the exception skips the
            // write below and the old file stays.
            if (std::rename(FFileName.c_str(), aside.c_str()) != 0)
                throw std::runtime_error(aside + ": " + std::strerror(errno));
        }
        WriteFileAtomic(FFileName, content);
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string(_(err_save_config)) + "\n" + e.what());
    }
}

int32_t StoredProfileIndex(const std::string& value)
{
    int32_t index = 0;
    if (!ParseInt32(value, index))
        return 0;
    // Negative numbers pass through as they are: "-1" gives -1, not 0.
    return index;
}
