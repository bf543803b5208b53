// The notes window's merge of changes made elsewhere when only the privacy
// of a note changed, attachment changes reaching an inline PDF view, and
// pasted notes: their page pictures follow the new page ids, and a paste
// into another database file.
#include "modules/notes/tests/NotesFixture.h"

#include "core/items/Attachment.h"
#include "core/settings/Startup.h"
#include "core/utils/Clipboard.h"

#include <QAbstractItemModel>
#include <QFile>
#include <QPaintEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTreeView>
#include <QWindow>
#include <functional>
#include <vector>
#include <gtest/gtest.h>

using namespace vexatest;

namespace {

class NotesMergePasteTest : public NotesFormTest {
protected:
    void TearDown() override {
        HidePrivateInModule[miNotes] = false;
        Settings::Notes::ShowPDF.Reset();
        Settings::Notes::ShowCount.Reset();
        NotesFormTest::TearDown();
    }
    void FocusList() {
        Form->activateWindow();
        Form->NotesVT->setFocus();
        ProcessUntil([&] { return Form->NotesVT->hasFocus(); }, 2000);
    }
    // One refresh pass of the window's list, waited for to its end.
    void RefreshAndWait() {
        bool ended = false;
        TNotesForm::LoadLogHook = [&](const QString& Text) { ended = ended || Text == u"WMSyncFinished end"; };
        ModuleRefresh::StartRefreshThread(Form->FView->Notes(), Form.get());
        EXPECT_TRUE(ProcessUntil([&] { return ended; }, 10000));
        TNotesForm::LoadLogHook = nullptr;
    }
    // The paint events of a widget, recorded while it is installed as its filter.
    struct TPaints : QObject {
        QRegion Painted;
        bool eventFilter(QObject*, QEvent* Event) override {
            if (Event->type() == QEvent::Paint) Painted += static_cast<QPaintEvent*>(Event)->region();
            return false;
        }
    };
    // The tree's viewport as the window's backing store holds it.
    QImage ShownRows() const {
        QApplication::processEvents();
        QWidget* port = Form->NotesVT->viewport();
        const QPoint at = port->mapTo(Form.get(), QPoint());
        return Form->screen()->grabWindow(Form->winId(), at.x(), at.y(), port->width(), port->height()).toImage();
    }
    // The notes' ids row by row, with their depth.
    QStringList RowIDs() const {
        QStringList out;
        std::function<void(const QModelIndex&, int)> walk = [&](const QModelIndex& Parent, int Level) {
            for (int r = 0; r < Form->FNotesModel->rowCount(Parent); ++r) {
                const QModelIndex node = Form->FNotesModel->index(r, 0, Parent);
                const TNote* note = Form->NoteOfNode(node);
                out << QString(Level * 2, u' ') + (note ? QString::number(note->idItem()) : QStringLiteral("-"));
                walk(node, Level + 1);
            }
        };
        walk(QModelIndex(), 0);
        return out;
    }
    void ExpectMergedPlaceBySubtrees(bool HidePrivate) {
        // One title for all: the view orders them by the latest change in
        // their subtrees.
        const QString title = QStringLiteral("Same");
        const TDateTime t0(46000.5);
        const auto at = [&](double Hours) { TDateTime::SetClockForTesting(TDateTime(t0.Value() + Hours / 24)); };
        // A's own change is the oldest, its child's the newest; the hidden
        // note, newer still, lies under B.
        at(0);
        const qint64 a = NewNote(title);
        at(1);
        const qint64 b = NewNote(title);
        at(2);
        NewNote(title, 0, a);
        if (HidePrivate) {
            at(3);
            const qint64 hidden = NewNote(title, 0, b);
            Notes->Get(Notes->IndexOfItem(hidden))->SetStatus(isPrivate);
            Notes->Store(false);
        }
        HidePrivateInModule[miNotes] = HidePrivate;
        Open();
        FocusTree(Tree);
        // A note stored elsewhere between B's own change and A's child's.
        at(1.5);
        TNoteList other(*Program);
        TNote* note = other.AddNew();
        note->SetTitle(title);
        note->SetidTree(Tree);
        other.Store(false);
        TDateTime::ReleaseClockForTesting();
        TNoteList result(*Program);
        result.Load(QString::number(note->idItem()));
        const int fills = Form->FFillCount;
        Form->MergeRefreshResult(&result, nullptr, 0);
        QApplication::processEvents();
        EXPECT_EQ(Form->FFillCount, fills) << "merged by rows";
        const QStringList merged = RowIDs();
        Form->LoadNotes(true, QString());
        QApplication::processEvents();
        EXPECT_EQ(merged.join(u'|').toStdString(), RowIDs().join(u'|').toStdString());
        // Below A, whose child changed after it; above B, unless B's hidden
        // child, which counts all the same, is newer than both.
        const qsizetype place = merged.indexOf(QString::number(note->idItem()));
        const qsizetype placeA = merged.indexOf(QString::number(a)), placeB = merged.indexOf(QString::number(b));
        EXPECT_GT(place, placeA);
        if (HidePrivate)
            EXPECT_LT(placeB, placeA);
        else
            EXPECT_LT(place, placeB);
    }
    // Another writer changes the note's privacy.
    void MakePrivateElsewhere(qint64 id) {
        TNoteList other(*Program);
        other.Load(QString::number(id));
        other.Get(0)->SetStatus(isPrivate);
        other.Get(0)->SetLastChanged(TDateTime::Now() + 0.001);
        other.Store(false);
    }
};

TEST_F(NotesMergePasteTest, aNoteMadePrivateElsewhereRebuildsTheTreeOnlyWhilePrivateNotesAreHidden) {
    const qint64 a = NewNote(QStringLiteral("A"));
    const qint64 b = NewNote(QStringLiteral("B"));
    Open();
    FocusTree(Tree);
    int resets = 0;
    const QMetaObject::Connection counting =
        QObject::connect(Form->NotesVT->model(), &QAbstractItemModel::modelReset, [&] { ++resets; });
    HidePrivateInModule[miNotes] = false;
    MakePrivateElsewhere(a);
    RefreshAndWait();
    EXPECT_EQ(resets, 0) << "shown anyway: a repaint is enough";
    HidePrivateInModule[miNotes] = true;
    MakePrivateElsewhere(b);
    RefreshAndWait();
    EXPECT_GT(resets, 0);
    QObject::disconnect(counting);
}

TEST_F(NotesMergePasteTest, notesStoredByAnotherListChangeOnlyTheirOwnRows) {
    const qint64 a = NewNote(QStringLiteral("A"));
    const qint64 b = NewNote(QStringLiteral("B"));
    Settings::Notes::ShowCount = true;
    Open();
    FocusTree(Tree);
    // Counted before the changes come: the merge keeps the count up.
    EXPECT_EQ(Form->TreesVTCountText(TreeRow(Tree)), QStringLiteral("2"));
    struct TCase {
        const char* Name;
        std::function<void()> Change;
        bool Fill;
    };
    // Another module's list on the same database writes the notes.
    const auto addElsewhere = [&](const QString& Title, qint64 Parent) {
        TNoteList other(*Program);
        TNote* note = other.AddNew();
        note->SetTitle(Title);
        note->SetidTree(Tree);
        if (Parent) note->SetidParent(Parent);
        note->SetLastChanged(TDateTime::Now() + 0.001);
        other.Store(false);
        return note->idItem();
    };
    qint64 c = 0;
    const std::vector<TCase> cases = {
        {"a new top-level note", [&] { c = addElsewhere(QStringLiteral("C"), 0); }, false},
        {"a new child of a shown note", [&] { addElsewhere(QStringLiteral("A1"), a); }, false},
        {"a changed title",
         [&] {
             TNoteList other(*Program);
             other.Load(QString::number(c));
             other.Get(0)->SetTitle(QStringLiteral("C2"));
             other.Get(0)->SetLastChanged(TDateTime::Now() + 0.002);
             other.Store(false);
         },
         false},
        {"a deleted note",
         [&] {
             TNoteList other(*Program);
             other.Load(QString::number(c));
             other.DeleteItem(other.Get(0), true, false);
         },
         false},
        {"a moved note",
         [&] {
             TNoteList other(*Program);
             other.Load(QString::number(a));
             other.Get(0)->SetIndex(7);
             other.Get(0)->SetidParent(b);
             other.Get(0)->SetLastChanged(TDateTime::Now() + 0.003);
             other.Store(false);
         },
         true},
    };
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.Name);
        int resets = 0;
        const QMetaObject::Connection counting =
            QObject::connect(Form->NotesVT->model(), &QAbstractItemModel::modelReset, [&] { ++resets; });
        const int fills = Form->FFillCount;
        k.Change();
        RefreshAndWait();
        QObject::disconnect(counting);
        EXPECT_EQ(Form->FFillCount > fills, k.Fill);
        EXPECT_EQ(resets > 0, k.Fill);
        // The rows and the notebook's count are those a fill of the list shows.
        const QStringList merged = Rows();
        const QString count = Form->TreesVTCountText(TreeRow(Tree));
        Form->LoadNotes(true, QString());
        EXPECT_EQ(merged, Rows());
        EXPECT_EQ(count, Form->TreesVTCountText(TreeRow(Tree)));
    }
    EXPECT_EQ(Titles().size(), 3);
    EXPECT_FALSE(Titles().contains(QStringLiteral("C2")));
}

