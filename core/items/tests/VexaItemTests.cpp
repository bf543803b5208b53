// The item base on the test kind: construction, access, parent chain, tags,
// stored state and the clipboard record.
#include "core/items/ItemOperations.h"
#include "core/items/MemoryStream.h"
#include "core/items/tests/ItemDBFixture.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsOther.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using vexatest::ItemDBTest;

// The derived name only groups these tests under VexaItemTest; what they share comes from
// ItemDBTest.
class VexaItemTest : public ItemDBTest {};

// The index a new note gets is the number of items already in the list: 0 in an empty one, 3 after
// three others. At 0 the user data stays unmodified, while 3 counts as a change the user's own
// data has to store.
TEST_F(VexaItemTest, aNewNoteGoesToTheEndOfItsList) {
    auto empty = Notes();
    TTestNote* first = empty->New();
    EXPECT_EQ(first->Index(), 0);
    EXPECT_FALSE(first->UserDataModified());
    EXPECT_TRUE(first->Modified());
    // The kind is read back from the identifier alone, so New must have drawn an identifier of the
    // note kind.
    EXPECT_EQ(ItemTypeOfID(first->idItem()), itNote);
    EXPECT_EQ(first->idEditor(), DB->UserID());
    EXPECT_EQ(first->Access(), ~quint64(0)); // a local database: all bits
    EXPECT_EQ(first->WriteAccess(), ~quint64(0));

    auto three = Notes();
    three->New();
    three->New();
    three->New();
    TTestNote* fourth = three->New();
    EXPECT_EQ(fourth->Index(), 3);
    EXPECT_TRUE(fourth->UserDataModified());
}

TEST_F(VexaItemTest, newItemsUseTheFixedClock) {
    const TDateTime now = TDateTime::Encode(2026, 3, 4, 10, 30);
    // The test clock is static state of TDateTime, not of the list or the note, so it has to be
    // set before New and released at the end. The checks in between are EXPECTs, which let a
    // failing test run on to the release.
    TDateTime::SetClockForTesting(now);
    auto list = Notes();
    TTestNote* note = list->New();
    EXPECT_EQ(note->Created().Value(), now.Value());
    // The clock moves to the next day before the title changes, so the expected LastChanged can't
    // be mistaken for the creation stamp.
    TDateTime::SetClockForTesting(TDateTime::Encode(2026, 3, 5, 8, 0));
    note->SetTitle(QStringLiteral("later"));
    EXPECT_EQ(note->LastChanged().Value(), TDateTime::Encode(2026, 3, 5, 8, 0).Value());
    TDateTime::ReleaseClockForTesting();
}

TEST_F(VexaItemTest, accessRulesOnALocalDatabase) {
    auto list = Notes();
    TTestNote* note = list->New();
    // Read-only is expressed through the write mask: setting it makes the mask 0.
    // GetNetworkReadOnly stays false all the same, so a mask of 0 on a local database is not taken
    // for a restriction set by the network.
    note->SetStatusReadOnly(true);
    EXPECT_EQ(note->WriteAccess(), 0u);
    EXPECT_TRUE(note->GetReadOnly());
    EXPECT_FALSE(note->GetNetworkReadOnly());

    // Private keeps the write mask; custom is never set by hand.
    note->SetStatusReadOnly(false);
    // Private shows in the read mask, which becomes 0, while the status is read back from it. The
    // refused isCustom below therefore has to leave isPrivate standing, not public.
    note->SetStatus(isPrivate);
    EXPECT_EQ(note->Access(), 0u);
    EXPECT_EQ(note->WriteAccess(), ~quint64(0));
    EXPECT_EQ(note->GetStatus(), isPrivate);
    note->SetStatus(isCustom);
    EXPECT_EQ(note->GetStatus(), isPrivate);

    // A private item made writable takes the user's write mask.
    note->SetStatusReadOnly(true);
    note->SetStatusReadOnly(false);
    EXPECT_EQ(note->WriteAccess(), DB->WriteAccessMask());

    // A mask that is neither none nor all is public on a local database.
    note->SetAccess(6);
    // 6 is binary 110, so it is neither 0 (private) nor all bits. The write mask has taken the
    // same value, although it held the user's mask just before.
    EXPECT_EQ(note->GetStatus(), isPublic);
    EXPECT_EQ(note->WriteAccess(), 6u);
}

