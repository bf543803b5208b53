// The password rules and hash, the server-name rule of the login manager,
// the failed-login delay and the parts of the authenticator that need no
// database.
#include "ai/server/AIAuthenticator.h"
#include "ai/server/AIFirebirdLogin.h"
#include "ai/server/ArgumentException.h"
#include "core/db/client/IBDatabase.h"
#include "core/db/client/IBTransaction.h"
#include "testing/WaitBounds.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QSet>
#include <QThread>
#include <gtest/gtest.h>
#include <mutex>

namespace {

// The length limits are pinned from both sides: 7 and 65 characters fail, 8 and 64 pass. The other
// refused rows hold a space, a tab, character 0x7F and a letter beyond ASCII. The punctuation row
// and the run of tildes together show that ASCII punctuation is accepted. A null QString is
// refused like a short one, without an exception.
TEST(AIPassword, followsThePasswordRule) {
    const struct {
        QString Password;
        bool Valid;
    } cases[] = {
        {QString(7, u'a'), false},
        {QString(8, u'a'), true},
        {QString(64, u'~'), true},
        {QString(65, u'a'), false},
        {QStringLiteral("abcd efgh"), false},
        {QStringLiteral("abcdefg\t"), false},
        {QStringLiteral("abcdefg\x7f"), false},
        {QStringLiteral("abcdefg") + QChar(0xE4), false},
        {QStringLiteral("!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}"), true},
        {QString(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Password.toStdString());
        EXPECT_EQ(IsValidAIPassword(c.Password), c.Valid);
    }
}

TEST(AIPassword, generatedPasswordsUseTheAlphabetWithoutLookAlikes) {
    const QString alphabet = QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnpqrstuvwxyz23456789");
    ASSERT_EQ(alphabet.size(), 56);
    QSet<QChar> seen;
    QSet<QString> passwords;
    // With even draws, a given character misses all 2000 * 16 = 32,000 places with a chance of
    // (55/56)^32000, about e^-577, so the check on the number of seen characters does not fail by
    // bad luck.
    for (int i = 0; i < 2000; ++i) {
        const QString password = GenerateAIPassword();
        ASSERT_EQ(password.size(), 16);
        ASSERT_TRUE(IsValidAIPassword(password));
        for (const QChar c : password) {
            ASSERT_TRUE(alphabet.contains(c)) << password.toStdString();
            seen.insert(c);
        }
        passwords.insert(password);
    }
    // 32,000 draws reach every letter; no password comes twice.
    EXPECT_EQ(seen.size(), 56);
    EXPECT_EQ(passwords.size(), 2000);
    // The look-alikes are named on their own, so this still fails when somebody adds one of them
    // to both the generator and the alphabet above.
    for (const char c : {'I', 'O', 'l', 'o', '0', '1'})
        EXPECT_FALSE(seen.contains(QLatin1Char(c))) << c;
}

TEST(AIPassword, theHashIsSHA256OfTheSaltAndTheUTF8Password) {
    const QString password = QStringLiteral("Pa\u00dfwort-1");
    TAIPasswordHash first;
    TAIPasswordHash second;
    MakeAIPasswordHash(password, first);
    MakeAIPasswordHash(password, second);
    // Both values are hex text: 16 salt bytes give 32 characters, 32 digest bytes give 64.
    EXPECT_EQ(first.Salt.size(), 32);
    EXPECT_EQ(first.Hash.size(), 64);
    EXPECT_EQ(first.Salt, first.Salt.toLower());
    EXPECT_EQ(first.Hash, first.Hash.toLower());
    // The same password gets a new salt each time, so equal passwords do not show as equal stored
    // hashes.
    EXPECT_NE(first.Salt, second.Salt);
    for (const TAIPasswordHash* h : {&first, &second}) {
        const QByteArray salt = QByteArray::fromHex(h->Salt.toLatin1());
        ASSERT_EQ(salt.size(), 16);
        // The salt goes in as its 16 raw bytes and ahead of the password; hashing its hex text or
        // swapping the two gives another digest. toHex writes small letters, which is why the case
        // of the stored hash matters.
        EXPECT_EQ(QString::fromLatin1(QCryptographicHash::hash(salt + password.toUtf8(), QCryptographicHash::Sha256).toHex()),
                  h->Hash);
    }
}

TEST(AIUserPreset, givesTheMasksOfTheOwnBit) {
    const struct {
        TAIUserPreset Preset;
        qint64 Read, Write;
    } cases[] = {{aupReadOnly, 16, 0}, {aupAssistant, 16, 16}};
    for (const auto& c : cases) {
        // Neither preset yields -5, so a mask that PresetMasks leaves untouched fails the check.
        // Starting from 0 would hide that for the write mask of aupReadOnly.
        qint64 read = -5;
        qint64 write = -5;
        PresetMasks(c.Preset, 16, read, write);
        EXPECT_EQ(read, c.Read);
        EXPECT_EQ(write, c.Write);
    }
    qint64 read = 0;
    qint64 write = 0;
    try {
        // The cast makes a preset value that has no masks; it has to end in an exception, not in
        // masks left at 0.
        PresetMasks(TAIUserPreset(7), 16, read, write);
        ADD_FAILURE() << "an unknown preset accepted";
    } catch (const EAIUserError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Unknown AI user preset"));
    }
}

// The first colon at index 2 or later ends the server name, and a port stays part of it, as in
// h/3051. In "C:\x" and "x:y" the colon is at index 1, which reads as a drive letter. A leading
// slash does not make a name local: the colon of "/local/with:colon" is at index 11.
TEST(AIFirebirdLogin, aServerIsNamedBeforeAColonFromTheThirdCharacterOn) {
    const struct {
        const char* DatabaseName;
        const char* Server; // nullptr: a local file, no manager
    } cases[] = {
        {"host:/p", "host"},
        {"h/3051:/p", "h/3051"},
        {"ab:/data/x.vexa", "ab"},
        {"C:\\x", nullptr},
        {"x:y", nullptr},
        {"/local", nullptr},
        {"/local/with:colon", "/local/with"},
        {"relative.vexa", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.DatabaseName);
        TIBDatabase database;
        database.SetDatabaseName(QString::fromLatin1(c.DatabaseName));
        const auto manager = AIFirebirdLoginFor(&database);
        if (!c.Server) {
            EXPECT_EQ(manager, nullptr);
            continue;
        }
        // The factory's result is checked for its concrete type, and the ASSERT ends the test
        // before ServerName would be called through a null pointer.
        const auto* login = dynamic_cast<TAIFirebirdLogin*>(manager.get());
        ASSERT_NE(login, nullptr);
        EXPECT_EQ(login->ServerName(), QLatin1String(c.Server));
    }
}

// The factory and the constructor each refuse a null database themselves, and the text names the
// one that was called.
TEST(AIFirebirdLogin, needsADatabase) {
    const struct {
        std::function<void()> Make;
        const char* Text;
    } cases[] = {
        {[] { AIFirebirdLoginFor(nullptr); }, "AIFirebirdLoginFor: Database is required"},
        {[] { TAIFirebirdLogin(nullptr, QStringLiteral("host")); }, "TAIFirebirdLogin: Database is required"},
    };
    for (const auto& c : cases) {
        try {
            c.Make();
            ADD_FAILURE() << c.Text;
        } catch (const EAIUserError& e) {
            EXPECT_EQ(e.Message(), QLatin1String(c.Text));
        }
    }
}

// The delay is the failure count times 1000 ms, held between 0 and 30000. The row for -1 makes
// sure that a negative count does not wrap to a huge value in the unsigned result.
TEST(AIAuthThrottle, waitsOneSecondPerFailureUpToThirty) {
    const struct {
        qint32 Failures;
        quint32 Ms;
    } cases[] = {{-1, 0}, {0, 0}, {1, 1000}, {29, 29000}, {30, 30000}, {31, 30000}, {1000, 30000}};
    for (const auto& c : cases)
        EXPECT_EQ(TAIAuthThrottle::DelayMs(c.Failures), c.Ms) << c.Failures;
}

// Records the pauses instead of sleeping.
class TRecordingClock : public IAIAuthClock {
public:
    void Pause(quint32 Ms) override {
        std::lock_guard lock(FLock);
        FPauses.push_back(Ms);
    }
    // Hands out a copy, so a test can walk the list without holding the lock.
    std::vector<quint32> Pauses() {
        std::lock_guard lock(FLock);
        return FPauses;
    }

private:
    std::mutex FLock;
    std::vector<quint32> FPauses;
};

TEST(AIAuthThrottle, countsFailuresInARowAndASuccessResets) {
    auto clock = std::make_shared<TRecordingClock>();
    TAIAuthThrottle throttle(clock);
    for (int i = 0; i < 3; ++i)
        throttle.Failed();
    throttle.Succeeded();
    EXPECT_EQ(throttle.Failures(), 0);
    throttle.Failed();
    // Succeeded adds no pause of its own and sets the count to 0, so the fourth failure waits 1000
    // ms again and not 4000.
    EXPECT_EQ(clock->Pauses(), (std::vector<quint32>{1000, 2000, 3000, 1000}));
}

TEST(AIAuthThrottle, countsFailuresOfManyThreadsExactly) {
    auto clock = std::make_shared<TRecordingClock>();
    TAIAuthThrottle throttle(clock);
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(QThread::create([&] {
            for (int i = 0; i < 250; ++i)
                throttle.Failed();
        }));
    for (auto& t : threads)
        t->start();
    // The counts are final only after every thread has ended, so all are joined before anything is
    // read.
    for (auto& t : threads)
        ASSERT_TRUE(t->wait(10000));
    EXPECT_EQ(throttle.Failures(), 1000);
    // Every count from 1 to 1000 was reached exactly once.
    std::vector<quint32> pauses = clock->Pauses();
    // Counts 1 to 29 wait less than thirty seconds and 30 to 1000 wait the full time, so 971 full
    // pauses are due in whatever order the threads ran. A lost or doubled count would change that
    // number.
    EXPECT_EQ(std::count(pauses.begin(), pauses.end(), 30000u), 1000 - 29);
}

TEST(AIAuthSystemClock, pausesForTheTimeAndStopsWhenTheThreadIsAskedTo) {
    TAIAuthSystemClock clock;
    QElapsedTimer watch;
    watch.start();
    clock.Pause(120);
    EXPECT_GE(watch.elapsed(), 120);

    // Written by the thread and read only after wait has returned, so it needs no lock.
    qint64 pausedFor = -1;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        QElapsedTimer inner;
        inner.start();
        TAIAuthSystemClock().Pause(120000);
        pausedFor = inner.elapsed();
    }));
    thread->start();
    // Gives the thread time to get into its pause, so that the request meets a running pause and
    // not one that has yet to start.
    QThread::msleep(200);
    QElapsedTimer stop;
    stop.start();
    thread->requestInterruption();
    ASSERT_TRUE(thread->wait(5000));
    // Far below the two minutes asked for: the pause heard the request.
    EXPECT_LT(stop.elapsed(), vexatest::HangBoundMs);
    EXPECT_LT(pausedFor, vexatest::HangBoundMs);
}

