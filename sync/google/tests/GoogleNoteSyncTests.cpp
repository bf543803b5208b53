// The note synchronisation (trees, notes, pages, attachments) against an
// embedded program database, through the account's Drive client and the
// loopback Drive service (identifiers, parents, trash, content, exports, 403
// per file, failing listings).

#include "core/db/schema/tests/SchemaFixture.h"
#include "core/items/Attachment.h"
#include "core/items/MemoryStream.h"
#include "core/items/Note.h"
#include "core/items/NoteTab.h"
#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "core/items/TreeInfo.h"
#include "core/platform/richtext/RVRtf.h"
#include "core/settings/ActionLog.h"
#include "core/settings/SettingsItems.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/LangText.h"
#include "core/utils/Status.h"
#include "core/web/WebAPIClient.h"
#include "sync/google/GoogleDrive.h"
#include "sync/google/GoogleNoteSync.h"
#include "sync/framework/ReconcilePass.h"
#include "core/platform/VexaError.h"
#include "core/db/DB.h"
#include "testing/GoogleDriveServer.h"
#include "testing/TestSupport.h"

#include <QBuffer>
#include <algorithm>
#include <atomic>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>

namespace googlenotesynctest {

using namespace GoogleNotes;

// Documents of this type are added with one body per export type instead of bytes of their own.
// The rich page test also expects it as the stored type of a page that went up as RTF, so it
// stands for both directions.
const QString DocMIME = QStringLiteral("application/vnd.google-apps.document");
// A file of this type reaches the program as an attachment through its spreadsheet export:
// "Budget" on the Drive becomes "Budget.xlsx" there, while its title on the Drive stays as it is.
const QString SheetMIME = QStringLiteral("application/vnd.google-apps.spreadsheet");

// The fixture behind the run tests. A test changes the database, the Drive or both, calls Sync,
// then compares what Load reads back and what Drive holds. Sync builds a new client, profile and
// note list for a run, so what one run knows of the run before comes from the database and the
// Drive alone. GoogleTest makes a new fixture object per test, hence Drive, RootFolder and
// NextName start afresh, while cases looped within one test share them.
class GoogleNoteSyncTest : public vexatest::SchemaTest {
protected:
    // The base class is set up first here and torn down last in TearDown, so the settings and the
    // status entry are changed while its work is in place. The status entry is needed by the
    // cancel test, which looks it up by thread and sets its Cancel flag without a null check.
    void SetUp() override {
        SchemaTest::SetUp();
        Settings::Sync::ConflictReplace.Set(false);
        Settings::Trash::Enabled.Set(true);
        ShowStatus(QStringLiteral("Sync"), 10, true);
        // The tests find the tree note and the root note by the texts 1735 and 1736, through
        // GetLangStr. Both need a text of their own here, different from the other titles used, or
        // ByTitle could return the wrong note.
        SetLangTexts({{1031, QStringLiteral("Synchronizing notes...")},
                      {1735, QStringLiteral("Tree notes")},
                      {1736, QStringLiteral("Google Drive")}});
    }
    // Undoes SetUp in the opposite order. The settings and texts are not members of the fixture,
    // so a test that left them changed could decide the outcome of the next one.
    void TearDown() override {
        HideStatus();
        ClearLangTexts();
        Settings::Sync::ConflictReplace.Reset();
        Settings::Trash::Enabled.Reset();
        SchemaTest::TearDown();
    }

    // A run ends in one of three ways, told apart by two fields: Completed is true after a full
    // run; Completed is false with an empty Error after a cancel; Error holds the text of the
    // exception when the run threw. Conflicts and RootID are handed to SyncNotes directly, so they
    // keep what was filled in before a throw.
    struct TResult {
        bool Completed = false;
        QString Error;
        QString RootID;
        TNoteConflictList Conflicts;
    };
    // The window confirmed with the answers Choose gives the records.
    static Reconcile::TAskConflicts Answering(const std::function<void(TNoteConflictList&)>& Choose) {
        // Choose is captured by value, because the returned function is called later, in the
        // middle of the run, when the argument of Answering may be gone.
        return [Choose](std::vector<::TSyncItems>& Records) {
            // The run hands over plain records, but the tests are written against TNoteConflict.
            // The base part of each record is copied into such an object, so Choose sees the
            // record's fields and works on copies.
            TNoteConflictList list;
            for (const ::TSyncItems& r : Records) {
                TNoteConflict c;
                static_cast<::TSyncItems&>(c) = r;
                list.push_back(c);
            }
            Choose(list);
            // Only Direction goes back, matched by position. Choose may therefore set directions
            // but must not sort the list or remove from its middle, or an answer would land on
            // another record. The size check covers a list that became shorter.
            for (size_t i = 0; i < Records.size() && i < list.size(); ++i)
                Records[i].Direction = list[i].Direction;
            // True stands for a confirmed window. A test that wants to cancel it passes its own
            // function to SyncAsking and returns false.
            return true;
        };
    }
    // An empty Choose becomes an empty TAskConflicts and is not wrapped by Answering: the wrapper
    // would call it at the first conflict, and calling an empty std::function throws
    // std::bad_function_call.
    TResult Sync(TSyncDirection Dir, bool DeleteItems, bool Trees = false,
                 const std::function<void(TNoteConflictList&)>& Choose = {}) {
        return SyncAsking(Dir, DeleteItems, Trees, Choose ? Answering(Choose) : Reconcile::TAskConflicts());
    }
    // Makes one whole run the way the program would, from a new client to the result. An exception
    // ends up in Error instead of leaving the test, so tests of broken runs can go on, look at the
    // database and start the next run.
    TResult SyncAsking(TSyncDirection Dir, bool DeleteItems, bool Trees,
                       const Reconcile::TAskConflicts& Ask) {
        TGoogleDrive client;
        // Both endpoints point at the loopback service, so token requests as well as file requests
        // arrive there and show up in its request list. The helpers below filter the token
        // requests out by path.
        client.SetEndpoints(Drive.URL(), Drive.URL());
        client.ClientID = QStringLiteral("drive-client");
        client.ClientSecret = QStringLiteral("drive-secret");
        client.SetRefreshToken(QStringLiteral("1//refresh-0"));
        TGoogleNoteDrive drive(client);
        // Remembers how many requests earlier runs have made. Calls, DriveChanges and Queries
        // start at this index, so it has to be taken before SyncNotes sends anything. With 40
        // requests logged so far, the new run begins at index 40.
        RunStart = Drive.Requests().size();
        TThreadParamList params(*DB);
        TThreadParam& profile = *params.AddNew();
        // The same 7 goes into SyncNotes below, and the stored pairs carry it as idDevice, which
        // the test of the ended document pass counts on in its SQL. It must stay the same from run
        // to run for a run to find the pairs of the one before.
        profile.SetidThreadParam(7);
        profile.SetDirection(Dir);
        profile.SetDeleteItems(DeleteItems);
        // Without a name the value is left unset and the run works in the root of the Drive
        // itself. With a name it works in the folder of that title, which it creates if there is
        // none.
        if (!RootFolder.isEmpty()) profile.Params().SetValue(QStringLiteral("RootFolder"), RootFolder);
        if (Trees) profile.Params().SetValue(QStringLiteral("SyncNoteTrees"), QStringLiteral("1"));
        TNoteList notes(*DB);
        TResult r;
        try {
            // The 1 is the account, the same one AddNote and Load use. Ask may be empty, in which
            // case conflicts are still reported through r.Conflicts.
            r.Completed = SyncNotes(*DB, 7, 1, drive, notes, r.Conflicts, profile, r.RootID, Ask);
        } catch (const std::exception& e) {
            r.Error = QString::fromUtf8(e.what());
        }
        return r;
    }

    // Adds a note to the list and stores it at once, so its idItem can serve as the parent of
    // another note or be looked up after the run. The pointer comes from Notes and callers do not
    // delete it; keep the list alive while using it. A Parent of 0 makes a top note.
    TNote* AddNote(TNoteList& Notes, const QString& Title, qint64 Parent = 0) {
        TNote* n = Notes.AddNew();
        n->SetidTree(GetWritableNoteTree(*DB, 1, false, true));
        n->SetTitle(Title);
        n->SetidParent(Parent);
        n->Store(false);
        return n;
    }
    // Without RTF the page keeps its formatted text empty and goes up as plain UTF-8 text; with
    // RTF it goes up as RTF and becomes a Google document. Both parts are written before Store, so
    // one store saves them together.
    TNoteTab* AddPage(TNote& Note, const QString& Name, const QString& Text, const QByteArray& RTF = {}) {
        TNoteTab* p = Note.Tabs().AddNew();
        p->SetName(Name);
        p->SetText(Text);
        if (!RTF.isEmpty()) p->FormatedText().Write(RTF.constData(), RTF.size());
        p->Store(false);
        return p;
    }
    // FileName may also be a full path with empty Data: that makes an attachment linked to a file
    // on disk, as the test of the broken uploads uses it. With data the bytes are stored through
    // the attachment right after its record.
    TAttachment* AddAttachment(TNote& Note, const QString& FileName, const QByteArray& Data) {
        TAttachment* a = Note.GetAttachments().AddNew();
        a->SetFileName(FileName);
        a->Store(false);
        a->StoreDataFromStream(TMemoryStream(Data), false);
        return a;
    }
    // The live notes of account 1 by title, loaded anew.
    std::unique_ptr<TNoteList> Load() {
        // Reads into a list of its own, so tests see what is in the database and not what their
        // older objects still hold. The notes go with the returned list: comparing
        // ByTitle(*Load(), title) with null in one expression is fine, but a test that keeps the
        // note has to keep the list in a variable.
        auto notes = std::make_unique<TNoteList>(*DB);
        notes->LoadAccount(1);
        notes->LoadTabs(true);
        notes->LoadAttachments(true);
        return notes;
    }
    // Returns the first match or null. A second note of the same title goes unnoticed, so tests
    // that look for duplicates count the titles themselves.
    static TNote* ByTitle(TNoteList& Notes, const QString& Title) {
        for (qsizetype i = 0; i < Notes.Count(); ++i)
            if (Notes.Get(i)->Title() == Title) return Notes.Get(i);
        return nullptr;
    }

    // The requests of the last run other than token renewals, listings and
    // the root folder's look-up, as "METHOD path".
    QStringList Calls() const {
        // Downloads and exports stay in the list, since only the plain listing and look-up paths
        // are left out. An empty result thus says that the run neither sent nor fetched a file,
        // which is more than an empty DriveChanges says.
        QStringList out;
        const auto all = Drive.Requests();
        for (size_t i = RunStart; i < all.size(); ++i) {
            const QByteArray path = all[i].Path();
            if (path == "/o/oauth2/token") continue;
            // The method is part of the test because creating a file can use the same path as the
            // listing. Leaving out the path alone would hide such a POST from DriveChanges too.
            if (all[i].Method == "GET" && (path == "/drive/v2/files" || path.startsWith("/drive/v2/about") ||
                                           path == "/drive/v2/files/root"))
                continue;
            out << QString::fromUtf8(all[i].Method + ' ' + path);
        }
        return out;
    }
    // The changing requests of the last run.
    QStringList DriveChanges() const {
        // Counts whatever is not a GET as a change. It builds on Calls, so token renewals, which
        // are POST requests, are already gone and a run with an expired token does not look like a
        // changing one.
        QStringList out;
        for (const QString& c : Calls())
            if (!c.startsWith(QLatin1String("GET "))) out << c;
        return out;
    }
    // The "q" of every listing of the last run.
    QStringList Queries() const {
        // Decodes the value fully, so that the tests can compare it with the query as the Drive
        // reads it, with quotes, spaces and backslashes in plain form. Only the escaping that
        // belongs to the query language itself remains.
        QStringList out;
        const auto all = Drive.Requests();
        for (size_t i = RunStart; i < all.size(); ++i)
            if (all[i].Method == "GET" && all[i].Path() == "/drive/v2/files")
                out << QUrlQuery(QString::fromUtf8(all[i].Query())).queryItemValue(QStringLiteral("q"),
                                                                                    QUrl::FullyDecoded);
        return out;
    }
    // The service gives a new file a type of its own, which is then replaced. Type and title
    // together decide whether a file becomes a page, becomes an attachment or is left out, so the
    // tests need both under control.
    QString AddTyped(const QString& Title, const QString& MIME, const QString& Parent, const QByteArray& Content) {
        const QString id = Drive.AddFile(Title, Parent, Content);
        Drive.EditFile(id, [&](vexatest::GoogleDriveServer::File& f) { f.MimeType = MIME; });
        return id;
    }
    // Returns a copy of the file as it is now. Tests call it again after a run instead of keeping
    // the older copy, which would not show the change.
    vexatest::GoogleDriveServer::File ByID(const QString& ID) const { return Drive.FindByID(ID); }
    // An unknown ID makes EditFile return false and the assertion fail. As in any void helper,
    // ASSERT_TRUE leaves only this function: the test is marked as failed, yet its caller goes on.
    void SetTrashed(const QString& ID, bool Trashed) {
        ASSERT_TRUE(Drive.EditFile(ID, [&](vexatest::GoogleDriveServer::File& f) { f.Trashed = Trashed; }));
    }

