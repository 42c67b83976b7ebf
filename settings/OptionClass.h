// The option store: the program's constant and message texts, the state of the current run,
// the error and question boxes. One instance per run, the global Options,
// created first and freed last by the main window.
#pragma once
#include <cstdint>
#include <string>

#include "platform/MessageBoxes.h"

class TOptionClass {
public:
    TOptionClass() = default;

    // --- run state written through change-only setters ---
    const std::string& aktLinks() const { return FaktLinks; }
    void SetaktLinks(const std::string& value) { if (FaktLinks != value) FaktLinks = value; }
    const std::string& aktRechts() const { return FaktRechts; }
    void SetaktRechts(const std::string& value) { if (FaktRechts != value) FaktRechts = value; }
    const std::string& aktFilter() const { return FaktFilter; }
    void SetaktFilter(const std::string& value) { if (FaktFilter != value) FaktFilter = value; }
    int32_t aktProfil() const { return FaktProfil; }
    void SetaktProfil(int32_t value) { if (FaktProfil != value) FaktProfil = value; }
    int64_t CountLeft() const { return FCountLeft; }
    void SetCountLeft(int64_t value) { if (FCountLeft != value) FCountLeft = value; }
    int64_t CountRght() const { return FCountRght; }
    void SetCountRght(int64_t value) { if (FCountRght != value) FCountRght = value; }

    // --- run state read and written directly ---
    int32_t anzDatLeft = 0;
    int32_t anzDatRght = 0;
    bool AllowDelDir = false;
    bool AllowNewerFiles = false;
    bool AllowOverwriteWP = false;
    bool AllowHidden = false;
    int32_t mwLeft = 0;
    int32_t mwTop = 0;
    int32_t mwWidth = 0;
    int32_t mwHeight = 0;

    // --- fixed texts (static: they need no store) ---
    static std::string ProgShrtName() { return "Kelvaron"; }
    static std::string ProgIntrName() { return "Kelvaron"; }
    static std::string ProgVersion() { return ", 16.07.2022"; }
    static std::string ProgErstellt();
    static std::string ProgHilfeVon();
    static std::string ProgKonfigDir() { return "/ovatek/Kelvaron"; }
    static std::string ProgKonfigName() { return "Kelvaron.xml"; }
    static std::string ProfilDatei() { return "qel_Profile.xml"; }

    // --- translatable texts ---
    static std::string ProgDescript();
    static std::string ErrMakeDir();
    static std::string ErrCfgLoading();
    static std::string ErrWriteProt();
    static std::string ErrOldOvNew();
    static std::string ErrDenyDelDir();
    static std::string ErrNonCopy();
    static std::string ErrNonDel();
    static std::string QuestLDel();
    static std::string QuestRDel();
    static std::string MesgDelete();
    static std::string QuestLCopy();
    static std::string QuestRCopy();
    static std::string QuestLDelDir();
    static std::string QuestRDelDir();
    static std::string MesgCopy();
    static std::string errT4Copy();
    static std::string errT4Delete();

    // --- services ---
    // Modal error box, caption ProgShrtName + " — Fehler".
    static void ErrorBox(const std::string& text);
    // Modal Yes/No box, caption ProgShrtName, Enter giving defaultAnswer; 6 for Yes, 7 for No.
    int QuestionBox(const std::string& text, int defaultAnswer = mrYes) const;
    // The same with a check box `choice` under the text, ticked as `chosen` comes in and
    // telling its state as the box closed.
    int QuestionBox(const std::string& text, int defaultAnswer, const std::string& choice, bool& chosen) const;
    // Modal information box, caption ProgShrtName: a command's result.
    void InfoBox(const std::string& text) const;

private:
    std::string FaktLinks;
    std::string FaktRechts;
    std::string FaktFilter;
    int32_t FaktProfil = -1;
    int64_t FCountLeft = 0;
    int64_t FCountRght = 0;
};

extern TOptionClass* Options;
