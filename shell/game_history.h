// The record of a game run's turns: what the player typed and what the game
// answered, plus the step and recall positions the history commands move, and
// the running/saved flags that game start-up and the main window consult.
// One object for the whole process; it needs no window, so tests drive it
// directly.
#pragma once

#include <QString>

#include <vector>

class CGameHistory {
public:
    struct Step {
        QString command;
        QString output;
    };

    static CGameHistory& Instance();

    // A game run starts: one empty step receives the opening text.
    void NewGame();
    void AddStep(const QString& command);
    void SetOutput(const QString& text);

    QString HistoryText() const;
    QString PreviousStep();
    QString NextStep();

    void RecallUp();
    void RecallDown();
    QString RecalledCommand() const;

    void SetRecording(bool on) { recording_ = on; }
    void MarkSaved() { saved_ = true; }
    void ClearSaved() { saved_ = false; }
    void ConfirmExit() { exitConfirmed_ = true; }
    void SetChoiceMode() { choiceMode_ = true; }

    bool Running() const { return running_; }
    bool Saved() const { return saved_; }
    bool ExitConfirmed() const { return exitConfirmed_; }
    bool Recording() const { return recording_; }
    bool ChoiceMode() const { return choiceMode_; }
    const std::vector<Step>& Steps() const { return steps_; }
    int StepIndex() const { return stepIndex_; }
    int RecallIndex() const { return recallIndex_; }

private:
    QString StepText() const;

    bool exitConfirmed_ = false;
    bool saved_ = true;
    bool running_ = false;
    std::vector<Step> steps_;
    int stepIndex_ = -1;
    int recallIndex_ = -1;
    bool choiceMode_ = false;
    bool recording_ = true;
};