    // Every file goes to the trash, which the runs never list.
    void TrashAll() {
        for (const auto& f : Drive.Files()) SetTrashed(f.ID, true);
    }
    // Counts by exact title over the whole Drive, whatever the folder. A file sent twice gives 2,
    // so an expected 1 rules out both a lost file and a second copy.
    int Live(const QString& Title) const {
        int live = 0;
        for (const auto& f : Drive.Files()) live += f.Title == Title && !f.Trashed;
        return live;
    }
    // A change on the service side, later than any pair of a run.
    TDateTime Touch(const QString& ID) {
        // Whole seconds: the client reads the service's stamps to the second.
        QDateTime at = QDateTime::currentDateTimeUtc().addSecs(60);
        // Cuts the milliseconds off: 10:15:05.678 becomes 10:16:05.000 after the added minute.
        // With a fraction left in, the stamp read back by the client would differ from the one
        // returned here and the comparison in the conflict test would fail.
        at.setTime(QTime(at.time().hour(), at.time().minute(), at.time().second()));
        // The service gets the instant as UTC text, the caller gets the same instant in local
        // time, the form in which the conflict record's LastChanged2 is compared with it.
        Drive.SetFileModified(ID, at.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ")));
        return TDateTime::FromQDateTime(at.toLocalTime());
    }
    // Moves a file on the service side by replacing its parent. Callers do not call Touch after
    // it, so the tests of moves set no explicit time for the moved document.
    void SetParent(const QString& ID, const QString& Parent) {
        ASSERT_TRUE(Drive.EditFile(ID, [&](vexatest::GoogleDriveServer::File& f) { f.ParentID = Parent; }));
    }


    // The loopback service: outlives the clients of the runs.
    vexatest::GoogleDriveServer Drive;
    // To be set before Sync, which reads it anew for each run. Empty means the root of the Drive.
    QString RootFolder;
    // Index of the first request of the latest run in the service's list, set by SyncAsking.
    // Before the first run it is 0, so the helpers would look at all requests.
    size_t RunStart = 0;
    // Numbers the titles within one test. Cases of a loop leave notes and trashed files behind,
    // and the look-ups go by title, so a title used twice could find the item of an earlier case.
    int NextName = 1;
};

// Checks the two rules that sort Drive files, without a database or service. IsNoteDocument says
// whether a file takes part at all, IsPageDocument whether it becomes a page rather than an
// attachment. In the table no file is a page without taking part.
TEST(GoogleNoteRulesTest, documentsTakingPartAndPagesByTypeAndTitle) {
    struct TCase {
        const char* Title;
        const char* MIME;
        bool ReadOnly, Shared;
        quint64 Size;
        const char* Parent;
        // The rows come in near pairs that differ in the deciding point. "Page" and "notes.rtf"
        // are both RTF, but a title with a file extension makes an attachment; "notes.TXT" shows
        // that the case of the extension does not matter. A read-only file, a shared one and one
        // without a parent stay out. So does a size of 1073741824 bytes (2 to the power of 30),
        // while one byte less still takes part.
        bool Takes, Page;
    } cases[] = {
        {"Plan", "application/vnd.google-apps.document", false, false, 0, "p", true, true},
        {"notes.rtf", "application/rtf", false, false, 10, "p", true, false},
        {"Page", "text/rtf", false, false, 10, "p", true, true},
        {"notes.TXT", "text/plain", false, false, 10, "p", true, false},
        {"Plain page", "text/plain", false, false, 10, "p", true, true},
        {"Form", "application/vnd.google-apps.form", false, false, 0, "p", false, false},
        {"Map", "application/vnd.google-apps.map", false, false, 0, "p", false, false},
        {"Vexa_Passwords.csv.encr", "application/octet-stream", false, false, 10, "p", false, false},
        {"Vexa_Passwords.json.encr", "application/octet-stream", false, false, 10, "p", false, false},
        {"shared.pdf", "application/pdf", false, true, 10, "p", false, false},
        {"locked.pdf", "application/pdf", true, false, 10, "p", false, false},
        {"huge.bin", "application/octet-stream", false, false, 1073741824, "p", false, false},
        {"almost.bin", "application/octet-stream", false, false, 1073741823, "p", true, false},
        {"orphan.pdf", "application/pdf", false, false, 10, "", false, false},
        {"Sheet", "application/vnd.google-apps.spreadsheet", false, false, 0, "p", true, false},
    };
    for (const TCase& c : cases) {
        TDriveFile f;
        f.Title = QString::fromUtf8(c.Title);
        f.MIMEType = QString::fromUtf8(c.MIME);
        f.ReadOnly = c.ReadOnly;
        f.SharedWithMe = c.Shared;
        f.Size = c.Size;
        f.ParentID = QString::fromUtf8(c.Parent);
        EXPECT_EQ(IsNoteDocument(f), c.Takes) << c.Title;
        EXPECT_EQ(IsPageDocument(f), c.Page) << c.Title;
    }
}

// A title on the Drive may hold characters that mean a path in a file system. The result must be
// one plain file name, so slashes, backslashes and the tab turn into "_". Dots stay within a
// longer name ("../../x" gives ".._.._x"), but "." and ".." alone, which name folders, and the
// empty title become "_".
TEST(GoogleNoteRulesTest, titlesBecomePlainFileNames) {
    const std::pair<const char*, const char*> cases[] = {
        {"/home/u/.ssh/id_rsa", "_home_u_.ssh_id_rsa"},
        {"../../x", ".._.._x"},
        {"..", "_"},
        {".", "_"},
        {"", "_"},
        {"a\\b", "a_b"},
        {"tab\there", "tab_here"},
        {"Report 2026.xlsx", "Report 2026.xlsx"},
    };
    for (const auto& [title, name] : cases)
        EXPECT_EQ(DriveTitleToFileName(QString::fromUtf8(title)), QString::fromUtf8(name)) << title;
}

// Covers the way from an empty Drive to a settled state: notes become nested folders, pages and
// attachments become files in them, and a second run finds it all again by the stored pairs. The
// folder name holds a quote and a backslash on purpose, as both have to be escaped in a query.
TEST_F(GoogleNoteSyncTest, firstRunCreatesTheRootFolderThenFindsItAgainAndChangesNothing) {
    RootFolder = QStringLiteral("Bob's notes\\");
    TNoteList notes(*DB);
    TNote* a = AddNote(notes, QStringLiteral("Alpha"));
    TNote* b = AddNote(notes, QStringLiteral("Beta"), a->idItem());
    AddPage(*b, QStringLiteral("Русский"), QStringLiteral("Привет, мир"));
    // A page of blanks only, without RTF. The run makes no document for it, and as the second run
    // makes no request to send it either, it is not seen as something still to be done.
    AddPage(*b, QStringLiteral("Empty"), QStringLiteral("  "));
    AddAttachment(*a, QStringLiteral("data.bin"), QByteArray("12345"));
    // Files on the Drive outside the root folder never take part.
    const QString elsewhere = Drive.AddFolder(QStringLiteral("Elsewhere"), Drive.RootID());

    TResult first = Sync(sd2Way, true);
    ASSERT_TRUE(first.Completed) << first.Error.toStdString();
    ASSERT_FALSE(Queries().isEmpty());
    EXPECT_EQ(Queries().first(), u'\'' + Drive.RootID() +
                                     QStringLiteral("' in parents and title = 'Bob\\'s notes\\\\' and trashed = false"));
    const auto root = Drive.FindByTitle(RootFolder);
    ASSERT_FALSE(root.ID.isEmpty());
    // The run reports the ID of the folder it worked in, here the one it has just created; the
    // second run has to report the same one.
    EXPECT_EQ(first.RootID, root.ID);
    const auto alpha = Drive.FindByTitle(QStringLiteral("Alpha"));
    const auto beta = Drive.FindByTitle(QStringLiteral("Beta"));
    ASSERT_TRUE(!alpha.ID.isEmpty() && !beta.ID.isEmpty());
    EXPECT_EQ(alpha.ParentID, root.ID);
    EXPECT_EQ(beta.ParentID, alpha.ID);
    const auto page = Drive.FindByTitle(QStringLiteral("Русский"));
    ASSERT_FALSE(page.ID.isEmpty());
    EXPECT_EQ(page.ParentID, beta.ID);
    EXPECT_EQ(QString::fromUtf8(page.Content), QStringLiteral("Привет, мир"));
    // The type may carry a charset after a semicolon. Only the part before it is compared, so
    // "text/plain; charset=UTF-8" passes as "text/plain".
    EXPECT_EQ(page.MimeType.section(u';', 0, 0), QStringLiteral("text/plain"));
    EXPECT_TRUE(Drive.FindByTitle(QStringLiteral("Empty")).ID.isEmpty());
    const auto data = Drive.FindByTitle(QStringLiteral("data.bin"));
    ASSERT_FALSE(data.ID.isEmpty());
    EXPECT_EQ(data.Content, QByteArray("12345"));
    EXPECT_EQ(data.ParentID, alpha.ID);
    // The folder lies beside the root folder and has no note, and the run was allowed to delete.
    // It must still be left alone, since only the content of the root folder is compared.
    EXPECT_FALSE(ByID(elsewhere).Trashed);

    TResult second = Sync(sd2Way, true);
    ASSERT_TRUE(second.Completed) << second.Error.toStdString();
    EXPECT_EQ(second.RootID, root.ID);
    EXPECT_TRUE(DriveChanges().isEmpty()) << DriveChanges().join(u", ").toStdString();
    EXPECT_TRUE(Calls().isEmpty()) << Calls().join(u", ").toStdString();
    auto loaded = Load();
    // Alpha and Beta, and nothing else: no note was made from the folder outside, nor one for the
    // root folder, which holds no document of its own.
    EXPECT_EQ(loaded->Count(), 2);
}

// Starts with files on the Drive and no notes. Folder, document, sheet, text file, odd title,
// password file, backup folder and a file in the root each take a different way into the program
// or none, and the checks below follow them one by one.
TEST_F(GoogleNoteSyncTest, driveFilesBecomeNotesPagesAndAttachments) {
    const QString folder = Drive.AddFolder(QStringLiteral("Travel"), Drive.RootID());
    // Offers the document in two export forms. The page is expected to hold the RTF one as its
    // formatted text, so formatting survives the way down.
    Drive.AddDocument(QStringLiteral("Packing"), folder, DocMIME,
                      {{QStringLiteral("text/plain"), QByteArray("socks")},
                       {QStringLiteral("application/rtf"), QByteArray("{\\rtf1 socks}")}});
    Drive.AddDocument(QStringLiteral("Budget"), folder, SheetMIME,
                      {{QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"),
                        QByteArray("PK-sheet")}});
    // A text file whose title has an extension, so it has to arrive as an attachment. The note's
    // page count of 1 further down would be 2 if it were taken for a page.
    AddTyped(QStringLiteral("list.txt"), QStringLiteral("text/plain"), folder, QByteArray("a list"));
    AddTyped(QStringLiteral("/home/u/.ssh/id_rsa"), QStringLiteral("application/octet-stream"), folder,
             QByteArray("key?"));
    AddTyped(QStringLiteral("Vexa_Passwords.json.encr"), QStringLiteral("application/octet-stream"), folder,
             QByteArray("secret"));
    // The folder is left out together with what lies in it. "Inside" is checked on its own,
    // because a folder whose parent is skipped could otherwise turn up as a top note.
    const QString backup = Drive.AddFolder(QStringLiteral("VexaPlanner Backup"), Drive.RootID());
    Drive.AddFolder(QStringLiteral("Inside"), backup);
    AddTyped(QStringLiteral("loose.pdf"), QStringLiteral("application/pdf"), Drive.RootID(), QByteArray("%PDF"));

    TResult r = Sync(sd2Way, true);
    ASSERT_TRUE(r.Completed) << r.Error.toStdString();
    auto notes = Load();
    TNote* travel = ByTitle(*notes, QStringLiteral("Travel"));
    ASSERT_NE(travel, nullptr);
    EXPECT_EQ(ByTitle(*notes, QStringLiteral("VexaPlanner Backup")), nullptr);
    EXPECT_EQ(ByTitle(*notes, QStringLiteral("Inside")), nullptr);
    ASSERT_EQ(travel->Tabs().Count(), 1);
    EXPECT_EQ(travel->Tabs().Get(0)->Name(), QStringLiteral("Packing"));
    EXPECT_EQ(travel->Tabs().Get(0)->FormatedText().Data(), QByteArray("{\\rtf1 socks}"));
    QStringList names;
    TAttachmentList& atts = travel->GetAttachments();
    for (qsizetype i = 0; i < atts.Count(); ++i) {
        names << atts.Get(i)->FileName();
        if (atts.Get(i)->FileName() == u"Budget.xlsx") {
            EXPECT_EQ(atts.Get(i)->GetDataStream().Data(), QByteArray("PK-sheet"));
            // The size is that of the exported bytes, the 8 characters of "PK-sheet". Drive's own
            // figure for a sheet would not do, as the exported file is what is stored.
            EXPECT_EQ(atts.Get(i)->GetSize(), 8);
        }
    }
    // The order in which the files arrive is not part of the check. After sorting by character
    // code, "B" comes before "_" and "_" before "l", which gives the expected order.
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("Budget.xlsx"), QStringLiteral("_home_u_.ssh_id_rsa"),
                                  QStringLiteral("list.txt")}));
    // The document in the root folder belongs to the root note.
    TNote* rootNote = ByTitle(*notes, GetLangStr(1736));
    ASSERT_NE(rootNote, nullptr);
    ASSERT_EQ(rootNote->GetAttachments().Count(), 1);
    EXPECT_EQ(rootNote->GetAttachments().Get(0)->FileName(), QStringLiteral("loose.pdf"));

    // An unchanged second run sends nothing and fetches nothing.
    TResult again = Sync(sd2Way, true);
    ASSERT_TRUE(again.Completed) << again.Error.toStdString();
    EXPECT_TRUE(Calls().isEmpty()) << Calls().join(u", ").toStdString();
}

