// The mail window's message commands on large selections: marking 10,000
// selected messages of a flat folder read against the bare batch of the
// same statement, and moving 10,000 messages of the selected folder by the
// move menu's command against the bare batch update of their folder.
#include "bench/BenchDatabase.h"
#include "bench/BenchSupport.h"
#include "core/db/schema/Database.h"
#include "core/db/schema/Schema.h"
#include "core/settings/Modules.h"
#include "core/utils/DateTime.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "mail/model/Message.h"
#include "mail/model/MessageView.h"
#include "mail/window/MailFrm.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/TreeNodes.h"

#include <QApplication>
#include <QStringList>
#include <QTimer>
#include <QItemSelectionModel>
#include <QTreeView>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

// The Inbox takes twice this number, one half for the form and one for the bare batch. The number
// also serves as the seed step that keeps message numbers apart.
constexpr int CommandBenchMarked = 10000;
constexpr int CommandBenchMoved = 10000;

// The order of File, DB and Form matters here as in TMailBenchSet: the form is destroyed first and
// the file last.
struct TCommandBenchSet {
    std::unique_ptr<vexabench::TBenchDatabase> File;
    std::unique_ptr<TDatabase> DB;
    std::unique_ptr<TMailForm> Form;
    qint64 Inbox = 0, Source = 0, Target = 0;
    QString Ours, Raw;       // two halves of the Inbox: 10,000 ids each
    QString Moved;           // the ids of the source folder
    // These mirror what the database holds for each half. They start true because FillFolder
    // stores its messages unread, and a benchmark flips its flag just before it writes the new
    // value.
    bool OursUnread = true, RawUnread = true;
};
std::unique_ptr<TCommandBenchSet> CommandBench;

QByteArray CommandBenchSource(int N) {
    return QStringLiteral("From: Sender %1 <sender%1@example.org>\r\nTo: me@example.org\r\nSubject: Command %2\r\n"
                          "Message-ID: <%2.command@example.org>\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n"
                          "Body of message %2\r\n")
        .arg(N % 97)
        .arg(N)
        .toUtf8();
}

// Returns the ids joined by commas, the form in which SelectBlock and ExecSQLBatch take them. Seed
// offsets the message numbers: with 0, 10,000 and 20,000 the three fills share no Message-ID.
QString FillFolder(TDatabase& DB, qint64 Account, qint64 Folder, int Count, int Seed, int FirstDay) {
    TMessageList list(DB);
    list.SetAssumeNotStored(true);
    const double today = TDateTime::Today().Value();
    QStringList ids;
    for (int i = 0; i < Count; ++i) {
        TMessage* m = list.AddNew();
        m->SetSourceText(CommandBenchSource(Seed + i));
        m->SetidFolder(Folder);
        m->SetidAccount(Account);
        m->SetMessageStatus(msNew);
        // Uses 150 days counted back from FirstDay: with 0 the messages lie 0 to 149 days back,
        // with 150 they lie 150 to 299 days back.
        m->SetReceived(TDateTime(today - FirstDay - (i % 150) + 0.3));
        m->SetUnread(true);
        // The id is taken before the list is stored, so it has to be set by AddNew and kept by
        // Store; the later statements use it as idMessage.
        ids.append(QString::number(m->idItem()));
    }
    list.Store(false);
    return ids.join(u',');
}

