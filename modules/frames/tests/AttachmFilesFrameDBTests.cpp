// The attachment list frame on offscreen widgets over real attachment rows:
// loading, adding by drops (copies, links, folders, duplicates, a failing
// file mid-batch), the temporary-folder rule, message inline parts,
// deleting, opening a gone link, view modes, the tab caption, dragging out,
// the view switch and the change event.
#include "modules/frames/AttachmFilesFrame.h"

#include "core/items/Attachment.h"
#include "core/items/MemoryStream.h"
#include "core/platform/ManualResetEvent.h"
#include "core/platform/PointerButtons.h"
#include "core/settings/ActionLog.h"
#include "core/settings/Folders.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsLayout.h"
#include "core/settings/TempFiles.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/ShellServices.h"
#include "core/utils/UserPrompts.h"
#include "modules/frames/AttachmentCommon.h"
#include "modules/frames/AttachmentOpen.h"
#include "modules/frames/AttachmentsFrame.h"
#include "testing/TestSupport.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/RichEditFrame.h"
#include "ui/foundation/tests/FormsDBFixture.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QListView>
#include <QMimeData>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QToolButton>
#include <QToolBar>
#include <QTreeView>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <cerrno>
#include <gtest/gtest.h>

namespace {

// A stand-in tiles panel: enough of the interface for the view switch.
class AttFilesTestTiles : public QWidget, public TAttachmentsFrame {
public:
    explicit AttFilesTestTiles(QWidget* Owner) : QWidget(Owner) {}
    void DragEnter(QDragEnterEvent*) override {}
    void DragOver(QDragMoveEvent*) override {}
    void DragLeave(QDragLeaveEvent*) override {}
    // Takes no file, it just counts. A test can so tell a drop passed on to the panel from one the
    // list frame handled itself.
    void Drop(QDropEvent*) override { ++Drops; }
    TAttachmentList* GetAttachments() override { return List; }
    bool GetReadOnly() const override { return false; }
    void AddBtnClick() override {}
    void LanguageChanged() override {}
    void Load(TDB&, qint64, bool, bool) override {}
    void Load(TVexaItem&, bool, bool) override {}
    void Done() override {}
    void AddFiles(const QString&, bool) override {}
    void AddFiles(const QStringList&, int, bool) override {}
    void UpdateAttachments() override { ++Rebuilds; }
    void RegisterDragDropTargets() override { Registered = true; }
    void RevokeDragDropTargets() override { Registered = false; }
    QWidget* FrameWidget() override { return this; }
    bool IsListFrame() const override { return false; }
    void SetNoDrops(bool Value) override { NoDrops = Value; }
    // Null until a test sets it, and not owned by the panel. The stack test leaves it null.
    TAttachmentList* List = nullptr;
    int Drops = 0, Rebuilds = 0;
    bool Registered = false, NoDrops = false;
};

// Gives each test a shown window with one list frame and a note, Parent, to attach to. The
// question about copies or links and the hand-off to the desktop are answered by hooks, so no
// dialog waits and no program starts. Tests compare StoredNames, read from the database, with
// Captions, read from the frame, because a failed change must leave both in agreement.
class AttachmFilesFrameDBTest : public vexauitest::FormsDBTest {
protected:
    void SetUp() override {
        FormsDBTest::SetUp();
        SetLangTexts({{80, QStringLiteral("Error")},
                      {82, QStringLiteral("Question")},
                      {2303, QStringLiteral("Delete the attachments?")},
                      {2309, QStringLiteral("Remove the attachments from the message?")},
                      {2304, QStringLiteral("Attachments")},
                      {2321, QStringLiteral("The file \"%s\" does not exist.|Remove the link?")}});
        // The temporary folder is a setting of the whole process. It is pointed at the fixture's
        // own folder so that tests can tell which files land there, and TearDown puts the old path
        // back.
        OldTempDir = TempDir;
        TempDir = Temp.Path() + u'/';
        // The tree is inserted before the note, which refers to it by its identifier.
        Tree = qint32(NewItemID(itNoteTree));
        Exec(QStringLiteral("insert into NOTETREEEDITVIEW (IDNOTETREE, IDACCOUNT, READACCESS, WRITEACCESS, NAME) "
                            "values (%1, 1, -1, -1, 'Work')")
                 .arg(Tree));
        Parent = NewItemID(itNote);
        // The note was last changed in 2020 on purpose: the drop test asks for a LASTCHANGED after
        // 2021-01-01, which holds only if adding files touched the note.
        Exec(QStringLiteral("insert into NOTEEDITVIEW (IDNOTE, IDPARENT, IDNOTETREE, READACCESS, WRITEACCESS, TITLE, "
                            "STATUS, CREATED, LASTCHANGED) values (%1, 0, %2, -1, -1, 'Holder', 0, "
                            "timestamp '2020-01-01 10:00:00', timestamp '2020-01-01 10:00:00')")
                 .arg(Parent)
                 .arg(Tree));
        // One bit per module, as 1u << 3 for module 3. With 0xFF the modules 0 to 7 show the list,
        // without which adding files is disabled.
        Settings::Layout::AttFullMode = 0xFF;
        TAttachmFilesHooks hooks;
        // Choice is the answer: 0 makes copies, 1 makes links, -1 cancels. Questions counts how
        // often it was asked, so a test can show that it was not asked at all.
        hooks.CopiesOrLinks = [this](QWidget*) {
            ++Questions;
            return Choice;
        };
        SetAttachmFilesHooks(hooks);
        // Opening a URL is recorded and reported as done, while starting a program is reported as
        // failed.
        SetDesktopHandOff({[this](const QUrl& Url) {
                               Opened.append(Url);
                               return true;
                           },
                           [](const QString&, const QStringList&) { return false; }});
        // The window is really shown because many checks use isVisible, which is false for a child
        // as long as a parent is hidden.
        Window = std::make_unique<QWidget>();
        Window->resize(500, 400);
        auto* layout = new QVBoxLayout(Window.get());
        // The window owns the frame, so this pointer is dead once TearDown resets the window.
        Frame = new TAttachmFilesFrame(Window.get());
        layout->addWidget(Frame);
        Window->show();
    }
    void TearDown() override {
        // The order matters: the frame goes first, then the event tells the watching threads to
        // end and they are waited for. The event stays set until it is reset, and left set it
        // would stop the threads of the next test too.
        Window.reset();
        AttachmentWatchStopEvent().Set();
        TFileRunThread::WaitForAll(10000);
        AttachmentWatchStopEvent().Reset();
        // Both hooks hold a pointer to this fixture, so they must be gone before it is destroyed.
        SetAttachmFilesHooks({});
        SetDesktopHandOff({});
        // These values belong to the process and not to the fixture. Left as a test set them, they
        // would change the view or the drag state of the tests that follow.
        Settings::Layout::AttFullMode = 0;
        Settings::Options::AttachmIconView.Reset();
        DragSourceItemID = 0;
        DeleteTempFilesToDelete();
        TempDir = OldTempDir;
        FormsDBTest::TearDown();
    }
    // Without a folder the file goes to Files, which lies outside the temporary folder, so
    // dropping it brings up the question. The name may contain directories, which are created.
    QString MakeFile(const QString& name, const QByteArray& data, const vexatest::TempFolder* folder = nullptr) {
        const QString path = (folder ? folder : &Files)->File(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
        return path;
    }
    // A drop of local files onto the frame, as the platform delivers it.
    void DropFiles(QWidget* target, const QStringList& files, const QString& text = QString()) {
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& f : files) urls.append(QUrl::fromLocalFile(f));
        if (!urls.isEmpty()) data.setUrls(urls);
        if (!text.isEmpty()) data.setText(text);
        // QApplication hands a drop to the widget that accepted the drag before it, so the enter
        // event has to come first. Its answer is kept for tests of refused data.
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        LastEnterAccepted = enter.isAccepted();
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
    }
    // Sorted by name and with duplicates kept, so two attachments called a.txt give two entries.
    // Links appear under their full path.
    QStringList StoredNames() {
        QStringList names;
        TSQL& q = *DB->PrepareReadSQL(
            QStringLiteral("select FileName from ATTACHMENTS where IDPARENT=:P0 order by FileName"));
        q.Params()[0].SetAsInt64(Parent);
        q.ExecQuery();
        for (; !q.Eof(); q.Next()) names.append(q.Fields(0).AsUTF8String());
        q.Close();
        return names;
    }
    // The names in the order of the frame's own list, to be set against StoredNames.
    QStringList Captions() {
        QStringList captions;
        for (TAttachment* a : Frame->Listed()) captions.append(a->FileName());
        return captions;
    }

