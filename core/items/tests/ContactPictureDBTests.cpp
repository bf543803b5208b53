// Contact pictures on the program database: the block with and without a
// crop, clearing, crop changes of a picture never loaded, groups, damaged
// blocks and the picture part of the clipboard record.
#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/Contact.h"
#include "core/items/MemoryStream.h"
#include "core/items/tests/ItemDBFixture.h"
#include "core/utils/Picture.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <gtest/gtest.h>

namespace {

// The helpers make a small image file in memory, store it with a contact through the ordinary
// list, and read the raw column past the contact classes. The tests can so compare the exact bytes
// written as well as what a freshly loaded contact reports.
class ContactPictureDBTest : public vexatest::ItemDBTest {
protected:
    static QByteArray Png(int w = 8, int h = 6) {
        QImage image(w, h, QImage::Format_ARGB32);
        image.fill(QColor(10, 200, 30));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }
    static TPicture PictureOf(const QByteArray& file) {
        TPicture p;
        p.LoadFromData(file);
        return p;
    }
    // The list lives only inside this method, so whoever uses the returned identifier has to load
    // the contact from the database again. The local picture stays alive until after the store.
    qint64 StoredContact(const QByteArray& file, const QRect& crop) {
        TContactList list(*DB);
        TContact* c = list.AddNew();
        c->SetFieldByID(1, QStringLiteral("Pic"));
        const TPicture picture = PictureOf(file);
        c->SetPicture(&picture);
        c->SetImageCropRect(crop);
        c->Store(false);
        return c->idItem();
    }
    // The bytes alone cannot tell a null column from an empty block, hence the separate flag. Both
    // are taken from the row before the query is closed.
    QByteArray Column(qint64 id, bool* isNull = nullptr) {
        TSQL& q = *DB->PrepareReadSQL(QStringLiteral("select Picture from Contacts where idContact=:P0"));
        q.Params()[0].SetAsInt64(id);
        q.ExecQuery();
        const QByteArray data = q.Fields(0).AsRawByteString();
        if (isNull) *isNull = q.Fields(0).IsNull();
        q.Close();
        return data;
    }
    // Builds a block around a one-byte image and keeps its first 20 bytes, the crop header that
    // stands before the image. A test appends its own image file to get the full block it expects.
    static QByteArray Crop(qint32 l, qint32 t, qint32 r, qint32 b) {
        TPicture none;
        return BuildPictureBlock(QByteArray("x"), CropRectFromEdges(l, t, r, b)).left(20);
    }
};

} // namespace

TEST_F(ContactPictureDBTest, theBlockCarriesTheCropAndReadsBackTheSame) {
    const QByteArray png = Png();
    const QRect crop = CropRectFromEdges(10, 20, 110, 120);
    const qint64 id = StoredContact(png, crop);
    // With a crop the column is the 20-byte header followed by the unchanged image file. Without
    // one there is no header at all, as the next contact shows.
    EXPECT_EQ(Column(id), Crop(10, 20, 110, 120) + png);
    const qint64 plain = StoredContact(png, QRect());
    EXPECT_EQ(Column(plain), png) << "the empty rectangle: the image alone";

    TContactList list(*DB);
    list.Load(QString::number(id));
    TContact* c = list.Get(0);
    EXPECT_TRUE(c->HasPicture());
    // After a load the contact knows that it has a picture but not yet its crop. Code that needs
    // the stored crop has to call GetPicture first.
    EXPECT_TRUE(c->ImageCropRect().isEmpty()) << "the row alone does not read the picture";
    TPicture* p = c->GetPicture();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Image().size(), QSize(8, 6));
    EXPECT_EQ(c->ImageCropRect(), crop);
    // Reading the picture also fills in the crop, and that must not count as a change by the user.
    EXPECT_FALSE(c->PictureChanged());
}

TEST_F(ContactPictureDBTest, aClearedPictureWritesNull) {
    const qint64 id = StoredContact(Png(), QRect());
    // The two rounds clear a picture that was read before and one that was never read. Both have
    // to end in a null column.
    for (bool loadFirst : {true, false}) {
        // The second round uses a contact with a crop, so it also shows that no crop header is
        // left behind without its image.
        const qint64 target = loadFirst ? id : StoredContact(Png(), CropRectFromEdges(1, 1, 4, 4));
        TContactList list(*DB);
        list.Load(QString::number(target));
        TContact* c = list.Get(0);
        if (loadFirst) c->GetPicture();
        c->SetPicture(nullptr);
        EXPECT_FALSE(c->HasPicture());
        c->Store(false);
        bool isNull = false;
        Column(target, &isNull);
        EXPECT_TRUE(isNull) << loadFirst;
        TContactList again(*DB);
        again.Load(QString::number(target));
        EXPECT_FALSE(again.Get(0)->HasPicture()) << loadFirst;
    }
}

