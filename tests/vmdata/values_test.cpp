// Values, the stack and the value heap: the operations' edge cases and one
// long run of compactions with values that must survive them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "errors.h"
#include "values.h"

namespace {

// A run context with only a stack and a value heap.
struct Vm {
    // Error context that run.errors points at; a TadsError raised by a value operation is caught
    // by error_of below.
    ErrorContext ec{};
    RunContext run{};
    std::vector<StackEntry> stack;
    std::vector<std::uint8_t> heap;

    // The run context keeps raw pointers into the two vectors, so they must not be resized after
    // construction, and a copy of a Vm would still point into the original's storage.
    explicit Vm(std::size_t entries = 512, std::size_t heap_size = 65535) : stack(entries), heap(heap_size)
    {
        run.errors = &ec;
        // An empty stack has base, top and frame base at the same entry; depth() measures top
        // minus base.
        run.stack_base = run.stack_top = run.frame_base = stack.data();
        // The limit is one past the last entry, so exactly `entries` pushes fit; the overflow test
        // pushes 512 and expects the 513th to fail.
        run.stack_limit = stack.data() + entries;
        // The heap starts empty with its top at the base; tests read heap_top - heap_base as the
        // bytes in use.
        run.heap_base = run.heap_top = heap.data();
        run.heap_end = heap.data() + heap_size;
    }
    std::size_t depth() const { return static_cast<std::size_t>(run.stack_top - run.stack_base); }
    // Only valid when depth() is above zero.
    StackEntry& top() { return run.stack_top[-1]; }
};

// Runs the body and returns the number of the TadsError it throws, or 0 if it returns normally;
// exceptions of other types pass through.
int error_of(const std::function<void()>& body)
{
    try {
        body();
    } catch (const TadsError& error) {
        return error.number;
    }
    return 0;
}

// Values are written in a small notation: numbers, 'strings', [lists], nil,
// true, #objects; parsed straight onto the stack.
void push_value(Vm& vm, const char*& p)
{
    // p is taken by reference, so after a nested call it resumes just past the value that call
    // consumed.
    while (*p == ' ' || *p == ',')
        ++p;
    // Each element is pushed by a recursive call, so a nested list is already built into a single
    // entry before it is counted; "[1, [2]]" gives count 2.
    if (*p == '[') {
        ++p;
        int count = 0;
        for (;;) {
            while (*p == ' ' || *p == ',')
                ++p;
            if (*p == ']') {
                ++p;
                break;
            }
            push_value(vm, p);
            ++count;
        }
        // The list builder takes the top entry first; reverse to keep order.
        std::reverse(vm.run.stack_top - count, vm.run.stack_top);
        // An empty "[]" gives count 0; the reverse is then a no-op and the builder gets no
        // entries.
        build_list_from_stack(&vm.run, count);
    } else if (*p == '\'') {
        // The text between the quotes is taken as is, with no escapes; p then steps past the
        // closing quote.
        const char* start = ++p;
        while (*p != '\'')
            ++p;
        push_text(&vm.run, start, static_cast<std::size_t>(p - start));
        ++p;
    } else if (std::strncmp(p, "nil", 3) == 0) {
        push_nil(&vm.run);
        p += 3;
    } else if (std::strncmp(p, "true", 4) == 0) {
        push_true(&vm.run);
        p += 4;
    } else if (*p == '#') {
        char* end;
        push_object(&vm.run, static_cast<std::uint16_t>(std::strtol(p + 1, &end, 10)));
        p = end;
    } else {
        // Parsed as 64-bit and narrowed to 32-bit; the tables stay inside that range, down to
        // "-2147483648".
        char* end;
        push_number(&vm.run, static_cast<std::int32_t>(std::strtoll(p, &end, 10)));
        p = end;
    }
}

void push(Vm& vm, const char* text)
{
    // Parses a single value; the pointer is a local copy, so text after the first value is
    // ignored.
    push_value(vm, text);
}

// The notation of a value, for comparing results.
std::string show_stored(std::uint8_t type, const std::uint8_t* payload);

// A stored list starts with a two-byte little-endian length that counts those two bytes, followed
// by elements stored as a type byte plus a payload; "[1]" takes 2 + 1 + 4 = 7 bytes.
std::string show_list(const std::uint8_t* list)
{
    std::string out = "[";
    const std::uint8_t* end = list + read_u16le(list);
    for (const std::uint8_t* p = list + 2; p < end;) {
        // Anything after the opening bracket means an element has been written, so a separator
        // goes before each later one.
        if (out.size() > 1)
            out += ", ";
        out += show_stored(p[0], p + 1);
        // Skips the type byte and the payload whose size value_size reports for that type.
        p += 1 + value_size(p[0], p + 1);
    }
    return out + "]";
}

// Renders a value in stored form; a string's length field also counts its own two bytes, so {5, 0,
// 'a', 'b', 'c'} prints as 'abc'.
std::string show_stored(std::uint8_t type, const std::uint8_t* payload)
{
    switch (type) {
    case TYPE_NUMBER:
        return std::to_string(read_i32le(payload));
    case TYPE_OBJECT:
        return "#" + std::to_string(read_u16le(payload));
    case TYPE_STRING:
        return "'" + std::string(reinterpret_cast<const char*>(payload) + 2, read_u16le(payload) - 2u) + "'";
    case TYPE_LIST:
        return show_list(payload);
    case TYPE_NIL:
        return "nil";
    case TYPE_TRUE:
        return "true";
    // Types with no notation, such as properties, print as "?".
    default:
        return "?";
    }
}

// Numbers and object ids live inside the stack entry, so they are first written into the buffer in
// stored form, letting one renderer serve both stack entries and list elements; strings and lists
// already point at their heap bytes.
std::string show(const StackEntry& e)
{
    std::uint8_t buffer[8];
    switch (e.type) {
    case TYPE_NUMBER:
        write_i32le(buffer, e.number);
        return show_stored(e.type, buffer);
    case TYPE_OBJECT:
        write_u16le(buffer, e.id);
        return show_stored(e.type, buffer);
    case TYPE_STRING:
    case TYPE_LIST:
        return show_stored(e.type, e.bytes);
    default:
        // Nil, true and the rest need no payload, so none is passed.
        return show_stored(e.type, nullptr);
    }
}

enum class Op { add, subtract };

struct ArithmeticCase {
    Op op;
    const char* left;
    const char* right;
    const char* result;  // nullptr: the error below
    // Only read when result is null.
    int error;
    bool removed;        // subtraction only
};

} // namespace

