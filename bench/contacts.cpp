// The contacts window's list, which users wait on. Checked, on embedded
// databases of 5,000 and 50,000 contacts (eight values each, 100 groups):
// - the table layout: the contact view's LoadAll, LoadContacts and the
//   first layout and paint of the list in a 1280 x 800 window, against a
//   raw fetch of the same rows (the list's own select, every column):
//   at most 2.5;
// - the same in the people layout: at most 3;
// - the quick find of a two-term expression over the loaded list against
//   the raw fetch: at most 1.5;
// and for each line a time per contact at 50,000 at most 1.25 times that
// at 5,000 (against the raw fetch's own growth).
// The merge of a refresh: with 1% of the contacts changed and as many
// deleted by a second connection (500 and 500 at 50,000, 50 and 50 at
// 5,000) and the refresh thread run to its end before timing, the window's
// merge of its result with the reload of the list, against a plain
// LoadContacts of the same list that sorts it again as the merge's reload
// must: at most 1.3, and its growth from 5,000 to 50,000 at most 1.25 times
// the plain load's.
// The detail pane: ShowContact with force for a contact of 20 filled fields,
// in the table layout (all-fields grid) and in the people layout (card),
// in the 50,000-contact list against the same contact in a 500-contact
// list, after each list's first group-name fill: at most 1.2, since nothing
// in the pane may work per contact of the list.
// The contact picker: its FillLists after one change of the find text
// (about 4% of the contacts match), which loads the contacts twice, against
// the raw fetch: at most 3.5 at 50,000, and linear from 5,000.

#include "bench/BenchDatabase.h"
#include "bench/BenchSupport.h"
#include "core/db/schema/Database.h"
#include "core/db/schema/Schema.h"
#include "core/items/ContactField.h"
#include "core/items/ContactGroup.h"
#include "core/items/ItemHelpers.h"
#include "core/items/ItemModelServices.h"
#include "core/items/ModuleViews.h"
#include "core/settings/SettingsItems.h"
#include "modules/contacts/ContactsForm.h"
#include "modules/contacts/ContactsList.h"
#include "modules/contacts/SelectContacts.h"
#include "modules/frames/SyncThr.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/widgets/SearchEdit.h"

#include <QApplication>
#include <QThread>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QTreeView>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>