// A note added or deleted elsewhere repaints only the rows it moves: what
// the window shows afterwards is what a repaint of every row shows, and a
// change below the rows shown repaints none of them.
TEST_F(NotesMergePasteTest, aMergedRowRepaintsTheRowsItMovesAndNoneBelowTheView) {
    std::vector<qint64> ids;
    for (int i = 0; i < 120; ++i) ids.push_back(NewNote(QStringLiteral("Note %1").arg(i, 3, 10, QChar(u'0'))));
    const qint64 child = NewNote(QStringLiteral("Child"), 0, ids[1]);
    Open();
    FocusTree(Tree);
    QWidget* port = Form->NotesVT->viewport();
    ASSERT_TRUE(ProcessUntil([&] { return Form->windowHandle() && Form->windowHandle()->isExposed(); }, 5000));
    ASSERT_TRUE(Form->NotesVT->indexAt(QPoint(0, port->height() - 1)).isValid()) << "the rows do not all fit";
    TPaints paints;
    port->installEventFilter(&paints);
    const auto shown = [&] { return ShownRows(); };
    qint64 nextID = ids.back() + 1000;
    // Notes the refresh hands over: a new one under Parent, a shown one
    // retitled, or deleted ones.
    const auto merge = [&](qint64 Parent, const QStringList& Deleted, qint64 Retitled = 0) {
        TNoteList result(*Program);
        if (Retitled) {
            TNoteList& notes = Form->FView->Notes();
            TNote* note = result.AddNew();
            note->Assign(*notes.Get(notes.IndexOfItem(Retitled)), true);
            note->SetTitle(QStringLiteral("Retitled"));
            note->SetLastChanged(note->LastChanged() + 0.001);
        } else if (Deleted.isEmpty()) {
            TNote* note = result.AddNew();
            note->SetidItem(++nextID);
            // Last in the title order the tree shows.
            note->SetTitle(QStringLiteral("Zz added %1").arg(nextID));
            note->SetidTree(Tree);
            note->SetidParent(Parent);
        }
        QStringList deleted = Deleted;
        QApplication::processEvents();
        paints.Painted = QRegion();
        const int fills = Form->FFillCount;
        Form->MergeRefreshResult(Deleted.isEmpty() ? &result : nullptr, Deleted.isEmpty() ? nullptr : &deleted, 0);
        EXPECT_EQ(Form->FFillCount, fills) << "merged by rows";
    };
    struct TCase {
        const char* Name;
        std::function<void()> Change;
        bool Repaints;
    };
    const std::vector<TCase> cases = {
        {"a new last top-level note, below the view", [&] { merge(0, {}); }, false},
        {"the last note deleted, below the view", [&] { merge(0, {QString::number(nextID)}); }, false},
        {"a new child of a shown note", [&] { merge(ids[2], {}); }, true},
        {"a shown child deleted, its parent's last", [&] { merge(0, {QString::number(child)}); }, true},
        {"a shown note deleted", [&] { merge(0, {QString::number(ids[4])}); }, true},
        {"a shown note retitled", [&] { merge(0, {}, ids[5]); }, true},
        {"a new child of a note above the view",
         [&] {
             Form->NotesVT->verticalScrollBar()->setValue(20);
             QApplication::processEvents();
             merge(ids[3], {});
         },
         true},
    };
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.Name);
        k.Change();
        const QImage after = shown();
        EXPECT_EQ(!paints.Painted.isEmpty(), k.Repaints);
        port->repaint();
        EXPECT_TRUE(after == shown()) << "the rows shown are those a full repaint paints";
    }
    port->removeEventFilter(&paints);
}

