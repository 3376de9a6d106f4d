// Reading and tokenizing command lines, word types, unknown words and
// "oops", parser messages and the tokenizer's built-in operations.
#include <gtest/gtest.h>

#include <cstring>

#include "formatter.h"
#include "parser_internal.h"
#include "parser_world.h"

namespace {

// "mr." has its period as part of the noun. The verb 'pick up' has two words. compoundWord joins
// "in" "to" into "into". The cup's noun is lower-case Cyrillic.
const char* const WORDS = R"(
lamp: thing
    sdesc = "lamp" noun = 'lamp' 'lantern' adjective = 'brass' plural = 'lamps' 'lanterns'
    location = room
;
doctor: thing sdesc = "doctor" noun = 'mr.' 'doctor' location = room ;
pickVerb: object verb = 'pick up' 'drop' sdesc = "pick up" ;
inPrep: object preposition = 'in' 'into' sdesc = "in" ;
theArticle: object article = 'the' 'a' ;
cup: thing sdesc = "cup" noun = 'чашка' location = room ;
compoundWord 'in' 'to' 'into';
)";

struct Tokenizer : ::testing::Test {
    ParserWorld w;
    void SetUp() override { ASSERT_TRUE(w.build(WORDS)); }
};

TEST_F(Tokenizer, splits_lines_into_words_codes_numbers_and_punctuation)
{
    // Special words come out as single-letter codes: "it" I, "all" and "everything" A, "but" X,
    // "and" ",", "them" T. "!", "?" and ";" become ".", and ":" and "," become ",". ASCII is
    // lowered but Cyrillic capitals stay as typed.
    struct Case {
        const char* line;
        std::vector<std::string> tokens;
    } cases[] = {
        {"take lamp. drop it", {"take", "lamp", ".", "drop", "I"}},
        {"Ask Mr. Doctor", {"ask", "mr.", "doctor"}},
        {"TAKE ALL BUT the lamp AND everything", {"take", "A", "X", "the", "lamp", ",", "A"}},
        {"a!b?c;d:e,f", {"a", ".", "b", ".", "c", ".", "d", ",", "e", ",", "f"}},
        {"get 3rd-coin 12", {"get", "3rd-coin", "12"}},
        {"put coin in to box", {"put", "coin", "into", "box"}},
        {"one of them, ones", {"one", "of", "T", ",", "ones"}},
        {"don't -x", {"don't", "-x"}},
        {"взять ЧАШКУ", {cp("взять"), cp("ЧАШКУ")}},
        {"   ", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(words(w.tokens(c.line)), c.tokens);
    }
    // With one_ones set, "one" becomes N and "ones" becomes P.
    EXPECT_EQ(words(w.tokens("one of them, ones", true)), (std::vector<std::string>{"N", "of", "T", ",", "P"}));
}

TEST_F(Tokenizer, quoted_strings_carry_their_length_and_double_backslashes)
{
    // The last quote is never closed, so its text runs to the end of the line.
    TokenList list = w.tokens(R"(say "hello" 'a\b' "open)");
    ASSERT_EQ(list.count, 4);
    const char* hello = list.tokens[1];
    ASSERT_TRUE(voc_is_quoted(hello));
    // A quoted token's stored length counts its own two bytes: "hello" gives 5 + 2 = 7.
    EXPECT_EQ(read_u16le(reinterpret_cast<const std::uint8_t*>(hello + 1)), 7);
    EXPECT_EQ(std::string(voc_quoted_text(hello), voc_quoted_length(hello)), "hello");
    // Each backslash inside a quoted string is doubled: a\b becomes a\\b.
    EXPECT_EQ(std::string(voc_quoted_text(list.tokens[2]), voc_quoted_length(list.tokens[2])), "a\\\\b");
    EXPECT_EQ(std::string(voc_quoted_text(list.tokens[3]), voc_quoted_length(list.tokens[3])), "open");
    EXPECT_EQ(list.types[1], WT_SPECIAL);
}

TEST_F(Tokenizer, unknown_punctuation_is_reported_and_the_line_refused)
{
    // tokens reports the bad character, and the refused line leaves count at 0.
    TokenList list = w.tokens("take # lamp");
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(w.take_output(), "I don't understand the punctuation \"#\".");
    char buffer[64];
    char* tokens[8];
    // The same refusal with reporting off returns -1 and prints nothing.
    EXPECT_EQ(voc_tokenize(&w.voc, "take # lamp", buffer, sizeof buffer, tokens, 7, true, false, false), -1);
    EXPECT_EQ(w.take_output(), "");
}

TEST_F(Tokenizer, small_buffers_refuse_a_line_instead_of_overflowing)
{
    char buffer[16];
    char* tokens[4];
    // There are 3 token slots and 16 buffer bytes. Five words overflow the slots; 26 letters, or
    // 16 letters in quotes, overflow the buffer.
    EXPECT_EQ(voc_tokenize(&w.voc, "a b c d e", buffer, sizeof buffer, tokens, 3, true, false, true), -1);
    EXPECT_EQ(voc_tokenize(&w.voc, "abcdefghijklmnopqrstuvwxyz", buffer, sizeof buffer, tokens, 3, true, false, true),
              -1);
    EXPECT_EQ(voc_tokenize(&w.voc, "\"abcdefghijklmnop\"", buffer, sizeof buffer, tokens, 3, true, false, true), -1);
    // Three words fit exactly, and the slot after the last token is set to null.
    EXPECT_EQ(voc_tokenize(&w.voc, "a b c", buffer, sizeof buffer, tokens, 3, true, false, true), 3);
    EXPECT_EQ(tokens[3], nullptr);
}

TEST_F(Tokenizer, a_line_of_a_thousand_tokens_fits_and_a_huge_one_exhausts_the_scratch_area)
{
    std::string line;
    for (int i = 0; i < 1000; ++i)
        line += i % 2 ? "lamp," : "\"q\\\"";
    TokenList list;
    ASSERT_EQ(w.attempt([&] { voc_tokenize_line(&w.voc, line.c_str(), &list, true, false, true); }), 0);
    // The line alternates a quoted piece with "lamp," 500 times each, so it yields at least 1000
    // tokens.
    EXPECT_GE(list.count, 1000);

    // Alternating "x" and blanks gives 20000 one-letter words. Filling the scratch area raises an
    // error rather than returning -1.
    std::string huge(40000, 'x');
    for (std::size_t i = 1; i < huge.size(); i += 2)
        huge[i] = ' ';
    // The scratch area is cleared so the first line's tokens don't count toward the limit.
    voc_scratch_reset(&w.voc);
    EXPECT_EQ(w.attempt([&] { voc_tokenize_line(&w.voc, huge.c_str(), &list, true, false, true); }),
              ERR_SCRATCH_FULL);
}

TEST_F(Tokenizer, word_types_follow_the_dictionary_with_truncation_and_plurals)
{
    // of_special decides whether "of" counts as a special word.
    auto types = [&](const std::string& word, bool of_special = false) {
        std::string text = cp(word);
        return voc_word_types(&w.voc, text.c_str(), text.size(), of_special);
    };
    EXPECT_EQ(types("lamp"), WT_NOUN);
    EXPECT_EQ(types("brass"), WT_ADJECTIVE);
    EXPECT_EQ(types("lamps"), WT_PLURAL | WT_NOUN);
    EXPECT_EQ(types("lanter"), WT_NOUN);        // six letters stand for "lantern"
    EXPECT_EQ(types("lante"), 0);               // five do not
    EXPECT_EQ(types("lanter"), WT_NOUN);        // the plural "lanterns" adds nothing when truncated
    EXPECT_EQ(types("pick"), WT_VERB);          // first word of "pick up"
    EXPECT_EQ(types("in"), WT_PREP);
    EXPECT_EQ(types("the"), WT_ARTICLE);
    EXPECT_EQ(types("чашка"), WT_NOUN);
    EXPECT_EQ(types("ЧАШКА"), 0);               // capital Cyrillic is another word
    EXPECT_EQ(types("of"), 0);
    EXPECT_EQ(types("of", true), WT_SPECIAL);
    // Numbers and the single capital codes are special words.
    EXPECT_EQ(types("12"), WT_SPECIAL);
    EXPECT_EQ(types("A"), WT_SPECIAL);
}

TEST_F(Tokenizer, unknown_words_are_counted_first_and_reported_on_the_second_pass)
{
    TokenList list = w.tokens("take the blorb");
    char line[VOC_LINE_SIZE] = "take the blorb";
    // The first pass only marks and counts unknown words; it prints nothing and reads nothing.
    ASSERT_EQ(voc_check_words(&w.voc, &list, line), 0);
    EXPECT_EQ(list.types[2], WT_UNKNOWN);
    EXPECT_EQ(w.voc.unknown_left, 1);
    EXPECT_EQ(w.voc.unknown_total, 1);

    // Second pass: the word is reported and "oops" replaces only that word.
    w.replies({"oops brass lamp."});
    int result = -1;
    ASSERT_EQ(w.attempt([&] { result = voc_check_words(&w.voc, &list, line); }), 0);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(w.take_output().find("I don't know the word \"blorb\"."), 0u);
    // The two correcting words replace "blorb", and the trailing full stop is not kept.
    EXPECT_EQ(words(list), (std::vector<std::string>{"take", "the", "brass", "lamp"}));
    EXPECT_EQ(list.types[3], WT_NOUN);
    EXPECT_EQ(w.voc.unknown_left, 0);
}

TEST_F(Tokenizer, a_reply_to_an_unknown_word_that_is_a_command_replaces_the_line)
{
    TokenList list = w.tokens("take blorb \"a\\b\"");
    char line[VOC_LINE_SIZE] = "";
    voc_check_words(&w.voc, &list, line);
    // A reply that is not "oops" is taken as a new command. It is lower-cased into line, the call
    // returns 1, and redo is set.
    w.replies({"Drop Lamp"});
    int result = -1;
    ASSERT_EQ(w.attempt([&] { result = voc_check_words(&w.voc, &list, line); }), 0);
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(w.voc.redo);
    EXPECT_STREQ(line, "drop lamp");

    // "o" corrects too, and a quoted string survives the rebuilt line as typed.
    w.voc.redo = false;
    // The line is tokenized again, because the earlier check may have changed the list.
    list = w.tokens("take blorb \"a\\b\"");
    voc_check_words(&w.voc, &list, line);
    w.replies({"o lamp"});
    ASSERT_EQ(w.attempt([&] { result = voc_check_words(&w.voc, &list, line); }), 0);
    EXPECT_EQ(result, 0);
    // The quoted string keeps its doubled backslash in the rebuilt list.
    EXPECT_EQ(words(list), (std::vector<std::string>{"take", "lamp", "\"a\\\\b\""}));
}

TEST_F(Tokenizer, the_parser_trace_shows_each_words_types)
{
    TokenList list = w.tokens("take brass blorb");
    char line[VOC_LINE_SIZE] = "";
    // Tracing is switched on only around this call, so other tests print no trace.
    w.voc.parser_flags |= VOC_FLAG_TRACE;
    voc_check_words(&w.voc, &list, line);
    w.voc.parser_flags &= ~VOC_FLAG_TRACE;
    // The formatter puts two blanks after a full stop.
    EXPECT_EQ(w.take_output(), ".  Checking words:\n...  take (verb)\n...  brass (adj)\n...  blorb (unknown)");
}

TEST_F(Tokenizer, end_of_input_while_asking_quits)
{
    TokenList list = w.tokens("take blorb");
    char line[VOC_LINE_SIZE] = "";
    voc_check_words(&w.voc, &list, line);
    // No replies are queued, so the front end closes input when the question reads a line, and
    // that raises a quit.
    EXPECT_EQ(w.attempt([&] { voc_check_words(&w.voc, &list, line); }), ERR_SIGNAL_QUIT);
}

TEST_F(Tokenizer, messages_are_dropped_while_unknown_words_are_pending_but_info_is_not)
{
    w.voc.unknown_left = 1;
    voc_message(&w.voc, 9, nullptr, "lamp");
    voc_info(&w.voc, 104, nullptr);
    w.voc.unknown_left = 0;
    voc_message(&w.voc, 30, nullptr, 3);
    // Message 9 is dropped while an unknown word is pending, but the info call still prints its
    // "?".
    EXPECT_EQ(w.take_output(), "?I only see 3 of those.");
}

TEST_F(Tokenizer, builtin_operations_tokenize_type_and_look_up_words)
{
    RunContext* run = &w.run;
    std::string line = "Take brass \"Lamp\" ,";
    ASSERT_EQ(w.attempt([&] {
        push_text(run, line.data(), line.size());
        voc_builtin_tokenize(&w.voc);
    }), 0);
    ASSERT_EQ(top_type(run), TYPE_LIST);
    // The token list is read in place rather than popped, because the token-types operation uses
    // it next.
    StackEntry tokens = run->stack_top[-1];
    std::vector<std::string> texts;
    const std::uint8_t* end = tokens.bytes + read_u16le(tokens.bytes);
    // Each element is a type byte and a two-byte length that counts itself, then the text. The
    // step is 1 + length and the text length is length - 2. The quoted word keeps its quotes and
    // its capital.
    for (const std::uint8_t* p = tokens.bytes + 2; p < end; p += 1 + read_u16le(p + 1))
        texts.emplace_back(reinterpret_cast<const char*>(p + 3), read_u16le(p + 1) - 2u);
    EXPECT_EQ(texts, (std::vector<std::string>{"take", "brass", "\"Lamp\"", ","}));

    // Each element of the type list is five bytes: a type byte, then a 32-bit mask.
    ASSERT_EQ(w.attempt([&] { voc_builtin_token_types(&w.voc); }), 0);
    StackEntry types = pop_value(run);
    ASSERT_EQ(types.type, TYPE_LIST);
    std::vector<int> masks;
    end = types.bytes + read_u16le(types.bytes);
    for (const std::uint8_t* p = types.bytes + 2; p < end; p += 5)
        masks.push_back(read_i32le(p + 1));
    EXPECT_EQ(masks, (std::vector<int>{WT_VERB, WT_ADJECTIVE, WT_SPECIAL, WT_SPECIAL}));

    // Lookup: "brass lamp" as adjective and noun finds the lamp; a verb pair.
    auto lookup = [&](std::vector<std::string> list_words, std::vector<int> list_types) {
        std::int32_t t[8];
        for (std::size_t i = 0; i < list_types.size(); ++i)
            t[i] = list_types[i];
        voc_push_numbers(&w.voc, t, list_types.size());
        const char* texts2[8];
        std::size_t lengths[8];
        for (std::size_t i = 0; i < list_words.size(); ++i) {
            texts2[i] = list_words[i].c_str();
            lengths[i] = list_words[i].size();
        }
        voc_push_strings(&w.voc, texts2, lengths, list_words.size());
        voc_builtin_dict_lookup(&w.voc);
        StackEntry found = pop_value(run);
        std::vector<std::uint16_t> objects;
        const std::uint8_t* e = found.bytes + read_u16le(found.bytes);
        for (const std::uint8_t* p = found.bytes + 2; p < e; p += 3)
            objects.push_back(read_u16le(p + 1));
        return objects;
    };
    EXPECT_EQ(lookup({"brass", "lamp"}, {WT_ADJECTIVE, WT_NOUN}), std::vector<std::uint16_t>{w["lamp"]});
    // The two-word verb is found even with two blanks between its words.
    EXPECT_EQ(lookup({"pick  up"}, {WT_VERB}), std::vector<std::uint16_t>{w["pickVerb"]});
    // An adjective and a noun that belong to different objects find nothing, and so does type 0.
    EXPECT_EQ(lookup({"brass", "cup"}, {WT_ADJECTIVE, WT_NOUN}), std::vector<std::uint16_t>{});
    EXPECT_EQ(lookup({"lamp"}, {0}), std::vector<std::uint16_t>{});
}

// parseErrorParam gives a format for message 9 only. preparseExt refuses "skip", turns "swap" into
// "lamp" and passes other lines unchanged.
const char* const HOOKS = R"(
commandPrompt: function(type) { "[prompt]"; }
parseErrorParam: function(num, str, ...) {
    if (num = 9) return 'No %s, %s, %d here.';
    return nil;
}
preparseExt: function(actor, verb, str, type) {
    if (str = 'skip') return nil;
    if (str = 'swap') return 'lamp';
    return true;
}
)";

