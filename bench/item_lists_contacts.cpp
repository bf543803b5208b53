// The contacts and passwords windows following one item stored elsewhere.
// On one embedded database of 10,000 contacts, shown in the contacts
// window's table, and 10,000 password entries, shown in the passwords
// window's list:
// - one item added, one changed, one deleted through another list, the
//   refresh thread run to its end before timing and its result merged by
//   the window (WMSyncFinished, as the thread's notice runs it), against
//   the window's load of the same view: at most 0.05 each;
// - the store of one item through a list with three listeners on its
//   before-change and store events (as many as the undo stack and two
//   windows connect), against the same store through a list with none: at
//   most 1.05.
// A merge that fills the whole list again is an error, not a figure. Only
// the window measured is shown, as the main window shows one module.

#include "bench/BenchDatabase.h"
#include "bench/BenchListenedStore.h"
#include "bench/BenchProgramDatabase.h"
#include "bench/BenchRatios.h"
#include "bench/BenchSupport.h"
#include "core/db/schema/Database.h"
#include "core/db/schema/Schema.h"
#include "core/items/Contact.h"
#include "core/items/ItemModelServices.h"
#include "core/items/ModuleViews.h"
#include "core/items/PassEntry.h"
#include "core/settings/SettingsItems.h"
#include "modules/contacts/ContactsForm.h"
#include "modules/contacts/ContactsList.h"
#include "modules/frames/SyncThr.h"
#include "modules/passwords/PassEntriesList.h"
#include "modules/passwords/PassFrm.h"
#include "ui/foundation/MainServices.h"

#include <QApplication>
#include <QStringList>
#include <QThread>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <functional>
#include <utility>
#include <vector>
#include <cstdio>
#include <memory>
#include <string>

namespace {

using vexabench::TBenchDatabase;
using vexabench::TRecordingReporter;
using vexabench::TVerdict;

constexpr int ListsBenchCount = 10000;
constexpr qint64 ListsBenchCacheBytes = 256 * 1024 * 1024;

// Holds back the refresh notices to the windows once the rounds begin: the
// merge they would run is the timed one, and a notice posted late by a
// thread finds nothing left to merge.
class TNoticeHold : public QObject {
public:
    bool Holding = false;
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Holding && int(Event->type()) == ModuleRefresh::WM_REFRESHDONE) return true;
        return QObject::eventFilter(Watched, Event);
    }
};

struct TListsBenchSet {
    std::unique_ptr<TBenchDatabase> File;
    std::unique_ptr<TDatabase> DB;
    std::unique_ptr<TContactsForm> Contacts;
    std::unique_ptr<TPasswordsForm> Passwords;
    TNoticeHold Hold;
};
std::unique_ptr<TListsBenchSet> ListsBench;

