/*
 * Cuts and joins paths purely as text, without asking the file system, so links and ".." are not
 * resolved. Joining and relating share one length function, so both agree on where a root ends.
 * Splitting off a parent or last name first strips trailing separators the same way.
 */
#include "platform/Paths.h"

namespace {

// The length of root's side-root form.
std::size_t SideRootLength(std::string_view root)
{
    std::size_t n = root.size();
    // Stopping at one character keeps "/" and turns "//" into "/"; an empty root gives 0.
    while (n > 1 && root[n - 1] == '/')
        --n;
    return n;
}

// root in side-root form, a separator unless that form is "/" itself, and rel: one
// allocation, as the scanner calls this once per listed file.
std::string Joined(std::string_view root, std::string_view rel)
{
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
    // The size test comes first so that path[base] exists. The separator test keeps siblings out:
    // for root "/x/L" base is 4, and "/x/List" has 'i' there, so it is not below.
    if (n == 0 || path.size() <= base || path.compare(0, base, root, 0, base) != 0 || path[base] != '/')
        return std::string();
    // Doubled separators are skipped, so "/x/L//a" gives "a"; if only separators follow, path is
    // the root itself.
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
    // A slash at 0 must stay, or "/a" would get an empty parent; "/" is its own parent.
    return slash == 0 ? std::string("/") : p.substr(0, slash);
}

std::string BaseName(const std::string& path)
{
    const std::string p = SideRoot(path);
    if (p == "/")
        return p;
    const std::size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

bool IsOwnTemporaryName(std::string_view name)
{
    constexpr std::string_view head = ".kelvaron-", tail = ".tmp";
    // The exact length, 10 + 8 + 4 = 22, is tested first: on a shorter name the subtraction for
    // the tail would wrap round.
    if (name.size() != head.size() + 8 + tail.size() || name.compare(0, head.size(), head) != 0 ||
        name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    for (std::size_t i = head.size(); i < head.size() + 8; ++i) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}