// The contact never reads its image here, so the store has to join the new crop with the image
// bytes already in the row. Writing only what the contact holds in memory would lose the picture.
TEST_F(ContactPictureDBTest, aNewCropOfAPictureNeverLoadedKeepsTheStoredImage) {
    const QByteArray png = Png(30, 20);
    const qint64 id = StoredContact(png, CropRectFromEdges(1, 2, 3, 4));
    {
        TContactList list(*DB);
        list.Load(QString::number(id));
        list.Get(0)->SetImageCropRect(CropRectFromEdges(10, 20, 110, 120));
        list.Get(0)->Store(false);
    }
    EXPECT_EQ(Column(id), Crop(10, 20, 110, 120) + png);
    {
        // A second, fresh list makes sure that the picture is again unread when the crop is
        // removed.
        TContactList list(*DB);
        list.Load(QString::number(id));
        // The empty rectangle means no crop, so the stored header has to go while the image behind
        // it stays.
        list.Get(0)->SetImageCropRect(QRect());
        list.Get(0)->Store(false);
    }
    EXPECT_EQ(Column(id), png) << "no crop: the image file alone, byte for byte";
}

TEST_F(ContactPictureDBTest, groupsHaveNoPicture) {
    // The second argument makes this a list of groups. Setting a picture on a group is ignored
    // without an error, and the group can still be stored.
    TContactList groups(*DB, true);
    TContact* g = groups.AddNew();
    g->SetFieldByID(80, QStringLiteral("G"));
    const TPicture picture = PictureOf(Png());
    g->SetPicture(&picture);
    EXPECT_FALSE(g->HasPicture());
    EXPECT_EQ(g->GetPicture(), nullptr);
    g->Store(false);
}

TEST_F(ContactPictureDBTest, aStoredBlockThatDoesNotDecodeRaisesTheError) {
    const qint64 id = StoredContact(Png(), QRect());
    // The damaged bytes go straight into the column, since the contact classes take only a decoded
    // picture. The commit comes before the load, so that the list reads the new bytes.
    TWriteTransaction tr(*DB);
    TSQL& sql =
        *DB->PrepareWriteSQL(1, QStringLiteral("update Contacts set Picture=:P0 where idContact=:P1"));
    sql.Params()[0].SetAsRawByteString(QByteArray("\x89PNG but broken"));
    sql.Params()[1].SetAsInt64(id);
    sql.ExecQuery();
    tr.Commit();
    TContactList list(*DB);
    list.Load(QString::number(id));
    // The load itself succeeds because it does not decode the image. The error comes only when the
    // picture is asked for.
    EXPECT_THROW(list.Get(0)->GetPicture(), EPictureError);
}

TEST_F(ContactPictureDBTest, theClipboardRecordCarriesThePictureAndABadOneChangesNothing) {
    const QByteArray png = Png();
    const qint64 id = StoredContact(png, CropRectFromEdges(10, 20, 110, 120));
    TMemoryStream stream;
    {
        TContactList list(*DB);
        list.Load(QString::number(id));
        list.StoreToStream(stream);
    }
    // Writing leaves the position at the end of the stream, so it has to go back to the start
    // before reading.
    stream.SetPosition(0);
    TContactList pasted(*DB);
    pasted.LoadFromStream(stream);
    ASSERT_EQ(pasted.Count(), 1);
    TContact* copy = pasted.Get(0);
    EXPECT_TRUE(copy->HasPicture());
    // A pasted picture exists only in memory, so it has to be marked as changed for the store
    // below to write it to the new row.
    EXPECT_TRUE(copy->PictureChanged());
    EXPECT_EQ(copy->ImageCropRect(), CropRectFromEdges(10, 20, 110, 120));
    pasted.Store(false);
    EXPECT_EQ(Column(copy->idItem()), Crop(10, 20, 110, 120) + png);

    // The same record with its image damaged: the error, and the contact as it was.
    TMemoryStream record;
    // This writes the record of the one contact, which its own LoadFromStream reads, and not the
    // stream of a whole list as above.
    copy->StoreToStream(record);
    QByteArray bytes = record.Data();
    const qsizetype at = bytes.indexOf(png);
    ASSERT_GT(at, 0);
    // Overwrites the second byte of the image, the P of the PNG signature. The length of the
    // record stays the same, so the reader gets as far as the image and fails only in decoding it.
    bytes[at + 1] = 'X';
    TMemoryStream damaged(bytes);
    const QString subject = copy->Subject();
    EXPECT_THROW(copy->LoadFromStream(damaged), EPictureError);
    // The failed load must leave both the picture and the fields as they were, so nothing may be
    // taken over before the image has decoded.
    EXPECT_EQ(copy->GetPicture()->FileData(), png);
    EXPECT_EQ(copy->Subject(), subject);
}
