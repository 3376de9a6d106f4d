// The game library's listing: every .gam file of the games folder with the
// name and description games/info.ini gives it. Plain logic without windows,
// so the dialog only shows what this returns and tests read it directly.
//
// info.ini has one section per game, named after its file, with the keys
// game_name (the name listed; the file name when empty) and game_desc (the
// description). It is read as Windows-1251, or as UTF-8 or UTF-16 when it
// starts with that encoding's byte-order mark.
#pragma once

#include <QString>

#include <vector>

struct LibraryEntry {
    QString fileName;     // the file's name inside the games folder
    QString listText;     // game_name, or the file name without one
    QString description;  // game_desc, or kNoDescription
};

struct GameLibraryListing {
    // Sorted by the listed text, so the player finds a game by its name;
    // Russian titles before the others.
    std::vector<LibraryEntry> entries;
    // Why info.ini could not be used, for a message box; empty when it was
    // read or is simply absent. The games are then listed by file name.
    QString problem;
};

extern const QString kNoDescription;

// Lists `gamesFolder` (normally "<current directory>/games").
GameLibraryListing ListGameLibrary(const QString& gamesFolder);
