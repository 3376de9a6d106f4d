// Every key of settings.ini with its default. Settings are read when they are
// needed and written key by key; nothing is cached, so the file is the only
// truth and a reset takes effect at the next start.
#pragma once

#include <QColor>
#include <QString>

#include "named_colours.h"
#include "platform/ini_file.h"

namespace settings {

inline constexpr char kFileName[] = "settings.ini";
inline constexpr char kMain[] = "main";
inline constexpr char kMainFrame[] = "MainFrame";

// Keys of [main] and [MainFrame], spelled as stored.
inline constexpr char kFontHeight[] = "fontHeight";
inline constexpr char kOutFontIndex[] = "m_cbOutFont";
inline constexpr char kInBackIndex[] = "m_cbInBack";
inline constexpr char kOutBackIndex[] = "m_cbOutBack";
inline constexpr char kInFontIndex[] = "m_cbInFont";
inline constexpr char kOutFontColour[] = "OutFontCol";
inline constexpr char kOutBackColour[] = "OutBackCol";
inline constexpr char kInFontColour[] = "InFontCol";
inline constexpr char kInBackColour[] = "InBackCol";
inline constexpr char kAutosay[] = "m_CheckAutosay";
inline constexpr char kFocusToOutput[] = "m_CheckSetFocusToOut";
inline constexpr char kAutoLog[] = "mCheckAutoLog";
inline constexpr char kLastGameFile[] = "lastGameFile";
inline constexpr char kLastGameName[] = "lastGameName";
inline constexpr char kPlacementLength[] = "WPlen";
inline constexpr char kPlacement[] = "WP";

// The font height the settings dialog allows.
inline constexpr int kMinFontHeight = 9;
inline constexpr int kMaxFontHeight = 35;

}  // namespace settings

// What the view reads at its start.
struct ViewSettings {
    int fontHeight = 20;
    // Colours as stored: 0x00BBGGRR.
    quint32 outFontColour = 0;
    quint32 outBackColour = 0xF0F0F0;
    quint32 inFontColour = 0;
    quint32 inBackColour = 0xFFFFFF;
    bool autosay = true;
    bool focusToOutput = false;
};

// What the settings dialog shows and writes. Colour choices are indices into
// the named-colour list; the colours themselves are written beside them.
struct DialogSettings {
    int fontHeight = 20;
    int outFontIndex = kBlackIndex;
    int inBackIndex = kWhiteIndex;
    int outBackIndex = kStandardBackIndex;
    int inFontIndex = kBlackIndex;
    bool autosay = true;
    bool focusToOutput = false;
    bool autoLog = true;
};

// The settings file in the current directory (the program's folder).
CIniFile SettingsFile();

ViewSettings ReadViewSettings(const CIniFile& ini);
bool ReadAutoLog(const CIniFile& ini);
// Values a hand-edited file holds outside the dialog's lists are brought
// back: the height into 9 to 35, an index to the list entry of the colour
// stored beside it (the one the view shows), or to the default entry.
DialogSettings ReadDialogSettings(const CIniFile& ini);
// Writes every key the dialog owns: heights, indices, colours and switches.
void WriteDialogSettings(CIniFile& ini, const DialogSettings& settings);
void WriteLastGame(CIniFile& ini, const QString& gameFile, const QString& gameName);

// 0x00BBGGRR as stored, to a colour and back.
QColor ColourFromStored(quint32 value);
quint32 StoredFromColour(const QColor& colour);
