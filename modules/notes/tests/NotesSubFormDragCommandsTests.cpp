// The notes side list's drops (its own rows, events, mail messages, the edge
// scroll) and its note commands, over the embedded database with the real
// refresh thread and offscreen widgets.
#include "core/db/SQLLog.h"
#include "core/db/schema/Database.h"
#include "core/items/Attachment.h"
#include "core/items/MailSeam.h"
#include "core/items/ModuleViews.h"
#include "core/items/Note.h"
#include "core/items/NoteTab.h"
#include "core/items/Task.h"
#include "core/items/TreeInfo.h"
#include "core/items/tests/ItemDBFixture.h"
#include "core/settings/SettingsItems.h"
#include "core/settings/Startup.h"
#include "core/utils/Clipboard.h"
#include "core/utils/UserPrompts.h"
#include "modules/frames/SyncThr.h"
#include "modules/frames/TagEditFrame.h"
#include "modules/notes/NotesFrm.h"
#include "modules/notes/NotesSubForm.h"
#include "modules/notes/NotesSubFormPlanner.h"
#include "modules/notes/tests/NotesSubPlannerProbe.h"
#include "testing/ProgramShellFake.h"
#include "testing/MailWindowShellFake.h"
#include "ui/shell/tests/MainWindowUnderTest.h"
#include "testing/TestSupport.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/NodeTreeModel.h"
#include "ui/foundation/PickMenus.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/markup/ItemLinkMarkup.h"
#include "ui/foundation/widgets/TagEditFrameBase.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/ShellState.h"

#include <QAction>
#include <QCursor>
#include <QDragEnterEvent>
#include <QMap>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include "modules/frames/CalendarDlg.h"
#include "ui/foundation/tests/ModalHelpers.h"
#include <QPushButton>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <optional>

namespace vexatest {
namespace {

// Messages of a mail part kept in memory: the list loads the ones it knows.
class SubTestMessage : public TVexaItem {
public:
    // Builds a finished message without a query: the loading constructor starts the item, the
    // fields are set directly, and LoadDone() ends the load after them.
    SubTestMessage(TVexaItemList& List, qint64 ID, const QString& Subject) : TVexaItem(List, TForLoading{}) {
        FidItem = ID;
        FSubject = Subject;
        // Every bit is set in both masks, so a test of a bit in them finds the right granted.
        FReadAccess = FWriteAccess = ~quint64(0);
        LoadDone();
    }
    QString GetFullText() override { return FSubject; }
    // The constructor has already filled the item, so there is nothing to read, and storing leaves
    // the database as it is.
    void LoadFromSQL(TSQL&) override {}
    void Store(bool) override {}
};

// A message list that answers Load() from a map. It keeps its own copy of the map, so subjects
// added to the mail part later are not seen by a list made before.
class SubTestMessageList : public TVexaItemList {
public:
    SubTestMessageList(TDB& DB, const QMap<qint64, QString>& Subjects)
        : TVexaItemList(DB, itMessage), FSubjects(Subjects) {}
    void LoadFromSQL(TSQL&) override {}
    // Takes IDs joined by commas. Empty parts are skipped and unknown IDs add nothing: "5,,7" with
    // only 7 in the map gives one message.
    void Load(const QString& IDs) override {
        for (const QString& id : IDs.split(u',', Qt::SkipEmptyParts))
            if (FSubjects.contains(id.toLongLong()))
                Add(std::make_unique<SubTestMessage>(*this, id.toLongLong(), FSubjects.value(id.toLongLong())));
    }

private:
    QMap<qint64, QString> FSubjects;
};

// Stands in for the mail module's loader. Just the making of lists does real work, from the
// subjects a test has put in; the folder, account and flag calls give neutral answers or do
// nothing.
class SubTestMailPart : public IMailMessageLoader {
public:
    std::unique_ptr<TVexaItemList> NewMessageList(TDB& DB) override {
        return std::make_unique<SubTestMessageList>(DB, Subjects);
    }
    void AddPlaceholder(TVexaItemList&, qint64, const QString&, TDateTime) override {}
    qint64 MessageFolderID(TVexaItem&) override { return 0; }
    qint64 MessageAccountID(TVexaItem&) override { return 0; }
    QString MessageFolderPath(TVexaItem&) override { return QString(); }
    void SeenAndMoveMessages(TDB&, qint64, const QList<qint64>&, qint64, qint64) override {}
    void ChangeFlags(TDB&, qint64, const QList<qint64>&, const QString&, bool) override {}
    QMap<qint64, QString> Subjects;
};

// A module window whose selection the tests set.
class SubTestModule : public TSyncForm {
public:
    // The flag is ignored: a test gets back exactly the comma-joined IDs it has set.
    QString GetSelection(bool) override { return Selection; }
    QString Selection;
};

// A test stores its notes with NewNote(), calls Open() to show the pane and wait for its refresh,
// then calls the pane's drag handlers and commands directly. Results are compared in three places:
// the rows of the model, the notes the pane holds in memory, and the database.
class NotesSubDragCommandsTest : public ItemDBTest {
protected:
    void SetUp() override {
        ItemDBTest::SetUp();
        // The texts are set before a pane exists, and the tests compare the prompts with them word
        // for word.
        SetLangTexts({{179, QStringLiteral("Me")}, {410, QStringLiteral("New note")}, {419, QStringLiteral("Page")},
                      {215, QStringLiteral("nothing to delete")}, {245, QStringLiteral("some are read-only")},
                      {408, QStringLiteral("delete the note?")}, {409, QStringLiteral("delete with sub-notes?")},
                      {1972, QStringLiteral("The items were created.")}, {1973, QStringLiteral("Items created:")},
                      {1052, QStringLiteral("note|notes")}, {1908, QStringLiteral("Delete")}});
        // Program is the database the pane works on, opened from the same file as the base
        // fixture's DB. Int() reads through DB, so its checks do not depend on what Program's
        // lists hold in memory.
        Program = std::make_unique<TDatabase>();
        Program->DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
        // The cast makes the name lookup start in TDB, so the Open() that takes a file is the one
        // found.
        static_cast<TDB&>(*Program).Open(DatabaseFile());
        SetMainDatabase(Program.get());
        Settings::Notes::SideQuickAdd = true;
        Settings::Notes::FilterType = 0;
        // The arrangement and the flag are static and outlive a pane, so a value left by an
        // earlier test would leak in here. NotesChanged has to be true, as Open() takes its
        // turning false for the end of the refresh.
        TNotesSubForm::ArrangeBy = 0;
        TNotesSubForm::NotesChanged = true;
        // Records the IDs in place of opening windows, which lets the tests count the windows a
        // drop would open.
        TNotesSubForm::OpenNoteWindowHook = [this](qint64 ID) { Opened << ID; };
    }
    // The order matters: the pane and the main window go first, then the refresh threads stop, and
    // Program goes after them because they work on it. The hooks are cleared since they capture
    // the fixture or locals of a test and would dangle in the next one.
    void TearDown() override {
        Pane.reset();
        Main.reset();
        ModuleRefresh::StopRefreshThreads();
        SetTagEditFrameFactory(nullptr);
        TNotesSubForm::OpenNoteWindowHook = nullptr;
        TNotesSubForm::NewNoteDialogHook = nullptr;
        TNotesForm::CreateTaskFromHook = nullptr;
        TNotesForm::CreateToDoFromHook = nullptr;
        SetMailMessageLoader(nullptr);
        SetMessageTextReaders(nullptr, nullptr);
        SetMessageTagsReader(nullptr);
        SetSQLStepHookForTesting(nullptr);
        TNotesSubForm::ArrangeBy = 0;
        Settings::Notes::SideQuickAdd.Reset();
        Settings::Notes::FilterType.Reset();
        QStringList errors;
        // The icon is a field of several bits, not a flag: an error is 0x10 and a warning 0x30,
        // which shares that bit. Masking the whole field and comparing keeps warnings and
        // questions out of the errors.
        for (const TPromptAnswerer::TCall& call : Prompts.Calls())
            if ((call.Flags & MB_ICONMASK) == MB_ICONERROR) errors << call.Text;
        EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
        // The global pointer is cleared before the object it points to is deleted.
        SetMainDatabase(nullptr);
        Program.reset();
        ItemDBTest::TearDown();
    }