// Counts the OnBeforeChange calls over a series of setters. Shared data announces a real change
// once and a repeated value not at all; per-user data such as the index takes another way and
// marks only UserDataModified.
TEST_F(VexaItemTest, changesAreAnnouncedOnceAndNotForUnchangedValues) {
    auto list = Notes();
    int before = 0;
    // Connected before New, so the total of 1 further down leaves room for the first title alone:
    // creating the note must not announce anything. The counter is declared ahead of the handle
    // and so outlives it.
    const TListenerHandle beforeChangeHook1 = list->OnBeforeChange.Connect([&](TVexaItem&) { ++before; });
    TTestNote* note = list->New();
    note->SetTitle(QStringLiteral("a"));
    note->SetTitle(QStringLiteral("a"));
    EXPECT_EQ(before, 1);
    note->SetStatus(isPublic); // already public
    // Writing back the mask the note already has must count as no change, just like the second "a"
    // above.
    note->SetAccess(note->Access());
    EXPECT_EQ(before, 1);
    note->SetIndex(7); // per-user: no announcement
    EXPECT_EQ(before, 1);
    EXPECT_TRUE(note->UserDataModified());
}

TEST_F(VexaItemTest, exportOfPrivateItemsFollowsTheSetting) {
    auto list = Notes();
    TTestNote* note = list->New();
    note->SetStatus(isPrivate);
    // The option is static and shared with other tests, which is why it is reset below and not
    // left at false. It stops the export of private items only; the same note can be exported once
    // it is public.
    Settings::Options::ExportPrivate = false;
    EXPECT_FALSE(note->CanExport());
    note->SetStatus(isPublic);
    EXPECT_TRUE(note->CanExport());
    // Reset brings back the default. The last check relies on that default allowing private items
    // to be exported, so changing the default makes this test fail.
    Settings::Options::ExportPrivate.Reset();
    note->SetStatus(isPrivate);
    EXPECT_TRUE(note->CanExport());
}

// Follows SetidParent through its cases: an ordinary move, a move that would close a loop, a move
// under a private parent and a parent missing from the list.
TEST_F(VexaItemTest, parentMovesInheritPrivacyAndRefuseCycles) {
    auto list = Notes();
    TTestNote* root = list->New();
    root->SetTitle(QStringLiteral("Root"));
    TTestNote* middle = list->New();
    middle->SetTitle(QStringLiteral("Middle"));
    middle->SetidParent(root->idItem());
    TTestNote* leaf = list->New();
    leaf->SetidParent(middle->idItem());

    // A path names the ancestors and leaves out the item itself. A top item gives a single
    // backslash, and the leaf, two levels down, gives Root and Middle, with a backslash at both
    // ends. The level is the number of those ancestors.
    EXPECT_EQ(root->GetPath(), QStringLiteral("\\"));
    EXPECT_EQ(leaf->GetPath(), QStringLiteral("\\Root\\Middle\\"));
    EXPECT_EQ(leaf->GetLevel(), 2);
    EXPECT_TRUE(leaf->HasParent(root->idItem()));
    EXPECT_TRUE(root->HasChilds());
    EXPECT_FALSE(leaf->HasChilds());

    // Under its own descendant: refused, nothing changes.
    int before = 0;
    // Connected only now, so the moves that built the tree are not counted and 0 proves that the
    // refused move was never announced.
    const TListenerHandle beforeChangeHook2 = list->OnBeforeChange.Connect([&](TVexaItem&) { ++before; });
    root->SetidParent(leaf->idItem());
    EXPECT_EQ(root->idParent(), 0);
    EXPECT_EQ(before, 0);

    // Under a private parent: private and writable.
    TTestNote* secret = list->New();
    secret->SetStatus(isPrivate);
    TTestNote* moved = list->New();
    // Made read-only first so that the move has something to undo: below, the status must have
    // become private and the read-only state must be gone.
    moved->SetStatusReadOnly(true);
    moved->SetidParent(secret->idItem());
    EXPECT_EQ(moved->GetStatus(), isPrivate);
    EXPECT_FALSE(moved->GetStatusReadOnly());

    // A parent that is not loaded: no path.
    TTestNote* orphan = list->New();
    // NewItemID returns an identifier that no item of this list carries. The path is then empty,
    // which differs from the single backslash of a top item, though the level is 0 for both.
    orphan->SetidParent(NewItemID(itNote));
    EXPECT_EQ(orphan->GetPath(), QString());
    EXPECT_EQ(orphan->GetLevel(), 0);
}

