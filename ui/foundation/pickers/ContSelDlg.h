#pragma once
// The contact range of a print or export: contacts (all, those of the
// selected groups, the selected ones) and groups (all, the selected ones),
// each choice with its count, and the columns of each. Run by
// SelectContactRange; the dialog belongs to that call.
//
// Hooks and the unit that fills each:
//   SetContactsSelectionHook: ui/shell/MainForm.cpp

#include "ui/foundation/Forms.h"

#include <QString>
#include <QtGlobal>
#include <functional>

class QCheckBox;
class QRadioButton;
class QWidget;
class TDB;
class TFieldList;

// The five flags of the choice: at most one of the contact flags and one of
// the group flags.
enum : quint8 {
    crAllContacts = 1,
    crGroupContacts = 2,
    crSelectedContacts = 4,
    crAllGroups = 8,
    crSelectedGroups = 16,
};

class TContSelectDialog : public TParentModalForm {
public:
    explicit TContSelectDialog(QWidget* Owner = nullptr);

    QCheckBox* ContactsCB;
    QRadioButton* ContactsRB;
    QCheckBox* GroupsCB;
    QRadioButton* GroupsRB;
    QWidget* ContPan;
    QRadioButton* ContAllRB;
    QRadioButton* ContGroupRB;
    QRadioButton* ContSelRB;
    QWidget* GroupsPan;
    QRadioButton* GroupAllRB;
    QRadioButton* GroupSelRB;
    QPushButton* ContFieldsBtn;
    QPushButton* GrFieldsBtn;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

    TFieldList* FContFields = nullptr;
    TFieldList* FGrFields = nullptr;
    bool FShowInclNames = false;

    // Exclusive: radio buttons (contacts or groups) instead of check boxes.
    void SetExclusive(bool Exclusive);
    // Appends "  (n)" to each choice's caption from DB and the contacts
    // module's selection (comma ids; "0" is none).
    void ShowCounts(TDB* DB, const QString& Selection);
    // Panels, field buttons and OK follow the choice.
    void CBClick();
    // The flags of the current choice; 0 when nothing is taken.
    quint8 Choice() const;

private:
    bool ContactsTaken() const;
    bool GroupsTaken() const;
    bool FExclusive = false;
};

// The contacts of the groups among IDs (a contact in two of them counts
// twice), the ids bound as parameters in pieces the engine takes.
int CountGroupContacts(TDB& DB, const QString& GroupIDs);

// The contacts module's selection (comma ids); set by the main window.
void SetContactsSelectionHook(std::function<QString()> Hook);

// Choice is always written (0 when nothing is taken); true on OK.
bool SelectContactRange(quint8& Choice, TFieldList* ContFields, TFieldList* GrFields, bool Exclusive,
                        bool ShowInclNames);
