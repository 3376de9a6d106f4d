// The play loop: starts the game (preinit, the start function, or a saved
// game named at start), then reads and runs command lines until the player
// quits. Quit, restart, a user break and game errors unwind to here; the
// loop reports errors and reads the next line, so a broken method costs the
// player one command, never the game.
#include "command.h"

#include <cstdio>
#include <cstring>

#include "console.h"
#include "errors.h"
#include "formatter.h"
#include "host_channel.h"
#include "interpreter.h"
#include "parser.h"
#include "run_context.h"
#include "savegame.h"
#include "tads_encodings.h"
#include "undo.h"
#include "values.h"
#include "vocabulary.h"

namespace {

// The path handed to restoreStartHook, backslashes doubled.
constexpr std::size_t RESTORE_HOOK_PATH_SIZE = 512;

void reset_for_call(VocabularyContext* voc)
{
    voc->run->stack_top = voc->run->stack_base;
    voc_scratch_reset(voc);
}

void call_no_arguments(VocabularyContext* voc, std::uint16_t function)
{
    RunContext* run = voc->run;
    StackEntry* before = run->stack_top;
    call_function(run, function, 0);
    run->stack_top = before;
}

bool is_token(const char* t, const char* text)
{
    return t && !voc_is_quoted(t) && std::strcmp(t, text) == 0;
}

// "@file" at the prompt: a command script. "@@file" also turns [More]
// prompts off; "@!file" reads it without echoing its commands.
void start_script(const char* line)
{
    const char* p = line + 1;
    bool quiet = false;
    if (*p == '@') {
        out_set_paging(false);
        ++p;
    } else if (*p == '!') {
        quiet = true;
        ++p;
    }
    while (*p == ' ' || *p == '\t')
        ++p;
    char name[HOST_PATH_SIZE];
    if (*p) {
        std::snprintf(name, sizeof name, "%s", p);
    } else if (host_ask_file("Read script file:", name, sizeof name, 1, HOST_FILE_TYPE_COMMANDS) != 0) {
        return;
    }
    script_open(name, quiet);
}

// A saved game named at start: the game's restoreStartHook, or our restore.
void restore_at_start(VocabularyContext* voc, const char* path)
{
    std::uint16_t hook = voc->required[REQ_RESTORE_START_HOOK];
    if (hook == OBJ_NONE) {
        console_write("\n\n[Restoring saved game]\n\n");
        int result = restore_game(voc, path);
        if (result != RESTORE_OK) {
            char line[HOST_PATH_SIZE + 128];
            std::snprintf(line, sizeof line, "\n\nError: unable to restore file \"%s\": %s\n\n", path,
                          restore_failure_reason(result));
            console_write(line);
        }
        return;
    }
    char doubled[RESTORE_HOOK_PATH_SIZE];
    std::size_t fill = 0;
    for (const char* p = path; *p; ++p) {
        std::size_t need = *p == '\\' ? 2 : 1;
        if (fill + need >= sizeof doubled)
            break;
        doubled[fill++] = *p;
        if (*p == '\\')
            doubled[fill++] = '\\';
    }
    reset_for_call(voc);
    RunContext* run = voc->run;
    StackEntry* before = run->stack_top;
    push_text(run, doubled, fill);
    call_function(run, hook, 1);
    run->stack_top = before;
}

void report(ErrorContext* ec, const ErrorFrame& frame)
{
    if (ec->log_callback)
        ec->log_callback(ec->callback_context, frame.facility, frame.number, frame.arg_count, frame.args);
}

} // namespace

void voc_command_line(VocabularyContext* voc, char* buffer, std::size_t size)
{
    RunContext* run = voc->run;
    voc_scratch_reset(voc);
    out_set_format_object(voc->player_actor);
    voc->parser_flags &= static_cast<std::uint8_t>(~VOC_FLAG_DISCARD_LINE);

    if (voc->required[REQ_PREPARSE_HOOK] != OBJ_NONE) {
        bool dropped = false;
        err_try(
            voc->errors,
            [&] {
                StackEntry* before = run->stack_top;
                push_text(run, buffer, std::strlen(buffer));
                call_function(run, voc->required[REQ_PREPARSE_HOOK], 1);
                if (run->stack_top > before) {
                    StackEntry result = run->stack_top[-1];
                    if (result.type == TYPE_STRING) {
                        std::size_t stored = read_u16le(result.bytes);
                        std::size_t length = stored >= LENGTH_PREFIX_SIZE ? stored - LENGTH_PREFIX_SIZE : 0;
                        if (length > size - 1)
                            length = size - 1;
                        std::memcpy(buffer, result.bytes + LENGTH_PREFIX_SIZE, length);
                        buffer[length] = '\0';
                    } else if (result.type == TYPE_NIL) {
                        dropped = true;
                    }
                }
                run->stack_top = before;
            },
            [&](ErrorFrame& frame) {
                if (frame.number != ERR_SIGNAL_EXIT && frame.number != ERR_SIGNAL_ABORT
                    && frame.number != ERR_SIGNAL_EXIT_OBJECT)
                    err_rethrow(voc->errors, &frame);
                dropped = true;
            });
        if (dropped)
            return;
    }

    TokenList line;
    if (voc_tokenize_line(voc, buffer, &line, true, false, true) < 0)
        return;
    int cur = 0;
    while (is_token(line.tokens[cur], ".") || is_token(line.tokens[cur], ","))
        ++cur;
    if (!line.tokens[cur]) {
        if (voc->required[REQ_EMPTY_COMMAND_HOOK] != OBJ_NONE)
            call_no_arguments(voc, voc->required[REQ_EMPTY_COMMAND_HOOK]);
        return;
    }

    voc->cmd_actor = OBJ_NONE;
    std::uint16_t actor = OBJ_NONE;
    while (line.tokens[cur]) {
        int end = cur;
        while (line.tokens[end] && !is_token(line.tokens[end], "."))
            ++end;
        // voc_check_words may replace a sentence's arrays, so each pass
        // gets its own copy.
        auto sentence_copy = [&] {
            TokenList s;
            int n = end - cur;
            s.tokens = static_cast<char**>(voc_scratch_alloc(voc, sizeof(char*) * static_cast<std::size_t>(n + 1)));
            s.types = static_cast<int*>(voc_scratch_alloc(voc, sizeof(int) * static_cast<std::size_t>(n + 1)));
            for (int i = 0; i < n; ++i)
                s.tokens[i] = line.tokens[cur + i];
            s.tokens[n] = nullptr;
            s.count = n;
            return s;
        };
        voc->unknown_left = 0;
        TokenList sentence = sentence_copy();
        int result = voc_sentence(voc, &sentence, buffer, &actor);
        if (result != 0 && voc->unknown_left > 0 && !voc->redo) {
            // The second pass reports the first unknown word no hook took.
            TokenList again = sentence_copy();
            result = voc_sentence(voc, &again, buffer, &actor);
        }
        if (result != 0)
            return;
        if (voc->parser_flags & VOC_FLAG_DISCARD_LINE)
            return;
        cur = end;
        while (is_token(line.tokens[cur], ".") || is_token(line.tokens[cur], ","))
            ++cur;
        if (line.tokens[cur])
            out_print("\\b");
    }
}

