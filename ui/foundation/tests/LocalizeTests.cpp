// Translation by tag: what each kind of widget takes from its text and hint,
// where the walk stops, the language form's re-translation on show and on
// the language-changed event, the language menu and the focus move.

#include "core/settings/Languages.h"
#include "core/utils/LangText.h"
#include "ui/foundation/Localize.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolBar>
#include <QVBoxLayout>
#include <climits>
#include <gtest/gtest.h>

namespace {

// Gives expectations a type that compares with plain literals and prints readably when they fail.
std::string S(const QString& text) {
    return text.toStdString();
}

class LocalizeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The language tables are global, so each test starts from cleared ones and leaves none
        // behind for the next.
        ClearLanguages();
        // A caption sits at its id and the matching hint at id + 10000: widget tag -2 takes text
        // 2, "&Push", and hint 10002, "Push hint". Ids 3 to 7, 9, 11 and 13 to 15 have no hint
        // here.
        SetLangTexts({
            {1, "Form caption"},   {10001, "Form hint"}, {2, "&Push"},          {10002, "Push hint"},
            {3, "Group"},          {4, "&Word"},         {5, "a && b"},         {6, "&Name"},
            {7, "&Open && save"},  {8, "&Print"},        {10008, "Print hint"}, {9, "Page"},
            {10, "One|Two|Three"}, {10010, "List hint"}, {11, "Search"},        {12, "Type here"},
            {10012, "Edit hint"},  {13, "Check"},        {14, "Nested"},        {15, "Sub&menu"},
        });
    }
    void TearDown() override { ClearLanguages(); }
};

template <class T> T* Tagged(T* object, int tag) {
    SetTag(object, tag);
    return object;
}

