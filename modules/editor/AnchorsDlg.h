#pragma once
// The anchors dialog: lists the anchors of the page being edited (from the
// document) and, unless limited to it, every other anchor of the database;
// adds, renames, deletes, goes to and copies links to anchors. Created for
// one showing; owns its anchor list and note trees while shown.

#include "ui/foundation/Forms.h"

#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TAnchor;
class TAnchorList;
class TNoteTreeInfoList;
class TRichEditFrame;
class TRichViewEdit;

class TAnchorsDialog : public TParentModalForm {
public:
    TAnchorsDialog(QWidget* Owner, TRichEditFrame* Frame, qint64 idTab);
    ~TAnchorsDialog() override;

    QLabel *Label1 = nullptr, *Label2 = nullptr;
    QLineEdit *NameEd = nullptr, *FindCB = nullptr;
    QTreeWidget* AnchorsVT = nullptr;
    QPushButton *AddBtn = nullptr, *RenameBtn = nullptr, *CopyLinkBtn = nullptr, *GoToBtn = nullptr,
                *DeleteBtn = nullptr, *CancelBtn = nullptr;
    QCheckBox* OnlyNoteCB = nullptr;
    QMenu* FieldsPM = nullptr;
    QAction* PathMI = nullptr;

    std::unique_ptr<TAnchorList> FAnchors;
    qint64 FidParent = 0;
    TRichEditFrame* FREF = nullptr;
    TRichViewEdit* FRVE = nullptr;
    int FSortBy = 0;
    int FPathWidth = 323;
    bool FWidthsChanged = false;
    std::unique_ptr<TNoteTreeInfoList> FNoteTrees;

    void FormShow();
    void FormHide();
    void FillAnchors();
    void UpdateButtons();
    void AddBtnClick();
    void RenameBtnClick();
    void CopyLinkBtnClick();
    void DeleteBtnClick();
    void GoToBtnClick();
    void PathMIClick();
    void SortByColumn(int Column);
    TAnchor* FocusedAnchor() const;


protected:
    void showEvent(QShowEvent* E) override;
    void hideEvent(QHideEvent* E) override;

private:
    void ApplySort();
    QString ProposedName() const;
    bool FShown = false;
};

// Opens the dialog for the frame's page; true when it closed with OK (after a go-to).
bool ShowAnchorsDialog(QWidget* Owner, TRichEditFrame* Frame, qint64 idTab);

// Renames the checkpoints named Old of a stored page to New inside its
// stored text and stores the page; false when the page or its text could
// not be read (the text is then left as it was).
bool RenameAnchorInStoredPage(qint64 idTab, const QString& Old, const QString& New);
