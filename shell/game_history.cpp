/*
 * Keeps one process-wide list of turns, each a command paired with the output it got. NewGame
 * clears the list and adds step 0 for the opening text. AddStep appends a turn and moves both the
 * step position and the recall position to it, and SetOutput fills the turn at the step position.
 * The step position is moved by PreviousStep and NextStep, and the recall position by RecallUp and
 * RecallDown. While recording is off, AddStep and SetOutput change nothing, so a NewGame then
 * leaves the list empty and both positions at -1.
 */
#include "game_history.h"

CGameHistory& CGameHistory::Instance() {
    // A function-local static is built on first use, and its construction is thread-safe.
    static CGameHistory history;
    return history;
}

void CGameHistory::NewGame() {
    running_ = true;
    steps_.clear();
    // Both positions are reset before AddStep, so they stay at -1 if recording is off.
    stepIndex_ = recallIndex_ = -1;
    AddStep(QString());
}

void CGameHistory::AddStep(const QString& command) {
    if (!recording_) return;
    steps_.push_back({command, QString()});
    stepIndex_ = recallIndex_ = int(steps_.size()) - 1;
}

void CGameHistory::SetOutput(const QString& text) {
    // Replaces the turn's output rather than adding to it.
    if (!recording_ || stepIndex_ < 0 || stepIndex_ >= int(steps_.size())) return;
    steps_[std::size_t(stepIndex_)].output = text;
}

QString CGameHistory::HistoryText() const {
    if (steps_.empty()) return {};
    QString text = QStringLiteral("История\r\n");
    for (const Step& step : steps_) {
        text += "> " + step.command + "\r\n" + step.output;
        // Game text ends its own lines; a chatbot's reply does not, and the
        // next command must not run into it.
        if (!step.output.isEmpty() && !step.output.endsWith('\n') && !step.output.endsWith('\r')) text += "\r\n";
    }
    return text;
}

QString CGameHistory::StepText() const {
    const Step& step = steps_[std::size_t(stepIndex_)];
    // With stepIndex_ 1 of three steps, the header reads step 2 of 3.
    return QStringLiteral("Шаг: %1 из %2\r\n").arg(stepIndex_ + 1).arg(steps_.size()) + "> " +
           step.command + "\r\n" + step.output;
}

QString CGameHistory::PreviousStep() {
    // At step 0, or with no steps, this returns an empty text and the position stays put.
    if (stepIndex_ <= 0) return {};
    --stepIndex_;
    return StepText();
}

QString CGameHistory::NextStep() {
    // At the last step nothing moves and an empty text comes back.
    if (stepIndex_ < 0 || stepIndex_ >= int(steps_.size()) - 1) return {};
    ++stepIndex_;
    return StepText();
}

void CGameHistory::RecallUp() {
    // Step 0 holds the opening text and no command, so recall stops at 1.
    if (recallIndex_ >= 2) --recallIndex_;
}

void CGameHistory::RecallDown() {
    if (recallIndex_ >= 0 && recallIndex_ < int(steps_.size()) - 1) ++recallIndex_;
}

QString CGameHistory::RecalledCommand() const {
    if (steps_.empty() || recallIndex_ < 0) return {};
    return steps_[std::size_t(recallIndex_)].command;
}
