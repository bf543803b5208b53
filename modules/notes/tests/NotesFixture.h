/*
 * Lets a test store notebooks and notes, open the notes window on them and compare what it shows
 * as plain strings. Data takes one way round: NewTree and NewNote write to the database, Open
 * makes the window read it, and Rows, Titles and TreeRows read the window's models back. What is
 * stored after Open therefore needs a reload before it can appear. The focus helpers run the
 * window's timer slots directly, so a test need not wait for the delay. Settings, hooks and clocks
 * are static and outlive a test, which is why SetUp sets them and TearDown puts them back.
 */
#pragma once
// The notes window over the embedded database with the real note editor
// frame: notebooks and notes built in code, the window opened as the main
// window would, and the trees read back as texts.

#include "core/db/ItemServices.h"
#include "core/items/Calendar.h"
#include "core/items/ModuleViews.h"
#include "core/items/Note.h"
#include "core/items/NoteTab.h"
#include "core/items/TreeInfo.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsItems.h"
#include "core/utils/UIValues.h"
#include "core/utils/UserPrompts.h"
#include "modules/editor/tests/EditorFixture.h"
#include "modules/frames/SyncThr.h"
#include "modules/notes/NotesFrm.h"
#include "testing/TestSupport.h"
#include "ui/foundation/NodeTreeModel.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/richtext/RichViewEdit.h"
#include "ui/foundation/undo/UndoStack.h"
#include "ui/foundation/widgets/SearchEdit.h"
#include "ui/shell/ShellState.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QMenu>
#include <QTreeView>
#include <functional>
#include <memory>

namespace vexatest {

// Base of the notes window tests. The window is not opened in SetUp, because a test first stores
// the data and the settings it wants the window to start with.
class NotesFormTest : public EditorDBTest {
protected:
    void SetUp() override {
        EditorDBTest::SetUp();
        SetLangTexts({{179, QStringLiteral("Me")}, {410, QStringLiteral("New note")}, {419, QStringLiteral("Page")},
                      {6242, QStringLiteral("Today|Yesterday|Last week|Two weeks ago|Three weeks ago|This month|"
                                            "Last month|Older")},
                      {899, QStringLiteral("(None)")}, {209, QStringLiteral("Search in")},
                      {208, QStringLiteral("Everything")}, {508, QStringLiteral("x|Texts|Titles")},
                      {225, QStringLiteral("Tags")}, {3956, QStringLiteral("Delete?")}});
        // With -1 the window shows the chosen notebook; other values are views across notebooks,
        // such as 1 for the favourites.
        Settings::Notes::FilterType = -1;
        Settings::Notes::FindField = 0;
        Settings::Notes::FindWithParents = true;
        Settings::Notes::QuickAdd = true;
        Settings::Notes::CollapsedSections = 0;
        HidePrivateInModule[miNotes] = false;
        // These two are static and would otherwise carry over from the window of the test before.
        TNotesForm::NotesChanged = true;
        TNotesForm::LastShownNoteID = 0;
        UIValues::SearchHistory::NotesFind = QStringList();
        Notes = std::make_unique<TNoteList>(*Program);
        // Notes added to this list without a notebook belong to Tree.
        Notes->SetDefaultidTree(Tree);
    }
    void TearDown() override {
        // The window goes first, while the settings, the undo stack and the lists it may still use
        // exist. The base TearDown comes last for the same reason.
        Form.reset();
        ModuleRefresh::StopRefreshThreads();
        // Tests install lambdas that capture their own local variables by reference, so a hook
        // left in place would reach into a test that has ended.
        TNotesForm::NewNoteDialogHook = nullptr;
        TNotesForm::LoadLogHook = nullptr;
        TNotesForm::NotesUndoStack.reset();
        SetShellTickSource({});
        TDateTime::ReleaseClockForTesting();
        Settings::Notes::FilterType.Reset();
        Settings::Notes::FindField.Reset();
        Settings::Notes::FindWithParents.Reset();
        Settings::Notes::QuickAdd.Reset();
        Settings::Notes::CollapsedSections.Reset();
        UIValues::SearchHistory::NotesFind = QStringList();
        Notes.reset();
        // Fails a test that showed a warning or an error box, even if the test did not look for
        // one. A test that expects such a box calls ForgetErrors after it.
        EXPECT_TRUE(ShownErrors().isEmpty()) << ShownErrors().join(u'\n').toStdString();
        EditorDBTest::TearDown();
    }

