// A second cloud run of the calendar over 10,000 paired events and 5,000
// paired to-dos of which 10 changed on the server (listed by
// sync-collection), against the same listing from the same token plus
// loading the local events, to-dos and their pairing lists alone; and its
// growth from a quarter of the items to all of them against that of the
// baseline. And a first run uploading 10,000 events onto an empty account
// against the calendar client's batch store of the same iCalendar texts
// alone. The runs are the real coordinator with the real calendar, events
// and to-dos workers, against the loopback CalDAV server, on an embedded
// program database.

#include "bench/BenchCloudRun.h"
#include "bench/BenchRatios.h"
#include "bench/BenchSupport.h"
#include "core/items/SyncInfo.h"
#include "core/items/Task.h"
#include "core/items/ToDo.h"
#include "sync/dav/CDCalendar.h"
#include "sync/dav/CDEvent.h"
#include "sync/davsync/CalendarSyncThread.h"
#include "sync/davsync/CategoriesSyncThread.h"
#include "sync/davsync/CloudLayout.h"
#include "sync/davsync/TasksSyncThread.h"
#include "sync/davsync/TemplatesSyncThread.h"
#include "sync/davsync/ToDosSyncThread.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <cstdio>

using namespace vexabench;

namespace {

constexpr int Events = 10000;
constexpr int ToDos = 5000;
constexpr int ChangedEach = 5; // events and to-dos changed on the server: 10 in all
constexpr int Quarter = 4;

TDateTime Today() { return TDateTime(TDateTime::Now().DatePart()); }

// One account of Events/Scale events and ToDos/Scale to-dos on its own
// server, paired by a first run.
struct TCalendarSide : TCloudBench {
    int Scale = 1;
    QString Paired;
    QString Shared;  // the server path of the "VexaPlanner" collection
    QString Token;   // the collection's sync token right after the pairing run
    QStringList ChangedPaths;
    QStringList ChangedTitles;
    int Round = 0;

    int EventCount() const { return Events / Scale; }
    int ToDoCount() const { return ToDos / Scale; }

    void Use() { Settings::Backup::VCServer = Server->Address(); }

    void StartOwnServer() {
        Server = std::make_unique<vexatest::WebDAVServer>(QStringLiteral("ann"), QStringLiteral("pw"));
        Server->AddFolder(QStringLiteral("/remote.php/webdav"));
        Server->AddFolder(QStringLiteral("/remote.php/webdav/VexaPlanner"));
        Server->EnableCalDAV();
        // Stamped as a real server does; the changes of the rounds an hour
        // ahead, well after the pairing run's own stamps.
        Server->SetModifiedClock([this] { return QDateTime::currentDateTime().addSecs(Round ? 3600 : 0); });
        Use();
    }

    void FindShared() {
        const QString home = Server->CalendarHomePath();
        for (const QString& child : Server->Children(home))
            if (Server->DisplayName(home + u'/' + child) == QLatin1String("VexaPlanner")) Shared = home + u'/' + child;
    }

    TCDCalendar& Client(TCDCalendar& Into) const {
        Into.SetUserName(QStringLiteral("ann"));
        Into.SetPassword(QStringLiteral("pw"));
        Into.SetBaseURL(Server->Address() + Shared + u'/');
        return Into;
    }

    // Picks the resources changed in every round: the first ChangedEach
    // events and to-dos in the order of their names.
    void PickChanged() {
        int events = 0, toDos = 0;
        static const QRegularExpression summary(QStringLiteral("\r\nSUMMARY:([^\r\n]*)"));
        for (const QString& child : Server->Children(Shared)) {
            const QString path = Shared + u'/' + child;
            const QString text = QString::fromUtf8(Server->Content(path));
            const bool isEvent = text.contains(QStringLiteral("BEGIN:VEVENT"));
            int& count = isEvent ? events : toDos;
            if (count >= ChangedEach) continue;
            ++count;
            ChangedPaths << path;
            ChangedTitles << summary.match(text).captured(1);
        }
    }

