// The upload step of a backup run against small in-memory drives behind the
// three drive interfaces: the folder found or made, the pruning to the
// newest copies of this database only, the failure rules, the statistics
// event, the cancel checks and the renewed refresh token.
#include "core/db/schema/BackupTargets.h"
#include "core/db/schema/Database.h"
#include "core/db/schema/tests/SchemaFixture.h"
#include "core/platform/VexaError.h"
#include "core/settings/FileServices.h"
#include "core/settings/Folders.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/LangText.h"
#include "core/utils/Status.h"
#include "core/utils/UIValues.h"
#include "testing/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>

namespace {

namespace B = BackupTargets;
using vexatest::TempFolder;

// One drive's files and what the run did with them. Shared by the test and
// the client the factory makes.
struct TUploadDrive {
    B::TCloudDocuments Files; // folders and files, each with its parent's ID
    // The counter only goes up, so an ID is not handed out again after its document was removed.
    int NextID = 1;
    QStringList Queries;
    QStringList Created;
    QStringList Deleted;
    QList<qint64> UploadedSizes;
    // Only the OneDrive fake records this, since only its upload takes a fragment size; for the
    // other two drives it stays 0.
    qint64 FragmentSize = 0;
    QString FailUpload; // a message: the upload raises it
    QString FailFolder; // a message: finding the folder raises it
    // The upload sets the run's cancel flag and then carries on, so the run itself has to notice
    // the flag afterwards.
    bool CancelInUpload = false;
    // While this is empty, the client reports the token it was given in Setup.
    QString RotatedToken; // the token the client holds after the run
    QString SetupToken;
    QString SetupID;
    // Counts the clients constructed; 0 shows that the run did not ask a factory for one.
    int Clients = 0;

