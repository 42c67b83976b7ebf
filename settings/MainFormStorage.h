// The main window's property storage xmlMainForm: keeps the window's bounds and the stored
// value "aktuellesProfil" in the settings file Kelvaron.xml, as attributes of
// <CONFIG><MainForm .../></CONFIG>. Everything else in the file survives a rewrite.
#pragma once
#include <cstdint>
#include <map>
#include <string>

struct MainFormBounds {
    int32_t Left = 50;
    int32_t Top = 50;
    int32_t Width = 1010;
    int32_t Height = 627;
};

class TMainFormStorage {
public:
    // rootNodePath "MainForm", window name "qelMain", one stored value "aktuellesProfil".
    TMainFormStorage();

    const std::string& FileName() const { return FFileName; }
    void SetFileName(const std::string& value);

    // Reads the file into bounds (each attribute present with a valid integer replaces its
    // value, the others stay) and into the stored values. A missing file reads nothing.
    // A file that cannot be read or is not well-formed XML is read like a missing file, and
    // the next Save keeps it as "<FileName>.bak" before writing a new one. Returns the text
    // for the error box that tells the user so, the first time per file name; else empty.
    [[nodiscard]] std::string Restore(MainFormBounds& bounds);

    // Writes bounds and the stored values into the file, changing only those attributes; the
    // file is not touched when nothing differs. Writes through a temporary file and a rename.
    // Throws std::runtime_error "Fehler beim Speichern der Einstellungen:" "\n" <detail>.
    void Save(const MainFormBounds& bounds);

    // Stored values, in memory only ("aktuellesProfil"; empty until restored or set).
    std::string StoredValue(const std::string& name) const;
    void SetStoredValue(const std::string& name, const std::string& value);

private:
    std::string FFileName;
    std::map<std::string, std::string> FValues;
    std::string FBrokenReported; // file name whose unreadable content has been reported
};

// The stored "aktuellesProfil" as a profile index: empty, or not a decimal integer, gives 0.
int32_t StoredProfileIndex(const std::string& value);

// The name of the stored value that keeps the last profile.
inline constexpr const char* kAktuellesProfil = "aktuellesProfil";
