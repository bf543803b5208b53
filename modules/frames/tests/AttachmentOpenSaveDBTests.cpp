// Opening and saving attachments over a real database: temporary copies
// with hostile names, the edit watch that offers to store saves back, the
// stop event, decryption through a recording OpenPGP fake, the seams of
// the mail and import parts, and saving to files and folders.
#include "modules/frames/AttachmentCommon.h"
#include "modules/frames/AttachmentOpen.h"
#include "modules/frames/AttachmentSave.h"

#include "core/db/DBEvents.h"
#include "core/items/Attachment.h"
#include "core/items/MailSeam.h"
#include "core/items/MemoryStream.h"
#include "core/platform/ManualResetEvent.h"
#include "core/settings/Folders.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsLayout.h"
#include "core/settings/TempFiles.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/UserPrompts.h"
#include "mail/model/MailAccount.h"
#include "testing/TestSupport.h"
#include "ui/foundation/tests/FormsDBFixture.h"

#include <QDir>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QMutex>
#include <QSet>
#include <QThread>
#include <QUrl>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Decrypts by dropping a "PGP:" prefix; anything else fails. A "SIG:" after
// it reports a signature.
class AttOpenTestPGP : public IOpenPGPService {
public:
    // The input is unwrapped from the front. "PGP:plain text" writes "plain text" and leaves
    // Signature untouched, while "PGP:SIG:clear" writes "clear" and reports a valid signature.
    // Output is written only at the very end, so a failing call has put nothing into it.
    void DecryptAndVerify(TDB&, const QByteArray& Data, QIODevice& Output, QWidget*,
                          TPGPSignatureResult& Signature) override {
        ++Calls;
        // Both failures are the same exception type and differ only in their text. The tests
        // expect this one to pass without a box and the other one to show an error box, so the
        // word matters.
        if (Cancel) throw EVexaError(QStringLiteral("Cancel"));
        if (!Data.startsWith("PGP:")) throw EVexaError(QStringLiteral("Not an OpenPGP message"));
        QByteArray plain = Data.mid(4);
        if (plain.startsWith("SIG:")) {
            plain = plain.mid(4);
            Signature.Checked = true;
            Signature.Valid = true;
            Signature.Text = QStringLiteral("Good signature");
        }
        Output.write(plain);
    }
    int Calls = 0;
    bool Cancel = false;
};

// Runs the open and save code on a real database with the desktop replaced by a recorder. The
// watch threads, the temporary folder, the hooks and the stop event belong to the whole process,
// so whatever SetUp or a test changes there has to be put back in TearDown.
class AttachmentOpenSaveDBTest : public vexauitest::FormsDBTest {
protected:
    void SetUp() override {
        FormsDBTest::SetUp();
        // The tests compare box captions and prompt texts with these strings, so changing one here
        // means changing the expectations that quote it.
        SetLangTexts({{80, QStringLiteral("Error")},
                      {81, QStringLiteral("Warning")},
                      {82, QStringLiteral("Question")},
                      {83, QStringLiteral("Information")},
                      {1716, QStringLiteral("Choose a folder")},
                      {2301, QStringLiteral("The file %s was changed. Store it?")},
                      {2315, QStringLiteral("Decrypted files are not stored.")},
                      {2321, QStringLiteral("The file or folder \"%s\" does not exist.|Remove the link?")}});
        // TempDir is a global that decides where copies are made and which paths count as the
        // program's own. It is kept here for TearDown and must be replaced before a test opens its
        // first attachment.
        OldTempDir = TempDir;
        TempDir = Temp.Path() + u'/';
        RegisterAttachmentWatchEvents();
        // A stop event left set would end new watches at once, so each test begins with it
        // cleared.
        AttachmentWatchStopEvent().Reset();
        // The short pause keeps the tests quick. The fixed waits further down, 200 and 400 ms, are
        // chosen well above these 30 ms so that an unwanted prompt has time to appear.
        TFileRunThread::SetSettlePauseForTesting(30);
        // Instead of starting a program, the hand-off records the URL and reports success. Opened
        // is read and written under OpenedLock, and tests that open stored data wait for the
        // entry, because it need not be there when OpenAttachment returns.
        SetDesktopHandOff({[this](const QUrl& Url) {
                               QMutexLocker lock(&OpenedLock);
                               Opened.append(Url);
                               return true;
                           },
                           [](const QString&, const QStringList&) { return false; }});
        Tree = qint32(NewItemID(itNoteTree));
        Exec(QStringLiteral("insert into NOTETREEEDITVIEW (IDNOTETREE, IDACCOUNT, READACCESS, WRITEACCESS, NAME) "
                            "values (%1, 1, -1, -1, 'Work')")
                 .arg(Tree));
        Parent = InsertNote();
    }
    // The order matters: the watches are told to stop and waited for while the hooks, the
    // temporary folder and the database they may use still exist. Only then is the stop event
    // cleared and everything else put back.
    void TearDown() override {
        AttachmentWatchStopEvent().Set();
        EXPECT_TRUE(TFileRunThread::WaitForAll(10000));
        AttachmentWatchStopEvent().Reset();
        TFileRunThread::SetSettlePauseForTesting(0);
        SetDesktopHandOff({});
        SetOpenPGPService(nullptr);
        SetImportICalAttachmentHook({});
        SetShowMessageFromStreamHook({});
        SetMailAccountCheck(nullptr);
        SetAttachmentSaveDialogs({}, {});
        // Has to run before TempDir gets its old value back, while the test's own folder is still
        // the current one.
        DeleteTempFilesToDelete();
        TempDir = OldTempDir;
        FormsDBTest::TearDown();
    }

