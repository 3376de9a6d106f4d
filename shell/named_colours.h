// The named colours the settings dialog offers: the 140 CSS colour keywords
// in alphabetical order, with "Standard back" (the window grey) slipped in
// before SteelBlue. settings.ini stores a list index next to each colour, so
// the order here is part of the file format and must never change.
#pragma once

#include <QString>

#include <cstddef>

struct NamedColour {
    quint32 colour;    // 0x00BBGGRR, as stored in settings.ini
    const char* name;  // at most 31 characters
};

inline constexpr int kNamedColourCount = 141;
// The defaults of the settings: text, input background, output background.
inline constexpr int kBlackIndex = 7;
inline constexpr int kStandardBackIndex = 128;
inline constexpr int kWhiteIndex = 137;

const NamedColour& NamedColourAt(int index);
// The first entry with this colour, -1 when none has it.
int FindNamedColour(quint32 colour);
