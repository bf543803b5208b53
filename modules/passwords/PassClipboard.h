#pragma once
// Copies of password entries' values: on the clipboard as secret data (the
// hint that keeps them out of clipboard histories) with the main window's
// clearing countdown, and the enabling rules of the copy and auto-type
// commands that the passwords window's actions ask.

#include <QString>
#include <QtGlobal>

class QAbstractButton;
class QWidget;
class TPassEntry;

// Field ids of password entries.
constexpr qint32 PassFieldUserName = 802;
constexpr qint32 PassFieldPassword = 803;
constexpr qint32 PassFieldURL = 805;

// Puts Text alone on the clipboard as a secret and starts the main window's
// clearing countdown; false without a clipboard.
bool CopySecretToClipboard(const QString& Text);

// Copies field idField (user name or password) of Entry; nothing without an
// entry. With a details-pane button as Sender the focus goes to its parent.
bool CopyPassEntryField(TPassEntry* Entry, qint32 idField, QWidget* Sender = nullptr);

// The double-click copy of an entries-list cell: the value as a secret with
// the countdown; with clearing off the main window's status shows the
// copied notice instead, and true tells the caller to start its 3-second
// CopiedTimer, whose end rewrites the module's status text.
constexpr int PassCopiedNoticeMs = 3000;
bool CopyPassCellText(const QString& Text);

// CopyUsername/CopyPassword: exactly one node selected, Entry the focused
// entry (nullptr for none or the quick-add row) and its field not empty.
bool PassCopyEnabled(int SelectedCount, TPassEntry* Entry, qint32 idField);
// AutoType's entry rule: as the copies, with user name and password not
// empty and a URL not blank (the URL is not typed).
bool PassAutoTypeAllowed(int SelectedCount, TPassEntry* Entry);
// The action's state: the entry rule, and auto-type available here.
bool PassAutoTypeEnabled(int SelectedCount, TPassEntry* Entry);
// AutoTypeExecute: the entry's user name and password into the window below
// MainWindow; false when nothing was typed.
bool AutoTypePassEntry(QWidget* MainWindow, TPassEntry* Entry);

// The mask button of the details pane: toggles [Passwords] ShowPassword and
// shows or masks every "PassEdit" of the field rows directly inside Fields
// (in a row itself or in its first child panel).
void PassMaskButtonClick(QWidget* Fields, QAbstractButton* MaskBtn);
// The mask button's picture: an eye that reveals while the passwords are
// masked, a crossed eye that conceals while they show.
void SetPassMaskPicture(QAbstractButton* MaskBtn, bool Shown);