namespace {

using vexabench::TBenchDatabase;
using vexabench::TRecordingReporter;
using vexabench::TVerdict;

constexpr qint64 ContBenchCacheBytes = 512 * 1024 * 1024;
const int ContBenchSizes[] = {5000, 50000};

struct TContBenchSet {
    std::unique_ptr<TBenchDatabase> File;
    std::unique_ptr<TDatabase> DB;
    std::unique_ptr<TContactsForm> Form;
    // The second connection of the merge's outside changes.
    std::unique_ptr<TDatabase> Other;
    int Shown = 0;
    int Round = 0;
};
std::map<int, std::unique_ptr<TContBenchSet>> ContBenchSets;

TContBenchSet& ContBenchSet(int contacts) {
    auto& s = ContBenchSets[contacts];
    if (s) return *s;
    s = std::make_unique<TContBenchSet>();
    s->File = std::make_unique<TBenchDatabase>(ContBenchCacheBytes);
    s->DB = std::make_unique<TDatabase>();
    s->DB->DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
    static_cast<TDB&>(*s->DB).Open(s->File->Path());
    RunCreationScripts(*s->DB);
    {
        TContactList list(*s->DB);
        for (int i = 0; i < contacts; ++i) {
            TContact* c = list.AddNew();
            c->SetFieldByID(1, QStringLiteral("First%1").arg((i * 7919) % contacts));
            c->SetFieldByID(2, QStringLiteral("Last%1").arg(i));
            c->SetFieldByID(16, QStringLiteral("M"));
            c->SetFieldByID(21, QStringLiteral("Company %1").arg(i % 97));
            c->SetFieldByID(3, QStringLiteral("+1 555 %1").arg(i));
            c->SetFieldByID(7, QStringLiteral("user%1@example.org").arg(i));
            c->SetFieldByID(10, QStringLiteral("Street %1").arg(i % 301));
            c->SetFieldByID(99, QStringLiteral("Note %1").arg(i % 13));
        }
        list.Store(false);
        TContactList groups(*s->DB, true);
        for (int g = 0; g < 100; ++g) {
            auto* group = static_cast<TContactGroup*>(groups.AddNew());
            group->SetFieldByID(80, QStringLiteral("Group %1").arg(g));
        }
        groups.Store(false);
    }
    SetMainDatabase(s->DB.get());
    Settings::Contacts::QuickAdd = true;
    Settings::Contacts::VerticalSplit2 = 0;
    s->Form = std::make_unique<TContactsForm>();
    s->Form->resize(1280, 800);
    s->Form->UpdateData();
    s->Form->FContView->SetSortFields({QStringLiteral("1")});
    s->Form->show();
    return *s;
}

// The list as it is shown, painted into an image of the window's size.
void ContBenchPaint(TContactsForm& Form) {
    QImage image(Form.size(), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    Form.ContactsVT->render(&painter);
}

double ContBenchRawFetch(TContBenchSet& s) {
    TContactList& list = s.Form->FContView->Contacts();
    TSQL& q = *s.DB->ExecReadSQL(list.LoadAllSQL());
    qint64 bytes = 0;
    int rows = 0;
    while (!q.Eof()) {
        for (int f = 0; f < q.FieldCount(); ++f) bytes += q.Fields(f).AsString().size();
        ++rows;
        q.Next();
    }
    q.Close();
    benchmark::DoNotOptimize(bytes);
    return rows;
}

void ContBenchLoad(benchmark::State& state, int contacts, int mode, bool subject) {
    TContBenchSet& s = ContBenchSet(contacts);
    TContactsForm& form = *s.Form;
    SetMainDatabase(s.DB.get());
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!subject) {
            benchmark::DoNotOptimize(ContBenchRawFetch(s));
        } else if (mode == 2) {
            form.FindCB->blockSignals(true);
            form.FindCB->setText(QStringLiteral("first1 last"));
            form.FindCB->blockSignals(false);
            form.ApplyQuickFind();
            benchmark::DoNotOptimize(form.GetListContactCount());
            form.FindCB->blockSignals(true);
            form.FindCB->clear();
            form.FindCB->blockSignals(false);
        } else {
            if (Settings::Contacts::VerticalSplit2 != (mode == 1 ? 3 : 0)) {
                Settings::Contacts::VerticalSplit2 = mode == 1 ? 3 : 0;
                TContactsForm::FieldsChanged = true;
            }
            form.FContView->Contacts().LoadAll();
            TContactsForm::ContactsChanged = false;
            form.LoadContacts(QString(), false);
            ContBenchPaint(form);
            if (form.GetListContactCount() != contacts) {
                state.SkipWithError("wrong number of contacts");
                break;
            }
        }
        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
    }
}