    // Appends at the end of Files, which the CreateFolder and Upload methods rely on when they
    // read Files.last() right afterwards. Titles are not checked, so adding one title twice gives
    // two documents with different IDs.
    QString Add(const QString& Title, const QString& Parent, bool Folder) {
        B::TCloudDocument d;
        d.ID = QStringLiteral("id%1").arg(NextID++);
        d.Title = Title;
        d.ParentID = Parent;
        d.IsFolder = Folder;
        Files.append(d);
        return d.ID;
    }
    QStringList TitlesIn(const QString& Parent) const {
        QStringList titles;
        for (const auto& d : Files)
            if (d.ParentID == Parent) titles.append(d.Title);
        titles.sort();
        return titles;
    }
    // Title and parent must both match, and files of the same title are passed over. The result is
    // empty when there is no such folder; FindFile of the Dropbox fake turns that into its answer.
    QString FolderID(const QString& Title, const QString& Parent) const {
        for (const auto& d : Files)
            if (d.IsFolder && d.Title == Title && d.ParentID == Parent) return d.ID;
        return QString();
    }
    // An unknown ID raises, as a drive would answer for a document that is gone, so deleting the
    // same copy twice does not pass unnoticed.
    void Remove(const QString& ID) {
        for (qsizetype i = 0; i < Files.size(); ++i)
            if (Files[i].ID == ID) {
                Deleted.append(Files[i].Title);
                Files.removeAt(i);
                // The return has to follow the removal directly: the Dropbox fake passes a
                // reference to the ID inside Files, and that string no longer exists once its
                // element is removed.
                return;
            }
        throw EVexaError(QStringLiteral("HTTP/1.1 404 Not Found"));
    }
    // The one upload behind all three fakes. The cancel flag is set first, then a planned failure
    // raises before anything is read or added, so a failed upload leaves the drive and
    // UploadedSizes as they were. Into is the client's own document list, or null for Dropbox,
    // which keeps none.
    void Upload(QIODevice& File, const QString& Parent, const QString& Name, B::TCloudDocuments* Into) {
        if (CancelInUpload) {
            if (TStatusPtr status = FindStatus(StatusThreadID())) status->Cancel = true;
        }
        if (!FailUpload.isEmpty()) throw EVexaError(FailUpload);
        // The size is counted from the bytes actually read, so a file handed over with its
        // position past the start would show up as too short.
        UploadedSizes.append(File.readAll().size());
        const QString id = Add(Name, Parent, false);
        if (Into) Into->append(Files.last());
        (void)id;
    }
};

// Undoes the escaping of a quoted query value: o\'ne\\il becomes o'ne\\il after the first
// replacement and o'ne\il after the second.
QString UploadTestUnquote(QString Text) {
    Text.replace(QStringLiteral("\\'"), QStringLiteral("'"));
    Text.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
    return Text;
}

class TFakeGoogle : public B::IGoogleDriveClient {
public:
    explicit TFakeGoogle(std::shared_ptr<TUploadDrive> Drive) : FDrive(std::move(Drive)) {
        ++FDrive->Clients;
    }
    void Setup(const QString& ClientID, const QString&, const QString& RefreshToken,
               const B::TClientHooks&) override {
        FDrive->SetupID = ClientID;
        FDrive->SetupToken = RefreshToken;
        FToken = RefreshToken;
    }
    QString RootFolderID() override { return QStringLiteral("root"); }
    // Matches are appended to what FDocs already holds, so the caller has to call Clear between
    // two queries or it sees the earlier results again. The query is recorded before a planned
    // failure raises.
    void Load(const QString& Query) override {
        FDrive->Queries.append(Query);
        if (!FDrive->FailFolder.isEmpty()) throw EVexaError(FDrive->FailFolder);
        // The two query forms the backup sends.
        const qsizetype in = Query.indexOf(QStringLiteral("' in parents and title "));
        // For 'id1' in parents and title contains 'test.backup_' the marker is found at 4, so
        // mid(1, 3) gives id1. The marker is 23 characters long, and what follows it starts with
        // the operator.
        const QString parent = Query.mid(1, in - 1);
        const QString rest = Query.mid(in + 23);
        const bool contains = rest.startsWith(QStringLiteral("contains '"));
        // Skips the operator with its opening quote, 10 characters for contains and 3 for the
        // equals sign, and cuts the closing quote. A changed spacing in the query would shift
        // these offsets.
        const QString value = UploadTestUnquote(rest.mid(contains ? 10 : 3).chopped(1));
        // The contains form matches anywhere in the title, so a query for test.backup_ also
        // returns mytest.backup_20190101_0000.vexa. The run has to sort out such names itself
        // before it prunes.
        for (const auto& d : FDrive->Files)
            if (d.ParentID == parent && (contains ? d.Title.contains(value) : d.Title == value))
                FDocs.append(d);
    }
    void Clear() override { FDocs.clear(); }
    // Ascending by title. Copies of one database differ only in the date and time in their names,
    // written from year to minute, so this order is also oldest first.
    void SortDocs() override {
        std::sort(FDocs.begin(), FDocs.end(), [](const auto& a, const auto& b) { return a.Title < b.Title; });
    }
    B::TCloudDocuments& Documents() override { return FDocs; }
    // The new folder goes to the drive but not into FDocs, so the run has to use the returned
    // document.
    B::TCloudDocument CreateFolder(const QString& Name, const QString& ParentID) override {
        FDrive->Created.append(Name);
        FDrive->Add(Name, ParentID, true);
        return FDrive->Files.last();
    }
    // The shared upload appends the new file to FDocs, which is why FDocs.last() exists here even
    // when the list was empty before.
    B::TCloudDocument Upload(QIODevice& File, const QString& ParentID, const QString& Name) override {
        FDrive->Upload(File, ParentID, Name, &FDocs);
        return FDocs.last();
    }
    void Delete(const QString& ID) override { FDrive->Remove(ID); }
    QString RefreshToken() const override {
        return FDrive->RotatedToken.isEmpty() ? FToken : FDrive->RotatedToken;
    }

private:
    std::shared_ptr<TUploadDrive> FDrive;
    B::TCloudDocuments FDocs;
    QString FToken;
};

class TFakeOneDrive : public B::IOneDriveClient {
public:
    explicit TFakeOneDrive(std::shared_ptr<TUploadDrive> Drive) : FDrive(std::move(Drive)) {
        ++FDrive->Clients;
    }
    void Setup(const QString& ClientID, const QString&, const QString& RefreshToken,
               const B::TClientHooks&) override {
        FDrive->SetupID = ClientID;
        FDrive->SetupToken = RefreshToken;
        FToken = RefreshToken;
    }
    // Takes a snapshot of the whole drive, with every folder's content in one list, so the run has
    // to pick the backups by parent. Unlike the Google fake's Load it replaces the list; later
    // deletions do not show in it until the next Load.
    void Load() override {
        if (!FDrive->FailFolder.isEmpty()) throw EVexaError(FDrive->FailFolder);
        FDocs = FDrive->Files;
    }
    B::TCloudDocuments& Documents() override { return FDocs; }
    QString RootFolderID() override { return QStringLiteral("approot"); }
    // The folder is added to the snapshot as well as to the drive, so the run finds it in
    // Documents without loading again.
    B::TCloudDocument CreateFolder(const QString& Name, const QString& ParentID) override {
        FDrive->Created.append(Name);
        FDrive->Add(Name, ParentID, true);
        FDocs.append(FDrive->Files.last());
        return FDrive->Files.last();
    }
    B::TCloudDocument Upload(QIODevice& File, const QString& ParentID, const QString& Name,
                             qint64 FragmentSize) override {
        // The size is only recorded for the test; the fake reads the file in one go and does not
        // split it.
        FDrive->FragmentSize = FragmentSize;
        FDrive->Upload(File, ParentID, Name, &FDocs);
        return FDocs.last();
    }
    void Delete(const QString& ID) override { FDrive->Remove(ID); }
    QString RefreshToken() const override {
        return FDrive->RotatedToken.isEmpty() ? FToken : FDrive->RotatedToken;
    }

private:
    std::shared_ptr<TUploadDrive> FDrive;
    B::TCloudDocuments FDocs;
    QString FToken;
};

// Dropbox by paths: "/Vexa Backups" is the folder whose ID is its path.
class TFakeDropbox : public B::IDropboxClient {
public:
    explicit TFakeDropbox(std::shared_ptr<TUploadDrive> Drive) : FDrive(std::move(Drive)) {
        ++FDrive->Clients;
    }
    void Setup(const QString& AppKey, const QString&, const QString& RefreshToken,
               const B::TClientHooks&) override {
        FDrive->SetupID = AppKey;
        FDrive->SetupToken = RefreshToken;
        FToken = RefreshToken;
    }
    // The path loses its leading slash and the rest is taken as a folder title directly under
    // root, so only folders on the top level are found.
    bool FindFile(const QString& Path) override {
        FDrive->Queries.append(Path);
        if (!FDrive->FailFolder.isEmpty()) throw EVexaError(FDrive->FailFolder);
        return !FDrive->FolderID(Path.mid(1), QStringLiteral("root")).isEmpty();
    }
    void CreateFolder(const QString& Path) override {
        FDrive->Created.append(Path.mid(1));
        FDrive->Add(Path.mid(1), QStringLiteral("root"), true);
    }
    // The list comes in the order the files were added, not sorted, so the run cannot take its
    // order for the age of the copies.
    B::TCloudDocuments ListFolder(const QString& Path) override {
        B::TCloudDocuments list;
        const QString folder = FDrive->FolderID(Path.mid(1), QStringLiteral("root"));
        for (const auto& d : FDrive->Files)
            if (d.ParentID == folder) list.append(d);
        return list;
    }
    void Upload(QIODevice& File, const QString& Path) override {
        // In /Vexa Backups/test.backup_20200101_0000.vexa the last slash is at 13: mid(1, 12)
        // gives the folder and mid(14) the file name. If the folder does not exist, the file gets
        // an empty parent and is missing from every folder a test lists.
        const qsizetype slash = Path.lastIndexOf(u'/');
        FDrive->Upload(File, FDrive->FolderID(Path.mid(1, slash - 1), QStringLiteral("root")),
                       Path.mid(slash + 1), nullptr);
    }
    void Delete(const QString& Path) override {
        const qsizetype slash = Path.lastIndexOf(u'/');
        const QString folder = FDrive->FolderID(Path.mid(1, slash - 1), QStringLiteral("root"));
        // Remove changes the list this loop walks through, so the loop must end with it; the
        // return does both in one statement.
        for (const auto& d : FDrive->Files)
            if (d.ParentID == folder && d.Title == Path.mid(slash + 1)) return FDrive->Remove(d.ID);
        throw EVexaError(QStringLiteral("path/not_found/"));
    }
    QString RefreshToken() const override {
        return FDrive->RotatedToken.isEmpty() ? FToken : FDrive->RotatedToken;
    }

private:
    std::shared_ptr<TUploadDrive> FDrive;
    QString FToken;
};

// One row of the table the tests loop over. StatisticsName serves as the expected event value, as
// part of the token text and as the name in the registration message.
struct TUploadTarget {
    int OnlineType;
    const char* StatisticsName;
    TTextSetting* Token;
};
// The test of the missing registrations pairs its own array with these rows by index, so both have
// to keep the same order.
const TUploadTarget UploadTargets[] = {
    {1, "Google", &Settings::Backup::GDToken},
    {2, "OneDrive", &Settings::Backup::ODToken},
    {3, "Dropbox", &Settings::Backup::DBToken},
};

// Most tests run once per drive and call SetUp and TearDown themselves inside the loop, in
// addition to the calls the framework makes around the body. Both must therefore stand being run
// repeatedly, and SetUp twice in a row.
class BackupUploadTest : public ::testing::Test {
protected:
    // The creation scripts run once for the whole suite; the tests then work on copies of the
    // closed template file.
    static void SetUpTestSuite() {
        Template = new TempFolder;
        LogsDir = Template->Path() + u'/';
        const QString path = Template->File(QStringLiteral("template.vexa"));
        vexatest::CreateEmptyDatabase(path);
        TDB db;
        db.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
        db.Open(path);
        RunCreationScripts(db);
        db.Close();
    }
    static void TearDownTestSuite() {
        delete Template;
        Template = nullptr;
    }

