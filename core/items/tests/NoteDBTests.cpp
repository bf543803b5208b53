// Notes and their pages on a database made by the creation scripts: page
// blobs, links inside pages, creation times, default trees, copy and paste,
// size-capped page loads, trash and restore, pinning.
#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/Attachment.h"
#include "core/items/ItemLinks.h"
#include "core/items/Links.h"
#include "core/items/MemoryStream.h"
#include "core/items/Note.h"
#include "core/items/NoteTab.h"
#include "core/items/TreeInfo.h"
#include "core/items/tests/ItemDBFixture.h"
#include "core/platform/VexaError.h"
#include "core/platform/richtext/RVRtf.h"
#include "core/utils/UIValues.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <zlib.h>

namespace {

// Stores notes, pages, links, anchors and attachments through the item lists and checks them from
// two sides: with plain SQL for what the tables hold, and with a freshly loaded list for what a
// reader gets back. Items are made with AddNew on their list, filled, and written by Store; the
// tests of streams and copies compare source and copy afterwards, since neither may disturb the
// other. The helpers here give each list the fixture's tree as default, so that notes have a home
// before they are stored. The last tests need no stored note and look at page properties in
// memory.
class NoteDBTest : public vexatest::ItemDBTest {
protected:
    // The texts are fixed here because expected strings contain them, such as the title "New note"
    // and the "Path: " line of the full text.
    void SetUp() override {
        ItemDBTest::SetUp();
        SetLangTexts({{179, QStringLiteral("Me")}, {410, QStringLiteral("New note")}, {419, QStringLiteral("Page")},
                      {1926, QStringLiteral("Notes")}, {1966, QStringLiteral("Path")}});
    }
    std::unique_ptr<TNoteList> List(bool trash = false) {
        auto list = std::make_unique<TNoteList>(*DB, trash);
        list->SetDefaultidTree(Tree);
        return list;
    }
    // A stored note with pages of the given formatted texts.
    TNote* StoredNote(TNoteList& list, const QString& title, const QList<QByteArray>& pages) {
        TNote* note = list.AddNew();
        note->SetTitle(title);
        for (const QByteArray& rtf : pages) {
            TNoteTab* page = note->Tabs().AddNew();
            page->SetText(title + QStringLiteral(" text"));
            page->FormatedText().Write(rtf.constData(), rtf.size());
            // The bytes go straight into the page's stream and not through a setter, so the page
            // is marked as changed explicitly before the store.
            page->SetModified(true);
        }
        list.Store(false);
        // The note stays in the list, so the pointer is good just as long as the list lives.
        return note;
    }
    QByteArray StoredBlob(qint64 page) {
        // Reads the column itself, past the page classes that would decompress it and resolve its
        // links. A missing row and a null both give empty bytes.
        TSQL& q = *DB->PrepareReadSQL(QStringLiteral("select FormatedText from NOTETABS where IDNOTETAB=:P0"));
        q.Params()[0].SetAsInt64(page);
        q.ExecQuery();
        const QByteArray data = q.Eof() || q.Fields(0).IsNull() ? QByteArray() : q.Fields(0).AsBytes();
        // Closed after the bytes are taken, as the field belongs to the open query.
        q.Close();
        return data;
    }
    // A new list holds nothing from the store before, so what it shows has come from the database.
    std::unique_ptr<TNoteList> Reloaded(qint64 note, bool formated = true) {
        auto list = List();
        list->Load(QString::number(note));
        list->LoadTabs(formated);
        return list;
    }
};

TEST_F(NoteDBTest, pageBlobsAreStoredRawOrCompressedAndComeBackByteForByte) {
    // The two sizes lie on either side of the point where compression begins: 150 bytes are stored
    // as they are, 5000 and more are compressed.
    const QByteArray small(150, 'r');
    QByteArray large;
    while (large.size() < 5000) large += "{\\rtf1\\ansi \\b bold\\b0 and plain text\\par}";
    auto list = List();
    TNote* note = StoredNote(*list, QStringLiteral("Blobs"), {small, large});
    const qint64 smallPage = note->Tabs().Get(0)->idItem();
    const qint64 largePage = note->Tabs().Get(1)->idItem();
    EXPECT_EQ(StoredBlob(smallPage), small);
    const QByteArray stored = StoredBlob(largePage);
    // The size is asserted first, because reading the two header bytes of an empty blob would be
    // out of bounds.
    ASSERT_GE(stored.size(), 2);
    // 78 9C is the header of a zlib stream at the default level, with no length or other prefix
    // before it.
    EXPECT_EQ(quint8(stored[0]), 0x78);
    EXPECT_EQ(quint8(stored[1]), 0x9C);
    EXPECT_LT(stored.size(), large.size() / 2);
    auto again = Reloaded(note->idItem());
    ASSERT_EQ(again->Get(0)->Tabs().Count(), 2);
    EXPECT_EQ(again->Get(0)->Tabs().Get(0)->FormatedText().Data(), small);
    EXPECT_EQ(again->Get(0)->Tabs().Get(1)->FormatedText().Data(), large);
}

TEST_F(NoteDBTest, aZlibBlobWrittenByAnotherProgramIsInflated) {
    auto list = List();
    TNote* note = StoredNote(*list, QStringLiteral("Other"), {QByteArray("x")});
    const qint64 page = note->Tabs().Get(0)->idItem();
    const QByteArray text = QByteArray("{\\rtf1 written elsewhere}").repeated(40);
    // compress needs a buffer for the worst case and writes the real length back into size. The
    // rest of the buffer is cut off below, or the blob would end in stray zeros.
    uLongf size = compressBound(uLong(text.size()));
    QByteArray packed(int(size), '\0');
    ASSERT_EQ(compress(reinterpret_cast<Bytef*>(packed.data()), &size,
                       reinterpret_cast<const Bytef*>(text.constData()), uLong(text.size())),
              Z_OK);
    packed.resize(int(size));
    // Makes sure that the bytes under test do carry the same header as the program's own blobs.
    ASSERT_EQ(quint8(packed[1]), 0x9C);
    // Written with SQL, since a store through the page would compress the text itself. The commit
    // comes before the reload, which reads with its own query.
    TWriteTransaction tr(*DB);
    TSQL& sql = *DB->PrepareWriteSQL(1, QStringLiteral("update NOTETABS set FORMATEDTEXT=:P0 where IDNOTETAB=:P1"));
    sql.Params()[0].SetAsBytes(packed);
    sql.Params()[1].SetAsInt64(page);
    sql.ExecQuery();
    tr.Commit();
    auto again = Reloaded(note->idItem());
    EXPECT_EQ(again->Get(0)->Tabs().Get(0)->FormatedText().Data(), text);
    TNoteTab* lazy = again->Get(0)->Tabs().Get(0);
    // A page can also fetch its formatted text by itself later on. That path has to inflate the
    // blob just as the load of the whole list does.
    lazy->FormatedText().Clear();
    lazy->LoadFormatedText();
    EXPECT_EQ(lazy->FormatedText().Data(), text);
}

TEST_F(NoteDBTest, pageLinksAreStoredAsLinkRowIdsAndReadBackAsLinks) {
    // The link names this very database, so its row holds just the part behind the name,
    // "/contacts/123". The web address next to it is no item link and has to stay in the page as
    // it is.
    const QString contact = QStringLiteral("vexa://") + DB->DatabaseName() + QStringLiteral("/contacts/123");
    const QByteArray rtf = "{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \"" + EncodeRTFLinkTarget(contact) +
                           "\"}{\\fldrslt \\plain Ann}} and {\\field{\\*\\fldinst HYPERLINK "
                           "\"http://127.0.0.1/page\"}{\\fldrslt \\plain web}}}";
    auto list = List();
    TNote* note = StoredNote(*list, QStringLiteral("Links"), {rtf});
    const qint64 page = note->Tabs().Get(0)->idItem();
    const QByteArray stored = StoredBlob(page);
    EXPECT_FALSE(stored.contains("contacts/123"));
    EXPECT_TRUE(stored.contains("\"http://127.0.0.1/page\"}"));
    const qint64 link = DB->ReadFieldAsInt64(QStringLiteral("select idLink from Links where idItem=:P0"), page);
    EXPECT_EQ(DB->ReadFieldAsUTF8String(QStringLiteral("select Link from Links where idItem=:P0"), page),
              QStringLiteral("/contacts/123"));
    // In the stored page the target is the bare number of the link's row, so the page can be read
    // back only together with that row.
    EXPECT_TRUE(stored.contains("HYPERLINK \"" + QByteArray::number(link) + "\"}"));
    auto again = Reloaded(note->idItem());
    EXPECT_EQ(again->Get(0)->Tabs().Get(0)->FormatedText().Data(), rtf);
    // Storing the loaded page again keeps one row for the link.
    again->Get(0)->Tabs().Get(0)->SetColor(5);
    again->Store(false);
    EXPECT_EQ(DB->ReadFieldAsInteger(QStringLiteral("select count(*) from Links where idItem=:P0"), page), 1);
    EXPECT_EQ(Reloaded(note->idItem())->Get(0)->Tabs().Get(0)->FormatedText().Data(), rtf);
}

TEST_F(NoteDBTest, pageLinkTargetsComeBackExactlyAndKeepOneRow) {
    const QString own = QStringLiteral("vexa://") + DB->DatabaseName();
    struct Case {
        const char* name;
        QString target;
    } cases[] = {
        {"encoded blank typed into the link", own + QStringLiteral("/notes/1?q=a%20b")},
        {"encoded quote typed into the link", QStringLiteral("vexa://db/notes/2?q=%22x%22")},
        {"percent sign at the end", own + QStringLiteral("/notes/3?p=100%")},
        {"blanks", QStringLiteral("vexa:///home/my notes.vexa/notes/4")},
        {"one backslash", QStringLiteral("vexa://C:\\data\\a.vexa/notes/5")},
        {"two backslashes of a network path", QStringLiteral("vexa://\\\\server\\share\\a.vexa/notes/6")},
        {"four backslashes", QStringLiteral("vexa://a\\\\\\\\b.vexa/notes/7")},
        {"backslash before an escape's letters", QStringLiteral("vexa://a\\u233 ?b\\\\u92 ?c/notes/8")},
        {"quotes and braces", QStringLiteral("vexa:///a\"b\"{c}.vexa/notes/9")},
        {"Windows-1252 letters", QString::fromUtf8("vexa:///caf\xC3\xA9 \xE2\x82\xAC.vexa/notes/10")},
        {"other scripts and beyond the BMP",
         QString::fromUtf8("vexa:///\xE4\xB8\xAD\xE6\x96\x87 \xD0\x96 \xF0\x9F\x98\x80.vexa/notes/11")},
        {"a line break", QStringLiteral("vexa:///a\r\nb.vexa/notes/12")},
    };
    // Builds one link field around a target that is already encoded; the two encoders are compared
    // by putting their results through the same field.
    const auto field = [](const QByteArray& target) {
        return "{\\field{\\*\\fldinst HYPERLINK \"" + target + "\"}{\\fldrslt \\plain Ann}} ";
    };
    // The targets the editor reads from a page's RTF, one a line.
    const auto editorTargets = [](const QByteArray& rtf) {
        QStringList targets;
        TRVContent content;
        // An EXPECT can stand in this lambda although it returns a value; an ASSERT could not, as
        // it returns without one.
        EXPECT_TRUE(RVLoadRtf(rtf, content));
        for (const TRVBlockData& block : content.Body)
            for (const TRVItemData& item : block.Para.Items)
                if (!item.Tag.isEmpty()) targets << item.Tag;
        return targets.join(u'\n').toStdString();
    };
    const auto twice = [](const QString& target) { return (target + u'\n' + target).toStdString(); };
    auto list = List();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same link as the editor writes it and as a loaded page holds it.
        const QByteArray rtf = "{\\rtf1 " + field(RVRtfLinkTarget(c.target)) + field(EncodeRTFLinkTarget(c.target)) + "}";
        // Checked before anything is stored: if the two encodings did not read as the same target,
        // the results below would say nothing about the database.
        EXPECT_EQ(editorTargets(rtf), twice(c.target));
        TNote* note = StoredNote(*list, QStringLiteral("Targets"), {rtf});
        const qint64 page = note->Tabs().Get(0)->idItem();
        // A lambda, as the count is needed twice: after the first store and after storing the
        // loaded page.
        const auto rows = [&] {
            return DB->ReadFieldAsInteger(QStringLiteral("select count(*) from Links where idItem=:P0"), page);
        };
        const auto rowText = [&] {
            return DB->ReadFieldAsUTF8String(QStringLiteral("select Link from Links where idItem=:P0"), page);
        };
        // Two fields with different spellings of one target must share a single row, so links are
        // matched by their decoded target and not by their bytes.
        EXPECT_EQ(rows(), 1);
        EXPECT_EQ(rowText().toStdString(), GetItemLinkStored(c.target, *DB).toStdString());
        // Both fields come back in the encoding of a loaded page. The editor's spelling of the
        // first one is not kept, but its target is.
        const QByteArray loaded = "{\\rtf1 " + field(EncodeRTFLinkTarget(c.target)) + field(EncodeRTFLinkTarget(c.target)) + "}";
        auto again = Reloaded(note->idItem());
        EXPECT_EQ(again->Get(0)->Tabs().Get(0)->FormatedText().Data(), loaded);
        EXPECT_EQ(editorTargets(again->Get(0)->Tabs().Get(0)->FormatedText().Data()), twice(c.target));
        // Stored again as loaded: the page keeps its one row for the link.
        again->Get(0)->Tabs().Get(0)->SetColor(5);
        again->Store(false);
        EXPECT_EQ(rows(), 1);
        EXPECT_EQ(rowText().toStdString(), GetItemLinkStored(c.target, *DB).toStdString());
        EXPECT_EQ(Reloaded(note->idItem())->Get(0)->Tabs().Get(0)->FormatedText().Data(), loaded);
    }
}