    // The changed resources of this round: their titles with the round's
    // number, stamped as changed an hour from now.
    void ChangeOnServer() {
        ++Round;
        const QString stamp =
            QDateTime::currentDateTimeUtc().addSecs(3600).toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
        static const QRegularExpression modified(QStringLiteral("\r\n(LAST-MODIFIED|DTSTAMP):[^\r\n]*"));
        for (qsizetype i = 0; i < ChangedPaths.size(); ++i) {
            QString text = QString::fromUtf8(Server->Content(ChangedPaths[i]));
            text.replace(QRegularExpression(QStringLiteral("\r\nSUMMARY:[^\r\n]*")),
                         QStringLiteral("\r\nSUMMARY:") + RoundTitle(i));
            text.replace(modified, QStringLiteral("\r\n\\1:") + stamp);
            Server->PutCalendarObject(ChangedPaths[i], text.toUtf8());
        }
    }
    QString RoundTitle(qsizetype i) const { return ChangedTitles[i] + QStringLiteral(" r%1").arg(Round); }

    // A fresh copy of the paired database.
    QString Copy() const {
        const QString path = Folder.filePath(QStringLiteral("changed.vexa"));
        QFile::remove(path);
        QFile::copy(Paired, path);
        return path;
    }

    // Whether the copy holds this round's titles of the changed items, and
    // every item once.
    bool Took(const QString& Path) const {
        auto db = Open(Path);
        TTaskList events(*db);
        events.LoadAccount(1, TDateTime(Today().Value() - 9125), TDateTime(Today().Value() + 9125));
        TToDoList toDos(*db);
        toDos.LoadAccount(1);
        QStringList titles;
        for (qsizetype i = 0; i < events.Count(); ++i) titles << events.Get(i)->Title();
        for (qsizetype i = 0; i < toDos.Count(); ++i) titles << toDos.Get(i)->Title();
        int found = 0;
        for (qsizetype i = 0; i < ChangedPaths.size(); ++i) found += titles.contains(RoundTitle(i)) ? 1 : 0;
        const bool ok = found == ChangedPaths.size() && events.Count() == EventCount() && toDos.Count() == ToDoCount();
        if (!ok)
            std::fprintf(stderr, "after the run: %d of %d changes taken, %d events, %d to-dos\n", found,
                         int(ChangedPaths.size()), int(events.Count()), int(toDos.Count()));
        return ok;
    }

    // The first side's StartServer has set up the secret store and the
    // workers are registered.
    void Prepare(int WithScale) {
        Scale = WithScale;
        Server.reset();
        StartOwnServer();
        Paired = Folder.filePath(QStringLiteral("paired.vexa"));
        const int events = EventCount(), toDos = ToDoCount();
        CreateDatabase(Paired, ItemTypeBit(itTask) | ItemTypeBit(itToDo), [events, toDos](TDB& db) {
            const double base = Today().Value() - 100;
            TTaskList list(db);
            for (int i = 0; i < events; ++i) {
                TTask* t = list.AddNew();
                t->SetTitle(QStringLiteral("Event %1").arg(i));
                const double start = base + i % 300 + (8 + i % 9) / 24.0;
                t->SetStartTime(TDateTime(start));
                t->SetEndTime(TDateTime(start + 1.0 / 24));
                t->SetLocation(QStringLiteral("Room %1").arg(i % 40));
            }
            list.Store(false, false);
            TToDoList todos(db);
            for (int i = 0; i < toDos; ++i) {
                TToDo* t = todos.AddNew();
                t->SetTitle(QStringLiteral("To-do %1").arg(i));
            }
            todos.Store(false);
        });
        const double first = RunOnce(Paired);
        std::fprintf(stderr, "%d events, %d to-dos: first run %.1f s\n", events, toDos, first);
        FindShared();
        TCDCalendar listing;
        Client(listing).LoadChangedItemsETags(QString(), false);
        Token = listing.SyncToken();
        PickChanged();
    }
};

// The same events unsynced, each round onto a server of its own.
struct TUploadSide : TCalendarSide {
    QString Fresh;
    QList<QByteArray> Texts; // what a first run stored, for the batch store alone

