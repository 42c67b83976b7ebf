#include "profiles/ProfilClass.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <utility>

#include <pugixml.hpp>

#include "platform/AtomicFile.h"
#include "platform/Intl.h"
#include "platform/MessageBoxes.h"
#include "platform/XmlReader.h"
#include "platform/XmlWriter.h"
#include "settings/OptionClass.h"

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
    std::string inner = text.substr(1, text.size() - 2), r;
    for (size_t i = 0; i < inner.size(); ++i) {
        r += inner[i];
        if (inner[i] == '\'' && i + 1 < inner.size() && inner[i + 1] == '\'')
            ++i;
    }
    return r;
}

void AppendText(pugi::xml_node parent, const char* name, const std::string& value)
{
    // An empty text node still gives a start and an end tag, as for any other value.
    parent.append_child(name).append_child(pugi::node_pcdata).set_value(value.c_str());
}

// The profile's name: the attribute id, else the first attribute of the element.
std::string ProfileName(const pugi::xml_node& node)
{
    if (pugi::xml_attribute id = node.attribute(kId))
        return id.value();
    return node.first_attribute().value();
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

bool TProfilClass::GetProfil(int index, TProfilSatz& profile) const
{
    profile = ProfileArray.at(static_cast<size_t>(index));
    return true;
}

void TProfilClass::SetProfil(const TProfilSatz& profile)
{
    if (FprofChange) {
        for (TProfilSatz& p : ProfileArray)
            if (p.psName == FprofoldName)
                p = profile;
    } else if (FprofNeu) {
        ProfileArray.push_back(profile);
    } else {
        const std::string caption = Options ? Options->ProgShrtName() : TOptionClass().ProgShrtName();
        CurrentMessageBoxes().Error(caption, _(err_notneu_notchg));
        return;
    }
    SortProfiles();
}

void TProfilClass::SortProfiles()
{
    // A selection sort: its exchanges decide the order of equal names, which the profile
    // indexes stored by earlier runs rely on.
    const size_t n = ProfileArray.size();
    for (size_t p = 0; p + 1 < n; ++p) {
        size_t smallest = p;
        for (size_t i = p + 1; i < n; ++i)
            if (ProfileArray[i].psName < ProfileArray[smallest].psName)
                smallest = i;
        std::swap(ProfileArray[p], ProfileArray[smallest]);
    }
}

bool TProfilClass::LoadProfiles()
{
    struct ResetNeu {
        TProfilClass* self;
        ~ResetNeu() { self->SetprofNeu(false); }
    } resetNeu{this};

    ProfileArray.clear();
    pugi::xml_document doc;
    std::string detail;
    switch (LoadXmlFile(FProfilDatei, doc, detail, pugi::parse_default | pugi::parse_ws_pcdata_single)) {
    case XmlLoadResult::Missing:
        FFileUnparsable = false;
        throw std::runtime_error(FProfilDatei + ": " + std::strerror(ENOENT));
    case XmlLoadResult::Unreadable:
        FFileUnparsable = true;
        throw std::runtime_error(FProfilDatei + ": " + detail);
    case XmlLoadResult::Loaded:
        break;
    }
    pugi::xml_node root = doc.document_element();
    if (std::strcmp(root.name(), kRoot) != 0) {
        FFileUnparsable = true;
        throw std::runtime_error(_(err_wrong_profil));
    }
    FFileUnparsable = false;

    for (pugi::xml_node node : root.children()) {
        TProfilSatz profile;
        SetprofNeu(true);
        SetprofChange(false);
        if (!node.first_attribute())
            continue;
        profile.psName = ProfileName(node);
        for (pugi::xml_node child : node.children()) {
            if (child.type() != pugi::node_element)
                continue;
            const char* value = child.first_child().value();
            if (std::strcmp(child.name(), kLinks) == 0)
                profile.psLinks = value;
            else if (std::strcmp(child.name(), kRechts) == 0)
                profile.psRechts = value;
            else if (std::strcmp(child.name(), kFilter) == 0)
                profile.psFilter = UnquoteFilter(value);
        }
        SetProfil(profile);
    }
    SortProfiles();
    return true;
}

bool TProfilClass::SaveProfiles()
{
    if (ProfileArray.empty())
        return false;
    SortProfiles();

    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child(kRoot);
    for (const TProfilSatz& p : ProfileArray) {
        pugi::xml_node el = root.append_child(kProfil);
        el.append_attribute(kId).set_value(p.psName.c_str());
        AppendText(el, kLinks, p.psLinks);
        AppendText(el, kRechts, p.psRechts);
        AppendText(el, kFilter, QuoteFilter(p.psFilter));
    }
    const std::string content = XmlWriteString(doc);

    // A file that the last load could not read is kept for the user, not overwritten.
    if (FFileUnparsable) {
        const std::string aside = FProfilDatei + ".bak";
        if (std::rename(FProfilDatei.c_str(), aside.c_str()) != 0 && errno != ENOENT)
            throw std::runtime_error(aside + ": " + std::strerror(errno));
        FFileUnparsable = false;
    }
    WriteFileAtomic(FProfilDatei, content);
    return true;
}
