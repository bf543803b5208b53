// Attachments on a database made by the creation scripts: round trips,
// change tests, saving to files and folders, link attachments and the
// cases that must never lose stored contents.
#include "core/db/DB.h"
#include "core/items/Attachment.h"
#include "core/items/BlobStreams.h"
#include "core/items/MemoryStream.h"
#include "core/items/tests/ItemDBFixture.h"
#include "core/platform/VexaError.h"
#include "core/settings/Folders.h"
#include "testing/TestSupport.h"

#include <QFile>
#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

// The fixture gives each test a note to hang attachments on, a scratch folder, and helpers that
// read the Data column with plain SQL. Reading past TAttachment lets a test tell what the row
// holds from what the object in memory reports.
class AttachmentDBTest : public vexatest::ItemDBTest {
protected:
    // The base set-up comes first, because InsertNote writes to the database it prepares.
    void SetUp() override {
        ItemDBTest::SetUp();
        Parent = InsertNote(QStringLiteral("Holder"));
    }
    // Returns the column as it is stored, still encoded. A missing row and a NULL column both give
    // an empty array, so a test that must tell them apart uses StoredDataIsNull.
    QByteArray StoredData(qint64 id) {
        TSQL& q = *DB->PrepareReadSQL(QStringLiteral("select Data from Attachments where idAttachment=:P0"));
        q.Params()[0].SetAsInt64(id);
        q.ExecQuery();
        // Eof is tested before the field is touched, and the bytes are taken out before Close ends
        // the query.
        const QByteArray data = q.Eof() || q.Fields(0).IsNull() ? QByteArray() : q.Fields(0).AsBytes();
        q.Close();
        return data;
    }
    // False for a missing row as well, so a true result proves both that the row exists and that
    // its column is NULL.
    bool StoredDataIsNull(qint64 id) {
        TSQL& q = *DB->PrepareReadSQL(QStringLiteral("select Data from Attachments where idAttachment=:P0"));
        q.Params()[0].SetAsInt64(id);
        q.ExecQuery();
        const bool null = !q.Eof() && q.Fields(0).IsNull();
        q.Close();
        return null;
    }
    // Adds an attachment to the list and stores it at once. Empty data skips the load altogether,
    // so the attachment is stored as one that never got contents; the NULL column checks rely on
    // this.
    TAttachment* Stored(TAttachmentList& list, const QString& name, const QByteArray& data) {
        TAttachment* a = list.AddNew();
        a->SetFileName(name);
        if (!data.isEmpty()) a->LoadDataFromStream(TMemoryStream(data));
        a->Store(false);
        return a;
    }
    // The marker text keeps a file that can't be opened from passing as an empty one.
    static QByteArray ReadFile(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // Id of the note made in SetUp, the container of most lists in these tests.
    qint64 Parent = 0;
    vexatest::TempFolder FilesFolder;
    const vexatest::TempFolder& Folder() const { return FilesFolder; }
};

TEST_F(AttachmentDBTest, roundTripWithContentsOnDemand) {
    TAttachmentList list(*DB, Parent);
    const TAttachment* a = Stored(list, QStringLiteral("a.txt"), QByteArray(300, 'a'));
    const TAttachment* empty = Stored(list, QStringLiteral("empty.txt"), QByteArray());
    EXPECT_FALSE(a->Modified);
    const QByteArray raw = StoredData(a->idAttachment);
    // The text is 300 times the letter a, so other leading bytes show that the column holds an
    // encoded form and not the plain contents.
    EXPECT_TRUE(raw.startsWith("\x78\x9C"));
    EXPECT_TRUE(StoredDataIsNull(empty->idAttachment));

    TAttachmentList loaded(*DB, Parent);
    loaded.Load(false);
    ASSERT_EQ(loaded.Count(), 2);
    TAttachment* first = loaded.Get(loaded.IndexOfItem(QStringLiteral("a.txt")));
    // This check and the size check must precede GetDataStream, which fetches the contents on
    // demand. A size of 300 with nothing loaded shows that the size doesn't depend on having the
    // contents in memory.
    EXPECT_FALSE(first->DataLoaded());
    EXPECT_EQ(first->GetSize(), 300);
    EXPECT_EQ(first->GetDataStream().Data(), QByteArray(300, 'a'));
    EXPECT_EQ(loaded.Get(loaded.IndexOfItem(QStringLiteral("empty.txt")))->GetDataStream().Size(), 0);

    TAttachmentList withData(*DB, Parent);
    withData.Load(true);
    EXPECT_TRUE(withData.Get(0)->DataLoaded());
    TAttachmentList small(*DB, Parent);
    // The stored sizes are 300 and 0, and with 100 as the limit one of the two rows comes back.
    small.Load(100, false);
    EXPECT_EQ(small.Count(), 1);
    // This list and byIDs are made with parent 0 while the rows belong to the note, so what they
    // find follows from the Load arguments and not from the list's own parent.
    TAttachmentList byKind(*DB, 0);
    byKind.Load(itNote, 0);
    EXPECT_EQ(byKind.Count(), 2);
    byKind.Load(itTask, 5);
    EXPECT_EQ(byKind.Count(), 0);
    TAttachmentList byIDs(*DB, 0);
    // The second id is freshly drawn and has no row, so one match for two ids shows that an
    // unknown id is skipped without an error.
    byIDs.Load(QStringLiteral("%1,%2").arg(a->idAttachment).arg(NewItemID(itAttachment)));
    EXPECT_EQ(byIDs.Count(), 1);
}

// A new attachment is known to have no row until it stores itself; one that
// takes another id (given, or from a stored one) asks the database.
TEST_F(AttachmentDBTest, knowsWhetherItHasARow) {
    TAttachmentList list(*DB, Parent);
    TAttachment* a = list.AddNew();
    a->SetFileName(QStringLiteral("a.txt"));
    a->LoadDataFromStream(TMemoryStream(QByteArray("first")));
    EXPECT_FALSE(a->IsStored());
    a->Store(false);
    EXPECT_TRUE(a->IsStored());
    // Stored again after a change: the row is updated, not inserted twice.
    a->LoadDataFromStream(TMemoryStream(QByteArray("second")));
    // Set by hand, so the second store doesn't hinge on whether loading contents marks the
    // attachment.
    a->Modified = true;
    a->Store(false);
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select count(*) from Attachments where idAttachment=:P0"),
                                   a->idAttachment),
              1);
    // The row count alone would also pass if the second store had done nothing; the decoded
    // contents prove the update.
    EXPECT_EQ(DecodeBlobContents(StoredData(a->idAttachment)), QByteArray("second"));

    TAttachment* b = list.AddNew();
    // b itself was never stored. Only the id it now carries has a row, so the answer can't come
    // from what b remembers about its own stores.
    b->idAttachment = a->idAttachment;
    EXPECT_TRUE(b->IsStored());
    TAttachment* c = list.AddNew();
    c->Assign(*a, true);
    EXPECT_TRUE(c->IsStored());
}