// Eight cases of a note and folder that were paired once and then lost one side. The direction
// says which side may change: sdFromVexa changes the Drive, sdToVexa the program, sd2Way both.
// DeleteItems says whether the loss is passed on. Without it, in sd2Way, the other side just stays
// and the lost one is not made again.
TEST_F(GoogleNoteSyncTest, deletionsFollowDirectionAndDeleteItems) {
    struct TCase {
        TSyncDirection Dir;
        bool DeleteItems;
        bool NoteGoneLocally; // else the folder goes on the Drive
        // Read row by row: a note deleted under sdToVexa comes back from its folder, which stays
        // (false, true). A folder trashed under sdFromVexa stays in the trash, but the note is
        // still there and gets a new folder (true, true).
        bool FolderTrashed, NotePresent;
        // Needed beside FolderTrashed because of the last row: the old folder is in the trash and
        // a new one of the same title is live, so the count is 1. In the sixth row the note stays
        // and no folder is made for it, which gives 0.
        int FoldersAfter; // live folders of that title on the Drive
    } cases[] = {
        {sd2Way, true, true, true, false, 0},     {sd2Way, false, true, false, false, 1},
        {sdFromVexa, true, true, true, false, 0}, {sdToVexa, true, true, false, true, 1},
        {sd2Way, true, false, true, false, 0},    {sd2Way, false, false, true, true, 0},
        {sdToVexa, true, false, true, false, 0},  {sdFromVexa, true, false, true, true, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.Dir) << c.DeleteItems << c.NoteGoneLocally);
        // Takes the pairs of the earlier cases away before their folders go to the trash. If they
        // stayed, the next run would read those folders as deleted on the Drive and delete the
        // notes left over, mixing old cases into the new one.
        DB->ExecWriteSQL(1, QStringLiteral("delete from SyncInfoView"), false);
        TrashAll();
        TNoteList notes(*DB);
        TNote* n = AddNote(notes, QStringLiteral("Doomed %1").arg(NextName++));
        const QString title = n->Title();
        // Makes the pair first. A side that is missing only counts as deleted when a pair says
        // that it was there before; without one the note would simply be new.
        ASSERT_TRUE(Sync(sd2Way, true).Completed);
        const QString folder = Drive.FindByTitle(title).ID;
        ASSERT_FALSE(folder.isEmpty());
        if (c.NoteGoneLocally)
            notes.DeleteItem(n->idItem(), true, false);
        else
            SetTrashed(folder, true);
        // The run under test, with the direction and the deletion setting of the case. The run
        // before it was a plain two-way one, so the cases differ from here on only.
        TResult r = Sync(c.Dir, c.DeleteItems);
        ASSERT_TRUE(r.Completed) << r.Error.toStdString();
        EXPECT_EQ(ByID(folder).Trashed, c.FolderTrashed);
        EXPECT_EQ(ByTitle(*Load(), title) != nullptr, c.NotePresent);
        EXPECT_EQ(Live(title), c.FoldersAfter);
        // Nothing more happens in the next run.
        ASSERT_TRUE(Sync(c.Dir, c.DeleteItems).Completed);
        EXPECT_TRUE(DriveChanges().isEmpty()) << DriveChanges().join(u", ").toStdString();
    }
}

// The same eight cases one level down, for a page and its document inside a note that stays. The
// expected results match those of the folder test, so both levels have to follow one rule.
TEST_F(GoogleNoteSyncTest, pageAndDocumentDeletionsFollowDirectionAndDeleteItems) {
    struct TCase {
        TSyncDirection Dir;
        bool DeleteItems;
        bool PageGoneLocally; // else the document goes on the Drive
        bool PagePresent;
        int LiveDocuments; // of that title on the Drive afterwards
    } cases[] = {
        {sd2Way, true, true, false, 0},     {sd2Way, false, true, false, 1},
        {sdFromVexa, true, true, false, 0}, {sdToVexa, true, true, true, 1},
        {sd2Way, true, false, false, 0},    {sd2Way, false, false, true, 0},
        {sdToVexa, true, false, false, 0},  {sdFromVexa, true, false, true, 1},
    };
    TNoteList notes(*DB);
    TNote* n = AddNote(notes, QStringLiteral("Holder"));
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.Dir) << c.DeleteItems << c.PageGoneLocally);
        const QString name = QStringLiteral("Page %1").arg(NextName++);
        // The text must not be blank, or no document would be made and there would be nothing to
        // delete.
        TNoteTab* page = AddPage(*n, name, QStringLiteral("content"));
        ASSERT_TRUE(Sync(sd2Way, true).Completed);
        const QString doc = Drive.FindByTitle(name).ID;
        ASSERT_FALSE(doc.isEmpty());
        if (c.PageGoneLocally)
            n->Tabs().DeleteItem(page, true, false);
        else
            SetTrashed(doc, true);
        TResult r = Sync(c.Dir, c.DeleteItems);
        ASSERT_TRUE(r.Completed) << r.Error.toStdString();
        auto loaded = Load();
        TNote* holder = ByTitle(*loaded, QStringLiteral("Holder"));
        ASSERT_NE(holder, nullptr);
        bool present = false;
        // Looks for the page by name in a newly loaded note, since a page brought back from the
        // Drive is not an object the test already holds.
        for (qsizetype i = 0; i < holder->Tabs().Count(); ++i) present |= holder->Tabs().Get(i)->Name() == name;
        EXPECT_EQ(present, c.PagePresent);
        EXPECT_EQ(Live(name), c.LiveDocuments);
        ASSERT_TRUE(Sync(c.Dir, c.DeleteItems).Completed);
        EXPECT_TRUE(DriveChanges().isEmpty()) << DriveChanges().join(u", ").toStdString();
        // The next case starts from a clean note.
        for (const auto& f : Drive.Files())
            if (f.Title == name) SetTrashed(f.ID, true);
        // A list loaded now also knows pages that a run has brought back, which the list of the
        // test does not. All of them have to go before the next case.
        TNoteList fresh(*DB);
        fresh.LoadAccount(1);
        fresh.LoadTabs(false);
        // Runs from the last page to the first, because deleting a page shortens the list and
        // would shift the ones still to come.
        if (TNote* h = ByTitle(fresh, QStringLiteral("Holder")))
            for (qsizetype i = h->Tabs().Count() - 1; i >= 0; --i) h->Tabs().DeleteItem(h->Tabs().Get(i), false, false);
        // Lets both sides settle after the cleaning up. Otherwise the next case would start with
        // deletions still to be passed on, and its own first run would carry them along.
        ASSERT_TRUE(Sync(sd2Way, true).Completed);
    }
}

// Several changes are made between two runs, so that they have to be worked out side by side: a
// rename on both sides, a note moved in the program and a document moved on the Drive.
TEST_F(GoogleNoteSyncTest, renamesMovesAndPageMovesBetweenNotes) {
    TNoteList notes(*DB);
    TNote* a = AddNote(notes, QStringLiteral("A"));
    TNote* b = AddNote(notes, QStringLiteral("B"));
    TNote* c = AddNote(notes, QStringLiteral("C"));
    AddPage(*a, QStringLiteral("Page"), QStringLiteral("text"));
    ASSERT_TRUE(Sync(sd2Way, true).Completed);
    const QString fa = Drive.FindByTitle(QStringLiteral("A")).ID;
    const QString fb = Drive.FindByTitle(QStringLiteral("B")).ID;
    const QString fc = Drive.FindByTitle(QStringLiteral("C")).ID;
    const QString page = Drive.FindByTitle(QStringLiteral("Page")).ID;
    ASSERT_TRUE(!fa.isEmpty() && !fb.isEmpty() && !fc.isEmpty() && !page.isEmpty());

    // Both renamed in the same period: the note wins in direction 0.
    vexatest::WaitForALaterStamp();
    // Changed after a wait, so the stamp of the rename is later than the one the first run has
    // stored. With an equal stamp the rename could not be told from the state already paired.
    b->SetTitle(QStringLiteral("B local"));
    b->Store(false);
    Drive.EditFile(fb, [](vexatest::GoogleDriveServer::File& f) { f.Title = QStringLiteral("B drive"); });
    // Puts the Drive's rename a minute ahead, later than the note's own. The note's title is still
    // expected to win, so the result does not depend on which stamp is the later one.
    Touch(fb);
    // C moved under A locally: its folder follows.
    c->SetidParent(a->idItem());
    c->Store(false);
    // The page's document moved into B's folder on the Drive.
    SetParent(page, fb);

    TResult r = Sync(sd2Way, true);
    ASSERT_TRUE(r.Completed) << r.Error.toStdString();
    EXPECT_EQ(ByID(fb).Title, QStringLiteral("B local"));
    EXPECT_EQ(ByID(fc).ParentID, fa);
    auto loaded = Load();
    TNote* la = ByTitle(*loaded, QStringLiteral("A"));
    TNote* lb = ByTitle(*loaded, QStringLiteral("B local"));
    ASSERT_TRUE(la && lb);
    // The page left A and arrived at B. Checking both counts rules out a copy that was added to
    // one note without leaving the other.
    EXPECT_EQ(la->Tabs().Count(), 0);
    ASSERT_EQ(lb->Tabs().Count(), 1);
    EXPECT_EQ(lb->Tabs().Get(0)->Name(), QStringLiteral("Page"));

    // Direction 1 moves a moved document back.
    SetParent(page, fa);
    // The document lies in A's folder again, while the program holds the page in B. As sdFromVexa
    // lets only the Drive change, the document has to return to B's folder rather than pull the
    // page along.
    ASSERT_TRUE(Sync(sdFromVexa, true).Completed);
    EXPECT_EQ(ByID(page).ParentID, fb);
}

// A move that needs two runs. The child is visited before its new parent has a folder, so there is
// nowhere to move it yet; it has to stay where it is, and the next run finishes the move.
TEST_F(GoogleNoteSyncTest, aNoteMovedUnderANewNoteStaysInsideTheSyncFolder) {
    // A named root folder makes the check sharper: a child that lost its place would land in the
    // root of the Drive, which is then a different folder from the sync root.
    RootFolder = QStringLiteral("Synced");
    TNoteList notes(*DB);
    TNote* c = AddNote(notes, QStringLiteral("Child"));
    ASSERT_TRUE(Sync(sd2Way, true).Completed);
    const QString fc = Drive.FindByTitle(QStringLiteral("Child")).ID;
    ASSERT_FALSE(fc.isEmpty());
    vexatest::WaitForALaterStamp();
    TNote* d = AddNote(notes, QStringLiteral("New parent"));
    c->SetidParent(d->idItem());
    c->Store(false);
    const QString syncRoot = Drive.FindByTitle(RootFolder).ID;
    ASSERT_TRUE(Sync(sd2Way, true).Completed);
    // The parent's folder did not exist when the child was walked.
    EXPECT_EQ(ByID(fc).ParentID, syncRoot);
    // Now the folder of the parent exists and the child's folder follows. The fourth run at the
    // end shows that the detour left nothing open.
    ASSERT_TRUE(Sync(sd2Way, true).Completed);
    const QString fd = Drive.FindByTitle(QStringLiteral("New parent")).ID;
    ASSERT_FALSE(fd.isEmpty());
    EXPECT_EQ(ByID(fc).ParentID, fd);
    EXPECT_FALSE(ByID(fc).Trashed);
    auto loaded = Load();
    TNote* child = ByTitle(*loaded, QStringLiteral("Child"));
    ASSERT_NE(child, nullptr);
    // Between the runs the child's folder lay in the sync root while the program had it below the
    // new parent. The program's parent has to hold; taking the folder's place as a move made on
    // the Drive would undo the user's change.
    EXPECT_EQ(child->idParent(), d->idItem());
    ASSERT_TRUE(Sync(sd2Way, true).Completed);
    EXPECT_TRUE(DriveChanges().isEmpty()) << DriveChanges().join(u", ").toStdString();
}

// Both sides of one page change after the pair was made, and the answer decides: 0 keeps the
// program's text and sends it, 1 takes the Drive's. The rounds share one database and one Drive.
TEST_F(GoogleNoteSyncTest, conflictRecordAndBothChoices) {
    for (int choice : {0, 1}) {
        SCOPED_TRACE(choice);
        TNoteList notes(*DB);
        TNote* n = AddNote(notes, QStringLiteral("Conflict %1").arg(choice));
        TNoteTab* p = AddPage(*n, QStringLiteral("Shared page %1").arg(choice), QStringLiteral("old"));
        ASSERT_TRUE(Sync(sd2Way, true).Completed);
        const QString doc = Drive.FindByTitle(p->Name()).ID;
        ASSERT_FALSE(doc.isEmpty());
        vexatest::WaitForALaterStamp();
        // Local edit first, with a stamp after the pair; then the Drive's content and stamp.
        // Either one alone would be an ordinary change to pass on, only the two together make a
        // conflict.
        p->SetText(QStringLiteral("local"));
        p->Store(false);
        Drive.EditFile(doc, [](vexatest::GoogleDriveServer::File& f) { f.Content = "remote"; });
        const TDateTime remoteStamp = Touch(doc);
        TResult r = Sync(sd2Way, true, false, [&](TNoteConflictList& list) {
            // Exactly one record. In the second round this says as well that the answer of the
            // first round has settled its conflict, since that page is still there and would
            // otherwise be listed again. A failing ASSERT here leaves only this callback.
            ASSERT_EQ(list.size(), 1u);
            EXPECT_EQ(list[0].Title2, p->Name());
            // The same instant (within a millisecond of rounding).
            EXPECT_NEAR(double(list[0].LastChanged2), double(remoteStamp), 1.0 / 86400000);
            list[0].Direction = choice;
        });
        ASSERT_TRUE(r.Completed) << r.Error.toStdString();
        // The list returned by the run also holds conflicts that were answered, so its size stays
        // 1 with either choice.
        ASSERT_EQ(r.Conflicts.size(), 1u);
        auto loaded = Load();
        TNote* ln = ByTitle(*loaded, n->Title());
        ASSERT_NE(ln, nullptr);
        ASSERT_EQ(ln->Tabs().Count(), 1);
        if (choice == 1) {
            EXPECT_EQ(ln->Tabs().Get(0)->Text(), QStringLiteral("remote"));
        } else {
            EXPECT_EQ(ln->Tabs().Get(0)->Text(), QStringLiteral("local"));
            EXPECT_EQ(ByID(doc).Content, QByteArray("local"));
        }
    }
}

