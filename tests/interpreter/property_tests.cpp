// Methods and property values: inheritance, self, arguments, print-strings,
// redirects, contents lists on demand, property assignment with undo, and
// objects created and deleted while the game runs.
#include <gtest/gtest.h>

#include "vm_harness.h"
#include "vocabulary.h"

namespace {

// thing overrides greet and calls the inherited version, while passer hands the call on with pass.
// The objects both and unrelated test which superclass's p wins when two are listed. desc is a
// double-quoted string, which these tests expect to be printed rather than returned.
const char* const kClasses = R"(
class Base: object
    name = 'base'
    greet(x) = { say('hi ' + x + ' from '); say(self.name); }
    desc = "a base thing"
    count = 1
;
thing: Base
    name = 'thing'
    greet(x) = { inherited.greet(x); say('!'); }
;
passer: Base
    name = 'passer'
    greet(x) = { pass greet; }
;
class A: object p = 'A' ;
class B: A p = 'B' ;
class C: object p = 'C' ;
both: A, B ;
unrelated: A, C ;
)";

// Prepends the shared classes to a test function built from body, so each call compiles and runs
// its own program.
std::string run_with_classes(const std::string& body)
{
    return run_program(std::string(kClasses) + "test: function {\n" + body + "\n}\n");
}

TEST(Methods, run_with_self_arguments_and_inherited_code)
{
    // greet says the joined string quoted, then self.name quoted. thing's override adds '!' after
    // the inherited call. passer's pass greet runs Base's greet with self still passer, so
    // 'passer' prints and no '!' follows.
    EXPECT_EQ(run_with_classes("thing.greet('bob');"), "'hi bob from ''thing''!'");
    EXPECT_EQ(run_with_classes("passer.greet('al');"), "'hi al from ''passer'");
}

TEST(Methods, later_superclass_wins_only_when_more_specific)
{
    // both lists A then B, and B is a subclass of A, so B's p is more specific and wins. unrelated
    // lists A then C, which are unrelated, and the first-listed A wins.
    EXPECT_EQ(run_with_classes("say(both.p); say(unrelated.p);"), "'B''A'");
}

// Evaluates properties directly, without a test function, to see what each one leaves on the VM
// stack.
TEST(Methods, print_string_prints_and_pushes_nothing)
{
    Program program = compile(kClasses);
    ASSERT_TRUE(program.ok) << program.messages;
    Vm vm;
    vm.load(program.image);
    // desc prints its text and leaves the stack empty. count prints nothing and leaves one value,
    // 1, for the checks that follow.
    EXPECT_EQ(vm.eval(program["thing"], program["desc"]), "a base thing");
    EXPECT_EQ(vm.depth(), 0u);
    EXPECT_EQ(vm.eval(program["thing"], program["count"]), "");
    ASSERT_EQ(vm.depth(), 1u);
    EXPECT_EQ(Vm::show(vm.top()), "1");
}

TEST(Methods, missing_property_gives_nil_and_arguments_stay_for_data)
{
    // A property no class defines reads as nil. A data property called with arguments still yields
    // its value, 1.
    EXPECT_EQ(run_with_classes("say(thing.nothingHere); say(thing.count(1, 2));"), "nil1");
}

TEST(Methods, argument_count_checks)
{
    // two takes exactly two arguments and many at least one. argcount reports how many were
    // passed, giving 2, 3 and 1 for the three calls below, hence "231".
    const char* source =
        "two: function(a, b) { say(argcount); }\n"
        "many: function(a, ...) { say(argcount); }\n";
    // Calls through pointers, which the compiler cannot check.
    EXPECT_EQ(run_program(std::string(source) + "test: function { local f, g; f := two; g := many;"
                                                "f(1, 2); g(1, 2, 3); g(1); }"),
              "231");
    // many needs at least its one fixed argument, so calling it with none fails.
    EXPECT_EQ(run_program(std::string(source) + "test: function { local g; g := many; g(); }"), "[E1026]");
    // Three arguments to two, which takes exactly two, fails the same way.
    EXPECT_EQ(run_program(std::string(source) + "test: function { local f; f := two; f(1, 2, 3); }"), "[E1026]");
}

