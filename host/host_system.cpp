// The host's small services: entity bytes, system information, the clock,
// and the operations that answer nothing or have no effect in this host.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "host_channel.h"

namespace {

// A character outside cp1251 is shown by its byte in another character set;
// the escape 0x03 and the set number + 1 tell which. Sorted by code.
struct EntityEntry {
    // The character's code, the key that host_translate_entity's binary search compares and the
    // value that host_entity_character returns for a set and byte.
    int code;
    unsigned char byte;
    unsigned char set;  // 0, 1: Windows-1252; 2: Windows-1250; 3: the Symbol font
};

// One table serves both directions: host_translate_entity looks a row up by code, and
// host_entity_character looks it up by set and byte. A row added here is therefore used by both
// lookups.
constexpr EntityEntry entity_table[] = {
    {258, 0xC3, 2}, {259, 0xE3, 2}, {260, 0xA5, 2}, {261, 0xB9, 2}, {262, 0xC6, 2},
    {263, 0xE6, 2}, {268, 0xC8, 2}, {269, 0xE8, 2}, {270, 0xCF, 2}, {271, 0xEF, 2},
    {272, 0xD0, 2}, {273, 0xF0, 2}, {280, 0xCA, 2}, {281, 0xEA, 2}, {282, 0xCC, 2},
    {283, 0xEC, 2}, {313, 0xC5, 2}, {314, 0xE5, 2}, {317, 0xBC, 2}, {318, 0xBE, 2},
    {321, 0xA3, 2}, {322, 0xB3, 2}, {323, 0xD1, 2}, {324, 0xF1, 2}, {327, 0xD2, 2},
    {328, 0xF2, 2}, {336, 0xD5, 2}, {337, 0xF5, 2}, {338, 0x8C, 1}, {339, 0x9C, 1},
    {340, 0xC0, 2}, {341, 0xE0, 2}, {344, 0xD8, 2}, {345, 0xF8, 2}, {346, 0x8C, 2},
    {347, 0x9C, 2}, {350, 0xAA, 2}, {351, 0xBA, 2}, {352, 0x8A, 0}, {353, 0x9A, 0},
    {354, 0xDE, 2}, {355, 0xFE, 2}, {356, 0x8D, 2}, {357, 0x9D, 2}, {366, 0xD9, 2},
    {367, 0xF9, 2}, {368, 0xDB, 2}, {369, 0xFB, 2}, {376, 0x9F, 1}, {377, 0x8F, 2},
    {378, 0x9F, 2}, {379, 0xAF, 2}, {380, 0xBF, 2}, {381, 0x8E, 2}, {382, 0x9E, 2},
    {402, 0xA6, 3}, {710, 0x88, 1}, {711, 0xA1, 2}, {728, 0xA2, 2}, {729, 0xFF, 2},
    {731, 0xB2, 2}, {732, 0x98, 1}, {733, 0xBD, 2}, {913, 0x41, 3}, {914, 0x42, 3},
    {915, 0x47, 3}, {916, 0x44, 3}, {917, 0x45, 3}, {918, 0x5A, 3}, {919, 0x48, 3},
    {920, 0x51, 3}, {921, 0x49, 3}, {922, 0x4B, 3}, {923, 0x4C, 3}, {924, 0x4D, 3},
    {925, 0x4E, 3}, {926, 0x58, 3}, {927, 0x4F, 3}, {928, 0x50, 3}, {929, 0x52, 3},
    {931, 0x53, 3}, {932, 0x54, 3}, {933, 0x55, 3}, {934, 0x46, 3}, {935, 0x43, 3},
    {936, 0x59, 3}, {937, 0x57, 3}, {945, 0x61, 3}, {946, 0x62, 3}, {947, 0x67, 3},
    {948, 0x64, 3}, {949, 0x65, 3}, {950, 0x7A, 3}, {951, 0x68, 3}, {952, 0x71, 3},
    {953, 0x69, 3}, {954, 0x6B, 3}, {955, 0x6C, 3}, {956, 0x6D, 3}, {957, 0x6E, 3},
    {958, 0x78, 3}, {959, 0x6F, 3}, {960, 0x70, 3}, {961, 0x72, 3}, {962, 0x56, 3},
    {963, 0x73, 3}, {964, 0x74, 3}, {965, 0x75, 3}, {966, 0x66, 3}, {967, 0x63, 3},
    {968, 0x79, 3}, {969, 0x77, 3}, {977, 0x4A, 3}, {978, 0xA1, 3}, {982, 0x76, 3},
    {8211, 0x96, 0}, {8212, 0x97, 0}, {8216, 0x91, 0}, {8217, 0x92, 0}, {8218, 0x82, 0},
    {8220, 0x93, 0}, {8221, 0x94, 0}, {8222, 0x84, 0}, {8224, 0x86, 0}, {8225, 0x87, 0},
    {8226, 0x95, 0}, {8230, 0x85, 0}, {8240, 0x89, 0}, {8242, 0xA2, 3}, {8243, 0xB2, 3},
    {8249, 0x8B, 0}, {8250, 0x9B, 0}, {8254, 0x60, 3}, {8260, 0xA4, 3}, {8465, 0xC1, 3},
    {8472, 0xC3, 3}, {8476, 0xC2, 3}, {8482, 0x99, 0}, {8501, 0xC0, 3}, {8592, 0xAC, 3},
    {8593, 0xAD, 3}, {8594, 0xAE, 3}, {8595, 0xAF, 3}, {8596, 0xAB, 3}, {8629, 0xBF, 3},
    {8656, 0xDC, 3}, {8657, 0xDD, 3}, {8658, 0xDE, 3}, {8659, 0xDF, 3}, {8660, 0xDB, 3},
    {8704, 0x22, 3}, {8706, 0xB6, 3}, {8707, 0x24, 3}, {8709, 0xC6, 3}, {8711, 0xD1, 3},
    {8712, 0xCE, 3}, {8713, 0xCF, 3}, {8715, 0x27, 3}, {8719, 0xD5, 3}, {8721, 0xE5, 3},
    {8722, 0x2D, 3}, {8727, 0x2A, 3}, {8730, 0xD6, 3}, {8733, 0xB5, 3}, {8734, 0xA5, 3},
    {8736, 0xD0, 3}, {8743, 0xD9, 3}, {8744, 0xDA, 3}, {8745, 0xC7, 3}, {8746, 0xC8, 3},
    {8747, 0xF2, 3}, {8756, 0x5C, 3}, {8764, 0x7E, 3}, {8773, 0x40, 3}, {8776, 0xBB, 3},
    {8800, 0xB9, 3}, {8801, 0xBA, 3}, {8804, 0xA3, 3}, {8805, 0xB3, 3}, {8834, 0xCC, 3},
    {8835, 0xC9, 3}, {8836, 0xCB, 3}, {8838, 0xCD, 3}, {8839, 0xCA, 3}, {8853, 0xC5, 3},
    {8855, 0xC4, 3}, {8869, 0x5E, 3}, {8901, 0xD7, 3}, {8968, 0xE9, 3}, {8969, 0xF9, 3},
    {8970, 0xEB, 3}, {8971, 0xFB, 3}, {9001, 0xE1, 3}, {9002, 0xF1, 3}, {9674, 0xE0, 3},
    {9824, 0xAA, 3}, {9827, 0xA7, 3}, {9829, 0xA9, 3}, {9830, 0xA8, 3},
};
// Adding or removing a row fails the build until this count is changed to match.
static_assert(sizeof entity_table / sizeof entity_table[0] == 199);

// The origin that host_elapsed_ms sets on its first call and measures every later answer from.
// Together with clock_started it is a plain global with no lock, which the single-thread rule in
// host_elapsed_ms depends on.
std::chrono::steady_clock::time_point first_clock_query;
bool clock_started = false;

} // namespace