    // Both stamps lie in 2020, so a test can tell whether the note was touched by asking for
    // LASTCHANGED later than the start of 2021. The note must be inserted after Tree is set, since
    // the row names it.
    qint64 InsertNote() {
        const qint64 id = NewItemID(itNote);
        Exec(QStringLiteral("insert into NOTEEDITVIEW (IDNOTE, IDPARENT, IDNOTETREE, READACCESS, WRITEACCESS, TITLE, "
                            "STATUS, CREATED, LASTCHANGED) values (%1, 0, %2, -1, -1, 'Holder', 0, "
                            "timestamp '2020-01-01 10:00:00', timestamp '2020-01-01 10:00:00')")
                 .arg(id)
                 .arg(Tree));
        return id;
    }
    // The attachment is made inside List, so the list has to outlive every use of the returned
    // pointer. Storing it here gives it a row in the database, which StoredData can then find by
    // idAttachment.
    TAttachment* Stored(TAttachmentList& List, const QString& Name, const QByteArray& Data) {
        TAttachment* a = List.AddNew();
        a->SetFileName(Name);
        a->LoadDataFromStream(TMemoryStream(Data));
        a->Store(false);
        return a;
    }
    // Loads the row into a fresh list, so the answer comes from the database and not from the
    // attachment object the test already holds. Anything but exactly one match gives "<gone>",
    // which no test uses as data.
    QByteArray StoredData(qint64 id) {
        TAttachmentList list(*DB, 0);
        list.Load(QString::number(id));
        return list.Count() == 1 ? list.Get(0)->GetDataStream().Data() : QByteArray("<gone>");
    }
    // Returns a copy taken under the lock, so callers can walk through it while further hand-offs
    // arrive.
    QList<QUrl> OpenedUrls() {
        QMutexLocker lock(&OpenedLock);
        return Opened;
    }
    // Gives the local path of the latest hand-off. A test that opens several attachments must wait
    // for each one before opening the next, or it gets the path of the wrong copy.
    QString OpenedCopy() {
        const QList<QUrl> urls = OpenedUrls();
        return urls.isEmpty() ? QString() : urls.last().toLocalFile();
    }
    // A file that cannot be opened gives "<missing>", which keeps it apart from a file that is
    // there but empty.
    static QByteArray ReadFile(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // What an editing program does when the user saves.
    // A save by the editing program: new contents and, for a file that was
    // there, a later modification time, whatever the file system's time
    // resolution.
    static void Overwrite(const QString& path, const QByteArray& data) {
        // Taken before the file is opened, because truncating it already changes the modification
        // time.
        const QDateTime before = QFileInfo(path).lastModified();
        QFile f(path);
        // A failed assertion returns from this helper only. The calling test is marked as failed
        // but goes on running.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(data);
        // Buffered data has to reach the file before its time is set. Otherwise the write at
        // closing would replace the chosen time with the current one.
        f.flush();
        // The new time counts from the old one, not from the clock: a file stamped 10:00:00
        // becomes 10:00:01 even if both saves fall into the same second. A file that did not exist
        // has no valid time and keeps the one it was created with.
        if (before.isValid()) ASSERT_TRUE(f.setFileTime(before.addSecs(1), QFileDevice::FileModificationTime));
        f.close();
    }
    // Counts by caption, which is how the tests tell errors, warnings and signature reports apart
    // without depending on the wording of the message.
    static int BoxesWith(const TPromptAnswerer& answers, const QString& caption) {
        int n = 0;
        for (const auto& call : answers.Calls())
            if (call.Caption == caption) ++n;
        return n;
    }
    TDB& Conn() { return *Main; }

    // Temp stands for the program's temporary folder and Files for any other place on the disk.
    // The difference decides the results: a path under Temp is a copy of the program's own, a path
    // under Files is a link.
    vexatest::TempFolder Temp;
    vexatest::TempFolder Files;
    QString OldTempDir;
    QMutex OpenedLock;
    QList<QUrl> Opened;
    qint32 Tree = 0;
    qint64 Parent = 0;
};

// Each name would be troublesome if it were used as a path: climbing out of the folder, absolute,
// empty, only dots, with control characters or far too long. Every one must still give a new file
// directly in the temporary folder.
TEST_F(AttachmentOpenSaveDBTest, hostileNamesGiveOwnerOnlyCopiesDirectlyInTheTemporaryFolder) {
    const QString longName = QString(1000, u'x') + QStringLiteral(".txt");
    const QStringList names = {QStringLiteral("../../outside.txt"), QStringLiteral("a/b\\c.txt"), QString(),
                               QStringLiteral(".."), QStringLiteral("."), longName,
                               QStringLiteral("ctl\x01\x1f\nname.sh"), QStringLiteral("/etc/passwd"),
                               QStringLiteral("C:\\Windows\\evil.exe")};
    const QString folder = QDir::cleanPath(Temp.Path());
    QStringList made;
    for (const QString& name : names) {
        SCOPED_TRACE(name.left(40).toStdString());
        const QString copy = CreateTempAttachmentCopy(name);
        const QFileInfo info(copy);
        EXPECT_EQ(info.absolutePath(), folder);
        EXPECT_FALSE(info.fileName().contains(u'/'));
        // The long name has 1004 characters, so this only holds if the name is shortened.
        EXPECT_LE(info.fileName().size(), 152);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(copy).constData(), &st), 0);
        // The mask keeps the set-user-ID, set-group-ID and sticky bits as well, so exactly 0600
        // also means that none of those is set.
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        // Several of these names may shrink to the same text once cleaned, and the copies must
        // still be different files.
        EXPECT_FALSE(made.contains(copy));
        made.append(copy);
    }
    EXPECT_FALSE(QFileInfo::exists(QDir::cleanPath(Temp.Path() + QStringLiteral("/../outside.txt"))));
}