    // Writes the notebook by SQL, for account 1 and with -1, all bits set, as both access masks.
    // The tests call it before Open(), so the notebook is there when the pane first reads its
    // lists.
    qint32 NewTree(const QString& name) {
        const qint32 id = qint32(NewItemID(itNoteTree));
        Exec(QStringLiteral("insert into NOTETREEEDITVIEW (IDNOTETREE, IDACCOUNT, READACCESS, WRITEACCESS, NAME) "
                            "values (%1, 1, -1, -1, '%2')")
                 .arg(id)
                 .arg(name));
        return id;
    }
    // A stored note of the notebook Work, with one page per text.
    qint64 NewNote(const QString& title, qint64 parent = 0, const QStringList& pages = {}, bool expanded = true) {
        // A list of its own for each note: Store() then writes this note alone, and a pane learns
        // of it by reading the database.
        TNoteList notes(*Program);
        TNote* note = notes.AddNew();
        note->SetTitle(title);
        note->SetidTree(Tree);
        note->SetidParent(parent);
        note->SetExpanded(expanded);
        // The counter is raised before use, so the first note gets 1, the next 2. In custom order
        // (ArrangeBy 0) the rows therefore stand in the order of the calls.
        note->SetIndex(qint32(++FIndex));
        for (const QString& text : pages) note->Tabs().AddNew()->SetText(text);
        notes.Store(false);
        // The list owns the note and goes at the end of this method, so the ID is what the caller
        // can keep.
        return note->idItem();
    }
    // The pane shown and filled by its first refresh.
    void Open(int height = 600) {
        // The notebook Work is the one shown first, whatever others there are.
        {
            // The inner block destroys this view before the pane is made, so the two do not exist
            // side by side.
            TNoteView view(*Program, false, true);
            view.Load(0);
            view.SetSelectedID(Tree);
            view.Store();
        }
        Pane = std::make_unique<TNotesSubForm>();
        Pane->resize(320, height);
        Pane->show();
        Pane->UpdateData();
        // The rows come from the refresh thread, and reading them before the flag turns false
        // could find an empty or half-filled list. ASSERT_TRUE needs a method that returns void,
        // as Open() does.
        ASSERT_TRUE(ProcessUntil([] { return !TNotesSubForm::NotesChanged; }));
    }
    // The note rows, two blanks per level.
    QStringList Rows() const {
        QStringList out;
        // A std::function is needed because the lambda calls itself by name. It walks the model
        // and not the view, so notes below a collapsed row are listed too; A with the child B
        // gives "A", "  B".
        std::function<void(const QModelIndex&, int)> walk = [&](const QModelIndex& parent, int level) {
            for (int r = 0; r < Pane->FNotesModel->rowCount(parent); ++r) {
                const QModelIndex node = Pane->FNotesModel->index(r, 0, parent);
                // A node without a note adds no line, but the walk still goes into its children.
                if (TNote* note = Pane->NoteOfNode(node)) out << QString(level * 2, u' ') + note->Title();
                walk(node, level + 1);
            }
        };
        walk(QModelIndex(), 0);
        return out;
    }
    // The rows of IDs selected, the first current, in the active window's
    // focused list (the shortcuts and the focus-driven updates need it).
    void Select(const QList<qint64>& IDs) {
        // IDs must hold at least one ID, as the first becomes the current row.
        QStringList ids;
        for (qint64 id : IDs) ids << QString::number(id);
        // The old selection is dropped first, so that the rows selected are those of IDs and no
        // more.
        Pane->NotesVT->selectionModel()->clear();
        SelectNodesByIDList(Pane->NotesVT, ids);
        // NoUpdate moves the current row and leaves the selection alone; with a selecting flag the
        // several rows just selected could shrink to one.
        Pane->NotesVT->selectionModel()->setCurrentIndex(FindNodeByID(Pane->NotesVT, IDs.first()),
                                                         QItemSelectionModel::NoUpdate);
        if (!Pane->NotesVT->hasFocus()) {
            Pane->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(Pane.get()));
            Pane->NotesVT->setFocus();
            ASSERT_TRUE(ProcessUntil([&] { return Pane->NotesVT->hasFocus(); }, 2000));
        }
        // Brings the actions' visible and enabled states up to date with the new selection, since
        // the tests read or trigger them right after.
        Pane->UpdateCommands();
    }
    // The point is in the viewport's coordinates, as the drag handlers expect it.
    QPoint RowCenter(qint64 id) const { return Pane->NotesVT->visualRect(FindNodeByID(Pane->NotesVT, id)).center(); }
    // A drag of the selected rows dropped at Pt (Mode as the tree gives it).
    bool DragOwnRows(const QPoint& Pt, int Mode, bool Ctrl) {
        // Goes through start, over and drop in that order, as a real drag does. False means that
        // there was nothing to drag or that the place was refused, and then no drop is made. In
        // these tests Mode 1 drops above the row at Pt, 2 onto it, 3 below it, and 0 is used for
        // the empty space.
        std::unique_ptr<QMimeData> data(Pane->NotesVTStartDrag());
        if (!data) return false;
        const Qt::KeyboardModifiers keys = Ctrl ? Qt::ControlModifier : Qt::NoModifier;
        Qt::DropAction effect = Qt::MoveAction;
        if (!Pane->NotesVTDragOver(Pane->NotesVT, data.get(), keys, 1, Pt, effect)) return false;
        Pane->NotesVTDragDrop(Pane->NotesVT, data.get(), keys, Pt, Mode);
        EXPECT_EQ(Pane->FDragNotes, nullptr) << "the drop list lives only while its drop is handled";
        return true;
    }
    // This is the note in the pane's memory; Stored() gives the one in the database.
    TNote* PaneNote(qint64 id) const { return static_cast<TNote*>(Pane->FView->Notes().FindItem(id)); }
    qint64 Int(const QString& sql) { return DB->ReadFieldAsInt64(sql); }
    // Together with RowCount() this tells the trash from a real deletion: a note in the trash has
    // 0 here and 1 there, a destroyed one has 0 in both.
    qint64 Live(qint64 id) { return Int(QStringLiteral("select count(*) from NOTES where IDNOTE=%1 and STATUS=0").arg(id)); }
    qint64 RowCount(qint64 id) { return Int(QStringLiteral("select count(*) from NOTES where IDNOTE=%1").arg(id)); }
    // A note as stored, with its pages and attachments.
    std::unique_ptr<TNoteList> Stored(qint64 id) {
        // A new list is read from the database, so nothing comes from the pane's memory. It is
        // returned whole because it owns the note, and an unknown ID leaves it empty, which is why
        // callers check Count() before Get(0).
        auto list = std::make_unique<TNoteList>(*Program);
        list->Load(QString::number(id));
        if (list->Count() == 1) {
            // Loading the list does not bring the pages and attachments along, so they are asked
            // for by themselves.
            list->Get(0)->LoadTabs(true);
            list->Get(0)->GetAttachments().Load(true);
        }
        return list;
    }
    // The mail module as the shown module, its list dragging the messages.
    void MailModuleDragging(SubTestMailPart*& Part) {
        ResetShellStateForTesting();
        Main = std::make_unique<TMainForm>();
        // Set again after the shell state is reset and the main window made, so that Program is
        // the main database from here on.
        SetMainDatabase(Program.get());
        Mail = std::make_unique<SubTestModule>();
        Main->FViewMode = vmMail;
        // The main window gets a plain pointer. TearDown() deletes Main while Mail, a member of
        // the fixture, still lives.
        Main->FActiveForm = Mail.get();
        auto part = std::make_shared<SubTestMailPart>();
        // The caller fills the subjects through this plain pointer; the shared pointer handed to
        // the loader owns the object, so Part must not be used once the loader is cleared.
        Part = part.get();
        SetMailMessageLoader(part);
        MailWindow.emplace();
        MailWindow->OnMailMessagesDragging = [](TSyncForm*) { return true; };
        // Reads the selection at the time of the call, so a test can change it between two drops.
        MailWindow->OnMailDraggedMessages = [this](TSyncForm*) { return Mail->Selection; };
    }

