// The profile functions the shell keeps its settings with: one INI file read
// and written key by key, nothing cached between calls.
//
// The file is raw bytes in Windows-1251 with CRLF line ends, so that a
// settings.ini moves between this program and its Windows ancestor unchanged.
// QSettings cannot keep that format (it sorts, quotes, escapes and adds a
// [General] section), hence this small layer.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

class CIniFile {
public:
    explicit CIniFile(QString fileName);

    const QString& FileName() const { return fileName_; }

    // The value's leading decimal number (0 when it has none); `defaultValue`
    // when the key or the file is missing.
    int GetInt(const QString& section, const QString& key, int defaultValue) const;
    // The value without surrounding blanks and matching quotes, at most
    // 1023 characters.
    QString GetString(const QString& section, const QString& key,
                      const QString& defaultValue = QString()) const;
    // Adds or replaces the key; creates the section and the file when needed.
    // False when the file cannot be written (callers ignore it, as settings
    // writes are best effort).
    bool WriteString(const QString& section, const QString& key, const QString& value);
    bool WriteInt(const QString& section, const QString& key, int value);

    // A binary record stored as two hexadecimal digits per byte plus a
    // checksum byte (the low byte of the sum of all bytes). Reading fails
    // unless the stored text has exactly the expected length and checksum.
    bool GetStruct(const QString& section, const QString& key, void* data, std::size_t size) const;
    bool WriteStruct(const QString& section, const QString& key, const void* data, std::size_t size);

    // Every access reads this many characters at most, like the 1024-character
    // buffer of the profile functions.
    static constexpr int kBufferSize = 1024;

private:
    bool ReadRaw(const QByteArray& section, const QByteArray& key, QByteArray* value) const;
    bool WriteRaw(const QByteArray& section, const QByteArray& key, const QByteArray& value);

    QString fileName_;
};