TEST_F(NoteDBTest, pageCoderGivesTheRowsALookupWouldWhateverTheirOrderAndLeavesSharedBytesAlone) {
    auto list = List();
    // Neither the note nor the page is stored: encoding and resolving work on the page's row list
    // in memory.
    TNoteTab* page = list->AddNew()->Tabs().AddNew();
    const auto link = [](int n) { return QStringLiteral("vexa://db/contacts/%1").arg(n); };
    const auto field = [](const QByteArray& target) {
        return "{\\field{\\*\\fldinst HYPERLINK \"" + target + "\"}{\\fldrslt \\plain Ann}} ";
    };
    TLinkList& rows = page->GetLinks();
    // Rows out of page order, and two rows of one link: the last one answers.
    for (const int n : {3, 1, 2, 1}) rows.AddNew()->SetLink(link(n));
    // The rows stand as 3, 1, 2, 1, so link 1 takes its id from the row at position 3 and not from
    // the earlier one at position 1.
    const QByteArray one = QByteArray::number(rows.Get(3)->idLink), two = QByteArray::number(rows.Get(2)->idLink),
                     three = QByteArray::number(rows.Get(0)->idLink);
    QByteArray text = "{\\rtf1 ";
    // Link 1 occurs twice and has to get the same id both times. Link 4 has no row yet, so
    // encoding must add a fifth.
    for (const int n : {1, 2, 3, 1, 4}) text += field(link(n).toLatin1());
    text += "}";
    // Made from pointer and length to get a real copy. A plain assignment would share the bytes
    // with text, and an unwanted change in place would then alter both sides of the comparison.
    const QByteArray original(text.constData(), text.size());
    TMemoryStream stream(text);
    page->EncodeRTFLinks(stream);
    // The stream was made from text and may share its bytes, so encoding has to work on a copy of
    // its own.
    EXPECT_EQ(text, original);
    ASSERT_EQ(rows.Count(), 5);
    const QByteArray four = QByteArray::number(rows.Get(4)->idLink);
    const QByteArray encoded = "{\\rtf1 " + field(one) + field(two) + field(three) + field(one) + field(four) + "}";
    EXPECT_EQ(stream.Data(), encoded);
    // Now the encoded bytes have a second holder, which puts resolving to the same test.
    const QByteArray shared = stream.Data();
    page->ResolveRTFLinks(stream);
    EXPECT_EQ(stream.Data(), original);
    EXPECT_EQ(shared, encoded);
    // Bytes the stream alone holds come back the same.
    page->EncodeRTFLinks(stream);
    EXPECT_EQ(stream.Data(), encoded);
    // The row for link 4 was added by the first encoding and is found again, so the count stays at
    // 5.
    EXPECT_EQ(rows.Count(), 5);
}

