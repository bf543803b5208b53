// Mass mail sending against its floor on the same database in the same run:
// merging and storing one message per recipient into the Outbox (500 and
// 2,000 recipients) against storing one already-built message as many
// times through TMessage.Store, each in its own transaction, at most 1.3
// for each size, and linear (the growth from 500 to 2,000 at most 1.25
// times the baseline's growth).

#include "bench/BenchDatabase.h"
#include "bench/BenchSupport.h"
#include "bench/BenchWidgets.h"
#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/db/schema/Schema.h"
#include "core/items/Attachment.h"
#include "core/items/Contact.h"
#include "core/items/ItemModelServices.h"
#include "core/items/MailSeam.h"
#include "core/items/MemoryStream.h"
#include "core/platform/SecretStore.h"
#include "core/settings/SettingsMail.h"
#include "exchange/reports/massmail/MassMail.h"
#include "exchange/reports/massmail/MassMailMerge.h"
#include "mail/model/MailAccount.h"
#include "mail/model/Message.h"
#include "mail/model/mime/MimeMessage.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

namespace {

using vexabench::TBenchDatabase;
using vexabench::TRecordingReporter;
using vexabench::TVerdict;

// In ascending order: MassMailSet makes as many contacts as the second entry says, and
// BenchMassMail takes its recipients from them by index. The scaling verdict in main names 500 and
// 2,000 itself.
const int MassMailSizes[] = {500, 2000};

// The state shared by the runs of both sides, built once by MassMailSet. The lists are made over
// DB, and Job points into Attachments, so these must stay alive as long as runs use the set.
struct TMassMailSet {
    std::unique_ptr<TBenchDatabase> File;
    TDB DB;
    qint64 Account = 0;
    qint64 Outbox = 0;
    std::unique_ptr<TMailAccountList> Accounts;
    std::unique_ptr<TContactList> Contacts;
    std::unique_ptr<TAttachmentList> Attachments;
    TMassMailJob Job;
    // Runs that left a wrong number of rows in the Outbox. main hands the count to the verdict.
    int BadRuns = 0;
};
TMassMailSet* Set = nullptr;

// Builds the database, account, contacts and job on the first call and returns the same set
// afterwards. BenchMassMail calls it before its loop, so the set-up is not timed.
TMassMailSet& MassMailSet() {
    if (Set) return *Set;
    Set = new TMassMailSet;
    TMassMailSet& s = *Set;
    s.File = std::make_unique<TBenchDatabase>(256 * 1024 * 1024);
    s.DB.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
    s.DB.Open(s.File->Path());
    // Creates the tables, so it has to come before the first Store.
    RunCreationScripts(s.DB);
    s.Accounts = std::make_unique<TMailAccountList>(s.DB);
    TMailAccount* a = s.Accounts->AddNew();
    a->SetName(QStringLiteral("Bench"));
    // The account is stored first, then its folders and its identity. It is stored once more
    // below, after SetidIdentity, to write the identity's id as well.
    a->Store(false);
    a->CreateDefaultFolders();
    a->StoreFolders(false);
    TMailIdentity* id = a->GetIdentities().AddNew();
    id->SetidAccount(a->GetidAccount());
    id->SetEmail(QStringLiteral("news@example.org"));
    id->SetUserName(QStringLiteral("News"));
    a->GetIdentities().Store(false);
    a->SetidIdentity(id->GetidIdentity());
    a->Store(false);
    s.Account = a->GetidAccount();
    s.Outbox = a->GetSpecialFolders(mftOutbox);
    s.Job.idIdentity = id->GetidIdentity();
    s.Contacts = std::make_unique<TContactList>(s.DB);
    // Enough contacts for the largest run. Field 21 receives the address and must stay the same
    // number as Job.idAddressField below. The contacts stay in the list; nothing here stores them.
    for (int i = 0; i < MassMailSizes[1]; ++i) {
        TContact* c = s.Contacts->AddNew();
        c->SetFieldByID(1, QStringLiteral("First%1").arg(i));
        c->SetFieldByID(2, QStringLiteral("Last%1").arg(i));
        c->SetFieldByID(21, QStringLiteral("person%1@example.org").arg(i));
    }
    s.Attachments = std::make_unique<TAttachmentList>(s.DB, 0);
    TAttachment* att = s.Attachments->AddNew();
    att->SetFileName(QStringLiteral("flyer.pdf"));
    QByteArray data;
    // 31 is odd, so the bytes run through all 256 values before they repeat: i = 9 gives 279 and
    // 0xFF leaves 23. The attachment is the same in each run.
    for (int i = 0; i < 20000; ++i) data += char((i * 31) & 0xFF);
    att->LoadDataFromStream(TMemoryStream(data));
    s.Job.NameFormat = QStringLiteral("<First name> <Last name>");
    s.Job.Subject = QStringLiteral("News for <First name>");
    // The placeholders are escaped here because the body is HTML, while the subject and the name
    // format carry them bare.
    QString body = QStringLiteral("<html><body><p>Dear &lt;First name&gt; &lt;Last name&gt;,</p>");
    for (int i = 0; i < 40; ++i)
        body += QStringLiteral("<p>Line %1 of the newsletter with <b>some</b> ordinary words in it.</p>").arg(i);
    s.Job.BodyHTML = body + QStringLiteral("</body></html>");
    s.Job.idAddressField = 21;
    s.Job.Attachments = s.Attachments.get();
    // A setting of the whole process. The runs count the rows left in the Outbox, so the messages
    // have to stay there.
    Settings::Mail::SendImmediately = false;
    return s;
}

// Deletes whatever lies in the Outbox, whoever stored it. The row count after a run relies on this
// having emptied the folder first.
void ClearOutbox(TMassMailSet& s) {
    s.DB.ExecWriteSQL(1, QStringLiteral("delete from MessageView where idFolder=:P0"), s.Outbox, false);
}

// Runs one side of the pair for one size: SendMassMail over all recipients in one call, or count
// separate stores of a message built beforehand. Both fill the Outbox with the same number of
// rows, which is checked after the clock has stopped.
void BenchMassMail(benchmark::State& state, int count, bool subject) {
    TMassMailSet& s = MassMailSet();
    std::vector<TContact*> recipients;
    for (int i = 0; i < count; ++i) recipients.push_back(s.Contacts->Get(i));
    // The baseline's message: the first recipient's as the mass mail stores
    // it, built once (without its attachment, which the baseline copies in).
    QByteArray built;
    {
        // Empties the folder first, so that the message found below is the one just sent.
        ClearOutbox(s);
        SendMassMail(s.DB, *s.Accounts, {recipients[0]}, s.Job);
        TMessageList list(s.DB);
        list.LoadFromFolder(s.Outbox);
        if (list.Count() == 1) built = list.Get(0)->SourceText();
        ClearOutbox(s);
    }
    for (auto _ : state) {
        // Before the clock starts, so deleting the last run's rows is not measured.
        ClearOutbox(s);
        const auto start = std::chrono::steady_clock::now();
        if (subject) {
            SendMassMail(s.DB, *s.Accounts, recipients, s.Job);
        } else {
            TMessageList list(s.DB);
            for (int i = 0; i < count; ++i) {
                TMessage* m = list.AddNew();
                m->SetSourceText(built);
                m->SetidAccount(s.Account);
                m->SetidFolder(s.Outbox);
                m->SetUnread(true);
                m->GetAttachments().Assign(*s.Attachments, false);
                m->GetAttachments().SetidParent(m->idItem());
                // One transaction for each message, so the baseline pays for count commits too.
                TWriteTransaction tr(s.DB);
                m->Store(true, true, true);
                tr.Commit();
                // Drops the stored message, so the list holds one at a time whatever the count.
                list.Clear();
            }
        }
        // The benchmark is registered with UseManualTime, so this value, in seconds, is the one
        // reported.
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        const qint64 stored =
            s.DB.ReadFieldAsInt64(QStringLiteral("select count(*) from MessageView where idFolder=:P0"), s.Outbox);
        if (stored != count) {
            ++s.BadRuns;
            state.SkipWithError("wrong number of stored messages");
            // SkipWithError marks the run but does not leave the loop by itself.
            break;
        }
    }
    ClearOutbox(s);
}

// Used for registering and for the verdicts, so the names agree: 500 gives massmail_500.
std::string Family(int count) {
    return "massmail_" + std::to_string(count);
}

} // namespace

