// INI layout kept byte for byte: lines end in CRLF (LF alone is read too),
// "[section]" opens a section, "key=value" sets a key, names compare without
// regard to ASCII case, and lines we do not change are written back untouched.
#include "platform/ini_file.h"

#include "platform/codepage.h"

#include <QFile>
#include <QSaveFile>

#include <limits>

namespace {

struct Line {
    QByteArray text;        // without its line end
    QByteArray terminator;  // "\r\n", "\n" or empty for an unterminated last line
};

std::vector<Line> SplitLines(const QByteArray& bytes) {
    std::vector<Line> lines;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        Line line;
        if (end < 0) {
            line.text = bytes.mid(start);
            start = bytes.size();
        } else {
            line.text = bytes.mid(start, end - start);
            line.terminator = "\n";
            start = end + 1;
        }
        if (line.text.endsWith('\r')) {
            line.text.chop(1);
            line.terminator.prepend('\r');
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

bool IsBlank(char ch) { return ch == ' ' || ch == '\t'; }

QByteArray TrimBlanks(const QByteArray& text) {
    qsizetype begin = 0, end = text.size();
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    return text.mid(begin, end - begin);
}

bool SameName(const QByteArray& a, const QByteArray& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The section a line opens, or false when it opens none.
bool SectionName(const QByteArray& line, QByteArray* name) {
    QByteArray trimmed = TrimBlanks(line);
    if (!trimmed.startsWith('[')) return false;
    qsizetype close = trimmed.indexOf(']');
    *name = TrimBlanks(trimmed.mid(1, close < 0 ? -1 : close - 1));
    return true;
}

// The key and raw value a line sets, or false for blank lines and comments.
bool KeyLine(const QByteArray& line, QByteArray* key, QByteArray* value) {
    qsizetype equals = line.indexOf('=');
    if (equals < 0) return false;
    QByteArray name = TrimBlanks(line.left(equals));
    if (name.isEmpty() || name.startsWith(';')) return false;
    *key = name;
    *value = line.mid(equals + 1);
    return true;
}

bool ReadFile(const QString& fileName, QByteArray* bytes) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) return false;
    *bytes = file.readAll();
    return true;
}

int HexDigit(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    return -1;
}

}  // namespace

CIniFile::CIniFile(QString fileName) : fileName_(std::move(fileName)) {}

bool CIniFile::ReadRaw(const QByteArray& section, const QByteArray& key, QByteArray* value) const {
    QByteArray bytes;
    if (!ReadFile(fileName_, &bytes)) return false;
    bool inSection = false;
    for (const Line& line : SplitLines(bytes)) {
        QByteArray name, lineKey, lineValue;
        if (SectionName(line.text, &name)) {
            inSection = SameName(name, section);
        } else if (inSection && KeyLine(line.text, &lineKey, &lineValue) && SameName(lineKey, key)) {
            *value = lineValue;
            return true;
        }
    }
    return false;
}

int CIniFile::GetInt(const QString& section, const QString& key, int defaultValue) const {
    QByteArray raw;
    if (!ReadRaw(ToCodePage(section), ToCodePage(key), &raw)) return defaultValue;
    QByteArray text = TrimBlanks(raw);
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    long long number = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        number = number * 10 + (text[i] - '0');
        // Saturate rather than overflow on absurd values.
        if (number > std::numeric_limits<int>::max()) number = std::numeric_limits<int>::max();
    }
    return int(negative ? -number : number);
}

QString CIniFile::GetString(const QString& section, const QString& key,
                            const QString& defaultValue) const {
    QByteArray raw;
    if (!ReadRaw(ToCodePage(section), ToCodePage(key), &raw)) return defaultValue;
    QByteArray text = TrimBlanks(raw);
    if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front()) {
        text = text.mid(1, text.size() - 2);
    }
    text.truncate(kBufferSize - 1);
    return FromCodePage(text);
}

