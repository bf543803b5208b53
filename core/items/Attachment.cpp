/*
 * Keeps attachments in memory and moves them between the database, files, streams and other lists.
 * Loading a row brings the name, size and time; the contents normally stay in the database until
 * GetDataStream needs them, so a null FData means not loaded rather than empty. Edits set
 * Modified, and Store then updates or inserts depending on IsStored, which uses FFreshID to
 * recognise an id that has no row yet. The list owns its attachments, fills them from queries laid
 * out as in LoadFields and stores them in one transaction.
 */
#include "core/items/Attachment.h"
#include "core/items/WriteTransaction.h"

#include "core/db/DB.h"
#include "core/items/BlobStreams.h"
#include "core/items/MemoryStream.h"
#include "core/platform/VexaError.h"
#include "core/settings/Folders.h"
#include "core/utils/DateTextFunctions.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/Status.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <algorithm>

namespace {

// The last component of a stored name; "/" and "\" both separate (names
// made on Windows or by mail).
QString AttachmentLastComponent(const QString& Name) {
    // lastIndexOf gives -1 for a missing separator, so a plain name comes back whole through
    // mid(0). "a/b\c.txt" gives 3 and then "c.txt"; a name that ends in a separator gives an empty
    // string.
    const qsizetype at = std::max(Name.lastIndexOf(u'/'), Name.lastIndexOf(u'\\'));
    return Name.mid(at + 1);
}

[[noreturn]] void AttachmentCreateError(const QString& File, const QString& Why) {
    throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(File, Why));
}

QString AttachmentChangeLine(qint64 ID, TDateTime Changed) {
    return QString::number(ID) + u' ' + DateTimeToStr(Changed);
}

} // namespace

// TAttachment::LoadFromSQL reads these columns by position, 0 to 4, so both must change together.
// Loads that want the contents append Data, which becomes field 5.
const char* const TAttachmentList::LoadFields = "idAttachment,idParent,LastChanged,FileName,Size";

// --- TAttachment -------------------------------------------------------------------------

TAttachment::TAttachment(TAttachmentList& List)
    : idAttachment(NewItemID(itAttachment)), LastChanged(TDateTime::Now()), FList(&List), FFreshID(idAttachment) {}

TAttachment::~TAttachment() = default;

TDB& TAttachment::DB() const {
    return FList->DB();
}

void TAttachment::SetFileName(const QString& Value) {
    // POSIX paths carry no drive: the portable rule leaves names as they are.
    if (Value == FFileName) return;
    FFileName = Value;
    Modified = true;
}

// A separator in the name means that it is a path rather than a plain name. Assign then fetches no
// contents from the source's row, and Store does not take its short update.
bool TAttachment::IsLink() const {
    return FFileName.contains(u'/') || FFileName.contains(u'\\');
}

// One column holds content id and name: "cid:logo|logo.png" for both, otherwise whichever of them
// is set. SetFileNameColumn knows an id by its "cid:" prefix, so CID must include the prefix to be
// read back as an id.
QString TAttachment::FileNameColumn() const {
    if (CID.isEmpty()) return FFileName;
    if (FFileName.isEmpty()) return CID;
    return CID + u'|' + FFileName;
}

void TAttachment::SetFileNameColumn(const QString& Column) {
    if (Column.startsWith(QLatin1String("cid:"))) {
        // The first bar divides the two: "cid:a|b|c.png" gives the id "cid:a" and the name
        // "b|c.png".
        const qsizetype bar = Column.indexOf(u'|');
        CID = bar < 0 ? Column : Column.left(bar);
        FFileName = bar < 0 ? QString() : Column.mid(bar + 1);
    } else {
        CID.clear();
        FFileName = Column;
    }
}

// Loads on first use and keeps the contents afterwards. They are read into a local stream first,
// so a read that throws leaves FData null and the next call tries again. The attachment owns the
// stream; the reference ends when FData is replaced or reset, as Assign can do.
TMemoryStream& TAttachment::GetDataStream() {
    if (!FData) {
        auto data = std::make_unique<TMemoryStream>();
        LoadDataFromDB(*data);
        data->SetPosition(0);
        FData = std::move(data);
    }
    return *FData;
}

// Loaded contents decide the size. Until then the size noted from the row answers, so asking for
// it reads no blob.
qint32 TAttachment::GetSize() {
    if (FData) FSize = qint32(FData->Size());
    return FSize;
}

