// The note step of the Microsoft 365 run between an embedded program
// database and the loopback OneDrive app folder: trees, notes, tabs as RTF
// and text files and attachments in every direction, deletions, conflicts,
// drive names that would leave the attachment folder, a listing that ends
// early, unreadable RTF documents, and the token pair of the whole run.
#include "core/db/DB.h"
#include "core/db/schema/tests/SchemaFixture.h"
#include "core/items/Attachment.h"
#include "core/items/MemoryStream.h"
#include "core/items/Note.h"
#include "core/items/NoteTab.h"
#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "core/items/TreeInfo.h"
#include "core/platform/SecretStore.h"
#include "core/settings/Folders.h"
#include "core/settings/LogFiles.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsItems.h"
#include "core/settings/SettingsOther.h"
#include "core/settings/SettingsWeb.h"
#include "core/utils/LangText.h"
#include "core/utils/Status.h"
#include "mail/transfer/graph/OutlookCom.h"
#include "sync/microsoft/MS365Sync.h"
#include "sync/microsoft/MS365SyncRecords.h"
#include "sync/microsoft/OneDrive.h"
#include "sync/microsoft/OneDriveNotes.h"
#include "sync/framework/ReconcilePass.h"
#include "core/platform/VexaError.h"
#include "testing/MicrosoftGraphServer.h"
#include "testing/TestSupport.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QJsonObject>
#include <QThread>
#include <QUrl>
#include <atomic>
#include <gtest/gtest.h>
#include <map>

namespace onedrivenotestest {

using namespace MS365Sync;
using vexatest::MicrosoftGraphServer;

// A small document that parses as RTF. One test expects it back byte for byte after a download,
// another uses it as the text a bad document must not replace.
const QByteArray SampleRTF = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Hello {\\b bold} world\\par}";

TEST(OneDriveNoteNames, namesWithoutExtensionsAndAttachmentNamesStayInsideTheirFolder) {
    // The name is cut at its last dot, so "a.b.txt" gives "a.b". Without a dot, or with the dot in
    // first place, nothing is left and the result is empty.
    const std::vector<std::pair<QString, QString>> bare = {
        {"Plan.rtf", "Plan"}, {"a.b.txt", "a.b"}, {"NoDot", ""}, {".hidden", ""}, {"x.", "x"}};
    for (const auto& [name, result] : bare) EXPECT_EQ(NameWithoutExt(name), result) << name.toStdString();

    // Path separators, colons, tabs and question marks turn into underscores one by one, so
    // "C:\a\b" becomes "C__a_b". Names that are empty or mean a folder, "." and "..", become a
    // single underscore, which keeps the result usable as one plain file name.
    const std::vector<std::pair<QString, QString>> attachment = {
        {"photo.jpg", "photo.jpg"}, {"../../x", ".._.._x"}, {"..", "_"},         {".", "_"},
        {"", "_"},                  {"/etc/passwd", "_etc_passwd"}, {"C:\\a\\b", "C__a_b"}, {"a\tb?c", "a_b_c"}};
    for (const auto& [title, result] : attachment)
        EXPECT_EQ(AttachmentFileName(title), result) << title.toStdString();
}

TEST(OneDriveNoteNames, onlyRtfAndTxtFilesAreNoteDocuments) {
    // The last extension decides, in any case of letters. "Plan.rtf.zip" is a zip, and "rtf"
    // without a dot has no extension at all.
    const std::vector<std::pair<QString, bool>> cases = {
        {"Plan.rtf", true}, {"Plan.TXT", true}, {"Plan.Rtf", true}, {"Plan.docx", false},
        {"rtf", false},     {"Plan.rtf.zip", false}, {"notes.txt", true}};
    for (const auto& [title, document] : cases) {
        // The empty "file" object is what marks an item as a file in a Graph answer, so the cases
        // differ in nothing but their name.
        const TODFileInfo info(nullptr, QStringLiteral("{\"id\":\"1\",\"name\":\"%1\",\"file\":{}}").arg(title));
        EXPECT_EQ(IsNoteDocument(info), document) << title.toStdString();
    }
}

// Joins a database of the program with a loopback drive and runs the note step between them. A run
// builds its client, profile and note list anew, so what one run passes to the next is what it
// left in the database and on the drive. Tests change one side or both between runs and then
// compare Load(), Remote(), Rows() and Writes() with what the step should have done.
class OneDriveNotesTest : public vexatest::SchemaTest {
protected:
    void SetUp() override {
        // The base comes first because the tree below is looked up in its database. Conflicts are
        // set to be asked instead of replaced, and the status shown here gives this thread the
        // Cancel flag that some tests raise. The backup folder lies beside the note trees from the
        // start, so a run that took it for a tree would be noticed.
        SchemaTest::SetUp();
        Settings::Sync::ConflictReplace.Set(false);
        Settings::Trash::Enabled.Set(true);
        ShowStatus(QStringLiteral("Sync"), 10, true);
        SetLangTexts({{1031, QStringLiteral("Synchronizing notes...")}});
        Tree = GetWritableNoteTree(*DB, 1, false, true);
        Graph.AddFolder(BackupFolderName, Graph.AppFolderID());
    }
    void TearDown() override {
        // Clock, status, texts and settings are shared by the whole process. A test that stops at
        // a failed assertion skips its own clean-up, so they are put back here before the next
        // test starts.
        TDateTime::ReleaseClockForTesting();
        HideStatus();
        ClearLangTexts();
        Settings::Sync::ConflictReplace.Reset();
        Settings::Trash::Enabled.Reset();
        SchemaTest::TearDown();
    }

    // What one run came to. Completed false together with an empty Error means that the step was
    // cancelled rather than failed.
    struct TResult {
        bool Completed = false;
        QString Error;
        std::vector<MS365Sync::TSyncItems> Conflicts;
    };
    // The window confirmed with the answers Choose gives the records.
    static Reconcile::TAskConflicts Answering(
        const std::function<void(std::vector<MS365Sync::TSyncItems>&)>& Choose) {
        // Choose is captured by value, as the function returned here is called later, in the
        // middle of the run. Choose works on copies of the records, and only Direction is carried
        // back into the originals, so other changes it makes have no effect. The true at the end
        // stands for a confirmed window.
        return [Choose](std::vector<::TSyncItems>& Records) {
            std::vector<MS365Sync::TSyncItems> list;
            for (const ::TSyncItems& r : Records) {
                MS365Sync::TSyncItems c;
                // Assigns just the base part of the derived record; its own fields keep their
                // default values.
                static_cast<::TSyncItems&>(c) = r;
                list.push_back(c);
            }
            Choose(list);
            // Both lengths are checked, since Choose is free to make its list shorter; records
            // without an answer keep the direction they came with.
            for (size_t i = 0; i < Records.size() && i < list.size(); ++i)
                Records[i].Direction = list[i].Direction;
            return true;
        };
    }
    // One note step; Choose answers the conflicts (unset: none applied).
    TResult Sync(TSyncDirection Direction, bool DeleteItems,
                 const std::function<void(std::vector<MS365Sync::TSyncItems>&)>& Choose = {}) {
        // Without Choose an empty function is passed on rather than one that answers nothing, so
        // the run has no window to ask.
        return SyncAsking(Direction, DeleteItems, Choose ? Answering(Choose) : Reconcile::TAskConflicts());
    }
    // One note step whose conflicts are asked through Ask.
    TResult SyncAsking(TSyncDirection Direction, bool DeleteItems, const Reconcile::TAskConflicts& Ask) {
        // A client renews its token with the refresh token it holds, and the server retires that
        // one. The client of each run therefore starts from the token that is current now, not
        // from the one of the run before.
        TOneDrive drive;
        drive.SetEndpoints(Graph.URL(), Graph.URL());
        drive.ClientID = ClientID;
        drive.SetUseAppFolder(true);
        drive.SetRefreshToken(Graph.CurrentRefreshToken());
        // Must be taken before the step sends its first request; Writes() counts from this point
        // on.
        RunStart = Graph.Requests().size();
        TThreadParamList params(*DB);
        // The profile lives in memory for this run alone and carries the direction and the
        // deletion rule under test.
        TThreadParam& profile = *params.AddNew();
        profile.SetDirection(Direction);
        profile.SetDeleteItems(DeleteItems);
        TNoteList notes(*DB);
        TResult r;
        try {
            // The conflicts are filled through a reference, so those found before a failure can
            // still be read next to the error text.
            r.Completed = SyncNotes(*DB, Device, 1, drive, notes, r.Conflicts, profile, Ask);
        } catch (const std::exception& e) {
            r.Error = QString::fromUtf8(e.what());
        }
        // The next change on either side comes after the pairs' stamps.
        vexatest::WaitForALaterStamp();
        return r;
    }

    // Adds a note to the given list and stores it at once. Parent 0 leaves it at the top level of
    // the tree. The list holds the note, so callers that need it later keep its idItem() and not
    // the pointer.
    TNote* AddNote(TNoteList& Notes, const QString& Title, qint64 Parent = 0) {
        TNote* n = Notes.AddNew();
        n->SetidTree(Tree);
        n->SetTitle(Title);
        if (Parent) n->SetidParent(Parent);
        n->Store(false);
        return n;
    }
    // Adds a page and stores it. Without RTF the page has plain text alone and goes up as a .txt
    // file; with RTF it goes up as .rtf, and Text is then its readable form.
    TNoteTab* AddTab(TNote& Note, const QString& Name, const QString& Text, const QByteArray& RTF = {}) {
        TNoteTab* t = Note.Tabs().AddNew();
        t->SetName(Name);
        t->SetText(Text);
        if (!RTF.isEmpty()) t->FormatedText().Write(RTF.constData(), RTF.size());
        t->Store(false);
        return t;
    }
    // Stores the attachment's row before its data, which a separate call then writes for that row.
    TAttachment* AddAttachment(TNote& Note, const QString& FileName, const QByteArray& Data) {
        TAttachment* a = Note.GetAttachments().AddNew();
        a->SetFileName(FileName);
        a->Store(false);
        a->StoreDataFromStream(TMemoryStream(Data), false);
        return a;
    }
    // The live notes of account 1, loaded anew with tabs and attachments.
    std::unique_ptr<TNoteList> Load() {
        // Reads from the database into a new list, so checks see what was stored and not what an
        // older object still remembers. Notes, tabs and attachments taken from it live as long as
        // the list does; a test that uses them over several lines has to hold the list.
        auto notes = std::make_unique<TNoteList>(*DB);
        notes->LoadAccount(1);
        notes->LoadTabs(true);
        notes->LoadAttachments(true);
        return notes;
    }
    // Gives the first note of that title or null. Tests that rename a note depend on the null to
    // show that the old title is gone.
    static TNote* ByTitle(TNoteList& Notes, const QString& Title) {
        for (qsizetype i = 0; i < Notes.Count(); ++i)
            if (Notes.Get(i)->Title() == Title) return Notes.Get(i);
        return nullptr;
    }
    // Compares the name exactly and gives null when no page has it; the name is the file name on
    // the drive without its extension.
    static TNoteTab* TabNamed(TNote& Note, const QString& Name) {
        for (qsizetype i = 0; i < Note.Tabs().Count(); ++i)
            if (Note.Tabs().Get(i)->Name() == Name) return Note.Tabs().Get(i);
        return nullptr;
    }
    // Reads the trees anew and sorts the names, so lists can be compared whatever order the
    // database gives. Callers take value(0) for the first name, which is an empty string when
    // there is no tree.
    QStringList TreeNames() {
        TNoteTreeInfoList trees(*DB);
        trees.LoadAccount(1);
        QStringList names;
        for (qsizetype i = 0; i < trees.Count(); ++i) names << trees.Get(i)->GetName();
        names.sort();
        return names;
    }
    // The drive below the app folder as "path" -> content ("/" for folders).
    std::map<QString, QByteArray> Remote() const {
        const auto items = Graph.Items();
        // Holds pointers into items, so items must stay alive and unchanged while the paths are
        // built.
        std::map<QString, const MicrosoftGraphServer::Item*> byID;
        for (const auto& i : items) byID[i.ID] = &i;
        std::map<QString, QByteArray> out;
        for (const auto& i : items) {
            QString path = i.Name;
            QString parent = i.ParentID;
            bool inApp = false;
            // Climbs from the item to the app folder and puts each folder's name in front, so a
            // file in a note's folder becomes "Tree/Note/List.txt". An item whose chain ends
            // elsewhere, or breaks at an unknown parent, is left out.
            while (!parent.isEmpty()) {
                if (parent == Graph.AppFolderID()) {
                    inApp = true;
                    break;
                }
                const auto it = byID.find(parent);
                if (it == byID.end()) break;
                path = it->second->Name + u'/' + path;
                parent = it->second->ParentID;
            }
            if (inApp && i.ID != Graph.AppFolderID()) out[path] = i.Folder ? QByteArray("/") : i.Content;
        }
        return out;
    }
    QString RemoteID(const QString& Path) const {
        // Walks down one name at a time from the app folder: "Tree/Note/List.txt" takes three
        // rounds. A part that is not found ends the search with an empty id, which tests read as
        // "not on the drive".
        const QStringList parts = Path.split(u'/');
        QString parent = Graph.AppFolderID();
        for (const QString& part : parts) {
            QString found;
            for (const auto& i : Graph.Items())
                if (i.ParentID == parent && i.Name == part) found = i.ID;
            if (found.isEmpty()) return QString();
            parent = found;
        }
        return parent;
    }
    // The program's clock (the drive stamps every item 2026-01-02 03:04:05 UTC,
    // so pairs made before that day see each item changed on the drive).
    static void Clock(int Day, int Hour = 12) { TDateTime::SetClockForTesting(TDateTime::Encode(2026, 1, Day, Hour, 0)); }
    // Another device at work on the drive, through a client of its own.
    void Other(const std::function<void(TOneDrive&)>& Work) {
        // Uses the current refresh token too. Its renewal retires that token, which does no harm
        // to later runs, as they ask the server for the current one again. Its requests are
        // recorded in the same list as those of the runs.
        TOneDrive other;
        other.SetEndpoints(Graph.URL(), Graph.URL());
        other.ClientID = ClientID;
        other.SetUseAppFolder(true);
        other.SetRefreshToken(Graph.CurrentRefreshToken());
        Work(other);
    }
    void RemoteReplace(const QString& ID, const QByteArray& Content) {
        Other([&](TOneDrive& Drive) {
            // The lookup by id works on the client's own list, so the drive has to be loaded
            // first.
            Drive.Load();
            TODFileInfo* info = Drive.FindByID(ID);
            // The assertion leaves just this inner function; the test itself goes on and fails at
            // the end.
            ASSERT_NE(info, nullptr) << ID.toStdString();
            // A copy, because QBuffer takes a pointer to an array it may change and Content is
            // const.
            QByteArray data = Content;
            QBuffer stream(&data);
            stream.open(QIODevice::ReadOnly);
            Drive.Update(stream, *info, TDateTime(), TDateTime());
        });
    }
    void RemoteDelete(const QString& ID) {
        // Deletes by id without listing first, so the client needs to know nothing about the item.
        Other([&](TOneDrive& Drive) { Drive.Delete(ID, QString()); });
    }
    // Requests of the last run that changed the drive.
    int Writes() const {
        // Counts what is neither a GET nor a token request, the latter being a POST that belongs
        // to any run. Refused requests count as well, and so do those that Other() sent after the
        // run started, so it has to be called before the test touches the drive again.
        int n = 0;
        const auto all = Graph.Requests();
        for (size_t i = RunStart; i < all.size(); ++i)
            if (all[i].Method != "GET" && !all[i].Path().endsWith("/token")) ++n;
        return n;
    }
    qint64 Rows(qint32 Kind) {
        // Counts the stored pairs of one kind, trees, note folders or files, for the current
        // Device. Raising Device makes the count start from zero again without deleting anything.
        return DB->ReadFieldAsInt64(
            QStringLiteral("select count(*) from SyncInfo where SyncType=27 and idDevice=%1 and idDatabase=%2")
                .arg(Device)
                .arg(Kind));
    }

