#pragma once
// The PC's copies of the phone's own address book and calendars: contacts
// with their sub-records, contact groups, calendars and events with theirs.
// Each record belongs to one TAndroidServer, which keeps it in one of its
// four owning lists; a record reads itself from the element the app sends,
// writes the element the PC sends, and marks itself for the batch stores.

#include "core/utils/DateTime.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

class TAndroidServer;
class TAnSXmlScanner;
class TXMLDocument;
class TXMLNode;

enum TAnSEventAvailability : quint8 { seaBusy, seaFree, seaTentative };
enum TAnSEventAccessLevel : quint8 { salDefault, salConfidential, salPrivate, salPublic };
enum TAnSEventStatus : quint8 { sesTentative, sesConfirmed, sesCanceled };
enum TAnSAttendeeRelation : quint8 { sprNone, sprAttendee, sprOrganizer, sprPerformer, sprSpeaker };
enum TAnSAttendeeStatus : quint8 { spsNone, spsAccepted, spsDeclined, spsInvited, spsTentative };
enum TAnSAttendeeType : quint8 { sptNone, sptRequired, sptOptional, sptResource };
enum TAnSAlarmMethod : quint8 { samDefault, samAlert, samEMail, samSMS };

// What the four record kinds share: the owning server, the marks of the
// batch stores and the document last built.
class TAnSRecord {
public:
    explicit TAnSRecord(TAndroidServer* Server);
    virtual ~TAnSRecord();
    TAnSRecord(const TAnSRecord&) = delete;
    TAnSRecord& operator=(const TAnSRecord&) = delete;

    TAndroidServer* Server() const { return FAnServer; }
    bool Updated() const { return FUpdated; }
    bool Deleted() const { return FDeleted; }
    qint32 Error() const { return FError; }
    const QString& AccountName() const { return FAccountName; }
    const QString& AccountType() const { return FAccountType; }
    void SetAccountName(const QString& Value) { FAccountName = Value; }
    void SetAccountType(const QString& Value) { FAccountType = Value; }

    // Clears the record and fills it from its element's text; a failure of
    // the scanner or of a date is raised.
    virtual void LoadFromXML(const QString& Text);
    // The same from a scanner of a whole message that has just reported the
    // record's start tag; returns after its end tag.
    void LoadFromScanner(TAnSXmlScanner& S) { ReadElement(S, true); }
    // A new document with the record's element as root, kept by the record
    // until the next call. Operation -1 leaves out "operation", OpNum -1 "opNum".
    virtual TXMLDocument* BuildXML(qint8 Operation = -1, qint64 OpNum = -1) = 0;
    // The element without operation and number, LF line ends, UTF-8.
    QByteArray XML();
    // True when the record has its phone identifier.
    virtual bool HasID() const = 0;

protected:
    friend class TAndroidServer;
    // Reads the parts of the element: all the scanner has (InsideRoot false)
    // or up to the end tag of the element it stands in.
    virtual void ReadElement(TAnSXmlScanner& S, bool InsideRoot) = 0;
    // A fresh document holding an empty root element of that name.
    TXMLNode* NewDocument(const QString& Root, qint8 Operation, qint64 OpNum);

    TAndroidServer* FAnServer;
    bool FUpdated = false;
    bool FDeleted = false;
    qint32 FError = 0;
    QString FAccountName;
    QString FAccountType;
    std::unique_ptr<TXMLDocument> FXMLDoc;
};

struct TAnSEMail {
    QString Address;
    QString FieldType;
};

struct TAnSAddress {
    QString FieldType;
    QString Country;
    QString City;
    QString State;
    QString Street;
    QString ZIP;
    QString POBox;
    QString Neighborhood;
    QString Formatted;
};

struct TAnSPhone {
    QString Number;
    QString FieldType;
};

struct TAnSIM {
    QString Service;
    QString ID;
    QString FieldType;
};

struct TAnSURL {
    QString Link;
    QString FieldType;
};

struct TAnSContactEvent {
    QString Date;
    QString FieldType;
};

