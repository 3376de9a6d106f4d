#include "quillon_view.h"

#include "find_dialog.h"
#include "game_history.h"
#include "help_texts.h"
#include "platform/codepage.h"
#include "screen_reader.h"
#include "shell_dialogs.h"

#include <host_channel.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTimer>

#include <string>
#include <utility>

// Shown when a chosen path holds characters the game's code page lacks.
const QString kPathNotUsable =
    QStringLiteral("Имя файла содержит символы, которые игра не может использовать. Выберите другое имя.");

// Said once when the game of a run is over, in place of the silence that
// would follow every further command.
const QString kGameOver = QStringLiteral(
    "Игра окончена. Чтобы начать новую, нажмите CTRL+N (выбрать файл игры), CTRL+L (библиотека игр) "
    "или CTRL+R (эту же игру заново).");
// After the save that was to come before another command did not happen.
const QString kNotSaved = QStringLiteral("Игра не сохранена. Текущая игра продолжается.");
const QString kSpeechUnavailable =
    QStringLiteral("Речь недоступна: синтезатор речи не отвечает. Текст игры по-прежнему появляется здесь.");
const QString kNoStatusLine = QStringLiteral("Строки состояния нет.");
const QString kCommandFileFilter = QStringLiteral("Файл команд (*.txt *.cmd);;Все файлы (*)");

namespace {

// Set by Enter, consumed by the next Up or Down: the first Up after a
// command shows that command rather than the one before it.
bool justEntered = false;

// Help texts and the history end their lines in CR LF (a stray LF CR counts
// the same); the widget wants one line break per line.
QString DisplayText(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (ch == '\n' || ch == '\r') {
            const QChar pair = ch == '\n' ? QChar('\r') : QChar('\n');
            if (i + 1 < text.size() && text[i + 1] == pair) ++i;
            out += '\n';
        } else {
            out += ch;
        }
    }
    return out;
}

void SetColours(QWidget* field, quint32 text, quint32 back) {
    QPalette palette = field->palette();
    palette.setColor(QPalette::Text, ColourFromStored(text));
    palette.setColor(QPalette::Base, ColourFromStored(back));
    field->setPalette(palette);
}

void CaretToStart(QPlainTextEdit* field) {
    QTextCursor cursor = field->textCursor();
    cursor.movePosition(QTextCursor::Start);
    field->setTextCursor(cursor);
}

}  // namespace

CQuillonView::CQuillonView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CQuillonView"));

    output_ = new QPlainTextEdit(this);
    output_->setObjectName(QString::number(kOutputField));
    output_->setAccessibleName(QStringLiteral("Текст игры"));
    output_->setReadOnly(true);
    // Read-only, yet with a caret: screen-reader users read by moving it.
    output_->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    output_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    output_->setTabChangesFocus(true);

    input_ = new QLineEdit(this);
    input_->setObjectName(QString::number(kInputField));
    input_->setAccessibleName(QStringLiteral("Команда"));

    // Choice mode keeps the input field; the list stays hidden (nothing fills it).
    choiceList_ = new QListWidget(this);
    choiceList_->setObjectName(QString::number(kChoiceList));
    choiceList_->setAccessibleName(QStringLiteral("Варианты выбора"));
    choiceList_->hide();

    setTabOrder(output_, input_);
    output_->installEventFilter(this);
    input_->installEventFilter(this);

    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("101"));
    timer_->setInterval(kTimerPeriodMs);
    connect(timer_, &QTimer::timeout, this, &CQuillonView::OnTimer);

    speechTimer_ = new QTimer(this);
    speechTimer_->setObjectName(QStringLiteral("100"));
    speechTimer_->setSingleShot(true);
    speechTimer_->setInterval(kSpeechDelayMs);
    connect(speechTimer_, &QTimer::timeout, this, &CQuillonView::OnSpeechTimer);
}

CQuillonView::~CQuillonView() = default;

