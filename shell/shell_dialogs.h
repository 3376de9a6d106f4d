// The modal questions and file dialogs the shell shows. Everything that
// blocks on the player goes through this one interface, so tests answer with
// a script instead of clicking, and the message texts stay in the callers.
#pragma once

#include <QString>

class QWidget;
struct HostDialogRequest;

class ShellDialogs {
public:
    enum Answer { Ok, Cancel, Yes, No };
    enum Buttons { OkOnly, YesNo, YesNoCancel };

    virtual ~ShellDialogs() = default;

    // `defaultAnswer` is the button Enter presses: No for questions whose Yes
    // loses something, so that Enter pressed by habit loses nothing.
    virtual Answer Ask(QWidget* parent, const QString& text, const QString& caption, Buttons buttons,
                       Answer defaultAnswer = Yes) = 0;
    void Inform(QWidget* parent, const QString& text, const QString& caption) {
        Ask(parent, text, caption, OkOnly, Ok);
    }
    // Full path of the chosen file, empty when cancelled. `filter` is in the
    // "Description (*.ext)" form.
    virtual QString OpenFile(QWidget* parent, const QString& folder, const QString& filter) = 0;
    virtual QString SaveFile(QWidget* parent, const QString& folder, const QString& filter,
                             const QString& defaultSuffix) = 0;
    // The game library: true when it ended through one of its two buttons,
    // having filled the two texts (the file may be empty: nothing to start).
    virtual bool ChooseGame(QWidget* parent, QString* gameFile, QString* gameName) = 0;
    // A message box the game asked for (standard button set 1 to 4); returns
    // the host's button code.
    virtual int GameMessage(const HostDialogRequest& request) = 0;

    // The process-wide instance; tests install their own.
    static ShellDialogs& Get();
    static void Install(ShellDialogs* dialogs);
};

// After a modal dialog: activates the window it belonged to (the main
// window when it had none) and gives the focus back to its input field, or
// else to the window's last focus.
void ReturnToWindow(QWidget* parent);

// The real dialogs, on Qt widgets.
class WidgetDialogs : public ShellDialogs {
public:
    Answer Ask(QWidget* parent, const QString& text, const QString& caption, Buttons buttons,
               Answer defaultAnswer = Yes) override;
    QString OpenFile(QWidget* parent, const QString& folder, const QString& filter) override;
    QString SaveFile(QWidget* parent, const QString& folder, const QString& filter,
                     const QString& defaultSuffix) override;
    bool ChooseGame(QWidget* parent, QString* gameFile, QString* gameName) override;
    int GameMessage(const HostDialogRequest& request) override;
};
