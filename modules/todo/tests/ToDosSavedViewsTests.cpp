// The saved views of the tasks window on the embedded database and offscreen
// widgets: storing the arrangement under a name (and replacing one in a
// single transaction), applying a saved view, texts of older versions, the
// plain view, the filters panel's visibility, the toolbar's customisation
// and the category and tag filter dialogs.
#include "modules/todo/tests/ToDosWindowFixture.h"

#include "core/items/Template.h"
#include "core/settings/FileServices.h"
#include "core/settings/SettingsCalendar.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/LangText.h"
#include "ui/foundation/PickMenus.h"
#include "ui/foundation/SavedViews.h"
#include "ui/foundation/ToolbarLayout.h"
#include "ui/foundation/widgets/TagText.h"
#include "ui/foundation/forms/InputTextDlg.h"
#include "ui/foundation/forms/TemplatesDlg.h"
#include "ui/foundation/tests/ModalHelpers.h"
#include "modules/frames/CustomizeToolbarDlg.h"
#include "modules/frames/SelCatDlg.h"
#include "ui/foundation/pickers/SelectCategories.h"
#include "core/settings/Tags.h"
#include "ui/foundation/widgets/Edits.h"

#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QCheckBox>
#include <QTest>
#include <QTimer>
#include <memory>
#include <algorithm>
#include <QHeaderView>
#include <QMenu>
#include <QStandardItemModel>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

