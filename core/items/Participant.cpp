#include "core/items/Participant.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/BaseTask.h"
#include "core/items/MemoryStream.h"
#include "core/utils/EmailAddress.h"
#include "core/utils/ItemID.h"
#include "core/utils/TextHelpers.h"

namespace {

// The smallest stream record of a participant: two ids, four flags, two empty strings.
constexpr qint64 ParticipantMinRecord = 8 + 8 + 4 + 4 + 4;

TParticipantStatus ParticipantStatusOf(int Value) {
    return Value >= tpsNeedsAction && Value <= tpsOrganizerCancelled ? TParticipantStatus(Value)
                                                                     : tpsNeedsAction;
}

quint8 ParticipantReadByte(TMemoryStream& Stream) {
    quint8 b = 0;
    Stream.ReadBuffer(&b, 1);
    return b;
}

void ParticipantWriteByte(TMemoryStream& Stream, quint8 Value) {
    Stream.WriteBuffer(&Value, 1);
}

// RFC 5322 atext, any character beyond ASCII counting as one (RFC 6532).
bool ParticipantIsAtomText(QChar C) {
    const char16_t u = C.unicode();
    if (u >= 0x80) return true;
    if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')) return true;
    return QStringView(u"!#$%&'*+-/=?^_`{|}~").contains(C);
}

} // namespace

QString FormatMailboxPhrase(const QString& Name) {
    const QString name = ControlCharsToSpaces(Name).trimmed();
    bool phrase = true;
    for (const QChar c : name)
        if (c != QLatin1Char(' ') && !ParticipantIsAtomText(c)) {
            phrase = false;
            break;
        }
    if (phrase) return name;
    QString quoted;
    quoted.reserve(name.size() + 2);
    quoted += QLatin1Char('"');
    for (const QChar c : name) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\')) quoted += QLatin1Char('\\');
        quoted += c;
    }
    quoted += QLatin1Char('"');
    return quoted;
}

QString FormatMailboxAddress(const QString& Name, const QString& Email) {
    const QString address = Email.trimmed();
    if (!IsPlainEmail(address)) return QString();
    QString name = ControlCharsToSpaces(Name);
    name.remove(QLatin1Char(','));
    name = name.trimmed();
    if (name.isEmpty()) return address;
    return FormatMailboxPhrase(name) + QStringLiteral(" <") + address + QLatin1Char('>');
}

// --- TParticipant ----------------------------------------------------------------------------

TParticipant::TParticipant(TBaseTask* ParentItem) : FidParticipant(NewRandomID()), FParentItem(ParentItem) {}

void TParticipant::Changed() {
    FModified = true;
    if (FParentItem) FParentItem->MarkChanged();
}

void TParticipant::SetEmail(const QString& Value) {
    if (Value == FEmail) return;
    FEmail = Value;
    Changed();
}

void TParticipant::SetName(const QString& Value) {
    if (Value == FName) return;
    FName = Value;
    Changed();
}

void TParticipant::SetidContact(qint64 Value) {
    if (Value == FidContact) return;
    FidContact = Value;
    Changed();
}

void TParticipant::SetOptional(bool Value) {
    if (Value == FOptional) return;
    FOptional = Value;
    Changed();
}

void TParticipant::SetStatus(TParticipantStatus Value) {
    if (Value == FStatus) return;
    FStatus = Value;
    Changed();
}

void TParticipant::SetInviteAsked(bool Value) {
    if (Value == FInviteAsked) return;
    FInviteAsked = Value;
    Changed();
}

void TParticipant::SetInviteSent(bool Value) {
    if (Value == FInviteSent) return;
    FInviteSent = Value;
    Changed();
}

void TParticipant::Assign(const TParticipant& Participant, bool FullCopy) {
    SetName(Participant.FName);
    SetEmail(Participant.FEmail);
    SetidContact(Participant.FidContact);
    SetStatus(Participant.FStatus);
    SetOptional(Participant.FOptional);
    SetInviteAsked(Participant.FInviteAsked);
    SetInviteSent(Participant.FInviteSent);
    if (FullCopy) {
        FidParticipant = Participant.FidParticipant;
        FModified = Participant.FModified;
    }
}

void TParticipant::LoadFromSQL(TSQL& Query) {
    FidParticipant = Query.Fields(0).AsInt64();
    FName = Query.Fields(1).AsUTF8String();
    FEmail = Query.Fields(2).AsUTF8String();
    FidContact = Query.Fields(3).AsInt64();
    FStatus = ParticipantStatusOf(Query.Fields(4).AsInteger());
    FOptional = Query.Fields(5).AsInteger() == 1;
    FInviteAsked = Query.Fields(6).AsInteger() == 1;
    FInviteSent = Query.Fields(7).AsInteger() == 1;
    FModified = false;
}