// Follows one watch through two saves and its end. The answers are queued in the order of the
// saves, No and then Yes, so the same copy shows both outcomes and that a refusal does not end the
// watch.
TEST_F(AttachmentOpenSaveDBTest, storedAttachmentOpensAsPrivateCopyAndSavesAreOfferedEachTime) {
    TAttachmentList list(Conn(), Parent);
    TAttachment* a = Stored(list, QStringLiteral("notes.txt"), "first");
    TPromptAnswerer answers;
    answers.AnswerButton(IDNO);
    answers.AnswerButton(IDYES);
    ASSERT_TRUE(OpenAttachment(*a, false, nullptr));
    // The copy reaches the desktop some time after OpenAttachment has returned, so events are
    // processed until the URL turns up.
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return !OpenedUrls().isEmpty(); }));
    const QString copy = OpenedCopy();
    EXPECT_TRUE(copy.startsWith(Temp.Path()));
    EXPECT_EQ(ReadFile(copy), QByteArray("first"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(copy).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(TFileRunThread::Running(), 1);

    // First save: No keeps the database as it was and is not asked again.
    Overwrite(copy, "second");
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return answers.Calls().size() == 1; }));
    // Waits on after the answer, so that a second question about the same save would show up in
    // the count below.
    vexatest::ProcessFor(200);
    EXPECT_EQ(answers.Calls().size(), 1);
    EXPECT_EQ(answers.Calls()[0].Text, QStringLiteral("The file %1 was changed. Store it?").arg(QFileInfo(copy).fileName()));
    EXPECT_EQ(StoredData(a->idAttachment), QByteArray("first"));

    // Second save: Yes stores data, size and stamp and touches the parent.
    Overwrite(copy, "third and longer");
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return answers.Calls().size() == 2; }));
    EXPECT_EQ(StoredData(a->idAttachment), QByteArray("third and longer"));
    // "third and longer" has 16 characters against 5 in "first", so a size left over from the
    // first version would be noticed.
    EXPECT_EQ(Int(QStringLiteral("select Size from ATTACHMENTS where IDATTACHMENT=%1").arg(a->idAttachment)), 16);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from ATTACHMENTS where IDATTACHMENT=%1 and LASTCHANGED > "
                                 "timestamp '2021-01-01 00:00:00'").arg(a->idAttachment)), 1);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from NOTES where IDNOTE=%1 and LASTCHANGED > "
                                 "timestamp '2021-01-01 00:00:00'").arg(Parent)), 1);

    // The stop event ends the watch and removes the copy.
    TDBEvents::DoEvent(dbeStopThreads);
    EXPECT_TRUE(TFileRunThread::WaitForAll(10000));
    EXPECT_FALSE(QFileInfo::exists(copy));
    // The start event clears the stop event again. Without that, attachments opened after a
    // database is reopened could not be watched.
    TDBEvents::DoEvent(dbeStartThreads);
    EXPECT_FALSE(AttachmentWatchStopEvent().IsSet());
}

TEST_F(AttachmentOpenSaveDBTest, aRefusedStoreBackShowsTheErrorAndChangesNothing) {
    // The trigger refuses updates only, and only for this file name, so storing the attachment the
    // first time still works and just the later store back fails. The exception it raises has to
    // exist in the database already, as Firebird looks it up by name.
    Exec(QStringLiteral("CREATE TRIGGER ATT_TEST_LOCKED FOR ATTACHMENTS ACTIVE BEFORE UPDATE POSITION 99 AS BEGIN "
                        "IF (OLD.FILENAME = 'locked.txt') THEN EXCEPTION NOMAILFOLDER; END"));
    TAttachmentList list(Conn(), Parent);
    TAttachment* a = Stored(list, QStringLiteral("locked.txt"), "old");
    TPromptAnswerer answers;
    answers.AnswerButton(IDYES);
    ASSERT_TRUE(OpenAttachment(*a, false, nullptr));
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return !OpenedUrls().isEmpty(); }));
    Overwrite(OpenedCopy(), "new");
    // Two boxes are expected: the question, answered with Yes, and then the error that the refused
    // update brings up.
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return answers.Calls().size() == 2; }));
    EXPECT_EQ(answers.Calls()[1].Caption, QStringLiteral("Error"));
    EXPECT_EQ(StoredData(a->idAttachment), QByteArray("old"));
    // The parent's stamp must stay in 2020 too, because a store that failed may not leave the note
    // looking changed.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from NOTES where IDNOTE=%1 and LASTCHANGED > timestamp "
                                 "'2021-01-01 00:00:00'")
                      .arg(Parent)),
              0);
}

