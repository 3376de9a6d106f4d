// Helpers shared by the text tests: a scratch folder and a recording display.
#pragma once

#include "formatter.h"

#include <cstdio>
#include <unistd.h>
#include <filesystem>
#include <string>
#include <vector>

namespace text_test {

inline std::filesystem::path scratch_dir(const std::string& name)
{
    auto dir = std::filesystem::temp_directory_path()
               / ("quillon_text_" + name + "_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

inline void write_file(const std::filesystem::path& path, const std::string& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

inline std::string read_file(const std::filesystem::path& path)
{
    std::string out;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return "<missing>";
    int c;
    while ((c = std::fgetc(f)) != EOF)
        out += static_cast<char>(c);
    std::fclose(f);
    return out;
}

// Pieces handed to the display stream's display function.
inline std::vector<std::string>& recorded_pieces()
{
    static std::vector<std::string> pieces;
    return pieces;
}

inline void record_piece(OutputStream*, const char* text)
{
    recorded_pieces().push_back(text);
}

// The pieces joined with "|" between them, then cleared.
inline std::string take_pieces()
{
    std::string out;
    for (std::size_t i = 0; i < recorded_pieces().size(); ++i) {
        if (i)
            out += '|';
        out += recorded_pieces()[i];
    }
    recorded_pieces().clear();
    return out;
}

} // namespace text_test
