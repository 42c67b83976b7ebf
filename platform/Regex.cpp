#include "platform/Regex.h"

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

} // namespace

struct Regex::Impl {
    std::string pattern;
    pcre2_code* code = nullptr;
    pcre2_match_data* match = nullptr;
    ~Impl()
    {
        pcre2_match_data_free(match);
        pcre2_code_free(code);
    }
};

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
    int err = 0;
    PCRE2_SIZE offset = 0;
    impl->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern_.data()), pattern_.size(),
                               PCRE2_UTF | PCRE2_MATCH_INVALID_UTF, &err, &offset, nullptr);
    if (!impl->code)
        throw RegexError(EngineMessage(err) + " at offset " + std::to_string(offset));
    // Without JIT support the interpreter does the same work, only slower.
    pcre2_jit_compile(impl->code, PCRE2_JIT_COMPLETE);
    impl->match = pcre2_match_data_create_from_pattern(impl->code, nullptr);
    if (!impl->match)
        throw RegexError("out of memory");
    impl_ = impl;
    last = std::move(impl);
}

bool Regex::Matches(std::string_view subject)
{
    if (!impl_)
        Compile();
    int rc = pcre2_match(impl_->code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0, 0,
                         impl_->match, nullptr);
    if (rc >= 0)
        return true;
    if (rc == PCRE2_ERROR_NOMATCH)
        return false;
    throw RegexError(EngineMessage(rc));
}