// Covers two ways in which a copy changes without a question: it was opened read-only, or it is no
// longer under its name. No answer is queued, and any box at all would fail the test.
TEST_F(AttachmentOpenSaveDBTest, readOnlyAndVanishedCopiesAreNeverOfferedForStoring) {
    TAttachmentList list(Conn(), Parent);
    TAttachment* a = Stored(list, QStringLiteral("ro.txt"), "data");
    TAttachment* b = Stored(list, QStringLiteral("gone.txt"), "data");
    TPromptAnswerer answers;
    ASSERT_TRUE(OpenAttachment(*a, true, nullptr));
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return OpenedUrls().size() == 1; }));
    const QString roCopy = OpenedCopy();
    ASSERT_TRUE(OpenAttachment(*b, false, nullptr));
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return OpenedUrls().size() == 2; }));
    const QString goneCopy = OpenedCopy();
    Overwrite(roCopy, "changed");
    // The editing program renamed its copy away.
    ASSERT_TRUE(QFile::rename(goneCopy, goneCopy + QStringLiteral(".bak")));
    vexatest::ProcessFor(400);
    EXPECT_TRUE(answers.Calls().isEmpty());
    EXPECT_EQ(StoredData(a->idAttachment), QByteArray("data"));
    EXPECT_EQ(StoredData(b->idAttachment), QByteArray("data"));
    // The renamed file no longer has the name the program gave its copy, so the test removes it
    // itself.
    QFile::remove(goneCopy + QStringLiteral(".bak"));
}

// Unlike a text file, a docx copy is watched for a single change. Even the answer No ends the
// watch and removes the copy.
TEST_F(AttachmentOpenSaveDBTest, docxWatchEndsAfterItsFirstOfferedChange) {
    TAttachmentList list(Conn(), Parent);
    TAttachment* a = Stored(list, QStringLiteral("letter.docx"), "doc");
    TPromptAnswerer answers;
    answers.AnswerButton(IDNO);
    ASSERT_TRUE(OpenAttachment(*a, false, nullptr));
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return !OpenedUrls().isEmpty(); }));
    const QString copy = OpenedCopy();
    Overwrite(copy, "doc2");
    // The stop event has not been set here, so this wait succeeds only if the watch ends by
    // itself.
    ASSERT_TRUE(TFileRunThread::WaitForAll(10000));
    EXPECT_EQ(answers.Calls().size(), 1);
    EXPECT_FALSE(QFileInfo::exists(copy));
}