// Writes the bytes for character `code` into `output`, cut to size - 1 bytes and NUL-terminated. A
// code in 0–127 or 160–255 passes through as one byte. A code in the table gives the three bytes
// 0x03, set + 1 and the row's byte. Any other code gives a single '*'. Example: 8211 is found in a
// row with set 0 and byte 0x96, so the output is 0x03 0x01 0x96.
void host_translate_entity(int code, char* output, std::size_t size)
{
    // Zero-filled and at most three bytes are ever set, so strlen below always stops inside the
    // array. Code 0 leaves bytes[0] zero and so produces empty output.
    char bytes[5] = {};
    // Codes 128–159, negative codes and codes above 255 all go to the table instead.
    if ((code >= 0 && code <= 127) || (code >= 160 && code <= 255)) {
        bytes[0] = static_cast<char>(code);
    } else {
        int low = 0;
        int high = static_cast<int>(sizeof entity_table / sizeof entity_table[0]) - 1;
        const EntityEntry* found = nullptr;
        while (low <= high && !found) {
            // This form of the midpoint cannot overflow the way low + high could.
            int middle = low + (high - low) / 2;
            if (entity_table[middle].code == code)
                found = &entity_table[middle];
            else if (entity_table[middle].code < code)
                low = middle + 1;
            else
                high = middle - 1;
        }
        if (found) {
            bytes[0] = '\x03';
            // Adding one keeps this byte non-zero even for set 0; a zero here would end the text
            // at the strlen below.
            bytes[1] = static_cast<char>(found->set + 1);
            bytes[2] = static_cast<char>(found->byte);
        } else {
            bytes[0] = '*';
        }
    }
    // With no room even for the terminator, nothing is written.
    if (size == 0)
        return;
    // Size 3 or less shortens an escape: with size 2, for example, only the 0x03 byte is kept.
    std::size_t n = std::strlen(bytes);
    if (n > size - 1)
        n = size - 1;
    std::memcpy(output, bytes, n);
    output[n] = '\0';
}

