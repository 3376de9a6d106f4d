// Help texts are kept in the repository as readable UTF-8 and shipped in
// cp1251, the code page the shell's help loader expects. The conversion is
// strict: a character cp1251 cannot hold would otherwise reach the player as a
// stray question mark in the middle of a spoken sentence.
#pragma once

#include <string>
#include <string_view>

struct HelpTextConversion {
    bool ok = false;
    std::string cp1251;  // the converted text when ok
    std::string error;   // why it failed, with the line number, when not ok
};

// UTF-8 (an optional byte-order mark is dropped) to cp1251. Fails on an empty
// or blank text, malformed UTF-8, a NUL byte or a character outside cp1251.
HelpTextConversion convert_help_text(std::string_view utf8);