TEST(Methods, function_pointers_and_property_pointers)
{
    // &greet is a property pointer, and p.(f)('x') calls greet on thing through it. thing.(&name)
    // reads name the same way, so 'thing' prints once more at the end.
    EXPECT_EQ(run_with_classes("local f, p; f := &greet; p := thing; p.(f)('x'); say(thing.(&name));"),
              "'hi x from ''thing''!''thing'");
    // A bare function name used as a value gives a function pointer, callable like the function
    // itself.
    EXPECT_EQ(run_program("g: function(a) { say(a * 2); }\n"
                          "test: function { local f; f := g; f(21); }"),
              "42");
}

TEST(Methods, redirect_evaluates_on_the_target_with_it_as_self)
{
    // show -> target runs target's show with self bound to target, so target's name prints, not
    // front's.
    EXPECT_EQ(run_program("target: object name = 'target' show = { say(self.name); } ;\n"
                          "front: object name = 'front' show -> target ;\n"
                          "test: function { front.show; }"),
              "'target'");
}

TEST(Methods, recursion_returns_values)
{
    // fib(15) is 610, which needs every recursive call's return value to reach the caller's
    // addition.
    EXPECT_EQ(run_program("fib: function(n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }\n"
                          "test: function { say(fib(15)); }"),
              "610");
}

// ---- property assignment ----

TEST(PropertyAssignment, forms_store_and_give_their_value)
{
    // Trace: := gives 5, += 2 makes 7, count++ prints the old 7 and then 8, and name += '!'
    // concatenates, giving "5778'thing!'".
    EXPECT_EQ(run_with_classes("say(thing.count := 5); thing.count += 2; say(thing.count);"
                               "say(thing.count++); say(thing.count); thing.name += '!'; say(thing.name);"),
              "5778'thing!'");
    // A property pointer held in a local works as the target of both := and +=, storing 40 and
    // then 42.
    EXPECT_EQ(run_with_classes("local p; p := &count; thing.(p) := 40; thing.(p) += 2; say(thing.count);"), "42");
}

TEST(PropertyAssignment, is_recorded_for_undo)
{
    Program program = compile(std::string(kClasses) + "test: function { thing.count := 7; }");
    ASSERT_TRUE(program.ok) << program.messages;
    Vm vm;
    vm.load(program.image);
    // The savepoint set before the call lets undo_to_savepoint roll back exactly what test
    // assigns.
    undo_savepoint(vm.undo);
    EXPECT_EQ(vm.call(program["test"]), "");
    vm.eval(program["thing"], program["count"]);
    EXPECT_EQ(Vm::show(vm.top()), "7");
    undo_to_savepoint(vm.undo);
    vm.eval(program["thing"], program["count"]);
    // After undo, thing's count reads as Base's 1 again.
    EXPECT_EQ(Vm::show(vm.top()), "1");
}

