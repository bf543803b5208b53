// The password step of a Google run against an embedded program database
// and the loopback Drive service: the folder and the enciphered document,
// the master-password loop, the field, entry and group passes, the entry
// conflicts and the upload.

#include "core/db/DB.h"
#include "core/db/schema/tests/SchemaFixture.h"
#include "core/items/PassEntry.h"
#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "core/settings/SettingsItems.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/DateTime.h"
#include "core/utils/LangText.h"
#include "core/utils/Status.h"
#include "sync/framework/ReconcilePass.h"
#include "sync/google/GoogleDrive.h"
#include "sync/google/GooglePassSync.h"
#include "sync/google/PassParser.h"
#include "testing/GoogleDriveServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <deque>

namespace googlepasssynctest {

using namespace GoogleSync;
using DriveFile = vexatest::GoogleDriveServer::File;

// Drive keeps a folder as a file of this type. FolderCount() relies on it to tell the program's
// folder from a document of the same title.
const QString FolderMIME = QStringLiteral("application/vnd.google-apps.folder");
const QString FileTitle = QStringLiteral("Vexa_Passwords.json.encr");
// Pairings are stored per device and kind. Sync() and PairCount() must use the same number, or the
// counts would come out as 0 whatever the step stored.
constexpr qint32 Device = 7;

// Each test gets a database from the base class, its own loopback Drive and one stored Google
// profile. Sync() runs the password step on them, while the other helpers play the user, another
// device or a second window between the runs. They share Clock, so the order of calls to Later()
// decides which change counts as newer.
class GooglePassSyncTest : public vexatest::SchemaTest {
protected:
    void SetUp() override {
        SchemaTest::SetUp();
        // Both settings are fixed so that no test depends on their defaults. With these values
        // conflicts reach AskConflicts, where Sync() counts them, and a deleted entry can still be
        // found in the trash.
        Settings::Sync::ConflictReplace.Set(false);
        Settings::Trash::Enabled.Set(true);
        TDateTime::SetClockForTestingUTC(Clock);
        ShowStatus(QStringLiteral("Sync"), 10, true);
        // Text 4291 is what a refused key length shows up as in TResult::Error; tests compare with
        // this wording.
        SetLangTexts({{4289, QStringLiteral("Master password:")}, {4291, QStringLiteral("Key length refused")}});
        Params = std::make_unique<TThreadParamList>(*DB);
        Profile = Params->AddNew();
        Profile->SetSyncType(stGoogle);
        Profile->SetName(QStringLiteral("Google"));
        // The profile has to be in the database before a run, since StoredMaster() looks it up
        // there by its number.
        Profile->Store(false);
    }
    void TearDown() override {
        // Profile points into the list owned by Params, so it is cleared first. The list in turn
        // holds the database and has to go before the base class takes that down.
        Profile = nullptr;
        Params.reset();
        HideStatus();
        ClearLangTexts();
        TDateTime::ReleaseClockForTesting();
        Settings::Sync::ConflictReplace.Reset();
        Settings::Trash::Enabled.Reset();
        SchemaTest::TearDown();
    }

    // Moves the program's clock on, so that what changes next is newer
    // than the pairs stored so far (beyond the 5-second margin).
    void Later(qint64 Seconds = 60) {
        // Clock counts milliseconds, while lastChanged in a document counts seconds. That is why
        // tests that write a document's stamp use Clock / 1000.
        Clock += Seconds * 1000;
        TDateTime::SetClockForTestingUTC(Clock);
    }

    // What one run showed to the outside. Result is preset to Cancelled and keeps that value when
    // the step throws, so it means something only if Error is empty; most tests check Error first.
    struct TResult {
        TPassStepResult Result = TPassStepResult::Cancelled;
        QString Error;
        int Asked = 0;
        int ConflictsShown = 0;
        bool Wrote = false;
    };
    // One password step. Answers: the master-password prompt's answers in
    // turn (empty when they run out); Choose sets the conflict directions
    // (unset: the window is cancelled).
    TResult Sync(TSyncDirection Dir = sd2Way, bool DeleteItems = true, std::deque<QString> Answers = {},
                 const std::function<void(std::vector<::TSyncItems>&)>& Choose = {}) {
        Profile->SetDirection(Dir);
        Profile->SetDeleteItems(DeleteItems);
        // A new client for each run, pointed at the loopback server for both of its endpoints, so
        // nothing a client remembers passes from one run to the next.
        TGoogleDrive client;
        client.SetEndpoints(Drive.URL(), Drive.URL());
        client.ClientID = QStringLiteral("drive-client");
        client.ClientSecret = QStringLiteral("drive-secret");
        client.SetRefreshToken(QStringLiteral("1//refresh-0"));
        TResult r;
        TPassStepUser user;
        // The callbacks hold references to r and Answers, which live only as long as this call.
        // The step runs to its end inside it, so they are never used later.
        user.AskMasterPassword = [&] {
            ++r.Asked;
            // An empty answer stands for a closed prompt. Tests that give too few answers
            // therefore end in Cancelled and do not ask for ever.
            if (Answers.empty()) return QString();
            const QString a = Answers.front();
            Answers.pop_front();
            return a;
        };
        user.AskConflicts = [&](std::vector<::TSyncItems>& Records) {
            ++r.ConflictsShown;
            // Copied before Choose runs, so LastConflicts shows the records as the step offered
            // them, without the directions a test sets.
            LastConflicts = Records;
            if (!Choose) return false;
            Choose(Records);
            return true;
        };
        int checks = 0;
        user.Cancelled = [&] {
            // The hook runs before the answer is given, so whatever a test changes in it is in
            // place when the step goes on.
            if (OnCancelCheck) OnCancelCheck(++checks);
            // At -1 the step is never cancelled. At 0 the first check drops the counter below zero
            // and cancels; at 1 the first check passes and the second cancels.
            return CancelAfter >= 0 && --CancelAfter < 0;
        };
        // Requests of earlier runs stay in the server's list. Counting from here makes Wrote speak
        // of this run alone, also when the step ended with an exception.
        const size_t start = Drive.Requests().size();
        try {
            r.Result = SyncGooglePasswords(*DB, Device, *Profile, client, user);
        } catch (const std::exception& e) {
            r.Error = QString::fromUtf8(e.what());
        }
        r.Wrote = Drive.WroteSince(start);
        return r;
    }

    void SetMaster(const QString& Master) {
        Profile->Params().SetValue(QStringLiteral("MasterPass"), Master);
        Profile->Store(false);
    }
    QString StoredMaster() {
        // Read through a list of its own, so that the answer is what the database holds and not
        // what the Profile object has in memory.
        TThreadParamList list(*DB);
        list.Load(Profile->idThreadParam());
        return list.Count() ? list.Get(0)->Params().Values(QStringLiteral("MasterPass")) : QString();
    }

    // The folder and document of another device holding Document, with
    // Master; answers the document's id.
    QString PutDocument(const QString& Document, const QString& Master, QString Folder = {}) {
        // Without a folder given, a new one is made on every call. A test that puts several
        // documents has to pass the folder, or it ends up with several folders of the same title.
        if (Folder.isEmpty()) Folder = Drive.AddFolder(QStringLiteral("VexaPlanner"), Drive.RootID());
        return Drive.AddFile(FileTitle, Folder, Encipher(Document, Master));
    }
    static QByteArray Encipher(const QString& Document, const QString& Master) {
        // Key and text both go in as UTF-8 bytes, so the length that counts for the key is that of
        // the bytes and not of the characters.
        return EncryptPassFile(Document.toUtf8(), Master.toUtf8(), PassFileKeyTable()).toLatin1();
    }
    // The document on the Drive as the program reads it.
    QJsonObject ReadDocument(const QString& Master, const QString& ID = {}) {
        // Several documents may bear the same title, trashed ones among them; a test with more
        // than one names the document it means by its ID.
        const DriveFile f = ID.isEmpty() ? Drive.FindByTitle(FileTitle) : Drive.FindByID(ID);
        const QByteArray plain = DecryptPassFile(f.Content, Master.toUtf8(), PassFileKeyTable());
        return QJsonDocument::fromJson(plain).object();
    }
    static QJsonObject PasswordTitled(const QJsonObject& Doc, const QString& Title) {
        // The first match wins, and an empty object means there is none. Tests use isEmpty() on
        // the result to ask whether an entry is in the document.
        for (const QJsonValue& v : Doc.value(QStringLiteral("passwords")).toArray())
            if (v.toObject().value(QStringLiteral("title")).toString() == Title) return v.toObject();
        return {};
    }

