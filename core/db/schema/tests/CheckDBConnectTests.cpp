// The connection probe against the test server: the right login, a wrong
// one (its translated message), and a server that never answers, cancelled.
#include "core/db/schema/CheckDBConnect.h"

#include "core/db/client/IBDatabase.h"

#include "core/utils/LangText.h"
#include "core/utils/Status.h"
#include "core/utils/UserPrompts.h"
#include "testing/TestSupport.h"
#include "testing/WaitBounds.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using vexatest::ServerSettings;

// A database file made through the test server, dropped with its folder.
QString MakeServerDatabase(const ServerSettings& s, const vexatest::TempFolder& folder) {
    const QString path = folder.File(QStringLiteral("probe.vexa"));
    TIBDatabase db;
    db.SetLoginPrompt(false);
    db.SetDatabaseName(s.DatabaseName(path));
    db.SetParams({QStringLiteral("USER '%1' PASSWORD '%2'").arg(s.User, s.Password)});
    db.CreateDatabase();
    db.Close();
    return s.DatabaseName(path);
}

class CheckDBConnectTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetLangTexts({{80, QStringLiteral("Error")}, {3322, QStringLiteral("not defined")}});
    }
    void TearDown() override { ClearLangTexts(); }
};

TEST_F(CheckDBConnectTest, theRightLoginConnectsAndAWrongOneIsShownTranslated) {
    VEXA_REQUIRE_TEST_SERVER(s);
    vexatest::TempFolder folder;
    const QString name = MakeServerDatabase(s, folder);
    TPromptAnswerer answers;
    EXPECT_TRUE(TCheckDBConnectThread::Check(name, s.User, s.Password));
    EXPECT_TRUE(answers.Calls().isEmpty());

    EXPECT_FALSE(TCheckDBConnectThread::Check(name, s.User, s.Password + QStringLiteral("x")));
    ASSERT_EQ(answers.Calls().size(), 1);
    EXPECT_EQ(answers.Calls()[0].Text, QStringLiteral("not defined"));
    EXPECT_EQ(answers.Calls()[0].Caption, QStringLiteral("Error"));
}

TEST_F(CheckDBConnectTest, aServerThatNeverAnswersCanBeCancelledWithoutAMessage) {
    VEXA_REQUIRE_TEST_SERVER(s);
    // A listening socket that never accepts: the connection waits for an
    // answer that does not come.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    socklen_t len = sizeof addr;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    const int port = ntohs(addr.sin_port);

    const quint32 me = StatusThreadID();
    QTimer::singleShot(300, [me] {
        if (TStatusPtr status = FindStatus(me)) status->Cancel = true;
    });
    TPromptAnswerer answers;
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(TCheckDBConnectThread::Check(QStringLiteral("127.0.0.1/%1:/nowhere.vexa").arg(port), s.User,
                                              s.Password));
    EXPECT_LT(clock.elapsed(), vexatest::HangBoundMs);
    EXPECT_TRUE(answers.Calls().isEmpty());
    ::close(listener);
    // The cancelled probe ends in the background once its socket is gone.
    const QDeadlineTimer deadline(60000);
    while (TCheckDBConnectThread::Running() > 0 && !deadline.hasExpired())
        QThread::msleep(20);
    EXPECT_EQ(TCheckDBConnectThread::Running(), 0);
}

} // namespace
