// Conversations with the game's characters, handed to chatbot scripts.
//
// The game announces a conversation by printing a marker word; from then on
// every line the player types goes to the bot named by the marker, and the
// bot's reply is shown like game text. A reply may carry a code ("СПЕЦКОД" and
// two digits) that is typed to the game on the player's behalf; a code of 50
// or more, or the player typing "закончить диалог", ends the conversation.
//
// No widgets here: the view calls these few operations and does the showing,
// the code page conversion and the hand-over to the interpreter itself.
//
//   CChatBridge& bridge = CChatBridge::Instance();
//   timer tick, game text taken:   if (bridge.CheckConversationMarker(text)) ShowGameText(text, true);
//   Enter, after the 8-bit copy:   ChatLineOutcome r = bridge.HandleLine(command);
//                                  if (r.handled) {
//                                      if (r.toGame) hand ToCodePage(*r.toGame) to the game;
//                                      if (r.reply) ShowGameText(*r.reply, true);
//                                  } else hand the line to the game as usual;
//   StartGame:                     bridge.EndConversation();   (a new game's text is shown)
//   start-up, steps 7 and 8:       StartChatbotEngine(programPath);
#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <string>

// What the view does with a line typed during a conversation.
struct ChatLineOutcome {
    bool handled = false;            // false: no conversation, the line goes to the game as usual
    std::optional<QString> toGame;   // a line to hand to the game now (the player's line or a code)
    std::optional<QString> reply;    // the bot's reply, to be shown and recorded as the line's output
};

class CChatBridge {
public:
    // One chat turn: bot name (8-bit text), the player's line (UTF-8), reply (UTF-8).
    // Tests hand in a scripted bot; the default one asks the chatbot engine.
    using ChatTurn = std::function<std::string(const std::string& bot, const std::string& line)>;

    CChatBridge();
    explicit CChatBridge(ChatTurn turn);

    // The conversation of the running program, talking to the chatbot engine.
    static CChatBridge& Instance();

    // On every game text before it is shown. Replaces the first marker found
    // (table order) wherever it occurs by a line break and starts a
    // conversation with its bot. Returns whether the text is to be shown: a
    // text with a marker always is, any other only when no conversation is on.
    bool CheckConversationMarker(QString& text);

    // The conversation branch of the Enter handling; `line` is the command as typed.
    ChatLineOutcome HandleLine(const QString& line);

    // One turn with the current bot: the line as given, the reply as the bot wrote it.
    QString ChatReply(const QString& line);

    bool IsActive() const { return m_active; }
    const QString& CurrentBot() const { return m_bot; }

    // Leaves any conversation, so that a newly started game's text is shown.
    void EndConversation() { m_active = false; }

private:
    ChatTurn m_turn;
    bool m_active = false;
    QString m_bot;
};

// Start-up steps 7 and 8: deletes every file (not folders) directly in
// "./USERS", then initialises the chatbot engine with the program's own path.
void StartChatbotEngine(const QString& programPath);

// The number a code carries: the two characters after the code word read as a
// decimal integer the way the C library does (leading blanks, a sign, digits;
// 0 when there are none). Exposed for tests.
int ChatCodeNumber(const QString& code);