QString CQuillonView::QuickHelpText() {
    return QStringLiteral(
        "Краткая справка:\n"
        "Для начала новой игры из библиотеки нажмите CTRL+L и выберите игру с описанием. "
        "Чтобы открыть файл игры с диска, нажмите CTRL+N.\n"
        "Команду игре наберите в строке ввода и нажмите Enter.\n"
        "CTRL+S сохраняет игру, CTRL+O открывает сохранение.\n"
        "CTRL+H показывает всю историю игры, CTRL+запятая и CTRL+точка - предыдущий и следующий шаг "
        "истории.\n"
        "Начинающим игрокам поможет меню Справка.");
}

void CQuillonView::OnInitialUpdate() {
    output_->setPlainText(QuickHelpText());
    CScreenReader::Instance();
    ApplySettings(ReadViewSettings(SettingsFile()));
    timer_->start();
}

void CQuillonView::ApplySettings(const ViewSettings& settings) {
    autosay_ = settings.autosay;
    focusToOutput_ = settings.focusToOutput;
    // Partially sighted players need the size everywhere: the menus, every
    // dialog and the library follow it, in the system's own typeface.
    QFont everywhere = QApplication::font();
    everywhere.setPixelSize(settings.fontHeight);
    QApplication::setFont(everywhere);
    // Qt passes the change on to existing widgets only once its event loop
    // runs, and menus are windows of their own: tell every widget.
    QEvent change(QEvent::ApplicationFontChange);
    for (QWidget* widget : QApplication::allWidgets()) QApplication::sendEvent(widget, &change);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(settings.fontHeight);
    output_->setFont(font);
    input_->setFont(font);
    inputHeight_ = settings.fontHeight + 10;
    SetColours(output_, settings.outFontColour, settings.outBackColour);
    SetColours(input_, settings.inFontColour, settings.inBackColour);
    LayOut();
}

void CQuillonView::resizeEvent(QResizeEvent*) { LayOut(); }

void CQuillonView::LayOut() {
    const int h = inputHeight_;
    output_->setGeometry(0, 0, width(), qMax(0, height() - 2 * h));
    input_->setGeometry(0, height() - h, width(), h);
}

void CQuillonView::ShowGameText(const QString& text, bool record) {
    CGameHistory& history = CGameHistory::Instance();
    // Choice mode is only remembered: the input field stays in use.
    if (!history.ChoiceMode() && text.split(',').contains(QStringLiteral("Что вы будете делать дальше?"))) {
        history.SetChoiceMode();
    }
    if (history.Running() && record) history.SetOutput(text);
    output_->setPlainText(DisplayText(text));
    lastText_ = text;
    if (!(text.trimmed().isEmpty() && speechTimer_->isActive())) pendingSpeech_ = text;
    input_->clear();
    input_->setFocus();
    speechTimer_->start();
}

void CQuillonView::OnSpeechTimer() {
    if (autosay_) SpeakOrReport(DisplayText(std::exchange(pendingSpeech_, QString())));
    if (focusToOutput_) {
        output_->setFocus();
        CaretToStart(output_);
    }
}

void CQuillonView::SpeakOrReport(const QString& text) {
    if (CScreenReader::Instance().Speak(text)) {
        speechNoticeShown_ = false;
        return;
    }
    // Said once while speech stays unavailable, where a screen reader or a
    // sighted helper finds it; every new text tries speech again.
    if (speechNoticeShown_) return;
    speechNoticeShown_ = true;
    output_->appendPlainText(QStringLiteral("\n") + kSpeechUnavailable);
}

void CQuillonView::stopSpeech() { CScreenReader::Instance().Stop(); }

void CQuillonView::repeatLastText() {
    CScreenReader::Instance().Stop();
    SpeakOrReport(output_->toPlainText());
}

void CQuillonView::speakStatusLine() {
    CScreenReader::Instance().Stop();
    SpeakOrReport(statusLine_.isEmpty() ? kNoStatusLine : statusLine_);
}

