/*
 * Turns a contact's configurable fields into a flat card, tests cards against a search query and
 * cuts them to a size budget. The field order is worked out once per list and handed both to the
 * card builder and to the quick matcher. The quick matcher scans a contact's packed values without
 * building a card, and may let through too many contacts, so the full match on the card has the
 * last word. Both matches lower-case and collapse their texts in the same way and put a separator
 * before each one. Trimming comes after matching, since text that was cut away can no longer be
 * found.
 */
#include "ai/server/tools/AIContactCard.h"

#include "ai/server/AIToolText.h"
#include "core/items/Contact.h"
#include "core/items/ContactField.h"
#include "core/items/ContactNames.h"
#include "core/items/ItemHelpers.h"
#include "core/utils/EmailAddress.h"
#include "core/utils/LangText.h"
#include "core/utils/TagsList.h"

#include <algorithm>

namespace {

// Built-in fields with a member of their own on the card.
enum : qint32 {
    cfFirstName = 1,
    cfLastName = 2,
    cfMiddleName = 16,
    cfMaidenName = 17,
    cfNickname = 19,
    cfOrganization = 21,
    cfJobTitle = 22,
    cfDepartment = 37,
    cfOfficeLocation = 43,
    cfDisplayName = 77,
    cfNotes = 99,
};

bool IsEMailFieldId(qint32 Id) { return Id == 5 || Id == 18 || Id == 25 || Id == 49; }

bool IsMessengerFieldId(qint32 Id) {
    switch (Id) {
    case 11: case 12: case 13: case 33: case 34: case 35: case 36: case 61: case 62: case 63: return true;
    default: return false;
    }
}

// A null result tells PlaceField that the field has no member of its own and must be sorted by its
// kind.
QString* NamedMember(TAIContactCard& Card, qint32 Id) {
    switch (Id) {
    case cfFirstName: return &Card.FirstName;
    case cfMiddleName: return &Card.MiddleName;
    case cfLastName: return &Card.LastName;
    case cfMaidenName: return &Card.MaidenName;
    case cfNickname: return &Card.Nickname;
    case cfOrganization: return &Card.Organization;
    case cfJobTitle: return &Card.JobTitle;
    case cfDepartment: return &Card.Department;
    case cfOfficeLocation: return &Card.OfficeLocation;
    case cfDisplayName: return &Card.DisplayName;
    case cfNotes: return &Card.Notes;
    default: return nullptr;
    }
}

// The field's value as the card shows it; false when it shows nothing.
bool FieldValue(TContact& Contact, const TAIContactFieldSlot& Slot, TAIContactField& Out) {
    // Without two entries in the value list there is no way to tell which value means yes, so the
    // field is left out.
    if (Slot.Kind == afkYesNo && !Slot.YesNoUsable) return false;
    QString Value = Contact.GetField(Slot.Index).trimmed();
    if (Value.isEmpty()) return false;
    // Only the yes answer is shown: with the list "Yes", "No" a stored "No" gives no field at all.
    if (Slot.Kind == afkYesNo && Value != Slot.YesValue) return false;
    if (Slot.Kind == afkDate) {
        const TDateTime Date = StrToContactDate(Value);
        if (Date.IsEmpty()) return false;
        int Y = 0, M = 0, D = 0;
        Date.DecodeDate(Y, M, D);
        // The year 1900 is shown as a date without a year: 12 May 1900 becomes "--05-12", while 12
        // May 1985 becomes "1985-05-12".
        Value = Y == 1900 ? QString::asprintf("--%.2d-%.2d", M, D) : QString::asprintf("%.4d-%.2d-%.2d", Y, M, D);
    }
    Out.Kind = Slot.Kind;
    Out.IdField = Slot.IdField;
    Out.IdParent = Slot.IdParent;
    Out.FieldName = Slot.FieldName;
    Out.AddressName = Slot.AddressName;
    Out.Value = Value;
    // Custom internet fields have no fixed meaning by id, so the value itself decides whether it
    // is an e-mail address. Built-in ones are told apart by id in PlaceField.
    Out.IsEMail = Out.Kind == afkInternet && Out.IdField > 9999 && IsEmail(Value);
    return true;
}

void PlaceField(TAIContactCard& Card, const TAIContactField& F) {
    // The id goes before the kind, so a field with a named member never lands in one of the lists
    // as well.
    if (QString* Member = NamedMember(Card, F.IdField)) {
        *Member = F.Value;
        return;
    }
    const TAIContactPair Pair{F.FieldName, F.Value, F.IdField};
    switch (F.Kind) {
    case afkDate: Card.Dates.push_back(Pair); return;
    case afkPhone: Card.Phones.push_back(Pair); return;
    case afkInternet:
        if (IsEMailFieldId(F.IdField) || F.IsEMail)
            Card.EMails.push_back(Pair);
        else if (IsMessengerFieldId(F.IdField))
            Card.Messengers.push_back(Pair);
        else
            Card.Websites.push_back(Pair);
        return;
    case afkAddress: {
        // Fields of one address share the parent id, which gathers them in one block even when
        // other fields stand between them in the order.
        auto It = std::find_if(Card.Addresses.begin(), Card.Addresses.end(),
                               [&](const TAIContactAddress& A) { return A.HeadId == F.IdParent; });
        if (It == Card.Addresses.end()) {
            TAIContactAddress A;
            A.HeadId = F.IdParent;
            // The label comes from the first field of the block that has a value; later fields do
            // not change it.
            A.Label = F.AddressName.trimmed();
            A.LabelSourceId = F.IdParent;
            Card.Addresses.push_back(A);
            // Adding to the vector may move its elements, so the iterator is taken anew.
            It = Card.Addresses.end() - 1;
        }
        // The distance from the head id picks the part. With head 200, field 200 is the street,
        // 201 the city and 204 the country; 205 goes to Extra with its own label.
        switch (F.IdField - F.IdParent) {
        case 0: It->Street = F.Value; break;
        case 1: It->City = F.Value; break;
        case 2: It->State = F.Value; break;
        case 3: It->PostalCode = F.Value; break;
        case 4: It->Country = F.Value; break;
        default: It->Extra.push_back(Pair); break;
        }
        return;
    }
    default: Card.CustomFields.push_back(Pair); return;
    }
}

// Takes the first that is not empty: the stored display name, the joined name parts, the
// organization, the subject. "Ann" and "Lee" without a middle name give "Ann Lee". It needs the
// name members filled, so it runs after all fields are placed.
void ComposeDisplayName(TAIContactCard& Card, const TContact& Contact) {
    if (!Card.DisplayName.isEmpty()) return;
    QStringList Parts;
    for (const QString* P : {&Card.FirstName, &Card.MiddleName, &Card.LastName})
        if (!P->isEmpty()) Parts << *P;
    QString Name = Parts.join(u' ');
    // CJK names have their own part order and separator, so this replaces the blank-joined name.
    if (IsCJKNameParts(Card.FirstName, Card.MiddleName, Card.LastName))
        Name = CJKNameJoin(Card.FirstName, Card.MiddleName, Card.LastName,
                           CJKNameSeparator(Card.FirstName, Card.MiddleName, Card.LastName));
    if (Name.isEmpty()) Name = Card.Organization;
    if (Name.isEmpty()) Name = Contact.Subject().trimmed();
    Card.DisplayName = Name;
}

// The searched texts of a card, each collapsed, in one lower-cased text:
// the separator is a space character, which a collapsed query never holds
// other than the blank, so no match runs across two texts.
class TCardHaystack {
public:
    TCardHaystack() { FText.reserve(256); }
    void Add(const QString& Text) {
        if (Text.isEmpty()) return;
        FText += QChar(1);
        // Text that is collapsed already is appended whole, which spares the walk through its
        // characters.
        if (IsCollapsed(Text)) {
            FText += Text;
            return;
        }
        bool Pending = false;
        bool Any = false;
        for (const QChar Ch : Text) {
            if (AIIsSpace(Ch)) {
                // A blank is only remembered here and written before the next visible character.
                // Leading and trailing blanks therefore vanish and runs shrink to one: "  a   b "
                // becomes "a b".
                Pending = Any;
                continue;
            }
            if (Pending) FText += u' ';
            Pending = false;
            Any = true;
            FText += Ch;
        }
    }
    void Add(const std::vector<TAIContactPair>& Pairs) {
        // Only values are searched; a query for a field's label finds nothing.
        for (const TAIContactPair& P : Pairs) Add(P.Value);
    }
    // Query collapsed and lower-cased already.
    bool Contains(const QString& Query) const { return Query.isEmpty() || FText.toLower().contains(Query); }

private:
    // No space but single blanks between other characters: as collapsed.
    static bool IsCollapsed(const QString& Text) {
        const qsizetype N = Text.size();
        for (qsizetype I = 0; I < N; ++I) {
            const QChar Ch = Text[I];
            if (!AIIsSpace(Ch)) continue;
            // A blank fails as collapsed if it is not a plain space, stands at either end or is
            // followed by another blank.
            if (Ch != u' ' || I == 0 || I == N - 1 || Text[I + 1] == u' ' || AIIsSpace(Text[I + 1])) return false;
        }
        return true;
    }