TEST_F(LocalizeTest, eachKindOfWidgetTakesItsTextAndHint) {
    TLanguageForm form;
    SetTag(&form, -1);
    auto* layout = new QVBoxLayout(&form);

    auto* push = Tagged(new QPushButton(&form), -2);
    auto* group = Tagged(new QGroupBox(&form), -3);
    auto* plainLabel = Tagged(new QLabel(&form), -4);
    auto* doubledLabel = Tagged(new QLabel(&form), -5);
    auto* buddyLabel = Tagged(new QLabel(&form), -6);
    auto* buddy = new QLineEdit(&form);
    buddyLabel->setBuddy(buddy);
    plainLabel->setToolTip("label hint stays");
    auto* bar = new QToolBar(&form);
    auto* open = Tagged(bar->addAction(QString()), -7);
    auto* print = Tagged(bar->addAction(QString()), -8);
    auto* tabs = new QTabWidget(&form);
    // The page is made without a parent, as addTab() gives it to the tab widget. Its tag supplies
    // the tab's text.
    auto* page = Tagged(new QWidget, -9);
    page->setToolTip("page hint stays");
    tabs->addTab(page, "old");
    auto* list = Tagged(new QComboBox(&form), -10);
    list->addItems({"a", "b"});
    list->setCurrentIndex(1);
    // Refilling the list must be silent for the program's handlers, so this count has to stay at 0
    // though the items change.
    int listSignals = 0;
    QObject::connect(list, &QComboBox::currentIndexChanged, [&] { ++listSignals; });
    auto* editableCombo = Tagged(new QComboBox(&form), -11);
    editableCombo->setEditable(true);
    editableCombo->setEditText("typed");
    auto* edit = Tagged(new QLineEdit("kept", &form), -12);
    auto* plain = Tagged(new QPlainTextEdit("kept", &form), -12);
    auto* rich = Tagged(new QTextEdit("kept", &form), -12);
    auto* check = Tagged(new QCheckBox(&form), -13);
    check->setToolTip("replaced by an empty hint");
    // A positive tag asks for no translation: this button keeps its caption although text 13
    // exists.
    auto* untouched = Tagged(new QPushButton("positive", &form), 13);
    auto* untagged = new QPushButton("untagged", &form);
    auto* missing = Tagged(new QPushButton("missing", &form), -99);
    // The id is the negated tag, and INT_MIN has no positive counterpart in an int: negating it
    // would overflow, so this caption stays as it is. -INT_MAX can be negated; it leads to an id
    // without a text and so to an empty caption.
    auto* lowest = Tagged(new QPushButton("lowest", &form), INT_MIN);
    auto* highestId = Tagged(new QPushButton("highest", &form), -INT_MAX);
    auto* menu = Tagged(new QMenu(&form), -15);
    auto* inMenu = Tagged(menu->addAction(QString()), -8);
    const QList<QWidget*> shown = {push, group, plainLabel, doubledLabel,  buddyLabel, buddy,
                                   bar,  tabs,  list,       editableCombo, edit,       plain,
                                   rich, check, untouched,  untagged,      missing};
    for (QWidget* w : shown)
        layout->addWidget(w);

    LocalizeComponent(&form);

    EXPECT_EQ(S(form.windowTitle()), "Form caption");
    EXPECT_EQ(S(form.toolTip()), "Form hint");
    EXPECT_EQ(S(push->text()), "&Push");
    EXPECT_EQ(S(push->toolTip()), "Push hint");
    EXPECT_EQ(S(group->title()), "Group");
    // A label without a buddy has no use for a shortcut mark: "&Word" becomes "Word", while the
    // doubled mark in "a && b" stays doubled. With a buddy, "&Name" keeps its mark, since the
    // shortcut moves the focus to the buddy.
    EXPECT_EQ(S(plainLabel->text()), "Word");
    // There is no text 10004 or 10009, and the label and the tab page keep the hint they had. The
    // check box has no text 10013 either, but its hint is cleared.
    EXPECT_EQ(S(plainLabel->toolTip()), "label hint stays");
    EXPECT_EQ(S(doubledLabel->text()), "a && b");
    EXPECT_EQ(S(buddyLabel->text()), "&Name");
    EXPECT_EQ(S(open->text()), "&Open && save");
    EXPECT_EQ(S(open->toolTip()), "Open  save"); // no hint text: the caption without any "&"
    EXPECT_EQ(S(print->text()), "&Print");
    EXPECT_EQ(S(print->toolTip()), "Print hint");
    EXPECT_EQ(S(inMenu->text()), "&Print");
    EXPECT_EQ(S(menu->title()), "Sub&menu");
    EXPECT_EQ(S(tabs->tabText(0)), "Page");
    EXPECT_EQ(S(page->toolTip()), "page hint stays");
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(S(list->itemText(2)), "Three");
    // The old index 1 still exists among the three new items, so the selection stays at that
    // position, now "Two".
    EXPECT_EQ(list->currentIndex(), 1);
    EXPECT_EQ(listSignals, 0);
    EXPECT_EQ(S(list->toolTip()), "List hint");
    // An editable box treats text 11 as a placeholder, not as items, so what the user typed
    // survives.
    EXPECT_EQ(S(editableCombo->lineEdit()->placeholderText()), "Search");
    EXPECT_EQ(S(editableCombo->currentText()), "typed");
    for (QWidget* w : QList<QWidget*>{edit, plain, rich})
        EXPECT_EQ(S(w->toolTip()), "Edit hint");
    EXPECT_EQ(S(edit->placeholderText()), "Type here");
    EXPECT_EQ(S(edit->text()), "kept");
    EXPECT_EQ(S(plain->placeholderText()), "Type here");
    EXPECT_EQ(S(plain->toPlainText()), "kept");
    EXPECT_EQ(S(rich->placeholderText()), "Type here");
    EXPECT_EQ(S(check->text()), "Check");
    EXPECT_EQ(S(check->toolTip()), "");
    EXPECT_EQ(S(untouched->text()), "positive");
    EXPECT_EQ(S(untagged->text()), "untagged");
    // Id 99 has no text: a negative tag without a match empties the caption instead of keeping it.
    EXPECT_EQ(S(missing->text()), "");
    // Tags beyond the id range translate nothing and do not overflow.
    EXPECT_EQ(S(lowest->text()), "lowest");
    EXPECT_EQ(S(highestId->text()), "");
}

