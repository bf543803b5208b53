/*
 * Backs the picker's table with rows that name a group, contact or collected item by its index
 * plus one of its fields, and turns names and addresses into entry text and back. Reload loads and
 * sorts the three views and marks the cached cards stale; the next Fill or GroupMembers call
 * rebuilds them. Fill then picks rows from the cards, while data and RowAddress read the live
 * items through RowItem. Rows, cards and member lists all refer to positions in the sorted lists,
 * so a Reload has to be followed by a Fill.
 */
#include "ui/foundation/pickers/SelContEmailRows.h"

#include "core/items/Contact.h"
#include "core/items/ContactField.h"
#include "core/items/ContactGroup.h"
#include "core/items/ModuleViews.h"
#include "core/items/Participant.h"
#include "core/items/View.h"
#include "core/utils/EmailAddress.h"
#include "core/utils/LangText.h"
#include "core/utils/MailHeaders.h"

#include <QFont>
#include <algorithm>
#include <map>

TSelContEmailModel::TSelContEmailModel(TDB& DB, QObject* Parent)
    : QAbstractTableModel(Parent), FGrView(std::make_unique<TGroupView>(DB)),
      FContView(std::make_unique<TContactView>(DB, false, false)),
      FCollAdrView(std::make_unique<TContactView>(DB, true, false)) {}

TSelContEmailModel::~TSelContEmailModel() = default;

TContactList& TSelContEmailModel::Groups() const {
    return FGrView->Groups();
}
TContactList& TSelContEmailModel::Contacts() const {
    return FContView->Contacts();
}
TContactList& TSelContEmailModel::Collected() const {
    return FCollAdrView->Contacts();
}

// Each list is loaded in full before it is sorted, since positions are only final after the sort.
// FRows is left alone, so its old indexes stay in place until Fill runs.
void TSelContEmailModel::Reload() {
    FGrView->Load(0);
    Groups().LoadAll();
    FGrView->Sort();
    for (TContactView* view : {FContView.get(), FCollAdrView.get()}) {
        view->Load(0);
        view->SetSortField(1);
        view->Contacts().LoadAll();
        view->Sort();
    }
    FValuesStale = true;
}

// Builds one card per item at the item's own index, with Upper and Plain both indexed by enabled
// field. Caching the upper-case text and the address test spares Fill from repeating them for each
// search.
void TSelContEmailModel::MakeCards(TContactList& List, std::vector<TCard>& Cards) {
    const qsizetype enabled = List.Fields().EnabledCount();
    Cards.clear();
    Cards.resize(size_t(List.Count()));
    for (qsizetype i = 0; i < List.Count(); ++i) {
        TContact* c = List.Get(i);
        TCard& card = Cards[size_t(i)];
        card.Upper.reserve(enabled);
        card.Plain.resize(size_t(enabled));
        for (qsizetype f = 0; f < enabled; ++f) {
            const QString value = c->GetField(f);
            card.Plain[size_t(f)] = !value.isEmpty() && IsPlainEmail(value);
            card.Upper.append(value.toUpper());
        }
    }
}

void TSelContEmailModel::MakeValues() {
    MakeCards(Contacts(), FContCards);
    MakeCards(Collected(), FCollCards);
    // Maps an item's id to its position, because groups store members as ids while rows and cards
    // work with positions.
    FContactAt.clear();
    FContactAt.reserve(Contacts().Count());
    for (qsizetype i = 0; i < Contacts().Count(); ++i)
        FContactAt.insert(Contacts().Get(i)->idItem(), i);
    FValuesStale = false;
}

bool TSelContEmailModel::ContactMatches(const TCard& Card, qsizetype Field, const QString& Search) {
    if (Card.Upper[Field].contains(Search)) return true;
    for (qsizetype f = 0; f < Card.Upper.size(); ++f)
        if (!Card.Plain[size_t(f)] && Card.Upper[f].contains(Search)) return true;
    return false;
}