    QString FText;
};

// Spends the card's code points text by text.
class TBudget {
public:
    explicit TBudget(qsizetype Left) : FLeft(Left) {}
    // With 10 code points left, a text of 6 stays whole and leaves 4; the next text of 7 is then
    // cut to 4 and leaves 0. From there on each non-empty text is cut with nothing left.
    void Spend(QString& Text) {
        if (Text.isEmpty()) return;
        const qsizetype N = AICodePointCount(Text);
        if (N <= FLeft) {
            FLeft -= N;
            return;
        }
        bool Dummy = false;
        Text = AICutToCodePoints(Text, FLeft, Dummy);
        FLeft = 0;
        FCut = true;
    }
    void Spend(std::vector<TAIContactPair>& Pairs) {
        for (TAIContactPair& P : Pairs) {
            // Labels are paid for as well, and before their value, so a value may be cut away
            // while its label stays. TrimContactCard drops such pairs afterwards.
            Spend(P.Label);
            Spend(P.Value);
        }
    }
    bool Cut() const { return FCut; }

private:
    qsizetype FLeft;
    bool FCut = false;
};

// The texts of a stored value that holds nothing but text and links as the
// item model writes them ('<a href="...">' and "</a>"), given part by
// part; false (nothing given) for any other tag, an entity or a stray
// bracket.
template <class TPart> bool ContactLinkOnlyText(QStringView Stored, TPart&& Part) {
    const qsizetype N = Stored.size();
    // First the check, so that nothing is given for a value that fails it.
    for (qsizetype I = 0; I < N; ++I) {
        const QChar Ch = Stored[I];
        // This sees only characters outside tags, since the loop jumps over each accepted tag. An
        // ampersand inside a link address is therefore allowed, while one in the text may start an
        // entity and needs the real parser.
        if (Ch == u'&' || Ch == u'>') return false;
        if (Ch != u'<') continue;
        const qsizetype End = Stored.indexOf(u'>', I + 1);
        if (End < 0) return false;
        const QStringView Tag = Stored.mid(I + 1, End - I - 1);
        const bool Close = Tag == u"/a";
        // The opening quote alone would satisfy both the start and the end test, so exactly two
        // quotes are required. Further attributes fail on this count too, if they are quoted.
        const bool Open = Tag.size() >= 8 && Tag.startsWith(u"a href=\"") && Tag.endsWith(u'"') &&
                          Tag.count(u'"') == 2 && !Tag.contains(u'<');
        if (!Open && !Close) return false;
        I = End;
    }
    qsizetype From = 0;
    // Every "<" is known to have its ">" by now, so the search for it cannot fail. '<a
    // href="x">Home</a> now' gives the parts "Home" and " now".
    while (From < N) {
        const qsizetype Lt = Stored.indexOf(u'<', From);
        if (Lt < 0) {
            Part(Stored.mid(From));
            break;
        }
        if (Lt > From) Part(Stored.mid(From, Lt - From));
        From = Stored.indexOf(u'>', Lt) + 1;
    }
    return true;
}

// Used to rule out CJK names and case folding beyond A to Z.
bool ContactAsciiOnly(QStringView Text) {
    for (const QChar Ch : Text)
        if (Ch.unicode() >= 0x80) return false;
    return true;
}

void DropEmptyPairs(std::vector<TAIContactPair>& Pairs) {
    Pairs.erase(std::remove_if(Pairs.begin(), Pairs.end(), [](const TAIContactPair& P) { return P.Value.isEmpty(); }),
                Pairs.end());
}

} // namespace