void CQuillonView::OnTimer() {
    emit Ticked();
    if (!CGameHistory::Instance().Running()) return;
    HandOverWaitingLines();
    if (TakeTurnOutput()) {
        // Every piece of the formatter arrives as a line of its own; only the
        // newlines the game's text holds break lines on the screen.
        const std::string joined = host_output_text(turnOutput_);
        turnOutput_.clear();
        QString text = QString::fromStdString(host_text_utf8(joined));
        const AnswerKind answer = nextAnswer_;
        nextAnswer_ = AnswerKind::Shown;
        const bool saveAnswered = std::exchange(saveAnswerNext_, false);
        // The game is saved when the run-time wrote a saved game during the
        // turn, not when a file name was chosen: the write may still fail.
        // Lines typed meanwhile still go to the game and change it again.
        const std::uint32_t saves = host_games_saved();
        const bool saved = saves != savesSeen_;
        savesSeen_ = saves;
        if (saved && waitingLines_.empty()) CGameHistory::Instance().MarkSaved();
        const bool show = CheckConversation(text) || answer == AnswerKind::ShownAlways;
        if (answer == AnswerKind::AfterFarewell) {
            text = farewell_ + '\n' + text;
            farewell_.clear();
        }
        if (show && answer != AnswerKind::Silent) ShowGameText(text, true);
        if (saveAnswered) SaveAnswered(saved);
    }
    bool forSaving = false;
    int fileType = 0;
    if (host_file_request_pending(&forSaving, &fileType)) ServeFileRequest(forSaving, fileType);
    HostDialogRequest request;
    if (host_dialog_request_pending(&request)) ServeDialogRequest(request);

    if (host_channel.interpreter_running.load(std::memory_order_acquire) != 0) {
        gameRan_ = true;
    } else if (gameRan_ && !gameOverSaid_) {
        gameOverSaid_ = true;
        // Normally the Enter that closed the game has emptied the field; a
        // run that ended by itself keeps its last text in front.
        ShowGameText(output_->toPlainText().isEmpty() ? kGameOver : lastText_ + "\n\n" + kGameOver, false);
    }
    // The saved game's answer has gone to speech: the command may go on. It
    // runs after this tick, so that a dialog it opens does not nest in here.
    if (afterSaveReady_ && !speechTimer_->isActive()) {
        afterSaveReady_ = false;
        QMetaObject::invokeMethod(this, std::exchange(afterSave_, nullptr), Qt::QueuedConnection);
    }
}

void CQuillonView::SaveThen(std::function<void()> next) {
    afterSave_ = std::move(next);
    afterSaveReady_ = false;
    input_->setText(QStringLiteral("сохранить"));
    input_->setFocus();
    OnEnter(Entry::SaveFirst);
}

void CQuillonView::SaveAnswered(bool saved) {
    if (saved) {
        afterSaveReady_ = true;
        return;
    }
    afterSave_ = nullptr;
    QString text = lastText_;
    if (!text.isEmpty() && !text.endsWith('\n')) text += '\n';
    ShowGameText(text + kNotSaved, false);
}

bool CQuillonView::TakeTurnOutput() {
    // A turn longer than the channel's buffer comes in several hand-overs
    // in quick succession; they are gathered here so that the whole turn is
    // shown, spoken and kept. The wait for the next part is short and
    // bounded: a game that prints without end must not freeze the window.
    QElapsedTimer spent;
    spent.start();
    HostOutput taken;
    while (host_take_output(taken)) {
        turnOutput_ += taken.text;
        if (!taken.continues) {
            const QString status = QString::fromStdString(host_text_utf8(taken.status_line)).simplified();
            if (status != statusLine_) {
                statusLine_ = status;
                emit StatusLineChanged(statusLine_);
            }
            return true;
        }
        // A runaway game keeps only the latest part of its turn.
        if (turnOutput_.size() > kMaxTurnBytes) turnOutput_.erase(0, turnOutput_.size() - kMaxTurnBytes / 2);
        if (spent.elapsed() > kTimerPeriodMs) break;
        host_wait_for_front_end_work(10);
    }
    return false;
}

