// The profile list and the profile file qel_Profile.xml. The list ProfileArray is process-wide
// and kept sorted by name; a position in it is a profile's index everywhere in the program.
// One TProfilClass per run, the global Profiles, created and freed by the main window.
#pragma once
#include <string>
#include <vector>

struct TProfilSatz {
    std::string psName;   // shown in the profile lists; key for replacing and deleting
    std::string psLinks;  // left folder
    std::string psRechts; // right folder
    std::string psFilter; // regular expression for file names
};

using TProfArr = std::vector<TProfilSatz>;

// Empty at start and whenever a TProfilClass is created or destroyed.
extern TProfArr ProfileArray;

class TProfilClass {
public:
    TProfilClass();
    ~TProfilClass();
    TProfilClass(const TProfilClass&) = delete;
    TProfilClass& operator=(const TProfilClass&) = delete;

    // --- texts ---
    std::string ProfilErrLoad() const; // "Fehler beim Laden der Profile:"
    std::string ProfilErrSave() const; // "Fehler beim Speichern der Profile:"
    std::string ProfNotExists() const; // "Es ist noch kein Profil vorhanden."
    std::string pathNotExists() const; // "Der %s Pfad existiert nicht:" (%s: "linke"/"rechte")
    // The count of a profile list: "%d Profil" for one, "%d Profile" for any other number.
    static std::string CountText(int count);

    // --- the folder test of a profile, for the main window and the dialog alike ---
    // True when both folders exist and neither lies on a file system of the kernel (/proc,
    // /sys, /dev, see OnKernelFileSystem); otherwise ErrPathSide and ErrWrongPath name the
    // first one that fails, the left one before the right one, and the result is false. A
    // side not asked for (`left`, `right`) is not looked at.
    bool CheckFolders(const TProfilSatz& profile, bool left = true, bool right = true);
    // The message for the folder that CheckFolders refused: pathNotExists (or, for a folder of
    // the kernel, the text that says so) filled with ErrPathSide, a line feed and ErrWrongPath.
    std::string PathErrorText() const;

    // --- properties (setters assign only a differing value) ---
    bool ProfilIsLoaded() const { return FProfilIsLoaded; }
    void SetProfilIsLoaded(bool value) { if (FProfilIsLoaded != value) FProfilIsLoaded = value; }
    const std::string& ProfilDatei() const { return FProfilDatei; }
    void SetProfilDatei(const std::string& value) { if (FProfilDatei != value) FProfilDatei = value; }
    bool profNeu() const { return FprofNeu; }
    void SetprofNeu(bool value) { if (FprofNeu != value) FprofNeu = value; }
    bool profChange() const { return FprofChange; }
    void SetprofChange(bool value) { if (FprofChange != value) FprofChange = value; }
    const std::string& profoldName() const { return FprofoldName; }
    void SetprofoldName(const std::string& value) { if (FprofoldName != value) FprofoldName = value; }
    const std::string& ErrPathSide() const { return FErrPathSide; }
    void SetErrPathSide(const std::string& value) { if (FErrPathSide != value) FErrPathSide = value; }
    const std::string& ErrWrongPath() const { return FErrWrongPath; }
    void SetErrWrongPath(const std::string& value) { if (FErrWrongPath != value) FErrWrongPath = value; }

    // --- operations on ProfileArray ---
    // Copies the entry at index (0 <= index < ProfileArray.size()) into profile; true.
    bool GetProfil(int index, TProfilSatz& profile) const;
    // profChange: every entry named profoldName gets the profile's four fields; else profNeu:
    // the profile is appended. Then the list is sorted. With neither flag: a message box
    // "Kein Profil geändert oder neu erstellt" and no change. The flags are left as they are.
    void SetProfil(const TProfilSatz& profile);
    // Replaces the list by the file ProfilDatei; true on success. A file that does not exist
    // yet (the first start) is an empty list. Raises std::runtime_error with the cause (file
    // system or XML reader message, or "Profil-Datei hat nicht das richtige Format.") when the
    // file cannot be read as profiles; the list is then empty. The caller puts ProfilErrLoad
    // in front.
    bool LoadProfiles();
    // Writes the sorted list to ProfilDatei (temporary file and rename); false and nothing
    // written when the list is empty. Raises std::runtime_error on failure ("Illegal character"
    // or "<path>: <system message>"); the old file stays. The caller puts ProfilErrSave in front.
    bool SaveProfiles();
    // Selection sort by psName as byte strings.
    void SortProfiles();

private:
    bool FProfilIsLoaded = false;
    std::string FProfilDatei;
    bool FprofNeu = false;
    bool FprofChange = false;
    std::string FprofoldName;
    std::string FErrPathSide;
    std::string FErrWrongPath;
    bool FErrKernelFs = false;    // the folder CheckFolders refused exists, on a kernel file system
    bool FFileUnparsable = false; // last load found a file it could not read as profiles
};

extern TProfilClass* Profiles;

// The profiles of the file at path, in the file's order, as LoadProfiles reads them (equal
// names included); none when there is no file. Raises std::runtime_error with the cause as
// LoadProfiles does; unparsable, when given, tells whether the file was there but could not be
// read as profiles.
TProfArr ReadProfileFile(const std::string& path, bool* unparsable = nullptr);
