// Shared between the host's own files; not for the run-time or front ends.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Shows a standard button set through the front end; returns the game's answer.
int host_ask_front_end_dialog(int icon, const char* prompt, int standard_set, int default_button);
// Copies at most size - 1 bytes of text and a NUL.
void host_copy_cut(char* out, std::size_t size, const char* text);
// The argument vector interpreter_thread_main builds from the channel.
std::vector<std::string> host_shell_arguments();