    qint32 AddCustomField(const QString& Name) {
        TPassEntryFieldList fields(*DB);
        fields.LoadAll();
        // AddField answers a position in the list. The caller needs the definition's number
        // instead, since that is what SetFieldByID takes.
        const qsizetype p = fields.AddField(Name, 0);
        const qint32 id = fields.Get(p)->idField();
        fields.Store(false);
        return id;
    }
    qint64 AddEntry(const QString& Title, const QString& User, const QString& Password,
                    const std::vector<std::pair<qint32, QString>>& More = {}) {
        TPassEntryList list(*DB);
        TPassEntry* e = list.AddNew();
        // 801 is the title, 802 the user name and 803 the password. More carries any further
        // fields by number: 805 for the web address or the number of a custom field.
        e->SetFieldByID(801, Title);
        e->SetFieldByID(802, User);
        e->SetFieldByID(803, Password);
        for (const auto& [id, value] : More) e->SetFieldByID(id, value);
        e->Store(false);
        return e->idItem();
    }
    qint64 AddGroup(const QString& Title, const QStringList& Members, qint64 Parent = 0) {
        TPassGroupList list(*DB);
        TPassGroup* g = list.AddNew();
        g->SetTitle(Title);
        g->SetidParent(Parent);
        // Members are entry numbers written as text, the form in which GetPassEntries() gives them
        // back.
        for (const QString& m : Members) g->AddPassEntry(m);
        list.Store(false);
        return g->idItem();
    }
    std::unique_ptr<TPassEntryList> Entries() {
        // The entries belong to the list, so the list itself is handed out. A pointer from
        // EntryTitled() is valid only while that list lives; in EntryTitled(*Entries(), ...) this
        // is to the end of the statement.
        auto list = std::make_unique<TPassEntryList>(*DB);
        list->LoadAll();
        return list;
    }
    TPassEntry* EntryTitled(TPassEntryList& List, const QString& Title) {
        for (qsizetype i = 0; i < List.Count(); ++i)
            if (List.Get(i)->GetFieldByID(801) == Title) return List.Get(i);
        return nullptr;
    }
    qsizetype PairCount(qint32 Kind) {
        TSyncInfoList pairs(*DB, stGoogle);
        // Loads from the database, so pairings a run built in memory but never stored do not
        // count.
        pairs.Load(Device, Kind);
        return pairs.Count();
    }
    int FolderCount() {
        int n = 0;
        for (const DriveFile& f : Drive.Files())
            if (f.MimeType == FolderMIME && f.Title == QStringLiteral("VexaPlanner") && !f.Trashed) ++n;
        return n;
    }

    // The document as another device changes it: Edit gets the plain
    // document, which goes back enciphered.
    void EditDocument(const QString& Master, const std::function<void(QJsonObject& Doc)>& Edit) {
        // Reads the document as it is now, so Master must be the password it is currently
        // enciphered with. With another one Edit would be given an object without the entries and
        // the old content would be lost.
        QJsonObject doc = ReadDocument(Master);
        Edit(doc);
        Drive.EditFile(Drive.FindByTitle(FileTitle).ID, [&](DriveFile& f) {
            f.Content = Encipher(QString::fromUtf8(QJsonDocument(doc).toJson(QJsonDocument::Compact)), Master);
        });
    }
    // The password of the document's entry Title, changed now.
    void SetDocumentPassword(const QString& Master, const QString& Title, const QString& Value) {
        EditDocument(Master, [&](QJsonObject& Doc) {
            QJsonArray passwords = Doc.value(QStringLiteral("passwords")).toArray();
            for (int i = 0; i < passwords.size(); ++i) {
                QJsonObject p = passwords.at(i).toObject();
                if (p.value(QStringLiteral("title")).toString() != Title) continue;
                p.insert(QStringLiteral("password"), Value);
                // The stamp is what makes the change visible to the step. Later() has to be called
                // first, or the stamp is no newer than the pairs of the last run.
                p.insert(QStringLiteral("lastChanged"), Clock / 1000);
                // QJsonArray::at() and value() hand out copies. The changed object must be put
                // back into the array, and the array into the document, or the edit is lost.
                passwords.replace(i, p);
            }
            Doc.insert(QStringLiteral("passwords"), passwords);
        });
    }
    // The user changes the entry's password in a window of the program
    // (a connection of its own).
    void EditEntryElsewhere(qint64 ID, const QString& Password) {
        // A second connection has its own transaction, so the edit is committed independently of
        // whatever the step has open or has already read.
        const auto other = Connect(QStringLiteral("SYSDBA"));
        TPassEntryList list(*other);
        list.LoadAll();
        TPassEntry* e = list.Get(list.IndexOfItem(ID));
        e->SetFieldByID(803, Password);
        e->Store(false);
    }
    QStringList DocumentTitles(const QString& Master, const char* Collection = "passwords",
                               const char* Name = "title") {
        // By default the titles of the passwords. With "groups" and "name", or "additionalTypes"
        // and "typeName", the same walk gives the names of groups or field types. The list is
        // sorted, so order in the document does not matter to a comparison.
        QStringList titles;
        for (const QJsonValue& v : ReadDocument(Master).value(QLatin1String(Collection)).toArray())
            titles << v.toObject().value(QLatin1String(Name)).toString();
        titles.sort();
        return titles;
    }
    QStringList EntryTitles() {
        QStringList titles;
        auto entries = Entries();
        for (qsizetype i = 0; i < entries->Count(); ++i) titles << entries->Get(i)->GetFieldByID(801);
        titles.sort();
        return titles;
    }
    QStringList GroupTitles() {
        TPassGroupList groups(*DB);
        groups.LoadAll();
        QStringList titles;
        for (qsizetype i = 0; i < groups.Count(); ++i) titles << groups.Get(i)->Title();
        titles.sort();
        return titles;
    }

