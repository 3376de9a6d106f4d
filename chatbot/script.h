// Bot scripts: a line-oriented text format of our own, UTF-8.
//
// A bot is a folder (its name is the bot's name) of files ending in ".bot",
// read in name order. Each line starts with a sign that says what it is:
//
//   # ...                a comment (so is a blank line)
//   topic: name          the rules below belong to this topic, until the next one
//   + pattern            a rule's pattern (pattern.h); several "+" lines in a
//                        row are alternatives of one rule
//   ? condition          the rule applies only when its conditions all hold:
//                        "name" (set), "!name" (not set), "name = text",
//                        "name != text", "name < 3" (also <= > >=; numbers,
//                        a variable not set counts as 0), "@topic" (the
//                        previous reply came from that topic)
//   = name value         when the rule answers, remember a variable for this
//                        user; "+1" or "-2" add to it, an empty value forgets it
//   - reply              one of the rule's replies
//   ! random|cycle|stop  how the replies are chosen: at random (never the same
//                        twice in a row), in turn round and round (the
//                        default), or in turn, the last one repeating
//   ! first              the rule is tried before every other one (for rude
//                        lines, or a bot that no longer wants to talk)
//
// Replies and values may use {1}, {2}... for the words a pattern captured and
// {name} for a variable; {^name} or {^1} puts its first letter in upper case
// (the shell lowers every line, so a name comes in lower case). A reply may carry a code for the game: "СПЕЦКОД" and
// exactly two digits.
//
// Choosing a rule: first the rules of the topic the previous reply came from,
// then all rules in the order they were written. The first rule whose
// conditions hold and one of whose patterns matches the whole line answers.
// Patterns without a required word ("*", "_ _", "[да] *") are fallbacks: they
// are tried, in the same order, only when no pattern with words fits. Rules
// marked "! first" come before all of that, in the order written.
//
// Malformed lines are reported with file and line; the rule they belong to is
// left out, everything else is kept.
#pragma once

#include "pattern.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace chatbot {

struct Condition {
    enum class Op { Set, Unset, Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual, InTopic };
    std::string name;  // a variable, or a topic for InTopic
    Op op = Op::Set;
    std::string value;  // folded
};

struct Assignment {
    std::string name;
    std::string value;  // text with {..} references, used unless `add`
    bool add = false;   // numeric step by `delta`
    long delta = 0;
};

enum class ReplyOrder { Cycle, Stop, Random };

struct Rule {
    std::vector<Pattern> patterns;
    std::vector<Condition> conditions;
    std::vector<Assignment> assignments;
    std::vector<std::string> replies;
    ReplyOrder order = ReplyOrder::Cycle;
    bool first = false;
    std::string key;    // "topic#n": names the rule in a user's saved state
    std::string topic;
    std::string file;
    int line = 0;
};

struct Topic {
    std::string name;
    std::vector<Rule> rules;
};

struct BotScript {
    std::string name;
    std::vector<Topic> topics;
};

struct ScriptProblem {
    std::string file;
    int line = 0;
    std::string message;
    std::string text() const { return file + ":" + std::to_string(line) + ": " + message; }
};

// Adds the rules of one script text to `bot`.
void parse_script(std::string_view text, const std::string& file, BotScript& bot,
                  std::vector<ScriptProblem>& problems);

// Reads every ".bot" file of a bot's folder.
BotScript load_bot(const std::filesystem::path& folder, std::vector<ScriptProblem>& problems);

// Variable names and topic names: letters, digits, '_' and '-'.
bool is_valid_name(std::string_view name);

}  // namespace chatbot
