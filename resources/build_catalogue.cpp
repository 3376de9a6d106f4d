// Builds the message catalogue tadserr.msg from its readable source.
//
//   build_catalogue SOURCE.txt OUTPUT.msg
//
// Source: UTF-8 lines "NUMBER TEXT" (see tadserr.txt). Output, little-endian:
// a 2-byte message count, then per message its 2-byte number and the 4-byte
// offset of its text from the start of the file, sorted by number; then the
// texts in cp1251, each ending in a line feed.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <string>

#include "cp1251.h"

namespace {

constexpr std::size_t MAX_TEXT_BYTES = 254;  // the run-time reads a line into 255 bytes

int fail(const std::string& where, const std::string& what)
{
    std::cerr << where << ": " << what << "\n";
    return 1;
}

void put_u16(std::string& out, unsigned v)
{
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}

void put_u32(std::string& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: build_catalogue SOURCE.txt OUTPUT.msg\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in)
        return fail(argv[1], "cannot open");

    std::map<unsigned, std::string> messages;
    std::string line;
    int line_number = 0;
    while (std::getline(in, line)) {
        ++line_number;
        std::string where = std::string(argv[1]) + ":" + std::to_string(line_number);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        std::size_t digits = 0;
        while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9')
            ++digits;
        if (digits == 0 || digits > 5 || (digits < line.size() && line[digits] != ' '))
            return fail(where, "expected a message number and a blank");
        unsigned number = std::stoul(line.substr(0, digits));
        if (number > 0xFFFF)
            return fail(where, "message number above 65535");
        std::string utf8 = digits < line.size() ? line.substr(digits + 1) : std::string();
        std::string text = utf8_to_cp1251(utf8, '\x01');
        if (text.find('\x01') != std::string::npos)
            return fail(where, "text holds a character outside cp1251");
        if (text.size() > MAX_TEXT_BYTES)
            return fail(where, "text longer than " + std::to_string(MAX_TEXT_BYTES) + " bytes");
        if (!messages.emplace(number, text).second)
            return fail(where, "message " + std::to_string(number) + " defined twice");
    }

    std::string index;
    std::string texts;
    put_u16(index, static_cast<unsigned>(messages.size()));
    std::uint32_t text_start = 2 + 6 * static_cast<std::uint32_t>(messages.size());
    for (const auto& [number, text] : messages) {
        put_u16(index, number);
        put_u32(index, text_start + static_cast<std::uint32_t>(texts.size()));
        texts += text;
        texts += '\n';
    }

    std::string temporary = std::string(argv[2]) + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << index << texts;
        if (!out.flush())
            return fail(temporary, "cannot write");
    }
    if (std::rename(temporary.c_str(), argv[2]) != 0)
        return fail(argv[2], "cannot replace");
    return 0;
}