    vexatest::TempFolder Temp;
    vexatest::TempFolder Files;
    QString OldTempDir;
    qint32 Tree = 0;
    qint64 Parent = 0;
    int Questions = 0;
    int Choice = 0;
    bool LastEnterAccepted = false;
    QList<QUrl> Opened;
    std::unique_ptr<QWidget> Window;
    TAttachmFilesFrame* Frame = nullptr;
};

TEST_F(AttachmFilesFrameDBTest, withoutParentTheFrameIsReadOnlyDisabledAndTakesNoDrops) {
    // The read-only argument is false, yet with no item to attach to the frame makes itself
    // read-only and registers no drop target.
    Frame->Load(*Main, 0, false, false);
    EXPECT_TRUE(Frame->GetReadOnly());
    EXPECT_TRUE(Frame->FDragDropTargets.Registered().isEmpty());
    EXPECT_FALSE(Frame->ToolBar->isEnabled());
    EXPECT_FALSE(Frame->ListView->isEnabled());
    DropFiles(Frame, {MakeFile(QStringLiteral("a.txt"), "a")});
    EXPECT_TRUE(Frame->Listed().empty());

    // Loading a real item must bring the same frame back to life, so the disabled state may not
    // stick.
    Frame->Load(*Main, Parent, false, false);
    EXPECT_FALSE(Frame->GetReadOnly());
    EXPECT_TRUE(Frame->FDragDropTargets.Registered().contains(Frame));
    EXPECT_TRUE(Frame->acceptDrops());
    Frame->RevokeDragDropTargets();
    EXPECT_FALSE(Frame->acceptDrops());
}

TEST_F(AttachmFilesFrameDBTest, dropsAddCopiesOncePerNameAndSizeAndFoldersWithoutSubfolders) {
    Frame->Load(*Main, Parent, false, false);
    // Dropped ahead of the table because the first case needs a stored a.txt of 3 bytes to be a
    // duplicate of.
    const QString a = MakeFile(QStringLiteral("a.txt"), "aaa");
    DropFiles(Frame, {a});
    EXPECT_TRUE(LastEnterAccepted);
    EXPECT_EQ(Questions, 1);
    struct Case {
        const char* What;
        QStringList Drop;
        QStringList Stored;
    };
    const QString sameNameOtherSize = MakeFile(QStringLiteral("other/a.txt"), "aaaa");
    const QString folder = Files.File(QStringLiteral("folder"));
    MakeFile(QStringLiteral("folder/one.txt"), "1");
    MakeFile(QStringLiteral("folder/two.txt"), "2");
    MakeFile(QStringLiteral("folder/sub/deep.txt"), "3");
    // The cases build on each other: the names are what is stored after each drop. The same file
    // adds nothing (1), an a.txt of 4 bytes instead of 3 counts as another file (2), and the
    // folder adds its two direct files but not sub/deep.txt (4).
    const Case cases[] = {
        {"the same file again", {a}, {QStringLiteral("a.txt")}},
        {"same name, other size", {sameNameOtherSize}, {QStringLiteral("a.txt"), QStringLiteral("a.txt")}},
        {"a folder", {folder},
         {QStringLiteral("a.txt"), QStringLiteral("a.txt"), QStringLiteral("one.txt"), QStringLiteral("two.txt")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        DropFiles(Frame, c.Drop);
        EXPECT_EQ(StoredNames(), c.Stored);
        EXPECT_EQ(int(Frame->Listed().size()), c.Stored.size());
    }
    // The parent was marked changed.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from NOTES where IDNOTE=%1 and LASTCHANGED > timestamp "
                                 "'2021-01-01 00:00:00'")
                      .arg(Parent)),
              1);
}

