/*
 * Keeps a run's list of changed paths as lines of text, gathered in memory and appended to a file
 * in the run folder, and reads such a file back. Notes from several threads meet in one pending
 * buffer under one mutex, and a write empties it into the file. Open has to succeed before noted
 * entries can be written. Writing escapes paths and reading reverses exactly that escaping, so
 * tabs and line breaks can serve as separators.
 */
#include "fileops/RunRecord.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "platform/Beneath.h"
#include "platform/TextFormat.h"

namespace {

// The first line: the format and its version. A later release that changes the format says
// so here, and this one refuses what it cannot read rather than rebuild a wrong state.
constexpr std::string_view kFormatLine = "kelvaron run record 1";
constexpr std::string_view kFormatName = "kelvaron run record ";
constexpr int kFormatVersion = 1;

// Writes all of `text` at the end of `fd`; 0 or the errno.
int WriteAll(int fd, std::string_view text)
{
    // write may take fewer bytes than asked, so what it took is cut off the front and the rest
    // goes into the next call.
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        text.remove_prefix(std::size_t(n));
    }
    return 0;
}

} // namespace

// Escapes byte by byte: "a%b" becomes "a%25b" and a tab becomes "%09". Bytes from 0x80 up pass
// unchanged, so UTF-8 names stay readable.
std::string RecordPathText(const std::string& path)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(path.size());
    for (const char ch : path) {
        // A plain char may be negative, which would pass the control byte test and index before
        // the digits.
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7f || c == '%') {
            text += '%';
            text += digits[c >> 4];
            text += digits[c & 15];
        } else {
            text += ch;
        }
    }
    return text;
}

// Undoes RecordPathText and also refuses an empty result. On false, `path` may hold the part
// decoded so far.
bool ParseRecordPathText(std::string_view text, std::string& path)
{
    path.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7f)
            return false; // written escaped, so this is no entry of ours (a torn or damaged line)
        if (c != '%') {
            path += text[i];
            continue;
        }
        // Both digits must lie inside the text: "%4" has size 2, and 0 + 2 >= 2 refuses it.
        if (i + 2 >= text.size())
            return false;
        const int high = HexDigitValue(text[i + 1]), low = HexDigitValue(text[i + 2]);
        if (high < 0 || low < 0)
            return false;
        // "%25" gives 2 * 16 + 5 = 37, the percent sign itself.
        path += char(high * 16 + low);
        i += 2;
    }
    return !path.empty();
}

int RunRecord::Open(int runFolder)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (file_.get() >= 0)
        return 0;
    // O_EXCL fails with EEXIST rather than continuing a record that already stands there, and
    // O_NOFOLLOW keeps a link from leading the file elsewhere.
    Fd file(openat(runFolder, std::string(kRunRecordName).c_str(),
                   O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (file.get() < 0)
        return errno;
    struct stat st;
    if (fstat(file.get(), &st) != 0)
        return errno;
    // The first line is on the medium before any entry can follow it.
    if (const int error = WriteAll(file.get(), std::string(kFormatLine) + "\n"); error != 0)
        return error;
    if (fdatasync(file.get()) != 0)
        return errno;
    device_ = st.st_dev;
    // Set last, so IsOpen turns true only once the first line is synced; an earlier return closes
    // the local handle.
    file_ = std::move(file);
    return 0;
}

void RunRecord::Note(std::string line)
{
    std::lock_guard<std::mutex> lock(mutex_);
    pending_ += line;
}

void RunRecord::Added(const std::string& path)
{
    Note("added\t" + RecordPathText(path) + "\n");
}

void RunRecord::Retired(const std::string& path)
{
    Note("retired\t" + RecordPathText(path) + "\n");
}

void RunRecord::Moved(const std::string& from, const std::string& to)
{
    Note("moved\t" + RecordPathText(from) + "\t" + RecordPathText(to) + "\n");
}

// The caller holds mutex_, which Write and Flush take. With nothing noted it succeeds even before
// Open; with entries noted and no file it gives EBADF.
int RunRecord::WriteLocked()
{
    if (pending_.empty())
        return 0;
    if (file_.get() < 0)
        return EBADF;
    // One write for all: a crash tears at most its last line.
    const int error = WriteAll(file_.get(), pending_);
    // Cleared only on success, so a failed write loses no entry.
    if (error == 0)
        pending_.clear();
    return error;
}

int RunRecord::Write()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return WriteLocked();
}

// Syncs even when nothing is pending, because an earlier Write may have left lines that are not on
// the medium yet. Before Open, with nothing noted, it returns 0.
int RunRecord::Flush()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (const int error = WriteLocked(); error != 0)
        return error;
    return file_.get() < 0 || fdatasync(file_.get()) == 0 ? 0 : errno;
}

RunRecordContent ReadRunRecord(int runFolder, const std::string& path)
{
    RunRecordContent content;
    const std::string name(kRunRecordName);
    const std::string full = path + "/" + name;
    const Fd file(openat(runFolder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (file.get() < 0) {
        // A missing record is no error: the content goes back empty with Present false.
        if (errno == ENOENT)
            return content;
        throw std::system_error(errno, std::generic_category(), full);
    }
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(file.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw std::system_error(errno, std::generic_category(), full);
        }
        if (n == 0)
            break;
        text.append(buffer, std::size_t(n));
    }
    content.Present = true;
    // Only whole lines count: what follows the last line break is a write a crash cut short.
    std::size_t at = 0;
    bool first = true;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            break;
        const std::string_view line(text.data() + at, end - at);
        at = end + 1;
        if (first) {
            first = false;
            int version = 0;
            if (line.substr(0, kFormatName.size()) != kFormatName ||
                std::sscanf(std::string(line.substr(kFormatName.size())).c_str(), "%d", &version) != 1)
                throw std::system_error(EINVAL, std::generic_category(), full);
            // Only a higher version is refused, with EPROTONOSUPPORT; a first line without the
            // format's name gives EINVAL instead.
            if (version > kFormatVersion)
                throw std::system_error(EPROTONOSUPPORT, std::generic_category(), full);
            continue;
        }
        // From the second line on, a line that does not parse is skipped, so one damaged entry
        // does not cost the others.
        const std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos)
            continue;
        const std::string_view kind = line.substr(0, tab), rest = line.substr(tab + 1);
        std::string a, b;
        if (kind == "added" && ParseRecordPathText(rest, a)) {
            content.Added.push_back(std::move(a));
        } else if (kind == "retired" && ParseRecordPathText(rest, a)) {
            content.Retired.push_back(std::move(a));
        } else if (kind == "moved") {
            const std::size_t split = rest.find('\t');
            // Tabs inside names are written as "%09", so the first tab can only be the separator.
            // A move counts only if both paths parse.
            if (split != std::string_view::npos && ParseRecordPathText(rest.substr(0, split), a) &&
                ParseRecordPathText(rest.substr(split + 1), b))
                content.Moved.emplace_back(std::move(a), std::move(b));
        }
        // Anything else is no entry this release writes: a line damaged by a crash.
    }
    return content;
}