TEST(AIAuthenticator, needsTheOwnerConnectionTheStateAndTheConnector) {
    // The two stubs only fill their places: the constructor is expected to throw before either
    // method is of use.
    class TState : public IAIDatabaseState {
    public:
        bool Unlocked() override { return true; }
    };
    class TConnector : public IAIUserConnector {
    public:
        std::shared_ptr<IAIUserConnection> Open(const QString&, const QString&) override { return nullptr; }
    };
    TIBDatabase database;
    const auto state = std::make_shared<TState>();
    const auto connector = std::make_shared<TConnector>();
    const struct {
        TIBDatabase* Database;
        std::shared_ptr<IAIDatabaseState> State;
        std::shared_ptr<IAIUserConnector> Connector;
    } cases[] = {{nullptr, state, connector}, {&database, nullptr, connector}, {&database, state, nullptr}};
    // Each row leaves out one of the three parts, and all three give the same message. Catching
    // the base class also accepts a derived exception such as EArgumentNilException.
    for (const auto& c : cases) {
        try {
            TAIAuthenticator authenticator(c.Database, c.State, c.Connector);
            ADD_FAILURE() << "an authenticator without all its parts";
        } catch (const EArgumentException& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("TAIAuthenticator needs the owner connection, the database state "
                                                  "and the AI user connector."));
        }
    }
}

