/*
 * Collects a compilation's errors and warnings and renders them as text. add_file hands out file
 * indices in order after the reserved index 0, and a message's SourcePos is resolved against that
 * table only when it is formatted. Errors past kMaxKeptErrors are counted but not stored, while
 * every warning is stored.
 */
#include "diagnostics.h"

#include "charset.h"

namespace compiler {

Diagnostics::Diagnostics()
{
    // File 0 stands for "no file": options and built-in definitions.
    files_.push_back("<command line>");
}

std::uint32_t Diagnostics::add_file(const std::string& name)
{
    files_.push_back(name);
    // The first file added gets index 1, because the constructor already filled index 0.
    return static_cast<std::uint32_t>(files_.size() - 1);
}

const std::string& Diagnostics::file_name(std::uint32_t index) const
{
    // An index that was never handed out falls back to the command-line entry instead of failing.
    return index < files_.size() ? files_[index] : files_[0];
}

void Diagnostics::error(SourcePos pos, std::string text)
{
    ++errors_;
    // With the cap at 100, the 101st error still raises error_count but leaves no message.
    if (errors_ <= kMaxKeptErrors)
        messages_.push_back({Severity::Error, pos, std::move(text)});
}

void Diagnostics::warning(SourcePos pos, std::string text)
{
    ++warnings_;
    messages_.push_back({Severity::Warning, pos, std::move(text)});
}

namespace {

std::string cp1251_text_to_utf8(const std::string& text)
{
    std::string out;
    for (unsigned char c : text) {
        char32_t cp = cp1251_to_unicode(c);
        // A zero result for a nonzero byte is taken as unmapped and shown as U+FFFD.
        if (cp == 0 && c != 0)
            cp = 0xFFFD;
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

} // namespace

std::string Diagnostics::format(const Message& message, bool utf8_text) const
{
    std::string out;
    if (message.pos.line > 0 || message.pos.file > 0) {
        out += file_name(message.pos.file);
        if (message.pos.line > 0)
            out += ":" + std::to_string(message.pos.line);
        out += ": ";
    }
    if (message.severity == Severity::Warning)
        out += "warning: ";
    out += utf8_text ? cp1251_text_to_utf8(message.text) : message.text;
    return out;
}

std::string Diagnostics::format_all(bool utf8_text) const
{
    std::string out;
    for (const Message& m : messages_)
        out += format(m, utf8_text) + "\n";
    if (errors_ > kMaxKeptErrors)
        out += std::to_string(errors_ - kMaxKeptErrors) + " further errors not shown\n";
    return out;
}

} // namespace compiler