void voc_play(RunContext* run, VocabularyContext* voc, std::uint16_t preinit, const char* saved_game)
{
    ErrorContext* ec = voc->errors;
    out_print("\\H+<?T2>\\H-");
    bool first_time = true;
    const char* restore = saved_game;
    char line[VOC_LINE_SIZE];

    for (;;) {
        // The start sequence; a restart raised inside it begins it again.
        out_set_format_object(voc->player_actor);
        bool restarted = false;
        err_try(
            ec,
            [&] {
                if (first_time) {
                    first_time = false;
                    voc->preinit = preinit;
                    reset_for_call(voc);
                    if (preinit != OBJ_NONE)
                        call_no_arguments(voc, preinit);
                }
                if (!restore || voc->required[REQ_RESTORE_START_HOOK] == OBJ_NONE) {
                    reset_for_call(voc);
                    if (voc->required[REQ_START_FUNCTION] != OBJ_NONE)
                        call_no_arguments(voc, voc->required[REQ_START_FUNCTION]);
                }
            },
            [&](ErrorFrame& frame) {
                if (frame.number != ERR_SIGNAL_RESTART)
                    err_rethrow(ec, &frame);
                restarted = true;
            });
        if (restarted) {
            restore = nullptr;
            continue;
        }
        if (restore) {
            const char* path = restore;
            restore = nullptr;
            restore_at_start(voc, path);
        }
        voc->redo_buffer[0] = '\0';

        bool restart = false;
        // An error raised before a line was read (the game's prompt or status
        // line) would come back at once, every time: the next read then runs
        // none of the game's code, and if even that fails the game ends.
        bool read_plainly = false;
        while (!restart) {
            bool quit = false;
            bool line_taken = false;
            // A game that errs on every turn must still be stoppable.
            host_user_break();
            err_try(
                ec,
                [&] {
                    if (!voc->redo) {
                        bool hidden = false;
                        bool printed = false;
                        out_hidden_status(&hidden, &printed);
                        if (hidden)
                            out_show();
                        out_flush(OUT_FLUSH_NO_LINE_END);
                        run->stack_top = run->stack_base;
                        if (voc_read_line(voc, OBJ_NONE, OBJ_NONE, line, sizeof line, READ_COMMAND,
                                          !read_plainly) != 0)
                            line[0] = '\0';
                    }
                    line_taken = true;
                    read_plainly = false;
                    if (line[0] == '@' && !voc->redo) {
                        start_script(line);
                        return;
                    }
                    if (voc->redo && voc->redo_buffer[0]) {
                        std::snprintf(line, sizeof line, "%s", voc->redo_buffer);
                        voc->redo_buffer[0] = '\0';
                    }
                    voc->redo = false;
                    voc_command_line(voc, line, sizeof line);
                },
                [&](ErrorFrame& frame) {
                    if (!line_taken && frame.number != ERR_SIGNAL_QUIT) {
                        // The prompt may already be out, which hides what
                        // follows it (the status line); the report must show.
                        host_resume_output();
                        if (read_plainly)
                            err_rethrow(ec, &frame);
                        read_plainly = true;
                    }
                    switch (frame.number) {
                    case ERR_SIGNAL_QUIT:
                        quit = true;
                        break;
                    case ERR_SIGNAL_RESTART:
                        restart = true;
                        break;
                    case ERR_SIGNAL_ABORT:
                        // The game replaced the command line: nothing to say.
                        if (!voc->redo)
                            report(ec, frame);
                        break;
                    case ERR_USER_BREAK:
                        if (voc->undo) {
                            err_try(
                                ec, [&] { undo_to_savepoint(voc->undo); },
                                [&](ErrorFrame& undo_frame) {
                                    if (undo_frame.number != ERR_UNDO_EMPTY
                                        && undo_frame.number != ERR_UNDO_NO_SAVEPOINT)
                                        err_rethrow(ec, &undo_frame);
                                });
                        }
                        break;
                    default:
                        report(ec, frame);
                    }
                });
            if (quit) {
                out_flush(OUT_FLUSH_LINE_END);
                return;
            }
        }
    }
}