TEST_F(AttachmFilesFrameDBTest, aFailingFileMidBatchKeepsTheEarlierOnesAndHalfAddsNothing) {
    Frame->Load(*Main, Parent, false, false);
    const QString first = MakeFile(QStringLiteral("first.txt"), "1");
    // File() just names a path, so nothing exists there and adding it must fail.
    const QString gone = Files.File(QStringLiteral("vanished.txt"));
    const QString last = MakeFile(QStringLiteral("last.txt"), "3");
    TPromptAnswerer answers;
    // Copies are kept one by one: first.txt stays although the second file fails. The batch ends
    // there, so last.txt is not added, and one message names the culprit.
    DropFiles(Frame, {first, gone, last});
    EXPECT_EQ(StoredNames(), QStringList{QStringLiteral("first.txt")});
    EXPECT_EQ(Captions(), QStringList{QStringLiteral("first.txt")});
    ASSERT_EQ(answers.Calls().size(), 1);
    EXPECT_EQ(answers.Calls()[0].Caption, QStringLiteral("Error"));
    EXPECT_TRUE(answers.Calls()[0].Text.contains(QStringLiteral("vanished.txt")));
}

TEST_F(AttachmFilesFrameDBTest, filesOfTheTemporaryFolderAreCopiedWithoutTheQuestionAndLinksOnRequest) {
    Frame->Load(*Main, Parent, false, false);
    // Temp is the program's temporary folder during the test, so this file is copied without
    // asking. Questions stays 0 and becomes 1 with the next file, which lies elsewhere.
    const QString fromTemp = MakeFile(QStringLiteral("dragged.txt"), "t", &Temp);
    DropFiles(Frame, {fromTemp});
    EXPECT_EQ(Questions, 0);
    EXPECT_EQ(StoredNames(), QStringList{QStringLiteral("dragged.txt")});
    Choice = 1;
    const QString linked = MakeFile(QStringLiteral("linked.txt"), "l");
    DropFiles(Frame, {linked});
    EXPECT_EQ(Questions, 1);
    // A link is stored under its full path, which sorts ahead of the bare name of the copy.
    EXPECT_EQ(StoredNames(), (QStringList{linked, QStringLiteral("dragged.txt")}));
    // Cancelling the question adds nothing.
    Choice = -1;
    DropFiles(Frame, {MakeFile(QStringLiteral("no.txt"), "n")});
    EXPECT_EQ(StoredNames().size(), 2);
    // Data without files is refused.
    DropFiles(Frame, {}, QStringLiteral("just text"));
    EXPECT_FALSE(LastEnterAccepted);
    EXPECT_EQ(StoredNames().size(), 2);
}

TEST_F(AttachmFilesFrameDBTest, messagesHideInlinePartsAndAskTheirOwnDeleteQuestion) {
    const qint64 message = NewItemID(itMessage);
    // The account and the folder come first, as the message refers to them by 1001 and 2001.
    Exec(QStringLiteral("insert into MailAccountView (idAccount, Name, AccountIndex) values (1001, 'Mine', 1001)"));
    Exec(QStringLiteral("insert into MailFolderView (idFolder, idParent, idAccount, Name, FolderIndex, SyncType, "
                        "DeleteDays) values (2001, 0, 1001, 'Inbox', 0, 0, 0)"));
    Exec(QStringLiteral("insert into MessageView (idMessage, idParent, idFolder, idAccount, Created, Subject, "
                        "Headers, Body, BodyText, MsgSize) values (%1, 0, 2001, 1001, current_timestamp, 'm', 'H', "
                        "'b', '', 10)")
             .arg(message));
    TAttachmentList list(*Main, message);
    for (const char* name : {"report.pdf", "logo.png"}) {
        TAttachment* a = list.AddNew();
        a->SetFileName(QString::fromLatin1(name));
        // The content identifier makes this one an inline part, which the frame leaves out of its
        // list. The name is wrapped in a QByteArray because comparing two char pointers would
        // compare addresses.
        if (QByteArray(name) == "logo.png") a->CID = QStringLiteral("cid:logo@x");
        a->SetAsString(QStringLiteral("data"));
        a->Store(false);
    }
    Frame->Load(*Main, message, false, false);
    // For a message the frame does not write to the database by itself, and this also selects the
    // question about removing from the message.
    EXPECT_FALSE(Frame->FStoreInDB);
    EXPECT_EQ(Captions(), QStringList{QStringLiteral("report.pdf")});
    TPromptAnswerer answers;
    // Answering no must leave the row in place, which the caption count checks after the question.
    answers.AnswerButton(IDNO);
    Frame->SelectRows({0});
    Frame->DeleteSelected();
    ASSERT_EQ(answers.Calls().size(), 1);
    EXPECT_EQ(answers.Calls()[0].Text, QStringLiteral("Remove the attachments from the message?"));
    EXPECT_EQ(Captions().size(), 1);

    // The same frame is loaded with a note, so the mode and the question of the message must not
    // carry over.
    Frame->Load(*Main, Parent, false, false);
    TAttachment* a = Frame->GetAttachments()->AddNew();
    a->SetFileName(QStringLiteral("x.txt"));
    a->Store(false);
    // An attachment added straight to the list has no row yet. The views are rebuilt first, or
    // there would be no row 0 to select.
    Frame->UpdateAttachments();
    answers.AnswerButton(IDYES);
    Frame->SelectRows({0});
    Frame->DeleteSelected();
    // The answerer still holds the call made for the message, so the newest one is looked at.
    EXPECT_EQ(answers.Calls().last().Text, QStringLiteral("Delete the attachments?"));
    EXPECT_TRUE(StoredNames().isEmpty());
    EXPECT_TRUE(Frame->Listed().empty());
}