    // In milliseconds, and later than the 1700000000 seconds used in most documents here. A
    // document put on the Drive by a test is thus older than anything the test adds locally.
    qint64 Clock = 1'750'000'000'000;
    vexatest::GoogleDriveServer Drive;
    std::unique_ptr<TThreadParamList> Params;
    TThreadParam* Profile = nullptr;
    std::vector<::TSyncItems> LastConflicts;
    // Counted down at every cancel check of Sync(); -1 lets all of them pass.
    int CancelAfter = -1;
    // Called at each cancel check of a step with its number (from 1): the
    // first comes once the entries are read, the second once they are
    // stored, before the groups.
    std::function<void(int Check)> OnCancelCheck;
};

TEST_F(GooglePassSyncTest, firstRunMakesFolderAndUploadsEntriesFieldsAndGroups) {
    const qint32 pin = AddCustomField(QStringLiteral("PIN"));
    const qint64 mail = AddEntry(QStringLiteral("Mail"), QStringLiteral("bob"), QStringLiteral("s3cret"),
                                 {{pin, QStringLiteral("1234")}, {805, QStringLiteral("https://mail.example/in")}});
    const qint64 bank = AddEntry(QStringLiteral("Bank"), QStringLiteral("bob"), QStringLiteral("pw"));
    // The Bank entry is put into a group and into that group's child, so the upload has to carry
    // several memberships for one password as well as the parent link.
    const qint64 top = AddGroup(QStringLiteral("Private"), {QString::number(mail), QString::number(bank)});
    AddGroup(QStringLiteral("Money"), {QString::number(bank)}, top);
    SetMaster(QStringLiteral("master"));

    const TResult r = Sync();
    ASSERT_TRUE(r.Error.isEmpty()) << r.Error.toStdString();
    EXPECT_EQ(r.Result, TPassStepResult::Done);
    EXPECT_EQ(r.Asked, 0);
    EXPECT_EQ(FolderCount(), 1);
    const DriveFile file = Drive.FindByTitle(FileTitle);
    ASSERT_FALSE(file.ID.isEmpty());
    EXPECT_EQ(Drive.FindByID(file.ParentID).Title, QStringLiteral("VexaPlanner"));
    EXPECT_EQ(Drive.FindByID(file.ParentID).ParentID, Drive.RootID());
    // Hexadecimal text only, never the plain document.
    EXPECT_FALSE(file.Content.contains("s3cret"));
    // The cipher writes upper-case digits, so turning the content to upper case must change
    // nothing.
    EXPECT_EQ(file.Content.toUpper(), file.Content);

    const QJsonObject doc = ReadDocument(QStringLiteral("master"));
    EXPECT_EQ(doc.value(QStringLiteral("version")).toInt(), 1);
    const QJsonArray types = doc.value(QStringLiteral("additionalTypes")).toArray();
    ASSERT_EQ(types.size(), 1);
    EXPECT_EQ(types.at(0).toObject().value(QStringLiteral("typeName")).toString(), QStringLiteral("PIN"));
    const QJsonObject m = PasswordTitled(doc, QStringLiteral("Mail"));
    EXPECT_EQ(m.value(QStringLiteral("username")).toString(), QStringLiteral("bob"));
    EXPECT_EQ(m.value(QStringLiteral("password")).toString(), QStringLiteral("s3cret"));
    EXPECT_EQ(m.value(QStringLiteral("url")).toString(), QStringLiteral("https://mail.example/in"));
    const QJsonArray fields = m.value(QStringLiteral("additionalFields")).toArray();
    // Only PIN appears among the additional fields. The web address, field 805, has a member of
    // its own in the document and must not turn up here as well.
    ASSERT_EQ(fields.size(), 1);
    EXPECT_EQ(fields.at(0).toObject().value(QStringLiteral("value")).toString(), QStringLiteral("1234"));
    // The bank entry belongs to both groups; the child names its parent.
    const QJsonArray groups = doc.value(QStringLiteral("groups")).toArray();
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(PasswordTitled(doc, QStringLiteral("Bank")).value(QStringLiteral("groupsID")).toArray().size(), 2);
    // The two start values differ on purpose: if neither group were found, 0 and -1 would still
    // make the comparison below fail.
    qint64 privateID = 0, parentOfMoney = -1;
    for (const QJsonValue& g : groups) {
        const QJsonObject o = g.toObject();
        if (o.value(QStringLiteral("name")).toString() == QStringLiteral("Private"))
            privateID = o.value(QStringLiteral("id")).toInteger();
        else
            parentOfMoney = o.value(QStringLiteral("parentId")).toInteger();
    }
    EXPECT_EQ(parentOfMoney, privateID);

    // One pairing for each item uploaded: two entries, one custom field and two groups. The
    // built-in fields that were filled get no pairing here.
    EXPECT_EQ(PairCount(PassEntriesKindKey), 2);
    EXPECT_EQ(PairCount(PassFieldsKindKey), 1);
    EXPECT_EQ(PairCount(PassGroupsKindKey), 2);

    // Nothing changed: the second run writes the same content back, one file.
    Later();
    const TResult again = Sync();
    ASSERT_TRUE(again.Error.isEmpty()) << again.Error.toStdString();
    EXPECT_EQ(again.Result, TPassStepResult::Done);
    // Counts every file of that title, so a second run that made a new document in place of
    // updating the old one would show up as 2.
    int files = 0;
    for (const DriveFile& f : Drive.Files()) files += f.Title == FileTitle ? 1 : 0;
    EXPECT_EQ(files, 1);
    EXPECT_EQ(Entries()->Count(), 2);
}

TEST_F(GooglePassSyncTest, secondDeviceMergesByTitleUserAndNames) {
    const QString master = QStringLiteral("shared master");
    PutDocument(QStringLiteral(
                    "{\"additionalTypes\":[{\"globalId\":1,\"id\":5,\"typeName\":\"PIN\",\"lastChanged\":1700000000}],"
                    "\"groups\":[{\"globalId\":2,\"id\":3,\"parentId\":0,\"name\":\"Work\",\"lastChanged\":1700000000}],"
                    "\"passwords\":[{\"additionalFields\":[{\"idType\":5,\"value\":\"9876\"}],\"globalId\":100,"
                    "\"groupsID\":[3],\"lastChanged\":1700000000,\"notes\":\"two\\nlines\",\"password\":\"remote\","
                    "\"title\":\"Mail\",\"url\":\"\",\"username\":\"bob\"},"
                    "{\"additionalFields\":[],\"globalId\":200,\"groupsID\":[3],\"lastChanged\":1700000000,"
                    "\"notes\":\"\",\"password\":\"vpn-pw\",\"title\":\"VPN\",\"url\":\"\",\"username\":\"ann\"}],"
                    "\"version\":1}"),
                master);
    const qint32 pin = AddCustomField(QStringLiteral("PIN"));
    // Title and user name equal those in the document but the password differs, so the checks
    // below can tell a mere pairing from a copy in either direction.
    const qint64 mail = AddEntry(QStringLiteral("Mail"), QStringLiteral("bob"), QStringLiteral("local"));
    AddEntry(QStringLiteral("Shop"), QStringLiteral("eve"), QStringLiteral("shop-pw"));
    const qint64 work = AddGroup(QStringLiteral("Work"), {QString::number(mail)});
    SetMaster(master);

    const TResult r = Sync();
    ASSERT_TRUE(r.Error.isEmpty()) << r.Error.toStdString();
    EXPECT_EQ(r.Result, TPassStepResult::Done);
    EXPECT_EQ(FolderCount(), 1);

    auto entries = Entries();
    // Mail is on both sides and counts once; Shop is only here and VPN only in the document, which
    // makes three on each side after the run.
    ASSERT_EQ(entries->Count(), 3);
    // Matched by title and user name: nothing copied either way.
    EXPECT_EQ(EntryTitled(*entries, QStringLiteral("Mail"))->idItem(), mail);
    EXPECT_EQ(EntryTitled(*entries, QStringLiteral("Mail"))->GetFieldByID(803), QStringLiteral("local"));
    TPassEntry* vpn = EntryTitled(*entries, QStringLiteral("VPN"));
    ASSERT_NE(vpn, nullptr);
    EXPECT_EQ(vpn->GetFieldByID(803), QStringLiteral("vpn-pw"));
    EXPECT_EQ(vpn->GetFieldByID(802), QStringLiteral("ann"));

    // The group is paired by name, not made twice; a match copies nothing.
    TPassGroupList groups(*DB);
    groups.LoadAll();
    ASSERT_EQ(groups.Count(), 1);
    EXPECT_EQ(groups.Get(0)->idItem(), work);
    EXPECT_EQ(PairCount(PassGroupsKindKey), 1);

    const QJsonObject doc = ReadDocument(master);
    EXPECT_EQ(doc.value(QStringLiteral("additionalTypes")).toArray().size(), 1); // PIN paired by name
    EXPECT_EQ(doc.value(QStringLiteral("passwords")).toArray().size(), 3);
    // The globalId given by the other device stays. Had the step written Mail as a new password,
    // its number would have changed and that device would lose its pairing.
    EXPECT_EQ(PasswordTitled(doc, QStringLiteral("Mail")).value(QStringLiteral("globalId")).toInteger(), 100);
    EXPECT_FALSE(PasswordTitled(doc, QStringLiteral("Shop")).isEmpty());
    EXPECT_EQ(doc.value(QStringLiteral("groups")).toArray().size(), 1);
    (void)pin;
}

TEST_F(GooglePassSyncTest, wrongMasterPasswordAsksUntilOneFitsAndStoresIt) {
    PutDocument(QStringLiteral("{\"passwords\":[{\"globalId\":1,\"title\":\"A\",\"username\":\"u\",\"password\":\"p\","
                               "\"lastChanged\":1700000000}],\"version\":1}"),
                QStringLiteral("right"));
    SetMaster(QStringLiteral("wrong"));
    // The stored password is tried first without a question. It fails, then "also wrong" fails,
    // then "right" fits, so the prompt came up twice for three attempts.
    const TResult r = Sync(sd2Way, true, {QStringLiteral("also wrong"), QStringLiteral("right")});
    ASSERT_TRUE(r.Error.isEmpty()) << r.Error.toStdString();
    EXPECT_EQ(r.Result, TPassStepResult::Done);
    EXPECT_EQ(r.Asked, 2);
    EXPECT_EQ(StoredMaster(), QStringLiteral("right"));
    ASSERT_NE(EntryTitled(*Entries(), QStringLiteral("A")), nullptr);
    EXPECT_EQ(ReadDocument(QStringLiteral("right")).value(QStringLiteral("version")).toInt(), 1);
}

TEST_F(GooglePassSyncTest, cancelledPromptChangesNothingAndUploadsNothing) {
    const QString id = PutDocument(QStringLiteral("{\"passwords\":[],\"version\":1}"), QStringLiteral("right"));
    const QByteArray before = Drive.FindByID(id).Content;
    AddEntry(QStringLiteral("Local"), QStringLiteral("me"), QStringLiteral("pw"));
    SetMaster(QStringLiteral("wrong"));
    // The stored password fails, the first prompt brings "still wrong", which fails as well, and
    // the second prompt finds no answer left and ends the step. That makes two questions and no
    // upload.
    const TResult r = Sync(sd2Way, true, {QStringLiteral("still wrong")});
    EXPECT_TRUE(r.Error.isEmpty()) << r.Error.toStdString();
    EXPECT_EQ(r.Result, TPassStepResult::Cancelled);
    EXPECT_EQ(r.Asked, 2);
    EXPECT_FALSE(r.Wrote);
    EXPECT_EQ(Drive.FindByID(id).Content, before);
    EXPECT_EQ(Entries()->Count(), 1);
    EXPECT_EQ(PairCount(PassEntriesKindKey), 0);
    EXPECT_EQ(PairCount(PassFieldsKindKey), 0);
    // The last answer typed stays in the profile.
    EXPECT_EQ(StoredMaster(), QStringLiteral("still wrong"));
}

TEST_F(GooglePassSyncTest, noDocumentWithMasterPassAsksNothingAndUploadsNewOne) {
    // The folder is there but holds no document. The step has to use it and not make a second one.
    const QString folder = Drive.AddFolder(QStringLiteral("VexaPlanner"), Drive.RootID());
    AddEntry(QStringLiteral("Only"), QStringLiteral("me"), QStringLiteral("pw"));
    SetMaster(QStringLiteral("master"));
    const TResult r = Sync();
    ASSERT_TRUE(r.Error.isEmpty()) << r.Error.toStdString();
    EXPECT_EQ(r.Result, TPassStepResult::Done);
    // With no document there is nothing to try the password on, so the stored one is taken as it
    // is.
    EXPECT_EQ(r.Asked, 0);
    EXPECT_EQ(FolderCount(), 1);
    EXPECT_EQ(Drive.FindByTitle(FileTitle).ParentID, folder);
    EXPECT_FALSE(PasswordTitled(ReadDocument(QStringLiteral("master")), QStringLiteral("Only")).isEmpty());
}

TEST_F(GooglePassSyncTest, emptyMasterPassWithoutDocumentAsksBeforeUploading) {
    AddEntry(QStringLiteral("Only"), QStringLiteral("me"), QStringLiteral("pw"));
    // An empty master password cannot be used for a new document, as an empty key enciphers to
    // nothing. The step has to ask before it writes; here nobody answers, so no file appears.
    const TResult cancelled = Sync();
    EXPECT_EQ(cancelled.Result, TPassStepResult::Cancelled);
    EXPECT_EQ(cancelled.Asked, 1);
    EXPECT_TRUE(Drive.FindByTitle(FileTitle).ID.isEmpty());

    const TResult r = Sync(sd2Way, true, {QStringLiteral("typed")});
    ASSERT_TRUE(r.Error.isEmpty()) << r.Error.toStdString();
    EXPECT_EQ(r.Result, TPassStepResult::Done);
    // The answer is kept in the profile, so a later run can open the document without asking.
    EXPECT_EQ(StoredMaster(), QStringLiteral("typed"));
    EXPECT_FALSE(PasswordTitled(ReadDocument(QStringLiteral("typed")), QStringLiteral("Only")).isEmpty());
}

TEST_F(GooglePassSyncTest, masterPasswordOf256BytesIsRefusedBeforeAnyWrite) {
    AddEntry(QStringLiteral("Only"), QStringLiteral("me"), QStringLiteral("pw"));
    // 256 plain letters are 256 bytes, a length the cipher refuses. The error has to come before
    // the first write and before any pairing is stored.
    SetMaster(QString(256, u'k'));
    const TResult r = Sync();
    EXPECT_EQ(r.Error, QStringLiteral("Key length refused"));
    EXPECT_FALSE(r.Wrote);
    EXPECT_EQ(PairCount(PassEntriesKindKey), 0);

    // A typed answer of that length is refused the same way and not kept.
    PutDocument(QStringLiteral("{\"version\":1}"), QStringLiteral("right"));
    SetMaster(QStringLiteral("wrong"));
    // Each of these characters takes two bytes in UTF-8, so 128 of them make 256 bytes: the length
    // is judged after the conversion.
    const TResult typed = Sync(sd2Way, true, {QString(128, QChar(0xE9))}); // 256 UTF-8 bytes
    EXPECT_EQ(typed.Error, QStringLiteral("Key length refused"));
    EXPECT_FALSE(typed.Wrote);
    // A typed answer that merely does not fit is kept in the profile, but one of a refused length
    // is not; the former password stays.
    EXPECT_EQ(StoredMaster(), QStringLiteral("wrong"));
}

TEST_F(GooglePassSyncTest, badDocumentsEndTheStepWithoutUploading) {
    struct Case {
        const char* Name;
        QByteArray Content;
        bool Error;
    };
    const QString master = QStringLiteral("master");
    // The first case deciphers properly but holds a password that is no object, so the parser
    // raises its error and the step ends with it. The other two read as no document, which looks
    // the same as a wrong master password, so the user is asked.
    const Case cases[] = {
        {"password element no object", Encipher(QStringLiteral("{\"passwords\":[42],\"version\":1}"), master), true},
        {"not hex digits", QByteArray("this is not hex at all!"), false},
        {"odd length of garbage", QByteArray("ABC"), false},
    };
    const QString folder = Drive.AddFolder(QStringLiteral("VexaPlanner"), Drive.RootID());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Documents of the earlier cases go to the trash, so that the step finds only the one of
        // this round.
        for (const DriveFile& f : Drive.Files())
            if (f.Title == FileTitle) Drive.EditFile(f.ID, [](DriveFile& e) { e.Trashed = true; });
        // Put with an empty text first and then overwritten, because the content of a case is the
        // raw file and must not be enciphered again.
        const QString id = PutDocument(QString(), master, folder);
        Drive.EditFile(id, [&](DriveFile& f) { f.Content = c.Content; });
        SetMaster(master);
        const TResult r = Sync();
        EXPECT_FALSE(r.Wrote);
        EXPECT_EQ(Drive.FindByID(id).Content, c.Content);
        if (c.Error) {
            EXPECT_EQ(r.Error, QStringLiteral("Password item parsing error"));
        } else {
            EXPECT_TRUE(r.Error.isEmpty());
            EXPECT_EQ(r.Result, TPassStepResult::Cancelled); // asked, no answer
            EXPECT_EQ(r.Asked, 1);
        }
    }
}

