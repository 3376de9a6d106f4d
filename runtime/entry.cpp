// The runtime entry: reads the options of the argument vector, finds the
// message catalogue and the game file, builds every context of one run, hands
// over to the play loop and tears everything down again. Option parsing and
// the usage texts live here too; the texts themselves are the catalogue's.
#include "entry.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "builtins.h"
#include "charmap.h"
#include "command.h"
#include "contents.h"
#include "console.h"
#include "formatter.h"
#include "interpreter.h"
#include "errors.h"
#include "host_channel.h"
#include "loader.h"
#include "mem_alloc.h"
#include "memcache.h"
#include "objects.h"
#include "run_context.h"
#include "savegame.h"
#include "swapfile.h"
#include "tads_encodings.h"
#include "undo.h"
#include "values.h"
#include "vocabulary.h"

namespace {

constexpr char CATALOGUE_NAME[] = "tadserr.msg";
constexpr char TRANSCRIPT_FOLDER[] = "logs";
constexpr std::size_t GAME_NAME_SIZE = 260;
constexpr std::size_t SWAP_NAME_SIZE = 4096;

// Usage lines in the catalogue.
constexpr int MSG_USAGE_WITH_NAME = 3099;
constexpr int MSG_USAGE_FIRST = 3100;
constexpr int MSG_USAGE_OPTIONS_FIRST = 3101;
constexpr int MSG_USAGE_OPTIONS_LAST = 3117;
constexpr int MSG_USAGE_MORE_FIRST = 3310;
constexpr int MSG_USAGE_MORE_LAST = 3312;
constexpr int MSG_USAGE_NOTES_FIRST = 3118;
constexpr int MSG_USAGE_NOTES_LAST = 3119;
constexpr int MSG_SECURITY_FIRST = 3150;
constexpr int MSG_SECURITY_LAST = 3157;

// `name` is the run-time's cp1251; the file system's names are not.
bool file_exists(const char* name)
{
    struct stat info {};
    return ::stat(host_system_file_name(name).c_str(), &info) == 0;
}

bool is_path_separator(char c)
{
    return c == '\\' || c == '/' || c == ':';
}

// The usage lines: each message read into 128 bytes, shown as one line.
void print_messages(ErrorContext* ec, int first, int last)
{
    for (int number = first; number <= last; ++number) {
        char text[128];
        err_message(ec, text, sizeof text, number);
        console_printf("%s\n", text);
    }
}

// The catalogue: in the current directory, beside the first argument, in
// each folder of the TADS list (";"-separated), and beside our own executable
// (the shell passes "Quillon" as the first argument, which names no folder).
std::FILE* open_catalogue(const char* program)
{
    auto try_open = [](const std::string& name) { return host_open_file(name.c_str(), "rb", HOST_SHARE_READ); };
    // The TADS list and our own path are the system's names, not cp1251.
    auto try_open_system = [](const std::string& name) { return std::fopen(name.c_str(), "rbe"); };
    if (std::FILE* f = try_open(CATALOGUE_NAME))
        return f;
    if (program) {
        std::string path = program;
        std::size_t sep = path.find_last_of("/\\:");
        if (sep != std::string::npos)
            if (std::FILE* f = try_open(path.substr(0, sep + 1) + CATALOGUE_NAME))
                return f;
    }
    if (const char* list = std::getenv("TADS")) {
        std::string entries = list;
        std::size_t start = 0;
        while (start <= entries.size()) {
            std::size_t end = entries.find(';', start);
            if (end == std::string::npos)
                end = entries.size();
            std::string dir = entries.substr(start, end - start);
            start = end + 1;
            if (dir.empty())
                continue;
            if (!is_path_separator(dir.back()))
                dir += '/';
            if (std::FILE* f = try_open_system(dir + CATALOGUE_NAME))
                return f;
        }
    }
    std::string folder = host_program_folder();
    return folder.empty() ? nullptr : try_open_system(folder + CATALOGUE_NAME);
}

// -l: the transcript goes to the "logs" folder. The file is opened as
// logs/NAME instead of changing the process's current directory, which other
// threads rely on; without a "logs" folder it is opened in the current one,
// which is where changing into "logs" would have left it.
void open_transcript(const char* name)
{
    struct stat info {};
    std::string path = name;
    if (::stat(TRANSCRIPT_FOLDER, &info) == 0 && S_ISDIR(info.st_mode))
        path = std::string(TRANSCRIPT_FOLDER) + "/" + name;
    out_open_transcript(path.c_str());
}

void set_security_levels(ErrorContext* ec, RuntimeOptions& opt, const char* levels, HostAppContext* host_app)
{
    auto level = [](char c) { return c >= '0' && c <= '4'; };
    if (levels[0] == '?' || !level(levels[0]) || (levels[1] && !level(levels[1])))
        show_security_usage(ec);
    opt.read_level = levels[0] - '0';
    opt.write_level = levels[1] ? levels[1] - '0' : opt.read_level;
    if (host_app && host_app->set_io_safety_level)
        host_app->set_io_safety_level(host_app->set_io_safety_level_context, opt.read_level, opt.write_level);
}

} // namespace