// The table shows that a list absorbs a non-list right operand as a single element, that two lists
// concatenate, and that numbers wrap on overflow. Subtracting a list removes every equal element
// ([1, 1, 2] - [1] gives [2]), while subtracting one value removes only its first match ([1, 1, 2]
// - 1 gives [1, 2]).
TEST(Values, addition_and_subtraction_follow_the_operand_types)
{
    const ArithmeticCase cases[] = {
        {Op::add, "1", "'a'", nullptr, ERR_INVALID_ADD, true},
        {Op::add, "'a'", "1", nullptr, ERR_INVALID_ADD, true},
        {Op::add, "5", "[1]", nullptr, ERR_INVALID_ADD, true},
        {Op::add, "[1, 2]", "[3, 'x']", "[1, 2, 3, 'x']", 0, true},
        {Op::add, "[1]", "5", "[1, 5]", 0, true},
        {Op::add, "[]", "[[2]]", "[[2]]", 0, true},
        {Op::add, "[1]", "nil", "[1, nil]", 0, true},
        {Op::add, "'ab'", "'cd'", "'abcd'", 0, true},
        {Op::add, "2147483647", "1", "-2147483648", 0, true},
        {Op::add, "nil", "nil", nullptr, ERR_INVALID_ADD, true},
        {Op::subtract, "[1, 1, 2]", "[1]", "[2]", 0, true},
        {Op::subtract, "[1, 1, 2]", "1", "[1, 2]", 0, true},
        {Op::subtract, "[1, 2]", "3", "[1, 2]", 0, false},
        {Op::subtract, "['a', 'b', 'a']", "['a', 7]", "['b']", 0, true},
        {Op::subtract, "[[1], 1]", "[1]", "[[1]]", 0, true},
        {Op::subtract, "[nil, true]", "true", "[nil]", 0, true},
        {Op::subtract, "-2147483648", "1", "2147483647", 0, true},
        {Op::subtract, "'ab'", "'b'", nullptr, ERR_INVALID_SUBTRACT, true},
        {Op::subtract, "5", "[5]", nullptr, ERR_INVALID_SUBTRACT, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.left) + (c.op == Op::add ? " + " : " - ") + c.right);
        // A fresh Vm per case, so each one starts with an empty stack and heap.
        Vm vm;
        push(vm, c.left);
        push(vm, c.right);
        // The right operand is on top, so it comes off first; the result is then read back from
        // left.
        StackEntry right = pop_value(&vm.run);
        StackEntry left = pop_value(&vm.run);
        // Starts true because addition never sets it, and every addition row expects true.
        bool removed = true;
        int error = error_of([&] {
            if (c.op == Op::add)
                add_values(&vm.run, &left, &right, 2);
            else
                removed = subtract_values(&vm.run, &left, &right, 2);
        });
        if (!c.result) {
            EXPECT_EQ(error, c.error);
            continue;
        }
        // ASSERT ends the case here, so an operation that failed unexpectedly never has its left
        // operand rendered.
        ASSERT_EQ(error, 0);
        EXPECT_EQ(show(left), c.result);
        EXPECT_EQ(removed, c.removed);
    }
}