    MicrosoftGraphServer Graph;
    QString ClientID = QStringLiteral("graph-client");
    // A tree of account 1 that notes can be written to; AddNote puts its notes there.
    qint32 Tree = 0;
    // The device under which pairs are stored. Tests raise it to begin a round in which nothing is
    // paired yet.
    qint32 Device = 812;
    size_t RunStart = 0;
};

TEST_F(OneDriveNotesTest, theProgramsTreesNotesTabsAndAttachmentsGoUpAndStayPutOnTheNextRun) {
    {
        TNoteList notes(*DB);
        // The colon and the slash are not usable in a file name, so the folder on the drive is
        // expected as "Plan_ 2025_26".
        TNote* plan = AddNote(notes, QStringLiteral("Plan: 2025/26"));
        AddTab(*plan, QStringLiteral("Rich"), QStringLiteral("Hello bold world"), SampleRTF);
        AddTab(*plan, QStringLiteral("Plain"), QStringLiteral("Grüße\nzwei"));
        // A page of blanks alone gets no file and no pair.
        AddTab(*plan, QStringLiteral("Blank"), QStringLiteral("   "));
        AddAttachment(*plan, QStringLiteral("photo.jpg"), QByteArray("JPEGDATA"));
        TNote* step = AddNote(notes, QStringLiteral("Step"), plan->idItem());
        AddTab(*step, QStringLiteral("Todo"), QStringLiteral("one"));
    }
    // The tree's folder has the safe form of the tree's name, so paths on the drive are built with
    // it and not with the name itself.
    const QString tree = SafeFileName(TreeNames().value(0));
    const TResult r = Sync(sd2Way, true);
    ASSERT_TRUE(r.Error.isEmpty()) << r.Error.toStdString();
    ASSERT_TRUE(r.Completed);
    const auto remote = Remote();
    const QString plan = tree + QStringLiteral("/Plan_ 2025_26");
    EXPECT_EQ(remote.at(tree), "/");
    EXPECT_EQ(remote.at(plan), "/");
    EXPECT_EQ(remote.at(plan + "/Step"), "/");
    EXPECT_TRUE(remote.at(plan + "/Rich.rtf").startsWith("{\\rtf1"));
    EXPECT_TRUE(remote.at(plan + "/Rich.rtf").contains("bold"));
    EXPECT_EQ(remote.at(plan + "/Plain.txt"), QStringLiteral("Grüße\nzwei").toUtf8());
    EXPECT_EQ(remote.count(plan + "/Blank.txt"), 0u);
    EXPECT_EQ(remote.at(plan + "/photo.jpg"), "JPEGDATA");
    EXPECT_EQ(remote.at(plan + "/Step/Todo.txt"), "one");
    EXPECT_EQ(remote.at(BackupFolderName), "/");
    // The backup folder stands among the trees' folders on the drive, yet no second tree may have
    // come from it.
    EXPECT_EQ(TreeNames().size(), 1);
    EXPECT_EQ(Rows(dbNoteTrees), 1);
    EXPECT_EQ(Rows(dbNoteFolders), 2);
    EXPECT_EQ(Rows(dbNoteFiles), 4);

    const TResult again = Sync(sd2Way, true);
    ASSERT_TRUE(again.Error.isEmpty()) << again.Error.toStdString();
    // Had the first run stored a wrong stamp or lost a pair, the second would send something
    // again.
    EXPECT_EQ(Writes(), 0);
    EXPECT_EQ(Remote(), remote);
    EXPECT_EQ(Load()->Count(), 2);
}

TEST_F(OneDriveNotesTest, aTreeStepEndedAtEitherStorePointPairsEachTreeOnceNextRun) {
    for (const int point : {1, 2}) {
        SCOPED_TRACE(point);
        // With a new device no pair exists, so the trees and folders of the round before must find
        // each other by name once more.
        ++Device;
        const QString name = QStringLiteral("Drive tree %1").arg(point);
        Graph.AddFolder(name, Graph.AppFolderID());
        // The hook throws when the step reaches the wanted point, as if the run had ended there.
        // It holds for the whole process and has to be cleared before the runs that are meant to
        // succeed.
        Reconcile::SetStorePointHookForTesting([point](int Point) {
            if (Point == point) throw EVexaError(QStringLiteral("ended here"));
        });
        const TResult broken = Sync(sd2Way, true);
        Reconcile::SetStorePointHookForTesting({});
        EXPECT_FALSE(broken.Error.isEmpty());
        // The failure must roll back or close what the step had open, or later work on this
        // connection would run inside the old transaction.
        EXPECT_FALSE(DB->InTransaction(1));
        // The first run may still have work to do, such as making the pairs that the broken run
        // did not keep. The second has to find both sides settled.
        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE(run);
            const TResult r = Sync(sd2Way, true);
            ASSERT_TRUE(r.Error.isEmpty()) << r.Error.toStdString();
            const QStringList names = TreeNames();
            EXPECT_EQ(names.count(name), 1);
            EXPECT_EQ(names.count(SafeFileName(TreeNames().value(0))), 1);
            qsizetype folders = 0;
            // Paths without a slash lie directly in the app folder. Without the backup folder
            // these are the trees, so a count equal to the program's trees means that none was
            // doubled.
            for (const auto& [path, content] : Remote())
                if (!path.contains(u'/') && content == "/" && path != BackupFolderName) ++folders;
            EXPECT_EQ(folders, names.size());
            EXPECT_EQ(Rows(dbNoteTrees), names.size());
            if (run == 1) { EXPECT_EQ(Writes(), 0); }
        }
    }
}

TEST_F(OneDriveNotesTest, aTreeRenamedWhileTheStepTakesTheDrivesNameKeepsTheRenameAndSendsItNextRun) {
    // The pair is made on 1 January, before the drive's fixed stamp of 2 January, so the next run
    // sees the folder as changed on the drive.
    Clock(1, 10);
    const QString first = SafeFileName(TreeNames().value(0));
    ASSERT_TRUE(Sync(sd2Way, true).Error.isEmpty());
    ASSERT_EQ(Rows(dbNoteTrees), 1);
    Other([&](TOneDrive& Drive) {
        Drive.Load();
        TODFileInfo* folder = Drive.FindByID(RemoteID(first));
        ASSERT_NE(folder, nullptr);
        Drive.Rename(*folder, QStringLiteral("Renamed"));
    });
    {
        TNoteTreeInfoList trees(*DB);
        trees.LoadAccount(1);
        // The second tree has no folder yet, which forces the next run to send a request that
        // changes the drive. The hook below waits for that request.
        TTreeInfo* second = trees.AddNew();
        second->SetidAccount(1);
        second->SetName(QStringLiteral("Second"));
        trees.Store(false);
    }
    Clock(1, 11);
    // The new tree's folder goes up after the drive's name was taken: the
    // user renames the first tree in a window then.
    std::atomic<bool> edited{false};
    const QString file = DB->DatabaseName();
    const qint32 tree = Tree;
    Graph.SetRequestHook([&](const vexatest::HttpRequest& R) {
        // The exchange stands last, so it is reached only by a request that passed the other
        // tests, and the edit happens once. Reads and token requests come earlier in the run and
        // must not set it off.
        if (R.Method == "GET" || R.Path().endsWith("/token") || edited.exchange(true)) return;
        // A connection of its own, as another window of the program would have; the run's
        // connection is busy with the step.
        TDB other;
        other.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
        other.Open(file);
        TNoteTreeInfoList trees(other);
        trees.LoadAccount(1);
        auto* t = static_cast<TTreeInfo*>(trees.FindItem(tree));
        if (!t) return;
        t->SetName(QStringLiteral("Mine"));
        t->Store(false);
    });
    const TResult r = Sync(sd2Way, true);
    Graph.SetRequestHook({});
    ASSERT_TRUE(r.Error.isEmpty()) << r.Error.toStdString();
    ASSERT_TRUE(edited);
    // "Renamed" had been taken from the drive when the user typed "Mine". The later local name
    // must survive the end of the step.
    EXPECT_EQ(TreeNames(), (QStringList{QStringLiteral("Mine"), QStringLiteral("Second")}));

    Clock(1, 12);
    // Now the program's name is the newer one, so the folder is renamed on the drive and no second
    // folder is made for the tree.
    ASSERT_TRUE(Sync(sd2Way, true).Error.isEmpty());
    const auto remote = Remote();
    EXPECT_EQ(remote.count(QStringLiteral("Renamed")), 0u);
    EXPECT_EQ(remote.count(QStringLiteral("Mine")), 1u);
    EXPECT_EQ(remote.count(QStringLiteral("Second")), 1u);
    EXPECT_EQ(TreeNames(), (QStringList{QStringLiteral("Mine"), QStringLiteral("Second")}));
    EXPECT_EQ(Rows(dbNoteTrees), 2);
}