    void SetUp() override {
        // A new folder for each pass, so LocalFiles does not find the backup of the drive tested
        // before.
        FFolder = std::make_unique<TempFolder>();
        // Only the first call saves the folder. The second SetUp in a row would otherwise save the
        // test's own log folder, and TearDown would restore that one.
        if (FOldLogs.isEmpty()) FOldLogs = LogsDir;
        LogsDir = FLogs.Path() + u'/';
        Settings::Backup::Error.Set(false);
        // The expected lists of the pruning tests are worked out for three copies.
        Settings::Backup::Copies.Set(3);
        Settings::Sync::FullLogs.Set(false);
        UIValues::Backup::FolderType.Set(0);
        UIValues::Backup::Folder.Set(QString());
        Settings::CloudApps::GoogleClientID.Set(QStringLiteral("gid"));
        Settings::CloudApps::GoogleClientSecret.Set(QStringLiteral("gsecret"));
        Settings::CloudApps::MicrosoftClientID.Set(QStringLiteral("mid"));
        Settings::CloudApps::DropboxAppKey.Set(QStringLiteral("dkey"));
        Settings::CloudApps::DropboxAppSecret.Set(QStringLiteral("dsecret"));
        // Each drive gets a token of its own, such as token-Google, so a run that reads another
        // drive's setting is noticed.
        for (const auto& t : UploadTargets)
            t.Token->Set(QStringLiteral("token-") + t.StatisticsName);
        Settings::Options::StoreStatistics.Set(true);
        OfflineMode = false;
        ResetAnaliticsForTesting();
        FEvents.clear();
        // The sink may be called on the backup thread, so it takes the lock that Events takes as
        // well. It captures this, and TearDown has to remove it before the fixture is destroyed.
        SetAnaliticsSink([this](const QString& name, const QString& value, const QString&) {
            std::lock_guard lock(FEventsLock);
            FEvents.append(name + u'/' + value);
        });
        SetCurrentLogin({QStringLiteral("SYSDBA"), QStringLiteral("m")});
        FDrive = std::make_shared<TUploadDrive>();
        // The factories hold the drive itself and not the member, so a client made from them keeps
        // its drive even after a later SetUp has replaced FDrive.
        auto drive = FDrive;
        B::SetGoogleDriveFactory([drive] { return std::make_unique<TFakeGoogle>(drive); });
        B::SetOneDriveFactory([drive] { return std::make_unique<TFakeOneDrive>(drive); });
        B::SetDropboxFactory([drive] { return std::make_unique<TFakeDropbox>(drive); });
    }
    void TearDown() override {
        B::SetGoogleDriveFactory({});
        B::SetOneDriveFactory({});
        B::SetDropboxFactory({});
        SetAnaliticsSink({});
        Settings::Backup::OnlineType.Set(-1);
        for (const auto& t : UploadTargets)
            t.Token->Set(QString());
        LogsDir = FOldLogs;
    }

