// Running preinit while compiling (see preinit.h).
//
// The run-time is built here as the runtime entry builds it for a game, with
// three differences: no undo log (nothing preinit does can be taken back, and
// the game starts with an empty log, so undo never reaches behind preinit),
// the display stream discards every finished line, and the host's stop
// request is raised for the whole run, so that any wait for the player ends
// preinit at once instead of waiting for a front end that is not there.
//
// What preinit leaves is read back through the run-time's own records: each
// object's current property records, the dictionary, the inheritance table
// and the player slot. Everything else a preinit can touch either lives in
// those (contents lists, words, objects made with `new`) or is refused.
#include "preinit.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <system_error>
#include <unistd.h>
#include <utility>

#include "host/host_channel.h"
#include "runtime/builtins.h"
#include "runtime/contents.h"
#include "runtime/errors.h"
#include "runtime/formatter.h"
#include "runtime/interpreter.h"
#include "runtime/loader.h"
#include "runtime/mem_alloc.h"
#include "runtime/memcache.h"
#include "runtime/objects.h"
#include "runtime/parser.h"
#include "runtime/run_context.h"
#include "runtime/values.h"
#include "runtime/vocabulary.h"

namespace compiler {

namespace {

// The run-time's own defaults, so that preinit meets the limits it would
// meet at the start of play.
constexpr std::size_t kStackEntries = 512;
constexpr std::size_t kHeapBytes = 0xFFFF;
constexpr int kFuseSlots = 100;
constexpr int kDaemonSlots = 100;
constexpr int kNotifierSlots = 200;

// Ends preinit from anywhere inside the run-time. It is no run-time error,
// so error frames let it pass and nothing in the game (nor execCommand's
// command loop) can catch it and carry on.
struct PreinitStopped {
    std::string message;
    // A loop that never ends: running preinit at every start would hang the
    // game, so this one cannot be left to the run-time.
    bool endless = false;
};

// Built-ins preinit may not call while compiling, and why.
struct Refusal {
    const char* builtin;
    const char* reason;
};
constexpr Refusal kRefusals[] = {
    {"input", "reads a line from the player"},
    {"inputkey", "waits for a key"},
    {"inputevent", "waits for the player"},
    {"inputdialog", "asks the player in a dialog"},
    {"yorn", "asks the player yes or no"},
    {"askfile", "asks the player for a file"},
    {"morePrompt", "waits for a key"},
    {"fopen", "opens a file"},
    {"save", "writes a saved game"},
    {"restore", "reads a saved game"},
    {"logging", "writes a transcript"},
    {"quit", "ends the game"},
    {"restart", "restarts the game"},
    {"undo", "takes back a turn"},
    {"randomize", "randomises the random numbers, which a game file cannot keep"},
};

const Refusal* refusal_of(const char* builtin)
{
    for (const Refusal& r : kRefusals)
        if (std::string_view(r.builtin) == builtin)
            return &r;
    return nullptr;
}

// One stand-in per slot, so that each knows which built-in it replaces.
template <std::size_t N>
void refused_builtin(BuiltinContext*, int)
{
    const char* name = builtin_name(static_cast<int>(N));
    const Refusal* r = refusal_of(name);
    throw PreinitStopped{std::string("preinit cannot run while compiling: it calls ") + name + "(), which " +
                         (r ? r->reason : "cannot run while compiling")};
}

template <std::size_t... N>
constexpr std::array<BuiltinFunction, sizeof...(N)> refusal_table(std::index_sequence<N...>)
{
    return {&refused_builtin<N>...};
}

constexpr auto kRefusedBuiltins = refusal_table(std::make_index_sequence<RUN_BUILTIN_SLOTS>{});

// Output pacing means nothing when no one reads the output.
void no_delay(BuiltinContext* ctx, int arg_count)
{
    builtin_check_count(ctx, arg_count, 1, 1);
    builtin_discard(ctx, 1);
}

void discard_line(OutputStream*, const char*) {}

// Everything one run builds, freed in reverse order however the run ends;
// process-wide settings of the formatter and the host go back as they were.
struct Session {
    const PreinitOptions& options;
    Diagnostics& diagnostics;
    std::map<std::uint16_t, std::string> names;

    ErrorContext ec;
    McmGlobalContext* cache_global = nullptr;
    CacheContext* cache = nullptr;
    StackEntry* stack = nullptr;
    std::uint8_t* heap = nullptr;
    LoadContext load;
    VocabularyContext voc;
    bool have_vocabulary = false;
    BuiltinContext builtins;
    BuiltinFunction builtin_table[RUN_BUILTIN_SLOTS] = {};
    bool have_builtins = false;
    SetupContext setup;
    RunContext run;
    std::string game_path;