TEST_F(VexaItemTest, loopedLoadedParentsEndAndAreBroken) {
    auto list = Notes();
    TTestNote* a = list->New();
    TTestNote* b = list->New();
    // SetidParent refuses a descendant as parent, so it could not build this loop. ForceParent
    // sets the parent without that check, which gives the state that loaded rows may have: a under
    // b and b under a.
    a->ForceParent(b->idItem());
    b->ForceParent(a->idItem());
    // The identifier is a new one, so the walk can't end by finding it. It has to notice that it
    // has come round.
    EXPECT_FALSE(a->HasParent(NewItemID(itNote))); // ends although the chain loops
    EXPECT_FALSE(a->HasReadOnlyChild()); // ends too
    // GetLevel changes the data here: it cuts the loop by making a a top item. It is therefore
    // called after the two walks that need the loop whole, and b, still under a, then has level 1.
    EXPECT_EQ(a->GetLevel(), 0);
    EXPECT_EQ(a->idParent(), 0); // the loop is broken here
    EXPECT_EQ(b->GetLevel(), 1);
}

// The root is dated 2020 and the child 2021. The root's tree stamp has to be the child's 2021,
// while the child, having no descendants, returns its own.
TEST_F(VexaItemTest, treeStampsAreTheLatestOfTheDescendants) {
    auto list = Notes();
    TTestNote* root = list->New();
    TTestNote* child = list->New();
    child->SetidParent(root->idItem());
    root->SetCreated(TDateTime::EncodeDate(2020, 1, 1));
    child->SetCreated(TDateTime::EncodeDate(2021, 1, 1));
    EXPECT_EQ(root->GetTreeCreated().Value(), TDateTime::EncodeDate(2021, 1, 1).Value());
    EXPECT_EQ(child->GetTreeCreated().Value(), TDateTime::EncodeDate(2021, 1, 1).Value());
    // HasReadOnlyChild looks down the tree: the root itself stays writable and still answers true
    // because of the child.
    child->SetStatusReadOnly(true);
    EXPECT_TRUE(root->HasReadOnlyChild());
}