    void Prepare() {
        StartOwnServer();
        Fresh = Folder.filePath(QStringLiteral("fresh.vexa"));
        CreateDatabase(Fresh, ItemTypeBit(itTask), [](TDB& db) {
            const double base = Today().Value() - 100;
            TTaskList list(db);
            for (int i = 0; i < Events; ++i) {
                TTask* t = list.AddNew();
                t->SetTitle(QStringLiteral("Event %1").arg(i));
                const double start = base + i % 300 + (8 + i % 9) / 24.0;
                t->SetStartTime(TDateTime(start));
                t->SetEndTime(TDateTime(start + 1.0 / 24));
                t->SetLocation(QStringLiteral("Room %1").arg(i % 40));
            }
            list.Store(false, false);
        });
        Run();
        for (const QString& child : Server->Children(Shared)) Texts << Server->Content(Shared + u'/' + child);
        std::fprintf(stderr, "%d events uploaded by a first run\n", int(Texts.size()));
    }
    // An empty account on a server of its own (the loopback server keeps
    // every connection's thread until it stops: one per upload).
    void Empty() {
        Server.reset();
        StartOwnServer();
        Shared.clear();
    }
    // A first run of a fresh copy onto an empty account; its time.
    double Run() {
        Empty();
        const QString path = Folder.filePath(QStringLiteral("first.vexa"));
        QFile::remove(path);
        QFile::copy(Fresh, path);
        {
            auto db = Open(path);
            TThreadParamList profiles(*db);
            profiles.Load(Profile);
            profiles.Get(0)->SetURL(Server->Address() + QStringLiteral("/remote.php/dav/files/ann/"));
            profiles.Get(0)->SetModified(true);
            profiles.Get(0)->Store(false);
        }
        const double seconds = RunOnce(path);
        FindShared();
        return seconds;
    }
    int Stored() const { return Shared.isEmpty() ? 0 : int(Server->Children(Shared).size()); }
};

TCalendarSide* Large = nullptr;
TCalendarSide* Small = nullptr;
TUploadSide* Upload = nullptr;
int BadRuns = 0;

// The sides live until the program ends, which runs no destructor: their
// folders are removed before it.
void RemoveFolders() {
    for (TCalendarSide* side : {Large, Small, static_cast<TCalendarSide*>(Upload)})
        if (side) side->Folder.remove();
}

void Diagnose(TCalendarSide& Side) {
    Side.Use();
    Side.Server->ClearRecords();
    const double again = Side.RunOnce(Side.Paired);
    auto counts = [&] {
        return QStringLiteral("%1 PUT, %2 GET, %3 PROPFIND, %4 REPORT")
            .arg(Side.Server->RecordsOf("PUT").size())
            .arg(Side.Server->RecordsOf("GET").size())
            .arg(Side.Server->RecordsOf("PROPFIND").size())
            .arg(Side.Server->RecordsOf("REPORT").size());
    };
    std::fprintf(stderr, "unchanged run: %.2f s, %s\n", again, qPrintable(counts()));
    Side.ChangeOnServer();
    Side.Server->ClearRecords();
    const QString path = Side.Copy();
    const double changed = Side.RunOnce(path);
    std::fprintf(stderr, "changed run: %.2f s, %s, taken: %s\n", changed, qPrintable(counts()),
                 Side.Took(path) ? "yes" : "no");
}

void Setup() {
    Large = new TCalendarSide;
    Small = new TCalendarSide;
    // The secret store in the first side's folder and an empty worker table.
    Large->StartServer();
    RegisterTemplatesWorker();
    RegisterCategoriesWorker();
    RegisterCalendarWorker();
    RegisterTasksWorker();
    RegisterToDosWorker();
    Large->Prepare(1);
    Small->Prepare(Quarter);
}

// Made when an upload benchmark first runs, so that the others run without it.
TUploadSide& UploadSide() {
    if (!Upload) {
        Upload = new TUploadSide;
        Upload->Prepare();
    }
    return *Upload;
}

void FirstRun(benchmark::State& state) {
    UploadSide();
    for (auto _ : state) {
        state.SetIterationTime(Upload->Run());
        if (Upload->Stored() != Events) ++BadRuns;
    }
}

void BatchStoreAlone(benchmark::State& state) {
    UploadSide();
    for (auto _ : state) {
        Upload->Empty();
        const QString path = Upload->Server->CalendarHomePath() + QStringLiteral("/alone");
        Upload->Server->AddCalendar(path, QStringLiteral("Alone"), QString(), {QStringLiteral("VEVENT")});
        QElapsedTimer clock;
        clock.start();
        TCDCalendar client;
        client.SetUserName(QStringLiteral("ann"));
        client.SetPassword(QStringLiteral("pw"));
        client.SetBaseURL(Upload->Server->Address() + path + u'/');
        for (const QByteArray& text : Upload->Texts) {
            TCDEvent* e = client.NewEvent();
            e->SetiCal(QString::fromUtf8(text));
            e->Store(true);
        }
        bool failed = false;
        try {
            client.BatchStoreEvents(4);
        } catch (...) {
            failed = true;
        }
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        if (failed || Upload->Server->Children(path).size() != Upload->Texts.size()) ++BadRuns;
    }
}

void SecondRun(benchmark::State& state, TCalendarSide& Side) {
    for (auto _ : state) {
        Side.Use();
        Side.ChangeOnServer();
        const QString path = Side.Copy();
        state.SetIterationTime(Side.RunOnce(path));
        if (!Side.Took(path)) ++BadRuns;
    }
}

void ListingAndLocalLists(benchmark::State& state, TCalendarSide& Side) {
    for (auto _ : state) {
        Side.Use();
        Side.ChangeOnServer();
        const QString path = Side.Copy();
        QElapsedTimer clock;
        clock.start();
        TCDCalendar listing;
        Side.Client(listing);
        const bool listed = listing.LoadChangedItemsETags(Side.Token, false);
        auto db = TCloudBench::Open(path);
        TTaskList events(*db);
        events.LoadAccount(1, TDateTime(Today().Value() - 9125), TDateTime(Today().Value() + 9125));
        TToDoList toDos(*db);
        toDos.LoadAccount(1);
        TSyncInfoList eventPairs(*db, stOwnCloud), toDoPairs(*db, stOwnCloud);
        eventPairs.Load(Side.Profile, CloudLayout::SubKeyEvents);
        toDoPairs.Load(Side.Profile, CloudLayout::SubKeyToDos);
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        if (!listed || listing.ItemsCount() != Side.ChangedPaths.size() || events.Count() != Side.EventCount() ||
            toDos.Count() != Side.ToDoCount() || eventPairs.Count() != Side.EventCount() ||
            toDoPairs.Count() != Side.ToDoCount()) {
            if (BadRuns++ == 0)
                std::fprintf(stderr, "listed %d (%s), %d events, %d to-dos, %d and %d pairs\n", listing.ItemsCount(),
                             listed ? "changes" : "refused", int(events.Count()), int(toDos.Count()),
                             int(eventPairs.Count()), int(toDoPairs.Count()));
        }
    }
}

void Register() {
    for (TCalendarSide* side : {Small, Large})
        RegisterPair(side == Large ? "changed_10/full" : "changed_10/quarter", "sync", "listing",
                     [side](const std::string& name, bool subject) {
                         return benchmark::RegisterBenchmark(name.c_str(),
                                                             [side, subject](benchmark::State& s) {
                                                                 subject ? SecondRun(s, *side)
                                                                         : ListingAndLocalLists(s, *side);
                                                             })
                             ->Iterations(1)
                             ->UseManualTime()
                             ->Unit(benchmark::kMillisecond);
                     }, 5);
    RegisterPair("upload_10000", "sync", "batch_store", [](const std::string& name, bool subject) {
        return benchmark::RegisterBenchmark(name.c_str(), subject ? FirstRun : BatchStoreAlone)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }, 5);
}

} // namespace