    std::uint64_t jumps = 0;
    BuiltinFunction set_output_filter = nullptr;
    bool output_filter_set = false;

    OutputDisplayFunction saved_display = nullptr;
    bool saved_paging = true;
    std::optional<std::uint32_t> saved_stop;

    Session(const PreinitOptions& o, Diagnostics& d) : options(o), diagnostics(d) {}
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    std::string name_of(std::uint16_t number) const
    {
        auto it = names.find(number);
        return it != names.end() ? "'" + it->second + "'" : "#" + std::to_string(number);
    }
};

thread_local Session* active = nullptr;

Session::~Session()
{
    if (saved_stop)
        host_channel.stop_requested.store(*saved_stop);
    if (saved_display) {
        out_display_stream()->display = saved_display;
        out_set_paging(saved_paging);
    }
    out_set_filter(OBJ_NONE);
    out_set_game_hooks(nullptr);
    out_set_format_table(nullptr, 0);
    close_game_file(&load);
    supcont_free(&setup);
    if (have_builtins)
        builtins_free(&builtins);
    mem_free(run.external_functions);
    if (have_vocabulary)
        voc_ctx_term(&voc);
    lookup_cache_free(run.lookups);
    if (cache)
        mcm_client_term(cache);
    if (cache_global)
        mcm_term(cache_global);
    mem_free(stack);
    mem_free(heap);
    err_close_catalogue(&ec);
    if (!game_path.empty()) {
        std::error_code ignored;
        std::filesystem::remove(game_path, ignored);
    }
    active = nullptr;
}

void track_output_filter(BuiltinContext* ctx, int arg_count)
{
    bool setting = arg_count == 1 && ctx->run->stack_top > ctx->run->stack_base &&
                   ctx->run->stack_top[-1].type == TYPE_FUNCTION;
    active->set_output_filter(ctx, arg_count);
    active->output_filter_set = setting;
}

bool count_jumps(void* context)
{
    auto* s = static_cast<Session*>(context);
    s->jumps += INTERP_BREAK_INTERVAL;
    if (s->jumps > s->options.jump_limit)
        throw PreinitStopped{"preinit did not finish: it was stopped after " +
                             std::to_string(s->options.jump_limit / 1000000) +
                             " million loop steps (does a loop never end?)",
                             true};
    return false;
}

// Warnings the run-time reports without stopping (a missing ancestor record).
void log_warning(void* context, const char* facility, int number, int arg_count, const ErrorArg* args)
{
    auto* s = static_cast<Session*>(context);
    std::string message = "preinit: run-time warning " + std::to_string(number);
    if (s->ec.catalogue) {
        char text[ERR_MESSAGE_SIZE];
        char expanded[ERR_MESSAGE_SIZE];
        err_message(&s->ec, text, sizeof text, number);
        err_format(expanded, sizeof expanded, text, arg_count, args);
        message += std::string(": ") + expanded;
    }
    s->diagnostics.warning({1, 0}, message);
}

std::FILE* open_catalogue(const std::string& folder)
{
    std::filesystem::path dir = folder;
    if (dir.empty()) {
        std::error_code error;
        std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
        if (error)
            return nullptr;
        dir = self.parent_path();
    }
    return std::fopen((dir / "tadserr.msg").c_str(), "rbe");
}

// A private copy of the game for the loader, which reads from a file.
std::string write_temporary_game(const GameImage& image)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "quillon-preinit-XXXXXX").string();
    int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        throw GameFileError("cannot create a temporary file in " +
                            std::filesystem::temp_directory_path().string());
    ::close(fd);
    try {
        write_game_file(image, pattern);
    } catch (...) {
        std::error_code ignored;
        std::filesystem::remove(pattern, ignored);
        throw;
    }
    return pattern;
}

