// Helpers shared by the foundation tests: temporary folders and hand-made
// message catalogues.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

// A fresh folder under the system's temporary folder, removed afterwards.
class TempDir {
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "quillon-test-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

inline void write_file(const std::string& path, const std::string& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

inline std::string read_file(const std::string& path)
{
    std::string bytes;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            bytes.append(buffer, n);
        std::fclose(f);
    }
    return bytes;
}

// Catalogue bytes: the index as given (numbers in that order), texts after it,
// each followed by `line_end`.
inline std::string catalogue_bytes(const std::vector<std::pair<unsigned, std::string>>& messages,
                                   const std::string& line_end = "\n")
{
    std::string index;
    std::string texts;
    auto u16 = [](std::string& out, unsigned v) {
        out += static_cast<char>(v & 0xFF);
        out += static_cast<char>(v >> 8);
    };
    u16(index, static_cast<unsigned>(messages.size()));
    std::uint32_t start = 2 + 6 * static_cast<std::uint32_t>(messages.size());
    for (const auto& [number, text] : messages) {
        u16(index, number);
        std::uint32_t offset = start + static_cast<std::uint32_t>(texts.size());
        for (int i = 0; i < 4; ++i)
            index += static_cast<char>((offset >> (8 * i)) & 0xFF);
        texts += text + line_end;
    }
    return index + texts;
}
