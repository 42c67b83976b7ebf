/*
 * Supplies the translatable texts and the message boxes of the option store. The German literals
 * double as catalogue keys: N_ only marks them for extraction, and each accessor looks its text up
 * through _ when it is called, so the result follows the language in force at that moment. The box
 * methods add the program's name as caption and pass the call on to the object that
 * CurrentMessageBoxes() returns.
 */
#include "settings/OptionClass.h"

#include "BuildInfo.h"
#include "platform/Intl.h"
#include "platform/MessageBoxes.h"

// Null until an object is assigned; the static texts and ErrorBox work without one, while InfoBox
// and QuestionBox are instance methods and need it.
TOptionClass* Options = nullptr;

namespace {

// Resource strings of this unit.
const char* const prog_desc = N_("Backup-Programm, vergleicht Dateien des PCs mit\neinem Backup-Datenträger und sichert neuere.");
const char* const err_makeverzeichn = N_("Fehler beim Erstellen der Verzeichnisse.");
const char* const err_create_loc = N_("Fehler beim Erzeugen des Config-Verzeichnisses.");
const char* const err_writeprotect = N_("Schreibgeschützt oder anderer Fehler:");
const char* const err_oldovernew = N_("Neuere Dateien mit älteren zu überschreiben\nist momentan nicht erlaubt:\n");
const char* const err_denydeldir = N_("Das Löschen von Ordnern\nist momentan nicht erlaubt!");
const char* const err_none_copy = N_("Keine Datei zu kopieren!");
const char* const err_none_delete = N_("Keine Datei zu löschen!");
const char* const do_delfilinks = N_("Alle selektierten Dateien links löschen?");
const char* const do_delfilrcht = N_("Alle selektierten Dateien rechts löschen?");
const char* const msg_loeschen = N_("Löschen von");
const char* const do_copleftrght = N_("Alle selektierten Dateien von\nlinks nach rechts kopieren?");
const char* const do_coprghtleft = N_("Alle selektierten Dateien von\nrechts nach links kopieren?");
// The accessor returns this with %s still in place, so the folder has to be filled in by the
// caller and a translation must keep the placeholder.
const char* const do_deldirlinks = N_("Löschen des linken Ordners\n%s?");
const char* const do_deldirrchts = N_("Löschen des rechten Ordner\n%s?");
const char* const msg_kopieren = N_("Kopieren von");
const char* const rsfehlerbeimko = N_("Fehler beim Kopieren von");
const char* const rsfehlerbeimls = N_("Fehler beim Löschen von");
// Appended straight to the program name, so the leading space matters: untranslated, the caption
// reads "Kelvaron — Fehler".
const char* const err_fehler = N_(" — Fehler");

#define KELVARON_STR2(x) #x
// The extra step expands the argument before # quotes it: with __GNUC__ at 13 the result is "13",
// while KELVARON_STR2 alone would give "__GNUC__".
#define KELVARON_STR(x) KELVARON_STR2(x)

} // namespace

std::string TOptionClass::ProgErstellt()
{
#if defined(__clang__)
    // Clang defines __GNUC__ as well, so it has to be tested first or it would be reported as GNU
    // C++.
    return "Clang " __clang_version__ " 64-Bit";
#elif defined(__GNUC__)
    return "GNU C++ " KELVARON_STR(__GNUC__) "." KELVARON_STR(__GNUC_MINOR__) "." KELVARON_STR(__GNUC_PATCHLEVEL__) " 64-Bit";
#else
    return "C++ 64-Bit";
#endif
}

std::string TOptionClass::ProgHilfeVon()
{
    // The compiler joins adjacent literals here, so KELVARON_TOOLKIT_VERSION must expand to a
    // string literal; the version is the one fixed at build time.
    return "gtkmm " KELVARON_TOOLKIT_VERSION " 64-Bit";
}

std::string TOptionClass::ProgDescript() { return _(prog_desc); }
std::string TOptionClass::ErrMakeDir() { return _(err_makeverzeichn); }
std::string TOptionClass::ErrCfgLoading() { return _(err_create_loc); }
std::string TOptionClass::ErrWriteProt() { return _(err_writeprotect); }
std::string TOptionClass::ErrOldOvNew() { return _(err_oldovernew); }
std::string TOptionClass::ErrDenyDelDir() { return _(err_denydeldir); }
std::string TOptionClass::ErrNonCopy() { return _(err_none_copy); }
std::string TOptionClass::ErrNonDel() { return _(err_none_delete); }
std::string TOptionClass::QuestLDel() { return _(do_delfilinks); }
std::string TOptionClass::QuestRDel() { return _(do_delfilrcht); }
std::string TOptionClass::MesgDelete() { return _(msg_loeschen); }
std::string TOptionClass::QuestLCopy() { return _(do_copleftrght); }
std::string TOptionClass::QuestRCopy() { return _(do_coprghtleft); }
std::string TOptionClass::QuestLDelDir() { return _(do_deldirlinks); }
std::string TOptionClass::QuestRDelDir() { return _(do_deldirrchts); }
std::string TOptionClass::MesgCopy() { return _(msg_kopieren); }
std::string TOptionClass::errT4Copy() { return _(rsfehlerbeimko); }
std::string TOptionClass::errT4Delete() { return _(rsfehlerbeimls); }

void TOptionClass::ErrorBox(const std::string& text)
{
    CurrentMessageBoxes().Error(ProgShrtName() + _(err_fehler), text);
}

void TOptionClass::InfoBox(const std::string& text) const
{
    CurrentMessageBoxes().Info(ProgShrtName(), text);
}

int TOptionClass::QuestionBox(const std::string& text, int defaultAnswer) const
{
    return CurrentMessageBoxes().Question(ProgShrtName(), text, defaultAnswer);
}

int TOptionClass::QuestionBox(const std::string& text, int defaultAnswer, const std::string& choice,
                              bool& chosen) const
{
    return CurrentMessageBoxes().QuestionWithChoice(ProgShrtName(), text, defaultAnswer, choice, chosen);
}