bool TAIContactAddress::IsEmpty() const {
    // The label is not looked at: an address that has nothing but a label counts as empty.
    return Street.isEmpty() && City.isEmpty() && State.isEmpty() && PostalCode.isEmpty() && Country.isEmpty() &&
           Extra.empty();
}

TAIContactFieldKind AIContactFieldKind(int FieldType) {
    // Type numbers 1 to 8 equal the enum's values, so the enum's order must not change. 0 or 9,
    // for example, become text.
    return FieldType >= 1 && FieldType <= 8 ? TAIContactFieldKind(FieldType) : afkText;
}

std::vector<TAIContactFieldSlot> FieldOrder(const TContactList& List) {
    const TContactFieldList& Fields = List.Fields();
    // The loop below reads the fields from the front, so the enabled count must not exceed the
    // fields there are.
    const qsizetype Enabled = std::min<qsizetype>(Fields.EnabledCount(), Fields.Count());
    std::vector<qsizetype> Order, Custom;
    for (qsizetype I = 0; I < Enabled; ++I)
        (Fields.Get(I)->idField() < 10000 ? Order : Custom).push_back(I);
    std::vector<std::pair<QString, qsizetype>> Keyed;
    Keyed.reserve(Custom.size());
    for (const qsizetype I : Custom) Keyed.emplace_back(Fields.Get(I)->GetName().toLower(), I);
    // Custom fields "Zeta" (10001) and "alpha" (10002) come out as alpha, Zeta. Equal names are
    // settled by id, because std::sort does not keep the order of equal elements.
    std::sort(Keyed.begin(), Keyed.end(), [&](const auto& A, const auto& B) {
        if (const int C = A.first.compare(B.first); C != 0) return C < 0;
        return Fields.Get(A.second)->idField() < Fields.Get(B.second)->idField();
    });
    for (const auto& K : Keyed) Order.push_back(K.second);
    std::vector<TAIContactFieldSlot> Slots;
    Slots.reserve(Order.size());
    for (const qsizetype I : Order) {
        const TContactField* F = Fields.Get(I);
        TAIContactFieldSlot S;
        // The index refers to the list's fields, not to the sorted order; GetField and the packed
        // values are addressed by it. Slots must be rebuilt when the list's fields change.
        S.Index = I;
        S.Kind = AIContactFieldKind(int(F->GetFieldType()));
        S.IdField = F->idField();
        S.IdParent = F->GetidParent();
        S.FieldName = F->GetName();
        if (S.Kind == afkAddress) S.AddressName = F->GetAddressName();
        S.YesNoUsable = F->Values().size() >= 2;
        if (S.YesNoUsable) S.YesValue = F->Values().first().trimmed();
        Slots.push_back(S);
    }
    return Slots;
}