    // Adds a notebook by SQL and returns its id. The access columns hold -1 for yes and 0 for no,
    // so a read-only notebook differs from a normal one in WRITEACCESS alone.
    qint32 NewTree(const QString& name, qint32 account = 1, bool readOnly = false) {
        const qint32 id = qint32(NewItemID(itNoteTree));
        Exec(QStringLiteral("insert into NOTETREEEDITVIEW (IDNOTETREE, IDACCOUNT, READACCESS, WRITEACCESS, NAME) "
                            "values (%1, %2, -1, %3, '%4')")
                 .arg(id)
                 .arg(account)
                 .arg(readOnly ? 0 : -1)
                 .arg(name));
        return id;
    }
    // A stored note with one page per text.
    qint64 NewNote(const QString& title, qint32 tree = 0, qint64 parent = 0, const QStringList& pages = {},
                   const QString& tags = QString()) {
        // A tree of 0 stands for the default notebook Tree, and a parent of 0 leaves the note at
        // the top level.
        TNote* note = Notes->AddNew();
        note->SetTitle(title);
        note->SetidTree(tree ? tree : Tree);
        if (parent) note->SetidParent(parent);
        if (!tags.isEmpty()) note->SetTags(tags);
        for (const QString& text : pages) {
            TNoteTab* page = note->Tabs().AddNew();
            page->SetText(text);
            page->SetModified(true);
        }
        Notes->Store(false);
        // The id is the link to the window, which loads note objects of its own; changes to the
        // object made here do not reach them.
        return note->idItem();
    }
    void Open(QSize Size = QSize(1000, 700)) {
        Form = std::make_unique<TNotesForm>();
        // The notes are read by the first data update, not by a refresh.
        TNotesForm::NotesChanged = false;
        Form->resize(Size);
        Form->show();
        Form->UpdateData();
    }
    // The rows of the note tree as "  " per level + title ("#k" for a
    // header of kind k, "+" for the quick-add row).
    QStringList Rows() const {
        // Walks the model and not the view, so rows under a collapsed note are listed too. A note
        // Top with the child Mid gives "Top" and "  Mid".
        QStringList out;
        // Held in a std::function because the lambda calls itself for the children.
        std::function<void(const QModelIndex&, int)> walk = [&](const QModelIndex& parent, int level) {
            for (int r = 0; r < Form->FNotesModel->rowCount(parent); ++r) {
                const QModelIndex node = Form->FNotesModel->index(r, 0, parent);
                const int kind = NodeMark(node);
                QString text;
                if (IsQuickAddNode(kind)) text = QStringLiteral("+");
                else if (IsGroupNode(kind)) text = QStringLiteral("#%1").arg(kind - nkDateGroup);
                else if (TNote* note = Form->NoteOfNode(node)) text = note->Title();
                out << QString(level * 2, u' ') + text;
                walk(node, level + 1);
            }
        };
        walk(QModelIndex(), 0);
        return out;
    }
    // The note rows only, flat.
    QStringList Titles() const {
        // Trimming removes the level, and rows that are "+" or begin with "#" are dropped. A test
        // title beginning with "#" would be taken for a header.
        QStringList out;
        for (const QString& row : Rows()) {
            const QString t = row.trimmed();
            if (t != u"+" && !t.startsWith(u'#')) out << t;
        }
        return out;
    }
    // Reads two levels, the accounts and the notebooks under them. The row for adding a notebook
    // is at the top level and is part of the result.
    QStringList TreeRows() const {
        QStringList out;
        for (int r = 0; r < Form->FTreesModel->rowCount(); ++r) {
            const QModelIndex top = Form->FTreesModel->index(r, 0);
            out << top.data().toString();
            for (int c = 0; c < Form->FTreesModel->rowCount(top); ++c)
                out << QStringLiteral("  ") + Form->FTreesModel->index(c, 0, top).data().toString();
        }
        return out;
    }
    QModelIndex TreeRow(qint64 idTree) const { return FindNodeByID(Form->TreesVT, idTree); }
    void FocusTree(qint64 idTree) {
        const QModelIndex node = TreeRow(idTree);
        // A failed ASSERT leaves this helper but not the calling test, which goes on with the old
        // selection.
        ASSERT_TRUE(node.isValid());
        Form->TreesVT->selectionModel()->setCurrentIndex(node, QItemSelectionModel::ClearAndSelect);
        // Runs the delayed loading of the notes at once, so the rows can be read straight after
        // this call.
        Form->ShowNotesTimerTimer();
    }
    void FocusNote(qint64 id) {
        const QModelIndex node = FindNodeByID(Form->NotesVT, id);
        ASSERT_TRUE(node.isValid()) << id;
        Form->NotesVT->selectionModel()->setCurrentIndex(node, QItemSelectionModel::ClearAndSelect);
        // Shows the note in the editor at once, in place of the timer.
        Form->ShowNoteTimerTimer();
    }
    void SetFind(const QString& text) {
        // With signals blocked, no slot reacts to the new text, so the test itself decides when
        // the search runs.
        Form->FindCB->blockSignals(true);
        Form->FindCB->setText(text);
        Form->FindCB->blockSignals(false);
    }

    // The texts of the warning and error boxes shown since the last
    // ForgetErrors.
    QStringList ShownErrors() const {
        QStringList out;
        const QList<TPromptAnswerer::TCall> calls = Prompts.Calls();
        for (qsizetype i = FErrorsForgotten; i < calls.size(); ++i) {
            // The icon is masked out and compared as a whole. Among the Windows values the warning
            // (0x30) includes the bit of the error (0x10), so testing single bits would mix them
            // up.
            const int icon = calls[i].Flags & MB_ICONMASK;
            if (calls[i].Kind == TPromptAnswerer::pkBox && (icon == MB_ICONWARNING || icon == MB_ICONERROR))
                out << calls[i].Text;
        }
        return out;
    }
    void ForgetErrors() { FErrorsForgotten = Prompts.Calls().size(); }
    // The texts of the boxes asked since Mark (a count of Prompts.Calls()).
    QStringList BoxTexts(qsizetype Mark = 0) const {
        // Lists questions as well as warnings and errors, unlike ShownErrors.
        QStringList out;
        const QList<TPromptAnswerer::TCall> calls = Prompts.Calls();
        for (qsizetype i = Mark; i < calls.size(); ++i)
            if (calls[i].Kind == TPromptAnswerer::pkBox) out << calls[i].Text;
        return out;
    }

    // Answers every message box of the window: questions not scripted take
    // their first button (Yes), errors and warnings are recorded.
    TPromptAnswerer Prompts;
    // The test's own list for storing data, separate from the lists in the window.
    std::unique_ptr<TNoteList> Notes;
    // Null until Open or the test itself makes the window.
    std::unique_ptr<TNotesForm> Form;

private:
    // Index of the first call in Prompts.Calls() that ShownErrors still looks at.
    qsizetype FErrorsForgotten = 0;
};

} // namespace vexatest