int read_runtime_options(ErrorContext* ec, RuntimeOptions* options, int argc, char** argv,
                         HostAppContext* host_app)
{
    RuntimeOptions& opt = *options;
    int i = 1;
    char** cursor = argv + 1;
    for (; i < argc && (*cursor)[0] == '-'; ++i, ++cursor) {
        char* arg = *cursor;
        switch (arg[1]) {
        case 'c':
            if (std::strcmp(arg, "-ctab") == 0)
                opt.charmap_file = option_argument(ec, &cursor, &i, argc, 4, show_usage);
            else if (std::strcmp(arg, "-ctab-") == 0)
                opt.charmap_off = true;
            else
                show_usage(ec);
            break;
        case 'd':
            if (strncasecmp(arg, "-double", 7) == 0) {
                opt.double_space = parse_toggle(ec, opt.double_space, arg, 6, show_usage);
                out_set_double_space(opt.double_space != 0);
            }
            break;
        case 'i':
            opt.input_file = option_argument(ec, &cursor, &i, argc, 1, show_usage);
            // Commands read from the file are not echoed. A file that cannot
            // be opened leaves the keyboard as the only source.
            script_open(opt.input_file, true);
            break;
        case 'l':
            opt.transcript = option_argument(ec, &cursor, &i, argc, 1, show_usage);
            open_transcript(opt.transcript);
            break;
        case 'm':
            if (arg[2] == 's')
                opt.stack_size = std::atoi(option_argument(ec, &cursor, &i, argc, 2, show_usage));
            else if (arg[2] == 'h')
                opt.heap_size = std::atoi(option_argument(ec, &cursor, &i, argc, 2, show_usage));
            else
                opt.cache_limit = std::atol(option_argument(ec, &cursor, &i, argc, 1, show_usage));
            break;
        case 'o':
            opt.command_log = option_argument(ec, &cursor, &i, argc, 1, show_usage);
            out_open_command_log(opt.command_log);
            break;
        case 'p':
            if (strcasecmp(arg, "-plain") != 0)
                opt.pause_at_exit = parse_toggle(ec, opt.pause_at_exit, arg, 1, show_usage);
            break;
        case 'r':
            opt.restore_file = option_argument(ec, &cursor, &i, argc, 1, show_usage);
            break;
        case 's':
            set_security_levels(ec, opt, option_argument(ec, &cursor, &i, argc, 1, show_usage), host_app);
            break;
        case 't':
            if (arg[2] == 'f')
                opt.swap_name = option_argument(ec, &cursor, &i, argc, 2, show_usage);
            else if (arg[2] == 's')
                opt.swap_limit = std::atol(option_argument(ec, &cursor, &i, argc, 2, show_usage));
            else if (arg[2] == 'p')
                opt.preload = parse_toggle(ec, opt.preload, arg, 2, show_usage);
            else
                opt.swap_enabled = parse_toggle(ec, opt.swap_enabled, arg, 1, show_usage);
            break;
        case 'u':
            opt.undo_size = static_cast<std::uint16_t>(std::atoi(option_argument(ec, &cursor, &i, argc, 1, show_usage)));
            break;
        default:
            show_usage(ec);
        }
    }
    return i;
}

