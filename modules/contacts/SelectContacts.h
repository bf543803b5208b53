#pragma once
// The contact picker: all contacts on the left, narrowed by a group choice
// and a find text, the chosen ones on the right, in the order chosen. The
// chosen ids live in one list that only the choosing commands rewrite, so
// a refill of the lists never loses a choice. From its context menu the
// user also edits, adds and deletes contacts.

#include "ui/foundation/Forms.h"

#include <QAbstractListModel>
#include <QColor>
#include <QStringList>
#include <memory>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QAction;
class TContact;
class TContactView;
class TDB;
class TGroupView;

// One entry of a picker list: a contact or a collected address by subject.
struct TSelContEntry {
    qint64 ID = 0;
    QString Text;
    // Mail mode: one of its values is a plain e-mail address.
    bool HasEmail = true;
};

// The entries of one picker list; the list owns copies, never the items.
class TSelContListModel : public QAbstractListModel {
public:
    static constexpr int IDRole = Qt::UserRole + 1;
    static constexpr int HasEmailRole = Qt::UserRole + 2;

    using QAbstractListModel::QAbstractListModel;
    const std::vector<TSelContEntry>& Entries() const { return FEntries; }
    void SetEntries(std::vector<TSelContEntry> Entries);
    void Append(const TSelContEntry& Entry);
    void RemoveRows(std::vector<int> Rows);
    // The row of ID, searched from the end; -1 when absent.
    int RowOfID(qint64 ID) const;

    int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& Index, int Role) const override;

private:
    std::vector<TSelContEntry> FEntries;
};

class TSelContDialog : public TParentModalForm {
public:
    TSelContDialog(QWidget* Owner, TDB& DB, bool WithCollected, bool ForMail = false);
    ~TSelContDialog() override;

    // The chosen ids as given (numbers only, each once); fills the lists.
    void SetChosen(const QStringList& IDs);
    // The chosen ids in the right list's order.
    const QStringList& Chosen() const { return FSelContacts; }

    // Loads the contacts of the group choice and lists those that match
    // the find text on the left, the chosen ones on the right.
    void FillLists();
    // "->" and a double click on the left list: the selected entries join
    // the chosen ones, each once.
    void AddBtnClick();
    // "<-" and a double click on the right list.
    void RemoveBtnClick();
    void OKBtnClick();
    // The context menu of a list, its commands.
    void ListPMPopup(QListView* List);
    void EditMIClick();
    void AddMIClick();
    void DeleteMIClick();
    // The right list's row of ID, searched from the end; -1 when absent.
    int IndexOfChosen(qint64 ID) const;

    // One enabled field's display text, upper-cased, contains FindText
    // (upper-cased already).
    static bool ContainsFindText(TContact& Contact, const QString& FindText);
    // One enabled field value is a plain e-mail address.
    static bool HasEmailField(TContact& Contact);
    // Mail mode: the text colour of an entry; red without an address.
    static QColor EntryTextColor(bool HasEmail, bool Selected);

    QLabel *GroupLab = nullptr, *FindLab = nullptr, *AllLab = nullptr, *SelLab = nullptr;
    QComboBox* GroupCB = nullptr;
    QLineEdit* FindEd = nullptr;
    QListView* AllContactsLB = nullptr;
    QListView* SelContactsLB = nullptr;
    TSelContListModel* FAllModel = nullptr;
    TSelContListModel* FSelModel = nullptr;
    QPushButton *AddBtn = nullptr, *RemoveBtn = nullptr;
    QPushButton *OKBtn = nullptr, *CancelBtn = nullptr;
    QMenu* ListPM = nullptr;
    QAction *EditMI = nullptr, *AddMI = nullptr, *DeleteMI = nullptr;
    // The list the context menu was opened on.
    QListView* FPopupList = nullptr;

    // The group choice's entry data: all contacts, the collected
    // addresses; else the group's id.
    static constexpr qint64 AllContactsEntry = 0;
    static constexpr qint64 CollectedEntry = -1;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void FillGroups();
    // The chosen ids from the right list.
    void RebuildChosen();
    TSelContEntry EntryOf(TContact& Contact) const;
    void ListMouseMove(QListView* List, const QPoint& Pos);

    TDB& FDB;
    bool FWithCollected;
    bool FForMail;
    std::unique_ptr<TGroupView> FGroupView;
    std::unique_ptr<TContactView> FContView;
    std::unique_ptr<TContactView> FSelContView;
    std::unique_ptr<TContactView> FCollAdrView;
    QStringList FSelContacts;
    qint64 FHintID = 0;
    QString FHintText;
};

// Lets the user choose contacts in a modal picker with Caption; IDs (a
// comma list) comes in chosen and, on OK, holds the chosen ids in their
// order. WithCollected offers the collected addresses as a further group;
// ForMail draws the entries without an e-mail address in red. True on OK.
bool SelectContacts(TDB& DB, const QString& Caption, QString& IDs, bool WithCollected, bool ForMail);