// Scrolling the tree moves its rows on screen, though its first row (the
// quick-add row, drawn above the tree) has no height of its own.
TEST_F(NotesMergePasteTest, scrollingTheTreeMovesTheRowsShown) {
    std::vector<qint64> ids;
    for (int i = 0; i < 60; ++i) ids.push_back(NewNote(QStringLiteral("Note %1").arg(i, 3, 10, QChar(u'0'))));
    Open();
    FocusTree(Tree);
    QWidget* port = Form->NotesVT->viewport();
    ASSERT_TRUE(ProcessUntil([&] { return Form->windowHandle() && Form->windowHandle()->isExposed(); }, 5000));
    ASSERT_EQ(Form->NotesVT->sizeHintForRow(0), 0) << "the quick-add row takes no height in the tree";
    const auto shown = [&] { return ShownRows(); };
    shown();
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"down by the scroll bar", [&] { Form->NotesVT->verticalScrollBar()->setValue(20); }},
        {"a few pixels", [&] { Form->NotesVT->verticalScrollBar()->setValue(26); }},
        {"a row brought into sight", [&] { FocusNote(ids[1]); }},
        {"back to the top", [&] { Form->NotesVT->scrollToTop(); }},
    };
    for (const auto& [name, step] : steps) {
        SCOPED_TRACE(name);
        step();
        const QImage after = shown();
        port->repaint();
        EXPECT_TRUE(after == shown()) << "the rows shown are those a full repaint paints";
    }
}