namespace vexatest {
namespace {

// Drives the tasks window through its own handlers and checks what reaches the database and what
// comes back from it. A test arranges Form, saves with CustomizedSaveMIClick or writes a view
// directly with AddView, and applies it with Choose, which goes through the combo box. The
// Stored... helpers read the tables, while ShownFields, RowIDs and BoxEntries read the widgets, so
// both sides can be compared. The name prompt blocks the save call that opens it, so a timer
// answers it from Names, which a test has to fill before saving.
class ToDosSavedViewsTest : public ToDosWindowTest {
protected:
    // The base fixture goes first, because the loop below copies the language texts that are
    // already loaded. The timer and the analytics sink capture this, and TearDown has to take both
    // away before the fixture goes.
    void SetUp() override {
        ToDosWindowTest::SetUp();
        // The fixture's texts and the ones the bar names.
        TLangTexts texts;
        // Carries over ids 1 to 19999, since the whole table is handed to SetLangTexts at the end.
        // An id with an empty text is left out, and a carriage return is written as '|'.
        for (int id = 1; id < 20000; ++id)
            if (QString text = GetLangStr(id); !text.isEmpty()) texts.insert(id, text.replace(u'\r', u'|'));
        // These come after the copy so that they win over a text already loaded under the same id.
        texts.insert(805, QStringLiteral("View"));
        texts.insert(1308, QStringLiteral("(Plain)"));
        texts.insert(1309, QStringLiteral("Manage..."));
        texts.insert(2004, QStringLiteral("Customized"));
        texts.insert(2019, QStringLiteral("Replace?"));
        texts.insert(12023, QStringLiteral("Pin"));
        texts.insert(12024, QStringLiteral("Unpin"));
        SetLangTexts(texts);
        // With both options at 0 the bar's visibility follows from the view alone: hidden for the
        // plain view, shown for a saved or customised one. Tests that want another state set it
        // themselves.
        Settings::Options::HideCustomViewBar = 0;
        Settings::Options::CustomViewBarForced = 0;
        // The name prompt is answered as the user would, from Names; with
        // none left it is cancelled.
        NameAnswers = std::make_unique<QTimer>();
        // Runs on ticks inside the prompt's own event loop. The Answered property marks the dialog
        // object, so a later tick does not answer the same prompt twice, while a newly opened
        // prompt is answered afresh. The proposed text is recorded before it is overwritten. With
        // Names = {"A"}, a first prompt gets "A" and OK, and a second one is cancelled.
        QObject::connect(NameAnswers.get(), &QTimer::timeout, [this] {
            TInputTextDialog* d = vexauitest::VisibleTopLevel<TInputTextDialog>();
            if (!d || d->property("Answered").toBool()) return;
            d->setProperty("Answered", true);
            Proposed << d->TextEd->text();
            if (Names.isEmpty()) {
                d->CancelBtn->click();
                return;
            }
            d->TextEd->setText(Names.takeFirst());
            d->OKBtn->click();
        });
        NameAnswers->start(10);
        ResetAnaliticsForTesting();
        // Keeps events as "Name/Value" and drops the third argument, so tests can compare them as
        // plain strings.
        SetAnaliticsSink([this](const QString& Name, const QString& Value, const QString&) {
            Events << Name + u'/' + Value;
        });
    }
    // The sink and the timer go first, as both call back into this object. The hook, the tag
    // names, the private flag and the settings are global and would otherwise carry over into the
    // next test. The base class is torn down last.
    void TearDown() override {
        SetAnaliticsSink(nullptr);
        NameAnswers.reset();
        SetSelectCategoriesHook({});
        TagNames.Clear();
        HidePrivateInModule[miToDo] = false;
        Settings::Options::HideCustomViewBar.Reset();
        Settings::Options::CustomViewBarForced.Reset();
        Settings::ToDos::MainToolbarOrder.Reset();
        Settings::ToDos::MainToolbarHideText.Reset();
        Settings::ToDos::FiltersHidden.Reset();
        Settings::ToDos::Filter.Reset();
        ToDosWindowTest::TearDown();
    }
    // A saved view of this text, stored through the program's connection.
    qint64 AddView(const QString& Name, const QStringList& Text) {
        TTemplateList list(*Program);
        list.Load(ttToDosView);
        TTemplate* t = list.AddNew();
        t->SetTemplateType(ttToDosView);
        t->SetName(Name);
        t->SetText(Text);
        t->Store(false);
        return t->idTemplate();
    }
    // Chooses the box's entry of that text.
    void Choose(const QString& Entry) {
        Form->UpdateCustomizedPnl();
        const int index = Form->ViewTemplatesCB->findText(Entry);
        ASSERT_GE(index, 0) << Entry.toStdString();
        Form->ViewTemplatesCB->setCurrentIndex(index);
        Form->ViewTemplatesCBChange(index);
    }
    QStringList BoxEntries() const {
        QStringList out;
        for (int i = 0; i < Form->ViewTemplatesCB->count(); ++i) out << Form->ViewTemplatesCB->itemText(i);
        return out;
    }
    // Asks the database instead of the window, in the order of TemplateIndex and then Name. A name
    // stored twice appears twice, which is how the replacement test can tell that the old view is
    // gone.
    QStringList StoredNames() {
        QStringList out;
        TSQL& q = *DB->PrepareReadSQL(
            QStringLiteral("select Name from TemplateView where TemplateType=:P0 order by TemplateIndex, Name"));
        q.Params()[0].SetAsInteger(ttToDosView);
        q.ExecQuery();
        for (; !q.Eof(); q.Next()) out << q.Fields(0).AsString();
        q.Close();
        return out;
    }
    QStringList StoredText(TTemplateType Kind, const QString& Name) {
        TTemplateList list(*DB);
        list.Load(Kind);
        TTemplate* t = list.FindTemplate(Name, false);
        return t ? t->Text() : QStringList{QStringLiteral("<none>")};
    }
    // The shown columns' fields in screen order.
    QList<qint32> ShownFields() const {
        // Goes through visual positions and maps them to logical columns, so columns the user or a
        // view has moved come out as they stand on screen. The logical index is also the index
        // into Fields(), and a section beyond the last field has no id and is skipped.
        QHeaderView* h = Form->ToDosVT->header();
        QList<qint32> out;
        for (int v = 0; v < h->count(); ++v) {
            const int c = h->logicalIndex(v);
            if (!h->isSectionHidden(c) && c < Form->FView->Fields().Count())
                out << Form->FView->Fields().Get(c)->idField();
        }
        return out;
    }
    // Task ids of the tree's top rows, in screen order.
    QList<qint64> RowIDs() const {
        // Child rows are not visited, and a row without a task is left out, so the result can be
        // shorter than the row count.
        QList<qint64> out;
        for (int r = 0; r < Form->FToDosModel->rowCount(); ++r)
            if (TToDo* task = Form->ToDoOfNode(Form->FToDosModel->index(r, 0))) out << task->idItem();
        return out;
    }
    // CompletedTBMIClick toggles, so it is clicked just when completed tasks are hidden; an
    // unconditional click could switch the filter on. The check then makes sure that a test starts
    // from an uncustomised view.
    void ClearStart() {
        if (Form->FView->HideCompleted()) Form->CompletedTBMIClick();
        ASSERT_FALSE(Form->ViewIsCustomized());
    }