TEST_F(LocalizeTest, aComboListTakesTheLinesAndKeepsAnIndexThatStillFits) {
    struct TCase {
        QString Text;
        int Before;
        QStringList Items;
        int After;
    };
    // Text, index before, items and index after. In the second case index 2 no longer fits two
    // items and becomes -1, not the first item. A trailing "|" adds no empty item. The last case
    // starts without a selection and must end so, although a combo box selects its first item when
    // an empty list is filled.
    const TCase cases[] = {
        {"One|Two|Three", 2, {"One", "Two", "Three"}, 2},
        {"One|Two", 2, {"One", "Two"}, -1},
        {"One|", 0, {"One"}, 0},
        {"", 0, {}, -1},
        {"Single", -1, {"Single"}, -1},
    };
    for (const TCase& c : cases) {
        SetLangTexts({{20, c.Text}});
        QWidget form;
        auto* combo = Tagged(new QComboBox(&form), -20);
        combo->addItems({"x", "y", "z"});
        combo->setCurrentIndex(c.Before);
        LocalizeComponent(&form);
        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        EXPECT_EQ(items, c.Items) << S(c.Text);
        EXPECT_EQ(combo->currentIndex(), c.After) << S(c.Text);
    }
}

TEST_F(LocalizeTest, theWalkDoesNotEnterNestedFormsDialogsAndFrames) {
    TLanguageForm form;
    auto* layout = new QVBoxLayout(&form);
    auto* panel = new QWidget(&form);
    layout->addWidget(panel);
    auto* deep = Tagged(new QPushButton("deep", new QWidget(panel)), -14);
    auto* nestedForm = new TLanguageForm(&form);
    auto* inNestedForm = Tagged(new QPushButton("form", nestedForm), -14);
    auto* frame = Tagged(new QWidget(&form), -14);
    // The mark stops the walk at the frame itself: its own tag -14 is ignored too, so its window
    // title stays empty.
    SetTranslatesItself(frame);
    auto* inFrame = Tagged(new QPushButton("frame", frame), -14);
    auto* dialog = new QDialog(&form);
    auto* inDialog = Tagged(new QPushButton("dialog", dialog), -14);
    auto* ownWindow = new QWidget(&form, Qt::Window);
    auto* inOwnWindow = Tagged(new QPushButton("window", ownWindow), -14);
    // A floating tool window (a dock or tool bar torn off) still belongs here.
    auto* floating = new QWidget(&form, Qt::Tool);
    auto* inFloating = Tagged(new QPushButton("floating", floating), -14);

    LocalizeComponent(&form);
    EXPECT_EQ(S(deep->text()), "Nested");
    EXPECT_EQ(S(inNestedForm->text()), "form");
    EXPECT_EQ(S(inFrame->text()), "frame");
    EXPECT_EQ(S(frame->windowTitle()), "");
    EXPECT_EQ(S(inDialog->text()), "dialog");
    EXPECT_EQ(S(inOwnWindow->text()), "window");
    EXPECT_EQ(S(inFloating->text()), "Nested");

    // Each translates its own.
    LocalizeComponent(nestedForm);
    LocalizeComponent(frame);
    LocalizeComponent(dialog);
    EXPECT_EQ(S(inNestedForm->text()), "Nested");
    EXPECT_EQ(S(inFrame->text()), "Nested");
    EXPECT_EQ(S(inDialog->text()), "Nested");
}

