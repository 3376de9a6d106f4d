#include "diagnostics.h"

namespace compiler {

Diagnostics::Diagnostics()
{
    // File 0 stands for "no file": options and built-in definitions.
    files_.push_back("<command line>");
}

std::uint32_t Diagnostics::add_file(const std::string& name)
{
    files_.push_back(name);
    return static_cast<std::uint32_t>(files_.size() - 1);
}

const std::string& Diagnostics::file_name(std::uint32_t index) const
{
    return index < files_.size() ? files_[index] : files_[0];
}

void Diagnostics::error(SourcePos pos, std::string text)
{
    ++errors_;
    if (errors_ <= kMaxKeptErrors)
        messages_.push_back({Severity::Error, pos, std::move(text)});
}

void Diagnostics::warning(SourcePos pos, std::string text)
{
    ++warnings_;
    messages_.push_back({Severity::Warning, pos, std::move(text)});
}

std::string Diagnostics::format(const Message& message) const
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
    out += message.text;
    return out;
}

std::string Diagnostics::format_all() const
{
    std::string out;
    for (const Message& m : messages_)
        out += format(m) + "\n";
    if (errors_ > kMaxKeptErrors)
        out += std::to_string(errors_ - kMaxKeptErrors) + " further errors not shown\n";
    return out;
}

} // namespace compiler