TCommandBenchSet& CommandBenchSet() {
    if (CommandBench) return *CommandBench;
    CommandBench = std::make_unique<TCommandBenchSet>();
    TCommandBenchSet& s = *CommandBench;
    s.File = std::make_unique<vexabench::TBenchDatabase>(qint64(256) * 1024 * 1024);
    s.DB = std::make_unique<TDatabase>();
    s.DB->DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
    static_cast<TDB&>(*s.DB).Open(s.File->Path());
    RunCreationScripts(*s.DB);
    ModuleEnabled[miMail] = true;
    qint64 account = 0;
    {
        TMailAccountList accounts(*s.DB);
        TMailAccount* a = accounts.AddNew();
        a->SetName(QStringLiteral("Commands"));
        a->SetInProtocol(1);
        a->Store(false);
        a->CreateDefaultFolders();
        a->StoreFolders(false);
        a->Store(false);
        account = a->GetidAccount();
        s.Inbox = a->GetSpecialFolders(0);
        // The loop writes each new id through a pointer into the set. Both folders are made for
        // this bench alone, so Target starts empty and the check in MoveOurs can expect an exact
        // count.
        for (auto [name, id] : {std::pair{"Source", &s.Source}, std::pair{"Target", &s.Target}}) {
            TMailFolder* f = a->Folders().AddNew();
            f->SetName(QString::fromLatin1(name));
            f->Store(false);
            *id = f->idItem();
        }
    }
    // The two halves of the Inbox get date ranges that do not overlap, so in a list ordered by
    // date each half is one unbroken block. SelectBlock depends on that.
    s.Ours = FillFolder(*s.DB, account, s.Inbox, CommandBenchMarked, 0, 0);
    s.Raw = FillFolder(*s.DB, account, s.Inbox, CommandBenchMarked, CommandBenchMarked, 150);
    s.Moved = FillFolder(*s.DB, account, s.Source, CommandBenchMoved, 2 * CommandBenchMarked, 0);
    SetMainDatabase(s.DB.get());
    s.Form = std::make_unique<TMailForm>();
    s.Form->resize(1280, 800);
    s.Form->show();
    s.Form->UpdateData();
    return s;
}

