// The built-in help texts: help/<number>.txt in Windows-1251, numbered as the
// Help menu numbers them (132, 133, 135 to 143).
#pragma once

#include <QString>

// The text, or an empty text when no readable, non-empty file has that
// number. The program's folder is searched first, then the help that came
// with the program (beside the executable, or share/quillon once installed),
// so a home folder made by an older version still finds every text.
QString LoadHelpText(int number);

extern const QString kHelpTextError;