TEST(ParserHooks, game_hooks_shape_prompts_lines_and_messages)
{
    ParserWorld w;
    ASSERT_TRUE(w.build(HOOKS));
    // A hook's format with more conversions than parameters prints nothing
    // for the missing ones.
    voc_message(&w.voc, 9, nullptr, "lamp");
    // "lamp" fills the first %s; the second %s and the %d get nothing.
    EXPECT_EQ(w.take_output(), "No lamp, , here.");

    char buffer[VOC_LINE_SIZE];
    int result = -1;
    w.replies({"skip", "swap", "keep"});
    auto read = [&](int type) {
        return w.attempt([&] { result = voc_read_line(&w.voc, OBJ_NONE, OBJ_NONE, buffer, sizeof buffer, type); });
    };
    // preparseExt refuses "skip", so the read returns 1.
    ASSERT_EQ(read(READ_WHICH), 0);
    EXPECT_EQ(result, 1);
    // "swap" comes back as "lamp".
    ASSERT_EQ(read(READ_WHICH), 0);
    EXPECT_EQ(result, 0);
    EXPECT_STREQ(buffer, "lamp");
    // Commands never go through preparseExt.
    ASSERT_EQ(read(READ_COMMAND), 0);
    EXPECT_EQ(result, 0);
    EXPECT_STREQ(buffer, "keep");
    // The queued replies are used up, so the next read quits.
    EXPECT_EQ(read(READ_COMMAND), ERR_SIGNAL_QUIT);
}

TEST(ParserHooks, abend_ends_the_interpreter_at_once)
{
    ParserWorld w;
    ASSERT_TRUE(w.build(""));
    w.replies({"$$ABEND"});
    char buffer[VOC_LINE_SIZE];
    // "$$ABEND" throws InterpreterExit straight out of the call, so there is no error frame here.
    EXPECT_THROW(voc_read_line(&w.voc, OBJ_NONE, OBJ_NONE, buffer, sizeof buffer, READ_COMMAND), InterpreterExit);
}

} // namespace