QString TAttachment::AsString() {
    return QString::fromUtf8(GetDataStream().Data());
}

void TAttachment::SetAsString(const QString& Value) {
    LoadDataFromStream(TMemoryStream(Value.toUtf8()));
}

bool TAttachment::IsStored() {
    // Made here with a fresh id and not stored since: there is no row to ask
    // for (a message store would otherwise ask once per attachment).
    if (idAttachment == FFreshID) return false;
    TSQL& q = *DB().PrepareReadSQL(QStringLiteral("select idAttachment from AttachmentNameView where idAttachment=:P0"));
    q.Params()[0].SetAsInt64(idAttachment);
    q.ExecQuery();
    const bool found = !q.Eof();
    q.Close();
    return found;
}

void TAttachment::Assign(const TAttachment& Attachment, bool FullCopy) {
    FFileName = Attachment.FFileName;
    CID = Attachment.CID;
    // Loaded contents are copied. If the source is unloaded, a plain copy reads them from the
    // source's row now, because under its own id it could not find them later. A full copy may
    // stay unloaded: it takes the source's id below, and GetDataStream then reads the same row.
    if (Attachment.FData) {
        if (!FData) FData = std::make_unique<TMemoryStream>();
        *FData = *Attachment.FData;
        FData->SetPosition(0);
    } else if (!FullCopy && !Attachment.IsLink() && const_cast<TAttachment&>(Attachment).IsStored()) {
        // A stored copy must never be an empty file: the contents come from
        // the source's row.
        auto data = std::make_unique<TMemoryStream>();
        const_cast<TAttachment&>(Attachment).LoadDataFromDB(*data);
        data->SetPosition(0);
        FData = std::move(data);
    } else {
        FData.reset();
    }
    FSize = Attachment.FSize;
    Modified = true;
    // A plain copy keeps its own id and counts as modified, so a new attachment filled this way is
    // inserted by Store. A full copy stands for the source's row and is modified just when the
    // source is.
    if (FullCopy) {
        idAttachment = Attachment.idAttachment;
        Modified = Attachment.Modified;
    }
}

// Replaces the contents in memory and marks them for Store; the database is not touched. Position
// 0 lets the next reader start at the first byte.
void TAttachment::LoadDataFromStream(QIODevice& Stream) {
    if (!FData) FData = std::make_unique<TMemoryStream>();
    FData->LoadFromStream(Stream);
    FData->SetPosition(0);
    FSize = qint32(FData->Size());
    Modified = true;
}

void TAttachment::LoadDataFromStream(const TMemoryStream& Stream) {
    if (!FData) FData = std::make_unique<TMemoryStream>();
    *FData = Stream;
    FData->SetPosition(0);
    FSize = qint32(FData->Size());
    Modified = true;
}

// Opening comes first, so a file that cannot be opened leaves name and contents as they were. The
// folder part is dropped from the name, as a separator in it would make IsLink true.
void TAttachment::LoadDataFromFile(const QString& FileName) {
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, file.errorString()));
    FFileName = AttachmentLastComponent(FileName);
    LoadDataFromStream(file);
}

// Contents that are not loaded go from the row to the device without being kept in FData, so
// saving a large attachment does not leave it in memory.
void TAttachment::StoreDataToStream(QIODevice& Stream) {
    if (FData) {
        if (Stream.write(FData->Data()) != FData->Size())
            throw EStreamError(QStringLiteral("Stream write error: %1").arg(Stream.errorString()));
        return;
    }
    LoadDataFromDB(Stream);
}

void TAttachment::StoreDataToAttachment(TAttachment& Attachment) {
    if (!Attachment.FData) Attachment.FData = std::make_unique<TMemoryStream>();
    if (FData)
        *Attachment.FData = *FData;
    else
        LoadDataFromDB(*Attachment.FData);
    Attachment.FData->SetPosition(0);
    Attachment.FSize = GetSize();
    // With nothing loaded, GetSize has answered the size noted from the row; the number of bytes
    // just read replaces it.
    if (!FData) Attachment.FSize = qint32(Attachment.FData->Size());
}

