/*
 * Holds the list of profiles in the global ProfileArray and moves it between memory and the
 * profile XML file. LoadProfiles reads the file through ReadProfileFile and hands each record to
 * SetProfil, which replaces or appends depending on FprofChange and FprofNeu and then sorts by
 * name; SaveProfiles sorts again and writes the whole list. FFileUnparsable links the two: a load
 * that cannot make sense of the file sets it, and the next save then moves that file aside before
 * writing. CheckFolders stores what failed in members from which PathErrorText builds its message,
 * so it has to run first.
 */
#include "profiles/ProfilClass.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "platform/AtomicFile.h"
#include "platform/Intl.h"
#include "platform/KernelFs.h"
#include "platform/MessageBoxes.h"
#include "platform/TextFormat.h"
#include "platform/XmlReader.h"
#include "platform/XmlWriter.h"
#include "profiles/FolderCheck.h"
#include "settings/OptionClass.h"

// Shared by all TProfilClass objects: creating or destroying one empties it. GetProfil addresses
// it by position, and SetProfil sorts it, so an index may name another profile after a change.
TProfArr ProfileArray;
TProfilClass* Profiles = nullptr;

namespace {

// Resource strings of this unit.
const char* const err_wrong_profil = N_("Profil-Datei hat nicht das richtige Format.");
const char* const err_notneu_notchg = N_("Kein Profil geändert oder neu erstellt");
const char* const err_prof_not_load = N_("Es ist noch kein Profil vorhanden.");
const char* const err_load_profil = N_("Fehler beim Laden der Profile:");
const char* const err_save_profil = N_("Fehler beim Speichern der Profile:");
const char* const err_path_not_exists = N_("Der %s Pfad existiert nicht:");
const char* const err_path_kernel_fs =
    N_("Der %s Pfad liegt auf einem Dateisystem des Kernels (wie /proc, /sys oder /dev) und enthält keine Dateien zum Sichern:");
const char* const rsprofile = N_("%d Profile");
const char* const rsprofil = N_("%d Profil");
const char* const rslinke = N_("linke");
const char* const rsrechte = N_("rechte");

const char* const kRoot = "profiles";
const char* const kProfil = "profil";
const char* const kId = "id";
const char* const kLinks = "pfadLinks";
const char* const kRechts = "pfadrechts";
const char* const kFilter = "filter";

// The filter is stored in single quotes with inner quotes doubled, so that leading or
// trailing blanks of an expression survive.
std::string QuoteFilter(const std::string& filter)
{
    // For example, it's becomes 'it''s', and an empty filter becomes just two quotes.
    std::string r = "'";
    for (char c : filter) {
        r += c;
        if (c == '\'')
            r += '\'';
    }
    return r + "'";
}

std::string UnquoteFilter(const std::string& text)
{
    if (text.size() < 2)
        return {};
    // The first and last characters are taken off without looking at them. Inside, a pair of
    // quotes gives one, and a single quote stays as it is.
    std::string inner = text.substr(1, text.size() - 2), r;
    for (size_t i = 0; i < inner.size(); ++i) {
        r += inner[i];
        if (inner[i] == '\'' && i + 1 < inner.size() && inner[i + 1] == '\'')
            ++i;
    }
    return r;
}

void AppendText(xmlNode* parent, const char* name, const std::string& value)
{
    // An empty text node still gives a start and an end tag, as for any other value.
    xmlNode* element = xmlNewChild(parent, nullptr, XmlStr(name), nullptr);
    // The value goes in as a text node because xmlNewChild would read entity references in its
    // content argument, so a path with "&" in it would not survive.
    xmlAddChild(element, xmlNewDocText(parent->doc, XmlStr(value.c_str())));
}

// The profile's name: the attribute id, else the first attribute of the element.
std::string ProfileName(const xmlNode* node)
{
    if (const xmlAttr* id = XmlAttribute(node, kId))
        return XmlAttributeValue(id);
    // The element must have at least one attribute; ReadProfileFile skips those without.
    return XmlAttributeValue(node->properties);
}

// The value of an element's first child node: its text when that is text, else empty.
std::string FirstChildValue(const xmlNode* element)
{
    const xmlNode* first = element->children;
    if (first && (first->type == XML_TEXT_NODE || first->type == XML_CDATA_SECTION_NODE))
        return XmlChars(first->content);
    return {};
}

} // namespace