TEST_F(OneDriveNotesTest, aNoteStepEndedAtEitherStorePointOfItsFoldersPairsEachNoteOnceNextRun) {
    for (const int point : {1, 2}) {
        SCOPED_TRACE(point);
        const QString tree = Graph.AddFolder(QStringLiteral("Tree %1").arg(point), Graph.AppFolderID());
        // The question mark is allowed on this drive but not in the names the program makes. If
        // the pair were lost, the note would be sent up again as "Parent_", a second folder.
        const QString parent = Graph.AddFolder(QStringLiteral("Parent?"), tree);
        Graph.AddFolder(QStringLiteral("Child"), parent);
        {
            TNoteList notes(*DB);
            AddNote(notes, QStringLiteral("Local %1").arg(point));
        }
        // The trees' step stops at its points first, the notes' folders next.
        int reached = 0;
        // The trees' step passes the same point before the notes' folders do, so the first time is
        // let through and the second one throws.
        Reconcile::SetStorePointHookForTesting([&reached, point](int Point) {
            if (Point == point && ++reached == 2) throw EVexaError(QStringLiteral("ended here"));
        });
        const TResult broken = Sync(sd2Way, true);
        Reconcile::SetStorePointHookForTesting({});
        // Proves that the run really got as far as the notes' folders; ended earlier, it would
        // test the trees' step again.
        EXPECT_EQ(reached, 2);
        EXPECT_FALSE(broken.Error.isEmpty());
        EXPECT_FALSE(DB->InTransaction(1));
        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE(run);
            const TResult r = Sync(sd2Way, true);
            ASSERT_TRUE(r.Error.isEmpty()) << r.Error.toStdString();
            auto notes = Load();
            int parents = 0, children = 0, locals = 0;
            for (qsizetype i = 0; i < notes->Count(); ++i) {
                const QString title = notes->Get(i)->Title();
                parents += title == u"Parent?";
                children += title == u"Child";
                locals += title == QStringLiteral("Local %1").arg(point);
            }
            // The folders of round one stay in place, so round two finds two parents and two
            // children. The local note carries the round's number and must be there once in both.
            EXPECT_EQ(parents, point);
            EXPECT_EQ(children, point);
            EXPECT_EQ(locals, 1);
            int folders = 0;
            // Folders with a slash in their path are those of notes; a tree's folder has none.
            for (const auto& [path, content] : Remote()) folders += content == "/" && path.contains(u'/');
            EXPECT_EQ(folders, notes->Count());
            EXPECT_EQ(Rows(dbNoteFolders), notes->Count());
            if (run == 1) { EXPECT_EQ(Writes(), 0); }
        }
    }
}

TEST_F(OneDriveNotesTest, aFileStepThatFailsKeepsThePairsOfTheNotesItsFolderStepMade) {
    const QString tree = Graph.AddFolder(SafeFileName(TreeNames().value(0)), Graph.AppFolderID());
    const QString plan = Graph.AddFolder(QStringLiteral("Plan?"), tree);
    const QString page = Graph.AddFile(QStringLiteral("Page.txt"), plan, "text");
    // The page's download fails once, after the notes' folders were stored.
    const QByteArray content = "/v1.0/drives/" + page.section(u'!', 0, 0).toLower().toUtf8() + "/items/" +
                               QUrl::toPercentEncoding(page) + "/content";
    // The fault is bound to the exact address of this page's content, with the drive part in lower
    // case and the id percent-encoded. The listing and the folder step before it are not touched.
    Graph.FailNextOf("GET", content, MicrosoftGraphServer::Fault::ServerError, 1);
    EXPECT_FALSE(Sync(sd2Way, true).Error.isEmpty());
    // The files' step failed, but the pair of the note's folder was stored with the note itself.
    // Without it the next run would have to match the two by name alone.
    EXPECT_EQ(Rows(dbNoteFolders), 1);

    const TResult r = Sync(sd2Way, true);
    ASSERT_TRUE(r.Error.isEmpty()) << r.Error.toStdString();
    auto notes = Load();
    ASSERT_EQ(notes->Count(), 1);
    EXPECT_EQ(notes->Get(0)->Title(), QStringLiteral("Plan?"));
    EXPECT_EQ(notes->Get(0)->Tabs().Count(), 1);
    EXPECT_EQ(RemoteID(tree + QStringLiteral("/Plan_")), QString());
    EXPECT_EQ(Rows(dbNoteFolders), 1);
}

// A run ended just after the files' step committed its tabs and
// attachments: their pairs went with them, so the next run neither fetches
// nor uploads any of them again.
TEST_F(OneDriveNotesTest, aFileStepEndedAfterItsStoreFindsEachTabAndFileOnceNextRun) {
    {
        TNoteList notes(*DB);
        TNote* home = AddNote(notes, QStringLiteral("Home"));
        // Two files exist in the program and two on the drive, so the step has work in both
        // directions when it is ended.
        AddTab(*home, QStringLiteral("Chores"), QStringLiteral("dishes"));
        AddAttachment(*home, QStringLiteral("plan.pdf"), "%PDF");
    }
    const QString tree = Graph.AddFolder(SafeFileName(TreeNames().value(0)), Graph.AppFolderID());
    const QString travel = Graph.AddFolder(QStringLiteral("Travel"), tree);
    Graph.AddFile(QStringLiteral("Packing.txt"), travel, "socks");
    Graph.AddFile(QStringLiteral("ticket.bin"), travel, "T");
    // The trees' and the notes' folders' steps end their stores first.
    int reached = 0;
    Reconcile::SetStorePointHookForTesting([&reached](int Point) {
        // Three steps reach point 1 in turn: trees, note folders, files. The third time is the
        // files' step.
        if (Point == 1 && ++reached == 3) throw EVexaError(QStringLiteral("ended here"));
    });
    const TResult broken = Sync(sd2Way, true);
    Reconcile::SetStorePointHookForTesting({});
    ASSERT_EQ(reached, 3);
    EXPECT_FALSE(broken.Error.isEmpty());
    EXPECT_FALSE(DB->InTransaction(1));
    // All four pairs are already there although the run ended with an error, because they were
    // stored together with the tabs and attachments.
    EXPECT_EQ(Rows(dbNoteFiles), 4);
    const QString home = SafeFileName(TreeNames().value(0)) + QStringLiteral("/Home");
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        const TResult r = Sync(sd2Way, true);
        ASSERT_TRUE(r.Error.isEmpty()) << r.Error.toStdString();
        auto notes = Load();
        ASSERT_EQ(notes->Count(), 2);
        TNote* t = ByTitle(*notes, QStringLiteral("Travel"));
        TNote* h = ByTitle(*notes, QStringLiteral("Home"));
        ASSERT_NE(t, nullptr);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(t->Tabs().Count(), 1);
        EXPECT_EQ(t->GetAttachments().Count(), 1);
        EXPECT_EQ(h->Tabs().Count(), 1);
        EXPECT_EQ(h->GetAttachments().Count(), 1);
        const auto remote = Remote();
        int files = 0;
        // Counts the entries that are not folders; a fifth would be a copy made by a run that no
        // longer knew its pair.
        for (const auto& [path, content] : remote) files += content != "/";
        EXPECT_EQ(files, 4);
        EXPECT_EQ(remote.count(home + QStringLiteral("/Chores.txt")), 1u);
        EXPECT_EQ(remote.count(home + QStringLiteral("/plan.pdf")), 1u);
        EXPECT_EQ(Rows(dbNoteFiles), 4);
        if (run == 1) { EXPECT_EQ(Writes(), 0); }
    }
}

TEST_F(OneDriveNotesTest, itemsOnBothSidesWithoutPairsArePairedByNameWithoutCopies) {
    {
        TNoteList notes(*DB);
        // The safe form of this title is "Plan_", the name of the folder added on the drive below.
        // The pairing has to compare safe names to find it.
        TNote* plan = AddNote(notes, QStringLiteral("Plan?"));
        AddTab(*plan, QStringLiteral("Text"), QStringLiteral("same"));
        AddAttachment(*plan, QStringLiteral("a.bin"), "A");
    }
    const QString tree = Graph.AddFolder(SafeFileName(TreeNames().value(0)), Graph.AppFolderID());
    const QString plan = Graph.AddFolder(QStringLiteral("Plan_"), tree);
    Graph.AddFile(QStringLiteral("Text.txt"), plan, "same");
    Graph.AddFile(QStringLiteral("a.bin"), plan, "A");
    const auto before = Remote();

    const TResult r = Sync(sd2Way, true);
    ASSERT_TRUE(r.Error.isEmpty()) << r.Error.toStdString();
    // Equal names and equal content need nothing but new pair rows, so not one request may change
    // the drive.
    EXPECT_EQ(Writes(), 0);
    EXPECT_EQ(Remote(), before);
    auto notes = Load();
    ASSERT_EQ(notes->Count(), 1);
    EXPECT_EQ(notes->Get(0)->Tabs().Count(), 1);
    EXPECT_EQ(notes->Get(0)->GetAttachments().Count(), 1);
    EXPECT_EQ(TreeNames().size(), 1);
    EXPECT_EQ(Rows(dbNoteTrees), 1);
    EXPECT_EQ(Rows(dbNoteFolders), 1);
    EXPECT_EQ(Rows(dbNoteFiles), 2);
}

TEST_F(OneDriveNotesTest, foldersAndFilesOfTheDriveBecomeTreesNotesTabsAndAttachments) {
    const QString ideas = Graph.AddFolder(QStringLiteral("Ideas"), Graph.AppFolderID());
    const QString garden = Graph.AddFolder(QStringLiteral("Garden"), ideas);
    const QString beds = Graph.AddFolder(QStringLiteral("Beds"), garden);
    Graph.AddFile(QStringLiteral("Plan.txt"), garden, QStringLiteral("Säen im März").toUtf8());
    Graph.AddFile(QStringLiteral("Rich.rtf"), garden, SampleRTF);
    Graph.AddFile(QStringLiteral("photo.jpg"), garden, "JPEG");
    // A name that would climb out of the attachment folder if it were used as a path. Below it has
    // to arrive as ".._.._x".
    Graph.AddFile(QStringLiteral("../../x"), garden, "escape");
    Graph.AddFile(QStringLiteral("Size.txt"), beds, "2x3");
    Graph.AddFile(QStringLiteral("loose.txt"), Graph.AppFolderID(), "not in a note");

    // This direction lets the drive change the program and not the other way round, so the
    // program's own tree must not appear on the drive either.
    const TResult r = Sync(sdToVexa, false);
    ASSERT_TRUE(r.Error.isEmpty()) << r.Error.toStdString();
    EXPECT_TRUE(TreeNames().contains(QStringLiteral("Ideas")));
    // The backup folder is a plain folder beside "Ideas" and is told apart by its name.
    EXPECT_FALSE(TreeNames().contains(BackupFolderName));
    auto notes = Load();
    TNote* g = ByTitle(*notes, QStringLiteral("Garden"));
    TNote* b = ByTitle(*notes, QStringLiteral("Beds"));
    ASSERT_NE(g, nullptr);
    ASSERT_NE(b, nullptr);
    // The nesting of the folders has to become the nesting of the notes, with both in the tree
    // made from the outermost folder.
    EXPECT_EQ(b->idParent(), g->idItem());
    EXPECT_EQ(b->idTree(), g->idTree());
    TNoteTab* plan = TabNamed(*g, QStringLiteral("Plan"));
    ASSERT_NE(plan, nullptr);
    EXPECT_EQ(plan->Text(), QStringLiteral("Säen im März"));
    TNoteTab* rich = TabNamed(*g, QStringLiteral("Rich"));
    ASSERT_NE(rich, nullptr);
    // The document's bytes are kept as they came, not written anew from a parsed form.
    EXPECT_EQ(rich->FormatedText().Data(), SampleRTF);
    ASSERT_NE(TabNamed(*b, QStringLiteral("Size")), nullptr);
    std::map<QString, QByteArray> files;
    TAttachmentList& list = g->GetAttachments();
    // Collects the files by name so that one comparison covers names, contents and number.
    for (qsizetype i = 0; i < list.Count(); ++i) files[list.Get(i)->FileName()] = list.Get(i)->GetDataStream().Data();
    const std::map<QString, QByteArray> expected = {{"photo.jpg", "JPEG"}, {".._.._x", "escape"}};
    EXPECT_EQ(files, expected);
    // Nothing went the other way.
    EXPECT_EQ(Writes(), 0);
}

