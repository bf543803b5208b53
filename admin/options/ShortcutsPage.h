#pragma once
// The shortcuts page of the options dialog: the program's commands by group
// with their shortcuts, the key capture of the list, the conflict rule and
// the page's buttons. The handler object is a child of the page; every
// change stays in the list's row data until OK stores it.

#include "core/utils/FileUtils.h"

#include <QObject>
#include <QString>

class QKeyEvent;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TOptionsDialog;
class TOptionsPage;
class TShortCutHotKey;

// Row data of ShortCutsVT: Qt::UserRole holds the table index in the high
// 16 bits and, for a command, its shortcut word in the low 16 bits;
// ShortCutGroupRole is true on a group row.
inline constexpr int ShortCutGroupRole = Qt::UserRole + 1;

class TShortCutsPage : public QObject {
public:
    TShortCutsPage(TOptionsDialog& Dialog, TOptionsPage& Page);

    QTreeWidget* ShortCutsVT;
    TShortCutHotKey* ShortCutHK;
    QPushButton* ShortCutNoneBtn;
    QPushButton* ShortCutResetBtn;
    QPushButton* ShortCutDisableBtn;

    // The text of a row: a command's caption, ":  " and its shortcut; a
    // group's caption alone.
    QString ShortCutsVTGetText(const QTreeWidgetItem* Node) const;
    void ShortCutsVTFocusChanged();
    // Whether a key pressed in the list is taken as (part of) a shortcut.
    bool CapturesKey(const QKeyEvent* Event) const;
    // True when the key was taken as (part of) a shortcut.
    bool ShortCutsVTKeyDown(const QKeyEvent* Event);
    void ShortCutsVTKeyUp(const QKeyEvent* Event);
    void ShortCutHKChange();
    // Gives the box's value to the focused command after the conflicts
    // are settled; a value of modifiers alone is never given.
    void ApplyShortcut();
    void ShortCutNoneBtnClick();
    void ShortCutResetBtnClick();
    void ShortCutDisableBtnClick();

    // The focused command row, or none.
    QTreeWidgetItem* FocusedCommand() const;
    static bool IsCommandRow(const QTreeWidgetItem* Node);
    static TShortCut RowShortCut(const QTreeWidgetItem* Node);
    // The row's new shortcut word, its text repainted.
    void SetRowShortCut(QTreeWidgetItem* Node, TShortCut ShortCut);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void Fill();
    void UpdateRowTexts();
    // The module bits of the row's group; 0 for a row outside any group.
    int GroupModuleBits(const QTreeWidgetItem* Node) const;
    QString RowName(const QTreeWidgetItem* Node) const;
    void SetBoxFromRow(const QTreeWidgetItem* Node);
    bool AskTakeOver(TShortCut ShortCut, const QString& OtherName, const QString& FocusedName);

    TOptionsDialog& FDialog;
};

// Builds the page's controls and handlers.
void BuildShortCutsPage(TOptionsDialog& Dialog, TOptionsPage& Page);
// The handlers of the dialog's shortcuts page; none before BuildPages.
TShortCutsPage* ShortCutsPageOf(const TOptionsDialog& Dialog);
