// Which profiles mirror: a small file of its own ("Spiegeln.xml") beside the profile file, so
// that qel_Profile.xml and Kelvaron.xml keep their form. It names the mirroring profiles; a
// profile it does not name only copies.
#pragma once
#include <set>
#include <string>

// The file's name in the configuration folder.
inline constexpr const char* kMirrorFile = "Spiegeln.xml";

// The names of the mirroring profiles kept in the configuration folder `dir`: true with none
// where the file is missing. A file that cannot be read or is not well-formed gives false,
// `error` the user text (heading, line feed, the file and why), and no name: every profile
// then only copies, and the file stays as it is.
bool ReadMirrorProfiles(const std::string& dir, std::set<std::string>& names, std::string& error);

// Whether the profile `name` mirrors; false where the file says nothing or cannot be read.
bool ProfileMirrors(const std::string& dir, const std::string& name);

// Sets whether `name` mirrors; a broken file is not written over. False with `error` set
// where the file could not be read or written.
bool SetProfileMirrors(const std::string& dir, const std::string& name, bool mirrors, std::string& error);

// A profile renamed from `oldName` to `newName` (an empty one: deleted) takes its setting along.
bool MoveProfileMirrors(const std::string& dir, const std::string& oldName, const std::string& newName,
                        std::string& error);