// The stored data is encrypted and the copy is plain text, so writing a save back would put the
// plain text into the database. Each save therefore gets a warning in place of the question, and
// the watch goes on to the next one.
TEST_F(AttachmentOpenSaveDBTest, decryptedCopyWarnsOnEverySaveAndIsNeverStored) {
    auto pgp = std::make_shared<AttOpenTestPGP>();
    SetOpenPGPService(pgp);
    TAttachmentList list(Conn(), Parent);
    TAttachment* a = Stored(list, QStringLiteral("secret.txt.pgp"), "PGP:plain text");
    TPromptAnswerer answers;
    ASSERT_TRUE(OpenAttachment(*a, false, nullptr));
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return !OpenedUrls().isEmpty(); }));
    const QString copy = OpenedCopy();
    EXPECT_EQ(ReadFile(copy), QByteArray("plain text"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(copy).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    for (int save = 1; save <= 2; ++save) {
        Overwrite(copy, QByteArray("edited ") + QByteArray::number(save));
        // The count must equal the number of saves, one box for each, so a question shown in
        // addition to the warning would be noticed by the end of the loop.
        ASSERT_TRUE(vexatest::ProcessUntil([&] { return answers.Calls().size() == save; }));
        EXPECT_EQ(answers.Calls().last().Caption, QStringLiteral("Warning"));
    }
    EXPECT_EQ(StoredData(a->idAttachment), QByteArray("PGP:plain text"));
    // Sets the event directly, without the database event that normally does so, to end the watch
    // inside the test and check that the plain text is removed.
    AttachmentWatchStopEvent().Set();
    EXPECT_TRUE(TFileRunThread::WaitForAll(10000));
    EXPECT_FALSE(QFileInfo::exists(copy));
}

// Whatever makes decryption fail, nothing may be left over: no watch, no hand-off and no file in
// the temporary folder. OpenAttachment still returns true in all three cases, so the result alone
// does not tell whether something was opened.
TEST_F(AttachmentOpenSaveDBTest, failedOrUnavailableDecryptionOpensNothing) {
    TAttachmentList list(Conn(), Parent);
    TAttachment* a = Stored(list, QStringLiteral("x.pgp"), "garbage");
    struct Case {
        const char* Name;
        bool Service;
        bool Cancel;
        int Boxes;
    };
    // Only the cancelled pass-phrase stays silent, since the user already knows about it. It uses
    // the same broken data as the case before, but the fake checks Cancel first.
    const Case cases[] = {{"no OpenPGP part", false, false, 1}, {"broken data", true, false, 1},
                          {"pass-phrase cancelled", true, true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto pgp = std::make_shared<AttOpenTestPGP>();
        pgp->Cancel = c.Cancel;
        SetOpenPGPService(c.Service ? pgp : nullptr);
        // A new answerer for each case starts the count of boxes at zero.
        TPromptAnswerer answers;
        EXPECT_TRUE(OpenAttachment(*a, false, nullptr));
        EXPECT_EQ(BoxesWith(answers, QStringLiteral("Error")), c.Boxes);
        EXPECT_EQ(TFileRunThread::Running(), 0);
        EXPECT_TRUE(OpenedUrls().isEmpty());
        EXPECT_TRUE(QDir(Temp.Path()).entryList(QDir::Files).isEmpty());
    }
}

// An attachment whose name is a web address or a path outside the temporary folder is a link. It
// is handed over as it stands, without a copy and without a watch.
TEST_F(AttachmentOpenSaveDBTest, linksGoToTheDesktopAndGoneFilesAskAboutTheLink) {
    TAttachmentList list(Conn(), Parent);
    TAttachment* web = list.AddNew();
    web->SetFileName(QStringLiteral("https://example.invalid/a/b.html"));
    TPromptAnswerer answers;
    EXPECT_TRUE(OpenAttachment(*web, false, nullptr));
    EXPECT_TRUE(answers.Calls().isEmpty());
    // Links are handed over within the call itself, so nothing has to be waited for here.
    ASSERT_EQ(OpenedUrls().size(), 1);
    EXPECT_EQ(OpenedUrls()[0].toString(), QStringLiteral("https://example.invalid/a/b.html"));

    const QString existing = Files.File(QStringLiteral("there.txt"));
    Overwrite(existing, "x");
    TAttachment* present = list.AddNew();
    present->SetFileName(existing);
    EXPECT_TRUE(OpenAttachment(*present, false, nullptr));
    EXPECT_EQ(OpenedUrls().last().toLocalFile(), existing);
    // The desktop got the user's own file, and no watch may run on it.
    EXPECT_EQ(TFileRunThread::Running(), 0);

    TAttachment* gone = list.AddNew();
    gone->SetFileName(Files.File(QStringLiteral("gone.txt")));
    // Both answers end in an exception. It carries the decision to the caller, which is the one to
    // remove the link; OpenAttachment does not return normally in either case.
    for (int answer : {IDYES, IDNO}) {
        answers.AnswerButton(answer);
        try {
            OpenAttachment(*gone, false, nullptr);
            ADD_FAILURE() << "no decision raised";
        } catch (const EDeadLinkDecision& decision) {
            EXPECT_EQ(decision.Remove(), answer == IDYES);
            EXPECT_EQ(decision.Message(), answer == IDYES ? QStringLiteral("remove") : QStringLiteral("dontremove"));
        }
    }
    // The two entries are the web address and the existing file, so neither attempt on the missing
    // file reached the desktop.
    EXPECT_EQ(OpenedUrls().size(), 2);
}

TEST_F(AttachmentOpenSaveDBTest, invitationsAndMessagesGoThroughTheirSeamsOnlyWhenFilled) {
    // Only the id is made, without a row for the message. The kind of the parent can be told from
    // the id, and that is enough here because the attachments keep their data in memory and are
    // not stored.
    const qint64 message = NewItemID(itMessage);
    TAttachmentList list(Conn(), message);
    TAttachment* invite = list.AddNew();
    // The capital letters check that the extension is compared without regard to case.
    invite->SetFileName(QStringLiteral("invite.ICS"));
    invite->LoadDataFromStream(TMemoryStream(QByteArray("BEGIN:VCALENDAR")));
    invite->InviteEMail = QStringLiteral("me@example.invalid");
    invite->InviteAccepted = true;
    TAttachment* eml = list.AddNew();
    eml->SetFileName(QStringLiteral("fwd.eml"));
    eml->LoadDataFromStream(TMemoryStream(QByteArray("Subject: hi\r\n\r\nbody")));

    // Unset: both open as stored files.
    EXPECT_TRUE(OpenAttachment(*invite, false, nullptr));
    EXPECT_TRUE(OpenAttachment(*eml, false, nullptr));
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return OpenedUrls().size() == 2; }));

    QByteArray imported;
    QString address;
    bool accepted = false;
    SetImportICalAttachmentHook([&](TMemoryStream& Stream, bool Accepted, const QString& EMail, const QString&) {
        imported = Stream.Data();
        accepted = Accepted;
        address = EMail;
        // The hook's false comes back as the result of OpenAttachment, which the check on the
        // invitation below relies on.
        return false;
    });
    QByteArray shown;
    SetShowMessageFromStreamHook([&](TMemoryStream& Stream) { shown = Stream.Data(); });
    EXPECT_FALSE(OpenAttachment(*invite, false, nullptr));
    EXPECT_EQ(imported, QByteArray("BEGIN:VCALENDAR"));
    EXPECT_TRUE(accepted);
    EXPECT_EQ(address, QStringLiteral("me@example.invalid"));

    // A message opens in the reader only when an account can send.
    EXPECT_TRUE(OpenAttachment(*eml, false, nullptr));
    EXPECT_TRUE(shown.isEmpty());
    // Returns true only when asked about sending, so the message reaches the reader only if the
    // caller asks for exactly that.
    SetMailAccountCheck([](TDB&, bool ForSending) { return ForSending; });
    EXPECT_TRUE(OpenAttachment(*eml, false, nullptr));
    EXPECT_EQ(shown, QByteArray("Subject: hi\r\n\r\nbody"));
    // Two URLs come from the time before the hooks were set and one from the message opened
    // without an account check. The import and the reader add none.
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return OpenedUrls().size() == 3; }));

    // An invitation of an item that is no message is a plain file.
    TAttachmentList noteList(Conn(), Parent);
    TAttachment* ics = Stored(noteList, QStringLiteral("plan.ics"), "BEGIN:VCALENDAR");
    // Emptied because it still holds the invitation imported above, which would hide whether the
    // hook ran again.
    imported.clear();
    EXPECT_TRUE(OpenAttachment(*ics, false, nullptr));
    EXPECT_TRUE(imported.isEmpty());
}

