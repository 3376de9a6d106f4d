/*
 * Decodes UTF-8 one sequence at a time, checks each code point and maps it to a cp1251 byte. It
 * stops at the first problem with an error that names the current line. Only a line feed advances
 * the line count, so the number is the line of the offending character. A text made only of blanks
 * is refused after the whole walk, using the final line count.
 */
#include "help_text.h"

#include <cstdint>
#include <cstdio>

#include "cp1251.h"

namespace {

// Leaves ok false and cp1251 empty, so a failed result never carries partial output.
HelpTextConversion failure(int line, const std::string& what)
{
    HelpTextConversion result;
    result.error = "line " + std::to_string(line) + ": " + what;
    return result;
}

// Length of the UTF-8 sequence led by `lead`, 0 when it cannot lead one.
int sequence_length(std::uint8_t lead)
{
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

}  // namespace

HelpTextConversion convert_help_text(std::string_view utf8)
{
    if (utf8.substr(0, 3) == "\xEF\xBB\xBF")
        utf8.remove_prefix(3);

    HelpTextConversion result;
    int line = 1;
    bool has_text = false;
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<std::uint8_t>(utf8[i]);
        // Leads 0xC0 and 0xC1, which only start overlong two-byte forms, and leads from 0xF5 up
        // get length 0 here. The later overlong check therefore only has to cover three- and
        // four-byte forms.
        const int length = sequence_length(lead);
        if (length == 0 || i + length > utf8.size())
            return failure(line, "malformed UTF-8");
        // The lead keeps its low 7 - length bits. For example, the two-byte lead 0xD0 masked with
        // 0x7F >> 2 = 0x1F gives 0x10, and each continuation byte then adds six bits.
        char32_t code_point = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<std::uint8_t>(utf8[i + k]);
            if ((next & 0xC0) != 0x80)
                return failure(line, "malformed UTF-8");
            code_point = (code_point << 6) | (next & 0x3F);
        }
        // Overlong forms and surrogates are not text.
        if ((length == 3 && code_point < 0x800) || (length == 4 && code_point < 0x10000) ||
            (code_point >= 0xD800 && code_point <= 0xDFFF) || code_point > 0x10FFFF)
            return failure(line, "malformed UTF-8");
        if (code_point == 0)
            return failure(line, "NUL character (the loader would cut the text there)");
        const int byte = unicode_to_cp1251(code_point);
        if (byte < 0) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(code_point));
            return failure(line, std::string("character ") + hex + " has no cp1251 form");
        }
        result.cp1251 += static_cast<char>(byte);
        // A carriage return alone does not advance the line count, so CRLF and LF sources report
        // the same line numbers.
        if (code_point == '\n')
            ++line;
        else if (code_point != ' ' && code_point != '\t' && code_point != '\r')
            has_text = true;
        i += length;
    }
    if (!has_text)
        return failure(line, "the text is empty");
    result.ok = true;
    return result;
}