// The whole refresh of a note retitled elsewhere, as the window runs it:
// the retitled row and the focused one are painted again, not every row,
// and the window then shows what a repaint of every row shows.
TEST_F(NotesMergePasteTest, aRefreshOfOneRetitledNotePaintsItsRowAndTheFocusedOneOnly) {
    std::vector<qint64> ids;
    for (int i = 0; i < 60; ++i) ids.push_back(NewNote(QStringLiteral("Note %1").arg(i, 3, 10, QChar(u'0'))));
    Open();
    FocusTree(Tree);
    FocusNote(ids[1]);
    QWidget* port = Form->NotesVT->viewport();
    ASSERT_TRUE(ProcessUntil([&] { return Form->windowHandle() && Form->windowHandle()->isExposed(); }, 5000));
    // Both rows in sight, whatever scroll position the window came back with.
    Form->NotesVT->scrollToTop();
    TPaints paints;
    const auto shown = [&] { return ShownRows(); };
    shown();
    port->installEventFilter(&paints);
    TNoteList other(*Program);
    other.Load(QString::number(ids[5]));
    ASSERT_EQ(other.Count(), 1);
    other.Get(0)->SetTitle(QStringLiteral("Note 005 retitled"));
    other.Store(false);
    RefreshAndWait();
    const QImage after = shown();
    port->removeEventFilter(&paints);
    EXPECT_TRUE(Titles().contains(QStringLiteral("Note 005 retitled")));
    const QRect row = Form->NotesVT->visualRect(FindNodeByID(Form->NotesVT, ids[5]));
    const QRect focused = Form->NotesVT->visualRect(FindNodeByID(Form->NotesVT, ids[1]));
    EXPECT_TRUE(paints.Painted.intersects(row));
    EXPECT_TRUE(paints.Painted.intersects(focused));
    const int rowHeight = row.height();
    EXPECT_LE(paints.Painted.boundingRect().height(), port->height() / 2)
        << "painted: " << paints.Painted.boundingRect().height() << " of " << port->height() << ", rows of "
        << rowHeight;
    port->repaint();
    EXPECT_TRUE(after == shown()) << "the rows shown are those a full repaint paints";
}

