// The runtime entry: runs one game from an argument vector, start to end.
#pragma once

#include <cstddef>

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
};

// Returns 0 when the game ended normally (also by quitting, or when no game was
// chosen) and 1 when an error ended the run.
int runtime_entry(int argc, char** argv, HostAppContext* host_app, const char* save_extension);

// The inner part, run inside runtime_entry's error frame; ends by returning or
// by an error.
void runtime_main(ErrorContext* ec, int argc, char** argv, HostAppContext* host_app,
                  const char* save_extension);

using UsageRoutine = void (*)(ErrorContext* ec);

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
