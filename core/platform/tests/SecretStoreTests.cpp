#include "core/platform/SecretStore.h"

#include "core/platform/tests/StandInKeyring.h"
#include "testing/TestSupport.h"
#include "testing/WaitBounds.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <condition_variable>
#include <future>
#include <thread>
#include <unistd.h>

namespace {

// Part of a secret's address, together with section and key. The tests only pass it as a string
// and do not create or open such a file.
const QString Ini = QStringLiteral("/home/ann/.config/Vexa Pro/Vexa.ini");
// The last letter is not ASCII, so the value also tests its encoding.
const QString Password = QStringLiteral("pr0xy-s3cret-ü");

// Gives the permission bits alone, or -1 when the path cannot be looked up, which no expected mode
// equals.
int ModeOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
    return int(st.st_mode & 0777);
}

QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes into the existing file in place and so keeps its mode. A failed ASSERT_ leaves only this
// helper; the calling test is marked as failed but goes on.
void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

class SecretStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The hook keeps a pointer to this fixture, so TearDown takes it out before the fixture
        // goes.
        TSecretStore::SetLogHook([this](const QString& line) { LogLines << line; });
    }
    void TearDown() override {
        TSecretStore::SetLogHook({});
        TSecretStore::ResetForTests();
        // No log line may carry a stored value.
        for (const QString& line : LogLines) {
            EXPECT_FALSE(line.contains(Password)) << line.toStdString();
            EXPECT_FALSE(line.contains(QStringLiteral("hunter2"))) << line.toStdString();
        }
    }
    // The same path that the store picks by itself when XDG_DATA_HOME is the data folder below
    // Root; the test without a session bus compares the two.
    QString Folder() const { return Root.File(QStringLiteral("data/Vexa Pro/Secrets")); }
    QString Key() const { return Folder() + QStringLiteral("/Secrets.key"); }
    QString Data() const { return Folder() + QStringLiteral("/Secrets.dat"); }
    bool Logged(const QString& part) const {
        return std::any_of(LogLines.begin(), LogLines.end(),
                           [&](const QString& l) { return l.contains(part); });
    }

    vexatest::TempFolder Root;
    QStringList LogLines;
};

TEST_F(SecretStoreTest, valuesSurviveIntoAFreshStoreObjectAndAPairKeepsItsBar) {
    TSecretStore::ResetForTests(Folder());
    {
        TSecretStore& store = TSecretStore::Instance();
        EXPECT_FALSE(store.UsesKeyring());
        store.Write(Ini, QStringLiteral("Proxy"), QStringLiteral("Password"), Password);
        // A login holding "|" is one value, its password another.
        store.Write(Ini, QStringLiteral("Logins"), QStringLiteral("0.Login"), QStringLiteral("a|b"));
        store.Write(Ini, QStringLiteral("Logins"), QStringLiteral("0.Password"), QStringLiteral("hunter2"));
        store.Write(Ini, QStringLiteral("Backup"), QStringLiteral("GDToken"), QString());
        // Same section and key under another settings file: the two values must not overwrite each
        // other.
        store.Write(QStringLiteral("/elsewhere/Vexa.ini"), QStringLiteral("Proxy"),
                    QStringLiteral("Password"), QStringLiteral("other"));
        store.Write(Ini, QStringLiteral("Proxy"), QStringLiteral("Password"), Password); // same value again
    }
    // The second reset drops the instance that wrote, so the values below have to come from the
    // files. The reference to the old instance ended with its scope and cannot be used by mistake.
    TSecretStore::ResetForTests(Folder());
    TSecretStore& fresh = TSecretStore::Instance();
    EXPECT_EQ(fresh.Read(Ini, QStringLiteral("Proxy"), QStringLiteral("Password")), Password);
    EXPECT_EQ(fresh.Read(Ini, QStringLiteral("Logins"), QStringLiteral("0.Login")), QStringLiteral("a|b"));
    EXPECT_EQ(fresh.Read(Ini, QStringLiteral("Logins"), QStringLiteral("0.Password")),
              QStringLiteral("hunter2"));
    // An empty value is a value, not a missing one.
    EXPECT_EQ(fresh.Read(Ini, QStringLiteral("Backup"), QStringLiteral("GDToken")), QString());
    EXPECT_EQ(fresh.Read(QStringLiteral("/elsewhere/Vexa.ini"), QStringLiteral("Proxy"),
                         QStringLiteral("Password")),
              QStringLiteral("other"));
    // A settings file moved elsewhere finds nothing.
    EXPECT_EQ(
        fresh.Read(QStringLiteral("/moved/Vexa.ini"), QStringLiteral("Proxy"), QStringLiteral("Password")),
        std::nullopt);
    EXPECT_EQ(fresh.Read(Ini, QStringLiteral("Backup"), QStringLiteral("ODToken")), std::nullopt);

    fresh.Remove(Ini, QStringLiteral("Proxy"), QStringLiteral("Password"));
    fresh.Remove(Ini, QStringLiteral("Proxy"), QStringLiteral("NoSuchKey"));
    // A separate store object reads the files and so shows that the removal reached them. Removing
    // a key that does not exist is no error and leaves no log line.
    const auto other = TSecretStore::OpenFileStore(Folder());
    EXPECT_EQ(other->Read(Ini, QStringLiteral("Proxy"), QStringLiteral("Password")), std::nullopt);
    EXPECT_EQ(other->Read(Ini, QStringLiteral("Logins"), QStringLiteral("0.Login")), QStringLiteral("a|b"));
    EXPECT_TRUE(LogLines.isEmpty()) << LogLines.join(u'\n').toStdString();
}

