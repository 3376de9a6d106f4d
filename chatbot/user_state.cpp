// Reading and writing a user's state file.
#include "user_state.h"

#include "text.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace chatbot {

namespace {

// Compared after trimming, so a header ending in CR still matches.
const std::string_view kHeader = "quillon-chat-state 1";
// Counts read back are kept in a range where arithmetic on them stays sound,
// whatever the file says.
constexpr long kMaxCount = 1000000000L;

// strtol gives 0 for text without a number, so "abc" and "-5" both read as 0, and "99999999999"
// reads as kMaxCount.
long read_count(std::string_view text) {
    long value = std::strtol(std::string(text).c_str(), nullptr, 10);
    return value < 0 ? 0 : value > kMaxCount ? kMaxCount : value;
}
// Our own files stay far below this; anything larger is not ours.
constexpr std::uintmax_t kMaxStateBytes = 1024 * 1024;

// Every other byte, including each byte of a UTF-8 letter, becomes '%' and two upper-case hex
// digits: '.' gives "%2E" and '/' gives "%2F", so the only dots in a file name are those
// state_file_name adds.
void escape_name(std::string& out, std::string_view name) {
    static const char kHex[] = "0123456789ABCDEF";
    for (unsigned char c : name) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                     c == '-';
        if (plain) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
}

// Values never hold line breaks; a variable's value is one line.
std::string one_line(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c == '\n' || c == '\r') c = ' ';
    return out;
}

}  // namespace

// User "ann" and bot "Guide" give "ann.Guide.state"; an empty user is written as "%", escaped to
// "%25", so the name never starts with the separating dot.
std::string state_file_name(std::string_view user, std::string_view bot) {
    std::string name;
    escape_name(name, user.empty() ? std::string_view("%") : user);
    name += '.';
    escape_name(name, bot);
    name += ".state";
    return name;
}

UserState load_user_state(const std::filesystem::path& file) {
    UserState state;
    std::error_code ec;
    // file_size reports an error as the largest value, which the size test catches too; any
    // failure gives a fresh state.
    if (!std::filesystem::is_regular_file(file, ec) || std::filesystem::file_size(file, ec) > kMaxStateBytes || ec)
        return state;
    std::ifstream in(file, std::ios::binary);
    std::string line;
    if (!std::getline(in, line) || trim(line) != kHeader) return state;
    while (std::getline(in, line)) {
        // A break inside a line (a file edited elsewhere) reads as the blank
        // the writer would have made of it, so the state survives its next save.
        line = one_line(line);
        std::string_view rest = trim(line);
        // The first word says what the line holds; a line without a blank, such as a bare "turns",
        // is skipped.
        std::size_t blank = rest.find(' ');
        if (blank == std::string_view::npos) continue;
        std::string_view kind = rest.substr(0, blank);
        rest = rest.substr(blank + 1);
        if (kind == "topic") {
            state.topic = std::string(rest);
        } else if (kind == "turns") {
            state.turns = read_count(rest);
        } else if (kind == "var" || kind == "next") {
            // A key without a value gives an empty variable or a counter of 0; a repeated key
            // keeps its last line.
            std::size_t gap = rest.find(' ');
            std::string key(rest.substr(0, gap));
            std::string value(gap == std::string_view::npos ? std::string_view() : rest.substr(gap + 1));
            if (key.empty()) continue;
            if (kind == "var") state.variables[key] = value;
            else state.counters[key] = read_count(value);
        }
    }
    return state;
}

void clear_user_states(const std::filesystem::path& users_dir) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // The folder's own link status is checked, so a link to a folder is refused rather than
    // followed.
    if (fs::is_symlink(fs::symlink_status(users_dir, ec)) || !fs::is_directory(users_dir, ec)) return;
    auto ends_with = [](const std::string& s, std::string_view tail) {
        // Strictly longer, so a file named just ".state" stays.
        return s.size() > tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
    };
    // Reading stops at the first error on the folder itself; an error on one entry only skips that
    // entry.
    for (fs::directory_iterator it(users_dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code entry_ec;
        // The entry's own status, not its target's: a link ending in ".state" is not a directory
        // here, so the link is removed and its target kept.
        fs::file_status status = it->symlink_status(entry_ec);
        std::string name = it->path().filename().string();
        if (entry_ec || fs::is_directory(status) || !(ends_with(name, ".state") || ends_with(name, ".state.tmp")))
            continue;
        fs::remove(it->path(), entry_ec);
    }
}

bool save_user_state(const std::filesystem::path& file, const UserState& state) {
    std::error_code ec;
    // An error here is not checked on its own; a missing folder makes the open below fail and the
    // call return false.
    std::filesystem::create_directories(file.parent_path(), ec);
    std::filesystem::path temporary = file;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out << kHeader << '\n';
        if (!state.topic.empty()) out << "topic " << one_line(state.topic) << '\n';
        out << "turns " << state.turns << '\n';
        // The maps are written in key order, so the same state always gives the same file.
        for (const auto& [name, value] : state.variables) out << "var " << one_line(name) << ' ' << one_line(value) << '\n';
        for (const auto& [key, counter] : state.counters) out << "next " << one_line(key) << ' ' << counter << '\n';
        out.flush();
        if (!out) {
            out.close();
            std::filesystem::remove(temporary, ec);
            return false;
        }
    }
    // The rename puts the new file in place of any old one; when it fails, the temporary is
    // removed and the old file stays as it was.
    std::filesystem::rename(temporary, file, ec);
    if (ec) {
        std::filesystem::remove(temporary, ec);
        return false;
    }
    return true;
}

}  // namespace chatbot
