#pragma once
// The contact picker: every contact by its display name with a check box,
// narrowed to a group or to the collected addresses by the group choice.
// Ticks survive a change of group; OK answers every ticked identifier.

#include "ui/foundation/Forms.h"

#include <QStringList>
#include <memory>

class QComboBox;
class QListWidget;
class QListWidgetItem;
class TContactList;
class TDB;

class TSelContDialog : public TParentModalForm {
public:
    TSelContDialog(QWidget* Owner, TDB& DB, bool WithCollected);
    ~TSelContDialog() override;

    // The ticked identifiers, in the order they were given, then ticked.
    void SetChosen(const QStringList& IDs);
    // The ticked identifiers whose contact or collected address still
    // exists; a deleted contact's identifier drops out.
    QStringList Chosen() const;
    // Lists the contacts of the group choice, each ticked when chosen.
    void FillLists();

    QComboBox* GroupCB = nullptr;
    QListWidget* ContactsLB = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

    // The group choice's entry data: all contacts, the collected addresses;
    // else the group's identifier.
    static constexpr qint64 AllContactsEntry = 0;
    static constexpr qint64 CollectedEntry = -1;

private:
    void FillGroups(bool WithCollected);
    void ItemChanged(QListWidgetItem* Item);

    TDB& FDB;
    std::unique_ptr<TContactList> FGroups;
    std::unique_ptr<TContactList> FAllContacts;
    std::unique_ptr<TContactList> FCollected;
    std::unique_ptr<TContactList> FShown;
    QStringList FSelContacts;
    bool FFilling = false;
};

// Lets the user tick contacts in a modal picker with Caption; IDs (a comma
// list) comes in ticked and, on OK, holds every ticked contact. WithCollected
// offers the collected addresses as a further group. True on OK.
bool SelectContacts(TDB& DB, const QString& Caption, QString& IDs, bool WithCollected, bool ForMail);
