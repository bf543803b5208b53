#pragma once
// TVexaItem: the base of every stored item. It holds what every kind's row
// shares (identifier, parent, access masks, stamps, subject, tags, manual
// order) and the rules all kinds follow: who may change an item, how a
// change is stamped and announced, how the parent chain is walked, how tags
// are kept, the store contract, and the clipboard record. Every item belongs
// to one TVexaItemList for its whole life, which owns it.

#include "core/utils/DateTime.h"
#include "core/utils/ItemID.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>
#include <memory>

class TAttachmentList;
class TDB;
class TSQL;
class TLinkList;
class TMemoryStream;
class TVexaItemList;

class TVexaItem {
public:
    // Marks the constructor of items that a list fills from query rows.
    struct TForLoading {};

    TVexaItem(const TVexaItem&) = delete;
    TVexaItem& operator=(const TVexaItem&) = delete;
    virtual ~TVexaItem();

    TVexaItemList& List() const { return *FList; }
    TDB& DB() const;
    // The kind of the owning list.
    TItemType ItemType() const;

    bool Modified() const { return FModified; }
    void SetModified(bool Value) { FModified = Value; }
    bool UserDataModified() const { return FUserDataModified; }
    void SetUserDataModified(bool Value) { FUserDataModified = Value; }

    qint64 idItem() const { return FidItem; }
    // Moves the list's index entry; the new id is not known to be stored.
    virtual void SetidItem(qint64 ID);
    qint64 idParent() const { return GetidParent(); }
    virtual qint64 GetidParent() const { return FidParent; }
    virtual void SetidParent(qint64 ID);
    qint32 idEditor() const { return FidEditor; }

    // The read mask: 0 private, all bits public, else one bit per reader.
    quint64 Access() const { return FReadAccess; }
    void SetAccess(quint64 ReadMask);
    // The write mask: 0 status read-only.
    quint64 WriteAccess() const { return FWriteAccess; }

    TDateTime Created() const { return FCreated; }
    void SetCreated(TDateTime Value) { FCreated = Value; }
    TDateTime LastChanged() const { return FLastChanged; }
    void SetLastChanged(TDateTime Value);

    const QString& Subject() const { return FSubject; }
    virtual QString GetSubjectHTML();

    TItemStatus GetStatus();
    virtual void SetStatus(TItemStatus Value);
    virtual bool GetStatusReadOnly() { return FWriteAccess == 0; }
    virtual void SetStatusReadOnly(bool Value);
    virtual bool GetReadOnly();
    virtual bool GetNetworkReadOnly();
    bool CanExport() const;

    // A free value for the caller, never stored.
    qintptr Tag = 0;

    // Parent chain, inside the owning list.
    TVexaItem* GetParent();
    virtual int GetLevel();
    virtual QString GetPath();
    bool HasParent(qint64 AidParent);
    bool HasChilds() const;
    bool HasReadOnlyChild();
    TDateTime GetTreeCreated();
    TDateTime GetTreeLastChanged();

    virtual QString GetShortText() { return FSubject; }
    virtual QString GetFullText() = 0;
    virtual QString GetHintText() { return GetFullText(); }

    qint32 Index() const { return FIndex; }
    void SetIndex(qint32 Value);

    QString GetTags() const;
    void SetTags(const QString& Value);
    const QString& TagsRaw() const { return FTags; }
    QString GetTagsHTML() const;
    bool HasTag(const QString& TagName) const;
    void AddTag(const QString& TagName);
    void RemoveTag(const QString& TagName) { RenameTag(TagName, QString()); }
    void RenameTag(const QString& OldTag, const QString& NewTag);

    // Asks the database until the row is found; true is kept.
    bool GetIsStored();
    void SetIsStored(bool Value) { FIsStored = Value; }
    // What is known without asking the database.
    bool IsStoredKnown() const { return FIsStored; }
    bool History() const { return FHistory; }
    void SetHistory(bool Value) { FHistory = Value; }

    // Created on first use; its owner is set on every call.
    TAttachmentList& GetAttachments();
    bool HasAttachments() const { return FAttachments != nullptr; }
    QString GetAttachmentNames();
    void UpdateAttachmentNames();
    // Adds the shown form of one attachment's stored file name to Names
    // (none for a message's inline "cid:" parts or a name that gives none).
    void AddAttachmentName(QStringList& Names, const QString& FileName) const;
    void SetNoAttachmentNames();
    bool AttNamesLoaded() const { return FAttNamesLoaded; }
    void SetAttNamesLoaded(bool Value) { FAttNamesLoaded = Value; }
    // The owner whose attachments the item shows (an event of a series: its master).
    virtual qint64 AttachmentOwnerID() const { return FidItem; }

    virtual void Assign(const TVexaItem& Item, bool FullCopy);

    virtual void LoadFromSQL(TSQL& Query) = 0;
    virtual void Store(bool InTransaction) = 0;

    // The clipboard record of the base; kinds append their fields.
    virtual void LoadFromStream(TMemoryStream& Stream);
    virtual void StoreToStream(TMemoryStream& Stream);
    virtual void StoreLinkToStream(TMemoryStream& Stream);
    // The item's full link.
    virtual QString GetLink();
    // The full link of one of the item's text link rows; empty when none.
    QString GetLink(qint64 idLink);
    // The identifier of the text link row of Link, added when missing.
    qint64 AddLink(const QString& Link);
    // Rich texts keep link-row identifiers as their link targets: Resolve
    // turns them back into links, Encode the other way.
    QString ResolveLinks(const QString& Text);
    QString EncodeLinks(const QString& Text);
    // Both lists are created on first use.
    TLinkList& GetLinks();
    TLinkList& GetNonTextLinks();
    bool HasLinks() const { return FLinks != nullptr; }
    bool HasNonTextLinks() const { return FNonTextLinks != nullptr; }