// Both type and content must match: nil differs from 0, the empty string differs from the empty
// list, and list order matters.
TEST(Values, equality_compares_type_and_content)
{
    struct Case {
        const char* left;
        const char* right;
        bool equal;
    } cases[] = {
        {"nil", "nil", true},   {"true", "true", true},         {"nil", "0", false},
        {"#3", "3", false},     {"#3", "#3", true},             {"[1, 'a']", "[1, 'a']", true},
        {"[1, 'a']", "['a', 1]", false}, {"'ab'", "'abc'", false}, {"[[1]]", "[[1]]", true},
        {"''", "[]", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.left) + " = " + c.right);
        Vm vm;
        push(vm, c.left);
        push(vm, c.right);
        EXPECT_EQ(values_equal(&vm.run), c.equal);
        // values_equal takes both of its operands off the stack.
        EXPECT_EQ(vm.depth(), 0u);
    }
}

// Strings compare byte by byte as unsigned, so 0xE0 sorts after 'A', and a prefix sorts before the
// longer string. The error names the type of the top operand: 'a' under 1 asks for a number.
// Objects and lists cannot be ordered, and the sign comes back as exactly -1, 0 or 1.
TEST(Values, ordering_takes_numbers_or_unsigned_strings)
{
    struct Case {
        const char* left;
        const char* right;
        int sign;  // or the error
        int error;
    } cases[] = {
        {"'abc'", "'abd'", -1, 0},
        {"'ab'", "'abc'", -1, 0},
        {"'abc'", "'abc'", 0, 0},
        {"'\xE0'", "'\x41'", 1, 0},
        {"-5", "3", -1, 0},
        {"7", "7", 0, 0},
        {"#1", "#2", 0, ERR_INVALID_COMPARISON},
        {"'a'", "1", 0, ERR_NUMBER_REQUIRED},
        {"1", "'a'", 0, ERR_STRING_REQUIRED},
        {"[1]", "[1]", 0, ERR_INVALID_COMPARISON},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.left) + " <=> " + c.right);
        Vm vm;
        push(vm, c.left);
        push(vm, c.right);
        // The result is only checked when no error was raised.
        int result = 0;
        int error = error_of([&] { result = compare_magnitude(&vm.run); });
        EXPECT_EQ(error, c.error);
        if (!c.error) {
            EXPECT_EQ(result, c.sign);
        }
    }
}

