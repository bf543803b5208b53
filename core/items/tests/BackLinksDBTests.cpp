// Renaming an item gives its new name to the link texts in the items that
// link to it, of every kind; the related items are found through the link
// rows, under a data password too.

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/BackLinks.h"
#include "core/items/Contact.h"
#include "core/items/ItemLinks.h"
#include "core/items/Links.h"
#include "core/items/MemoryStream.h"
#include "core/items/Note.h"
#include "core/items/NoteTab.h"
#include "core/items/PassEntry.h"
#include "core/items/Task.h"
#include "core/items/ToDo.h"
#include "core/items/tests/TaskTestFixture.h"

#include <gtest/gtest.h>
#include <algorithm>

namespace vexatest {
namespace {

// Stores items that link to each other, renames one of them and reads the others back to see
// whether their link texts followed. The helpers build anchors, store notes and read one text of
// an item through a new list, so what is compared comes from the database and not from objects
// still in memory. A rename takes effect when the renamed item is stored, so each test takes the
// link first, stores the linking items, and only then changes the name and stores again. The
// related items are also asked for directly, with and without the restriction to links in texts.
class BackLinksDBTest : public TaskDBTest {
protected:
    void SetUp() override {
        TaskDBTest::SetUp();
        ToDoListID = qint32(NewItemID(itToDoList));
        Exec(QStringLiteral("insert into ToDoListEditView (idToDoList, idAccount, ReadAccess, WriteAccess, Name, "
                            "LastChanged) values (%1, 1, -1, -1, 'Home', current_timestamp)")
                 .arg(ToDoListID));
    }
    static QString Anchor(const QString& link, const QString& text) {
        return QStringLiteral("<a href=\"%1\">%2</a>").arg(link, text);
    }
    std::unique_ptr<TNoteList> NoteList() {
        auto list = std::make_unique<TNoteList>(*DB);
        list->SetDefaultidTree(Tree);
        return list;
    }
    // Stores a note, with one page if RTF is given, and returns its identifier. The list and its
    // note are gone after the return, so tests keep the number and not a pointer.
    qint64 StoredNote(const QString& titleHTML, const QByteArray& pageRTF = QByteArray()) {
        auto list = NoteList();
        TNote* note = list->AddNew();
        note->SetTitleHTML(titleHTML);
        if (!pageRTF.isEmpty()) {
            TNoteTab* page = note->Tabs().AddNew();
            page->SetName(QStringLiteral("Intro"));
            page->SetText(QStringLiteral("text"));
            page->FormatedText().Write(pageRTF.constData(), pageRTF.size());
            // The RTF goes straight into the page's stream and not through a setter, so the page
            // is marked as changed by hand before the store.
            page->SetModified(true);
        }
        list->Store(false);
        return note->idItem();
    }
    // Gives an empty string unless exactly one note is found, so a missing note shows up as a
    // failed comparison and not as a crash. The readers below follow the same rule.
    QString NoteTitle(qint64 id) {
        auto list = NoteList();
        list->Load(QString::number(id));
        return list->Count() == 1 ? list->Get(0)->TitleHTML() : QString();
    }
    QString EventText(qint64 id) {
        TTaskList list(*DB);
        list.Load(QString::number(id));
        return list.Count() == 1 ? list.Get(0)->TextHTML() : QString();
    }
    QString ToDoTitle(qint64 id) {
        TToDoList list(*DB);
        list.Load(QString::number(id));
        return list.Count() == 1 ? list.Get(0)->TitleHTML() : QString();
    }
    // Groups and single contacts share one list class; the flag must match the kind of the stored
    // item.
    QString ContactNotes(qint64 id, bool group) {
        TContactList list(*DB, group);
        list.Load(QString::number(id));
        return list.Count() == 1 ? list.Get(0)->GetNotesHTML() : QString();
    }
    QString EntryNotes(qint64 id) {
        TPassEntryList list(*DB);
        list.Load(QString::number(id));
        return list.Count() == 1 ? list.Get(0)->GetNotesHTML() : QString();
    }
    QByteArray PageRTF(qint64 note) {
        auto list = NoteList();
        list->Load(QString::number(note));
        if (list->Count() != 1) return QByteArray();
        // The pages are loaded in a separate step after the note itself. Only the first page is
        // returned, which is enough for the notes that StoredNote makes.
        list->Get(0)->LoadTabs(true);
        return list->Get(0)->Tabs().Count() ? list->Get(0)->Tabs().Get(0)->FormatedText().Data() : QByteArray();
    }
    qint32 ToDoListID = 0;
};

// One contact is linked from an event, a to-do, a note's title and page, another contact, a group
// and a password entry. A single store of the renamed contact has to reach all of them.
TEST_F(BackLinksDBTest, renamingAContactRewritesTheLinkTextsOfEveryKind) {
    TContactList contacts(*DB);
    TContact* ann = contacts.AddNew();
    ann->SetFieldByID(1, QStringLiteral("Ann"));
    ann->Store(false);
    const QString link = ann->GetLink();
    const QString mine = Anchor(link, QStringLiteral("Ann"));
    // Begins with the old name but is not equal to it. Such a text was worded by the user, so it
    // has to survive the rename next to an anchor that changes.
    const QString longer = Anchor(link, QStringLiteral("Ann and Bob"));

    auto events = Events();
    TTask* event = NewEvent(*events, QStringLiteral("Meeting"), Day);
    event->SetTextHTML(QStringLiteral("with ") + mine + QStringLiteral(", ") + longer);
    event->Store(false);

    TToDoList todos(*DB);
    todos.SetDefaultidList(ToDoListID);
    TToDo* todo = todos.AddNew();
    todo->SetTitleHTML(QStringLiteral("Call ") + mine);
    todo->Store(false);

    // In RTF the link is a field: the target stands in the instruction in its encoded form and the
    // visible text in the result group, after formatting that must stay in place.
    const QByteArray field = "{\\field{\\*\\fldinst HYPERLINK \"" + EncodeRTFLinkTarget(link) +
                             "\"}{\\fldrslt \\plain \\f0 Ann}}";
    const qint64 note = StoredNote(QStringLiteral("About ") + mine, "{\\rtf1 see " + field + "}");

    TContact* bob = contacts.AddNew();
    bob->SetFieldByID(1, QStringLiteral("Bob"));
    bob->SetNotesHTML(QStringLiteral("knows ") + mine);
    bob->Store(false);

    TContactList groups(*DB, true);
    TContact* group = groups.AddNew();
    group->SetFieldByID(80, QStringLiteral("Friends"));
    group->SetNotesHTML(QStringLiteral("led by ") + mine);
    group->Store(false);

    TPassEntryList entries(*DB);
    TPassEntry* entry = entries.AddNew();
    entry->SetFieldByID(801, QStringLiteral("Bank"));
    entry->SetNotesHTML(QStringLiteral("for ") + mine);
    entry->Store(false);

    QStringList back;
    ann->GetReferencesItemsID(back, true);
    QStringList expected{QString::number(event->idItem()), QString::number(todo->idItem()), QString::number(note),
                         QString::number(bob->idItem()), QString::number(group->idItem()),
                         QString::number(entry->idItem())};
    // An item may be reported more than once, for instance the note through its title and its
    // page. std::includes also needs both lists sorted by the same order; it accepts further
    // identifiers in the longer list.
    back.removeDuplicates();
    back.sort();
    expected.sort();
    EXPECT_TRUE(std::includes(back.begin(), back.end(), expected.begin(), expected.end())) << back.join(u' ').toStdString();

    ann->SetFieldByID(2, QStringLiteral("Berg"));
    // The subject is what link texts show. If the second field did not extend it to "Ann Berg",
    // the comparisons below would mean nothing, so the test stops here.
    ASSERT_EQ(ann->Subject(), QStringLiteral("Ann Berg"));
    ann->Store(false);

    const QString renamed = Anchor(link, QStringLiteral("Ann Berg"));
    // Both anchors have the same target, yet only the one reading exactly "Ann" is changed.
    EXPECT_EQ(EventText(event->idItem()), QStringLiteral("with ") + renamed + QStringLiteral(", ") + longer);
    EXPECT_EQ(ToDoTitle(todo->idItem()), QStringLiteral("Call ") + renamed);
    EXPECT_EQ(NoteTitle(note), QStringLiteral("About ") + renamed);
    EXPECT_TRUE(PageRTF(note).contains("\\plain \\f0 Ann Berg}}")) << PageRTF(note).toStdString();
    EXPECT_EQ(ContactNotes(bob->idItem(), false), QStringLiteral("knows ") + renamed);
    EXPECT_EQ(ContactNotes(group->idItem(), true), QStringLiteral("led by ") + renamed);
    EXPECT_EQ(EntryNotes(entry->idItem()), QStringLiteral("for ") + renamed);
}

// Store(true) runs inside a transaction the caller opened. Link texts elsewhere are then left
// alone, and committing does not catch up on them: the note still reads "Ann" although the contact
// is now "Ann Berg".
TEST_F(BackLinksDBTest, aStoreInTheCallersTransactionRewritesNothing) {
    TContactList contacts(*DB);
    TContact* ann = contacts.AddNew();
    ann->SetFieldByID(1, QStringLiteral("Ann"));
    ann->Store(false);
    const QString mine = Anchor(ann->GetLink(), QStringLiteral("Ann"));
    const qint64 note = StoredNote(mine);
    ann->SetFieldByID(2, QStringLiteral("Berg"));
    TWriteTransaction tr(*DB);
    ann->Store(true);
    tr.Commit();
    EXPECT_EQ(NoteTitle(note), mine);
}

TEST_F(BackLinksDBTest, renamingANoteRewritesPageLinkTextsAndSelfLinksAreListedOnlyWithoutBackTextOnly) {
    auto list = NoteList();
    TNote* plan = list->AddNew();
    plan->SetTitle(QStringLiteral("Plan"));
    TNoteTab* intro = plan->Tabs().AddNew();
    intro->SetName(QStringLiteral("Intro"));
    list->Store(false);
    const QString pageLink = intro->GetLink();
    // The title becomes a link to the note itself. The subject is the plain text of that HTML, so
    // it stays "Plan" and this store is no rename.
    plan->SetTitleHTML(Anchor(plan->GetLink(), QStringLiteral("Plan")));
    ASSERT_EQ(plan->Subject(), QStringLiteral("Plan"));
    list->Store(false);
    const qint64 reader = StoredNote(Anchor(pageLink, QStringLiteral("Plan (Intro)")));

    QStringList back, all;
    plan->GetReferencesItemsID(back, true);
    plan->GetReferencesItemsID(all, false);
    // With the restriction to back links the note's link to itself is dropped and only the reader
    // remains; without it the note is listed as related to itself.
    EXPECT_EQ(back, QStringList{QString::number(reader)}) << "a link to one of the note's pages is a back link";
    EXPECT_TRUE(all.contains(QString::number(plan->idItem())));

    plan->SetTitle(QStringLiteral("Budget"));
    plan->Store(false);
    // Only the title part of "Plan (Intro)" is replaced; the page name in the brackets stays.
    EXPECT_EQ(NoteTitle(reader), Anchor(pageLink, QStringLiteral("Budget (Intro)")));

    // Renaming the page gives the new page name in the same place.
    intro->SetName(QStringLiteral("Start"));
    // Storing the page alone is enough to update the links to it.
    intro->Store(false);
    EXPECT_EQ(NoteTitle(reader), Anchor(pageLink, QStringLiteral("Budget (Start)")));
}

// With encryption on, a search can match more notes than really link to the item. Two notes with
// the same link text but different targets show that the candidates are checked against the real
// link.
TEST_F(BackLinksDBTest, underADataPasswordNotesSharingTheKeptDigitsAreNotTakenForLinks) {
    DB->SetPassword(QByteArrayLiteral("secret"), craRijndael_128);
    auto list = NoteList();
    TNote* plan = list->AddNew();
    plan->SetTitle(QStringLiteral("Plan"));
    list->Store(false);
    const QString link = plan->GetLink();
    // Another note's link with the same leading digits and the same text.
    const QString other = GetItemLink(*DB, itNote, plan->idItem() ^ 1);
    ASSERT_NE(link, other);
    const qint64 linking = StoredNote(Anchor(link, QStringLiteral("Plan")));
    const qint64 unrelated = StoredNote(Anchor(other, QStringLiteral("Plan")));

    QStringList back;
    plan->GetReferencesItemsID(back, true);
    EXPECT_EQ(back, QStringList{QString::number(linking)});

    plan->SetTitle(QStringLiteral("Budget"));
    plan->Store(false);
    EXPECT_EQ(NoteTitle(linking), Anchor(link, QStringLiteral("Budget")));
    EXPECT_EQ(NoteTitle(unrelated), Anchor(other, QStringLiteral("Plan")));
    DB->SetPassword(QByteArray(), craRijndael_128);
}

} // namespace
} // namespace vexatest

