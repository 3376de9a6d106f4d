// The shell's "active code page": Windows-1251 on every machine.
//
// Game text, typed commands, file names handed to the interpreter and the
// settings file are 8-bit text in this code page; the widgets work in UTF-16.
// Our own table is used on purpose: Qt's codec and iconv disagree on byte 0x98.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>

// 8-bit text up to its first NUL byte (or `length` bytes) to UTF-16.
QString FromCodePage(const char* text, std::size_t length);
QString FromCodePage(const QByteArray& text);
// UTF-16 to 8-bit text; a character the code page lacks becomes '?'.
QByteArray ToCodePage(const QString& text);
// Whether the text survives the trip to 8-bit text unchanged (file names
// handed to the interpreter must, or it would open another file).
bool FitsCodePage(const QString& text);
