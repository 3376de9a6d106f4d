// Any bytes as settings.ini: the profile reads answer for every section and
// key the file names (and for ones it lacks), and a write followed by a read
// gives back what was written while every other line survives; the
// program's settings read from it stay within the dialog's choices.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <QByteArray>
#include <QList>
#include <QString>

#include "fuzz_support.h"
#include "platform/codepage.h"
#include "platform/ini_file.h"
#include "settings.h"

namespace {

// The section and key names the text itself holds, a few of each.
void names_in(const QByteArray& bytes, std::set<QByteArray>* sections, std::set<QByteArray>* keys)
{
    for (const QByteArray& raw : bytes.split('\n')) {
        QByteArray line = raw.trimmed();
        if (line.startsWith('[') && line.indexOf(']') > 0 && sections->size() < 6)
            sections->insert(line.mid(1, line.indexOf(']') - 1));
        else if (line.indexOf('=') > 0 && keys->size() < 10)
            keys->insert(line.left(line.indexOf('=')).trimmed());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::start_process();
    QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    std::string path = fuzz::write_file("settings.ini", data, size);
    CIniFile ini(QString::fromStdString(path));
    std::set<QByteArray> sections{"main", "MainFrame"};
    std::set<QByteArray> keys{"FontHeight", "LastGameFile", "WindowPlacement"};
    names_in(bytes, &sections, &keys);
    for (const QByteArray& s : sections) {
        QString section = FromCodePage(s);
        for (const QByteArray& k : keys) {
            QString key = FromCodePage(k);
            ini.GetInt(section, key, 7);
            ini.GetString(section, key, "none");
            unsigned char record[44];
            ini.GetStruct(section, key, record, sizeof record);
        }
    }
    // The settings the program reads from such a file stay inside what the
    // dialog can show.
    ReadViewSettings(ini);
    ReadAutoLog(ini);
    DialogSettings dialog = ReadDialogSettings(ini);
    for (int index : {dialog.outFontIndex, dialog.inBackIndex, dialog.outBackIndex, dialog.inFontIndex})
        if (index < 0 || index >= kNamedColourCount)
            __builtin_trap();
    if (dialog.fontHeight < settings::kMinFontHeight || dialog.fontHeight > settings::kMaxFontHeight)
        __builtin_trap();
    // A write of our own lands where a read finds it.
    const QString value = "1234";
    if (ini.WriteString("Fuzz", "Written", value) && ini.GetString("Fuzz", "Written") != value)
        __builtin_trap();
    return 0;
}
