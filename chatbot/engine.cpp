// One turn of conversation: find the rule, remember what it says to
// remember, pick its reply and fill it in.
#include "engine.h"

#include "text.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace chatbot {

const char* const kNoBotReply = "Собеседник молчит. Чтобы вернуться к игре, напишите: закончить диалог.";
const char* const kNoRuleReply = "Собеседник вас не понял. Чтобы вернуться к игре, напишите: закончить диалог.";

namespace {

// The shell never sends more than its buffer holds; neither do we read more.
constexpr std::size_t kMaxInputBytes = 1023;

// Text without leading digits reads as 0, so an unset variable or a value such as "abc" compares
// as zero.
long as_number(const std::string& text) { return std::strtol(text.c_str(), nullptr, 10); }

// An empty stored value counts as unset, so "!name" holds for it. The stored value is folded
// before Equal and NotEqual so that it meets the condition's value, which the loader folded.
bool holds(const Condition& cond, const UserState& state) {
    if (cond.op == Condition::Op::InTopic) return state.topic == cond.name;
    auto found = state.variables.find(cond.name);
    bool set = found != state.variables.end() && !found->second.empty();
    std::string value = set ? fold(found->second) : std::string();
    switch (cond.op) {
    case Condition::Op::Set: return set;
    case Condition::Op::Unset: return !set;
    case Condition::Op::Equal: return value == cond.value;
    case Condition::Op::NotEqual: return value != cond.value;
    case Condition::Op::Less: return as_number(value) < as_number(cond.value);
    case Condition::Op::LessEqual: return as_number(value) <= as_number(cond.value);
    case Condition::Op::Greater: return as_number(value) > as_number(cond.value);
    case Condition::Op::GreaterEqual: return as_number(value) >= as_number(cond.value);
    case Condition::Op::InTopic: break;
    }
    return false;
}

// Fills in {1}.. and {name}; the loader has checked every brace.
std::string fill(std::string_view text, const std::vector<std::string>& captures, const UserState& state) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t open = text.find('{', i);
        std::size_t close = open == std::string_view::npos ? open : text.find('}', open);
        // A '{' with no '}' after it stops the filling: the rest of the text is copied as it
        // stands.
        if (close == std::string_view::npos) {
            out.append(text.substr(i));
            break;
        }
        out.append(text.substr(i, open - i));
        // The name is folded as variable names are when stored; a leading '^' asks for the value
        // with its first letter raised.
        std::string name = fold(text.substr(open + 1, close - open - 1));
        bool capital = !name.empty() && name[0] == '^';
        if (capital) name.erase(0, 1);
        std::string value;
        if (!name.empty() && name[0] >= '0' && name[0] <= '9') {
            std::size_t n = std::strtoul(name.c_str(), nullptr, 10);
            // A capture number outside 1..captures gives an empty value, as an unknown variable
            // does; {3} with two captures adds nothing.
            if (n >= 1 && n <= captures.size()) value = captures[n - 1];
        } else if (auto found = state.variables.find(name); found != state.variables.end()) {
            value = found->second;
        }
        out += capital ? upper_first(value) : value;
        i = close + 1;
    }
    return out;
}

}  // namespace

// Seeded once per engine from the system source, so Random replies differ between runs.
ChatEngine::ChatEngine() : random_(std::random_device{}()) {}