// Reads the tree stamps twice, first by the plain walk and then with a TTreeStampsMemo in place,
// and expects equal values. The memo may save work but must never change an answer.
TEST_F(VexaItemTest, treeStampsKeptForTheChildrenOfOneParentAreTheWalksOwn) {
    // Two top rows, the first with a child and a grandchild, the second
    // with a child; stamps that make a different row the latest of each.
    auto list = Notes();
    TTestNote* a = list->New();
    TTestNote* b = list->New();
    TTestNote* a1 = list->New();
    TTestNote* a11 = list->New();
    TTestNote* b1 = list->New();
    a1->SetidParent(a->idItem());
    a11->SetidParent(a1->idItem());
    b1->SetidParent(b->idItem());
    const std::vector<TTestNote*> all{a, b, a1, a11, b1};
    for (size_t i = 0; i < all.size(); ++i) {
        // In the order of `all`, the creation days are 1, 3, 5, 2, 4 and the change days 1, 4, 2,
        // 5, 3. So a's latest creation comes from a1 (day 5) and its latest change from a11 (day
        // 5), while b takes its creation from b1 and its change from itself.
        all[i]->SetCreated(TDateTime::EncodeDate(2020, 1, 1 + int((i * 7) % 5)));
        all[i]->SetLastChanged(TDateTime::EncodeDate(2022, 3, 1 + int((i * 3) % 5)));
    }
    std::vector<std::pair<double, double>> walked;
    // Read before any memo exists, so these pairs (creation first, last change second) are the
    // reference for all the rounds below.
    for (TTestNote* note : all) walked.emplace_back(note->GetTreeCreated().Value(), note->GetTreeLastChanged().Value());
    // Kept for the top rows, then for a1's children: every row, asked in
    // any order and twice, reads what the walk reads.
    for (const qint64 parent : {qint64(0), a1->idItem(), a->idItem()}) {
        // The getters below take no memo as an argument; KeepChildrenOf is what ties it to the
        // list and the parent. Declared inside the loop, a fresh one is made for each parent, so
        // no round can read stamps kept for another.
        TTreeStampsMemo memo;
        memo.KeepChildrenOf(*list, parent);
        // The second pass asks again for what the first has already read. The inner loop tests i
        // before lowering it, so the unsigned index runs from 4 to 0 without wrapping, and
        // children are asked before their parents.
        for (int pass = 0; pass < 2; ++pass)
            for (size_t i = all.size(); i-- > 0;) {
                EXPECT_EQ(all[i]->GetTreeCreated().Value(), walked[i].first) << parent << " " << i;
                EXPECT_EQ(all[i]->GetTreeLastChanged().Value(), walked[i].second) << parent << " " << i;
            }
    }
    // The grandchild's stamp reaches the top row through its parent.
    EXPECT_EQ(walked[0].second, std::max({a->LastChanged().Value(), a1->LastChanged().Value(), a11->LastChanged().Value()}));
}

TEST_F(VexaItemTest, tagsAreNormalisedAndComparedWithoutCase) {
    auto list = Notes();
    int tagChanges = 0;
    const TListenerHandle tagsChangeHook3 = list->OnTagsChange.Connect([&](TVexaItem&) { ++tagChanges; });
    TTestNote* note = list->New();
    // A semicolon, a comma and a comma with a space all separate tags. They are stored with bare
    // commas and shown with a comma and a space. The tags are also entered in the global TagNames,
    // and the whole list counts as one tag change.
    note->SetTags(QStringLiteral("red;green, blue"));
    EXPECT_EQ(note->TagsRaw(), QStringLiteral("red,green,blue"));
    EXPECT_EQ(note->GetTags(), QStringLiteral("red, green, blue"));
    EXPECT_EQ(tagChanges, 1);
    EXPECT_TRUE(TagNames.Contains(QStringLiteral("green")));

    int before = 0;
    const TListenerHandle beforeChangeHook4 = list->OnBeforeChange.Connect([&](TVexaItem&) { ++before; });
    // The same tags in their stored spelling. The comparison is made after normalising, so nothing
    // is announced.
    note->SetTags(QStringLiteral("red,green,blue"));
    EXPECT_EQ(before, 0);

    // Quotes don't hold a tag together: they are dropped and the space inside separates, which
    // leaves two tags.
    note->SetTags(QStringLiteral("\"one two\""));
    EXPECT_EQ(note->TagsRaw(), QStringLiteral("one,two"));
    EXPECT_TRUE(note->HasTag(QStringLiteral("ONE")));
    note->AddTag(QStringLiteral("Two")); // there already
    EXPECT_EQ(note->TagsRaw(), QStringLiteral("one,two"));
    note->AddTag(QStringLiteral("three"));
    // Renaming finds the tag whatever its case and replaces it where it stands, so one,two,three
    // becomes one,2,three and the order is kept.
    note->RenameTag(QStringLiteral("TWO"), QStringLiteral("2"));
    EXPECT_EQ(note->TagsRaw(), QStringLiteral("one,2,three"));
    note->RemoveTag(QStringLiteral("one"));
    EXPECT_EQ(note->TagsRaw(), QStringLiteral("2,three"));
    note->SetTags(QString());
    EXPECT_EQ(note->TagsRaw(), QString());

    // With sorting on, GetTags orders without regard to case, so A comes before b. The setting is
    // global and has to be reset for the tests that follow.
    Settings::Tags::Sort = true;
    note->SetTags(QStringLiteral("b,A,c"));
    EXPECT_EQ(note->GetTags(), QStringLiteral("A, b, c"));
    Settings::Tags::Sort.Reset();
}

