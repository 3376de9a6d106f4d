#include "game_library.h"

#include "platform/codepage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>

const QString kNoDescription = QStringLiteral("Нет данных");

namespace {

// The profile functions hand out at most this many characters per value.
constexpr qsizetype kValueLimit = 1023;
// A description file is a few kilobytes; anything this large is not one,
// and reading it would only stall the dialog.
constexpr qint64 kFileLimit = 4 * 1024 * 1024;

const QString kIniName = QStringLiteral("info.ini");

QString Problem(const QString& why) {
    return QStringLiteral("Файл описаний библиотеки games/info.ini не удалось прочитать: ") + why +
           QStringLiteral(". Игры показаны по именам файлов.");
}

bool Decode(const QByteArray& bytes, QString* text, QString* problem) {
    struct Mark {
        QByteArray bom;
        QStringConverter::Encoding encoding;
    };
    const Mark marks[] = {
        {QByteArray("\xEF\xBB\xBF", 3), QStringConverter::Utf8},
        {QByteArray("\xFF\xFE", 2), QStringConverter::Utf16LE},
        {QByteArray("\xFE\xFF", 2), QStringConverter::Utf16BE},
    };
    for (const Mark& mark : marks) {
        if (!bytes.startsWith(mark.bom)) continue;
        const QByteArray body = bytes.mid(mark.bom.size());
        QStringDecoder decoder(mark.encoding, QStringConverter::Flag::Stateless);
        *text = decoder.decode(body);
        // The decoder drops half a UTF-16 character at the end silently.
        const bool cut = mark.encoding != QStringConverter::Utf8 && body.size() % 2 != 0;
        if (decoder.hasError() || cut) {
            *problem = Problem(QStringLiteral("в нём испорчен текст"));
            return false;
        }
        return true;
    }
    // Windows-1251 has a character for every byte but NUL, and a NUL in a
    // text file means it is no text file.
    if (bytes.contains('\0')) {
        *problem = Problem(QStringLiteral("это не текстовый файл"));
        return false;
    }
    *text = FromCodePage(bytes);
    return true;
}

QString Unquoted(QString value) {
    value = value.trimmed();
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        value = value.mid(1, value.size() - 2);
    }
    return value.left(kValueLimit);
}

// Sort key: case folded, and Ё beside Е where the alphabet has it.
QString SortKey(const QString& text) {
    QString key = text.toLower();
    key.replace(QChar(0x0451), QChar(0x0435));
    return key;
}

// Whether a title reads as Russian: its first letter is Cyrillic (quotes,
// digits and blanks before it do not count).
bool IsRussianTitle(const QString& text) {
    for (const QChar ch : text) {
        if (ch.isLetter()) return ch.script() == QChar::Script_Cyrillic;
    }
    return false;
}

// info.ini decoded and split into keys; looked up as the profile functions do.
class LibraryIni {
public:
    // False (with `problem` set) when the bytes are no text of an accepted
    // encoding; nothing is then known.
    bool Parse(const QByteArray& bytes, QString* problem);
    QString Value(const QString& section, const QString& key, const QString& fallback = QString()) const;

private:
    struct Key {
        QString section, key, value;
    };
    std::vector<Key> keys_;
};

bool LibraryIni::Parse(const QByteArray& bytes, QString* problem) {
    keys_.clear();
    QString text;
    if (!Decode(bytes, &text, problem)) return false;
    QString section;
    bool hasSection = false;
    for (QStringView line : QStringView(text).split('\n')) {
        line = line.trimmed();
        if (line.startsWith('[')) {
            const qsizetype close = line.indexOf(']');
            section = line.mid(1, close < 0 ? -1 : close - 1).trimmed().toString();
            hasSection = true;
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (!hasSection || equals <= 0 || line.startsWith(';')) continue;
        keys_.push_back({section, line.left(equals).trimmed().toString(), Unquoted(line.mid(equals + 1).toString())});
    }
    return true;
}

QString LibraryIni::Value(const QString& section, const QString& key, const QString& fallback) const {
    // As with the profile functions: names ignore case and the first wins.
    for (const Key& entry : keys_) {
        if (entry.section.compare(section, Qt::CaseInsensitive) == 0 &&
            entry.key.compare(key, Qt::CaseInsensitive) == 0) {
            return entry.value;
        }
    }
    return fallback;
}

}  // namespace

GameLibraryListing ListGameLibrary(const QString& gamesFolder) {
    GameLibraryListing listing;
    const QDir folder(gamesFolder);
    // Name filters ignore case unless told otherwise, so ZZ.GAM is listed too.
    const QStringList files = folder.entryList({QStringLiteral("*.gam")}, QDir::Files | QDir::Hidden);

    LibraryIni ini;
    const QString iniPath = folder.filePath(kIniName);
    QFile file(iniPath);
    if (QFileInfo(iniPath).isFile()) {
        if (!file.open(QIODevice::ReadOnly)) {
            listing.problem = Problem(QStringLiteral("нет доступа к файлу"));
        } else if (file.size() > kFileLimit) {
            listing.problem = Problem(QStringLiteral("файл слишком велик"));
        } else {
            ini.Parse(file.readAll(), &listing.problem);
        }
    } else if (QFileInfo::exists(iniPath)) {
        listing.problem = Problem(QStringLiteral("это не файл"));
    }

    for (const QString& name : files) {
        const QString gameName = ini.Value(name, QStringLiteral("game_name"));
        if (gameName.isEmpty()) {
            listing.entries.push_back({name, name, kNoDescription});
        } else {
            listing.entries.push_back(
                {name, gameName, ini.Value(name, QStringLiteral("game_desc"), kNoDescription)});
        }
    }
    // The interface speaks Russian, so Russian games come first: the list opens
    // on the first entry, and a player who presses Enter at once gets one.
    std::stable_sort(listing.entries.begin(), listing.entries.end(), [](const LibraryEntry& a, const LibraryEntry& b) {
        const bool russianA = IsRussianTitle(a.listText), russianB = IsRussianTitle(b.listText);
        if (russianA != russianB) return russianA;
        const int byKey = SortKey(a.listText).compare(SortKey(b.listText));
        if (byKey != 0) return byKey < 0;
        return a.fileName < b.fileName;
    });
    return listing;
}