TEST_F(NoteDBTest, storingALoadedPageKeepsItsCreationTime) {
    auto list = List();
    TNote* note = StoredNote(*list, QStringLiteral("Created"), {QByteArray("a")});
    const qint64 page = note->Tabs().Get(0)->idItem();
    // A date far in the past cannot be mistaken for the time of a store made by this test.
    Exec(QStringLiteral("update NOTETABS set CREATED='2001-02-03 04:05:06' where IDNOTETAB=%1").arg(page));
    auto again = Reloaded(note->idItem());
    // The page needs a real change, or the store could skip it and the creation time would survive
    // for the wrong reason.
    again->Get(0)->Tabs().Get(0)->SetText(QStringLiteral("changed"));
    again->Store(false);
    // The cast to text adds fractions of a second, so the first 19 characters are compared, down
    // to the seconds.
    EXPECT_EQ(DB->ReadFieldAsString(QStringLiteral("select cast(CREATED as varchar(30)) from NOTETABS where "
                                                   "IDNOTETAB=:P0"),
                                    page)
                  .left(19),
              QStringLiteral("2001-02-03 04:05:06"));
    EXPECT_EQ(Reloaded(note->idItem())->Get(0)->Tabs().Get(0)->Text(), QStringLiteral("changed"));
}

TEST_F(NoteDBTest, longPlainTextIsSplitAndJoinedByBytes) {
    auto list = List();
    TNote* note = list->AddNew();
    TNoteTab* page = note->Tabs().AddNew();
    // Two-byte characters put the split in the middle of one.
    const QString text = QStringLiteral("a") + QString(3000, QChar(0x00E9));
    page->SetText(text);
    list->Store(false);
    auto again = Reloaded(note->idItem(), false);
    EXPECT_EQ(again->Get(0)->Tabs().Get(0)->Text(), text);
}