    // The file name decides the names of the backups: test.vexa gives copies that start with
    // test.backup_. The checks are EXPECT because ASSERT cannot be used in a function that returns
    // a value.
    std::unique_ptr<TDatabase> OpenCopy(const QString& name) {
        const QString path = FFolder->File(name);
        EXPECT_TRUE(QFile::copy(Template->File(QStringLiteral("template.vexa")), path));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        auto db = std::make_unique<TDatabase>();
        EXPECT_TRUE(db->Open(path, QStringLiteral("SYSDBA"), QStringLiteral("m"), QString(), false));
        EXPECT_TRUE(db->BackupServiceEnabled());
        return db;
    }
    // The folder "Vexa Backups" with five older backups of "test" and two
    // of other databases whose names end in or contain "test".
    QString FillFolder() {
        // The folder lies under root for OneDrive too, although that fake's root is approot. The
        // tests still expect that no second folder is made, so the OneDrive run must find it
        // without comparing the parent.
        const QString folder = FDrive->Add(QStringLiteral("Vexa Backups"), QStringLiteral("root"), true);
        for (int day = 1; day <= 5; ++day)
            FDrive->Add(QStringLiteral("test.backup_2020010%1_0000.vexa").arg(day), folder, false);
        // Both names contain test.backup_ and both dates are older than the five copies of 2020,
        // so a run that counted them as its own would delete them first.
        FDrive->Add(QStringLiteral("mytest.backup_20190101_0000.vexa"), folder, false);
        FDrive->Add(QStringLiteral("atest.backup_20190101_0000.vexa"), folder, false);
        return folder;
    }
    QStringList Events() {
        std::lock_guard lock(FEventsLock);
        return FEvents;
    }
    // The database file itself is in this list too, which is why the tests filter it by .backup_
    // first.
    QStringList LocalFiles() const { return QDir(FFolder->Path()).entryList(QDir::Files, QDir::Name); }

