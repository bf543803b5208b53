// The note editor frame against the rich-text engine it stands on, on a
// program database. Checked, in the same run:
// - switching to a 4 MB page (20,000 paragraphs of mixed formatting, 250
//   links, 25 tables, 10 pictures, 200 anchors) at most 1.3 times loading
//   the same RTF bytes into a shown editor and placing the caret: anchors
//   are matched by name through a hash, links collected in one pass, no
//   query per item;
// - the refresh of 10 open editors on notes of 50 pages each after one page
//   changed elsewhere (one statement, one page load) at most 2 times that
//   single page load;
// - a letter typed into a 1 MB page through the frame's key and caret
//   handlers at most 2 times inserting it with a text cursor, and growing
//   from a 100 KB page to a 1 MB one no more than that insertion does
//   (nothing of the frame scans the page per key);
// - copying a 1 MB selection at most 1.5 times saving it as RTF and HTML.

#include "bench/BenchProgramDatabase.h"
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
#include "core/platform/richtext/RVHtml.h"
#include "core/platform/richtext/RVRtf.h"
#include "core/utils/ItemID.h"
#include "modules/editor/OpenEditors.h"
#include "modules/editor/RichEditFrame.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QKeyEvent>
#include <QTextCursor>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

using vexabench::TBenchFunction;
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
        vexabench::CreateProgramDatabase(Main, File.Path());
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

// ---- typing and copying in a 1 MB page ----

struct TNoteBenchTyping {
    QByteArray Rtf;
    std::unique_ptr<TNoteList> Notes;
    std::unique_ptr<TRichEditFrame> Frame;
    explicit TNoteBenchTyping(int Paragraphs) {
        TNoteBenchDB& D = NoteBenchDB();
        Rtf = NoteBenchPage(Paragraphs, Paragraphs / 100);
        Notes = std::make_unique<TNoteList>(D.Main);
        Notes->SetDefaultidTree(D.Tree);
        TNote* Note = Notes->AddNew();
        Note->SetTitle(QStringLiteral("Typing"));
        TNoteTab* Tab = Note->Tabs().AddNew();
        Tab->SetText(QStringLiteral("typing"));
        Tab->FormatedText().Write(Rtf.constData(), Rtf.size());
        Notes->Store(false);
        Frame = std::make_unique<TRichEditFrame>();
        Frame->resize(900, 700);
        Frame->show();
        Frame->Load(Note);
        Frame->RichViewEdit->setReadOnly(false);
    }
    // The caret in the middle of the page.
    void Middle(QTextEdit& E) {
        QTextCursor C(E.document());
        C.setPosition(E.document()->characterCount() / 2);
        C.movePosition(QTextCursor::EndOfWord);
        E.setTextCursor(C);
    }
};

TNoteBenchTyping& NoteBenchTyping1MB() {
    static TNoteBenchTyping* T = new TNoteBenchTyping(5000);
    return *T;
}
TNoteBenchTyping& NoteBenchTyping100KB() {
    static TNoteBenchTyping* T = new TNoteBenchTyping(500);
    return *T;
}

constexpr int NoteBenchLetters = 200;

void NoteBenchTypeFrame(benchmark::State& S, TNoteBenchTyping& T) {
    T.Middle(*T.Frame->RichViewEdit);
    for (auto _ : S) {
        for (int i = 0; i < NoteBenchLetters; ++i) {
            QKeyEvent Press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
            QCoreApplication::sendEvent(T.Frame->RichViewEdit, &Press);
            QKeyEvent Release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
            QCoreApplication::sendEvent(T.Frame->RichViewEdit, &Release);
        }
    }
}
void NoteBenchType1MB(benchmark::State& S) { NoteBenchTypeFrame(S, NoteBenchTyping1MB()); }
void NoteBenchType100KB(benchmark::State& S) { NoteBenchTypeFrame(S, NoteBenchTyping100KB()); }

void NoteBenchInsertTextIn(benchmark::State& S, TNoteBenchTyping& T) {
    TRichViewEdit E;
    E.resize(T.Frame->RichViewEdit->size());
    E.show();
    E.LoadRTF(T.Rtf);
    T.Middle(E);
    for (auto _ : S) {
        QTextCursor C = E.textCursor();
        for (int i = 0; i < NoteBenchLetters; ++i) C.insertText(QStringLiteral("x"));
    }
}
void NoteBenchInsertText(benchmark::State& S) { NoteBenchInsertTextIn(S, NoteBenchTyping1MB()); }
void NoteBenchInsertText100KB(benchmark::State& S) { NoteBenchInsertTextIn(S, NoteBenchTyping100KB()); }

void NoteBenchCopy(benchmark::State& S) {
    TNoteBenchTyping& T = NoteBenchTyping1MB();
    T.Frame->RichViewEdit->selectAll();
    for (auto _ : S) benchmark::DoNotOptimize(T.Frame->CopyNoteSelection(T.Frame->RichViewEdit));
}

void NoteBenchSaveRtfHtml(benchmark::State& S) {
    TNoteBenchTyping& T = NoteBenchTyping1MB();
    T.Frame->RichViewEdit->selectAll();
    for (auto _ : S) {
        const TRVContent C = T.Frame->RichViewEdit->SelectionContent();
        benchmark::DoNotOptimize(RVSaveRtf(C, T.Frame->RichViewEdit->Hooks).size());
        benchmark::DoNotOptimize(RVSaveHtml(C, T.Frame->RichViewEdit->Hooks).size());
    }
}

void NoteBenchRegister() {
    const auto pair = [](const char* family, const char* subject, const char* baseline, TBenchFunction ours,
                         TBenchFunction raw) { vexabench::RegisterFunctionPair(family, subject, baseline, ours, raw, 5); };
    pair("tab_switch_4MB", "TabsTCChange", "LoadRTF", NoteBenchTabSwitch, NoteBenchRtfLoad);
    pair("refresh_10x50", "RefreshOpenEditors", "single_load", NoteBenchRefresh, NoteBenchSingleLoad);
    pair("type_1MB", "KeyHandlers", "insertText", NoteBenchType1MB, NoteBenchInsertText);
    pair("type_100KB", "KeyHandlers", "insertText", NoteBenchType100KB, NoteBenchInsertText100KB);
    pair("copy_1MB", "CopyNoteSelection", "RTF_and_HTML_save", NoteBenchCopy, NoteBenchSaveRtfHtml);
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
    v.Ratio(*reporter, "typed letter 1 MB/insertText", "type_1MB/KeyHandlers", "type_1MB/insertText", 0, 2, "2");
    // The text engine's own insertion grows with the page; the frame's
    // handlers must not add to that growth.
    v.Scaling(*reporter, "typed letter 1 MB/100 KB", "type_1MB/KeyHandlers", "type_100KB/KeyHandlers",
              "type_1MB/insertText", "type_100KB/insertText");
    v.Ratio(*reporter, "copy 1 MB/RTF and HTML save", "copy_1MB/CopyNoteSelection", "copy_1MB/RTF_and_HTML_save", 0,
            1.5, "1.5");
    vexabench::Leave(v.AllOk ? 0 : 1);
}