TEST_F(VexaItemTest, tagMarkupEscapesTagTexts) {
    auto list = Notes();
    TTestNote* note = list->New();
    note->SetTags(QStringLiteral("a<b>,plain"));
    EXPECT_EQ(note->GetTagsHTML(), QStringLiteral("a&lt;b&gt;  plain"));
    // The colour is stored as a decimal number with red in the lowest byte, so 0x0000FF is written
    // as 255 and must come out as #ff0000. The bytes are swapped on the way to the markup.
    TagColors.SetValue(QStringLiteral("plain"), QString::number(0x0000FF)); // red, stored blue-green-red
    EXPECT_EQ(note->GetTagsHTML(), QStringLiteral("a&lt;b&gt; <fb color=\"#ff0000\"> plain </fb>"));
    // Colours are looked up by the tag as typed, not by its escaped text. Escaping before the
    // lookup would lose this colour.
    TagColors.SetValue(QStringLiteral("a<b>"), QString::number(0xFF0000)); // blue
    EXPECT_EQ(note->GetTagsHTML(),
              QStringLiteral("<fb color=\"#0000ff\"> a&lt;b&gt; </fb> <fb color=\"#ff0000\"> plain </fb>"));
    EXPECT_EQ(GetTagColor(QStringLiteral("none")), NoTagColor);
}

TEST_F(VexaItemTest, isStoredAsksUntilTheRowExists) {
    auto list = Notes();
    TTestNote* note = list->New();
    EXPECT_FALSE(note->GetIsStored());
    EXPECT_FALSE(note->IsStoredKnown()); // a false answer is not kept
    note->SetTitle(QStringLiteral("stored"));
    note->Store(false);
    // GetIsStored is not called between Store and this line, so it is Store itself that records
    // the answer.
    EXPECT_TRUE(note->IsStoredKnown());
    // Kept: no question any more, even when the row goes behind its back.
    Exec(QStringLiteral("delete from NOTES where IDNOTE=%1").arg(note->idItem()));
    EXPECT_TRUE(note->GetIsStored());
}

