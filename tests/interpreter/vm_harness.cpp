/*
 * Sets up a test machine that runs game code without a loader or a parser. The constructor creates
 * a memory cache, an undo log, a value stack and a heap. It also wires the run context to two fake
 * built-ins, a fake parser table kept in the Vm, a demand loader, and a print hook that appends to
 * Vm::output. load copies function and object records into the cache. call and eval clear the
 * output, run code, and append "[E<n>]" when a TadsError escapes. compile, load and call are
 * chained by run_program, and printed text reaches only the most recently constructed Vm on the
 * thread.
 */
#include "vm_harness.h"

#include <gtest/gtest.h>

#include "compile.h"

namespace {

// The print hook gets no context argument, so this thread-local pointer is how text finds its Vm.
// The constructor sets it and the destructor clears it. After any Vm is destroyed, text printed on
// that thread is dropped until another Vm is built.
thread_local Vm* current = nullptr;

// Appends exactly length bytes, so the text need not be terminated. Text is discarded while no Vm
// is current, and the hook returns 0 in every case.
int capture(const char* text, std::size_t length)
{
    if (current)
        current->output.append(text, length);
    return 0;
}

// The constructor stores the Vm itself as the run context's built-in context, so casting it back
// gives built-ins the stack and the output.
Vm* vm_of(BuiltinContext* ctx) { return reinterpret_cast<Vm*>(ctx); }

// The first argument sits on top, so it is popped first and the remaining arg_count - 1 are
// discarded. For example, with arg_count 2 one value is printed and one is dropped, leaving the
// stack as it was before the arguments.
void fake_say(BuiltinContext* ctx, int arg_count)
{
    Vm* vm = vm_of(ctx);
    StackEntry value = pop_value(&vm->run);
    for (int i = 1; i < arg_count; ++i)
        pop_discard(&vm->run);
    vm->output += Vm::show(value);
}

void fake_getarg(BuiltinContext* ctx, int arg_count)
{
    Vm* vm = vm_of(ctx);
    std::int32_t n = pop_number(&vm->run);
    // A number outside 1..arg_count of the current frame signals ERR_BUILTIN_VALUE before any
    // stack slot is read.
    if (n < 1 || n > vm->run.arg_count)
        err_signal(&vm->ec, ERR_FACILITY_TADS, ERR_BUILTIN_VALUE);
    // Arguments lie below the frame base, past the slot at frame_base[-1]. So n = 1 reads
    // frame_base[-2] and n = 3 reads frame_base[-4]. The entry is pushed as it is, without copying
    // its bytes.
    push_raw(&vm->run, vm->run.frame_base[-1 - n]);
}

// Copies the object's view into out and returns true. Otherwise it returns false and leaves out
// untouched.
bool find_record(VocabularyContext* voc, std::uint16_t object, InheritanceView* out)
{
    auto* vm = reinterpret_cast<Vm*>(voc);
    auto it = vm->inheritance.find(object);
    if (it == vm->inheritance.end())
        return false;
    *out = it->second;
    return true;
}

// Returns the lowest object number at or above from and fills out with its view. Because std::map
// is ordered, calling again with the previous result plus one visits objects in ascending order
// until OBJ_NONE comes back.
std::uint16_t next_record(VocabularyContext* voc, std::uint32_t from, InheritanceView* out)
{
    auto* vm = reinterpret_cast<Vm*>(voc);
    auto it = vm->inheritance.lower_bound(static_cast<std::uint16_t>(from));
    // from is 32-bit. Without this test, 0x10000 would be cast to 0 and restart at the first
    // object instead of ending the walk.
    if (from > 0xFFFF || it == vm->inheritance.end())
        return OBJ_NONE;
    *out = it->second;
    return it->first;
}

// Replaces any existing entry for that number with one marked created and having vocabulary. The
// third argument is ignored.
void object_created(VocabularyContext* voc, std::uint16_t object, std::uint16_t)
{
    InheritanceView view;
    view.flags = INHFLAG_CREATED | INHFLAG_HAS_VOCABULARY;
    reinterpret_cast<Vm*>(voc)->inheritance[object] = view;
}

// Records deletions in order, duplicates included, so tests can check which objects went and in
// what sequence.
void object_deleting(VocabularyContext* voc, std::uint16_t object)
{
    auto* vm = reinterpret_cast<Vm*>(voc);
    vm->inheritance.erase(object);
    vm->deleted.push_back(object);
}

// The list's first u16 is its total length including those two bytes. Elements follow, each a type
// byte then value_size bytes. The result looks like "[1 'a' #5]", with elements separated by
// single spaces.
std::string show_list(const std::uint8_t* list)
{
    std::string out = "[";
    const std::uint8_t* end = list + read_u16le(list);
    // p always advances by the element's full size, so a type not decoded below is still stepped
    // over and shown as "type<n>".
    for (const std::uint8_t* p = list + 2; p < end;) {
        StackEntry e;
        e.type = p[0];
        e.bytes = nullptr;
        std::size_t size = 1 + value_size(p[0], p + 1);
        switch (p[0]) {
        case TYPE_NUMBER: e.number = read_i32le(p + 1); break;
        case TYPE_OBJECT:
        case TYPE_FUNCTION:
        case TYPE_PROPERTY: e.id = read_u16le(p + 1); break;
        case TYPE_STRING:
        // Strings and nested lists keep a pointer to their own length prefix. show then reads that
        // prefix, and a nested list recurses back into show_list.
        case TYPE_LIST: e.bytes = const_cast<std::uint8_t*>(p + 1); break;
        default: break;
        }
        // out is just "[" until the first element is added, so no space precedes it.
        if (out.size() > 1)
            out += ' ';
        out += Vm::show(e);
        p += size;
    }
    return out + "]";
}

} // namespace

