#pragma once
// The flat, labelled view of one contact that the AI tools answer with:
// the configurable fields taken in the list's order and put in their place
// by field id and kind, the display name made from the name parts, the
// match of a search query against it and the cut of a card to the size an
// answer can carry.

#include <QString>
#include <QStringMatcher>
#include <QStringList>
#include <string>
#include <vector>

class TContact;
class TContactList;

// The field kinds of the item model (type numbers 1 to 8); any other is text.
enum TAIContactFieldKind {
    afkText,
    afkDate,
    afkComboBox,
    afkYesNo,
    afkCheckBox,
    afkPhone,
    afkInternet,
    afkAddress,
    afkCheckList
};

// One non-empty field value on its way into a card.
struct TAIContactField {
    qint32 IdField = 0;
    // The head field of its address block, else 0.
    qint32 IdParent = 0;
    TAIContactFieldKind Kind = afkText;
    QString FieldName;
    QString AddressName;
    QString Value;
    bool IsEMail = false;
};

struct TAIContactPair {
    QString Label;
    QString Value;
    qint32 SourceId = 0;
};

struct TAIContactAddress {
    qint32 HeadId = 0;
    QString Label;
    qint32 LabelSourceId = 0;
    QString Street, City, State, PostalCode, Country;
    std::vector<TAIContactPair> Extra;

    bool IsEmpty() const;
};

struct TAIContactCard {
    QString DisplayName, FirstName, MiddleName, LastName, MaidenName, Nickname, Organization, JobTitle, Department,
        OfficeLocation;
    std::vector<TAIContactPair> EMails, Phones, Messengers, Websites;
    std::vector<TAIContactAddress> Addresses;
    std::vector<TAIContactPair> Dates, CustomFields;
    QStringList Tags;
    QString AccountName;
    QStringList GroupPaths;
    std::vector<qint64> GroupIds;
    QString Notes;
    bool Truncated = false;
};

// The code points one card may carry in all its texts.
inline constexpr qsizetype AIContactCardBudget = 49936;

// One field of the card's order with what every contact shares of it,
// read once per list.
struct TAIContactFieldSlot {
    qsizetype Index = 0;
    TAIContactFieldKind Kind = afkText;
    qint32 IdField = 0;
    qint32 IdParent = 0;
    QString FieldName;
    QString AddressName;
    // Yes/no fields: the first entry of the value list, trimmed, and
    // whether the list has the two entries the field needs.
    QString YesValue;
    bool YesNoUsable = false;
};

TAIContactFieldKind AIContactFieldKind(int FieldType);
// The enabled built-in fields in list order, then the enabled custom
// fields by lower-cased name, then by id.
std::vector<TAIContactFieldSlot> FieldOrder(const TContactList& List);
TAIContactCard BuildContactCard(TContact& Contact, const std::vector<TAIContactFieldSlot>& Order);
// An empty collapsed query matches every card.
bool ContactMatches(const QString& Query, const TAIContactCard& Card);
// A stored field value (tagged text) as plain text, as TagTextToPlain gives
// it; the values the item model writes (text and links) are read without
// the tag parser.
QString AIContactPlainValue(QStringView Stored);

// A quick look at a loaded contact's stored values: false only when its
// card surely does not match the query, so only the contacts let through
// need their cards built and matched. The texts it looks at hold every text
// the card's match looks at (fields whose shown text it cannot tell let the
// contact through).
class TAIContactQuickMatch {
public:
    // Query: collapsed, not empty.
    TAIContactQuickMatch(const QString& Query, const std::vector<TAIContactFieldSlot>& Order);
    bool MayMatch(const TContact& Contact);

private:
    struct TSlotInfo {
        bool Shown = false;
        TAIContactFieldKind Kind = afkText;
        qint32 IdField = 0;
    };
    void BeginText();
    void AddPart(QStringView Text);
    void AddText(QStringView Text);
    // A stored value's plain text as one text.
    void AddStored(QStringView Stored);

    QString FQuery;
    QStringMatcher FMatcher;
    bool FDigitQuery = false;
    QString FCheckBoxText;
    QStringList FYesValues;
    std::vector<TSlotInfo> FSlots;
    std::u16string FHay;
    bool FPending = false;
    bool FAny = false;
    bool FNonAscii = false;
};

// Spends Budget code points on the texts in card order; whatever is cut
// marks the card truncated.
void TrimContactCard(TAIContactCard& Card, qsizetype Budget = AIContactCardBudget);
