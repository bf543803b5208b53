#pragma once
// The note tree restored notes go into when theirs is gone: an existing tree
// or a new one named in the box. Run by SelectNoteTree; the dialog belongs to
// that call. TSelTreeInfoDialog is the shape it shares with the to-do list
// picker: a list of containers of one kind, a name box, OK and Cancel.

#include "ui/foundation/Forms.h"

#include <QtGlobal>
#include <memory>

class QLabel;
class QListWidget;
class TDB;
class TEdit;
class TTreeInfoList;

class TSelTreeInfoDialog : public TParentModalForm {
public:
    ~TSelTreeInfoDialog() override;

    QLabel* Label1;
    QLabel* Label2;
    QListWidget* ContainersLB;
    TEdit* NameEd;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

    TDB* FDB;
    qint32 FidChosen = 0;
    std::unique_ptr<TTreeInfoList> FList;

    // Loads the containers, lists their names in order, chooses the first.
    void FormShow();
    void UpdateOK();
    // A typed name makes and stores a new container; else the chosen one.
    void OKBtnClick();
    void FormHide();

protected:
    TSelTreeInfoDialog(TDB& DB, std::unique_ptr<TTreeInfoList> List, const char* ListName, int Caption,
                       int Explanation, QWidget* Owner);
};

class TSelTreeDialog : public TSelTreeInfoDialog {
public:
    explicit TSelTreeDialog(TDB& DB, QWidget* Owner = nullptr);
    QListWidget* TreesLB() const { return ContainersLB; }
    qint32 FidTree() const { return FidChosen; }
};

// True on OK; TreeId 0 unless OK set it. A new tree is stored.
bool SelectNoteTree(TDB& DB, qint32& TreeId);
