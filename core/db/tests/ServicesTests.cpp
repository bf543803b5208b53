// The services manager components against a binding that records the
// blocks they send and answers queries with hand-built buffers.
#include "core/db/IBSecurityService.h"
#include "core/db/IBServices.h"
#include "core/db/client/GDSLibrary.h"
#include "core/db/client/IBError.h"
#include "testing/TestSupport.h"

#include <QtEndian>
#include <deque>
#include <gtest/gtest.h>
#include <vector>

namespace {

using vexatest::Bytes;

class TFakeServices : public TGDSLibraryDecorator {
public:
    using TGDSLibraryDecorator::TGDSLibraryDecorator;
    int AttachCalls = 0;
    QByteArray AttachName;
    QByteArray AttachBlock;
    std::vector<QByteArray> Starts;
    std::vector<QByteArray> Queries;
    std::deque<QByteArray> Answers;

    ISC_STATUS isc_service_attach(ISC_STATUS* status, unsigned short length, const ISC_SCHAR* name,
                                  isc_svc_handle* handle, unsigned short spbLength,
                                  const ISC_SCHAR* spb) override {
        ++AttachCalls;
        AttachName = QByteArray(name, length);
        AttachBlock = QByteArray(spb, spbLength);
        *handle = 1;
        return Ok(status);
    }
    ISC_STATUS isc_service_detach(ISC_STATUS* status, isc_svc_handle* handle) override {
        *handle = 0;
        return Ok(status);
    }
    ISC_STATUS isc_service_start(ISC_STATUS* status, isc_svc_handle*, isc_resv_handle*, unsigned short length,
                                 const ISC_SCHAR* block) override {
        Starts.emplace_back(block, length);
        return Ok(status);
    }
    ISC_STATUS isc_service_query(ISC_STATUS* status, isc_svc_handle*, isc_resv_handle*, unsigned short,
                                 const ISC_SCHAR*, unsigned short itemsLength, const ISC_SCHAR* items,
                                 unsigned short bufferLength, ISC_SCHAR* buffer) override {
        Queries.emplace_back(items, itemsLength);
        std::fill(buffer, buffer + bufferLength, 0);
        if (!Answers.empty()) {
            const QByteArray a = Answers.front();
            Answers.pop_front();
            std::copy(a.begin(), a.begin() + std::min<qsizetype>(a.size(), bufferLength), buffer);
        } else if (itemsLength == 1 && items[0] == char(isc_info_svc_running) && bufferLength >= 6) {
            // Unscripted: the service is done.
            buffer[0] = char(isc_info_svc_running);
            buffer[5] = char(isc_info_end);
        }
        return Ok(status);
    }

private:
    static ISC_STATUS Ok(ISC_STATUS* status) {
        status[0] = 1;
        status[1] = 0;
        status[2] = 0;
        return 0;
    }
};

// Little-endian fields of blocks and answers.
QByteArray SvcLE16(int v) {
    QByteArray b(2, 0);
    qToLittleEndian<quint16>(quint16(v), b.data());
    return b;
}
QByteArray SvcLE32(qint32 v) {
    QByteArray b(4, 0);
    qToLittleEndian<qint32>(v, b.data());
    return b;
}
QByteArray SvcText16(int code, const QByteArray& utf8) {
    return QByteArray(1, char(code)) + SvcLE16(int(utf8.size())) + utf8;
}
QByteArray SvcNumber(int code, qint32 v) {
    return QByteArray(1, char(code)) + SvcLE32(v);
}
QByteArray SvcByte(int b) {
    return QByteArray(1, char(b));
}

class ServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        FFake = std::make_shared<TFakeServices>(ClientLibrary());
        FPrevious = SetClientLibraryForTesting(FFake);
    }
    void TearDown() override { SetClientLibraryForTesting(FPrevious); }

    template <class S> void AttachLocal(S& service) {
        service.SetLoginPrompt(false);
        service.SetParams({QStringLiteral("user_name=SYSDBA"), QStringLiteral("password=m")});
        service.Attach();
    }
    static int ClientErrorOf(const std::function<void()>& f) {
        try {
            f();
        } catch (const EIBClientError& e) {
            return e.SQLCode();
        }
        return -1;
    }

    std::shared_ptr<TFakeServices> FFake;
    IGDSLibraryPtr FPrevious;
};