// Notes merged by rows under an expanded parent, a collapsed one or the
// top, and deleted with the selection on them: the view then shows, row for
// row, what a fill of the list shows, keeps its current and selected rows
// and scroll position, and leaves the notes' expanded state as it was.
TEST_F(NotesMergePasteTest, mergedRowsLeaveTheViewAsAFillLeavesIt) {
    // Parents with rows of their own under them, the deep one open two
    // levels down; enough top-level notes to scroll.
    std::vector<qint64> top;
    for (int i = 0; i < 60; ++i) top.push_back(NewNote(QStringLiteral("Top %1").arg(i, 2, 10, QChar(u'0'))));
    const qint64 open = top[3];
    const qint64 shut = top[5];
    const qint64 inner = NewNote(QStringLiteral("Inner"), 0, open);
    for (int i = 0; i < 3; ++i) NewNote(QStringLiteral("Deep %1").arg(i), 0, inner);
    for (int i = 0; i < 2; ++i) NewNote(QStringLiteral("Shut %1").arg(i), 0, shut);
    const qint64 sibling = NewNote(QStringLiteral("Sibling"), 0, open);
    for (qint64 id : {open, inner}) Notes->Get(Notes->IndexOfItem(id))->SetExpanded(true);
    Notes->Get(Notes->IndexOfItem(shut))->SetExpanded(false);
    Notes->Store(false);
    Open();
    FocusTree(Tree);
    QTreeView* view = Form->NotesVT;
    ASSERT_TRUE(ProcessUntil([&] { return Form->windowHandle() && Form->windowHandle()->isExposed(); }, 5000));
    ASSERT_TRUE(view->isExpanded(FindNodeByID(view, inner)));
    ASSERT_FALSE(view->isExpanded(FindNodeByID(view, shut)));
    // The rows as the view lays them out, top to bottom, with their depth.
    const auto shownRows = [&] {
        QStringList out;
        for (QModelIndex row = view->model()->index(0, 0); row.isValid(); row = view->indexBelow(row)) {
            int depth = 0;
            for (QModelIndex up = row.parent(); up.isValid(); up = up.parent()) ++depth;
            const TNote* note = Form->NoteOfNode(row);
            out << QString(depth * 2, u' ') + (note ? note->Title() : QStringLiteral("-"));
        }
        return out;
    };
    int heard = 0;
    const QMetaObject::Connection expanding = QObject::connect(view, &QTreeView::expanded, [&] { ++heard; });
    const QMetaObject::Connection collapsing = QObject::connect(view, &QTreeView::collapsed, [&] { ++heard; });
    int added = 0;
    // A note stored by another list and read back as a refresh reads it,
    // or notes deleted elsewhere, merged into the window. A new note takes
    // its place in the title order the tree shows: last, first or between.
    const auto merge = [&](qint64 Parent, const QStringList& Deleted, const QString& Title) {
        TNoteList result(*Program);
        if (Deleted.isEmpty()) {
            TNoteList other(*Program);
            TNote* note = other.AddNew();
            note->SetTitle(Title.arg(++added));
            note->SetidTree(Tree);
            if (Parent) note->SetidParent(Parent);
            other.Store(false);
            result.Load(QString::number(note->idItem()));
        } else {
            TNoteList other(*Program);
            other.Load(Deleted.join(u','));
            for (qsizetype i = other.Count() - 1; i >= 0; --i) other.DeleteItem(other.Get(i), true, false);
        }
        QStringList deleted = Deleted;
        QApplication::processEvents();
        const int fills = Form->FFillCount;
        Form->MergeRefreshResult(Deleted.isEmpty() ? &result : nullptr, Deleted.isEmpty() ? nullptr : &deleted, 0);
        QApplication::processEvents();
        EXPECT_EQ(Form->FFillCount, fills) << "merged by rows";
        // As the end of a refresh does: the counts are worked out anew.
        if (!Deleted.isEmpty()) {
            Form->FItemCounts.clear();
            Form->TreesVT->viewport()->update();
        }
    };
    struct TCase {
        const char* Name;
        qint64 Parent;    // of the added note
        qint64 Deleted;   // else the note deleted
        qint64 Selected;  // current and selected before the change
        qint64 SelectedAfter;
        const char* Title = "Zz %1";
    };
    const std::vector<TCase> cases = {
        {"under an open parent, the view scrolled to the bottom", open, 0, sibling, sibling},
        {"under an open parent two levels down", inner, 0, inner, inner},
        {"under a shut parent", shut, 0, top[10], top[10]},
        {"at the top", 0, 0, top[2], top[2]},
        {"at the top, first in the title order", 0, 0, top[2], top[2], "Aa %1"},
        {"at the top, between two notes", 0, 0, top[2], top[2], "Top 30 %1"},
        {"under an open parent, first in the title order", open, 0, sibling, sibling, "Aa %1"},
        {"the current note deleted", 0, sibling, sibling, 0},
    };
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.Name);
        FocusNote(k.Selected);
        if (k.Parent == open) view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
        QApplication::processEvents();
        const int scroll = view->verticalScrollBar()->value();
        heard = 0;
        Form->UpdateStatusBar();
        const int shownBefore = Form->CountNotes();
        merge(k.Parent, k.Deleted ? QStringList{QString::number(k.Deleted)} : QStringList{},
              QString::fromLatin1(k.Title));
        // The status bar's count follows the merge without counting the rows again.
        EXPECT_NE(Form->CountNotes(), shownBefore);
        EXPECT_EQ(Form->FShownNotes, Form->CountNotes());
        EXPECT_EQ(heard, 0) << "no expand or collapse reached the window";
        if (!k.Deleted) {
            EXPECT_EQ(view->verticalScrollBar()->value(), scroll);
        }
        if (k.SelectedAfter) {
            EXPECT_EQ(GetNodeItemID(view, view->currentIndex(), false), k.SelectedAfter);
            EXPECT_EQ(GetSelectedIDs(view, false, false), QString::number(k.SelectedAfter));
        } else {
            EXPECT_NE(GetNodeItemID(view, view->currentIndex(), false), k.Deleted);
            EXPECT_FALSE(GetSelectedIDs(view, false, false).split(u',').contains(QString::number(k.Deleted)));
        }
        // The notes keep their expanded state, in the list and as stored.
        TNoteList stored(*Program);
        stored.Load(QStringLiteral("%1,%2,%3").arg(open).arg(inner).arg(shut));
        for (qint64 id : {open, inner, shut}) {
            const bool expanded = id != shut;
            EXPECT_EQ(view->isExpanded(FindNodeByID(view, id)), expanded) << id;
            EXPECT_EQ(Form->FView->Notes().Get(Form->FView->Notes().IndexOfItem(id))->Expanded(), expanded) << id;
            EXPECT_EQ(stored.Get(stored.IndexOfItem(id))->Expanded(), expanded) << id;
        }
        const QStringList merged = shownRows();
        const QStringList model = Rows();
        const QString count = Form->TreesVTCountText(TreeRow(Tree));
        // The notebook list shows the count a repaint of every row shows.
        QWidget* trees = Form->TreesVT->viewport();
        const auto grab = [&] {
            QApplication::processEvents();
            const QPoint at = trees->mapTo(Form.get(), QPoint());
            return Form->screen()->grabWindow(Form->winId(), at.x(), at.y(), trees->width(), trees->height()).toImage();
        };
        const QImage treesShown = grab();
        trees->repaint();
        EXPECT_TRUE(treesShown == grab()) << "the notebook list shows what a full repaint paints";
        Form->LoadNotes(true, GetSelectedIDs(view, false, true));
        QApplication::processEvents();
        EXPECT_EQ(merged.join(u'|').toStdString(), shownRows().join(u'|').toStdString());
        EXPECT_EQ(model.join(u'|').toStdString(), Rows().join(u'|').toStdString());
        EXPECT_EQ(count, Form->TreesVTCountText(TreeRow(Tree)));
    }
    QObject::disconnect(expanding);
    QObject::disconnect(collapsing);
}