TEST_F(LocalizeTest, controlTextsAreCaptionsOfTheirKind) {
    QWidget window;
    window.setWindowTitle("title");
    auto* group = new QGroupBox("group", &window);
    auto* button = new QPushButton("button", &window);
    auto* label = new QLabel("label", &window);
    auto* spin = new QSpinBox(&window);
    EXPECT_EQ(S(GetControlText(&window)), "title");
    EXPECT_EQ(S(GetControlText(group)), "group");
    EXPECT_EQ(S(GetControlText(button)), "button");
    EXPECT_EQ(S(GetControlText(label)), "label");
    // A null widget is accepted and reads as empty text.
    EXPECT_EQ(S(GetControlText(nullptr)), "");

    SetControlText(&window, "new title");
    SetControlText(group, "new group");
    SetControlText(button, "new button");
    // A spin box's text is its value: the caption goes to its window title.
    SetControlText(spin, "caption");
    EXPECT_EQ(S(window.windowTitle()), "new title");
    EXPECT_EQ(S(group->title()), "new group");
    EXPECT_EQ(S(button->text()), "new button");
    EXPECT_EQ(spin->value(), 0);
    EXPECT_EQ(S(GetControlText(spin)), "caption");
}

// Counts its translations and shows the current text 1 in its title.
class TCountingForm : public TLanguageForm {
public:
    using TLanguageForm::TLanguageForm;
    void LanguageChanged() override {
        ++Count;
        // The base class does the translation; without this call the count would rise but the
        // title would keep its old text.
        TLanguageForm::LanguageChanged();
    }
    int Count = 0;
};