// Writes the given contents to the row at once, whatever Modified says. This is an update, so the
// attachment must already have a row.
void TAttachment::StoreDataFromStream(const TMemoryStream& Stream, bool InTransaction) {
    LastChanged = TDateTime::Now();
    FSize = qint32(Stream.Size());
    TDB& db = DB();
    InWriteTransaction(db, InTransaction, [&] {
        TSQL& sql = *db.PrepareWriteSQL(
            1, QStringLiteral("update AttachmentEditView set LastChanged=current_timestamp,Data=:P0,Size=:P1 where "
                              "idAttachment=:P2"));
        WriteStreamToBlob(&Stream, sql.Params()[0]);
        sql.Params()[1].SetAsInteger(FSize);
        sql.Params()[2].SetAsInt64(idAttachment);
        sql.ExecQuery();
    });
}

// The same update as StoreDataFromStream, but the blob is written from the device, so the contents
// need no TMemoryStream here. Device.size() supplies the stored size, so the device must know its
// length beforehand.
void TAttachment::StoreDataFromDevice(QIODevice& Device, bool InTransaction) {
    LastChanged = TDateTime::Now();
    FSize = qint32(Device.size());
    TDB& db = DB();
    InWriteTransaction(db, InTransaction, [&] {
        TSQL& sql = *db.PrepareWriteSQL(
            1, QStringLiteral("update AttachmentEditView set LastChanged=current_timestamp,Data=:P0,Size=:P1 where "
                              "idAttachment=:P2"));
        WriteFileToBlob(Device, sql.Params()[0]);
        sql.Params()[1].SetAsInteger(FSize);
        sql.Params()[2].SetAsInt64(idAttachment);
        sql.ExecQuery();
    });
}

// A Target that ends in a separator is a folder and gets the last component of the stored name;
// any other Target is the complete path. "/out/" with the name "mail/a.txt" writes "/out/a.txt".
void TAttachment::StoreToFile(const QString& Target) {
    QString path = Target;
    if (Target.endsWith(u'/') || Target.endsWith(u'\\')) {
        // Stored names come from mail and other databases: only the last
        // component is taken, and never one that leaves the folder.
        const QString name = AttachmentLastComponent(FFileName);
        if (name.isEmpty() || name == u"." || name == u"..")
            AttachmentCreateError(Target + name, QStringLiteral("The attachment has no usable file name."));
        path = QDir(Target).filePath(name);
        if (QFileInfo(path).absoluteDir() != QDir(QFileInfo(Target).absoluteFilePath()))
            AttachmentCreateError(path, QStringLiteral("The file would lie outside the folder."));
    }
    // An attachment that stands for a file in the temporary folder is that file.
    if (!TempDir.isEmpty() && FFileName.contains(TempDir)) {
        if (QFileInfo(path).absoluteFilePath() == QFileInfo(FFileName).absoluteFilePath()) return;
        // Written beside and renamed over: a failed copy leaves the old file whole.
        QFile source(FFileName);
        if (!source.open(QIODevice::ReadOnly)) AttachmentCreateError(path, source.errorString());
        QSaveFile copy(path);
        if (!copy.open(QIODevice::WriteOnly)) AttachmentCreateError(path, copy.errorString());
        while (!source.atEnd()) {
            // Pieces of 1 << 20 bytes (1 MiB) keep memory use independent of the file's size. An
            // empty piece without an error is the end of the file; with one, the copy is dropped
            // and the error thrown.
            const QByteArray chunk = source.read(1 << 20);
            if (chunk.isEmpty()) {
                if (source.error() == QFileDevice::NoError) break;
                copy.cancelWriting();
                AttachmentCreateError(path, source.errorString());
            }
            if (copy.write(chunk) != chunk.size()) {
                copy.cancelWriting();
                AttachmentCreateError(path, copy.errorString());
            }
        }
        if (!copy.commit()) AttachmentCreateError(path, copy.errorString());
        return;
    }
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) AttachmentCreateError(path, out.errorString());
    // This may throw. The commit is then not reached, and QSaveFile leaves an existing target as
    // it was.
    StoreDataToStream(out);
    if (!out.commit()) AttachmentCreateError(path, out.errorString());
}

// Without a row there is nothing to rename, and the name is written by the first Store. Modified
// is left alone, so other pending changes are still stored later.
void TAttachment::StoreFileName() {
    if (!IsStored()) return;
    TDB& db = DB();
    InWriteTransaction(db, false, [&] {
        TSQL& sql = *db.PrepareWriteSQL(1, QStringLiteral("update AttachmentEditView set FileName=:P0 where idAttachment=:P1"));
        sql.Params()[0].SetAsUTF8String(FileNameColumn());
        sql.Params()[1].SetAsInt64(idAttachment);
        sql.ExecQuery();
    });
}