void build_run(Session& s, std::uint16_t* preinit)
{
    ErrorContext* ec = &s.ec;
    s.cache_global = mcmini(s.options.memory_limit, MCM_DEFAULT_PAGES, 0, nullptr, nullptr, ec);
    s.cache = mcm_client_init(s.cache_global, MCM_DEFAULT_PAGES, load_object, &s.load, object_revert_callback,
                              nullptr);
    s.cache->revert_context = s.cache;
    RunContext& run = s.run;
    voc_ctx_init(&s.voc, ec, s.cache, &run, nullptr, kFuseSlots, kDaemonSlots, kNotifierSlots);
    s.have_vocabulary = true;
    s.stack = static_cast<StackEntry*>(mem_alloc(ec, sizeof(StackEntry) * kStackEntries, "runtime stack"));
    s.heap = static_cast<std::uint8_t*>(mem_alloc(ec, kHeapBytes, "runtime heap"));

    run.errors = ec;
    run.cache = s.cache;
    run.stack_base = run.stack_top = run.frame_base = s.stack;
    run.stack_limit = s.stack + kStackEntries;
    run.heap_base = run.heap_top = s.heap;
    run.heap_end = s.heap + kHeapBytes;
    run.lookups = lookup_cache_init(ec);
    run.vocabulary = &s.voc;
    run.game_name = s.game_path.c_str();
    run.game_directory = "";
    // No file may be read or written, whatever a built-in would allow.
    constexpr int kNoFileAccess = 4;
    builtins_init(&s.builtins, ec, &run, nullptr, kNoFileAccess, kNoFileAccess, nullptr);
    s.have_builtins = true;
    run.builtins = &s.builtins;
    run.builtin_table = s.builtin_table;
    builtins_register(&s.builtins, s.builtin_table, RUN_BUILTIN_SLOTS);
    for (int i = 0; i < RUN_BUILTIN_SLOTS; ++i) {
        if (!s.builtin_table[i])
            continue;
        std::string_view name = builtin_name(i);
        if (refusal_of(builtin_name(i)))
            s.builtin_table[i] = kRefusedBuiltins[static_cast<std::size_t>(i)];
        else if (name == "timeDelay")
            s.builtin_table[i] = no_delay;
        else if (name == "setOutputFilter") {
            s.set_output_filter = s.builtin_table[i];
            s.builtin_table[i] = track_output_filter;
        }
    }
    interp_use_vocabulary(&run);
    s.setup.errors = ec;
    s.setup.cache = s.cache;
    s.setup.vocabulary = &s.voc;
    s.setup.run = &run;
    run.demand_loader = supcont;
    run.demand_context = &s.setup;
    run.break_check = count_jumps;
    run.break_context = &s;

    // Format codes and the output filter still run (what preinit captures
    // with outcapture must read as it would in play); only the finished
    // lines go nowhere.
    out_init();
    OutputGameHooks hooks;
    interp_output_hooks(&run, &hooks);
    out_set_game_hooks(&hooks);
    s.saved_display = out_display_stream()->display;
    s.saved_paging = out_set_paging(false);
    out_display_stream()->display = discard_line;
    s.saved_stop = host_channel.stop_requested.exchange(1);

    // The character set only matters for what the player reads and types.
    s.load.set_format_table = out_set_format_table;
    s.load.charset_request = nullptr;
    std::uint16_t flags = 0;
    load_game(s.cache, &s.voc, s.game_path.c_str(), nullptr, &s.load, preinit, &flags, 0, nullptr, nullptr);
}

// ---- reading back the state ----

// An object as preinit left it: only current property records, each stored
// as an initial one, and a changed value in the place of the value it
// replaced, so the record reads like the source with new values.
GameObjectData object_state(Session& s, std::uint16_t number)
{
    std::size_t block = 0;
    const std::uint8_t* locked = mcm_lock_sized(s.cache, number, &block);
    std::vector<std::uint8_t> rec(locked, locked + block);
    mcm_unlock(s.cache, number);

    auto u16 = [&](std::size_t at) { return read_u16le(rec.data() + at); };
    auto broken = [&] { return GameFileError("object " + s.name_of(number) + " is damaged after preinit"); };
    GameObjectData object;
    object.work = u16(OBJ_WORK_OFFSET);
    object.flags = u16(OBJ_FLAGS_OFFSET);
    std::size_t superclasses = u16(OBJ_SUPERCLASS_COUNT_OFFSET);
    std::size_t free = u16(OBJ_FREE_OFFSET);
    std::size_t first = OBJ_HEADER_SIZE + 2 * superclasses;
    if (first > free || free > block)
        throw broken();
    for (std::size_t i = 0; i < superclasses; ++i)
        object.superclasses.push_back(u16(OBJ_HEADER_SIZE + 2 * i));

    // Initial records that a later one replaced (or that were removed),
    // waiting for the replacement: property number to place.
    std::map<std::uint16_t, std::size_t> replaced;
    for (std::size_t at = first; at < free;) {
        if (at + PROP_HEADER_SIZE > free)
            throw broken();
        GameProperty p;
        p.number = u16(at + PROP_NUMBER_OFFSET);
        p.type = rec[at + PROP_TYPE_OFFSET];
        std::size_t size = u16(at + PROP_SIZE_OFFSET);
        std::uint8_t flags = rec[at + PROP_FLAGS_OFFSET];
        const std::uint8_t* payload = rec.data() + at + PROP_HEADER_SIZE;
        if (at + PROP_HEADER_SIZE + size > free)
            throw broken();
        at += PROP_HEADER_SIZE + size;
        bool current = !(flags & (PROP_FLAG_SUPERSEDED | PROP_FLAG_DELETED));
        if (!current) {
            if (flags & PROP_FLAG_INITIAL) {
                replaced[p.number] = object.properties.size();
                object.properties.push_back(std::move(p));
            }
            continue;
        }
        // A value overwritten in place keeps its record's larger size.
        std::optional<std::size_t> used = stored_value_size(p.type, payload, size);
        if (!used)
            throw broken();
        p.value.assign(payload, payload + *used);
        p.flags = PROP_FLAG_INITIAL;
        auto it = replaced.find(p.number);
        if (it != replaced.end()) {
            object.properties[it->second] = std::move(p);
            replaced.erase(it);
        } else {
            object.properties.push_back(std::move(p));
        }
    }
    // Removed and never set again.
    std::vector<std::size_t> gone;
    for (const auto& [property, index] : replaced)
        gone.push_back(index);
    std::sort(gone.rbegin(), gone.rend());
    for (std::size_t index : gone)
        object.properties.erase(object.properties.begin() + static_cast<std::ptrdiff_t>(index));
    return object;
}