// The user edits a page in the program while the run downloads Drive's
// version of it: the edit stays, and the next run offers both versions.
TEST_F(GoogleNoteSyncTest, aPageEditedWhileTheRunDownloadsDrivesVersionKeepsTheEdit) {
    TNoteList notes(*DB);
    TNote* n = AddNote(notes, QStringLiteral("Trip"));
    // Keeps the ID and not the pointer. The edit is made through another connection and the result
    // is read from a new list, and only the ID is the same in all of them.
    const qint64 pageID = AddPage(*n, QStringLiteral("List"), QStringLiteral("tent"))->idItem();
    ASSERT_TRUE(Sync(sd2Way, true).Completed);
    const QString doc = Drive.FindByTitle(QStringLiteral("List")).ID;
    ASSERT_FALSE(doc.isEmpty());
    // Only the Drive changes before this run, so its version is fetched without a question. The
    // edit in the program comes in the middle of that download.
    Drive.EditFile(doc, [](vexatest::GoogleDriveServer::File& f) { f.Content = "tent, stove"; });
    Touch(doc);
    const QString file = DB->DatabaseName();
    // The hook is called for each request, and exchange(true) lets only the first matching one
    // make the edit, even if requests were served on different threads. The flag also proves
    // afterwards that the hook did fire; without that, the test could pass with no edit made.
    std::atomic<bool> edited{false};
    Drive.SetRequestHook([&](const vexatest::HttpRequest& R) {
        // Picks the request for the content. The ID is searched in the decoded path, as it may be
        // percent-encoded there, and paths below /drive/v2/files are passed over, as a look-up of
        // the file's data could come before the download. The edit therefore falls between the
        // run's reading of the page and its storing.
        if (R.Method != "GET" || !QUrl::fromPercentEncoding(R.Path()).contains(doc) ||
            R.Path().startsWith("/drive/v2/files") || edited.exchange(true))
            return;
        // A connection of its own on the same database, as another window of the program would
        // have. Changing the page through the run's or the test's objects would not show whether
        // the run asks the database before it stores.
        TDB other;
        other.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
        other.Open(file);
        TNoteList l(other);
        l.LoadAccount(1);
        l.LoadTabs(true);
        if (TNoteTab* t = l.FindTab(pageID)) {
            t->SetText(QStringLiteral("tent, mat"));
            t->Store(false);
        }
    });
    TResult r = Sync(sd2Way, true);
    // The hook holds references to local variables of this test, so it is taken away before an
    // assertion can leave the function, and before the next run, which has to go undisturbed.
    Drive.SetRequestHook({});
    ASSERT_TRUE(edited);
    ASSERT_TRUE(r.Completed) << r.Error.toStdString();
    // If the download had been stored over the page, the text would be "tent, stove" and the
    // user's edit would be lost without a trace.
    EXPECT_EQ(Load()->FindTab(pageID)->Text(), QStringLiteral("tent, mat"));
    // Direction 2 applies neither side and leaves the conflict open. Here it is enough that the
    // page is offered again; which version wins is the matter of another test.
    r = Sync(sd2Way, true, false, [](TNoteConflictList& List) {
        for (TNoteConflict& c : List) c.Direction = 2;
    });
    ASSERT_TRUE(r.Completed) << r.Error.toStdString();
    ASSERT_EQ(r.Conflicts.size(), 1u);
    EXPECT_EQ(r.Conflicts[0].Title2, QStringLiteral("List"));
}

// The user edits an attachment in the program while the run downloads
// Drive's version of it: the attachment keeps the edit (it is written when
// copied, so it is asked before), and the next run offers both versions.
TEST_F(GoogleNoteSyncTest, anAttachmentEditedWhileTheRunDownloadsDrivesVersionKeepsTheEdit) {
    TNoteList notes(*DB);
    TNote* n = AddNote(notes, QStringLiteral("Claims"));
    // AddAttachment has already stored the record, so the ID is final. The hook uses it to find
    // the same attachment through its own connection.
    const qint64 attID = AddAttachment(*n, QStringLiteral("scan.pdf"), "PDF")->idAttachment;
    ASSERT_TRUE(Sync(sd2Way, true).Completed);
    const QString doc = Drive.FindByTitle(QStringLiteral("scan.pdf")).ID;
    ASSERT_FALSE(doc.isEmpty());
    Drive.EditFile(doc, [](vexatest::GoogleDriveServer::File& f) { f.Content = "drive"; });
    Touch(doc);
    const QString file = DB->DatabaseName();
    std::atomic<bool> edited{false};
    Drive.SetRequestHook([&](const vexatest::HttpRequest& R) {
        // The same choice of request as in the page test: the first one that fetches the file's
        // content, not one for its data below /drive/v2/files.
        if (R.Method != "GET" || !QUrl::fromPercentEncoding(R.Path()).contains(doc) ||
            R.Path().startsWith("/drive/v2/files") || edited.exchange(true))
            return;
        TDB other;
        other.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
        other.Open(file);
        TNoteList l(other);
        l.LoadAccount(1);
        l.LoadAttachments(true);
        // The note is found by title and the attachment by ID. If either were missing nothing
        // would be edited, and the check for "mine" below would fail.
        if (TNote* held = ByTitle(l, QStringLiteral("Claims")))
            if (TAttachment* a = held->GetAttachments().FindItem(attID))
                a->StoreDataFromStream(TMemoryStream(QByteArray("mine")), false);
    });
    TResult r = Sync(sd2Way, true);
    Drive.SetRequestHook({});
    ASSERT_TRUE(edited);
    ASSERT_TRUE(r.Completed) << r.Error.toStdString();
    {
        auto loaded = Load();
        TNote* held = ByTitle(*loaded, QStringLiteral("Claims"));
        ASSERT_NE(held, nullptr);
        ASSERT_EQ(held->GetAttachments().Count(), 1);
        TAttachment* a = held->GetAttachments().Get(0);
        // The same ID as before the run: the edited attachment itself is kept, not replaced by a
        // new one that happens to hold the same bytes.
        EXPECT_EQ(a->idAttachment, attID);
        EXPECT_EQ(a->GetDataStream().Data(), QByteArray("mine"));
    }
    // The edit was not sent over the Drive's version either. Both versions still exist after this
    // run, which is what lets the next one offer them.
    EXPECT_EQ(ByID(doc).Content, QByteArray("drive"));
    r = Sync(sd2Way, true, false, [](TNoteConflictList& List) {
        for (TNoteConflict& c : List) c.Direction = 2;
    });
    ASSERT_TRUE(r.Completed) << r.Error.toStdString();
    ASSERT_EQ(r.Conflicts.size(), 1u);
    EXPECT_EQ(r.Conflicts[0].Title2, QStringLiteral("scan.pdf"));
}

// One file that answers 403 must not end the run or be taken for done. The log has to name the
// file with its path from the root folder down, and a later run has to fetch it once access is
// back.
TEST_F(GoogleNoteSyncTest, forbiddenDownloadIsSkippedWithItsPathAndTriedAgain) {
    RootFolder = QStringLiteral("Notes root");
    const QString rootID = Drive.AddFolder(RootFolder, Drive.RootID());
    const QString folder = Drive.AddFolder(QStringLiteral("Team"), rootID);
    const QString f = AddTyped(QStringLiteral("secret.pdf"), QStringLiteral("application/pdf"), folder, QByteArray("pdf"));
    Drive.SetFileForbidden(f, true);
    // The log is searched for the message below, so text from earlier steps is cleared first.
    ClearActionLogForTesting();
    TResult r = Sync(sd2Way, true);
    ASSERT_TRUE(r.Completed) << r.Error.toStdString();
    EXPECT_TRUE(ActionLogText().contains(QStringLiteral("Skipped, no access (403): secret.pdf  Path: \\Notes root\\Team\\")))
        << ActionLogText().toStdString();
    {
        auto first = Load();
        TNote* team = ByTitle(*first, QStringLiteral("Team"));
        ASSERT_NE(team, nullptr);
        EXPECT_EQ(team->GetAttachments().Count(), 0);
    }
    Drive.SetFileForbidden(f, false);
    // The file itself did not change in between, only the access to it. It arrives all the same,
    // so the skipped file was not recorded as already synchronised.
    ASSERT_TRUE(Sync(sd2Way, true).Completed);
    auto loaded = Load();
    TNote* team = ByTitle(*loaded, QStringLiteral("Team"));
    ASSERT_NE(team, nullptr);
    ASSERT_EQ(team->GetAttachments().Count(), 1);
    EXPECT_EQ(team->GetAttachments().Get(0)->FileName(), QStringLiteral("secret.pdf"));
}

// Both folders are in the trash and deleting is on, so a full run would delete both notes. The run
// is cancelled instead, and neither notes nor pairs may be half changed by it.
TEST_F(GoogleNoteSyncTest, cancelRollsBackPruningAndTheNextRunDeletesNothing) {
    TNoteList notes(*DB);
    AddNote(notes, QStringLiteral("Keep 1"));
    AddNote(notes, QStringLiteral("Keep 2"));
    ASSERT_TRUE(Sync(sd2Way, true).Completed);
    const QString f1 = Drive.FindByTitle(QStringLiteral("Keep 1")).ID;
    const QString f2 = Drive.FindByTitle(QStringLiteral("Keep 2")).ID;
    ASSERT_TRUE(!f1.isEmpty() && !f2.isEmpty());
    SetTrashed(f1, true);
    SetTrashed(f2, true);
    // Set before the run starts, so it is already cancelled when it first asks. The entry is the
    // one SetUp has made for this thread.
    FindStatus(StatusThreadID())->Cancel = true;
    TResult cancelled = Sync(sd2Way, true);
    // Has to be taken back, or the later runs would be cancelled too.
    FindStatus(StatusThreadID())->Cancel = false;
    EXPECT_FALSE(cancelled.Completed);
    // A cancel is not an error: the run returns false without throwing, and the text stays empty.
    EXPECT_TRUE(cancelled.Error.isEmpty()) << cancelled.Error.toStdString();
    // With the folders back, the Drive is as it was after the first run. If the cancelled run had
    // kept a deletion, a note would be missing below.
    SetTrashed(f1, false);
    SetTrashed(f2, false);
    ASSERT_TRUE(Sync(sd2Way, true).Completed);
    auto loaded = Load();
    EXPECT_NE(ByTitle(*loaded, QStringLiteral("Keep 1")), nullptr);
    EXPECT_NE(ByTitle(*loaded, QStringLiteral("Keep 2")), nullptr);
}

// In trees mode the folders directly in the root stand for note trees, not for notes. The test
// starts with one tree in the program and two on the Drive, so pairs have to be made in both
// directions.
TEST_F(GoogleNoteSyncTest, treesModePairsRootFoldersWithTreesAndTreeNotes) {
    TNoteTreeInfoList trees(*DB);
    trees.LoadAccount(1);
    TTreeInfo& t = *static_cast<TTreeInfo*>(trees.AddNew());
    t.SetName(QStringLiteral("Work"));
    trees.Store(false);
    // A document lying directly in a tree folder has no note folder around it. It has to become a
    // page of the tree note, the note titled with text 1735 in that tree.
    const QString home = Drive.AddFolder(QStringLiteral("Home"), Drive.RootID());
    Drive.AddDocument(QStringLiteral("Shopping"), home, DocMIME,
                      {{QStringLiteral("text/plain"), QByteArray("milk")},
                       {QStringLiteral("application/rtf"), QByteArray("{\\rtf1 milk}")}});
    Drive.AddFolder(QStringLiteral("Empty tree"), Drive.RootID());

    ClearActionLogForTesting();
    TResult r = Sync(sd2Way, true, true);
    // The action log is printed along with the error, so a run that ended without a message still
    // leaves a hint.
    ASSERT_TRUE(r.Completed) << r.Error.toStdString() << ActionLogText().toStdString();
    ASSERT_FALSE(Drive.FindByTitle(QStringLiteral("Work")).ID.isEmpty());
    TNoteTreeInfoList after(*DB);
    after.LoadAccount(1);
    QStringList names;
    for (qsizetype i = 0; i < after.Count(); ++i) names << static_cast<TTreeInfo*>(after.Get(i))->GetName();
    // Both folders became trees, the empty one too. A tree is made for the folder itself and does
    // not depend on what it holds.
    EXPECT_TRUE(names.contains(QStringLiteral("Home")));
    EXPECT_TRUE(names.contains(QStringLiteral("Empty tree")));
    auto notes = Load();
    TNote* treeNote = ByTitle(*notes, GetLangStr(1735));
    ASSERT_NE(treeNote, nullptr);
    ASSERT_EQ(treeNote->Tabs().Count(), 1);
    EXPECT_EQ(treeNote->Tabs().Get(0)->Text(), QStringLiteral("milk"));
    // The empty tree folder holds no document: no tree note for it.
    int treeNotes = 0;
    for (qsizetype i = 0; i < notes->Count(); ++i) treeNotes += notes->Get(i)->Title() == GetLangStr(1735);
    EXPECT_EQ(treeNotes, 1);
    ASSERT_TRUE(Sync(sd2Way, true, true).Completed);
    EXPECT_TRUE(Calls().isEmpty()) << Calls().join(u", ").toStdString();
}

