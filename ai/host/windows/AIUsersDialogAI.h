#pragma once
// The users dialog's hook on the AI user's row: the AI user's rights and
// password belong to the AI assistant settings window, so its row is shown
// disabled with a hint, Edit opens those settings, Delete runs the AI
// user's removal, and OK leaves the row unwritten. The users dialog works
// on a list of checkable rows, each row's user id in Qt::UserRole; its
// Delete button is the anchor of the hint. Owned by the dialog.

#include "ai/host/AISettingsFlows.h"

#include <QObject>
#include <QPointer>

class QLabel;
class QListWidget;
class QWidget;

class TAIUsersDialogAI : public QObject {
public:
    // The hook, or none when the AI user cannot be read (the dialog then
    // does not open).
    static TAIUsersDialogAI* Open(QObject* Dialog);
    TAIUsersDialogAI(QObject* Owner, qint32 IdUser);

    void Attach(QListWidget* List, QWidget* Anchor);
    void Selected();
    // True when the press was handled here.
    bool Edit();
    bool Delete();
    bool Skips(qint32 IdUser) const;

    bool IsAIRow(int Index) const;
    int AIRowIndex() const;
    void ShowHint(bool Show);
    bool StillAIUser();
    void DropAIRow();

    qint32 FIdUser;
    QPointer<QListWidget> FList;
    QPointer<QLabel> FHint;
    int FListHeight = 0;
};

class TAIUsersDialogSteps : public IAIUsersDlgSteps {
public:
    explicit TAIUsersDialogSteps(TAIUsersDialogAI& AI) : FAI(AI) {}
    void OpenSettings() override;
    bool Confirm(const QString& Question) override;
    TAISettingsRun Remove() override;
    TAIUsersDlgAIState ReadAIUser() override;
    void DropRow() override;
    void ShowError(const QString& Text) override;
    void Log(const QString& Line) override;

private:
    TAIUsersDialogAI& FAI;
};