    std::unique_ptr<TDatabase> Program;
    // The mail module's window as the pane asks it.
    std::optional<vexatest::TMailWindowShellFake> MailWindow;
    std::unique_ptr<TNotesSubForm> Pane;
    std::unique_ptr<TMainForm> Main;
    std::unique_ptr<SubTestModule> Mail;
    QList<qint64> Opened;
    // Answers the message boxes; the errors among them fail the test.
    TPromptAnswerer Prompts;
    int FIndex = 0;
};

// ---- Drops of the list's own rows ----------------------------------------------------------

TEST_F(NotesSubDragCommandsTest, ontoItsOwnDescendantANoteIsRefusedAndWithCtrlCopiedThere) {
    // B lies below A, so a move of A onto B would hang the branch under itself and cut it off from
    // the top.
    const qint64 a = NewNote(QStringLiteral("A"), 0, {QStringLiteral("alpha")});
    const qint64 b = NewNote(QStringLiteral("B"), a, {QStringLiteral("beta")});
    Open();
    ASSERT_EQ(Rows(), (QStringList{"A", "  B"}));
    Select({a});
    std::unique_ptr<QMimeData> data(Pane->NotesVTStartDrag());
    ASSERT_TRUE(data);
    Qt::DropAction effect = Qt::MoveAction;
    EXPECT_FALSE(Pane->NotesVTDragOver(Pane->NotesVT, data.get(), Qt::NoModifier, 1, RowCenter(b), effect));
    // A row dropped onto itself is refused for the same reason as one dropped onto its child.
    EXPECT_FALSE(Pane->NotesVTDragOver(Pane->NotesVT, data.get(), Qt::NoModifier, 1, RowCenter(a), effect));
    // The copy of A (and of B below it) goes under B.
    ASSERT_TRUE(DragOwnRows(RowCenter(b), 2, true));
    // The new branch holds A and B as they were before the drop. The copy under B is not copied
    // once more into itself, so the tree ends at the fourth level.
    EXPECT_EQ(Rows(), (QStringList{"A", "  B", "    A", "      B"}));
    // The copy is the first child of the original B; it has the same title as A, so the ID is what
    // tells them apart.
    TNote* copy = Pane->NoteOfNode(Pane->FNotesModel->index(0, 0, FindNodeByID(Pane->NotesVT, b)));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->idItem(), a);
    auto stored = Stored(copy->idItem());
    ASSERT_EQ(stored->Count(), 1);
    EXPECT_EQ(stored->Get(0)->idParent(), b);
    ASSERT_EQ(stored->Get(0)->Tabs().Count(), 1);
    EXPECT_EQ(stored->Get(0)->Tabs().Get(0)->Text(), QStringLiteral("alpha"));
}