void CQuillonView::ServeFileRequest(bool forSaving, int fileType) {
    timer_->stop();
    ShellDialogs& dialogs = ShellDialogs::Get();
    QString path;
    if (fileType == HOST_FILE_TYPE_COMMANDS && !forSaving) {
        // A command script ("@"): any text file, from the program's folder.
        path = dialogs.OpenFile(this, QDir::currentPath(), kCommandFileFilter);
    } else {
        const QString folder = QDir::current().filePath(QStringLiteral("saves"));
        const QString filter = QStringLiteral("Tads save (*.sav)");
        path = forSaving ? dialogs.SaveFile(this, folder, filter, QStringLiteral("sav"))
                         : dialogs.OpenFile(this, folder, filter);
    }
    if (!path.isEmpty() && !FitsCodePage(path)) {
        dialogs.Inform(this, kPathNotUsable, QStringLiteral("Quillon"));
        path.clear();
    }
    if (!path.isEmpty()) {
        ShowGameText(QString(), true);
        host_answer_file(ToCodePage(path).constData());
    } else {
        host_answer_file(nullptr);
    }
    timer_->start();
}

void CQuillonView::ServeDialogRequest(const HostDialogRequest& request) {
    timer_->stop();
    host_answer_dialog(HostButton(ShellDialogs::Get().GameMessage(request)));
    timer_->start();
}

void CQuillonView::SendCommand(const QString& text) {
    input_->setText(text);
    input_->setFocus();
    OnEnter(Entry::Menu);
}

void CQuillonView::OnEnter(Entry entry) {
    CGameHistory& history = CGameHistory::Instance();
    if (!history.Running()) {
        ShellDialogs::Get().Inform(this, QStringLiteral("Никакая игра не выбрана. \nПожалуйста, начните новую игру"),
                                   QStringLiteral("Quillon"));
        return;
    }
    justEntered = true;
    const QString command = input_->text();
    history.AddStep(command);
    if (command.trimmed().toLower() == QStringLiteral("выход")) {
        emit ExitRequested();
        input_->clear();
        return;
    }
    // Once the game is over, nothing answers: the word saying so stays.
    if (!gameOverSaid_) output_->clear();
    if (entry != Entry::Typed) {
        // A menu's save or restore is meant for the game, never for a bot.
        HandLineToGame(ToCodePage(command), AnswerKind::ShownAlways, entry == Entry::SaveFirst);
    } else if (!HandleConversationLine(command)) {
        HandLineToGame(ToCodePage(command), AnswerKind::Shown);
    }
    input_->clear();
    history.ClearSaved();
}

void CQuillonView::HandLineToGame(const QByteArray& line, AnswerKind answer, bool saving) {
    waitingLines_.push_back({line, answer, saving});
    HandOverWaitingLines();
}

void CQuillonView::HandOverWaitingLines() {
    // Without an interpreter inside the run-time nobody will ever wait: the
    // line goes over at once and is simply not taken.
    while (!waitingLines_.empty()) {
        const bool running = host_channel.interpreter_running.load(std::memory_order_acquire) != 0;
        if (running && host_line_wanted() == HOST_WANT_NOTHING) return;
        host_hand_over_line(waitingLines_.front().line.constData());
        nextAnswer_ = waitingLines_.front().answer;
        saveAnswerNext_ = waitingLines_.front().saving && running;
        waitingLines_.pop_front();
        // One line per wait: the rest follow on later ticks.
        if (running) return;
    }
}

bool CQuillonView::CheckConversation(QString& text) {
#ifdef QUILLON_HAVE_CHAT_BRIDGE
    return bridge_.CheckConversationMarker(text);
#else
    return true;
#endif
}