TEST_F(NoteDBTest, aNewNoteOfAnAccountWithoutTreesGoesIntoANewTree) {
    TNoteList list(*DB);
    // Overrides the helper's default: this list has an account but no default tree, so the new
    // note starts with tree 0.
    list.SetDefaultidAccount(7);
    TNote* note = list.AddNew();
    EXPECT_EQ(note->idTree(), 0);
    // The tree is made during the store and not by AddNew. Its id has to reach the note in memory,
    // the note's row and a row in NOTETREES alike.
    note->Store(false);
    ASSERT_NE(note->idTree(), 0);
    EXPECT_NE(note->idTree(), Tree);
    EXPECT_EQ(DB->ReadFieldAsInteger(QStringLiteral("select count(*) from NOTETREES where IDNOTETREE=:P0"),
                                     note->idTree()),
              1);
    EXPECT_EQ(DB->ReadFieldAsInteger(QStringLiteral("select IDNOTETREE from NOTES where IDNOTE=:P0"), note->idItem()),
              note->idTree());
}

TEST_F(NoteDBTest, pastingACopiedTwoPageNoteMovesThePictureToTheNewSecondPage) {
    auto list = List();
    TNote* note = StoredNote(*list, QStringLiteral("Copied"), {QByteArray("one"), QByteArray("two")});
    const qint64 page2 = note->Tabs().Get(1)->idItem();
    TAttachment* picture = note->GetAttachments().AddNew();
    picture->SetFileName(QStringLiteral("picture.png"));
    // A picture belongs to a page by carrying the page's id in its CID. A copied page gets a new
    // id, so the CID has to follow it.
    picture->CID = QStringLiteral("cid:") + QString::number(page2);
    picture->LoadDataFromStream(TMemoryStream(QByteArray("\x89PNG picture bytes")));
    TAttachment* plain = note->GetAttachments().AddNew();
    plain->SetFileName(QStringLiteral("plain.txt"));
    plain->LoadDataFromStream(TMemoryStream(QByteArray("text")));
    // The attachments are stored on their own here, after the note itself has been written.
    note->GetAttachments().Store(false);

    TMemoryStream stream;
    list->StoreToStream(stream);
    // Writing to the stream replaces the page's id by its position in the copied data. The
    // attachment in the source must still name the real page afterwards.
    EXPECT_EQ(picture->CID, QStringLiteral("cid:") + QString::number(page2));
    // The stream stands at its end after writing; without going back to 0 the load would find
    // nothing to read.
    stream.SetPosition(0);
    auto pasted = List();
    pasted->LoadFromStream(stream);
    ASSERT_EQ(pasted->Count(), 1);
    TNote* copy = pasted->Get(0);
    EXPECT_NE(copy->idItem(), note->idItem());
    ASSERT_EQ(copy->Tabs().Count(), 2);
    const qint64 newPage2 = copy->Tabs().Get(1)->idItem();
    EXPECT_NE(newPage2, page2);
    EXPECT_EQ(copy->Tabs().Get(1)->FormatedText().Data(), QByteArray("two"));
    // The pasted note exists in memory until this store; the checks below read its attachments
    // back from the database.
    pasted->Store(false);

    TAttachmentList copied(*DB, copy->idItem());
    copied.Load(true);
    ASSERT_EQ(copied.Count(), 2);
    // Looked up by file name, so the test does not depend on the order in which attachments are
    // loaded.
    const qsizetype at = copied.IndexOfItem(QStringLiteral("picture.png"));
    ASSERT_GE(at, 0);
    EXPECT_EQ(copied.Get(at)->CID, QStringLiteral("cid:") + QString::number(newPage2));
    EXPECT_EQ(copied.Get(at)->GetDataStream().Data(), QByteArray("\x89PNG picture bytes"));
    // The source is read again as well, because a paste that moved attachments or pages instead of
    // copying them would leave it with fewer.
    TAttachmentList source(*DB, note->idItem());
    source.Load(false);
    ASSERT_EQ(source.Count(), 2);
    EXPECT_EQ(source.Get(source.IndexOfItem(QStringLiteral("picture.png")))->CID,
              QStringLiteral("cid:") + QString::number(page2));
    EXPECT_EQ(DB->ReadFieldAsInteger(QStringLiteral("select count(*) from NOTETABS where IDNOTE=:P0"), note->idItem()),
              2);
}

TEST_F(NoteDBTest, pastingParentAndChildKeepsThemTogetherAndAChildAloneGoesToTheTop) {
    auto list = List();
    TNote* a = StoredNote(*list, QStringLiteral("A"), {QByteArray("a")});
    TNote* b = list->AddNew();
    b->SetTitle(QStringLiteral("B"));
    b->SetidParent(a->idItem());
    list->Store(false);

    TMemoryStream both;
    list->StoreToStream(both);
    both.SetPosition(0);
    auto pasted = List();
    pasted->LoadFromStream(both);
    ASSERT_EQ(pasted->Count(), 2);
    // Found by title, since the ids are new and the order of the pasted notes is not what is being
    // tested.
    TNote* newA = static_cast<TNote*>(pasted->FindItem(QStringLiteral("A")));
    TNote* newB = static_cast<TNote*>(pasted->FindItem(QStringLiteral("B")));
    ASSERT_TRUE(newA && newB);
    EXPECT_NE(newA->idItem(), a->idItem());
    EXPECT_NE(newB->idItem(), b->idItem());
    // The child's parent is translated to the new id of A. Keeping the old one would hang the
    // pasted child under the original note.
    EXPECT_EQ(newB->idParent(), newA->idItem());
    pasted->Store(false);
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select IDPARENT from NOTES where IDNOTE=:P0"), newB->idItem()),
              newA->idItem());

    TMemoryStream alone;
    // A list's stream begins with the number of its notes, so writing 1 in front turns a single
    // note into a list that LoadFromStream accepts.
    alone.WriteInt32(1);
    b->StoreToStream(alone);
    alone.SetPosition(0);
    auto single = List();
    single->LoadFromStream(alone);
    ASSERT_EQ(single->Count(), 1);
    // The parent did not come along in the stream. The child goes to the top even though the
    // original A still exists in the database.
    EXPECT_EQ(single->Get(0)->idParent(), 0);
    EXPECT_NE(single->Get(0)->idItem(), b->idItem());
}