TAIContactCard BuildContactCard(TContact& Contact, const std::vector<TAIContactFieldSlot>& Order) {
    TAIContactCard Card;
    for (const TAIContactFieldSlot& Slot : Order) {
        TAIContactField F;
        if (FieldValue(Contact, Slot, F)) PlaceField(Card, F);
    }
    for (const QString& Tag : Contact.TagsRaw().split(u',', Qt::SkipEmptyParts))
        if (const QString T = Tag.trimmed(); !T.isEmpty()) Card.Tags << T;
    // Comes last because it falls back on the name parts and the organization placed by the loop
    // above.
    ComposeDisplayName(Card, Contact);
    return Card;
}

bool ContactMatches(const QString& Query, const TAIContactCard& Card) {
    TCardHaystack H;
    for (const QString* T : {&Card.DisplayName, &Card.FirstName, &Card.MiddleName, &Card.LastName, &Card.MaidenName,
                             &Card.Nickname, &Card.Organization, &Card.JobTitle, &Card.Department,
                             &Card.OfficeLocation, &Card.Notes})
        H.Add(*T);
    // Both orders of the name are added, so "lee ann" finds Ann Lee as well as "ann lee" does.
    if (!Card.FirstName.isEmpty() && !Card.LastName.isEmpty()) {
        H.Add(Card.FirstName + u' ' + Card.LastName);
        H.Add(Card.LastName + u' ' + Card.FirstName);
    }
    for (const auto* Pairs : {&Card.EMails, &Card.Phones, &Card.Messengers, &Card.Websites, &Card.Dates,
                              &Card.CustomFields})
        H.Add(*Pairs);
    for (const TAIContactAddress& A : Card.Addresses) {
        for (const QString* T : {&A.Street, &A.City, &A.State, &A.PostalCode, &A.Country}) H.Add(*T);
        H.Add(A.Extra);
    }
    for (const QString& T : Card.Tags) H.Add(T);
    // The query is brought into the same form as the haystack here, so callers may pass it as
    // typed.
    return H.Contains(AICollapseSpaces(Query).toLower());
}

