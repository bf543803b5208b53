// The note editor frame against the rich-text engine it stands on, on a
// program database. Checked, in the same run:
// - switching to a 4 MB page (20,000 paragraphs of mixed formatting, 250
//   links, 25 tables, 10 pictures, 200 anchors) at most 1.3 times loading
//   the same RTF bytes into a shown editor and placing the caret: anchors
//   are matched by name through a hash, links collected in one pass, no
//   query per item;
// - the refresh of 10 open editors on notes of 50 pages each after one page
//   changed elsewhere (one statement, one page load) at most 2 times that
//   single page load.

#include "bench/BenchDatabase.h"
#include "bench/BenchRichPage.h"
#include "bench/BenchSupport.h"
#include "core/db/schema/Database.h"
#include "core/db/schema/Schema.h"
#include "core/items/ItemModelServices.h"
#include "core/items/Links.h"
#include "core/items/MemoryStream.h"
#include "core/items/Note.h"
#include "core/items/NoteTab.h"
#include "core/platform/richtext/RVContent.h"
#include "core/platform/richtext/RVRtf.h"
#include "core/utils/ItemID.h"
#include "modules/editor/OpenEditors.h"
#include "modules/editor/RichEditFrame.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

using vexabench::RegisterPair;
using vexabench::TRecordingReporter;
using vexabench::TVerdict;

QByteArray NoteBenchPage(int Paragraphs, int Anchors) {
    TBenchRichPage Page;
    Page.Paragraphs = Paragraphs;
    Page.Anchors = Anchors;
    Page.LinkTarget = QStringLiteral("/tmp/file%1.txt");
    return RVSaveRtf(BenchRichPage(Page));
}

// The program database, its main connection and a second writer.
struct TNoteBenchDB {
    vexabench::TBenchDatabase File{512 * 1024 * 1024};
    TDatabase Main;
    TDB Other;
    qint32 Tree = 0;
    TNoteBenchDB() {
        Main.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
        static_cast<TDB&>(Main).Open(File.Path());
        RunCreationScripts(Main);
        Tree = qint32(NewItemID(itNoteTree));
        Main.ExecWriteSQL(1,
                          QStringLiteral("insert into NOTETREEEDITVIEW (IDNOTETREE, IDACCOUNT, READACCESS, "
                                         "WRITEACCESS, NAME) values (%1, 1, -1, -1, 'Work')")
                              .arg(Tree),
                          false);
        SetMainDatabase(&Main);
        Other.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
        Other.Open(File.Path());
    }
};

TNoteBenchDB& NoteBenchDB() {
    static TNoteBenchDB* D = new TNoteBenchDB;
    return *D;
}

// ---- a tab switch to the 4 MB page ----

struct TNoteBenchSwitch {
    QByteArray Rtf;
    std::unique_ptr<TNoteList> Notes;
    TNote* Note = nullptr;
    std::unique_ptr<TRichEditFrame> Frame;
    TNoteBenchSwitch() {
        TNoteBenchDB& D = NoteBenchDB();
        Rtf = NoteBenchPage(20000, 200);
        std::printf("page of %.1f MB\n", Rtf.size() / 1e6);
        Notes = std::make_unique<TNoteList>(D.Main);
        Notes->SetDefaultidTree(D.Tree);
        Note = Notes->AddNew();
        Note->SetTitle(QStringLiteral("Big"));
        TNoteTab* Small = Note->Tabs().AddNew();
        Small->SetText(QStringLiteral("small"));
        TNoteTab* Big = Note->Tabs().AddNew();
        Big->SetText(QStringLiteral("big"));
        Big->FormatedText().Write(Rtf.constData(), Rtf.size());
        Notes->Store(false);
        // The anchor rows of the page's checkpoints.
        for (int i = 0; i < 20000; i += 100) Big->GetAnchors().AddNew()->SetName(QStringLiteral("anchor%1").arg(i));
        Big->GetAnchors().SetModified(true);
        Big->SetModified(true);
        Big->Store(false);
        Frame = std::make_unique<TRichEditFrame>();
        Frame->resize(900, 700);
        Frame->show();
        Frame->Load(Note);
    }
};

TNoteBenchSwitch& NoteBenchSwitch() {
    static TNoteBenchSwitch* S = new TNoteBenchSwitch;
    return *S;
}

void NoteBenchTabSwitch(benchmark::State& S) {
    TNoteBenchSwitch& W = NoteBenchSwitch();
    for (auto _ : S) {
        S.PauseTiming();
        W.Frame->SetStripIndexQuiet(0);
        W.Frame->TabsTCChange();
        S.ResumeTiming();
        W.Frame->SetStripIndex(1);
        benchmark::DoNotOptimize(W.Frame->RichViewEdit->document()->characterCount());
    }
}