TEST_F(NoteDBTest, truncatedStreamsRaiseTheReadErrorAndChangeNothing) {
    auto list = List();
    StoredNote(*list, QStringLiteral("Whole"), {QByteArray("one"), QByteArray("two")});
    TMemoryStream stream;
    list->StoreToStream(stream);
    auto target = List();
    // The target already has a note, so it shows whether a failed load has removed, replaced or
    // added anything.
    target->Load(QString::number(list->Get(0)->idItem()));
    // The cuts fall inside the leading four-byte count, in the middle of the data, and one byte
    // before the end.
    for (const qint64 cut : {qint64(2), stream.Size() / 2, stream.Size() - 1}) {
        SCOPED_TRACE(cut);
        TMemoryStream part(stream.Data().left(cut));
        try {
            target->LoadFromStream(part);
            // Without this a load that accepts a short stream would pass the test silently.
            ADD_FAILURE() << "no error";
        } catch (const EStreamError& e) {
            EXPECT_STREQ(e.what(), "Stream read error");
        }
        // An assert, because the next line reads item 0. It runs after each cut, so the same
        // target has to survive three failures in a row.
        ASSERT_EQ(target->Count(), 1);
        EXPECT_EQ(target->Get(0)->Title(), QStringLiteral("Whole"));
    }
    // A page position in a CID that is no number or outside the pages reads empty.
    TNote* note = list->Get(0);
    // "x" is no number, and 9 lies outside the two pages this note has.
    for (const char* cid : {"x", "9"}) {
        TAttachment* att = note->GetAttachments().AddNew();
        att->SetFileName(QStringLiteral("a.png"));
        att->CID = QString::fromLatin1(cid);
    }
    TMemoryStream bad;
    list->StoreToStream(bad);
    bad.SetPosition(0);
    auto read = List();
    read->LoadFromStream(bad);
    TAttachmentList& atts = read->Get(0)->GetAttachments();
    ASSERT_EQ(atts.Count(), 2);
    EXPECT_TRUE(atts.Get(0)->CID.isEmpty());
    EXPECT_TRUE(atts.Get(1)->CID.isEmpty());
}

TEST_F(NoteDBTest, loadTabsWithASizeCapLeavesOutLargePagesAndFormattedTexts) {
    // Random bytes do not compress, so the 120000 stay above the cap of 100000 in whatever form
    // they are stored.
    QByteArray noise(120000, '\0');
    auto* random = QRandomGenerator::global();
    for (char& c : noise) c = char(random->bounded(256));
    // The first byte is fixed so that random data cannot happen to begin with 0x78, as a
    // compressed blob does.
    noise[0] = 'n';
    auto list = List();
    TNote* note = StoredNote(*list, QStringLiteral("Sizes"), {QByteArray("{\\rtf1 small}"), noise});
    const qint64 smallPage = note->Tabs().Get(0)->idItem();
    TNoteList again(*DB);
    again.Load(QString::number(note->idItem()));
    // The cap leaves the large page out altogether, while false leaves just the formatted text of
    // the small page empty; its plain text is still there.
    again.LoadTabs(false, 100000);
    ASSERT_EQ(again.Get(0)->Tabs().Count(), 1);
    EXPECT_EQ(again.Get(0)->Tabs().Get(0)->idItem(), smallPage);
    EXPECT_EQ(again.Get(0)->Tabs().Get(0)->FormatedText().Size(), 0);
    EXPECT_EQ(again.Get(0)->Tabs().Get(0)->Text(), QStringLiteral("Sizes text"));
    EXPECT_EQ(again.FindTab(smallPage), again.Get(0)->Tabs().Get(0));
    // The same list without a cap gets both pages, so the page left out before is not lost to it.
    again.LoadTabs(true);
    EXPECT_EQ(again.Get(0)->Tabs().Count(), 2);
}

TEST_F(NoteDBTest, loadTabsGivesEachNoteOfALargeListItsOwnPagesInOrder) {
    // More notes than one query reads, the last range short.
    const int notes = 1003;
    std::vector<qint64> all;
    {
        auto list = List();
        for (int i = 0; i < notes; ++i) {
            TNote* note = list->AddNew();
            note->SetTitle(QStringLiteral("N%1").arg(i));
            for (int p = 0; p < i % 3; ++p) note->Tabs().AddNew()->SetText(QStringLiteral("N%1 P%2").arg(i).arg(p));
        }
        list->Store(false);
        // The ids are taken before the block ends, as the list and its notes go with it. The load
        // below then starts from the database alone.
        for (int i = 0; i < notes; ++i) all.push_back(list->Get(i)->idItem());
        // The pages of note 2 change places: the load follows the stored order.
        TNoteTabList& swapped = list->Get(2)->Tabs();
        // The pages change just their index numbers and keep their places in this list, so the new
        // order shows up only after a load.
        swapped.Get(0)->SetIndex(1);
        swapped.Get(1)->SetIndex(0);
        swapped.Store(false);
    }
    ASSERT_EQ(int(all.size()), notes);
    // Every note but the second: pages of a note left out inside a range stay out.
    QStringList ids;
    // Note 1 has one page. Left out here, it leaves a gap between the ids of its neighbours, and
    // its page must not turn up at either of them.
    for (size_t i = 0; i < all.size(); ++i)
        if (i != 1) ids << QString::number(all[i]);
    TNoteList again(*DB);
    again.Load(ids.join(u','));
    ASSERT_EQ(again.Count(), notes - 1);
    again.LoadTabs(false);
    for (qsizetype n = 0; n < again.Count(); ++n) {
        TNote* note = again.Get(n);
        // The number is read from the title, so the checks hold in whatever order the notes were
        // loaded.
        const int i = note->Title().mid(1).toInt();
        ASSERT_NE(i, 1);
        // An assert, since the loop below fetches pages by position and must not run past a short
        // list.
        ASSERT_EQ(note->Tabs().Count(), i % 3) << "note " << i;
        for (int p = 0; p < i % 3; ++p)
            EXPECT_EQ(note->Tabs().Get(p)->Text(), QStringLiteral("N%1 P%2").arg(i).arg(i == 2 ? 1 - p : p))
                << "note " << i;
    }
    // A second load replaces the pages rather than adding to them.
    again.LoadTabs(true);
    for (qsizetype n = 0; n < again.Count(); ++n)
        EXPECT_EQ(again.Get(n)->Tabs().Count(), again.Get(n)->Title().mid(1).toInt() % 3);
}

