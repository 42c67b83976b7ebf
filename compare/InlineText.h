// A short text kept inside its owner (up to 23 bytes, longer ones on the heap): the date
// texts of the entries fit, and a level of many entries then needs no allocation for them.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

class InlineText {
public:
    InlineText() { raw_[kLenAt] = 0; }
    InlineText(const InlineText& other) : InlineText() { Assign(other.View()); }
    InlineText& operator=(const InlineText& other)
    {
        if (this != &other)
            Assign(other.View());
        return *this;
    }
    InlineText(InlineText&& other) noexcept
    {
        std::memcpy(raw_, other.raw_, sizeof raw_);
        other.raw_[kLenAt] = 0;
    }
    InlineText& operator=(InlineText&& other) noexcept
    {
        if (this != &other) {
            Release();
            std::memcpy(raw_, other.raw_, sizeof raw_);
            other.raw_[kLenAt] = 0;
        }
        return *this;
    }
    ~InlineText() { Release(); }

    std::string_view View() const
    {
        if (IsLong())
            return *Big();
        return std::string_view(reinterpret_cast<const char*>(raw_), raw_[kLenAt]);
    }
    void Assign(std::string_view text)
    {
        if (text.size() <= kCapacity) {
            Release();
            std::memcpy(raw_, text.data(), text.size());
            raw_[kLenAt] = static_cast<unsigned char>(text.size());
        } else if (IsLong()) {
            Big()->assign(text);
        } else {
            std::string* big = new std::string(text);
            std::memcpy(raw_, &big, sizeof big);
            raw_[kLenAt] = kLong;
        }
    }

private:
    static constexpr std::size_t kCapacity = 23;
    static constexpr std::size_t kLenAt = 23;
    static constexpr unsigned char kLong = 0xFF;

    bool IsLong() const { return raw_[kLenAt] == kLong; }
    std::string* Big() const
    {
        std::string* big;
        std::memcpy(&big, raw_, sizeof big);
        return big;
    }
    void Release()
    {
        if (IsLong())
            delete Big();
        raw_[kLenAt] = 0;
    }

    // The text, or a pointer to a longer one, and the length (kLong for the pointer) last.
    alignas(std::string*) unsigned char raw_[24];
};