namespace {

// A name that does not exist gets ".gam" when its last component has no dot.
std::string with_default_extension(const char* name)
{
    std::string game = name;
    if (file_exists(name))
        return game;
    std::size_t last = game.find_last_of("\\/:");
    std::size_t component = last == std::string::npos ? 0 : last + 1;
    if (game.find('.', component) == std::string::npos)
        game += ".gam";
    return game;
}

// The folder part of the game file name: up to its last separator that is
// followed by more text; "" when there is none.
std::string game_directory(const std::string& game)
{
    for (std::size_t i = game.size(); i-- > 0;)
        if (is_path_separator(game[i]) && i + 1 < game.size())
            return game.substr(0, i);
    return "";
}

// The formatter's status line asks where the player is.
std::uint16_t player_location(void* context)
{
    auto* run = static_cast<RunContext*>(context);
    std::uint16_t player = run->vocabulary->player_actor;
    if (player == OBJ_NONE)
        return OBJ_NONE;
    StackEntry* before = run->stack_top;
    evaluate_property(run, player, PROP_LOCATION, false, 0, player);
    std::uint16_t location = OBJ_NONE;
    if (run->stack_top > before && run->stack_top[-1].type == TYPE_OBJECT)
        location = run->stack_top[-1].id;
    run->stack_top = before;
    return location;
}

// Asked every 1000 instructions; the host's stop request unwinds from
// inside it, so even a game stuck in a loop can be closed.
bool host_break(void*)
{
    return host_user_break() != 0;
}

// Everything one run builds, freed in reverse order. release() is the
// clean-up of both the normal end and an error; the destructor covers the
// host's stop request, which passes the error frames by.
struct RunResources {
    ErrorContext* ec = nullptr;
    std::FILE* swap_file = nullptr;        // until the cache takes it over
    char swap_name[SWAP_NAME_SIZE] = {};
    McmGlobalContext* cache_global = nullptr;
    CacheContext* cache = nullptr;
    UndoContext* undo = nullptr;
    StackEntry* stack = nullptr;
    std::uint8_t* heap = nullptr;
    LoadContext load;
    VocabularyContext vocabulary;
    bool have_vocabulary = false;
    BuiltinContext builtins;
    BuiltinFunction builtin_table[RUN_BUILTIN_SLOTS] = {};
    bool have_builtins = false;
    SetupContext setup;
    RunContext run;

    ~RunResources() { release(); }

    void release()
    {
        if (swap_file)
            swap_file_discard(swap_file, swap_name);
        swap_file = nullptr;
        close_game_file(&load);
        // The formatter must not call into a run that is gone.
        out_set_game_hooks(nullptr);
        supcont_free(&setup);
        if (have_builtins)
            builtins_free(&builtins);
        have_builtins = false;
        mem_free(run.external_functions);
        run.external_functions = nullptr;
        if (have_vocabulary)
            voc_ctx_term(&vocabulary);
        have_vocabulary = false;
        if (undo)
            undo_free(undo);
        undo = nullptr;
        lookup_cache_free(run.lookups);
        run.lookups = nullptr;
        if (cache)
            mcm_client_term(cache);
        cache = nullptr;
        // Closes and deletes the swap file too.
        if (cache_global)
            mcm_term(cache_global);
        cache_global = nullptr;
        mem_free(stack);
        stack = nullptr;
        mem_free(heap);
        heap = nullptr;
    }
};

} // namespace

int parse_toggle(ErrorContext* ec, int old_value, const char* arg, int pos, UsageRoutine usage)
{
    switch (arg[pos + 1]) {
    case '\0':
        return !old_value;
    case '+':
        return 1;
    case '-':
        return 0;
    default:
        usage(ec);
        return old_value;
    }
}

const char* option_argument(ErrorContext* ec, char*** cursor, int* index, int argc, int pos, UsageRoutine usage)
{
    const char* value = **cursor + pos + 1;
    if (*value == '\0' && *index + 1 < argc) {
        ++*cursor;
        ++*index;
        value = **cursor;
    }
    if (!value || *value == '\0')
        usage(ec);
    return value;
}