// The index is converted to unsigned, so -1 becomes 4294967295 and is too high rather than too
// low; 0 is too low and 1 is the first element.
TEST(Values, list_index_is_one_based_and_unsigned)
{
    struct Case {
        std::int32_t index;
        const char* element;
        int error;
    } cases[] = {
        {1, "10", 0}, {2, "'b'", 0}, {3, "[3]", 0}, {0, nullptr, ERR_INDEX_TOO_LOW},
        {4, nullptr, ERR_INDEX_TOO_HIGH}, {-1, nullptr, ERR_INDEX_TOO_HIGH},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        Vm vm;
        push(vm, "[10, 'b', [3]]");
        // The list's bytes stay in the heap, though no stack entry refers to them any more.
        std::uint8_t* list = pop_list(&vm.run);
        int error = error_of([&] { push_list_element(&vm.run, list, static_cast<std::uint32_t>(c.index)); });
        EXPECT_EQ(error, c.error);
        if (c.element) {
            // An error row leaves nothing to check on the stack.
            EXPECT_EQ(show(vm.top()), c.element);
        }
    }
}

// find_list_element returns the address of the first matching element's type byte, or null. The
// list skips 2 length bytes, and the number 1 takes 5, so the first 'x' is at +7. 'x' takes 1 + 2
// + 1 = 4, so [2] is at +11, and the later 'x' is never returned.
TEST(Values, find_returns_first_equal_element)
{
    Vm vm;
    push(vm, "[1, 'x', [2], 'x', nil]");
    // The list stays at the bottom of the stack while each probe is pushed above it and read from
    // the top.
    const std::uint8_t* list = vm.top().bytes;
    push(vm, "'x'");
    EXPECT_EQ(find_list_element(list, vm.top()), list + 2 + 5);
    push(vm, "[2]");
    EXPECT_EQ(find_list_element(list, vm.top()), list + 2 + 5 + 4);
    push(vm, "nil");
    EXPECT_NE(find_list_element(list, vm.top()), nullptr);
    push(vm, "2");
    // 2 lies only inside the nested [2]; the search compares whole elements and does not look
    // inside them.
    EXPECT_EQ(find_list_element(list, vm.top()), nullptr);
}

