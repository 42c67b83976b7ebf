// The one error type of the file operations: what failed (heading, the user's fixed text),
// where (path), why (the system's reason, in the user's language where the C library has it)
// and how far a list got. The window and the command line format it; what() is the plain
// form "heading\npath\nreason" for callers that only show text.
#pragma once
#include <cstddef>
#include <stdexcept>
#include <string>

class FileOpError : public std::runtime_error {
public:
    FileOpError(std::string heading, std::string path, std::string reason)
        : std::runtime_error(Join(heading, path, reason)), Heading(std::move(heading)),
          Path(std::move(path)), Reason(std::move(reason))
    {
    }

    std::string Heading;
    std::string Path;
    std::string Reason; // empty where there is none
    // How far the list got when it stopped: Done of Total files; Total 0 where no list ran.
    std::size_t Done = 0;
    std::size_t Total = 0;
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
