/*
 * Keeps a set of profile names in one XML file; being in the set is the whole setting. A change
 * reads the full set, alters it in memory and writes the file anew, and the write is skipped when
 * the set would stay the same. A failed read ends the call before the write, so a file that cannot
 * be parsed is left as it was.
 */
#include "profiles/MirrorProfiles.h"

#include <libxml/tree.h>

#include <stdexcept>

#include "platform/AtomicFile.h"
#include "platform/Intl.h"
#include "platform/Paths.h"
#include "platform/XmlReader.h"
#include "platform/XmlWriter.h"

namespace {

const char* const err_mirror_file = N_("Fehler beim Lesen der Spiegel-Einstellung der Profile:");
const char* const err_mirror_save = N_("Fehler beim Speichern der Spiegel-Einstellung der Profile:");

bool WriteMirrorProfiles(const std::string& dir, const std::set<std::string>& names, std::string& error)
{
    const std::string path = JoinPath(dir, kMirrorFile);
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Spiegeln>\n";
    for (const std::string& name : names)
        text += "  <Profil Name=\"" + XmlEscapeAttribute(name) + "\"/>\n";
    text += "</Spiegeln>\n";
    try {
        WriteFileAtomic(path, text);
    } catch (const std::exception& e) {
        error = std::string(_(err_mirror_save)) + "\n" + e.what();
        return false;
    }
    return true;
}

} // namespace

bool ReadMirrorProfiles(const std::string& dir, std::set<std::string>& names, std::string& error)
{
    names.clear();
    const std::string path = JoinPath(dir, kMirrorFile);
    XmlDocument doc;
    const xmlNode* root = LoadOwnFile(path, doc, "Spiegeln", _(err_mirror_file), _("Das Element Spiegeln fehlt."), error);
    // LoadOwnFile leaves the error empty only for a missing file, so that case succeeds with no
    // names.
    if (!root)
        return error.empty();
    for (const xmlNode* n = root->children; n; n = n->next)
        if (n->type == XML_ELEMENT_NODE && XmlQualifiedName(n) == "Profil")
            if (const xmlAttr* a = XmlAttribute(n, "Name"))
                names.insert(XmlAttributeValue(a));
    return true;
}

bool ProfileMirrors(const std::string& dir, const std::string& name)
{
    std::set<std::string> names;
    std::string error;
    return ReadMirrorProfiles(dir, names, error) && names.count(name) != 0;
}

bool SetProfileMirrors(const std::string& dir, const std::string& name, bool mirrors, std::string& error)
{
    std::set<std::string> names;
    if (!ReadMirrorProfiles(dir, names, error))
        return false;
    // Compares the stored state with the wanted one; when they agree, nothing is written.
    if ((names.count(name) != 0) == mirrors)
        return true;
    if (mirrors)
        names.insert(name);
    else
        names.erase(name);
    return WriteMirrorProfiles(dir, names, error);
}

bool MoveProfileMirrors(const std::string& dir, const std::string& oldName, const std::string& newName,
                        std::string& error)
{
    std::set<std::string> names;
    if (!ReadMirrorProfiles(dir, names, error))
        return false;
    // The order of the two tests matters: with equal names the || stops before erase runs.
    // Otherwise erase both removes the old name and tells, by returning 0, that the profile did
    // not mirror, so that there is nothing to carry over.
    if (oldName == newName || names.erase(oldName) == 0)
        return true;
    if (!newName.empty())
        names.insert(newName);
    return WriteMirrorProfiles(dir, names, error);
}