// The cache and undo log come first because the run and setup contexts store pointers to them. The
// stack and heap vectors are sized by the arguments and never grow, so the raw pointers taken
// below stay valid.
Vm::Vm(std::size_t stack_entries, std::size_t heap_size) : stack(stack_entries), heap(heap_size)
{
    global = mcmini(2000000, MCM_DEFAULT_PAGES, 0xFFFFFFFF, nullptr, nullptr, &ec);
    cache = mcm_client_init(global, MCM_DEFAULT_PAGES, nullptr, nullptr, object_revert_callback, nullptr);
    // The client cache is given itself as the context for object_revert_callback.
    cache->revert_context = cache;
    undo = undo_init(cache, &ec, 60000, nullptr, nullptr, nullptr);
    undo_savepoint(undo);

    run.errors = &ec;
    run.cache = cache;
    // The stack starts empty, with base, top and frame base equal, so depth() is 0. stack_limit is
    // one past the last entry.
    run.stack_base = run.stack_top = run.frame_base = stack.data();
    run.stack_limit = stack.data() + stack.size();
    run.heap_base = run.heap_top = heap.data();
    run.heap_end = heap.data() + heap.size();
    run.undo = undo;
    run.builtins = reinterpret_cast<BuiltinContext*>(this);
    // builtin_table points at the member array. Slots other than the two fakes stay null from its
    // initializer.
    run.builtin_table = builtins;
    builtins[FAKE_SAY] = fake_say;
    builtins[FAKE_GETARG] = fake_getarg;
    // The Vm doubles as the vocabulary context, which the four parser callbacks cast back to reach
    // the inheritance map and deleted.
    run.vocabulary = reinterpret_cast<VocabularyContext*>(this);
    run.parser_objects.find = find_record;
    run.parser_objects.next = next_record;
    run.parser_objects.created = object_created;
    run.parser_objects.deleting = object_deleting;
    // setup shares the error context, cache and vocabulary, and points at run. It is then handed
    // to supcont as the demand loader's context.
    setup.errors = &ec;
    setup.cache = cache;
    setup.vocabulary = run.vocabulary;
    setup.run = &run;
    run.demand_loader = supcont;
    run.demand_context = &setup;
    run.print_text = capture;
    // Claims the thread-local print target. A later Vm on the same thread takes it over from this
    // one.
    current = this;
}

Vm::~Vm()
{
    // Cleared first, so nothing printed during teardown lands in this Vm. Teardown then runs in
    // reverse order of construction: support context, undo log, client cache, then the global
    // cache.
    current = nullptr;
    supcont_free(&setup);
    undo_free(undo);
    mcm_client_term(cache);
    mcm_term(global);
}

void Vm::load(const GameImage& image)
{
    for (const GameRecord& r : image.records) {
        // Only function and object records go into the cache. Records of other types are skipped.
        if (r.type != OBJREC_FUNCTION && r.type != OBJREC_OBJECT)
            continue;
        // Room is the larger of block size and data length, with at least 4 bytes when both are
        // zero. For example, block_size 40 with 12 data bytes allocates 40 and copies 12.
        std::size_t size = std::max<std::size_t>(r.block_size, r.data.size());
        McmObject out = MCM_NONE;
        std::uint8_t* data = mcm_alloc(cache, size ? size : 4, r.number, &out);
        std::copy(r.data.begin(), r.data.end(), data);
        // Each record is unlocked after its copy, so a freshly loaded image leaves nothing for
        // locked_objects to report.
        mcm_unlock(cache, out);
    }
    for (const GameInheritance& i : image.inheritance) {
        InheritanceView view;
        view.flags = i.flags;
        view.location = i.location;
        view.inherited_location = i.inherited_location;
        // Entries are keyed by object number, so a later record for the same object replaces an
        // earlier one.
        inheritance[i.object] = view;
    }
}