class TAnSContGroup;

// A raw contact of the phone's address book.
class TAnSContact : public TAnSRecord {
public:
    explicit TAnSContact(TAndroidServer* Server);
    ~TAnSContact() override;

    qint32 ID() const { return FID; }
    void SetID(qint32 Value) { FID = Value; }
    qint32 ContactVersion() const { return FContactVersion; }
    qint32 JoinedContactID() const { return FContactID; }
    void SetJoinedContactID(qint32 Value) { FContactID = Value; }
    bool DeleteRawOnly() const { return FDeleteRawOnly; }
    bool HasID() const override { return FID != 0; }

    QString FirstName, LastName, MiddleName, Prefix, Suffix, NickName, FirstNamePhonetic, LastNamePhonetic,
        MiddleNamePhonetic, Organization, JobTitle, Department, Notes;
    QString DisplayName;
    QByteArray Photo;

    // The display name when it is not blank, else first and last name.
    QString Title() const;

    TXMLDocument* BuildXML(qint8 Operation = -1, qint64 OpNum = -1) override;

protected:
    void ReadElement(TAnSXmlScanner& S, bool InsideRoot) override;

public:

    // Marks the contact to be written (after adding it to the default group);
    // outside a batch the contact store runs at once.
    void Store(bool Batch);
    void Delete(bool Batch, bool RawContactOnly = false);

#define VEXA_ANS_SUBLIST(Type, Single, Plural)                                                                          \
    qsizetype Plural##Count() const { return qsizetype(F##Plural.size()); }                                            \
    Type* Get##Single(qsizetype Index) const { return F##Plural.at(size_t(Index)).get(); }                              \
    Type* New##Single();                                                                                                \
    void Delete##Single(Type* Item);                                                                                    \
    void Clear##Plural() { F##Plural.clear(); }
    VEXA_ANS_SUBLIST(TAnSEMail, EMail, EMails)
    VEXA_ANS_SUBLIST(TAnSAddress, Address, Addresses)
    VEXA_ANS_SUBLIST(TAnSPhone, Phone, Phones)
    VEXA_ANS_SUBLIST(TAnSIM, IM, IMs)
    VEXA_ANS_SUBLIST(TAnSURL, URL, URLs)
    VEXA_ANS_SUBLIST(TAnSContactEvent, Event, Events)

    qsizetype GroupsCount() const { return qsizetype(FGroups.size()); }
    TAnSContGroup* GetGroup(qsizetype Index) const { return FGroups.at(size_t(Index)); }
    void AddToGroup(TAnSContGroup* Group);
    void RemoveFromGroup(TAnSContGroup* Group);
    void RemoveFromAllGroups() { FGroups.clear(); }
    bool IsInGroup(TAnSContGroup* Group) const;
    void AddToDefaultGroup();

private:
    void Clear();

    qint32 FID = 0;
    qint32 FContactVersion = 0;
    std::vector<std::unique_ptr<TAnSEMail>> FEMails;
    std::vector<std::unique_ptr<TAnSAddress>> FAddresses;
    std::vector<std::unique_ptr<TAnSPhone>> FPhones;
    std::vector<std::unique_ptr<TAnSIM>> FIMs;
    std::vector<std::unique_ptr<TAnSURL>> FURLs;
    std::vector<std::unique_ptr<TAnSContactEvent>> FEvents;
    std::vector<TAnSContGroup*> FGroups; // the server's groups, not owned
    qint32 FContactID = 0;
    bool FDeleteRawOnly = false;
};

class TAnSContGroup : public TAnSRecord {
public:
    explicit TAnSContGroup(TAndroidServer* Server);
    qint32 ID() const { return FID; }
    void SetID(qint32 Value) { FID = Value; }
    const QString& SystemID() const { return FSystemID; }
    bool HasID() const override { return FID != 0; }
    QString Name;
    QString Notes;

