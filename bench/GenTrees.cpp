// Generates the synthetic folder pair of the comparison benchmark:
//   <dir>/L      about <files> files in about <folders> folders, at most 5 levels deep
//   <dir>/R      a copy of L with about 5 % of the files newer, 2 % missing, 2 % extra and
//                1 % shifted by exactly one hour (which the comparison counts as equal)
//   <dir>/L10k, <dir>/R10k   one flat folder of 10,000 files per side, same mix
// Sizes are set with ftruncate, so the trees take little disk space. The same arguments
// give the same trees. Usage: kelvaron_gentrees <dir> [files] [folders]
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

void Die(const std::string& what)
{
    std::fprintf(stderr, "kelvaron_gentrees: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(1);
}

void MakeDir(const std::string& path)
{
    if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST)
        Die("mkdir " + path);
}

void MakeFile(const std::string& path, off_t size, time_t mtime)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        Die("create " + path);
    if (ftruncate(fd, size) != 0)
        Die("truncate " + path);
    const struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
    if (futimens(fd, times) != 0)
        Die("time " + path);
    close(fd);
}

void SetDirTime(const std::string& path, time_t mtime)
{
    const struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}

const char* const kWords[] = {"Bericht", "foto", "Rechnung", "notiz", "Backup", "daten", "Projekt", "bild",
                              "Brief", "liste", "Archiv", "scan", "Tabelle", "entwurf", "Musik", "video"};
const char* const kExts[] = {".txt", ".JPG", ".pdf", ".odt", ".png", ".dat", ".mp3", ".cpp"};

std::string FileName(std::mt19937_64& rng, long n)
{
    std::string s = kWords[rng() % 16];
    s += '_';
    s += std::to_string(n);
    s += kExts[rng() % 8];
    return s;
}

// Writes one file of L and its counterpart in R according to the mix.
struct Mix {
    std::mt19937_64& rng;
    long newer = 0, missing = 0, extra = 0, shifted = 0, same = 0;

    void Pair(const std::string& l, const std::string& r, const std::string& name, long& serial)
    {
        const time_t base = 1500000000 + static_cast<time_t>(rng() % 160000000);
        const off_t size = static_cast<off_t>(rng() % 200000);
        MakeFile(l + "/" + name, size, base);
        const unsigned roll = static_cast<unsigned>(rng() % 100);
        if (roll < 5) {
            MakeFile(r + "/" + name, size + 17, base + 60 + static_cast<time_t>(rng() % 5000000));
            ++newer;
        } else if (roll < 7) {
            ++missing;
        } else if (roll < 8) {
            MakeFile(r + "/" + name, size, base + 3600);
            ++shifted;
        } else {
            MakeFile(r + "/" + name, size, base);
            ++same;
        }
        // About 2 % of the right side's files have no counterpart on the left.
        if (rng() % 100 < 2) {
            MakeFile(r + "/" + FileName(rng, serial++), size, base);
            ++extra;
        }
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: kelvaron_gentrees <dir> [files] [folders]\n");
        return 2;
    }
    const std::string dir = argv[1];
    const long files = argc > 2 ? std::atol(argv[2]) : 100000;
    const long folders = argc > 3 ? std::atol(argv[3]) : 2000;
    std::mt19937_64 rng(20221216);

    MakeDir(dir);
    const std::string L = dir + "/L", R = dir + "/R";
    MakeDir(L);
    MakeDir(R);

    // Folders: each new one goes below a random existing folder that is less than 5 deep.
    std::vector<std::string> rel{""};
    std::vector<int> depth{0};
    while (static_cast<long>(rel.size()) < folders + 1) {
        const std::size_t parent = rng() % rel.size();
        if (depth[parent] >= 5)
            continue;
        std::string name = std::string(kWords[rng() % 16]) + "-" + std::to_string(rel.size());
        rel.push_back(rel[parent] + "/" + name);
        depth.push_back(depth[parent] + 1);
        MakeDir(L + rel.back());
        MakeDir(R + rel.back());
    }

    Mix mix{rng};
    long serial = 0;
    for (long i = 0; i < files; ++i) {
        const std::string& f = rel[rng() % rel.size()];
        mix.Pair(L + f, R + f, FileName(rng, serial++), serial);
    }
    for (std::size_t i = rel.size(); i-- > 1;) {
        const time_t t = 1500000000 + static_cast<time_t>(rng() % 160000000);
        SetDirTime(L + rel[i], t);
        SetDirTime(R + rel[i], t);
    }

    // One flat level of 10,000 files per side.
    const std::string L10 = dir + "/L10k", R10 = dir + "/R10k";
    MakeDir(L10);
    MakeDir(R10);
    Mix flat{rng};
    for (long i = 0; i < 10000; ++i)
        flat.Pair(L10, R10, FileName(rng, serial++), serial);

    std::printf("%s: %ld folders, %ld files left; right: %ld same, %ld newer, %ld missing, %ld extra, "
                "%ld shifted by one hour\n",
                dir.c_str(), static_cast<long>(rel.size() - 1), files, mix.same, mix.newer, mix.missing, mix.extra,
                mix.shifted);
    return 0;
}