TEST(PropertyAssignment, remembered_reads_and_stores_act_as_the_full_way)
{
    // With remembered lookups the loop reads and stores plain values without
    // a search: a constant object goes straight to the store, a number read
    // goes straight into arithmetic or a test; strings and lists are read
    // without a search too. A run with them must print the same, leave the
    // same stack and undo log, and undo the same.
    Program program = compile(R"(
counter: object count = 0 delta = 3 flag = nil link = nil name = 'ab' items = [1 2] ;
other: object ;
test: function {
    local i, v;
    for (i := 1; i <= 6; i++) {
        counter.count := counter.count + counter.delta;
        v := (counter.delta := counter.delta + 1);
        say(v);
        say(counter.count - i);
        if (counter.count > 20) say('big');
        counter.flag := (i % 2 = 0);
        say(counter.flag);
        counter.link := other;
        say(counter.link);
        say(counter.missing);
        say(counter.count := counter.count * 2);
        say(counter.name);
        counter.name := counter.name + 'c';
        say(counter.items);
        counter.items := counter.items + i;
    }
    say(counter.name);
    say(counter.items);
}
)");
    ASSERT_TRUE(program.ok) << program.messages;
    // Everything a run must reproduce: printed text, values read back after undo, the final stack
    // depth and the raw undo log bytes.
    struct Result {
        std::string output, after_undo;
        std::size_t depth = 0;
        std::vector<std::uint8_t> log;
    };
    // Runs the program in a new VM with remembered lookups on or off. This flag is the only
    // difference between the two runs.
    auto run = [&](bool remembered) {
        Result r;
        Vm vm;
        vm.load(program.image);
        if (remembered)
            vm.run.lookups = lookup_cache_init(&vm.ec);
        r.output = vm.call(program["test"]);
        r.depth = vm.depth();
        // Copies the log bytes written so far, from the buffer's start up to head, so the two
        // runs' logs can be compared byte for byte.
        r.log.assign(vm.undo->buffer, vm.undo->buffer + vm.undo->head);
        // Undo must bring every property back to its source value, as the after_undo expectation
        // shows.
        undo_to_savepoint(vm.undo);
        for (const char* name : {"count", "delta", "flag", "link", "name", "items"}) {
            // The stack is reset before each read, so top() is the value just read, not one left
            // by the previous eval.
            vm.run.stack_top = vm.run.stack_base;
            vm.eval(program["counter"], program[name]);
            r.after_undo += Vm::show(vm.top()) + " ";
        }
        lookup_cache_free(vm.run.lookups);
        return r;
    };
    Result fast = run(true), plain = run(false);
    EXPECT_EQ(fast.output, plain.output);
    // First pass: count becomes 3, and delta becomes 4, which prints. count - 1 prints 2, giving
    // "42". flag is nil, link prints as #9 (other's object number) and missing reads nil. count :=
    // 6 prints 6.
    EXPECT_EQ(fast.output.substr(0, 11), "42nil#9nil6");
    EXPECT_EQ(fast.depth, plain.depth);
    EXPECT_EQ(fast.log, plain.log);
    // After six passes, name has gained six 'c's and items has had 1 through 6 appended.
    EXPECT_EQ(fast.output.substr(fast.output.size() - 27), "'abcccccc'[1 2 1 2 3 4 5 6]");
    EXPECT_EQ(fast.after_undo, "0 3 nil nil 'ab' [1 2] ");
    EXPECT_EQ(plain.after_undo, fast.after_undo);
}

// ---- objects made while the game runs ----

const char* const kDynamic = R"(
class Counter: object
    n = 0
    construct = { "made"; self.n := 10; }
    destruct = { "gone"; }
;
)";

TEST(DynamicObjects, new_runs_construct_and_delete_runs_destruct)
{
    Program program = compile(std::string(kDynamic) +
                              "test: function { local c; c := new Counter; c.n++; say(c.n); delete c; }");
    ASSERT_TRUE(program.ok) << program.messages;
    Vm vm;
    vm.load(program.image);
    // construct prints "made" and sets n to 10, and c.n++ makes it 11. delete runs destruct, which
    // prints "gone".
    EXPECT_EQ(vm.call(program["test"]), "made11gone");
    // vm.deleted records the deleted object's number, and the cache must no longer hold that
    // object.
    ASSERT_EQ(vm.deleted.size(), 1u);
    EXPECT_FALSE(mcm_object_exists(vm.cache, vm.deleted[0]));
}

TEST(DynamicObjects, static_objects_cannot_be_deleted_nor_dynamic_ones_be_classes)
{
    EXPECT_EQ(run_program(std::string(kDynamic) + "test: function { delete Counter; }"), "[E1045]");
    // The first new succeeds and prints "made". Using its result as a class for a second new
    // fails.
    EXPECT_EQ(run_program(std::string(kDynamic) + "test: function { local c; c := new Counter; c := new c; }"),
              "made[E1046]");
}

// ---- contents lists on demand ----

const char* const kRooms = R"(
room: object ;
box: object location = room ;
ball: object location = room ;
class Furniture: object location = room ;
chair: Furniture ;
ghost: Furniture location = nil ;
elsewhere: object ;
)";

TEST(Contents, lists_objects_located_in_the_object_once)
{
    Program program = compile(kRooms);
    ASSERT_TRUE(program.ok) << program.messages;
    Vm vm;
    vm.load(program.image);
    std::uint16_t room = program["room"];
    // The inherited location comes from the parser's table.
    vm.inheritance[program["chair"]].inherited_location = room;
    // ghost's own location = nil overrides the inherited room, so ghost is left out although its
    // inherited location is set.
    vm.inheritance[program["ghost"]].inherited_location = room;
    vm.eval(room, PROP_CONTENTS);
    std::string expected = "[#" + std::to_string(program["box"]) + " #" + std::to_string(program["ball"]) + " #" +
                           std::to_string(program["chair"]) + "]";
    // Each object whose location is room appears once, in the order box, ball, chair. room itself
    // is not listed.
    EXPECT_EQ(Vm::show(vm.top()), expected);

    // The stored list stays as it is; the game keeps it up to date.
    vm.inheritance[program["box"]].location = program["elsewhere"];
    // room's contents was built by the first eval and still lists box. elsewhere's contents is
    // built now, from box's new location.
    vm.eval(room, PROP_CONTENTS);
    EXPECT_EQ(Vm::show(vm.top()), expected);
    vm.eval(program["elsewhere"], PROP_CONTENTS);
    EXPECT_EQ(Vm::show(vm.top()), "[#" + std::to_string(program["box"]) + "]");
    // ball has nothing in it, so its contents is an empty list, not nil.
    vm.eval(program["ball"], PROP_CONTENTS);
    EXPECT_EQ(Vm::show(vm.top()), "[]");
}

