// Conversion between the 8-bit code page and UTF-16 through the run-time's
// own Windows-1251 table, so the shell and the run-time agree on every byte.
#include "platform/codepage.h"

#include <cp1251.h>

QString FromCodePage(const char* text, std::size_t length) {
    QString result;
    result.reserve(qsizetype(length));
    for (std::size_t i = 0; i < length && text[i] != '\0'; ++i) {
        // Every cp1251 byte lies in the Basic Multilingual Plane.
        result.append(QChar(char16_t(cp1251_to_unicode(static_cast<std::uint8_t>(text[i])))));
    }
    return result;
}

QString FromCodePage(const QByteArray& text) {
    return FromCodePage(text.constData(), std::size_t(text.size()));
}

QByteArray ToCodePage(const QString& text) {
    QByteArray result;
    result.reserve(text.size());
    for (QChar ch : text) {
        const int byte = unicode_to_cp1251(ch.unicode());
        result.append(byte < 0 ? '?' : char(byte));
    }
    return result;
}

bool FitsCodePage(const QString& text) {
    for (QChar ch : text) {
        if (unicode_to_cp1251(ch.unicode()) < 0) return false;
    }
    return true;
}