TEST_F(GooglePassSyncTest, failedUploadKeepsEntryFieldAndGroupPairsUnstored) {
    const qint64 only = AddEntry(QStringLiteral("Only"), QStringLiteral("me"), QStringLiteral("pw"));
    AddCustomField(QStringLiteral("PIN"));
    AddGroup(QStringLiteral("Work"), {QString::number(only)});
    SetMaster(QStringLiteral("master"));
    // A new document is sent with POST and an existing one with PUT, so this fault strikes the
    // very first upload.
    Drive.FailNext("POST", "/upload", vexatest::GoogleDriveServer::Fault::ServerError);
    const TResult r = Sync();
    EXPECT_FALSE(r.Error.isEmpty());
    EXPECT_TRUE(Drive.FindByTitle(FileTitle).ID.isEmpty());
    // Pairings are stored only once the document is on the Drive. That holds for all three kinds,
    // since each of them would claim an item the document does not have.
    EXPECT_EQ(PairCount(PassEntriesKindKey), 0);
    EXPECT_EQ(PairCount(PassFieldsKindKey), 0);
    // Paired, a group the document never got would read as deleted there.
    EXPECT_EQ(PairCount(PassGroupsKindKey), 0);
    EXPECT_EQ(Entries()->Count(), 1);

    // The next run finds them new again and uploads them.
    const TResult next = Sync();
    // With no pairings left behind, the repeated run treats entry and group as new and ends as a
    // first run would have.
    ASSERT_TRUE(next.Error.isEmpty()) << next.Error.toStdString();
    EXPECT_EQ(PairCount(PassEntriesKindKey), 1);
    EXPECT_EQ(PairCount(PassGroupsKindKey), 1);
    TPassGroupList groups(*DB);
    groups.LoadAll();
    ASSERT_EQ(groups.Count(), 1);
    EXPECT_EQ(groups.Get(0)->Title(), QStringLiteral("Work"));
    EXPECT_EQ(ReadDocument(QStringLiteral("master")).value(QStringLiteral("groups")).toArray().size(), 1);
    EXPECT_EQ(ReadDocument(QStringLiteral("master")).value(QStringLiteral("passwords")).toArray().size(), 1);
}

TEST_F(GooglePassSyncTest, severalFoldersOrDocumentsUseTheFirst) {
    const QString master = QStringLiteral("master");
    // Three documents in two folders: "One" and "Two" lie in the first folder and an empty one in
    // the second. Exactly one of them may take part in the run.
    const QString first = Drive.AddFolder(QStringLiteral("VexaPlanner"), Drive.RootID());
    const QString second = Drive.AddFolder(QStringLiteral("VexaPlanner"), Drive.RootID());
    const QString one = PutDocument(QStringLiteral("{\"passwords\":[{\"globalId\":1,\"title\":\"One\",\"lastChanged\":"
                                                   "1700000000}],\"version\":1}"),
                                    master, first);
    const QString two = PutDocument(QStringLiteral("{\"passwords\":[{\"globalId\":2,\"title\":\"Two\",\"lastChanged\":"
                                                   "1700000000}],\"version\":1}"),
                                    master, first);
    PutDocument(QStringLiteral("{\"version\":1}"), master, second);
    SetMaster(master);
    const QByteArray twoBefore = Drive.FindByID(two).Content;
    const TResult r = Sync();
    ASSERT_TRUE(r.Error.isEmpty()) << r.Error.toStdString();
    EXPECT_EQ(FolderCount(), 2); // no third folder
    auto entries = Entries();
    ASSERT_EQ(entries->Count(), 1);
    EXPECT_NE(EntryTitled(*entries, QStringLiteral("One")), nullptr);
    // The document not chosen keeps its content byte for byte. Reading and writing both would mix
    // two stores.
    EXPECT_EQ(Drive.FindByID(two).Content, twoBefore);
    EXPECT_EQ(PasswordTitled(ReadDocument(master, one), QStringLiteral("One")).value(QStringLiteral("globalId")).toInteger(), 1);
}