// Two of the three attachments share a name, so this also shows that copies open at the same time
// never share a file.
TEST_F(AttachmentOpenSaveDBTest, closingTheDatabaseEndsEveryWatchAndRemovesTheCopies) {
    TAttachmentList list(Conn(), Parent);
    QStringList copies;
    for (const char* name : {"one.txt", "two.txt", "one.txt"}) {
        TAttachment* a = Stored(list, QString::fromLatin1(name), name);
        ASSERT_TRUE(OpenAttachment(*a, false, nullptr));
    }
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return OpenedUrls().size() == 3; }));
    for (const QUrl& url : OpenedUrls()) copies.append(url.toLocalFile());
    EXPECT_EQ(QSet<QString>(copies.begin(), copies.end()).size(), 3);
    EXPECT_EQ(TFileRunThread::Running(), 3);
    // SetUp has registered the events already. Registering again must do no harm, since the stop
    // and start below still have to work.
    RegisterAttachmentWatchEvents();
    TDBEvents::DoEvent(dbeStopThreads);
    EXPECT_TRUE(TFileRunThread::WaitForAll(10000));
    for (const QString& copy : copies) EXPECT_FALSE(QFileInfo::exists(copy)) << copy.toStdString();
    // Clears the stop event that the closing has set.
    TDBEvents::DoEvent(dbeStartThreads);
}

// --- Saving ---------------------------------------------------------------

TEST_F(AttachmentOpenSaveDBTest, saveableMeansStoredDataOrAProgramCopy) {
    TAttachmentList list(Conn(), Parent);
    struct Case {
        QString Name;
        bool Saveable;
    };
    // None of these files is created, so the answer has to come from the name alone. A bare name
    // means stored data, a path under Temp is the program's own copy, and the other two are links,
    // whose files are not the program's to save.
    const Case cases[] = {{QStringLiteral("report.pdf"), true},
                          {Files.File(QStringLiteral("linked.pdf")), false},
                          {Temp.File(QStringLiteral("copy.pdf")), true},
                          {QStringLiteral("\\\\server\\share\\x.doc"), false}};
    for (const Case& c : cases) {
        TAttachment* a = list.AddNew();
        a->SetFileName(c.Name);
        EXPECT_EQ(IsSaveable(*a), c.Saveable) << c.Name.toStdString();
    }
}

// The dialog is replaced by one that notes the proposed name and extension and then returns
// target. It holds target by reference, so a new value set before a call is the one that call
// uses.
TEST_F(AttachmentOpenSaveDBTest, saveAsProposesTheValidNameAndWritesTheData) {
    TAttachmentList list(Conn(), Parent);
    TAttachment* linked = list.AddNew();
    linked->SetFileName(Files.File(QStringLiteral("linked.pdf")));
    TAttachment* plain = Stored(list, QStringLiteral("a:b.txt"), "plain");
    auto pgp = std::make_shared<AttOpenTestPGP>();
    SetOpenPGPService(pgp);
    TAttachment* secret = Stored(list, QStringLiteral("data.txt.pgp"), "PGP:SIG:clear");

    QStringList proposed, extensions;
    QString target;
    SetAttachmentSaveDialogs(
        [&](QWidget*, QString& FileName, const QString& DefaultExt) {
            proposed.append(FileName);
            extensions.append(DefaultExt);
            FileName = target;
            return true;
        },
        {});
    SaveAttachmentAs(*linked, false, nullptr);
    // A link is turned away before the dialog is reached, so no name has been proposed.
    EXPECT_TRUE(proposed.isEmpty());

    target = Files.File(QStringLiteral("out.txt"));
    SaveAttachmentAs(*plain, false, nullptr);
    // The colon is not valid in file names everywhere and is replaced, so "a:b.txt" is proposed as
    // "a_b.txt".
    EXPECT_EQ(proposed.last(), QStringLiteral("a_b.txt"));
    EXPECT_EQ(extensions.last(), QStringLiteral("txt"));
    EXPECT_EQ(ReadFile(target), QByteArray("plain"));

    TPromptAnswerer answers;
    target = Files.File(QStringLiteral("clear.txt"));
    SaveAttachmentAs(*secret, true, nullptr);
    // With decryption the proposal loses its last extension, "data.txt.pgp" becoming "data.txt",
    // because what is written is the plain content.
    EXPECT_EQ(proposed.last(), QStringLiteral("data.txt"));
    EXPECT_EQ(ReadFile(target), QByteArray("clear"));
    // The fake reports a signature for data starting with "PGP:SIG:", and saving must show that
    // report once.
    EXPECT_EQ(BoxesWith(answers, QStringLiteral("Information")), 1);
}