TEST_F(OneDriveNotesTest, removalsFollowTheDirectionAndDeleteItems) {
    struct Case {
        TSyncDirection Direction;
        bool DeleteItems;
        bool NoteTrashed;     // the note whose folder went on the drive
        bool FolderAgain;     // that folder made again from the note
        bool RemoteRemoved;   // the folder of the note deleted in the program
    };
    // Both ways, a removal is passed on when DeleteItems is set and ignored otherwise. From the
    // program to the drive, the missing folder is made again in either case, as the drive has to
    // follow the program. To the program, the drive stays as it is, so the folder of the deleted
    // note remains.
    const std::vector<Case> cases = {
        {sd2Way, true, true, false, true},      {sd2Way, false, false, false, false},
        {sdFromVexa, true, false, true, true},  {sdFromVexa, false, false, true, false},
        {sdToVexa, true, true, false, false},   {sdToVexa, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.Direction) << " " << c.DeleteItems);
        qint64 keep = 0, drop = 0;
        {
            TNoteList notes(*DB);
            // "Keep" loses its folder on the drive and "Drop" is deleted in the program, so one
            // run meets a removal from each side. The case is part of the title, so the rows
            // cannot be confused.
            keep = AddNote(notes, QStringLiteral("Keep %1%2").arg(int(c.Direction)).arg(c.DeleteItems))->idItem();
            drop = AddNote(notes, QStringLiteral("Drop %1%2").arg(int(c.Direction)).arg(c.DeleteItems))->idItem();
        }
        // The pairs must exist first. Without them a missing item could not be told from one that
        // was new on the other side.
        ASSERT_TRUE(Sync(sd2Way, true).Error.isEmpty());
        const QString tree = SafeFileName(TreeNames().value(0));
        const QString keepPath = tree + u'/' + QStringLiteral("Keep %1%2").arg(int(c.Direction)).arg(c.DeleteItems);
        const QString dropPath = tree + u'/' + QStringLiteral("Drop %1%2").arg(int(c.Direction)).arg(c.DeleteItems);
        ASSERT_FALSE(RemoteID(keepPath).isEmpty());
        RemoteDelete(RemoteID(keepPath));
        {
            TNoteList notes(*DB);
            notes.LoadAccount(1);
            notes.DeleteItem(drop, true, false);
        }
        const TResult r = Sync(c.Direction, c.DeleteItems);
        ASSERT_TRUE(r.Error.isEmpty()) << r.Error.toStdString();
        const auto live = Load();
        // FindItem looks among the live notes, so a note moved to the trash counts as gone.
        EXPECT_EQ(live->FindItem(keep) == nullptr, c.NoteTrashed);
        EXPECT_EQ(!RemoteID(keepPath).isEmpty(), c.FolderAgain);
        EXPECT_EQ(RemoteID(dropPath).isEmpty(), c.RemoteRemoved);
        // The backup's folder is never a tree, so never removed either.
        EXPECT_FALSE(RemoteID(BackupFolderName).isEmpty());
        EXPECT_FALSE(TreeNames().contains(BackupFolderName));
        // Clean slate for the next case.
        DB->ExecWriteSQL(1, QStringLiteral("delete from SyncInfoView where idDevice=:P0"), Device, false);
        // The pairs are deleted before the items. The backup folder is spared, since the next case
        // checks it again.
        for (const auto& i : Graph.Items())
            if (i.ParentID == Graph.AppFolderID() && i.Name != BackupFolderName) RemoteDelete(i.ID);
        // Takes the first note again and again until the list is empty, so it does not matter how
        // the list moves up after a removal.
        TNoteList all(*DB);
        all.LoadAccount(1);
        while (all.Count()) all.DeleteItem(all.Get(0)->idItem(), false, false);
    }
}

TEST_F(OneDriveNotesTest, removedTabsAndFilesFollowTheDirectionAndDeleteItems) {
    struct Case {
        TSyncDirection Direction;
        bool DeleteItems;
        bool TabFileGone;   // the file of the tab deleted in the program
        bool TabBack;       // that tab made again from its file
        bool AttachmentGone; // the attachment whose file went on the drive
        bool FileBack;      // that file sent again
    };
    // The tab is deleted in the program and the attachment's file on the drive. A one-way run
    // restores what the leading side still has whatever DeleteItems says, and DeleteItems decides
    // only whether the other side's leftovers go. Without it a two-way run leaves both sides as
    // they are.
    const std::vector<Case> cases = {
        {sd2Way, true, true, false, true, false},      {sd2Way, false, false, false, false, false},
        {sdFromVexa, true, true, false, false, true},  {sdFromVexa, false, false, false, false, true},
        {sdToVexa, true, false, true, true, false},    {sdToVexa, false, false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.Direction) << " " << c.DeleteItems);
        qint64 note = 0, tab = 0;
        {
            TNoteList notes(*DB);
            TNote* n = AddNote(notes, QStringLiteral("Box"));
            note = n->idItem();
            // The ids are kept because the list, and with it the objects, ends with this block.
            tab = AddTab(*n, QStringLiteral("Gone"), QStringLiteral("bye"))->idItem();
            AddTab(*n, QStringLiteral("Stay"), QStringLiteral("hi"));
            AddAttachment(*n, QStringLiteral("scan.pdf"), "PDF");
        }
        ASSERT_TRUE(Sync(sd2Way, true).Error.isEmpty());
        const QString box = SafeFileName(TreeNames().value(0)) + QStringLiteral("/Box/");
        ASSERT_FALSE(RemoteID(box + "scan.pdf").isEmpty());
        RemoteDelete(RemoteID(box + "scan.pdf"));
        {
            auto notes = Load();
            TNoteTab* t = notes->FindTab(tab);
            ASSERT_NE(t, nullptr);
            // The tab is removed through the list it belongs to, which is reached from the tab
            // itself.
            t->GetList().DeleteItem(t, true, false);
        }
        const TResult r = Sync(c.Direction, c.DeleteItems);
        ASSERT_TRUE(r.Error.isEmpty()) << r.Error.toStdString();
        EXPECT_EQ(RemoteID(box + "Gone.txt").isEmpty(), c.TabFileGone);
        auto notes = Load();
        TNote* n = static_cast<TNote*>(notes->FindItem(note));
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(TabNamed(*n, QStringLiteral("Gone")) != nullptr, c.TabBack);
        // The untouched tab guards against a run that deletes or replaces all tabs of the note.
        EXPECT_NE(TabNamed(*n, QStringLiteral("Stay")), nullptr);
        // A negative index means that no attachment has that file name.
        EXPECT_EQ(n->GetAttachments().IndexOfItem(QStringLiteral("scan.pdf")) < 0, c.AttachmentGone);
        EXPECT_EQ(!RemoteID(box + "scan.pdf").isEmpty(), c.FileBack);
        // Clean slate for the next case.
        DB->ExecWriteSQL(1, QStringLiteral("delete from SyncInfoView where idDevice=:P0"), Device, false);
        for (const auto& i : Graph.Items())
            if (i.ParentID == Graph.AppFolderID() && i.Name != BackupFolderName) RemoteDelete(i.ID);
        TNoteList all(*DB);
        all.LoadAccount(1);
        while (all.Count()) all.DeleteItem(all.Get(0)->idItem(), false, false);
    }
}

TEST_F(OneDriveNotesTest, aFileMovedToAnotherNotesFolderMovesItsTabOrAttachmentThere) {
    qint64 tab = 0, attachment = 0, target = 0;
    {
        TNoteList notes(*DB);
        TNote* from = AddNote(notes, QStringLiteral("From"));
        target = AddNote(notes, QStringLiteral("To"))->idItem();
        // The ids let the test tell a move from a deletion with a new copy: the same tab and the
        // same attachment must turn up in the other note.
        tab = AddTab(*from, QStringLiteral("List"), QStringLiteral("tent"))->idItem();
        attachment = AddAttachment(*from, QStringLiteral("scan.pdf"), "PDF")->idAttachment;
    }
    ASSERT_TRUE(Sync(sd2Way, true).Error.isEmpty());
    const QString tree = SafeFileName(TreeNames().value(0)) + u'/';
    const QString to = RemoteID(tree + QStringLiteral("To"));
    Other([&](TOneDrive& Drive) {
        Drive.Load();
        for (const char* name : {"From/List.txt", "From/scan.pdf"}) {
            // The file keeps its id when it is moved, so its pair still names the right tab or
            // attachment and only the folder above it differs.
            TODFileInfo* info = Drive.FindByID(RemoteID(tree + QString::fromLatin1(name)));
            ASSERT_NE(info, nullptr) << name;
            Drive.Move(*info, to, QString());
        }
    });
    const TResult r = Sync(sd2Way, true);
    ASSERT_TRUE(r.Error.isEmpty()) << r.Error.toStdString();
    auto notes = Load();
    TNoteTab* moved = notes->FindTab(tab);
    ASSERT_NE(moved, nullptr);
    // FindTab searches all notes, so the tab is found wherever it went, and its note shows where
    // that was.
    EXPECT_EQ(moved->Note()->idItem(), target);
    EXPECT_EQ(moved->Text(), QStringLiteral("tent"));
    TNote* t = static_cast<TNote*>(notes->FindItem(target));
    ASSERT_NE(t, nullptr);
    TAttachment* a = t->GetAttachments().FindItem(attachment);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetDataStream().Data(), "PDF");
    // The note it came from must have let go of both, or the next run would send the files up
    // again for it.
    EXPECT_EQ(ByTitle(*notes, QStringLiteral("From"))->Tabs().Count(), 0);
    EXPECT_EQ(ByTitle(*notes, QStringLiteral("From"))->GetAttachments().Count(), 0);
    // Settled: the next run changes nothing.
    ASSERT_TRUE(Sync(sd2Way, true).Error.isEmpty());
    EXPECT_EQ(Writes(), 0);
}

TEST_F(OneDriveNotesTest, renamesTravelBothWaysForTreesAndNotes) {
    qint64 note = 0;
    {
        TNoteList notes(*DB);
        note = AddNote(notes, QStringLiteral("Draft"))->idItem();
    }
    ASSERT_TRUE(Sync(sd2Way, true).Error.isEmpty());
    const QString tree = SafeFileName(TreeNames().value(0));
    const QString draft = RemoteID(tree + QStringLiteral("/Draft"));
    ASSERT_FALSE(draft.isEmpty());
    // The note's folder renamed on another device; the tree renamed here.
    Other([&](TOneDrive& Drive) {
        Drive.Load();
        TODFileInfo* info = Drive.FindByID(draft);
        ASSERT_NE(info, nullptr);
        Drive.Rename(*info, QStringLiteral("Final"));
    });
    // The loopback drive stamps changes with a fixed day, while this test's pairs carry the real
    // time. A stamp one minute ahead makes the rename count as later than the pair.
    Graph.SetItemModified(draft, QDateTime::currentDateTimeUtc().addSecs(60).toString(Qt::ISODate));
    {
        TNoteTreeInfoList trees(*DB);
        trees.LoadAccount(1);
        ASSERT_EQ(trees.Count(), 1);
        // The colon is kept in the program and becomes an underscore on the drive, "Books_ 2026".
        trees.Get(0)->SetName(QStringLiteral("Books: 2026"));
        trees.Store(false);
    }
    const TResult r = Sync(sd2Way, true);
    ASSERT_TRUE(r.Error.isEmpty()) << r.Error.toStdString();
    EXPECT_EQ(static_cast<TNote*>(Load()->FindItem(note))->Title(), QStringLiteral("Final"));
    // One path proves both directions: the tree's new name went up and the note's folder kept the
    // name it was given there.
    EXPECT_FALSE(RemoteID(QStringLiteral("Books_ 2026/Final")).isEmpty());
    // The safe name pairs through the row: the tree keeps its own name.
    ASSERT_TRUE(Sync(sd2Way, true).Error.isEmpty());
    // The folder's safe name differs from the tree's name for good. Were the two compared
    // directly, each run would take it for a rename on the drive and spoil the name here.
    EXPECT_EQ(TreeNames(), QStringList{QStringLiteral("Books: 2026")});
    EXPECT_EQ(Writes(), 0);
}

TEST_F(OneDriveNotesTest, editsTravelAndEditsOnBothSidesAreConflicts) {
    // Paired on 1 January, so the drive's fixed stamp of 2 January makes the replaced files count
    // as changed.
    Clock(1);
    qint64 tabID = 0;
    {
        TNoteList notes(*DB);
        TNote* n = AddNote(notes, QStringLiteral("Trip"));
        tabID = AddTab(*n, QStringLiteral("List"), QStringLiteral("tent"))->idItem();
        AddTab(*n, QStringLiteral("Other"), QStringLiteral("map"));
    }
    ASSERT_TRUE(Sync(sd2Way, true).Error.isEmpty());
    const QString tree = SafeFileName(TreeNames().value(0));
    const QString list = RemoteID(tree + QStringLiteral("/Trip/List.txt"));
    const QString other = RemoteID(tree + QStringLiteral("/Trip/Other.txt"));
    ASSERT_FALSE(list.isEmpty());

    // Only the drive changed "Other": it comes in; both changed "List": a conflict.
    RemoteReplace(other, "map and compass");
    RemoteReplace(list, "tent, stove");
    // The local edit on 3 January is later than the pair too, which leaves "List" changed on both
    // sides.
    Clock(3);
    {
        auto notes = Load();
        TNoteTab* t = notes->FindTab(tabID);
        ASSERT_NE(t, nullptr);
        t->SetText(QStringLiteral("tent, mat"));
        t->Store(false);
    }
    TResult r = Sync(sd2Way, true, [](std::vector<MS365Sync::TSyncItems>& Conflicts) {
        // Direction 1 takes the drive's version into the program. In this step 0 sends the
        // program's version up, and 2 leaves both as they are.
        for (MS365Sync::TSyncItems& c : Conflicts) c.Direction = 1;
    });
    ASSERT_TRUE(r.Error.isEmpty()) << r.Error.toStdString();
    // "Other" was changed on the drive alone and must come in without being asked about.
    ASSERT_EQ(r.Conflicts.size(), 1u);
    EXPECT_EQ(r.Conflicts[0].Title2, QStringLiteral("List.txt"));
    auto notes = Load();
    EXPECT_EQ(notes->FindTab(tabID)->Text(), QStringLiteral("tent, stove"));
    TNote* trip = ByTitle(*notes, QStringLiteral("Trip"));
    ASSERT_NE(trip, nullptr);
    EXPECT_EQ(TabNamed(*trip, QStringLiteral("Other"))->Text(), QStringLiteral("map and compass"));

    // With ConflictReplace the later side wins without asking.
    Settings::Sync::ConflictReplace.Set(true);
    // The drive stamps this with 2 January again. The pair from 3 January is moved back to the 1st
    // below, so the change still counts.
    RemoteReplace(list, "older remote");
    // The pairs were made two days ago: the drive's edit since counts, and
    // the program's edit is later still.
    DB->ExecWriteSQL(1, QStringLiteral("update SyncInfoView set LastChanged=LastChanged-2 where idDevice=:P0"),
                     Device, false);
    // The program's edit of 4 January is later than the drive's of the 2nd, so the program's text
    // wins.
    Clock(4);
    {
        auto again = Load();
        TNoteTab* t = again->FindTab(tabID);
        t->SetText(QStringLiteral("newer local"));
        t->Store(false);
    }
    r = Sync(sd2Way, true);
    ASSERT_TRUE(r.Error.isEmpty()) << r.Error.toStdString();
    EXPECT_TRUE(r.Conflicts.empty());
    EXPECT_EQ(Remote().at(tree + QStringLiteral("/Trip/List.txt")), "newer local");
}