TEST_F(GooglePassSyncTest, changesOnBothSidesBecomeConflictsDecidedByTheUser) {
    const QString master = QStringLiteral("master");
    AddEntry(QStringLiteral("Mail"), QStringLiteral("bob"), QStringLiteral("v1"));
    AddEntry(QStringLiteral("Bank"), QStringLiteral("bob"), QStringLiteral("b1"));
    SetMaster(master);
    // The first run pairs both entries. Without the pairings, the differing passwords further down
    // would be matched by title and user name and no conflict would arise.
    ASSERT_TRUE(Sync().Error.isEmpty());

    // Both sides change both entries.
    Later();
    QJsonObject doc = ReadDocument(master);
    QJsonArray passwords = doc.value(QStringLiteral("passwords")).toArray();
    for (int i = 0; i < passwords.size(); ++i) {
        QJsonObject p = passwords.at(i).toObject();
        p.insert(QStringLiteral("password"), p.value(QStringLiteral("title")).toString() + QStringLiteral("-remote"));
        // Stamped with the document's own change time, newer than the pairs of the first run; the
        // local edits below are newer than them too. Changed on both sides is what makes a
        // conflict.
        p.insert(QStringLiteral("lastChanged"), Clock / 1000);
        passwords.replace(i, p);
    }
    doc.insert(QStringLiteral("passwords"), passwords);
    const QString id = Drive.FindByTitle(FileTitle).ID;
    Drive.EditFile(id, [&](DriveFile& f) {
        f.Content = Encipher(QString::fromUtf8(QJsonDocument(doc).toJson(QJsonDocument::Compact)), master);
    });
    {
        auto entries = Entries();
        for (const char* t : {"Mail", "Bank"}) {
            TPassEntry* e = EntryTitled(*entries, QString::fromLatin1(t));
            e->SetFieldByID(803, QString::fromLatin1(t) + QStringLiteral("-local"));
            e->Store(false);
        }
    }
    Later();

    // The first window is cancelled: nothing applied, both stay conflicts.
    const TResult cancelled = Sync();
    // Closing the conflict window does not end the step with an error. The two entries are left as
    // they are on both sides and are offered again in the next run.
    ASSERT_TRUE(cancelled.Error.isEmpty()) << cancelled.Error.toStdString();
    EXPECT_EQ(cancelled.ConflictsShown, 1);
    ASSERT_EQ(LastConflicts.size(), 2u);
    for (const ::TSyncItems& c : LastConflicts) {
        EXPECT_TRUE(c.Title2 == QStringLiteral("Mail") || c.Title2 == QStringLiteral("Bank"));
        EXPECT_FALSE(c.Text2.contains(QStringLiteral("-remote"))); // the preview shows no password
    }

    // Now Mail keeps the local version, Bank takes the document's.
    Later();
    const TResult r = Sync(sd2Way, true, {}, [](std::vector<::TSyncItems>& Records) {
        // Direction 0 keeps the program's version and 1 takes the document's. Choosing a different
        // one for each entry shows that records are decided singly.
        for (::TSyncItems& c : Records) c.Direction = c.Title2 == QStringLiteral("Mail") ? 0 : 1;
    });
    ASSERT_TRUE(r.Error.isEmpty()) << r.Error.toStdString();
    EXPECT_EQ(r.ConflictsShown, 1);
    auto entries = Entries();
    EXPECT_EQ(EntryTitled(*entries, QStringLiteral("Mail"))->GetFieldByID(803), QStringLiteral("Mail-local"));
    EXPECT_EQ(EntryTitled(*entries, QStringLiteral("Bank"))->GetFieldByID(803), QStringLiteral("Bank-remote"));
    const QJsonObject after = ReadDocument(master);
    EXPECT_EQ(PasswordTitled(after, QStringLiteral("Mail")).value(QStringLiteral("password")).toString(),
              QStringLiteral("Mail-local"));
    EXPECT_EQ(PasswordTitled(after, QStringLiteral("Bank")).value(QStringLiteral("password")).toString(),
              QStringLiteral("Bank-remote"));

    // Settled: the next run finds no conflict.
    Later();
    const TResult settled = Sync();
    // Both sides now agree and the pairings were renewed, so neither entry counts as changed any
    // more.
    EXPECT_EQ(settled.ConflictsShown, 0);
}

TEST_F(GooglePassSyncTest, deletionsOnEitherSideFollowTheDirection) {
    const QString master = QStringLiteral("master");
    const qint64 keep = AddEntry(QStringLiteral("Keep"), QStringLiteral("u"), QStringLiteral("p"));
    const qint64 gone = AddEntry(QStringLiteral("Gone"), QStringLiteral("u"), QStringLiteral("p"));
    AddGroup(QStringLiteral("Old"), {QString::number(keep), QString::number(gone)});
    SetMaster(master);
    ASSERT_TRUE(Sync().Error.isEmpty());

    // Another device removed "Gone" and the group "Old".
    Later();
    QJsonObject doc = ReadDocument(master);
    QJsonArray kept;
    for (const QJsonValue& v : doc.value(QStringLiteral("passwords")).toArray()) {
        QJsonObject p = v.toObject();
        if (p.value(QStringLiteral("title")).toString() == QStringLiteral("Gone")) continue;
        // The group "Old" goes too, so the remaining password has to lose its reference to it, as
        // a device that removes a group would write it.
        p.insert(QStringLiteral("groupsID"), QJsonArray());
        kept.append(p);
    }
    doc.insert(QStringLiteral("passwords"), kept);
    doc.insert(QStringLiteral("groups"), QJsonArray());
    const QString id = Drive.FindByTitle(FileTitle).ID;
    Drive.EditFile(id, [&](DriveFile& f) {
        f.Content = Encipher(QString::fromUtf8(QJsonDocument(doc).toJson(QJsonDocument::Compact)), master);
    });
    const TResult r = Sync(sd2Way, true);
    ASSERT_TRUE(r.Error.isEmpty()) << r.Error.toStdString();
    auto entries = Entries();
    // "Gone" was paired and is missing from the document, which reads as deleted there. Without
    // its pairing it would count as new here and be uploaded again.
    ASSERT_EQ(entries->Count(), 1);
    EXPECT_EQ(entries->Get(0)->idItem(), keep);
    TPassGroupList groups(*DB);
    groups.LoadAll();
    EXPECT_EQ(groups.Count(), 0);
    // Opened with true, the list holds the trash: the deletion that came from the document moved
    // the entry there.
    TPassEntryList trash(*DB, true);
    trash.LoadAll();
    EXPECT_GE(trash.IndexOfItem(gone), 0);

    // Deleted here: the document loses it (from VexaPlanner, DeleteItems on).
    Later();
    {
        TPassEntryList list(*DB);
        list.LoadAll();
        list.DeleteItem(keep, true, false);
    }
    // The one-way direction still carries deletions when DeleteItems is on. "Keep" was the last
    // password, so the document ends up empty but remains.
    ASSERT_TRUE(Sync(sdFromVexa, true).Error.isEmpty());
    EXPECT_EQ(ReadDocument(master).value(QStringLiteral("passwords")).toArray().size(), 0);
}

TEST_F(GooglePassSyncTest, customFieldEmptiedLocallyLeavesTheDocument) {
    const QString master = QStringLiteral("master");
    const qint32 pin = AddCustomField(QStringLiteral("PIN"));
    AddEntry(QStringLiteral("Card"), QStringLiteral("u"), QStringLiteral("p"), {{pin, QStringLiteral("1111")}});
    AddEntry(QStringLiteral("NoPin"), QStringLiteral("u"), QStringLiteral("p"));
    SetMaster(master);
    ASSERT_TRUE(Sync().Error.isEmpty());
    EXPECT_EQ(PasswordTitled(ReadDocument(master), QStringLiteral("NoPin"))
                  .value(QStringLiteral("additionalFields"))
                  .toArray()
                  .size(),
              0); // an empty value never makes one
    Later();
    {
        auto entries = Entries();
        TPassEntry* e = EntryTitled(*entries, QStringLiteral("Card"));
        // Emptying the value must take the field out of the document's password altogether.
        // Keeping it with an empty text would not do, which is why the size is compared and not
        // the value.
        e->SetFieldByID(pin, QString());
        e->Store(false);
    }
    Later();
    ASSERT_TRUE(Sync().Error.isEmpty());
    EXPECT_EQ(PasswordTitled(ReadDocument(master), QStringLiteral("Card"))
                  .value(QStringLiteral("additionalFields"))
                  .toArray()
                  .size(),
              0);
}

