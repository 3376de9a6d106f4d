// The shell's side of chatbot conversations: markers in, lines out, codes
// back to the game.
#include "chat_bridge.h"

#include "chatbot.h"
#include "user_state.h"

#include <QFile>

#include <array>
#include <filesystem>
#include <string_view>

namespace {

struct Marker {
    const char* word;
    const char* bot;
};

// Searched in this order; the first one found in a text wins.
constexpr std::array<Marker, 4> kMarkers = {{
    {"DIALOG_WITH_LIFTER", "lifter"},
    {"DIALOG_WITH_ENGENEER", "engeneer"},
    {"DIALOG_WITH_SPECIAL", "special"},
    {"DIALOG_WITH_CAPITAN", "capitan"},
}};

const QString kEndingPhrase = QStringLiteral("закончить диалог");
const QString kCodeWord = QStringLiteral("СПЕЦКОД");
// The code word and its two digits.
constexpr qsizetype kCodeLength = 9;
const char* const kUserName = "user";

std::string AskEngine(const std::string& bot, const std::string& line) {
    char reply[kChatbotBufferSize] = {};
    chatbot_turn(kUserName, bot.c_str(), line.c_str(), nullptr, reply, sizeof reply);
    return reply;
}

// The longest prefix of a UTF-8 text that fits a buffer with its NUL and
// ends on a character boundary.
std::string FitBuffer(const QByteArray& utf8) {
    qsizetype end = utf8.size();
    if (end > qsizetype(kChatbotBufferSize) - 1) {
        end = kChatbotBufferSize - 1;
        while (end > 0 && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) --end;
    }
    return std::string(utf8.constData(), end);
}

}  // namespace

CChatBridge::CChatBridge() : m_turn(AskEngine) {}

CChatBridge::CChatBridge(ChatTurn turn) : m_turn(std::move(turn)) {}

CChatBridge& CChatBridge::Instance() {
    static CChatBridge bridge;
    return bridge;
}

bool CChatBridge::CheckConversationMarker(QString& text) {
    for (const Marker& marker : kMarkers) {
        QString word = QString::fromLatin1(marker.word);
        if (text.contains(word)) {
            m_bot = QString::fromLatin1(marker.bot);
            m_active = true;
            text.replace(word, QStringLiteral("\n"));
            return true;
        }
    }
    // While a conversation lasts, the game's own output stays hidden.
    return !m_active;
}

QString CChatBridge::ChatReply(const QString& line) {
    // Bot names are plain ASCII, the same in every 8-bit code page.
    std::string reply = m_turn(m_bot.toLatin1().toStdString(), FitBuffer(line.toUtf8()));
    return QString::fromUtf8(reply.data(), qsizetype(reply.size()));
}

ChatLineOutcome CChatBridge::HandleLine(const QString& line) {
    ChatLineOutcome outcome;
    if (!m_active) return outcome;
    outcome.handled = true;
    if (line.contains(kEndingPhrase)) {
        m_active = false;
        outcome.toGame = line;
        return outcome;
    }
    QString lowered = line.toLower();
    lowered.replace(QChar(0x0451), QChar(0x0435));  // ё -> е
    QString reply = ChatReply(lowered);
    qsizetype at = reply.indexOf(kCodeWord);
    if (at >= 0) {
        // A reply that ends early yields a shorter code, and its number 0.
        QString code = reply.mid(at, kCodeLength);
        if (ChatCodeNumber(code) >= 50) m_active = false;
        outcome.toGame = code;
        reply.remove(code);
    }
    outcome.reply = reply;
    return outcome;
}

int ChatCodeNumber(const QString& code) {
    // The C library's decimal conversion: blanks, a sign, then digits.
    QString digits = code.mid(kCodeWord.size(), 2);
    qsizetype i = 0;
    auto blank = [](QChar c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (i < digits.size() && blank(digits[i])) ++i;
    int sign = 1;
    if (i < digits.size() && (digits[i] == '+' || digits[i] == '-')) {
        if (digits[i] == '-') sign = -1;
        ++i;
    }
    int value = 0;
    for (; i < digits.size() && digits[i] >= '0' && digits[i] <= '9'; ++i) value = value * 10 + (digits[i].unicode() - '0');
    return sign * value;
}

void StartChatbotEngine(const QString& programPath) {
    // Only the engine's own state files: whatever else USERS holds (or points
    // to, when it is a link) is the user's business.
    chatbot::clear_user_states("USERS");
    // The program's path as the file system spells it, so that the engine can
    // find its scripts beside the program.
    QByteArray program = QFile::encodeName(programPath);
    const char* argv[] = {program.constData(), nullptr};
    chatbot_init(1, argv, nullptr, nullptr, nullptr, nullptr);
}
