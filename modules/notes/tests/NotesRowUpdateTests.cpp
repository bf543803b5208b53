// The notes window's tree after an edit: the edited note's row shows the new
// value by a row signal, with no reset of the model, the selection and the
// scroll position kept; the header above the editor follows the row.
#include "modules/frames/TagEditFrame.h"
#include "modules/notes/tests/NotesFixture.h"

#include <QApplication>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextCursor>
#include <gtest/gtest.h>

using namespace vexatest;

namespace {

// The helpers ask the window anew on each call and hold no note or index between edits, so the
// checks see the state after the edit and not an object kept from before it.
class NotesRowUpdateTest : public NotesFormTest {
protected:
    // The ID must be in the list: the index found for it is used with no check.
    TNote& ListNote(qint64 id) const {
        TNoteList& notes = Form->FView->Notes();
        return *notes.Get(notes.IndexOfItem(id));
    }
    QString RowText(qint64 id) const { return FindNodeByID(Form->NotesVT, id).data().toString(); }
    // A note without pages gives an empty string, so page 0 is read just when there is one.
    QString PageText(const TNote& Note) const {
        auto& note = const_cast<TNote&>(Note);
        return note.Tabs().Count() > 0 ? note.Tabs().Get(0)->Text() : QString();
    }
};

TEST_F(NotesRowUpdateTest, anEditOfANoteRepaintsItsRowWithoutAResetAndKeepsTheSelectionAndTheScroll) {
    // Enough notes for the list to scroll; the titles keep their order
    // under the window's title order.
    QList<qint64> ids;
    // Padding to two digits makes 7 read Note 07, which sorts before Note 10; unpadded, Note 10
    // would come before Note 7.
    for (int i = 0; i < 60; ++i)
        ids << NewNote(QStringLiteral("Note %1").arg(i, 2, 10, QChar(u'0')), 0, 0, {QStringLiteral("Text %1").arg(i)});
    Open(QSize(900, 480));
    FocusTree(Tree);
    // The counter starts at 0, so this is the row titled Note 40. The new titles below keep that
    // beginning and still sort between Note 39 and Note 41, so no edit has a reason to move the
    // row.
    const qint64 id = ids[40];
    FocusNote(id);
    Form->NotesVT->scrollTo(FindNodeByID(Form->NotesVT, id), QAbstractItemView::PositionAtCenter);
    QApplication::processEvents();
    const int scroll = Form->NotesVT->verticalScrollBar()->value();
    // A list resting at 0 would pass the scroll check below even if an edit had thrown it back to
    // the top.
    ASSERT_GT(scroll, 0) << "the list scrolls";

    // Edit makes the change and Shown is polled until it has arrived. The cases run in order on
    // the same note, so each starts from the title and text the one before it left.
    struct Case {
        const char* Name;
        std::function<void()> Edit;
        // The row and the note have taken the edit.
        std::function<bool()> Shown;
    };
    const Case cases[] = {
        {"text typed in the editor",
         [&] {
             // textCursor() returns a copy, so the moved cursor has to be handed back to the
             // editor.
             QTextCursor c = Form->RichEditFrame1->RichViewEdit->textCursor();
             c.movePosition(QTextCursor::End);
             c.insertText(QStringLiteral(" and more"));
             Form->RichEditFrame1->RichViewEdit->setTextCursor(c);
             Form->RichEditFrame1->Store();
         },
         [&] {
             // The list's note (the row's) holds what the editor stored.
             return PageText(ListNote(id)).contains(u"and more") &&
                    ListNote(id).LastChanged() == Form->RichEditFrame1->FNote->LastChanged();
         }},
        {"title typed in the header",
         [&] {
             Form->HeaderTEF->SetText(QStringLiteral("Note 40 typed"));
             Form->StoreHeaderTitle();
         },
         [&] { return RowText(id) == u"Note 40 typed"; }},
        {"title edited in the tree",
         [&] { Form->TitleEditDone(ListNote(id), QStringLiteral("Note 40 renamed")); },
         [&] {
             return RowText(id) == u"Note 40 renamed" && Form->HeaderTEF->GetText().contains(u"Note 40 renamed");
         }},
        {"title changed by another writer",
         [&] {
             // A second list with a changed copy of the note stands in for what a refresh would
             // bring.
             TNoteList renamed(*Program);
             TNote* note = renamed.AddNew();
             note->Assign(ListNote(id), true);
             note->SetTitle(QStringLiteral("Note 40 elsewhere"));
             // The time counts in days, so 0.001 makes the copy about 86 seconds newer than the
             // listed note.
             note->SetLastChanged(note->LastChanged() + 0.001);
             Form->MergeRefreshResult(&renamed, nullptr, id);
         },
         [&] {
             return RowText(id) == u"Note 40 elsewhere" && Form->HeaderTEF->GetText().contains(u"Note 40 elsewhere");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The spies must exist before the edit, and new ones for each case start again from zero.
        QSignalSpy resets(Form->FNotesModel, &QAbstractItemModel::modelAboutToBeReset);
        QSignalSpy layouts(Form->FNotesModel, &QAbstractItemModel::layoutAboutToBeChanged);
        QSignalSpy changes(Form->FNotesModel, &QAbstractItemModel::dataChanged);
        const int fills = Form->FFillCount;
        c.Edit();
        EXPECT_TRUE(ProcessUntil(c.Shown, 10000));
        // Work still queued after the edit has shown runs here, so a late reset or fill is counted
        // too.
        QApplication::processEvents();
        EXPECT_EQ(resets.count(), 0);
        EXPECT_EQ(layouts.count(), 0);
        EXPECT_EQ(Form->FFillCount, fills) << "no fill of the tree";
        const QModelIndex row = FindNodeByID(Form->NotesVT, id);
        bool rowSignalled = false;
        for (const QList<QVariant>& args : changes) {
            const auto from = args.at(0).toModelIndex(), to = args.at(1).toModelIndex();
            // The signal names a range: rows 38 to 45 would cover row 40. The parents are compared
            // because row numbers repeat under different parents.
            rowSignalled = rowSignalled || (from.parent() == row.parent() && from.row() <= row.row() && row.row() <= to.row());
        }
        EXPECT_TRUE(rowSignalled) << "dataChanged of the edited row";
        EXPECT_EQ(Form->NotesVT->currentIndex().siblingAtColumn(0), row);
        const QModelIndexList selected = Form->NotesVT->selectionModel()->selectedRows();
        ASSERT_EQ(selected.size(), 1);
        EXPECT_EQ(selected.first(), row);
        EXPECT_EQ(Form->NotesVT->verticalScrollBar()->value(), scroll);
    }
    // What the rows show is what a fresh fill shows.
    const QStringList shown = Titles();
    // If the row updates had left a stale title or a wrong order, this full load would change the
    // list of titles.
    Form->LoadNotes(true, QString::number(id));
    EXPECT_EQ(Titles(), shown);
    EXPECT_TRUE(Titles().contains(QStringLiteral("Note 40 elsewhere")));
}

} // namespace