QString AIContactPlainValue(QStringView Stored) {
    // Without a tag or an entity the stored text is the plain text already.
    if (!Stored.contains(u'<') && !Stored.contains(u'&')) return Stored.toString();
    QString Out;
    // When the helper returns false it has given no part, so Out needs no clearing before the
    // parser takes over.
    if (ContactLinkOnlyText(Stored, [&Out](QStringView Part) { Out += Part; })) return Out;
    return TagTextToPlain(Stored.toString());
}

TAIContactQuickMatch::TAIContactQuickMatch(const QString& Query, const std::vector<TAIContactFieldSlot>& Order)
    : FQuery(Query.toLower()), FMatcher(FQuery, Qt::CaseSensitive), FCheckBoxText(GetLangStrItem(27, 0)) {
    // Shown dates are digits and dashes only.
    FDigitQuery = std::all_of(FQuery.begin(), FQuery.end(), [](QChar Ch) { return Ch.isDigit() || Ch == u'-'; });
    // The table is addressed by field index, so it needs one entry more than the highest index:
    // slots 0, 3 and 7 make 8 entries. The entries between them keep Shown false and are skipped
    // in MayMatch.
    qsizetype Top = 0;
    for (const TAIContactFieldSlot& Slot : Order) Top = std::max(Top, Slot.Index + 1);
    FSlots.resize(size_t(Top));
    for (const TAIContactFieldSlot& Slot : Order) {
        TSlotInfo& Info = FSlots[size_t(Slot.Index)];
        Info.Shown = true;
        Info.Kind = Slot.Kind;
        Info.IdField = Slot.IdField;
        if (Slot.Kind == afkYesNo && Slot.YesNoUsable) FYesValues << Slot.YesValue;
    }
    // The buffer is cleared but kept from contact to contact, which makes one matcher object unfit
    // for use by several threads at once.
    FHay.reserve(1024);
}

void TAIContactQuickMatch::BeginText() {
    FHay.push_back(u'\x01');
    // A blank left over from the text before must not be carried into this one.
    FPending = false;
    FAny = false;
}

// Collapsed as the card's match collapses, lower-cased as it goes for
// ASCII (the rest at the end).
void TAIContactQuickMatch::AddPart(QStringView Text) {
    // May be called several times for one text, as the blank state lives in the members. "Ann", "
    // " and "Lee" after one BeginText give "ann lee".
    for (const QChar Ch : Text) {
        const char16_t C = Ch.unicode();
        if (C <= 0x20 || (C >= 0x80 && AIIsSpace(Ch))) {
            FPending = FAny;
            continue;
        }
        if (FPending) FHay.push_back(u' ');
        FPending = false;
        FAny = true;
        if (C >= u'A' && C <= u'Z')
            FHay.push_back(char16_t(C + 32));
        else {
            // Notes that lower-casing by adding 32 was not enough for this contact.
            FNonAscii = FNonAscii || C >= 0x80;
            FHay.push_back(C);
        }
    }
}

