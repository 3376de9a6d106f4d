// Hand-assembled code: errors of the instructions, and bad bytecode from a
// damaged game file, which must end in a run-time error and never read or
// write outside the code, the stack or the frame.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "interpreter_internal.h"
#include "test_game.h"
#include "vm_harness.h"

namespace {

using testgame::GameBuilder;
using testgame::Value;

// The assembled code names these numbers directly: fn#100 and fn#101 are the two functions, #200
// and #201 the two objects and property 100 is p.
constexpr std::uint16_t TEST_FN = 100;
constexpr std::uint16_t HELPER_FN = 101;
constexpr std::uint16_t OBJ_A = 200;
constexpr std::uint16_t OBJ_B = 201;
constexpr std::uint16_t PROP_P = 100;

// Objects every case may use: A.p is a method that prints "m", A.q a
// print-string, B.p the number 7.
GameBuilder base_game()
{
    GameBuilder game;
    // Property 101 is the print-string the existing comment calls A.q.
    game.object(OBJ_A).method(PROP_P, "ENTER 0\n SAY \"m\"\n RETURN").property(101, Value::print_string("ps"));
    game.object(OBJ_B).property(PROP_P, Value::number(7));
    return game;
}

// Objects beyond the base game used by a few cases: A.q switches on self;
// child (202, a subclass of A) prints and inherits p, and its method 103
// calls a method that divides by zero.
GameBuilder with_extras(GameBuilder game)
{
    // The game is taken and returned by value, so each caller gets its own copy with the extras
    // added.
    game.object(OBJ_A).method(102, "ENTER 0\n PUSH_SELF\n SWITCH\n case #5 -> no\n case self -> yes\n default -> no\n"
                                   "no: SAY \"other\"\n RETURN\n yes: SAY \"self\"\n RETURN");
    // 202.p prints "child " and then inherits A.p, which gives "child m"; 202.103 reaches a
    // division by zero two calls deep, in 202.104.
    game.object(202)
        .superclass(OBJ_A)
        .method(PROP_P, "ENTER 0\n SAY \"child \"\n INHERIT 0, 100\n RETURN")
        .method(103, "ENTER 0\n GET_OBJ_PROP 0, #202, 104\n RETURN")
        .method(104, "ENTER 0\n PUSH_NUMBER 1\n PUSH_NUMBER 0\n DIVIDE\n RETURN");
    return game;
}

// printed is everything vm.call(TEST_FN) returns; judged by the cases, an error appears there as
// "[E" plus its number in brackets, after whatever was printed before it.
struct Case {
    const char* name;
    const char* code;    // function TEST_FN
    const char* helper;  // function HELPER_FN, or nullptr
    const char* printed;
};

class AssembledCode : public ::testing::TestWithParam<Case> {};

// Whatever a case prints or fails with, it must leave no object locked, the frame back at the
// stack base and no call open.
TEST_P(AssembledCode, prints_or_fails_as_expected_and_unlocks_everything)
{
    const Case& c = GetParam();
    // Every case runs in the same game with the extras, so the objects and methods that any case
    // needs are always there.
    GameBuilder game = with_extras(base_game());
    game.function(TEST_FN, c.code);
    if (c.helper)
        game.function(HELPER_FN, c.helper);
    Vm vm;
    vm.load(game.build());
    EXPECT_EQ(vm.call(TEST_FN), c.printed) << c.code;
    EXPECT_TRUE(vm.locked_objects().empty());
    EXPECT_EQ(vm.run.frame_base, vm.run.stack_base);
    EXPECT_EQ(vm.run.call_depth, 0);
}

// Errors of well-formed instructions; a few cases show a success that marks a boundary: JUMP_FALSE
// on an object falls through while JUMP_TRUE on one fails, JUMP_SAVE_FALSE leaves its 0 for the
// built-in to print, and missing arguments are read as nil.
const Case kInstructionErrors[] = {
    {"divide_by_zero", "ENTER 0\n PUSH_NUMBER 1\n PUSH_NUMBER 0\n DIVIDE\n RETURN", nullptr, "[E1044]"},
    {"modulo_by_zero", "ENTER 0\n PUSH_NUMBER 1\n PUSH_NUMBER 0\n MODULO\n RETURN", nullptr, "[E1044]"},
    {"divide_assign_by_zero", "ENTER 1\n PUSH_NUMBER 0\n ASSIGN /= local 1\n RETURN", nullptr, "[E1003]"},
    {"multiply_needs_numbers", "ENTER 0\n PUSH_STRING 'a'\n PUSH_NUMBER 2\n MULTIPLY\n RETURN", nullptr, "[E1003]"},
    {"not_of_a_string", "ENTER 0\n PUSH_STRING 'a'\n NOT\n RETURN", nullptr, "[E1003]"},
    {"add_number_to_string", "ENTER 0\n PUSH_STRING 'a'\n PUSH_NUMBER 1\n ADD\n RETURN", nullptr, "[E1008]"},
    {"number_plus_list", "ENTER 0\n PUSH_NUMBER 5\n PUSH_LIST [1]\n ADD\n RETURN", nullptr, "[E1008]"},
    {"compare_objects", "ENTER 0\n PUSH_OBJECT #200\n PUSH_OBJECT #201\n LESS\n RETURN", nullptr, "[E1006]"},
    {"jump_false_on_object_falls_through",
     "ENTER 0\n PUSH_OBJECT #200\n JUMP_FALSE -> out\n SAY \"through\"\n out: RETURN", nullptr, "through"},
    {"jump_true_on_object", "ENTER 0\n PUSH_OBJECT #200\n JUMP_TRUE -> out\n out: RETURN", nullptr, "[E1003]"},
    {"jump_save_true_on_number", "ENTER 0\n PUSH_NUMBER 1\n JUMP_SAVE_TRUE -> out\n out: RETURN", nullptr, "[E1005]"},
    {"jump_save_false_keeps_zero",
     "ENTER 0\n PUSH_NUMBER 0\n JUMP_SAVE_FALSE -> out\n SAY \"no\"\n out: CALL_BUILTIN 1, say\n RETURN", nullptr,
     "0"},
    {"index_zero", "ENTER 0\n PUSH_LIST [1 2 3]\n PUSH_NUMBER 0\n INDEX\n RETURN", nullptr, "[E1021]"},
    {"index_past_end", "ENTER 0\n PUSH_LIST [1 2 3]\n PUSH_NUMBER 4\n INDEX\n RETURN", nullptr, "[E1022]"},
    {"index_negative", "ENTER 0\n PUSH_LIST [1 2 3]\n PUSH_NUMBER -1\n INDEX\n RETURN", nullptr, "[E1022]"},
    {"index_of_a_number", "ENTER 0\n PUSH_NUMBER 1\n PUSH_NUMBER 1\n INDEX\n RETURN", nullptr, "[E1020]"},
    {"exit", "ENTER 0\n EXIT", nullptr, "[E1013]"},
    {"abort", "ENTER 0\n ABORT", nullptr, "[E1014]"},
    {"ask_direct_object", "ENTER 0\n ASK_DO", nullptr, "[E1015]"},
    {"ask_indirect_object", "ENTER 0\n ASK_IO #12", nullptr, "[E1016]"},
    {"debugger_instruction", "ENTER 0\n GET_DEBUG_LOCAL", nullptr, "[E2013]"},
    {"property_of_nil", "ENTER 0\n PUSH_NIL\n GET_PROP 0, 100\n RETURN", nullptr, "[E1010]"},
    {"property_of_no_object", "ENTER 0\n GET_OBJ_PROP 0, #none, 100\n RETURN", nullptr, "[E1040]"},
    {"data_property_of_no_object", "ENTER 0\n PUSH_OBJECT #none\n GET_PROP_DATA 100\n RETURN", nullptr, "[E1010]"},
    {"data_property_is_a_method", "ENTER 0\n PUSH_OBJECT #200\n GET_PROP_DATA 100\n RETURN", nullptr, "[E2020]"},
    {"data_property_is_a_print_string", "ENTER 0\n PUSH_OBJECT #200\n PUSH_PROPERTY 101\n PTR_GET_PROP_DATA\n RETURN",
     nullptr, "[E2020]"},
    {"data_property_value", "ENTER 0\n PUSH_OBJECT #201\n GET_PROP_DATA 100\n CALL_BUILTIN 1, say\n RETURN", nullptr,
     "7"},
    {"call_through_a_number", "ENTER 0\n PUSH_NUMBER 3\n PTR_CALL 0\n RETURN", nullptr, "[E1011]"},
    {"property_pointer_required", "ENTER 0\n PUSH_OBJECT #200\n PUSH_NUMBER 3\n PTR_GET_PROP 0\n RETURN", nullptr,
     "[E1012]"},
    {"empty_builtin_slot", "ENTER 0\n CALL_BUILTIN 0, 99\n RETURN", nullptr, "[E1039]"},
    {"missing_arguments_padded_with_nil", "ENTER 0\n CALL 2, fn#101\n RETURN",
     "CHECK_ARG_COUNT 2\n ENTER 0\n GET_LOCAL -1\n CALL_BUILTIN 1, say\n GET_LOCAL -2\n CALL_BUILTIN 1, say\n RETURN",
     "nilnil"},
    {"check_arg_count_at_least", "ENTER 0\n PUSH_NUMBER 1\n CALL 1, fn#101\n RETURN",
     "CHECK_ARG_COUNT at least 2\n ENTER 0\n RETURN", "[E1026]"},
    {"switch_on_self", "ENTER 0\n GET_OBJ_PROP 0, #200, 102\n RETURN", nullptr, "self"},
    {"inherit_runs_the_superclass_method", "ENTER 0\n GET_OBJ_PROP 0, #202, 100\n RETURN", nullptr, "child m"},
    {"error_deep_in_a_method_unlocks_every_level", "ENTER 0\n GET_OBJ_PROP 0, #202, 103\n RETURN", nullptr,
     "[E1044]"},
};

// The generated test names come from Case::name, so each name must be unique within its suite and
// usable as a test name.
INSTANTIATE_TEST_SUITE_P(Errors, AssembledCode, ::testing::ValuesIn(kInstructionErrors),
                         [](const auto& info) { return info.param.name; });

// Damaged code written as raw bytes; nearly every case must end in E1039, and the two
// skipped-record cases and the loop test that jumps out show that well-formed bytes around the
// checks still run.
const Case kBadCode[] = {
    {"opcode_0", "BYTES 00", nullptr, "[E1039]"},
    {"opcode_9", "ENTER 0\n BYTES 09", nullptr, "[E1039]"},
    {"opcode_37", "ENTER 0\n BYTES 25", nullptr, "[E1039]"},
    {"opcode_92", "ENTER 0\n BYTES 5C", nullptr, "[E1039]"},
    {"extended_assignment_kind_9", "ENTER 1\n PUSH_NUMBER 1\n BYTES DC 09 01 00\n RETURN", nullptr, "[E1039]"},
    {"running_off_the_end", "ENTER 0\n PUSH_NIL", nullptr, "[E1039]"},
    {"operand_past_the_end", "ENTER 0\n BYTES 01 05 00", nullptr, "[E1039]"},
    {"jump_past_the_end", "ENTER 0\n BYTES 1A 00 10", nullptr, "[E1039]"},
    {"jump_before_the_start", "ENTER 0\n BYTES 1A F0 FF", nullptr, "[E1039]"},
    {"say_longer_than_the_code", "ENTER 0\n BYTES 1D 40 00 41", nullptr, "[E1039]"},
    {"say_length_below_two", "ENTER 0\n BYTES 1D 01 00 16", nullptr, "[E1039]"},
    {"push_list_longer_than_the_code", "ENTER 0\n BYTES 20 FF 7F 01", nullptr, "[E1039]"},
    {"line_record_past_the_end", "ENTER 0\n BYTES 4E 20 00", nullptr, "[E1039]"},
    {"line_record_skipped", "ENTER 0\n BYTES 4E 02 00\n SAY \"ok\"\n RETURN", nullptr, "ok"},
    {"frame_info_skipped", "ENTER 0\n BYTES 4F 03 00 AA\n SAY \"ok\"\n RETURN", nullptr, "ok"},
    {"switch_table_outside_the_code", "ENTER 0\n PUSH_NUMBER 1\n BYTES 4B 00 10", nullptr, "[E1039]"},
    {"switch_label_of_bad_kind", "ENTER 0\n PUSH_NUMBER 1\n BYTES 4B 02 00 01 00 05 00 00 00 00", nullptr, "[E1039]"},
    {"local_beyond_the_locals", "ENTER 1\n GET_LOCAL 2\n RETURN", nullptr, "[E1039]"},
    {"variable_zero_is_the_frame_link", "ENTER 1\n GET_LOCAL 0\n RETURN", nullptr, "[E1039]"},
    {"argument_beyond_the_arguments", "ENTER 0\n GET_LOCAL -1\n RETURN", nullptr, "[E1039]"},
    {"assign_to_variable_zero", "ENTER 0\n PUSH_NUMBER 1\n ASSIGN := local 0\n RETURN", nullptr, "[E1039]"},
    {"variable_before_enter", "GET_LOCAL 1", nullptr, "[E1039]"},
    {"loop_test_with_a_variable_beyond_the_locals",
     "ENTER 1\n PUSH_NUMBER 1\n ASSIGN := local 1\n DISCARD\n JUMP -> t\n t: GET_LOCAL 1\n GET_LOCAL 2\n LESS\n "
     "JUMP_FALSE -> out\n out: RETURN",
     nullptr, "[E1039]"},
    {"loop_test_with_variable_zero",
     "ENTER 1\n PUSH_NUMBER 1\n ASSIGN := local 1\n DISCARD\n JUMP -> t\n t: GET_LOCAL 1\n GET_LOCAL 0\n LESS\n "
     "JUMP_FALSE -> out\n out: RETURN",
     nullptr, "[E1039]"},
    {"loop_test_cut_off_by_the_end",
     "ENTER 1\n PUSH_NUMBER 1\n ASSIGN := local 1\n DISCARD\n JUMP -> t\n t: GET_LOCAL 1\n PUSH_NUMBER 3\n LESS\n "
     "BYTES 1B",
     nullptr, "[E1039]"},
    {"loop_test_jumping_out",
     "ENTER 1\n PUSH_NUMBER 1\n ASSIGN := local 1\n DISCARD\n JUMP -> t\n t: GET_LOCAL 1\n PUSH_NUMBER 3\n LESS\n "
     "JUMP_FALSE -> out\n SAY \"in\"\n out: SAY \"out\"\n RETURN",
     nullptr, "inout"},
    // A nil test where the one-by-one instructions decide: nothing below
    // the nil, or the jump cut off by the end of the code.
    {"nil_test_on_an_empty_stack", "PUSH_NIL\n EQUAL\n RETURN", nullptr, "[E1004]"},
    {"nil_test_cut_off_by_the_end", "ENTER 0\n PUSH_NUMBER 1\n PUSH_NIL\n NOT_EQUAL\n BYTES 1B", nullptr, "[E1039]"},
    {"add_assign_to_a_variable_beyond_the_locals", "ENTER 1\n PUSH_NUMBER 1\n ASSIGN += local 2\n RETURN", nullptr,
     "[E1039]"},
    {"add_assign_with_nothing_to_add", "ENTER 1\n ASSIGN += local 1\n RETURN", nullptr, "[E1004]"},
    {"add_assign_old_value", "ENTER 1\n PUSH_NUMBER 5\n ASSIGN := local 1\n DISCARD\n PUSH_NUMBER 2\n"
     " ASSIGN += local 1 old\n CALL_BUILTIN 1, say\n GET_LOCAL 1\n CALL_BUILTIN 1, say\n PUSH_LIST [1]\n"
     " ASSIGN := local 1\n DISCARD\n PUSH_NUMBER 2\n ASSIGN += local 1 old\n CALL_BUILTIN 1, say\n GET_LOCAL 1\n"
     " CALL_BUILTIN 1, say\n RETURN",
     nullptr, "57[1][1 2]"},
    {"return_before_enter", "RETURN", nullptr, "[E1039]"},
    {"inherit_in_a_function", "ENTER 0\n INHERIT 0, 100\n RETURN", nullptr, "[E1039]"},
    {"pass_in_a_function", "ENTER 0\n PASS 100", nullptr, "[E1039]"},
    {"second_enter", "ENTER 0\n ENTER 0\n RETURN", nullptr, "[E1039]"},
    {"discard_after_popping_below_the_statement", "ENTER 1\n JUMP_FALSE -> x\n x: DISCARD\n RETURN", nullptr,
     "[E1004]"},
    {"frame_link_replaced_before_return", "ENTER 0\n PUSH_NUMBER 5\n CALL 1, fn#101\n RETURN",
     "ENTER 0\n JUMP_FALSE -> x\n x: PUSH_NUMBER 7\n RETURN", "[E1039]"},
    {"return_with_stack_below_the_frame", "ENTER 0\n PUSH_NUMBER 5\n CALL 1, fn#101\n RETURN",
     "ENTER 0\n JUMP_FALSE -> x\n x: RETURN_VALUE", "[E1004]"},
};
// A second suite over the same fixture, so the checks on locks, frame and call depth also hold
// after every bad-code failure.
INSTANTIATE_TEST_SUITE_P(BadCode, AssembledCode, ::testing::ValuesIn(kBadCode),
                         [](const auto& info) { return info.param.name; });

// ---- errors with arguments ----

TadsError caught_error(Vm& vm, std::uint16_t function)
{
    // call_function is called directly instead of vm.call so the error comes out as a TadsError
    // whose number and arguments can be inspected.
    try {
        call_function(&vm.run, function, 0);
    } catch (const TadsError& e) {
        return e;
    }
    // If nothing is thrown the test is marked failed and a default TadsError is returned, so
    // callers can go on checking fields without crashing.
    ADD_FAILURE() << "no error";
    return TadsError{};
}

TEST(ErrorArguments, external_call_names_the_function)
{
    GameBuilder game;
    game.function(TEST_FN, "ENTER 0\n CALL_EXTERNAL 0, 1\n RETURN");
    Vm vm;
    vm.load(game.build());
    // CALL_EXTERNAL 0, 1 picks entry 1 of this table, so the error must name "second".
    ExternalFunction table[2] = {{"first"}, {"second"}};
    // The table is a local array, so the pointer is only good while this test's scope lasts.
    vm.run.external_functions = table;
    vm.run.external_count = 2;
    TadsError e = caught_error(vm, TEST_FN);
    EXPECT_EQ(e.number, ERR_EXTERNAL_CALL);
    ASSERT_EQ(e.arg_count, 1);
    EXPECT_STREQ(e.args[0].text, "second");
}

TEST(ErrorArguments, wrong_argument_count_names_function_or_method)
{
    GameBuilder game = base_game();
    game.function(TEST_FN, "CHECK_ARG_COUNT 1\n ENTER 0\n RETURN");
    game.object(OBJ_B).method(105, "CHECK_ARG_COUNT 2\n ENTER 0\n RETURN");
    game.function(HELPER_FN, "ENTER 0\n GET_OBJ_PROP 0, #201, 105\n RETURN");
    Vm vm;
    vm.load(game.build());
    // TEST_FN asks for one argument and is called with none; without a symbol table its name is
    // given as "<NO SYMBOL TABLE>".
    TadsError e = caught_error(vm, TEST_FN);
    EXPECT_EQ(e.number, ERR_ARG_COUNT);
    ASSERT_EQ(e.arg_count, 1);
    EXPECT_STREQ(e.args[0].text, "<NO SYMBOL TABLE>");
    // HELPER_FN calls B.105 with no arguments where two are required; a method is named as object
    // and property joined by a dot.
    e = caught_error(vm, HELPER_FN);
    EXPECT_STREQ(e.args[0].text, "<NO SYMBOL TABLE>.<NO SYMBOL TABLE>");
}

TEST(ErrorArguments, ask_indirect_object_carries_the_preposition)
{
    GameBuilder game;
    game.function(TEST_FN, "ENTER 0\n ASK_IO #12");
    Vm vm;
    vm.load(game.build());
    TadsError e = caught_error(vm, TEST_FN);
    EXPECT_EQ(e.number, ERR_SIGNAL_ASK_IO);
    ASSERT_EQ(e.arg_count, 1);
    // The preposition object #12 comes back as the error's numeric argument.
    EXPECT_EQ(e.args[0].number, 12);
}

// ---- runaway code ----

TEST(Runaway, endless_recursion_overflows_the_stack)
{
    GameBuilder game;
    // The function calls itself with no way out.
    game.function(TEST_FN, "ENTER 0\n CALL 0, fn#100\n RETURN");
    Vm vm;
    vm.load(game.build());
    EXPECT_EQ(vm.call(TEST_FN), "[E1001]");
    // A stack far larger than the nesting allowed ends at the nesting limit.
    Vm big(200000);
    big.load(game.build());
    EXPECT_EQ(big.call(TEST_FN), "[E1001]");
    EXPECT_TRUE(big.locked_objects().empty());
}

TEST(Runaway, redirect_cycle_is_an_error)
{
    GameBuilder game;
    // A.p sends to B and B.p back to A, so evaluating either never reaches a value.
    game.object(OBJ_A).property(PROP_P, Value::redirect(OBJ_B));
    game.object(OBJ_B).property(PROP_P, Value::redirect(OBJ_A));
    Vm vm;
    vm.load(game.build());
    EXPECT_EQ(vm.eval(OBJ_A, PROP_P), "[E1043]");
}

TEST(Runaway, endless_loop_stops_when_the_host_asks)
{
    GameBuilder game;
    game.function(TEST_FN, "ENTER 0\n loop: JUMP -> loop");
    Vm vm;
    vm.load(game.build());
    // A captureless lambda cannot see locals, so the counter is static and reset before the run.
    static int asked;
    asked = 0;
    // The check reports true on its fifth call; that the count ends at exactly 5 shows the loop
    // stops at once and is not checked again.
    vm.run.break_check = [](void*) { return ++asked == 5; };
    EXPECT_EQ(vm.call(TEST_FN), "[E990]");
    EXPECT_EQ(asked, 5);
}

// ---- damaged property records ----

TEST(DamagedData, string_longer_than_its_record_is_refused)
{
    GameBuilder game;
    Value bad;
    bad.type = TYPE_STRING;
    // The length field at the start of the payload claims more bytes than the three the payload
    // holds.
    bad.payload = {0xFF, 0x00, 'a'};
    game.object(OBJ_A).property(PROP_P, bad);
    Vm vm;
    vm.load(game.build());
    EXPECT_EQ(vm.eval(OBJ_A, PROP_P), "[E612]");
    // The refusal must not leave object A locked either.
    EXPECT_TRUE(vm.locked_objects().empty());
}

// ---- code that moves while a call runs ----

TEST(MovableCode, code_moved_during_a_call_continues_where_it_was)
{
    constexpr std::uint16_t FILLER = 150;
    constexpr std::uint16_t MOVER = 160;
    GameBuilder game;
    // A 3000-byte filler that the built-in frees, giving the compaction something to close up.
    game.object(FILLER).property(PROP_P, Value::string(std::string(3000, 'x')));
    game.function(MOVER, "ENTER 0\n SAY \"before \"\n CALL_BUILTIN 0, 60\n SAY \"after\"\n RETURN");
    Vm vm;
    vm.load(game.build());
    // A built-in that frees the object below the running code and makes the
    // cache slide everything unlocked together.
    vm.builtins[60] = [](BuiltinContext* ctx, int) {
        // The cast relies on the context pointer being the Vm itself.
        auto* v = reinterpret_cast<Vm*>(ctx);
        mcm_free(v->cache, FILLER);
        mcm_compact(v->global);
    };
    // Locking and unlocking at once records the code's address with no lock left behind.
    const std::uint8_t* before = mcm_lock(vm.cache, MOVER);
    mcm_unlock(vm.cache, MOVER);
    // "after" must still be printed, so execution resumed at the right offset in the moved code.
    EXPECT_EQ(vm.call(MOVER), "before after");
    const std::uint8_t* after = mcm_lock(vm.cache, MOVER);
    mcm_unlock(vm.cache, MOVER);
    // The address must differ, or the test would not have shown that the code moved at all.
    EXPECT_NE(before, after);
}

// Recursion and methods calling methods of their own object keep the code
// locked across the call (the caller lends its lock); the cache must not see
// a difference: around every call-out of any level the code is unlocked, so
// that it can move, and no way out leaves a lock behind.
struct LentLocks {
    // Eight 3000-byte fillers give the probe room for seven frees and for moves caused by growing
    // the last one.
    static constexpr std::uint16_t FIRST_FILLER = 150;
    static constexpr int FILLERS = 8;
    static constexpr std::uint16_t RECURSIVE = 160;
    static constexpr std::uint16_t BASE = 140;
    static constexpr std::uint16_t OBJECT = 170;
    // Shared with the static probe, so the test resets all of these before every run.
    static inline int calls = 0;
    static inline int fail_at = 0;
    static inline std::vector<int> lock_counts;
    static inline int freed = 0;
    static inline int moved_without_a_free = 0;