TEST_F(NoteDBTest, aDeletedTreeTakesItsNotesToTheTrashWithTheTreeName) {
    auto list = List();
    TNote* a = StoredNote(*list, QStringLiteral("A"), {QByteArray("a")});
    TNote* b = list->AddNew();
    b->SetTitle(QStringLiteral("B"));
    b->SetidParent(a->idItem());
    list->Store(false);
    TNoteTreeInfoList trees(*DB);
    trees.Load();
    // Two notes are in the tree, B under A, so the trash has to take the child as well as the
    // top-level note.
    trees.DeleteItem(Tree, true, false);
    for (const qint64 id : {a->idItem(), b->idItem()}) {
        EXPECT_EQ(Status(id), 1);
        // The tree's name is kept in the note's own row and can still be read there when the tree
        // is gone.
        EXPECT_EQ(DB->ReadFieldAsUTF8String(QStringLiteral("select PATH from NOTES where IDNOTE=:P0"), id),
                  QStringLiteral("Work"));
    }
    // Restored, they go to a writable tree, which is made when none is left.
    RestoreNotes(*DB, QString::number(b->idItem()), 0);
    EXPECT_EQ(Status(b->idItem()), 0);
    const qint32 tree =
        DB->ReadFieldAsInteger(QStringLiteral("select IDNOTETREE from NOTES where IDNOTE=:P0"), b->idItem());
    EXPECT_NE(tree, Tree);
    EXPECT_EQ(DB->ReadFieldAsInteger(QStringLiteral("select count(*) from NOTETREES where IDNOTETREE=:P0"), tree), 1);
    // Its parent stays in the trash: the child is a top-level note.
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select IDPARENT from NOTES where IDNOTE=:P0"), b->idItem()), 0);
}

TEST_F(NoteDBTest, deleteNotesMovesChildrenFirstAndPagesRestoreIntoATargetNote) {
    auto list = List();
    TNote* a = StoredNote(*list, QStringLiteral("A"), {QByteArray("a")});
    TNote* b = StoredNote(*list, QStringLiteral("B"), {QByteArray("b")});
    TNote* c = list->AddNew();
    c->SetidParent(a->idItem());
    list->Store(false);
    const qint64 page = a->Tabs().Get(0)->idItem();
    // An empty id list must not be taken for "every note": B is still outside the trash at the
    // end.
    DeleteNotes(*DB, QString(), true);
    DeleteNotes(*DB, QString::number(a->idItem()), true);
    EXPECT_EQ(Status(a->idItem()), 1);
    // C was not named in the call; it goes because its parent does. B has no tie to A and stays.
    EXPECT_EQ(Status(c->idItem()), 1);
    EXPECT_EQ(Status(b->idItem()), 0);
    // A page of the trashed note is restored into note B.
    Exec(QStringLiteral("update NOTETABS set STATUS=1 where IDNOTETAB=%1").arg(page));
    RestoreNoteTabs(*DB, QString::number(page), b->idItem());
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select IDNOTE from NOTETABS where IDNOTETAB=:P0"), page),
              b->idItem());
    EXPECT_EQ(DB->ReadFieldAsInteger(QStringLiteral("select STATUS from NOTETABS where IDNOTETAB=:P0"), page), 0);
}

TEST_F(NoteDBTest, pinningWritesTheUsersRowAndIsStickyReadsIt) {
    const qint64 id = InsertNote(QStringLiteral("Untouched"));
    auto list = List();
    list->Load(QString::number(id));
    ASSERT_EQ(list->Count(), 1);
    EXPECT_FALSE(list->Get(0)->IsSticky());
    SetNotesSticky(*DB, QString::number(id), true);
    // The list is not loaded again in between, so IsSticky has to answer from the current state
    // and not from what the note held when it was loaded.
    EXPECT_TRUE(list->Get(0)->IsSticky());
    // A pinned note reads 0 in this column, so STICKY is not to be taken as a plain yes or no.
    EXPECT_EQ(DB->ReadFieldAsInteger(QStringLiteral("select STICKY from NoteUserDataView where IDNOTE=:P0"), id), 0);
    // The "x" is no id. It must neither stop the call nor keep the valid id before it from being
    // unpinned.
    SetNotesSticky(*DB, QString::number(id) + QStringLiteral(",x"), false);
    EXPECT_FALSE(list->Get(0)->IsSticky());
}

TEST_F(NoteDBTest, fullTextOfANoteHasItsPathRemindersPagesAndTags) {
    auto list = List();
    TNote* parent = StoredNote(*list, QStringLiteral("Parent"), {});
    TNote* child = list->AddNew();
    child->SetTitle(QStringLiteral("Child"));
    child->SetidParent(parent->idItem());
    TNoteTab* page = child->Tabs().AddNew();
    page->SetName(QStringLiteral("First"));
    page->SetText(QStringLiteral("Body"));
    child->SetTags(QStringLiteral("red"));
    list->Store(false);
    // A note at the top has a path of a single backslash, and one without pages ends right there,
    // with no blank line after it.
    EXPECT_EQ(parent->GetFullText(), QStringLiteral("Parent\r\nPath: \\"));
    const QString full = GetItemFullText(*DB, child->idItem(), -1, 0, false);
    // The path lists the ancestors and not the note itself. Then follow the page's name with a
    // colon, its text and last the tags, joined by \r\n.
    EXPECT_EQ(full, QStringLiteral("Child\r\nPath: \\Parent\\\r\nFirst:\r\nBody\r\nred"));
    // Given a page's id the function returns that page alone, without title, path or tags. For a
    // note of one page this equals AllTabsText.
    EXPECT_EQ(GetItemFullText(*DB, child->idItem(), itNote, page->idItem(), false), QStringLiteral("First:\r\nBody"));
    EXPECT_EQ(child->AllTabsText(), QStringLiteral("First:\r\nBody"));
    // A page's path, unlike a note's, includes the note it belongs to.
    EXPECT_EQ(page->GetPath(), QStringLiteral("\\Parent\\Child\\"));
}

