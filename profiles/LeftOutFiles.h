// The files a profile's copies leave out without asking, because the target cannot take them
// and the user chose so once: a small file of its own ("Auslassen.xml") beside the profile
// file, as the mirror setting has. It names, per profile, the files as paths below the source
// side's folder, percent-encoded as they are bytes.
#pragma once
#include <set>
#include <string>
#include <vector>

// The file's name in the configuration folder.
inline constexpr const char* kLeftOutFile = "Auslassen.xml";

// The files left out for the profile `name` in the configuration folder `dir`: true with none
// where the file is missing or does not name the profile. A file that cannot be read or is
// not well-formed gives false, `error` the user text (heading, line feed, the file and why),
// and no path: every such file is then asked about again, and the file stays as it is.
bool ReadLeftOutFiles(const std::string& dir, const std::string& name, std::set<std::string>& paths,
                      std::string& error);

// The files left out for `name` from now on, in place of those before (none: the profile
// leaves the file); the other profiles' stay. A broken file is not written over. False with
// `error` set where the file could not be read or written.
bool SetLeftOutFiles(const std::string& dir, const std::string& name, const std::vector<std::string>& paths,
                     std::string& error);

// A profile renamed from `oldName` to `newName` (an empty one: deleted) takes its files along.
bool MoveLeftOutFiles(const std::string& dir, const std::string& oldName, const std::string& newName,
                      std::string& error);