TEST_F(VexaItemTest, theClipboardRecordRoundTripsAndADamagedOneChangesNothing) {
    auto list = Notes();
    TTestNote* note = list->New();
    // The character beyond the basic plane takes two UTF-16 units, so a length counted in
    // characters instead of units would shift everything read after the title.
    note->SetTitle(QStringLiteral("Copy \U0001F600"));
    note->SetTags(QStringLiteral("x,y"));
    note->SetStatus(isPrivate);
    TMemoryStream stream;
    note->StoreToStream(stream);

    // Ends with Int32 0, the tags string, Int32 0, then the kind's field.
    TMemoryStream tail(stream.Data().right(4 + 4 + 4 + 3 * 2 + 4));
    // The tail is 22 bytes: 4 for the first zero, 4 for the string's length, 6 for the three
    // UTF-16 units of "x,y", 4 for the second zero and 4 for the field of the test kind. A change
    // to the end of the record must change that sum too.
    EXPECT_EQ(tail.ReadInt32(), 0);
    EXPECT_EQ(ReadStringFromStream(tail), QStringLiteral("x,y"));
    EXPECT_EQ(tail.ReadInt32(), 0);
    EXPECT_EQ(tail.ReadInt32(), Tree);

    TTestNote* copy = list->New();
    // Storing leaves the position at the end of the stream, so it has to go back to the start
    // before the record can be read.
    stream.SetPosition(0);
    copy->LoadFromStream(stream);
    EXPECT_EQ(copy->idItem(), note->idItem());
    EXPECT_EQ(copy->Subject(), note->Subject());
    EXPECT_EQ(copy->Access(), 0u);
    EXPECT_EQ(copy->TagsRaw(), QStringLiteral("x,y"));
    EXPECT_EQ(list->FindItem(note->idItem()), copy); // the later entry under the shared id

    TTestNote* target = list->New();
    target->SetTitle(QStringLiteral("kept"));
    const qint64 id = target->idItem();
    // The cuts fall near the start, further inside and two bytes before the end, within the last
    // Int32. The last one shows that loading must read the whole record before it changes the
    // item: otherwise the title would already be the copied one when the error is raised.
    for (const int cut : {3, 20, 40, int(stream.Size()) - 2}) {
        TMemoryStream damaged(stream.Data().left(cut));
        EXPECT_THROW(target->LoadFromStream(damaged), EStreamError) << cut;
        EXPECT_EQ(target->Subject(), QStringLiteral("kept"));
        EXPECT_EQ(target->idItem(), id);
    }
}

TEST_F(VexaItemTest, theLinkRecordNamesTheKindWithoutASubject) {
    auto list = Notes();
    TTestNote* note = list->New();
    // Text 1026 holds the names of the kinds, separated by bars. The note has no subject, so the
    // first string of its link record is the third of these names.
    SetLangTexts({{1026, QStringLiteral("Contact|Contact group|Note")}});
    TMemoryStream stream;
    note->StoreLinkToStream(stream);
    stream.SetPosition(0);
    EXPECT_EQ(ReadStringFromStream(stream), QStringLiteral("Note"));
}

TEST_F(VexaItemTest, assignCopiesTheSharedDataAndAFullCopyTheIdentity) {
    auto list = Notes();
    TTestNote* source = list->New();
    source->SetTitle(QStringLiteral("source"));
    source->SetTags(QStringLiteral("t"));
    source->SetStatus(isPrivate);
    TTestNote* target = list->New();
    // Without the full copy the target takes access and tags but keeps its own identifier; with
    // true it takes the source's identifier as well, so both items then share one.
    target->Assign(*source, false);
    EXPECT_EQ(target->Access(), 0u);
    EXPECT_EQ(target->TagsRaw(), QStringLiteral("t"));
    EXPECT_NE(target->idItem(), source->idItem());
    target->Assign(*source, true);
    EXPECT_EQ(target->idItem(), source->idItem());
    EXPECT_EQ(target->Subject(), QStringLiteral("source"));
}

