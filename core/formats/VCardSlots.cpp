/*
 * Reads and writes single values in a card's lists of phones, e-mails, addresses, URLs and
 * instant-messaging entries. A slot is not stored anywhere: it is the first entry that passes a
 * test on type, service or group prefix, so it is searched for again on each call. Getters return
 * that entry's text or an empty string. Setters first reduce the slot to one entry, or to none for
 * an empty value, then overwrite the entry that is left or add a new one. TSlotRule selects how
 * group prefixes are judged and whether labels go with a deleted entry. The remaining functions
 * handle labels, the run-program check, group cards and the photo.
 */
#include "core/formats/VCardSlots.h"

#include "core/items/Contact.h"
#include "core/utils/Picture.h"

#include <functional>

namespace {

// The three setter rules over one typed list.
struct TSlotList {
    // The callbacks let SlotPrepare serve lists of different element types. Those built below hold
    // a reference to the card, so a TSlotList must not outlive it.
    std::function<qsizetype()> Count;
    std::function<bool(qsizetype)> Matches;
    std::function<void(qsizetype)> Delete;
    // The test for the later entries removed after the first one; empty: Matches.
    std::function<bool(qsizetype)> LaterMatches = {};
};

qsizetype SlotFirst(const TSlotList& L) {
    const qsizetype n = L.Count();
    for (qsizetype i = 0; i < n; ++i)
        if (L.Matches(i)) return i;
    return -1;
}

// Index of the entry that takes the value, or -1 when the value is empty
// (every selected entry is then gone) or none is selected.
qsizetype SlotPrepare(const TSlotList& L, const QString& Value) {
    // An empty value clears the slot. The search restarts after each deletion because the entries
    // behind move down: with matches at 1 and 2, deleting 1 brings the other to index 1, where the
    // next search finds it. LaterMatches plays no part here.
    if (Value.isEmpty()) {
        for (qsizetype i = SlotFirst(L); i >= 0; i = SlotFirst(L)) L.Delete(i);
        return -1;
    }
    const qsizetype first = SlotFirst(L);
    // Without a first match nothing is deleted, not even entries that only LaterMatches would
    // accept.
    if (first < 0) return -1;
    const auto& later = L.LaterMatches ? L.LaterMatches : L.Matches;
    // Runs from the end and stops above first, so no deletion shifts an index still to be visited
    // or the one returned. With matches at 1, 3 and 4, it deletes 4, then 3, and returns 1.
    for (qsizetype i = L.Count() - 1; i > first; --i)
        if (later(i)) L.Delete(i);
    return first;
}

// All bits of Members must be set, not just one of them. Members of 0 is met by any Attrs.
bool SlotHasAll(unsigned Attrs, unsigned Members) { return (Attrs & Members) == Members; }

bool SlotOwnGroup(const QString& Prefix) { return Prefix.startsWith(QLatin1String("X-VEXA-")); }

// The rule decides what a deletion takes along: under Cloud just the phone entry, otherwise also
// the labels that share its group prefix. M is captured by value because the list outlives this
// call.
TSlotList SlotPhoneSlots(TCDContact& Card, const std::function<bool(const TVCardPhoneNumber&)>& M,
                         TSlotRule Rule = TSlotRule::Cloud) {
    if (Rule == TSlotRule::Cloud)
        return {[&Card] { return Card.PhoneNumbersCount(); }, [&Card, M](qsizetype i) { return M(*Card.GetPhoneNumber(i)); },
                [&Card](qsizetype i) { Card.DeletePhoneNumber(i); }};
    return {[&Card] { return Card.PhoneNumbersCount(); }, [&Card, M](qsizetype i) { return M(*Card.GetPhoneNumber(i)); },
            [&Card](qsizetype i) {
                // The prefix is copied first, since the entry can no longer be read once it is
                // deleted.
                const QString group = Card.GetPhoneNumber(i)->FieldPrefix;
                Card.DeletePhoneNumber(i);
                DeleteVCardLabels(Card, group);
            }};
}
TSlotList SlotEMailSlots(TCDContact& Card, const std::function<bool(const TVCardEMailAddress&)>& M) {
    return {[&Card] { return Card.EMailAddressesCount(); },
            [&Card, M](qsizetype i) { return M(*Card.GetEMailAddress(i)); },
            [&Card](qsizetype i) { Card.DeleteEMailAddress(i); }};
}
// Same split as for phones: labels are removed with the URL only when the rule is not Cloud.
TSlotList SlotURLSlots(TCDContact& Card, const std::function<bool(const TVCardURL&)>& M, TSlotRule Rule = TSlotRule::Cloud) {
    if (Rule == TSlotRule::Cloud)
        return {[&Card] { return Card.URLsCount(); }, [&Card, M](qsizetype i) { return M(*Card.GetURL(i)); },
                [&Card](qsizetype i) { Card.DeleteURL(i); }};
    return {[&Card] { return Card.URLsCount(); }, [&Card, M](qsizetype i) { return M(*Card.GetURL(i)); },
            [&Card](qsizetype i) {
                const QString group = Card.GetURL(i)->FieldPrefix;
                Card.DeleteURL(i);
                DeleteVCardLabels(Card, group);
            }};
}
TSlotList SlotIMSlots(TCDContact& Card, const std::function<bool(const TVCardIM&)>& M) {
    return {[&Card] { return Card.IMsCount(); }, [&Card, M](qsizetype i) { return M(*Card.GetIM(i)); },
            [&Card](qsizetype i) { Card.DeleteIM(i); }};
}

template <class T, class Get> qsizetype SlotFirstOf(qsizetype Count, Get GetAt, const std::function<bool(const T&)>& M) {
    for (qsizetype i = 0; i < Count; ++i)
        if (M(*GetAt(i))) return i;
    return -1;
}

// Under Cloud an entry in a foreign group such as "item1" still counts and only the "X-VEXA-"
// groups are left out. Under AddressBook any prefix at all rules the entry out. The capture by
// value is needed because the returned predicate outlives the parameters.
auto SlotPhoneSel(TVCardPhoneAttributes Required, TVCardPhoneAttributes Excluded, TSlotRule Rule = TSlotRule::Cloud) {
    return std::function<bool(const TVCardPhoneNumber&)>([=](const TVCardPhoneNumber& p) {
        return PhoneTypesMatch(p.PhoneAttributes, Required, Excluded) &&
               (Rule == TSlotRule::Cloud ? !SlotOwnGroup(p.FieldPrefix) : p.FieldPrefix.isEmpty());
    });
}
// The prefix must be equal, including case, and the type test applies as well, so one prefix can
// hold several slots that differ by phone type.
auto SlotPrefixedPhoneSel(const QString& Prefix, TVCardPhoneAttributes Required, TVCardPhoneAttributes Excluded) {
    return std::function<bool(const TVCardPhoneNumber&)>([=](const TVCardPhoneNumber& p) {
        return p.FieldPrefix == Prefix && PhoneTypesMatch(p.PhoneAttributes, Required, Excluded);
    });
}
// The type bit alone decides here; unlike the phone and URL tests, this one does not look at the
// prefix.
auto SlotEMailSel(TVCardEMailType Type) {
    return std::function<bool(const TVCardEMailAddress&)>(
        [=](const TVCardEMailAddress& e) { return (e.EMailTypes & VCardBit(Type)) != 0; });
}
auto SlotPrefixedEMailSel(const QString& Prefix) {
    return std::function<bool(const TVCardEMailAddress&)>(
        [=](const TVCardEMailAddress& e) { return e.FieldPrefix == Prefix; });
}
// The rules work the other way round than for phones: AddressBook accepts foreign groups, while
// Cloud takes only entries without a prefix.
auto SlotURLSel(TVCardURLType Type, TSlotRule Rule = TSlotRule::Cloud) {
    return std::function<bool(const TVCardURL&)>([=](const TVCardURL& u) {
        // The program's own groups ("X-VEXA", "X-VEXA-FTP" …) are slots of their own.
        return u.URLType == Type && (Rule == TSlotRule::AddressBook
                                         ? !u.FieldPrefix.startsWith(QLatin1String("X-VEXA"), Qt::CaseInsensitive)
                                         : u.FieldPrefix.isEmpty());
    });
}
// Only the prefix identifies these slots; the URL type is not compared.
auto SlotPrefixedURLSel(const QString& Prefix) {
    return std::function<bool(const TVCardURL&)>([=](const TVCardURL& u) { return u.FieldPrefix == Prefix; });
}
auto SlotIMSel(TVCardOCIMServiseType Service) {
    return std::function<bool(const TVCardIM&)>([=](const TVCardIM& im) { return im.OCIMServiceType == Service; });
}

} // namespace