void show_usage(ErrorContext* ec)
{
    auto* host_app = static_cast<HostAppContext*>(ec->host_context);
    if (host_app && host_app->application_name) {
        char text[128];
        char line[128];
        err_message(ec, text, sizeof text, MSG_USAGE_WITH_NAME);
        ErrorArg name{0, host_app->application_name};
        err_format(line, sizeof line, text, 1, &name);
        console_printf("%s\n", line);
        print_messages(ec, MSG_USAGE_OPTIONS_FIRST, MSG_USAGE_OPTIONS_LAST);
    } else {
        print_messages(ec, MSG_USAGE_FIRST, MSG_USAGE_OPTIONS_LAST);
    }
    print_messages(ec, MSG_USAGE_MORE_FIRST, MSG_USAGE_MORE_LAST);
    print_messages(ec, MSG_USAGE_NOTES_FIRST, MSG_USAGE_NOTES_LAST);
    err_signal(ec, ERR_FACILITY_TADS, ERR_USAGE);
}

void show_security_usage(ErrorContext* ec)
{
    print_messages(ec, MSG_SECURITY_FIRST, MSG_SECURITY_LAST);
    err_signal(ec, ERR_FACILITY_TADS, ERR_USAGE);
}

void runtime_main(ErrorContext* ec, int argc, char** argv, HostAppContext* host_app, const char* save_extension)
{
    RuntimeOptions opt;
    out_init();
    int next = read_runtime_options(ec, &opt, argc, argv, host_app);

    std::string game;
    if (next < argc) {
        if (next + 1 != argc)
            show_usage(ec);
        game = with_default_extension(argv[next]);
    } else if (opt.restore_file) {
        // The game that wrote the saved game; a save without its name gives
        // no game to load.
        char name[HOST_PATH_SIZE] = {};
        if (saved_game_name(opt.restore_file, name, sizeof name) == 0 || name[0] == '\0')
            err_signal(ec, ERR_FACILITY_TADS, ERR_GAME_OPEN);
        game = name;
    } else if (host_app && host_app->get_game_name) {
        char name[GAME_NAME_SIZE] = {};
        if (host_app->get_game_name(host_app->get_game_name_context, name, sizeof name) == 0) {
            console_printf("\n");
            console_printf("(No game has been selected.)\n");
            return;
        }
        game = name;
    } else {
        // No game bound into the executable either (this host never has one).
        show_usage(ec);
    }

    // On the heap, not the stack: some thirteen kilobytes a start would
    // otherwise touch as fresh stack pages, each a fault of its own.
    static_assert(alignof(RunResources) <= alignof(std::max_align_t));
    struct Owned {
        RunResources* resources;
        ~Owned()
        {
            std::destroy_at(resources);
            mem_free(resources);
        }
    } owned{::new (mem_alloc(ec, sizeof(RunResources), "run resources")) RunResources};
    RunResources& run_resources = *owned.resources;
    run_resources.ec = ec;
    if (opt.swap_enabled && opt.swap_limit != 0) {
        // The swap file is opened and removed by its system name.
        std::string swap_name = opt.swap_name ? host_system_file_name(opt.swap_name) : std::string();
        run_resources.swap_file = create_swap_file(opt.swap_name ? swap_name.c_str() : nullptr,
                                                   run_resources.swap_name, SWAP_NAME_SIZE);
        if (!run_resources.swap_file)
            err_signal(ec, ERR_FACILITY_TADS, ERR_SWAP_CREATE);
    }
    if (opt.charmap_off) {
        charmap_disable();
    } else if (opt.charmap_file) {
        if (charmap_load_fixed(opt.charmap_file) != CHARMAP_OK) {
            // The swap file was made for this run only.
            run_resources.release();
            err_signal(ec, ERR_FACILITY_TADS, ERR_CTAB_LOAD);
        }
    } else {
        charmap_reset();
    }

    std::string directory = game_directory(game);
    err_try(
        ec,
        [&] {
            RunResources& r = run_resources;
            r.cache_global = mcmini(static_cast<std::uint32_t>(opt.cache_limit), MCM_DEFAULT_PAGES,
                                    static_cast<std::uint32_t>(opt.swap_limit), r.swap_file,
                                    r.swap_file ? r.swap_name : nullptr, ec);
            r.swap_file = nullptr;  // the cache owns it now
            r.cache = mcm_client_init(r.cache_global, MCM_DEFAULT_PAGES, load_object, &r.load,
                                      object_revert_callback, nullptr);
            r.cache->revert_context = r.cache;
            if (opt.undo_size != 0) {
                r.undo = undo_init(r.cache, ec, opt.undo_size, voc_undo_apply, voc_undo_size, &r.vocabulary);
            }
            RunContext& run = r.run;
            voc_ctx_init(&r.vocabulary, ec, r.cache, &run, r.undo, 100, 100, 200);
            r.have_vocabulary = true;
            if (opt.stack_size < 0 || opt.heap_size < 0)
                err_signal(ec, ERR_FACILITY_TADS, ERR_NO_MEMORY);
            r.stack = static_cast<StackEntry*>(
                mem_alloc(ec, sizeof(StackEntry) * static_cast<std::size_t>(opt.stack_size), "runtime stack"));
            r.heap = static_cast<std::uint8_t*>(
                mem_alloc(ec, static_cast<std::size_t>(opt.heap_size), "runtime heap"));

            run.errors = ec;
            run.cache = r.cache;
            run.stack_base = run.stack_top = run.frame_base = r.stack;
            run.stack_limit = r.stack + opt.stack_size;
            run.heap_base = run.heap_top = r.heap;
            run.heap_end = r.heap + opt.heap_size;
            run.undo = r.undo;
            run.lookups = lookup_cache_init(ec);  // remembered property lookups
            run.vocabulary = &r.vocabulary;
            run.game_name = game.c_str();
            run.game_directory = directory.c_str();
            builtins_init(&r.builtins, ec, &run, host_app, opt.read_level, opt.write_level, save_extension);
            r.have_builtins = true;
            run.builtins = &r.builtins;
            run.builtin_table = r.builtin_table;
            builtins_register(&r.builtins, r.builtin_table, RUN_BUILTIN_SLOTS);
            interp_mark_plain_builtins(&run);
            interp_use_vocabulary(&run);
            r.setup.errors = ec;
            r.setup.cache = r.cache;
            r.setup.vocabulary = &r.vocabulary;
            r.setup.run = &run;
            run.demand_loader = supcont;
            run.demand_context = &r.setup;
            OutputGameHooks hooks;
            interp_output_hooks(&run, &hooks);
            hooks.player_location = player_location;
            out_set_game_hooks(&hooks);
            run.break_check = host_break;

            r.load.set_format_table = out_set_format_table;
            r.load.charset_request = charmap_game_request;
            std::uint16_t preinit = OBJ_NONE;
            std::uint16_t game_flags = 0;
            load_game(r.cache, &r.vocabulary, game.c_str(), argv[0], &r.load, &preinit, &game_flags,
                      opt.preload ? LOAD_PRELOAD : 0, host_app, argv[0]);
            mcm_keep_reserve(r.cache_global);
            voc_play(&run, &r.vocabulary, preinit, opt.restore_file);

            // After the play loop: pause at exit, then the clean-up below.
            if (opt.pause_at_exit) {
                console_printf("[press a key to exit]");
                host_pause_at_exit();
                console_printf("\n");
            }
        },
        [&](ErrorFrame& frame) {
            // What the game printed on its last line goes out before the
            // error that ends it, not with the torn-down run.
            out_flush(OUT_FLUSH_NO_LINE_END);
            run_resources.release();
            err_rethrow(ec, &frame);
        });
    script_close();
    run_resources.release();
}

int runtime_entry(int argc, char** argv, HostAppContext* host_app, const char* save_extension)
{
    ErrorContext ec;
    ec.log_callback = log_error;
    ec.callback_context = &ec;
    ec.host_context = host_app;
    err_load_catalogue(&ec, open_catalogue(argc > 0 ? argv[0] : nullptr));

    int status = 0;
    try {
        err_try(
            &ec, [&] { runtime_main(&ec, argc, argv, host_app, save_extension); },
            [&](ErrorFrame& frame) {
                if (frame.number != ERR_USAGE && frame.number != ERR_SIGNAL_QUIT)
                    log_error(&ec, frame.facility, frame.number, frame.arg_count, frame.args);
                host_pause_at_exit();
                status = frame.number == ERR_SIGNAL_QUIT ? 0 : 1;
            });
    } catch (...) {
        // The host's stop request: nothing more is shown, but the catalogue
        // still closes before the stop goes on.
        err_close_catalogue(&ec);
        throw;
    }
    err_close_catalogue(&ec);
    return status;
}