// Untimed: rows to delete are added and the window loads everything; the
// second connection then changes Rows contacts and deletes the added ones,
// and the refresh thread runs to its end. Its 1224 stays unposted, so the
// timed merge is the only one.
bool ContBenchPrepareMerge(TContBenchSet& s, int contacts) {
    TContactsForm& form = *s.Form;
    const int rows = contacts / 100;
    if (!s.Other) {
        s.Other = std::make_unique<TDatabase>();
        s.Other->DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
        static_cast<TDB&>(*s.Other).Open(s.File->Path());
    }
    ++s.Round;
    // The last round's refresh threads park their connections and go
    // before anything is timed.
    for (int waited = 0; ModuleRefresh::TSyncThread::LiveCount() > 0; ++waited) {
        if (waited > 60000) return false;
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
    QStringList victims;
    {
        TContactList added(*s.Other);
        for (int i = 0; i < rows; ++i) {
            TContact* c = added.AddNew();
            c->SetFieldByID(1, QStringLiteral("Gone%1").arg(i));
            c->SetFieldByID(2, QStringLiteral("Round%1").arg(s.Round));
        }
        added.Store(false);
        for (qsizetype i = 0; i < added.Count(); ++i) victims << QString::number(added.Get(i)->idItem());
    }
    if (Settings::Contacts::VerticalSplit2 != 0) {
        Settings::Contacts::VerticalSplit2 = 0;
        TContactsForm::FieldsChanged = true;
    }
    TContactList& list = form.FContView->Contacts();
    list.LoadAll();
    TContactsForm::ContactsChanged = false;
    form.LoadContacts(QString(), false);
    // Spread over the list, never one of the rows deleted below.
    QStringList changed;
    const qsizetype shown = list.Count() - rows;
    for (int i = 0; i < rows; ++i) changed << QString::number(list.Get((qsizetype(i) * shown) / rows)->idItem());
    {
        TContactList other(*s.Other);
        other.Load(changed.join(u','));
        for (qsizetype i = 0; i < other.Count(); ++i)
            other.Get(i)->SetFieldByID(99, QStringLiteral("Changed %1 in round %2").arg(i).arg(s.Round));
        other.Store(false);
        // Deleted through a list that holds them, as the other windows do.
        TContactList gone(*s.Other);
        gone.Load(victims.join(u','));
        gone.DeleteItems(victims.join(u','), false, false);
    }
    TContactsForm::ContactsChanged = true;
    ModuleRefresh::StartRefreshThread(list, &form);
    TVexaItemList* items = nullptr;
    QStringList* deleted = nullptr;
    for (int waited = 0; !ModuleRefresh::GetRefreshResult(list, items, deleted); ++waited) {
        if (waited > 60000) return false;
        QThread::msleep(1);
    }
    // The thread's notice goes through the application's queue to the window.
    QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
    QCoreApplication::removePostedEvents(&form, ModuleRefresh::WM_REFRESHDONE);
    if (items && items->Count() == rows && deleted && deleted->size() == rows) return true;
    std::fprintf(stderr, "refresh of %d: %lld re-read, %lld deleted\n", contacts, items ? qint64(items->Count()) : -1LL,
                 deleted ? qint64(deleted->size()) : -1LL);
    return false;
}

void ContBenchMerge(benchmark::State& state, int contacts, bool subject) {
    TContBenchSet& s = ContBenchSet(contacts);
    TContactsForm& form = *s.Form;
    SetMainDatabase(s.DB.get());
    for (auto _ : state) {
        if (!ContBenchPrepareMerge(s, contacts)) {
            state.SkipWithError("the refresh did not find the changes");
            break;
        }
        if (!subject) {
            // The plain load of the same list, once the merge is out of the way;
            // like the merge's own reload it sorts the list again.
            form.WMSyncFinished();
            form.FSortSignature = 0;
        }
        const auto start = std::chrono::steady_clock::now();
        if (subject) form.WMSyncFinished();
        else form.LoadContacts(QString(), false);
        const auto stop = std::chrono::steady_clock::now();
        if (form.GetListContactCount() != contacts) {
            std::fprintf(stderr, "%d contacts listed of %d\n", form.GetListContactCount(), contacts);
            state.SkipWithError("wrong number of contacts after the merge");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
    }
}

std::string ContBenchFamily(const char* kind, int contacts) {
    return std::string(kind) + "_" + std::to_string(contacts);
}

const char* const ContBenchKinds[] = {"table", "people", "quickfind"};

// ---- The detail pane ----------------------------------------------------------------------------

// Untimed, once per list: the first contact gets 20 filled fields of the
// enabled field set (the same values in both lists), the list is shown in
// the layout and the contact focused; its first show reads the list's group
// names. Answers the contact's id, 0 when it could not be prepared.
qint64 PaneBenchPrepare(TContBenchSet& s, int layout) {
    TContactsForm& form = *s.Form;
    if (Settings::Contacts::VerticalSplit2 != layout) {
        Settings::Contacts::VerticalSplit2 = layout;
        TContactsForm::FieldsChanged = true;
        form.ApplyLayoutMode();
    }
    static std::map<const TContBenchSet*, qint64> prepared;
    qint64& id = prepared[&s];
    if (id == 0) {
        TContactList own(*s.DB);
        own.LoadAll();
        TContact* c = nullptr;
        for (qsizetype i = 0; i < own.Count() && !c; ++i)
            if (own.Get(i)->GetFieldByID(2) == QStringLiteral("Last0")) c = own.Get(i);
        if (!c) return 0;
        TContactFieldList& fields = own.Fields();
        int filled = 0;
        for (qsizetype i = 0; i < fields.EnabledCount() && filled < 20; ++i) {
            const TContactField* f = fields.Get(i);
            const qint32 fid = f->idField();
            if (fid >= 90 && fid <= 99) continue;
            QString value;
            switch (f->GetFieldType()) {
            case ftDate: value = ContactDateToStr(TDateTime::EncodeDate(1980, 5, 17)); break;
            case ftPhone: value = QStringLiteral("+1 555 01%1").arg(fid); break;
            case ftInternet: value = QStringLiteral("ann%1@example.org").arg(fid); break;
            case ftYesNo:
            case ftComboBox:
            case ftCheckList: value = f->Values().value(0); break;
            case ftCheckBox: value = QStringLiteral("1"); break;
            default: value = QStringLiteral("Value %1 of the card").arg(fid); break;
            }
            if (value.isEmpty()) continue;
            c->SetFieldByID(fid, value);
            ++filled;
        }
        if (filled < 20) return 0;
        c->Store(false);
        id = c->idItem();
    }
    form.FContView->Contacts().LoadAll();
    TContactsForm::ContactsChanged = false;
    form.LoadContacts(QString(), false);
    // The change notice of the store above may come in while the events are
    // processed and refresh the list, which moves the focus (or, while the
    // refresh runs, leaves the contact out for a moment): focus it again
    // until it stays.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 5000) {
        const int row = form.FContactsModel->RowOfID(id);
        if (row >= 0) {
            form.ContactsVT->setCurrentIndex(form.FContactsModel->index(row, 0));
            form.ShowContact(true);
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (row >= 0 && form.GetCurrentItem() && form.GetCurrentItem()->idItem() == id) return id;
    }
    std::fprintf(stderr, "pane: contact %lld at row %d of %d, current %lld, %d listed\n", (long long)id,
                 form.FContactsModel->RowOfID(id), int(form.FContactsModel->NodeCount()),
                 form.GetCurrentItem() ? (long long)form.GetCurrentItem()->idItem() : 0LL, form.GetListContactCount());
    return 0;
}

// Every list's window reads through the main database, which the sets take
// in turn: a refresh that a late change notice of one set starts must have
// read and gone before the next set's database takes its place, or that
// window lists the other set's contacts.
void PaneBenchSettle() {
    for (int waited = 0; waited < 60000; ++waited) {
        QCoreApplication::processEvents();
        if (ModuleRefresh::TSyncThread::LiveCount() == 0) break;
        QThread::msleep(1);
    }
    QCoreApplication::processEvents();
}

void PaneBenchShow(benchmark::State& state, int contacts, int layout) {
    TContBenchSet& s = ContBenchSet(contacts);
    TContactsForm& form = *s.Form;
    PaneBenchSettle();
    SetMainDatabase(s.DB.get());
    if (PaneBenchPrepare(s, layout) == 0) {
        state.SkipWithError("the contact of 20 fields could not be shown");
        return;
    }
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        form.ShowContact(true);
        // The deferred arrangement of the grid's editors and of the card.
        QCoreApplication::sendPostedEvents(&form, WM_CONT_ARRANGE);
        QCoreApplication::sendPostedEvents(form.AllSGPan, WM_CONT_ARRANGE);
        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
    }
    PaneBenchSettle();
}

void PaneBenchRegister() {
    for (const int layout : {0, 3}) {
        const std::string family = layout == 0 ? "pane_table" : "pane_people";
        const auto reg = [layout](const std::string& name, bool subject) {
            return benchmark::RegisterBenchmark(name.c_str(), PaneBenchShow, subject ? 50000 : 500, layout)
                ->Iterations(20)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        };
        vexabench::RegisterPair(family, "50000", "500", reg, 5);
    }
}

void PaneBenchVerdict(const TRecordingReporter& reporter, TVerdict& v) {
    for (const char* family : {"pane_table", "pane_people"})
        v.Ratio(reporter, std::string(family) + ", ShowContact in 50,000 / in 500", std::string(family) + "/50000",
                std::string(family) + "/500", 0, 1.2, "1.2");
}

// ---- The contact picker -------------------------------------------------------------------------

std::map<int, std::unique_ptr<TSelContDialog>> PickerBenchDialogs;

// Untimed: one picker per list, with 20 chosen contacts.
TSelContDialog& PickerBenchDialog(TContBenchSet& s, int contacts) {
    auto& dialog = PickerBenchDialogs[contacts];
    if (dialog) return *dialog;
    dialog = std::make_unique<TSelContDialog>(nullptr, *s.DB, false);
    TContactList& list = s.Form->FContView->Contacts();
    if (list.Count() == 0) list.LoadAll();
    QStringList chosen;
    for (qsizetype i = 0; i < 20 && i < list.Count(); ++i) chosen << QString::number(list.Get(i * 97)->idItem());
    dialog->SetChosen(chosen);
    return *dialog;
}

void PickerBenchFill(benchmark::State& state, int contacts, bool subject) {
    TContBenchSet& s = ContBenchSet(contacts);
    SetMainDatabase(s.DB.get());
    TSelContDialog& dialog = PickerBenchDialog(s, contacts);
    int round = 0;
    for (auto _ : state) {
        // Every round a different text: the edit's change runs FillLists.
        const QString find = QStringLiteral("street 1%1").arg(++round % 10);
        const auto start = std::chrono::steady_clock::now();
        if (subject) dialog.FindEd->setText(find);
        else benchmark::DoNotOptimize(ContBenchRawFetch(s));
        const auto stop = std::chrono::steady_clock::now();
        if (subject && (dialog.FAllModel->rowCount() == 0 || dialog.FSelModel->rowCount() != 20)) {
            state.SkipWithError("the picker listed the wrong contacts");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
    }
}

void PickerBenchRegister() {
    for (const int contacts : ContBenchSizes) {
        const auto reg = [contacts](const std::string& name, bool subject) {
            return benchmark::RegisterBenchmark(name.c_str(), PickerBenchFill, contacts, subject)
                ->Iterations(3)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        };
        vexabench::RegisterPair(ContBenchFamily("picker", contacts), "fill_lists", "raw_fetch", reg, 5);
    }
}

void PickerBenchVerdict(const TRecordingReporter& reporter, TVerdict& v) {
    v.Ratio(reporter, "picker_50000, FillLists after a find-text change / raw fetch", "picker_50000/fill_lists",
            "picker_50000/raw_fetch", 0, 3.5, "3.5");
    v.Scaling(reporter, "picker from 5,000 to 50,000 contacts", "picker_50000/fill_lists", "picker_5000/fill_lists",
              "picker_50000/raw_fetch", "picker_5000/raw_fetch");
}

} // namespace

int main(int argc, char** argv) {
    vexabench::UseOwnEngineLockFolder();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int rc = 0;
    try {
        InstallItemModelServices();
        for (int mode = 0; mode < 3; ++mode)
            for (const int contacts : ContBenchSizes) {
                const auto reg = [contacts, mode](const std::string& name, bool subject) {
                    return benchmark::RegisterBenchmark(name.c_str(), ContBenchLoad, contacts, mode, subject)
                        ->Iterations(2)
                        ->UseManualTime()
                        ->Unit(benchmark::kMillisecond);
                };
                vexabench::RegisterPair(ContBenchFamily(ContBenchKinds[mode], contacts), "window", "raw_fetch", reg, 5);
            }
        for (const int contacts : ContBenchSizes) {
            const auto reg = [contacts](const std::string& name, bool subject) {
                return benchmark::RegisterBenchmark(name.c_str(), ContBenchMerge, contacts, subject)
                    ->Iterations(2)
                    ->UseManualTime()
                    ->Unit(benchmark::kMillisecond);
            };
            vexabench::RegisterPair(ContBenchFamily("merge", contacts), "sync_finished", "load_contacts", reg, 5);
        }
        PaneBenchRegister();
        PickerBenchRegister();
        TRecordingReporter* reporter = nullptr;
        vexabench::RunBenchmarks(argc, argv, reporter);
        TVerdict v;
        const double limits[] = {2.5, 3.0, 1.5};
        const char* const limitTexts[] = {"2.5", "3", "1.5"};
        for (int mode = 0; mode < 3; ++mode) {
            for (const int contacts : ContBenchSizes) {
                const std::string family = ContBenchFamily(ContBenchKinds[mode], contacts);
                v.Ratio(*reporter, family + ", window / raw fetch", family + "/window", family + "/raw_fetch", 0,
                        limits[mode], limitTexts[mode]);
            }
            const std::string small = ContBenchFamily(ContBenchKinds[mode], 5000);
            const std::string large = ContBenchFamily(ContBenchKinds[mode], 50000);
            v.Scaling(*reporter, std::string(ContBenchKinds[mode]) + " from 5,000 to 50,000 contacts", large + "/window",
                      small + "/window", large + "/raw_fetch", small + "/raw_fetch");
        }
        for (const int contacts : ContBenchSizes) {
            const std::string family = ContBenchFamily("merge", contacts);
            v.Ratio(*reporter, family + ", merge and reload / plain reload", family + "/sync_finished",
                    family + "/load_contacts", 0, 1.3, "1.3");
        }
        v.Scaling(*reporter, "merge from 5,000 to 50,000 contacts", "merge_50000/sync_finished",
                  "merge_5000/sync_finished", "merge_50000/load_contacts", "merge_5000/load_contacts");
        PaneBenchVerdict(*reporter, v);
        PickerBenchVerdict(*reporter, v);
        rc = v.AllOk ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_contacts: %s\n", e.what());
        rc = 2;
    }
    PickerBenchDialogs.clear();
    ContBenchSets.clear();
    SetMainDatabase(nullptr);
    vexabench::Leave(rc);
}