TEST(AIAuthenticator, theIdentityIsRevokedOnceTheUserChanged) {
    auto epoch = std::make_shared<TAIAuthEpoch>();
    // Moves the epoch off its starting value, so the identity has to compare with the number it
    // was given and not with a fixed first one.
    epoch->Advance();
    TAIUserIdentity identity(5, QStringLiteral("CLAUDE"), nullptr, epoch, epoch->Current());
    EXPECT_EQ(identity.IdUser(), 5);
    EXPECT_EQ(identity.UserName(), QStringLiteral("CLAUDE"));
    EXPECT_FALSE(identity.Revoked());
    TAIConnectorCheck check;
    check.State = acsProcessOld;
    check.Version = QStringLiteral("1.0.0");
    identity.SetConnector(check);
    EXPECT_EQ(identity.Connector().State, acsProcessOld);
    EXPECT_EQ(identity.Connector().Version, QStringLiteral("1.0.0"));
    // The identity shares the epoch object and keeps its own number, so one Advance revokes it
    // without any call on the identity itself.
    epoch->Advance();
    EXPECT_TRUE(identity.Revoked());
}

TEST(AIAuthenticator, theLoginChecksStoreCanNeitherGrantNorRevoke) {
    // Neither bound to a database nor started: both calls have to refuse without using it.
    TIBTransaction transaction;
    TAINoGrants grants;
    const struct {
        std::function<void()> Call;
        const char* Text;
    } cases[] = {
        {[&] { grants.GrantUser(transaction, QStringLiteral("CLAUDE")); }, "The authenticator does not grant rights."},
        {[&] { grants.RevokeUser(transaction, QStringLiteral("CLAUDE")); }, "The authenticator does not revoke rights."},
    };
    for (const auto& c : cases) {
        try {
            c.Call();
            ADD_FAILURE() << c.Text;
        } catch (const EAIUserError& e) {
            EXPECT_EQ(e.Message(), QLatin1String(c.Text));
        }
    }
}

} // namespace