TEST_F(VexaItemTest, attachmentNamesAreReadOnceAndGiveTheFileParts) {
    const qint64 note = InsertNote(QStringLiteral("with files"));
    auto list = Notes();
    list->LoadAll();
    TVexaItem* item = list->FindItem(note);
    // An ASSERT, because the lines below use the pointer.
    ASSERT_NE(item, nullptr);
    // This first question finds no files, and the empty answer is kept as well. That is why the
    // two rows inserted next stay unseen until the list forgets what it has loaded.
    EXPECT_EQ(item->GetAttachmentNames(), QString());
    Exec(QStringLiteral("insert into ATTACHMENTEDITVIEW (IDATTACHMENT, IDPARENT, FILENAME) values (%1, %2, 'a.txt')")
             .arg(NewItemID(itAttachment))
             .arg(note));
    Exec(QStringLiteral("insert into ATTACHMENTEDITVIEW (IDATTACHMENT, IDPARENT, FILENAME) values (%1, %2, "
                        "'cid:x|b.png')")
             .arg(NewItemID(itAttachment))
             .arg(note));
    EXPECT_EQ(item->GetAttachmentNames(), QString()); // loaded already
    list->ClearAttNamesLoaded();
    const QString names = item->GetAttachmentNames();
    // Both orders are accepted, since the test relies on no order of the rows. The stored name
    // cid:x|b.png gives only the part after the bar.
    EXPECT_TRUE(names == QStringLiteral("a.txt, b.png") || names == QStringLiteral("b.png, a.txt")) << names.toStdString();
    // Sets the names as known and empty without asking: the two rows are still in the table, yet
    // the answer is empty.
    item->SetNoAttachmentNames();
    EXPECT_EQ(item->GetAttachmentNames(), QString());
}

TEST_F(VexaItemTest, attachmentNamesOfTheItemsAroundOneAreReadWithIt) {
    // 300 notes; files on the first, on one the first reading reaches and
    // on one beyond it.
    for (int i = 0; i < 300; ++i) InsertNote(QStringLiteral("note %1").arg(i));
    const auto attach = [&](qint64 Note, const QString& File) {
        Exec(QStringLiteral("insert into ATTACHMENTEDITVIEW (IDATTACHMENT, IDPARENT, FILENAME) values (%1, %2, '%3')")
                 .arg(NewItemID(itAttachment))
                 .arg(Note)
                 .arg(File));
    };
    auto list = Notes();
    list->LoadAll();
    // An ASSERT, because the positions used below go up to 299.
    ASSERT_EQ(list->Count(), 300);
    const auto at = [&](int Index) { return list->Get(Index); };
    attach(at(0)->idItem(), QStringLiteral("first.txt"));
    attach(at(120)->idItem(), QStringLiteral("near.txt"));
    attach(at(260)->idItem(), QStringLiteral("far.txt"));
    EXPECT_EQ(at(0)->GetAttachmentNames(), QStringLiteral("first.txt"));
    // The rows painted after the first are known without a query of their own.
    EXPECT_TRUE(at(1)->AttNamesLoaded());
    EXPECT_TRUE(at(120)->AttNamesLoaded());
    EXPECT_FALSE(at(260)->AttNamesLoaded());
    EXPECT_EQ(at(120)->GetAttachmentNames(), QStringLiteral("near.txt"));
    EXPECT_EQ(at(119)->GetAttachmentNames(), QString());
    // Further down, and back up from there: each item has its own names.
    EXPECT_EQ(at(260)->GetAttachmentNames(), QStringLiteral("far.txt"));
    // Asking for item 260 started a second reading, which also covered the last item of the list.
    EXPECT_TRUE(at(299)->AttNamesLoaded());
    for (int i = 0; i < 300; ++i) {
        const QString expected = i == 0 ? QStringLiteral("first.txt")
                                 : i == 120 ? QStringLiteral("near.txt")
                                 : i == 260 ? QStringLiteral("far.txt")
                                            : QString();
        EXPECT_EQ(at(i)->GetAttachmentNames(), expected) << i;
    }
    // Names read already stay as read; read again after a change, they follow it.
    attach(at(1)->idItem(), QStringLiteral("later.txt"));
    EXPECT_EQ(at(1)->GetAttachmentNames(), QString());
    list->ClearAttNamesLoaded();
    // Asks from the middle first and then for item 1, so the names added later must be found
    // wherever the new reading started.
    EXPECT_EQ(at(200)->GetAttachmentNames(), QString());
    EXPECT_EQ(at(1)->GetAttachmentNames(), QStringLiteral("later.txt"));
}

} // namespace
