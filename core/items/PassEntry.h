#pragma once
// The password manager's items. TPassEntry is a record of values, one per
// enabled field of its list's definitions (title 801, user name 802,
// password 803, web address 805, the user's own fields, notes 899), each in
// a plain and a rich form; masked fields hold secrets as plain text.
// TPassGroup is a node of the group tree holding entries as members
// (ASSIGNEES rows owned by the group). Each list owns its items; an entry
// list owns the field definitions its values refer to.

#include "core/items/BaseField.h"
#include "core/items/View.h"
#include "core/items/VexaItem.h"
#include "core/items/VexaItemList.h"

#include <QStringList>
#include <memory>

class TPassEntryFieldList;
class TPassEntryList;
class TPassGroupList;

// Where an entry's field data is split between its column and its blob.
inline constexpr qsizetype PassEntryFieldDataSplit = 2000;

// A password field definition; FieldType 1 means masked.
class TPassEntryField : public TBaseField {
public:
    explicit TPassEntryField(TPassEntryFieldList& List);

    bool Masked() const { return FType == TFieldType(1); }
    // Refused, like the other definition setters, without the right to
    // change field definitions.
    void SetMasked(bool Value);

    QString GetName() const override;
    void LoadFromSQL(TSQL& Query) override;
    void StoreToSQL(TSQL& Statement) override;
    void Assign(const TBaseField& Field) override;
};

class TPassEntryFieldList : public TBaseFieldList {
public:
    // Load false: an empty list (filled by a stream).
    explicit TPassEntryFieldList(TDB& DB, bool Load = true);

    TPassEntryField* Get(qsizetype Index) const { return static_cast<TPassEntryField*>(TBaseFieldList::Get(Index)); }
    TPassEntryField* FindField(qint32 ID) const {
        return static_cast<TPassEntryField*>(TBaseFieldList::FindField(ID));
    }
    TBaseField* AddNew() override;
};

class TPassEntry : public TVexaItem {
public:
    explicit TPassEntry(TPassEntryList& List);
    TPassEntry(TPassEntryList& List, TForLoading Loading);

    TPassEntryList& GetList() const;
    TPassEntryFieldList& Fields() const;

    // By position among the enabled fields; empty outside the values.
    QString GetField(qsizetype Index) const;
    QString GetFieldHTML(qsizetype Index);
    QString GetFieldByID(qint32 idField);
    QString GetFieldByIDHTML(qint32 idField);
    void SetField(qsizetype Index, const QString& Value);
    void SetFieldHTML(qsizetype Index, const QString& Value);
    void SetFieldByID(qint32 idField, const QString& Value);
    void SetFieldByIDHTML(qint32 idField, const QString& Value);
    bool ChangeField(qsizetype Index, const QString& Value);
    bool ChangeFieldHTML(qsizetype Index, const QString& Value);
    bool ChangeFieldByID(qint32 idField, const QString& Value);
    bool ChangeFieldByIDHTML(qint32 idField, const QString& Value);
    // No hooks and no stamps (loading).
    bool PutField(qsizetype Index, const QString& Value);
    bool PutFieldHTML(qsizetype Index, const QString& Value);
    QString GetNotesHTML() { return GetFieldByIDHTML(899); }
    void SetNotesHTML(const QString& Value) { SetFieldByIDHTML(899, Value); }
    // The plain values as loaded (tests, the editor).
    const QStringList& PlainValues() const { return FFields; }

    QString GetGroupNames();
    void SetGroupNames(const QString& Value) { FGroupNames = Value; }
    void UpdateGroupNames();
    qint32 IconIndex() const { return FIconIndex; }
    void SetIconIndex(qint32 Value);
    TDateTime LastUsed() const { return FLastUsed; }
    void SetLastUsed(TDateTime Value);

    QString GetPath() override;
    QString GetFullText() override;
    // Hints show the readable text: no secret.
    QString GetHintText() override;
    bool IsEmpty();
    bool IsEqual(TPassEntry& Entry);
    void Assign(const TVexaItem& Item, bool FullCopy) override;

    // The encoded field data as it is written.
    QByteArray EncodeFieldsData();
    // Replaces the values from encoded data; records of fields not enabled dropped.
    void DecodeFieldsData(const QByteArray& Data);

    void LoadFromSQL(TSQL& Query) override;
    void StoreToSQL(TSQL& Statement);
    void Store(bool InTransaction) override;
    void LoadFromStream(TMemoryStream& Stream) override;
    void StoreToStream(TMemoryStream& Stream) override;

private:
    const TPassEntryField* EnabledFieldAt(qsizetype Index) const;
    // Fills both value lists up to Index (never beyond the enabled fields);
    // false when Index is no enabled position.
    bool FillUpTo(qsizetype Index);
    void TitleChanged(qsizetype Index, const QString& PlainValue);
    // The position of the field, enabled first when a value comes; -1 for none.
    qsizetype PositionForValue(qint32 idField, const QString& Value);
    void BindStatement(TSQL& Statement);

    QStringList FFields;
    QStringList FFieldsHTML;
    bool FFieldsHTMLLinksLoaded = false;
    QString FGroupNames;
    qint32 FIconIndex = -1;
    TDateTime FLastUsed;

    friend class TPassEntryList;
};