TEST_F(GooglePassSyncTest, readOnlyFieldRightNeverTouchesLocalDefinitions) {
    // The field pass is called directly with a parser and lists of its own; no Drive and no master
    // password take part.
    TPassParser parser;
    parser.SetJSON(QStringLiteral("{\"additionalTypes\":[{\"globalId\":1,\"id\":4,\"typeName\":\"Secret question\","
                                  "\"lastChanged\":1700000000}],\"version\":1}"));
    TPassEntryFieldList fields(*DB);
    // Counting also loads the list, so the pass is given the definitions that exist.
    const qsizetype before = [&] {
        fields.LoadAll();
        return fields.Count();
    }();
    TSyncInfoList pairs(*DB, stGoogle);
    // The last argument says that the user may only read field definitions. In the second call
    // below it is the one that differs.
    SyncGooglePassFields(*DB, Device, sd2Way, parser, fields, pairs, true, true);
    TPassEntryFieldList reloaded(*DB);
    reloaded.LoadAll();
    EXPECT_EQ(reloaded.Count(), before);
    // Looked up in a newly loaded list, because only that shows whether a definition reached the
    // database.
    EXPECT_EQ(reloaded.IndexOfFieldByName(QStringLiteral("Secret question")), -1);
    EXPECT_EQ(pairs.Count(), 0); // the type stays unpaired

    // Without the right the same pass adds and pairs the definition.
    TSyncInfoList pairs2(*DB, stGoogle);
    SyncGooglePassFields(*DB, Device, sd2Way, parser, fields, pairs2, true, false);
    EXPECT_EQ(pairs2.Count(), 1);
    TPassEntryFieldList again(*DB);
    again.LoadAll();
    EXPECT_GE(again.IndexOfFieldByName(QStringLiteral("Secret question")), 0);
}

TEST_F(GooglePassSyncTest, cancelAfterFieldPassUploadsNothing) {
    AddEntry(QStringLiteral("Only"), QStringLiteral("me"), QStringLiteral("pw"));
    SetMaster(QStringLiteral("master"));
    // The first check already answers "cancel". It comes once the entries are read, so the step
    // has work in hand at this moment and has to drop it: no file, no pairings, and no error
    // either.
    CancelAfter = 0;
    const TResult r = Sync();
    EXPECT_TRUE(r.Error.isEmpty());
    EXPECT_EQ(r.Result, TPassStepResult::Cancelled);
    EXPECT_TRUE(Drive.FindByTitle(FileTitle).ID.isEmpty());
    EXPECT_EQ(PairCount(PassEntriesKindKey), 0);
}

TEST_F(GooglePassSyncTest, renamesOfFieldsTravelBothWays) {
    const QString master = QStringLiteral("master");
    const qint32 pin = AddCustomField(QStringLiteral("PIN"));
    AddEntry(QStringLiteral("Card"), QStringLiteral("u"), QStringLiteral("p"), {{pin, QStringLiteral("1111")}});
    SetMaster(master);
    ASSERT_TRUE(Sync().Error.isEmpty());
    // Reads the document anew on each call, so the same lambda shows the name before and after a
    // run.
    const auto typeName = [&] {
        return ReadDocument(master)
            .value(QStringLiteral("additionalTypes"))
            .toArray()
            .at(0)
            .toObject()
            .value(QStringLiteral("typeName"))
            .toString();
    };
    ASSERT_EQ(typeName(), QStringLiteral("PIN"));

    // Renamed here: the type follows.
    Later();
    {
        TPassEntryFieldList fields(*DB);
        fields.LoadAll();
        // The field keeps its number and only its name changes. The pairing goes by number, so the
        // step can find the type that has to be renamed.
        fields.FindField(pin)->SetName(QStringLiteral("Card PIN"));
        fields.Store(false);
    }
    Later();
    ASSERT_TRUE(Sync().Error.isEmpty());
    EXPECT_EQ(typeName(), QStringLiteral("Card PIN"));

    // Renamed in the document only: the definition follows.
    Later();
    QJsonObject doc = ReadDocument(master);
    QJsonArray types = doc.value(QStringLiteral("additionalTypes")).toArray();
    QJsonObject type = types.at(0).toObject();
    type.insert(QStringLiteral("typeName"), QStringLiteral("Bank PIN"));
    // The name alone would not do: the stamp has to be newer than the pairing for the step to take
    // this side as the changed one.
    type.insert(QStringLiteral("lastChanged"), Clock / 1000);
    types.replace(0, type);
    doc.insert(QStringLiteral("additionalTypes"), types);
    Drive.EditFile(Drive.FindByTitle(FileTitle).ID, [&](DriveFile& f) {
        f.Content = Encipher(QString::fromUtf8(QJsonDocument(doc).toJson(QJsonDocument::Compact)), master);
    });
    Later();
    ASSERT_TRUE(Sync().Error.isEmpty());
    TPassEntryFieldList fields(*DB);
    fields.LoadAll();
    EXPECT_EQ(fields.FindField(pin)->GetName(), QStringLiteral("Bank PIN"));
    // Still one pairing after two renames. A rename taken for a removal and a new type would have
    // left another number of pairs or dropped the values.
    EXPECT_EQ(PairCount(PassFieldsKindKey), 1);
}

TEST_F(GooglePassSyncTest, typeNamedLikeBuiltInFieldPairsWithItAndCopiesNoValues) {
    const QString master = QStringLiteral("master");
    // The name of built-in field 805 comes from language text 6855. Setting it makes the name
    // known, so the document below can hold a type with exactly the same one.
    SetLangTexts({{6855, QStringLiteral("Web address")}});
    TPassEntryFieldList fields(*DB);
    fields.LoadAll();
    const QString builtIn = fields.FindField(805)->GetName();
    ASSERT_EQ(builtIn, QStringLiteral("Web address"));
    PutDocument(QStringLiteral("{\"additionalTypes\":[{\"globalId\":1,\"id\":9,\"typeName\":\"%1\",\"lastChanged\":"
                               "1700000000}],\"passwords\":[{\"globalId\":3,\"title\":\"T\",\"url\":\"https://a\","
                               "\"additionalFields\":[{\"idType\":9,\"value\":\"other\"}],\"lastChanged\":1700000000}],"
                               "\"version\":1}")
                    .arg(builtIn),
                master);
    SetMaster(master);
    ASSERT_TRUE(Sync().Error.isEmpty());
    TSyncInfoList pairs(*DB, stGoogle);
    pairs.Load(Device, PassFieldsKindKey);
    ASSERT_EQ(pairs.Count(), 1);
    // The type's number in the document, 9, is paired with the built-in field, 805, so no custom
    // definition of the same name is made.
    EXPECT_EQ(pairs.Get(0)->idRecord(), 9);
    EXPECT_EQ(pairs.Get(0)->idLocalRecord(), 805);
    auto entries = Entries();
    ASSERT_EQ(entries->Count(), 1);
    // The field's own value comes from the document's url member. The value "other", stored under
    // the type of the same name, must not overwrite it.
    EXPECT_EQ(entries->Get(0)->GetFieldByID(805), QStringLiteral("https://a"));
}

TEST_F(GooglePassSyncTest, unpairedItemsFollowDirectionAndDeleteItems) {
    struct Case {
        TSyncDirection Dir;
        bool DeleteItems;
        QStringList Local; // titles afterwards, sorted
        QStringList Document;
    };
    const QStringList both{QStringLiteral("Local"), QStringLiteral("Remote")};
    const QStringList local{QStringLiteral("Local")};
    const QStringList remote{QStringLiteral("Remote")};
    // "Local" is only in the program and "Remote" only in the document. From VexaPlanner with
    // deletion, Remote leaves the document; without deletion it stays there but is not brought
    // here. The direction to VexaPlanner mirrors this, and both ways copies each item across
    // whatever DeleteItems says.
    const Case cases[] = {
        {sd2Way, true, both, both},          {sd2Way, false, both, both},
        {sdFromVexa, true, local, local},    {sdFromVexa, false, local, both},
        {sdToVexa, true, remote, remote},    {sdToVexa, false, both, remote},
    };
    const QString master = QStringLiteral("master");
    SetMaster(master);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "direction " << int(c.Dir) << " delete " << c.DeleteItems);
        // A fresh start: no pairs, no entries, one document with one password.
        for (qint32 kind : {PassEntriesKindKey, PassFieldsKindKey, PassGroupsKindKey}) {
            // Pairings of the round before have to go. With them left, a missing entry would read
            // as deleted, while this table is about items that were never paired.
            TSyncInfoList pairs(*DB, stGoogle);
            pairs.Delete(Device, kind);
        }
        {
            TPassEntryList list(*DB);
            list.LoadAll();
            while (list.Count()) list.DeleteItem(list.Get(0)->idItem(), false, false);
        }
        for (const DriveFile& f : Drive.Files())
            if (f.Title == FileTitle) Drive.EditFile(f.ID, [](DriveFile& e) { e.Trashed = true; });
        // Empty in the first round, as no folder exists yet, and PutDocument() then makes one.
        // Later rounds find it and put their document into the same folder.
        const QString folder = Drive.FindByTitle(QStringLiteral("VexaPlanner")).ID;
        const QString id = PutDocument(QStringLiteral("{\"passwords\":[{\"globalId\":77,\"title\":\"Remote\",\"username\":\"r\","
                                   "\"lastChanged\":1700000000}],\"version\":1}"),
                    master, folder);
        AddEntry(QStringLiteral("Local"), QStringLiteral("l"), QStringLiteral("pw"));

        const TResult r = Sync(c.Dir, c.DeleteItems);
        ASSERT_TRUE(r.Error.isEmpty()) << r.Error.toStdString();
        QStringList titles;
        auto entries = Entries();
        for (qsizetype i = 0; i < entries->Count(); ++i) titles << entries->Get(i)->GetFieldByID(801);
        titles.sort();
        EXPECT_EQ(titles, c.Local);
        QStringList docTitles;
        // Asked by ID, because the trashed documents of earlier rounds bear the same title.
        for (const QJsonValue& v : ReadDocument(master, id).value(QStringLiteral("passwords")).toArray())
            docTitles << v.toObject().value(QStringLiteral("title")).toString();
        docTitles.sort();
        EXPECT_EQ(docTitles, c.Document);
    }
}

