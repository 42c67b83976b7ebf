// UTF-8 validity as XML and PCRE2 judge it (RFC 3629: no overlong forms, no surrogates,
// nothing beyond U+10FFFF).
#pragma once
#include <cstddef>
#include <string_view>

// The length of the valid UTF-8 sequence at s[i], 0 when the byte there starts none
// (stray continuation byte, overlong form, surrogate, beyond U+10FFFF, cut short).
std::size_t Utf8SequenceLength(std::string_view s, std::size_t i);

bool IsValidUtf8(std::string_view s);