TProfilClass::TProfilClass()
{
    ProfileArray.clear();
}

TProfilClass::~TProfilClass()
{
    ProfileArray.clear();
}

std::string TProfilClass::ProfilErrLoad() const { return _(err_load_profil); }
std::string TProfilClass::ProfilErrSave() const { return _(err_save_profil); }
std::string TProfilClass::ProfNotExists() const { return _(err_prof_not_load); }
std::string TProfilClass::pathNotExists() const { return _(err_path_not_exists); }

std::string TProfilClass::CountText(int count)
{
    return FormatInt(count == 1 ? _(rsprofil) : _(rsprofile), count);
}

bool TProfilClass::CheckFolders(const TProfilSatz& profile, bool left, bool right)
{
    // The left side first: the first one that fails is named.
    for (const bool isLeft : {true, false}) {
        if (!(isLeft ? left : right))
            continue;
        const std::string& folder = isLeft ? profile.psLinks : profile.psRechts;
        const bool exists = FolderExists(folder);
        if (exists && !OnKernelFileSystem(folder))
            continue;
        // A folder that exists gets here only when it lies on a kernel file system, so "exists"
        // alone tells the two causes apart.
        FErrKernelFs = exists;
        SetErrPathSide(isLeft ? _(rslinke) : _(rsrechte));
        SetErrWrongPath(folder);
        return false;
    }
    return true;
}

std::string TProfilClass::PathErrorText() const
{
    // The side word replaces the %s and the path follows on its own line. A successful check does
    // not reset these members, so the text is meaningful only after CheckFolders has returned
    // false.
    return FormatText(FErrKernelFs ? _(err_path_kernel_fs) : pathNotExists(), FErrPathSide) + "\n" + FErrWrongPath;
}

bool TProfilClass::GetProfil(int index, TProfilSatz& profile) const
{
    // at() throws std::out_of_range for a bad index; a negative one turns into a huge size_t and
    // is caught the same way.
    profile = ProfileArray.at(static_cast<size_t>(index));
    return true;
}

void TProfilClass::SetProfil(const TProfilSatz& profile)
{
    // The change flag is tested first and wins when both are set. Every entry with the old name is
    // replaced, and if none has it the list keeps its content.
    if (FprofChange) {
        for (TProfilSatz& p : ProfileArray)
            if (p.psName == FprofoldName)
                p = profile;
    } else if (FprofNeu) {
        ProfileArray.push_back(profile);
    } else {
        CurrentMessageBoxes().Error(TOptionClass::ProgShrtName(), _(err_notneu_notchg));
        return;
    }
    SortProfiles();
}

void TProfilClass::SortProfiles()
{
    // A selection sort: its exchanges decide the order of equal names, which the profile
    // indexes stored by earlier runs rely on.
    const size_t n = ProfileArray.size();
    // With B1, B2, A (B1 and B2 of equal name) the first pass exchanges B1 and A, giving A, B2,
    // B1: the equal names have swapped places, which a stable sort would not do. Writing p + 1 < n
    // instead of p < n - 1 avoids the unsigned wrap for an empty list.
    for (size_t p = 0; p + 1 < n; ++p) {
        size_t smallest = p;
        for (size_t i = p + 1; i < n; ++i)
            if (ProfileArray[i].psName < ProfileArray[smallest].psName)
                smallest = i;
        std::swap(ProfileArray[p], ProfileArray[smallest]);
    }
}

