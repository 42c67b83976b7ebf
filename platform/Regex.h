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

class Regex {
public:
    explicit Regex(std::string pattern);
    ~Regex();
    Regex(const Regex&) = delete;
    Regex& operator=(const Regex&) = delete;

    const std::string& Pattern() const { return pattern_; }
    // Whether the expression matches anywhere in subject (case-sensitive; ^ and $ refer to
    // the subject's ends). Subjects that are not valid UTF-8 are matched too. Throws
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
