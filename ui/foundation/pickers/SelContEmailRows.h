#pragma once
// The rows of the contact e-mail picker: group, contact and collected-address
// rows over three loaded views, each row keeping its kind, its item's
// position in its list and its field position as members of their own, so
// that lists of any size fit. The model owns the rows and the views; the
// upper-cased field values are made once per reload, so a search keystroke
// only runs the tests and resets the model once.

#include <QAbstractTableModel>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <utility>
#include <vector>

class TContact;
class TContactList;
class TContactView;
class TDB;
class TGroupView;

enum class TSelContRowKind : quint8 { Contact, Group, Collected };

struct TSelContRow {
    TSelContRowKind Kind = TSelContRowKind::Contact;
    qsizetype Item = 0;  // position in the kind's list
    qsizetype Field = 0; // position among the list's enabled fields
};

// Which part of the address book is listed.
enum class TSelContBook { All, ContactsAndGroups, Collected, Group };

class TSelContEmailModel : public QAbstractTableModel {
public:
    explicit TSelContEmailModel(TDB& DB, QObject* Parent = nullptr);
    ~TSelContEmailModel() override;

    TGroupView& GrView() const { return *FGrView; }
    TContactView& ContView() const { return *FContView; }
    TContactView& CollAdrView() const { return *FCollAdrView; }
    TContactList& Groups() const;
    TContactList& Contacts() const;
    TContactList& Collected() const;

    // Loads the groups and both contact lists with their view settings and
    // sorts them.
    void Reload();
    // The lists were changed in memory: the kept values are made again at
    // the next fill.
    void ValuesChanged() { FValuesStale = true; }
    // The rows for the book (Group: that group of the group list) and the
    // search text (upper case; empty = no search); the model resets once.
    void Fill(TSelContBook Book, TContact* Group, const QString& Search);

    const std::vector<TSelContRow>& Rows() const { return FRows; }
    const TSelContRow& Row(int Index) const { return FRows.at(size_t(Index)); }
    TContact* RowItem(const TSelContRow& Row) const;
    // The row's own address (a group row: none).
    QString RowAddress(const TSelContRow& Row) const;
    // The group's e-mail fields of the last group computed: each field's
    // name with its position, in ascending position.
    const std::vector<std::pair<QString, qsizetype>>& GroupEmailFields() const { return FGroupEmailFields; }
    void FillGroupEmailFields(TContact& Group);
    // The group's live members in the contact list (positions), in the
    // group's member order.
    std::vector<qsizetype> GroupMembers(TContact& Group);

    int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& Index, int Role) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;

private:
    // One contact's values as the search tests them.
    struct TCard {
        QStringList Upper;
        std::vector<bool> Plain;
    };
    void MakeValues();
    static void MakeCards(TContactList& List, std::vector<TCard>& Cards);
    static bool ContactMatches(const TCard& Card, qsizetype Field, const QString& Search);

    std::unique_ptr<TGroupView> FGrView;
    std::unique_ptr<TContactView> FContView;
    std::unique_ptr<TContactView> FCollAdrView;
    std::vector<TSelContRow> FRows;
    std::vector<TCard> FContCards;
    std::vector<TCard> FCollCards;
    QHash<qint64, qsizetype> FContactAt;
    std::vector<std::pair<QString, qsizetype>> FGroupEmailFields;
    bool FValuesStale = true;
};

// The picker's incoming text as list entries: items split at commas outside
// quotes, comments and angle brackets, read up to the first empty item; each
// item is read as an address (a name that is no plain phrase comes back
// quoted), an item without an address is kept as typed.
QStringList SelContSplitAddresses(const QString& Text);
// One list entry: the name as a phrase followed by the address in angle
// brackets, or the bare address without a name.
QString SelContAddressEntry(const QString& Name, const QString& Address);
