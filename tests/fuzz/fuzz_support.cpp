/*
 * Sets each fuzz process up once and builds the run-time used for each input. start_process moves
 * into a scratch folder, resets the host channel, closes input and detaches a thread that drains
 * output and turns down every file and dialog request. A second call returns at once, because the
 * scratch path is set by then. Run's constructor wires the memory cache, undo, values, vocabulary
 * and built-ins into one RunContext and installs over_budget as its break check, so game code
 * counts down intervals_left. attempt wraps each step so that an interpreter error comes back as
 * its number instead of unwinding further.
 */
#include "fuzz_support.h"
#include "fuzz_scratch.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <unistd.h>

#include "formatter.h"
#include "host_channel.h"
#include "interpreter.h"
#include "mem_alloc.h"
#include "objects.h"
#include "values.h"

namespace fuzz {

namespace {

// Takes every piece of output and cancels every request, for as long as the
// process lives: a game under test never waits for a player.
void front_end_loop()
{
    for (;;) {
        // The channel counts a missing interpreter thread as work to report,
        // so its wait returns at once here; without the pause this loop
        // would take a whole core from the fuzzer.
        host_wait_for_front_end_work(20);
        std::string out;
        // The output text is thrown away; only whether any was taken counts, and it marks this
        // pass as busy, as an answered request below does.
        bool busy = host_take_output(out);
        if (host_file_request_pending(nullptr)) {
            // Answering with nullptr gives the game no file, so a game asking for a file name gets
            // none.
            host_answer_file(nullptr);
            busy = true;
        }
        HostDialogRequest request;
        if (host_dialog_request_pending(&request)) {
            host_answer_dialog(HOST_BUTTON_NONE);
            busy = true;
        }
        // Only an idle pass sleeps, so a burst of output or requests is drained without delay.
        if (!busy)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}

void discard(OutputStream*, const char*) {}

bool over_budget(void* context)
{
    // The interpreter passes the Run set as break_context at each interval. The pre-decrement
    // means that, from 200, checks 1 to 199 return false and the 200th returns true.
    return --static_cast<Run*>(context)->intervals_left <= 0;
}

}  // namespace

void start_process()
{
    // The scratch path doubles as the once-only flag, so later calls from any target or input
    // return here.
    if (!scratch_folder_path.empty())
        return;
    std::filesystem::current_path(make_scratch_folder("quillon-fuzz"));
    host_reset_channel();
    host_close_input();
    std::thread(front_end_loop).detach();
}

std::string write_file(const std::string& name, const std::uint8_t* data, std::size_t size)
{
    std::string path = scratch_folder_path + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f) {
        if (size)
            std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    return path;
}

Run::Run()
{
    global = mcmini(0xFFFFFFFF, MCM_DEFAULT_PAGES, 0, nullptr, nullptr, &ec);
    cache = mcm_client_init(global, MCM_DEFAULT_PAGES, load_object, &load, object_revert_callback, nullptr);
    cache->revert_context = cache;
    undo = undo_init(cache, &ec, 30000, voc_undo_apply, voc_undo_size, &voc);
    run.errors = &ec;
    run.cache = cache;
    run.undo = undo;
    run.vocabulary = &voc;
    values_init(&run, 512, 0xFFFF);
    voc_ctx_init(&voc, &ec, cache, &run, undo, 100, 100, 200);
    // File built-ins stay inside the scratch folder.
    builtins_init(&builtins, &ec, &run, nullptr, 2, 2, "");
    run.builtins = &builtins;
    run.builtin_table = table;
    builtins_register(&builtins, table, RUN_BUILTIN_SLOTS);
    interp_use_vocabulary(&run);
    // Every interpreter break check goes through over_budget on this Run; call refills
    // intervals_left before each function.
    run.break_check = over_budget;
    run.break_context = this;
    run.game_name = "game.gam";
    run.game_directory = "";
    out_init();
    // Text sent to the display stream is dropped.
    out_display_stream()->display = discard;
    load.set_format_table = out_set_format_table;
    load.charset_request = charmap_game_request;
}

Run::~Run()
{
    script_close();
    builtins_free(&builtins);
    close_game_file(&load);
    mem_free(run.external_functions);
    voc_ctx_term(&voc);
    values_free(&run);
    undo_free(undo);
    mcm_client_term(cache);
    mcm_term(global);
    charmap_reset();
}

int Run::load_game_file(const std::string& path, int loader_flags)
{
    // An error thrown by the loader becomes the return value. voc.preinit is copied only when
    // load_game returns normally.
    return attempt([&] {
        load_game(cache, &voc, path.c_str(), "Quillon", &load, &preinit, &flags, loader_flags, nullptr,
                  "Quillon");
        voc.preinit = preinit;
    });
}

void Run::touch_every_object()
{
    // Tries every object number below OBJ_NONE. Each lock runs in its own attempt, so one damaged
    // object's error does not stop the rest from being read.
    for (std::uint32_t n = 0; n < OBJ_NONE; ++n) {
        auto number = static_cast<std::uint16_t>(n);
        if (!mcm_object_exists(cache, number))
            continue;
        attempt([&] {
            mcm_lock(cache, number);
            mcm_unlock(cache, number);
        });
    }
}

int Run::call(std::uint16_t function)
{
    // OBJ_NONE marks a function the game lacks; that counts as no error.
    if (function == OBJ_NONE)
        return 0;
    intervals_left = BUDGET_INTERVALS;
    StackEntry* base = run.stack_top;
    int error = attempt([&] { call_function(&run, function, 0); });
    // An error thrown mid-call can leave frames pushed. Putting back the stack top, frame base and
    // depth lets the next call start where this one did.
    run.stack_top = base;
    run.frame_base = run.stack_base;
    run.call_depth = 0;
    return error;
}

std::unique_ptr<Run> load_fixed_game(const char* path)
{
    start_process();
    auto run = std::make_unique<Run>();
    // The fixed game is part of the build, so a load failure traps instead of counting as a
    // finding.
    if (run->load_game_file(path) != 0)
        __builtin_trap();
    return run;
}

}  // namespace fuzz
