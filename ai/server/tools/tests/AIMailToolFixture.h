#pragma once
// The mail tools' test set-up: a mail source over the test database (a
// connection of its own for each read, driven in the mail call's order) and
// an account with its role folders, messages stored by the owner.
#include "AIToolFixture.h"

#include "ai/server/tools/AIMailFolders.h"
#include "ai/server/tools/AIMailSource.h"
#include "ai/server/tools/AIMailTools.h"
#include "core/platform/SecretStore.h"
#include "core/settings/Modules.h"
#include "core/utils/LangText.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "mail/model/Message.h"

namespace vexatest {

// The host's mail connection as the tests have it: a connection of the
// owner opened for each read and closed after it.
class TTestMailCall : public IAIMailCall {
public:
    explicit TTestMailCall(std::function<std::unique_ptr<TDB>()> Open) : FOpen(std::move(Open)) {}
    void Open() override {
        ++Opened;
        Db = FOpen();
    }
    void BeginCall() override {}
    void EndCall() override {}
    void Close() override { Db.reset(); }
    std::unique_ptr<TDB> Db;
    int Opened = 0;

private:
    std::function<std::unique_ptr<TDB>()> FOpen;
};

class TTestMailSource : public IAIMailSource {
public:
    explicit TTestMailSource(std::function<std::unique_ptr<TDB>()> Open) : Call(std::move(Open)) {}
    void RunWithMailDB(const std::function<void(TDB&)>& Routine) override {
        AIMailCallRun(Call, [&] { Routine(*Call.Db); });
    }
    TTestMailCall Call;
};

class AIMailToolsTest : public AIToolTest {
protected:
    void SetUp() override {
        AIToolTest::SetUp();
        TSecretStore::ResetForTests(Secrets.Path());
        ModuleEnabled[miMail] = true;
        SetLangTexts({{6000, QStringLiteral("Inbox|Outbox|Sent Items|Deleted Items|Drafts|Templates|Spam|Archive")},
                      {6068, QStringLiteral("Local Folders")},
                      {6093, QStringLiteral("All Inboxes")}});
        InstallMailModel();
        Accounts = std::make_unique<TMailAccountList>(*DB);
        Account = Accounts->AddNew();
        Account->SetName(QStringLiteral("Home"));
        Account->Store(false);
        Account->CreateDefaultFolders();
        Account->CreateSpamFolder();
        Account->StoreFolders(false);
        Account->Store(false);
        Source = std::make_shared<TTestMailSource>([this] { return Connect(QStringLiteral("SYSDBA")); });
        AIToolMailAdd(*Catalog, Source, [this](const QString& Line) { Lines << Line; },
                      [this] { return ClockMs += ClockStep; });
    }
    void TearDown() override {
        Accounts.reset();
        ClearLangTexts();
        TSecretStore::ResetForTests();
        AIToolTest::TearDown();
    }
    qint64 Folder(int Type) const { return Account->GetSpecialFolders(Type); }

    // A stored message; Day is its received day in May 2026.
    qint64 NewMessage(const QString& Subject, const QString& Body, int Day, qint64 InFolder = 0,
                      const char* ContentType = "text/plain", bool Unread = false) {
        TMessageList List(*DB);
        TMessage* M = List.AddNew();
        const QString Raw = QStringLiteral("From: Ann Lee <ann@example.org>\r\nTo: bob@example.org, Cid <cid@example.org>\r\n"
                                           "Subject: %1\r\nContent-Type: %2; charset=utf-8\r\n\r\n%3\r\n")
                                .arg(Subject, QLatin1String(ContentType), Body);
        M->SetSourceText(Raw.toUtf8());
        M->SetidFolder(InFolder ? InFolder : Folder(mftInbox));
        M->SetidAccount(Account->GetidAccount());
        M->SetReceived(TDateTime::EncodeDate(2026, 5, Day) + TDateTime(0.5));
        M->SetUnread(Unread);
        M->Store(false, true, true);
        // The flag the receiving side sets for an armoured body.
        if (Body.startsWith(QLatin1String("-----BEGIN PGP")))
            Exec(QStringLiteral("update MESSAGES set PGPFLAGS = %1 where IDMESSAGE = %2").arg(int(pfEncrypted)).arg(M->idItem()));
        return M->idItem();
    }
    // A body the model takes for an encrypted one.
    static QString Armoured(const QString& Inside) {
        return QStringLiteral("-----BEGIN PGP MESSAGE-----\r\n%1\r\n-----END PGP MESSAGE-----").arg(Inside);
    }
    static QStringList Subjects(const QJsonObject& R) {
        QStringList L;
        for (const QJsonValue& V : R.value("messages").toArray()) L << V.toObject().value("subject").toString();
        return L;
    }

    TempFolder Secrets;
    std::unique_ptr<TMailAccountList> Accounts;
    TMailAccount* Account = nullptr;
    std::shared_ptr<TTestMailSource> Source;
    qint64 ClockMs = 0;
    qint64 ClockStep = 0;
};

} // namespace vexatest
