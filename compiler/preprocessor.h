// The preprocessor: source files to one stream of tokens.
//
// It drives one lexer per open file, obeys the directive lines (#include,
// #define and #undef of parameterless macros, conditional compilation,
// #error, #pragma C+/C-), replaces macro names by their tokens and stamps each
// token with the operator mode in force, so the parser knows whether `=`
// compares or assigns.
#pragma once

#include "diagnostics.h"
#include "token.h"

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace compiler {

// Where source files come from: the disk, or a table of texts in tests.
class SourceFiles {
public:
    virtual ~SourceFiles() = default;
    // The file's bytes, or nothing when it cannot be read.
    virtual std::optional<std::string> read(const std::string& path) = 0;
    // Names of the entries of a directory (for case-insensitive matching).
    virtual std::vector<std::string> list(const std::string& directory) = 0;
    // One spelling per file, so a file is recognised when included again.
    virtual std::string canonical(const std::string& path) = 0;
};

class DiskFiles : public SourceFiles {
public:
    std::optional<std::string> read(const std::string& path) override;
    std::vector<std::string> list(const std::string& directory) override;
    std::string canonical(const std::string& path) override;
};

class MemoryFiles : public SourceFiles {
public:
    void add(const std::string& path, std::string text) { files_[path] = std::move(text); }
    std::optional<std::string> read(const std::string& path) override;
    std::vector<std::string> list(const std::string& directory) override;
    std::string canonical(const std::string& path) override;

private:
    std::map<std::string, std::string> files_;
};

struct PreprocessOptions {
    std::vector<std::string> include_dirs;
    std::vector<std::pair<std::string, std::string>> defines;  // -D NAME[=text]
    bool include_once = true;   // a second #include of the same file is skipped
    bool utf8_sources = false;  // convert sources from UTF-8 to cp1251
};

// Preprocesses `main_file` and everything it includes. The result always ends
// with one Tok::End token. Problems go to `diagnostics`.
std::vector<Token> preprocess(const std::string& main_file, const PreprocessOptions& options,
                              SourceFiles& files, Diagnostics& diagnostics);

} // namespace compiler