// Inserts a row directly from the file without filling FData; GetDataStream can read the contents
// back from the row. IsStored is not asked, so the id must not have a row yet.
void TAttachment::StoreFromFile(const QString& FileName) {
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, file.errorString()));
    LastChanged = TDateTime::Now();
    FFileName = AttachmentLastComponent(FileName);
    FSize = qint32(file.size());
    TDB& db = DB();
    InWriteTransaction(db, false, [&] {
        TSQL& sql = *db.PrepareWriteSQL(
            1, QStringLiteral("insert into AttachmentEditView (LastChanged,FileName,Data,idParent,Size,idAttachment) "
                              "values(:P0,:P1,:P2,:P3,:P4,:P5)"));
        sql.Params()[0].SetAsDateTime(LastChanged);
        sql.Params()[1].SetAsUTF8String(FileNameColumn());
        WriteFileToBlob(file, sql.Params()[2]);
        // The list's parent wins: under a list with parent 42 the row gets 42 even if idParent
        // says 7. A list whose parent is 0 leaves each attachment with its own idParent.
        sql.Params()[3].SetAsInt64(FList->idParent() != 0 ? FList->idParent() : idParent);
        sql.Params()[4].SetAsInteger(FSize);
        sql.Params()[5].SetAsInt64(idAttachment);
        sql.ExecQuery();
    });
    // The id has a row from here on. If FFreshID still matched it, IsStored would keep answering
    // false and a later Store would insert the same id again.
    FFreshID = 0;
    Modified = false;
}

void TAttachment::Store(bool InTransaction) {
    if (!Modified) return;
    TDB& db = DB();
    // Chooses between three writes: a row whose contents were not loaded gets an update without
    // Data, other stored rows get one with Data, and an id without a row gets an insert.
    const bool stored = IsStored();
    InWriteTransaction(db, InTransaction, [&] {
        if (stored && !FData && !IsLink()) {
            // Contents never loaded: the stored ones stay as they are.
            TSQL& sql = *db.PrepareWriteSQL(
                1, QStringLiteral("update AttachmentEditView set LastChanged=:P0,FileName=:P1,idParent=:P2,Size=:P3 "
                                  "where idAttachment=:P4"));
            sql.Params()[0].SetAsDateTime(LastChanged);
            sql.Params()[1].SetAsUTF8String(FileNameColumn());
            sql.Params()[2].SetAsInt64(FList->idParent() != 0 ? FList->idParent() : idParent);
            sql.Params()[3].SetAsInteger(GetSize());
            sql.Params()[4].SetAsInt64(idAttachment);
            sql.ExecQuery();
            Modified = false;
            return;
        }
        // Both texts number their parameters alike, from :P0 for the time to :P5 for the id, which
        // lets StoreToSQL fill either one. A column added to one must take the same number in the
        // other.
        TSQL& sql = *db.PrepareWriteSQL(
            1, stored ? QStringLiteral("update AttachmentEditView set LastChanged=:P0,FileName=:P1,Data=:P2,idParent=:P3,"
                                       "Size=:P4 where idAttachment=:P5")
                      : QStringLiteral("insert into AttachmentEditView (LastChanged,FileName,Data,idParent,Size,"
                                       "idAttachment) values(:P0,:P1,:P2,:P3,:P4,:P5)"));
        StoreToSQL(sql);
    });
}

void TAttachment::StoreToSQL(TSQL& Statement) {
    Statement.Params()[0].SetAsDateTime(LastChanged);
    Statement.Params()[1].SetAsUTF8String(FileNameColumn());
    WriteStreamToBlob(FData.get(), Statement.Params()[2]);
    Statement.Params()[3].SetAsInt64(FList->idParent() != 0 ? FList->idParent() : idParent);
    Statement.Params()[4].SetAsInteger(GetSize());
    Statement.Params()[5].SetAsInt64(idAttachment);
    Statement.ExecQuery();
    Modified = false;
    FFreshID = 0;
}