// Returns positions valid for both Contacts() and FContCards, in the order the group stores them.
// An item that is no TContactGroup gives an empty list, and an id that doesn't parse as a number
// is skipped.
std::vector<qsizetype> TSelContEmailModel::GroupMembers(TContact& Group) {
    if (FValuesStale) MakeValues();
    std::vector<qsizetype> members;
    auto* group = dynamic_cast<TContactGroup*>(&Group);
    if (!group) return members;
    for (const QString& id : group->GetContacts()) {
        bool ok = false;
        const qint64 value = id.toLongLong(&ok);
        if (!ok) continue;
        const auto at = FContactAt.constFind(value);
        // Members that are not live contacts (deleted, not loaded) are left out.
        if (at != FContactAt.constEnd()) members.push_back(*at);
    }
    return members;
}

// Lists a field as soon as one member has a plain address in it. The result is overwritten by each
// call, so Fill uses it before moving on to the next group.
void TSelContEmailModel::FillGroupEmailFields(TContact& Group) {
    std::vector<bool> seen(size_t(Contacts().Fields().EnabledCount()), false);
    for (const qsizetype m : GroupMembers(Group)) {
        const TCard& card = FContCards[size_t(m)];
        for (size_t f = 0; f < card.Plain.size(); ++f)
            if (card.Plain[f]) seen[f] = true;
    }
    FGroupEmailFields.clear();
    for (size_t f = 0; f < seen.size(); ++f)
        if (seen[f]) FGroupEmailFields.emplace_back(Contacts().Fields().Get(qsizetype(f))->GetName(), qsizetype(f));
}

// Search is compared with upper-cased text and must arrive in upper case; when empty it filters
// nothing. A non-null Group narrows the groups to that one and the contacts to its members, but
// has no effect on collected rows.
void TSelContEmailModel::Fill(TSelContBook Book, TContact* Group, const QString& Search) {
    if (FValuesStale) MakeValues();
    beginResetModel();
    FRows.clear();
    const bool search = !Search.isEmpty();
    if (Book != TSelContBook::Collected) {
        for (qsizetype g = 0; g < Groups().Count(); ++g) {
            TContact* group = Groups().Get(g);
            if (Group && group != Group) continue;
            if (search && !group->FullName().toUpper().contains(Search)) continue;
            // A group gets one row per address field: members with addresses in fields 2 and 5
            // give two rows, and a group without any plain address gives none.
            FillGroupEmailFields(*group);
            for (const auto& field : FGroupEmailFields)
                FRows.push_back({TSelContRowKind::Group, g, field.second});
        }
        // The set makes the membership test quick and absorbs repeated ids; the rows follow the
        // contacts' sort order, not the group's.
        QSet<qsizetype> members;
        if (Group) {
            const std::vector<qsizetype> list = GroupMembers(*Group);
            members = QSet<qsizetype>(list.begin(), list.end());
        }
        for (qsizetype c = 0; c < qsizetype(FContCards.size()); ++c) {
            if (Group && !members.contains(c)) continue;
            const TCard& card = FContCards[size_t(c)];
            for (qsizetype f = 0; f < card.Upper.size(); ++f) {
                if (!card.Plain[size_t(f)]) continue;
                if (search && !ContactMatches(card, f, Search)) continue;
                FRows.push_back({TSelContRowKind::Contact, c, f});
            }
        }
    }
    if (Book == TSelContBook::All || Book == TSelContBook::Collected) {
        // A negative index turns the duplicate check below off. The check compares the cached
        // upper-case texts first and reads the fields only if those agree, so addresses that
        // differ in case alone keep separate rows.
        const qsizetype first = Collected().Fields().IndexOfField(1, true);
        for (qsizetype c = 0; c < qsizetype(FCollCards.size()); ++c) {
            const TCard& card = FCollCards[size_t(c)];
            for (qsizetype f = 0; f < card.Upper.size(); ++f) {
                if (!card.Plain[size_t(f)]) continue;
                // The same address in another field adds nothing.
                if (first >= 0 && f != first && card.Upper[f] == card.Upper[first] &&
                    Collected().Get(c)->GetField(f) == Collected().Get(c)->GetField(first))
                    continue;
                if (search && !ContactMatches(card, f, Search)) continue;
                FRows.push_back({TSelContRowKind::Collected, c, f});
            }
        }
    }
    endResetModel();
}

