/*
 * Reads the [main] keys the view and the settings dialog need, and writes the dialog's keys and
 * the last game, opening the settings file afresh for each call. Missing keys fall back to
 * defaults, and out-of-range values are pulled back. Colours convert between the stored 0x00BBGGRR
 * form and QColor.
 */
#include "settings.h"

#include <algorithm>

CIniFile SettingsFile() { return CIniFile(QString::fromLatin1(settings::kFileName)); }

ViewSettings ReadViewSettings(const CIniFile& ini) {
    using namespace settings;
    ViewSettings s;
    // Any nonzero stored value counts as on; the third argument is the value used when the key is
    // missing.
    s.autosay = ini.GetInt(kMain, kAutosay, 1) != 0;
    s.focusToOutput = ini.GetInt(kMain, kFocusToOutput, 0) != 0;
    // A hand-edited height outside the dialog's range would make the window
    // unusable, so it is brought back into range.
    s.fontHeight = std::clamp(ini.GetInt(kMain, kFontHeight, 20), kMinFontHeight, kMaxFontHeight);
    s.outFontColour = quint32(ini.GetInt(kMain, kOutFontColour, 0));
    s.outBackColour = quint32(ini.GetInt(kMain, kOutBackColour, 0xF0F0F0));
    s.inFontColour = quint32(ini.GetInt(kMain, kInFontColour, 0));
    s.inBackColour = quint32(ini.GetInt(kMain, kInBackColour, 0xFFFFFF));
    return s;
}

bool ReadAutoLog(const CIniFile& ini) {
    return ini.GetInt(settings::kMain, settings::kAutoLog, 1) != 0;
}

namespace {

// An index key that is in range wins. Otherwise the colour stored beside it is looked up in the
// named list, and when that colour is not there either (a negative result), the default index is
// used.
int ReadColourIndex(const CIniFile& ini, const char* indexKey, const char* colourKey, int defaultIndex) {
    const int index = ini.GetInt(settings::kMain, indexKey, defaultIndex);
    if (index >= 0 && index < kNamedColourCount) return index;
    // A missing colour key falls back to the default entry's own colour, so the lookup leads back
    // to the default entry.
    const int byColour = FindNamedColour(quint32(ini.GetInt(settings::kMain, colourKey, int(NamedColourAt(defaultIndex).colour))));
    return byColour >= 0 ? byColour : defaultIndex;
}

}  // namespace

DialogSettings ReadDialogSettings(const CIniFile& ini) {
    using namespace settings;
    DialogSettings s;
    // The struct's own initial values serve as the fallbacks, so the defaults live in one place.
    s.fontHeight = std::clamp(ini.GetInt(kMain, kFontHeight, s.fontHeight), kMinFontHeight, kMaxFontHeight);
    s.outFontIndex = ReadColourIndex(ini, kOutFontIndex, kOutFontColour, s.outFontIndex);
    s.inBackIndex = ReadColourIndex(ini, kInBackIndex, kInBackColour, s.inBackIndex);
    s.outBackIndex = ReadColourIndex(ini, kOutBackIndex, kOutBackColour, s.outBackIndex);
    s.inFontIndex = ReadColourIndex(ini, kInFontIndex, kInFontColour, s.inFontIndex);
    s.autosay = ini.GetInt(kMain, kAutosay, 1) != 0;
    s.focusToOutput = ini.GetInt(kMain, kFocusToOutput, 0) != 0;
    s.autoLog = ini.GetInt(kMain, kAutoLog, 1) != 0;
    return s;
}

void WriteDialogSettings(CIniFile& ini, const DialogSettings& s) {
    using namespace settings;
    // Each choice is written both as an index and as its colour: ReadViewSettings reads only the
    // colour keys, so the view sees what the dialog chose.
    ini.WriteInt(kMain, kFontHeight, s.fontHeight);
    ini.WriteInt(kMain, kOutBackIndex, s.outBackIndex);
    ini.WriteInt(kMain, kInBackIndex, s.inBackIndex);
    ini.WriteInt(kMain, kInFontIndex, s.inFontIndex);
    ini.WriteInt(kMain, kOutFontIndex, s.outFontIndex);
    ini.WriteInt(kMain, kOutBackColour, int(NamedColourAt(s.outBackIndex).colour));
    ini.WriteInt(kMain, kInBackColour, int(NamedColourAt(s.inBackIndex).colour));
    ini.WriteInt(kMain, kInFontColour, int(NamedColourAt(s.inFontIndex).colour));
    ini.WriteInt(kMain, kOutFontColour, int(NamedColourAt(s.outFontIndex).colour));
    ini.WriteInt(kMain, kAutosay, s.autosay ? 1 : 0);
    ini.WriteInt(kMain, kFocusToOutput, s.focusToOutput ? 1 : 0);
    ini.WriteInt(kMain, kAutoLog, s.autoLog ? 1 : 0);
}

void WriteLastGame(CIniFile& ini, const QString& gameFile, const QString& gameName) {
    ini.WriteString(settings::kMain, settings::kLastGameFile, gameFile);
    ini.WriteString(settings::kMain, settings::kLastGameName, gameName);
}

QColor ColourFromStored(quint32 value) {
    // Red is the low byte: 0x00F0E0D0 gives red 0xD0, green 0xE0 and blue 0xF0. The top byte is
    // ignored.
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

quint32 StoredFromColour(const QColor& colour) {
    // The inverse of ColourFromStored, with alpha dropped: QColor(0x12, 0x34, 0x56) is stored as
    // 0x00563412.
    return quint32(colour.red()) | (quint32(colour.green()) << 8) | (quint32(colour.blue()) << 16);
}