bool ChatEngine::load(const std::filesystem::path& scripts_dir, std::vector<ScriptProblem>& problems) {
    namespace fs = std::filesystem;
    // The old bots are dropped first, so a missing folder leaves the engine with no bots at all.
    bots_.clear();
    std::error_code ec;
    if (!fs::is_directory(scripts_dir, ec)) return false;
    std::vector<fs::path> folders;
    for (fs::directory_iterator it(scripts_dir, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_directory(ec)) folders.push_back(it->path());
    // Sorted so that bots load, and their problems are reported, in the same order on every
    // system.
    std::sort(folders.begin(), folders.end());
    // A folder with no usable script still becomes a bot without topics, which answers every line
    // with kNoRuleReply.
    for (const fs::path& folder : folders) add_bot(load_bot(folder, problems));
    return true;
}

void ChatEngine::add_bot(BotScript bot) {
    std::string name = bot.name;
    // A later bot with the same name replaces the earlier one.
    bots_[name] = std::move(bot);
}

const BotScript* ChatEngine::find_bot(std::string_view name) const {
    auto found = bots_.find(name);
    return found == bots_.end() ? nullptr : &found->second;
}

std::string ChatEngine::turn(std::string_view user, std::string_view bot_name, std::string_view input) {
    const BotScript* bot = find_bot(bot_name);
    if (!bot) return kNoBotReply;
    // State lives in one file per user and bot pair and is read afresh each turn, so no user
    // memory is kept between turns.
    std::filesystem::path file = users_dir_ / state_file_name(user, bot_name);
    UserState state = load_user_state(file);
    std::string reply = respond(*bot, state, input);
    // A state that cannot be written costs the bot its memory, not the turn.
    save_user_state(file, state);
    return reply;
}

std::string ChatEngine::respond(const BotScript& bot, UserState& state, std::string_view input) {
    // The input is cut before it is split, so an overlong line loses its last words instead of
    // failing.
    std::vector<std::string> words = split_words(cut_utf8(input, kMaxInputBytes));
    // The turn count stops at the largest long instead of wrapping.
    if (state.turns < std::numeric_limits<long>::max()) ++state.turns;

    // Rules marked "first" come first; then rules with words before rules
    // that take any line, so that a catch-all in the current topic does not
    // shadow the other topics.
    const Rule* chosen = nullptr;
    std::vector<std::string> captures;
    // Conditions are checked before patterns, and the first matching pattern picks the rule. With
    // any_pattern every pattern may match; otherwise only patterns whose wordless flag equals the
    // pass's flag.
    auto try_rule = [&](const Rule& rule, bool any_pattern, bool wordless) {
        for (const Condition& cond : rule.conditions)
            if (!holds(cond, state)) return false;
        for (const Pattern& pattern : rule.patterns) {
            if ((any_pattern || pattern.wordless == wordless) && match_pattern(pattern, words, captures)) {
                chosen = &rule;
                return true;
            }
        }
        return false;
    };
    auto try_topic = [&](const Topic& topic, bool wordless) {
        for (const Rule& rule : topic.rules)
            if (!rule.first && try_rule(rule, false, wordless)) return;
    };
    // First pass: "first" rules of every topic, in script order, whatever the current topic is.
    for (const Topic& topic : bot.topics)
        for (const Rule& rule : topic.rules)
            if (!chosen && rule.first) try_rule(rule, true, false);
    // Then two passes, worded patterns before wordless ones. Each pass tries the current topic
    // before all topics in order, so a wordless catch-all never beats a worded rule of another
    // topic.
    for (bool wordless : {false, true}) {
        for (const Topic& topic : bot.topics)
            if (!chosen && topic.name == state.topic && !topic.name.empty()) try_topic(topic, wordless);
        for (std::size_t t = 0; !chosen && t < bot.topics.size(); ++t) try_topic(bot.topics[t], wordless);
    }
    if (!chosen) return kNoRuleReply;

    // captures still hold the chosen pattern's words, because the search stops at the first match.
    // Cutting them here bounds both stored values and the reply.
    for (std::string& capture : captures) capture = std::string(cut_utf8(capture, kMaxValueBytes));
    // Assignments run in order, and each filled value sees the variables set by the ones before
    // it.
    for (const Assignment& set : chosen->assignments) {
        std::string& value = state.variables[set.name];
        if (set.add) {
            // A sum past the range stops at its end.
            const long current = as_number(value);
            long sum = 0;
            if (set.delta > 0 && current > std::numeric_limits<long>::max() - set.delta)
                sum = std::numeric_limits<long>::max();
            else if (set.delta < 0 && current < std::numeric_limits<long>::min() - set.delta)
                sum = std::numeric_limits<long>::min();
            else
                sum = current + set.delta;
            value = std::to_string(sum);
        } else {
            // The value keeps its case; only names are folded.
            value = std::string(cut_utf8(fill(set.value, captures, state), kMaxValueBytes));
        }
        // An assignment that leaves the value empty removes the variable, which holds() then
        // treats as unset.
        if (value.empty()) state.variables.erase(set.name);
    }

    // The counter says where the rule's replies go on; the script may have
    // changed since it was stored, so it is only trusted within bounds.
    long& counter = state.counters[chosen->key];
    if (counter < 0) counter = 0;
    long count = static_cast<long>(chosen->replies.size());
    long index = 0;
    switch (chosen->order) {
    case ReplyOrder::Cycle:
        // Cycle: a counter of 4 with 3 replies gives index 1, and the counter becomes 2.
        index = counter % count;
        break;
    case ReplyOrder::Stop:
        // Stop: stays on the last reply once it is reached; a counter of 5 with 3 replies gives
        // index 2.
        index = std::min(counter, count - 1);
        break;
    case ReplyOrder::Random:
        // `counter` holds the last reply plus one; the next is any other.
        if (count > 1) {
            long last = counter - 1;
            bool had_last = last >= 0 && last < count;
            // Draws among count - 1 slots and steps over the last reply. A counter of 2 with 4
            // replies means last 1, so a draw of 0, 1 or 2 becomes 0, 2 or 3. With a single reply
            // the index stays 0.
            index = std::uniform_int_distribution<long>(0, had_last ? count - 2 : count - 1)(random_);
            if (had_last && index >= last) ++index;
        }
        break;
    }
    counter = index + 1;
    // The topic follows the chosen rule, so a rule of the unnamed topic leaves any named topic.
    state.topic = chosen->topic;
    // Filled after the assignments, so the reply can quote variables set in this same turn.
    return fill(chosen->replies[index], captures, state);
}

}  // namespace chatbot
