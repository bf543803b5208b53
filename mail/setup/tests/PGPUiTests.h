#pragma once
// The OpenPGP dialogs, key manager and wizard offscreen on the embedded
// database: the GnuPG homes lie in a short folder of the test program, the
// suite's keys are made once at the smallest size, and every keyring home
// is removed (its agent stopped) when its object goes.

#include "core/db/schema/Database.h"
#include "core/settings/Folders.h"
#include "core/utils/UserPrompts.h"
#include "mail/messages/PGPKeys.h"
#include "mail/messages/tests/MessagesTestSupport.h"
#include "mail/model/tests/MailModelDBFixture.h"
#include "ui/foundation/MainServices.h"

#include <QApplication>
#include <QDir>
#include <QTimer>
#include <QTemporaryDir>

#include <gpgme++/context.h>
#include <gpgme++/data.h>
#include <gpgme++/interfaces/passphraseprovider.h>
#include <gpgme++/keygenerationresult.h>

#include <cstring>
#include <gtest/gtest.h>

namespace pgptest {

// Runs Step on the next shown top-level widget of type T (modal to the
// application or only to its window).
template <class T> void OnNextShown(std::function<void(T&)> Step) {
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, Step] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* t = dynamic_cast<T*>(w); t && t->isVisible()) {
                timer->stop();
                timer->deleteLater();
                Step(*t);
                return;
            }
    });
    timer->start();
}

// The GnuPG homes below the test's folder.
inline QStringList KeyringHomes(const QString& Base) {
    return QDir(Base).entryList({QStringLiteral("g-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
}

class TFixedPassphrase : public GpgME::PassphraseProvider {
public:
    explicit TFixedPassphrase(QByteArray P) : FPass(std::move(P)) {}
    char* getPassphrase(const char*, const char*, bool, bool&) override { return strdup(FPass.constData()); }
    QByteArray FPass;
};

struct TTestKey {
    qint64 ID = 0;
    QByteArray Public, Secret;
};

struct TTestKeys {
    TTestKey Own;      // "Ann Own <ann@example.org>" and "Ann Work <ann@work.example>"; no pass phrase
    TTestKey Other;    // "Bob Other <bob@example.net>"; public part only in the tests
    TTestKey Guarded;  // "Carl Guard <carl@example.org>" and "Carl Home <...>"; pass phrase "carl-pass"
};

class PGPUi : public vexatest::MailModelDBTest {
protected:
    static void SetUpTestSuite() {
        MailModelDBTest::SetUpTestSuite();
        Base = new QTemporaryDir(QDir::currentPath() + QStringLiteral("/pgpXXXXXX"));
        TempDir = Base->path();
        Keys = new TTestKeys;
        TPGPKeyring Home;
        Keys->Own = Make(Home, "Ann Own <ann@example.org>", "", "Ann Work <ann@work.example>");
        Keys->Other = Make(Home, "Bob Other <bob@example.net>", "");
        Keys->Guarded = Make(Home, "Carl Guard <carl@example.org>", "carl-pass", "Carl Home <carl@home.example>");
    }
    static void TearDownTestSuite() {
        delete Keys;
        Keys = nullptr;
        TempDir.clear();
        delete Base;
        Base = nullptr;
        MailModelDBTest::TearDownTestSuite();
    }
    void SetUp() override {
        MailModelDBTest::SetUp();
        vexatest::UseEnglishTexts();
        TempDir = Base->path();
        Program = std::make_unique<TDatabase>();
        Program->DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
        static_cast<TDB&>(*Program).Open(DatabaseFile());
        SetMainDatabase(Program.get());
    }
    void TearDown() override {
        FreePGPKeyringCache();
        FreePGPPasswords();
        SetMainDatabase(nullptr);
        Program.reset();
        MailModelDBTest::TearDown();
    }

    static TTestKey Make(TPGPKeyring& Home, const char* UID, const char* Password, const char* SecondUID = nullptr) {
        auto C = Home.NewContext();
        TFixedPassphrase P(Password);
        C->setPassphraseProvider(&P);
        const unsigned NoPass = *Password ? 0 : PGPCreate::NoPassword;
        const auto R = C->createKeyEx(UID, "rsa1024", 0, 0, GpgME::Key(),
                                      PGPCreate::Sign | NoPass | PGPCreate::NoExpire | PGPCreate::Force);
        EXPECT_FALSE(R.error()) << R.error().asString();
        GpgME::Error E;
        C->setKeyListMode(GpgME::Local | GpgME::WithSecret);
        GpgME::Key K = C->key(R.fingerprint(), E, false);
        if (SecondUID) {
            // The first user id stays the primary one, the key's name.
            EXPECT_FALSE(C->addUid(K, SecondUID));
            K = C->key(R.fingerprint(), E, false);
            EXPECT_FALSE(C->setPrimaryUid(K, UID));
            K = C->key(R.fingerprint(), E, false);
        }
        EXPECT_FALSE(C->createSubkey(K, "rsa1024", 0, 0, PGPCreate::Encrypt | NoPass | PGPCreate::NoExpire));
        K = C->key(R.fingerprint(), E, false);
        TTestKey T;
        T.ID = PGPKeyIDFromText(QString::fromLatin1(K.subkey(0).keyID()));
        T.Public = Home.ExportPublic(K);
        GpgME::Data Out;
        EXPECT_FALSE(C->exportSecretKeys(K.primaryFingerprint(), Out));
        Out.seek(0, SEEK_SET);
        char buf[4096];
        for (ssize_t n; (n = Out.read(buf, sizeof buf)) > 0;) T.Secret.append(buf, qsizetype(n));
        return T;
    }

    // A stored row of the key; Secret false keeps the public part only.
    void StoreKey(const TTestKey& K, const QStringList& Emails, bool Secret) {
        TPGPKeyList List(*Program);
        TPGPKey* Row = List.AddNew();
        Row->FidKey = K.ID;
        Row->FPublicData = K.Public;
        if (Secret) Row->FPrivateData = K.Secret;
        for (const QString& E : Emails) Row->AddEmail(E);
        Row->Store(false);
    }
    // An account with one identity whose "From" text is Name <Address>.
    void AddAccount(const QString& Name, const QString& Address) {
        TMailAccountList Accounts(*Program);
        TMailAccount* A = Accounts.AddNew();
        A->SetName(Name);
        A->Store(false);
        TMailIdentity* I = A->GetIdentities().AddNew();
        I->SetidAccount(A->GetidAccount());
        I->SetUserName(Name);
        I->SetEmail(Address);
        A->GetIdentities().Store(false);
        A->SetidIdentity(I->GetidIdentity());
        A->Store(false);
    }

    static inline QTemporaryDir* Base = nullptr;
    static inline TTestKeys* Keys = nullptr;
    std::unique_ptr<TDatabase> Program;
};

} // namespace pgptest