// Ends a run at each of two points around the storing of trees and checks that the next run
// recovers. A tree stored without its pair would look new on both sides and be made a second time,
// so the counts of names and folders are what matters here.
TEST_F(GoogleNoteSyncTest, aTreeStepEndedAtEitherStorePointPairsEachTreeOnceNextRun) {
    for (const int point : {1, 2}) {
        SCOPED_TRACE(point);
        // The names carry the point, because the trees and folders of the first round stay and are
        // part of the second round as well.
        const QString mine = QStringLiteral("Work %1").arg(point), theirs = QStringLiteral("Home %1").arg(point);
        {
            TNoteTreeInfoList trees(*DB);
            trees.LoadAccount(1);
            auto* t = static_cast<TTreeInfo*>(trees.AddNew());
            t->SetidAccount(1);
            t->SetName(mine);
            trees.Store(false);
        }
        Drive.AddFolder(theirs, Drive.RootID());
        // The hook is called with the number of each point reached and throws at the chosen one,
        // which stands for a program that ends there.
        Reconcile::SetStorePointHookForTesting([point](int Point) {
            if (Point == point) throw EVexaError(QStringLiteral("ended here"));
        });
        const TResult broken = Sync(sd2Way, true, true);
        Reconcile::SetStorePointHookForTesting({});
        // An empty Error would mean that the run never came to this point, and the rest of the
        // round would prove nothing.
        EXPECT_FALSE(broken.Error.isEmpty());
        // The exception must not leave a transaction open on the connection, since the next runs
        // use the same one.
        EXPECT_FALSE(DB->InTransaction(1));
        // The first of these runs may still have work to finish, so only the names and folders are
        // checked. The second has to find nothing left to send.
        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE(run);
            const TResult r = Sync(sd2Way, true, true);
            ASSERT_TRUE(r.Completed) << r.Error.toStdString();
            TNoteTreeInfoList trees(*DB);
            trees.LoadAccount(1);
            QStringList names;
            for (qsizetype i = 0; i < trees.Count(); ++i) names << static_cast<TTreeInfo*>(trees.Get(i))->GetName();
            EXPECT_EQ(names.count(mine), 1);
            EXPECT_EQ(names.count(theirs), 1);
            EXPECT_EQ(Live(mine), 1);
            EXPECT_EQ(Live(theirs), 1);
            if (run == 1) { EXPECT_TRUE(DriveChanges().isEmpty()) << DriveChanges().join(u", ").toStdString(); }
        }
    }
}

// The Drive's new name is taken into the program's memory before the user renames the same tree in
// the database. When the run stores, it has to notice the later name and keep it.
TEST_F(GoogleNoteSyncTest, aTreeRenamedWhileTheRunTakesTheDrivesNameKeepsTheRenameAndSendsItNextRun) {
    qint64 id = 0;
    {
        TNoteTreeInfoList trees(*DB);
        trees.LoadAccount(1);
        auto* t = static_cast<TTreeInfo*>(trees.AddNew());
        t->SetidAccount(1);
        t->SetName(QStringLiteral("Work"));
        trees.Store(false);
        id = t->idItem();
    }
    ASSERT_TRUE(Sync(sd2Way, true, true).Completed);
    const QString folder = Drive.FindByTitle(QStringLiteral("Work")).ID;
    ASSERT_FALSE(folder.isEmpty());
    ASSERT_TRUE(Drive.EditFile(folder, [](vexatest::GoogleDriveServer::File& f) { f.Title = QStringLiteral("Renamed"); }));
    // Makes the Drive's rename the newer one, so this run takes it over. The user's rename is
    // added while that is under way.
    Touch(folder);
    {
        TNoteTreeInfoList trees(*DB);
        trees.LoadAccount(1);
        // A second, new tree gives the run something to create on the Drive. Its request is the
        // signal the hook waits for; without it the run would send no POST in which to place the
        // rename.
        auto* t = static_cast<TTreeInfo*>(trees.AddNew());
        t->SetidAccount(1);
        t->SetName(QStringLiteral("Second"));
        trees.Store(false);
    }
    // The new tree's folder goes up after the drive's name was taken: the
    // user renames the first tree in a window then.
    std::atomic<bool> edited{false};
    const QString file = DB->DatabaseName();
    Drive.SetRequestHook([&](const vexatest::HttpRequest& R) {
        // Token requests are POST requests too and come before the trees are compared, hence the
        // check for "token". The exchange comes last, so a request that does not match leaves the
        // flag untouched.
        if (R.Method != "POST" || R.Path().contains("token") || edited.exchange(true)) return;
        TDB other;
        other.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
        other.Open(file);
        TNoteTreeInfoList trees(other);
        trees.LoadAccount(1);
        auto* t = static_cast<TTreeInfo*>(trees.FindItem(id));
        if (!t) return;
        t->SetName(QStringLiteral("Mine"));
        t->Store(false);
    });
    const TResult r = Sync(sd2Way, true, true);
    Drive.SetRequestHook({});
    ASSERT_TRUE(r.Completed) << r.Error.toStdString();
    ASSERT_TRUE(edited);
    // Loads the trees anew at each call, so the same check can be used after both runs, and sorts
    // them, as their order is not what is tested.
    auto names = [&] {
        TNoteTreeInfoList trees(*DB);
        trees.LoadAccount(1);
        QStringList out;
        for (qsizetype i = 0; i < trees.Count(); ++i) out << static_cast<TTreeInfo*>(trees.Get(i))->GetName();
        out.sort();
        return out;
    };
    // "Renamed" is missing from the list: the name from the Drive was not written over the user's.
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Mine"), QStringLiteral("Second")}));

    ASSERT_TRUE(Sync(sd2Way, true, true).Completed);
    // The same folder carries the new name, although Touch had dated the Drive's change a minute
    // ahead. The user's rename counts as a change still to be sent, not as older than the Drive's.
    EXPECT_EQ(ByID(folder).Title, QStringLiteral("Mine"));
    EXPECT_EQ(Live(QStringLiteral("Renamed")), 0);
    EXPECT_EQ(Live(QStringLiteral("Second")), 1);
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Mine"), QStringLiteral("Second")}));
}

// Notes are handled in one pass and documents in a later one. If the later one fails, what the
// first has stored has to stay usable, or the next run would make the notes or their folders
// again.
TEST_F(GoogleNoteSyncTest, aDocumentPassThatFailsKeepsThePairsOfTheNotesTheNotePassMade) {
    ASSERT_TRUE(Sync(sd2Way, true).Completed);
    const QString plan = Drive.AddFolder(QStringLiteral("Plan"), Drive.RootID());
    Drive.AddFolder(QStringLiteral("Step"), plan);
    const QString page = Drive.AddFile(QStringLiteral("Page.txt"), plan, "text");
    // Lets the download of this one file fail once. By then the notes for "Plan" and "Step" have
    // been made from their folders.
    Drive.FailNext("GET", ("/download/" + page).toUtf8(), vexatest::GoogleDriveServer::Fault::ServerError, 1);
    EXPECT_FALSE(Sync(sd2Way, true).Error.isEmpty());

    const TResult r = Sync(sd2Way, true);
    ASSERT_TRUE(r.Completed) << r.Error.toStdString();
    auto notes = Load();
    int plans = 0, steps = 0;
    for (qsizetype i = 0; i < notes->Count(); ++i) {
        plans += notes->Get(i)->Title() == u"Plan";
        steps += notes->Get(i)->Title() == u"Step";
    }
    EXPECT_EQ(plans, 1);
    EXPECT_EQ(steps, 1);
    EXPECT_EQ(Live(QStringLiteral("Plan")), 1);
    EXPECT_EQ(Live(QStringLiteral("Step")), 1);
    TNote* n = ByTitle(*notes, QStringLiteral("Plan"));
    ASSERT_NE(n, nullptr);
    // The file the failed run could not fetch came with the next one.
    EXPECT_EQ(n->Tabs().Count() + n->GetAttachments().Count(), 1);
    ASSERT_TRUE(Sync(sd2Way, true).Completed);
    EXPECT_TRUE(DriveChanges().isEmpty()) << DriveChanges().join(u", ").toStdString();
}

// A run ended just after the document pass committed its pages and files:
// their pairs went with them, so the next run neither fetches nor uploads
// any of them again.
TEST_F(GoogleNoteSyncTest, aDocumentPassEndedAfterItsStoreFindsEachPageAndFileOnceNextRun) {
    // Two files come down and two items go up, so the pass makes pairs in both directions. The
    // sheet is the delicate one, as its name in the program differs from its title on the Drive.
    const QString folder = Drive.AddFolder(QStringLiteral("Travel"), Drive.RootID());
    Drive.AddDocument(QStringLiteral("Budget"), folder, SheetMIME,
                      {{QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"),
                        QByteArray("PK-sheet")}});
    AddTyped(QStringLiteral("list.txt"), QStringLiteral("text/plain"), folder, QByteArray("a list"));
    {
        // The list lives only in this block and is gone before the run, which loads its own.
        TNoteList notes(*DB);
        TNote* home = AddNote(notes, QStringLiteral("Home"));
        AddPage(*home, QStringLiteral("Chores"), QStringLiteral("dishes"));
        AddAttachment(*home, QStringLiteral("plan.pdf"), QByteArray("%PDF"));
    }
    // The note pass ends its store first; the document pass's end is the second.
    int stores = 0;
    // Point 1 is reached once per store, so the first hit belongs to the notes and the second to
    // the documents. The throw at the second hit comes when pages, files and pairs are already in
    // the database.
    Reconcile::SetStorePointHookForTesting([&stores](int Point) {
        if (Point == 1 && ++stores == 2) throw EVexaError(QStringLiteral("ended here"));
    });
    const TResult broken = Sync(sd2Way, true);
    Reconcile::SetStorePointHookForTesting({});
    // Exactly two: the run did reach the store of the documents, and nothing was stored after the
    // throw.
    ASSERT_EQ(stores, 2);
    EXPECT_FALSE(broken.Error.isEmpty());
    EXPECT_FALSE(DB->InTransaction(1));
    // The two files fetched, the page and the file sent.
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select count(*) from SyncInfo where SyncType=%1 and "
                                                  "idDevice=7 and idDatabase=%2")
                                       .arg(int(stGoogle))
                                       .arg(NoteDocumentsKindKey)),
              4);

    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        const TResult r = Sync(sd2Way, true);
        ASSERT_TRUE(r.Completed) << r.Error.toStdString();
        auto notes = Load();
        TNote* travel = ByTitle(*notes, QStringLiteral("Travel"));
        TNote* home = ByTitle(*notes, QStringLiteral("Home"));
        ASSERT_NE(travel, nullptr);
        ASSERT_NE(home, nullptr);
        QStringList names;
        for (qsizetype i = 0; i < travel->GetAttachments().Count(); ++i)
            names << travel->GetAttachments().Get(i)->FileName();
        names.sort();
        EXPECT_EQ(names, (QStringList{QStringLiteral("Budget.xlsx"), QStringLiteral("list.txt")}));
        // Neither file turned into a page, nor did one come in twice under two forms.
        EXPECT_EQ(travel->Tabs().Count(), 0);
        EXPECT_EQ(home->Tabs().Count(), 1);
        EXPECT_EQ(home->GetAttachments().Count(), 1);
        // Each title is live once, except "Budget.xlsx", which must not exist on the Drive at all.
        // That is the sheet's name in the program; finding it there would mean that the attachment
        // had been sent up as a new file because its pair was lost.
        for (const char* title : {"Budget", "Budget.xlsx", "list.txt", "Chores", "plan.pdf"})
            EXPECT_EQ(Live(QString::fromUtf8(title)), QByteArrayView(title) == "Budget.xlsx" ? 0 : 1) << title;
        if (run == 1) { EXPECT_TRUE(DriveChanges().isEmpty()) << DriveChanges().join(u", ").toStdString(); }
    }
}

// The counterpart for notes of the tree rename above: the title taken from the Drive meets a later
// title in the database at the time of storing, and the later one has to stay.
TEST_F(GoogleNoteSyncTest, aNoteRenamedWhileTheRunTakesTheDrivesTitleKeepsTheRenameAndSendsItNextRun) {
    qint64 id = 0;
    {
        TNoteList notes(*DB);
        id = AddNote(notes, QStringLiteral("Travel"))->idItem();
    }
    ASSERT_TRUE(Sync(sd2Way, true).Completed);
    const QString folder = Drive.FindByTitle(QStringLiteral("Travel")).ID;
    ASSERT_FALSE(folder.isEmpty());
    ASSERT_TRUE(Drive.EditFile(folder, [](vexatest::GoogleDriveServer::File& f) { f.Title = QStringLiteral("Trips"); }));
    Touch(folder);
    {
        TNoteList notes(*DB);
        // This note has no folder yet, so the run has to send a POST for it. That request marks
        // the moment for the rename.
        AddNote(notes, QStringLiteral("Second"));
    }
    // The new note's folder goes up after the drive's title was taken: the
    // user renames the first note in a window then.
    std::atomic<bool> edited{false};
    const QString file = DB->DatabaseName();
    Drive.SetRequestHook([&](const vexatest::HttpRequest& R) {
        if (R.Method != "POST" || R.Path().contains("token") || edited.exchange(true)) return;
        TDB other;
        other.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
        other.Open(file);
        TNoteList notes(other);
        // Loads just this one note by its ID. If it cannot be found the hook does nothing, and the
        // check for "Mine" fails below.
        notes.Load(QString::number(id));
        if (notes.Count() != 1) return;
        notes.Get(0)->SetTitle(QStringLiteral("Mine"));
        notes.Get(0)->Store(false);
    });
    const TResult r = Sync(sd2Way, true);
    Drive.SetRequestHook({});
    ASSERT_TRUE(r.Completed) << r.Error.toStdString();
    ASSERT_TRUE(edited);
    EXPECT_NE(ByTitle(*Load(), QStringLiteral("Mine")), nullptr);
    // Looked up as well, because a second note made for the Drive's title would not show in the
    // check for "Mine".
    EXPECT_EQ(ByTitle(*Load(), QStringLiteral("Trips")), nullptr);

    ASSERT_TRUE(Sync(sd2Way, true).Completed);
    // The title arrives in the folder paired from the start, so the rename was sent as a change
    // and not by making another folder.
    EXPECT_EQ(ByID(folder).Title, QStringLiteral("Mine"));
    EXPECT_NE(ByTitle(*Load(), QStringLiteral("Mine")), nullptr);
    EXPECT_EQ(Live(QStringLiteral("Second")), 1);
}

