// Filling translatable texts that take values. No translated text reaches a printf-style call:
// a catalogue must not be able to make the program read arguments it was not given.
#pragma once
#include <initializer_list>
#include <string>

// The format with its placeholders ("%s", "%d", "%u", "%zu", "%lu", "%llu") replaced, in
// order, by the given values; "%2$s" and the like (a translation that reorders the values)
// take the value of that number instead. A placeholder beyond the values becomes empty,
// values beyond the placeholders are dropped, "%%" becomes "%" and any other "%" stands as it
// is. Only the given values are ever read, whatever a catalogue puts into the format.
inline std::string FillText(const std::string& format, std::initializer_list<std::string> values)
{
    std::string out;
    out.reserve(format.size() + 32);
    auto next = values.begin();
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%' || i + 1 == format.size()) {
            out += format[i];
            continue;
        }
        if (format[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        std::size_t position = 0;
        while (j < format.size() && format[j] >= '0' && format[j] <= '9' && position < 1000)
            position = position * 10 + std::size_t(format[j++] - '0');
        const bool numbered = position > 0 && j < format.size() && format[j] == '$';
        if (numbered)
            ++j;
        else
            j = i + 1;
        while (j < format.size() && (format[j] == 'l' || format[j] == 'z'))
            ++j;
        if (j < format.size() && (format[j] == 's' || format[j] == 'd' || format[j] == 'u')) {
            if (numbered) {
                if (position <= values.size())
                    out += *(values.begin() + (position - 1));
            } else if (next != values.end()) {
                out += *next++;
            }
            i = j;
            continue;
        }
        out += '%';
    }
    return out;
}

// The format with its first placeholder replaced by value.
inline std::string FormatText(const std::string& format, const std::string& value)
{
    return FillText(format, {value});
}

// The format with its first placeholder replaced by the decimal value.
inline std::string FormatInt(const std::string& format, long long value)
{
    return FillText(format, {std::to_string(value)});
}

// The value of a hexadecimal digit (either case), or -1 for any other character: for the
// percent-encoded paths the program writes.
inline int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}