bool CIniFile::WriteRaw(const QByteArray& section, const QByteArray& key, const QByteArray& value) {
    QByteArray bytes;
    ReadFile(fileName_, &bytes);  // a missing file is simply empty
    std::vector<Line> lines = SplitLines(bytes);
    const QByteArray newLine = key + '=' + value;

    // Find the section and, inside it, the key or the place for a new key:
    // after the section's last non-blank line, so blank separators stay put.
    qsizetype sectionStart = -1, insertAfter = -1, keyLine = -1;
    for (qsizetype i = 0; i < qsizetype(lines.size()); ++i) {
        QByteArray name, lineKey, lineValue;
        if (SectionName(lines[i].text, &name)) {
            if (sectionStart >= 0) break;
            if (SameName(name, section)) sectionStart = insertAfter = i;
        } else if (sectionStart >= 0) {
            if (KeyLine(lines[i].text, &lineKey, &lineValue) && SameName(lineKey, key)) {
                keyLine = i;
                break;
            }
            if (!TrimBlanks(lines[i].text).isEmpty()) insertAfter = i;
        }
    }

    if (keyLine >= 0) {
        lines[keyLine].text = newLine;
    } else {
        qsizetype at;
        if (sectionStart < 0) {
            lines.push_back({'[' + section + ']', "\r\n"});
            at = qsizetype(lines.size()) - 1;
        } else {
            at = insertAfter;
        }
        // A last line ends in nothing or in a lone CR; either would glue the
        // new line to it, where no read finds it.
        auto endLine = [](Line& line) {
            if (!line.terminator.endsWith('\n')) line.terminator = "\r\n";
        };
        if (at > 0) endLine(lines[at - 1]);
        endLine(lines[at]);
        lines.insert(lines.begin() + at + 1, Line{newLine, "\r\n"});
    }

    QByteArray out;
    for (const Line& line : lines) out += line.text + line.terminator;
    // Written aside and renamed, so a failed write never leaves half a file.
    QSaveFile file(fileName_);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(out);
    return file.commit();
}

bool CIniFile::WriteString(const QString& section, const QString& key, const QString& value) {
    // A line break inside a value would start a new key of its own.
    QByteArray bytes = ToCodePage(value);
    bytes.replace('\r', ' ').replace('\n', ' ');
    return WriteRaw(ToCodePage(section), ToCodePage(key), bytes);
}

bool CIniFile::WriteInt(const QString& section, const QString& key, int value) {
    return WriteRaw(ToCodePage(section), ToCodePage(key), QByteArray::number(value));
}

bool CIniFile::GetStruct(const QString& section, const QString& key, void* data,
                         std::size_t size) const {
    QByteArray raw;
    if (!ReadRaw(ToCodePage(section), ToCodePage(key), &raw)) return false;
    QByteArray text = TrimBlanks(raw);
    if (std::size_t(text.size()) != 2 * (size + 1)) return false;
    std::vector<unsigned char> bytes(size + 1);
    for (std::size_t i = 0; i <= size; ++i) {
        int high = HexDigit(text[qsizetype(2 * i)]), low = HexDigit(text[qsizetype(2 * i + 1)]);
        if (high < 0 || low < 0) return false;
        bytes[i] = static_cast<unsigned char>(high * 16 + low);
    }
    unsigned char sum = 0;
    for (std::size_t i = 0; i < size; ++i) sum = static_cast<unsigned char>(sum + bytes[i]);
    if (sum != bytes[size]) return false;
    std::copy(bytes.begin(), bytes.begin() + qsizetype(size), static_cast<unsigned char*>(data));
    return true;
}

bool CIniFile::WriteStruct(const QString& section, const QString& key, const void* data,
                           std::size_t size) {
    static const char kDigits[] = "0123456789ABCDEF";
    const auto* bytes = static_cast<const unsigned char*>(data);
    QByteArray text;
    unsigned char sum = 0;
    for (std::size_t i = 0; i <= size; ++i) {
        unsigned char byte = i < size ? bytes[i] : sum;
        sum = static_cast<unsigned char>(sum + byte);
        text += kDigits[byte >> 4];
        text += kDigits[byte & 15];
    }
    return WriteRaw(ToCodePage(section), ToCodePage(key), text);
}