// The form in which a page goes up depends on whether it has formatted text. Both forms are sent
// in one run, then the rich page is changed to see that its form is kept.
TEST_F(GoogleNoteSyncTest, richPagesGoUpAsConvertedRTFAndPlainPagesAsUTF8Text) {
    TNoteList notes(*DB);
    TNote* n = AddNote(notes, QStringLiteral("Pages"));
    AddPage(*n, QStringLiteral("Rich"), QStringLiteral("bold"), QByteArray("{\\rtf1\\ansi {\\b bold}\\par}"));
    AddPage(*n, QStringLiteral("Plain"), QStringLiteral("just text"));
    TResult r = Sync(sd2Way, true);
    ASSERT_TRUE(r.Completed) << r.Error.toStdString();
    const auto rich = Drive.FindByTitle(QStringLiteral("Rich"));
    const auto plain = Drive.FindByTitle(QStringLiteral("Plain"));
    ASSERT_FALSE(rich.ID.isEmpty());
    ASSERT_FALSE(plain.ID.isEmpty());
    // ContentType is what was sent, MimeType what the service made of it: RTF goes up and a Google
    // document is the result. Both are checked, as a file merely stored as RTF would also have the
    // right content.
    EXPECT_EQ(rich.ContentType, QStringLiteral("application/rtf"));
    EXPECT_EQ(plain.ContentType, QStringLiteral("text/plain; charset=UTF-8"));
    EXPECT_EQ(rich.MimeType, DocMIME);
    EXPECT_TRUE(rich.Content.startsWith("{\\rtf1"));
    EXPECT_TRUE(rich.Content.contains("bold"));

    // A changed rich page keeps going up as RTF into its Google document.
    vexatest::WaitForALaterStamp();
    // Loaded anew, so the page holds what the database has after the run, and only the change made
    // below is added to it.
    auto loaded = Load();
    TNoteTab* page = nullptr;
    TNote* holder = ByTitle(*loaded, QStringLiteral("Pages"));
    ASSERT_NE(holder, nullptr);
    for (qsizetype i = 0; i < holder->Tabs().Count(); ++i)
        if (holder->Tabs().Get(i)->Name() == u"Rich") page = holder->Tabs().Get(i);
    ASSERT_NE(page, nullptr);
    const QByteArray changed("{\\rtf1\\ansi {\\i changed}\\par}");
    // Cleared first, because writing alone would not replace what the stream already holds.
    page->FormatedText().Clear();
    page->FormatedText().Write(changed.constData(), changed.size());
    // The formatted text was written straight into its stream, so the page is marked as changed
    // and given a new stamp by hand. The other tests change pages through SetText and need
    // neither.
    page->SetModified(true);
    page->SetLastChanged(TDateTime::Now());
    page->Store(false);
    ASSERT_TRUE(Sync(sd2Way, true).Completed);
    // One content update of that document: its session, then the content.
    const QString update = QStringLiteral("PUT /upload/drive/v2/files/") + rich.ID;
    // Two requests to the same path and nothing else, so neither a new document nor a change to
    // the folder was sent along.
    EXPECT_EQ(DriveChanges(), (QStringList{update, update}));
    EXPECT_EQ(ByID(rich.ID).ContentType, QStringLiteral("application/rtf"));
    EXPECT_TRUE(ByID(rich.ID).Content.contains("changed"));
}

// The content sent is an export of the page and not the stored bytes as they are. The link shows
// the difference: it is stored with "%20" and the expected target is built from the address with a
// plain space.
TEST_F(GoogleNoteSyncTest, theRTFExportWritesItemLinksThroughTheHyperlinkHandlers) {
    TNoteList notes(*DB);
    TNote* n = AddNote(notes, QStringLiteral("Links"));
    AddPage(*n, QStringLiteral("Linked"), QStringLiteral("item"),
            QByteArray("{\\rtf1\\ansi {\\field{\\*\\fldinst HYPERLINK \"vexa://My%20Notes/notes/5\"}"
                       "{\\fldrslt item}}\\par}"));
    ASSERT_TRUE(Sync(sd2Way, true).Completed);
    const auto doc = Drive.FindByTitle(QStringLiteral("Linked"));
    ASSERT_FALSE(doc.ID.isEmpty());
    // The expected target comes from RVRtfLinkTarget, the function for such targets, so the test
    // does not fix how it writes them, only that the export uses it.
    EXPECT_TRUE(doc.Content.contains("HYPERLINK \"" + RVRtfLinkTarget(QStringLiteral("vexa://My Notes/notes/5")) + "\""))
        << doc.Content.toStdString();
}

// An unanswered listing must not be read as an empty Drive. With deleting on, that would look as
// if each paired folder had gone, and the notes would be deleted.
TEST_F(GoogleNoteSyncTest, aFailedListingEndsTheRunBeforeAnyPruning) {
    TNoteList notes(*DB);
    AddNote(notes, QStringLiteral("Survivor"));
    ASSERT_TRUE(Sync(sd2Way, true).Completed);
    SetTrashed(Drive.FindByTitle(QStringLiteral("Survivor")).ID, true);
    // The failure is repeated up to 1000 times, far more than a single run should ask, so that
    // repeating the request does not get past it.
    Drive.FailNext("GET", "/drive/v2/files", vexatest::GoogleDriveServer::Fault::ServerError, 1000);
    TResult failed = Sync(sd2Way, true);
    EXPECT_FALSE(failed.Completed);
    EXPECT_FALSE(failed.Error.isEmpty());
    // The folder really is in the trash, so a run with a good listing would have deleted this
    // note. It is still there only because the run ended before that step.
    EXPECT_NE(ByTitle(*Load(), QStringLiteral("Survivor")), nullptr);
}

// Under sdFromVexa a change on the Drive is neither taken in nor put right at once. The folder
// keeps its own title until the note changes, and then the note's title is sent.
TEST_F(GoogleNoteSyncTest, directionFromVexaKeepsADriveRenameUntilTheNoteChanges) {
    TNoteList notes(*DB);
    TNote* n = AddNote(notes, QStringLiteral("Original"));
    ASSERT_TRUE(Sync(sdFromVexa, true).Completed);
    const QString f = Drive.FindByTitle(QStringLiteral("Original")).ID;
    ASSERT_FALSE(f.isEmpty());
    Drive.EditFile(f, [](vexatest::GoogleDriveServer::File& d) { d.Title = QStringLiteral("Renamed on Drive"); });
    // The Drive's stamp lies a minute ahead, later also than the rename of the note further down.
    // That rename is sent nevertheless, so the comparison is with the note's last paired state.
    Touch(f);
    ASSERT_TRUE(Sync(sdFromVexa, true).Completed);
    EXPECT_EQ(ByID(f).Title, QStringLiteral("Renamed on Drive"));
    // The note was not renamed after the folder either: both titles differ now, and that is
    // accepted as it is.
    EXPECT_NE(ByTitle(*Load(), QStringLiteral("Original")), nullptr);
    vexatest::WaitForALaterStamp();
    n->SetTitle(QStringLiteral("Changed here"));
    n->Store(false);
    ASSERT_TRUE(Sync(sdFromVexa, true).Completed);
    EXPECT_EQ(ByID(f).Title, QStringLiteral("Changed here"));
}

// The note titled with text 1736 stands for the root folder itself. A folder made for it would
// come back as an ordinary note in a later run, so its pages go straight into the root.
TEST_F(GoogleNoteSyncTest, theRootNoteGetsNoFolderAndItsPagesLieInTheRootFolder) {
    TNoteList notes(*DB);
    TNote* root = AddNote(notes, GetLangStr(1736));
    AddPage(*root, QStringLiteral("Top page"), QStringLiteral("top"));
    ASSERT_TRUE(Sync(sd2Way, true).Completed);
    EXPECT_TRUE(Drive.FindByTitle(GetLangStr(1736)).ID.isEmpty());
    const auto page = Drive.FindByTitle(QStringLiteral("Top page"));
    ASSERT_FALSE(page.ID.isEmpty());
    EXPECT_EQ(page.ParentID, Drive.RootID());
    ASSERT_TRUE(Sync(sd2Way, true).Completed);
    // Calls and not just DriveChanges is empty, so the page was not fetched again from the root
    // folder either.
    EXPECT_TRUE(Calls().isEmpty()) << Calls().join(u", ").toStdString();
}

// The first run makes "Projects" a note with a folder. With trees mode on the same folder is a
// tree, so the note has to give way and its children move up without being lost or sent again.
TEST_F(GoogleNoteSyncTest, switchingTreesModeOnTurnsATopNoteIntoTreeContent) {
    TNoteList notes(*DB);
    TNote* top = AddNote(notes, QStringLiteral("Projects"));
    TNote* child = AddNote(notes, QStringLiteral("Launch"), top->idItem());
    AddNote(notes, QStringLiteral("Details"), child->idItem());
    ASSERT_TRUE(Sync(sd2Way, true).Completed);
    // Taken before the second run, to see below that moving the note to another tree gives it a
    // later stamp.
    const TDateTime childStamp = child->LastChanged();
    // Trees mode: the folder of the top note is now a tree folder.
    TResult r = Sync(sd2Way, true, true);
    ASSERT_TRUE(r.Completed) << r.Error.toStdString();
    TNoteTreeInfoList trees(*DB);
    trees.LoadAccount(1);
    qint32 projects = 0;
    // Stays 0 when no tree has that name, which the assertion after it catches. The ID is needed
    // because the notes are compared by idTree and not by the name of a tree.
    for (qsizetype i = 0; i < trees.Count(); ++i)
        if (static_cast<TTreeInfo*>(trees.Get(i))->GetName() == u"Projects") projects = qint32(trees.Get(i)->idItem());
    ASSERT_NE(projects, 0);
    auto loaded = Load();
    EXPECT_EQ(ByTitle(*loaded, QStringLiteral("Projects")), nullptr);
    TNote* launch = ByTitle(*loaded, QStringLiteral("Launch"));
    TNote* details = ByTitle(*loaded, QStringLiteral("Details"));
    ASSERT_TRUE(launch && details);
    // "Launch" lay below "Projects" and is now a top note of the tree, while "Details" keeps its
    // parent and only changes its tree. The levels below the first are carried along unchanged.
    EXPECT_EQ(launch->idParent(), 0);
    EXPECT_EQ(launch->idTree(), projects);
    EXPECT_EQ(details->idParent(), launch->idItem());
    EXPECT_EQ(details->idTree(), projects);
    EXPECT_GT(double(launch->LastChanged()), double(childStamp));
    // The tree folder stays on the Drive; the moved notes keep their folders.
    EXPECT_FALSE(Drive.FindByTitle(QStringLiteral("Projects")).Trashed);
    // The note "Projects" was removed with deleting switched on, yet its folder must not follow it
    // into the trash: it is still in use, now as a tree.
    EXPECT_FALSE(Drive.FindByTitle(QStringLiteral("Launch")).Trashed);
    ASSERT_TRUE(Sync(sd2Way, true, true).Completed);
    EXPECT_TRUE(DriveChanges().isEmpty()) << DriveChanges().join(u", ").toStdString();
}

// End to end through the account's Drive client against the loopback
// service: folders, a Cyrillic page, an attachment, and no token in the log.
TEST_F(GoogleNoteSyncTest, loopbackDriveTakesNotesPagesAndAttachmentsAndKeepsTokensOutOfTheLog) {
    // A service of its own, separate from the fixture's Drive. Sync, Calls and ByID do not see it,
    // which is why the run is written out below.
    vexatest::GoogleDriveServer server;
    TNoteList notes(*DB);
    // Quote and backslash in the title of a note this time. The title is expected on the Drive
    // unchanged, without signs of escaping.
    TNote* n = AddNote(notes, QStringLiteral("Loop's \\ note"));
    AddPage(*n, QStringLiteral("Страница"), QStringLiteral("Привет"));
    AddAttachment(*n, QStringLiteral("a.bin"), QByteArray("bytes"));
    const QString folder = server.AddFolder(QStringLiteral("From Drive"), server.RootID());
    server.AddDocument(QStringLiteral("Doc"), folder, QStringLiteral("application/vnd.google-apps.document"),
                       {{QStringLiteral("text/plain"), QByteArray("Текст")},
                        {QStringLiteral("application/rtf"), QByteArray("{\\rtf1 x}")}});
    // Returns the access token beside the result, because the client is gone after the run and the
    // test has to search the log for the very token that was used.
    const auto run = [&] {
        TGoogleDrive client;
        client.SetEndpoints(server.URL(), server.URL());
        client.ClientID = QStringLiteral("drive-client");
        client.ClientSecret = QStringLiteral("drive-secret");
        client.SetRefreshToken(QStringLiteral("1//refresh-0"));
        // Passes the client's messages into the action log. Without this line the log would hold
        // nothing from the client and the search for tokens would say little.
        client.OnLog = [](const void*, const QString& Text) { AddLog(Text); };
        TGoogleNoteDrive drive(client);
        TThreadParamList params(*DB);
        TThreadParam& profile = *params.AddNew();
        profile.SetidThreadParam(7);
        profile.SetDirection(sd2Way);
        TNoteList list(*DB);
        TNoteConflictList conflicts;
        QString rootID;
        const bool done = SyncNotes(*DB, 7, 1, drive, list, conflicts, profile, rootID);
        // No root folder is set in the profile, so the run has to report the root of the Drive.
        EXPECT_EQ(rootID, server.RootID());
        return std::make_pair(done, client.AccessToken());
    };
    ClearActionLogForTesting();
    const auto [done, token] = run();
    ASSERT_TRUE(done);
    const QString log = ActionLogText();
    // An empty token has to be ruled out first, since an empty text is found in whatever is
    // searched, and the check below would then fail for the wrong reason.
    ASSERT_FALSE(token.isEmpty());
    EXPECT_FALSE(log.contains(token));
    EXPECT_FALSE(log.contains(QStringLiteral("1//refresh-0")));
    EXPECT_FALSE(log.contains(QStringLiteral("drive-secret")));
    const auto page = server.FindByTitle(QStringLiteral("Страница"));
    EXPECT_EQ(QString::fromUtf8(page.Content), QStringLiteral("Привет"));
    EXPECT_TRUE(page.ContentType.startsWith(QLatin1String("text/plain"))) << page.ContentType.toStdString();
    EXPECT_EQ(server.FindByTitle(QStringLiteral("a.bin")).Content, QByteArray("bytes"));
    EXPECT_EQ(server.FindByTitle(QStringLiteral("Loop's \\ note")).ParentID, server.RootID());
    auto loaded = Load();
    TNote* fromDrive = ByTitle(*loaded, QStringLiteral("From Drive"));
    ASSERT_NE(fromDrive, nullptr);
    ASSERT_EQ(fromDrive->Tabs().Count(), 1);
    EXPECT_EQ(fromDrive->Tabs().Get(0)->Text(), QStringLiteral("Текст"));

    // The second run only lists.
    const size_t before = server.Requests().size();
    // A new client without an access token, so a token request is expected again. It is the one
    // request other than a GET that the loop accepts.
    ASSERT_TRUE(run().first);
    const auto all = server.Requests();
    for (size_t i = before; i < all.size(); ++i)
        EXPECT_TRUE(all[i].Method == "GET" || all[i].Path() == "/o/oauth2/token")
            << all[i].Method.toStdString() << ' ' << all[i].Path().toStdString();
}

