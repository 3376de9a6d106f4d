// Source character sets. Games are written in Windows-1251 and compiled byte
// for byte; our own sources may be kept in UTF-8 and are converted on reading.
#pragma once

#include "diagnostics.h"

#include <string>
#include <string_view>

namespace compiler {

// Converts UTF-8 text to Windows-1251. A character with no cp1251 form, or a
// malformed sequence, is reported with its line and becomes '?'. A leading
// byte-order mark is dropped.
std::string utf8_to_cp1251(std::string_view text, std::uint32_t file, Diagnostics& diagnostics);

// The Unicode code point of a cp1251 byte (0 for the one unassigned byte 0x98).
char32_t cp1251_to_unicode(unsigned char byte);

} // namespace compiler