namespace vexatest {
namespace {

// Each reference carries how it came about: 2 for the link attached to the note, 1 for the note
// that the contact's own text points to, 0 for the to-do assigned to the contact.
TEST_F(BackLinksDBTest, referencesTellHowEachItemIsRelated) {
    const qint64 target = StoredNote(QStringLiteral("Target"));
    TContactList contacts(*DB);
    TContact* ann = contacts.AddNew();
    ann->SetFieldByID(1, QStringLiteral("Ann"));
    ann->SetNotesHTML(Anchor(GetItemLink(*DB, itNote, target), QStringLiteral("Target")));
    ann->Store(false);

    TToDoList todos(*DB);
    todos.SetDefaultidList(ToDoListID);
    TToDo* todo = todos.AddNew();
    todo->SetTitle(QStringLiteral("Call"));
    todo->SetAssignees({QString::number(ann->idItem())});
    todo->Store(false);

    auto notes = NoteList();
    TNote* attached = notes->AddNew();
    attached->SetTitle(QStringLiteral("Attached"));
    // Attached to the note and not part of any text, which is what separates this relation from an
    // anchor.
    attached->GetNonTextLinks().AddNew()->SetLink(ann->GetLink());
    notes->Store(false);

    std::vector<std::pair<qint64, int>> got;
    for (const TItemReference& r : GetItemReferences(*ann, false)) got.emplace_back(r.ID, r.Relation);
    // The order of the references is not part of the promise, so both sides are sorted before they
    // are compared.
    std::sort(got.begin(), got.end());
    std::vector<std::pair<qint64, int>> expected{{attached->idItem(), 2}, {target, 1}, {todo->idItem(), 0}};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected);
    // In texts only: neither the attached link nor the assignment.
    EXPECT_TRUE(GetItemReferences(*ann, true).empty());
}

} // namespace
} // namespace vexatest