GameInheritance inheritance_state(const InheritanceRecord* r, std::uint16_t object)
{
    GameInheritance g;
    // Objects made by `new` become objects of the game.
    g.flags = static_cast<std::uint8_t>(r->flags & ~(INHFLAG_CREATED | INHFLAG_FROM_FILE));
    g.object = object;
    g.location = r->location;
    g.inherited_location = r->inherited_location;
    g.superclasses.assign(inh_superclasses(r), inh_superclasses(r) + r->superclass_count);
    return g;
}

void collect_word(void* data, WordEntry* w, WordDefinition* d)
{
    if (d->flags & VOCFLAG_DELETED)
        return;
    GameWord g;
    g.part = d->part;
    g.object = d->object;
    g.flags = static_cast<std::uint16_t>(d->flags & (VOCFLAG_CLASS | VOCFLAG_INHERITED));
    const char* text = reinterpret_cast<const char*>(word_text(w));
    g.word1.assign(text, w->length1);
    g.word2.assign(text + w->length1, w->length2);
    static_cast<std::vector<GameWord>*>(data)->push_back(std::move(g));
}

// The dictionary in an order that loads back into the same one: the loader
// puts each new word at the head of its bucket and each new definition at
// the head of its word, so the walk's order reversed rebuilds both.
std::vector<GameWord> vocabulary_state(Session& s)
{
    std::vector<GameWord> words;
    voc_iterate(&s.voc, OBJ_NONE, collect_word, &words);
    std::reverse(words.begin(), words.end());
    return words;
}

// What a game file cannot hold, refused with the name of what was left.
bool check_unkeepable(Session& s)
{
    static const char* const kinds[SCHED_TABLE_COUNT] = {"fuse", "daemon", "notifier"};
    bool ok = true;
    for (std::size_t t = 0; t < SCHED_TABLE_COUNT; ++t)
        for (std::uint16_t i = 0; i < s.voc.schedule_slots[t]; ++i) {
            const ScheduleSlot& slot = s.voc.schedules[t][i];
            if (slot.target == OBJ_NONE)
                continue;
            s.diagnostics.error({1, 0}, std::string("preinit leaves a ") + kinds[t] + " of " +
                                            s.name_of(slot.target) +
                                            " set, which a game file cannot keep: set it in init");
            ok = false;
        }
    if (s.output_filter_set) {
        s.diagnostics.error({1, 0}, std::string("preinit sets an output filter (setOutputFilter), which a game "
                                                "file cannot keep: set it in init"));
        ok = false;
    }
    return ok;
}

