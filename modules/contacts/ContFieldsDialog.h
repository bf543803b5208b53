#pragma once
// TContFieldsDialog: the field chooser. It lists the enabled field
// definitions of a contact list in five sections (a group's or a to-do
// list's flat) and lets the user add, edit, delete and order them. It works
// on the caller's list in memory, which the caller stores; Cancel puts the
// list back as it was when the dialog opened.

#include "core/items/BaseField.h"
#include "ui/foundation/Forms.h"

#include <QSet>
#include <memory>

class QPushButton;
class QStandardItem;
class QStandardItemModel;
class QTreeView;
class TContactList;
class TToDoList;

class TContFieldsDialog : public TParentModalForm {
public:
    explicit TContFieldsDialog(QWidget* Owner = nullptr);
    ~TContFieldsDialog() override;

    // The node tag (a section: 100 + n; a field: 0) and a field node's id.
    static constexpr int NodeTagRole = Qt::UserRole + 1;
    static constexpr int FieldIDRole = Qt::UserRole + 2;

    TBaseFieldList* FFields = nullptr;

    // Translates and builds the tree (also run on show).
    void Prepare();
    // Rebuilds the tree and focuses the node of FocusID (0: the field of
    // the focused node).
    void FillTree(qint32 FocusID);
    void UpdateButtons();
    void AddBtnClick();
    void EditBtnClick();
    void DelBtnClick();
    void MoveField(int Delta);
    void OKBtnClick();
    void CancelBtnClick();

    // The focused node's field; 0 for a section or none.
    qint32 FocusedFieldID() const;
    // The section (1 to 5) of the focused node or of its parent; 0 none.
    int FocusedSection() const;
    // The node text of a definition in section Section (0: no sections).
    QString NodeText(const TBaseField& Field, int Section) const;

    QTreeView* FieldsVT = nullptr;
    QStandardItemModel* FModel = nullptr;
    QPushButton *AddBtn = nullptr, *EditBtn = nullptr, *DelBtn = nullptr, *UpBtn = nullptr, *DownBtn = nullptr;
    QPushButton *OKBtn = nullptr, *CancelBtn = nullptr;

protected:
    void showEvent(QShowEvent* Event) override;
    void reject() override;

private:
    // Whether the list shows sections (a contact list, not a group list).
    bool HasSections() const;
    // The enabled definition belongs to section n and is not listed yet.
    bool InSection(const TBaseField& Field, int Section) const;
    // The ids the tree would show: enabled, not the notes, an address
    // block by its head.
    bool Shown(const TBaseField& Field) const;
    QStandardItem* FieldNode(const TBaseField& Field, int Section) const;
    void SectionToggled(const QModelIndex& Index, bool Expanded);

    bool FPrepared = false;
    bool FFilling = false;
    bool FFinished = false;
    // Ids of nodes the user deleted; the definitions follow at OK.
    QSet<qint32> FDeleted;
    TBaseFieldListState FOpened;
};

// Shows the dialog modally to Owner for Fields; true when closed with OK.
bool ExecuteContFieldsDialog(QWidget* Owner, TBaseFieldList& Fields);

// Whether any live item of the list's kind (contacts or groups that are no
// collected addresses, or to-dos) holds a value in a field, read from the
// main connection. The items are loaded on the first question and every
// further field is tested on them. A field that the stored definitions do
// not hold enabled is unused; an address block counts all its parts.
class TFieldUsage {
public:
    explicit TFieldUsage(TBaseFieldList& Fields);
    ~TFieldUsage();
    bool IsFieldUnused(qint32 idField);
    // How many times the items were loaded (for checks of the rule above).
    int Loads() const { return FLoads; }

private:
    void Load();

    TBaseFieldList& FFields;
    std::unique_ptr<TContactList> FContacts;
    std::unique_ptr<TToDoList> FToDos;
    bool FLoaded = false;
    int FLoads = 0;
};

// One field tested on its own.
bool IsFieldUnused(TBaseFieldList& Fields, qint32 idField);