bool CQuillonView::HandleConversationLine(const QString& command) {
#ifdef QUILLON_HAVE_CHAT_BRIDGE
    const ChatLineOutcome outcome = bridge_.HandleLine(command);
    if (!outcome.handled) return false;
    // The game answers a code silently while the conversation lasts. A code
    // that ends it brings the game's answer on one of the next ticks, which
    // would replace the bot's last words before they are spoken: they stay,
    // unspoken, until that answer joins them.
    AnswerKind answer = AnswerKind::Shown;
    if (outcome.toGame) {
        if (bridge_.IsActive()) {
            answer = AnswerKind::Silent;
        } else if (outcome.reply && host_channel.interpreter_running.load(std::memory_order_acquire) != 0) {
            answer = AnswerKind::AfterFarewell;
        }
        HandLineToGame(ToCodePage(*outcome.toGame), answer);
    }
    if (outcome.reply) ShowGameText(*outcome.reply, true);
    if (answer == AnswerKind::AfterFarewell) {
        farewell_ = *outcome.reply;
        speechTimer_->stop();
    }
    return true;
#else
    // No chatbot engine in this build: every line goes to the game.
    return false;
#endif
}

void CQuillonView::GameStarted() {
    // Lines typed for the old game are not the new game's.
    waitingLines_.clear();
    turnOutput_.clear();
    if (!statusLine_.isEmpty()) {
        statusLine_.clear();
        emit StatusLineChanged(statusLine_);
    }
    nextAnswer_ = AnswerKind::Shown;
    farewell_.clear();
    saveAnswerNext_ = afterSaveReady_ = false;
    afterSave_ = nullptr;
    // The channel's count of saves started again with this run.
    savesSeen_ = 0;
    gameRan_ = gameOverSaid_ = false;
    EndConversation();
}

void CQuillonView::EndConversation() {
#ifdef QUILLON_HAVE_CHAT_BRIDGE
    bridge_.EndConversation();
#endif
}

void CQuillonView::OnHistoryAll() {
    const CGameHistory& history = CGameHistory::Instance();
    if (!history.Running()) return;
    const QString text = history.HistoryText();
    if (!text.isEmpty()) ShowGameText(text, false);
}

void CQuillonView::OnHistoryBack() {
    CGameHistory& history = CGameHistory::Instance();
    if (!history.Running()) return;
    const QString text = history.PreviousStep();
    if (!text.isEmpty()) ShowGameText(text, false);
}

void CQuillonView::OnHistoryForward() {
    CGameHistory& history = CGameHistory::Instance();
    if (!history.Running()) return;
    const QString text = history.NextStep();
    if (!text.isEmpty()) ShowGameText(text, false);
}

void CQuillonView::OnRecordOn() {
    CGameHistory::Instance().SetRecording(true);
    ShowGameText(QStringLiteral("ИСТОРИЯ ПРОДОЛЖЕНА"), false);
}

void CQuillonView::OnRecordOff() {
    CGameHistory::Instance().SetRecording(false);
    ShowGameText(QStringLiteral("ИСТОРИЯ ОСТАНОВЛЕНА"), false);
}

void CQuillonView::OnNextPane() {
    if (output_->hasFocus()) {
        input_->setFocus();
    } else {
        output_->setFocus();
    }
}

void CQuillonView::OnEditCopy() {
    if (input_->hasFocus()) input_->copy();
    if (output_->hasFocus()) output_->copy();
}

void CQuillonView::OnEditPaste() {
    if (input_->hasFocus()) input_->paste();
}

void CQuillonView::OnEditCut() {
    if (input_->hasFocus()) input_->cut();
}

void CQuillonView::OnEditUndo() {
    if (input_->hasFocus()) input_->undo();
}

void CQuillonView::ShowHelpText(int number) {
    const QString text = LoadHelpText(number);
    ShowGameText(text.isEmpty() ? kHelpTextError : text, false);
}

void CQuillonView::ReloadSettings() { ApplySettings(ReadViewSettings(SettingsFile())); }

void CQuillonView::OnFind() {
    if (findDialog_) {
        findDialog_->raise();
        findDialog_->activateWindow();
        return;
    }
    findDialog_ = new CFindDialog(this);
    if (hasLastSearch_) findDialog_->SetFindText(lastSearch_);
    connect(findDialog_, &CFindDialog::FindNext, this, [this](const QString& text, bool matchCase) {
        if (Find(text, matchCase)) {
            findDialog_->close();
        } else {
            SayNotFound(findDialog_, text, matchCase);
        }
    });
    findDialog_->show();
}