TEST(Contents, long_lists_grow_the_work_buffer)
{
    std::string source = "room: object ;\n";
    // Two hundred objects in one room overflow the first work-buffer chunk, so the buffer must
    // grow.
    for (int i = 0; i < 200; ++i)
        source += "item" + std::to_string(i) + ": object location = room ;\n";
    Program program = compile(source);
    ASSERT_TRUE(program.ok) << program.messages;
    Vm vm;
    vm.load(program.image);
    vm.eval(program["room"], PROP_CONTENTS);
    ASSERT_EQ(vm.top().type, TYPE_LIST);
    // The list's first two bytes give its length in bytes, counting themselves: 2 plus 3 per
    // object, so 2 + 200 * 3 = 602.
    EXPECT_EQ(read_u16le(vm.top().bytes), 2u + 200u * 3u);
    EXPECT_GT(vm.setup.work_size, SUPCONT_CHUNK);
}

TEST(Contents, a_loader_that_leaves_the_demand_raises_1036)
{
    Program program = compile(kRooms);
    ASSERT_TRUE(program.ok) << program.messages;
    Vm vm;
    vm.load(program.image);
    // This loader does nothing when contents is demanded, so the evaluation reports an error.
    vm.run.demand_loader = [](void*, std::uint16_t, std::uint16_t) {};
    EXPECT_EQ(vm.eval(program["room"], PROP_CONTENTS), "[E1036]");
}

} // namespace

// ---- with the real vocabulary ----

namespace {

// Pairs a VM with a vocabulary context holding every object in the image, so contents and object
// creation go through that context.
struct VocabularyWorld {
    Vm vm;
    VocabularyContext voc;

    explicit VocabularyWorld(const GameImage& image)
    {
        // The context is set up before load, sharing the VM's error context, cache, run state and
        // undo log.
        voc_ctx_init(&voc, &vm.ec, vm.cache, &vm.run, vm.undo, 10, 10, 10);
        vm.load(image);
        // Each object is added with its location, superclasses and flags from the image's
        // inheritance table.
        for (const GameInheritance& i : image.inheritance)
            vociadd(&voc, i.object, i.location, i.superclasses.size(), i.superclasses.data(), i.flags);
        vm.run.vocabulary = &voc;
        vm.setup.vocabulary = &voc;
        // run and setup must both point at voc before interp_use_vocabulary is called on the run
        // state.
        interp_use_vocabulary(&vm.run);
    }
    // The destructor body runs before the members are destroyed, so voc is terminated while vm
    // still exists.
    ~VocabularyWorld() { voc_ctx_term(&voc); }
};

TEST(WithVocabulary, contents_and_objects_made_and_deleted)
{
    Program program = compile(std::string(kRooms) + kDynamic +
                              "test: function { local c; c := new Counter; say(c.n); delete c; delete c; }");
    ASSERT_TRUE(program.ok) << program.messages;
    VocabularyWorld world(program.image);
    world.vm.eval(program["room"], PROP_CONTENTS);
    // chair, whose location comes only from Furniture, is not listed here, unlike in the Contents
    // test, where inherited_location was set by hand.
    EXPECT_EQ(Vm::show(world.vm.top()),
              "[#" + std::to_string(program["box"]) + " #" + std::to_string(program["ball"]) + "]");
    // The second delete finds the object gone, and says so.
    EXPECT_EQ(world.vm.call(program["test"]), "made10gone[E1050]");
    // A second run gives the same output, so the earlier delete and failed delete leave the VM
    // able to make and delete a Counter again.
    EXPECT_EQ(world.vm.call(program["test"]), "made10gone[E1050]");
}

} // namespace
