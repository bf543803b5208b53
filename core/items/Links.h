#pragma once
// The link rows of an item (table LINKS) and the anchors of a note page
// (table ANCHORS). An item keeps two link lists: the links found in its rich
// texts, whose hrefs hold the row identifiers once stored, and the links the
// user attached outside the texts. Links into the open database are stored
// in the short form. An anchor is a named place in a page that links point
// at; renaming it gives the new name to the link texts that showed the old.

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <vector>

class TDB;
class TMemoryStream;
class TVexaItem;
class TLinkList;
class TAnchorList;
class TNoteList;

class TLink {
public:
    explicit TLink(TLinkList& List);
    qint64 idLink = 0;
    const QString& Link() const { return FLink; }
    void SetLink(const QString& Value);
    void LoadFromStream(TMemoryStream& Stream);
    void StoreToStream(TMemoryStream& Stream) const;

private:
    TLinkList* FList;
    QString FLink;
    friend class TLinkList;
};

// Owned by its item; the item is not owned.
class TLinkList {
public:
    TLinkList(TVexaItem* Item, bool NonText);
    ~TLinkList();
    TLinkList(const TLinkList&) = delete;
    TLinkList& operator=(const TLinkList&) = delete;

    qsizetype Count() const { return qsizetype(FItems.size()); }
    TLink* Get(qsizetype Index) const { return FItems.at(size_t(Index)).get(); }
    bool NonText() const { return FNonText; }
    bool Modified = false;

    void Changed();
    void Clear();
    void Delete(qsizetype Index);
    void Remove(TLink* Link);
    TLink* AppendLink();
    TLink* AddNew();
    qsizetype IndexOfLink(qint64 ID) const;
    // From the end: the first link whose text contains Link.
    qsizetype IndexOfLink(const QString& Link) const;
    void Assign(const TLinkList& Source, bool FullCopy);
    void Load();
    // Within the caller's write transaction 1.
    void Store(bool New);
    void LoadFromStream(TMemoryStream& Stream);
    void StoreToStream(TMemoryStream& Stream) const;

private:
    TVexaItem* FItem;
    bool FNonText;
    std::vector<std::unique_ptr<TLink>> FItems;
};

class TAnchor {
public:
    explicit TAnchor(TAnchorList& List);
    qint32 idAnchor() const { return FidAnchor; }
    void SetidAnchor(qint32 Value);
    qint64 idParent() const { return FidParent; }
    void SetidParent(qint64 Value) { FidParent = Value; }
    const QString& Name() const { return FName; }
    void SetName(const QString& Value);
    qint32 ItemNo = 0;

    void Assign(const TAnchor& Anchor, bool FullCopy);
    QString GetLink();
    // The page's path and name, and the tree of the page's note, found
    // among the list's notes; empty and 0 when the page is not there.
    QString GetPath();
    qint32 GetidTree();
    bool GetIsStored();
    void SetIsStored(bool Value) { FIsStored = Value; }
    void LoadFromStream(TMemoryStream& Stream);
    void StoreToStream(TMemoryStream& Stream) const;
    // Gives the current name to the link texts that showed OrigName.
    void CheckLinks(const QString& OrigName);

private:
    TAnchorList* FList;
    qint32 FidAnchor = 0;
    qint64 FidParent = 0;
    QString FName;
    bool FIsStored = false;
    friend class TAnchorList;
};

class TAnchorList {
public:
    // idParent: the page; 0 for a list of all anchors.
    TAnchorList(TDB& DB, qint64 idParent);
    ~TAnchorList();
    TAnchorList(const TAnchorList&) = delete;
    TAnchorList& operator=(const TAnchorList&) = delete;

    TDB& DB() const { return *FDB; }
    qint64 idParent() const { return FidParent; }
    qsizetype Count() const { return qsizetype(FItems.size()); }
    TAnchor* Get(qsizetype Index) const { return FItems.at(size_t(Index)).get(); }
    bool Modified() const { return FModified; }
    void SetModified(bool Value) { FModified = Value; }

    void Clear();
    TAnchor* AddNew();
    qsizetype IndexOfAnchor(qint32 ID) const;
    qsizetype IndexOfAnchor(const QString& Name) const;
    void Delete(qsizetype Index, bool InTransaction);
    void DeleteAnchor(qint32 idAnchor, bool InTransaction);
    void Assign(const TAnchorList& Anchors, bool FullCopy);
    void Load();
    void LoadAll();
    // Within the caller's write transaction 1.
    void Store(bool New);
    void LoadFromStream(TMemoryStream& Stream);
    void StoreToStream(TMemoryStream& Stream) const;
    // All live notes with their pages, loaded on first use.
    TNoteList& GetNotes();

private:
    void LoadRows(const QString& SQL, bool ByParent);

    TDB* FDB;
    qint64 FidParent;
    bool FModified = false;
    std::vector<std::unique_ptr<TAnchor>> FItems;
    std::unique_ptr<TNoteList> FNotes;
    friend class TAnchor;
};

// The link rows that point at Target (a short link, "/contacts/12") or
// below it ("/notes/5/9"): Target itself or Target "/" …, found through the
// index on Link. Under a data password the lookup runs over the enciphered
// beginning and each row is checked again after deciphering. TextOnly: the
// links in texts only.
using TLinkRowStep = std::function<void(qint64 idLink, qint64 idItem, const QString& Link, bool NonText)>;
void ForEachLinkTo(TDB& DB, const QString& Target, bool TextOnly, const TLinkRowStep& Step);

// The identifiers of the items whose texts link into the note (the prefix
// "/notes/" idNote); under a data password the enciphered prefix lookup,
// each row checked again after deciphering.
std::vector<qint64> FindItemsLinkingToNote(TDB& DB, qint64 idNote);
// Deletes the link rows that point at the item (its short link, and what
// lies below it for a note). The delete triggers do this without a data
// password; with one they cannot match the enciphered column.
void DeleteLinksToItem(TDB& DB, qint64 ID, bool InTransaction);

// The link texts of anchor links in HTML ("<a href=\"" AnchorLink …) that
// show OrigName (CR LF ignored) get NewName; true when any did.
bool RewriteAnchorLinksHTML(QString& HTML, const QString& AnchorLink, const QString& OrigName,
                            const QString& NewName);
// The same over the HYPERLINK fields of a page's RTF.
bool RewriteAnchorLinksRTF(QByteArray& RTF, const QString& AnchorLink, const QString& OrigName,
                           const QString& NewName);

// What renaming an anchor does for the items of one kind that link to its
// note: the kinds' lists register it (events, to-dos, notes, pages,
// contacts, password entries).
using TAnchorRenameHandler = void (*)(TDB& DB, const std::vector<qint64>& IDs, const QString& AnchorLink,
                                      const QString& OrigName, const QString& NewName);
void RegisterAnchorRenameHandler(int ItemType, TAnchorRenameHandler Handler);