void TAIContactQuickMatch::AddText(QStringView Text) {
    if (Text.isEmpty()) return;
    BeginText();
    AddPart(Text);
}

void TAIContactQuickMatch::AddStored(QStringView Stored) {
    if (Stored.isEmpty()) return;
    BeginText();
    if (!Stored.contains(u'<') && !Stored.contains(u'&')) {
        AddPart(Stored);
        return;
    }
    if (ContactLinkOnlyText(Stored, [this](QStringView Part) { AddPart(Part); })) return;
    AddPart(TagTextToPlain(Stored.toString()));
}

bool TAIContactQuickMatch::MayMatch(const TContact& Contact) {
    const QStringView Packed = Contact.PackedValues();
    // Values already unpacked (or none at all): only the card can tell.
    if (Packed.isEmpty()) return true;
    FHay.clear();
    FNonAscii = false;
    // A yes/no field may show its first value even without a stored one.
    for (const QString& Yes : FYesValues) AddText(Yes);
    // The stored name parts, for the names the card makes of them.
    QStringView First, Middle, Last, Display, Organization;
    const QChar* const Begin = Packed.data();
    const QChar* const End = Begin + Packed.size();
    // Each entry is one unit with the index in its low 15 bits, one unit with the length and then
    // the value. A value of 3 units thus moves the pointer on by 5.
    for (const QChar* P = Begin; P + 2 <= End; P += 2 + P[1].unicode()) {
        const qsizetype Index = P[0].unicode() & 0x7FFF;
        if (Index >= qsizetype(FSlots.size()) || !FSlots[size_t(Index)].Shown) continue;
        const TSlotInfo& Slot = FSlots[size_t(Index)];
        // The length is limited to what is left in the buffer, so a value never reaches past its
        // end.
        const QStringView Value(P + 2, std::min<qsizetype>(P[1].unicode(), End - P - 2));
        switch (Slot.Kind) {
        case afkDate:
            // Dates are shown in another form than they are stored, so they are not compared here.
            // A query of digits and dashes might match and lets the contact through; any other
            // query cannot match a date.
            if (FDigitQuery) return true;
            continue;
        case afkCheckList:
            if (!Value.isEmpty()) return true;
            continue;
        // The yes texts were added before the loop, whatever this contact has stored.
        case afkYesNo: continue;
        case afkCheckBox:
            AddText(FCheckBoxText);
            continue;
        default: break;
        }
        // The name parts kept below are searched here on their own as well; the code after the
        // loop adds only their combinations.
        AddStored(Value);
        switch (Slot.IdField) {
        case cfFirstName: First = Value; break;
        case cfMiddleName: Middle = Value; break;
        case cfLastName: Last = Value; break;
        case cfDisplayName: Display = Value; break;
        case cfOrganization: Organization = Value; break;
        default: break;
        }
    }
    const auto Plain = [](QStringView V) {
        return !V.contains(u'<') && !V.contains(u'&') && ContactAsciiOnly(V);
    };
    if (Plain(First) && Plain(Middle) && Plain(Last) && Plain(Display)) {
        // Plain ASCII parts: never CJK, so the name is the parts joined by
        // blanks; without parts it is the organisation (there already) or
        // the subject.
        First = First.trimmed();
        Middle = Middle.trimmed();
        Last = Last.trimmed();
        if (!First.isEmpty() && !Last.isEmpty()) {
            BeginText();
            AddPart(First);
            AddPart(u" ");
            AddPart(Last);
            BeginText();
            AddPart(Last);
            AddPart(u" ");
            AddPart(First);
        }
        if (Display.trimmed().isEmpty()) {
            if (!First.isEmpty() || !Middle.isEmpty() || !Last.isEmpty()) {
                BeginText();
                bool Gap = false;
                for (const QStringView Part : {First, Middle, Last}) {
                    if (Part.isEmpty()) continue;
                    if (Gap) AddPart(u" ");
                    AddPart(Part);
                    Gap = true;
                }
            } else {
                // The subject is added even if the card would show the organization instead. An
                // extra text can let a contact through needlessly but can never hide one.
                AddText(Contact.Subject());
            }
        }
    } else {
        // Anything else by the card's own rule.
        TAIContactCard Names;
        Names.FirstName = AIContactPlainValue(First).trimmed();
        Names.MiddleName = AIContactPlainValue(Middle).trimmed();
        Names.LastName = AIContactPlainValue(Last).trimmed();
        Names.DisplayName = AIContactPlainValue(Display).trimmed();
        Names.Organization = AIContactPlainValue(Organization).trimmed();
        if (!Names.FirstName.isEmpty() && !Names.LastName.isEmpty()) {
            AddText(Names.FirstName + u' ' + Names.LastName);
            AddText(Names.LastName + u' ' + Names.FirstName);
        }
        // Calls the same function as the card builder, so both arrive at the same name for CJK and
        // tagged parts.
        ComposeDisplayName(Names, Contact);
        AddText(Names.DisplayName);
    }
    // The whole tag list goes in as one text. It holds every tag the card would list, so no match
    // on a tag is missed.
    AddText(Contact.TagsRaw());
    if (FNonAscii) {
        // The hay is folded as a whole only when it holds characters beyond ASCII; the usual
        // contact is spared the copy.
        const QString Folded = QStringView(FHay.data(), qsizetype(FHay.size())).toString().toLower();
        return FMatcher.indexIn(QStringView(Folded)) >= 0;
    }
    return FMatcher.indexIn(QStringView(FHay.data(), qsizetype(FHay.size()))) >= 0;
}