TEST_F(AttachmFilesFrameDBTest, viewModesCycleBackToTheListAndBadSettingsMeanIcons) {
    // 7 is not one of the modes. The setting is read when a frame is built, so a second frame is
    // made after the change, as the fixture's own already exists.
    Settings::Options::AttachmIconView = 7;
    TAttachmFilesFrame other(Window.get());
    // This frame was added to a window already shown and has not been shown itself, so isVisible
    // would be false in any mode. isVisibleTo asks whether the table was hidden on its own
    // account.
    EXPECT_FALSE(other.Table->isVisibleTo(&other));
    EXPECT_EQ(other.ListView->viewMode(), QListView::IconMode);
    Frame->Load(*Main, Parent, false, false);
    // Mode 2 is the table and the last one, so one step further wraps round to 0, the list, and
    // also writes the setting.
    Frame->SetViewMode(2);
    EXPECT_TRUE(Frame->Table->isVisible());
    EXPECT_FALSE(Frame->ListView->isVisible());
    Frame->CycleViewMode();
    EXPECT_EQ(Settings::Options::AttachmIconView.Get(), 0);
    EXPECT_EQ(Frame->ListView->viewMode(), QListView::ListMode);
    EXPECT_TRUE(Frame->ListView->isVisible());
}

TEST_F(AttachmFilesFrameDBTest, aGoneLinkIsRedAndOpeningItOffersToRemoveIt) {
    Frame->Load(*Main, Parent, false, false);
    const QString path = MakeFile(QStringLiteral("soon-gone.txt"), "x");
    Choice = 1;
    DropFiles(Frame, {path});
    ASSERT_EQ(Frame->Listed().size(), 1u);
    EXPECT_FALSE(Frame->DrawnMissing(*Frame->Listed().front()));
    QFile::remove(path);
    // The file was found present a moment ago. The known states are dropped and the rows rebuilt
    // so that the link is looked at afresh.
    TLinkStates::ResetKnownForTesting();
    Frame->UpdateAttachments();
    EXPECT_TRUE(Frame->DrawnMissing(*Frame->Listed().front()));
    TPromptAnswerer answers;
    answers.AnswerButton(IDYES);
    Frame->SelectRows({0});
    // The link cannot be opened, so one question offers to remove it. After yes it has to be gone
    // from the frame and from the database.
    Frame->OpenSelected();
    ASSERT_EQ(answers.Calls().size(), 1);
    EXPECT_TRUE(Frame->Listed().empty());
    EXPECT_TRUE(StoredNames().isEmpty());
}

TEST_F(AttachmFilesFrameDBTest, aNetworkLinkIsCheckedInTheBackgroundAndTurnsRed) {
    const QString share = QStringLiteral("//server/share/plan.txt");
    // Makes the path count as a network path and lets the check answer "no such file", so the test
    // needs no server and does not wait for one.
    SetNetworkPathHookForTesting([](const QString& Path) { return Path.startsWith(QLatin1String("//server/")); });
    SetLinkCheckProbeForTesting([](const QString&) { return ENOENT; });
    TLinkStates::ResetKnownForTesting();
    Frame->Load(*Main, Parent, false, false);
    TAttachment* a = Frame->GetAttachments()->AddNew();
    a->SetFileName(share);
    a->Store(false);
    Frame->UpdateAttachments();
    QStandardItemModel* model = static_cast<QStandardItemModel*>(Frame->ListView->model());
    // Right after the rebuild the row must not be red yet, since the check is still to report from
    // the background. Waiting for it here would block the window on a slow server.
    EXPECT_NE(model->item(0)->foreground().color(), QColor(Qt::red));
    // The item is fetched anew in each round, so a row replaced meanwhile leaves no dead pointer.
    EXPECT_TRUE(vexatest::ProcessUntil([&] { return model->item(0)->foreground().color() == QColor(Qt::red); }));
    // The probe, the path hook and the remembered result for this share are undone, or later tests
    // would work with them.
    SetLinkCheckProbeForTesting({});
    SetNetworkPathHookForTesting({});
    TLinkStates::ResetKnownForTesting();
}