int main(int argc, char** argv) {
    BenchMain(argc, argv, "bench_cloud_calendar", [](int& count, char** args) {
        Setup();
        if (qEnvironmentVariableIsSet("VEXA_BENCH_DIAG")) {
            Diagnose(*Large);
            RemoveFolders();
            return 0;
        }
        Register();
        TRecordingReporter* reporter = nullptr;
        RunBenchmarks(count, args, reporter);
        TVerdict v;
        PairedRatio(v, *reporter,
                    "10,000 events and 5,000 to-dos, 10 changed: the second run / the same listing and the local "
                    "lists",
                    "changed_10/full/sync", "changed_10/full/listing", 1.5, "1.5");
        PairedRatio(v, *reporter, "a first run uploading 10,000 events / the batch store of the same texts",
                    "upload_10000/sync", "upload_10000/batch_store", 2.0, "2");
        FastestScaling(v, *reporter, "the second run from a quarter to all of the items", "changed_10/full/sync",
                       "changed_10/quarter/sync", "changed_10/full/listing", "changed_10/quarter/listing");
        v.WrongRuns(BadRuns + Large->BadRuns + Small->BadRuns + (Upload ? Upload->BadRuns : 0));
        RemoveFolders();
        return v.AllOk ? 0 : 1;
    });
}