// The bounds checks cover rows whose list has shrunk since the last Fill; callers must handle the
// null.
TContact* TSelContEmailModel::RowItem(const TSelContRow& Row) const {
    switch (Row.Kind) {
    case TSelContRowKind::Group: return Row.Item < Groups().Count() ? Groups().Get(Row.Item) : nullptr;
    case TSelContRowKind::Collected: return Row.Item < Collected().Count() ? Collected().Get(Row.Item) : nullptr;
    case TSelContRowKind::Contact: break;
    }
    return Row.Item < Contacts().Count() ? Contacts().Get(Row.Item) : nullptr;
}

// A group row stands for many addresses, so it yields an empty string; its members come from
// GroupMembers.
QString TSelContEmailModel::RowAddress(const TSelContRow& Row) const {
    if (Row.Kind == TSelContRowKind::Group) return QString();
    TContact* item = RowItem(Row);
    return item ? item->GetField(Row.Field).trimmed() : QString();
}

int TSelContEmailModel::rowCount(const QModelIndex& Parent) const {
    return Parent.isValid() ? 0 : int(FRows.size());
}

int TSelContEmailModel::columnCount(const QModelIndex& Parent) const {
    return Parent.isValid() ? 0 : 2;
}

QVariant TSelContEmailModel::data(const QModelIndex& Index, int Role) const {
    if (!Index.isValid() || Index.row() >= int(FRows.size())) return {};
    const TSelContRow& row = FRows[size_t(Index.row())];
    if (Role == Qt::DisplayRole) {
        TContact* item = RowItem(row);
        if (!item) return QString();
        if (Index.column() == 0) return item->FullName();
        // For a group, the second column shows the name of the address field instead of an
        // address.
        if (row.Kind == TSelContRowKind::Group)
            return row.Field < Contacts().Fields().Count() ? Contacts().Fields().Get(row.Field)->GetName() : QString();
        return item->GetField(row.Field).trimmed();
    }
    if (Role == Qt::FontRole && row.Kind == TSelContRowKind::Group) {
        QFont font;
        font.setBold(true);
        return font;
    }
    return {};
}

QVariant TSelContEmailModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
    if (Orientation != Qt::Horizontal || Role != Qt::DisplayRole) return {};
    return GetLangStr(Section == 0 ? 405 : 255);
}

QString SelContAddressEntry(const QString& Name, const QString& Address) {
    const QString name = FormatMailboxPhrase(Name);
    if (name.isEmpty()) return Address;
    return name + QStringLiteral(" <") + Address + QLatin1Char('>');
}

namespace {

// The items of an address text at the commas that separate them: not
// inside a quoted string, a comment or angle brackets.
QStringList SelContTopLevelItems(const QString& Text) {
    QStringList items;
    QString current;
    bool quoted = false;
    // Comments can nest, so this is a depth; the other two states are plain flags.
    int comment = 0;
    bool angle = false;
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar c = Text[i];
        if (quoted) {
            current += c;
            // A backslash takes the next character with it, so an escaped quote doesn't end the
            // string.
            if (c == u'\\' && i + 1 < Text.size()) current += Text[++i];
            else if (c == u'"') quoted = false;
            continue;
        }
        if (comment > 0) {
            current += c;
            if (c == u'\\' && i + 1 < Text.size()) current += Text[++i];
            else if (c == u'(') ++comment;
            else if (c == u')') --comment;
            continue;
        }
        if (c == u',' && !angle) {
            items.append(current);
            current.clear();
            continue;
        }
        if (c == u'"') quoted = true;
        else if (c == u'(') comment = 1;
        else if (c == u'<') angle = true;
        else if (c == u'>') angle = false;
        current += c;
    }
    items.append(current);
    return items;
}

} // namespace

// Rewrites each item in the form SelContAddressEntry gives, so equal addresses come out alike
// however they were quoted.
QStringList SelContSplitAddresses(const QString& Text) {
    QStringList entries;
    if (Text.trimmed().isEmpty()) return entries;
    for (const QString& raw : SelContTopLevelItems(Text)) {
        const QString item = raw.trimmed();
        if (item.isEmpty()) break;
        const TEMailAddressList parsed = ParseEMailAddressList(item);
        bool added = false;
        for (const TEMailAddressItem& address : parsed) {
            if (address.Address.isEmpty()) continue;
            entries.append(SelContAddressEntry(address.Name, address.Address));
            added = true;
        }
        // Text in which the parser finds no address is kept as typed rather than lost.
        if (!added) entries.append(item);
    }
    return entries;
}