    static TempFolder* Template;
    std::unique_ptr<TempFolder> FFolder;
    TempFolder FLogs;
    QString FOldLogs;
    std::shared_ptr<TUploadDrive> FDrive;
    std::mutex FEventsLock;
    QStringList FEvents;
};
TempFolder* BackupUploadTest::Template = nullptr;

// Five old copies and the new one make six; with three to keep, those of 1, 2 and 3 January go.
// The two files of other databases neither count towards the three nor disappear.
TEST_F(BackupUploadTest, aSuccessfulUploadLeavesTheThreeNewestOfThisDatabaseOnly) {
    for (const auto& t : UploadTargets) {
        SCOPED_TRACE(t.StatisticsName);
        SetUp();
        Settings::Backup::OnlineType.Set(t.OnlineType);
        const QString folder = FillFolder();
        auto db = OpenCopy(QStringLiteral("test.vexa"));
        db->Backup();
        // With no match, value(0) gives an empty string instead of reading past the end, and the
        // next check stops the test.
        const QString made = LocalFiles().filter(QStringLiteral(".backup_")).value(0);
        ASSERT_FALSE(made.isEmpty());
        const QString p = QStringLiteral("test.backup_");
        // TitlesIn sorts by name, so the new copy comes last: its date is later than 2020.
        EXPECT_EQ(FDrive->TitlesIn(folder), (QStringList{QStringLiteral("atest.backup_20190101_0000.vexa"),
                                                         QStringLiteral("mytest.backup_20190101_0000.vexa"),
                                                         p + QStringLiteral("20200104_0000.vexa"),
                                                         p + QStringLiteral("20200105_0000.vexa"), made}));
        EXPECT_TRUE(FDrive->Created.isEmpty());
        EXPECT_EQ(FDrive->UploadedSizes, QList<qint64>{QFileInfo(FFolder->File(made)).size()});
        EXPECT_EQ(db->BackupSize(), QFileInfo(FFolder->File(made)).size());
        EXPECT_TRUE(Settings::Backup::UploadError.Get().isEmpty());
        EXPECT_EQ(FDrive->SetupToken, QStringLiteral("token-") + t.StatisticsName);
        EXPECT_EQ(Events(), QStringList{QStringLiteral("Backup/") + t.StatisticsName});
        db->Close();
        TearDown();
    }
}

// Backup does not raise here; the failure only shows in UploadError. Pruning still runs, and as
// the new copy never reached the drive, the copy of 3 January stays among the three newest.
TEST_F(BackupUploadTest, aFailedUploadStoresItsMessageAndStillLeavesTheThreeNewestOldOnes) {
    for (const auto& t : UploadTargets) {
        SCOPED_TRACE(t.StatisticsName);
        SetUp();
        Settings::Backup::OnlineType.Set(t.OnlineType);
        const QString folder = FillFolder();
        FDrive->FailUpload = QStringLiteral("HTTP/1.1 507 Insufficient Storage");
        auto db = OpenCopy(QStringLiteral("test.vexa"));
        db->Backup();
        EXPECT_EQ(Settings::Backup::UploadError.Get(), FDrive->FailUpload);
        // The pattern is tied to the start of the name, since a plain filter for test. would also
        // take mytest and atest.
        QStringList own = FDrive->TitlesIn(folder).filter(QRegularExpression(QStringLiteral("^test\\.")));
        EXPECT_EQ(own, (QStringList{QStringLiteral("test.backup_20200103_0000.vexa"),
                                    QStringLiteral("test.backup_20200104_0000.vexa"),
                                    QStringLiteral("test.backup_20200105_0000.vexa")}));
        // Three of its own copies and the two of other databases.
        EXPECT_EQ(FDrive->TitlesIn(folder).size(), 5);
        EXPECT_EQ(Events(), QStringList{QStringLiteral("Backup/") + t.StatisticsName});
        // The local copy stays: it is the one the upload could not place.
        EXPECT_EQ(LocalFiles().filter(QStringLiteral(".backup_")).size(), 1);
        db->Close();
        TearDown();
    }
}

TEST_F(BackupUploadTest, aMissingFolderIsMadeOnceAndTheUploadGoesIntoIt) {
    for (const auto& t : UploadTargets) {
        SCOPED_TRACE(t.StatisticsName);
        SetUp();
        Settings::Backup::OnlineType.Set(t.OnlineType);
        auto db = OpenCopy(QStringLiteral("test.vexa"));
        db->Backup();
        EXPECT_EQ(FDrive->Created, QStringList{QStringLiteral("Vexa Backups")});
        // A folder the run makes itself lies under the root the client reports, and that differs
        // for OneDrive.
        const QString root = t.OnlineType == 2 ? QStringLiteral("approot") : QStringLiteral("root");
        const QString folder = FDrive->FolderID(QStringLiteral("Vexa Backups"), root);
        ASSERT_FALSE(folder.isEmpty());
        EXPECT_EQ(FDrive->TitlesIn(folder).size(), 1);
        EXPECT_TRUE(FDrive->TitlesIn(folder).value(0).startsWith(QStringLiteral("test.backup_")));
        if (t.OnlineType == 2) EXPECT_EQ(FDrive->FragmentSize, 30000000);
        db->Close();
        TearDown();
    }
}

// A missing token counts as nothing to do and not as an error: no client is made and no message
// stored, yet the event is sent. The missing registration in the next test behaves the other way
// round.
TEST_F(BackupUploadTest, withoutACredentialNothingIsUploadedButTheEventIsSent) {
    for (const auto& t : UploadTargets) {
        SCOPED_TRACE(t.StatisticsName);
        SetUp();
        Settings::Backup::OnlineType.Set(t.OnlineType);
        t.Token->Set(QString());
        auto db = OpenCopy(QStringLiteral("test.vexa"));
        db->Backup();
        EXPECT_EQ(FDrive->Clients, 0);
        EXPECT_TRUE(FDrive->Files.isEmpty());
        // SetUp does not touch UploadError, so this also depends on the run clearing a message
        // that an earlier test left there.
        EXPECT_TRUE(Settings::Backup::UploadError.Get().isEmpty());
        EXPECT_EQ(Events(), QStringList{QStringLiteral("Backup/") + t.StatisticsName});
        db->Close();
        TearDown();
    }
}

TEST_F(BackupUploadTest, withoutTheProgramsRegistrationNothingIsUploadedAndTheErrorSaysSo) {
    // One missing value per drive, in the order of UploadTargets. For Google it is the secret, so
    // a client ID alone must not be enough.
    TTextSetting* registrations[] = {&Settings::CloudApps::GoogleClientSecret,
                                     &Settings::CloudApps::MicrosoftClientID,
                                     &Settings::CloudApps::DropboxAppKey};
    for (int i = 0; i < 3; ++i) {
        const auto& t = UploadTargets[i];
        SCOPED_TRACE(t.StatisticsName);
        SetUp();
        Settings::Backup::OnlineType.Set(t.OnlineType);
        // The next SetUp fills this setting again, so only one drive's registration is missing in
        // each pass.
        registrations[i]->Set(QString());
        auto db = OpenCopy(QStringLiteral("test.vexa"));
        db->Backup();
        EXPECT_TRUE(FDrive->Files.isEmpty());
        EXPECT_EQ(Settings::Backup::UploadError.Get(),
                  GetLangStr(1426).replace(QStringLiteral("%s"), QString::fromLatin1(t.StatisticsName)));
        EXPECT_TRUE(Events().isEmpty());
        db->Close();
        TearDown();
    }
}

// Unlike a failed upload, this failure leaves Backup as an exception, after its message was
// stored. Without the folder there is nothing to upload into or to prune, so all seven files stay
// and no event is sent.
TEST_F(BackupUploadTest, aFailureFindingTheFolderEndsTheRunWithItsMessageAndDeletesNothing) {
    for (const auto& t : UploadTargets) {
        SCOPED_TRACE(t.StatisticsName);
        SetUp();
        Settings::Backup::OnlineType.Set(t.OnlineType);
        const QString folder = FillFolder();
        FDrive->FailFolder = QStringLiteral("Invalid server response");
        auto db = OpenCopy(QStringLiteral("test.vexa"));
        EXPECT_THROW(db->Backup(), EVexaError);
        EXPECT_EQ(Settings::Backup::UploadError.Get(), FDrive->FailFolder);
        EXPECT_EQ(FDrive->TitlesIn(folder).size(), 7);
        EXPECT_TRUE(FDrive->UploadedSizes.isEmpty());
        EXPECT_TRUE(Events().isEmpty());
        // The run still ended: the local copy is kept and recorded.
        EXPECT_EQ(LocalFiles().filter(QStringLiteral(".backup_")).size(), 1);
        EXPECT_GT(db->BackupSize(), 0);
        db->Close();
        TearDown();
    }
}

// A cancelled run reports -2 as its size, removes its local copy and does not prune. The fake
// stores the uploaded file even after setting the flag, so the test checks the deletions and not
// the number of files on the drive.
TEST_F(BackupUploadTest, aCancelDuringTheUploadEndsTheRunAsCancelled) {
    for (const auto& t : UploadTargets) {
        SCOPED_TRACE(t.StatisticsName);
        SetUp();
        Settings::Backup::OnlineType.Set(t.OnlineType);
        const QString folder = FillFolder();
        FDrive->CancelInUpload = true;
        auto db = OpenCopy(QStringLiteral("test.vexa"));
        db->Backup();
        EXPECT_EQ(db->BackupSize(), -2);
        EXPECT_TRUE(LocalFiles().filter(QStringLiteral(".backup_")).isEmpty());
        EXPECT_TRUE(FDrive->Deleted.isEmpty());
        EXPECT_TRUE(Events().isEmpty());
        db->Close();
        TearDown();
    }
}

TEST_F(BackupUploadTest, aRenewedRefreshTokenIsStored) {
    for (const auto& t : UploadTargets) {
        SCOPED_TRACE(t.StatisticsName);
        SetUp();
        Settings::Backup::OnlineType.Set(t.OnlineType);
        // The fake reports this token instead of token-Google and its like, so the setting changes
        // only if the run reads the token back from the client.
        FDrive->RotatedToken = QStringLiteral("renewed-") + t.StatisticsName;
        auto db = OpenCopy(QStringLiteral("test.vexa"));
        // On the backup thread, as the program runs it: the token is
        // written on the user-interface thread while the run waits.
        db->CheckStartBackup(true);
        // The wait has to keep processing events, because the token is written on this thread; a
        // plain blocking wait would hold up the very run it waits for. A thread ID of 0 means the
        // run has ended.
        ASSERT_TRUE(vexatest::ProcessUntil([&] { return db->BackupThreadID() == 0; }, 60000));
        EXPECT_EQ(FDrive->UploadedSizes.size(), 1);
        EXPECT_EQ(t.Token->Get(), FDrive->RotatedToken);
        db->Close();
        TearDown();
    }
}

// This test uses one drive only, so the framework's own SetUp and TearDown are enough.
TEST_F(BackupUploadTest, theGoogleQueryEscapesApostrophesAndBackslashes) {
    Settings::Backup::OnlineType.Set(1);
    const QString folder = FDrive->Add(QStringLiteral("Vexa Backups"), QStringLiteral("root"), true);
    FDrive->Add(QStringLiteral("o'ne\\il.backup_20200101_0000.vexa"), folder, false);
    auto db = OpenCopy(QStringLiteral("o'ne\\il.vexa"));
    db->Backup();
    // The first query looks for the folder and the second for the copies, hence index 1. Without
    // the C++ escapes the value reads o\'ne\\il.backup_, with one backslash before the apostrophe
    // and two for the one in the name.
    EXPECT_EQ(FDrive->Queries.value(1),
              QStringLiteral("'%1' in parents and title contains 'o\\'ne\\\\il.backup_'").arg(folder));
    // The old copy and the new one; two are below the limit of three, so nothing is pruned.
    EXPECT_EQ(FDrive->TitlesIn(folder).size(), 2);
    db->Close();
}

} // namespace
