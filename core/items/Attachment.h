#pragma once
// Files hung on items (table ATTACHMENTS): contents kept in the database in
// the compressed blob form, or, for an attachment whose file name has a
// folder part, a link to a file outside the database with no contents.
// Contents are loaded only when asked for. Mail keeps inline parts as
// attachments with a content id ("cid:…"), notes keep their pages' files
// the same way. TAttachmentList holds the attachments of one item, or any
// selection of them; it owns its attachments.

#include "core/utils/DateTime.h"
#include "core/utils/ItemID.h"

#include <QString>
#include <QtGlobal>
#include <memory>
#include <vector>

class QIODevice;
class TDB;
class TSQL;
class TMemoryStream;
class TAttachmentList;

class TAttachment {
public:
    explicit TAttachment(TAttachmentList& List);
    ~TAttachment();
    TAttachment(const TAttachment&) = delete;
    TAttachment& operator=(const TAttachment&) = delete;

    TAttachmentList& List() const { return *FList; }
    bool Modified = true;
    qint64 idAttachment = 0;
    qint64 idParent = 0;
    TDateTime LastChanged;
    QString CID;
    bool InviteAccepted = false;
    QString InviteEMail;
    QString InviteUserName;
    QString ReplyAttendee;

    const QString& FileName() const { return FFileName; }
    void SetFileName(const QString& Value);
    // A file outside the database: the name has a folder part.
    bool IsLink() const;
    // The file-name column: "cid:…|name", "cid:…" or the name.
    QString FileNameColumn() const;
    void SetFileNameColumn(const QString& Column);

    bool DataLoaded() const { return FData != nullptr; }
    // The contents, loaded from the database on first use.
    TMemoryStream& GetDataStream();
    qint32 GetSize();
    void SetSize(qint32 Value) { FSize = Value; }
    // The contents as UTF-8 text.
    QString AsString();
    void SetAsString(const QString& Value);

    bool IsStored();
    void Assign(const TAttachment& Attachment, bool FullCopy);
    void LoadDataFromStream(QIODevice& Stream);
    void LoadDataFromStream(const TMemoryStream& Stream);
    void LoadDataFromFile(const QString& FileName);
    void StoreDataToStream(QIODevice& Stream);
    void StoreDataToAttachment(TAttachment& Attachment);
    void StoreDataFromStream(const TMemoryStream& Stream, bool InTransaction);
    // The same with the whole content of a seekable device, streamed (a
    // large download is never held in memory).
    void StoreDataFromDevice(QIODevice& Device, bool InTransaction);
    // Target is a file, or a folder ending in "/" that receives the
    // attachment under the last component of its own name.
    void StoreToFile(const QString& Target);
    void StoreFileName();
    void StoreFromFile(const QString& FileName);
    void Store(bool InTransaction);
    void StoreToSQL(TSQL& Statement);
    void LoadFromSQL(TSQL& Query);
    // The stored contents into Stream (replaced); empty for no row or NULL.
    void LoadDataFromDB(TMemoryStream& Stream);
    // At the device's position; false for no row or NULL.
    bool LoadDataFromDB(QIODevice& Stream);

    bool IsCancelFor(const QString& EMail);
    bool IsInviteFor(const QString& EMail);
    bool IsReply();

    void LoadFromStream(TMemoryStream& Stream);
    void StoreToStream(TMemoryStream& Stream, bool ForceData);

private:
    // The lines of an iCalendar file, unfolded; false when the name is not one.
    bool CalendarLines(QStringList& Lines);
    TDB& DB() const;

    TAttachmentList* FList;
    QString FFileName;
    std::unique_ptr<TMemoryStream> FData;
    qint32 FSize = 0;
    // The id this object made for itself: while idAttachment is still that
    // id and this object has not stored it, no row can have it.
    qint64 FFreshID = 0;
    friend class TAttachmentList;
};

class TAttachmentList {
public:
    TAttachmentList(TDB& DB, qint64 idParent);
    ~TAttachmentList();
    TAttachmentList(const TAttachmentList&) = delete;
    TAttachmentList& operator=(const TAttachmentList&) = delete;

    TDB& DB() const { return *FDB; }
    qint64 idParent() const { return FidParent; }
    void SetidParent(qint64 Value) { FidParent = Value; }
    qsizetype Count() const { return qsizetype(FItems.size()); }
    TAttachment* Get(qsizetype Index) const { return FItems.at(size_t(Index)).get(); }
    void Clear() { FItems.clear(); }
    // Swaps two attachments in place (the views' sort).
    void Exchange(qsizetype A, qsizetype B) { std::swap(FItems.at(size_t(A)), FItems.at(size_t(B))); }

    TAttachment* AddNew();
    qsizetype IndexOfItem(qint64 ID) const;
    TAttachment* FindItem(qint64 ID) const;
    qsizetype IndexOfItem(const QString& FileName) const;
    qsizetype IndexOfAttachment(const QString& FileName, qint32 Size) const;
    TAttachment* GetCancelFor(const QString& EMail);
    TAttachment* GetInviteFor(const QString& EMail);
    TAttachment* GetReply();
    bool IsChanged();
    void Delete(qsizetype Index, bool InTransaction);
    void DeleteItem(qint64 idItem, bool InTransaction);
    void Assign(const TAttachmentList& Attachments, bool FullCopy, bool Adding = false);
    void LoadFromSQL(TSQL& Query);
    void Load(bool LoadData);
    void Load(qint32 MaxSize, bool LoadData);
    void Load(TItemType ItemType, qint32 idAccount);
    void Load(const QString& IDs);
    void LoadAll(bool IncludeDeleted);
    void Store(bool InTransaction, bool ShowStatus = false);
    void LoadFromStream(TMemoryStream& Stream);
    void StoreToStream(TMemoryStream& Stream, bool ForceData);
    int RealAttachmentsCount() const;

    static const char* const LoadFields;

private:
    TDB* FDB;
    qint64 FidParent;
    std::vector<std::unique_ptr<TAttachment>> FItems;
};

// Removes the attachments parked under the current user (no item yet).
void DeleteTempAttachments(TDB& DB);
// Removes every attachment row under Parent (an item's own before its new
// set is stored).
void DeleteAttachmentsOf(TDB& DB, qint64 idParent, bool InTransaction);
// Deletes the attachment rows in one batch, in the open write transaction
// 1 when InTransaction, else in one of its own.
void DeleteAttachmentRows(TDB& DB, const std::vector<qint64>& IDs, bool InTransaction);