// Several turns also deliver events that were posted while an earlier one was handled.
void Deliver() {
    // Posted events arrive at the next turn of the loop.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

TEST_F(LocalizeTest, theLanguageEventTranslatesOnlyVisibleFormsAndEveryShowTranslates) {
    TCountingForm form;
    SetTag(&form, -1);
    EXPECT_EQ(form.Count, 0);
    QCoreApplication::postEvent(&form, new QEvent(LanguageChangedEvent));
    Deliver();
    EXPECT_EQ(form.Count, 0);

    form.show();
    // No turn of the loop comes between: show() has translated by the time it returns.
    EXPECT_EQ(form.Count, 1);
    EXPECT_EQ(S(form.windowTitle()), "Form caption");
    form.show(); // already shown: nothing new
    EXPECT_EQ(form.Count, 1);

    SetLangTexts({{1, "Second language"}});
    QCoreApplication::postEvent(&form, new QEvent(LanguageChangedEvent));
    Deliver();
    EXPECT_EQ(form.Count, 2);
    EXPECT_EQ(S(form.windowTitle()), "Second language");

    form.hide();
    SetLangTexts({{1, "Third language"}});
    QCoreApplication::postEvent(&form, new QEvent(LanguageChangedEvent));
    Deliver();
    EXPECT_EQ(form.Count, 2);
    // The hidden form skipped the event, so its title lags behind the texts until the next show()
    // brings it up to date.
    EXPECT_EQ(S(form.windowTitle()), "Second language");
    form.show();
    EXPECT_EQ(form.Count, 3);
    EXPECT_EQ(S(form.windowTitle()), "Third language");

    // Without a change of language, too.
    form.hide();
    form.show();
    EXPECT_EQ(form.Count, 4);
}

TEST_F(LocalizeTest, theBroadcastReachesShownWindowsAndDockedFormsCatchUpWhenShown) {
    TCountingForm shown;
    shown.show();
    TCountingForm hidden;
    // winId() creates the native window without showing it, so the broadcast must go by
    // visibility, not by mere existence.
    hidden.winId(); // created, never shown
    QWidget window;
    auto* docked = new TCountingForm(&window);
    SetTag(docked, -1);
    window.show();
    const int shownBefore = shown.Count;
    const int dockedBefore = docked->Count;
    ASSERT_TRUE(docked->isVisible());

    BroadcastLanguageChanged();
    Deliver();
    EXPECT_EQ(shown.Count, shownBefore + 1);
    EXPECT_EQ(hidden.Count, 0);
    EXPECT_EQ(docked->Count, dockedBefore + 1);

    // A docked form hidden with its window during the change is shown again
    // by the window, not by its own show.
    window.hide();
    SetLangTexts({{1, "Changed while hidden"}});
    BroadcastLanguageChanged();
    Deliver();
    EXPECT_EQ(docked->Count, dockedBefore + 1);
    window.show();
    EXPECT_EQ(docked->Count, dockedBefore + 2);
    EXPECT_EQ(S(docked->windowTitle()), "Changed while hidden");
}

TEST_F(LocalizeTest, theLanguageMenuListsTheLanguagesByNameWithTheCurrentOneChecked) {
    // The order here differs from the order by name, and the tag keeps the position in this list:
    // "Deutsch" comes first in the menu but has tag 2. Case does not matter for sorting, else
    // "english" would follow "Polski".
    LanguageList = {{"Polski", 0x15, "/l/Polski.lng", "", ""},
                    {"english", 0x09, "/l/English.lng", "", ""},
                    {"Deutsch", 0x07, "/l/German.lng", "", ""}};
    CurrentLanguage = 1;
    QMenu menu;
    new QAction("stale", &menu);
    menu.addAction("stale item");
    QList<QAction*> clicked;
    FillLanguageMenu(&menu, [&](QAction* item) { clicked << item; });

    auto describe = [&] {
        QStringList rows;
        for (QAction* a : menu.actions())
            rows << QStringLiteral("%1:%2:%3").arg(a->text()).arg(TagOf(a)).arg(a->isChecked() ? "x" : "-");
        return rows.join(u' ');
    };
    EXPECT_EQ(S(describe()), "Deutsch:2:- english:1:x Polski:0:-");
    for (QAction* a : menu.actions())
        EXPECT_TRUE(a->isCheckable());

    // The last item is "Polski". The click hands it to the callback, and the check mark moves from
    // "english" to it, as the items exclude one another.
    menu.actions().last()->trigger();
    ASSERT_EQ(clicked.size(), 1);
    EXPECT_EQ(TagOf(clicked.first()), 0);
    EXPECT_EQ(S(describe()), "Deutsch:2:- english:1:- Polski:0:x");

    // Filling again replaces the items and their group.
    CurrentLanguage = 2;
    // An empty callback is accepted: the click below calls nothing, and the first callback is gone
    // with the old items, so clicked keeps its one entry.
    FillLanguageMenu(&menu, {});
    EXPECT_EQ(S(describe()), "Deutsch:2:x english:1:- Polski:0:-");
    // The old group must be gone when the call returns; a deferred deletion would still leave two
    // children here.
    EXPECT_EQ(menu.findChildren<QActionGroup*>().size(), 1);
    menu.actions().first()->trigger();
    EXPECT_EQ(clicked.size(), 1);
}

TEST_F(LocalizeTest, selectNextSkipsWidgetsThatCannotTakeTheFocus) {
    TLanguageForm form;
    auto* layout = new QVBoxLayout(&form);
    auto* first = new QLineEdit(&form);
    auto* disabled = new QLineEdit(&form);
    disabled->setEnabled(false);
    auto* hiddenEdit = new QLineEdit(&form);
    auto* clickOnly = new QPushButton("click", &form);
    clickOnly->setFocusPolicy(Qt::ClickFocus);
    auto* last = new QLineEdit(&form);
    for (QWidget* w : QList<QWidget*>{first, disabled, hiddenEdit, clickOnly, last})
        layout->addWidget(w);
    form.show();
    hiddenEdit->hide();
    QApplication::setActiveWindow(&form);

    // The second argument gives the direction, the third asks for tab stops. From first, the
    // disabled and the hidden edit are skipped, and the click-only button too, which leads to
    // last; with false the button is accepted.
    ASSERT_TRUE(form.SelectNext(first, true, true));
    EXPECT_EQ(form.focusWidget(), last);
    ASSERT_TRUE(form.SelectNext(first, true, false));
    EXPECT_EQ(form.focusWidget(), clickOnly);
    ASSERT_TRUE(form.SelectNext(last, false, true));
    EXPECT_EQ(form.focusWidget(), first);

    TLanguageForm lonely;
    lonely.show();
    // With no child to take the focus the result is false, and a null start is accepted.
    EXPECT_FALSE(lonely.SelectNext(nullptr, true, true));
}

} // namespace