// The source has to be read or decrypted completely before the target is touched. If the target
// were opened first, its old contents would be gone by the time the failure shows.
TEST_F(AttachmentOpenSaveDBTest, aFailedWriteLeavesTheOldFileWhole) {
    TAttachmentList list(Conn(), Parent);
    // A program copy whose file went away cannot be read.
    TAttachment* lost = list.AddNew();
    lost->SetFileName(Temp.File(QStringLiteral("vanished.txt")));
    const QString target = Files.File(QStringLiteral("keep.txt"));
    Overwrite(target, "old contents");
    SetAttachmentSaveDialogs(
        [&](QWidget*, QString& FileName, const QString&) {
            FileName = target;
            return true;
        },
        {});
    // The two failures reach the user differently: unreadable data is thrown to the caller, while
    // a failed decryption further down is reported in a box and the call returns.
    EXPECT_THROW(SaveAttachmentAs(*lost, false, nullptr), EVexaError);
    EXPECT_EQ(ReadFile(target), QByteArray("old contents"));
    // A failed decryption too.
    SetOpenPGPService(std::make_shared<AttOpenTestPGP>());
    TAttachment* broken = Stored(list, QStringLiteral("keep.txt.pgp"), "not encrypted");
    TPromptAnswerer answers;
    SaveAttachmentAs(*broken, true, nullptr);
    EXPECT_EQ(ReadFile(target), QByteArray("old contents"));
    EXPECT_EQ(BoxesWith(answers, QStringLiteral("Error")), 1);
}

// Names are made unique among the files of one run only. Three times "report.pdf" gives
// report.pdf, report-1.pdf and report-2.pdf in the order of the list, while a file left from an
// earlier run is replaced.
TEST_F(AttachmentOpenSaveDBTest, savingToAFolderGivesRunUniqueNamesAndRemembersTheFolder) {
    TAttachmentList list(Conn(), Parent);
    QList<TAttachment*> chosen = {Stored(list, QStringLiteral("report.pdf"), "one"),
                                  Stored(list, QStringLiteral("report.pdf"), "two"),
                                  Stored(list, QStringLiteral("other.txt"), "three"),
                                  Stored(list, QStringLiteral("report.pdf"), "four")};
    // A link among the chosen attachments is passed over without stopping the others.
    TAttachment* linked = list.AddNew();
    linked->SetFileName(Files.File(QStringLiteral("linked.txt")));
    chosen.append(linked);
    const QString folder = Files.File(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(folder));
    Overwrite(folder + QStringLiteral("/other.txt"), "from before");
    Settings::Files::LastExportDir = QStringLiteral("/start/here/");
    QString startedAt, caption;
    // Folder carries a value both ways: it comes in as the remembered folder and goes out as the
    // chosen one.
    SetAttachmentSaveDialogs({}, [&](QWidget*, const QString& Caption, QString& Folder) {
        startedAt = Folder;
        caption = Caption;
        Folder = folder;
        return true;
    });
    SaveAttachmentsToFolder(chosen, nullptr, false);
    EXPECT_EQ(startedAt, QStringLiteral("/start/here/"));
    EXPECT_EQ(caption, QStringLiteral("Choose a folder"));
    // The dialog returned the folder without a slash at the end, and it is remembered with one.
    EXPECT_EQ(Settings::Files::LastExportDir.Get(), folder + u'/');
    EXPECT_EQ(ReadFile(folder + QStringLiteral("/report.pdf")), QByteArray("one"));
    EXPECT_EQ(ReadFile(folder + QStringLiteral("/report-1.pdf")), QByteArray("two"));
    EXPECT_EQ(ReadFile(folder + QStringLiteral("/report-2.pdf")), QByteArray("four"));
    // A file from before is overwritten.
    EXPECT_EQ(ReadFile(folder + QStringLiteral("/other.txt")), QByteArray("three"));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/linked.txt")));

    // Cancel and an empty list write nothing.
    SetAttachmentSaveDialogs({}, [&](QWidget*, const QString&, QString&) { return false; });
    SaveAttachmentsToFolder(chosen, nullptr, false);
    SaveAttachmentsToFolder({}, nullptr, false);
    // Still the four files of the first run: three reports and other.txt.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 4);
    // The setting outlives this test, so it is put back for those that follow.
    Settings::Files::LastExportDir.Reset();
}