void TrimContactCard(TAIContactCard& Card, qsizetype Budget) {
    // The order of the calls sets the priority: names first, then e-mails and phones, and the
    // notes last, so long notes cannot take room from the other texts.
    TBudget B(Budget);
    for (QString* T : {&Card.DisplayName, &Card.FirstName, &Card.MiddleName, &Card.LastName, &Card.MaidenName,
                       &Card.Nickname, &Card.Organization, &Card.JobTitle, &Card.Department, &Card.OfficeLocation})
        B.Spend(*T);
    B.Spend(Card.EMails);
    B.Spend(Card.Phones);
    B.Spend(Card.Messengers);
    B.Spend(Card.Websites);
    for (TAIContactAddress& A : Card.Addresses) {
        for (QString* T : {&A.Label, &A.Street, &A.City, &A.State, &A.PostalCode, &A.Country}) B.Spend(*T);
        B.Spend(A.Extra);
    }
    B.Spend(Card.Dates);
    B.Spend(Card.CustomFields);
    for (QString& T : Card.Tags) B.Spend(T);
    B.Spend(Card.AccountName);
    for (QString& P : Card.GroupPaths) B.Spend(P);
    B.Spend(Card.Notes);

    for (auto* Pairs : {&Card.EMails, &Card.Phones, &Card.Messengers, &Card.Websites, &Card.Dates, &Card.CustomFields})
        DropEmptyPairs(*Pairs);
    // The extra pairs must be pruned before the addresses are tested, as a leftover empty pair
    // would make an address count as filled.
    for (TAIContactAddress& A : Card.Addresses) DropEmptyPairs(A.Extra);
    Card.Addresses.erase(std::remove_if(Card.Addresses.begin(), Card.Addresses.end(),
                                        [](const TAIContactAddress& A) { return A.IsEmpty(); }),
                         Card.Addresses.end());
    Card.Tags.removeAll(QString());
    QStringList Paths;
    std::vector<qint64> Ids;
    // Paths and ids belong together by position, so both are rebuilt in one pass and an id goes
    // when its path was cut away.
    for (qsizetype I = 0; I < Card.GroupPaths.size(); ++I)
        if (!Card.GroupPaths[I].isEmpty()) {
            Paths << Card.GroupPaths[I];
            if (size_t(I) < Card.GroupIds.size()) Ids.push_back(Card.GroupIds[size_t(I)]);
        }
    Card.GroupPaths = Paths;
    Card.GroupIds = Ids;
    // The flag is only ever set here, so a mark made earlier on the card survives.
    if (B.Cut()) Card.Truncated = true;
}