void CQuillonView::OnFindNext() {
    if (hasLastSearch_ && !Find(lastSearch_, lastSearchMatchCase_)) {
        SayNotFound(this, lastSearch_, lastSearchMatchCase_);
    }
}

void CQuillonView::SayNotFound(QWidget* owner, const QString& text, bool matchCase) {
    // The beep alone is often silent on this system; a message box is read
    // by every screen reader, with or without our own speech.
    QApplication::beep();
    const bool anywhere = output_->toPlainText().contains(text, matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive);
    ShellDialogs::Get().Inform(owner,
                               anywhere ? QStringLiteral("Дальше текст «%1» не встречается.").arg(text)
                                        : QStringLiteral("Текст «%1» не найден.").arg(text),
                               QStringLiteral("Поиск"));
}

bool CQuillonView::Find(const QString& text, bool matchCase) {
    const QString content = output_->toPlainText();
    QTextCursor cursor = output_->textCursor();
    // From just after the start of the current match, or from the caret when
    // nothing is selected, so that F3 moves on to the next occurrence.
    const int from = cursor.hasSelection() ? cursor.selectionStart() + 1 : cursor.position();
    const qsizetype at = content.indexOf(text, from, matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive);
    if (at < 0) return false;
    lastSearch_ = text;
    lastSearchMatchCase_ = matchCase;
    hasLastSearch_ = true;
    output_->setFocus();
    cursor.setPosition(int(at));
    cursor.setPosition(int(at + text.size()), QTextCursor::KeepAnchor);
    output_->setTextCursor(cursor);
    return true;
}

bool CQuillonView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn && watched == output_) {
        // Focus arriving with the whole text selected: start reading at the top.
        const QTextCursor cursor = output_->textCursor();
        const int length = output_->document()->characterCount() - 1;
        if (length > 0 && cursor.selectionStart() == 0 && cursor.selectionEnd() == length) CaretToStart(output_);
        return false;
    }
    if (watched != output_ && watched != input_) return false;
    if (event->type() == QEvent::ShortcutOverride) {
        // Keys the fields handle below must reach them, even where the
        // window binds the same key (Enter, the edit keys).
        auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        const bool edit = modifiers == Qt::ControlModifier &&
                          (key->key() == Qt::Key_A || key->key() == Qt::Key_C || key->key() == Qt::Key_V ||
                           key->key() == Qt::Key_X || key->key() == Qt::Key_Z);
        if ((watched == input_ && enter && modifiers == Qt::NoModifier) || edit) {
            event->accept();
            return true;
        }
        return false;
    }
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;

    if (watched == input_ && modifiers == Qt::NoModifier &&
        (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
        OnEnter();
        return true;
    }
    if (modifiers == Qt::ControlModifier) {
        switch (key->key()) {
        case Qt::Key_A:
            watched == input_ ? input_->selectAll() : output_->selectAll();
            return true;
        case Qt::Key_C:
            watched == input_ ? input_->copy() : output_->copy();
            return true;
        case Qt::Key_V:
            if (watched == input_) input_->paste();
            return true;
        case Qt::Key_X:
            if (watched == input_) input_->cut();
            return true;
        case Qt::Key_Z:
            if (watched == input_) input_->undo();
            return true;
        default:
            return false;
        }
    }
    if (watched == output_ && !(modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        const QString typed = key->text();
        if (!typed.isEmpty() && typed[0].isPrint()) {
            input_->setFocus();
            input_->setText(input_->text() + typed);
            input_->setCursorPosition(int(input_->text().size()));
            return true;
        }
    }
    if (watched == input_ && modifiers == Qt::NoModifier && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
        CGameHistory& history = CGameHistory::Instance();
        if (justEntered) {
            justEntered = false;
        } else if (key->key() == Qt::Key_Up) {
            history.RecallUp();
        } else {
            history.RecallDown();
        }
        input_->setText(history.RecalledCommand());
        input_->setCursorPosition(0);
        return true;
    }
    return false;
}

CFindDialog* CQuillonView::FindDialog() const { return findDialog_.data(); }