// Siblings the view orders by the latest change in their subtrees: a note
// merged by rows takes the place a fill gives it, whether the siblings'
// subtrees are read from their rows (every note shown) or from the list
// (a private note hidden).
TEST_F(NotesMergePasteTest, aMergedNoteTakesItsPlaceByItsSiblingsSubtreesAsAFillDoes) {
    ExpectMergedPlaceBySubtrees(false);
}

TEST_F(NotesMergePasteTest, aMergedNoteTakesItsPlaceByItsSiblingsSubtreesWithANoteHidden) {
    ExpectMergedPlaceBySubtrees(true);
}

TEST_F(NotesMergePasteTest, aFirstChildMadeElsewhereOpensItsParentWhenTheParentIsKeptOpen) {
    // Two childless notes, one kept open: a child made elsewhere under
    // either gets its row without a fill, and only the open one shows it.
    struct TCase {
        const char* Name;
        bool Open;
    };
    const std::vector<TCase> cases = {{"kept open", true}, {"kept closed", false}};
    std::vector<qint64> parents;
    for (const TCase& k : cases) {
        const qint64 id = NewNote(QString::fromLatin1(k.Name));
        Notes->Get(Notes->IndexOfItem(id))->SetExpanded(k.Open);
        Notes->Store(false);
        parents.push_back(id);
    }
    Open();
    FocusTree(Tree);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].Name);
        const QModelIndex before = FindNodeByID(Form->NotesVT, parents[i]);
        ASSERT_TRUE(before.isValid());
        EXPECT_FALSE(Form->FNotesModel->hasChildren(before));
        EXPECT_TRUE(Form->FNotesModel->flags(before) & Qt::ItemNeverHasChildren);
        TNoteList other(*Program);
        TNote* child = other.AddNew();
        child->SetTitle(QStringLiteral("child"));
        child->SetidTree(Tree);
        child->SetidParent(parents[i]);
        child->SetLastChanged(TDateTime::Now() + 0.001);
        other.Store(false);
        const int fills = Form->FFillCount;
        RefreshAndWait();
        EXPECT_EQ(Form->FFillCount, fills) << "the child's row is added, the tree is not filled again";
        const QModelIndex parent = FindNodeByID(Form->NotesVT, parents[i]);
        ASSERT_TRUE(parent.isValid());
        EXPECT_EQ(Form->FNotesModel->rowCount(parent), 1);
        EXPECT_FALSE(Form->FNotesModel->flags(parent) & Qt::ItemNeverHasChildren);
        EXPECT_EQ(Form->NotesVT->isExpanded(parent), cases[i].Open);
        // A fill shows the same.
        Form->LoadNotes(true, QString());
        EXPECT_EQ(Form->NotesVT->isExpanded(FindNodeByID(Form->NotesVT, parents[i])), cases[i].Open);
    }
}

