#include "platform/XmlReader.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Reads the whole file; false with errno set on failure.
bool ReadAll(const std::string& path, std::string& data)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buf[65536];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            int err = errno;
            close(fd);
            errno = err;
            return false;
        }
        if (n == 0)
            break;
        data.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return true;
}

} // namespace

XmlLoadResult LoadXmlFile(const std::string& path, pugi::xml_document& doc, std::string& detail,
                          unsigned options)
{
    doc.reset();
    detail.clear();
    std::string data;
    if (!ReadAll(path, data)) {
        if (errno == ENOENT)
            return XmlLoadResult::Missing;
        detail = std::strerror(errno);
        return XmlLoadResult::Unreadable;
    }
    pugi::xml_parse_result r = doc.load_buffer(data.data(), data.size(), options, pugi::encoding_auto);
    if (!r) {
        doc.reset();
        detail = std::string(r.description()) + " (Byte " + std::to_string(r.offset) + ")";
        return XmlLoadResult::Unreadable;
    }
    return XmlLoadResult::Loaded;
}
