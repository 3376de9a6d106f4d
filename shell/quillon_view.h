// The conversation view (CQuillonView): the read-only output field with the
// game's latest text above the one-line input field. It takes the game's
// text on a 100 ms timer, speaks it 300 ms later, sends typed lines to the
// interpreter (or to a chatbot conversation), and serves the history, find
// and the interpreter's file and message requests.
#pragma once

#include "settings.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#ifdef QUILLON_HAVE_CHAT_BRIDGE
#include "chat_bridge.h"
#endif

class CFindDialog;
extern const QString kPathNotUsable;
// Shown once in the output field when speech cannot be handed over.
extern const QString kSpeechUnavailable;
// Spoken for the status line when the game has none.
extern const QString kNoStatusLine;
// The file dialog's filter for a command script.
extern const QString kCommandFileFilter;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QTimer;
struct HostDialogRequest;

class CQuillonView : public QWidget {
    Q_OBJECT
public:
    // Control numbers, used as object names.
    static constexpr int kOutputField = 1000;
    static constexpr int kInputField = 1001;
    static constexpr int kChoiceList = 1015;
    static constexpr int kTimerPeriodMs = 100;
    static constexpr int kSpeechDelayMs = 300;

    explicit CQuillonView(QWidget* parent = nullptr);
    ~CQuillonView() override;

    // First show: quick help, speech, settings, the hand-over timer.
    void OnInitialUpdate();
    void ApplySettings(const ViewSettings& settings);

    void ShowGameText(const QString& text, bool record);
    // Types a game verb into the input field and presses Enter for the
    // player (the menu's save and restore): it goes to the game even during
    // a chatbot conversation, and the game's answer is shown.
    void SendCommand(const QString& text);
    // A new game run replaces the old one: lines typed ahead for the old game
    // are dropped and a chatbot conversation ends (the new game's text must
    // be seen).
    void GameStarted();
    void EndConversation();
    // Saves the game through its own save command. Once the game has
    // answered that command, `next` runs when the run-time wrote the saved
    // game (after the answer has gone to speech); otherwise the player is
    // told that it was not saved, and stays in the game.
    void SaveThen(std::function<void()> next);

    void OnHistoryAll();
    void OnHistoryBack();
    void OnHistoryForward();
    void OnRecordOn();
    void OnRecordOff();
    void OnFind();
    void OnFindNext();
    void OnNextPane();
    // Our own speech: silence it, hear the latest text again, hear the
    // status line.
    void stopSpeech();
    void repeatLastText();
    void speakStatusLine();
    // Edit commands of the keyboard: they act on the field that has the focus.
    void OnEditCopy();
    void OnEditPaste();
    void OnEditCut();
    void OnEditUndo();

    // Shows help text `number` like a game text, without touching the
    // history; an error text when it cannot be read.
    void ShowHelpText(int number);
    // Takes the settings from settings.ini again (after the settings dialog).
    void ReloadSettings();

    // One tick of the hand-over timer; public so tests can step it.
    void OnTimer();

    QPlainTextEdit* OutputField() const { return output_; }
    QLineEdit* InputField() const { return input_; }
    // What the game's status line showed at the end of the last turn.
    const QString& StatusLine() const { return statusLine_; }
    CFindDialog* FindDialog() const;
    const QString& LastText() const { return lastText_; }

    static QString QuickHelpText();

signals:
    // Every timer tick, so the frame can refresh its commands' enabling.
    void Ticked();
    // The player typed the exit word.
    void ExitRequested();
    void StatusLineChanged(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Where an entered line comes from: the player's Enter, or a game verb a
    // menu command types (SendCommand), possibly the save of SaveThen.
    enum class Entry { Typed, Menu, SaveFirst };
    void OnEnter(Entry entry = Entry::Typed);
    // Gathers the output of a turn; true once the whole turn is there.
    bool TakeTurnOutput();
    // What becomes of the game's answer to a line handed over: shown (unless
    // a conversation hides the game's text); shown even during a
    // conversation (a menu's verb); kept hidden (a chatbot's code during a
    // conversation); or shown after the bot's farewell (a code that ended
    // the conversation).
    enum class AnswerKind { Shown, ShownAlways, Silent, AfterFarewell };
    // Hands a line to the interpreter, or keeps it until the interpreter
    // waits for one, so that a line typed while a turn is still running
    // is not thrown away.
    void HandLineToGame(const QByteArray& line, AnswerKind answer, bool saving = false);
    void HandOverWaitingLines();
    void OnSpeechTimer();
    void SpeakOrReport(const QString& text);
    void LayOut();
    bool Find(const QString& text, bool matchCase);
    // Tells the player, in a box `owner` owns, that the search found nothing.
    void SayNotFound(QWidget* owner, const QString& text, bool matchCase);
    void ServeFileRequest(bool forSaving, int fileType);
    void ServeDialogRequest(const HostDialogRequest& request);
    // The conversation hooks: whether a game text is shown, and whether a
    // typed line went to a chatbot instead of the game.
    bool CheckConversation(QString& text);
    bool HandleConversationLine(const QString& command);

    QPlainTextEdit* output_;
    QLineEdit* input_;
    QListWidget* choiceList_;
    QTimer* timer_;
    QTimer* speechTimer_;

    struct WaitingLine {
        QByteArray line;
        AnswerKind answer;
        bool saving = false;  // the save command of SaveThen
    };
    std::deque<WaitingLine> waitingLines_;
    // Of the output the game hands over next: the answer to the last line.
    AnswerKind nextAnswer_ = AnswerKind::Shown;

    // SaveThen: the game's next output answers its save command; then
    // `afterSave_` waits for the speech pass.
    bool saveAnswerNext_ = false;
    bool afterSaveReady_ = false;
    std::function<void()> afterSave_;
    void SaveAnswered(bool saved);
    // The run-time's count of saved games (host_games_saved) when the last
    // turn was taken: a turn that moved it has saved the game.
    std::uint32_t savesSeen_ = 0;

    // The game of this run has been inside the run-time, and the player has
    // been told that it is over.
    bool gameRan_ = false;
    bool gameOverSaid_ = false;
    // A bot's reply whose code ended the conversation, shown until the
    // game's answer to the code comes to join it.
    QString farewell_;
    // The parts of a turn taken so far (8-bit, as handed over).
    std::string turnOutput_;
    static constexpr std::size_t kMaxTurnBytes = 4 * 1024 * 1024;
    QString statusLine_;
    QString lastText_;
    // What the speech timer will say: a text emptied before it was spoken
    // (a file dialog, a new game) is still said.
    QString pendingSpeech_;
    bool speechNoticeShown_ = false;
    bool autosay_ = true;
    bool focusToOutput_ = false;
    int inputHeight_ = 20;

    QPointer<CFindDialog> findDialog_;
    QString lastSearch_;
    bool lastSearchMatchCase_ = false;
    bool hasLastSearch_ = false;

#ifdef QUILLON_HAVE_CHAT_BRIDGE
    CChatBridge bridge_;
#endif
};