// The file's identity: a write replaces the file, so a new one is a write.
ino_t InodeOf(const QString& path) {
    // 0 stands for a file that is not there.
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

TEST_F(SecretStoreTest, anUnchangedSecretIsNotWrittenAgain) {
    const auto store = TSecretStore::OpenFileStore(Folder());
    store->Write(Ini, QStringLiteral("Sync"), QStringLiteral("Password"), Password);
    const ino_t first = InodeOf(Data());
    ASSERT_NE(first, ino_t(0));
    // The same value, and the removal of an entry that is not there, leave
    // the file as it is; nor is the lock file left behind.
    store->Write(Ini, QStringLiteral("Sync"), QStringLiteral("Password"), Password);
    store->Remove(Ini, QStringLiteral("Sync"), QStringLiteral("RefreshToken"));
    EXPECT_EQ(InodeOf(Data()), first);
    EXPECT_FALSE(QFileInfo::exists(Folder() + QStringLiteral("/Secrets.lock")));
    // Another value, an empty one and a removal are written.
    struct TCase {
        const char* Value; // null: removed
    };
    // Each write is compared with the file just before it, not with the first one, as a file
    // system may give a freed inode number out again.
    ino_t last = first;
    for (const TCase& c : {TCase{"hunter2"}, TCase{""}, TCase{nullptr}}) {
        if (c.Value)
            store->Write(Ini, QStringLiteral("Sync"), QStringLiteral("Password"), QString::fromUtf8(c.Value));
        else
            store->Remove(Ini, QStringLiteral("Sync"), QStringLiteral("Password"));
        EXPECT_NE(InodeOf(Data()), last) << (c.Value ? c.Value : "removed");
        last = InodeOf(Data());
        const auto read = TSecretStore::OpenFileStore(Folder())->Read(Ini, QStringLiteral("Sync"),
                                                                      QStringLiteral("Password"));
        if (c.Value)
            EXPECT_EQ(read, QString::fromUtf8(c.Value));
        else
            EXPECT_EQ(read, std::nullopt);
    }
    // A damaged file is written anew even for the value it held.
    store->Write(Ini, QStringLiteral("Sync"), QStringLiteral("Password"), Password);
    QByteArray bytes = ReadBytes(Data());
    // Flips bits in the last byte, so the file no longer passes its check. The store has just
    // written this same value; if it relied on its memory and skipped the write, the damaged file
    // would stay.
    bytes[bytes.size() - 1] = char(bytes[bytes.size() - 1] ^ 0x55);
    WriteBytes(Data(), bytes);
    store->Write(Ini, QStringLiteral("Sync"), QStringLiteral("Password"), Password);
    EXPECT_EQ(
        TSecretStore::OpenFileStore(Folder())->Read(Ini, QStringLiteral("Sync"), QStringLiteral("Password")),
        Password);
}

TEST_F(SecretStoreTest, filesAreTheOwnersAloneAndHoldNoValueInTheClear) {
    const auto store = TSecretStore::OpenFileStore(Folder());
    // Nothing is made by reading.
    EXPECT_EQ(store->Read(Ini, QStringLiteral("Proxy"), QStringLiteral("Password")), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(Folder()));

    store->Write(Ini, QStringLiteral("Proxy"), QStringLiteral("Password"), Password);
    EXPECT_EQ(ModeOf(Folder()), 0700);
    EXPECT_EQ(ModeOf(Key()), 0600);
    EXPECT_EQ(ModeOf(Data()), 0600);
    EXPECT_EQ(QFileInfo(Key()).size(), 32);

    const QByteArray first = ReadBytes(Data());
    // The smallest file is 4 bytes of magic, 1 of version, 12 of nonce and 16 of tag, 33 together.
    ASSERT_GE(first.size(), 5 + 12 + 16);
    EXPECT_EQ(first.left(4), QByteArray("VXSS"));
    EXPECT_EQ(first[4], char(1));
    for (const QByteArray& clear : {Password.toUtf8(), QByteArray("Proxy"), QByteArray("Vexa.ini")})
        EXPECT_FALSE(first.contains(clear)) << clear.constData();

    // Every write takes a fresh nonce, also for the same contents again.
    store->Write(Ini, QStringLiteral("Proxy"), QStringLiteral("Password"), QStringLiteral("hunter2"));
    store->Write(Ini, QStringLiteral("Proxy"), QStringLiteral("Password"), Password);
    const QByteArray second = ReadBytes(Data());
    EXPECT_EQ(first.size(), second.size());
    EXPECT_NE(first.mid(5, 12), second.mid(5, 12));
    // The key stays.
    EXPECT_EQ(QFileInfo(Key()).size(), 32);
}

TEST_F(SecretStoreTest, aDamagedFileReadsEmptyAndIsKeptAsBadBeforeANewOneIsWritten) {
    struct Case {
        const char* name;
        int flip; // byte to flip; -1 cut instead
        int keep; // bytes kept when cut
    };
    // The offsets follow the layout: 0 to 3 magic, 4 version, 5 to 16 nonce, then the cipher text,
    // and the tag as the last 16 bytes. -2 counts from the end and hits the last byte but one.
    // Cutting at 20 leaves the header and nonce whole but is less than the 33 bytes a file needs.
    const Case cases[] = {
        {"magic", 0, 0}, {"version", 4, 0},     {"nonce", 7, 0},  {"cipher text", 20, 0},
        {"tag", -2, 0},  {"cut short", -1, 20}, {"empty", -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without a folder and without log lines, so a .bad file or a message of
        // the case before cannot make it pass.
        QDir(Folder()).removeRecursively();
        LogLines.clear();
        const auto store = TSecretStore::OpenFileStore(Folder());
        store->Write(Ini, QStringLiteral("Proxy"), QStringLiteral("Password"), Password);
        QByteArray bytes = ReadBytes(Data());
        if (c.flip == -1)
            bytes.truncate(c.keep);
        else {
            const qsizetype at = c.flip >= 0 ? c.flip : bytes.size() + c.flip;
            bytes[at] = char(bytes[at] ^ 0x01);
        }
        WriteBytes(Data(), bytes);

        const auto reader = TSecretStore::OpenFileStore(Folder());
        EXPECT_EQ(reader->Read(Ini, QStringLiteral("Proxy"), QStringLiteral("Password")), std::nullopt);
        EXPECT_EQ(reader->Read(Ini, QStringLiteral("Proxy"), QStringLiteral("Other")), std::nullopt);
        EXPECT_TRUE(Logged(QStringLiteral("Secrets.dat"))) << LogLines.join(u'\n').toStdString();
        // Repeated reads report it once.
        EXPECT_EQ(LogLines.size(), 1) << LogLines.join(u'\n').toStdString();

        reader->Write(Ini, QStringLiteral("Proxy"), QStringLiteral("Username"), QStringLiteral("ann"));
        // The damaged bytes move aside unchanged, and the new file has the name written after the
        // damage; the old password is not recovered.
        EXPECT_EQ(ReadBytes(Data() + QStringLiteral(".bad")), bytes);
        const auto after = TSecretStore::OpenFileStore(Folder());
        EXPECT_EQ(after->Read(Ini, QStringLiteral("Proxy"), QStringLiteral("Username")),
                  QStringLiteral("ann"));
        EXPECT_EQ(after->Read(Ini, QStringLiteral("Proxy"), QStringLiteral("Password")), std::nullopt);
    }
}

TEST_F(SecretStoreTest, aLostOrDamagedKeyGivesNothingAndANewKeyAtTheNextWrite) {
    struct Case {
        const char* name;
        QByteArray key; // empty: the key file is deleted
    };
    const Case cases[] = {
        {"deleted", {}}, {"too short", QByteArray(31, 'k')}, {"too long", QByteArray(33, 'k')}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(Folder()).removeRecursively();
        const auto store = TSecretStore::OpenFileStore(Folder());
        store->Write(Ini, QStringLiteral("Proxy"), QStringLiteral("Password"), Password);
        const QByteArray data = ReadBytes(Data());
        if (c.key.isEmpty())
            ASSERT_TRUE(QFile::remove(Key()));
        else
            WriteBytes(Key(), c.key);

        // A store object of its own, so that a key the first one might still hold cannot hide the
        // loss. Without the old key the data cannot be deciphered, so it is treated like a damaged
        // file: kept as .bad, with a new key of 32 bytes made at the write.
        const auto reader = TSecretStore::OpenFileStore(Folder());
        EXPECT_EQ(reader->Read(Ini, QStringLiteral("Proxy"), QStringLiteral("Password")), std::nullopt);
        reader->Write(Ini, QStringLiteral("Proxy"), QStringLiteral("Username"), QStringLiteral("ann"));
        EXPECT_EQ(QFileInfo(Key()).size(), 32);
        EXPECT_EQ(ModeOf(Key()), 0600);
        EXPECT_EQ(ReadBytes(Data() + QStringLiteral(".bad")), data);
        EXPECT_EQ(TSecretStore::OpenFileStore(Folder())->Read(Ini, QStringLiteral("Proxy"),
                                                              QStringLiteral("Username")),
                  QStringLiteral("ann"));
    }
}

TEST_F(SecretStoreTest, aKeyOpenToOthersIsClosedAndLogged) {
    const auto store = TSecretStore::OpenFileStore(Folder());
    store->Write(Ini, QStringLiteral("Proxy"), QStringLiteral("Password"), Password);
    // Only the modes change, the contents do not. So the value must still be read, and the read
    // itself brings the key back to 0600 and the folder to 0700.
    ASSERT_EQ(::chmod(QFile::encodeName(Key()).constData(), 0644), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(Folder()).constData(), 0755), 0);

    const auto reader = TSecretStore::OpenFileStore(Folder());
    EXPECT_EQ(reader->Read(Ini, QStringLiteral("Proxy"), QStringLiteral("Password")), Password);
    EXPECT_EQ(ModeOf(Key()), 0600);
    EXPECT_EQ(ModeOf(Folder()), 0700);
    EXPECT_TRUE(Logged(QStringLiteral("Secrets.key"))) << LogLines.join(u'\n').toStdString();
    EXPECT_TRUE(Logged(QStringLiteral("0700"))) << LogLines.join(u'\n').toStdString();
}

TEST_F(SecretStoreTest, aKeyOfAnotherUserSwitchesTheStoreOff) {
    const auto store = TSecretStore::OpenFileStore(Folder());
    store->Write(Ini, QStringLiteral("Proxy"), QStringLiteral("Password"), Password);
    // Giving a file away normally needs root, so the test is skipped for an ordinary user. As root
    // can read the file all the same, what stops the store here is the owner and not a failed
    // read.
    if (::chown(QFile::encodeName(Key()).constData(), 65534, 65534) != 0)
        GTEST_SKIP() << "the key file cannot be given to another user here (the test needs root)";
    const QByteArray key = ReadBytes(Key());
    const QByteArray data = ReadBytes(Data());

    const auto reader = TSecretStore::OpenFileStore(Folder());
    EXPECT_EQ(reader->Read(Ini, QStringLiteral("Proxy"), QStringLiteral("Password")), std::nullopt);
    // Reading gives nothing and only logs, but writing and removing must raise, or the caller
    // would believe that the change was kept.
    EXPECT_THROW(reader->Write(Ini, QStringLiteral("Proxy"), QStringLiteral("Password"), QStringLiteral("x")),
                 ESecretStoreError);
    EXPECT_THROW(reader->Remove(Ini, QStringLiteral("Proxy"), QStringLiteral("Password")), ESecretStoreError);
    EXPECT_TRUE(Logged(QStringLiteral("another user"))) << LogLines.join(u'\n').toStdString();
    // Nothing of it was touched.
    EXPECT_EQ(ReadBytes(Key()), key);
    EXPECT_EQ(ReadBytes(Data()), data);
    EXPECT_FALSE(QFileInfo::exists(Data() + QStringLiteral(".bad")));
}

TEST_F(SecretStoreTest, aWriteThatCannotStoreRaises) {
    // The folder's place is taken by a file.
    QDir().mkpath(QFileInfo(Folder()).absolutePath());
    // The parent folders have to exist first, or this file could not be made and the store would
    // find nothing in the way of its folder.
    WriteBytes(Folder(), "not a folder");
    const auto store = TSecretStore::OpenFileStore(Folder());
    EXPECT_THROW(store->Write(Ini, QStringLiteral("Proxy"), QStringLiteral("Password"), Password),
                 ESecretStoreError);
    EXPECT_EQ(store->Read(Ini, QStringLiteral("Proxy"), QStringLiteral("Password")), std::nullopt);
    EXPECT_EQ(ReadBytes(Folder()), QByteArray("not a folder"));
}

TEST_F(SecretStoreTest, twoStoresWritingAtOnceLoseNothing) {
    const auto a = TSecretStore::OpenFileStore(Folder());
    const auto b = TSecretStore::OpenFileStore(Folder());
    // The entries of both threads end up in one file, so a store that did not take in the other's
    // entries before writing would lose them. The two objects act like two running programs; 15
    // keys each, with different prefixes, give 30 values to find.
    auto writeAll = [](TSecretStore* store, const QString& prefix) {
        for (int i = 0; i < 15; ++i)
            store->Write(Ini, QStringLiteral("Logins"), prefix + QString::number(i), QString::number(i));
    };
    std::thread ta(writeAll, a.get(), QStringLiteral("a"));
    std::thread tb(writeAll, b.get(), QStringLiteral("b"));
    ta.join();
    tb.join();
    const auto reader = TSecretStore::OpenFileStore(Folder());
    for (int i = 0; i < 15; ++i) {
        EXPECT_EQ(reader->Read(Ini, QStringLiteral("Logins"), QStringLiteral("a%1").arg(i)),
                  QString::number(i));
        EXPECT_EQ(reader->Read(Ini, QStringLiteral("Logins"), QStringLiteral("b%1").arg(i)),
                  QString::number(i));
    }
}

// Sets environment variables for one test and restores them.
class EnvScope {
public:
    // Remembers the state before changing it. A null array removes the variable; an empty array
    // that is not null sets it to an empty value. The name is kept as a pointer and has to outlive
    // the scope, as a literal does.
    void Set(const char* name, const QByteArray& value) {
        Saved.emplace_back(name, qEnvironmentVariableIsSet(name), qgetenv(name));
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~EnvScope() {
        // Backwards, so that a name set twice ends with the value from before the first call.
        for (auto it = Saved.rbegin(); it != Saved.rend(); ++it) {
            if (std::get<1>(*it))
                qputenv(std::get<0>(*it), std::get<2>(*it));
            else
                qunsetenv(std::get<0>(*it));
        }
    }

private:
    std::vector<std::tuple<const char*, bool, QByteArray>> Saved;
};

TEST_F(SecretStoreTest, withoutASessionBusTheFileStoreIsChosenAtOnce) {
    EnvScope env;
    // Without this address a bus might still be looked for in the runtime folder, so that one is
    // turned to an empty folder below Root. XDG_DATA_HOME keeps the default file store inside Root
    // as well.
    env.Set("DBUS_SESSION_BUS_ADDRESS", QByteArray());
    env.Set("XDG_RUNTIME_DIR", Root.File(QStringLiteral("runtime")).toUtf8());
    env.Set("XDG_DATA_HOME", Root.File(QStringLiteral("data")).toUtf8());
    QDir().mkpath(Root.File(QStringLiteral("runtime")));

    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(TSecretStore::OpenKeyringStore(120000), nullptr);
    // Without a folder the reset leaves the choice of the store to the next Instance call, which
    // finds no keyring.
    TSecretStore::ResetForTests();
    TSecretStore& store = TSecretStore::Instance();
    // No bus to wait for: far below the two minutes a silent bus would cost.
    EXPECT_LT(timer.elapsed(), vexatest::HangBoundMs);
    EXPECT_FALSE(store.UsesKeyring());
    EXPECT_EQ(TSecretStore::DefaultFileFolder(), Folder() + u'/');

    store.Write(Ini, QStringLiteral("Proxy"), QStringLiteral("Password"), Password);
    EXPECT_TRUE(QFileInfo::exists(Data()));
    EXPECT_EQ(
        TSecretStore::OpenFileStore(Folder())->Read(Ini, QStringLiteral("Proxy"), QStringLiteral("Password")),
        Password);
}

using vexatest::FinishesInTime;
using vexatest::TStandInKeyring;

struct TKeyringFault {
    const char* Name;
    // False means that the keyring never answers and the deadline has to end the call.
    bool Refuses;
};

class SecretStoreFallbackTest : public SecretStoreTest, public ::testing::WithParamInterface<TKeyringFault> {};

TEST_P(SecretStoreFallbackTest, aKeyringThatFailsIsAskedOnceAndTheValuesGoToTheFileStore) {
    auto keyring = std::make_shared<TStandInKeyring>(GetParam().Refuses);
    int notices = 0;
    TSecretStore::SetNoticeHook([&] { ++notices; });
    // The store gets 200 ms for the keyring, and the folder to use when it fails.
    auto store = TSecretStore::OpenKeyringStore(keyring, Folder(), 200);
    const QString section = QStringLiteral("Proxy");
    const QString key = QStringLiteral("Password");

    // At start: reads; at exit: writes. Neither may wait on the keyring past its deadline.
    std::optional<QString> first = QStringLiteral("unset");
    // first starts with a value, so an empty one afterwards shows that the read really ended and
    // found nothing.
    ASSERT_TRUE(FinishesInTime([&] { first = store->Read(Ini, section, key); }));
    EXPECT_EQ(first, std::nullopt);
    ASSERT_TRUE(FinishesInTime([&] {
        store->Write(Ini, section, key, Password);
        store->Write(Ini, section, QStringLiteral("Login"), QStringLiteral("ann"));
        store->Remove(Ini, section, QStringLiteral("Other"));
    }));
    // The hook refers to the local counter, so it is removed before the counter goes.
    TSecretStore::SetNoticeHook({});

    // Four operations ran, but only the first reached the keyring: after its failure the store
    // works with files, and the notice comes once. Only a call without an answer is left to
    // cancel; a refused one is already over.
    EXPECT_EQ(keyring->Calls(), 1);
    EXPECT_EQ(keyring->Cancelled(), !GetParam().Refuses);
    EXPECT_FALSE(store->UsesKeyring());
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(std::count_if(LogLines.begin(), LogLines.end(),
                            [](const QString& l) { return l.contains(QStringLiteral("kept enciphered")); }),
              1)
        << LogLines.join(u'\n').toStdString();
    EXPECT_EQ(store->Read(Ini, section, key), Password);
    EXPECT_EQ(TSecretStore::OpenFileStore(Folder())->Read(Ini, section, key), Password);
    EXPECT_EQ(ModeOf(Key()), 0600);
}

INSTANTIATE_TEST_SUITE_P(Faults, SecretStoreFallbackTest,
                         ::testing::Values(TKeyringFault{"neverAnswers", false}, TKeyringFault{"refuses", true}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(SecretStoreKeyringTest, valuesRoundTripThroughTheDesktopKeyring) {
    const auto store = TSecretStore::OpenKeyringStore(2000);
    if (!store)
        GTEST_SKIP() << "no Secret Service answers on the session bus; the keyring path is not tested";
    ASSERT_TRUE(store->UsesKeyring());
    // A settings file name of this run alone, so that nothing of the user's is touched.
    const QString file = QStringLiteral("/vexa-test/%1/Vexa.ini").arg(::getpid());
    const QString section = QStringLiteral("Proxy");
    const QString key = QStringLiteral("Password");
    // A keyring can answer and still refuse to store, for example when it is locked. That depends
    // on the machine, so the test is skipped and not failed.
    try {
        store->Write(file, section, key, Password);
    } catch (const ESecretStoreError& e) {
        GTEST_SKIP() << "the keyring refuses to store values here: " << e.Message().toStdString();
    }
    EXPECT_EQ(store->Read(file, section, key), Password);
    store->Write(file, section, key, QStringLiteral("a|b"));
    EXPECT_EQ(store->Read(file, section, key), QStringLiteral("a|b"));
    EXPECT_EQ(store->Read(file, section, QStringLiteral("Other")), std::nullopt);
    store->Remove(file, section, key);
    EXPECT_EQ(store->Read(file, section, key), std::nullopt);
}

} // namespace
