// Saved games: what play has changed since the game file was loaded (objects
// with added properties, objects created during play, the three schedule
// tables, vocabulary changes, the player's actor), written after the game
// file's compilation timestamp so that only the same game file restores it.
//
// save_game and restore_game are used by the save and restore built-ins and by
// the play loop's start-up restore (-r); the runtime entry reads the game file
// name stored in a saved game with saved_game_name. File names are the
// run-time's own (8-bit, as the host opens them).
#pragma once

#include <cstddef>

struct VocabularyContext;

// Results of save_game.
constexpr int SAVE_OK = 0;
constexpr int SAVE_FAILED = 1;

// Results of restore_game; the restore built-in hands them to the game.
constexpr int RESTORE_OK = 0;
constexpr int RESTORE_CANNOT_OPEN = 1;
constexpr int RESTORE_NOT_SAVED_GAME = 2;
constexpr int RESTORE_BAD_VERSION = 3;
constexpr int RESTORE_OTHER_GAME = 4;
constexpr int RESTORE_CORRUPT = 5;

// Writes the saved game `file_name`; with `game_name` (may be null) the file
// starts with the game-name prefix. The file appears only complete: a failed
// save leaves whatever was there under that name before. SAVE_OK or
// SAVE_FAILED.
int save_game(VocabularyContext* voc, const char* file_name, const char* game_name);

// Reads and checks the whole saved game before it touches the game: results 1
// to 5 of a file that cannot be used leave the game exactly as it was. On
// success the game is reverted to its loaded state and the saved changes are
// applied; the undo log is emptied (it described the state that was replaced).
// Only a failure of the run-time itself while applying (no memory left for an
// object) can stop a restore part way; it then answers RESTORE_CORRUPT.
int restore_game(VocabularyContext* voc, const char* file_name);
// Why a restore failed, for the player: "the file is damaged" and the like.
const char* restore_failure_reason(int result);

// Copies the game file name stored in a saved game (at most size - 1 bytes,
// NUL-terminated); 1 when the file has one, else 0.
int saved_game_name(const char* file_name, char* buffer, std::size_t size);