TEST_F(GooglePassSyncTest, documentGroupsComeBackWithParentsAndBothMemberships) {
    const QString master = QStringLiteral("master");
    // The child is listed first: the reader puts parents first.
    PutDocument(QStringLiteral("{\"groups\":[{\"globalId\":12,\"id\":2,\"parentId\":1,\"name\":\"Child\",\"lastChanged\":"
                               "1700000000},{\"globalId\":11,\"id\":1,\"parentId\":0,\"name\":\"Top\",\"lastChanged\":"
                               "1700000000}],\"passwords\":[{\"globalId\":5,\"title\":\"Both\",\"groupsID\":[1,2],"
                               "\"lastChanged\":1700000000},{\"globalId\":6,\"title\":\"None\",\"groupsID\":[],"
                               "\"lastChanged\":1700000000}],\"version\":1}"),
                master);
    SetMaster(master);
    const TResult r = Sync();
    ASSERT_TRUE(r.Error.isEmpty()) << r.Error.toStdString();
    auto entries = Entries();
    const QString both = QString::number(EntryTitled(*entries, QStringLiteral("Both"))->idItem());
    TPassGroupList groups(*DB);
    groups.LoadAll();
    ASSERT_EQ(groups.Count(), 2);
    // The order in which the list gives the groups is not relied on; the two are told apart by
    // title.
    TPassGroup* top = groups.Get(0)->Title() == QStringLiteral("Top") ? groups.Get(0) : groups.Get(1);
    TPassGroup* child = top == groups.Get(0) ? groups.Get(1) : groups.Get(0);
    EXPECT_EQ(child->Title(), QStringLiteral("Child"));
    // The document numbers the parent 1, while the program gives the group a number of its own.
    // The link has to be translated, which works only if the parent was stored before the child.
    EXPECT_EQ(child->idParent(), top->idItem());
    // Only "Both" is a member. The entry "None" came with an empty list and must not turn up in
    // either group.
    EXPECT_EQ(top->GetPassEntries(), QStringList{both});
    EXPECT_EQ(child->GetPassEntries(), QStringList{both});
    // Written back unchanged in meaning: still two numbers for the entry.
    EXPECT_EQ(PasswordTitled(ReadDocument(master), QStringLiteral("Both")).value(QStringLiteral("groupsID")).toArray().size(), 2);
}

// The user edits an entry in the program while the step holds the
// document's change of it: the edit stays, the document keeps its version,
// and the next run offers both.
TEST_F(GooglePassSyncTest, anEntryEditedWhileTheStepHoldsTheDocumentsChangeKeepsTheEdit) {
    const QString master = QStringLiteral("master");
    const qint64 mail = AddEntry(QStringLiteral("Mail"), QStringLiteral("bob"), QStringLiteral("v1"));
    SetMaster(master);
    ASSERT_TRUE(Sync().Error.isEmpty());
    Later();
    SetDocumentPassword(master, QStringLiteral("Mail"), QStringLiteral("remote"));
    Later();
    bool edited = false;
    OnCancelCheck = [&](int Check) {
        // The first check comes after the entries were read and before they are stored. The step
        // then holds the value "remote" for an entry that the user changes behind its back.
        if (Check != 1) return;
        Later();
        EditEntryElsewhere(mail, QStringLiteral("local"));
        edited = true;
    };
    const TResult r = Sync();
    // Cleared at once, as the lambda refers to a local variable and would edit the entry again in
    // the next run.
    OnCancelCheck = {};
    // Without this the test could pass although the hook never ran and no edit came in between.
    ASSERT_TRUE(edited);
    ASSERT_TRUE(r.Error.isEmpty()) << r.Error.toStdString();
    EXPECT_EQ(EntryTitled(*Entries(), QStringLiteral("Mail"))->GetFieldByID(803), QStringLiteral("local"));
    EXPECT_EQ(PasswordTitled(ReadDocument(master), QStringLiteral("Mail")).value(QStringLiteral("password")).toString(),
              QStringLiteral("remote"));

    Later();
    const TResult next = Sync(sd2Way, true, {}, [](std::vector<::TSyncItems>& Records) {
        // The document's change and the local edit are both newer than the pairing, so the run
        // offers one conflict. Direction 0 sends the local version up.
        for (::TSyncItems& c : Records) c.Direction = 0;
    });
    ASSERT_TRUE(next.Error.isEmpty()) << next.Error.toStdString();
    EXPECT_EQ(next.ConflictsShown, 1);
    EXPECT_EQ(PasswordTitled(ReadDocument(master), QStringLiteral("Mail")).value(QStringLiteral("password")).toString(),
              QStringLiteral("local"));
}

// The user edits an entry again after the step stored it, while its first
// edit is on the way into the document: the second edit goes up next run.
TEST_F(GooglePassSyncTest, anEntryEditedAgainWhileItsEditGoesUpIsSentNextRun) {
    const QString master = QStringLiteral("master");
    const qint64 mail = AddEntry(QStringLiteral("Mail"), QStringLiteral("bob"), QStringLiteral("v1"));
    SetMaster(master);
    ASSERT_TRUE(Sync().Error.isEmpty());
    Later();
    EditEntryElsewhere(mail, QStringLiteral("v2"));
    Later();
    OnCancelCheck = [&](int Check) {
        // The second check comes once the entries are stored and before the groups. The step
        // already has "v2" for the document when "v3" is written to the database.
        if (Check != 2) return;
        Later();
        EditEntryElsewhere(mail, QStringLiteral("v3"));
    };
    const TResult r = Sync();
    OnCancelCheck = {};
    ASSERT_TRUE(r.Error.isEmpty()) << r.Error.toStdString();
    // The document gets the value the step had read and not the one in the database by now. The
    // pairing must therefore not claim that "v3" was sent.
    EXPECT_EQ(PasswordTitled(ReadDocument(master), QStringLiteral("Mail")).value(QStringLiteral("password")).toString(),
              QStringLiteral("v2"));
    EXPECT_EQ(EntryTitled(*Entries(), QStringLiteral("Mail"))->GetFieldByID(803), QStringLiteral("v3"));

    Later();
    const TResult next = Sync();
    ASSERT_TRUE(next.Error.isEmpty()) << next.Error.toStdString();
    // Only the program's side is newer than the pairing, so "v3" goes up without a question.
    EXPECT_EQ(next.ConflictsShown, 0);
    EXPECT_EQ(PasswordTitled(ReadDocument(master), QStringLiteral("Mail")).value(QStringLiteral("password")).toString(),
              QStringLiteral("v3"));
}

