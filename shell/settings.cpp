#include "settings.h"

#include <algorithm>

CIniFile SettingsFile() { return CIniFile(QString::fromLatin1(settings::kFileName)); }

ViewSettings ReadViewSettings(const CIniFile& ini) {
    using namespace settings;
    ViewSettings s;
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

void WriteLastGame(CIniFile& ini, const QString& gameFile, const QString& gameName) {
    ini.WriteString(settings::kMain, settings::kLastGameFile, gameFile);
    ini.WriteString(settings::kMain, settings::kLastGameName, gameName);
}

QColor ColourFromStored(quint32 value) {
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

quint32 StoredFromColour(const QColor& colour) {
    return quint32(colour.red()) | (quint32(colour.green()) << 8) | (quint32(colour.blue()) << 16);
}
