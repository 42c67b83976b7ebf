#include "platform/Paths.h"

std::string SideRoot(const std::string& root)
{
    std::size_t n = root.size();
    while (n > 1 && root[n - 1] == '/')
        --n;
    return root.substr(0, n);
}

std::string JoinPath(const std::string& root, const std::string& rel)
{
    std::string base = SideRoot(root);
    if (rel.empty())
        return base;
    if (base != "/")
        base += '/';
    return base + rel;
}

std::string PathBelow(const std::string& path, const std::string& root)
{
    const std::string base = SideRoot(root);
    const std::string& p = path;
    if (base == "/")
        return p.size() > 1 && p[0] == '/' ? p.substr(1) : std::string();
    if (p.size() <= base.size() + 1 || p.compare(0, base.size(), base) != 0 || p[base.size()] != '/')
        return std::string();
    return p.substr(base.size() + 1);
}

std::string ParentFolder(const std::string& path)
{
    const std::string p = SideRoot(path);
    const std::size_t slash = p.rfind('/');
    if (slash == std::string::npos)
        return ".";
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

bool IsOwnTemporaryName(const std::string& name)
{
    static const std::string head = ".kelvaron-", tail = ".tmp";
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