// Reads the current row and neither advances nor closes the query, which is left to the caller.
// With a sixth field FData is set even for an empty blob and so counts as loaded; with five fields
// FData stays as it is.
void TAttachment::LoadFromSQL(TSQL& Query) {
    idAttachment = Query.Fields(0).AsInt64();
    idParent = Query.Fields(1).AsInt64();
    LastChanged = Query.Fields(2).AsDateTime();
    SetFileNameColumn(Query.Fields(3).AsUTF8String());
    FSize = Query.Fields(4).AsInteger();
    if (Query.FieldCount() > 5) {
        if (FData)
            FData->Clear();
        else
            FData = std::make_unique<TMemoryStream>();
        ReadBlobToStream(Query.Fields(5), *FData);
        FData->SetPosition(0);
    }
    Modified = false;
}

// A missing row gives an empty stream, not an error. The position is not reset here, so callers
// set it to 0 before the stream is used.
void TAttachment::LoadDataFromDB(TMemoryStream& Stream) {
    TSQL& q = *DB().PrepareReadSQL(QStringLiteral("select Data from AttachmentFullView where idAttachment=:P0"));
    q.Params()[0].SetAsInt64(idAttachment);
    q.ExecQuery();
    Stream.Clear();
    if (!q.Eof()) ReadBlobToStream(q.Fields(0), Stream);
    q.Close();
}

bool TAttachment::LoadDataFromDB(QIODevice& Stream) {
    TSQL& q = *DB().PrepareReadSQL(QStringLiteral("select Data from AttachmentFullView where idAttachment=:P0"));
    q.Params()[0].SetAsInt64(idAttachment);
    q.ExecQuery();
    const bool found = !q.Eof() && ReadBlobToDevice(q.Fields(0), Stream);
    q.Close();
    return found;
}

// Gives the contents as whole calendar lines if the name has one of the extensions, in upper or
// lower case. For other names it answers false before GetDataStream is called, so the tests below
// read no blob for them.
bool TAttachment::CalendarLines(QStringList& Lines) {
    static const char* const extensions[] = {".ics", ".ical", ".ifb", ".icalendar", ".vcs"};
    const QString name = FFileName.toLower();
    if (std::none_of(std::begin(extensions), std::end(extensions),
                     [&](const char* e) { return name.endsWith(QLatin1String(e)); }))
        return false;
    TMemoryStream& data = GetDataStream();
    data.SetPosition(0);
    // Any bytes: invalid UTF-8 becomes replacement characters, never an error.
    // CR LF, LF or a lone CR end a line; plain splits, no pattern matching
    // per character (invitations run to thousands of lines).
    QString text = QString::fromUtf8(data.Data());
    // CR LF must go first. Replacing single CRs first would turn each CR LF into two line ends and
    // put empty lines between the real ones.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(u'\r', u'\n');
    Lines = text.split(u'\n');
    // iCalendar folds long lines into continuation lines. They are joined before any test, so that
    // an address split by a fold is still found.
    UnfoldLines(Lines);
    data.SetPosition(0);
    return true;
}

// Needs both a METHOD:CANCEL line and an ATTENDEE line with the address, in either order. An empty
// address answers false, because each line would contain it.
bool TAttachment::IsCancelFor(const QString& EMail) {
    QStringList lines;
    if (!CalendarLines(lines)) return false;
    const QString mail = EMail.toLower();
    if (mail.isEmpty()) return false;
    bool cancel = false, attendee = false;
    for (const QString& line : lines) {
        if (line.startsWith(QLatin1String("METHOD:CANCEL"))) cancel = true;
        if (line.startsWith(QLatin1String("ATTENDEE")) && line.toLower().contains(mail)) attendee = true;
    }
    return cancel && attendee;
}

bool TAttachment::IsInviteFor(const QString& EMail) {
    const QString mail = EMail.trimmed().toLower();
    if (mail.isEmpty()) return false;
    QStringList lines;
    if (!CalendarLines(lines)) return false;
    // For "_any_" the attendee counts as found from the start, so a METHOD:REQUEST line is enough,
    // even without an ATTENDEE line.
    bool request = false, attendee = mail == u"_any_";
    for (const QString& line : lines) {
        if (line.startsWith(QLatin1String("METHOD:REQUEST"))) request = true;
        if (!attendee && line.startsWith(QLatin1String("ATTENDEE")) && line.contains(mail, Qt::CaseInsensitive))
            attendee = true;
    }
    return request && attendee;
}