TEST_F(AttachmentDBTest, isChangedAfterAnotherConnectionAddsOne) {
    TAttachmentList list(*DB, Parent);
    Stored(list, QStringLiteral("a.txt"), QByteArrayLiteral("x"));
    TAttachmentList loaded(*DB, Parent);
    loaded.Load(false);
    // The baseline: without it, a list that reported a change every time would pass the final
    // check too.
    EXPECT_FALSE(loaded.IsChanged());
    auto other = Connect(QStringLiteral("SYSDBA"));
    TAttachmentList theirs(*other, Parent);
    Stored(theirs, QStringLiteral("b.txt"), QByteArrayLiteral("y"));
    // Lets go of the pooled reads, so that the next check doesn't look through a read begun before
    // the other connection wrote.
    DB->FreeReadPool();
    EXPECT_TRUE(loaded.IsChanged());
}

TEST_F(AttachmentDBTest, storeToFileIntoAFolderUsesOnlyTheLastNameComponent) {
    TAttachmentList list(*DB, Parent);
    const qint64 id = Stored(list, QStringLiteral("a.txt"), QByteArrayLiteral("contents"))->idAttachment;
    TAttachmentList loaded(*DB, Parent);
    loaded.Load(false);
    TAttachment* a = loaded.FindItem(id);
    ASSERT_NE(a, nullptr);
    // The trailing slash marks the target as a folder, and the attachment supplies the file name.
    // The list was loaded without contents, so StoreToFile has to fetch them itself.
    a->StoreToFile(Folder().Path() + u'/');
    EXPECT_EQ(ReadFile(Folder().File(QStringLiteral("a.txt"))), QByteArray("contents"));

    // Both slash and backslash separate components: "C:\Windows\..\win.txt" is written as win.txt.
    // Where the last component is "..", "." or empty, as in "folder/", no usable name is left and
    // the save must raise.
    struct Case {
        const char* stored;
        const char* written; // empty: refused
    } cases[] = {
        {"../../evil.txt", "evil.txt"},
        {"C:\\Windows\\..\\win.txt", "win.txt"},
        {"..", ""},
        {"docs/.", ""},
        {"folder/", ""},
    };
    for (const Case& c : cases) {
        // Replaces just the name in memory, so each round tries to write the same stored contents
        // under another name.
        a->SetFileNameColumn(QString::fromLatin1(c.stored));
        if (*c.written) {
            a->StoreToFile(Folder().Path() + u'/');
            EXPECT_EQ(ReadFile(Folder().File(QString::fromLatin1(c.written))), QByteArray("contents")) << c.stored;
        } else {
            EXPECT_THROW(a->StoreToFile(Folder().Path() + u'/'), EFCreateError) << c.stored;
        }
    }
    EXPECT_FALSE(QFile::exists(Folder().Path() + QStringLiteral("/../evil.txt")));
}

