/*
 * Keeps a map from profile name to a set of file paths in one small XML file, with no state held
 * between calls. Each public function reads the whole file into that map through ReadAll; those
 * that change it alter one profile's entry and write the whole file anew through WriteAll. A
 * failed read ends the call before any write, so a file that cannot be parsed keeps its content.
 * Paths are percent-encoded on writing and decoded on reading.
 */
#include "profiles/LeftOutFiles.h"

#include <libxml/tree.h>

#include <map>
#include <stdexcept>

#include "fileops/Trash.h"
#include "platform/AtomicFile.h"
#include "platform/Intl.h"
#include "platform/Paths.h"
#include "platform/XmlReader.h"
#include "platform/XmlWriter.h"
#include "platform/TextFormat.h"

namespace {

const char* const err_left_out_file = N_("Fehler beim Lesen der ausgelassenen Dateien der Profile:");
const char* const err_left_out_save = N_("Fehler beim Speichern der ausgelassenen Dateien der Profile:");

using LeftOut = std::map<std::string, std::set<std::string>>;

// The bytes EncodeTrashPath wrote; a "%" without two hex digits stays as it is.
std::string DecodePath(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The bound i + 2 < size keeps both digits inside the text: in "%41" (size 3) the "%" at 0
        // passes and gives 4 * 16 + 1 = 65, an "A", while a trailing "%4" is copied unchanged.
        const int high = text[i] == '%' && i + 2 < text.size() ? HexDigitValue(text[i + 1]) : -1;
        const int low = high >= 0 ? HexDigitValue(text[i + 2]) : -1;
        if (low >= 0) {
            out += char(high * 16 + low);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

bool ReadAll(const std::string& dir, LeftOut& all, std::string& error)
{
    all.clear();
    const std::string path = JoinPath(dir, kLeftOutFile);
    XmlDocument doc;
    const xmlNode* root = LoadOwnFile(path, doc, "Auslassen", _(err_left_out_file), _("Das Element Auslassen fehlt."), error);
    // A null root without an error text means that the file does not exist yet, which is a
    // successful read with an empty map.
    if (!root)
        return error.empty();
    for (const xmlNode* p = root->children; p; p = p->next) {
        if (p->type != XML_ELEMENT_NODE || XmlQualifiedName(p) != "Profil")
            continue;
        const xmlAttr* name = XmlAttribute(p, "Name");
        if (!name)
            continue;
        // operator[] makes the entry at first sight, so two Profil elements with the same name
        // merge into one set.
        std::set<std::string>& files = all[XmlAttributeValue(name)];
        for (const xmlNode* f = p->children; f; f = f->next)
            if (f->type == XML_ELEMENT_NODE && XmlQualifiedName(f) == "Datei")
                if (const xmlAttr* a = XmlAttribute(f, "Pfad"))
                    files.insert(DecodePath(XmlAttributeValue(a)));
    }
    return true;
}

bool WriteAll(const std::string& dir, const LeftOut& all, std::string& error)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Auslassen>\n";
    for (const auto& [name, files] : all) {
        // A profile with an empty set is not written; this is how it leaves the file.
        if (files.empty())
            continue;
        text += "  <Profil Name=\"" + XmlEscapeAttribute(name) + "\">\n";
        for (const std::string& file : files)
            text += "    <Datei Pfad=\"" + XmlEscapeAttribute(EncodeTrashPath(file)) + "\"/>\n";
        text += "  </Profil>\n";
    }
    text += "</Auslassen>\n";
    try {
        WriteFileAtomic(JoinPath(dir, kLeftOutFile), text);
    } catch (const std::exception& e) {
        error = std::string(_(err_left_out_save)) + "\n" + e.what();
        return false;
    }
    return true;
}

} // namespace

bool ReadLeftOutFiles(const std::string& dir, const std::string& name, std::set<std::string>& paths,
                      std::string& error)
{
    paths.clear();
    LeftOut all;
    if (!ReadAll(dir, all, error))
        return false;
    const auto it = all.find(name);
    if (it != all.end())
        paths = it->second;
    return true;
}

bool SetLeftOutFiles(const std::string& dir, const std::string& name, const std::vector<std::string>& paths,
                     std::string& error)
{
    LeftOut all;
    if (!ReadAll(dir, all, error))
        return false;
    std::set<std::string> files(paths.begin(), paths.end());
    // For an unknown profile all[name] makes an empty set, so setting no files for it compares
    // equal and the file is not touched.
    if (all[name] == files)
        return true;
    all[name] = std::move(files);
    return WriteAll(dir, all, error);
}

bool MoveLeftOutFiles(const std::string& dir, const std::string& oldName, const std::string& newName,
                      std::string& error)
{
    LeftOut all;
    if (!ReadAll(dir, all, error))
        return false;
    const auto it = all.find(oldName);
    if (oldName == newName || it == all.end())
        return true;
    // The set is moved out before erase destroys its entry. Files already kept under newName are
    // replaced, not merged.
    std::set<std::string> files = std::move(it->second);
    all.erase(it);
    if (!newName.empty())
        all[newName] = std::move(files);
    return WriteAll(dir, all, error);
}
