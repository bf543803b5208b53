// The field chooser (entries, OK state, our own reordering by the mouse,
// what OK writes), the shared item-range dialog and the language chooser.
#include "core/db/DB.h"
#include "core/items/View.h"
#include "core/settings/Languages.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "core/utils/UIValues.h"
#include "ui/foundation/pickers/LangDlg.h"
#include "ui/foundation/pickers/SelFieldsDlg.h"
#include "ui/foundation/pickers/SelectDlg.h"
#include "ui/foundation/tests/ModalHelpers.h"
#include "ui/foundation/pickers/SelectCategories.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using vexauitest::Once;

// Columns named "F<id>" of no database table.
class PickerDialogsView : public TView {
public:
    // Field i gets the id i * 10 and the index i - 1, and the second one starts hidden. A count of
    // 4 gives F10, F20 (hidden), F30 and F40 at the indexes 0 to 3.
    PickerDialogsView(TDB& DB, int Count) : TView(DB, 1) {
        for (int i = 1; i <= Count; ++i) {
            TField* f = Fields().AddNew();
            f->SetidField(i * 10);
            f->SetIndex(i - 1);
            f->SetVisible(i != 2);
        }
    }
    // Builds the name from the id, so a field can be recognised in the chooser wherever it has
    // been moved.
    QString GetFieldName(qint32 idField) override { return QStringLiteral("F%1").arg(idField); }
    TVexaItemList* GetDataList() override { return nullptr; }
    int CompareItem(TVexaItem*, TVexaItem*) override { return 0; }
};

// Selection in the chooser stands for visibility, so SelectedOnly gives the names of the fields
// that OK would make visible.
QStringList PickerDialogsEntries(const QListWidget* List, bool SelectedOnly = false) {
    QStringList out;
    for (int i = 0; i < List->count(); ++i)
        if (!SelectedOnly || List->item(i)->isSelected()) out << List->item(i)->text();
    return out;
}

// Writes each field as name, "-" if hidden, "@" and index. F20-@1 is the hidden F20 at index 1.
// The position in the list and the stored index are thus checked apart.
QStringList PickerDialogsOrder(const TFieldList& Fields) {
    QStringList out;
    for (qsizetype i = 0; i < Fields.Count(); ++i)
        out << QStringLiteral("%1%2@%3")
                   .arg(Fields.Get(i)->Name(), Fields.Get(i)->Visible() ? QString() : QStringLiteral("-"))
                   .arg(Fields.Get(i)->Index());
    return out;
}