TEST_F(AttachmentDBTest, failedCopyOfATemporaryFileRaises) {
    const QString savedTemp = TempDir;
    // Pointing the global TempDir at the scratch folder makes the paths below count as temporary
    // files, which StoreToFile copies from disk.
    TempDir = Folder().Path() + u'/';
    TAttachmentList list(*DB, Parent);
    TAttachment* a = list.AddNew();
    a->SetFileName(TempDir + QStringLiteral("gone.txt"));
    // gone.txt was never created, so the copy has no source and must raise instead of leaving an
    // empty target.
    EXPECT_THROW(a->StoreToFile(Folder().File(QStringLiteral("copy.txt"))), EFCreateError);
    QFile made(TempDir + QStringLiteral("there.txt"));
    ASSERT_TRUE(made.open(QIODevice::WriteOnly));
    made.write("temp");
    // Closing flushes the four bytes to disk before StoreToFile copies the file.
    made.close();
    a->SetFileName(TempDir + QStringLiteral("there.txt"));
    a->StoreToFile(Folder().File(QStringLiteral("copy.txt")));
    EXPECT_EQ(ReadFile(Folder().File(QStringLiteral("copy.txt"))), QByteArray("temp"));
    // A copy that fails leaves the file it would have replaced whole.
    a->SetFileName(TempDir + QStringLiteral("vanished.txt"));
    EXPECT_THROW(a->StoreToFile(Folder().File(QStringLiteral("copy.txt"))), EFCreateError);
    EXPECT_EQ(ReadFile(Folder().File(QStringLiteral("copy.txt"))), QByteArray("temp"));
    // TempDir outlives the test, so the old value goes back for the tests that run after it.
    TempDir = savedTemp;
}

TEST_F(AttachmentDBTest, linkAttachmentIsStoredWithoutContents) {
    TAttachmentList list(*DB, Parent);
    // A full path as the name with no contents loaded: the row records where the file is, with
    // Data NULL and Size 0.
    TAttachment* link = Stored(list, QStringLiteral("/home/ann/doc.pdf"), QByteArray());
    EXPECT_TRUE(link->IsLink());
    EXPECT_TRUE(StoredDataIsNull(link->idAttachment));
    EXPECT_EQ(DB->ReadFieldAsInteger(QStringLiteral("select Size from Attachments where idAttachment=:P0"),
                                     link->idAttachment),
              0);
}

TEST_F(AttachmentDBTest, storingOrCopyingWithoutLoadedContentsKeepsThem) {
    TAttachmentList list(*DB, Parent);
    const QByteArray contents = QByteArray(500, 'q') + "end";
    const qint64 id = Stored(list, QStringLiteral("a.txt"), contents)->idAttachment;

    TAttachmentList loaded(*DB, Parent);
    loaded.Load(false);
    TAttachment* a = loaded.FindItem(id);
    ASSERT_NE(a, nullptr);
    a->SetFileName(QStringLiteral("renamed.txt"));
    a->Store(false);
    // Still unloaded after the store, so the rename was written without reading the contents in.
    // The danger is a store that takes "not loaded" for "empty" and wipes the 503 bytes in the
    // row.
    EXPECT_FALSE(a->DataLoaded());

    // A fresh list, so that the name and contents compared below come from the database and not
    // from objects already in memory.
    TAttachmentList again(*DB, Parent);
    again.Load(true);
    ASSERT_EQ(again.Count(), 1);
    EXPECT_EQ(again.Get(0)->FileName(), QStringLiteral("renamed.txt"));
    EXPECT_EQ(again.Get(0)->GetDataStream().Data(), contents);

    const qint64 other = InsertNote(QStringLiteral("Other"));
    TAttachmentList copies(*DB, other);
    // The source list never loaded its contents, and the copies get new ids. Storing them must
    // therefore carry the bytes over from the original, or the new rows would end up empty.
    copies.Assign(loaded, false);
    ASSERT_EQ(copies.Count(), 1);
    EXPECT_NE(copies.Get(0)->idAttachment, id);
    copies.Store(false);
    TAttachmentList stored(*DB, other);
    stored.Load(true);
    ASSERT_EQ(stored.Count(), 1);
    EXPECT_EQ(stored.Get(0)->GetDataStream().Data(), contents);

    // Nothing to write: nothing written; an unstored name change writes nothing.
    TAttachment* clean = again.Get(0);
    EXPECT_FALSE(clean->Modified);
    clean->Store(false);
    TAttachment* fresh = again.AddNew();
    fresh->StoreFileName();
    EXPECT_FALSE(fresh->IsStored());
}

