// The column filters of the tasks window on the embedded database and
// offscreen widgets: the mode switch and its saved filters (read back by
// SQL), the values the pop-up offers, the lines its choice leaves, the
// header's glyph and column moves, and the reopen guard of the glyph.
#include "modules/todo/tests/ToDosWindowFixture.h"

#include "core/items/Template.h"
#include "core/settings/SettingsCalendar.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "ui/foundation/widgets/FilterForm.h"

#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QListWidget>
#include <QTreeWidget>

namespace vexatest {
namespace {

class ToDosColumnFiltersTest : public ToDosWindowTest {
protected:
    void SetUp() override {
        ToDosWindowTest::SetUp();
        Ticks = 100000;
        SetShellTickSource([this] { return Ticks; });
    }
    void TearDown() override {
        if (Form && Form->FFilterForm) Form->FFilterForm->CancelBtnClick();
        SetShellTickSource(nullptr);
        Settings::ToDos::ViewOptionsList.Reset();
        ToDosWindowTest::TearDown();
    }
    void SaveFilter(const QString& Name, const QStringList& Lines) {
        TTemplateList list(*DB);
        TTemplate* t = list.FindTemplate(Name, true);
        t->SetTemplateType(ttToDosFilter);
        t->SetText(Lines);
        t->Store(false);
    }
    qint64 SavedFilterCount() {
        return DB->ReadFieldAsInt64(QStringLiteral("select count(*) from TemplateView where TemplateType=:P0"),
                                    qint64(ttToDosFilter));
    }
    // The lines of the saved filter of that name, read back from the database.
    QStringList SavedFilterText(const QString& Name) {
        TTemplateList list(*DB);
        list.Load(ttToDosFilter);
        TTemplate* t = list.FindTemplate(Name, false);
        return t ? t->Text() : QStringList{QStringLiteral("<none>")};
    }
    TFilterForm* OpenFilter(qint32 Field) {
        Form->ShowColumnFilter(Field);
        return Form->FFilterForm.data();
    }
    static QStringList Values(const TFilterForm* F) {
        QStringList out;
        for (qsizetype i = 0; i < F->FVariants.Count(); ++i) out << F->FVariants[i].Text;
        out.sort();
        return out;
    }
    // Ticks the listed values of a (non-date) pop-up and clears the others, then OK.
    static void KeepOnly(TFilterForm* F, const QStringList& Kept) {
        for (int r = 1; r < F->VariantsLB->count(); ++r) {
            QListWidgetItem* item = F->VariantsLB->item(r);
            item->setCheckState(Kept.contains(item->text()) ? Qt::Checked : Qt::Unchecked);
            F->VariantsLBClickCheck(item);
        }
        F->OKBtnClick();
    }
    QStringList SortedTitles() {
        QStringList t = Titles();
        t.sort();
        return t;
    }
    quint64 Ticks = 0;
};

TEST_F(ToDosColumnFiltersTest, switchingTheModeOffAndOnDeletesEverySavedFilterAndStartsEmptyForEveryList) {
    Settings::ToDos::ViewOptionsList = 1;
    const qint32 other = InsertList(QStringLiteral("Work"));
    InsertToDo(QStringLiteral("Alpha"));
    InsertToDo(QStringLiteral("Beta"));
    SaveFilter(QString::number(ListID), {QStringLiteral("306=Alpha")});
    SaveFilter(QString::number(other), {QStringLiteral("306=Beta")});
    Open();
    // A saved filter turns the mode on at creation; the list's own one applies.
    ASSERT_TRUE(Form->FFilters);
    EXPECT_TRUE(Form->FilterAction->isChecked());
    EXPECT_FALSE(Form->ToDosVT->header()->sectionsMovable());
    EXPECT_EQ(SortedTitles(), QStringList{QStringLiteral("Beta")});
    Form->FilterSBClick();
    EXPECT_FALSE(Form->FFilters);
    EXPECT_EQ(SavedFilterCount(), 0);
    EXPECT_TRUE(Form->ToDosVT->header()->sectionsMovable());
    EXPECT_EQ(SortedTitles(), (QStringList{QStringLiteral("Alpha"), QStringLiteral("Beta")}));
    Form->FilterSBClick();
    ASSERT_TRUE(Form->FFilters);
    EXPECT_TRUE(Form->FFilters->isEmpty());
    EXPECT_EQ(Form->FView->TemplateID(), 0);
    EXPECT_EQ(SavedFilterCount(), 1);
    EXPECT_EQ(SavedFilterText(QString::number(ListID)), QStringList());
    // Another list finds nothing saved either.
    Form->FSavedFilters->Clear();
    Form->FSavedFilters->Load(ttToDosFilter);
    EXPECT_FALSE(Form->FSavedFilters->FindTemplate(QString::number(other), false));
    EXPECT_EQ(SortedTitles(), (QStringList{QStringLiteral("Alpha"), QStringLiteral("Beta")}));
}

TEST_F(ToDosColumnFiltersTest, theDueFilterOffersOneDayPerDateAndTheEmptyEntryForTasksWithoutDue) {
    const qint64 bare = InsertToDo(QStringLiteral("Bare day"));
    const qint64 timed = InsertToDo(QStringLiteral("Timed"));
    InsertToDo(QStringLiteral("No due"));
    // A due day without time is stored as the next midnight.
    SetTime(bare, Day(5, 13));
    SetTime(timed, Day(5, 12, 14, 0));
    Open();
    Form->FilterSBClick();
    TFilterForm* f = OpenFilter(305);
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->Dates);
    EXPECT_TRUE(f->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(Values(f), (QStringList{GetLangStr(1981), QStringLiteral("12.05.2024")}));
    // Only one pop-up at a time.
    Form->ShowColumnFilter(306);
    EXPECT_EQ(Form->FFilterForm.data(), f);
    // Unticking the empty entry keeps only the tasks with a due date.
    QTreeWidgetItem* top = f->VariantsVT->topLevelItem(0);
    // The empty entry is the one leaf under the top node; the dates lie under a year and a month.
    QTreeWidgetItem* empty = nullptr;
    for (int k = 0; k < top->childCount(); ++k)
        if (top->child(k)->childCount() == 0) empty = top->child(k);
    ASSERT_TRUE(empty);
    empty->setCheckState(0, Qt::Unchecked);
    f->OKBtnClick();
    EXPECT_FALSE(Form->FFilterForm);
    EXPECT_EQ(Form->FFilterClosedField, 305);
    EXPECT_EQ(Form->FFilterClosedTick, Ticks);
    EXPECT_EQ(SortedTitles(), (QStringList{QStringLiteral("Bare day"), QStringLiteral("Timed")}));
    EXPECT_EQ(*Form->FFilters, (QStringList{QStringLiteral("305=12.05.2024"), QStringLiteral("305=~INCLUDE~")}));
    EXPECT_EQ(SavedFilterText(QStringLiteral("0")), *Form->FFilters);
}

TEST_F(ToDosColumnFiltersTest, keepingEveryValueRemovesTheColumnsFilterAndCancelChangesNothing) {
    InsertToDo(QStringLiteral("Alpha"));
    InsertToDo(QStringLiteral("Beta"));
    Open();
    Form->FilterSBClick();
    KeepOnly(OpenFilter(306), {QStringLiteral("Beta")});
    EXPECT_EQ(SortedTitles(), QStringList{QStringLiteral("Beta")});
    // The pop-up of the filtered column still offers every value.
    TFilterForm* f = OpenFilter(306);
    ASSERT_TRUE(f);
    EXPECT_EQ(Values(f), (QStringList{QStringLiteral("Alpha"), QStringLiteral("Beta")}));
    f->CancelBtnClick();
    EXPECT_EQ(SortedTitles(), QStringList{QStringLiteral("Beta")});
    KeepOnly(OpenFilter(306), {QStringLiteral("Alpha"), QStringLiteral("Beta")});
    EXPECT_TRUE(Form->FFilters->isEmpty());
    EXPECT_EQ(SortedTitles(), (QStringList{QStringLiteral("Alpha"), QStringLiteral("Beta")}));
    EXPECT_EQ(SavedFilterText(QStringLiteral("0")), QStringList());
}

TEST_F(ToDosColumnFiltersTest, theSidePaneReloadsAfterTheModeSwitchAChosenFilterAndTheBarsClearButNotAfterCancel) {
    InsertToDo(QStringLiteral("Alpha"));
    InsertToDo(QStringLiteral("Beta"));
    Open();
    int reloads = 0;
    SetUpdateSideBarHook([&reloads] { ++reloads; });
    Form->FilterSBClick();
    EXPECT_EQ(reloads, 1);
    OpenFilter(306)->CancelBtnClick();
    EXPECT_EQ(reloads, 1);
    KeepOnly(OpenFilter(306), {QStringLiteral("Beta")});
    EXPECT_EQ(reloads, 2);
    // Clearing the filters from the saved-view bar reloads it too.
    Form->CustomizedClearFilterMI->trigger();
    EXPECT_EQ(reloads, 3);
    EXPECT_EQ(SortedTitles(), (QStringList{QStringLiteral("Alpha"), QStringLiteral("Beta")}));
    EXPECT_EQ(SavedFilterText(QStringLiteral("0")), QStringList{QStringLiteral("<none>")});
    Form->FilterSBClick();
    EXPECT_EQ(reloads, 4);
    SetUpdateSideBarHook(nullptr);
}

TEST_F(ToDosColumnFiltersTest, theTagsFilterWithAndKeepsOnlyTasksCarryingEveryKeptTag) {
    const qint64 both = InsertToDo(QStringLiteral("Both"));
    const qint64 one = InsertToDo(QStringLiteral("One"));
    InsertToDo(QStringLiteral("None"));
    Open();
    Task(both)->SetTags(QStringLiteral("home, urgent"));
    Task(one)->SetTags(QStringLiteral("home"));
    Form->FilterSBClick();
    TFilterForm* f = OpenFilter(320);
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->AndVisible);
    EXPECT_EQ(Values(f), (QStringList{GetLangStr(1981), QStringLiteral("home"), QStringLiteral("urgent")}));
    f->LogicCB->setCurrentIndex(1);
    KeepOnly(f, {QStringLiteral("home"), QStringLiteral("urgent")});
    EXPECT_TRUE(Form->FFilters->contains(QStringLiteral("320=~AND~")));
    EXPECT_EQ(SortedTitles(), QStringList{QStringLiteral("Both")});
}

TEST_F(ToDosColumnFiltersTest, theFilterFieldTextsFollowTheirTable) {
    const qint64 id = InsertToDo(QStringLiteral("Line one\r\nline two"));
    Open();
    TToDo& t = *Task(id);
    EXPECT_EQ(Form->GetFilterFieldText(t, 304), QString());
    EXPECT_EQ(Form->GetFilterFieldText(t, 305), QString());
    EXPECT_EQ(Form->GetFilterFieldText(t, 397), QString());
    EXPECT_EQ(Form->GetFilterFieldText(t, 302), GetLangStrItem(865, 3 - t.Priority()));
    t.SetStartTime(Day(5, 11, 8, 0));
    t.SetEndTime(Day(6, 1));
    EXPECT_EQ(Form->GetFilterFieldText(t, 304), QStringLiteral("11.05.2024"));
    EXPECT_EQ(Form->GetFilterFieldText(t, 305), QStringLiteral("31.05.2024"));
    t.SetFollowUpID(77);
    EXPECT_EQ(Form->GetFilterFieldText(t, 397), GetLangStr(4700));
    t.SetCompleted(Day(5, 10, 9, 0));
    EXPECT_EQ(Form->GetFilterFieldText(t, 397), GetLangStr(1914));
    for (qint32 date : {304, 305, 313, 314, 315}) EXPECT_TRUE(Form->IsDateFilterField(date)) << date;
    for (qint32 other : {302, 306, 312, 320}) EXPECT_FALSE(Form->IsDateFilterField(other)) << other;
}

TEST_F(ToDosColumnFiltersTest, theGlyphClickThatClosedThePopUpDoesNotReopenItWithinHalfASecond) {
    InsertToDo(QStringLiteral("Any"));
    Open();
    Form->FilterSBClick();
    QHeaderView* header = Form->ToDosVT->header();
    const int column = ColumnOf(306);
    const int right = header->sectionViewportPosition(column) + header->sectionSize(column);
    const QPoint glyph(right - 5, 5);
    // An empty filter list still shows the glyphs in filter mode.
    Form->ToDosVTHeaderClick(column, glyph, Qt::LeftButton, Qt::NoModifier);
    ASSERT_TRUE(Form->FFilterForm);
    EXPECT_EQ(Form->FFilterForm->FFieldID, 306);
    Form->FFilterForm->CancelBtnClick();
    ASSERT_FALSE(Form->FFilterForm);
    Ticks += 499;
    Form->ToDosVTHeaderClick(column, glyph, Qt::LeftButton, Qt::NoModifier);
    EXPECT_FALSE(Form->FFilterForm);
    Ticks += 2;
    Form->ToDosVTHeaderClick(column, glyph, Qt::LeftButton, Qt::NoModifier);
    EXPECT_TRUE(Form->FFilterForm);
}

TEST_F(ToDosColumnFiltersTest, theHeaderShowsTheFilteredGlyphAndKeepsItsCaptionClear) {
    InsertToDo(QStringLiteral("Alpha"));
    InsertToDo(QStringLiteral("Beta"));
    Open();
    const int column = ColumnOf(306);
    EXPECT_FALSE(Form->ToDosVTHeaderDrawQueryElements(column));
    Form->FilterSBClick();
    EXPECT_TRUE(Form->ToDosVTHeaderDrawQueryElements(column));
    EXPECT_FALSE(Form->ToDosVTHeaderDragging());
    const auto glyphAt = [&](int Column) {
        QImage canvas(400, 40, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::white);
        QPainter p(&canvas);
        QRect rect(0, 0, 200, 24);
        Form->ToDosVTAdvancedHeaderDraw(Form->ToDosVT->header(), p, rect, Column);
        p.end();
        EXPECT_EQ(rect.right(), 199 - ScaleByDPI(20));
        const QImage g = TToDosForm::ColumnFilterGlyph(0);
        return canvas.copy(200 - ScaleByDPI(17), 3, g.width(), g.height());
    };
    const QImage plain = glyphAt(column);
    KeepOnly(OpenFilter(306), {QStringLiteral("Beta")});
    const QImage filtered = glyphAt(column);
    EXPECT_NE(plain, filtered);
    EXPECT_NE(TToDosForm::ColumnFilterGlyph(0), TToDosForm::ColumnFilterGlyph(1));
}

} // namespace
} // namespace vexatest
