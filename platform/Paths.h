// The path rules of the program, in one place. Paths are byte strings with "/" between names,
// as the system gives them; nothing else cuts or joins paths by hand.
#pragma once
#include <string>
#include <string_view>

// A side's root as the program works with it: without trailing separators, except that the
// root folder "/" stays "/". A profile keeps the folder as the user typed it; everything that
// scans, lists or copies goes through this form.
std::string SideRoot(const std::string& root);

// `rel` (relative, without a leading "/") below `root`; root itself when rel is empty.
// The root is taken in its side-root form, so "/x/L/", "/x/L" and "/" all join cleanly. An
// empty root is no folder: the result is empty, never a path below "/".
std::string JoinPath(const std::string& root, const std::string& rel);

// The entry `name` inside `folder` (a full path, taken in side-root form): the path of a
// listed file, or the folder a folder row stands for. Empty when either is empty, so that a
// placeholder (no path, no name) names no path at all, never the folder that holds it.
std::string EntryPath(const std::string& folder, std::string_view name);

// `path` relative to `root` (the root taken in side-root form), without the separators
// between them, the rest of `path` as it stands (a folder's trailing "/" stays): empty for
// the root itself and for a path that does not lie below root.
std::string PathBelow(const std::string& path, const std::string& root);

// A scanned folder relative to `root` as entries and rows carry it: with a trailing "/",
// empty for the root itself.
std::string RelFolder(const std::string& folder, const std::string& root);

// The folder that holds `path`: "/" for a name directly below the root folder, "." for a bare
// name. Trailing separators of `path` are ignored.
std::string ParentFolder(const std::string& path);

// The last name of `path` (trailing separators ignored).
std::string BaseName(const std::string& path);

// The program's own temporary files in a target folder: ".kelvaron-" + four random letters or
// digits + four more derived from them + ".tmp". Never listed in the trees and never copied;
// a file that only looks like one (the derived letters do not match) is the user's.
bool IsOwnTemporaryName(std::string_view name);
// Such a name made from `random`: its first four bytes, a byte that is no letter or digit
// taken as one.
std::string OwnTemporaryName(std::string_view random);

// The folder at the top of a side's folder that keeps the old files copies replaced: never
// compared, listed in the trees or copied.
inline constexpr std::string_view kVersionsFolder = ".kelvaron-versions";