    // The items related through links, one entry per link (BackLinks.cpp).
    virtual void GetReferencesItemsID(QStringList& IDs, bool BackTextOnly);

    virtual void DoBeforeChange();
    virtual void DoStore();
    virtual void DoCancel();
    virtual void DoDelete();
    virtual void DoTagsChange();
    // The item now belongs to FList (a list took it over from another):
    // whatever it keeps of its former list is let go.
    virtual void ListChanged() {}

    // Writes the link lists that were created (inside the store's transaction).
    virtual void StoreLinks(bool New);
    // Gives the new subject to the links to the item in other items.
    virtual void UpdateBackLinks();

protected:
    // The latest of a stamp over the item and its descendants in the list.
    TDateTime LatestInTree(TDateTime TVexaItem::*Stamp);
    // Works out the stamps a TTreeStampsMemo keeps for children of one parent.
    static void KeepChildrenStamps();
    // The kind's constructor passes the kind that decides the identifier
    // and the manual order.
    TVexaItem(TVexaItemList& List, TItemType ItemType);
    // An item about to be filled from a row by LoadFromSQL: none of the new
    // item's steps (identifier, masks, editor, stamps, position) are taken.
    TVexaItem(TVexaItemList& List, TForLoading);

    // LastChanged := now and Modified.
    void Stamp();
    // After a failed insert of a new item: true, with a new identifier
    // drawn, when the failure was its drawn identifier being taken by
    // another row (a short kind draws only 24 bits) and the item was never
    // stored, so nothing refers to the old one; the caller binds and inserts
    // again. False otherwise (and after FreshIDDraws tries).
    bool DrawAgainAfter(const std::exception& Error, int Draw);
    // What LoadFromSQL ends with: clean and stored.
    void LoadDone();

    // One store contract for every kind: the kind gives its statements and
    // binders. A write that fails leaves the flags as they were (the item
    // stays dirty) and rolls back the transaction it started.
    struct TStoreSteps {
        QString InsertSQL;
        QString UpdateSQL;
        std::function<void(TSQL& Statement, bool New)> BindShared;
        QString UserUpdateSQL;
        QString UserInsertSQL;
        std::function<void(TSQL& Statement, bool Insert)> BindUser;
        // Further writes of the kind (reminder, members, picture …).
        std::function<void(bool New)> Extras;
        // A further reason of the kind to store although nothing is dirty.
        bool Force = false;
    };
    void StoreItem(bool InTransaction, const TStoreSteps& Steps);

    // The base record, read whole into a value first so that a damaged
    // record changes nothing; kinds read their own fields before applying.
    struct TBaseRecord {
        qint64 idItem = 0;
        qint64 idParent = 0;
        quint64 ReadAccess = 0;
        quint64 WriteAccess = 0;
        QString Subject;
        QString SubjectHTML;
        qint32 Index = 0;
        QString Tags;
        // The attachment and non-text link blocks as read (count and
        // records); empty for none.
        QByteArray Attachments;
        QByteArray NonTextLinks;
    };
    static TBaseRecord ReadBaseRecord(TMemoryStream& Stream);
    void ApplyBaseRecord(const TBaseRecord& Record);

    // Raw tag list: the entries as stored.
    QStringList TagEntries() const;

    qint64 FidItem = 0;
    qint32 FidEditor = 0;
    quint64 FReadAccess = 0;
    quint64 FWriteAccess = 0;
    bool FAttNamesLoaded = false;
    bool FHistory = false;
    TVexaItemList* FList;
    bool FModified = false;
    bool FUserDataModified = false;
    qint64 FidParent = 0;
    TVexaItem* FParent = nullptr;
    TDateTime FCreated;
    TDateTime FLastChanged;
    QString FSubject;
    QString FSubjectOrig;
    QString FSubjectHTML;
    bool FSubjectHTMLLinksLoaded = false;
    qint32 FIndex = 0;
    QString FAttachmentNames;
    QString FTags;
    bool FIsStored = false;
    // The identifier drawn for a new item until its first store is tried: an
    // item of that identifier found in the database is another one (the
    // short kinds draw only 24 bits), so the first store inserts.
    qint64 FFreshID = 0;
    std::unique_ptr<TLinkList> FLinks;
    std::unique_ptr<TLinkList> FNonTextLinks;
    std::unique_ptr<TAttachmentList> FAttachments;

    friend class TVexaItemList;
};

// The lookup of the tag colours: the tag's colour in the stored
// blue-green-red order, NoTagColor when none or not a number.
inline constexpr int NoTagColor = 0x1FFFFFFF;
int GetTagColor(const QString& Tag);

// While one is alive on a thread, the subtree stamps that thread reads
// (GetTreeCreated, GetTreeLastChanged, each a walk over the whole list) are
// worked out once per item and kept. For a run of comparisons over lists
// that do not change meanwhile, such as a place looked up among sorted
// siblings; one inside another uses the outer one's.
class TTreeStampsMemo {
public:
    TTreeStampsMemo();
    ~TTreeStampsMemo();
    TTreeStampsMemo(const TTreeStampsMemo&) = delete;
    TTreeStampsMemo& operator=(const TTreeStampsMemo&) = delete;
    // The stamps of List's items directly under idParent (0: the top level)
    // are worked out together, in one pass over List, the first time one of
    // them is asked for.
    void KeepChildrenOf(TVexaItemList& List, qint64 idParent);
    // The latest stamps of Item's subtree (Item's own included), worked out
    // by the caller from what it knows of the subtree: kept as given.
    void Keep(const TVexaItem& Item, TDateTime Created, TDateTime LastChanged);
    struct TData;

private:
    std::unique_ptr<TData> FData;
};
