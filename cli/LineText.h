// How the command line writes a name or path on one line of its output.
#pragma once
#include <string>
#include <string_view>

// The text as it is, unless it holds a control character (bytes 0x01-0x1F and 0x7F) or
// begins with a double quote: then in double quotes, with \\ and \" for those two, \n, \t and
// \r for line feed, tab and carriage return, and \xHH for every other control character.
// Other bytes (UTF-8 or not) are written as they are.
std::string LineText(std::string_view text);