// The user edits a page in the program while the step downloads the drive's
// version of it: the edit stays, and the next run offers both versions.
TEST_F(OneDriveNotesTest, aPageEditedWhileTheStepFetchesTheDrivesVersionKeepsTheEdit) {
    Clock(1);
    qint64 tabID = 0;
    {
        TNoteList notes(*DB);
        TNote* n = AddNote(notes, QStringLiteral("Trip"));
        tabID = AddTab(*n, QStringLiteral("List"), QStringLiteral("tent"))->idItem();
    }
    ASSERT_TRUE(Sync(sd2Way, true).Error.isEmpty());
    const QString list = RemoteID(SafeFileName(TreeNames().value(0)) + QStringLiteral("/Trip/List.txt"));
    ASSERT_FALSE(list.isEmpty());
    // Only the drive has changed when the run starts, so the step decides to download without
    // asking.
    RemoteReplace(list, "tent, stove");
    Clock(3);
    const QString file = DB->DatabaseName();
    std::atomic<bool> edited{false};
    Graph.SetRequestHook([&](const vexatest::HttpRequest& R) {
        // Waits for the download of this very page. The id is percent-encoded in the address, so
        // the path is decoded before it is compared, and the exchange keeps a repeated request
        // from editing twice.
        if (R.Method != "GET" || !R.Path().endsWith("/content") ||
            !QUrl::fromPercentEncoding(R.Path()).contains(list) || edited.exchange(true))
            return;
        TDB other;
        other.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
        other.Open(file);
        TNoteList notes(other);
        notes.LoadAccount(1);
        notes.LoadTabs(true);
        if (TNoteTab* t = notes.FindTab(tabID)) {
            t->SetText(QStringLiteral("tent, mat"));
            t->Store(false);
        }
    });
    TResult r = Sync(sd2Way, true);
    Graph.SetRequestHook({});
    ASSERT_TRUE(edited);
    ASSERT_TRUE(r.Error.isEmpty()) << r.Error.toStdString();
    // The step must notice that the page changed after it was read and drop the text it fetched.
    EXPECT_EQ(Load()->FindTab(tabID)->Text(), QStringLiteral("tent, mat"));
    // The first run must not have marked the drive's version as taken over, or this run would see
    // a local change alone and overwrite "tent, stove" without asking. Direction 2 leaves both
    // versions alone.
    r = Sync(sd2Way, true, [](std::vector<MS365Sync::TSyncItems>& Conflicts) {
        for (MS365Sync::TSyncItems& c : Conflicts) c.Direction = 2;
    });
    ASSERT_TRUE(r.Error.isEmpty()) << r.Error.toStdString();
    ASSERT_EQ(r.Conflicts.size(), 1u);
    EXPECT_EQ(r.Conflicts[0].Title2, QStringLiteral("List.txt"));
}

TEST_F(OneDriveNotesTest, aListingThatFailsOnPageTwoDeletesNothingOnEitherSide) {
    {
        TNoteList notes(*DB);
        for (const char* title : {"A", "B", "C"}) AddTab(*AddNote(notes, QString::fromLatin1(title)), "T", "x");
    }
    ASSERT_TRUE(Sync(sd2Way, true).Error.isEmpty());
    const auto before = Remote();
    // With one item on a page even a short listing needs several requests, so it can break off
    // after some items have already arrived.
    Graph.SetPageSize(1);
    Graph.FailNext("GET", "/v1.0/", MicrosoftGraphServer::Fault::ServerError, 5, 2);
    const TResult r = Sync(sd2Way, true);
    // The items not yet listed look the same as deleted ones. The step has to end with the error
    // before it compares anything.
    EXPECT_FALSE(r.Error.isEmpty());
    EXPECT_FALSE(r.Completed);
    EXPECT_EQ(Writes(), 0);
    EXPECT_EQ(Remote(), before);
    EXPECT_EQ(Load()->Count(), 3);
    // The pairs must remain as well; without them the next run would have to match all three notes
    // by name.
    EXPECT_EQ(Rows(dbNoteFolders), 3);
}

TEST_F(OneDriveNotesTest, aNotePassThatFailsHalfwayKeepsNoneOfItsLocalChanges) {
    {
        TNoteList notes(*DB);
        AddNote(notes, QStringLiteral("First"));
    }
    ASSERT_TRUE(Sync(sd2Way, true).Error.isEmpty());
    const QString tree = SafeFileName(TreeNames().value(0));
    // The drive brings a note, the program has one whose folder cannot be made.
    Graph.AddFolder(QStringLiteral("From drive"), RemoteID(tree));
    {
        TNoteList notes(*DB);
        AddNote(notes, QStringLiteral("Local new"));
    }
    // The folder for "Local new" is asked for and the answer cannot be read. The note from the
    // drive belongs to the same pass, so it must not stay behind without its pair.
    Graph.FailNext("POST", "/v1.0/", MicrosoftGraphServer::Fault::MalformedJSON, 1);
    const TResult r = Sync(sd2Way, true);
    EXPECT_FALSE(r.Error.isEmpty());
    auto notes = Load();
    EXPECT_EQ(ByTitle(*notes, QStringLiteral("From drive")), nullptr);
    // Only the pair of "First" from the run before is left.
    EXPECT_EQ(Rows(dbNoteFolders), 1);
    // Nothing was lost: the next run makes both pairs.
    const TResult again = Sync(sd2Way, true);
    ASSERT_TRUE(again.Error.isEmpty()) << again.Error.toStdString();
    notes = Load();
    EXPECT_NE(ByTitle(*notes, QStringLiteral("From drive")), nullptr);
    EXPECT_FALSE(RemoteID(tree + QStringLiteral("/Local new")).isEmpty());
    // "First", "From drive" and "Local new" each have one pair.
    EXPECT_EQ(Rows(dbNoteFolders), 3);
}

TEST_F(OneDriveNotesTest, attachmentsOfAGibibyteOrMoreNeverGoUp) {
    qint64 big = 0, below = 0;
    {
        TNoteList notes(*DB);
        TNote* n = AddNote(notes, QStringLiteral("Media"));
        // Exactly 1073741824 bytes will be announced for this one and one byte less for the other,
        // which puts them on the two sides of the limit.
        big = AddAttachment(*n, QStringLiteral("big.iso"), "BIG")->idAttachment;
        below = AddAttachment(*n, QStringLiteral("below.iso"), "BELOW")->idAttachment;
    }
    // The sizes the rows announce decide; the test's contents stay small.
    for (const auto& [id, size] : {std::pair{big, 1073741824LL}, std::pair{below, 1073741823LL}})
        DB->ExecWriteSQL(1, QStringLiteral("update AttachmentEditView set Size=%1 where idAttachment=:P0").arg(size),
                         id, false);
    // The size in the row is compared, not the length of the stored data, so three bytes announced
    // as 1073741824 stay at home.
    ASSERT_TRUE(Sync(sd2Way, true).Error.isEmpty());
    const QString media = SafeFileName(TreeNames().value(0)) + QStringLiteral("/Media/");
    EXPECT_TRUE(RemoteID(media + "big.iso").isEmpty());
    EXPECT_FALSE(RemoteID(media + "below.iso").isEmpty());
    // The attachment held back gets no pair either; a pair without a file would look like a
    // deletion on the drive.
    EXPECT_EQ(Rows(dbNoteFiles), 1);
}

TEST_F(OneDriveNotesTest, aCancelledStepCommitsNoNotesAndStoresNoPairs) {
    const QString ideas = Graph.AddFolder(QStringLiteral("Ideas"), Graph.AppFolderID());
    Graph.AddFolder(QStringLiteral("Garden"), ideas);
    // Raised before the run starts, so the step finds the flag at its first check.
    FindStatus(StatusThreadID())->Cancel = true;
    const TResult r = Sync(sd2Way, true);
    // The status outlives the run, and the flag would cancel the next one too.
    FindStatus(StatusThreadID())->Cancel = false;
    // A cancel is no error: the step returns normally and reports through Completed alone.
    EXPECT_TRUE(r.Error.isEmpty()) << r.Error.toStdString();
    EXPECT_FALSE(r.Completed);
    EXPECT_EQ(ByTitle(*Load(), QStringLiteral("Garden")), nullptr);
    EXPECT_EQ(Rows(dbNoteFolders), 0);
    // The next run does it all.
    ASSERT_TRUE(Sync(sd2Way, true).Completed);
    EXPECT_NE(ByTitle(*Load(), QStringLiteral("Garden")), nullptr);
    EXPECT_EQ(Rows(dbNoteFolders), 1);
}

TEST_F(OneDriveNotesTest, anRtfDocumentThatDoesNotParseIsSkippedAndTheTabKeepsItsText) {
    Clock(1);
    qint64 tabID = 0;
    {
        TNoteList notes(*DB);
        TNote* n = AddNote(notes, QStringLiteral("Doc"));
        tabID = AddTab(*n, QStringLiteral("Rich"), QStringLiteral("Hello bold world"), SampleRTF)->idItem();
    }
    ASSERT_TRUE(Sync(sd2Way, true).Error.isEmpty());
    const QString tree = SafeFileName(TreeNames().value(0));
    const QString rich = RemoteID(tree + QStringLiteral("/Doc/Rich.rtf"));
    ASSERT_FALSE(rich.isEmpty());
    // The drive's stamp of 2 January is later than the pair of the 1st, so the step does try to
    // take this version over.
    RemoteReplace(rich, "plain words saved under an .rtf name");
    Clock(3);
    // The second document has no tab yet. It has to be skipped too, without leaving an empty tab
    // for it.
    Graph.AddFile(QStringLiteral("Broken.rtf"), RemoteID(tree + QStringLiteral("/Doc")), "no rtf at all");

    // The unreadable documents are passed over one by one and do not end the run.
    const TResult r = Sync(sdToVexa, true);
    ASSERT_TRUE(r.Error.isEmpty()) << r.Error.toStdString();
    auto notes = Load();
    TNoteTab* t = notes->FindTab(tabID);
    ASSERT_NE(t, nullptr);
    // Compares the stored RTF, which would have been lost first if the plain words had been
    // written into the tab.
    EXPECT_EQ(t->FormatedText().Data(), SampleRTF);
    TNote* doc = ByTitle(*notes, QStringLiteral("Doc"));
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(TabNamed(*doc, QStringLiteral("Broken")), nullptr);
    EXPECT_EQ(doc->Tabs().Count(), 1);
}

