#pragma once
// The contact e-mail picker: contacts, groups (all members at once) and
// collected addresses into To, Cc and Bcc lists, or into one list of
// participants. Addresses come in and go back as comma texts in which names
// that are no plain phrases are quoted strings. User-interface thread only.

#include "ui/foundation/Forms.h"

#include <QString>

class QAction;
class QComboBox;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QSplitter;
class QTreeView;
class TContact;
class TDB;
class TEdit;
class TSelContEmailModel;

class TSelContEmailDialog : public TParentModalForm {
public:
    TSelContEmailDialog(QWidget* Owner, TDB& DB, bool ForPartic);
    ~TSelContEmailDialog() override;

    TSelContEmailModel& Model() const { return *FModel; }
    bool ForPartic() const { return FForPartic; }

    // The three fixed entries of the address book and the groups between.
    void FillAddressBooks();
    void FillContacts(bool Reload);
    // Adds the selected rows to the list of the Tag (2 Cc, 3 Bcc, else To).
    void SelBtnClick(int Tag);
    void UnselBtnClick(int Tag);
    void AddAddress(QListWidget* List, const QString& Name, const QString& Address);
    // Whether the contact panel may take NewWidth; when it may, the form's
    // minimum width follows.
    bool Splitter1CanResize(int NewWidth);
    void AddMIClick();
    void EditMIClick();
    void DeleteMIClick();
    void SelectAllMIClick();
    // Updates the pop-up menu's entries for the current rows.
    void ContactPMPopup();
    QListWidget* ListOfTag(int Tag) const;
    // The list's entries joined with ", ".
    static QString ListText(const QListWidget* List);
    // Entries of an incoming text, in order, up to the first empty item.
    static void AddIncoming(QListWidget* List, const QString& Text);
    // Restores the window rectangle and the contact panel's width.
    void LoadBounds();
    void StoreBounds() const;

    QLabel* Label6;
    QComboBox* AddrBookCB;
    QLabel* Label1;
    TEdit* FindEd;
    QLabel* Label5;
    QTreeView* ContactsVT;
    QLabel* Label2;
    QListWidget* ToLB;
    QListWidget* CcLB;
    QListWidget* BccLB;
    QPushButton* SelToBtn;
    QPushButton* SelCcBtn;
    QPushButton* SelBccBtn;
    QPushButton* UnselToBtn;
    QPushButton* UnselCcBtn;
    QPushButton* UnselBccBtn;
    QMenu* ContactPM;
    QAction* AddMI;
    QAction* EditMI;
    QAction* DeleteMI;
    QAction* SelectAllMI;
    QSplitter* Splitter1;
    QWidget* ContactPanel;
    QWidget* ListsPanel;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    TContact* FocusedItem(bool* Collected = nullptr) const;

    TDB* FDB;
    TSelContEmailModel* FModel;
    int FLastAddrBook = 0;
    bool FForPartic;
};

// On OK the three texts are replaced by the lists' entries (participants
// mode: only ToList; Cc and Bcc come back unchanged); true on OK. Without a
// program database nothing is shown and false comes back.
bool SelectContactEmails(QWidget* Owner, QString& ToList, QString& CcList, QString& BccList, bool ForPartic);
