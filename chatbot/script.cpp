// Reading bot scripts. The parser is forgiving in one way only: a faulty
// line costs its own rule, never the rest of the bot, and never the program.
#include "script.h"

#include "text.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace chatbot {

namespace {

// A script larger than this is not a script; reading stops with a problem.
constexpr std::uintmax_t kMaxScriptBytes = 4 * 1024 * 1024;
// Replies must fit the shell's reply buffer with room for its NUL.
constexpr std::size_t kMaxReplyBytes = 1023;

// The word whose appearance in a reply check_code holds to exactly one occurrence followed by a
// two-digit code.
const std::string_view kCodeWord = "СПЕЦКОД";

// Names admit '_' and '-' anywhere, unlike pattern words, which allow only inner hyphens.
bool is_name_char(char32_t c) { return is_word_char(c) || c == U'_' || c == U'-'; }

// Checks the {..} references of a reply or value.
bool check_references(std::string_view text, int max_capture, std::string& error) {
    // Walks from brace to brace. A '}' before any '{', or a '{' whose next brace is another '{',
    // is an error, so references cannot nest.
    std::size_t i = 0;
    while ((i = text.find_first_of("{}", i)) != std::string_view::npos) {
        if (text[i] == '}') {
            error = "'}' without '{'";
            return false;
        }
        std::size_t close = text.find_first_of("{}", i + 1);
        if (close == std::string_view::npos || text[close] != '}') {
            error = "'{' without '}'";
            return false;
        }
        std::string_view name = text.substr(i + 1, close - i - 1);
        if (!name.empty() && name.front() == '^') name.remove_prefix(1);
        // All digits means a capture number checked against the patterns read so far; {2} in a
        // rule whose patterns capture one part is rejected. Anything else must be a valid name.
        if (!name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            int n = std::atoi(std::string(name).c_str());
            if (n < 1 || n > max_capture) {
                error = "{" + std::string(name) + "} but the patterns capture only " + std::to_string(max_capture) +
                        " part(s)";
                return false;
            }
        } else if (!is_valid_name(name)) {
            error = "'{" + std::string(name) + "}' is not a variable name";
            return false;
        }
        i = close + 1;
    }
    return true;
}

bool check_code(std::string_view reply, std::string& error) {
    std::size_t first = reply.find(kCodeWord);
    if (first == std::string_view::npos) return true;
    std::size_t digits = first + kCodeWord.size();
    auto is_digit = [&](std::size_t k) { return k < reply.size() && reply[k] >= '0' && reply[k] <= '9'; };
    // The code word followed by 07 passes; followed by 7 or by 075 it fails.
    if (!is_digit(digits) || !is_digit(digits + 1) || is_digit(digits + 2)) {
        error = "the code word must be followed by exactly two digits";
        return false;
    }
    // The search for a second code starts after the first code's digits.
    if (reply.find(kCodeWord, digits) != std::string_view::npos) {
        error = "only one code per reply reaches the game";
        return false;
    }
    return true;
}

// Accepts "@topic", "!name", "name" meaning set, or "name sign value".
bool parse_condition(std::string_view text, Condition& cond, std::string& error) {
    text = trim(text);
    if (!text.empty() && text.front() == '@') {
        cond.op = Condition::Op::InTopic;
        cond.name = fold(trim(text.substr(1)));
        if (!is_valid_name(cond.name)) {
            error = "'" + cond.name + "' is not a topic name";
            return false;
        }
        return true;
    }
    // Only a leading '!' means unset; in "name!=value" the '!' is found by the sign search below.
    if (!text.empty() && text.front() == '!') {
        cond.op = Condition::Op::Unset;
        cond.name = fold(trim(text.substr(1)));
    } else {
        std::size_t op_at = text.find_first_of("=!<>");
        if (op_at == std::string_view::npos) {
            cond.op = Condition::Op::Set;
            cond.name = fold(text);
        } else {
            cond.name = fold(trim(text.substr(0, op_at)));
            std::string_view rest = text.substr(op_at);
            // Two-character signs come first, so "a<=3" is read as LessEqual and not as Less with
            // the value "=3".
            static const std::pair<std::string_view, Condition::Op> kOps[] = {
                {"!=", Condition::Op::NotEqual}, {"<=", Condition::Op::LessEqual},
                {">=", Condition::Op::GreaterEqual}, {"=", Condition::Op::Equal},
                {"<", Condition::Op::Less}, {">", Condition::Op::Greater}};
            bool found = false;
            for (const auto& [sign, op] : kOps) {
                if (rest.substr(0, sign.size()) == sign) {
                    cond.op = op;
                    rest.remove_prefix(sign.size());
                    found = true;
                    break;
                }
            }
            if (!found) {
                error = "unknown comparison in '" + std::string(text) + "'";
                return false;
            }
            // Folded so that Equal meets the folded stored value at run time.
            cond.value = fold(trim(rest));
            // Orderings compare numbers at run time, so their value must be a whole integer: "5"
            // and "-2" pass, while "5x" and "" fail.
            bool numeric = cond.op != Condition::Op::Equal && cond.op != Condition::Op::NotEqual;
            if (numeric) {
                char* end = nullptr;
                std::strtol(cond.value.c_str(), &end, 10);
                if (cond.value.empty() || *end != '\0') {
                    error = "'" + cond.value + "' is not a number";
                    return false;
                }
            }
        }
    }
    // Also catches a missing name, as in "=5" or a bare "!".
    if (!is_valid_name(cond.name)) {
        error = "'" + cond.name + "' is not a variable name";
        return false;
    }
    return true;
}

// Form "name value": the first blank ends the name, and the rest, trimmed, is the value.
bool parse_assignment(std::string_view text, int max_capture, Assignment& set, std::string& error) {
    text = trim(text);
    std::size_t blank = text.find_first_of(" \t");
    std::string_view name = text.substr(0, blank);
    std::string_view value = blank == std::string_view::npos ? std::string_view() : trim(text.substr(blank));
    set.name = fold(name);
    if (!is_valid_name(set.name)) {
        error = "'" + std::string(name) + "' is not a variable name";
        return false;
    }
    // A sign followed only by digits means add, as in "gold +5"; "+" alone or "+5x" is kept as
    // literal text.
    if (value.size() >= 2 && (value[0] == '+' || value[0] == '-') &&
        std::all_of(value.begin() + 1, value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        set.add = true;
        set.delta = std::strtol(std::string(value).c_str(), nullptr, 10);
        return true;
    }
    // Any other value keeps its case and is filled at run time; an empty value erases the variable
    // when the rule fires.
    set.value = std::string(value);
    return check_references(set.value, max_capture, error);
}

// Reads one file into the bot: a rule is built line by line in `rule` and committed or dropped by
// finish_rule.
struct Parser {
    BotScript& bot;
    const std::string& file;
    std::vector<ScriptProblem>& problems;
    int topic = -1;  // index into bot.topics; pointers would not survive growth
    Rule rule;
    bool in_rule = false;
    // Set by the first non-'+' line of a rule, so the next '+' starts a new rule instead of adding
    // a pattern.
    bool rule_has_body = false;
    // A rule with any faulty line is reported line by line and dropped as a whole at finish_rule.
    bool rule_bad = false;

    void problem(int line, std::string message) { problems.push_back({file, line, std::move(message)}); }

    Topic& current_topic() {
        // Lines before any "topic:" go to the unnamed topic, made on first need.
        if (topic < 0) topic = find_topic("");
        return bot.topics[topic];
    }

    // Looks the name up before appending, so a topic named in several files, or twice in one file,
    // gathers all its rules in one place.
    int find_topic(const std::string& name) {
        for (std::size_t i = 0; i < bot.topics.size(); ++i)
            if (bot.topics[i].name == name) return static_cast<int>(i);
        bot.topics.push_back(Topic{name, {}});
        return static_cast<int>(bot.topics.size() - 1);
    }

    // Largest capture count among the rule's patterns. Body lines come after all patterns of their
    // rule, so the count is final when references are checked.
    int max_capture() const {
        int n = 0;
        for (const Pattern& p : rule.patterns) n = std::max(n, p.captures);
        return n;
    }

    void finish_rule() {
        if (!in_rule) return;
        // A bad rule has been reported already; only an otherwise sound rule without a reply gets
        // this problem.
        if (!rule_bad && rule.replies.empty()) problem(rule.line, "the rule has no reply ('-' line)");
        else if (!rule_bad) {
            Topic& t = current_topic();
            rule.topic = t.name;
            // Topic name plus the rule's position in it, e.g. "shop#2" for its third rule; it
            // indexes the per-user reply counters, so inserting a rule shifts the keys of the
            // rules after it.
            rule.key = t.name + "#" + std::to_string(t.rules.size());
            t.rules.push_back(std::move(rule));
        }
        rule = Rule{};
        // Reset whether the rule was kept or dropped, so nothing leaks into the next one.
        in_rule = rule_has_body = rule_bad = false;
    }

    void line(std::string_view text, int number) {
        text = trim(text);
        // Blank lines and '#' comments are skipped first, so they neither end a rule nor count as
        // body.
        if (text.empty() || text.front() == '#') return;
        // A line that does not come back unchanged from decoding and re-encoding is refused.
        // Marking the body too makes the next '+' start a fresh rule instead of joining the bad
        // one.
        if (encode_utf8(decode_utf8(text)) != text) {
            problem(number, "the line is not UTF-8 text");
            if (in_rule) rule_bad = rule_has_body = true;
            return;
        }
        // A topic line ends the rule in progress; a bad topic name is reported and the rules after
        // it go to the unnamed topic.
        if (text.substr(0, 6) == "topic:") {
            finish_rule();
            std::string name = fold(trim(text.substr(6)));
            if (!is_valid_name(name)) {
                problem(number, "'" + name + "' is not a topic name");
                name.clear();
            }
            topic = find_topic(name);
            return;
        }
        char sign = text.front();
        std::string_view body = trim(text.substr(1));
        std::string error;
        if (sign == '+') {
            // Consecutive '+' lines collect patterns for one rule; a '+' after body lines ends
            // that rule and starts the next.
            if (rule_has_body) finish_rule();
            if (!in_rule) {
                in_rule = true;
                rule.file = file;
                rule.line = number;
            }
            Pattern pattern;
            if (compile_pattern(body, pattern, error)) rule.patterns.push_back(std::move(pattern));
            else {
                problem(number, error);
                rule_bad = true;
            }
            return;
        }
        // An unknown sign is reported without spoiling the current rule.
        if (sign != '?' && sign != '=' && sign != '-' && sign != '!') {
            problem(number, "a line must start with '#', 'topic:', '+', '?', '=', '-' or '!'");
            return;
        }
        // Body lines outside a rule are reported and ignored.
        if (!in_rule) {
            problem(number, "this line belongs to a rule, which starts with a '+' pattern line");
            return;
        }
        rule_has_body = true;
        bool ok = true;
        if (sign == '?') {
            Condition cond;
            ok = parse_condition(body, cond, error);
            if (ok) rule.conditions.push_back(std::move(cond));
        } else if (sign == '=') {
            Assignment set;
            ok = parse_assignment(body, max_capture(), set, error);
            if (ok) rule.assignments.push_back(std::move(set));
        } else if (sign == '-') {
            if (body.empty()) {
                // Silence would leave a screen-reader user with nothing at all.
                error = "empty reply";
                ok = false;
            } else if (body.size() > kMaxReplyBytes) {
                error = "the reply is longer than " + std::to_string(kMaxReplyBytes) + " bytes";
                ok = false;
            } else {
                ok = check_references(body, max_capture(), error) && check_code(body, error);
            }
            if (ok) rule.replies.emplace_back(body);
        } else {
            // A later order line replaces an earlier one; "first" is separate and combines with
            // any order.
            if (body == "random") rule.order = ReplyOrder::Random;
            else if (body == "cycle") rule.order = ReplyOrder::Cycle;
            else if (body == "stop") rule.order = ReplyOrder::Stop;
            else if (body == "first") rule.first = true;
            else {
                error = "'" + std::string(body) + "' is not random, cycle, stop or first";
                ok = false;
            }
        }
        if (!ok) {
            problem(number, error);
            rule_bad = true;
        }
    }
};

}  // namespace

// Empty is never a name, so empty variable, topic and reference names are all rejected.
bool is_valid_name(std::string_view name) {
    if (name.empty()) return false;
    std::u32string chars = decode_utf8(name);
    return std::all_of(chars.begin(), chars.end(), is_name_char);
}

void parse_script(std::string_view text, const std::string& file, BotScript& bot,
                  std::vector<ScriptProblem>& problems) {
    // A UTF-8 byte order mark at the start is dropped so that it does not spoil the first line.
    static const std::string_view kBom = "\xEF\xBB\xBF";
    if (text.substr(0, kBom.size()) == kBom) text.remove_prefix(kBom.size());
    Parser parser{bot, file, problems, -1, Rule{}, false, false, false};
    int number = 0;
    // Lines are numbered from 1. A last line without a newline is still read, and a trailing
    // newline adds no empty line.
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        ++number;
        parser.line(text.substr(0, end), number);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    // Commits the last rule, which no later line ends.
    parser.finish_rule();
}

BotScript load_bot(const std::filesystem::path& folder, std::vector<ScriptProblem>& problems) {
    namespace fs = std::filesystem;
    BotScript bot;
    // The folder's last component names the bot, which is the key bots are found by in the engine.
    bot.name = folder.filename().string();
    std::vector<fs::path> files;
    std::error_code ec;
    // Only regular files ending in ".bot" are read; other files and subfolders are ignored.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() == ".bot" && it->is_regular_file(ec)) files.push_back(it->path());
    }
    // A listing that fails partway still loads the files found before the error.
    if (ec) problems.push_back({folder.string(), 0, "cannot read the folder: " + ec.message()});
    // Sorted so that rules, and therefore their counter keys, come in the same order on every
    // system.
    std::sort(files.begin(), files.end());
    for (const fs::path& path : files) {
        // The size is checked before reading, so an oversized file is never read into memory.
        std::uintmax_t size = fs::file_size(path, ec);
        if (ec || size > kMaxScriptBytes) {
            problems.push_back({path.string(), 0, ec ? "cannot read the file" : "the file is too large for a script"});
            continue;
        }
        std::ifstream in(path, std::ios::binary);
        if (!in.is_open()) {
            problems.push_back({path.string(), 0, "cannot read the file"});
            continue;
        }
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        parse_script(text, path.string(), bot, problems);
    }
    // Reported, but the bot is still returned and kept by the engine, where it answers every line
    // with kNoRuleReply.
    if (files.empty()) problems.push_back({folder.string(), 0, "the bot has no .bot script"});
    return bot;
}

}  // namespace chatbot