    // Built-in 60: notes the lock counts of the code objects; then by turns
    // frees the lowest filler or moves the highest one (grown, it no longer
    // fits its place: no object is freed), and slides what is unlocked
    // together; fails at call fail_at.
    static void probe(BuiltinContext* ctx, int)
    {
        auto* v = reinterpret_cast<Vm*>(ctx);
        // Each probe records three lock counts, one for each code object; the test requires every
        // one to be 0.
        for (std::uint16_t code : {RECURSIVE, BASE, OBJECT})
            lock_counts.push_back(mcm_header(v->global, mcm_mapped_number(v->cache, code))->lock_count);
        // calls starts at 1 in the probe, so fail_at 0 never fires; the failing probe is the last
        // one the run makes, as the test checks calls == fail_at.
        if (++calls == fail_at)
            err_signal(&v->ec, ERR_FACILITY_TADS, ERR_DIVIDE_BY_ZERO);
        McmHeader* code = mcm_header(v->global, mcm_mapped_number(v->cache, RECURSIVE));
        const std::uint8_t* before = code->data;
        std::uint64_t frees = v->cache->frees;
        auto last = static_cast<std::uint16_t>(FIRST_FILLER + FILLERS - 1);
        // Odd calls free the next filler while fewer than seven are freed; every other call grows
        // the last filler by 400 bytes so that it must move without any free, and unlocks it again
        // afterwards.
        if (calls % 2 && freed < FILLERS - 1) {
            mcm_free(v->cache, static_cast<std::uint16_t>(FIRST_FILLER + freed++));
        } else {
            mcm_realloc(v->cache, last, mcm_object_size(v->cache, last) + 400);
            mcm_unlock(v->cache, last);
        }
        mcm_compact(v->global);
        // A move of the recursive code counts only when no free happened, which is the growing
        // case.
        if (v->cache->frees == frees && code->data != before)
            ++moved_without_a_free;
    }