bool ListsBenchWait(const std::function<bool()>& Done, int Milliseconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(Milliseconds);
    while (!Done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

TListsBenchSet& ListsBenchSet() {
    if (ListsBench) return *ListsBench;
    ListsBench = std::make_unique<TListsBenchSet>();
    TListsBenchSet& s = *ListsBench;
    s.File = std::make_unique<TBenchDatabase>(ListsBenchCacheBytes);
    s.DB = std::make_unique<TDatabase>();
    vexabench::CreateProgramDatabase(*s.DB, s.File->Path());
    {
        TContactList list(*s.DB);
        for (int i = 0; i < ListsBenchCount; ++i) {
            TContact* c = list.AddNew();
            c->SetFieldByID(1, QStringLiteral("First%1").arg((i * 7919) % ListsBenchCount));
            c->SetFieldByID(2, QStringLiteral("Last%1").arg(i));
            c->SetFieldByID(3, QStringLiteral("+1 555 %1").arg(i));
            c->SetFieldByID(7, QStringLiteral("user%1@example.org").arg(i));
            c->SetFieldByID(21, QStringLiteral("Company %1").arg(i % 97));
        }
        list.Store(false);
        TPassEntryList entries(*s.DB);
        for (int i = 0; i < ListsBenchCount; ++i) {
            TPassEntry* e = entries.AddNew();
            e->SetFieldByID(801, QStringLiteral("Entry %1").arg((i * 7919) % ListsBenchCount));
            e->SetFieldByID(802, QStringLiteral("user%1").arg(i));
            e->SetFieldByID(803, QStringLiteral("pw%1").arg(i));
        }
        entries.Store(false);
    }
    SetMainDatabase(s.DB.get());
    Settings::Contacts::QuickAdd = true;
    Settings::Contacts::VerticalSplit2 = 0;
    s.Contacts = std::make_unique<TContactsForm>();
    s.Contacts->resize(1280, 800);
    s.Contacts->FContView->SetSortFields({QStringLiteral("1")});
    s.Contacts->installEventFilter(&s.Hold);
    s.Contacts->show();
    s.Contacts->UpdateData();
    Settings::Passwords::QuickAdd = true;
    Settings::Passwords::VerticalSplit = false;
    Settings::Passwords::VertEntryMode = false;
    s.Passwords = std::make_unique<TPasswordsForm>();
    s.Passwords->resize(1280, 800);
    s.Passwords->installEventFilter(&s.Hold);
    s.Passwords->show();
    s.Passwords->UpdateData();
    // The first showings read their lists through refresh threads.
    if (!ListsBenchWait(
            [&s] {
                return s.Contacts->GetListContactCount() == ListsBenchCount &&
                       s.Passwords->GetEntryCount() == ListsBenchCount;
            },
            120000))
        throw std::runtime_error("the windows did not show every item");
    return s;
}

enum TListsBenchKind { lbAdd, lbChange, lbDelete };

// What one window of the bench does: its list, how another list stores,
// changes or deletes one of its items, its merge, its load and its fills.
struct TListsBenchWindow {
    TVexaItemList& List;
    std::function<void(int Kind, int Round)> ChangeElsewhere;
    std::function<void()> Merge;
    std::function<void()> Load;
    std::function<int()> Fills;
    std::function<int()> Shown;
};

// The id of the shown item at the middle or the end of the window's rows.
template <class TModel>
qint64 ListsBenchShownID(TModel& Model, bool Last) {
    const int rows = Model.NodeCount();
    for (int r = Last ? rows - 1 : rows / 2; r >= 0 && r < rows; r += Last ? -1 : 1)
        if (Model.Node(r).Mark == 0) {
            if constexpr (requires { Model.ContactAt(r); }) {
                if (TVexaItem* item = Model.ContactAt(r)) return item->idItem();
            } else if (TVexaItem* item = Model.EntryAt(r)) {
                return item->idItem();
            }
        }
    return 0;
}

// One item of the window's kind added, changed or deleted through a list of
// its own: Fields(Item, Text, Added) fills the new or changed fields.
template <class TList, class TModel>
void ListsBenchChangeElsewhere(TDatabase& DB, TModel& Model, int Kind, int Round,
                               const std::function<void(TVexaItem&, int Round, bool Added)>& Fields) {
    TList other(DB);
    if (Kind == lbAdd) {
        Fields(*other.AddNew(), Round, true);
        other.Store(false);
        return;
    }
    const qint64 id = ListsBenchShownID(Model, Kind == lbDelete);
    other.Load(QString::number(id));
    if (other.Count() != 1) throw std::runtime_error("no shown item to change");
    if (Kind == lbChange) {
        Fields(*other.Get(0), Round, false);
        other.Store(false);
    } else {
        other.DeleteItems(QString::number(id), false, false);
    }
}

TListsBenchWindow ListsBenchContacts(TListsBenchSet& s) {
    TContactsForm& form = *s.Contacts;
    TDatabase& db = *s.DB;
    return {
        form.FContView->Contacts(),
        [&form, &db](int Kind, int Round) {
            ListsBenchChangeElsewhere<TContactList>(
                db, *form.FContactsModel, Kind, Round, [](TVexaItem& Item, int R, bool Added) {
                    auto& c = static_cast<TContact&>(Item);
                    if (Added) {
                        c.SetFieldByID(1, QStringLiteral("Added%1").arg(R));
                        c.SetFieldByID(2, QStringLiteral("Round%1").arg(R));
                    } else {
                        c.SetFieldByID(3, QStringLiteral("+1 555 changed %1").arg(R));
                    }
                });
        },
        [&form] { form.WMSyncFinished(); },
        [&form] {
            // The load of the list as it is, sorted again as after a change.
            form.FSortSignature = 0;
            form.LoadContacts(QString(), false);
        },
        [&form] { return form.FFillCount; },
        [&form] { return form.GetListContactCount(); },
    };
}

TListsBenchWindow ListsBenchPasswords(TListsBenchSet& s) {
    TPasswordsForm& form = *s.Passwords;
    TDatabase& db = *s.DB;
    return {
        form.FPassView->Entries(),
        [&form, &db](int Kind, int Round) {
            ListsBenchChangeElsewhere<TPassEntryList>(
                db, *form.FEntriesModel, Kind, Round, [](TVexaItem& Item, int R, bool Added) {
                    auto& e = static_cast<TPassEntry&>(Item);
                    if (Added) {
                        e.SetFieldByID(801, QStringLiteral("Added %1").arg(R));
                        e.SetFieldByID(802, QStringLiteral("added%1").arg(R));
                    } else {
                        e.SetFieldByID(802, QStringLiteral("changed%1").arg(R));
                    }
                });
        },
        [&form] { form.WMSyncFinished(); },
        [&form] {
            form.FSortSignature = 0;
            form.LoadPassEntries(QString(), false);
        },
        [&form] { return form.FEntriesModel->FillsTotal; },
        [&form] { return form.GetEntryCount(); },
    };
}

// Untimed: the item is changed elsewhere and the refresh its notice starts
// (or, without a notice within a second, one started here) runs to its
// end; the window hears of it only in the timed part, where it merges.
bool ListsBenchPrepare(TListsBenchSet& s, TListsBenchWindow& w, int Kind, int Round) {
    s.Hold.Holding = true;
    ModuleRefresh::StopRefreshThreads();
    QApplication::processEvents();
    w.ChangeElsewhere(Kind, Round);
    if (!ListsBenchWait([] { return ModuleRefresh::RefreshThreadListExists(); }, 1000)) {
        TContactsForm::ContactsChanged = true;
        TPasswordsForm::EntriesChanged = true;
        ModuleRefresh::StartRefreshThread(w.List, &w.List == &s.Contacts->FContView->Contacts()
                                                      ? static_cast<QObject*>(s.Contacts.get())
                                                      : static_cast<QObject*>(s.Passwords.get()));
    }
    TVexaItemList* items = nullptr;
    QStringList* deleted = nullptr;
    const bool found = ListsBenchWait([&] { return ModuleRefresh::GetRefreshResult(w.List, items, deleted); }, 60000);
    QApplication::processEvents();
    const bool right = found && (Kind == lbDelete ? deleted && deleted->size() == 1 : items && items->Count() == 1);
    if (!right)
        std::fprintf(stderr, "refresh of round %d: %s, %lld re-read, %lld deleted\n", Round,
                     found ? "a result" : "no result", items ? qint64(items->Count()) : -1LL,
                     deleted ? qint64(deleted->size()) : -1LL);
    return right;
}

// The events and timers a round left (paints, counts beside the groups,
// the detail pane) run before the clock does.
[[gnu::noinline]] void ListsBenchSettle() {
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
        QThread::msleep(2);
    }
}

// Each event's time, by receiver and type.
class TEventClock : public QObject {
public:
    int Depth = 0;
    std::vector<std::pair<double, std::string>> Spent;
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Depth > 0) return false;
        ++Depth;
        const auto start = std::chrono::steady_clock::now();
        QCoreApplication::instance()->removeEventFilter(this);
        const bool done = QCoreApplication::sendEvent(Watched, Event) || true;
        QCoreApplication::instance()->installEventFilter(this);
        Spent.emplace_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(),
                           std::string(Watched->metaObject()->className()) + " " + Watched->objectName().toStdString() +
                               " type " + std::to_string(int(Event->type())));
        --Depth;
        return done;
    }
};