TProfArr ReadProfileFile(const std::string& path, bool* unparsable)
{
    if (unparsable)
        *unparsable = false;
    XmlDocument doc;
    std::string detail;
    switch (LoadXmlFile(path, doc, detail, XmlKeep::ElementsAndText)) {
    case XmlLoadResult::Missing:
        return {};
    case XmlLoadResult::Unreadable:
        if (unparsable)
            *unparsable = true;
        throw std::runtime_error(path + ": " + detail);
    case XmlLoadResult::Loaded:
        break;
    }
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    // The root is not null here, since ParseXml refuses a document without one.
    if (XmlQualifiedName(root) != kRoot) {
        if (unparsable)
            *unparsable = true;
        throw std::runtime_error(_(err_wrong_profil));
    }

    TProfArr profiles;
    for (const xmlNode* node = root->children; node; node = node->next) {
        // The element's own name is not compared with kProfil: any element that has an attribute
        // counts as a profile. Child elements that are absent leave their field empty, and of
        // repeated ones the last wins.
        if (node->type != XML_ELEMENT_NODE || !node->properties)
            continue;
        TProfilSatz profile;
        profile.psName = ProfileName(node);
        for (const xmlNode* child = node->children; child; child = child->next) {
            if (child->type != XML_ELEMENT_NODE)
                continue;
            const std::string name = XmlQualifiedName(child);
            if (name == kLinks)
                profile.psLinks = FirstChildValue(child);
            else if (name == kRechts)
                profile.psRechts = FirstChildValue(child);
            else if (name == kFilter)
                profile.psFilter = UnquoteFilter(FirstChildValue(child));
        }
        profiles.push_back(std::move(profile));
    }
    return profiles;
}

bool TProfilClass::LoadProfiles()
{
    // The destructor turns the new-profile mode off on every way out, also when ReadProfileFile
    // throws.
    struct ResetNeu {
        TProfilClass* self;
        ~ResetNeu() { self->SetprofNeu(false); }
    } resetNeu{this};

    // Cleared before reading, so a failed load leaves an empty list rather than the previous one.
    ProfileArray.clear();
    const TProfArr read = ReadProfileFile(FProfilDatei, &FFileUnparsable);
    for (const TProfilSatz& profile : read) {
        SetprofNeu(true);
        // SetProfil looks at the change flag first; left on, it would make the record replace an
        // entry instead of being appended.
        SetprofChange(false);
        SetProfil(profile);
    }
    SortProfiles();
    return true;
}

bool TProfilClass::SaveProfiles()
{
    // An empty list is not written: the file on disk stays as it is and the caller gets false.
    if (ProfileArray.empty())
        return false;
    SortProfiles();

    XmlDocument doc(xmlNewDoc(XmlStr("1.0")));
    xmlNode* root = xmlNewDocNode(doc.get(), nullptr, XmlStr(kRoot), nullptr);
    xmlDocSetRootElement(doc.get(), root);
    for (const TProfilSatz& p : ProfileArray) {
        xmlNode* el = xmlNewChild(root, nullptr, XmlStr(kProfil), nullptr);
        XmlSetAttribute(el, nullptr, kId, p.psName);
        AppendText(el, kLinks, p.psLinks);
        AppendText(el, kRechts, p.psRechts);
        AppendText(el, kFilter, QuoteFilter(p.psFilter));
    }
    // Built before any file is touched, so a value that XML cannot hold throws while the old file
    // is still in place.
    const std::string content = XmlWriteString(doc.get());

    // A file that the last load could not read is kept for the user, not overwritten.
    if (FFileUnparsable) {
        const std::string aside = FProfilDatei + ".bak";
        // ENOENT is no failure: the file has gone since the load and there is nothing to keep. On
        // any other error the save stops before it could overwrite the file.
        if (std::rename(FProfilDatei.c_str(), aside.c_str()) != 0 && errno != ENOENT)
            throw std::runtime_error(aside + ": " + std::strerror(errno));
        // Reset so that the next save does not move the newly written file over the copy just set
        // aside.
        FFileUnparsable = false;
    }
    WriteFileAtomic(FProfilDatei, content);
    return true;
}