void TParticipant::StoreToSQL(TSQL& Statement) {
    // A pooled statement keeps its last values: no parent writes a null.
    if (FParentItem)
        Statement.Params()[0].SetAsInt64(FParentItem->idItem());
    else
        Statement.Params()[0].Clear();
    Statement.Params()[1].SetAsUTF8String(FName);
    Statement.Params()[2].SetAsUTF8String(FEmail);
    Statement.Params()[3].SetAsInt64(FidContact);
    Statement.Params()[4].SetAsInteger(int(FStatus));
    Statement.Params()[5].SetAsInteger(FOptional ? 1 : 0);
    Statement.Params()[6].SetAsInteger(FInviteAsked ? 1 : 0);
    Statement.Params()[7].SetAsInteger(FInviteSent ? 1 : 0);
    Statement.Params()[8].SetAsInt64(FidParticipant);
    Statement.ExecQuery();
    FModified = false;
}

void TParticipant::Store(bool InTransaction) {
    if (!FModified || !FParentItem) return;
    TDB& db = FParentItem->DB();
    TWriteTransaction tr(db);
    try {
        TSQL& update = *db.PrepareWriteSQL(
            1, QStringLiteral(
                   "update ParticipantView set idItem=:P0,Name=:P1,EMail=:P2,idContact=:P3,status=:P4,"
                   "optional=:P5,asked=:P6,sent=:P7 where idParticipant=:P8"));
        StoreToSQL(update);
        if (update.RowsAffected() == 0) {
            TSQL& insert = *db.PrepareWriteSQL(
                1, QStringLiteral(
                       "insert into ParticipantView (idItem,Name,EMail,idContact,status,optional,asked,"
                       "sent,idParticipant) values(:P0,:P1,:P2,:P3,:P4,:P5,:P6,:P7,:P8)"));
            StoreToSQL(insert);
        }
        tr.Commit();
    } catch (...) {
        FModified = true;
        throw;
    }
}

void TParticipant::StoreToStream(TMemoryStream& Stream) const {
    Stream.WriteInt64(FidParticipant);
    Stream.WriteInt64(FidContact);
    ParticipantWriteByte(Stream, quint8(FStatus));
    ParticipantWriteByte(Stream, FOptional ? 1 : 0);
    ParticipantWriteByte(Stream, FInviteAsked ? 1 : 0);
    ParticipantWriteByte(Stream, FInviteSent ? 1 : 0);
    WriteStringToStream(Stream, FName);
    WriteStringToStream(Stream, FEmail);
}

void TParticipant::LoadFromStream(TMemoryStream& Stream) {
    const qint64 id = Stream.ReadInt64();
    const qint64 contact = Stream.ReadInt64();
    const quint8 status = ParticipantReadByte(Stream);
    const quint8 optional = ParticipantReadByte(Stream);
    const quint8 asked = ParticipantReadByte(Stream);
    const quint8 sent = ParticipantReadByte(Stream);
    const QString name = ReadStringFromStream(Stream);
    const QString email = ReadStringFromStream(Stream);
    FidParticipant = id;
    FidContact = contact;
    FStatus = ParticipantStatusOf(status);
    FOptional = optional != 0;
    FInviteAsked = asked != 0;
    FInviteSent = sent != 0;
    FName = name;
    FEmail = email;
    Changed();
}

// --- TParticipantList ------------------------------------------------------------------------

TParticipantList::TParticipantList(TBaseTask* ParentItem) : FParentItem(ParentItem) {}

TParticipant* TParticipantList::AddNew() {
    FItems.push_back(std::make_unique<TParticipant>(FParentItem));
    FModified = true;
    return FItems.back().get();
}

void TParticipantList::Delete(qsizetype Index) {
    FItems.erase(FItems.begin() + Index);
    FModified = true;
}

void TParticipantList::Remove(TParticipant* Participant) {
    for (qsizetype i = 0; i < Count(); ++i)
        if (FItems[size_t(i)].get() == Participant) {
            Delete(i);
            if (FParentItem) FParentItem->MarkChanged();
            return;
        }
}

void TParticipantList::Clear() {
    if (!FItems.empty()) FModified = true;
    FItems.clear();
}

void TParticipantList::Assign(const TParticipantList& Participants, bool FullCopy) {
    if (&Participants == this) return;
    Clear();
    for (const auto& p : Participants.FItems)
        AddNew()->Assign(*p, FullCopy);
    if (FullCopy) FModified = Participants.FModified;
}

TParticipant* TParticipantList::FindByAddress(const QString& EMail) const {
    for (qsizetype i = Count() - 1; i >= 0; --i)
        if (FItems[size_t(i)]->Email().compare(EMail, Qt::CaseInsensitive) == 0)
            return FItems[size_t(i)].get();
    return nullptr;
}

qsizetype TParticipantList::IndexOfParticipant(qint64 ID) const {
    for (qsizetype i = Count() - 1; i >= 0; --i)
        if (FItems[size_t(i)]->idParticipant() == ID) return i;
    return -1;
}