// The engine's own load of the same bytes into an editor shown at the
// frame's editor size, with the caret placed (which lays the page out as far
// as the view needs, as it does in the frame).
void NoteBenchRtfLoad(benchmark::State& S) {
    TNoteBenchSwitch& W = NoteBenchSwitch();
    TRichViewEdit E;
    E.resize(W.Frame->RichViewEdit->size());
    E.show();
    for (auto _ : S) {
        E.LoadRTF(W.Rtf);
        E.SetSelection(0, 0);
        benchmark::DoNotOptimize(E.document()->characterCount());
    }
}

// ---- the refresh of 10 open editors ----

struct TNoteBenchRefresh {
    std::unique_ptr<TNoteList> Notes;
    std::vector<std::unique_ptr<TRichEditFrame>> Frames;
    qint64 Changed = 0;
    TNoteBenchRefresh() {
        TNoteBenchDB& D = NoteBenchDB();
        const QByteArray Page = NoteBenchPage(400, 4);
        Notes = std::make_unique<TNoteList>(D.Main);
        Notes->SetDefaultidTree(D.Tree);
        for (int n = 0; n < 10; ++n) {
            TNote* Note = Notes->AddNew();
            Note->SetTitle(QStringLiteral("Note %1").arg(n));
            for (int t = 0; t < 50; ++t) {
                TNoteTab* Tab = Note->Tabs().AddNew();
                Tab->SetText(QStringLiteral("page %1").arg(t));
                Tab->FormatedText().Write(Page.constData(), Page.size());
            }
        }
        Notes->Store(false);
        for (int n = 0; n < 10; ++n) {
            Frames.push_back(std::make_unique<TRichEditFrame>());
            Frames.back()->resize(700, 500);
            Frames.back()->Load(Notes->Get(n));
        }
        // The page on screen in the first frame.
        Changed = Frames[0]->CurrentTab()->idItem();
    }
    void ChangeElsewhere() {
        NoteBenchDB().Other.ExecWriteSQL(
            1, QStringLiteral("update NOTETABS set LASTCHANGED=current_timestamp + 1 where IDNOTETAB=%1").arg(Changed),
            false);
    }
};

TNoteBenchRefresh& NoteBenchRefreshSet() {
    static TNoteBenchRefresh* R = new TNoteBenchRefresh;
    return *R;
}

void NoteBenchRefresh(benchmark::State& S) {
    TNoteBenchRefresh& R = NoteBenchRefreshSet();
    for (auto _ : S) {
        S.PauseTiming();
        R.ChangeElsewhere();
        S.ResumeTiming();
        RefreshOpenEditors();
    }
}

// The same page loaded once by id and shown, as the refresh does for it.
void NoteBenchSingleLoad(benchmark::State& S) {
    TNoteBenchRefresh& R = NoteBenchRefreshSet();
    TRichEditFrame& F = *R.Frames[0];
    for (auto _ : S) {
        TNoteTabList& Tabs = F.FNote->Tabs();
        const qsizetype At = Tabs.IndexOfItem(R.Changed);
        Tabs.Delete(At);
        Tabs.Load(R.Changed);
        for (qsizetype k = Tabs.Count() - 1; k > At; --k) Tabs.Exchange(k, k - 1);
        F.TabsTCChange();
    }
}

void NoteBenchRegister() {
    auto pair = [](const char* family, const char* subject, const char* baseline, void (*ours)(benchmark::State&),
                   void (*raw)(benchmark::State&)) {
        RegisterPair(family, subject, baseline, [=](const std::string& name, bool isSubject) {
            return benchmark::RegisterBenchmark(name.c_str(), isSubject ? ours : raw)
                ->UseRealTime()
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
        }, 5);
    };
    pair("tab_switch_4MB", "TabsTCChange", "LoadRTF", NoteBenchTabSwitch, NoteBenchRtfLoad);
    pair("refresh_10x50", "RefreshOpenEditors", "single_load", NoteBenchRefresh, NoteBenchSingleLoad);
}

} // namespace

int main(int argc, char** argv) {
    vexabench::UseOwnEngineLockFolder();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InstallItemModelServices();
    NoteBenchRegister();
    TRecordingReporter* reporter = nullptr;
    vexabench::RunBenchmarks(argc, argv, reporter);
    TVerdict v;
    v.Ratio(*reporter, "tab switch 4 MB/RTF load", "tab_switch_4MB/TabsTCChange", "tab_switch_4MB/LoadRTF", 0, 1.3,
            "1.3");
    v.Ratio(*reporter, "refresh 10 editors/single page load", "refresh_10x50/RefreshOpenEditors",
            "refresh_10x50/single_load", 0, 2, "2");
    vexabench::Leave(v.AllOk ? 0 : 1);
}