// The user edits a page or an attachment in the program while the files'
// pass holds it: a page sent meanwhile has its edit sent next run, an
// attachment whose drive version is being fetched keeps the edit and the
// next run offers both versions.
TEST_F(OneDriveNotesTest, aPageOrAttachmentEditedWhileTheFilesPassHoldsItKeepsTheEdit) {
    // One row is a page on its way up, the other an attachment on its way down, the two transfers
    // during which an edit can be overrun.
    struct Case {
        const char* Name;
        bool Page; // else the attachment
    };
    for (const Case& c : {Case{"page sent", true}, Case{"attachment fetched", false}}) {
        SCOPED_TRACE(c.Name);
        // A new device leaves the round without pairs from the one before; the number is also used
        // to give the note its own title.
        ++Device;
        // Pages are stamped by the program's clock, attachment data by the
        // database's: the page case runs on a clock of its own, after the
        // drive's stamps.
        if (c.Page) Clock(3);
        const QString title = QStringLiteral("Held %1").arg(Device);
        qint64 tab = 0, attachment = 0;
        {
            TNoteList notes(*DB);
            TNote* n = AddNote(notes, title);
            tab = AddTab(*n, QStringLiteral("List"), QStringLiteral("one"))->idItem();
            attachment = AddAttachment(*n, QStringLiteral("scan.pdf"), "PDF")->idAttachment;
        }
        ASSERT_TRUE(Sync(sd2Way, true).Error.isEmpty());
        const QString folder = SafeFileName(TreeNames().value(0)) + u'/' + title + u'/';
        const QString file =
            RemoteID(folder + (c.Page ? QStringLiteral("List.txt") : QStringLiteral("scan.pdf")));
        ASSERT_FALSE(file.isEmpty());
        if (c.Page) {
            // One day after the pair and after the drive's stamp, so only the program's side has
            // changed and the page is sent without a question.
            Clock(4);
            auto notes = Load();
            notes->FindTab(tab)->SetText(QStringLiteral("two"));
            notes->FindTab(tab)->Store(false);
        } else {
            RemoteReplace(file, "drive");
            // An attachment is stamped with the real time, which the drive's fixed day may lie
            // before. One minute ahead makes the drive's version the changed one.
            Graph.SetItemModified(file, QDateTime::currentDateTimeUtc().addSecs(60).toString(Qt::ISODate));
        }
        const QString path = DB->DatabaseName();
        std::atomic<bool> edited{false};
        Graph.SetRequestHook([&](const vexatest::HttpRequest& R) {
            // The page is being sent with a PUT and the attachment fetched with a GET; the hook
            // must wait for the transfer that belongs to its case.
            const QByteArray method = c.Page ? "PUT" : "GET";
            if (R.Method != method || !QUrl::fromPercentEncoding(R.Path()).contains(file) ||
                edited.exchange(true))
                return;
            // One hour later than the edit being sent, so the new stamp differs from the one the
            // step has read.
            if (c.Page) Clock(4, 13);
            TDB other;
            other.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
            other.Open(path);
            TNoteList notes(other);
            notes.LoadAccount(1);
            notes.LoadTabs(true);
            notes.LoadAttachments(true);
            if (c.Page) {
                if (TNoteTab* t = notes.FindTab(tab)) {
                    t->SetText(QStringLiteral("three"));
                    t->Store(false);
                }
            } else if (TNote* n = ByTitle(notes, title)) {
                if (TAttachment* a = n->GetAttachments().FindItem(attachment))
                    a->StoreDataFromStream(TMemoryStream(QByteArray("mine")), false);
            }
        });
        TResult r = Sync(sd2Way, true);
        Graph.SetRequestHook({});
        ASSERT_TRUE(edited);
        ASSERT_TRUE(r.Error.isEmpty()) << r.Error.toStdString();
        {
            auto notes = Load();
            if (c.Page) {
                EXPECT_EQ(notes->FindTab(tab)->Text(), QStringLiteral("three"));
                // The drive has the text that was read before the edit. The pair must record that
                // version and not the newer one, or "three" would look as if it had been sent.
                EXPECT_EQ(Remote().at(folder + QStringLiteral("List.txt")), "two");
            } else {
                TAttachment* a = ByTitle(*notes, title)->GetAttachments().FindItem(attachment);
                ASSERT_NE(a, nullptr);
                // The fetched data must not be written over the edit.
                EXPECT_EQ(a->GetDataStream().Data(), "mine");
            }
        }
        r = Sync(sd2Way, true, [](std::vector<MS365Sync::TSyncItems>& Conflicts) {
            for (MS365Sync::TSyncItems& c : Conflicts)
                c.Direction = 2;
        });
        ASSERT_TRUE(r.Error.isEmpty()) << r.Error.toStdString();
        if (c.Page) {
            // The drive still has what the program sent, so the later edit is a change on one side
            // and goes up without a question.
            EXPECT_TRUE(r.Conflicts.empty());
            EXPECT_EQ(Remote().at(folder + QStringLiteral("List.txt")), "three");
        } else {
            // Here both sides have changed since the pair, so the user has to choose.
            ASSERT_EQ(r.Conflicts.size(), 1u);
            EXPECT_EQ(r.Conflicts[0].Title2, QStringLiteral("scan.pdf"));
            EXPECT_EQ(Remote().at(folder + QStringLiteral("scan.pdf")), "drive");
        }
        TDateTime::ReleaseClockForTesting();
    }
}

// A run ended after a page or an attachment went up but before its pair
// was stored: the next run pairs the file it finds by name, and sends nothing
// twice.
TEST_F(OneDriveNotesTest, aFilesPassEndedAfterAnUploadMakesNoSecondFileNextRun) {
    // Two ways to end between upload and stored pair: the user cancels while a file goes up, or
    // the pass stops at its second store point.
    enum class End { CancelAfterUpload, StorePoint2 };
    for (const End end : {End::CancelAfterUpload, End::StorePoint2}) {
        SCOPED_TRACE(int(end));
        const QString title = QStringLiteral("Up %1").arg(int(end));
        // Files of the round before keep their pairs, so the checks below count from here.
        const qint64 before = Rows(dbNoteFiles);
        {
            TNoteList notes(*DB);
            TNote* n = AddNote(notes, title);
            AddTab(*n, QStringLiteral("Page"), QStringLiteral("text"));
            AddAttachment(*n, QStringLiteral("photo.jpg"), "JPEG");
        }
        // Looked up on the test's own thread, under whose id the status is registered; the hook
        // just sets its flag.
        const auto status = FindStatus(StatusThreadID());
        int reached = 0;
        if (end == End::CancelAfterUpload) {
            Graph.SetRequestHook([status](const vexatest::HttpRequest& R) {
                // The PUT itself still goes through. The file is on the drive when the step
                // notices the flag and stops.
                if (R.Method == "PUT") status->Cancel = true;
            });
        } else {
            // The trees' and the notes' folders' passes reach the point first.
            Reconcile::SetStorePointHookForTesting([&reached](int Point) {
                // The point is passed by the trees and the note folders before the files reach it,
                // so the third time is the right one.
                if (Point == 2 && ++reached == 3) throw EVexaError(QStringLiteral("ended here"));
            });
        }
        const TResult broken = Sync(sd2Way, true);
        Graph.SetRequestHook({});
        Reconcile::SetStorePointHookForTesting({});
        // Cleared for both rounds, since the same status serves the runs that follow.
        status->Cancel = false;
        EXPECT_FALSE(broken.Completed);
        if (end == End::StorePoint2) {
            EXPECT_EQ(reached, 3);
            EXPECT_FALSE(broken.Error.isEmpty());
        }
        // Neither way of ending may leave the transaction open.
        EXPECT_FALSE(DB->InTransaction(1));
        const QString folder = SafeFileName(TreeNames().value(0)) + u'/' + title + u'/';
        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE(run);
            const TResult r = Sync(sd2Way, true);
            ASSERT_TRUE(r.Error.isEmpty()) << r.Error.toStdString();
            ASSERT_TRUE(r.Completed);
            int files = 0;
            for (const auto& [p, content] : Remote())
                files += p.startsWith(folder) && content != "/";
            // The page and the attachment, once each. A run that did not recognise the uploaded
            // file would send a copy or bring it in as something new.
            EXPECT_EQ(files, 2);
            EXPECT_EQ(Remote().at(folder + QStringLiteral("Page.txt")), "text");
            EXPECT_EQ(Remote().at(folder + QStringLiteral("photo.jpg")), "JPEG");
            // The pairs that the ended run could not store have been made up for.
            EXPECT_EQ(Rows(dbNoteFiles), before + 2);
            auto notes = Load();
            EXPECT_EQ(ByTitle(*notes, title)->Tabs().Count(), 1);
            EXPECT_EQ(ByTitle(*notes, title)->GetAttachments().Count(), 1);
            if (run == 1) {
                EXPECT_EQ(Writes(), 0);
            }
        }
    }
}

// A change or a deletion the drive refuses keeps its pair as it was: the
// next run sends the change, or deletes the file, again.
TEST_F(OneDriveNotesTest, aChangeOrDeletionTheDriveRefusesIsSentAgainNextRun) {
    struct Case {
        const char* Name;
        QByteArray Method;
        bool Delete;   // the page deleted in the program, else edited
        bool RunFails; // a refused deletion ends the run
    };
    // A refused upload is passed over and the run ends normally, while a refused deletion ends it
    // with an error. In both cases the pair has to stay as it was.
    for (const Case& c : {Case{"edit", "PUT", false, false}, Case{"deletion", "DELETE", true, true}}) {
        SCOPED_TRACE(c.Name);
        // After the drive's stamps: only the program's side changes.
        Clock(3);
        const QString title = QStringLiteral("Refused %1").arg(QString::fromLatin1(c.Name));
        // Pairs of the row before remain, so the counts are taken relative to this one.
        const qint64 before = Rows(dbNoteFiles);
        qint64 tab = 0;
        {
            TNoteList notes(*DB);
            tab = AddTab(*AddNote(notes, title), QStringLiteral("Page"), QStringLiteral("one"))->idItem();
        }
        ASSERT_TRUE(Sync(sd2Way, true).Error.isEmpty());
        const QString page = SafeFileName(TreeNames().value(0)) + u'/' + title + QStringLiteral("/Page.txt");
        ASSERT_EQ(Remote().at(page), "one");
        ASSERT_EQ(Rows(dbNoteFiles), before + 1);
        Clock(4);
        {
            auto notes = Load();
            TNoteTab* t = notes->FindTab(tab);
            if (c.Delete) {
                // The tab's row in the program goes, but its pair stays and is what tells the next
                // run that the file has to be deleted.
                t->GetList().DeleteItem(t, true, false);
            } else {
                t->SetText(QStringLiteral("two"));
                t->Store(false);
            }
        }
        // One fault for the next request of this method; the run after it meets a working drive.
        Graph.FailNext(c.Method, "/v1.0/", MicrosoftGraphServer::Fault::ServerError, 1);
        const TResult refused = Sync(sd2Way, true);
        EXPECT_EQ(!refused.Error.isEmpty(), c.RunFails) << refused.Error.toStdString();
        EXPECT_EQ(Remote().at(page), "one");
        // Were the pair dropped here, the file of the deleted page would look new and the page
        // would come back. Were it given the new stamp, the edit would look as if it had been
        // sent.
        EXPECT_EQ(Rows(dbNoteFiles), before + 1);

        const TResult r = Sync(sd2Way, true);
        ASSERT_TRUE(r.Error.isEmpty()) << r.Error.toStdString();
        if (c.Delete) {
            EXPECT_EQ(Remote().count(page), 0u);
            // Once the deletion has gone through, the pair goes as well.
            EXPECT_EQ(Rows(dbNoteFiles), before);
        } else {
            EXPECT_EQ(Remote().at(page), "two");
            EXPECT_EQ(Rows(dbNoteFiles), before + 1);
        }
        ASSERT_TRUE(Sync(sd2Way, true).Error.isEmpty());
        // A further run shows that the repeated change was recorded and is not sent a third time.
        EXPECT_EQ(Writes(), 0);
        TDateTime::ReleaseClockForTesting();
    }
}

// A page deleted in the program while the pass fetches the drive's version
// of it stays deleted; the next run deletes its file.
TEST_F(OneDriveNotesTest, aPageDeletedWhileThePassFetchesItStaysDeletedAndItsFileGoesNextRun) {
    Clock(1);
    qint64 tab = 0;
    {
        TNoteList notes(*DB);
        tab = AddTab(*AddNote(notes, QStringLiteral("Trip")), QStringLiteral("List"), QStringLiteral("tent"))
                  ->idItem();
    }
    ASSERT_TRUE(Sync(sd2Way, true).Error.isEmpty());
    const QString path = SafeFileName(TreeNames().value(0)) + QStringLiteral("/Trip/List.txt");
    const QString list = RemoteID(path);
    ASSERT_FALSE(list.isEmpty());
    // The changed file makes the step fetch this page, which gives the hook below its moment.
    RemoteReplace(list, "tent, stove");
    Clock(3);
    const QString file = DB->DatabaseName();
    std::atomic<bool> deleted{false};
    Graph.SetRequestHook([&](const vexatest::HttpRequest& R) {
        // Lets all requests pass but the download of this page; the deletion happens once, on a
        // connection of its own.
        if (R.Method != "GET" || !R.Path().endsWith("/content") ||
            !QUrl::fromPercentEncoding(R.Path()).contains(list) || deleted.exchange(true))
            return;
        TDB other;
        other.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
        other.Open(file);
        TNoteList notes(other);
        notes.LoadAccount(1);
        notes.LoadTabs(true);
        if (TNoteTab* t = notes.FindTab(tab)) t->GetList().DeleteItem(t, true, false);
    });
    TResult r = Sync(sd2Way, true);
    Graph.SetRequestHook({});
    ASSERT_TRUE(deleted);
    ASSERT_TRUE(r.Error.isEmpty()) << r.Error.toStdString();
    // Storing the fetched text must not bring the deleted page back.
    EXPECT_EQ(Load()->FindTab(tab), nullptr);
    // The pair is still there on purpose: it shows the next run that the page was known and has
    // been deleted here, not that the file is new.
    EXPECT_EQ(Rows(dbNoteFiles), 1);
    r = Sync(sd2Way, true);
    ASSERT_TRUE(r.Error.isEmpty()) << r.Error.toStdString();
    EXPECT_EQ(Load()->FindTab(tab), nullptr);
    EXPECT_EQ(Remote().count(path), 0u);
    EXPECT_EQ(Rows(dbNoteFiles), 0);
}