void store_state(Session& s, GameImage& image)
{
    GameImage result = image;
    result.preinit.reset();

    std::vector<GameRecord> records;
    for (const GameRecord& r : image.records) {
        if (r.type != OBJREC_OBJECT) {
            records.push_back(r);
        } else if (mcm_object_exists(s.cache, r.number)) {
            GameRecord updated = r;
            updated.data = encode_object(object_state(s, r.number));
            records.push_back(std::move(updated));
        }
    }
    result.inheritance.clear();
    for (const GameInheritance& old : image.inheritance)
        if (const InheritanceRecord* r = voc_inheritance(&s.voc, old.object))
            result.inheritance.push_back(inheritance_state(r, old.object));
    for (std::uint16_t object = voc_next_inheritance(&s.voc, 0); object != OBJ_NONE;
         object = voc_next_inheritance(&s.voc, object + 1u)) {
        const InheritanceRecord* r = voc_inheritance(&s.voc, object);
        if (!(r->flags & INHFLAG_CREATED))
            continue;
        records.push_back(make_object_record(object, object_state(s, object)));
        result.inheritance.push_back(inheritance_state(r, object));
    }
    std::sort(records.begin(), records.end(),
              [](const GameRecord& a, const GameRecord& b) { return a.number < b.number; });
    result.records = std::move(records);
    result.vocabulary = vocabulary_state(s);

    // parserSetMe: the loader starts play (and restart returns) with this one.
    if (result.required && !result.required->empty() && s.voc.player_actor != OBJ_NONE)
        (*result.required)[REQ_PLAYER_ACTOR] = s.voc.player_actor;
    image = std::move(result);
}

std::string runtime_error_text(Session& s, const ErrorFrame& frame)
{
    std::string head = "preinit failed with run-time error " + std::to_string(frame.number);
    // A compiler copied without the catalogue still names the error.
    if (!s.ec.catalogue)
        return head;
    char text[ERR_MESSAGE_SIZE];
    char expanded[ERR_MESSAGE_SIZE];
    err_message(&s.ec, text, sizeof text, frame.number);
    err_format(expanded, sizeof expanded, text, frame.arg_count, frame.args);
    return head + ": " + expanded;
}

} // namespace

bool run_preinit(GameImage& image, const PreinitOptions& options, Diagnostics& diagnostics, bool* endless)
{
    if (endless)
        *endless = false;
    if (!image.preinit)
        return true;
    Session s(options, diagnostics);
    if (options.symbol_listing) {
        std::istringstream lines(*options.symbol_listing);
        std::string kind, name;
        unsigned number = 0;
        while (lines >> kind >> number >> name)
            if (kind != "property")
                s.names.emplace(static_cast<std::uint16_t>(number), name);
    }
    s.ec.log_callback = log_warning;
    s.ec.callback_context = &s;
    if (std::FILE* catalogue = open_catalogue(options.catalogue_dir))
        err_load_catalogue(&s.ec, catalogue);
    active = &s;

    std::optional<std::string> failure;
    try {
        s.game_path = write_temporary_game(image);
        err_try(
            &s.ec,
            [&] {
                std::uint16_t preinit = OBJ_NONE;
                build_run(s, &preinit);
                voc_scratch_reset(&s.voc);
                call_function(&s.run, preinit, 0);
                s.run.stack_top = s.run.stack_base;
            },
            [&](ErrorFrame& frame) { failure = runtime_error_text(s, frame); });
    } catch (const PreinitStopped& stopped) {
        failure = stopped.message;
        if (endless)
            *endless = stopped.endless;
    } catch (const InterpreterExit&) {
        failure = std::string("preinit cannot run while compiling: it waits for the player");
    } catch (const std::exception& e) {
        failure = std::string("preinit could not be run: ") + e.what();
    }
    if (failure) {
        diagnostics.error({1, 0}, *failure);
        return false;
    }
    if (!check_unkeepable(s))
        return false;
    try {
        store_state(s, image);
    } catch (const GameFileError& e) {
        diagnostics.error({1, 0}, std::string("the state after preinit cannot be stored: ") + e.what());
        return false;
    } catch (const TadsError& e) {
        diagnostics.error({1, 0}, "the state after preinit cannot be read: run-time error " +
                                      std::to_string(e.number));
        return false;
    }
    return true;
}

bool run_preinit_or_keep(GameImage& image, const PreinitOptions& options, Diagnostics& diagnostics)
{
    // Messages are gathered apart first: whether they are errors depends on
    // how preinit ended, known only afterwards.
    Diagnostics local;
    for (std::uint32_t f = 1; f < diagnostics.source_files().size() + 1; ++f)
        local.add_file(diagnostics.file_name(f));
    bool endless = false;
    bool stored = run_preinit(image, options, local, &endless);
    for (const Message& m : local.messages()) {
        if (m.severity == Severity::Warning)
            diagnostics.warning(m.pos, m.text);
        else if (endless)
            diagnostics.error(m.pos, m.text);
        else
            diagnostics.warning(m.pos, m.text + "; the game file keeps preinit, which runs when the game starts");
    }
    return stored || !endless;
}

} // namespace compiler
