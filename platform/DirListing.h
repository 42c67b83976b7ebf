// The raw records of one whole folder listing (getdents64), read before any entry is used so
// that a caller can count them first; each record tells the name, the kind where the file
// system knows it, and the inode number. Reused from folder to folder.
#pragma once
#include <dirent.h>

#include <cstddef>
#include <vector>

struct DirListing {
    std::vector<char> buffer;
    std::size_t used = 0;

    // Reads every record of the open folder fd; false with errno set when reading fails.
    bool Read(int fd)
    {
        used = 0;
        // Give back what a very large folder needed once.
        if (buffer.size() > 4 * 1024 * 1024)
            std::vector<char>().swap(buffer);
        if (buffer.size() < 64 * 1024)
            buffer.resize(64 * 1024);
        for (;;) {
            if (buffer.size() - used < 32 * 1024)
                buffer.resize(buffer.size() * 2);
            const ssize_t n = getdents64(fd, buffer.data() + used, buffer.size() - used);
            if (n < 0)
                return false;
            if (n == 0)
                return true;
            used += static_cast<std::size_t>(n);
        }
    }
    // f(name, d_type, d_ino) for every record, "." and ".." included.
    template <typename F>
    void ForEach(F&& f) const
    {
        for (std::size_t at = 0; at < used;) {
            const auto* d = reinterpret_cast<const dirent64*>(buffer.data() + at);
            at += d->d_reclen;
            f(d->d_name, d->d_type, d->d_ino);
        }
    }
};