TEST_F(AttachmFilesFrameDBTest, theHostingTabShowsTheCount) {
    QTabWidget tabs;
    auto* page = new QWidget;
    // The tag is the negative number of text 2304, from which the caption is made. That is why the
    // "x" given to the tab below turns into "Attachments".
    SetTag(page, -2304);
    auto* layout = new QVBoxLayout(page);
    auto* frame = new TAttachmFilesFrame(page);
    layout->addWidget(frame);
    tabs.addTab(new QWidget, QStringLiteral("General"));
    tabs.addTab(page, QStringLiteral("x"));
    tabs.show();
    frame->Load(*Main, Parent, false, false);
    // With no attachments the caption carries no number, not "(0)".
    EXPECT_EQ(tabs.tabText(1), QStringLiteral("Attachments"));
    for (const char* name : {"a.txt", "b.txt"}) {
        TAttachment* a = frame->GetAttachments()->AddNew();
        a->SetFileName(QString::fromLatin1(name));
        a->Store(false);
    }
    frame->UpdateAttachments();
    EXPECT_EQ(tabs.tabText(1), QStringLiteral("Attachments (2)"));
    // Loaded hidden: the count without the views.
    frame->LoadHidden(*Main, Parent, false, false);
    EXPECT_TRUE(frame->FUIStale);
    EXPECT_EQ(tabs.tabText(1), QStringLiteral("Attachments (2)"));
    // The rows were left stale by the hidden load and are built now, when asked for. The tab
    // already had its count without them.
    frame->EnsureRendered();
    EXPECT_FALSE(frame->FUIStale);
    EXPECT_EQ(frame->ShownCount(), 2);
}

TEST_F(AttachmFilesFrameDBTest, draggingOutOffersCopiesThatAreDeletedAtProgramEnd) {
    Frame->Load(*Main, Parent, false, false);
    const QString linked = MakeFile(QStringLiteral("linked.txt"), "l");
    TAttachment* stored = Frame->GetAttachments()->AddNew();
    // The colon and the question mark are not allowed in Windows file names. The test asks just
    // that the copy lies directly in the temporary folder and leaves its name open.
    stored->SetFileName(QStringLiteral("evil:name?.txt"));
    stored->SetAsString(QStringLiteral("stored"));
    stored->Store(false);
    TAttachment* link = Frame->GetAttachments()->AddNew();
    link->SetFileName(linked);
    link->Store(false);
    Frame->UpdateAttachments();
    Frame->SelectRows({0, 1});
    // Set by hand, as no real drag runs here, so that the 0 after EndDragOut shows it was cleared.
    DragSourceItemID = Parent;
    QStringList files;
    Frame->DragOutFiles(files);
    ASSERT_EQ(files.size(), 2);
    QString copy;
    // Which of the two files comes first is left open, so the copy is found as the one that is not
    // the linked file.
    for (const QString& f : files)
        if (f != linked) copy = f;
    EXPECT_TRUE(files.contains(linked));
    EXPECT_EQ(QFileInfo(copy).absolutePath(), QDir::cleanPath(Temp.Path()));
    Frame->EndDragOut();
    EXPECT_EQ(DragSourceItemID.load(), 0);
    // Just the copy is noted for deletion. The linked file is offered as itself and is the user's
    // own, so it must survive the clean-up.
    EXPECT_EQ(TempFilesToDelete(), QStringList{copy});
    DeleteTempFilesToDelete();
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_TRUE(QFileInfo::exists(linked));
}

