#pragma once
// The note restored note pages go into when theirs is gone: a note of one of
// the note trees (one tab per tree, at the bottom) or a new note named in the
// box. Run by SelectNote; the dialog belongs to that call. When the database
// has no note tree, one is offered and stored with the new note.

#include "ui/foundation/Forms.h"
#include "ui/foundation/NodeTreeModel.h"

#include <QHash>
#include <QModelIndex>
#include <QtGlobal>
#include <memory>

class QLabel;
class QTreeView;
class TDB;
class TEdit;
class TNoteIconList;
class TNoteList;
class TNoteTreeInfoList;
class TNoteView;
class TTreeInfo;
class TNoteTreeTabs;
class TVexaTabControl;

// Note rows: the title and the note's icon from the main window's NotesIL.
class TNoteRowsModel : public TNodeTreeModel {
public:
    using TNodeTreeModel::TNodeTreeModel;
    QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
};

// Adds the notes of tree idTree in the list's order, each under the row of
// its parent when that row is already there, else at the top level. Answers
// the rows by note id (parents are found there, not by a search per note).
QHash<qint64, QModelIndex> FillNoteRows(TNodeTreeModel& Model, const TNoteList& Notes, qint32 idTree);

class TSelNoteDialog : public TParentModalForm {
public:
    explicit TSelNoteDialog(TDB& DB, QWidget* Owner = nullptr);
    ~TSelNoteDialog() override;

    QLabel* Label1;
    QLabel* Label2;
    // The tab control of the trees and its wrapper.
    TVexaTabControl* TreesTC;
    std::unique_ptr<TNoteTreeTabs> FTreeTabs;
    QTreeView* NotesVT;
    TEdit* NameEd;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

    TDB* FDB;
    qint64 FidNote = 0;
    std::unique_ptr<TNoteView> FView;
    std::unique_ptr<TNoteTreeInfoList> FTrees;
    std::unique_ptr<TNoteIconList> FNoteIcons;
    // The tree offered on a database without one; stored with the new note.
    TTreeInfo* FOfferedTree = nullptr;

    void FormShow();
    // idTree 0: the active tab's tree, else the first.
    void LoadNotes(qint32 idTree);
    void TreesTCChange();
    void UpdateOK();
    // A typed name makes a new note in the active tab's tree and stores it
    // (with the offered tree, in one transaction); else the focused note.
    void OKBtnClick();
    void FormHide();

    // The tree of the active tab; null without tabs.
    TTreeInfo* ActiveTree() const;
    TNoteRowsModel& Model() const { return *FModel; }

private:
    std::unique_ptr<TNoteRowsModel> FModel;
    QHash<qint64, QModelIndex> FRows;
    bool FFilling = false;
};

// True on OK; NoteId 0 unless OK set it. A new note (and the tree offered
// for it) is stored.
bool SelectNote(TDB& DB, qint64& NoteId);