// The page of that id as another window of the program would change it:
// through a connection of its own, while the run holds its copy.
void EditPageElsewhere(const QString& File, qint64 PageID, const QString& Text, bool Delete) {
    // Used from request hooks and conflict callbacks, that is, in the middle of a run. The list
    // loaded here is separate from the run's, so the run can learn of the change only by asking
    // the database.
    TDB other;
    other.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
    other.Open(File);
    TNoteList l(other);
    l.LoadAccount(1);
    l.LoadTabs(true);
    TNoteTab* t = l.FindTab(PageID);
    // A page that is already gone leaves everything as it is and reports nothing. Callers find out
    // through their own checks of the text or of the missing page.
    if (!t) return;
    // When deleting, Text is not used; callers pass an empty one.
    if (Delete) {
        t->GetList().DeleteItem(t, true, false);
        return;
    }
    t->SetText(Text);
    t->Store(false);
}

// The user edits a page in the program while the run sends the version it
// read (a changed page's update, a new page's upload): the edit goes to the
// Drive in the next run instead of being taken for sent.
TEST_F(GoogleNoteSyncTest, aPageEditedWhileTheRunSendsItsOlderTextGoesUpNextRun) {
    // The first round changes a page that has a document, the second adds a page that has none.
    // The two take different requests, an update and a first upload, but the pair has to remember
    // the version that was sent in both.
    for (const bool fresh : {false, true}) {
        SCOPED_TRACE(fresh);
        const QString name = QStringLiteral("Sent page %1").arg(NextName++);
        qint64 pageID = 0;
        QString doc;
        {
            TNoteList notes(*DB);
            TNote* n = AddNote(notes, QStringLiteral("Holder %1").arg(NextName++));
            if (!fresh) {
                pageID = AddPage(*n, name, QStringLiteral("one"))->idItem();
                ASSERT_TRUE(Sync(sd2Way, true).Completed);
                doc = Drive.FindByTitle(name).ID;
                ASSERT_FALSE(doc.isEmpty());
                vexatest::WaitForALaterStamp();
                // The pages are loaded again after the run, and the page is looked up by ID in the
                // list as it is now.
                notes.LoadTabs(true);
                TNoteTab* p = notes.FindTab(pageID);
                ASSERT_NE(p, nullptr);
                p->SetText(QStringLiteral("two"));
                p->Store(false);
            } else {
                // Synchronises the note before the page is added, so its folder exists and the
                // page is what the next run has to upload.
                ASSERT_TRUE(Sync(sd2Way, true).Completed);
                pageID = AddPage(*n, name, QStringLiteral("two"))->idItem();
            }
        }
        const QString file = DB->DatabaseName();
        std::atomic<bool> edited{false};
        Drive.SetRequestHook([&](const vexatest::HttpRequest& R) {
            // The first upload request already comes after the run has read the page. The text
            // "two" is on its way when the database changes to "three".
            if (!R.Path().startsWith("/upload/") || edited.exchange(true)) return;
            EditPageElsewhere(file, pageID, QStringLiteral("three"), false);
        });
        TResult r = Sync(sd2Way, true);
        Drive.SetRequestHook({});
        ASSERT_TRUE(edited);
        ASSERT_TRUE(r.Completed) << r.Error.toStdString();
        // In the second round the document did not exist before the run, so its ID can only be
        // looked up now.
        if (doc.isEmpty()) doc = Drive.FindByTitle(name).ID;
        ASSERT_FALSE(doc.isEmpty());
        // The older text arrived, as expected. What matters is the stamp kept with it: if the pair
        // were given the stamp of the later edit, "three" would look as if it had been sent.
        EXPECT_EQ(ByID(doc).Content, QByteArray("two"));
        EXPECT_EQ(Load()->FindTab(pageID)->Text(), QStringLiteral("three"));

        r = Sync(sd2Way, true);
        ASSERT_TRUE(r.Completed) << r.Error.toStdString();
        // Only the program changed since the upload, so the new text is sent without a question. A
        // conflict here would mean that the run mistook its own upload for a change made by
        // someone else.
        EXPECT_TRUE(r.Conflicts.empty());
        EXPECT_EQ(ByID(doc).Content, QByteArray("three"));
        EXPECT_EQ(Live(name), 1);
        ASSERT_TRUE(Sync(sd2Way, true).Completed);
        EXPECT_TRUE(DriveChanges().isEmpty()) << DriveChanges().join(u", ").toStdString();
    }
}

// A run that ends after some uploads went but before their pairs were
// stored (a later upload fails): the next run pairs the page, the file the
// attachment links to and the stored attachment with what went, without a
// second copy on either side.
TEST_F(GoogleNoteSyncTest, aRunEndedBetweenTheUploadsAndTheirPairsSendsNothingTwice) {
    vexatest::TempFolder own;
    const QString linked = own.File(QStringLiteral("report.pdf"));
    {
        // The file object lives in this block, so the text is written out and the file closed
        // before the attachment refers to it.
        QFile f(linked);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("%PDF report");
    }
    // With 1 the page went up and the first attachment failed. With 2 one attachment had gone as
    // well, so there is a file on the Drive whose pair was not stored.
    for (const int went : {1, 2}) {
        SCOPED_TRACE(went);
        // Each case from no notes and an empty Drive.
        DB->ExecWriteSQL(1, QStringLiteral("delete from SyncInfoView"), false);
        TrashAll();
        const QString title = QStringLiteral("Home %1").arg(went);
        {
            TNoteList notes(*DB);
            notes.LoadAccount(1);
            // From the last note to the first, since the list gets shorter with each deletion.
            for (qsizetype i = notes.Count() - 1; i >= 0; --i) notes.DeleteItem(notes.Get(i), true, false);
            TNote* home = AddNote(notes, title);
            AddPage(*home, QStringLiteral("Chores"), QStringLiteral("dishes"));
            // A full path and no data of its own: the content is in the file on disk. The next run
            // has to recognise such an attachment by another way than stored bytes.
            AddAttachment(*home, linked, QByteArray());
            AddAttachment(*home, QStringLiteral("plan.pdf"), QByteArray("%PDF plan"));
        }
        // The page goes first, then the attachments: the upload after `went` fails.
        Drive.FailNext("POST", "/upload/drive/v2/files", vexatest::GoogleDriveServer::Fault::ServerError, 1, went);
        const TResult broken = Sync(sd2Way, true);
        // Confirms that the upload did fail. Otherwise the pairs would have been stored as usual
        // and the round would test a plain second run.
        EXPECT_FALSE(broken.Error.isEmpty());
        EXPECT_FALSE(DB->InTransaction(1));
        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE(run);
            const TResult r = Sync(sd2Way, true);
            ASSERT_TRUE(r.Completed) << r.Error.toStdString();
            auto notes = Load();
            TNote* home = ByTitle(*notes, title);
            ASSERT_NE(home, nullptr);
            EXPECT_EQ(home->Tabs().Count(), 1);
            EXPECT_EQ(home->GetAttachments().Count(), 2);
            int chores = 0, reports = 0, plans = 0;
            for (const auto& f : Drive.Files()) {
                // Counts only live files in the folder of this round, as the trash still holds
                // files of the same titles from the round before.
                if (f.Trashed || f.ParentID != Drive.FindByTitle(title).ID) continue;
                chores += f.Title == u"Chores";
                // Compared by the end of the title, because the attachment was added with its full
                // path and the title may contain more than the file name.
                reports += f.Title.endsWith(QLatin1String("report.pdf"));
                plans += f.Title == u"plan.pdf";
            }
            EXPECT_EQ(chores, 1);
            EXPECT_EQ(reports, 1);
            EXPECT_EQ(plans, 1);
            if (run == 1) { EXPECT_TRUE(DriveChanges().isEmpty()) << DriveChanges().join(u", ").toStdString(); }
        }
    }
}

// A page deleted on one side while the run holds it, or whose deletion the
// Drive refuses: the deletion is not undone, and its pair stays until the
// other side followed.
TEST_F(GoogleNoteSyncTest, aPageDeletedOnEitherSideDuringOrAcrossABrokenRunStaysDeleted) {
    // Three ways in which a deletion and a run get in each other's way: the page is deleted while
    // its new version comes down, the Drive refuses to trash the document, or the run ends just
    // after it has deleted the page itself.
    enum TWhen { DeletedWhileDownloading, LocalDeletionRefused, DriveDeletionThenBrokenRun };
    for (const TWhen when : {DeletedWhileDownloading, LocalDeletionRefused, DriveDeletionThenBrokenRun}) {
        SCOPED_TRACE(int(when));
        const QString name = QStringLiteral("Gone page %1").arg(NextName++);
        qint64 pageID = 0;
        {
            TNoteList notes(*DB);
            TNote* n = AddNote(notes, QStringLiteral("Keeper %1").arg(NextName++));
            pageID = AddPage(*n, name, QStringLiteral("old"))->idItem();
        }
        ASSERT_TRUE(Sync(sd2Way, true).Completed);
        const QString doc = Drive.FindByTitle(name).ID;
        ASSERT_FALSE(doc.isEmpty());
        const QString file = DB->DatabaseName();
        if (when == DeletedWhileDownloading) {
            // The Drive has a newer version, so the run wants to store it into a page that no
            // longer exists by then. It must not make the page again; the later runs trash the
            // document instead.
            Drive.EditFile(doc, [](vexatest::GoogleDriveServer::File& f) { f.Content = "new"; });
            Touch(doc);
            std::atomic<bool> deleted{false};
            Drive.SetRequestHook([&](const vexatest::HttpRequest& R) {
                if (R.Method != "GET" || !QUrl::fromPercentEncoding(R.Path()).contains(doc) ||
                    R.Path().startsWith("/drive/v2/files") || deleted.exchange(true))
                    return;
                EditPageElsewhere(file, pageID, QString(), true);
            });
            const TResult r = Sync(sd2Way, true);
            Drive.SetRequestHook({});
            ASSERT_TRUE(deleted);
            ASSERT_TRUE(r.Completed) << r.Error.toStdString();
        } else if (when == LocalDeletionRefused) {
            EditPageElsewhere(file, pageID, QString(), true);
            // Only the request that trashes this document fails, and it fails with an error that
            // ends the run. The document stays live, and the pair has to stay too, or the next run
            // would take the document for a new one and bring the page back.
            Drive.FailNext("POST", "/drive/v2/files/" + doc.toUtf8() + "/trash",
                           vexatest::GoogleDriveServer::Fault::ServerError);
            EXPECT_FALSE(Sync(sd2Way, true).Error.isEmpty());
            EXPECT_FALSE(ByID(doc).Trashed);
        } else {
            // The deletion starts on the Drive here, and the program follows in the run that is
            // cut off. As the page is already gone when it ends, the next run must not treat the
            // pair's remains as something to restore.
            SetTrashed(doc, true);
            // The page goes in the document pass; the run ends just after.
            int stores = 0;
            // The second time point 1 is reached belongs to the document pass, after the note pass
            // has stored.
            Reconcile::SetStorePointHookForTesting([&stores](int Point) {
                if (Point == 1 && ++stores == 2) throw EVexaError(QStringLiteral("ended here"));
            });
            const TResult broken = Sync(sd2Way, true);
            Reconcile::SetStorePointHookForTesting({});
            EXPECT_FALSE(broken.Error.isEmpty());
        }
        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE(run);
            const TResult r = Sync(sd2Way, true);
            ASSERT_TRUE(r.Completed) << r.Error.toStdString();
            // Looked up by ID, so a page made anew under another ID would not show here. Such a
            // page would have a live document, which the next check would find.
            EXPECT_EQ(Load()->FindTab(pageID), nullptr);
            EXPECT_EQ(Live(name), 0);
            if (run == 1) { EXPECT_TRUE(DriveChanges().isEmpty()) << DriveChanges().join(u", ").toStdString(); }
        }
    }
}