// --- Shared helpers and the mail seam ----------------------------------------

TEST_F(AttachmentOpenSaveDBTest, moduleIndexOfEachParentKind) {
    // Several kinds of item share a module, such as contacts and their groups under 4. An
    // attachment belongs to none and gives -1.
    const std::pair<TItemType, int> table[] = {
        {itContact, 4},  {itContGroup, 4},   {itNote, 3},        {itTask, 1},        {itToDo, 2},
        {itAttachment, -1}, {itNoteTab, 3},  {itMessage, 5},     {itMailFolder, 5},  {itMailAccount, 5},
        {itPassEntry, 6}, {itPassGroup, 6},  {itNoteTree, 3},    {itToDoList, 2},    {itMailIdentity, 5},
        {itSMTPServer, 5}, {itAnchor, 3},    {itCalendar, 1}};
    for (const auto& [kind, module] : table) {
        EXPECT_EQ(AttachmentModuleIndex(kind), module) << int(kind);
        // A new id is enough to find the module, because the kind can be told from the id without
        // reading a row.
        EXPECT_EQ(AttachmentModuleIndexOfParent(NewItemID(kind)), module) << int(kind);
    }
    EXPECT_EQ(AttachmentModuleIndexOfParent(0), -1);
    EXPECT_EQ(AttachmentModuleIndexOfParent(-1), -1);
    // A single setting holds the mode of all modules. Starting from 0 lets the checks show that
    // switching module 3 on leaves module 4 off, and that switching it off again brings back
    // exactly 0.
    Settings::Layout::AttFullMode = 0;
    SetAttachmentListMode(3, true);
    EXPECT_TRUE(AttachmentListMode(3));
    EXPECT_FALSE(AttachmentListMode(4));
    SetAttachmentListMode(3, false);
    EXPECT_EQ(Settings::Layout::AttFullMode.Get(), 0u);
    // The highest module in the table is 6, so 9 is out of range and must simply count as off.
    EXPECT_FALSE(AttachmentListMode(9));
}

TEST_F(AttachmentOpenSaveDBTest, shellIconsComeWithoutTouchingNamesThatAreNotLocal) {
    const QString local = Files.File(QStringLiteral("real.txt"));
    Overwrite(local, "x");
    // Only the first name belongs to a file that exists. The others still have to give an icon,
    // with or without an extension.
    for (const QString& name : {local, QStringLiteral("bare.pdf"), QStringLiteral("no-extension"),
                                QStringLiteral("//server/share/folder"), QStringLiteral("//server/share/x.doc")})
        EXPECT_FALSE(FileShellIcon(name).isNull()) << name.toStdString();
    const QPixmap small = FileShellPixmap(QStringLiteral("bare.pdf"), 16, Qt::white);
    EXPECT_EQ(small.size(), QSize(16, 16));
}

TEST_F(AttachmentOpenSaveDBTest, templateMessagesAreThoseInTheirAccountsTemplatesFolder) {
    InstallMailModel();
    // The rows are made in the order of their references: the account first, then the folders that
    // name it, and at last the account's templates folder, which needs folder 2002 to be there.
    Exec(QStringLiteral("insert into MailAccountView (idAccount, Name, AccountIndex) values (1001, 'Mine', 1001)"));
    for (int folder : {2001, 2002})
        Exec(QStringLiteral("insert into MailFolderView (idFolder, idParent, idAccount, Name, FolderIndex, SyncType, "
                            "DeleteDays) values (%1, 0, 1001, 'f%1', 0, 0, 0)")
                 .arg(folder));
    Exec(QStringLiteral("update MailAccountView set TemplatesFolder=2002 where idAccount=1001"));
    // Inserts a message with the fixed size 777, which is the value MessageSize is checked against
    // below.
    auto message = [&](int folder) {
        const qint64 id = NewItemID(itMessage);
        Exec(QStringLiteral("insert into MessageView (idMessage, idParent, idFolder, idAccount, Created, Subject, "
                            "Headers, Body, BodyText, MsgSize) values (%1, 0, %2, 1001, current_timestamp, 'm', 'H', "
                            "'b', '', 777)")
                 .arg(id)
                 .arg(folder));
        return id;
    };
    const qint64 inbox = message(2001);
    const qint64 draft = message(2002);
    EXPECT_FALSE(IsTemplateMessage(Conn(), inbox));
    EXPECT_TRUE(IsTemplateMessage(Conn(), draft));
    // An id without a message behind it is no template and raises no error.
    EXPECT_FALSE(IsTemplateMessage(Conn(), NewItemID(itMessage)));
    EXPECT_EQ(MessageSize(Conn(), draft), 777);
    SetTemplateMessageCheck(nullptr);
    // Without the check installed the answer is false even for the message in the templates
    // folder, so the frames can work without the mail part.
    EXPECT_FALSE(IsTemplateMessage(Conn(), draft));
}

} // namespace
