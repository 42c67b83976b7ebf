/*
 * Joins, cuts and compares paths purely as strings, without asking the file system, and makes and
 * recognises the names of temporary files. The path functions take a root or path without its
 * trailing separators, a length that SideRootLength alone decides. The two temporary-name
 * functions depend on the same mark computation, so a name made by one is accepted by the other.
 */
#include "platform/Paths.h"

#include <cstdint>

namespace {

// The length of root's side-root form.
std::size_t SideRootLength(std::string_view root)
{
    // Stopping at 1 keeps "/" and turns "///" into it; "/x/L//" gives 4, an empty root 0.
    std::size_t n = root.size();
    while (n > 1 && root[n - 1] == '/')
        --n;
    return n;
}

// root in side-root form, a separator unless that form is "/" itself, and rel: one
// allocation, as the scanner calls this once per listed file.
std::string Joined(std::string_view root, std::string_view rel)
{
    // Callers must turn away an empty root: with n = 0 the result would start with "/".
    const std::size_t n = SideRootLength(root);
    const bool slash = !(n == 1 && root[0] == '/');
    std::string out;
    out.reserve(n + slash + rel.size());
    out.append(root.data(), n);
    if (slash)
        out += '/';
    out.append(rel);
    return out;
}

} // namespace

std::string SideRoot(const std::string& root)
{
    return root.substr(0, SideRootLength(root));
}

std::string JoinPath(const std::string& root, const std::string& rel)
{
    if (root.empty())
        return std::string();
    return rel.empty() ? SideRoot(root) : Joined(root, rel);
}

std::string EntryPath(const std::string& folder, std::string_view name)
{
    return folder.empty() || name.empty() ? std::string() : Joined(folder, name);
}

std::string PathBelow(const std::string& path, const std::string& root)
{
    const std::size_t n = SideRootLength(root);
    // Below "/" every absolute path lies; below "/x/L" only what follows "/x/L/".
    const std::size_t base = n == 1 && root[0] == '/' ? 0 : n;
    // The size test comes first so that path[base] exists. That byte must be a separator, or
    // "/x/Lab" would count as below "/x/L".
    if (n == 0 || path.size() <= base || path.compare(0, base, root, 0, base) != 0 || path[base] != '/')
        return std::string();
    // For root "/x/L", "/x/L//a/" gives "a/", while "/x/L//" has no name left and counts as the
    // root itself.
    const std::size_t rest = path.find_first_not_of('/', base);
    return rest == std::string::npos ? std::string() : path.substr(rest);
}

std::string RelFolder(const std::string& folder, const std::string& root)
{
    std::string rel = PathBelow(folder, root);
    if (!rel.empty() && rel.back() != '/')
        rel += '/';
    return rel;
}

std::string ParentFolder(const std::string& path)
{
    const std::string p = SideRoot(path);
    const std::size_t slash = p.rfind('/');
    if (slash == std::string::npos)
        return ".";
    // A slash at 0 is the root folder, so "/a" and "/" both give "/".
    return slash == 0 ? std::string("/") : p.substr(0, slash);
}

std::string BaseName(const std::string& path)
{
    const std::string p = SideRoot(path);
    // Cutting after the last slash would leave "/" with an empty name.
    if (p == "/")
        return p;
    const std::size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

namespace {

constexpr std::string_view kTemporaryHead = ".kelvaron-", kTemporaryTail = ".tmp";
constexpr std::string_view kTemporaryLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr std::size_t kTemporaryRandom = 4, kTemporaryMark = 4;

// The letters that follow a temporary name's random ones, derived from them (FNV-1a): a mark
// that only a copy sets, so that a user's file that merely looks like a leftover is never taken
// for one and removed.
std::string TemporaryMark(std::string_view random)
{
    // Names already on disk are recognised by this computation; changing the constants, the text
    // or the alphabet would orphan them.
    std::uint64_t hash = 14695981039346656037ull;
    for (const std::string_view part : {std::string_view("kelvaron copy "), random})
        for (const char c : part) {
            // The cast keeps bytes above 127 from being sign-extended where char is signed.
            hash ^= static_cast<unsigned char>(c);
            hash *= 1099511628211ull;
        }
    std::string mark;
    // Takes the hash's lowest base-62 digits, lowest first.
    for (std::size_t i = 0; i < kTemporaryMark; ++i, hash /= kTemporaryLetters.size())
        mark += kTemporaryLetters[hash % kTemporaryLetters.size()];
    return mark;
}

} // namespace

std::string OwnTemporaryName(std::string_view random)
{
    std::string letters;
    for (std::size_t i = 0; i < kTemporaryRandom; ++i) {
        // Missing bytes count as 0 and become "a"; a "-" (45) becomes "T".
        const unsigned char c = i < random.size() ? static_cast<unsigned char>(random[i]) : 0;
        letters += kTemporaryLetters.find(char(c)) != std::string_view::npos ? char(c)
                                                                             : kTemporaryLetters[c % kTemporaryLetters.size()];
    }
    // The mark is made from the mapped letters, not the raw bytes, since the name holds nothing
    // else to check it against.
    return std::string(kTemporaryHead) + letters + TemporaryMark(letters) + std::string(kTemporaryTail);
}

bool IsOwnTemporaryName(std::string_view name)
{
    const std::size_t letters = kTemporaryRandom + kTemporaryMark;
    // The exact length, 10 + 8 + 4 = 22, is tested first, so the cuts below stay in range and head
    // and tail cannot overlap.
    if (name.size() != kTemporaryHead.size() + letters + kTemporaryTail.size() ||
        name.substr(0, kTemporaryHead.size()) != kTemporaryHead ||
        name.substr(name.size() - kTemporaryTail.size()) != kTemporaryTail)
        return false;
    const std::string_view random = name.substr(kTemporaryHead.size(), kTemporaryRandom);
    if (random.find_first_not_of(kTemporaryLetters) != std::string_view::npos)
        return false;
    return name.substr(kTemporaryHead.size() + kTemporaryRandom, kTemporaryMark) == TemporaryMark(random);
}