TEST_F(NotesSubDragCommandsTest, aDropBesideANoteSwitchesToCustomOrderAndTheReloadKeepsThePlace) {
    NewNote(QStringLiteral("B"));
    const qint64 a = NewNote(QStringLiteral("A"));
    const qint64 c = NewNote(QStringLiteral("C"));
    // The notes were stored as B, A, C with the indexes 1, 2, 3, while this arrangement shows A,
    // B, C. The two orders differ on purpose: a drop that changed the arrangement without storing
    // new places would fall back to the stored order and be noticed.
    TNotesSubForm::ArrangeBy = 3;
    Open();
    ASSERT_EQ(Rows(), (QStringList{"A", "B", "C"}));
    // The places as shown, after a reload, and as a new pane reads them back.
    auto expectKept = [&](const QStringList& Expected) {
        EXPECT_EQ(TNotesSubForm::ArrangeBy, 0);
        EXPECT_EQ(Rows(), Expected);
        Pane->LoadItems(QString());
        EXPECT_EQ(Rows(), Expected);
        Pane.reset();
        // The refresh of the first pane has left the flag false. Without setting it again the wait
        // in Open() would end at once, before the new pane has its rows.
        TNotesSubForm::NotesChanged = true;
        Open();
        EXPECT_EQ(Rows(), Expected);
    };
    Select({c});
    ASSERT_TRUE(DragOwnRows(RowCenter(a), 1, false));
    // C dropped above A comes first, and the other two keep the order they were shown in.
    expectKept({"C", "A", "B"});
    // A copy goes through the drop list: it is placed below A as well.
    Pane->SetArrangeBy(3);
    Pane->LoadItems(QString());
    // Back in title order. The custom order stored by the first drop was C, A, B, so the next drop
    // again starts from rows that differ from the stored places.
    ASSERT_EQ(Rows(), (QStringList{"A", "B", "C"}));
    Select({c});
    ASSERT_TRUE(DragOwnRows(RowCenter(a), 3, true));
    // The copy stands right below A and the original C last, though the earlier custom order had C
    // first: the places follow the order shown at the time of the drop.
    expectKept({"A", "C", "B", "C"});
}

TEST_F(NotesSubDragCommandsTest, aNoteDroppedOntoANoteBecomesItsChildAndTheTargetOpens) {
    // Stored collapsed, so that an open row after the drop can only come from the drop.
    const qint64 a = NewNote(QStringLiteral("A"), 0, {}, false);
    const qint64 b = NewNote(QStringLiteral("B"));
    Open();
    Select({b});
    ASSERT_TRUE(DragOwnRows(RowCenter(a), 2, false));
    EXPECT_EQ(Rows(), (QStringList{"A", "  B"}));
    EXPECT_TRUE(Pane->NotesVT->isExpanded(FindNodeByID(Pane->NotesVT, a)));
    // The open state is checked in the view and in the note, as the row could be expanded while
    // its note still says collapsed.
    EXPECT_TRUE(PaneNote(a)->Expanded());
    EXPECT_EQ(Int(QStringLiteral("select IDPARENT from NOTES where IDNOTE=%1").arg(b)), a);
}

// ---- Messages and events -------------------------------------------------------------------

TEST_F(NotesSubDragCommandsTest, droppedMessagesBecomeLinkedNotesAndAtMostFourOpen) {
    // One note is there beforehand; it counts in the ten rows below.
    NewNote(QStringLiteral("Old"));
    Open();
    SubTestMailPart* part = nullptr;
    MailModuleDragging(part);
    // The body is made from the subject, so that a page can be matched to its message.
    SetMessageTextReaders(nullptr, [](TVexaItem& M) { return QStringLiteral("Body of ") + M.Subject(); });
    SetMessageTagsReader([](TVexaItem&) { return QStringLiteral("mail"); });
    QStringList ids;
    for (int i = 0; i < 9; ++i) {
        const qint64 id = NewItemID(itMessage);
        // A subject is outside text: it stays text in the title.
        part->Subjects.insert(id, i == 0 ? QStringLiteral("</a><b>Hi & bye") : QStringLiteral("M%1").arg(i));
        ids << QString::number(id);
    }
    QMimeData data;
    // Half the viewport's height lies well below the single row, so the drop hits the empty space
    // and names no target note.
    const QPoint below(10, Pane->NotesVT->viewport()->height() / 2);
    Qt::DropAction effect = Qt::MoveAction;
    ASSERT_TRUE(Pane->NotesVTDragOver(nullptr, &data, Qt::NoModifier, 1, below, effect));
    // The handler changes the proposed move to a copy: the messages stay where they are.
    EXPECT_EQ(effect, Qt::CopyAction);

    // Nine messages in two drops lie on both sides of the limit: the first five (0 to 4) open
    // nothing, the last four (5 to 8) open one window each.
    Mail->Selection = ids.mid(0, 5).join(u',');
    Pane->NotesVTDragDrop(nullptr, &data, Qt::NoModifier, below, 0);
    EXPECT_TRUE(Opened.isEmpty()) << "five messages open no window";
    Mail->Selection = ids.mid(5, 4).join(u',');
    Pane->NotesVTDragDrop(nullptr, &data, Qt::NoModifier, below, 0);
    EXPECT_EQ(Opened.size(), 4);
    // One old note, five from the first drop and four from the second.
    EXPECT_EQ(Rows().size(), 10);

    TNote* first = nullptr;
    // A drop returns no ID, so the note is found by its title. That works only if the markup in
    // the subject was kept as plain text.
    for (qsizetype i = 0; i < Pane->FView->Notes().Count(); ++i)
        if (Pane->FView->Notes().Get(i)->Title() == u"</a><b>Hi & bye") first = Pane->FView->Notes().Get(i);
    ASSERT_NE(first, nullptr) << Rows().join(u'|').toStdString();
    // The message is loaded here just for its link, from which the expected title is built.
    SubTestMessageList list(*Program, part->Subjects);
    list.Load(ids.first());
    ASSERT_EQ(list.Count(), 1);
    // The title's markup is a link around the escaped subject, while Title() gives back the bare
    // text. Both are checked, as the tags in the subject could be lost or doubled in either form.
    EXPECT_EQ(first->TitleHTML(), ItemLinkMarkup(list.Get(0)->GetLink(), QStringLiteral("</a><b>Hi & bye")));
    auto stored = Stored(first->idItem());
    ASSERT_EQ(stored->Count(), 1);
    EXPECT_EQ(stored->Get(0)->Title(), QStringLiteral("</a><b>Hi & bye"));
    ASSERT_EQ(stored->Get(0)->Tabs().Count(), 1);
    EXPECT_EQ(stored->Get(0)->Tabs().Get(0)->Text(), QStringLiteral("Body of </a><b>Hi & bye"));
    EXPECT_EQ(stored->Get(0)->GetTags(), QStringLiteral("mail"));

    // Without the mail module's window a message drop is refused.
    MailWindow.reset();
    EXPECT_FALSE(Pane->NotesVTDragOver(nullptr, &data, Qt::NoModifier, 1, below, effect));
}