// The timed events after a merge or a load (a function of its own, for
// a profiler to count apart). VEXA_BENCH_SPLIT=2 also prints the events
// taking longest, by receiver and type.
[[gnu::noinline]] void ListsBenchEvents() {
    static const bool byEvent = qEnvironmentVariableIntValue("VEXA_BENCH_SPLIT") == 2;
    if (!byEvent) {
        QApplication::processEvents();
        return;
    }
    TEventClock clock;
    QCoreApplication::instance()->installEventFilter(&clock);
    QApplication::processEvents();
    QCoreApplication::instance()->removeEventFilter(&clock);
    std::sort(clock.Spent.begin(), clock.Spent.end(), std::greater<>());
    for (size_t i = 0; i < clock.Spent.size() && i < 4; ++i)
        std::fprintf(stderr, "  %.3f ms %s\n", clock.Spent[i].first, clock.Spent[i].second.c_str());
}

void ListsBenchMerge(benchmark::State& state, bool contacts, int kind, bool subject) {
    TListsBenchSet& s = ListsBenchSet();
    SetMainDatabase(s.DB.get());
    TListsBenchWindow w = contacts ? ListsBenchContacts(s) : ListsBenchPasswords(s);
    // One module window shows at a time, as in the main window.
    s.Contacts->setVisible(contacts);
    s.Passwords->setVisible(!contacts);
    static int round = 0;
    for (auto _ : state) {
        if (!ListsBenchPrepare(s, w, kind, ++round)) {
            state.SkipWithError("the refresh did not find the one change");
            break;
        }
        // The reload shows the list as the merge left it.
        if (!subject) w.Merge();
        ListsBenchSettle();
        const int shownBefore = w.Shown();
        const int fills = w.Fills();
        const auto start = std::chrono::steady_clock::now();
        if (subject) w.Merge();
        else w.Load();
        const auto merged = std::chrono::steady_clock::now();
        ListsBenchEvents();
        const auto stop = std::chrono::steady_clock::now();
        // VEXA_BENCH_SPLIT=1 prints each round's time before and in the
        // events after the merge or load (paints, counts, timers).
        static const bool split = qEnvironmentVariableIntValue("VEXA_BENCH_SPLIT") != 0;
        if (split)
            std::fprintf(stderr, "%s %d %s: %.3f ms merge/load + %.3f ms events\n", contacts ? "contact" : "passentry",
                         kind, subject ? "rows" : "reload",
                         std::chrono::duration<double, std::milli>(merged - start).count(),
                         std::chrono::duration<double, std::milli>(stop - merged).count());
        if (subject && w.Fills() != fills) {
            state.SkipWithError("the merge of one item filled the whole list again");
            break;
        }
        const int expected = !subject ? shownBefore : shownBefore + (kind == lbAdd ? 1 : kind == lbDelete ? -1 : 0);
        if (w.Shown() != expected) {
            std::fprintf(stderr, "%d rows shown, %d expected\n", w.Shown(), expected);
            state.SkipWithError("wrong number of rows after the merge");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
    }
}

// The store of one item, with three listeners connected or with none.
template <class TList>
void ListsBenchStoreIn(benchmark::State& state, TDatabase& DB, qint64 ID, qint32 Field, bool listeners) {
    TList list(DB);
    list.Load(QString::number(ID));
    vexabench::RunListenedStores(state, list, listeners, [Field, listeners](auto& Item, int Round) {
        Item.SetFieldByID(Field, QStringLiteral("Stored %1 %2").arg(listeners).arg(Round));
    });
}

void ListsBenchStore(benchmark::State& state, bool contacts, bool listeners) {
    TListsBenchSet& s = ListsBenchSet();
    SetMainDatabase(s.DB.get());
    if (contacts)
        ListsBenchStoreIn<TContactList>(state, *s.DB, ListsBenchShownID(*s.Contacts->FContactsModel, false), 3,
                                        listeners);
    else
        ListsBenchStoreIn<TPassEntryList>(state, *s.DB, ListsBenchShownID(*s.Passwords->FEntriesModel, false), 802,
                                          listeners);
}

const char* const ListsBenchKinds[] = {"add", "change", "delete"};
const char* const ListsBenchWhats[] = {"added", "changed", "deleted"};

} // namespace