// The user edits the page of a conflict while the run asks which version
// to keep: neither answer writes over the edit, the next run asks again.
TEST_F(OneDriveNotesTest, aPageEditedWhileItsConflictIsAskedKeepsTheEditWhateverTheAnswer) {
    // Answer 0 would send the program's version up and answer 1 bring the drive's down; neither
    // may go through once the page has changed.
    for (const int answer : {0, 1}) {
        SCOPED_TRACE(answer);
        Clock(3);
        const QString title = QStringLiteral("Asked %1").arg(answer);
        qint64 tab = 0;
        {
            TNoteList notes(*DB);
            tab = AddTab(*AddNote(notes, title), QStringLiteral("List"), QStringLiteral("tent"))->idItem();
        }
        ASSERT_TRUE(Sync(sd2Way, true).Error.isEmpty());
        const QString path = SafeFileName(TreeNames().value(0)) + u'/' + title + QStringLiteral("/List.txt");
        const QString list = RemoteID(path);
        ASSERT_FALSE(list.isEmpty());
        RemoteReplace(list, "tent, stove");
        // Midnight of 4 January lies after the pair of the 3rd and before the local edit at noon
        // on the 4th, so both sides count as changed.
        Graph.SetItemModified(list, QStringLiteral("2026-01-04T00:00:00Z"));
        Clock(4);
        {
            auto notes = Load();
            notes->FindTab(tab)->SetText(QStringLiteral("tent, mat"));
            notes->FindTab(tab)->Store(false);
        }
        TResult r = Sync(sd2Way, true, [&](std::vector<MS365Sync::TSyncItems>& Conflicts) {
            // One hour later than the edit that caused the conflict, so the answer now refers to a
            // version that no longer exists.
            Clock(4, 13);
            auto notes = Load();
            notes->FindTab(tab)->SetText(QStringLiteral("tent, mat, lamp"));
            notes->FindTab(tab)->Store(false);
            for (MS365Sync::TSyncItems& c : Conflicts)
                c.Direction = answer;
        });
        ASSERT_TRUE(r.Error.isEmpty()) << r.Error.toStdString();
        ASSERT_EQ(r.Conflicts.size(), 1u);
        EXPECT_EQ(Load()->FindTab(tab)->Text(), QStringLiteral("tent, mat, lamp"));
        // With answer 0 the run would have sent "tent, mat", a text the user has since replaced,
        // so the drive must be as it was.
        EXPECT_EQ(Remote().at(path), "tent, stove");
        r = Sync(sd2Way, true, [](std::vector<MS365Sync::TSyncItems>& Conflicts) {
            for (MS365Sync::TSyncItems& c : Conflicts)
                c.Direction = 0;
        });
        ASSERT_TRUE(r.Error.isEmpty()) << r.Error.toStdString();
        // The pair was left untouched, so both sides still count as changed and the conflict comes
        // up again, now with the newer text.
        ASSERT_EQ(r.Conflicts.size(), 1u);
        EXPECT_EQ(Remote().at(path), "tent, mat, lamp");
        TDateTime::ReleaseClockForTesting();
    }
}

// A page or attachment changed on both sides, and what becomes of each
// answer: applied and stored with its pair (a run ended just after that
// store asks nothing again); an edit made in the program while the window
// is open, or while the answer's file goes up or comes down, is kept and
// sent or asked again next run; a cancelled window applies nothing.
TEST_F(OneDriveNotesTest, conflictAnswersKeepEditsMadeMeanwhileAndACancelAppliesNothing) {
    // Where the round is disturbed: not at all, by an edit while the window is open, by an edit
    // during the transfer that follows the answer, by a cancelled window, or by an end just after
    // the store.
    enum TWhen { Plain, EditedWhileAsked, EditedWhileCopied, Cancelled, EndedAfterStore };
    const QString file = DB->DatabaseName();
    int row = 0;
    for (const bool attachment : {false, true})
        for (const int choice : {0, 1})
            for (const TWhen when :
                 {Plain, EditedWhileAsked, EditedWhileCopied, Cancelled, EndedAfterStore}) {
                SCOPED_TRACE(testing::Message()
                             << "attachment " << attachment << " choice " << choice << " case " << int(when));
                // Two kinds of item, two answers and five moments make twenty rows. The number
                // goes into the titles, as all of them share one drive and one database.
                ++row;
                const QString title = QStringLiteral("Answered %1").arg(row);
                const QString name = attachment ? QStringLiteral("file %1.pdf").arg(row)
                                                : QStringLiteral("Answered page %1").arg(row);
                // Paired on a day before the drive's edit below; the rest of
                // the row runs on the real clock, which attachments' stamps
                // always follow.
                Clock(3);
                qint64 id = 0;
                {
                    TNoteList notes(*DB);
                    TNote* n = AddNote(notes, title);
                    id = attachment ? AddAttachment(*n, name, "old")->idAttachment
                                    : AddTab(*n, name, QStringLiteral("old"))->idItem();
                }
                ASSERT_TRUE(Sync(sd2Way, true).Error.isEmpty());
                TDateTime::ReleaseClockForTesting();
                const QString fileName = attachment ? name : name + QStringLiteral(".txt");
                const QString path = SafeFileName(TreeNames().value(0)) + u'/' + title + u'/' + fileName;
                const QString doc = RemoteID(path);
                ASSERT_FALSE(doc.isEmpty());
                // The item as the program holds it now; edit changes it as
                // a window of the program would.
                const auto local = [&]() -> QString {
                    // Reads the item from the database. A missing note or a wrong number of pages
                    // comes back as a marker text, so the comparison fails with something
                    // readable.
                    auto notes = Load();
                    TNote* n = ByTitle(*notes, title);
                    if (!n) return QStringLiteral("<no note>");
                    if (!attachment)
                        return n->Tabs().Count() == 1 ? n->Tabs().Get(0)->Text() : QStringLiteral("<pages>");
                    if (n->GetAttachments().Count() != 1) return QStringLiteral("<attachments>");
                    return QString::fromUtf8(n->GetAttachments().Get(0)->GetDataStream().Data());
                };
                // Works on the connection it is given, so the same change can be made by the test
                // itself or by a second window during a run.
                const auto edit = [&](const QString& Text, TDB& On) {
                    TNoteList l(On);
                    l.LoadAccount(1);
                    if (!attachment) {
                        l.LoadTabs(true);
                        if (TNoteTab* t = l.FindTab(id)) {
                            t->SetText(Text);
                            t->Store(false);
                        }
                        return;
                    }
                    l.LoadAttachments(true);
                    if (TNote* held = ByTitle(l, title))
                        if (TAttachment* a = held->GetAttachments().FindItem(id))
                            a->StoreDataFromStream(TMemoryStream(Text.toUtf8()), false);
                };
                const auto editElsewhere = [&](const QString& Text) {
                    // The edit must get a later stamp than the version the run has read, or it
                    // could not be recognised as a change.
                    vexatest::WaitForALaterStamp();
                    TDB other;
                    other.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
                    other.Open(file);
                    edit(Text, other);
                };
                vexatest::WaitForALaterStamp();
                edit(QStringLiteral("local"), *DB);
                RemoteReplace(doc, "remote");
                // Later than the pair of 3 January, so the drive's side counts as changed and
                // meets the local edit as a conflict.
                Graph.SetItemModified(doc, QStringLiteral("2026-06-01T00:00:00Z"));

                // The window of this item (those of the rows before are skipped).
                bool answered = false, editedMeanwhile = false, ended = false;
                Graph.SetRequestHook([&](const vexatest::HttpRequest& R) {
                    // Before the window is answered the run may transfer other things; only the
                    // copying that the answer causes is of interest here.
                    if (!answered || when != EditedWhileCopied || editedMeanwhile) return;
                    // Answer 0 sends the file with a PUT and answer 1 fetches it with a GET, so
                    // the hook waits for the one that fits.
                    if (R.Method != (choice == 0 ? "PUT" : "GET") || !R.Path().endsWith("/content") ||
                        !QUrl::fromPercentEncoding(R.Path()).contains(doc))
                        return;
                    editedMeanwhile = true;
                    editElsewhere(QStringLiteral("mine"));
                });
                Reconcile::SetStorePointHookForTesting([&](int Point) {
                    // Earlier steps pass point 1 before the window has been shown. The first time
                    // after the answer is the store of that answer, and it is let through once
                    // only to throw.
                    if (answered && when == EndedAfterStore && Point == 1 && !ended) {
                        ended = true;
                        throw EVexaError(QStringLiteral("ended here"));
                    }
                });
                int shown = 0;
                const TResult r = SyncAsking(sd2Way, true, [&](std::vector<::TSyncItems>& Records) {
                    for (::TSyncItems& c : Records) {
                        const bool mine = c.Title2 == fileName;
                        // Conflicts left open by earlier rows come up again and get 2, which
                        // leaves them as they are for this row.
                        c.Direction = mine ? choice : 2;
                        shown += mine;
                    }
                    // The records have been built and answered by now, but the step has not yet
                    // gone on, which is the time the window stands open.
                    if (when == EditedWhileAsked) editElsewhere(QStringLiteral("mine"));
                    answered = true;
                    // Returning false is the cancelled window; its answers must count for nothing
                    // although they are filled in.
                    return when != Cancelled;
                });
                Graph.SetRequestHook({});
                Reconcile::SetStorePointHookForTesting({});
                EXPECT_EQ(shown, 1);
                if (when == EndedAfterStore) {
                    EXPECT_TRUE(ended);
                    EXPECT_FALSE(r.Error.isEmpty());
                    EXPECT_FALSE(DB->InTransaction(1));
                } else {
                    ASSERT_TRUE(r.Completed) << r.Error.toStdString();
                }
                EXPECT_EQ(editedMeanwhile, when == EditedWhileCopied);

                const QString answer = choice == 0 ? QStringLiteral("local") : QStringLiteral("remote");
                const bool edited = when == EditedWhileAsked || when == EditedWhileCopied;
                // An edit made meanwhile wins over the answer. A cancelled window leaves the local
                // text, and otherwise the item has the version that was chosen.
                EXPECT_EQ(local(), edited              ? QStringLiteral("mine")
                                   : when == Cancelled ? QStringLiteral("local")
                                                       : answer);
                // Only answer 0 sends anything. An edit made while asked stops the sending, but
                // one made during the PUT comes too late for that, so the drive then has the text
                // from before it.
                const bool sent =
                    choice == 0 && (when == Plain || when == EndedAfterStore || when == EditedWhileCopied);
                EXPECT_EQ(Remote().at(path), sent ? QByteArray("local") : QByteArray("remote"));

                // The next run: an answer applied is settled; an item edited
                // meanwhile is sent when the drive kept the version answered,
                // else asked again, as is every conflict of a cancelled window.
                int again = 0;
                const TResult next = SyncAsking(sd2Way, true, [&](std::vector<::TSyncItems>& Records) {
                    for (::TSyncItems& c : Records) {
                        again += c.Title2 == fileName;
                        c.Direction = 2;
                    }
                    return true;
                });
                ASSERT_TRUE(next.Completed) << next.Error.toStdString();
                // After a finished copy to the drive the later edit is a change on one side and is
                // sent without asking. With answer 1 the edit keeps the drive's version out, so
                // both sides still differ from the pair and the question returns.
                const bool settled =
                    when == Plain || when == EndedAfterStore || (when == EditedWhileCopied && choice == 0);
                EXPECT_EQ(again, settled ? 0 : 1);
                if (when == EditedWhileCopied && choice == 0) {
                    EXPECT_EQ(Remote().at(path), "mine");
                }
                if (edited) {
                    EXPECT_EQ(local(), QStringLiteral("mine"));
                }
                // Nothing doubled on the drive.
                const QString folder = SafeFileName(TreeNames().value(0)) + u'/' + title + u'/';
                int files = 0;
                for (const auto& [p, content] : Remote())
                    files += p.startsWith(folder);
                EXPECT_EQ(files, 1);
            }
}