std::string Vm::call(std::uint16_t function, int arg_count)
{
    // Cleared first so the result holds only this call's text. An escaping TadsError appends
    // "[E<number>]" after whatever printed before it, so "hi" followed by error 3 gives "hi[E3]".
    output.clear();
    try {
        call_function(&run, function, arg_count);
    } catch (const TadsError& e) {
        output += "[E" + std::to_string(e.number) + "]";
    }
    return output;
}

std::string Vm::eval(std::uint16_t object, std::uint16_t property, int arg_count)
{
    output.clear();
    try {
        // Same pattern as call. The object is also passed as the final argument.
        evaluate_property(&run, object, property, false, arg_count, object);
    } catch (const TadsError& e) {
        output += "[E" + std::to_string(e.number) + "]";
    }
    return output;
}

std::vector<std::uint16_t> Vm::locked_objects() const
{
    std::vector<std::uint16_t> locked;
    // Skips pages whose mapping pointer is null. The object number is rebuilt from page and slot,
    // so slot 3 on page 2 gives 2 * MCM_PAGE_ENTRIES + 3.
    for (unsigned page = 0; page < cache->max_pages; ++page) {
        if (!cache->mapping_pages[page])
            continue;
        for (unsigned i = 0; i < MCM_PAGE_ENTRIES; ++i) {
            McmHeaderNo n = cache->mapping_pages[page][i];
            if (n != MCM_NONE && mcm_header(global, n)->lock_count != 0)
                locked.push_back(static_cast<std::uint16_t>(page * MCM_PAGE_ENTRIES + i));
        }
    }
    return locked;
}

std::string Vm::show(const StackEntry& value)
{
    switch (value.type) {
    case TYPE_NUMBER: return std::to_string(value.number);
    case TYPE_OBJECT: return "#" + std::to_string(value.id);
    case TYPE_FUNCTION: return "fn#" + std::to_string(value.id);
    case TYPE_PROPERTY: return "&" + std::to_string(value.id);
    case TYPE_NIL: return "nil";
    case TYPE_TRUE: return "true";
    case TYPE_STRING:
        // A string's u16 prefix counts itself, so the text is prefix - 2 bytes long. A prefix of 7
        // gives five characters.
        return "'" + std::string(reinterpret_cast<const char*>(value.bytes + 2), read_u16le(value.bytes) - 2u) + "'";
    case TYPE_LIST: return show_list(value.bytes);
    default: return "type" + std::to_string(value.type);
    }
}

std::uint16_t Program::operator[](const std::string& name) const
{
    auto it = numbers.find(name);
    // A missing name records a test failure but still returns 0, so the test can go on and report
    // more.
    EXPECT_NE(it, numbers.end()) << "no symbol " << name;
    return it == numbers.end() ? 0 : it->second;
}

Program compile(const std::string& source)
{
    // The prelude is seven lines and comes before the test's source. Diagnostics for that source
    // therefore report line numbers seven higher than in the string passed in.
    static const char* const prelude =
        "Me: object ;\n"
        "takeVerb: object ;\n"
        "strObj: object ;\n"
        "numObj: object ;\n"
        "againVerb: object ;\n"
        "pardon: function { }\n"
        "init: function { }\n";
    compiler::MemoryFiles files;
    files.add("main.t", std::string(prelude) + source);
    compiler::CompileOptions options;
    // A fixed timestamp keeps the compiled image identical from run to run.
    options.build.timestamp = "Tue Dec 15 08:00:00 2026";
    compiler::Diagnostics diagnostics;
    Program program;
    // Symbol numbers are filled in during compilation. The diagnostics are formatted into messages
    // whether or not compilation succeeded.
    program.ok = compiler::compile_program("main.t", options, files, diagnostics, program.image, &program.numbers);
    program.messages = diagnostics.format_all();
    return program;
}

std::string run_program(const std::string& source)
{
    Program program = compile(source);
    // A failed compile returns the diagnostics instead of running anything.
    if (!program.ok)
        return "compile error: " + program.messages;
    Vm vm;
    vm.load(program.image);
    // A fresh Vm with default sizes calls "test" with no arguments. A missing "test" records a
    // failure and calls function 0.
    return vm.call(program["test"]);
}