    // Held by pointer so that TearDown can destroy it, and with it the connection, while the
    // members it uses still exist.
    std::unique_ptr<QTimer> NameAnswers;
    // The answers still to be typed, taken from the front. An empty list means that the next
    // prompt is cancelled.
    QStringList Names;
    // What the prompts contained when they appeared, one entry for each prompt, including a
    // cancelled one. Its size therefore also tells how often the user was asked.
    QStringList Proposed;
    // Collected from SetUp on, so a test that compares the whole list clears it just before the
    // step it examines.
    QStringList Events;
};

// The typed names equal the expected proposals, so the second save finds "View 1" taken and has to
// propose "View 2". Proposed shows what the prompt offered, and StoredNames what was written.
TEST_F(ToDosSavedViewsTest, savingTwiceUnderTheProposedNamesNumbersTheSecondTwoAndListsBothInTheBox) {
    InsertToDo(QStringLiteral("Open"));
    Open();
    ClearStart();
    const QString first = GetLangStr(805) + QStringLiteral(" 1");
    const QString second = GetLangStr(805) + QStringLiteral(" 2");
    Names = {first};
    Form->CustomizedSaveMIClick();
    Names = {second};
    Form->CustomizedSaveMIClick();
    EXPECT_EQ(Proposed, (QStringList{first, second}));
    EXPECT_EQ(StoredNames(), (QStringList{first, second}));
    // The second is the applied view: the bar shows it with the management entry last.
    EXPECT_GT(Form->FView->TemplateID(), 0);
    EXPECT_TRUE(Form->CustomizedPnl->isVisible());
    EXPECT_EQ(BoxEntries(), (QStringList{GetLangStr(1308), first, second, GetLangStr(1309)}));
    EXPECT_EQ(Form->ViewTemplatesCB->currentText(), second);
    // Cancelling saves nothing; an empty name asks again.
    Proposed.clear();
    // The blank name is submitted with OK and refused, and a second prompt opens. Names is empty
    // by then, so that one is cancelled: two proposals, and still two stored views.
    Names = {QStringLiteral("  ")};
    Form->CustomizedSaveMIClick();
    EXPECT_EQ(Proposed.size(), 2);
    EXPECT_EQ(StoredNames().size(), 2);
}

// A round trip: set filters and sorting, save, check the stored lines, undo everything, then apply
// the view and compare. The category is given to the task by SQL before Open, so the window loads
// it with the task.
TEST_F(ToDosSavedViewsTest, aSavedViewKeepsTheArrangementAndApplyingItBringsItBack) {
    Exec(QStringLiteral("insert into Categories (idCategory,LastChanged,Name,Color,CategoryIndex) values "
                        "(150,'1.1.2020','Work',255,0)"));
    const qint64 work = InsertToDo(QStringLiteral("Work task"));
    InsertToDo(QStringLiteral("Other"));
    InsertToDo(QStringLiteral("Done"), 0, 100, Day(5, 9));
    Exec(QStringLiteral("update TODOS set Category=150 where IDTODO=%1").arg(work));
    Open();
    ClearStart();
    Form->CompletedTBMIClick();
    Form->FView->SetShowCategories({QStringLiteral("150")});
    Form->FTagsFiltered = {QStringLiteral("home"), QStringLiteral("a b")};
    Form->FView->SetSortFields({QStringLiteral("306"), QStringLiteral("-305")});
    Names = {QStringLiteral("Mine")};
    Form->CustomizedSaveMIClick();
    const qint64 saved = Form->FView->TemplateID();
    ASSERT_GT(saved, 0);
    const QStringList text = StoredText(ttToDosView, QStringLiteral("Mine"));
    for (const char* line : {"HideCompleted=1", "HidePrivate=0", "ShowCategories=150", "Tags=home,a b",
                             "SortFields=306,-305"})
        EXPECT_TRUE(text.contains(QLatin1String(line))) << line;
    // For these two just the key is checked, as their values depend on the columns and the date
    // mode the window happens to have.
    for (const char* key : {"Fields=", "DateMode="})
        EXPECT_TRUE(std::any_of(text.begin(), text.end(), [&](const QString& l) { return l.startsWith(QLatin1String(key)); }))
            << key;
    // Everything off, then the saved view again.
    Form->ClearFilterTBMIClick();
    Form->FView->SetSortFields({});
    // A TemplateID of 0 means that no saved view is applied. From here the old arrangement can
    // come back just from the stored text.
    EXPECT_EQ(Form->FView->TemplateID(), 0);
    Events.clear();
    Choose(QStringLiteral("Mine"));
    EXPECT_TRUE(Form->FView->HideCompleted());
    EXPECT_EQ(Form->FView->ShowCategories(), QStringList{QStringLiteral("150")});
    // The stored line keeps the order in which the tags were set, "home,a b", but after loading
    // they read back as "a b", "home".
    EXPECT_EQ(Form->FTagsFiltered, (QStringList{QStringLiteral("a b"), QStringLiteral("home")}));
    EXPECT_EQ(Form->FView->SortFields(), (QStringList{QStringLiteral("306"), QStringLiteral("-305")}));
    // A missing filter list and an empty one both count as no column filter.
    EXPECT_FALSE(Form->FFilters && !Form->FFilters->isEmpty());
    EXPECT_EQ(Form->FView->TemplateID(), saved);
    EXPECT_EQ(Events, QStringList{ModuleName(miToDo) + QStringLiteral("/CustomizedViewLoad")});
    EXPECT_TRUE(Form->CustomizedPnl->isVisible());
    EXPECT_EQ(Form->ViewTemplatesCB->currentText(), QStringLiteral("Mine"));
}

// A minus before a field id reverses its order. With 306,-305 the titles put "Alpha" first; the
// two "Same" tasks tie on 306, and -305 puts the one of Day(5, 20) before the one of Day(5, 1).
// Alpha's own date lies between the two, so sorting by date alone would give another result.
TEST_F(ToDosSavedViewsTest, aViewWithTwoSortFieldsOrdersByBoth) {
    const qint64 older = InsertToDo(QStringLiteral("Same"));
    const qint64 newer = InsertToDo(QStringLiteral("Same"));
    const qint64 alpha = InsertToDo(QStringLiteral("Alpha"));
    SetTime(older, Day(5, 1));
    SetTime(newer, Day(5, 20));
    SetTime(alpha, Day(5, 10));
    Open(0);
    ClearStart();
    AddView(QStringLiteral("By title"), {QStringLiteral("SortFields=306,-305")});
    Choose(QStringLiteral("By title"));
    EXPECT_EQ(Form->FView->SortFields(), (QStringList{QStringLiteral("306"), QStringLiteral("-305")}));
    EXPECT_EQ(RowIDs(), (QList<qint64>{alpha, newer, older}));
    // The sort is stored with the view.
    Form->FView->Load(Form->FView->idParent());
    EXPECT_EQ(Form->FView->SortFields(), (QStringList{QStringLiteral("306"), QStringLiteral("-305")}));
}

// The settings made before the view is applied differ from the defaults, so a value the view
// merely left alone would show up. The date mode and the columns are the exception: they are
// remembered first and have to stay as they were.
TEST_F(ToDosSavedViewsTest, textsOfOlderVersionsTakeDefaultsSkipUnknownFieldsAndKeepTheRestAsColumnFilters) {
    InsertToDo(QStringLiteral("Alpha"));
    InsertToDo(QStringLiteral("Beta"));
    Open();
    ClearStart();
    HidePrivateInModule[miToDo] = true;
    Form->FView->SetShowCategories({QStringLiteral("0")});
    Form->FTagsFiltered = {QStringLiteral("home")};
    const int mode = Form->FView->DateMode();
    const QList<qint32> columns = ShownFields();
    // How the lines fare: "yes" is not a number, so HideCompleted becomes false; "abc" and 98765
    // drop out of SortFields, leaving 306,-305; DateMode=x keeps the current mode. HideCategories
    // is recognised as a key and does not end up among the filter lines, unlike "306=Alpha" and
    // "free words".
    AddView(QStringLiteral("Old"), {QStringLiteral("HideCompleted=yes"), QStringLiteral("HideCategories=5"),
                                    QStringLiteral("SortFields=306,abc,98765,-305"), QStringLiteral("Fields="),
                                    QStringLiteral("DateMode=x"), QStringLiteral("306=Alpha"),
                                    QStringLiteral("free words")});
    Choose(QStringLiteral("Old"));
    // Not numbers and missing keys: the defaults.
    EXPECT_FALSE(Form->FView->HideCompleted());
    EXPECT_FALSE(HidePrivateInModule[miToDo]);
    EXPECT_TRUE(Form->FView->ShowCategories().isEmpty());
    EXPECT_TRUE(Form->FTagsFiltered.isEmpty());
    EXPECT_EQ(Form->FView->DateMode(), mode);
    // Unknown fields skipped; an empty column list changes no column.
    EXPECT_EQ(Form->FView->SortFields(), (QStringList{QStringLiteral("306"), QStringLiteral("-305")}));
    EXPECT_EQ(ShownFields(), columns);
    // The other lines are the column filter, stored as the common one.
    const QStringList filter{QStringLiteral("306=Alpha"), QStringLiteral("free words")};
    // The leftover lines are stored as a template of another kind, ttToDosFilter, under the name
    // "0" and not under the view's name.
    EXPECT_EQ(StoredText(ttToDosFilter, QStringLiteral("0")), filter);
    ASSERT_TRUE(Form->FFilters);
    EXPECT_EQ(*Form->FFilters, filter);
    // A column filter line names a value to hide: "306=Alpha" takes away the task titled Alpha,
    // and Beta remains.
    EXPECT_EQ(Titles(), QStringList{QStringLiteral("Beta")});
    EXPECT_TRUE(Form->CustomizedLbl->Caption().contains(QStringLiteral("href=\"filtered\"")));
}

// Applying a saved view must not overwrite the columns of the plain view. They are noted before
// the view is applied and compared after the plain entry is chosen again.
TEST_F(ToDosSavedViewsTest, thePlainViewBringsBackTheColumnsInUseBeforeTheSavedView) {
    InsertToDo(QStringLiteral("Open"));
    Open();
    ClearStart();
    const QList<qint32> before = ShownFields();
    ASSERT_GE(before.size(), 2);
    const qint32 first = before.at(0);
    const qint32 second = before.at(1);
    // The first arg fills %1 with the second column and the next fills %2 with the first one. A
    // positive number shows a column and a negative one hides it, so the former first column
    // disappears and the second leads the row.
    AddView(QStringLiteral("Narrow"),
            {QStringLiteral("Fields=%1=120,%2=-80").arg(second).arg(first), QStringLiteral("HideCompleted=1")});
    Choose(QStringLiteral("Narrow"));
    // Guards the at(0) below, which must not be called on an empty list.
    ASSERT_FALSE(ShownFields().isEmpty());
    EXPECT_EQ(ShownFields().at(0), second);
    EXPECT_FALSE(ShownFields().contains(first));
    EXPECT_TRUE(Form->FView->HideCompleted());
    Choose(GetLangStr(1308));
    EXPECT_EQ(ShownFields(), before);
    EXPECT_FALSE(Form->FView->HideCompleted());
    EXPECT_EQ(Form->FView->TemplateID(), 0);
    EXPECT_FALSE(Form->CustomizedPnl->isVisible());
}

// Replacing deletes the old view and inserts the new one in one transaction. The test makes the
// insert fail after the delete and expects the old view to be back, then repeats the replacement
// without the failure, and last declines it.
TEST_F(ToDosSavedViewsTest, replacingAViewWhenTheStoreFailsKeepsTheOldOne) {
    InsertToDo(QStringLiteral("Open"));
    InsertToDo(QStringLiteral("Done"), 0, 100, Day(5, 9));
    // The database refuses a view that hides completed tasks.
    Exec(QStringLiteral("create exception TD_NO_VIEW 'no view'"));
    // Fires just for the name Keep together with HideCompleted=1. The first save carries
    // HideCompleted=0 and passes, the second is refused, and the third passes again because the
    // toggle has been switched back.
    Exec(QStringLiteral("create trigger TD_NO_VIEW_T for TEMPLATES before insert as begin "
                        "if (new.NAME = 'Keep' and new.TEXT containing 'HideCompleted=1') then exception TD_NO_VIEW; end"));
    Open();
    ClearStart();
    Names = {QStringLiteral("Keep")};
    Form->CustomizedSaveMIClick();
    const qint64 kept = Form->FView->TemplateID();
    ASSERT_GT(kept, 0);
    const QStringList old = StoredText(ttToDosView, QStringLiteral("Keep"));
    // Makes sure that the first text does not meet the trigger's condition and differs from the
    // one saved next; otherwise the comparison with old would prove nothing.
    ASSERT_TRUE(old.contains(QStringLiteral("HideCompleted=0")));
    // The same name again, replacing it: the insert fails after the delete.
    Form->CompletedTBMIClick();
    Names = {QStringLiteral("Keep")};
    // Set before the save, since the refused insert reports an error, which is counted below.
    ExpectedErrors = true;
    Answer({IDYES});
    Form->CustomizedSaveMIClick();
    EXPECT_EQ(Asked(), QStringList{GetLangStr(2019)});
    EXPECT_EQ(Errors.size(), 1);
    // The failed save must end its transaction. One left open would keep the delete pending and
    // get in the way of the next save.
    EXPECT_FALSE(Program->InTransaction(1));
    EXPECT_EQ(StoredNames(), QStringList{QStringLiteral("Keep")});
    EXPECT_EQ(StoredText(ttToDosView, QStringLiteral("Keep")), old);
    Form->UpdateCustomizedPnl();
    EXPECT_EQ(BoxEntries(), (QStringList{GetLangStr(1308), QStringLiteral("Keep"), GetLangStr(1309)}));
    // Without a failure the replacement happens: one view of the name, the new text.
    Form->CompletedTBMIClick();
    // Marks the new text, so the stored view can be told from the old one. The changed id further
    // down shows that a new row was inserted instead of the old one being updated.
    Form->FView->SetSortFields({QStringLiteral("306")});
    Names = {QStringLiteral("Keep")};
    Answer({IDYES});
    Form->CustomizedSaveMIClick();
    EXPECT_EQ(StoredNames(), QStringList{QStringLiteral("Keep")});
    EXPECT_TRUE(StoredText(ttToDosView, QStringLiteral("Keep")).contains(QStringLiteral("SortFields=306")));
    EXPECT_NE(Form->FView->TemplateID(), kept);
    // Declining to replace asks for another name.
    Names = {QStringLiteral("Keep"), QStringLiteral("Other")};
    Answer({IDNO});
    Form->CustomizedSaveMIClick();
    EXPECT_EQ(StoredNames(), (QStringList{QStringLiteral("Keep"), QStringLiteral("Other")}));
}

// Choosing the management entry opens a modal dialog in which the last view is deleted. The bar
// has to stay up through that one call, although nothing is customised any more, and goes at the
// next ordinary update.
TEST_F(ToDosSavedViewsTest, theManagementEntryOpensTheDialogAndKeepsTheBarShown) {
    InsertToDo(QStringLiteral("Open"));
    Open();
    ClearStart();
    // The option holds one bit for each module, here the bit of miToDo. It brings up the bar while
    // the plain view is in use, so the box is filled and can be used.
    Settings::Options::CustomViewBarForced = 1u << unsigned(miToDo);
    const qint64 id = AddView(QStringLiteral("Gone soon"), {QStringLiteral("HideCompleted=0")});
    // In the management dialog the user deletes the view and confirms.
    Q_UNUSED(id);
    // Registered before the dialog opens, because the call that opens it does not return until the
    // dialog is closed. The flag behind opened tells afterwards whether the handler ran.
    const auto opened = vexauitest::Once<TTemplatesDialog>([](TTemplatesDialog* d) {
        for (int r = 0; r < d->TemplatesSG->count(); ++r)
            if (d->TemplatesSG->item(r)->text() == u"Gone soon") d->TemplatesSG->setCurrentRow(r);
        d->DeleteBtnClick();
        d->OKBtn->click();
    });
    Form->UpdateCustomizedPnl();
    EXPECT_TRUE(Form->CustomizedPnl->isVisible());
    // Switched off before the entry is chosen, so the bar staying visible afterwards cannot be due
    // to this option.
    Settings::Options::CustomViewBarForced = 0;
    // The entry is found by its data and not by its text, which depends on the language.
    Form->ViewTemplatesCBChange(Form->ViewTemplatesCB->findData(SavedViewsManageEntry));
    EXPECT_TRUE(*opened);
    EXPECT_TRUE(Form->CustomizedPnl->isVisible());
    // With no view left to manage, the management entry goes too, and just the plain one remains.
    EXPECT_EQ(BoxEntries(), QStringList{GetLangStr(1308)});
    // The next update without the guard hides it again.
    Form->UpdateCustomizedPnl();
    EXPECT_FALSE(Form->CustomizedPnl->isVisible());
}

// The tooltip names what the next click will do: "Unpin" while the bar is pinned, "Pin" otherwise.
// Pinning applies no view, so TemplateID stays 0.
TEST_F(ToDosSavedViewsTest, thePinKeepsThePlainViewsBarShownAndTheBarTakesTheThemesColours) {
    InsertToDo(QStringLiteral("Open"));
    Open();
    ClearStart();
    EXPECT_FALSE(Form->CustomizedPnl->isVisible());
    Form->CustomizedPinBtn->click();
    EXPECT_TRUE(Form->CustomizedPnl->isVisible());
    EXPECT_TRUE(Form->CustomizedPinBtn->isChecked());
    EXPECT_EQ(Form->CustomizedPinBtn->toolTip(), GetLangStr(12024));
    EXPECT_EQ(Form->FView->TemplateID(), 0);
    Form->CustomizedPinBtn->click();
    EXPECT_FALSE(Form->CustomizedPnl->isVisible());
    EXPECT_EQ(Form->CustomizedPinBtn->toolTip(), GetLangStr(12023));
    // The light theme's colours.
    Form->UpdateColors();
    EXPECT_EQ(Form->CustomizedPnl->palette().color(QPalette::Window), QColor(0xFF, 0xFA, 0xD8));
    EXPECT_EQ(Form->CustomizedLbl->palette().color(QPalette::WindowText), QColor(0x81, 0x75, 0x15));
    EXPECT_EQ(Form->ListsVT->palette().color(QPalette::Base), QColor(0xF6, 0xF5, 0xF4));
    EXPECT_EQ(Form->FilterVT->palette().color(QPalette::Base), QColor(0xF6, 0xF5, 0xF4));
}

TEST_F(ToDosSavedViewsTest, theLayoutMenuShowsTheFiltersPanelAgainWithAllFourRows) {
    InsertToDo(QStringLiteral("Open"));
    Open();
    // Triggering a row's action toggles that row. Once all four are off the panel has nothing to
    // show, so the Filter setting and the panel go off with them.
    for (int k = 0; k < 4; ++k) Form->FiltersRowMI[k]->trigger();
    EXPECT_FALSE(Settings::ToDos::Filter);
    EXPECT_FALSE(Form->FilterPan->isVisible());
    // Brings the action's check mark in line with the setting; it is called by hand before
    // isChecked is read.
    Form->ViewToDosFilterUpdate();
    EXPECT_FALSE(Form->ViewToDosFilterAction->isChecked());
    ASSERT_TRUE(Form->LayoutTBPM->actions().contains(Form->ViewToDosFilterAction));
    Form->ViewToDosFilterAction->trigger();
    EXPECT_TRUE(Settings::ToDos::Filter);
    EXPECT_EQ(int(Settings::ToDos::FiltersHidden), 0);
    EXPECT_TRUE(Form->FilterPan->isVisible());
    EXPECT_EQ(Form->FFilterModel->rowCount(Form->FFilterModel->index(0, 0)), 4);
    Form->ViewToDosFilterUpdate();
    EXPECT_TRUE(Form->ViewToDosFilterAction->isChecked());
    // Off again: hidden, the rows' choice kept.
    Settings::ToDos::FiltersHidden = 2;
    Form->ViewToDosFilterAction->trigger();
    EXPECT_FALSE(Form->FilterPan->isVisible());
    EXPECT_EQ(int(Settings::ToDos::FiltersHidden), 2);
}

// Three passes through the dialog: a changed order confirmed, a reset that is cancelled, and a
// reset that is confirmed. Each handler is registered before the call that opens the dialog, as
// that call blocks until it is closed.
TEST_F(ToDosSavedViewsTest, theDefaultToolbarIsStoredAsAnEmptyOrder) {
    InsertToDo(QStringLiteral("Open"));
    Open();
    QString offered;
    // Another order is kept: the last button taken off the toolbar, the texts hidden.
    auto handled = vexauitest::Once<TCustomizeToolbarDialog>([&](TCustomizeToolbarDialog* d) {
        offered = d->FDefOrder;
        // The exclude button works on the selection, so the selection is cleared first and just
        // the last button leaves the toolbar.
        d->EnabledItemsLB->clearSelection();
        d->EnabledItemsLB->item(d->EnabledItemsLB->count() - 1)->setSelected(true);
        d->ExcludeBtn->click();
        d->HideTextCB->setChecked(true);
        d->OKBtn->click();
    });
    Form->CustToolbarMIClick();
    ASSERT_TRUE(*handled);
    // Pins the default order as the dialog receives it. A change to the default toolbar has to be
    // made in this string too.
    EXPECT_EQ(offered, QStringLiteral("-1907,-1908,-1922,-1923,-1936,-1937,0,-2312,2,-527,-1924,-6042"));
    EXPECT_FALSE(QString(Settings::ToDos::MainToolbarOrder).isEmpty());
    // The stored order is also the one the toolbar now has, so the choice takes effect without
    // reopening the window.
    EXPECT_EQ(QString(Settings::ToDos::MainToolbarOrder), GetToolbarLayout(Form->TopTB, false));
    EXPECT_TRUE(Settings::ToDos::MainToolbarHideText);
    // Cancel changes nothing.
    const QString kept = Settings::ToDos::MainToolbarOrder;
    handled = vexauitest::Once<TCustomizeToolbarDialog>([](TCustomizeToolbarDialog* d) {
        // The reset acts inside the dialog; cancelling afterwards must leave the stored order
        // untouched.
        d->ResetBtn->click();
        d->CancelBtn->click();
    });
    Form->CustomzToolbar();
    ASSERT_TRUE(*handled);
    EXPECT_EQ(QString(Settings::ToDos::MainToolbarOrder), kept);
    // Back to the default: no setting at all.
    handled = vexauitest::Once<TCustomizeToolbarDialog>([](TCustomizeToolbarDialog* d) {
        d->ResetBtn->click();
        d->OKBtn->click();
    });
    Form->CustToolbarMIClick();
    ASSERT_TRUE(*handled);
    EXPECT_TRUE(QString(Settings::ToDos::MainToolbarOrder).isEmpty());
}

TEST_F(ToDosSavedViewsTest, theToolbarMenuOffersToRemoveOnlyAnItemBeyondTheAddButton) {
    InsertToDo(QStringLiteral("Open"));
    Open();
    auto* remove = Form->CustToolbarPM->findChild<QAction*>(QStringLiteral("RemoveToolbarItemMI"));
    ASSERT_TRUE(remove);
    QAction* indent = Form->RightAction;
    ASSERT_GE(Form->TopTB->actions().indexOf(indent), 2);
    // The handler works out the item from a position in the toolbar's own coordinates, so the
    // centre of the button's geometry stands for a right click on it.
    Form->CustToolbarPMPopup(Form->TopTB->actionGeometry(indent).center());
    EXPECT_TRUE(remove->isVisible());
    EXPECT_EQ(remove->property("ToolbarItem").value<QObject*>(), indent);
    Form->CustToolbarPMPopup(Form->TopTB->actionGeometry(Form->TopTB->actions().at(0)).center());
    EXPECT_FALSE(remove->isVisible());
    // The property from the popup before must be gone as well, or the remove command would still
    // refer to the indent button.
    EXPECT_FALSE(remove->property("ToolbarItem").isValid());
}

// Answers the next show-only filter dialog through its list: Click names the
// rows the user clicks (each click toggles a row), then OK or, with Ok
// false, Cancel. Selected gets the rows that were selected when it showed.
std::shared_ptr<bool> AnswerShowOnlyDialog(const QStringList& Click, bool Ok, QStringList& Selected) {
    // Click and Ok are copied because the handler runs after this function has returned. Selected
    // is held by reference, so the caller's list must live until the dialog has been answered.
    return vexauitest::Once<TSelCatDialog>([Click, Ok, &Selected](TSelCatDialog* d) {
        // Cleared first, so one list can serve several dialogs in a row. The selection is read
        // before the clicks, which change it.
        Selected.clear();
        for (int r = 0; r < d->CategoriesLB->count(); ++r)
            if (d->CategoriesLB->item(r)->isSelected()) Selected << d->CategoriesLB->item(r)->text();
        for (const QString& name : Click)
            for (QListWidgetItem* row : d->CategoriesLB->findItems(name, Qt::MatchExactly))
                QTest::mouseClick(d->CategoriesLB->viewport(), Qt::LeftButton, Qt::ControlModifier,
                                  d->CategoriesLB->visualItemRect(row).center());
        (Ok ? d->OKBtn : d->CancelBtn)->click();
    });
}

// The two category items and the tag item are tried with OK and with Cancel. The rows found
// selected in a later dialog show that the current filter is handed back to it.
TEST_F(ToDosSavedViewsTest, theCategoryAndTagDialogsOfTheFilterMenusSetTheFilters) {
    Exec(QStringLiteral("insert into Categories (idCategory,LastChanged,Name,Color,CategoryIndex) values "
                        "(150,'1.1.2020','Work',255,0)"));
    const qint64 work = InsertToDo(QStringLiteral("Work task"));
    const qint64 tagged = InsertToDo(QStringLiteral("Tagged"));
    InsertToDo(QStringLiteral("Plain"));
    Exec(QStringLiteral("update TODOS set Category=150 where IDTODO=%1").arg(work));
    InstallSelCatDialog();
    TagNames.Assign({QStringLiteral("home"), QStringLiteral("work")});
    Open();
    ClearStart();
    Task(tagged)->SetTags(QStringLiteral("home"));
    QStringList given;
    // The pop-up menu's item and the filter menus' item open the category dialog.
    auto* popupItem = Form->ShowCatMI->findChild<QAction*>(QStringLiteral("ShowCatSelMI"));
    auto* filterItem = Form->CategoriesTBSMI->findChild<QAction*>(QStringLiteral("SelectCategoriesMI"));
    ASSERT_TRUE(popupItem && filterItem);
    EXPECT_TRUE(popupItem->isEnabled());
    auto handled = AnswerShowOnlyDialog({QStringLiteral("Work")}, true, given);
    popupItem->trigger();
    ASSERT_TRUE(*handled);
    EXPECT_TRUE(given.isEmpty());
    EXPECT_EQ(Form->FView->ShowCategories(), QStringList{QStringLiteral("150")});
    EXPECT_EQ(Titles(), QStringList{QStringLiteral("Work task")});
    EXPECT_TRUE(Form->CustomizedLbl->Caption().contains(QStringLiteral("href=\"categories\"")));
    // Cancel leaves the filter.
    handled = AnswerShowOnlyDialog({GetLangStr(1160)}, false, given);
    filterItem->trigger();
    ASSERT_TRUE(*handled);
    EXPECT_EQ(given, QStringList{QStringLiteral("Work")});
    EXPECT_EQ(Form->FView->ShowCategories(), QStringList{QStringLiteral("150")});
    // Every row chosen: no filter.
    handled = AnswerShowOnlyDialog({GetLangStr(1160)}, true, given);
    filterItem->trigger();
    ASSERT_TRUE(*handled);
    EXPECT_TRUE(Form->FView->ShowCategories().isEmpty());
    EXPECT_EQ(Titles().size(), 3);
    // The tag dialog.
    auto* tagItem = Form->findChild<QAction*>(QStringLiteral("ShowTagSelTBMI"));
    ASSERT_TRUE(tagItem);
    EXPECT_TRUE(tagItem->isEnabled());
    handled = AnswerShowOnlyDialog({QStringLiteral("home")}, true, given);
    tagItem->trigger();
    ASSERT_TRUE(*handled);
    EXPECT_EQ(Form->FTagsFiltered, QStringList{QStringLiteral("home")});
    EXPECT_EQ(Titles(), QStringList{QStringLiteral("Tagged")});
    handled = AnswerShowOnlyDialog({QStringLiteral("work")}, false, given);
    tagItem->trigger();
    ASSERT_TRUE(*handled);
    EXPECT_EQ(given, QStringList{QStringLiteral("home")});
    EXPECT_EQ(Form->FTagsFiltered, QStringList{QStringLiteral("home")});
}

} // namespace
} // namespace vexatest