// Required bits must all be present and Excluded bits all absent; other bits do not matter. With
// Attrs 0b101 and Required 0b001, Excluded 0b010 gives true and Excluded 0b100 gives false.
bool PhoneTypesMatch(TVCardPhoneAttributes Attrs, TVCardPhoneAttributes Required, TVCardPhoneAttributes Excluded) {
    return SlotHasAll(Attrs, Required) && (Attrs & Excluded) == 0;
}

// Expands to a search that uses a variable called Card, so it works only in functions with a
// parameter of that name.
#define VCARD_FIRST(T, Plural, Single, Sel)                                                                 \
    SlotFirstOf<T>(Card.Plural##Count(), [&Card](qsizetype i) { return Card.Get##Single(i); }, Sel)

qsizetype IndexOfPhone(const TCDContact& Card, TVCardPhoneAttributes Required, TVCardPhoneAttributes Excluded,
                       TSlotRule Rule) {
    return VCARD_FIRST(TVCardPhoneNumber, PhoneNumbers, PhoneNumber, SlotPhoneSel(Required, Excluded, Rule));
}
qsizetype IndexOfPrefixedPhone(const TCDContact& Card, const QString& Prefix, TVCardPhoneAttributes Required,
                               TVCardPhoneAttributes Excluded) {
    return VCARD_FIRST(TVCardPhoneNumber, PhoneNumbers, PhoneNumber, SlotPrefixedPhoneSel(Prefix, Required, Excluded));
}
qsizetype IndexOfEMail(const TCDContact& Card, TVCardEMailType Type) {
    return VCARD_FIRST(TVCardEMailAddress, EMailAddresses, EMailAddress, SlotEMailSel(Type));
}
qsizetype IndexOfPrefixedEMail(const TCDContact& Card, const QString& Prefix) {
    return VCARD_FIRST(TVCardEMailAddress, EMailAddresses, EMailAddress, SlotPrefixedEMailSel(Prefix));
}
// Entries with a group prefix are skipped; IndexOfPrefixedAddress finds those.
qsizetype IndexOfAddress(const TCDContact& Card, TVCardAddressAttribute Attribute) {
    return VCARD_FIRST(TVCardAddress, Addresses, Address, std::function<bool(const TVCardAddress&)>([=](const TVCardAddress& a) {
                           return (a.AddressAttributes & VCardBit(Attribute)) != 0 && a.FieldPrefix.isEmpty();
                       }));
}
qsizetype IndexOfPrefixedAddress(const TCDContact& Card, const QString& Prefix) {
    // Capturing Prefix by reference is enough here, as the predicate is used only during this
    // call.
    return VCARD_FIRST(TVCardAddress, Addresses, Address, std::function<bool(const TVCardAddress&)>([&](const TVCardAddress& a) {
                           return a.FieldPrefix == Prefix;
                       }));
}
qsizetype IndexOfURLType(const TCDContact& Card, TVCardURLType Type, TSlotRule Rule) {
    return VCARD_FIRST(TVCardURL, URLs, URL, SlotURLSel(Type, Rule));
}
qsizetype IndexOfPrefixedURL(const TCDContact& Card, const QString& Prefix) {
    return VCARD_FIRST(TVCardURL, URLs, URL, SlotPrefixedURLSel(Prefix));
}
qsizetype IndexOfIM(const TCDContact& Card, TVCardOCIMServiseType Service) {
    return VCARD_FIRST(TVCardIM, IMs, IM, SlotIMSel(Service));
}
#undef VCARD_FIRST

// An empty result can mean no matching entry or one with an empty number; IndexOfPhone tells the
// two apart.
QString GetPhone(const TCDContact& Card, TVCardPhoneAttributes Required, TVCardPhoneAttributes Excluded, TSlotRule Rule) {
    const qsizetype i = IndexOfPhone(Card, Required, Excluded, Rule);
    return i < 0 ? QString() : Card.GetPhoneNumber(i)->Number;
}
QString GetPrefixedPhone(const TCDContact& Card, const QString& Prefix, TVCardPhoneAttributes Required,
                         TVCardPhoneAttributes Excluded) {
    const qsizetype i = IndexOfPrefixedPhone(Card, Prefix, Required, Excluded);
    return i < 0 ? QString() : Card.GetPhoneNumber(i)->Number;
}
QString GetEMail(const TCDContact& Card, TVCardEMailType Type) {
    const qsizetype i = IndexOfEMail(Card, Type);
    return i < 0 ? QString() : Card.GetEMailAddress(i)->Address;
}
QString GetPrefixedEMail(const TCDContact& Card, const QString& Prefix) {
    const qsizetype i = IndexOfPrefixedEMail(Card, Prefix);
    return i < 0 ? QString() : Card.GetEMailAddress(i)->Address;
}
QString GetURLOfType(const TCDContact& Card, TVCardURLType Type, TSlotRule Rule) {
    const qsizetype i = IndexOfURLType(Card, Type, Rule);
    return i < 0 ? QString() : Card.GetURL(i)->URL;
}
QString GetPrefixedURL(const TCDContact& Card, const QString& Prefix) {
    const qsizetype i = IndexOfPrefixedURL(Card, Prefix);
    return i < 0 ? QString() : Card.GetURL(i)->URL;
}
QString GetIMValue(const TCDContact& Card, TVCardOCIMServiseType Service) {
    const qsizetype i = IndexOfIM(Card, Service);
    return i < 0 ? QString() : Card.GetIM(i)->Value;
}

// Excluded only steers the search and is never stored. Example under AddressBook: entry 0 has no
// prefix, entry 1 has prefix "item1", both of the wanted types. Setting "3" puts it in entry 0 and
// deletes entry 1 with its "item1" labels; setting an empty value deletes only entry 0.
void SetPhone(TCDContact& Card, TVCardPhoneAttributes Required, TVCardPhoneAttributes Excluded, const QString& Value,
              TSlotRule Rule) {
    TSlotList phoneSlots = SlotPhoneSlots(Card, SlotPhoneSel(Required, Excluded, Rule), Rule);
    if (Rule == TSlotRule::AddressBook) {
        // Later duplicates are judged by type alone, so grouped ones go too, although the first
        // entry must have no prefix.
        phoneSlots.LaterMatches = [&Card, Required, Excluded](qsizetype k) {
            return PhoneTypesMatch(Card.GetPhoneNumber(k)->PhoneAttributes, Required, Excluded);
        };
    }
    qsizetype i = SlotPrepare(phoneSlots, Value);
    // SlotPrepare has already emptied the slot; going on would add an entry without a number.
    if (Value.isEmpty()) return;
    // The pointer is fetched only after the deletions, when the index is final.
    TVCardPhoneNumber* p = i >= 0 ? Card.GetPhoneNumber(i) : Card.NewPhoneNumber();
    // Types are set on a new entry only; a reused one keeps any extra type bits it had.
    if (i < 0) p->PhoneAttributes = Required;
    p->Number = Value;
}
// The prefix test is the same under both rules; Rule only decides whether labels are removed along
// with deleted entries.
void SetPrefixedPhone(TCDContact& Card, const QString& Prefix, TVCardPhoneAttributes Required, const QString& Value,
                      TVCardPhoneAttributes Excluded, TSlotRule Rule) {
    qsizetype i = SlotPrepare(SlotPhoneSlots(Card, SlotPrefixedPhoneSel(Prefix, Required, Excluded), Rule), Value);
    if (Value.isEmpty()) return;
    TVCardPhoneNumber* p = i >= 0 ? Card.GetPhoneNumber(i) : Card.NewPhoneNumber();
    // A new entry needs both the types and the prefix, or the next search for this slot would miss
    // it.
    if (i < 0) {
        p->PhoneAttributes = Required;
        p->FieldPrefix = Prefix;
    }
    p->Number = Value;
}
void SetEMail(TCDContact& Card, TVCardEMailType Type, const QString& Value) {
    qsizetype i = SlotPrepare(SlotEMailSlots(Card, SlotEMailSel(Type)), Value);
    if (Value.isEmpty()) return;
    TVCardEMailAddress* e = i >= 0 ? Card.GetEMailAddress(i) : Card.NewEMailAddress();
    if (i < 0) e->EMailTypes = TVCardEMailTypes(VCardBit(Type));
    e->Address = Value;
}
void SetPrefixedEMail(TCDContact& Card, const QString& Prefix, const QString& Value) {
    qsizetype i = SlotPrepare(SlotEMailSlots(Card, SlotPrefixedEMailSel(Prefix)), Value);
    if (Value.isEmpty()) return;
    TVCardEMailAddress* e = i >= 0 ? Card.GetEMailAddress(i) : Card.NewEMailAddress();
    if (i < 0) {
        // The search goes by prefix alone; the type is given to new entries only, and a reused
        // entry keeps its own.
        e->EMailTypes = TVCardEMailTypes(VCardBit(ematInternet));
        e->FieldPrefix = Prefix;
    }
    e->Address = Value;
}
// A reused entry keeps its group prefix, so under AddressBook a labelled URL stays tied to its
// label when its value changes.
void SetURLOfType(TCDContact& Card, TVCardURLType Type, const QString& Value, TSlotRule Rule) {
    qsizetype i = SlotPrepare(SlotURLSlots(Card, SlotURLSel(Type, Rule), Rule), Value);
    if (Value.isEmpty()) return;
    TVCardURL* u = i >= 0 ? Card.GetURL(i) : Card.NewURL();
    if (i < 0) u->URLType = Type;
    u->URL = Value;
}
void SetPrefixedURL(TCDContact& Card, const QString& Prefix, const QString& Value, TSlotRule Rule) {
    qsizetype i = SlotPrepare(SlotURLSlots(Card, SlotPrefixedURLSel(Prefix), Rule), Value);
    if (Value.isEmpty()) return;
    TVCardURL* u = i >= 0 ? Card.GetURL(i) : Card.NewURL();
    if (i < 0) u->FieldPrefix = Prefix;
    u->URL = Value;
}
// The service is the whole key: further entries of the same service are deleted even if their
// values differ.
void SetIMValue(TCDContact& Card, TVCardOCIMServiseType Service, const QString& Value) {
    qsizetype i = SlotPrepare(SlotIMSlots(Card, SlotIMSel(Service)), Value);
    if (Value.isEmpty()) return;
    TVCardIM* im = i >= 0 ? Card.GetIM(i) : Card.NewIM();
    if (i < 0) im->OCIMServiceType = Service;
    im->Value = Value;
}

void DeleteVCardLabels(TCDContact& Card, const QString& Group) {
    // Without this return an empty group would equal the empty prefix of ungrouped labels and
    // delete them all.
    if (Group.isEmpty()) return;
    // Counts down so that a deletion does not shift the fields still to be checked.
    for (qsizetype i = Card.OtherFieldsCount() - 1; i >= 0; --i) {
        const TVCardField* f = Card.GetOtherField(i);
        if (f->FieldName == u"X-ABLABEL" && f->FieldPrefix.compare(Group, Qt::CaseInsensitive) == 0) Card.DeleteOtherField(i);
    }
}

// True only when the received value is empty or exactly the local one. Received "a" with Local
// "b", or with an empty Local, gives false.
bool AcceptReceivedRunProgram(const QString& Received, const QString& Local) {
    return Received.isEmpty() || Received == Local;
}

// vCard 3.0 has no standard KIND property, so a group card is recognised by this extension; the
// comparison is case-sensitive.
bool IsGroupVCard(const TCDContact& Card) {
    // GetOtherValue trims.
    return Card.GetOtherValue(QStringLiteral("X-ADDRESSBOOKSERVER-KIND")) == QLatin1String("group");
}

// Returns false only when loading the picture raises EPictureError. Having no picture counts as
// success and removes the card's photo.
bool PictureToVCardPhoto(TContact& Contact, TCDContact& Card) {
    TPicture* picture = nullptr;
    try {
        // A row without a picture block is not read for one.
        if (Contact.HasPicture() || Contact.PictureChanged()) picture = Contact.GetPicture();
    } catch (const EPictureError&) {
        // Leaves before the card is touched, so a picture that cannot be loaded does not erase the
        // photo already there.
        return false;
    }
    if (!picture || !picture->HasGraphic()) {
        Card.SetPhoto(nullptr);
        return true;
    }
    // An existing photo object is reused, so each field that describes the old image has to be set
    // again below.
    if (!Card.Photo()) Card.SetPhoto(std::make_unique<TVCardEmbeddedObject>(&Card));
    TVCardEmbeddedObject* photo = Card.Photo();
    // In vCard 3.0 "b" marks inline base64 data. The URL is cleared because the image is now
    // embedded, not linked.
    photo->Encoding = QStringLiteral("b");
    photo->ObjectURL.clear();
    const QByteArray format = picture->Format();
    // JPEG is the fallback for every format name other than BMP and PNG.
    photo->ObjectType = format == "BMP" ? QStringLiteral("BMP") : format == "PNG" ? QStringLiteral("PNG") : QStringLiteral("JPEG");
    photo->SetData(picture->FileData());
    return true;
}
