#include "platform/Regex.h"

#include "platform/Utf8.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace {

std::string EngineMessage(int code)
{
    PCRE2_UCHAR buffer[256];
    if (pcre2_get_error_message(code, buffer, sizeof buffer) < 0)
        return "regular expression error " + std::to_string(code);
    return reinterpret_cast<const char*>(buffer);
}

// The compiled expression with its match data.
struct Compiled {
    pcre2_code* code = nullptr;
    pcre2_match_data* match = nullptr;
    Compiled() = default;
    Compiled(const Compiled&) = delete;
    Compiled& operator=(const Compiled&) = delete;
    ~Compiled()
    {
        pcre2_match_data_free(match);
        pcre2_code_free(code);
    }
};

// Compiles pattern with the given options; false with the engine's message on failure.
bool CompileInto(Compiled& c, const std::string& pattern, uint32_t options, std::string& error)
{
    int err = 0;
    PCRE2_SIZE offset = 0;
    c.code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options, &err, &offset,
                           nullptr);
    if (!c.code) {
        error = EngineMessage(err) + " at offset " + std::to_string(offset);
        return false;
    }
    // Without JIT support the interpreter does the same work, only slower.
    pcre2_jit_compile(c.code, PCRE2_JIT_COMPLETE);
    c.match = pcre2_match_data_create_from_pattern(c.code, nullptr);
    if (!c.match) {
        error = "out of memory";
        return false;
    }
    return true;
}

// PCRE2's verdict on a subject that is not valid UTF-8.
bool IsUtfError(int rc)
{
    return rc <= PCRE2_ERROR_UTF8_ERR1 && rc >= PCRE2_ERROR_UTF8_ERR21;
}

int Match(const Compiled& c, std::string_view subject)
{
    return pcre2_match(c.code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0, 0, c.match, nullptr);
}

} // namespace

struct Regex::Impl {
    std::string pattern;
    Compiled code;
};

std::string ReadAsUtf8(std::string_view name)
{
    std::string r;
    r.reserve(name.size() + 8);
    for (std::size_t i = 0; i < name.size();) {
        const std::size_t n = Utf8SequenceLength(name, i);
        if (n) {
            r.append(name, i, n);
            i += n;
        } else {
            const unsigned char b = static_cast<unsigned char>(name[i++]);
            r += static_cast<char>(0xC0 | (b >> 6));
            r += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    return r;
}

// A filter is set up anew for every folder that is opened, nearly always with the same
// expression; compiling (and JIT-compiling) it each time would cost more than matching the
// folder's names.
std::shared_ptr<Regex::Impl>& Regex::LastCompiled()
{
    thread_local std::shared_ptr<Impl> last;
    return last;
}

Regex::Regex(std::string pattern) : pattern_(std::move(pattern)) {}

Regex::~Regex() = default;

void Regex::Compile()
{
    // An empty filter is a mistake in a profile, not "take everything": reject it like a
    // malformed one so that the user hears about it.
    if (pattern_.empty())
        throw RegexError("empty regular expression");
    std::shared_ptr<Impl>& last = LastCompiled();
    if (last && last->pattern == pattern_) {
        impl_ = last;
        return;
    }
    auto impl = std::make_shared<Impl>();
    impl->pattern = pattern_;
    std::string error;
    if (!CompileInto(impl->code, pattern_, PCRE2_UTF, error))
        throw RegexError(error);
    impl_ = impl;
    last = std::move(impl);
}

bool Regex::Matches(std::string_view subject)
{
    if (!impl_)
        Compile();
    int rc = Match(impl_->code, subject);
    // File names are bytes: a name that is not valid UTF-8 passes or fails by the same
    // rule as any other, each of its stray bytes being one character.
    if (IsUtfError(rc))
        rc = Match(impl_->code, ReadAsUtf8(subject));
    if (rc >= 0)
        return true;
    if (rc == PCRE2_ERROR_NOMATCH)
        return false;
    throw RegexError(EngineMessage(rc));
}