bool TAttachment::IsReply() {
    // A single space means that no address has been taken yet, while empty means that there was
    // more than one attendee. The trim at the end makes both empty for the caller.
    ReplyAttendee = QStringLiteral(" ");
    QStringList lines;
    if (!CalendarLines(lines)) return false;
    bool reply = false;
    for (const QString& line : lines)
        if (line.startsWith(QLatin1String("METHOD:REPLY"))) reply = true;
    if (reply) {
        for (const QString& line : lines) {
            if (!line.startsWith(QLatin1String("ATTENDEE"))) continue;
            if (ReplyAttendee == u" ") {
                // The 7 skips "mailto:". A line without it keeps the space, so the next ATTENDEE
                // line gets its turn. Once an address is taken, a further ATTENDEE line clears it,
                // and it stays cleared, since the sender of the reply is then ambiguous.
                const qsizetype at = line.indexOf(QLatin1String("mailto:"), 0, Qt::CaseInsensitive);
                if (at >= 0) ReplyAttendee = line.mid(at + 7).toLower();
            } else {
                ReplyAttendee.clear();
            }
        }
    }
    ReplyAttendee = ReplyAttendee.trimmed();
    return reply;
}

// Everything is read into locals and the members change after the last read, so a record that
// breaks off leaves the attachment as it was. The length is checked against the bytes left before
// the buffer is allocated.
void TAttachment::LoadFromStream(TMemoryStream& Stream) {
    const QString fileName = ReadStringFromStream(Stream);
    const QString cid = ReadStringFromStream(Stream);
    const qint32 length = Stream.ReadInt32();
    if (length < 0 || length > Stream.Remaining()) RaiseStreamReadError();
    QByteArray contents(length, Qt::Uninitialized);
    Stream.ReadBuffer(contents.data(), length);
    const qint32 size = Stream.ReadInt32();
    FFileName = fileName;
    CID = cid;
    // StoreToStream also writes length 0 for contents that were not loaded, so 0 does not create
    // an empty stream here; the separate size still tells how long they are.
    if (length != 0) {
        FData = std::make_unique<TMemoryStream>(contents);
    }
    FSize = size;
}

// The order must match LoadFromStream. Without ForceData, an unloaded attachment of 5000 bytes is
// written with length 0 and size 5000.
void TAttachment::StoreToStream(TMemoryStream& Stream, bool ForceData) {
    if (ForceData) GetDataStream();
    WriteStringToStream(Stream, FFileName);
    WriteStringToStream(Stream, CID);
    const qint32 length = FData ? qint32(FData->Size()) : 0;
    Stream.WriteInt32(length);
    if (length > 0) Stream.Write(FData->Data().constData(), length);
    Stream.WriteInt32(GetSize());
}

// --- TAttachmentList -------------------------------------------------------------------

TAttachmentList::TAttachmentList(TDB& DB, qint64 idParent) : FDB(&DB), FidParent(idParent) {}

TAttachmentList::~TAttachmentList() = default;

// The list owns the attachment. The pointer stays valid while the list grows, because the elements
// are unique_ptrs, and ends when the attachment is deleted or the list cleared.
TAttachment* TAttachmentList::AddNew() {
    FItems.push_back(std::make_unique<TAttachment>(*this));
    return FItems.back().get();
}

// Searches from the end, as the two searches by name do, so the attachment added last wins among
// equals.
qsizetype TAttachmentList::IndexOfItem(qint64 ID) const {
    for (qsizetype i = Count() - 1; i >= 0; --i)
        if (FItems[size_t(i)]->idAttachment == ID) return i;
    return -1;
}

TAttachment* TAttachmentList::FindItem(qint64 ID) const {
    const qsizetype at = IndexOfItem(ID);
    return at < 0 ? nullptr : Get(at);
}

qsizetype TAttachmentList::IndexOfItem(const QString& FileName) const {
    for (qsizetype i = Count() - 1; i >= 0; --i) {
        const TAttachment& a = *FItems[size_t(i)];
        // A reference may be the name, the whole CID with its prefix, or "cid:" with the id:
        // "cid:42" finds attachment 42 even if its CID is empty.
        if (a.FileName() == FileName || a.CID == FileName ||
            QStringLiteral("cid:") + QString::number(a.idAttachment) == FileName)
            return i;
    }
    return -1;
}

qsizetype TAttachmentList::IndexOfAttachment(const QString& FileName, qint32 Size) const {
    for (qsizetype i = Count() - 1; i >= 0; --i)
        if (FItems[size_t(i)]->FileName() == FileName && FItems[size_t(i)]->GetSize() == Size) return i;
    return -1;
}