// The user renames a note in the program while a page of it comes from the
// drive (in the run, or as the answer to its conflict): the note keeps the
// new title, which goes to its folder next run, and the page takes the
// drive's text.
TEST_F(OneDriveNotesTest, aNoteRenamedWhileAPageOfItComesFromTheDriveKeepsTheNewTitle) {
    const QString file = DB->DatabaseName();
    // The first round renames the note while the run downloads a page that changed on the drive
    // alone; the second does so while the window of a conflict is open.
    for (const bool answered : {false, true}) {
        SCOPED_TRACE(answered ? "while asked" : "while the run downloads");
        const QString title = QStringLiteral("Renamed %1").arg(int(answered));
        const QString renamedTitle = title + QStringLiteral(" later");
        Clock(3);
        qint64 tab = 0;
        {
            TNoteList notes(*DB);
            tab = AddTab(*AddNote(notes, title), QStringLiteral("Its page"), QStringLiteral("old"))->idItem();
        }
        ASSERT_TRUE(Sync(sd2Way, true).Error.isEmpty());
        TDateTime::ReleaseClockForTesting();
        const QString tree = SafeFileName(TreeNames().value(0)) + u'/';
        const QString doc = RemoteID(tree + title + QStringLiteral("/Its page.txt"));
        ASSERT_FALSE(doc.isEmpty());
        // The local edit turns the drive's change into a conflict, which the second round needs
        // for its window.
        if (answered) {
            vexatest::WaitForALaterStamp();
            auto notes = Load();
            notes->FindTab(tab)->SetText(QStringLiteral("local"));
            notes->FindTab(tab)->Store(false);
        }
        RemoteReplace(doc, "remote");
        Graph.SetItemModified(doc, QStringLiteral("2026-06-01T00:00:00Z"));
        bool renamed = false;
        const auto rename = [&] {
            // Set first, so a further request does not start the rename again.
            renamed = true;
            vexatest::WaitForALaterStamp();
            TDB other;
            other.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
            other.Open(file);
            TNoteList l(other);
            l.LoadAccount(1);
            // Only the note's own row is changed. The page belongs to the same note but is not
            // touched here, so its answer stays valid.
            if (TNote* n = ByTitle(l, title)) {
                n->SetTitle(renamedTitle);
                n->Store(false);
            }
        };
        Graph.SetRequestHook([&](const vexatest::HttpRequest& R) {
            if (answered || renamed || R.Method != "GET" || !R.Path().endsWith("/content") ||
                !QUrl::fromPercentEncoding(R.Path()).contains(doc))
                return;
            rename();
        });
        const TResult r = SyncAsking(sd2Way, true, [&](std::vector<::TSyncItems>& Records) {
            for (::TSyncItems& c : Records)
                c.Direction = c.Title2 == u"Its page.txt" ? 1 : 2;
            if (answered) rename();
            return true;
        });
        Graph.SetRequestHook({});
        ASSERT_TRUE(r.Completed) << r.Error.toStdString();
        ASSERT_TRUE(renamed);
        {
            auto notes = Load();
            // Storing the page must not write back the title that the run had read before the
            // rename.
            EXPECT_EQ(ByTitle(*notes, title), nullptr);
            TNote* n = ByTitle(*notes, renamedTitle);
            ASSERT_NE(n, nullptr);
            ASSERT_EQ(n->Tabs().Count(), 1);
            EXPECT_EQ(n->Tabs().Get(0)->Text(), QStringLiteral("remote"));
        }
        ASSERT_TRUE(Sync(sd2Way, true).Error.isEmpty());
        EXPECT_EQ(Remote().count(tree + title + QStringLiteral("/Its page.txt")), 0u);
        // The folder was renamed, not made anew: the page lies under the new title with the
        // drive's text, and nothing is left under the old one.
        EXPECT_EQ(Remote().at(tree + renamedTitle + QStringLiteral("/Its page.txt")), "remote");
    }
}

// The whole run with notes: the OneDrive client takes the Graph client's
// pair and the pair it renewed last is the one stored.
class MS365NoteRunTest : public OneDriveNotesTest {
protected:
    void SetUp() override {
        // The base prepares database and drive first. Secrets and logs then go to folders of this
        // test, so a run of the whole program part touches neither the real secret store nor the
        // real log folder.
        OneDriveNotesTest::SetUp();
        TSecretStore::ResetForTests(Secrets.Path());
        FSavedLogs = LogsDir;
        LogsDir = Logs.Path() + u'/';
        // The whole run takes the client id from the settings, while Sync() and Other() of the
        // base use this member. The server accepts one id, so all three have to agree.
        ClientID = QStringLiteral("vexa-ms-client");
        Graph.SetClientID(ClientID);
        Settings::CloudApps::MicrosoftAuthURL.Set(Graph.URL());
        Settings::CloudApps::MicrosoftGraphURL.Set(Graph.URL());
        Settings::CloudApps::MicrosoftClientID.Set(QStringLiteral("vexa-ms-client"));
        // The run also handles categories and tasks. These collections give it valid and almost
        // empty answers, so that nothing but the notes has work to do.
        Graph.SetCollection(QStringLiteral("/v1.0/me/outlook/masterCategories"), {});
        Graph.SetCollection(QStringLiteral("/v1.0/me/todo/lists"),
                            {QJsonObject{{"id", "l-def"}, {"displayName", "Tasks"}, {"wellknownListName", "defaultList"}}});
        Graph.SetCollection(QStringLiteral("/v1.0/me/todo/lists/l-def/tasks"), {});
        Params = std::make_unique<TThreadParamList>(*DB);
        Profile = Params->AddNew();
        Profile->SetSyncType(stOutlookCom);
        Profile->SetName(QStringLiteral("Office"));
        Profile->SetItemTypes(ItemTypeBit(itToDo) | ItemTypeBit(itNote));
        // The profile starts with a refresh token alone, so the run has to fetch its first access
        // token itself.
        Profile->Params().SetValue(QStringLiteral("RefreshToken"), Graph.CurrentRefreshToken());
        Profile->Store(false);
    }
    void TearDown() override {
        // Points into Params, so it is cleared before the list that owns the profile goes.
        Profile = nullptr;
        Params.reset();
        for (TTextSetting* s : {&Settings::CloudApps::MicrosoftAuthURL, &Settings::CloudApps::MicrosoftGraphURL,
                                &Settings::CloudApps::MicrosoftClientID})
            s->Reset();
        // The path is restored before the temporary folders disappear with the fixture, and the
        // base comes last because its database was needed until now.
        LogsDir = FSavedLogs;
        TSecretStore::ResetForTests();
        OneDriveNotesTest::TearDown();
    }
    QString Stored(const QString& Key) {
        // Loads the profile from the database and not from the object at hand, so it shows what a
        // run really stored. A missing profile gives an empty string.
        TThreadParamList list(*DB);
        list.Load(Profile->idThreadParam());
        return list.Count() ? list.Get(0)->Params().Values(Key) : QString();
    }
    // One whole run: Stop says where it stops, Ask is its conflict window.
    QString RunError(const std::function<bool(const QString&)>& Stop = {},
                     const std::function<bool(std::vector<::TSyncItems>&)>& Ask = {}) {
        TMS365RunUser user;
        // Without Ask the window counts as cancelled, so conflicts are left open instead of being
        // answered by chance.
        user.AskConflicts = [Ask](std::vector<::TSyncItems>& Records) { return Ask && Ask(Records); };
        // Without Stop the run is never interrupted.
        user.Cancelled = [Stop](const QString& Point) { return Stop && Stop(Point); };
        try {
            OutlookComSync(*DB, *Profile, user);
        } catch (const std::exception& e) {
            // The error text is the result and an empty string means success, so a run that was
            // stopped on request looks like one that finished.
            return QString::fromUtf8(e.what());
        }
        return QString();
    }

    vexatest::TempFolder Secrets, Logs;
    // The log folder that was set before this test, kept for TearDown.
    QString FSavedLogs;
    std::unique_ptr<TThreadParamList> Params;
    // Owned by Params; valid between SetUp and TearDown.
    TThreadParam* Profile = nullptr;
};

TEST_F(MS365NoteRunTest, thePairTheOneDriveClientRenewedLastIsStoredAndOpensTheNextRun) {
    {
        TNoteList notes(*DB);
        AddTab(*AddNote(notes, QStringLiteral("Memo")), QStringLiteral("Text"), QStringLiteral("hi"));
    }
    // The drive refuses the Graph client's access token once: the OneDrive
    // client renews the pair, which retires the refresh token the Graph
    // client still holds.
    Graph.FailNext("GET", "/v1.0/me/drive", MicrosoftGraphServer::Fault::Unauthorized, 1);
    const int grants = Graph.TokenGrants();
    ASSERT_EQ(RunError(), QString());
    // One grant opens the run for the Graph client, and one more follows when the OneDrive client
    // is refused and renews. Other renewals are allowed, hence the lower bound.
    EXPECT_GE(Graph.TokenGrants(), grants + 2);
    // Storing the Graph client's own pair at the end would keep a token that has been retired, and
    // the next run could not sign in.
    EXPECT_EQ(Stored(QStringLiteral("RefreshToken")), Graph.CurrentRefreshToken());
    EXPECT_FALSE(RemoteID(SafeFileName(TreeNames().value(0)) + QStringLiteral("/Memo/Text.txt")).isEmpty());

    // With the access token emptied, the next run depends on the stored refresh token and so
    // proves that it still works.
    Profile->Params().SetValue(QStringLiteral("AccessToken"), QString());
    Profile->Params().SetValue(QStringLiteral("RefreshToken"), Stored(QStringLiteral("RefreshToken")));
    EXPECT_EQ(RunError(), QString());
    EXPECT_EQ(Stored(QStringLiteral("RefreshToken")), Graph.CurrentRefreshToken());
}

// The notes' conflict window in the whole run: a stop at "SyncNotes" comes
// before it, and answers whose step fails half way (a download refused)
// store none of them; either way the next run asks both pages again.
TEST_F(MS365NoteRunTest, aNoteConflictStepStoppedOrFailingHalfWayStoresNoneOfItsAnswers) {
    // Two pages, so that one answer can already be carried out when the other one fails.
    const QStringList names{QStringLiteral("Page A"), QStringLiteral("Page B")};
    Clock(3);
    {
        TNoteList notes(*DB);
        TNote* n = AddNote(notes, QStringLiteral("Trip"));
        for (const QString& name : names)
            AddTab(*n, name, QStringLiteral("old"));
    }
    ASSERT_EQ(RunError(), QString());
    TDateTime::ReleaseClockForTesting();
    const QString folder = SafeFileName(TreeNames().value(0)) + QStringLiteral("/Trip/");
    // Loads the page anew on each call; an empty string stands for a missing note or page.
    const auto text = [&](const QString& Name) {
        auto notes = Load();
        TNote* n = ByTitle(*notes, QStringLiteral("Trip"));
        TNoteTab* t = n ? TabNamed(*n, Name) : nullptr;
        return t ? t->Text() : QString();
    };
    // Stopped ends the run before the window opens, Failing lets the answers be given and breaks
    // off while they are carried out.
    enum TWhen { Stopped, Failing };
    for (const TWhen when : {Stopped, Failing}) {
        SCOPED_TRACE(int(when));
        // Both sides change both pages.
        vexatest::WaitForALaterStamp();
        {
            auto notes = Load();
            TNote* n = ByTitle(*notes, QStringLiteral("Trip"));
            ASSERT_NE(n, nullptr);
            for (const QString& name : names) {
                TNoteTab* t = TabNamed(*n, name);
                ASSERT_NE(t, nullptr);
                // The same texts are set in both rounds. It is the later stamp that makes the
                // pages count as changed again, hence the wait before this block.
                t->SetText(name + QStringLiteral(" here"));
                t->Store(false);
            }
        }
        for (const QString& name : names) {
            const QString id = RemoteID(folder + name + QStringLiteral(".txt"));
            ASSERT_FALSE(id.isEmpty());
            RemoteReplace(id, (name + QStringLiteral(" there")).toUtf8());
            // Well after the pairs of 3 January, so both pages count as changed on the drive too.
            Graph.SetItemModified(id, QStringLiteral("2026-06-01T00:00:00Z"));
        }
        // A goes up, B comes down: its download is refused.
        int asked = 0;
        const QString error = RunError(
            [&](const QString& Point) { return when == Stopped && Point == u"SyncNotes"; },
            [&](std::vector<::TSyncItems>& Records) {
                asked += int(Records.size());
                for (::TSyncItems& c : Records)
                    c.Direction = c.Title2 == u"Page A.txt" ? 0 : 1;
                // Armed inside the window, so that downloads made earlier in the run cannot use up
                // the fault. It then meets the first GET after the answers, which are A up and B
                // down.
                Graph.FailNext("GET", "/v1.0/drives/", MicrosoftGraphServer::Fault::ServerError, 1);
                return true;
            });
        if (when == Stopped) {
            EXPECT_EQ(asked, 0);
            EXPECT_EQ(error, QString());
            // Checked for the stopped run alone. In the failing one page A may already have been
            // sent when the download of B is refused.
            EXPECT_EQ(Remote().at(folder + QStringLiteral("Page A.txt")), "Page A there");
        } else {
            EXPECT_EQ(asked, 2);
            EXPECT_FALSE(error.isEmpty());
        }
        EXPECT_FALSE(DB->InTransaction(1));
        // Neither page may have changed in the program: A was to be sent and B's new text never
        // arrived.
        EXPECT_EQ(text(QStringLiteral("Page A")), QStringLiteral("Page A here"));
        EXPECT_EQ(text(QStringLiteral("Page B")), QStringLiteral("Page B here"));
        EXPECT_EQ(Remote().at(folder + QStringLiteral("Page B.txt")), "Page B there");
        int again = 0;
        EXPECT_EQ(RunError({},
                           [&](std::vector<::TSyncItems>& Records) {
                               again += int(Records.size());
                               for (::TSyncItems& c : Records)
                                   c.Direction = 2;
                               return true;
                           }),
                  QString());
        // Both pages are asked again after either round. In the failing one this includes A, whose
        // answer must not have been stored on its own. Direction 2 then leaves both open for the
        // next round.
        EXPECT_EQ(again, 2);
    }
}

} // namespace onedrivenotestest