TParticipant* TParticipantList::FindParticipant(qint64 ID) const {
    const qsizetype at = IndexOfParticipant(ID);
    return at < 0 ? nullptr : Get(at);
}

QString TParticipantList::AsText() const {
    QStringList parts;
    for (const auto& p : FItems) {
        const QString mailbox = FormatMailboxAddress(p->Name(), p->Email());
        if (!mailbox.isEmpty()) parts << mailbox;
    }
    return parts.join(QLatin1Char(','));
}

QString TParticipantList::AsTextList(bool NamesOnly) const {
    QStringList lines;
    for (const auto& p : FItems) {
        if (NamesOnly)
            lines << p->Name();
        else if (!p->Name().trimmed().isEmpty())
            lines << p->Name() + QStringLiteral(" <") + p->Email() + QLatin1Char('>');
        else
            lines << p->Email();
    }
    return lines.join(QStringLiteral("\r\n"));
}

void TParticipantList::Load() {
    FItems.clear();
    if (FParentItem) {
        TSQL& q = *FParentItem->DB().PrepareReadSQL(
            QStringLiteral("select idParticipant,Name,EMail,idContact,status,optional,asked,sent from "
                           "ParticipantView where idItem=:P0"));
        q.Params()[0].SetAsInt64(FParentItem->idItem());
        q.ExecQuery();
        while (!q.Eof()) {
            AddLoaded(q);
            q.Next();
        }
        q.Close();
    }
    LoadDone();
}

void TParticipantList::AddLoaded(TSQL& Query) {
    FItems.push_back(std::make_unique<TParticipant>(FParentItem));
    FItems.back()->LoadFromSQL(Query);
}

void TParticipantList::LoadDone() {
    // The organizer lives in the item; with several rows the first one read wins.
    if (FParentItem)
        for (qsizetype i = Count() - 1; i >= 0; --i) {
            const TParticipant& p = *FItems[size_t(i)];
            if (p.Status() != tpsOrganizer && p.Status() != tpsOrganizerCancelled) continue;
            FParentItem->FOrganizerName = p.Name();
            FParentItem->FOrganizerEMail = p.Email();
            FParentItem->FOrganizerCancelled = p.Status() == tpsOrganizerCancelled;
            FItems.erase(FItems.begin() + i);
        }
    FModified = false;
}

void TParticipantList::Store(bool InTransaction) {
    if ((FItems.empty() && !FModified) || !FParentItem) return;
    TDB& db = FParentItem->DB();
    TWriteTransaction tr(db);
    // The organizer row is written only when the rows are written anew: a
    // store of single changed participants leaves the stored one alone, so
    // that organizer rows do not pile up.
    const bool rewrite = FModified;
    const bool organizer = rewrite && !FParentItem->FOrganizerEMail.isEmpty();
    bool organizerAdded = false;
    try {
        if (rewrite) {
            TSQL& del =
                *db.PrepareWriteSQL(1, QStringLiteral("delete from ParticipantView where idItem=:P0"));
            del.Params()[0].SetAsInt64(FParentItem->idItem());
            del.ExecQuery();
        }
        if (organizer) {
            auto entry = std::make_unique<TParticipant>(FParentItem);
            entry->FStatus = FParentItem->FOrganizerCancelled ? tpsOrganizerCancelled : tpsOrganizer;
            entry->FName = FParentItem->FOrganizerName;
            entry->FEmail = FParentItem->FOrganizerEMail;
            FItems.push_back(std::move(entry));
            organizerAdded = true;
        }
        for (const auto& p : FItems) {
            if (rewrite) p->FModified = true;
            p->Store(true);
        }
        if (organizerAdded) {
            FItems.pop_back();
            organizerAdded = false;
        }
        tr.Commit();
    } catch (...) {
        // The organizer is never left in the list.
        if (organizerAdded) FItems.pop_back();
        throw;
    }
    FModified = false;
}

void TParticipantList::StoreToStream(TMemoryStream& Stream) const {
    Stream.WriteInt32(qint32(FItems.size()));
    for (const auto& p : FItems)
        p->StoreToStream(Stream);
}

void TParticipantList::LoadFromStream(TMemoryStream& Stream) {
    const qint32 count = Stream.ReadInt32();
    if (count < 0 || count * ParticipantMinRecord > Stream.Remaining()) RaiseStreamReadError();
    std::vector<std::unique_ptr<TParticipant>> read;
    read.reserve(size_t(count));
    for (qint32 i = 0; i < count; ++i) {
        read.push_back(std::make_unique<TParticipant>(FParentItem));
        read.back()->LoadFromStream(Stream);
    }
    // An empty record over an empty list changes nothing: pasted items
    // without participants then write no rows (an emptied list still does,
    // through Clear).
    const bool changed = !read.empty();
    Clear();
    FItems = std::move(read);
    if (changed) FModified = true;
}