    TXMLDocument* BuildXML(qint8 Operation = -1, qint64 OpNum = -1) override;

protected:
    void ReadElement(TAnSXmlScanner& S, bool InsideRoot) override;

public:
    void Store(bool Batch);
    void Delete(bool Batch);

private:
    qint32 FID = 0;
    QString FSystemID;
};

class TAnSCalendar : public TAnSRecord {
public:
    explicit TAnSCalendar(TAndroidServer* Server);
    const QString& ID() const { return FID; }
    void SetID(const QString& Value) { FID = Value; }
    bool HasID() const override { return !FID.isEmpty(); }
    bool ReadOnlyCalendar() const { return FReadOnlyCalendar; }
    bool ReadOnlyContent() const { return FReadOnlyContent; }
    QString Title;
    // Red in the low byte, green in the next, blue in the third.
    quint32 Color = 0xFFFFFF;

    TXMLDocument* BuildXML(qint8 Operation = -1, qint64 OpNum = -1) override;

protected:
    void ReadElement(TAnSXmlScanner& S, bool InsideRoot) override;

public:
    void Store(bool Batch);
    // Outside a batch a calendar not yet on the phone takes its events along.
    void Delete(bool Batch);

private:
    QString FID;
    bool FReadOnlyCalendar = false;
    bool FReadOnlyContent = false;
};

struct TAnSEAttendee {
    QString Name;
    TAnSAttendeeRelation Relation = sprNone;
    TAnSAttendeeStatus Status = spsNone;
    TAnSAttendeeType AttType = sptNone;
    QString Email;
};

struct TAnSAlarm {
    qint32 Minutes = 0;
    TAnSAlarmMethod Method = samDefault;
};

struct TAnSExtProp {
    QString Name;
    QString Value;
};

class TAnSEvent : public TAnSRecord {
public:
    explicit TAnSEvent(TAndroidServer* Server);
    ~TAnSEvent() override;

    const QString& ID() const { return FID; }
    void SetID(const QString& Value) { FID = Value; }
    bool HasID() const override { return !FID.isEmpty(); }
    QString Title, Location, Notes;
    bool AllDay = false;
    TDateTime StartTime, EndTime; // local
    const QString& OriginalID() const { return FOriginalID; }
    TDateTime OriginalTime() const { return FOriginalTime; }
    bool OriginalAllDay() const { return FOriginalAllDay; }
    TAnSEventAvailability Availability = seaBusy;
    TAnSEventAccessLevel AccessLevel = salDefault;
    const QString& Organizer() const { return FOrganizer; }
    TAnSEventStatus Status = sesTentative;
    QString RecurrenceRule;

    TAnSCalendar* Calendar() const { return FCalendar; }
    // Null is refused.
    void SetCalendar(TAnSCalendar* Value);

    TXMLDocument* BuildXML(qint8 Operation = -1, qint64 OpNum = -1) override;

protected:
    void ReadElement(TAnSXmlScanner& S, bool InsideRoot) override;

public:
    void Store(bool Batch);
    void Delete(bool Batch);

    // The changed occurrence of this repeating event that starts at DateTime,
    // owned by the caller and not in the server's list.
    std::unique_ptr<TAnSEvent> MakeExceptionFor(TDateTime DateTime) const;

    VEXA_ANS_SUBLIST(TAnSEAttendee, Attendee, Attendees)
    VEXA_ANS_SUBLIST(TAnSAlarm, Alarm, Alarms)
    VEXA_ANS_SUBLIST(TAnSExtProp, ExtProp, ExtProps)
#undef VEXA_ANS_SUBLIST

private:
    friend class TAndroidServer;
    QString FID;
    QString FOriginalID;
    TDateTime FOriginalTime;
    bool FOriginalAllDay = false;
    QString FOrganizer;
    TAnSCalendar* FCalendar = nullptr;
    std::vector<std::unique_ptr<TAnSEAttendee>> FAttendees;
    std::vector<std::unique_ptr<TAnSAlarm>> FAlarms;
    std::vector<std::unique_ptr<TAnSExtProp>> FExtProps;
};