TEST_F(NotesSubDragCommandsTest, aDroppedEventBecomesALinkedNoteWithItsTextTagsAndAttachments) {
    // The event needs a calendar to belong to, so one is inserted before it.
    const qint32 calendar = qint32(NewItemID(itCalendar));
    Exec(QStringLiteral("insert into CalendarEditView (idCalendar, idAccount, ReadAccess, WriteAccess, LastChanged, "
                        "Name, Color, ReadOnly) values (%1, 1, -1, -1, current_timestamp, 'Cal', 0, 0)")
             .arg(calendar));
    TTaskList events(*Program);
    TTask* event = events.AddNew();
    event->SetTitle(QStringLiteral("Review <draft>"));
    event->SetText(QStringLiteral("The agenda"));
    event->SetidCalendar(calendar);
    event->SetStartTime(TDateTime::Now());
    // Dates count in days, so 1.0 / 24 is one hour.
    event->SetEndTime(TDateTime(TDateTime::Now().Value() + 1.0 / 24));
    event->SetTags(QStringLiteral("work"));
    event->Store(false);
    {
        // The attachments are tied to the event by its ID, so they are made after the event has
        // been stored.
        TAttachmentList files(*Program, event->idItem());
        TAttachment* file = files.AddNew();
        file->SetFileName(QStringLiteral("plan.txt"));
        file->SetAsString(QStringLiteral("the plan"));
        files.Store(false);
    }
    NewNote(QStringLiteral("Old"));
    Open();
    // The event list of the calendar module, and a calendar view whose
    // module has the event selected.
    TNodeTreeModel model;
    TNodeObject object;
    // The node holds a plain pointer to the event. The list events is declared before the model
    // and so outlives it.
    object.Item = event;
    model.AddNode(QModelIndex(), object, nmItem, {event->Title()});
    QTreeView list;
    // This is a bare tree view: its object name and the item in its node are what it has to be
    // known by as the event list.
    list.setObjectName(QStringLiteral("TasksVT"));
    list.setModel(&model);
    list.selectionModel()->select(model.index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    ResetShellStateForTesting();
    Main = std::make_unique<TMainForm>();
    SetMainDatabase(Program.get());
    Mail = std::make_unique<SubTestModule>();
    // The calendar view hands over no items of its own; the dragged event is read from the
    // selection of the active module.
    Mail->Selection = QString::number(event->idItem());
    Main->FViewMode = vmCalendar;
    Main->FActiveForm = Mail.get();
    const std::unique_ptr<QWidget> plannerWidget = NewDayPlannerForSideTests();
    QWidget& planner = *plannerWidget;
    // Both sources must give the same note, so they share the checks. Each pass adds one note,
    // which is why the count is taken anew inside the loop.
    for (QObject* source : {static_cast<QObject*>(&list), static_cast<QObject*>(&planner)}) {
        SCOPED_TRACE(source == &list ? "event list" : "calendar view");
        QMimeData data;
        // The format alone marks the drag as one from the calendar view; its data stays empty.
        if (source == &planner) data.setData(SidePlanItemsFormat(), QByteArray());
        const QPoint at(10, Pane->NotesVT->viewport()->height() / 2);
        Qt::DropAction effect = Qt::MoveAction;
        ASSERT_TRUE(Pane->NotesVTDragOver(source, &data, Qt::NoModifier, 1, at, effect));
        EXPECT_EQ(effect, Qt::CopyAction);
        const qsizetype before = Pane->FView->Notes().Count();
        Pane->NotesVTDragDrop(source, &data, Qt::NoModifier, at, 0);
        ASSERT_EQ(Pane->FView->Notes().Count(), before + 1);
        // The new note is the last in the pane's list, whatever row it is shown in.
        TNote* note = Pane->FView->Notes().Get(Pane->FView->Notes().Count() - 1);
        auto stored = Stored(note->idItem());
        ASSERT_EQ(stored->Count(), 1);
        TNote& made = *stored->Get(0);
        EXPECT_EQ(made.TitleHTML(), ItemLinkMarkup(event->GetLink(), QStringLiteral("Review <draft>")));
        EXPECT_EQ(made.Title(), QStringLiteral("Review <draft>"));
        ASSERT_EQ(made.Tabs().Count(), 1);
        EXPECT_EQ(made.Tabs().Get(0)->Text(), QStringLiteral("The agenda"));
        EXPECT_EQ(made.GetTags(), QStringLiteral("work"));
        ASSERT_EQ(made.GetAttachments().Count(), 1);
        // Name and content are both compared, as the note gets attachments of its own and not just
        // their names.
        EXPECT_EQ(made.GetAttachments().Get(0)->FileName(), QStringLiteral("plan.txt"));
        EXPECT_EQ(made.GetAttachments().Get(0)->AsString(), QStringLiteral("the plan"));
    }
    EXPECT_TRUE(Opened.isEmpty()) << "events open no window";
}

TEST_F(NotesSubDragCommandsTest, theQuickAddRowTakesNoDrop) {
    NewNote(QStringLiteral("A"));
    Open();
    SubTestMailPart* part = nullptr;
    MailModuleDragging(part);
    // SetUp() has switched the quick add row on; were it hidden, the test would say nothing about
    // it.
    ASSERT_TRUE(Pane->NotesAddNewVT->isVisible());
    QMimeData data;
    for (QTreeView* tree : {static_cast<QTreeView*>(Pane->NotesAddNewVT), static_cast<QTreeView*>(Pane->NotesVT)}) {
        // Both trees get the same event. The list accepting it shows that the drag itself can be
        // dropped, so the refusal comes from the quick add row and not from the data.
        QDragEnterEvent enter(QPoint(10, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(tree->viewport(), &enter);
        EXPECT_EQ(enter.isAccepted(), tree == Pane->NotesVT);
    }
}

TEST_F(NotesSubDragCommandsTest, nearTheBottomEdgeTheListScrollsOneRowEvery25Ms) {
    // Forty rows do not fit into a pane 300 pixels high, so there is something to scroll.
    for (int i = 0; i < 40; ++i) NewNote(QStringLiteral("N%1").arg(i, 2, 10, QLatin1Char('0')));
    Open(300);
    Select({Pane->NoteOfNode(Pane->FNotesModel->index(1, 0))->idItem()});
    std::unique_ptr<QMimeData> data(Pane->NotesVTStartDrag());
    QWidget* viewport = Pane->NotesVT->viewport();
    // Three pixels above the lower edge, which is inside the zone that starts the scrolling.
    const QPoint bottom(20, viewport->height() - 3);
    // The real pointer has to be there as well: GetNodeAtCursor() looks at the pointer, not at the
    // point given to the handler.
    QCursor::setPos(viewport->mapToGlobal(bottom));
    ASSERT_TRUE(ProcessUntil([&] { return GetNodeAtCursor(Pane->NotesVT).isValid(); }, 2000));
    Qt::DropAction effect = Qt::MoveAction;
    Pane->NotesVTDragOver(Pane->NotesVT, data.get(), Qt::NoModifier, 1, bottom, effect);
    EXPECT_TRUE(Pane->ScrollTimer->isActive());
    EXPECT_EQ(Pane->ScrollTimer->interval(), 25);
    QScrollBar* bar = Pane->NotesVT->verticalScrollBar();
    const int start = bar->value();
    // The timer fires only while events are processed, so the test waits in ProcessUntil() rather
    // than reading the bar at once.
    EXPECT_TRUE(ProcessUntil([&] { return bar->value() >= start + 3; }, 5000));
    // Away from the edges, and on leaving, it stops.
    Pane->NotesVTDragOver(Pane->NotesVT, data.get(), Qt::NoModifier, 1, QPoint(20, viewport->height() / 2), effect);
    EXPECT_FALSE(Pane->ScrollTimer->isActive());
    Pane->NotesVTDragOver(Pane->NotesVT, data.get(), Qt::NoModifier, 1, QPoint(20, 2), effect);
    EXPECT_TRUE(Pane->ScrollTimer->isActive());
    // No data and the state 2 report that the drag has left the list. The timer was started again
    // just before, so this shows leaving by itself stops it.
    Pane->NotesVTDragOver(Pane->NotesVT, nullptr, Qt::NoModifier, 2, QPoint(), effect);
    EXPECT_FALSE(Pane->ScrollTimer->isActive());
}

// ---- Commands ------------------------------------------------------------------------------

TEST_F(NotesSubDragCommandsTest, theReadOnlyToggleNeedsMoreThanOneSelectedNote) {
    const qint64 a = NewNote(QStringLiteral("A"));
    const qint64 b = NewNote(QStringLiteral("B"));
    Open();
    // With one note selected the command is hidden as well as disabled, so both states are read
    // here and again with two.
    Select({a});
    EXPECT_FALSE(Pane->ReadOnlyAction->isVisible());
    EXPECT_FALSE(Pane->ReadOnlyAction->isEnabled());
    Select({a, b});
    EXPECT_TRUE(Pane->ReadOnlyAction->isVisible());
    EXPECT_TRUE(Pane->ReadOnlyAction->isEnabled());
    EXPECT_FALSE(Pane->ReadOnlyAction->isChecked());
    Pane->ReadOnlyAction->trigger();
    // The count runs over the whole table, so a third note made read-only would fail it too.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from NOTES where WRITEACCESS=0")), 2);
}

TEST_F(NotesSubDragCommandsTest, deletingAsks245WithReadOnlyNotesAndShows215WithOnlyThem) {
    const qint64 top = NewNote(QStringLiteral("Top"));
    const qint64 locked = NewNote(QStringLiteral("Locked"), top);
    const qint64 free = NewNote(QStringLiteral("Free"));
    // Done before Open(), so the pane reads the note as read-only in its first refresh.
    Exec(QStringLiteral("update NOTES set WRITEACCESS=0 where IDNOTE=%1").arg(locked));
    Open();
    {
        // A local answerer takes the prompts of this block, so its count starts at zero and its
        // answers do not reach into the next block.
        TPromptAnswerer answers;
        Select({locked});
        Pane->DeleteMIClick();
        ASSERT_EQ(answers.Calls().size(), 1);
        // With nothing left to delete there is one notice and no question, hence a single call and
        // no answer prepared.
        EXPECT_EQ(answers.Calls().at(0).Text, QStringLiteral("nothing to delete"));
    }
    EXPECT_EQ(Live(locked), 1);
    {
        TPromptAnswerer answers;
        answers.AnswerButton(IDYES);
        // The parent of a read-only note stays as well.
        Select({locked, top, free});
        Pane->DeleteMIClick();
        ASSERT_EQ(answers.Calls().size(), 1);
        EXPECT_EQ(answers.Calls().at(0).Text, QStringLiteral("some are read-only"));
    }
    EXPECT_EQ(Live(locked), 1);
    EXPECT_EQ(Live(top), 1);
    EXPECT_EQ(Live(free), 0);
    // The row still exists although Live() no longer counts it, which is the mark of the trash.
    EXPECT_EQ(RowCount(free), 1) << "into the trash";
}

// A rename the user did not mean (a slow second click) keeps the Delete key
// for the title; the menu's Delete still deletes the note.
TEST_F(NotesSubDragCommandsTest,
       withTheRenameEditorOpenTheDeleteKeyEditsTheTitleAndTheMenusDeleteDeletesTheNote) {
    const qint64 id = NewNote(QStringLiteral("Renamed"));
    NewNote(QStringLiteral("Other"));
    // The title editor is made by this factory, so it is installed before the pane; TearDown()
    // takes it out again.
    TTagEditFrame::InstallFactory();
    Open();
    Select({id});
    Pane->NotesVT->EditCurrent();
    // The editor is a widget inside the tree, so the focus must lie on a descendant and not on the
    // tree itself.
    const auto editorFocused = [&] {
        QWidget* focused = QApplication::focusWidget();
        return focused && focused != Pane->NotesVT && Pane->NotesVT->isAncestorOf(focused);
    };
    ASSERT_TRUE(ProcessUntil(editorFocused, 5000));
    QWidget* editor = QApplication::focusWidget();
    {
        TPromptAnswerer answers;
        QTest::keyClick(editor, Qt::Key_End);
        // Delete removes the character after the cursor. At the very end there is none, so the
        // cursor goes back by one and the key has the last letter to remove.
        QTest::keyClick(editor, Qt::Key_Left);
        QTest::keyClick(editor, Qt::Key_Delete);
        EXPECT_TRUE(answers.Calls().isEmpty()) << "the key edits the title";
        EXPECT_EQ(Live(id), 1);
    }
    // A selection in the title, as the editor opens with: the menu's
    // command is about the note, not the selected text.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    {
        TPromptAnswerer answers;
        answers.AnswerButton(IDYES);
        // The states are worked out while the editor still has the focus, so the next check shows
        // that an open editor does not disable the menu's command.
        Pane->UpdateCommands();
        ASSERT_TRUE(Pane->DeleteAction->isEnabled());
        Pane->DeleteAction->trigger();
        EXPECT_EQ(answers.Calls().size(), 1);
    }
    EXPECT_EQ(Live(id), 0) << "the menu's Delete deletes the note";
    EXPECT_EQ(RowCount(id), 1) << "into the trash";
    // The editor is gone with its note, and the focus must fall back to the list for the keys to
    // go on working there.
    EXPECT_TRUE(Pane->NotesVT->hasFocus());
}

TEST_F(NotesSubDragCommandsTest, shiftDelAndCutDeleteWithoutTheTrash) {
    const qint64 kept = NewNote(QStringLiteral("Kept"));
    const qint64 gone = NewNote(QStringLiteral("Gone"));
    const qint64 cut = NewNote(QStringLiteral("Cut"), 0, {QStringLiteral("text")});
    Open();
    {
        TPromptAnswerer answers;
        answers.AnswerButton(IDYES);
        Select({gone});
        QTest::keyClick(Pane->NotesVT, Qt::Key_Delete, Qt::ShiftModifier);
        EXPECT_EQ(answers.Calls().size(), 1);
    }
    // No row is left, where a plain Delete would have kept one in the trash.
    EXPECT_EQ(RowCount(gone), 0);
    EXPECT_FALSE(FindNodeByID(Pane->NotesVT, gone).isValid());
    Select({cut});
    Pane->CutAction->trigger();
    EXPECT_EQ(RowCount(cut), 0);
    // After the cut the note lives on in the clipboard alone, so an empty clipboard here would
    // mean that it is lost.
    EXPECT_FALSE(GetClipboardData(CF_VexaNote).isEmpty());
    EXPECT_EQ(Live(kept), 1);
}

TEST_F(NotesSubDragCommandsTest, pastedNotesGoUnderTheSelectedNoteOrToTheTopAndAreSelected) {
    const qint64 source = NewNote(QStringLiteral("Source"), 0, {QStringLiteral("page")});
    const qint64 target = NewNote(QStringLiteral("Target"));
    Open();
    Select({source});
    ASSERT_TRUE(Pane->CopyToClipboard());
    Select({target});
    Pane->PasteMIClick();
    EXPECT_EQ(Rows(), (QStringList{"Source", "Target", "  Source"}));
    // The pasted note is the selected one, so the selection gives its ID. It must differ from the
    // source, as pasting makes a new note and does not move the old one.
    const QString under = Pane->GetSelection(false);
    ASSERT_FALSE(under.isEmpty());
    EXPECT_NE(under, QString::number(source));
    EXPECT_EQ(Int(QStringLiteral("select IDPARENT from NOTES where IDNOTE=%1").arg(under)), target);
    Pane->NotesVT->selectionModel()->clear();
    // With neither a selected nor a current row the paste has no note to go under.
    Pane->NotesVT->setCurrentIndex(QModelIndex());
    Pane->PasteMIClick();
    const QString top = Pane->GetSelection(false);
    ASSERT_FALSE(top.isEmpty());
    // A parent of 0 is the top level; the notebook then has to come from the one the pane shows.
    EXPECT_EQ(Int(QStringLiteral("select IDPARENT from NOTES where IDNOTE=%1").arg(top)), 0);
    EXPECT_EQ(Int(QStringLiteral("select IDNOTETREE from NOTES where IDNOTE=%1").arg(top)), Tree);
    // Source, Target, the copy under Target and the copy at the top.
    EXPECT_EQ(Rows().size(), 4);
}

TEST_F(NotesSubDragCommandsTest, addedNotesTakeTheirPlaceInCustomOrder) {
    const qint64 a = NewNote(QStringLiteral("A"));
    const qint64 child = NewNote(QStringLiteral("A1"), a);
    NewNote(QStringLiteral("B"));
    Open();
    ASSERT_EQ(Rows(), (QStringList{"A", "  A1", "B"}));
    QString title;
    // Stands in for the dialog: it fills in and stores the note itself, and true means that the
    // user has confirmed. The title is captured by reference, so setting it before a command names
    // the next note.
    TNotesSubForm::NewNoteDialogHook = [&](TNote& Note) {
        Note.SetTitle(title);
        Note.Store(false);
        return true;
    };
    Select({child});
    title = QStringLiteral("After A");
    Pane->AddMIClick();
    // The selected note is A1, yet the new one goes to the top level, right after A, the parent of
    // A1, and before B.
    EXPECT_EQ(Rows(), (QStringList{"A", "  A1", "After A", "B"}));
    Select({child});
    title = QStringLiteral("After A1");
    Pane->AddAsSiblingExecute();
    // The sibling command stays on the level of the selected note, so this one lands under A, next
    // to A1.
    EXPECT_EQ(Rows(), (QStringList{"A", "  A1", "  After A1", "After A", "B"}));
    // A cancelled dialog leaves no note behind.
    const qsizetype count = Pane->FView->Notes().Count();
    // False is a cancelled dialog: the note made for it has to leave the pane's list again.
    TNotesSubForm::NewNoteDialogHook = [](TNote&) { return false; };
    Pane->AddMIClick();
    EXPECT_EQ(Pane->FView->Notes().Count(), count);
    // Nor does a refused store: the note leaves the list and the error goes on.
    TNotesSubForm::NewNoteDialogHook = [](TNote&) -> bool { throw std::runtime_error("refused"); };
    // The error must reach the caller, and the list is cleaned up on the way. A method that let it
    // pass without that would leave a note in the pane that the database does not have.
    EXPECT_ANY_THROW(Pane->AddMIClick());
    EXPECT_EQ(Pane->FView->Notes().Count(), count);
    EXPECT_EQ(Rows(), (QStringList{"A", "  A1", "  After A1", "After A", "B"}));
}

TEST_F(NotesSubDragCommandsTest, movingToANotebookBindsTheTargetAndSwitchesThePane) {
    const qint32 home = NewTree(QStringLiteral("Home"));
    const qint64 a = NewNote(QStringLiteral("A"));
    const qint64 b = NewNote(QStringLiteral("B"));
    Open();
    Select({a});
    // A cancelled new notebook changes nothing.
    Pane->ListsMIPopup(Pane->MoveToListMI);
    // The last entry of the menu leads to a new notebook. The number of notebooks is kept to show
    // that cancelling adds none.
    const qsizetype lists = Pane->FLists->Count();
    // Set up before the click, because the dialog is modal: the click does not return until
    // something has closed it.
    auto asked = vexauitest::Once<TCalendarDialog>([](TCalendarDialog* Dialog) { Dialog->CancelBtn->click(); });
    Pane->MoveListMIClick(Pane->MoveToListMI->actions().last());
    // Proves that the dialog did appear; without it the checks below would also pass if the entry
    // did nothing.
    EXPECT_TRUE(*asked);
    EXPECT_EQ(Pane->FLists->Count(), lists);
    EXPECT_EQ(Pane->GetCurrentTreeID(), Tree);
    EXPECT_EQ(Int(QStringLiteral("select IDNOTETREE from NOTES where IDNOTE=%1").arg(a)), Tree);

    QStringList statements;
    // Collects the update statements of the move as they run. The lambda refers to a local list,
    // so it is taken out right after the command.
    SetSQLStepHookForTesting([&](const QString& Line) {
        if (Line.contains(QLatin1String("update NoteEditView set LastChanged"))) statements << Line;
    });
    QAction* entry = nullptr;
    // The entries carry the ID of their notebook in Tag, so the right one is found without its
    // caption.
    for (QAction* item : Pane->MoveToListMI->actions())
        if (MenuItemData(item).Tag == home) entry = item;
    ASSERT_NE(entry, nullptr);
    Pane->MoveListMIClick(entry);
    SetSQLStepHookForTesting(nullptr);
    EXPECT_EQ(Int(QStringLiteral("select IDNOTETREE from NOTES where IDNOTE=%1").arg(a)), home);
    EXPECT_EQ(Int(QStringLiteral("select IDNOTETREE from NOTES where IDNOTE=%1").arg(b)), Tree);
    // An empty list would let the loop below pass without having checked a statement.
    ASSERT_FALSE(statements.isEmpty());
    for (const QString& line : statements) {
        // The target's number must not stand in the text of the statement; it goes in as the
        // parameter :P1.
        EXPECT_FALSE(line.contains(QString::number(home))) << line.toStdString();
        EXPECT_TRUE(line.contains(QLatin1String(":P1"))) << line.toStdString();
    }
    // The pane follows the moved note to its new notebook.
    EXPECT_EQ(Pane->GetCurrentTreeID(), home);
    // The rows follow with the refresh that the change starts.
    EXPECT_TRUE(ProcessUntil([&] { return Rows() == QStringList{"A"}; })) << Rows().join(u'|').toStdString();
}

TEST_F(NotesSubDragCommandsTest, copyingToANotebookTakesThePagesAndAttachments) {
    const qint32 home = NewTree(QStringLiteral("Home"));
    const qint64 a = NewNote(QStringLiteral("A"), 0, {QStringLiteral("first"), QStringLiteral("second")});
    {
        TAttachmentList files(*Program, a);
        TAttachment* file = files.AddNew();
        file->SetFileName(QStringLiteral("a.txt"));
        file->SetAsString(QStringLiteral("data"));
        files.Store(false);
    }
    Open();
    // The pane's note has no pages in memory, so a copy made from it as it stands would come out
    // empty. The command has to load the pages and attachments first, which the checks below
    // depend on.
    ASSERT_EQ(PaneNote(a)->Tabs().Count(), 0) << "the refresh reads no pages";
    Select({a});
    Pane->ListsMIPopup(Pane->CopyToListMI);
    QAction* entry = nullptr;
    for (QAction* item : Pane->CopyToListMI->actions())
        if (MenuItemData(item).Tag == home) entry = item;
    ASSERT_NE(entry, nullptr);
    Pane->MoveListMIClick(entry);
    // The new notebook held no notes, so the one found there is the copy.
    const qint64 copy = Int(QStringLiteral("select IDNOTE from NOTES where IDNOTETREE=%1").arg(home));
    ASSERT_NE(copy, 0);
    auto stored = Stored(copy);
    ASSERT_EQ(stored->Count(), 1);
    ASSERT_EQ(stored->Get(0)->Tabs().Count(), 2);
    // The second page is compared, which shows that the pages keep their order and that more than
    // the first is taken.
    EXPECT_EQ(stored->Get(0)->Tabs().Get(1)->Text(), QStringLiteral("second"));
    ASSERT_EQ(stored->Get(0)->GetAttachments().Count(), 1);
    EXPECT_EQ(stored->Get(0)->GetAttachments().Get(0)->AsString(), QStringLiteral("data"));
    // The original stays in its notebook, unlike after a move.
    EXPECT_EQ(Int(QStringLiteral("select IDNOTETREE from NOTES where IDNOTE=%1").arg(a)), Tree);
    EXPECT_EQ(Pane->GetCurrentTreeID(), home);
}

TEST_F(NotesSubDragCommandsTest, threeConversionsAreSilentAndCountedAndOneOpensTheEditor) {
    QList<bool> silent;
    QStringList titles;
    // Replaces the making of an event and notes how it was called, one entry per note in both
    // lists.
    TNotesForm::CreateTaskFromHook = [&](const QString& Title, const QString&, TAttachmentList*, TVexaItem* Source,
                                         bool Silent) {
        EXPECT_NE(Source, nullptr);
        titles << Title;
        silent << Silent;
    };
    const qint64 a = NewNote(QStringLiteral("A <1>"));
    const qint64 b = NewNote(QStringLiteral("B"));
    const qint64 c = NewNote(QStringLiteral("C"));
    Open();
    {
        TPromptAnswerer answers;
        Select({a, b, c});
        // The command is offered while the hook is set, and the states follow only when they are
        // updated.
        Pane->UpdateCommands();
        EXPECT_TRUE(Pane->SaveAsAppointmentAction->isVisible());
        Pane->SaveAsAppointmentExecute();
        EXPECT_EQ(silent, (QList<bool>{true, true, true}));
        ASSERT_EQ(answers.Calls().size(), 1);
        // The message is put together from the texts given in SetUp(), and the number 3 picks the
        // second form of "note|notes".
        EXPECT_EQ(answers.Calls().at(0).Text, QStringLiteral("The items were created.\nItems created: 3 notes"));
    }
    // The title goes over as markup, so the brackets of "A <1>" arrive escaped.
    EXPECT_TRUE(titles.first().contains(QLatin1String("A &lt;1&gt;"))) << titles.first().toStdString();
    silent.clear();
    {
        TPromptAnswerer answers;
        Select({b});
        Pane->SaveAsAppointmentExecute();
        // A single note is not silent: the user gets the editor, and so no summary follows.
        EXPECT_EQ(silent, (QList<bool>{false}));
        EXPECT_TRUE(answers.Calls().isEmpty());
    }
    // Without someone to make the event the command disappears instead of doing nothing.
    TNotesForm::CreateTaskFromHook = nullptr;
    Pane->UpdateCommands();
    EXPECT_FALSE(Pane->SaveAsAppointmentAction->isVisible());
}

TEST_F(NotesSubDragCommandsTest, mailOfOneNoteHasItsTitleAsSubjectAndOfSeveralNone) {
    QStringList subjects;
    vexatest::TProgramShellFake program;
    // Takes the mail in place of the mail module and answers that it was accepted.
    program.OnSendMailMessage = [&](const QString& Subject, const QString&, TAttachmentList*) {
        subjects << Subject;
        return true;
    };
    const qint64 a = NewNote(QStringLiteral("Plan"));
    const qint64 b = NewNote(QStringLiteral("Other"));
    Open();
    Select({a});
    Pane->SendMailExecute();
    Select({a, b});
    Pane->SendMailExecute();
    // Two commands give two entries, so the two notes selected together went out in one mail and
    // not in one each.
    EXPECT_EQ(subjects, (QStringList{"Plan", ""}));
}

} // namespace
} // namespace vexatest