    // recursive(3) probes at each of its four entries and again after each of its three inner
    // calls (7), object.100(2) twice, and object.101 three times plus base.101 once (4): thirteen
    // probes in all.
    static GameBuilder game()
    {
        GameBuilder game;
        for (int i = 0; i < FILLERS; ++i)
            game.object(static_cast<std::uint16_t>(FIRST_FILLER + i)).property(PROP_P, Value::string(std::string(3000, 'x')));
        // recursive(n): < recursive(n - 1) >
        game.function(RECURSIVE, "CHECK_ARG_COUNT 1\n ENTER 0\n CALL_BUILTIN 0, 60\n SAY \"<\"\n"
                                 " GET_LOCAL -1\n PUSH_NUMBER 0\n GREATER\n JUMP_FALSE -> out\n"
                                 " GET_LOCAL -1\n PUSH_NUMBER 1\n SUBTRACT\n CALL 1, fn#160\n CALL_BUILTIN 0, 60\n"
                                 " out: SAY \">\"\n RETURN");
        // object.100(n): [ self.101(n) ]; object.101(n): m self.101(n - 1), down to 0, which passes to
        // base.101: s
        game.object(BASE).method(101, "ENTER 0\n CALL_BUILTIN 0, 60\n SAY \"s\"\n RETURN");
        game.object(OBJECT)
            .superclass(BASE)
            .method(100, "CHECK_ARG_COUNT 1\n ENTER 0\n CALL_BUILTIN 0, 60\n SAY \"[\"\n GET_LOCAL -1\n"
                         " GET_SELF_PROP 1, 101\n CALL_BUILTIN 0, 60\n SAY \"]\"\n RETURN")
            .method(101, "CHECK_ARG_COUNT 1\n ENTER 0\n CALL_BUILTIN 0, 60\n SAY \"m\"\n"
                         " GET_LOCAL -1\n PUSH_NUMBER 0\n GREATER\n JUMP_FALSE -> base\n"
                         " GET_LOCAL -1\n PUSH_NUMBER 1\n SUBTRACT\n GET_SELF_PROP 1, 101\n RETURN\n"
                         " base: PASS 101");
        // Prints "<<<<>>>>" from recursive(3) and then "[mmms]" from object.100(2).
        game.function(TEST_FN, "ENTER 0\n PUSH_NUMBER 3\n CALL 1, fn#160\n PUSH_NUMBER 2\n"
                               " PUSH_OBJECT #170\n GET_PROP 1, 100\n RETURN");
        return game;
    }
};

TEST(MovableCode, lent_locks_are_given_up_around_every_call_out_and_on_every_way_out)
{
    // Everything printed when no probe fails.
    const std::string whole = "<<<<>>>>[mmms]";
    constexpr int PROBES = 13;
    // fail_at 0 is the run without a failure; 1 to 13 fail at each probe in turn.
    for (int fail_at = 0; fail_at <= PROBES; ++fail_at) {
        SCOPED_TRACE(fail_at);
        LentLocks::calls = 0;
        LentLocks::freed = 0;
        LentLocks::moved_without_a_free = 0;
        LentLocks::fail_at = fail_at;
        LentLocks::lock_counts.clear();
        Vm vm;
        vm.load(LentLocks::game().build());
        vm.builtins[60] = LentLocks::probe;
        const std::uint8_t* before = mcm_lock(vm.cache, LentLocks::RECURSIVE);
        // The address of the recursive code before the run, compared with its address afterwards.
        mcm_unlock(vm.cache, LentLocks::RECURSIVE);

        std::string printed = vm.call(TEST_FN);
        if (fail_at == 0) {
            EXPECT_EQ(printed, whole);
            EXPECT_EQ(LentLocks::calls, PROBES);
            // At least one move without a free must have happened, so the path through the header
            // is exercised.
            EXPECT_GT(LentLocks::moved_without_a_free, 0);
            const std::uint8_t* after = mcm_lock(vm.cache, LentLocks::RECURSIVE);
            mcm_unlock(vm.cache, LentLocks::RECURSIVE);
            EXPECT_NE(before, after);
        } else {
            // "[E1044]" is seven characters; what comes before it must be the start of the full
            // output.
            EXPECT_EQ(printed.substr(printed.size() - 7), "[E1044]");
            EXPECT_EQ(printed.substr(0, printed.size() - 7), whole.substr(0, printed.size() - 7));
            EXPECT_EQ(LentLocks::calls, fail_at);
        }
        // Three zeros for every probe that ran, including the failing one.
        EXPECT_EQ(LentLocks::lock_counts, std::vector<int>(3 * LentLocks::calls, 0));
        EXPECT_TRUE(vm.locked_objects().empty());
        EXPECT_EQ(vm.run.frame_base, vm.run.stack_base);
        EXPECT_EQ(vm.run.call_depth, 0);
    }
}

// The loop test an invocation knew is kept while its code, given up and taken
// back, stays where it was, and forgotten once the code has moved, by a free
// (taken back by number) or without one (through its header).
TEST(MovableCode, code_that_moved_forgets_the_loop_test_it_knew)
{
    constexpr std::uint16_t FILLER = 150;
    constexpr std::uint16_t GROWN = 151;
    constexpr std::uint16_t CODE = 160;
    enum class Move { none, by_a_free, without_a_free };
    for (Move move : {Move::none, Move::by_a_free, Move::without_a_free}) {
        SCOPED_TRACE(static_cast<int>(move));
        GameBuilder game;
        game.object(FILLER).property(PROP_P, Value::string(std::string(3000, 'x')));
        game.object(GROWN).property(PROP_P, Value::string(std::string(3000, 'y')));
        game.function(CODE, "ENTER 0\n RETURN");
        Vm vm;
        vm.load(game.build());
        // An Invocation is filled in by hand: the code locked, its header found from the locked
        // pointer, and a remembered loop test two bytes into the code.
        Invocation inv;
        inv.run = &vm.run;
        inv.object = CODE;
        inv.base = mcm_lock(vm.cache, CODE);
        inv.header = mcm_header_of_locked(inv.base);
        inv.locked = true;
        inv.end_offset = 4;
        inv.loop_at = inv.base + 2;
        const std::uint8_t* before = inv.base;

        // The code is given up as a call-out would give it up, leaving it free to move.
        release_code(&inv, inv.base);
        std::uint64_t frees = vm.cache->frees;
        if (move == Move::by_a_free) {
            mcm_free(vm.cache, FILLER);
        } else if (move == Move::without_a_free) {
            // Grown, the lower filler no longer fits its place.
            mcm_realloc(vm.cache, FILLER, mcm_object_size(vm.cache, FILLER) + 400);
            mcm_unlock(vm.cache, FILLER);
        }
        mcm_compact(vm.global);
        reacquire_code(&inv);

        // Only the free changes the cache's count of frees; growing the filler moves the code
        // without one.
        EXPECT_EQ(vm.cache->frees != frees, move == Move::by_a_free);
        if (move == Move::none) {
            EXPECT_EQ(inv.base, before);
            EXPECT_EQ(inv.loop_at, before + 2);
        } else {
            EXPECT_NE(inv.base, before);
            // Once the code has moved, the remembered loop test is dropped instead of being
            // pointed at old memory.
            EXPECT_EQ(inv.loop_at, nullptr);
        }
        // After reacquire_code the invocation holds a lock again, which unlock_code must give
        // back.
        unlock_code(&inv);
        EXPECT_TRUE(vm.locked_objects().empty());
    }
}

// A plain built-in (RunContext::builtin_plain) runs with the calling code
// still locked, its own lock and those lent to it down a recursion; any other
// with them given up. Either way the code goes on where it was, and neither
// its return nor an error leaves a lock behind.
struct PlainBuiltin {
    static constexpr std::uint16_t RECURSIVE = 160;
    // -1 cannot be a lock count, so a case whose probe never ran fails its check.
    static inline int seen = -1;
    static inline bool fail = false;