TEST_F(ServicesTest, attachBlockCarriesByteLengthsAndTheNamesOfTheTable) {
    struct Case {
        QStringList params;
        QByteArray block;
    };
    const QByteArray sysdba = Bytes({2, 2, 28, 6}) + "SYSDBA" + Bytes({29, 1}) + "x";
    const QByteArray umlaut = QStringLiteral("J\u00FCrgen").toUtf8();
    const std::vector<Case> cases = {
        {{QStringLiteral("user_name=SYSDBA"), QStringLiteral("password=x")}, sysdba},
        {{QStringLiteral("isc_spb_user_name=SYSDBA"), QStringLiteral("password=x")}, sysdba},
        {{QStringLiteral("USER_NAME=SYSDBA"), QStringLiteral("  "), QStringLiteral("password=x")}, sysdba},
        {{QStringLiteral("user_name=J\u00FCrgen")}, Bytes({2, 2, 28, int(umlaut.size())}) + umlaut},
        {{QStringLiteral("connect_timeout=30")}, Bytes({2, 2, 57, 4}) + SvcLE32(30)},
        {{QStringLiteral("sql_role_name=a=b")}, Bytes({2, 2, 60, 3}) + "a=b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BuildServiceAttachBlock(c.params).toHex(), c.block.toHex())
            << c.params.join(u'|').toStdString();

    TIBCustomService service;
    AttachLocal(service);
    EXPECT_EQ(FFake->AttachName, QByteArray("service_mgr"));
    EXPECT_EQ(FFake->AttachBlock, Bytes({2, 2, 28, 6}) + "SYSDBA" + Bytes({29, 1}) + "m");
    EXPECT_TRUE(service.Active());
}

TEST_F(ServicesTest, refusedUnknownAndOverlongParametersFailBeforeAnyClientCall) {
    struct Case {
        QString line;
        int error;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("verbose=1"), 88},
        {QStringLiteral("isc_spb_db_name=x"), 88},
        {QStringLiteral("auth_dbname=x"), 88},
        {QStringLiteral("nonsense=1"), 89},
        {QStringLiteral("user=SYSDBA"), 89},
        {QStringLiteral("password=") + QString(256, u'p'), 119},
        {QStringLiteral("user_name=") + QString(128, QChar(0xE4)), 119},
    };
    for (const Case& c : cases) {
        TIBCustomService service;
        service.SetLoginPrompt(false);
        service.SetParams({c.line});
        EXPECT_EQ(ClientErrorOf([&] { service.Attach(); }), c.error) << c.line.left(30).toStdString();
        EXPECT_FALSE(service.Active());
    }
    EXPECT_EQ(FFake->AttachCalls, 0);
}

TEST_F(ServicesTest, serverNameAndProtocolSwitchEachOtherAndNameTheService) {
    TIBCustomService service;
    EXPECT_EQ(service.Protocol(), TProtocol::Local);
    service.SetServerName(QStringLiteral("127.0.0.1/3051"));
    EXPECT_EQ(service.Protocol(), TProtocol::TCP);
    EXPECT_EQ(service.ServiceName(), QStringLiteral("127.0.0.1/3051:service_mgr"));
    service.SetProtocol(TProtocol::SPX);
    EXPECT_EQ(service.ServiceName(), QStringLiteral("127.0.0.1/3051@service_mgr"));
    service.SetProtocol(TProtocol::NamedPipe);
    EXPECT_EQ(service.ServiceName(), QStringLiteral("\\\\127.0.0.1/3051\\service_mgr"));
    service.SetServerName(QString());
    EXPECT_EQ(service.Protocol(), TProtocol::Local);
    EXPECT_EQ(service.ServiceName(), QStringLiteral("service_mgr"));
    service.SetServerName(QStringLiteral("host"));
    service.SetProtocol(TProtocol::Local);
    EXPECT_TRUE(service.ServerName().isEmpty());

    // Changes while attached are refused; a server protocol needs a name.
    AttachLocal(service);
    EXPECT_EQ(ClientErrorOf([&] { service.SetServerName(QStringLiteral("x")); }), 91);
    EXPECT_EQ(ClientErrorOf([&] { service.SetProtocol(TProtocol::TCP); }), 91);
    EXPECT_EQ(ClientErrorOf([&] { service.Params().Add(QStringLiteral("password=y")); }), 91);
    EXPECT_EQ(ClientErrorOf([&] { service.Attach(); }), 91);
    service.Detach();
    EXPECT_EQ(ClientErrorOf([&] { service.Detach(); }), 90);
    TIBCustomService tcp;
    tcp.SetLoginPrompt(false);
    tcp.SetProtocol(TProtocol::TCP);
    EXPECT_EQ(ClientErrorOf([&] { tcp.Attach(); }), 92);
}

TEST_F(ServicesTest, parameterLinesByTableRow) {
    TIBCustomService service;
    service.SetServiceParamBySPB(1, QStringLiteral("SYSDBA"));
    service.SetServiceParamBySPB(4, QStringLiteral("secret"));
    EXPECT_EQ(service.Params().Lines(),
              QStringList({QStringLiteral("user_name=SYSDBA"), QStringLiteral("password=secret")}));
    EXPECT_EQ(service.GetServiceParamBySPB(4), QStringLiteral("secret"));
    service.SetServiceParamBySPB(1, QStringLiteral("ANNA"));
    EXPECT_EQ(service.GetServiceParamBySPB(1), QStringLiteral("ANNA"));
    service.SetServiceParamBySPB(4, QString());
    EXPECT_EQ(service.Params().Count(), 1);
    EXPECT_TRUE(service.GetServiceParamBySPB(0).isEmpty());
    EXPECT_TRUE(service.GetServiceParamBySPB(16).isEmpty());
}

TEST_F(ServicesTest, startBlocksOfBackupRestoreAndValidation) {
    const QByteArray path = QStringLiteral("/data/K\u00F6ln \u65E5\u672C.vexa").toUtf8();
    {
        TIBBackupService backup;
        AttachLocal(backup);
        backup.DatabaseName = QString::fromUtf8(path);
        backup.Verbose = true;
        backup.Options = {TBackupOption::IgnoreChecksums, TBackupOption::NoGarbageCollection};
        backup.BackupFile = {QStringLiteral("/b/one.fbk=1000"), QStringLiteral(" "),
                             QStringLiteral("/b/two.fbk")};
        backup.ServiceStart();
        EXPECT_EQ(FFake->Starts.back().toHex(),
                  (SvcByte(1) + SvcText16(106, path) + SvcNumber(108, 0x09) + SvcByte(107) +
                   SvcText16(5, "/b/one.fbk") + SvcNumber(7, 1000) + SvcText16(5, "/b/two.fbk"))
                      .toHex());
        EXPECT_EQ(backup.Action(), 1);
    }
    struct RestoreCase {
        TRestoreOptions options;
        QString eua;
        QByteArray block;
    };
    const std::vector<RestoreCase> restores = {
        {TRestoreOptions{TRestoreOption::CreateNewDB}, QString(),
         SvcByte(2) + SvcNumber(108, 0x2000) + SvcNumber(10, 4096) + SvcText16(5, "/b/x.fbk") +
             SvcText16(106, "/d/x.vexa")},
        {TRestoreOptions{TRestoreOption::Replace, TRestoreOption::UseAllSpace}, QStringLiteral("EUA"),
         SvcByte(2) + SvcNumber(108, 0x5000) + SvcNumber(10, 4096) + SvcText16(17, "EUA") +
             SvcText16(5, "/b/x.fbk") + SvcText16(106, "/d/x.vexa")},
        {TRestoreOptions(), QString(),
         SvcByte(2) + SvcNumber(108, 0) + SvcNumber(10, 4096) + SvcText16(5, "/b/x.fbk") +
             SvcText16(106, "/d/x.vexa")},
    };
    for (const RestoreCase& c : restores) {
        TIBRestoreService restore;
        AttachLocal(restore);
        restore.Options = c.options;
        restore.EUAUserName = c.eua;
        restore.BackupFile = {QStringLiteral("/b/x.fbk")};
        restore.DatabaseName = {QStringLiteral("/d/x.vexa")};
        restore.ServiceStart();
        EXPECT_EQ(FFake->Starts.back().toHex(), c.block.toHex());
    }
    {
        TIBRestoreService restore;
        AttachLocal(restore);
        restore.PageBuffers = 100;
        restore.Verbose = true;
        restore.BackupFile = {QStringLiteral("/b/x.fbk")};
        restore.DatabaseName = {QStringLiteral("/d/x.vexa=2000")};
        restore.ServiceStart();
        EXPECT_EQ(FFake->Starts.back().toHex(),
                  (SvcByte(2) + SvcNumber(108, 0x2000) + SvcByte(107) + SvcNumber(10, 4096) +
                   SvcNumber(9, 100) + SvcText16(5, "/b/x.fbk") + SvcText16(106, "/d/x.vexa") +
                   SvcNumber(11, 2000))
                      .toHex());
    }
    struct ValidateCase {
        TValidateOptions options;
        QByteArray items;
    };
    const std::vector<ValidateCase> validations = {
        {TValidateOptions{TValidateOption::CheckDB, TValidateOption::IgnoreChecksum,
                          TValidateOption::ValidateDB, TValidateOption::ValidateFull},
         SvcNumber(108, 0x01) + SvcNumber(108, 0xB1)},
        {TValidateOptions{TValidateOption::IgnoreChecksum, TValidateOption::MendDB}, SvcNumber(108, 0x24)},
        {TValidateOptions{TValidateOption::MendDB, TValidateOption::ValidateFull}, SvcNumber(108, 0x84)},
        {TValidateOptions{TValidateOption::SweepDB}, SvcNumber(108, 0x02)},
        {TValidateOptions(), QByteArray()},
    };
    for (const ValidateCase& c : validations) {
        TIBValidationService validation;
        AttachLocal(validation);
        validation.SetDatabaseName(QStringLiteral("/d/x.vexa"));
        validation.Options = c.options;
        validation.ServiceStart();
        EXPECT_EQ(FFake->Starts.back().toHex(), (SvcByte(3) + SvcText16(106, "/d/x.vexa") + c.items).toHex());
    }
    EXPECT_EQ(TValidateOptions({TValidateOption::CheckDB, TValidateOption::IgnoreChecksum,
                                TValidateOption::ValidateDB, TValidateOption::ValidateFull})
                  .Bits(),
              0xC6u);
    EXPECT_EQ(TValidateOptions({TValidateOption::IgnoreChecksum, TValidateOption::MendDB}).Bits(), 0x14u);
}

TEST_F(ServicesTest, startsRefuseMissingNamesOverlongTextsAndADetachedComponent) {
    const size_t before = FFake->Starts.size();
    TIBBackupService backup;
    EXPECT_EQ(ClientErrorOf([&] { backup.ServiceStart(); }), 90);
    AttachLocal(backup);
    EXPECT_EQ(ClientErrorOf([&] { backup.ServiceStart(); }), 94);
    TIBValidationService validation;
    AttachLocal(validation);
    EXPECT_EQ(ClientErrorOf([&] { validation.ServiceStart(); }), 94);
    backup.DatabaseName = QString(70000, u'a');
    EXPECT_EQ(ClientErrorOf([&] { backup.ServiceStart(); }), 119);
    EXPECT_EQ(FFake->Starts.size(), before);
}

TEST_F(ServicesTest, outputLinesChunksAndTheRunningFlag) {
    TIBBackupService backup;
    AttachLocal(backup);
    EXPECT_EQ(ClientErrorOf([&] { backup.GetNextLine(); }), 93);
    backup.DatabaseName = QStringLiteral("/d/x.vexa");
    backup.ServiceStart();
    FFake->Answers = {SvcByte(62) + SvcLE16(5) + "hello" + SvcByte(1), SvcByte(62) + SvcLE16(0) + SvcByte(1)};
    EXPECT_EQ(backup.GetNextLine(), QStringLiteral("hello"));
    EXPECT_FALSE(backup.Eof());
    EXPECT_EQ(backup.GetNextLine(), QString());
    EXPECT_TRUE(backup.Eof());
    const size_t queries = FFake->Queries.size();
    EXPECT_EQ(backup.GetNextLine(), QString());
    EXPECT_EQ(FFake->Queries.size(), queries);
    EXPECT_EQ(FFake->Queries.back(), QByteArray(">"));

    FFake->Answers = {SvcByte(67) + SvcLE32(1), SvcByte(67) + SvcLE32(0)};
    EXPECT_TRUE(backup.IsServiceRunning());
    EXPECT_FALSE(backup.IsServiceRunning());
    EXPECT_EQ(FFake->Queries.back(), QByteArray("C"));

    backup.ServiceStart();
    FFake->Answers = {SvcByte(63) + SvcLE16(3) + "abc" + SvcByte(2),
                      SvcByte(63) + SvcLE16(2) + "de" + SvcByte(1)};
    EXPECT_EQ(backup.GetNextChunk(), QByteArray("abc"));
    EXPECT_FALSE(backup.Eof());
    EXPECT_EQ(backup.GetNextChunk(), QByteArray("de"));
    EXPECT_TRUE(backup.Eof());
}

TEST_F(ServicesTest, answersOfAnotherFormAreClientError95) {
    const std::vector<QByteArray> lines = {
        SvcByte(63) + SvcLE16(5) + "hello" + SvcByte(1), // another item
        SvcByte(62) + SvcLE16(5) + "hello" + SvcByte(9), // no end byte
        SvcByte(62) + SvcLE16(40000) + "x",              // longer than the buffer
    };
    for (const QByteArray& answer : lines) {
        TIBBackupService backup;
        AttachLocal(backup);
        backup.SetBufferSize(100);
        backup.DatabaseName = QStringLiteral("/d/x.vexa");
        backup.ServiceStart();
        FFake->Answers = {answer};
        EXPECT_EQ(ClientErrorOf([&] { backup.GetNextLine(); }), 95) << answer.toHex().toStdString();
    }
    TIBBackupService running;
    AttachLocal(running);
    FFake->Answers = {SvcByte(62) + SvcLE32(1)};
    EXPECT_EQ(ClientErrorOf([&] { running.IsServiceRunning(); }), 95);
}

TEST_F(ServicesTest, userListIsReadInItsOrderAndAMalformedOneLeavesNothing) {
    auto user = [](const QByteArray& name, qint32 uid) {
        return SvcText16(7, name) + SvcText16(10, "First") + SvcText16(11, "") + SvcText16(12, "Last") +
               SvcNumber(5, uid) + SvcNumber(6, 0);
    };
    TIBSecurityService security;
    AttachLocal(security);
    FFake->Answers = {SvcByte(68) + SvcLE16(0) + user("SYSDBA", 0) + user("ANNA", 7) + SvcNumber(13, 1) +
                      SvcByte(1)};
    security.DisplayUsers();
    EXPECT_EQ(FFake->Starts.back(), SvcByte(7));
    ASSERT_EQ(security.UserInfoCount(), 2);
    EXPECT_EQ(security.GetUserInfo(1)->UserName, QStringLiteral("ANNA"));
    EXPECT_EQ(security.GetUserInfo(1)->UserID, 7);
    EXPECT_EQ(security.GetUserInfo(0)->FirstName, QStringLiteral("First"));
    EXPECT_EQ(security.GetUserInfo(2), nullptr);

    FFake->Answers = {SvcByte(68) + SvcLE16(0) + user("ANNA", 7).left(20)};
    EXPECT_EQ(ClientErrorOf([&] { security.DisplayUser(QStringLiteral("ANNA")); }), 95);
    EXPECT_EQ(FFake->Starts.back(), SvcByte(7) + SvcText16(7, "ANNA"));
    EXPECT_EQ(security.UserInfoCount(), 0);

    FFake->Answers = {SvcByte(68) + SvcLE16(0) + SvcByte(1)};
    security.DisplayUsers();
    EXPECT_EQ(security.UserInfoCount(), 0);
}

TEST_F(ServicesTest, userBlocksSendWhatTheChangeSetHolds) {
    TIBSecurityService security;
    AttachLocal(security);
    const size_t before = FFake->Starts.size();
    security.SetUserName(QStringLiteral("NEW USER"));
    EXPECT_EQ(ClientErrorOf([&] { security.AddUser(); }), 94);
    security.SetUserName(QString());
    EXPECT_EQ(ClientErrorOf([&] { security.ModifyUser(); }), 94);
    EXPECT_EQ(ClientErrorOf([&] { security.DeleteUser(); }), 94);
    EXPECT_EQ(FFake->Starts.size(), before);

    security.SetUserName(QStringLiteral("ANNA"));
    security.SetPassword(QStringLiteral("pw"));
    security.ModifyUser();
    EXPECT_EQ(FFake->Starts.back().toHex(), (SvcByte(6) + SvcText16(7, "ANNA") + SvcText16(8, "pw")).toHex());
    EXPECT_TRUE(security.Password().isEmpty());
    EXPECT_TRUE(security.ModifyParams().IsEmpty());

    security.SetPassword(QStringLiteral("pw"));
    security.AddUser();
    EXPECT_EQ(
        FFake->Starts.back().toHex(),
        (SvcByte(4) + SvcText16(7, "ANNA") + SvcNumber(5, 0) + SvcNumber(6, 0) + SvcText16(8, "pw")).toHex());

    security.SetPassword(QStringLiteral("forgotten"));
    security.SetSecurityAction(TSecurityAction::ActionDeleteUser);
    EXPECT_TRUE(security.Password().isEmpty());
    security.DeleteUser();
    EXPECT_EQ(FFake->Starts.back().toHex(), (SvcByte(5) + SvcText16(7, "ANNA")).toHex());
}

TEST_F(ServicesTest, sqlModeQuotesTextsAndRefusesOddNames) {
    TIBSecurityService security;
    security.SetUserName(QStringLiteral("ANNA"));
    security.SetPassword(QStringLiteral("it's"));
    security.SetLastName(QStringLiteral("O'Neil"));
    security.SetUserID(12);
    EXPECT_EQ(security.AddUserSQL(),
              QStringLiteral("CREATE USER ANNA SET PASSWORD 'it''s' UID 12 LAST NAME 'O''Neil'"));
    security.SetFirstName(QString());
    security.SetGroupID(0);
    security.SetActiveUser(false);
    EXPECT_EQ(
        security.ModifyUserSQL(),
        QStringLiteral("ALTER USER ANNA SET PASSWORD 'it''s' UID 12 NO GID NO FIRST NAME LAST NAME 'O''Neil' "
                       "INACTIVE"));
    EXPECT_EQ(security.DeleteUserSQL(), QStringLiteral("DROP USER ANNA"));
    for (const QString& bad :
         {QStringLiteral("A B"), QStringLiteral("1A"), QStringLiteral("A;DROP"), QString()}) {
        security.SetUserName(bad);
        EXPECT_EQ(ClientErrorOf([&] { security.AddUserSQL(); }), 94) << bad.toStdString();
    }
    security.SetUserDatabase(QStringLiteral("/d/x.vexa"));
    EXPECT_EQ(security.UserDatabaseName(), QStringLiteral("/d/x.vexa"));
    security.SetServerName(QStringLiteral("srv"));
    EXPECT_EQ(security.UserDatabaseName(), QStringLiteral("srv:/d/x.vexa"));
}

TEST_F(ServicesTest, serverPropertiesAnswers) {
    TIBServerProperties props;
    AttachLocal(props);
    props.Options = {TPropertyOption::Version, TPropertyOption::Database};
    FFake->Answers = {
        SvcByte(50) + SvcNumber(5, 2) + SvcNumber(6, 1) + SvcText16(106, "/d/x.vexa") + SvcByte(127),
        SvcText16(55, "LI-V3.0.11.33703 Firebird 3.0") + SvcNumber(54, 2) + SvcText16(56, "impl")};
    props.Fetch();
    EXPECT_EQ(props.DatabaseInfo().NoOfAttachments, 2);
    EXPECT_EQ(props.DatabaseInfo().DbName, QStringList{QStringLiteral("/d/x.vexa")});
    EXPECT_EQ(props.VersionInfo().ServiceVersion, 2);
    EXPECT_EQ(props.VersionInfo().ServerImplementation, QStringLiteral("impl"));
    EXPECT_TRUE(props.VersionInfo().IsMinimumVersion(QStringLiteral("3.0.11")));

    FFake->Answers = {SvcByte(99)};
    EXPECT_EQ(ClientErrorOf([&] { props.FetchVersionInfo(); }), 95);
    EXPECT_EQ(props.VersionInfo().ServiceVersion, 2);
    props.Detach();
    props.SetServerName(QStringLiteral("other"));
    EXPECT_TRUE(props.VersionInfo().ServerVersion.isEmpty());
}

TEST_F(ServicesTest, limboTransactionsAreReadAndFixedByTheirAction) {
    TIBValidationService validation;
    AttachLocal(validation);
    validation.SetDatabaseName(QStringLiteral("/d/x.vexa"));
    FFake->Answers = {SvcByte(66) + SvcLE16(0) + SvcNumber(19, 5) + SvcNumber(20, 6) +
                      SvcText16(0, "host").mid(1) + SvcByte(21) + SvcByte(22) +
                      SvcText16(0, "remote").mid(1) + SvcText16(0, "/r/db").mid(1) + SvcByte(31) +
                      SvcByte(1)};
    validation.FetchLimboTransactionInfo();
    ASSERT_EQ(validation.LimboTransactionInfoCount(), 2);
    EXPECT_FALSE(validation.GetLimboTransactionInfo(0)->MultiDatabase);
    EXPECT_EQ(validation.GetLimboTransactionInfo(0)->ID, 5);
    const TLimboTransactionInfo& multi = *validation.GetLimboTransactionInfo(1);
    EXPECT_TRUE(multi.MultiDatabase);
    EXPECT_EQ(multi.ID, 6);
    EXPECT_EQ(multi.HostSite, QStringLiteral("host"));
    EXPECT_EQ(multi.State, TTransactionState::LimboState);
    EXPECT_EQ(multi.RemoteDatabasePath, QStringLiteral("/r/db"));
    EXPECT_EQ(multi.Advise, TTransactionAdvise::RollbackAdvise);
    EXPECT_EQ(multi.Action, TTransactionAction::RollbackAction);
    EXPECT_EQ(validation.GetLimboTransactionInfo(2), nullptr);

    struct Case {
        TTransactionGlobalAction action;
        int first;
        int second;
    };
    for (const Case& c : {Case{TTransactionGlobalAction::NoGlobalAction, 15, 34},
                          Case{TTransactionGlobalAction::CommitGlobal, 15, 15},
                          Case{TTransactionGlobalAction::RecoverTwoPhaseGlobal, 34, 34}}) {
        validation.GlobalAction = c.action;
        validation.FixLimboTransactionErrors();
        EXPECT_EQ(FFake->Starts.back().toHex(),
                  (SvcByte(3) + SvcText16(106, "/d/x.vexa") + SvcNumber(c.first, 5) + SvcNumber(c.second, 6))
                      .toHex());
    }

    // The byte 21 is required after the host site.
    FFake->Answers = {SvcByte(66) + SvcLE16(0) + SvcNumber(20, 6) + SvcText16(0, "host").mid(1) +
                      SvcByte(22) + SvcByte(1)};
    EXPECT_EQ(ClientErrorOf([&] { validation.FetchLimboTransactionInfo(); }), 95);
    EXPECT_EQ(validation.LimboTransactionInfoCount(), 0);
}

TEST_F(ServicesTest, configurationParametersAndAliases) {
    TIBServerProperties props;
    AttachLocal(props);
    FFake->Answers = {SvcByte(53) + SvcByte(4) + SvcLE32(100) + SvcByte(7) + SvcLE32(200) + SvcByte(127) +
                      SvcText16(59, "/base") + SvcText16(60, "/lock") + SvcText16(61, "/msg") +
                      SvcText16(58, "/sec.fdb") + SvcByte(1)};
    props.FetchConfigParams();
    EXPECT_EQ(FFake->Queries.back(), QByteArray("5;<=:"));
    EXPECT_EQ(props.ConfigParams().ConfigFileData.ConfigFileKey, (std::vector<qint32>{4, 7}));
    EXPECT_EQ(props.ConfigParams().ConfigFileData.ConfigFileValue, (std::vector<qint32>{100, 200}));
    EXPECT_EQ(props.ConfigParams().BaseLocation, QStringLiteral("/base"));
    EXPECT_EQ(props.ConfigParams().SecurityDatabaseLocation, QStringLiteral("/sec.fdb"));
    FFake->Answers = {SvcText16(59, "/base") + SvcByte(77)};
    EXPECT_EQ(ClientErrorOf([&] { props.FetchConfigParams(); }), 95);
    EXPECT_EQ(props.ConfigParams().LockFileLocation, QStringLiteral("/lock"));

    // A client error keeps the attachment. Aliases are asked for only from
    // servers of version 7.5.1.80 on.
    EXPECT_TRUE(props.Active());
    FFake->Answers = {SvcText16(55, "LI-V3.0.11.33703 Firebird 3.0") + SvcNumber(54, 2) +
                      SvcText16(56, "impl")};
    const size_t starts = FFake->Starts.size();
    props.FetchAliasInfo();
    EXPECT_EQ(props.AliasCount(), 0);
    EXPECT_EQ(FFake->Starts.size(), starts);
    props.AddAlias(QStringLiteral("a"), QStringLiteral("/d/a.vexa"));
    EXPECT_EQ(FFake->Starts.back(), SvcByte(13) + SvcText16(20, "a") + SvcText16(21, "/d/a.vexa"));
    props.DeleteAlias(QStringLiteral("a"));
    EXPECT_EQ(FFake->Starts.back(), SvcByte(14) + SvcText16(20, "a"));
}

TEST(VersionInfo, isMinimumVersionComparesComponentByComponent) {
    struct Case {
        QString server;
        QString minimum;
        bool expected;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("LI-V3.0.11.33703 Firebird 3.0"), QStringLiteral("3.0"), true},
        {QStringLiteral("LI-V3.0.11.33703 Firebird 3.0"), QStringLiteral("11.0"), false},
        {QStringLiteral("LI-V3.0.11.33703 Firebird 3.0"), QStringLiteral("7.5.1.80"), false},
        {QStringLiteral("WI-V12.0.1"), QStringLiteral("11.0"), true},
        {QStringLiteral("WI-V7.5.1.80"), QStringLiteral("7.5.1.80"), true},
        {QStringLiteral("WI-V7.5.1.79"), QStringLiteral("7.5.1.80"), false},
        {QStringLiteral("WI-V7.5"), QStringLiteral("7.5.1"), false},
        {QStringLiteral("WI-V7.6"), QStringLiteral("7.5.1"), true},
        {QStringLiteral("no digits"), QStringLiteral("1.0"), false},
        {QStringLiteral("3.0"), QString(), false},
    };
    for (const Case& c : cases) {
        TVersionInfo info;
        info.ServerVersion = c.server;
        EXPECT_EQ(info.IsMinimumVersion(c.minimum), c.expected)
            << c.server.toStdString() << " / " << c.minimum.toStdString();
    }
    EXPECT_THROW(TVersionInfo().IsMinimumVersion(QStringLiteral("1.0")), EVexaError);
}

} // namespace