TEST_F(AttachmentDBTest, fileRoundTripAndParkedAttachments) {
    QByteArray noise(100000, Qt::Uninitialized);
    // The fixed seed gives the same bytes on every run. Random bytes hardly compress, so the round
    // trip also covers contents that encoding can't shrink.
    QRandomGenerator gen(7);
    for (char& c : noise) c = char(gen.generate());
    const QString source = Folder().File(QStringLiteral("noise.bin"));
    {
        // The inner block closes the file at its end, so all bytes are on disk before
        // StoreFromFile reads them.
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(noise);
    }
    TAttachmentList list(*DB, Parent);
    TAttachment* a = list.AddNew();
    // Stores the file directly: the name loses its folder, the size is known, and the contents
    // aren't kept in memory. StoreToFile below therefore works from an attachment with nothing
    // loaded.
    a->StoreFromFile(source);
    EXPECT_EQ(a->FileName(), QStringLiteral("noise.bin"));
    EXPECT_FALSE(a->DataLoaded());
    EXPECT_EQ(a->GetSize(), 100000);
    const QString target = Folder().File(QStringLiteral("back.bin"));
    a->StoreToFile(target);
    EXPECT_EQ(ReadFile(target), noise);

    // The negated user id as parent parks an attachment outside any real item. The counts go from
    // one parked row to none, while the last one shows that noise.bin under the note survives the
    // clean-up.
    TAttachmentList parked(*DB, -qint64(DB->UserID()));
    Stored(parked, QStringLiteral("merge.txt"), QByteArrayLiteral("m"));
    EXPECT_EQ(DB->ReadFieldAsInteger(QStringLiteral("select count(*) from Attachments where idParent<0")), 1);
    DeleteTempAttachments(*DB);
    EXPECT_EQ(DB->ReadFieldAsInteger(QStringLiteral("select count(*) from Attachments where idParent<0")), 0);
    EXPECT_EQ(DB->ReadFieldAsInteger(QStringLiteral("select count(*) from Attachments")), 1);
}

TEST_F(AttachmentDBTest, contentsReplacedFromAStreamAndHandedToAnotherAttachment) {
    const QString source = Folder().File(QStringLiteral("letter.txt"));
    {
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Dear Ann");
    }
    TAttachmentList list(*DB, Parent);
    TAttachment* a = list.AddNew();
    a->LoadDataFromFile(source);
    EXPECT_EQ(a->FileName(), QStringLiteral("letter.txt"));
    EXPECT_EQ(a->GetSize(), 8);
    a->Store(false);
    // Name and size must both match: the 8 bytes of "Dear Ann" are found at position 0, and the
    // same name with size 9 gives -1.
    EXPECT_EQ(list.IndexOfAttachment(QStringLiteral("letter.txt"), 8), 0);
    EXPECT_EQ(list.IndexOfAttachment(QStringLiteral("letter.txt"), 9), -1);
    EXPECT_THROW(a->LoadDataFromFile(Folder().File(QStringLiteral("missing.txt"))), EFOpenError);

    // Writes the new contents to the row and leaves the object's own copy alone, so a still holds
    // 8 bytes while the row has 15. Only a list loaded afterwards sees the new text.
    a->StoreDataFromStream(TMemoryStream(QByteArrayLiteral("Dear Bob, hello")), false);
    EXPECT_EQ(a->GetDataStream().Data(), QByteArray("Dear Ann")); // the loaded contents stay
    TAttachmentList loaded(*DB, Parent);
    loaded.Load(false);
    ASSERT_EQ(loaded.Count(), 1);
    EXPECT_EQ(loaded.Get(0)->GetSize(), 15);
    TAttachment* target = list.AddNew();
    // Hands over contents that were not loaded beforehand to an attachment that has not been
    // stored, and the target's size must follow to 15.
    loaded.Get(0)->StoreDataToAttachment(*target);
    EXPECT_EQ(target->GetDataStream().Data(), QByteArray("Dear Bob, hello"));
    EXPECT_EQ(target->GetSize(), 15);
}

} // namespace