    // Built-in 60: notes the code's lock count; fails when asked to.
    static void probe(BuiltinContext* ctx, int)
    {
        auto* v = reinterpret_cast<Vm*>(ctx);
        // Only the count of the recursive function matters here: the caller's lock and the ones
        // lent to it.
        seen = mcm_header(v->global, mcm_mapped_number(v->cache, RECURSIVE))->lock_count;
        if (fail)
            err_signal(&v->ec, ERR_FACILITY_TADS, ERR_DIVIDE_BY_ZERO);
    }
};

TEST(MovableCode, plain_builtins_keep_the_code_locked_and_leave_no_lock_behind)
{
    struct Case {
        bool plain;
        bool fail;
        int depth;  // recursive(depth)
        int seen;
        const char* printed;
    };
    // At depth 0 a plain built-in sees the caller's one lock; at depth 2 three invocations of the
    // function are open, so it sees 3; a built-in that is not plain sees 0.
    const Case cases[] = {
        {true, false, 0, 1, "(x)"},
        {true, false, 2, 3, "(((x)))"},
        {true, true, 2, 3, "((([E1044]"},
        {false, false, 2, 0, "(((x)))"},
        {false, true, 2, 0, "((([E1044]"},
    };
    // The cache's order of use after each case, by depth and failure: the
    // same whether the built-in is plain or not.
    std::map<std::pair<int, bool>, std::vector<McmHeaderNo>> orders;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.plain) + " " + std::to_string(c.fail) + " " + std::to_string(c.depth));
        GameBuilder game;
        // recursive(n): ( recursive(n - 1) ), and at 0 the built-in and x
        game.function(PlainBuiltin::RECURSIVE,
                      "CHECK_ARG_COUNT 1\n ENTER 0\n SAY \"(\"\n GET_LOCAL -1\n PUSH_NUMBER 0\n GREATER\n"
                      " JUMP_FALSE -> last\n GET_LOCAL -1\n PUSH_NUMBER 1\n SUBTRACT\n CALL 1, fn#160\n"
                      " JUMP -> out\n last: CALL_BUILTIN 0, 60\n SAY \"x\"\n out: SAY \")\"\n RETURN");
        game.function(TEST_FN, "ENTER 0\n PUSH_NUMBER " + std::to_string(c.depth) + "\n CALL 1, fn#160\n RETURN");
        Vm vm;
        vm.load(game.build());
        vm.builtins[60] = PlainBuiltin::probe;
        // builtin_plain is set per slot, so only built-in 60 changes between cases.
        vm.run.builtin_plain[60] = c.plain;
        PlainBuiltin::seen = -1;
        PlainBuiltin::fail = c.fail;
        EXPECT_EQ(vm.call(TEST_FN), c.printed);
        EXPECT_EQ(PlainBuiltin::seen, c.seen);
        EXPECT_TRUE(vm.locked_objects().empty());
        EXPECT_EQ(vm.run.frame_base, vm.run.stack_base);
        std::vector<McmHeaderNo> order;
        // Walks the cache's use list from lru_head through next until MCM_NONE.
        for (McmHeaderNo n = vm.global->lru_head; n != MCM_NONE; n = mcm_header(vm.global, n)->next)
            order.push_back(n);
        // The first case for a depth and failure stores its order; a later case with the same
        // pair, plain where the first was not, must match it, and depth 0 has no partner to
        // compare.
        auto [known, added] = orders.try_emplace({c.depth, c.fail}, order);
        if (!added) {
            EXPECT_EQ(order, known->second);
        }
    }
}

} // namespace
