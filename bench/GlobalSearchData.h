// The data of the global search benchmarks: a database file of their own
// with a note tree, a calendar and a to-do list, rows of every kind made by
// the engine in blocks, a local mail account whose Inbox messages go in
// through the mail store, and the search window on it as a user keeps it
// open. A word may be put into every n-th row of a kind (its hits).
#pragma once

#include "bench/BenchDatabase.h"
#include "bench/BenchSupport.h"
#include "core/db/DB.h"
#include "core/db/schema/Database.h"
#include "core/db/schema/Schema.h"
#include "core/items/ItemModelServices.h"
#include "core/utils/DateTime.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "mail/model/Message.h"
#include "core/settings/Modules.h"
#include "mail/transfer/GlobalSearchMail.h"
#include "modules/search/GlobalSearchFrm.h"
#include "modules/search/GlobalSearchMail.h"
#include "ui/foundation/MainServices.h"

#include <QCheckBox>
#include <QComboBox>
#include <QTabWidget>
#include <memory>

namespace vexabench {

struct TSearchBenchSet {
    std::unique_ptr<TBenchDatabase> File;
    std::unique_ptr<TDatabase> DB;
    qint64 Inbox = 0;
};

// The containers every row goes in, by the ids the inserts name.
struct TSearchBenchContainers {
    qint32 Tree = 0, Calendar = 0, List = 0;
};

inline QString SearchBenchBase(TItemType Kind) {
    return QString::number((qint64(Kind) << 56) + 1);
}

// Rows 0..Rows-1 of Insert, each with :i, its time :t and :w, which holds
// " Word" in every (Rows / Hits)-th row and is empty elsewhere (Hits 0: in none).
inline void SearchBenchFill(TDB& DB, int Rows, const QString& Insert, const QString& Word = QString(), int Hits = 0) {
    const QString Mark = Hits > 0 ? QStringLiteral("w = iif(mod(i, %1) = 0, ' %2', '');").arg(Rows / Hits).arg(Word)
                                  : QStringLiteral("w = '';");
    ExecuteScript(*DB.DB(), QStringLiteral("execute block as declare i integer = 0; declare t timestamp; "
                                           "declare w varchar(20); begin while (i < %1) do begin "
                                           "t = dateadd(i minute to timestamp '2020-01-01 08:00'); %2 %3; "
                                           "i = i + 1; end end")
                                .arg(Rows)
                                .arg(Mark, Insert));
}

// A plain message with sender, recipients, a subject and a body of a few
// lines; Word, when given, goes into the body.
inline QByteArray SearchBenchMessage(int N, const QString& IdTag, const QString& Word = QString()) {
    return QStringLiteral("From: Sender %1 <sender%1@example.org>\r\nTo: Me <me@example.org>\r\n"
                          "Cc: Team %1 <team%1@example.org>\r\nSubject: Status report %2\r\n"
                          "Message-ID: <%2.%3@example.org>\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n"
                          "Hello,\r\nthe figures of week %2 are attached below%4.\r\nRegards\r\n")
        .arg(N % 97)
        .arg(N)
        .arg(IdTag, Word.isEmpty() ? QString() : QStringLiteral(" (") + Word + u')')
        .toUtf8();
}

// A new file with the program's tables and the three containers.
inline std::unique_ptr<TSearchBenchSet> NewSearchBenchSet(const TSearchBenchContainers& Ids) {
    auto d = std::make_unique<TSearchBenchSet>();
    d->File = std::make_unique<TBenchDatabase>(256 * 1024 * 1024);
    d->DB = std::make_unique<TDatabase>();
    d->DB->DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
    static_cast<TDB&>(*d->DB).Open(d->File->Path());
    TDB& db = *d->DB;
    RunCreationScripts(db);
    const auto Exec = [&](const QString& Text) { ExecuteScript(*db.DB(), Text); };
    Exec(QStringLiteral("insert into NOTETREEEDITVIEW (IDNOTETREE, IDACCOUNT, READACCESS, WRITEACCESS, NAME) "
                        "values (%1, 1, -1, -1, 'Work')")
             .arg(Ids.Tree));
    Exec(QStringLiteral("insert into CALENDAREDITVIEW (IDCALENDAR, IDACCOUNT, READACCESS, WRITEACCESS, NAME) "
                        "values (%1, 1, -1, -1, 'Home')")
             .arg(Ids.Calendar));
    Exec(QStringLiteral("insert into TODOLISTEDITVIEW (IDTODOLIST, IDACCOUNT, READACCESS, WRITEACCESS, NAME) "
                        "values (%1, 1, -1, -1, 'Jobs')")
             .arg(Ids.List));
    return d;
}

// A local account (its messages are all searched here, none on a server)
// and Count messages in its Inbox, Message(i) each.
template <class TMake> void SearchBenchMessages(TSearchBenchSet& d, int Count, TMake Message) {
    TDB& db = *d.DB;
    TMailAccountList Accounts(db);
    TMailAccount* Account = Accounts.AddNew();
    Account->SetName(QStringLiteral("Bench"));
    Account->SetInProtocol(0);
    Account->Store(false);
    Account->CreateDefaultFolders();
    Account->StoreFolders(false);
    Account->Store(false);
    d.Inbox = Account->GetSpecialFolders(mftInbox);
    TMessageList List(db);
    List.SetAssumeNotStored(true);
    const double Today = TDateTime::Today().Value();
    for (int i = 0; i < Count; ++i) {
        TMessage* M = List.AddNew();
        M->SetSourceText(Message(i));
        M->SetidFolder(d.Inbox);
        M->SetidAccount(Account->GetidAccount());
        M->SetMessageStatus(msNew);
        M->SetReceived(TDateTime(Today - (i % 400) + 0.3));
    }
    List.Store(false);
}

// What the program installs before a search: the item and mail models,
// every module on, the mail side of the search.
inline void InstallSearchBenchServices() {
    InstallItemModelServices();
    InstallMailModel();
    for (auto& M : ModuleEnabled) M = true;
    SetGlobalSearchMail(std::make_unique<TGlobalSearchMailImpl>());
}

// The window a user keeps open, on the set's database, its General page
// asked for Word in every module with private items; one per database.
inline TGlobalSearchFrm* SearchBenchForm(TSearchBenchSet& d, const QString& Word) {
    static TGlobalSearchFrm* Form = nullptr;
    static TDatabase* For = nullptr;
    if (Form && For == d.DB.get()) return Form;
    delete Form;
    SetMainDatabase(d.DB.get());
    Form = new TGlobalSearchFrm;
    For = d.DB.get();
    Form->ResetQuery();
    Form->SearchPC->setCurrentIndex(0);
    Form->SearchInCB->setCurrentIndex(0);
    Form->InclPrivateCB->setChecked(true);
    Form->SearchForCB->setEditText(Word);
    return Form;
}

} // namespace vexabench
