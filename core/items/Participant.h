#pragma once
// The people invited to a meeting of an event or a to-do: each with an
// address, an optional contact, an answer and the state of the invitation.
// TParticipantList holds the participants of one item and owns them; the
// organizer is stored among the rows but lives in the item between a load
// and the next store.

#include <QString>
#include <QtGlobal>
#include <memory>
#include <vector>

class TBaseTask;
class TSQL;
class TMemoryStream;

enum TParticipantStatus : qint8 {
    tpsNeedsAction = 0,
    tpsAccepted = 1,
    tpsDeclined = 2,
    tpsTentative = 3,
    tpsOrganizer = 4,
    tpsOrganizerCancelled = 5,
};

class TParticipant {
public:
    explicit TParticipant(TBaseTask* ParentItem);
    TParticipant(const TParticipant&) = delete;
    TParticipant& operator=(const TParticipant&) = delete;

    qint64 idParticipant() const { return FidParticipant; }
    TBaseTask* ParentItem() const { return FParentItem; }
    bool Modified() const { return FModified; }
    void SetModified(bool Value) { FModified = Value; }

    const QString& Email() const { return FEmail; }
    void SetEmail(const QString& Value);
    const QString& Name() const { return FName; }
    void SetName(const QString& Value);
    qint64 idContact() const { return FidContact; }
    void SetidContact(qint64 Value);
    bool Optional() const { return FOptional; }
    void SetOptional(bool Value);
    TParticipantStatus Status() const { return FStatus; }
    void SetStatus(TParticipantStatus Value);
    bool InviteAsked() const { return FInviteAsked; }
    void SetInviteAsked(bool Value);
    bool InviteSent() const { return FInviteSent; }
    void SetInviteSent(bool Value);

    // Modified, and the parent stamped as changed (without its before-change event).
    void Changed();
    void Assign(const TParticipant& Participant, bool FullCopy);
    void LoadFromSQL(TSQL& Query);
    void StoreToSQL(TSQL& Statement);
    void Store(bool InTransaction);
    // Read whole first: a damaged record changes nothing.
    void LoadFromStream(TMemoryStream& Stream);
    void StoreToStream(TMemoryStream& Stream) const;

private:
    qint64 FidParticipant;
    TBaseTask* FParentItem;
    bool FModified = false;
    QString FEmail;
    QString FName;
    qint64 FidContact = 0;
    bool FOptional = false;
    TParticipantStatus FStatus = tpsNeedsAction;
    bool FInviteAsked = false;
    bool FInviteSent = false;

    friend class TParticipantList;
};

class TParticipantList {
public:
    explicit TParticipantList(TBaseTask* ParentItem);
    TParticipantList(const TParticipantList&) = delete;
    TParticipantList& operator=(const TParticipantList&) = delete;

    TBaseTask* ParentItem() const { return FParentItem; }
    bool Modified() const { return FModified; }
    void SetModified(bool Value) { FModified = Value; }
    qsizetype Count() const { return qsizetype(FItems.size()); }
    TParticipant* Get(qsizetype Index) const { return FItems.at(size_t(Index)).get(); }

    TParticipant* AddNew();
    void Delete(qsizetype Index);
    void Remove(TParticipant* Participant);
    void Clear();
    void Assign(const TParticipantList& Participants, bool FullCopy);
    // Searched from the end; the address without regard to case.
    TParticipant* FindByAddress(const QString& EMail) const;
    qsizetype IndexOfParticipant(qint64 ID) const;
    TParticipant* FindParticipant(qint64 ID) const;

    // The participants as one address list for a mail header; those
    // without an e-mail address are left out.
    QString AsText() const;
    // One participant per line, for display.
    QString AsTextList(bool NamesOnly) const;

    void Load();
    // Load in two steps, for rows read together with other items' rows: the
    // row the statement stands on (its first eight columns as Load reads
    // them) is appended; then the organizer is taken out as Load does.
    void AddLoaded(TSQL& Query);
    void LoadDone();
    void Store(bool InTransaction);
    void LoadFromStream(TMemoryStream& Stream);
    void StoreToStream(TMemoryStream& Stream) const;

private:
    TBaseTask* FParentItem;
    bool FModified = false;
    std::vector<std::unique_ptr<TParticipant>> FItems;
};

// One mailbox of an address list: the name as a phrase (as it is when it
// holds only atoms and blanks, else a quoted string; commas dropped) and
// the address in angle brackets, or the address alone without a name.
// Empty when Email is no e-mail address.
QString FormatMailboxAddress(const QString& Name, const QString& Email);
// A display name as an RFC 5322 phrase: as it is (control characters
// blanked, trimmed) when it holds only atoms and blanks, else a quoted
// string with quotes and backslashes escaped; commas are kept, inside the
// quotes.
QString FormatMailboxPhrase(const QString& Name);
