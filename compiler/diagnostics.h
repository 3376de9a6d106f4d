// Messages of one compilation. Every pass reports through one Diagnostics
// object with a source position, so a message reads "file:line: text" whichever
// pass found the fault, and a run goes on after an error to report the next.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace compiler {

// A place in the sources: index of the file in Diagnostics::files, 1-based line.
struct SourcePos {
    std::uint32_t file = 0;
    std::uint32_t line = 0;
};

enum class Severity { Error, Warning };

struct Message {
    Severity severity;
    SourcePos pos;
    std::string text;
};

class Diagnostics {
public:
    // After this many errors the rest are counted but not kept: a broken
    // include can otherwise flood the screen with thousands of follow-ups.
    static constexpr int kMaxKeptErrors = 100;

    Diagnostics();

    std::uint32_t add_file(const std::string& name);
    const std::string& file_name(std::uint32_t index) const;
    // Every source file read, in the order first read (for dependency lists).
    std::vector<std::string> source_files() const { return {files_.begin() + 1, files_.end()}; }

    void error(SourcePos pos, std::string text);
    void warning(SourcePos pos, std::string text);

    int error_count() const { return errors_; }
    int warning_count() const { return warnings_; }
    bool has_errors() const { return errors_ > 0; }
    const std::vector<Message>& messages() const { return messages_; }

    // "file:line: text", or "file:line: warning: text"; no position when line is 0.
    // Message texts quote the sources, which are cp1251; with `utf8_text`
    // they are converted for a UTF-8 terminal (file names are left alone).
    std::string format(const Message& message, bool utf8_text = false) const;
    // Every kept message, one per line, plus a line for errors that were dropped.
    std::string format_all(bool utf8_text = false) const;

private:
    std::vector<std::string> files_;
    std::vector<Message> messages_;
    int errors_ = 0;
    int warnings_ = 0;
};

} // namespace compiler