// Selects the rows of the ids as the user's shift-click does: one range
// (the ids lie side by side in the list).
void SelectBlock(TCommandBenchSet& S, const QString& IDs) {
    // Finds the topmost and the lowest row among the ids and selects all between them, so a
    // foreign message in that stretch would be selected as well. Comparing plain row numbers needs
    // the flat list from ShowFolder, where the messages have no group rows above them.
    QTreeView* list = S.Form->MessagesVT;
    const QStringList ids = IDs.split(u',');
    QModelIndex first = FindNodeByID(list, ids.first().toLongLong()), last = first;
    for (const QString& id : ids) {
        const QModelIndex n = FindNodeByID(list, id.toLongLong());
        if (n.row() < first.row()) first = n;
        if (n.row() > last.row()) last = n;
    }
    // NoUpdate moves the current row without touching the selection; the next call then replaces
    // the whole selection in one step, as a single range.
    list->selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
    list->selectionModel()->select(QItemSelection(first, last), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Reloads the list from the database, so changes to the stored messages, such as MoveBack, must be
// made before this call.
void ShowFolder(TCommandBenchSet& S, qint64 Folder) {
    SelectNodesByIDs(S.Form->FoldersVT, QString::number(Folder));
    S.Form->ShowMessagesTimer->stop();
    S.Form->FView->SetGroupBy(-2);
    S.Form->FView->FViewMode = 0;
    S.Form->RebuildMessageList(true, QString(), true);
}

// P0 is the message id, which changes through the batch, and P1 the one value shared by all. The
// last condition passes over rows that already hold the value, so their LastChanged stays as it
// was.
const QString MarkSQL = QStringLiteral(
    "update MessageView set LastChanged=current_timestamp,Unread=:P1 where idMessage=:P0 and Unread<>:P1");

void MarkOurs(benchmark::State& State) {
    TCommandBenchSet& s = CommandBenchSet();
    for (auto _ : State) {
        State.PauseTiming();
        ShowFolder(s, s.Inbox);
        SelectBlock(s, s.Ours);
        // Without the flip a second round would ask for the value already stored, and the
        // condition in MarkSQL would leave nothing to write.
        s.OursUnread = !s.OursUnread;
        State.ResumeTiming();
        s.Form->MarkMessagesRead(s.Form->GetSelection(false), s.OursUnread);
    }
    // Counts over the whole Inbox, so it also shows that the other half kept its state. With Ours
    // marked read and Raw still unread the result must be 10,000, with both unread 20,000.
    const int unread = s.DB->ReadFieldAsInteger(
        QStringLiteral("select count(*) from MessageView where idFolder=:P0 and Unread=1"), s.Inbox);
    if (unread != CommandBenchMarked * (s.RawUnread ? 1 : 0) + CommandBenchMarked * (s.OursUnread ? 1 : 0))
        State.SkipWithError("the marks were not stored");
}

// Works on its own half of the Inbox and leaves the form alone, so the state MarkOurs counts on
// changes just through RawUnread, which both functions read.
void MarkRaw(benchmark::State& State) {
    TCommandBenchSet& s = CommandBenchSet();
    for (auto _ : State) {
        State.PauseTiming();
        s.RawUnread = !s.RawUnread;
        State.ResumeTiming();
        s.DB->ExecSQLBatch(1, MarkSQL, s.Raw, {QVariant(s.RawUnread ? 1 : 0)}, false);
    }
}

// Has no condition on the present folder, so it writes all 10,000 rows even when they are already
// in the folder given. MoveBack can therefore run first in each round, whatever the round before
// did.
const QString MoveSQL =
    QStringLiteral("update MessageView set LastChanged=current_timestamp,idFolder=:P1,idParent=-1 where idMessage=:P0");

void MoveBack(TCommandBenchSet& S) {
    S.DB->ExecSQLBatch(1, MoveSQL, S.Moved, {QVariant(S.Source)}, false);
}

void MoveOurs(benchmark::State& State) {
    TCommandBenchSet& s = CommandBenchSet();
    for (auto _ : State) {
        // The messages must be back in Source before the folder is shown, or the list would load
        // without them and SelectBlock would have no rows to select.
        State.PauseTiming();
        MoveBack(s);
        ShowFolder(s, s.Source);
        SelectBlock(s, s.Moved);
        State.ResumeTiming();
        s.Form->MoveOrCopyToFolder(s.Target, false);
    }
    // Target receives messages from these two benchmarks alone, and MoveBack emptied it before the
    // move, so the count must be exactly 10,000.
    if (s.DB->ReadFieldAsInteger(QStringLiteral("select count(*) from MessageView where idFolder=:P0"), s.Target) !=
        CommandBenchMoved)
        State.SkipWithError("not every message moved");
}

// Moves the same messages as MoveOurs, so the two can run in any order, each beginning with
// MoveBack.
void MoveRaw(benchmark::State& State) {
    TCommandBenchSet& s = CommandBenchSet();
    for (auto _ : State) {
        State.PauseTiming();
        MoveBack(s);
        State.ResumeTiming();
        s.DB->ExecSQLBatch(1, MoveSQL, s.Moved, {QVariant(s.Target)}, false);
    }
}

} // namespace

// The names are the keys of the verdicts below: family, a slash and the variant, as in
// "move_10000/ExecSQLBatch". A change here has to be made there too.
void MailCommandBenchRegister() {
    vexabench::RegisterFunctionPair("mark_read_10000", "MarkMessagesRead", "ExecSQLBatch", MarkOurs, MarkRaw, 5);
    vexabench::RegisterFunctionPair("move_10000", "MoveToFolderClick", "ExecSQLBatch", MoveOurs, MoveRaw, 5);
}

void MailCommandBenchVerdicts(vexabench::TVerdict& Verdict, const vexabench::TRecordingReporter& Reporter) {
    Verdict.Ratio(Reporter, "marking 10,000 selected messages read/the bare batch", "mark_read_10000/MarkMessagesRead",
                  "mark_read_10000/ExecSQLBatch", 0, 1.5, "1.5");
    Verdict.Ratio(Reporter, "moving 10,000 messages by the menu/the bare batch", "move_10000/MoveToFolderClick",
                  "move_10000/ExecSQLBatch", 0, 1.5, "1.5");
    // The set is destroyed before the main database is cleared, so the form can still reach its
    // database while it closes. Clearing it afterwards keeps the global from pointing at a
    // database that is gone.
    CommandBench.reset();
    SetMainDatabase(nullptr);
}
