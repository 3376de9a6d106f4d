// The program's folder: games/, saves/, logs/, USERS/ and settings.ini live
// there, and the program makes it the current directory so that every path it
// uses stays relative.
#pragma once

#include <QString>

struct HomeChoice {
    QString folder;   // absolute path, empty when none could be made
    QString error;    // why, for the message box
};

// Picks the folder: `requested` (from --home) when given, created and seeded
// from `bundledData` when it has no games/ yet; else the
// executable's folder when it is writable and holds games/; else
// $XDG_DATA_HOME/quillon (default ~/.local/share/quillon), created and seeded
// from `bundledData` (a folder holding games/ and the message catalogue: the
// executable's folder in a build tree, share/quillon once installed).
HomeChoice ChooseHomeFolder(const QString& requested, const QString& executableFolder,
                            const QString& bundledData);

// Creates the sub-folders the program writes into and enters the folder.
bool EnterHomeFolder(const QString& folder);