TEST_F(NotesMergePasteTest, changedAttachmentsReloadTheOpenNoteOnlyForAnInlinePdfViewInTheBackground) {
    const qint64 id = NewNote(QStringLiteral("With files"), 0, 0, {QStringLiteral("text")});
    Open();
    FocusTree(Tree);
    FocusNote(id);
    QWidget other;
    other.resize(100, 100);
    other.show();
    struct TCase {
        bool ShowPDF;
        bool Active;
        bool Reloads;
    };
    int n = 0;
    for (const TCase& c : {TCase{true, false, true}, TCase{false, false, false}, TCase{true, true, false}}) {
        // Another writer adds a PDF to the note.
        TAttachmentList files(*Program, id);
        TAttachment* pdf = files.AddNew();
        pdf->SetFileName(QStringLiteral("doc%1.pdf").arg(++n));
        pdf->GetDataStream().Write("%PDF-1.4", 8);
        files.Store(false);
        Settings::Notes::ShowPDF = c.ShowPDF;
        QWidget* active = c.Active ? static_cast<QWidget*>(Form.get()) : &other;
        active->activateWindow();
        ProcessUntil([&] { return active->isActiveWindow(); }, 2000);
        ASSERT_EQ(Form->isActiveWindow(), c.Active);
        int loads = 0;
        TRichEditFrame::TestHookTabLoad() = [&] { ++loads; };
        Form->WMAttachmentsChanged();
        TRichEditFrame::TestHookTabLoad() = nullptr;
        EXPECT_EQ(loads > 0, c.Reloads) << c.ShowPDF << c.Active;
        // Reloaded, the editor knows the new files: no reload the next time.
        if (c.Reloads) {
            ASSERT_NE(Form->RichEditFrame1->FNote, nullptr);
            EXPECT_FALSE(Form->RichEditFrame1->FNote->GetAttachments().IsChanged());
        }
    }
}