TEST(Values, stack_limits_and_typed_pops_raise_their_errors)
{
    Vm vm;
    for (int i = 0; i < 512; ++i)
        push_number(&vm.run, i);
    EXPECT_EQ(error_of([&] { push_nil(&vm.run); }), ERR_STACK_OVERFLOW);
    // The failed push leaves the stack unchanged at 512 entries.
    EXPECT_EQ(vm.depth(), 512u);

    Vm empty;
    EXPECT_EQ(error_of([&] { pop_discard(&empty.run); }), ERR_STACK_UNDERFLOW);
    EXPECT_EQ(error_of([&] { pop_number(&empty.run); }), ERR_STACK_UNDERFLOW);

    // Each typed pop rejects other types with its own error; pop_logical accepts only true and
    // nil, so 0 is refused.
    struct Case {
        const char* value;
        std::function<void(RunContext*)> pop;
        int error;
    } cases[] = {
        {"'s'", [](RunContext* r) { pop_number(r); }, ERR_NUMBER_REQUIRED},
        {"1", [](RunContext* r) { pop_string(r); }, ERR_STRING_REQUIRED},
        {"'s'", [](RunContext* r) { pop_list(r); }, ERR_LIST_REQUIRED},
        {"nil", [](RunContext* r) { pop_object(r); }, ERR_OBJECT_REQUIRED},
        {"#2", [](RunContext* r) { pop_property(r); }, ERR_PROPERTY_REQUIRED},
        {"#2", [](RunContext* r) { pop_function(r); }, ERR_FUNCTION_REQUIRED},
        {"0", [](RunContext* r) { pop_logical(r); }, ERR_LOGICAL_REQUIRED},
        {"true", [](RunContext* r) { EXPECT_TRUE(pop_logical(r)); }, 0},
        {"nil", [](RunContext* r) { EXPECT_FALSE(pop_logical(r)); }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        Vm one;
        push(one, c.value);
        EXPECT_EQ(error_of([&] { c.pop(&one.run); }), c.error);
    }
    Vm objects;
    // Pushing the object id OBJ_NONE gives nil instead of an object.
    push_object(&objects.run, OBJ_NONE);
    EXPECT_EQ(objects.top().type, TYPE_NIL);
}

TEST(Values, a_run_gets_its_stack_and_heap_and_returns_them)
{
    ErrorContext ec{};
    RunContext run{};
    run.errors = &ec;
    // values_init allocates a stack and heap of the given sizes itself; values_free releases them
    // and clears stack_base.
    values_init(&run, 512, 65535);
    EXPECT_EQ(run.stack_limit - run.stack_base, 512);
    EXPECT_EQ(run.heap_end - run.heap_base, 65535);
    push_text(&run, "x", 1);
    values_free(&run);
    EXPECT_EQ(run.stack_base, nullptr);
}

TEST(Values, escaped_text_prints_as_typed)
{
    Vm vm;
    const char typed[] = "a\\b\nc\rd\te";
    push_escaped_text(&vm.run, typed, sizeof typed - 1);
    // Backslashes are doubled, a newline and a carriage return both show as backslash-n, and a tab
    // gets a backslash before it.
    EXPECT_EQ(show(vm.top()), "'a\\\\b\\nc\\nd\\\te'");
}

TEST(Values, stored_values_are_copied_into_the_heap)
{
    Vm vm;
    std::uint8_t outside[] = {5, 0, 'a', 'b', 'c'};
    // The source bytes are copied into the heap, so changing outside[2] afterwards does not alter
    // the pushed value.
    push_stored(&vm.run, TYPE_STRING, outside);
    ASSERT_EQ(vm.top().type, TYPE_STRING);
    EXPECT_GE(vm.top().bytes, vm.run.heap_base);
    EXPECT_LT(vm.top().bytes, vm.run.heap_end);
    outside[2] = 'z';
    EXPECT_EQ(show(vm.top()), "'abc'");

    // A damaged length field still gives a well-formed (empty) heap string.
    std::uint8_t damaged[] = {1, 0};
    push_stored(&vm.run, TYPE_STRING, damaged);
    EXPECT_EQ(show(vm.top()), "''");
    // A property's two-byte id is kept in the entry's id field, not in the heap.
    std::uint8_t property[] = {9, 0};
    push_stored(&vm.run, TYPE_PROPERTY, property);
    EXPECT_EQ(vm.top().type, TYPE_PROPERTY);
    EXPECT_EQ(vm.top().id, 9);
}

// Each pass makes a new heap string, and 20000 passes would overrun the 65535-byte heap unless
// results no longer referenced are reclaimed. Only the latest result is ever on the stack.
TEST(ValueHeap, concatenation_in_a_loop_never_exhausts_the_heap)
{
    Vm vm;
    push(vm, "''");
    for (int i = 0; i < 20000; ++i) {
        push(vm, "'xy'");
        StackEntry right = pop_value(&vm.run);
        StackEntry left = pop_value(&vm.run);
        // Keep the result bounded so that it always fits.
        if (read_u16le(left.bytes) > 20000) {
            push(vm, "''");
            left = pop_value(&vm.run);
        }
        add_values(&vm.run, &left, &right, 2);
        // The result entry goes back on the stack as it is, without being copied again.
        push_raw(&vm.run, left);
    }
    EXPECT_EQ(vm.depth(), 1u);
}

TEST(ValueHeap, live_values_survive_thousands_of_compactions)
{
    // A 2048-byte heap fills fast with garbage, forcing frequent compactions; seed 7 makes every
    // run take the same path.
    Vm vm(512, 2048);
    std::mt19937 random(7);
    // Long-lived values at the bottom of the stack, with their expected text.
    std::vector<std::string> expected;
    const char* keep[] = {"'first'", "[1, 'two', [3, 'four']]", "''", "[]", "'last one'"};
    for (const char* text : keep) {
        push(vm, text);
        expected.push_back(show(vm.top()));
        // With a number after each kept value, the kept values sit at even stack indexes, which
        // the final loop reads as stack[2 * i].
        push_number(&vm.run, 42);  // a non-heap entry between them
    }
    // Elements of a list that nothing else keeps, used where they lie: only
    // they are kept.
    push(vm, "[5, ['six', 7], 'eight']");
    // The list is popped, so only pointers into its bytes refer to it; elements 2 and 3 are then
    // pushed from where they lie.
    std::uint8_t* dropped = pop_list(&vm.run);
    for (std::uint32_t n : {2u, 3u}) {
        push_list_element(&vm.run, dropped, n);
        expected.push_back(show(vm.top()));
        push_number(&vm.run, 42);
    }
    EXPECT_EQ(expected.back(), "'eight'");
    // Entries below this depth are never popped during the run.
    std::size_t base_depth = vm.depth();

    int compactions = 0;
    // A drop in heap_top from one step to the next is counted as a compaction.
    std::uint8_t* last_top = vm.run.heap_top;
    std::string kept_above;  // one more value that comes and goes
    for (int step = 0; step < 60000; ++step) {
        // Action 0 pushes the extra string only when none is above the base, action 1 pops it only
        // when one is there, and every other case makes garbage.
        int action = static_cast<int>(random() % 4);
        if (action == 0 && vm.depth() == base_depth) {
            std::string text(random() % 40, 'k');
            push_text(&vm.run, text.data(), text.size());
            kept_above = show(vm.top());
        } else if (action == 1 && vm.depth() > base_depth) {
            pop_discard(&vm.run);
        } else {
            // Garbage: a list built and dropped at once.
            std::string text(random() % 60, 'g');
            push_text(&vm.run, text.data(), text.size());
            push_number(&vm.run, step);
            // Built from the number on top and the text below it; step 5 with "gg" shows as [5,
            // 'gg'], number first.
            build_list_from_stack(&vm.run, 2);
            ASSERT_EQ(show(vm.top()), "[" + std::to_string(step) + ", '" + text + "']");
            pop_discard(&vm.run);
        }
        if (vm.run.heap_top < last_top)
            ++compactions;
        last_top = vm.run.heap_top;
        // Whatever compactions happened in this step, the extra value must still read as it did
        // when pushed.
        if (vm.depth() > base_depth) {
            ASSERT_EQ(show(vm.top()), kept_above);
        }
    }
    // More than 1000 compactions makes sure the survival checks actually ran through many moves.
    EXPECT_GT(compactions, 1000);
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(show(vm.stack[2 * i]), expected[i]);
}

TEST(ValueHeap, overflow_is_raised_when_live_values_fill_it)
{
    // Each 40-character string takes 42 bytes stored, so a second one cannot fit in 64 bytes while
    // the first is still on the stack.
    Vm vm(512, 64);
    std::string text(40, 'a');
    push_text(&vm.run, text.data(), text.size());
    EXPECT_EQ(error_of([&] { push_text(&vm.run, text.data(), text.size()); }), ERR_HEAP_OVERFLOW);
    // The failed push leaves the stack at its one entry; after the pop, the same push fits again.
    EXPECT_EQ(vm.depth(), 1u);
    pop_discard(&vm.run);
    push_text(&vm.run, text.data(), text.size());
    EXPECT_EQ(show(vm.top()), "'" + text + "'");
}

TEST(ValueHeap, results_longer_than_a_length_field_can_hold_are_refused)
{
    // A heap larger than the default: the 2-byte length is then the limit.
    Vm vm(512, 200000);
    // Two 40000-byte strings make 80000, beyond what the two-byte length field can express, so
    // concatenation is refused even though the 200000-byte heap has room; a single 70000-byte push
    // is refused too.
    std::string text(40000, 'a');
    push_text(&vm.run, text.data(), text.size());
    push_text(&vm.run, text.data(), text.size());
    StackEntry right = pop_value(&vm.run);
    StackEntry left = pop_value(&vm.run);
    EXPECT_EQ(error_of([&] { add_values(&vm.run, &left, &right, 2); }), ERR_HEAP_OVERFLOW);
    std::string huge(70000, 'h');
    EXPECT_EQ(error_of([&] { push_text(&vm.run, huge.data(), huge.size()); }), ERR_HEAP_OVERFLOW);
}

TEST(ValueHeap, list_building_keeps_the_partial_list_through_compaction)
{
    // A heap that must compact while the list grows: the only garbage is a
    // large dropped string.
    Vm vm(512, 200);
    // The dropped string takes 142 bytes and the three strings 12 each, 178 in all. The list needs
    // 2 + 3 × 13 = 41 more, so only reclaiming the garbage leaves room for it.
    std::string garbage(140, 'g');
    push_text(&vm.run, garbage.data(), garbage.size());
    pop_discard(&vm.run);
    push(vm, "'aaaaaaaaaa'");
    push(vm, "'bbbbbbbbbb'");
    push(vm, "'cccccccccc'");
    build_list_from_stack(&vm.run, 3);
    // The notation's reverse is not applied here, so the builder's order of top entry first shows
    // directly.
    EXPECT_EQ(show(vm.top()), "['cccccccccc', 'bbbbbbbbbb', 'aaaaaaaaaa']");
}

TEST(ValueHeap, elements_used_in_place_keep_only_themselves_through_compaction)
{
    Vm vm(512, 300);
    push(vm, "[1, ['xy', 'zzzzzzzz'], 'abcdef', 3]");
    std::uint8_t* list = pop_list(&vm.run);
    // Element 2 is itself a list, and the entry points into the outer list's bytes instead of a
    // copy.
    push_list_element(&vm.run, list, 2);
    std::uint8_t* inner = vm.top().bytes;
    EXPECT_GT(inner, list);  // not copied
    EXPECT_LT(inner, list + read_u16le(list));
    push_list_element(&vm.run, inner, 1);  // an element of that element
    push_list_element(&vm.run, list, 3);
    // Afterwards only the parts still referenced remain; 'xy' lies inside the inner list and adds
    // nothing.
    compact_heap(&vm.run, 0, nullptr, nullptr, nullptr);
    EXPECT_EQ(show(vm.stack[0]), "['xy', 'zzzzzzzz']");
    EXPECT_EQ(show(vm.stack[1]), "'xy'");
    EXPECT_EQ(show(vm.stack[2]), "'abcdef'");
    // The inner list (the nested string inside it) and the string: 18 + 8 bytes.
    EXPECT_EQ(vm.run.heap_top - vm.run.heap_base, 26);
    // A reference to a block's start keeps all of it, its elements' references moving along.
    push(vm, "[['p', 'q'], 'rr']");
    // The whole list is referenced from its start, and the two entries pushed next point inside
    // it.
    StackEntry whole = vm.top();
    push_list_element(&vm.run, whole.bytes, 1);
    push_list_element(&vm.run, vm.top().bytes, 2);
    compact_heap(&vm.run, 0, nullptr, nullptr, nullptr);
    EXPECT_EQ(show(vm.stack[3]), "[['p', 'q'], 'rr']");
    EXPECT_EQ(show(vm.stack[4]), "['p', 'q']");
    EXPECT_EQ(show(vm.stack[5]), "'q'");
    // The first compaction's survivor is still intact after a second one.
    EXPECT_EQ(show(vm.stack[0]), "['xy', 'zzzzzzzz']");
}

TEST(ValueHeap, element_of_a_dropped_list_survives_the_heap_making_room)
{
    Vm vm(512, 120);
    push(vm, "[1, 'abcdefghijklmnopqrstuvwxyz', 3]");
    std::uint8_t* list = pop_list(&vm.run);  // only this call refers to it now
    // The list takes 2 + 5 + 29 + 5 = 41 bytes, so the filler is 55 characters. The list and the
    // filler's 57 bytes together leave 22, fewer than the 28 the element's text takes in stored
    // form.
    std::string filler(120 - 2 - (vm.run.heap_top - vm.run.heap_base) - 2 - 20, 'f');
    push_text(&vm.run, filler.data(), filler.size());
    pop_discard(&vm.run);
    push_list_element(&vm.run, list, 2);
    EXPECT_EQ(show(vm.top()), "'abcdefghijklmnopqrstuvwxyz'");
}