int main(int argc, char** argv) {
    vexabench::UseOwnEngineLockFolder();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int rc = 0;
    try {
        InstallItemModelServices();
        for (const bool contacts : {true, false}) {
            const std::string prefix = contacts ? "contact_" : "passentry_";
            for (int kind = 0; kind < 3; ++kind) {
                const auto reg = [contacts, kind](const std::string& name, bool subject) {
                    return benchmark::RegisterBenchmark(name.c_str(), ListsBenchMerge, contacts, kind, subject)
                        ->Iterations(3)
                        ->UseManualTime()
                        ->Unit(benchmark::kMillisecond);
                };
                vexabench::RegisterPair(prefix + ListsBenchKinds[kind], "rows", "reload", reg, 7);
            }
            const auto regStore = [contacts](const std::string& name, bool subject) {
                // A store takes a tenth of a millisecond: many of them per round.
                return benchmark::RegisterBenchmark(name.c_str(), ListsBenchStore, contacts, subject)
                    ->Iterations(60)
                    ->UseManualTime()
                    ->Unit(benchmark::kMillisecond);
            };
            vexabench::RegisterPair(prefix + "store", "listeners", "bare", regStore, 9);
        }
        TRecordingReporter* reporter = nullptr;
        vexabench::RunBenchmarks(argc, argv, reporter);
        TVerdict v;
        for (const bool contacts : {true, false}) {
            const std::string prefix = contacts ? "contact_" : "passentry_";
            const std::string noun = contacts ? "contact" : "password entry";
            const std::string window = contacts ? " / contact load" : " / entry load";
            for (int kind = 0; kind < 3; ++kind) {
                const std::string family = prefix + ListsBenchKinds[kind];
                const std::string what =
                    "one " + noun + " " + ListsBenchWhats[kind] + " elsewhere, by rows" + window;
                v.Ratio(*reporter, what.c_str(), family + "/rows", family + "/reload", 0, 0.05, "0.05");
            }
            const std::string what = noun + " store with listeners / with none";
            vexabench::FastestRatio(v, *reporter, what.c_str(), prefix + "store/listeners", prefix + "store/bare",
                                    1.05, "1.05");
        }
        rc = v.AllOk ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_item_lists_contacts: %s\n", e.what());
        rc = 2;
    }
    ListsBench.reset();
    SetMainDatabase(nullptr);
    vexabench::Leave(rc);
}
