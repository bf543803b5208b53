// The composer's format toolbar and contact groups: laying the toolbar out
// at a width that needs every overflow step against laying it out at a
// width that needs none; a 2,000-member contact group expanded into a
// recipient field of 500 chips against setting the same entries at once.
#include "bench/message_windows_view.h"

#include "bench/BenchDatabase.h"
#include "bench/BenchProgramDatabase.h"
#include "bench/BenchSupport.h"

#include "core/db/schema/Database.h"
#include "core/items/Contact.h"
#include "core/items/ContactGroup.h"
#include "mail/messages/MsgEditFrm.h"
#include "mail/window/TagsFr.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/PickMenus.h"

#include <QApplication>
#include <QLayout>
#include <QMenu>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolBar>

#include <memory>

namespace {

// Fixture that all four benchmarks share. File and DB stay null when a main database was already
// set, so code that needs the database goes through MainDatabase(), not through DB.
struct TComposerViewBench {
    std::unique_ptr<vexabench::TBenchDatabase> File;
    std::unique_ptr<TDatabase> DB;
    TMessageEditForm* Form = nullptr;
    // Identifies the group and one of its fields in a single number, the argument
    // ExpandContactGroup takes.
    qint64 GroupObject = 0;
    QString Field500;
    QString FieldAll;
};

// Builds the fixture on the first call and returns the same object afterwards. It is held by a
// plain pointer and never deleted, so the form and the database stay valid for every benchmark,
// whichever runs first.
TComposerViewBench& ViewBench() {
    static TComposerViewBench* B = [] {
        auto* V = new TComposerViewBench;
        if (!MainDatabase()) {
            V->File = std::make_unique<vexabench::TBenchDatabase>(64 * 1024 * 1024);
            V->DB = std::make_unique<TDatabase>();
            vexabench::CreateProgramDatabase(*V->DB, V->File->Path());
            SetMainDatabase(V->DB.get());
        }
        TDB& DB = *MainDatabase();
        // 2,000 members, of whom the first 500 are in the field already.
        QStringList Ids, Entries;
        {
            TContactList List(DB);
            for (int i = 0; i < 2000; ++i) {
                TContact* C = List.AddNew();
                C->SetFieldByID(1, QStringLiteral("Member%1").arg(i, 4, 10, QLatin1Char('0')));
                C->SetFieldByID(61, QStringLiteral("m%1@group.example").arg(i));
            }
            List.Store(false);
            for (qsizetype i = 0; i < List.Count(); ++i) Ids << QString::number(List.Get(i)->idItem());
        }
        {
            TContactList Groups(DB, true);
            auto* G = static_cast<TContactGroup*>(Groups.AddNew());
            G->SetFieldByID(80, QStringLiteral("Everyone"));
            for (const QString& Id : Ids) G->AddContact(Id);
            G->Store(false);
        }
        V->Form = new TMessageEditForm();
        V->Form->resize(900, 600);
        // Laid out without being shown: showing sets up a message to write.
        QCoreApplication::processEvents();
        // Has to come after the group is stored, because the search below looks for it by name
        // among the loaded groups.
        V->Form->LoadRecipientLists();
        const qsizetype Field = 0; // the first address field of the members
        int Group = 0;
        for (int g = 0; g < V->Form->FRecipientGroups.size(); ++g)
            if (V->Form->FRecipientGroups[g].Name == QLatin1String("Everyone")) Group = g;
        qsizetype MailField = -1;
        // Keeps the last field of the group; -1 remains if it has none, and Field is used instead.
        for (const auto& F : V->Form->FRecipientGroups.value(Group).Fields) MailField = F.second;
        // Bit 28 is set, the field starts at bit 16 and the group's index sits in the low bits.
        // Field 3 of group 2 gives 0x10030002.
        V->GroupObject = (qint64(1) << 28) | (qint64(MailField < 0 ? Field : MailField) << 16) | Group;
        QStringList Some;
        for (int i = 0; i < 500; ++i) Some << QStringLiteral("Member%1 <m%2@group.example>").arg(i, 4, 10, QLatin1Char('0')).arg(i);
        // Joined before the remaining 1,500 are appended, so FieldAll begins with exactly these
        // 500 entries.
        V->Field500 = Some.join(u',');
        for (int i = 500; i < 2000; ++i)
            Some << QStringLiteral("Member%1 <m%2@group.example>").arg(i, 4, 10, QLatin1Char('0')).arg(i);
        V->FieldAll = Some.join(u',');
        return V;
    }();
    return *B;
}

// Activates the layout and runs pending events here, so that work caused by the width change isn't
// left for the timed loop.
void BarAt(TMessageEditForm* F, int Width) {
    F->FormatTB->setFixedWidth(Width);
    F->layout()->activate();
    QCoreApplication::processEvents();
}

// Takes a hidden toolbar action as one moved to the menu. Actions that carry a submenu are passed
// over, and a tag that isn't found gives false.
bool InMenu(TMessageEditForm* F, int Tag) {
    for (QAction* A : F->FormatTB->actions())
        if (MenuItemData(A).Tag == Tag && !A->menu()) return !A->isVisible();
    return false;
}

void LayoutOverflowing(benchmark::State& State) {
    TMessageEditForm* F = ViewBench().Form;
    BarAt(F, 40);
    // One untimed layout at the new width, which the check below reads; the timed calls then
    // repeat it at an unchanged width.
    F->LayoutFormatToolbar();
    // Bold moves last: with it in the menu every step ran.
    if (!InMenu(F, -450)) State.SkipWithError("not every overflow step ran");
    for (auto _ : State)
        for (int i = 0; i < 20; ++i) F->LayoutFormatToolbar();
}

void LayoutFitting(benchmark::State& State) {
    TMessageEditForm* F = ViewBench().Form;
    BarAt(F, 4000);
    F->LayoutFormatToolbar();
    if (InMenu(F, -463)) State.SkipWithError("the wide bar overflowed");
    for (auto _ : State)
        for (int i = 0; i < 20; ++i) F->LayoutFormatToolbar();
}

void ExpandGroup(benchmark::State& State) {
    TComposerViewBench& B = ViewBench();
    TTagsFrame* To = B.Form->ToTF;
    // Each pass has to start from 500 chips again, since the previous one left all 2,000 in the
    // field. The reset is kept out of the measured time.
    for (auto _ : State) {
        State.PauseTiming();
        To->SetTags(B.Field500);
        To->TagEd()->moveCursor(QTextCursor::End);
        State.ResumeTiming();
        B.Form->ExpandContactGroup(To, B.GroupObject);
    }
    // Also shows that members already present aren't added twice: 500 chips plus 2,000 members
    // would otherwise make 2,500.
    if (To->TagsList().size() != 2000) State.SkipWithError("the group did not expand to its 2,000 members");
}

// The baseline for ExpandGroup: it starts from the same 500 chips and ends with the same number of
// entries, but replaces the whole field in one call.
void SetAllTags(benchmark::State& State) {
    TComposerViewBench& B = ViewBench();
    TTagsFrame* To = B.Form->ToTF;
    for (auto _ : State) {
        State.PauseTiming();
        To->SetTags(B.Field500);
        State.ResumeTiming();
        To->SetTags(B.FieldAll);
    }
    if (To->TagsList().size() != 2000) State.SkipWithError("wrong entries");
}

} // namespace

void RegisterComposerViewBench() {
    // The pair name and a side name joined by a slash are what ComposerViewVerdicts looks up, as
    // in format_toolbar_20_layouts/fitting, so a rename has to be made in both functions.
    vexabench::RegisterFunctionPair("format_toolbar_20_layouts", "seven_overflow_steps", "fitting", LayoutOverflowing,
                                    LayoutFitting, 9);
    vexabench::RegisterFunctionPair("group_2000_into_500", "ExpandContactGroup", "Tags", ExpandGroup, SetAllTags, 9, 5);
}

void ComposerViewVerdicts(const vexabench::TRecordingReporter& Reporter, vexabench::TVerdict& V) {
    V.Ratio(Reporter, "Format toolbar laid out through all seven overflow steps/laid out once at a fitting width",
            "format_toolbar_20_layouts/seven_overflow_steps", "format_toolbar_20_layouts/fitting", 0, 3, "3");
    V.Ratio(Reporter, "2,000-member group expanded into 500 chips/the same entries set through Tags",
            "group_2000_into_500/ExpandContactGroup", "group_2000_into_500/Tags", 0, 1.5, "1.5");
}
