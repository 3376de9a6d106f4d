/*
 * Builds a complete run-time around one compiled test game and drives its functions. The
 * constructor compiles the prelude plus the caller's source in memory, records each symbol number
 * and each listing name, and wires the error context, cache, undo log, vocabulary, stack, heap and
 * built-in table into `run`. It then writes the image to a temporary file and loads it. call()
 * runs a named function and renders printed text plus any returned value through show(), which
 * hands lists to show_list(); run_only() and error_of() cut down that same text.
 */
#include "builtin_world.h"

#include <filesystem>
#include <sstream>
#include <unistd.h>

#include <gtest/gtest.h>

#include "compile.h"
#include "interpreter.h"
#include "mem_alloc.h"
#include "objects.h"

namespace {

// The World whose `output` receives printed text. The constructor and every call() set it, and the
// destructor clears it; being thread-local, each thread has its own.
thread_local World* current = nullptr;

// Print hook installed as run.print_text: appends the text to the current World's output, drops it
// when no World is set, and returns 0.
int capture(const char* text, std::size_t length)
{
    if (current)
        current->output.append(text, length);
    return 0;
}

// Prepended to every test source. Its five objects appear in any walk over all objects, so a test
// that counts objects must add them.
const char* const PRELUDE =
    "Me: object ;\n"
    "takeVerb: object ;\n"
    "strObj: object ;\n"
    "numObj: object ;\n"
    "againVerb: object ;\n"
    "pardon: function { }\n"
    "init: function { }\n";

// Gives each game a fresh file name in one temporary folder per process, e.g. the second call in
// process 4711 yields quillon_builtins_4711/game2.gam. The folder is created if missing.
std::string temporary_game_path()
{
    static int counter = 0;
    auto dir = std::filesystem::temp_directory_path() / ("quillon_builtins_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return (dir / ("game" + std::to_string(++counter) + ".gam")).string();
}

} // namespace

// Every context is set up even when compilation fails, so the destructor always has the same set
// to tear down; only the file write and the load are skipped then, leaving `loaded` false.
World::World(const std::string& source, std::size_t heap_size, const std::map<std::string, std::string>& sources)
    : stack(512), heap(heap_size)
{
    // The main source is stored as main.t after the prelude; extra sources are added by name so
    // the main one can include them.
    compiler::MemoryFiles files;
    files.add("main.t", std::string(PRELUDE) + source);
    for (const auto& [name, text] : sources)
        files.add(name, text);
    compiler::CompileOptions options;
    options.build.timestamp = "Tue Dec 15 08:00:00 2026";
    compiler::Diagnostics diagnostics;
    GameImage image;
    std::string listing;
    bool ok = compiler::compile_program("main.t", options, files, diagnostics, image, &numbers, &listing);
    std::istringstream lines(listing);
    std::string kind, name;
    unsigned number = 0;
    // Each listing line is read as a kind, a number and a name, e.g. "object 12 rock" maps
    // {object, 12} to rock for show(). Reading stops at the first line that does not parse that
    // way.
    while (lines >> kind >> number >> name)
        names[{kind, static_cast<std::uint16_t>(number)}] = name;
    // Kept so tests can print the diagnostics when `loaded` is false.
    compile_messages = diagnostics.format_all();
    EXPECT_TRUE(ok) << compile_messages;

    // The global cache comes first, then a client whose load callback reads objects through
    // `load`; the revert context points back at the client itself.
    global = mcmini(0xFFFFFFFF, MCM_DEFAULT_PAGES, 0, nullptr, nullptr, &ec);
    cache = mcm_client_init(global, MCM_DEFAULT_PAGES, load_object, &load, object_revert_callback, nullptr);
    cache->revert_context = cache;
    undo = undo_init(cache, &ec, 60000, voc_undo_apply, voc_undo_size, &voc);
    run.errors = &ec;
    run.cache = cache;
    // The stack starts empty: base, top and frame all sit at the first entry, and the limit is one
    // past the last. The value heap likewise starts empty.
    run.stack_base = run.stack_top = run.frame_base = stack.data();
    run.stack_limit = stack.data() + stack.size();
    run.heap_base = run.heap_top = heap.data();
    run.heap_end = heap.data() + heap.size();
    run.undo = undo;
    run.vocabulary = &voc;
    run.print_text = capture;
    voc_ctx_init(&voc, &ec, cache, &run, undo, 100, 100, 200);
    builtins_init(&builtins, &ec, &run, nullptr, 2, 2, "");
    run.builtins = &builtins;
    run.builtin_table = table;
    // Fills `table` by built-in number; a table with too few slots makes this throw, as the 505
    // test checks.
    builtins_register(&builtins, table, RUN_BUILTIN_SLOTS);
    interp_use_vocabulary(&run);
    current = this;
    if (!ok)
        return;

    // The image goes to a file for load_game, and that file is removed once loading ends, whether
    // or not it succeeded.
    std::string path = temporary_game_path();
    write_game_file(image, path);
    std::uint16_t preinit = OBJ_NONE;
    std::uint16_t flags = 0;
    try {
        // A loading error becomes a test failure instead of propagating, which leaves `loaded`
        // false, so call() answers "[not loaded]".
        load_game(cache, &voc, path.c_str(), "Quillon", &load, &preinit, &flags, 0, nullptr, "Quillon");
        loaded = true;
    } catch (const TadsError& e) {
        ADD_FAILURE() << "loading failed with error " << e.number;
    }
    voc.preinit = preinit;
    std::filesystem::remove(path);
}

// Teardown runs in reverse order of setup: the vocabulary goes before the undo log, and the cache
// client before the global cache.
World::~World()
{
    current = nullptr;
    builtins_free(&builtins);
    close_game_file(&load);
    mem_free(run.external_functions);
    voc_ctx_term(&voc);
    undo_free(undo);
    mcm_client_term(cache);
    mcm_term(global);
}

// A missing name fails the test but yields OBJ_NONE, so the caller keeps running.
std::uint16_t World::operator[](const std::string& name) const
{
    auto it = numbers.find(name);
    EXPECT_NE(it, numbers.end()) << "no symbol " << name;
    return it == numbers.end() ? OBJ_NONE : it->second;
}

// Keeps what was printed, plus "[E<number>]" when an error escaped, and drops the rendered result
// that call() appends.
std::string World::run_only(const std::string& function)
{
    std::string text = call(function);
    return text.substr(0, printed_length);
}

// Output is cleared first, so each call reports only its own text. The stack top before the call
// marks where a result would land. An entry above it afterwards is taken as the result, and the
// top is reset to the mark either way.
std::string World::call(const std::string& function)
{
    output.clear();
    printed_length = 0;
    if (!loaded)
        return "[not loaded]";
    // Re-pointed here because another World may have been built or called since.
    current = this;
    StackEntry* base = run.stack_top;
    try {
        call_function(&run, (*this)[function], 0);
        printed_length = output.size();
        if (run.stack_top > base)
            output += show(run.stack_top[-1]);
    } catch (const TadsError& e) {
        // Text printed before the error is kept, and printed_length covers the marker so
        // run_only() keeps it too.
        output += "[E" + std::to_string(e.number) + "]";
        printed_length = output.size();
    }
    run.stack_top = base;
    return output;
}

// Reads the number after the last "[E" in the text, e.g. "ab[E1024]" gives 1024, and 0 when there
// is none.
int World::error_of(const std::string& function)
{
    std::string text = call(function);
    std::size_t at = text.rfind("[E");
    return at == std::string::npos ? 0 : std::stoi(text.substr(at + 2));
}

std::string World::show(const StackEntry& value) const
{
    // Without a listing name, a value falls back to a prefix plus its number, e.g. unnamed object
    // 7 shows as "#7", and an unnamed property as "&7".
    auto name_of = [&](const char* kind, std::uint16_t number, const std::string& fallback) {
        auto it = names.find({kind, number});
        return it != names.end() ? it->second : fallback + std::to_string(number);
    };
    switch (value.type) {
    case TYPE_NUMBER: return std::to_string(value.number);
    case TYPE_OBJECT: return name_of("object", value.id, "#");
    case TYPE_FUNCTION: return "fn " + name_of("function", value.id, "#");
    case TYPE_PROPERTY: return "&" + name_of("property", value.id, "");
    case TYPE_NIL: return "nil";
    case TYPE_TRUE: return "true";
    case TYPE_STRING:
        // A string's first two bytes hold its little-endian length, counting those two bytes, so
        // 'ab' is stored as 4, 0, 'a', 'b'.
        return "'" + std::string(reinterpret_cast<const char*>(value.bytes + 2), read_u16le(value.bytes) - 2u) + "'";
    case TYPE_LIST: return show_list(value.bytes);
    default: return "type" + std::to_string(value.type);
    }
}

// A list carries the same two-byte length, header included. Its elements follow back to back, each
// a type byte and then a value whose size value_size() derives.
std::string World::show_list(const std::uint8_t* list) const
{
    std::string out = "[";
    const std::uint8_t* end = list + read_u16le(list);
    for (const std::uint8_t* p = list + 2; p < end;) {
        // Each element is rebuilt as a StackEntry that points into the list, so show() renders it
        // like a stack value, and nested lists and strings recurse in place.
        StackEntry e;
        e.type = p[0];
        e.bytes = nullptr;
        // The size is taken before the switch, so element types the switch does not decode still
        // advance the walk.
        std::size_t size = 1 + value_size(p[0], p + 1);
        switch (p[0]) {
        case TYPE_NUMBER: e.number = read_i32le(p + 1); break;
        case TYPE_OBJECT:
        case TYPE_FUNCTION:
        case TYPE_PROPERTY: e.id = read_u16le(p + 1); break;
        case TYPE_STRING:
        case TYPE_LIST: e.bytes = const_cast<std::uint8_t*>(p + 1); break;
        default: break;
        }
        // Separates elements with a space but puts none before the first, giving e.g. [1 2 3].
        if (out.size() > 1)
            out += ' ';
        out += show(e);
        p += size;
    }
    return out + "]";
}
