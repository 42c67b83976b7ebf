// The one error type of the file operations: what failed (heading, the user's fixed text),
// where (path), why (the system's reason, in the user's language where the C library has it,
// or a text of our own) with the system's error number where one caused it, and how far a list
// got. The window and the command line format it; what() is the plain form
// "heading\npath\nreason" for callers that only show text.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

class FileOpError : public std::runtime_error {
public:
    // `error`: the system's error number behind `reason`, 0 where a text of ours says why.
    FileOpError(std::string heading, std::string path, std::string reason, int error = 0)
        : std::runtime_error(Join(heading, path, reason)), Heading(std::move(heading)),
          Path(std::move(path)), Reason(std::move(reason)), Error(error)
    {
    }
    // The system's reason for `error`.
    FileOpError(std::string heading, std::string path, int error)
        : FileOpError(std::move(heading), std::move(path), std::string(std::strerror(error)), error)
    {
    }

    std::string Heading;
    std::string Path;
    std::string Reason; // empty where there is none
    int Error = 0;      // the errno behind Reason; 0 where there is none
    // How far the list got when it stopped: Done of Total files, with Bytes of data in the
    // files done; Total 0 where no list ran.
    std::size_t Done = 0;
    std::size_t Total = 0;
    std::uint64_t Bytes = 0;
    // The medium of the target went away: nothing else to tell, nor to look at there.
    bool MediumGone = false;

private:
    static std::string Join(const std::string& heading, const std::string& path, const std::string& reason)
    {
        std::string text = heading + "\n" + path;
        if (!reason.empty())
            text += "\n" + reason;
        return text;
    }
};