class TPassEntryList : public TVexaItemList {
public:
    explicit TPassEntryList(TDB& DB, bool Deleted = false);
    ~TPassEntryList() override;

    TPassEntryFieldList& Fields() const { return *FFields; }
    bool GrNamesLoaded() const { return FGrNamesLoaded; }
    TPassEntry* Get(qsizetype Index) const { return static_cast<TPassEntry*>(TVexaItemList::Get(Index)); }
    TPassEntry* operator[](qsizetype Index) const { return Get(Index); }

    TPassEntry* AddNew();
    void LoadFromSQL(TSQL& Query) override;
    void Load(const QString& IDs) override;
    // The entries of any of the groups (a comma list; what is no number is
    // dropped), each once.
    void LoadGroups(const QString& IDs);
    // Every entry's group names in the group tree's order, in one pass.
    void LoadGroupNames();
    // The definitions, then every entry, with progress.
    void Store(bool InTransaction);
    void StoreToStream(TMemoryStream& Stream) override;
    // A kind byte other than 10 reads nothing more; a record cut short
    // raises with the list as it was.
    void LoadFromStream(TMemoryStream& Stream);
    // As LoadFromStream, keeping the entries here and adding the stream's
    // after them; answers how many were added.
    qsizetype AppendFromStream(TMemoryStream& Stream);

private:
    TPassEntry* AddLoaded(TSQL& Query);
    qsizetype ReadFromStream(TMemoryStream& Stream, bool Append);

    std::unique_ptr<TPassEntryFieldList> FFields;
    bool FGrNamesLoaded = false;
};

class TPassGroup : public TVexaItem {
public:
    explicit TPassGroup(TPassGroupList& List);
    TPassGroup(TPassGroupList& List, TForLoading Loading);
    ~TPassGroup() override;

    const QString& Title() const { return FSubject; }
    void SetTitle(const QString& Value);
    qint32 IconIndex() const { return FIconIndex; }
    void SetIconIndex(qint32 Value);
    bool Expanded() const { return FExpanded; }
    void SetExpanded(bool Value);

    // The member identifiers (decimal, sorted, each once), read on first use.
    const QStringList& GetPassEntries();
    // Takes the identifiers and writes them at once (own transaction).
    void SetPassEntries(const QStringList& Value);
    void AddPassEntry(const QString& ID);
    void AddPassEntries(const QString& IDs);
    void DeletePassEntry(const QString& ID);
    void LoadPassEntries();
    // Members whose rows were just written: taken into the list read before
    // as reading it again would find them; read again when the list holds
    // changes of its own or was never read.
    void MembersWritten(const QList<qint64>& IDs);
    void StorePassEntries(bool InTransaction);
    bool PassEntriesModified() const { return FPassEntriesModified; }
    // The members as read so far, or null before the first use.
    const QStringList* LoadedPassEntries() const { return FPassEntries.get(); }

    QString GetFullText() override;
    void Assign(const TVexaItem& Item, bool FullCopy) override;
    void LoadFromSQL(TSQL& Query) override;
    void Store(bool InTransaction) override;
    void LoadFromStream(TMemoryStream& Stream) override;
    void StoreToStream(TMemoryStream& Stream) override;

private:
    QStringList& Members();
    // The change hook of the member list.
    void MembersChanged();
    bool InsertMember(const QString& ID);

    qint32 FIconIndex = 0;
    bool FExpanded = false;
    std::unique_ptr<QStringList> FPassEntries;
    bool FPassEntriesModified = false;

    friend class TPassGroupList;
};

class TPassGroupList : public TVexaItemList {
public:
    explicit TPassGroupList(TDB& DB, bool Deleted = false);

    TPassGroup* Get(qsizetype Index) const { return static_cast<TPassGroup*>(TVexaItemList::Get(Index)); }
    TPassGroup* operator[](qsizetype Index) const { return Get(Index); }

    TPassGroup* AddNew();
    void LoadFromSQL(TSQL& Query) override;
    // Each entry parsed as a 64-bit identifier; the rest dropped.
    void Load(const QString& IDs) override;
    // Every group with its members, in one transaction.
    void Store(bool InTransaction);
    // Groups that exist here get new identifiers (their children follow);
    // parents not in the list become the top.
    void LoadFromStream(TMemoryStream& Stream);

private:
    TPassGroup* AddLoaded(TSQL& Query);
};

// Moves entries back from the trash (own transaction).
void RestorePassEntries(TDB& DB, const QString& IDs);
// Moves groups back; live groups whose parent is not live go to the top.
void RestorePassGroups(TDB& DB, const QString& IDs);

// The password-group tree (view 9).
class TPassGroupView : public TTreeView {
public:
    explicit TPassGroupView(TDB& DB);
    ~TPassGroupView() override;

    TPassGroupList& Groups() const { return *FGroups; }
    QString GetFieldName(qint32 idField) override;
    TVexaItemList* GetDataList() override;

private:
    std::unique_ptr<TPassGroupList> FGroups;
};

// The readable text of an entry: no password field, no masked field.
QString GetPassEntryText(TPassEntry& Item);
// The same under the passwords module's privacy and lock rules.
QString GetVisiblePassEntryText(TPassEntry& Item);

// Installs the entries' reader of GetItemFullText (groups: their name) and
// the entries' part of an anchor rename.
void InstallPassEntryServices();