// The user edits the page in the program while the conflict window is open:
// neither answer is applied over the edit (Drive's version is not taken in,
// the older local one not sent as if it were the last), and the next run
// offers both versions again.
TEST_F(GoogleNoteSyncTest, aPageEditedWhileItsConflictIsAskedKeepsTheEditAndIsAskedAgain) {
    // The edit comes while the question is open, so the answer was given for a text that is no
    // longer the current one. It is tried with both answers, as each could destroy something else:
    // 1 the edit, 0 the Drive's version.
    for (const int choice : {0, 1}) {
        SCOPED_TRACE(choice);
        const QString name = QStringLiteral("Asked page %1").arg(choice);
        TNoteList notes(*DB);
        TNote* n = AddNote(notes, QStringLiteral("Asked %1").arg(choice));
        TNoteTab* p = AddPage(*n, name, QStringLiteral("old"));
        const qint64 pageID = p->idItem();
        ASSERT_TRUE(Sync(sd2Way, true).Completed);
        const QString doc = Drive.FindByTitle(name).ID;
        ASSERT_FALSE(doc.isEmpty());
        vexatest::WaitForALaterStamp();
        p->SetText(QStringLiteral("local"));
        p->Store(false);
        Drive.EditFile(doc, [](vexatest::GoogleDriveServer::File& f) { f.Content = "remote"; });
        Touch(doc);
        const QString file = DB->DatabaseName();
        // The conflicts of this page (those of the cases before are skipped).
        const auto asked = [&](const TNoteConflictList& List) {
            // Counts by page name, because the conflict of the first round is left open with
            // answer 2 and is offered again in the second.
            return std::count_if(List.begin(), List.end(), [&](const TNoteConflict& c) { return c.Title2 == name; });
        };
        TResult r = Sync(sd2Way, true, false, [&](TNoteConflictList& List) {
            ASSERT_EQ(asked(List), 1);
            // A later stamp than that of "local", so the edit can be recognised as newer than the
            // version shown in the window.
            vexatest::WaitForALaterStamp();
            EditPageElsewhere(file, pageID, QStringLiteral("mine"), false);
            // The answer for this page is given as if nothing had happened; other records are left
            // open.
            for (TNoteConflict& c : List) c.Direction = c.Title2 == name ? choice : 2;
        });
        ASSERT_TRUE(r.Completed) << r.Error.toStdString();
        EXPECT_EQ(Load()->FindTab(pageID)->Text(), QStringLiteral("mine"));
        // Holds for both answers. With 0, neither "local" nor "mine" was sent over it, so the next
        // run still has two versions to offer.
        EXPECT_EQ(ByID(doc).Content, QByteArray("remote"));
        r = Sync(sd2Way, true, false, [](TNoteConflictList& List) {
            for (TNoteConflict& c : List) c.Direction = 2;
        });
        ASSERT_TRUE(r.Completed) << r.Error.toStdString();
        EXPECT_EQ(asked(r.Conflicts), 1);
    }
}

// A page or attachment changed on both sides, and what becomes of each
// answer: applied and stored with its pair (a run ended just after that
// store asks nothing again); an edit made in the program while the window
// is open, or while the answer's document goes up or comes down, is kept
// and sent or asked again next run; a cancelled window applies nothing.
TEST_F(GoogleNoteSyncTest, conflictAnswersKeepEditsMadeMeanwhileAndACancelAppliesNothing) {
    // When something comes between the question and its result. Plain is the undisturbed case for
    // comparison. Cancelled refers to the conflict window and not to the Cancel flag of the
    // status: the run itself still completes.
    enum TWhen { Plain, EditedWhileAsked, EditedWhileCopied, Cancelled, EndedAfterStore };
    const QString file = DB->DatabaseName();
    for (const bool attachment : {false, true})
        for (const int choice : {0, 1})
            for (const TWhen when :
                 {Plain, EditedWhileAsked, EditedWhileCopied, Cancelled, EndedAfterStore}) {
                // The loops make 2 x 2 x 5 = 20 cases, so the trace names all three values; a
                // failure could not be placed otherwise.
                SCOPED_TRACE(testing::Message()
                             << "attachment " << attachment << " choice " << choice << " case " << int(when));
                const QString title = QStringLiteral("Answered %1").arg(NextName++);
                const QString name = attachment ? QStringLiteral("file %1.pdf").arg(NextName++)
                                                : QStringLiteral("Answered page %1").arg(NextName++);
                qint64 id = 0;
                {
                    TNoteList notes(*DB);
                    TNote* n = AddNote(notes, title);
                    id = attachment ? AddAttachment(*n, name, "old")->idAttachment
                                    : AddPage(*n, name, QStringLiteral("old"))->idItem();
                }
                ASSERT_TRUE(Sync(sd2Way, true).Completed);
                const QString doc = Drive.FindByTitle(name).ID;
                ASSERT_FALSE(doc.isEmpty());
                // The item as the program holds it now; Edit changes it as
                // another window of the program would.
                const auto local = [&]() -> QString {
                    // Gives one text for a page and for an attachment, so the checks below need no
                    // distinction. The texts in angle brackets match none of the expected
                    // versions: a missing note, a lost item or a second copy fails the comparison
                    // and shows which it was.
                    auto notes = Load();
                    TNote* n = ByTitle(*notes, title);
                    if (!n) return QStringLiteral("<no note>");
                    if (!attachment)
                        return n->Tabs().Count() == 1 ? n->Tabs().Get(0)->Text() : QStringLiteral("<pages>");
                    if (n->GetAttachments().Count() != 1) return QStringLiteral("<attachments>");
                    return QString::fromUtf8(n->GetAttachments().Get(0)->GetDataStream().Data());
                };
                // Takes the connection as a parameter: the edit before the run goes through the
                // test's own, the one during the run through another.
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
                    TDB other;
                    other.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
                    other.Open(file);
                    edit(Text, other);
                };
                vexatest::WaitForALaterStamp();
                // Together with the change on the Drive after it, this makes the conflict. "old"
                // is then on neither side, so any result shows which version it came from.
                edit(QStringLiteral("local"), *DB);
                Drive.EditFile(doc, [](vexatest::GoogleDriveServer::File& f) { f.Content = "remote"; });
                Touch(doc);

                // The window of this item (those of the cases before are skipped).
                bool answered = false, editedMeanwhile = false, ended = false;
                Drive.SetRequestHook([&](const vexatest::HttpRequest& R) {
                    if (!answered || when != EditedWhileCopied || editedMeanwhile) return;
                    // With answer 0 the program's version goes up, with 1 the Drive's content
                    // comes down. The edit is placed in whichever of the two requests applies.
                    const bool copy = choice == 0 ? R.Path().startsWith("/upload/")
                                                  : R.Method == "GET" &&
                                                        QUrl::fromPercentEncoding(R.Path()).contains(doc) &&
                                                        !R.Path().startsWith("/drive/v2/files");
                    if (!copy) return;
                    editedMeanwhile = true;
                    editElsewhere(QStringLiteral("mine"));
                });
                Reconcile::SetStorePointHookForTesting([&](int Point) {
                    // The first store after the answer is the one that holds its result. ended
                    // keeps the hook from throwing a second time.
                    if (answered && when == EndedAfterStore && Point == 1 && !ended) {
                        ended = true;
                        throw EVexaError(QStringLiteral("ended here"));
                    }
                });
                int shown = 0;
                const TResult r = SyncAsking(sd2Way, true, false, [&](std::vector<::TSyncItems>& Records) {
                    for (::TSyncItems& c : Records) {
                        // Records of other items are conflicts left open by earlier cases; 2
                        // leaves them open again.
                        c.Direction = c.Title2 == name ? choice : 2;
                        shown += c.Title2 == name;
                    }
                    // The edit is in the database before the window returns, so the run can notice
                    // it when it starts to apply the answer.
                    if (when == EditedWhileAsked) {
                        vexatest::WaitForALaterStamp();
                        editElsewhere(QStringLiteral("mine"));
                    }
                    answered = true;
                    return when != Cancelled;
                });
                Drive.SetRequestHook({});
                Reconcile::SetStorePointHookForTesting({});
                EXPECT_EQ(shown, 1);
                if (when == EndedAfterStore) {
                    EXPECT_TRUE(ended);
                    EXPECT_FALSE(r.Error.isEmpty());
                    EXPECT_FALSE(DB->InTransaction(1));
                } else {
                    // Includes the cancelled window: it applies no answer, but the run reports a
                    // regular end.
                    ASSERT_TRUE(r.Completed) << r.Error.toStdString();
                }
                if (when == EditedWhileCopied) EXPECT_TRUE(editedMeanwhile);

                const QString answer = choice == 0 ? QStringLiteral("local") : QStringLiteral("remote");
                const bool edited = when == EditedWhileAsked || when == EditedWhileCopied;
                // An edit made meanwhile wins over both answers. Without one, a cancelled window
                // leaves "local", and the other cases hold the chosen version. With answer 1 and
                // EndedAfterStore, for example, "remote" is already stored when the run is cut
                // off.
                EXPECT_EQ(local(), edited              ? QStringLiteral("mine")
                                   : when == Cancelled ? QStringLiteral("local")
                                                       : answer);
                // The Drive changes only with answer 0, and only if the edit did not come before
                // the copy. In EditedWhileCopied "local" was already on its way and arrives, while
                // the program holds "mine".
                const bool sent =
                    choice == 0 && (when == Plain || when == EndedAfterStore || when == EditedWhileCopied);
                EXPECT_EQ(ByID(doc).Content, sent ? QByteArray("local") : QByteArray("remote"));

                // The next run: an answer applied is settled; an item edited
                // meanwhile is sent when the Drive kept the version answered,
                // else asked again, as is every conflict of a cancelled window.
                int again = 0;
                const TResult next = SyncAsking(sd2Way, true, false, [&](std::vector<::TSyncItems>& Records) {
                    for (::TSyncItems& c : Records) {
                        again += c.Title2 == name;
                        c.Direction = 2;
                    }
                    return true;
                });
                ASSERT_TRUE(next.Completed) << next.Error.toStdString();
                // EditedWhileCopied splits by answer. With 0 the Drive holds the version that was
                // sent, so "mine" is an ordinary change and goes up without a question. With 1 the
                // Drive's version was not taken in, both sides still differ from the pair, and the
                // question comes again.
                const bool settled =
                    when == Plain || when == EndedAfterStore || (when == EditedWhileCopied && choice == 0);
                EXPECT_EQ(again, settled ? 0 : 1);
                if (when == EditedWhileCopied && choice == 0)
                    EXPECT_EQ(ByID(doc).Content, QByteArray("mine"));
                if (edited) EXPECT_EQ(local(), QStringLiteral("mine"));
                EXPECT_EQ(Live(name), 1);
            }
}

// The user renames a note in the program while a page of it comes from the
// Drive (in the run, or as the answer to its conflict): the note keeps the
// new title, which goes to its folder next run, and the page takes Drive's
// text.
TEST_F(GoogleNoteSyncTest, aNoteRenamedWhileAPageOfItComesFromTheDriveKeepsTheNewTitle) {
    // The page is stored as part of its note. If the run wrote the note from the copy it had read
    // before, the old title would replace the new one, so the rename has to outlast the storing of
    // the page.
    const QString file = DB->DatabaseName();
    for (const bool answered : {false, true}) {
        SCOPED_TRACE(answered ? "while asked" : "while the run downloads");
        const QString title = QStringLiteral("Renamed %1").arg(NextName++);
        const QString renamedTitle = title + QStringLiteral(" later");
        const QString name = QStringLiteral("Its page %1").arg(NextName++);
        qint64 pageID = 0;
        {
            TNoteList notes(*DB);
            TNote* n = AddNote(notes, title);
            pageID = AddPage(*n, name, QStringLiteral("old"))->idItem();
        }
        ASSERT_TRUE(Sync(sd2Way, true).Completed);
        const QString doc = Drive.FindByTitle(name).ID;
        const QString folder = Drive.FindByTitle(title).ID;
        ASSERT_FALSE(doc.isEmpty());
        ASSERT_FALSE(folder.isEmpty());
        // The second round needs a conflict, so the page is changed in the program too. In the
        // first only the Drive changes, and the page comes down without a question.
        if (answered) {
            vexatest::WaitForALaterStamp();
            EditPageElsewhere(file, pageID, QStringLiteral("local"), false);
        }
        Drive.EditFile(doc, [](vexatest::GoogleDriveServer::File& f) { f.Content = "remote"; });
        Touch(doc);
        bool renamed = false;
        const auto rename = [&] {
            // Set before the work, so that a further request reaching the hook does not rename
            // again.
            renamed = true;
            vexatest::WaitForALaterStamp();
            TDB other;
            other.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
            other.Open(file);
            TNoteList l(other);
            l.LoadAccount(1);
            if (TNote* n = ByTitle(l, title)) {
                n->SetTitle(renamedTitle);
                n->Store(false);
            }
        };
        // Only for the round without a conflict; in the other the rename is made by the callback
        // below, while the question is open.
        Drive.SetRequestHook([&](const vexatest::HttpRequest& R) {
            if (answered || renamed || R.Method != "GET" ||
                !QUrl::fromPercentEncoding(R.Path()).contains(doc) || R.Path().startsWith("/drive/v2/files"))
                return;
            rename();
        });
        const TResult r = SyncAsking(sd2Way, true, false, [&](std::vector<::TSyncItems>& Records) {
            for (::TSyncItems& c : Records)
                c.Direction = c.Title2 == name ? 1 : 2;
            if (answered) rename();
            return true;
        });
        Drive.SetRequestHook({});
        ASSERT_TRUE(r.Completed) << r.Error.toStdString();
        ASSERT_TRUE(renamed);
        {
            auto loaded = Load();
            // The old title has to be gone and the new one there with its one page. Checking both
            // rules out that the run made a second note for the folder's title.
            EXPECT_EQ(ByTitle(*loaded, title), nullptr);
            TNote* n = ByTitle(*loaded, renamedTitle);
            ASSERT_NE(n, nullptr);
            ASSERT_EQ(n->Tabs().Count(), 1);
            EXPECT_EQ(n->Tabs().Get(0)->Text(), QStringLiteral("remote"));
        }
        ASSERT_TRUE(Sync(sd2Way, true).Completed);
        // The folder is the one paired at the start, looked up by ID, so the rename reached it and
        // no new folder took its place.
        EXPECT_EQ(ByID(folder).Title, renamedTitle);
        EXPECT_EQ(Live(name), 1);
    }
}

} // namespace googlenotesynctest