// A step ended after the local stores, before the document went up, or
// after it went up, before the pairings were stored: the next runs make
// nothing twice on either side.
TEST_F(GooglePassSyncTest, aStepEndedBeforeOrAfterTheUploadMakesNothingTwice) {
    struct Case {
        const char* Name;
        int Point; // the store point that ends the step
        int Nth;   // at its nth call
    };
    // Point 1 comes after local stores, the first time for the field definitions and the third
    // time for the groups; point 2 comes after the upload. An end at each leaves a different
    // mixture of things stored and things still unpaired.
    const Case cases[] = {
        {"after the field definitions were stored", 1, 1},
        {"after the groups were stored", 1, 3},
        {"after the upload", 2, 1},
    };
    const QString master = QStringLiteral("master");
    // Unpaired at each start, as the definition the document brought is.
    AddCustomField(QStringLiteral("Mine code"));
    // Field definitions are not cleared between the rounds. The definition "Theirs code" brought
    // in by the first round stays, so later rounds also show that an existing definition is paired
    // by its name and not added again.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh start: a document of another device, items of our own.
        for (qint32 kind : {PassEntriesKindKey, PassFieldsKindKey, PassGroupsKindKey}) {
            TSyncInfoList pairs(*DB, stGoogle);
            pairs.Delete(Device, kind);
        }
        {
            TPassEntryList list(*DB);
            list.LoadAll();
            while (list.Count()) list.DeleteItem(list.Get(0)->idItem(), false, false);
            TPassGroupList groups(*DB);
            groups.LoadAll();
            while (groups.Count()) groups.DeleteItem(groups.Get(0)->idItem(), false, false);
        }
        for (const DriveFile& f : Drive.Files())
            if (f.Title == FileTitle) Drive.EditFile(f.ID, [](DriveFile& e) { e.Trashed = true; });
        PutDocument(QStringLiteral("{\"additionalTypes\":[{\"globalId\":1,\"id\":5,\"typeName\":\"Theirs code\","
                                   "\"lastChanged\":1700000000}],\"groups\":[{\"globalId\":2,\"id\":3,\"parentId\":0,"
                                   "\"name\":\"Home\",\"lastChanged\":1700000000}],\"passwords\":[{\"globalId\":100,"
                                   "\"groupsID\":[3],\"lastChanged\":1700000000,\"title\":\"Theirs\",\"username\":\"t\","
                                   "\"password\":\"tp\"}],\"version\":1}"),
                    master, Drive.FindByTitle(QStringLiteral("VexaPlanner")).ID);
        // One entry and one group on each side, all with different names. In the end both sides
        // must hold the same two of each.
        const qint64 mine = AddEntry(QStringLiteral("Mine"), QStringLiteral("m"), QStringLiteral("mp"));
        AddGroup(QStringLiteral("Work"), {QString::number(mine)});
        SetMaster(master);

        int calls = 0;
        Reconcile::SetStorePointHookForTesting([&](int Point) {
            // The counter moves only at the chosen point, because the second half of the condition
            // is skipped for any other. The exception then ends the step there.
            if (Point == c.Point && ++calls == c.Nth) throw EVexaError(QStringLiteral("ended here"));
        });
        const TResult broken = Sync();
        // Removed before the next runs, which have to go through; the hook also refers to
        // variables of this round.
        Reconcile::SetStorePointHookForTesting({});
        EXPECT_EQ(broken.Error, QStringLiteral("ended here"));
        // The exception must not leave a transaction open on the shared connection, or the
        // following runs would work inside it.
        EXPECT_FALSE(DB->InTransaction(1));

        // The first run picks up what the broken one left. The second shows that the result holds
        // and nothing is added again once all is paired.
        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE(run);
            Later();
            const TResult r = Sync();
            ASSERT_TRUE(r.Error.isEmpty()) << r.Error.toStdString();
            const QStringList entries{QStringLiteral("Mine"), QStringLiteral("Theirs")};
            EXPECT_EQ(EntryTitles(), entries);
            EXPECT_EQ(DocumentTitles(master), entries);
            const QStringList groups{QStringLiteral("Home"), QStringLiteral("Work")};
            EXPECT_EQ(GroupTitles(), groups);
            EXPECT_EQ(DocumentTitles(master, "groups", "name"), groups);
            EXPECT_EQ(DocumentTitles(master, "additionalTypes", "typeName"),
                      (QStringList{QStringLiteral("Mine code"), QStringLiteral("Theirs code")}));
            // Two pairings of each kind: the item made here and the one from the document, each
            // exactly once.
            EXPECT_EQ(PairCount(PassEntriesKindKey), 2);
            EXPECT_EQ(PairCount(PassGroupsKindKey), 2);
            EXPECT_EQ(PairCount(PassFieldsKindKey), 2);
        }
    }
}

// An entry or group deleted here whose deletion never reached the document
// (the upload failed) is deleted there by the next run, not brought back;
// one deleted in the document stays deleted here.
TEST_F(GooglePassSyncTest, aDeletionWhoseUploadFailedIsCarriedOutNextRun) {
    struct Case {
        const char* Name;
        bool Group;    // else an entry
        bool Document; // deleted in the document, else here
    };
    // Deletion on either side, each for an entry and a group. The failed upload lies between the
    // local work and the pairings, so the next run must still know from the old pairing that the
    // item once existed on both sides.
    const Case cases[] = {
        {"entry deleted here", false, false},
        {"group deleted here", true, false},
        {"entry deleted in the document", false, true},
        {"group deleted in the document", true, true},
    };
    const QString master = QStringLiteral("master");
    SetMaster(master);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The name of the case is part of both titles, since what earlier cases kept remains on
        // both sides and must not be matched with the items of this one.
        const QString keep = QStringLiteral("Keep %1").arg(c.Name), gone = QStringLiteral("Gone %1").arg(c.Name);
        qint64 goneID = 0;
        if (c.Group) {
            AddGroup(keep, {});
            goneID = AddGroup(gone, {});
        } else {
            AddEntry(keep, QStringLiteral("u"), QStringLiteral("p"));
            goneID = AddEntry(gone, QStringLiteral("u"), QStringLiteral("p"));
        }
        ASSERT_TRUE(Sync().Error.isEmpty());
        const char* collection = c.Group ? "groups" : "passwords";
        const char* name = c.Group ? "name" : "title";
        // Makes sure that the item had reached the document. Otherwise its absence at the end
        // would prove nothing.
        ASSERT_TRUE(DocumentTitles(master, collection, name).contains(gone));
        Later();
        if (c.Document) {
            EditDocument(master, [&](QJsonObject& Doc) {
                QJsonArray left;
                for (const QJsonValue& v : Doc.value(QLatin1String(collection)).toArray())
                    if (v.toObject().value(QLatin1String(name)).toString() != gone) left.append(v);
                Doc.insert(QLatin1String(collection), left);
            });
        } else if (c.Group) {
            TPassGroupList groups(*DB);
            groups.LoadAll();
            groups.DeleteItem(goneID, false, false);
        } else {
            TPassEntryList list(*DB);
            list.LoadAll();
            list.DeleteItem(goneID, true, false);
        }
        Later();
        // The document exists by now and is updated with PUT, so the fault is set for that method.
        Drive.FailNext("PUT", "/upload", vexatest::GoogleDriveServer::Fault::ServerError);
        // The run has to fail here. If the fault missed, the deletion would go through at once and
        // the rest would test an ordinary run.
        EXPECT_FALSE(Sync().Error.isEmpty());

        // Two runs again: the deletion must be carried out by the first and must not be undone by
        // the second.
        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE(run);
            Later();
            const TResult r = Sync();
            ASSERT_TRUE(r.Error.isEmpty()) << r.Error.toStdString();
            const QStringList local = c.Group ? GroupTitles() : EntryTitles();
            EXPECT_TRUE(local.contains(keep));
            EXPECT_FALSE(local.contains(gone));
            const QStringList doc = DocumentTitles(master, collection, name);
            EXPECT_TRUE(doc.contains(keep));
            EXPECT_FALSE(doc.contains(gone));
        }
    }
}

// A group made or changed here adds its members to the group lists of
// their passwords, which stamps them. Their entries' pairs are stored after
// that (also when the groups took long): the next run sees no change in
// the document, so an entry edited here meanwhile simply goes up.
TEST_F(GooglePassSyncTest, groupListsChangedForAGroupCountAsNoDocumentChangeNextRun) {
    struct Case {
        const char* Name;
        bool PairedBefore; // else the document's password pairs with the entry in the same run
    };
    const Case cases[] = {{"matched in the run", false}, {"paired by an earlier run", true}};
    const QString master = QStringLiteral("master");
    SetMaster(master);
    // Only the entry of the first case finds its counterpart in this document. The second case
    // uploads its entry by a run of its own, which pairs it.
    PutDocument(QStringLiteral("{\"passwords\":[{\"globalId\":100,\"title\":\"Mail matched in the run\","
                               "\"username\":\"bob\",\"password\":\"remote\",\"lastChanged\":1700000000}],"
                               "\"version\":1}"),
                master);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString title = QStringLiteral("Mail %1").arg(c.Name);
        const qint64 mail = AddEntry(title, QStringLiteral("bob"), QStringLiteral("local"));
        if (c.PairedBefore) {
            ASSERT_TRUE(Sync().Error.isEmpty());
            Later();
        }
        // Made after the pairing in the second case, so it is the group alone that changes the
        // document's password in the coming run.
        AddGroup(QStringLiteral("Work %1").arg(c.Name), {QString::number(mail)});
        Later();
        // The groups' pass takes a minute.
        OnCancelCheck = [&](int Check) {
            // The clock moves on just before the groups are handled, so the stamps their lists put
            // on the passwords are a minute later than the storing of the entries. A pairing that
            // kept the earlier time would make the password look changed in the next run.
            if (Check == 2) Later();
        };
        const TResult r = Sync();
        OnCancelCheck = {};
        ASSERT_TRUE(r.Error.isEmpty()) << r.Error.toStdString();
        // The group's number must have arrived in the password, as this is the change that must
        // not be taken for one of another device.
        ASSERT_EQ(PasswordTitled(ReadDocument(master), title).value(QStringLiteral("groupsID")).toArray().size(), 1);

        Later();
        EditEntryElsewhere(mail, QStringLiteral("edited"));
        Later();
        const TResult next = Sync();
        ASSERT_TRUE(next.Error.isEmpty()) << next.Error.toStdString();
        // Only the entry is newer than its pairing. Had the stamp from the group list counted as a
        // change in the document, this run would have offered a conflict.
        EXPECT_EQ(next.ConflictsShown, 0);
        EXPECT_EQ(PasswordTitled(ReadDocument(master), title).value(QStringLiteral("password")).toString(),
                  QStringLiteral("edited"));
        EXPECT_EQ(EntryTitled(*Entries(), title)->GetFieldByID(803), QStringLiteral("edited"));
    }
}

} // namespace googlepasssynctest