TEST_F(NoteDBTest, settingTheTreeGivesTheTreesReadMaskAndMakesTheNoteWritable) {
    const qint32 privateTree = qint32(NewItemID(itNoteTree));
    // The tree is inserted with READACCESS 0, which differs from the full mask of the default
    // tree, so the change of tree becomes visible in the note.
    Exec(QStringLiteral("insert into NOTETREEEDITVIEW (IDNOTETREE, IDACCOUNT, READACCESS, WRITEACCESS, NAME) "
                        "values (%1, 1, 0, 0, 'Mine')")
             .arg(privateTree));
    auto list = List();
    TNote* note = list->AddNew();
    EXPECT_EQ(note->idTree(), Tree);
    EXPECT_EQ(note->Access(), ~quint64(0));
    note->SetidTree(privateTree);
    EXPECT_EQ(note->Access(), quint64(0));
    // The tree's WRITEACCESS is 0 as well, yet the note does not become read-only by being put
    // there.
    EXPECT_FALSE(note->GetStatusReadOnly());
    // This id has no row in the tree table; the note then falls back to the full mask instead of
    // keeping the 0 of the tree before.
    note->SetidTree(qint32(NewItemID(itNoteTree)));
    EXPECT_EQ(note->Access(), ~quint64(0));
}

TEST_F(NoteDBTest, anchorsKnowTheirPageAndRenamingRewritesLinkingNotesAndPages) {
    auto list = List();
    TNote* target = StoredNote(*list, QStringLiteral("Guide"), {QByteArray("{\\rtf1 guide}")});
    TNoteTab* chapter = target->Tabs().Get(0);
    chapter->SetName(QStringLiteral("Chapter"));
    TAnchor* intro = chapter->GetAnchors().AddNew();
    intro->SetName(QStringLiteral("Intro"));
    list->Store(false);
    // Taken after the store and used in both linking notes. It has to stay valid when the anchor
    // is renamed, since the expected title below still holds it.
    const QString link = intro->GetLink();

    TNote* titled = list->AddNew();
    // Two links to one anchor: the first shows the anchor's name, the second a text of its own. A
    // rename may touch only the first.
    titled->SetTitleHTML(QStringLiteral("See <a href=\"%1\">Intro</a> and <a href=\"%1\">more</a>").arg(link));
    // The visible text follows formatting words here, so the rename has to find the name behind
    // "\plain \f0" and leave those words in place.
    const QByteArray field = "{\\field{\\*\\fldinst HYPERLINK \"" + EncodeRTFLinkTarget(link) +
                             "\"}{\\fldrslt \\plain \\f0 Intro}}";
    TNote* paged = StoredNote(*list, QStringLiteral("Reader"), {"{\\rtf1 read " + field + "}"});
    list->Store(false);

    TAnchorList all(*DB, 0);
    all.LoadAll();
    ASSERT_EQ(all.Count(), 1);
    // An anchor's path goes down to its page, so both the note and the page stand in it.
    EXPECT_EQ(all.Get(0)->GetPath(), QStringLiteral("\\Guide\\Chapter\\"));
    EXPECT_EQ(all.Get(0)->GetidTree(), Tree);
    // The notes that come with the anchors are not just those that have one: Guide holds the
    // anchor, and the other two count as well.
    EXPECT_EQ(all.GetNotes().Count(), 3);

    TAnchorList anchors(*DB, chapter->idItem());
    anchors.Load();
    ASSERT_EQ(anchors.Count(), 1);
    anchors.Get(0)->SetName(QStringLiteral("Start"));
    // The new name is set first and the old one passed in: links whose text equals "Intro" get the
    // anchor's current name, "Start".
    anchors.Get(0)->CheckLinks(QStringLiteral("Intro"));

    auto again = List();
    // Loaded afresh, because CheckLinks works on the stored notes and the objects in the first
    // list still hold the old texts.
    again->Load(QString::number(titled->idItem()) + u',' + QString::number(paged->idItem()));
    again->LoadTabs(true);
    ASSERT_EQ(again->Count(), 2);
    TNote* title = static_cast<TNote*>(again->FindItem(titled->idItem()));
    EXPECT_EQ(title->TitleHTML(),
              QStringLiteral("See <a href=\"%1\">Start</a> and <a href=\"%1\">more</a>").arg(link));
    const QByteArray rtf = static_cast<TNote*>(again->FindItem(paged->idItem()))->Tabs().Get(0)->FormatedText().Data();
    EXPECT_TRUE(rtf.contains("\\plain \\f0 Start}}")) << rtf.toStdString();
}

TEST_F(NoteDBTest, assignCopiesThePagesAndPointsPagePicturesAtTheNewPages) {
    auto list = List();
    TNote* source = StoredNote(*list, QStringLiteral("Source"), {QByteArray("one"), QByteArray("two")});
    source->SetIconIndex(12);
    TAttachment* picture = source->GetAttachments().AddNew();
    picture->SetFileName(QStringLiteral("p.png"));
    picture->CID = QStringLiteral("cid:") + QString::number(source->Tabs().Get(1)->idItem());
    TAttachment* other = source->GetAttachments().AddNew();
    other->SetFileName(QStringLiteral("q.png"));
    // This CID has the same form but names no page, so the copy must take it over unchanged.
    other->CID = QStringLiteral("cid:elsewhere");
    TNote* copy = list->AddNew();
    // Nothing of the attachments has been stored at this point, so Assign has to copy them from
    // memory.
    copy->Assign(*source, false);
    EXPECT_NE(copy->idItem(), source->idItem());
    EXPECT_EQ(copy->Title(), QStringLiteral("Source"));
    EXPECT_EQ(copy->IconIndex(), 12);
    ASSERT_EQ(copy->Tabs().Count(), 2);
    EXPECT_NE(copy->Tabs().Get(1)->idItem(), source->Tabs().Get(1)->idItem());
    EXPECT_EQ(copy->Tabs().Get(1)->FormatedText().Data(), QByteArray("two"));
    ASSERT_EQ(copy->GetAttachments().Count(), 2);
    // The picture belonged to the second page, so its copy has to name the second page of the
    // copy.
    EXPECT_EQ(copy->GetAttachments().Get(0)->CID,
              QStringLiteral("cid:") + QString::number(copy->Tabs().Get(1)->idItem()));
    EXPECT_EQ(copy->GetAttachments().Get(1)->CID, QStringLiteral("cid:elsewhere"));
    // The source keeps its own page id: the change of CID is made on the copied attachment.
    EXPECT_EQ(picture->CID, QStringLiteral("cid:") + QString::number(source->Tabs().Get(1)->idItem()));
}