int main(int argc, char** argv) {
    vexabench::WidgetsBenchMain(argc, argv, "bench_massmail", [](int& count, char** args) {
        InstallItemModelServices();
        // Lives until the lambda returns, so the folder is there for the secret store throughout
        // the runs and is removed afterwards.
        QTemporaryDir secrets;
        TSecretStore::ResetForTests(secrets.path());
        InstallMailModel();
        for (const int size : MassMailSizes)
            vexabench::RegisterPair(Family(size), "sendmassmail", "store_built", [size](const std::string& name, bool subject) {
                return benchmark::RegisterBenchmark(name.c_str(), BenchMassMail, size, subject)
                    ->Iterations(1)
                    ->UseManualTime()
                    ->Unit(benchmark::kMillisecond);
            }, 5);
        TRecordingReporter* reporter = nullptr;
        vexabench::RunBenchmarks(count, args, reporter);
        TVerdict v;
        for (const int size : MassMailSizes)
            v.Ratio(*reporter, std::to_string(size) + " recipients, SendMassMail / TMessage.Store of a built message",
                    Family(size) + "/sendmassmail", Family(size) + "/store_built", 0, 1.3, "1.3");
        v.Scaling(*reporter, "SendMassMail from 500 to 2,000 recipients", Family(2000) + "/sendmassmail",
                  Family(500) + "/sendmassmail", Family(2000) + "/store_built", Family(500) + "/store_built");
        // Set is still null when no mass mail run took place.
        if (Set) v.WrongRuns(Set->BadRuns);
        return v.AllOk ? 0 : 1;
    });
}