// Presses on entry From, moves in steps to the point To and releases there.
void PickerDialogsDrag(QListWidget* List, int From, QPoint To) {
    // Item views receive the mouse on their viewport, and visualItemRect() uses its coordinates,
    // so the events go there and not to the list.
    QWidget* port = List->viewport();
    const QPoint start = List->visualItemRect(List->item(From)).center();
    QTest::mousePress(port, Qt::LeftButton, {}, start);
    for (int step = 1; step <= 4; ++step) {
        // Multiplies before dividing, so step 4 lands exactly on To. For a way of 40 pixels the
        // stops are 10, 20, 30 and 40.
        const QPoint at = start + (To - start) * step / 4;
        // Built by hand so that the event reports the left button as held, which is what makes a
        // move a drag.
        QMouseEvent move(QEvent::MouseMove, at, port->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(port, &move);
    }
    QTest::mouseRelease(port, Qt::LeftButton, {}, To);
}

class PickerDialogsTest : public ::testing::Test {
protected:
    // The option is global to the program. Each test starts with it on, and TearDown resets it for
    // the tests that follow.
    void SetUp() override { Settings::Options::ExportIncludeNames = true; }
    void TearDown() override { Settings::Options::ExportIncludeNames.Reset(); }
    TDB DB;
};

TEST_F(PickerDialogsTest, fieldChooserEnablesOKWhileAnEntryIsSelected) {
    PickerDialogsView view(DB, 4);
    TSelectFieldsDialog d;
    d.SetFields(&view.Fields());
    // Fills the list without opening the window. It must come after SetFields, which supplies the
    // fields.
    d.FormShow();
    EXPECT_EQ(PickerDialogsEntries(d.FieldsLB), (QStringList{"F10", "F20", "F30", "F40"}));
    // F20 is missing because the view hides its second field: the selection starts as the visible
    // fields.
    EXPECT_EQ(PickerDialogsEntries(d.FieldsLB, true), (QStringList{"F10", "F30", "F40"}));
    EXPECT_TRUE(d.OKBtn->isEnabled());
    d.FieldsLB->clearSelection();
    EXPECT_FALSE(d.OKBtn->isEnabled());
    d.FieldsLB->item(1)->setSelected(true);
    EXPECT_TRUE(d.OKBtn->isEnabled());
}

TEST_F(PickerDialogsTest, fieldChooserDragsBySelfTrackedMouseAndOKWritesOrderAndVisibility) {
    PickerDialogsView view(DB, 4);
    TSelectFieldsDialog d;
    d.SetFields(&view.Fields());
    d.FormShow();
    d.show();
    // The drags need real item positions, which exist only once the window has been laid out and
    // shown.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    // F10 (selected) one place down: after F20, unselected.
    PickerDialogsDrag(d.FieldsLB, 0, d.FieldsLB->visualItemRect(d.FieldsLB->item(1)).center());
    EXPECT_EQ(PickerDialogsEntries(d.FieldsLB), (QStringList{"F20", "F10", "F30", "F40"}));
    // Pressing on an entry toggles it, and the move keeps that: F10 was selected and arrives
    // unselected. The same happens to F40 below.
    EXPECT_FALSE(d.FieldsLB->item(1)->isSelected());
    // F40 up onto F20: before it.
    PickerDialogsDrag(d.FieldsLB, 3, d.FieldsLB->visualItemRect(d.FieldsLB->item(0)).center());
    EXPECT_EQ(PickerDialogsEntries(d.FieldsLB), (QStringList{"F40", "F20", "F10", "F30"}));
    // Below the last entry nothing changes.
    const QRect last = d.FieldsLB->visualItemRect(d.FieldsLB->item(3));
    // The point lies 2 pixels above the lower edge of the viewport, in the free space under the
    // last entry, so the drop has no target.
    PickerDialogsDrag(d.FieldsLB, 1, QPoint(last.center().x(), d.FieldsLB->viewport()->height() - 2));
    EXPECT_EQ(PickerDialogsEntries(d.FieldsLB), (QStringList{"F40", "F20", "F10", "F30"}));
    EXPECT_EQ(PickerDialogsOrder(view.Fields()), (QStringList{"F10@0", "F20-@1", "F30@2", "F40@3"}))
        << "nothing changes before OK";

    // The rows are now F40, F20, F10, F30. The drags unselected F40 and F10, this line selects
    // F20, and F30 was selected from the start. OK writes just that: row as index, selection as
    // visibility.
    d.FieldsLB->item(1)->setSelected(true);
    d.OKBtnClick();
    EXPECT_EQ(PickerDialogsOrder(view.Fields()), (QStringList{"F40-@0", "F20@1", "F10-@2", "F30@3"}));
}

TEST_F(PickerDialogsTest, includeNamesIsWrittenOnlyAsShownAndCancelLeavesTheFields) {
    PickerDialogsView view(DB, 3);
    // Has to be set up before SelectFields, which returns only when the dialog closes. The step
    // then runs from the timer inside the dialog's own loop.
    Once<TSelectFieldsDialog>([](TSelectFieldsDialog* d) {
        EXPECT_FALSE(d->InclNamesCB->isVisible());
        d->FieldsLB->item(0)->setSelected(false);
        d->OKBtn->click();
    });
    ASSERT_TRUE(SelectFields(nullptr, view.Fields(), false));
    EXPECT_TRUE(Settings::Options::ExportIncludeNames.Get()) << "the hidden box keeps the value";
    // F10 stays hidden from here on; the cancelled dialog at the end relies on it.
    EXPECT_FALSE(view.Fields().Get(0)->Visible());

    Once<TSelectFieldsDialog>([](TSelectFieldsDialog* d) {
        EXPECT_TRUE(d->InclNamesCB->isVisible());
        d->InclNamesCB->setChecked(false);
        d->OKBtn->click();
    });
    ASSERT_TRUE(SelectFields(nullptr, view.Fields(), true));
    EXPECT_FALSE(Settings::Options::ExportIncludeNames.Get());

    // Changes both the selection and the box and then cancels. F10 must stay hidden and the option
    // off, as the two dialogs before left them.
    Once<TSelectFieldsDialog>([](TSelectFieldsDialog* d) {
        d->FieldsLB->selectAll();
        d->InclNamesCB->setChecked(true);
        d->CancelBtn->click();
    });
    EXPECT_FALSE(SelectFields(nullptr, view.Fields(), true));
    EXPECT_FALSE(view.Fields().Get(0)->Visible());
    EXPECT_FALSE(Settings::Options::ExportIncludeNames.Get());
}

TEST_F(PickerDialogsTest, fieldChooserColumnsAreTheClientWidthDivOneHundredForty) {
    PickerDialogsView view(DB, 20);
    TSelectFieldsDialog d;
    d.SetFields(&view.Fields());
    d.FormShow();
    d.show();
    for (const int width : {400, 700, 1000}) {
        d.resize(width, 300);
        // Lets the resize reach the list, so that columns and grid are computed for the new width
        // before they are read.
        QCoreApplication::processEvents();
        const int client = d.FieldsLB->viewport()->width();
        // Whole columns only, and at least one. With a viewport of 380 and a scaled width of 140
        // this gives 2 columns, each 380 / 2 = 190 wide, so the columns share out the remainder.
        EXPECT_EQ(d.Columns(), std::max(1, client / ScaleByDPI(140))) << width;
        EXPECT_EQ(d.FieldsLB->gridSize().width(), client / d.Columns()) << width;
    }
    // Entries run down first and wrap into the next column, so the order of the fields reads by
    // column.
    EXPECT_EQ(d.FieldsLB->flow(), QListView::TopToBottom);
    EXPECT_TRUE(d.FieldsLB->isWrapping());
}

TEST_F(PickerDialogsTest, sharedSelectDialogStartsOnTheFirstRangeAndShowsOnlyTheButtonsGiven) {
    TSelectDialog* d = SelectDialog();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(SelectDialog(), d) << "one instance for the run";
    EXPECT_TRUE(d->windowFlags().testFlag(Qt::Tool));
    d->setWindowTitle(QStringLiteral("Print to-dos"));
    d->SetItems({QStringLiteral("All"), QStringLiteral("Displayed"), QStringLiteral("Selected")});
    // Ignored on purpose: as long as SelectionIsSet is false, the dialog opens on the first range,
    // which is why 0 is expected below.
    d->SetItemIndex(2);
    // The start values are the opposite of what is expected, so the test fails if the step never
    // runs.
    bool fieldsShown = true, categoriesShown = true;
    int index = -1;
    QString caption;
    Once<TSelectDialog>([&](TSelectDialog* s) {
        index = s->ItemIndex();
        fieldsShown = s->FieldsBtn->isVisible();
        categoriesShown = s->CategoriesBtn->isVisible();
        caption = s->windowTitle();
        s->OKBtn->click();
    });
    EXPECT_EQ(d->ShowModal(), mrOk);
    EXPECT_EQ(index, 0);
    EXPECT_FALSE(fieldsShown);
    EXPECT_FALSE(categoriesShown);
    EXPECT_EQ(caption, QStringLiteral("Print to-dos"));

    PickerDialogsView view(DB, 2);
    QStringList categories;
    // The buttons appear because these pointers are set. With SelectionIsSet the index 1 chosen
    // beforehand is kept this time.
    d->Fields = &view.Fields();
    d->ShowCategories = &categories;
    d->SelectionIsSet = true;
    d->SetItemIndex(1);
    Once<TSelectDialog>([&](TSelectDialog* s) {
        index = s->ItemIndex();
        fieldsShown = s->FieldsBtn->isVisible();
        categoriesShown = s->CategoriesBtn->isVisible();
        s->CancelBtn->click();
    });
    EXPECT_EQ(d->ShowModal(), mrCancel);
    EXPECT_EQ(index, 1);
    EXPECT_TRUE(fieldsShown);
    EXPECT_TRUE(categoriesShown);
    // The dialog outlives this test, while view and categories do not. The pointers must be
    // cleared here, or later users of the shared dialog would reach destroyed objects.
    d->Fields = nullptr;
    d->ShowCategories = nullptr;
    d->SelectionIsSet = false;
}

TEST_F(PickerDialogsTest, fieldChooserTakesAndRemembersItsBoundsWhileItFitsTheScreen) {
    // The stored bounds are global, so they are kept here and put back at the end.
    const QRect saved = UIValues::WindowRects::SelFieldsDlg.Get();
    UIValues::WindowRects::SelFieldsDlg = QRect(40, 50, 400, 300);
    PickerDialogsView view(DB, 3);
    {
        // The dialog lives in a block of its own, so it is gone before the saved bounds are
        // restored and can't write over them.
        TSelectFieldsDialog d;
        d.SetFields(&view.Fields());
        d.FormShow();
        EXPECT_EQ(d.geometry().size(), QSize(400, 300));
        d.show();
        d.resize(450, 320);
        QCoreApplication::processEvents();
        // The new size is stored while the window is still open, without OK or closing.
        EXPECT_EQ(UIValues::WindowRects::SelFieldsDlg.Get().size(), QSize(450, 320));
        EXPECT_GE(d.minimumWidth(), 327);
        EXPECT_GE(d.minimumHeight(), 278);
    }
    UIValues::WindowRects::SelFieldsDlg = saved;
}

TEST_F(PickerDialogsTest, selectDialogButtonsOpenTheFieldChooserAndTheCategoryFilter) {
    TSelectDialog d;
    PickerDialogsView view(DB, 2);
    d.Fields = &view.Fields();
    // Handed on to the field chooser, where it makes the box for including names visible.
    d.FShowInclNames = true;
    bool inclShown = false;
    Once<TSelectFieldsDialog>([&](TSelectFieldsDialog* s) {
        inclShown = s->InclNamesCB->isVisible();
        s->FieldsLB->clearSelection();
        s->FieldsLB->item(1)->setSelected(true);
        s->OKBtn->click();
    });
    d.FieldsBtnClick();
    EXPECT_TRUE(inclShown);
    EXPECT_FALSE(view.Fields().Get(0)->Visible());
    EXPECT_TRUE(view.Fields().Get(1)->Visible());

    // Without a program database or a filter nothing opens; with both the
    // filter edits the caller's list in place.
    QStringList categories{QStringLiteral("3")};
    int calls = 0;
    // Stands in for the category filter and counts its calls; it would add an entry if it were
    // reached.
    SetSelectCategoriesHook([&](TDB&, QStringList& Categories) {
        ++calls;
        Categories << QStringLiteral("7");
        return true;
    });
    // The first click has no filter list, the second has one. Neither reaches the hook.
    d.CategoriesBtnClick();
    d.ShowCategories = &categories;
    d.CategoriesBtnClick();
    EXPECT_EQ(calls, 0) << "no program database";
    // The hook refers to the local counter, so it must be removed before the test returns.
    SetSelectCategoriesHook({});
}

// The list of languages and the current one are global. They are set aside and emptied for each
// test, then restored, and the texts loaded from the test files are cleared.
class PickerDialogsLanguageTest : public ::testing::Test {
protected:
    void SetUp() override {
        SavedList = LanguageList;
        SavedCurrent = CurrentLanguage;
        LanguageList.clear();
        CurrentLanguage = -1;
    }
    void TearDown() override {
        LanguageList = SavedList;
        CurrentLanguage = SavedCurrent;
        ClearLangTexts();
    }
    // Writes a small language file with text 10 as its only entry and returns its path. The file
    // is closed on return, so it can be read at once. EXPECT is used because ASSERT can't leave a
    // function that returns a value.
    QString WriteLanguage(const QString& Name, const QString& Text) {
        const QString path = Folder.filePath(Name + QStringLiteral(".lng"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("[Info]\nLanguageName=%1\nLanguageID=09\n[Texts]\n10=%2\n").arg(Name, Text).toUtf8());
        return path;
    }
    std::vector<TLanguageInfo> SavedList;
    int SavedCurrent = -1;
    QTemporaryDir Folder;
};

TEST_F(PickerDialogsLanguageTest, singleLanguageShowsNothingAndTheChooserLoadsThePickedOne) {
    AddLanguageFile(WriteLanguage(QStringLiteral("Zulu"), QStringLiteral("Kulungile")));
    {
        // A watcher of this scope only: a chooser that appeared is closed and counted.
        bool shown = false;
        // Once would not do here: its timer would live on after this block and could catch the
        // chooser opened later. A timer on the stack stops at the end of the scope.
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&shown] {
            if (auto* d = vexauitest::VisibleTopLevel<TLanguagesDialog>()) {
                shown = true;
                d->reject();
            }
        });
        watch.start(10);
        ChooseLanguage();
        EXPECT_FALSE(shown);
    }

    AddLanguageFile(WriteLanguage(QStringLiteral("Afrikaans"), QStringLiteral("Goed")));
    // Makes Zulu current, so the chooser has to preselect it and the pick below is a real change.
    ASSERT_TRUE(SetLanguage(0));
    QStringList entries;
    QString caption, label, ok, current;
    Once<TLanguagesDialog>([&](TLanguagesDialog* d) {
        for (int i = 0; i < d->LanguagesCB->count(); ++i)
            entries << d->LanguagesCB->itemText(i);
        caption = d->windowTitle();
        label = d->Label1->text();
        ok = d->OKBtn->text();
        current = d->LanguagesCB->currentText();
        // Looked up by name, because the rows are sorted and do not follow the order of loading.
        d->LanguagesCB->setCurrentIndex(d->LanguagesCB->findText(QStringLiteral("Afrikaans")));
        d->OKBtn->click();
    });
    ChooseLanguage();
    // The chooser sorts by name, while LanguageList keeps the order of adding: Zulu is 0 and
    // Afrikaans 1. Row 0 picked here must therefore end up as CurrentLanguage 1.
    EXPECT_EQ(entries, (QStringList{QStringLiteral("Afrikaans"), QStringLiteral("Zulu")}));
    EXPECT_TRUE(caption.endsWith(QStringLiteral(" language")));
    EXPECT_EQ(label, QStringLiteral("Please choose program language:"));
    EXPECT_EQ(ok, QStringLiteral("OK"));
    EXPECT_EQ(current, QStringLiteral("Zulu"));
    EXPECT_EQ(CurrentLanguage, 1);
    EXPECT_EQ(GetLangStr(10), QStringLiteral("Goed"));
}

} // namespace