// Reverses the escape: `set` is the escape's second byte, the table set plus one. The loop scans
// linearly because the table is sorted by code, not by set and byte. It returns 0 when no row
// matches.
char32_t host_entity_character(int set, unsigned char byte)
{
    // Several codes share a byte in different sets, never within one set.
    for (const EntityEntry& e : entity_table)
        if (e.set + 1 == set && e.byte == byte)
            return static_cast<char32_t>(e.code);
    return 0;
}

// Codes 4 through 18 answer 1 and set *result to 0 when a result pointer is given. Any other code
// answers 0 and leaves *result untouched. The middle argument is never read.
int host_system_info(int code, const void*, long* result)
{
    if (code < 4 || code > 18)
        return 0;
    if (result)
        *result = 0;
    return 1;
}

// The first call fixes the origin and answers 0. Later calls answer whole milliseconds since then,
// read from the steady clock, so changes to the wall clock do not move the count.
long host_elapsed_ms()
{
    // Only the interpreter thread asks the clock.
    auto now = std::chrono::steady_clock::now();
    if (!clock_started) {
        clock_started = true;
        first_clock_query = now;
        return 0;
    }
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now - first_clock_query).count());
}

// The event is zeroed first, so every field except key reads 0 afterwards. Example: a time-out of
// 500 with use_timeout set gives HOST_EVENT_KEY with key 500. With use_timeout 0, the answer is
// HOST_EVENT_KEY with key 0.
int host_wait_event(long timeout_ms, int use_timeout, HostEvent* event)
{
    // No source of events: a time-out of -1 is the time-out event, any other
    // time-out value comes back as the key code.
    if (event)
        *event = HostEvent{};
    if (use_timeout) {
        if (timeout_ms == -1)
            return HOST_EVENT_TIMEOUT;
        if (event)
            event->key = static_cast<int>(timeout_ms);
    }
    return HOST_EVENT_KEY;
}

// Always 0; this host has no other status mode.
int host_status_mode() { return 0; }
// Empties the buffer when it has room and answers 0, meaning no saved game was named at startup.
int host_saved_game_at_startup(char* buffer, std::size_t size)
{
    if (buffer && size > 0)
        buffer[0] = '\0';
    return 0;
}
// No bound game, no external functions and no debugger: each of these answers null or 0 whatever
// it is asked.
std::FILE* host_bound_game(const char*, const char*) { return nullptr; }
void* host_external_function(const char*) { return nullptr; }
int host_debugger_present() { return 0; }

void host_show_score(int score, int turns)
{
    // Formatted for the record only: no status bar shows it.
    char text[32] = "";
    // A negative turn count leaves the text empty; otherwise it reads as score, a slash and turns.
    if (turns >= 0)
        std::snprintf(text, sizeof text, "%d/%d", score, turns);
}
// These take their arguments and do nothing, so a caller sees neither an error nor any output.
void host_clear_screen() {}
void host_pause_at_exit() {}
void host_set_title(const char*) {}
void host_flush() {}
void host_set_text_attributes(int) {}
void host_set_file_type(const char*, int) {}

// Finds the folder of the running executable through the Linux /proc/self/exe link and returns it
// with its trailing slash. It returns an empty string when the link cannot be read or the path has
// no slash.
std::string host_program_folder()
{
    char self[4096];
    // readlink writes no terminator, so n is used as the length rather than relying on a NUL.
    ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return {};
    std::string path(self, static_cast<std::size_t>(n));
    std::size_t sep = path.rfind('/');
    // The + 1 keeps the slash: "/opt/q/bin/host" gives "/opt/q/bin/".
    return sep == std::string::npos ? std::string() : path.substr(0, sep + 1);
}