TEST_F(AttachmFilesFrameDBTest, theModuleSettingChoosesTheViewAndHideSwitchesToTheTiles) {
    auto* tiles = new AttFilesTestTiles(Window.get());
    Window->layout()->addWidget(tiles);
    // A second list over the same note, still empty here because nothing is attached yet. A count
    // of 1 after the switch therefore shows that the tiles' list was loaded again.
    TAttachmentList tilesList(*Main, Parent);
    tiles->List = &tilesList;
    Frame->Load(*Main, Parent, false, false);
    TAttachment* a = Frame->GetAttachments()->AddNew();
    a->SetFileName(QStringLiteral("a.txt"));
    a->Store(false);
    // Bit 3 alone: module 3 shows the list, and clearing this bit is what HideClick has to do.
    Settings::Layout::AttFullMode = 1u << 3;
    EXPECT_EQ(SelectAttachmentsView(Window.get(), 3, true), static_cast<TAttachmentsFrame*>(Frame));
    EXPECT_TRUE(Frame->isVisible());
    EXPECT_FALSE(tiles->isVisible());
    // The last argument was true, and both views end up with NoDrops set, the hidden one too, so a
    // later switch does not change that.
    EXPECT_TRUE(Frame->FNoDrops);
    EXPECT_TRUE(tiles->NoDrops);
    EXPECT_EQ(AttachmentsDropTarget(Window.get()), static_cast<TAttachmentsFrame*>(Frame));
    // Goes the whole way in one click: the mode is cleared, the frame hidden, and the tiles shown,
    // registered for drops and rebuilt once.
    Frame->HideClick();
    EXPECT_FALSE(AttachmentListMode(3));
    EXPECT_FALSE(Frame->isVisible());
    EXPECT_TRUE(tiles->isVisible());
    EXPECT_TRUE(tiles->Registered);
    EXPECT_EQ(tiles->Rebuilds, 1);
    EXPECT_EQ(tilesList.Count(), 1);
    EXPECT_EQ(AttachmentsDropTarget(Window.get()), static_cast<TAttachmentsFrame*>(tiles));
    // A drop that still reaches the hidden frame goes to the tiles.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(MakeFile(QStringLiteral("late.txt"), "l"))});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // The handlers are called directly because the frame is hidden. The tiles count the drop and
    // store nothing, so a stored late.txt would mean the frame had handled it itself.
    Frame->DragEnter(&enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
    Frame->Drop(&drop);
    EXPECT_EQ(tiles->Drops, 1);
    EXPECT_EQ(StoredNames(), QStringList{QStringLiteral("a.txt")});
    // A window with only one of the two changes nothing.
    QWidget lone;
    new TAttachmFilesFrame(&lone);
    EXPECT_EQ(SelectAttachmentsView(&lone, 3, false), nullptr);
}

TEST_F(AttachmFilesFrameDBTest, aStackPageOfTheListShowsWithItsButtonOnlyInListMode) {
    // Pages of a stack with buttons of their own, as the notes windows have:
    // the list's page, and with two pages the first one's, show with the list.
    for (const int pages : {3, 2}) {
        SCOPED_TRACE(pages);
        QWidget owner;
        auto* layout = new QVBoxLayout(&owner);
        auto* stack = new QStackedWidget(&owner);
        layout->addWidget(stack);
        std::vector<QToolButton*> buttons;
        QWidget* listPage = nullptr;
        for (int i = 0; i < pages; ++i) {
            auto* page = new QWidget(stack);
            auto* button = new QToolButton(&owner);
            layout->addWidget(button);
            SetPageButtons({{page, button}});
            stack->addWidget(page);
            buttons.push_back(button);
            // The list sits on the second page in both rounds, so buttons[1] is its button.
            if (i == 1) {
                listPage = page;
                (new QVBoxLayout(page))->addWidget(new TAttachmFilesFrame(page));
            }
        }
        // Both views must be in the window, or SelectAttachmentsView returns null and changes
        // nothing.
        layout->addWidget(new AttFilesTestTiles(&owner));
        owner.show();
        // Starts on the list's page so that switching to the tiles has to leave it.
        stack->setCurrentWidget(listPage);
        Settings::Layout::AttFullMode = 0;
        ASSERT_NE(SelectAttachmentsView(&owner, 3, false), nullptr);
        EXPECT_FALSE(buttons[1]->isVisible());
        // With three pages the first button stays visible. With two it is hidden along with the
        // list's, since one page leaves nothing to choose.
        EXPECT_EQ(buttons[0]->isVisible(), pages != 2);
        // The page shown is one that has something to show.
        EXPECT_EQ(stack->currentIndex(), 0);
        Settings::Layout::AttFullMode = 1u << 3;
        SelectAttachmentsView(&owner, 3, false);
        for (QToolButton* button : buttons) EXPECT_TRUE(button->isVisible());
        // Back in list mode the buttons return but the page does not change: the user stays on
        // page 0.
        EXPECT_EQ(stack->currentIndex(), 0);
    }
}

TEST_F(AttachmFilesFrameDBTest, theChangeEventReloadsAVisibleStoringFrame) {
    Frame->Load(*Main, Parent, false, false);
    // Stores for the same note through another list, of which the frame knows nothing. It stays
    // empty until the event arrives.
    TAttachmentList elsewhere(*Main, Parent);
    TAttachment* a = elsewhere.AddNew();
    a->SetFileName(QStringLiteral("from elsewhere.txt"));
    a->Store(false);
    EXPECT_TRUE(Frame->Listed().empty());
    QEvent changed{QEvent::Type(WM_ATTACHMENTSCHANGED)};
    // sendEvent returns after the event was handled, so the reload must be finished by then and
    // can be checked at once.
    QApplication::sendEvent(Frame, &changed);
    EXPECT_EQ(Captions(), QStringList{QStringLiteral("from elsewhere.txt")});
}

TEST_F(AttachmFilesFrameDBTest, startUpInstallsTheListFrameForTheFilesPageAndKeepsAnEarlierTilesFactory) {
    // The factories are shared by the whole process, so they are saved here and put back at the
    // end.
    const TAttachmentViewFactory savedViews = AttachmentViewFactoryHook();
    const TDropOverlayFactory savedOverlays = DropOverlayFactoryHook();
    int tilesMade = 0;
    // Set before InstallAttachmentViews, which must keep it for the tiles. The counter shows which
    // requests reach it: the files page does not, the view below the text does, so it ends at 1.
    AttachmentViewFactoryHook() = [&](QWidget* Parent, bool) -> std::unique_ptr<IAttachmentView> {
        ++tilesMade;
        return std::make_unique<TEmptyAttachmentView>(Parent);
    };
    InstallAttachmentViews();
    QWidget parent;
    std::unique_ptr<IAttachmentView> files = CreateAttachmentView(&parent, true);
    EXPECT_NE(dynamic_cast<TAttachmFilesFrame*>(files->Widget()), nullptr);
    std::unique_ptr<IAttachmentView> below = CreateAttachmentView(&parent, false);
    EXPECT_EQ(tilesMade, 1);
    std::unique_ptr<IDropOverlay> overlay = CreateDropOverlay(&parent, 1);
    EXPECT_NE(dynamic_cast<QWidget*>(overlay.get()), nullptr);
    EXPECT_EQ(overlay->Mode(), 1);
    // The overlay and the views are destroyed while their parent still lives and before the
    // factories are exchanged. A parent destroyed first would delete child widgets the pointers
    // still own.
    overlay.reset();
    files.reset();
    below.reset();
    SetEditorAttachmentFactories(savedViews, savedOverlays);
    SetLeftMouseButtonQuery({});
}

TEST_F(AttachmFilesFrameDBTest, theEditorsFactoryMakesAListFrameView) {
    QWidget parent;
    std::unique_ptr<IAttachmentView> view = CreateAttachmFilesView(&parent, false);
    ASSERT_NE(dynamic_cast<TAttachmFilesFrame*>(view->Widget()), nullptr);
    // The page identifier has to reach the frame behind the view, not just be remembered by the
    // view.
    view->SetNoteTabID(42);
    EXPECT_EQ(view->NoteTabID(), 42);
    EXPECT_EQ(static_cast<TAttachmFilesFrame*>(view->Widget())->NoteTabID, 42);
    view->Done();
    // The view owns its frame, so the parent must have no such child afterwards although it lives
    // on.
    view.reset();
    EXPECT_TRUE(parent.findChildren<TAttachmFilesFrame*>().isEmpty());
}

// The composer's side of drops: counts calls, takes the drop itself when told.
class AttFilesTestComposer : public IMessageComposerDrop {
public:
    void DragEnter(QDragEnterEvent* Event) override {
        ++Enters;
        Event->accept();
    }
    void DragOver(QDragMoveEvent*) override {}
    void DragLeave(QDragLeaveEvent*) override {}
    // 0 means the composer took the drop. With any other answer, here 1, the frame goes on to
    // handle it itself.
    int Drop(QDropEvent*) override { return TakesDrop ? 0 : 1; }
    int Enters = 0;
    bool TakesDrop = false;
};

// The text editor's side of drops. It accepts the drag, without which no drop would be delivered
// to it, and counts what it gets.
class AttFilesTestText : public IAttachmentTextDropTarget {
public:
    void DragEnter(QDragEnterEvent* Event) override {
        ++Enters;
        Event->accept();
    }
    void DragOver(QDragMoveEvent*) override {}
    void DragLeave(QDragLeaveEvent*) override {}
    void Drop(QDropEvent*) override { ++Drops; }
    int Enters = 0, Drops = 0;
};

TEST_F(AttachmFilesFrameDBTest, theComposerSeesDropsFirstAndTextGoesToItsEditor) {
    Frame->Load(*Main, Parent, false, false);
    AttFilesTestComposer composer;
    AttFilesTestText text;
    // The frame gets plain pointers to two locals and lives until TearDown, so both are set back
    // to null at the end of the test.
    Frame->FComposerDrop = &composer;
    Frame->FTextDropTarget = &text;
    // Three drops show the order: the picture is taken by the composer and nothing is stored, the
    // file is declined by it and stored by the frame, the text is declined and goes to the editor.
    composer.TakesDrop = true;
    DropFiles(Frame, {MakeFile(QStringLiteral("picture.png"), "p")});
    EXPECT_EQ(composer.Enters, 1);
    EXPECT_TRUE(StoredNames().isEmpty());
    composer.TakesDrop = false;
    DropFiles(Frame, {MakeFile(QStringLiteral("file.txt"), "f")});
    EXPECT_EQ(StoredNames(), QStringList{QStringLiteral("file.txt")});
    DropFiles(Frame, {}, QStringLiteral("some text"));
    EXPECT_EQ(text.Enters, 1);
    EXPECT_EQ(text.Drops, 1);
    EXPECT_EQ(StoredNames().size(), 1);
    Frame->FComposerDrop = nullptr;
    Frame->FTextDropTarget = nullptr;
}

TEST_F(AttachmFilesFrameDBTest, aFailedOpenIsSilentAndLogged) {
    Frame->Load(*Main, Parent, false, false);
    TAttachment* a = Frame->GetAttachments()->AddNew();
    a->SetFileName(QStringLiteral("report.txt"));
    a->SetAsString(QStringLiteral("r"));
    a->Store(false);
    Frame->UpdateAttachments();
    // No temporary folder to write the copy to.
    TempDir = Files.File(QStringLiteral("missing-folder")) + u'/';
    const QString logBefore = ActionLogText();
    TPromptAnswerer answers;
    Frame->SelectRows({0});
    Frame->OpenSelected();
    // Neither a message nor an attempt to open anything: the log, which must name the file, is the
    // one place where the failure shows.
    EXPECT_TRUE(answers.Calls().isEmpty());
    EXPECT_TRUE(Opened.isEmpty());
    EXPECT_NE(ActionLogText(), logBefore);
    EXPECT_TRUE(ActionLogText().contains(QStringLiteral("report.txt")));
}

TEST_F(AttachmFilesFrameDBTest, refusedWritesRollBackTheLinkBatchAndKeepWhatWasThere) {
    // The database's write check, standing in: refuses some names.
    Exec(QStringLiteral("CREATE TRIGGER ATT_TEST_REFUSE FOR ATTACHMENTS ACTIVE BEFORE INSERT OR DELETE POSITION 99 "
                        "AS BEGIN IF ((INSERTING AND NEW.FILENAME LIKE '%refused%') OR (DELETING AND OLD.FILENAME = "
                        "'kept.txt')) THEN EXCEPTION NOMAILFOLDER; END"));
    Frame->Load(*Main, Parent, false, false);
    Choice = 1;
    TPromptAnswerer answers;
    // Links are stored as one batch: fine.txt would pass, but the refusal of the second undoes it
    // too. Copies behave differently, there the files before the failing one stay.
    DropFiles(Frame, {MakeFile(QStringLiteral("fine.txt"), "f"), MakeFile(QStringLiteral("refused.txt"), "r")});
    EXPECT_TRUE(StoredNames().isEmpty());
    EXPECT_TRUE(Frame->Listed().empty());
    ASSERT_EQ(answers.Calls().size(), 1);
    EXPECT_EQ(answers.Calls()[0].Caption, QStringLiteral("Error"));

    TAttachment* kept = Frame->GetAttachments()->AddNew();
    kept->SetFileName(QStringLiteral("kept.txt"));
    kept->Store(false);
    Frame->UpdateAttachments();
    answers.AnswerButton(IDYES);
    Frame->SelectRows({0});
    Frame->DeleteSelected();
    // Three calls: the error of the drop, the question before deleting and the error of the
    // refused delete.
    EXPECT_EQ(answers.Calls().size(), 3);
    EXPECT_EQ(answers.Calls().last().Caption, QStringLiteral("Error"));
    EXPECT_EQ(StoredNames(), QStringList{QStringLiteral("kept.txt")});
    // The row was not deleted in the database, so the frame must show it again and not lose it
    // from its list.
    EXPECT_EQ(Captions(), QStringList{QStringLiteral("kept.txt")});
}

TEST_F(AttachmFilesFrameDBTest, commandsFollowTheSelection) {
    Frame->Load(*Main, Parent, false, false);
    for (const char* name : {"a.txt", "b.txt.pgp", "c.pgp"}) {
        TAttachment* a = Frame->GetAttachments()->AddNew();
        a->SetFileName(QString::fromLatin1(name));
        a->Store(false);
    }
    TAttachment* link = Frame->GetAttachments()->AddNew();
    // The path is just a name here, no file is made. Being a full path it marks the attachment as
    // a link.
    link->SetFileName(Files.File(QStringLiteral("linked.txt")));
    link->Store(false);
    Frame->SetViewMode(2);
    struct Case {
        const char* What;
        QList<int> Rows;
        bool Open, DecryptOpen, SaveAs, Delete;
    };
    // Rows in the view's order: by name (the link's full path sorts first).
    const Case cases[] = {{"nothing", {}, true, false, false, false},
                          {"a plain file", {1}, true, false, true, true},
                          {"only OpenPGP files", {2, 3}, false, true, true, true},
                          {"a linked file", {0}, true, false, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Frame->SelectRows(c.Rows);
        EXPECT_EQ(Frame->OpenAction->isVisible(), c.Open);
        // Visible and enabled differ in one case: with nothing selected Open is shown but greyed.
        EXPECT_EQ(Frame->OpenAction->isEnabled(), !c.Rows.isEmpty() && c.Open);
        EXPECT_EQ(Frame->DecryptOpenAction->isVisible(), c.DecryptOpen);
        EXPECT_EQ(Frame->SaveDecryptedAction->isVisible(), c.DecryptOpen);
        EXPECT_EQ(Frame->SaveAsAction->isEnabled(), c.SaveAs);
        EXPECT_EQ(Frame->DeleteAction->isEnabled(), c.Delete);
    }
    // Read-only: nothing to add or delete; the module on tiles: no adding.
    Frame->Load(*Main, Parent, true, false);
    Frame->SelectRows({1});
    EXPECT_FALSE(Frame->DeleteAction->isEnabled());
    EXPECT_FALSE(Frame->AddAction->isEnabled());
    // Made writable again first, so that the disabled Add below comes from the module's mode
    // alone.
    Frame->Load(*Main, Parent, false, false);
    Settings::Layout::AttFullMode = 0;
    Frame->UpdateActions();
    EXPECT_FALSE(Frame->AddAction->isEnabled());
    // The last argument hides Add altogether instead of just disabling it.
    Frame->Load(*Main, Parent, false, true);
    EXPECT_FALSE(Frame->AddAction->isVisible());
}

// A note editor frame as the attachment view sees it: two pages, PDF shown.
class AttFilesTestEditor : public IRichEditFrame {
public:
    void UndoExecute() override {}
    void RedoExecute() override {}
    void ReloadCurrentTab() override { ++Reloads; }
    bool PdfViewAvailable() const override { return true; }
    int PageCount() const override { return 2; }
    // The pages have the identifiers 500 and 501, which the test expects to find in the content
    // identifier of the PDF.
    qint64 PageID(int Index) const override { return 500 + Index; }
    QString PageTitle(int Index) const override { return QStringLiteral("Page %1").arg(Index + 1); }
    int Reloads = 0;
};

TEST_F(AttachmFilesFrameDBTest, aPdfIsAssignedToANotePage) {
    AttFilesTestEditor editor;
    Frame->RichEdFrame = &editor;
    // The page shown when the file is dropped. The new PDF is tied to it as "cid:500" without a
    // further step.
    Frame->NoteTabID = 500;
    Frame->Load(*Main, Parent, false, false);
    Choice = 0;
    DropFiles(Frame, {MakeFile(QStringLiteral("plan.pdf"), "%PDF")});
    ASSERT_EQ(Frame->Listed().size(), 1u);
    EXPECT_EQ(Frame->Listed().front()->CID, QStringLiteral("cid:500"));
    Frame->SelectRows({0});
    // Moves the PDF to the second page. The editor must reload once, since what its pages show has
    // changed.
    Frame->AssignToPage(501);
    EXPECT_EQ(editor.Reloads, 1);
    // A fresh list read from the database shows that the new page was stored, and that the file
    // name came through unchanged.
    TAttachmentList stored(*Main, Parent);
    stored.Load(false);
    ASSERT_EQ(stored.Count(), 1);
    EXPECT_EQ(stored.Get(0)->CID, QStringLiteral("cid:501"));
    EXPECT_EQ(stored.Get(0)->FileName(), QStringLiteral("plan.pdf"));
    // The editor is a local and dies before the frame, so the frame must not keep the pointer.
    Frame->RichEdFrame = nullptr;
}

} // namespace