TAttachment* TAttachmentList::GetCancelFor(const QString& EMail) {
    for (const auto& a : FItems)
        if (a->IsCancelFor(EMail)) return a.get();
    return nullptr;
}

TAttachment* TAttachmentList::GetInviteFor(const QString& EMail) {
    for (const auto& a : FItems)
        if (a->IsInviteFor(EMail)) return a.get();
    return nullptr;
}

TAttachment* TAttachmentList::GetReply() {
    for (const auto& a : FItems)
        if (a->IsReply()) return a.get();
    return nullptr;
}

bool TAttachmentList::IsChanged() {
    QStringList mine;
    for (const auto& a : FItems) mine << AttachmentChangeLine(a->idAttachment, a->LastChanged);
    mine.sort();
    QStringList stored;
    TSQL& q = *FDB->PrepareReadSQL(
        QStringLiteral("select idAttachment,LastChanged from AttachmentFullView where idParent=:P0 order by 1"));
    q.Params()[0].SetAsInt64(FidParent);
    q.ExecQuery();
    while (!q.Eof()) {
        stored << AttachmentChangeLine(q.Fields(0).AsInt64(), q.Fields(1).AsDateTime());
        q.Next();
    }
    q.Close();
    return mine != stored;
}

// at() throws on an index out of range before any SQL runs, and the row goes first, so a failed
// delete keeps the attachment in the list. Afterwards pointers to it are invalid and later indexes
// are one lower.
void TAttachmentList::Delete(qsizetype Index, bool InTransaction) {
    FDB->ExecWriteSQL(1, QStringLiteral("delete from AttachmentEditView where idAttachment=:P0"),
                      FItems.at(size_t(Index))->idAttachment, InTransaction);
    FItems.erase(FItems.begin() + Index);
}

void TAttachmentList::DeleteItem(qint64 idItem, bool InTransaction) {
    const qsizetype at = IndexOfItem(idItem);
    if (at >= 0) Delete(at, InTransaction);
}

// The source must be another list, because without Adding this one is emptied before the copying
// starts.
void TAttachmentList::Assign(const TAttachmentList& Attachments, bool FullCopy, bool Adding) {
    if (!Adding) Clear();
    for (const auto& a : Attachments.FItems) AddNew()->Assign(*a, FullCopy);
}

// Expects an executed query standing on its first row and closes it at the end, so the Load
// methods that call this do not.
void TAttachmentList::LoadFromSQL(TSQL& Query) {
    Clear();
    while (!Query.Eof()) {
        AddNew()->LoadFromSQL(Query);
        Query.Next();
    }
    Query.Close();
}

void TAttachmentList::Load(bool LoadData) {
    TSQL& q = *FDB->PrepareReadSQL(
        QString::fromLatin1(LoadData ? "select %1,Data from AttachmentFullView where idParent=:P0"
                                : "select %1 from AttachmentFullView where idParent=:P0")
            .arg(QLatin1String(LoadFields)));
    q.Params()[0].SetAsInt64(FidParent);
    q.ExecQuery();
    LoadFromSQL(q);
}

void TAttachmentList::Load(qint32 MaxSize, bool LoadData) {
    TSQL& q = *FDB->PrepareReadSQL(
        QString::fromLatin1(LoadData ? "select %1,Data from AttachmentFullView where idParent=:P0 and Size<=:P1"
                                : "select %1 from AttachmentFullView where idParent=:P0 and Size<=:P1")
            .arg(QLatin1String(LoadFields)));
    q.Params()[0].SetAsInt64(FidParent);
    q.Params()[1].SetAsInteger(MaxSize);
    q.ExecQuery();
    LoadFromSQL(q);
}

void TAttachmentList::Load(TItemType ItemType, qint32 idAccount) {
    QString sql = QStringLiteral("select %1 from AttachmentFullView where ItemType=:P0 and Status=0")
                      .arg(QLatin1String(LoadFields));
    // The account narrows tasks and to-dos; for other item types idAccount has no effect, and :P1
    // is neither in the SQL nor set.
    const bool byAccount = idAccount != 0 && (ItemType == itTask || ItemType == itToDo);
    if (byAccount && ItemType == itTask)
        sql += QStringLiteral(" and idParent in(select idTask from TaskEditView where Calendar in(select idCalendar "
                              "from CalendarEditView where idAccount=:P1))");
    else if (byAccount)
        sql += QStringLiteral(" and idParent in(select idToDo from ToDoEditView where idList in(select idToDoList "
                              "from ToDoListEditView where idAccount=:P1))");
    TSQL& q = *FDB->PrepareReadSQL(sql);
    q.Params()[0].SetAsInteger(int(ItemType));
    if (byAccount) q.Params()[1].SetAsInteger(idAccount);
    q.ExecQuery();
    LoadFromSQL(q);
}