TEST_F(NotesMergePasteTest, aPastedPagePictureFollowsItsPageToTheNewPageId) {
    const qint64 id = NewNote(QStringLiteral("Pictured"), 0, 0, {QStringLiteral("see the picture")});
    TNoteList list(*Program);
    list.Load(QString::number(id));
    list.Get(0)->Tabs().Load();
    const qint64 page = list.Get(0)->Tabs().Get(0)->idItem();
    TAttachmentList files(*Program, id);
    TAttachment* picture = files.AddNew();
    picture->SetFileName(QStringLiteral("pic.png"));
    picture->CID = QStringLiteral("cid:%1").arg(page);
    picture->GetDataStream().Write("png!", 4);
    files.Store(false);
    Open();
    FocusTree(Tree);
    FocusList();
    Form->NotesVT->selectionModel()->clear();
    SelectNodesByIDList(Form->NotesVT, {QString::number(id)});
    Form->NotesVT->selectionModel()->setCurrentIndex(FindNodeByID(Form->NotesVT, id), QItemSelectionModel::NoUpdate);
    ASSERT_TRUE(Form->CopyToClipboard());
    Form->NotesVT->selectionModel()->clear();
    const QStringList pasted = Form->PasteNotes();
    ASSERT_EQ(pasted.size(), 1);
    const qint64 copy = pasted.first().toLongLong();
    ASSERT_NE(copy, id);
    TNoteList copies(*Program);
    copies.Load(pasted.first());
    ASSERT_EQ(copies.Count(), 1);
    copies.Get(0)->Tabs().Load();
    ASSERT_EQ(copies.Get(0)->Tabs().Count(), 1);
    const qint64 newPage = copies.Get(0)->Tabs().Get(0)->idItem();
    EXPECT_NE(newPage, page);
    TAttachmentList copied(*Program, copy);
    copied.Load(false);
    ASSERT_EQ(copied.Count(), 1);
    EXPECT_EQ(copied.Get(0)->CID, QStringLiteral("cid:%1").arg(newPage));
    EXPECT_EQ(copied.Get(0)->FileName(), QStringLiteral("pic.png"));
    // The source's picture still belongs to the source's page.
    TAttachmentList original(*Program, id);
    original.Load(false);
    ASSERT_EQ(original.Count(), 1);
    EXPECT_EQ(original.Get(0)->CID, QStringLiteral("cid:%1").arg(page));
}

TEST_F(NotesMergePasteTest, notesPastedIntoASecondDatabaseFileKeepTheirIdsPagesAndChildren) {
    const qint64 parent = NewNote(QStringLiteral("Parent"), 0, 0, {QStringLiteral("parent text")});
    const qint64 child = NewNote(QStringLiteral("Child"), Tree, parent, {QStringLiteral("child text")});
    Open();
    FocusTree(Tree);
    FocusList();
    SelectNodesByIDList(Form->NotesVT, {QString::number(parent)});
    Form->NotesVT->selectionModel()->setCurrentIndex(FindNodeByID(Form->NotesVT, parent),
                                                     QItemSelectionModel::NoUpdate);
    ASSERT_TRUE(Form->CopyToClipboard());
    Form.reset();
    ModuleRefresh::StopRefreshThreads();
    TNotesForm::NotesUndoStack.reset();

    // A database of its own, made by the same scripts, with one notebook.
    TempFolder folder;
    const QString path = folder.File(QStringLiteral("second.vexa"));
    ASSERT_TRUE(QFile::copy(TemplateFile(), path));
    auto second = std::make_unique<TDatabase>();
    second->DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
    static_cast<TDB&>(*second).Open(path);
    const qint32 tree = qint32(NewItemID(itNoteTree));
    Exec(*second, QStringLiteral("insert into NOTETREEEDITVIEW (IDNOTETREE, IDACCOUNT, READACCESS, WRITEACCESS, NAME) "
                                 "values (%1, 1, -1, -1, 'Elsewhere')")
                      .arg(tree));
    SetMainDatabase(second.get());
    Open();
    FocusTree(tree);
    FocusList();
    Form->NotesVT->selectionModel()->clear();
    const QStringList ids = Form->PasteNotes();
    EXPECT_EQ(ids, (QStringList{QString::number(parent), QString::number(child)}));
    TNoteList there(*second);
    there.LoadAll();
    ASSERT_EQ(there.Count(), 2);
    auto* p = static_cast<TNote*>(there.FindItem(parent));
    auto* c = static_cast<TNote*>(there.FindItem(child));
    ASSERT_TRUE(p && c);
    EXPECT_EQ(p->Title(), QStringLiteral("Parent"));
    EXPECT_EQ(c->idParent(), parent);
    EXPECT_EQ(p->idTree(), tree);
    c->Tabs().Load();
    ASSERT_EQ(c->Tabs().Count(), 1);
    EXPECT_EQ(c->Tabs().Get(0)->Text(), QStringLiteral("child text"));
    // The first database is untouched.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from NOTES")), 2);

    Form.reset();
    ModuleRefresh::StopRefreshThreads();
    TNotesForm::NotesUndoStack.reset();
    SetMainDatabase(Program.get());
}

} // namespace
