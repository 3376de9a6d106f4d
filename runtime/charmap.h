// Character mapping between the game's 8-bit set and the display's: one
// 256-byte table for typed input, one for printed output, loaded from a
// character map file (which may also carry entity replacement texts for the
// formatter). Process-wide: one interpreter runs at a time.
#pragma once

#include <cstdint>

struct ErrorContext;

constexpr int CHARMAP_NAME_MAX = 41;
constexpr int CHARMAP_ID_SIZE = 4;

// Results of charmap_load; every non-zero one is a failure.
enum CharmapResult : int {
    CHARMAP_OK = 0,
    CHARMAP_CANNOT_OPEN = 1,
    CHARMAP_BAD_SIGNATURE = 2,
    CHARMAP_NO_IDENTIFIER = 3,
    CHARMAP_BAD_NAME = 4,
    CHARMAP_NO_TABLES = 5,
    CHARMAP_NO_TAG = 6,
    CHARMAP_BAD_SYSTEM_INFO = 7,
    CHARMAP_NO_TAG_AFTER_SYSTEM_INFO = 8,
    CHARMAP_BAD_ENTITY_HEADER = 9,
    CHARMAP_BAD_ENTITY_TEXT = 10,
};

struct CharMap {
    std::uint8_t input[256];
    std::uint8_t output[256];
    char identifier[CHARMAP_ID_SIZE + 1];
    char name[CHARMAP_NAME_MAX + 1];  // always terminated, even when the file's is not
    bool fixed;
};

// The process-wide map (read-only use outside this file).
const CharMap* charmap_state();

void charmap_reset();
int charmap_load(const char* file_name);
int charmap_load_fixed(const char* file_name);
void charmap_disable();
// A game's own request: ignored when the map is fixed; a failure signals 700
// with the file name and the display name.
void charmap_game_request(ErrorContext* ec, const char* identifier, const char* display_name,
                          const char* program_path);

std::uint8_t charmap_input(std::uint8_t c);
std::uint8_t charmap_output(std::uint8_t c);