// One prepared statement runs once for each id, in the order given: "12, 7,,99" asks for 12, 7 and
// 99. An id without a row is skipped.
void TAttachmentList::Load(const QString& IDs) {
    Clear();
    if (IDs.isEmpty()) return;
    TSQL& q = *FDB->PrepareReadSQL(
        QStringLiteral("select %1 from AttachmentFullView where idAttachment=:P0").arg(QLatin1String(LoadFields)));
    for (const QString& id : IDs.split(u',', Qt::SkipEmptyParts)) {
        q.Params()[0].SetAsInt64(id.trimmed().toLongLong());
        q.ExecQuery();
        if (!q.Eof()) AddNew()->LoadFromSQL(q);
        q.Close();
    }
}

void TAttachmentList::LoadAll(bool IncludeDeleted) {
    TSQL& q = *FDB->PrepareReadSQL(
        QString::fromLatin1(IncludeDeleted ? "select %1 from AttachmentFullView" : "select %1 from AttachmentFullView where Status=0")
            .arg(QLatin1String(LoadFields)));
    q.ExecQuery();
    LoadFromSQL(q);
}

void TAttachmentList::Store(bool InTransaction, bool ShowStatus) {
    if (FItems.empty()) return;
    if (ShowStatus) NextStatusStep();
    InWriteTransaction(*FDB, InTransaction, [&] {
        for (qsizetype i = 0; i < Count(); ++i) {
            // The surrounding transaction covers the whole list, so true tells each attachment
            // that one is already running. Unmodified attachments return at once.
            Get(i)->Store(true);
            if (ShowStatus) SetStatusPos(int(i), int(Count() - 1));
        }
    });
}

void TAttachmentList::LoadFromStream(TMemoryStream& Stream) {
    const qint32 count = Stream.ReadInt32();
    // Two strings, a length and a size: at least 16 bytes a record.
    if (count < 0 || qint64(count) * 16 > Stream.Remaining()) RaiseStreamReadError();
    // Reading into a separate list means that a broken stream throws before Clear, and the present
    // attachments survive.
    TAttachmentList read(*FDB, FidParent);
    for (qint32 i = 0; i < count; ++i) read.AddNew()->LoadFromStream(Stream);
    Clear();
    for (auto& a : read.FItems) {
        // The list they were made in ends with this function, so each attachment must point to
        // this one before DB() or the parent id is asked for again.
        a->FList = this;
        FItems.push_back(std::move(a));
    }
}

void TAttachmentList::StoreToStream(TMemoryStream& Stream, bool ForceData) {
    Stream.WriteInt32(qint32(FItems.size()));
    for (const auto& a : FItems) a->StoreToStream(Stream, ForceData);
}

int TAttachmentList::RealAttachmentsCount() const {
    return int(std::count_if(FItems.begin(), FItems.end(), [](const auto& a) { return a->CID.isEmpty(); }));
}

// Temporary attachments have the negated user id as their parent: those of user 7 have idParent
// -7.
void DeleteTempAttachments(TDB& DB) {
    DeleteAttachmentsOf(DB, -qint64(DB.UserID()), false);
}

void DeleteAttachmentsOf(TDB& DB, qint64 idParent, bool InTransaction) {
    DB.ExecWriteSQL(1, QStringLiteral("delete from AttachmentEditView where idParent=:P0"), idParent, InTransaction);
}

void DeleteAttachmentRows(TDB& DB, const std::vector<qint64>& IDs, bool InTransaction) {
    if (IDs.empty()) return;
    // Inside the caller's transaction the guard joins it and commits nothing.
    TWriteTransaction tr(DB);
    TSQL& sql = *DB.PrepareWriteSQL(1, QStringLiteral("delete from AttachmentEditView where idAttachment=:P0"));
    for (const qint64 id : IDs) {
        sql.Params()[0].SetAsInt64(id);
        sql.ExecQuery();
    }
    // An exception in the loop skips this commit. With InTransaction the caller commits, together
    // with its own changes.
    if (!InTransaction) tr.Commit();
}