TEST_F(NoteDBTest, newNotesTakeTheirIconFromTheSetting) {
    struct Case {
        int setting;
        // From 0 up the setting is the icon itself, and -1 is passed on as it is. The two lower
        // values fit -setting - 3: -5 gives 2 and -3 gives 0.
        qint32 icon;
    } cases[] = {{0, 0}, {7, 7}, {-1, -1}, {-5, 2}, {-3, 0}};
    auto list = List();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        UIValues::Notes::IconIndex = c.setting;
        TNote* note = list->AddNew();
        EXPECT_EQ(note->IconIndex(), c.icon);
        EXPECT_EQ(note->Title(), QStringLiteral("New note"));
        EXPECT_TRUE(note->Expanded());
    }
    // Put back by hand, as the setting is static and the fixture's tear-down here does not reset
    // it. The loop uses EXPECT and so reaches this line even when a case fails.
    UIValues::Notes::IconIndex = 0;
}

// The layout words of a page.
class NoteTabLayoutTest : public NoteDBTest {
protected:
    TNote* NewNote() {
        // The list is made at the first call and kept in the fixture, since the returned note
        // lives in it. Later calls add to the same list.
        if (!Notes) Notes = List();
        return Notes->AddNew();
    }
    std::unique_ptr<TNoteList> Notes;
};

TEST_F(NoteTabLayoutTest, marginIndexesMapToTheLayoutWordsBothWays) {
    TNote* note = NewNote();
    TNoteTab* page = note->Tabs().AddNew();
    // In a new page the three lower words are -1, which stands for an unset margin, and the top
    // word is 0.
    EXPECT_EQ(page->MarginsValue(), 0x0000FFFFFFFFFFFFull);
    struct Case {
        int index;
        qint32 value;
        quint64 mask;
        int shift;
    } cases[] = {{0, 120, 0xFFFFull, 0}, {1, 300, 0xFFFFull << 32, 32}, {2, -2, 0xFFFFull << 16, 16}};
    // Indexes and words do not run in parallel: index 1 lies in bits 32 to 47 and index 2 in bits
    // 16 to 31. Values are stored as signed 16 bits, so -2 becomes 0xFFFE and must come back with
    // its sign.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        page->SetMargin(c.index, c.value);
        EXPECT_EQ(page->GetMargin(c.index), c.value);
        EXPECT_EQ((page->MarginsValue() & c.mask) >> c.shift, quint64(quint16(qint16(c.value))));
    }
    page->SetViewFlag(0, true);
    page->SetMargin(3, 2);
    EXPECT_EQ(page->GetMargin(3), 2);
    EXPECT_TRUE(page->GetViewFlag(0));
    EXPECT_FALSE(page->GetViewFlag(1));
    // The top word is shared: its low byte holds the value of index 3, here 2, and flag 0 is the
    // lowest bit of the high byte. Together they give 0x0102.
    EXPECT_EQ(page->MarginsValue() >> 48, quint64(0x0102));
    page->SetMarginsValue(page->MarginsValue());
    // The margins set earlier are read again, so writing the top word must have left the lower 48
    // bits alone.
    EXPECT_EQ(page->GetMargin(0), 120);
    EXPECT_EQ(page->GetMargin(1), 300);
    EXPECT_EQ(page->GetMargin(2), -2);
}

TEST_F(NoteTabLayoutTest, allWordsMinusOneReadAsUnsetWithoutFlags) {
    TNote* note = NewNote();
    TNoteTab* page = note->Tabs().AddNew();
    // Here the top word is -1 too. It has to read as unset, value 0 and no flags, and not as 255
    // with both flags on.
    page->SetMarginsValue(~quint64(0));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(page->GetMargin(i), -1);
    EXPECT_EQ(page->GetMargin(3), 0);
    EXPECT_FALSE(page->GetViewFlag(0));
    EXPECT_FALSE(page->GetViewFlag(1));
}

TEST_F(NoteTabLayoutTest, viewFlagMarksNothingAndTabTypeKeepsTheFlags) {
    TNote* note = NewNote();
    TNoteTab* page = note->Tabs().AddNew();
    // A new page and note may already count as changed, so both are cleared to make the next marks
    // visible.
    page->SetModified(false);
    note->SetModified(false);
    // A view flag lies in the same value as the margins but is no change to the page's content, so
    // neither page nor note is marked.
    page->SetViewFlag(1, true);
    EXPECT_FALSE(page->Modified());
    EXPECT_FALSE(note->Modified());
    // Index 3 shares its word with the flag set above and has to keep it. Unlike the flag, it
    // marks the page and passes the mark on to the note.
    page->SetMargin(3, 2);
    EXPECT_TRUE(page->Modified());
    EXPECT_TRUE(note->Modified());
    EXPECT_TRUE(page->GetViewFlag(1));
    EXPECT_EQ(page->GetMargin(3), 2);
    page->SetModified(false);
    // The same value again is no change and must not mark the page.
    page->SetMargin(3, 2);
    EXPECT_FALSE(page->Modified());
}

TEST_F(NoteTabLayoutTest, newPagesAreNumberedAfterTheHighestNumber) {
    TNote* note = NewNote();
    TNoteTabList& pages = note->Tabs();
    const QString base = pages.NewName();
    // The numbers 3 to 6 are free and "x" is no number. The next name takes the highest number
    // plus one, 7 + 1 = 8, and does not fill the gap.
    for (const char* n : {"1", "2", "7", "x"}) pages.AddNew()->SetName(base + QLatin1String(n));
    TNoteTab* next = pages.AddNew();
    EXPECT_EQ(next->Name(), base + QStringLiteral("8"));
    EXPECT_EQ(next->Index(), pages.Get(3)->Index() + 1);
}

} // namespace
