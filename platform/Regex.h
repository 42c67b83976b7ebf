// A Perl-style regular expression on PCRE2 (8-bit, UTF-8 mode, JIT where available),
// compiled on first use so that an expression is only judged when it is needed.
#pragma once
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

// An expression the engine rejects, or a match the engine could not finish; what() is the
// engine's message.
class RegexError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The name with each byte that is not part of a valid UTF-8 sequence replaced by the character
// of the same value (its Latin-1 reading), so that it is one character of valid UTF-8.
std::string ReadAsUtf8(std::string_view name);

class Regex {
public:
    explicit Regex(std::string pattern);
    ~Regex();
    Regex(const Regex&) = delete;
    Regex& operator=(const Regex&) = delete;

    const std::string& Pattern() const { return pattern_; }
    // Whether the expression matches anywhere in subject (case-sensitive; ^ and $ refer to
    // the subject's ends). In a subject that is not valid UTF-8 each byte that is not part
    // of a valid sequence counts as one character (see ReadAsUtf8). Throws
    // RegexError when the expression is rejected (an empty one included) or the match fails.
    bool Matches(std::string_view subject);

private:
    struct Impl;
    void Compile();
    // The last expression compiled on this thread.
    static std::shared_ptr<Impl>& LastCompiled();

    std::string pattern_;
    // Shared with other expressions of the same text on this thread.
    std::shared_ptr<Impl> impl_;
};
