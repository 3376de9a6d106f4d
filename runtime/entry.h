// The runtime entry: runs one game from an argument vector, start to end.
#pragma once

#include <cstddef>
#include <cstdint>

struct ErrorContext;

// Optional callbacks of a host application. The shell passes none.
struct HostAppContext {
    int (*get_game_name)(void* context, char* buffer, std::size_t size) = nullptr;
    void* get_game_name_context = nullptr;
    void (*set_game_name)(void* context, const char* name) = nullptr;
    void* set_game_name_context = nullptr;
    int (*add_resource_file)(void* context, const char* name) = nullptr;
    void* add_resource_file_context = nullptr;
    const char* resource_directory = nullptr;
    void (*set_io_safety_level)(void* context, int read_level, int write_level) = nullptr;
    void* set_io_safety_level_context = nullptr;
    const char* application_name = nullptr;
    // Told of each entry of a resource directory ("HTMLRES") and of where the
    // directory's data begins in file `file_number` (0: the game file).
    void (*add_resource)(void* context, std::uint32_t offset, std::uint32_t size, const char* name,
                         std::size_t name_length, int file_number) = nullptr;
    void* add_resource_context = nullptr;
    void (*set_resource_base)(void* context, std::uint32_t base, int file_number) = nullptr;
    void* set_resource_base_context = nullptr;
};

// Returns 0 when the game ended normally (also by quitting, or when no game was
// chosen) and 1 when an error ended the run.
int runtime_entry(int argc, char** argv, HostAppContext* host_app, const char* save_extension);

// The inner part, run inside runtime_entry's error frame; ends by returning or
// by an error.
void runtime_main(ErrorContext* ec, int argc, char** argv, HostAppContext* host_app,
                  const char* save_extension);

// The option settings of one run, with their defaults.
struct RuntimeOptions {
    long cache_limit = 0xFFFFFFFFL;     // -m, bytes
    int stack_size = 512;               // -ms, entries
    int heap_size = 0xFFFF;             // -mh, bytes
    unsigned short undo_size = 60000;   // -u, bytes
    int swap_enabled = 1;               // -t
    long swap_limit = 0xFFFFFFFFL;      // -ts
    const char* swap_name = nullptr;    // -tf
    int preload = 0;                    // -tp
    int double_space = 1;               // -double
    int pause_at_exit = 0;              // -p
    int read_level = 2;                 // -s
    int write_level = 2;
    const char* charmap_file = nullptr; // -ctab
    bool charmap_off = false;           // -ctab-
    const char* input_file = nullptr;   // -i
    const char* command_log = nullptr;  // -o
    const char* transcript = nullptr;   // -l
    const char* restore_file = nullptr; // -r
};

using UsageRoutine = void (*)(ErrorContext* ec);

// Reads the options from argv[1] on; returns the index of the first argument
// that is not an option. Errors show the usage (error 1500). As each option
// is read, -l opens the transcript, -i the command script, -o the command log,
// and -double sets the formatter's spacing.
int read_runtime_options(ErrorContext* ec, RuntimeOptions* options, int argc, char** argv,
                         HostAppContext* host_app);

// "+" gives 1, "-" gives 0, end of text the opposite of `old_value`; anything
// else shows the usage. `pos` indexes the character before the one read.
int parse_toggle(ErrorContext* ec, int old_value, const char* arg, int pos, UsageRoutine usage);
// The value of an option: the text after arg[pos], or else the next argument.
const char* option_argument(ErrorContext* ec, char*** cursor, int* index, int argc, int pos,
                            UsageRoutine usage);
// Prints the usage lines and signals 1500.
[[noreturn]] void show_usage(ErrorContext* ec);
// Prints the security usage lines and signals 1500.
[[noreturn]] void show_security_usage(ErrorContext* ec);
