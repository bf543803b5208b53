// The contacts window's detail pane over an embedded database: showing a
// contact in the all-fields grid and in the people layout's card, the
// grid's keys, mouse and stores, its floating editors and address blocks,
// the card's sections, columns and edits, the e-mail recipient, and the
// card's layout rules as tables.
#include "modules/contacts/ContactsForm.h"
#include "modules/calendar/tests/ErrorBoxes.h"
#include "testing/TestSupport.h"

#include "core/items/Contact.h"
#include "core/items/ContactField.h"
#include "core/items/ContactGroup.h"
#include "core/items/Participant.h"
#include "core/items/Task.h"
#include "core/settings/DateTimeFormats.h"
#include "core/settings/SettingsItems.h"
#include "core/settings/SettingsLayout.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/DateTextFunctions.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"
#include "core/utils/Picture.h"
#include "modules/contacts/CardLayoutRules.h"
#include "modules/contacts/ContEditGrid.h"
#include "modules/contacts/ContactsList.h"
#include "modules/contacts/DateFieldFrame.h"
#include "modules/frames/SyncThr.h"
#include "modules/frames/TagEditFrame.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/tests/FormsDBFixture.h"
#include "ui/foundation/widgets/SearchEdit.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QImage>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

namespace {

// ---- The card's layout rules ------------------------------------------------------------------------

TEST(CardLayoutRulesTest, theSecondColumnTakesSectionsFromTheEndUntilTheFirstHoldsAboutHalf) {
    // H holds the section heights from top to bottom, and Last is the index of the last section
    // that counts, so an empty card has Last -1. Expected is the number of sections, taken from
    // the end of that range, that go to the second column.
    struct Case {
        std::vector<int> H;
        int Last, NotesMin, Available, Expected;
    };
    // Four sections of 100 with 134 for the notes: moving one leaves 300 against 234, so one goes.
    // With 200 for the notes the same move would only make it 300 against 300, and none goes. In a
    // box of 350 the first column's 400 is too tall, so the section moves after all, since 200 +
    // 100 fits. Six sections of 50 give up two: a third would make 150 against 150, and in a box
    // of 120 it would not fit in any case.
    const Case cases[] = {
        {{}, -1, 134, 500, 0},
        {{100, 100, 100, 100}, 3, 134, 1000, 1},
        {{100, 100, 100, 100}, 3, 200, 1000, 0},
        // The first column taller than the box: a section that fits moves too.
        {{100, 100, 100, 100}, 3, 200, 350, 1},
        {{50, 50, 50, 50, 50, 50}, 5, 0, 1000, 2},
        // A section too tall for what is left stays.
        {{50, 50, 50, 50, 50, 50}, 5, 0, 120, 2},
        {{400, 10, 10, 10}, 3, 0, 300, 3},
        // Only the sections up to Last count.
        {{100, 100, 100, 100}, 1, 0, 1000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Last << " " << c.NotesMin << " " << c.Available);
        // A wrong count comes from the rule itself, not from the window: the function gets plain
        // numbers, so a change to the balance can be checked here without a form or a database.
        EXPECT_EQ(SecondColumnCount(c.H, c.Last, c.NotesMin, c.Available), c.Expected);
    }
}

TEST(CardLayoutRulesTest, theNotesFillTheirColumnWhenBothColumnsFitAndLeadsCountExactly) {
    // Sum is the height of the sections above the notes and Other the height of the column beside
    // them. Need is the height the whole text would take, NotesMin the least the notes may get.
    // The smaller of the two is what has to fit under Sum.
    struct Case {
        int Sum, Other, NotesMin, Need, Available;
        bool Fits;
    };
    // Traced: 100 + 50 = 150 fits into 200, though the minimum of 134 would not. With a need of
    // 500 the minimum counts instead, 100 + 134 = 234, which fails at 200 and just fits at 234, so
    // the bound is inclusive. The fourth case fails on the column beside alone, 300 against 250,
    // and passes once 300 is available.
    const Case cases[] = {
        {100, 0, 134, 50, 200, true},    // what the notes need fits
        {100, 0, 134, 500, 200, false},  // neither their minimum nor their need
        {100, 0, 134, 500, 234, true},   // their minimum fits
        {100, 300, 134, 50, 250, false}, // the column beside is taller
        {100, 300, 134, 500, 300, true},
        {0, 0, 0, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Sum << " " << c.Other << " " << c.Need << " " << c.Available);
        EXPECT_EQ(CardNotesFit(c.Sum, c.Other, c.NotesMin, c.Need, c.Available), c.Fits);
    }
    const QStringList abc{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    // The count stops at the first difference: in a, x, c the matching c after the x no longer
    // counts, so the result is 1. A shorter list ends it as well, and the comparison is
    // case-sensitive, so A against a gives 0.
    EXPECT_EQ(EqualLeadCount(abc, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("d")}), 2);
    EXPECT_EQ(EqualLeadCount(abc, {QStringLiteral("a"), QStringLiteral("b")}), 2);
    EXPECT_EQ(EqualLeadCount(abc, abc), 3);
    EXPECT_EQ(EqualLeadCount({}, abc), 0);
    EXPECT_EQ(EqualLeadCount(abc, {QStringLiteral("A"), QStringLiteral("b")}), 0);
    EXPECT_EQ(EqualLeadCount(abc, {QStringLiteral("a"), QStringLiteral("x"), QStringLiteral("c")}), 1);
}

// ---- The window ----------------------------------------------------------------------------------------

class ContactsPaneTest : public vexauitest::FormsDBTest {
protected:
    // The base fixture has to come first, because the helpers below work on its DB. The texts,
    // settings and hooks set afterwards are global, so each of them would reach the next test
    // unless TearDown puts it back.
    void SetUp() override {
        FormsDBTest::SetUp();
        TLangTexts texts{{237, QStringLiteral("My contacts")}, {123, QStringLiteral("Notes")},
                         {220, QStringLiteral("Groups")}, {620, QStringLiteral("Phones")},
                         {621, QStringLiteral("Internet")}, {622, QStringLiteral("Addresses")},
                         {623, QStringLiteral("Additional")}, {226, QStringLiteral("Notes")},
                         {6082, QStringLiteral("Contact")}, {27, QStringLiteral("Yes")},
                         {314, QStringLiteral("Nickname")}};
        // The captions of the stock fields (text 250 + id).
        for (int id = 1; id < 77; ++id) texts.insert(250 + id, QStringLiteral("Field %1").arg(id));
        SetLangTexts(texts);
        Settings::Layout::ContListWidth = 200;
        Settings::Contacts::QuickAdd = false;
        Settings::Contacts::NoPicture = false;
        // These flags are static and outlive a form. Raised here, they make the first form load
        // fields, contacts and groups whatever the previous test left behind, and Open waits for
        // the last two to drop again.
        TContactsForm::FieldsChanged = TContactsForm::ContactsChanged = TContactsForm::GroupsChanged = true;
        Boxes = std::make_unique<TErrorBoxes>(Errors, 80);
        // Both hand-offs report success without starting anything. URLs are collected in Opened,
        // which lets a test read what the map button would have opened. The lambda captures this,
        // so it has to be removed before the fixture goes.
        SetDesktopHandOff({[this](const QUrl& Url) {
                               Opened << Url.toString();
                               return true;
                           },
                           [](const QString&, const QStringList&) { return true; }});
    }
    void TearDown() override {
        // The form goes first, while the database, the hooks and the settings it may still use are
        // in place. Closing can store or report something too, which is why Errors is judged
        // further down and not before this line.
        Form.reset();
        ModuleRefresh::StopRefreshThreads();
        TContactsForm::ContactsUndoStack.reset();
        SetDesktopHandOff({});
        // A test may install a handler that captures one of its own local variables by reference,
        // as the recipient test does with its list. That variable is gone by now, so the handler
        // must not stay for the next test.
        SetComposeMailHandler(nullptr);
        // An error box raised anywhere in a test, even while its form was being destroyed, fails
        // the test here. Tests therefore need no check of their own for unexpected messages.
        EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
        Settings::Contacts::QuickAdd.Reset();
        Settings::Contacts::NoPicture.Reset();
        Settings::Contacts::VerticalSplit2.Reset();
        Settings::Layout::ContListWidth.Reset();
        Settings::Trash::Enabled.Reset();
        FormsDBTest::TearDown();
    }

    // Stores a contact through a list of its own and returns its ID. Field 1 is set as plain text
    // while the other values go through the HTML setter, so markup in them counts as markup. Call
    // it before Open, because the open form is not told about the new row.
    qint64 NewContact(const QString& first, const std::vector<std::pair<qint32, QString>>& fields = {}) {
        TContactList list(*DB);
        TContact* c = list.AddNew();
        c->SetFieldByID(1, first);
        for (const auto& [id, value] : fields) c->SetFieldByIDHTML(id, value);
        c->SetidAccount(1);
        c->Store(false);
        return c->idItem();
    }
    // Stores the new field and then loads a second list to read its ID back from the database. The
    // lookup goes by name, so the name has to be unique among the fields.
    qint32 AddField(const QString& Name, TFieldType Type, const QStringList& Values = {}, bool AtBottom = false) {
        TContactFieldList fields(*DB, false);
        const qsizetype at = fields.AddField(Name, Type);
        fields.Get(at)->SetValues(Values);
        if (AtBottom) fields.Get(at)->SetShowAtBottom(true);
        fields.Store(false);
        TContactFieldList again(*DB, false);
        return again.Get(again.IndexOfFieldByName(Name))->idField();
    }
    // A list built with true holds groups, which is what makes the static_cast valid. Field 80 is
    // a group's name, and the members are passed as ID text, so they must have been stored before.
    qint64 NewGroup(const QString& Name, const QList<qint64>& Members = {}) {
        TContactList groups(*DB, true);
        auto* group = static_cast<TContactGroup*>(groups.AddNew());
        group->SetFieldByID(80, Name);
        group->SetidAccount(1);
        for (const qint64 member : Members) group->AddContact(QString::number(member));
        groups.Store(false);
        return group->idItem();
    }
    static bool WaitFor(const std::function<bool()>& Condition, int Ms = 20000) {
        return vexatest::ProcessUntil(Condition, Ms);
    }
    // The layout is set before the form is built, with 0 for the grid and 3 for the card. Expected
    // is the total of contacts in the database; groups do not count, so one contact and one group
    // still need 1.
    void Open(int Expected, int Layout = 0, int Width = 1000, int Height = 700) {
        Settings::Contacts::VerticalSplit2 = Layout;
        Form = std::make_unique<TContactsForm>();
        Form->resize(Width, Height);
        Form->UpdateData();
        Form->show();
        // UpdateData finishes later, so the count alone is no sign that the load is over; the
        // flags must have dropped as well. On a timeout the ASSERT leaves only this helper, and
        // the test goes on to its next line with a list that is not ready.
        ASSERT_TRUE(WaitFor([&] {
            return Form->GetListContactCount() == Expected && !TContactsForm::ContactsChanged &&
                   !TContactsForm::GroupsChanged;
        }));
    }
    // Focuses the named contact and shows it at once.
    void Show(const QString& Name, bool Force = true) {
        // The search skips rows with a mark other than 0 and keeps the last match, so a test needs
        // distinct first names to reach the contact it means.
        auto* sel = Form->ContactsVT->selectionModel();
        int row = -1;
        for (int r = 0; r < Form->FContactsModel->NodeCount(); ++r)
            if (Form->FContactsModel->MarkAt(r) == 0 && Form->FContactsModel->ContactAt(r)->GetFieldByID(1) == Name)
                row = r;
        ASSERT_GE(row, 0) << Name.toStdString();
        const QModelIndex node = Form->FContactsModel->index(row, 0);
        sel->setCurrentIndex(node, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // Called directly, so the pane does not have to wait for ShowContactTimer. With Force it
        // is rebuilt even if this contact is already shown; tests that count rebuilds pass false
        // or take their base count after this call.
        Form->ShowContact(Force);
        Settle();
    }
    // The card's deferred passes are done (a resize waits on the redraw
    // timer first).
    bool CardArranged() {
        // Two things can still be due: a posted pass, and the redraw timer that posts one later.
        // Both must be quiet at the same moment.
        const auto idle = [&] { return !Form->FContNewPosted && !Form->RedrawTimer->isActive(); };
        // The layout's own posted passes first: they may start the timer.
        Settle();
        // One quiet moment is not enough, since the events settled after it can start the timer or
        // post a pass again. Hence the second round; without it a test could measure the card
        // halfway through a resize.
        if (!WaitFor(idle, 5000)) return false;
        Settle();
        return WaitFor(idle, 5000);
    }
    void Settle() {
        // Handling an event can post another one, so a single round may leave work behind. This
        // does not wait for a timer that is still running; use WaitFor or CardArranged for that.
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }
    // Reads through a fresh list, so the result is what the database holds and not what the form
    // keeps in memory. A deleted contact gives <missing>, which keeps it apart from a field that
    // is merely empty.
    QString Stored(qint64 Id, qint32 Field) {
        TContactList list(*DB);
        list.Load(QString::number(Id));
        return list.Count() == 1 ? list.Get(0)->GetFieldByIDHTML(Field) : QStringLiteral("<missing>");
    }
    qint64 Count(const QString& Sql) { return DB->ReadFieldAsInt64(Sql); }
    // Gives -1 when the field has no row, which some tests expect. Others must check for it before
    // they use the result as a row index.
    int RowOf(qint32 Field) const {
        for (int r = 0; r < Form->AllSG->rowCount(); ++r)
            if (Form->AllSG->FieldID(r) == Field) return r;
        return -1;
    }
    // The card's row panel of a field in a section; null when none shows.
    static QWidget* CardRow(QWidget* Section, qint32 Field) {
        // Only direct children are looked at. isHidden() tells whether the row itself was hidden,
        // so a row still counts when its section or the window is not on screen; isVisible() would
        // reject it then.
        for (QObject* child : Section->children())
            if (auto* row = qobject_cast<QWidget*>(child);
                row && row->property("CardRow").toBool() && TagOf(row) == Field && !row->isHidden())
                return row;
        return nullptr;
    }
    // The rows come in child order. The address test relies on this when it takes the first entry
    // for the first line of the block.
    static QList<QWidget*> CardRows(QWidget* Section) {
        QList<QWidget*> rows;
        for (QObject* child : Section->children())
            if (auto* row = qobject_cast<QWidget*>(child); row && row->property("CardRow").toBool() && !row->isHidden())
                rows << row;
        return rows;
    }
    static QString CaptionOf(QWidget* Row) {
        auto* label = Row ? Row->findChild<QLabel*>(QStringLiteral("CardCaption")) : nullptr;
        return label ? label->text() : QStringLiteral("<none>");
    }
    // Keys for the grid go straight to the form's handler, and its return value says whether the
    // key was used. That needs neither focus nor an open cell editor. Another target gets a real
    // event and answers through its accepted flag.
    bool Key(QWidget* Target, int K, Qt::KeyboardModifiers Mods = Qt::NoModifier) {
        QKeyEvent press(QEvent::KeyPress, K, Mods);
        if (Target == Form->AllSG) return Form->ContVertSGKeyDown(&press);
        QApplication::sendEvent(Target, &press);
        return press.isAccepted();
    }

    std::unique_ptr<TContactsForm> Form;
    // Boxes is built on Errors, and members are destroyed in reverse order, so Errors has to stay
    // declared before it.
    QStringList Errors, Opened;
    std::unique_ptr<TErrorBoxes> Boxes;
};

// ---- Showing a contact -----------------------------------------------------------------------------------

TEST_F(ContactsPaneTest, theEmailRecipientIsOneMailboxWhateverTheNameHolds) {
    // Quotes, a comma and angle brackets all have a meaning of their own in a mail address. Pasted
    // in unquoted, the comma would split this name into two recipients and <Jr> would look like an
    // address.
    NewContact(QStringLiteral("Ann \"Nan\""), {{2, QStringLiteral("Doe, <Jr>")}, {5, QStringLiteral("ann@example.org")}});
    // Bob does have a value, but no address in it. As he is shown after Ann, this also proves that
    // her recipient does not stay behind when the next contact has none.
    NewContact(QStringLiteral("Bob"), {{14, QStringLiteral("no address")}});
    Open(2, 3);
    QStringList sent;
    SetComposeMailHandler([&sent](const QString&, const QString&, qint64, const QString& To) {
        sent << To;
        return true;
    });
    Show(QStringLiteral("Ann \"Nan\""));
    TContact* ann = Form->GetFocusedContact();
    // The expected text comes from the same formatter the program has at hand, so equality alone
    // could hide a formatter that quotes nothing. The checks on the leading quote and against the
    // plain concatenation below cover that.
    const QString expected = FormatMailboxAddress(ann->Subject().trimmed(), QStringLiteral("ann@example.org"));
    EXPECT_EQ(Form->FCurContactEMail, expected);
    // One mailbox: the name is a quoted phrase, one address in brackets.
    EXPECT_TRUE(Form->FCurContactEMail.startsWith(u'"')) << Form->FCurContactEMail.toStdString();
    EXPECT_TRUE(Form->FCurContactEMail.endsWith(QStringLiteral(" <ann@example.org>")));
    EXPECT_NE(Form->FCurContactEMail, ann->Subject().trimmed() + QStringLiteral(" <ann@example.org>"));
    ASSERT_TRUE(Form->SendEmailACI->isEnabled());
    Form->SendEmailACI->trigger();
    EXPECT_EQ(sent, QStringList{expected});
    // No plain address: no recipient, the button off.
    Show(QStringLiteral("Bob"));
    EXPECT_TRUE(Form->FCurContactEMail.isEmpty());
    EXPECT_FALSE(Form->SendEmailACI->isEnabled());
}

// FPageShows and FCardFills count the rebuilds of the grid page and of the card. Rebuilding on
// each refocus would cost time and replace the editors under the user's hands, so an unforced call
// for the contact already shown must leave the counters alone.
TEST_F(ContactsPaneTest, refocusingTheSameContactRebuildsNothingUnlessForced) {
    NewContact(QStringLiteral("Ann"), {{3, QStringLiteral("555 1234")}});
    NewContact(QStringLiteral("Bob"));
    Open(2);
    Show(QStringLiteral("Ann"));
    const int shows = Form->FPageShows;
    Form->ShowContact(false);
    Form->ShowContact(false);
    EXPECT_EQ(Form->FPageShows, shows);
    Form->ShowContact(true);
    EXPECT_EQ(Form->FPageShows, shows + 1);
    // Unforced, yet it counts: the contact is a different one. Together with the forced call
    // before it that makes two rebuilds since the base count was taken.
    Show(QStringLiteral("Bob"), false);
    EXPECT_EQ(Form->FPageShows, shows + 2);
    EXPECT_EQ(TContactsForm::LastShownContactID, Form->GetFocusedContact()->idItem());
    // The card the same way.
    Form.reset();
    Open(2, 3);
    Show(QStringLiteral("Ann"));
    const int fills = Form->FCardFills;
    Form->ShowContact(false);
    EXPECT_EQ(Form->FCardFills, fills);
    Form->ShowContact(true);
    EXPECT_EQ(Form->FCardFills, fills + 1);
}

// Four contacts and three presses: starting at Ann the focus ends on Dan. The timer of 100 ms
// starts anew with each press, so Bob and Cid are passed without being shown, and the counter
// rises by one instead of three.
TEST_F(ContactsPaneTest, arrowKeysThroughTheListRefreshThePaneOnceAfterTheLastKey) {
    for (const char* name : {"Ann", "Bob", "Cid", "Dan"}) NewContact(QString::fromLatin1(name));
    Open(4);
    Show(QStringLiteral("Ann"));
    EXPECT_EQ(Form->ShowContactTimer->interval(), 100);
    Form->ContactsVT->setFocus();
    const int shows = Form->FPageShows;
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(Form->ContactsVT, Qt::Key_Down);
        // Each key restarts the wait; nothing is shown meanwhile.
        EXPECT_TRUE(Form->ShowContactTimer->isActive());
        // Still the old count, although the focus has already moved on. This holds as long as the
        // check comes within 100 ms of the press.
        EXPECT_EQ(Form->FPageShows, shows);
    }
    ASSERT_TRUE(WaitFor([&] { return !Form->ShowContactTimer->isActive(); }, 5000));
    Settle();
    EXPECT_EQ(Form->FPageShows, shows + 1);
    EXPECT_EQ(TContactsForm::LastShownContactID, Form->GetFocusedContact()->idItem());
    EXPECT_EQ(Form->GetFocusedContact()->GetFieldByID(1), QStringLiteral("Dan"));
}

TEST_F(ContactsPaneTest, aYesNoFieldWithoutAValueReadsAsItsSecondTextInTheGridAndTheCard) {
    // The item model reads a yes/no without a value as its second text: the
    // grid's row is never empty, and the card shows the field as well.
    const qint32 vegan = AddField(QStringLiteral("Vegan"), ftYesNo, {QStringLiteral("Yes"), QStringLiteral("No")});
    const qint32 flag = AddField(QStringLiteral("Flag"), ftCheckBox);
    const qint64 ann = NewContact(QStringLiteral("Ann"));
    NewContact(QStringLiteral("Bob"), {{vegan, QStringLiteral("Yes")}, {flag, QStringLiteral("Yes")}});
    Open(2);
    Show(QStringLiteral("Ann"));
    ASSERT_GE(RowOf(vegan), 0);
    EXPECT_EQ(Form->AllSG->Cell(1, RowOf(vegan)), QStringLiteral("No"));
    // A check box only when set.
    EXPECT_EQ(RowOf(flag), -1);
    Show(QStringLiteral("Bob"));
    ASSERT_GE(RowOf(vegan), 0);
    EXPECT_EQ(Form->AllSG->Cell(1, RowOf(vegan)), QStringLiteral("Yes"));
    ASSERT_GE(RowOf(flag), 0);
    // A check box row keeps its cell text empty. The state sits in the QCheckBox that the grid
    // holds as the object of that row, so code reading only Cell() would take a set box for an
    // empty one.
    EXPECT_TRUE(Form->AllSG->Cell(1, RowOf(flag)).isEmpty());
    EXPECT_TRUE(qobject_cast<QCheckBox*>(Form->AllSG->Object(RowOf(flag))));
    // The old form has to go before Open sets the other layout and builds a new one; the contacts
    // stay in the database, so the same two are found again.
    Form.reset();
    Open(2, 3);
    Show(QStringLiteral("Ann"));
    QWidget* row = CardRow(Form->ContNewAdditPan, vegan);
    ASSERT_TRUE(row);
    auto* label = row->findChild<QLabel*>(QStringLiteral("CardYesNo"));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), QStringLiteral("No"));
    // A click flips and stores it.
    Form->CardYesNoClick(label);
    EXPECT_EQ(label->text(), QStringLiteral("Yes"));
    EXPECT_EQ(Stored(ann, vegan), QStringLiteral("Yes"));
}

// Fields 7 and 9 are two lines of the block whose head is field 6. Only filled lines get a row,
// which gives two rows here, and the block's name comes from the head field, not from the line
// that happens to be first.
TEST_F(ContactsPaneTest, anAddressShowsItsNameAndMapButtonOnItsFirstFilledLineOnly) {
    NewContact(QStringLiteral("Ann"), {{7, QStringLiteral("Main St 1")}, {9, QStringLiteral("Springfield")}});
    Open(1, 3, 1000, 900);
    Show(QStringLiteral("Ann"));
    const QList<QWidget*> rows = CardRows(Form->ContNewAddressesPan);
    ASSERT_EQ(rows.size(), 2);
    TContactField* head = Form->GetFocusedContact()->GetList().Fields().FindField(6);
    ASSERT_TRUE(head);
    EXPECT_EQ(CaptionOf(rows[0]), head->GetAddressName());
    EXPECT_TRUE(CaptionOf(rows[1]).isEmpty());
    auto* firstMap = rows[0]->findChild<QToolButton*>(QStringLiteral("CardMapBtn"));
    auto* secondMap = rows[1]->findChild<QToolButton*>(QStringLiteral("CardMapBtn"));
    ASSERT_TRUE(firstMap && secondMap);
    EXPECT_FALSE(firstMap->isHidden());
    EXPECT_TRUE(secondMap->isHidden());
    // The button searches the whole block.
    firstMap->click();
    ASSERT_EQ(Opened.size(), 1);
    EXPECT_TRUE(Opened[0].contains(QStringLiteral("Main"))) << Opened[0].toStdString();
    EXPECT_TRUE(Opened[0].contains(QStringLiteral("Springfield"))) << Opened[0].toStdString();
    // Cleared lines: no map button.
    for (QWidget* r : rows) {
        auto* edit = r->findChild<QLineEdit*>(QStringLiteral("CardAddressEdit"));
        ASSERT_TRUE(edit);
        // Setting the text in code emits textChanged but not textEdited, so the button has to
        // follow the former. After both lines are cleared nothing is left to search for.
        edit->setText(QString());
    }
    EXPECT_TRUE(firstMap->isHidden());
}

// The notes panel is one widget that changes its parent between the two columns, so its
// parentWidget() tells which arrangement is in force. The resize back to 1400 proves that the move
// works in both directions and leaves nothing stuck in the first column.
TEST_F(ContactsPaneTest, theCardTakesOneColumnBelow800AndTwoAboveWithTheNotesLastInTheSecond) {
    NewContact(QStringLiteral("Ann"), {{2, QStringLiteral("Doe")},
                                       {3, QStringLiteral("555 1234")},
                                       {5, QStringLiteral("ann@example.org")},
                                       {7, QStringLiteral("Main St 1")},
                                       {22, QStringLiteral("Engineer")},
                                       {99, QStringLiteral("Some notes")}});
    Open(1, 3, 1400, 800);
    Show(QStringLiteral("Ann"));
    ASSERT_TRUE(CardArranged());
    Settle();
    // The limit applies to the width of the card's scroll area, not of the window, and it grows
    // with the screen's DPI. This guards the setup: on a screen where 1400 pixels are too few, the
    // test stops here instead of failing on the column checks.
    ASSERT_GT(Form->ContNewSB->width(), ScaleByDPI(800));
    EXPECT_TRUE(Form->FContNewWide);
    EXPECT_FALSE(Form->ContNewCol2Pan->isHidden());
    EXPECT_EQ(Form->ContNewNotesPan->parentWidget(), Form->ContNewCol2Pan);
    // The notes are the last section of the second column.
    // (In the column's layout order: a section moved within the column
    // keeps its place among the children.)
    QWidget* lastShown = nullptr;
    for (int i = 0; i < Form->ContNewCol2Pan->layout()->count(); ++i)
        if (QWidget* w = Form->ContNewCol2Pan->layout()->itemAt(i)->widget(); w && !w->isHidden()) lastShown = w;
    EXPECT_EQ(lastShown, Form->ContNewNotesPan);
    EXPECT_EQ(Form->ContNewNamesPan->parentWidget(), Form->ContNewCol1Pan);
    // Narrower than 800: one column, and back.
    Form->resize(ScaleByDPI(700), 800);
    ASSERT_TRUE(CardArranged());
    EXPECT_FALSE(Form->FContNewWide);
    EXPECT_TRUE(Form->ContNewCol2Pan->isHidden());
    EXPECT_EQ(Form->ContNewNotesPan->parentWidget(), Form->ContNewCol1Pan);
    Form->resize(1400, 800);
    ASSERT_TRUE(CardArranged());
    EXPECT_TRUE(Form->FContNewWide);
    EXPECT_EQ(Form->ContNewNotesPan->parentWidget(), Form->ContNewCol2Pan);
}

TEST_F(ContactsPaneTest, aBottomTextAndABlankNicknameAreAmongTheNamesAndTheGroupsBelow) {
    const qint32 motto = AddField(QStringLiteral("Motto"), ftText, {}, true);
    // Field 77 holds two spaces: blank to the eye, but not an empty string, so it still gets a
    // row. Ann is stored before the group, because the group needs her ID as a member.
    const qint64 ann = NewContact(QStringLiteral("Ann"), {{77, QStringLiteral("  ")}, {motto, QStringLiteral("Carpe")}});
    NewGroup(QStringLiteral("Friends"), {ann});
    Open(1, 3);
    Show(QStringLiteral("Ann"));
    EXPECT_TRUE(CardRow(Form->ContNewNamesPan, motto));
    EXPECT_TRUE(CardRow(Form->ContNewNamesPan, 77));
    EXPECT_FALSE(CardRow(Form->ContNewAdditPan, motto));
    EXPECT_FALSE(Form->ContNewMembPan->isHidden());
    auto* groupsLabel = Form->ContNewMembPan->findChild<QLabel*>(QStringLiteral("CardMembLabel"));
    ASSERT_TRUE(groupsLabel);
    EXPECT_TRUE(groupsLabel->text().contains(QStringLiteral("Friends")));
    // In the grid: the groups row with its button, above the notes.
    Form.reset();
    Open(1);
    Show(QStringLiteral("Ann"));
    // Needed before the next check: if neither row existed, a groups row of -1 and a notes row of
    // 0 would satisfy it by accident.
    ASSERT_GE(Form->FMembershRow, 0);
    EXPECT_EQ(Form->FNotesRow, Form->FMembershRow + 1);
    EXPECT_TRUE(Form->AllSG->Cell(1, Form->FMembershRow).contains(QStringLiteral("Friends")));
    EXPECT_FALSE(Form->MembershBtn->isHidden());
}

// The field's caption and its value both contain the word searched for. A caption without marks is
// therefore down to its column and not to a missing match.
TEST_F(ContactsPaneTest, quickFindTextSwitchesGridEditingOffAndHighlightsValuesButNoCaptions) {
    const qint32 hobby = AddField(QStringLiteral("Hobby"), ftText);
    NewContact(QStringLiteral("Ann"), {{3, QStringLiteral("555 1234")}, {hobby, QStringLiteral("Hobby horse")}});
    Open(1);
    Show(QStringLiteral("Ann"));
    // Without find text the phone row opens the grid's own editor.
    Form->AllSG->setFocus();
    Form->AllSG->setCurrentCell(RowOf(3), 1);
    Settle();
    EXPECT_NE(Form->AllSG->editTriggers(), QAbstractItemView::NoEditTriggers);
    Form->FindCB->setText(QStringLiteral("Hobby"));
    // The search normally starts when the typing pause is over; calling the timer's handler starts
    // it at once.
    Form->FindTimerTimer();
    ASSERT_TRUE(WaitFor([&] { return Form->GetListContactCount() == 1; }));
    Show(QStringLiteral("Ann"));
    EXPECT_EQ(Form->NotesMem->TextToFind().compare(QStringLiteral("Hobby"), Qt::CaseInsensitive), 0);
    Form->AllSG->setCurrentCell(RowOf(3), 1);
    Settle();
    EXPECT_EQ(Form->AllSG->editTriggers(), QAbstractItemView::NoEditTriggers);
    // The value's word is marked, the caption's is not.
    const int row = RowOf(hobby);
    ASSERT_GE(row, 0);
    const QColor mark = ToQColor(TColor(8449791));
    // Paints one cell into an image of its own and counts the pixels that have exactly the mark's
    // colour. Blended edges of letters do not count, but the filled background behind the found
    // word does, so any hit means a highlight.
    const auto marked = [&](int Col) {
        QImage image(400, 40, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 400, 30);
        Form->ContVertSGDrawCell(painter, option, Col, row);
        painter.end();
        int hits = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) hits += QColor(image.pixel(x, y)) == mark ? 1 : 0;
        return hits;
    };
    EXPECT_EQ(Form->AllSG->Cell(0, row), QStringLiteral("Hobby"));
    EXPECT_GT(marked(1), 0);
    EXPECT_EQ(marked(0), 0);
}

TEST_F(ContactsPaneTest, noPictureHidesThePhotoPanelAndAGroupInThePeopleLayoutUsesTheGrid) {
    NewContact(QStringLiteral("Ann"));
    Open(1);
    Show(QStringLiteral("Ann"));
    EXPECT_FALSE(Form->ContPhotoPan->isHidden());
    // The setting alone changes nothing on screen. The contact is already shown, so the forced
    // call is needed for the pane to pick it up.
    Settings::Contacts::NoPicture = true;
    Form->ShowContact(true);
    EXPECT_TRUE(Form->ContPhotoPan->isHidden());
    Settings::Contacts::NoPicture = false;
    Form.reset();
    // A focused group in the people layout: the grid page, no card header.
    const qint64 group = NewGroup(QStringLiteral("Friends"));
    Open(1, 3);
    Show(QStringLiteral("Ann"));
    EXPECT_EQ(Form->ContactEditPC->currentWidget(), Form->AllNewTS);
    QAbstractItemModel* model = Form->GroupsVT->model();
    // Recursive, because the groups form a tree and the new one need not stand at its top level.
    // At most one hit is asked for, and the name must match exactly.
    const QModelIndexList hits = model->match(model->index(0, 0), Qt::DisplayRole, QStringLiteral("Friends"), 1,
                                              Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_FALSE(hits.isEmpty());
    Form->GroupsVT->selectionModel()->setCurrentIndex(hits.first(), QItemSelectionModel::ClearAndSelect);
    // Choosing a group starts a delayed reload of the contact list, which could run in the middle
    // of the checks. It is stopped, and FGroupActive is set by hand so that the group, not the
    // focused contact, is the current item.
    Form->ShowContactsTimer->stop();
    Form->FGroupActive = true;
    Form->ShowContact(true);
    Settle();
    ASSERT_TRUE(Form->GetCurrentItem());
    EXPECT_EQ(Form->GetCurrentItem()->idItem(), group);
    EXPECT_EQ(Form->ContactEditPC->currentWidget(), Form->AllTS);
    EXPECT_TRUE(Form->ContNewPnl->isHidden());
    EXPECT_GE(RowOf(80), 0);
}

// ---- The grid's stores ------------------------------------------------------------------------------------

TEST_F(ContactsPaneTest, clearingTheLastValueDeletesTheContactOutrightButOneWithAPhotoOrFileStays) {
    // The trash is switched on deliberately. With it off, a missing row would prove nothing; here
    // it shows that an emptied contact goes past the trash.
    Settings::Trash::Enabled = true;
    const qint64 ann = NewContact(QStringLiteral("Ann"));
    const qint64 bob = NewContact(QStringLiteral("Bob"));
    const qint64 cid = NewContact(QStringLiteral("Cid"));
    {
        // The photo is stored before the form opens, so the list loads Bob with it. The picture is
        // the one thing that keeps him once his name is gone.
        TContactList list(*DB);
        list.Load(QString::number(bob));
        QImage red(20, 20, QImage::Format_ARGB32);
        red.fill(Qt::red);
        TPicture picture;
        picture.SetImage(red);
        list.Get(0)->SetPicture(&picture);
        list.Get(0)->Store(false);
    }
    // The attachment is written straight to the view with a new ID and Cid as its parent. He has
    // no other content, so his survival below depends on this row alone.
    Exec(QStringLiteral("insert into ATTACHMENTEDITVIEW (IDATTACHMENT, IDPARENT, FILENAME) values (%1, %2, 'f.txt')")
             .arg(NewItemID(itAttachment))
             .arg(cid));
    Open(3);
    const auto clearName = [&](const QString& Name) {
        Show(Name);
        const int row = RowOf(1);
        ASSERT_GE(row, 0);
        // Changes the cell only; nothing reaches the contact until StoreCardGridRow takes the text
        // over. The name was the last value, so this store has to decide between saving and
        // deleting.
        Form->AllSG->SetCell(1, row, QString());
        Form->StoreCardGridRow(Form->AllSG, row);
        Settle();
    };
    clearName(QStringLiteral("Ann"));
    // Gone for good, not to the trash, and out of the list.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from Contacts where idContact=%1").arg(ann)), 0);
    EXPECT_LT(Form->FContactsModel->RowOfID(ann), 0);
    clearName(QStringLiteral("Bob"));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from Contacts where idContact=%1").arg(bob)), 1);
    EXPECT_TRUE(Stored(bob, 1).isEmpty());
    clearName(QStringLiteral("Cid"));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from Contacts where idContact=%1").arg(cid)), 1);
}

// The events belong to the date in field 15 and carry the contact's name in their titles, so
// storing field 1 has to touch rows of another kind as well. Anna is a good new name because a
// title still beginning with Ann alone would not pass.
TEST_F(ContactsPaneTest, aContactRenamedInTheGridRenamesItsDateEvents) {
    const QString date = ContactDateToStr(TDateTime::EncodeDate(1990, 6, 10));
    const qint64 ann = NewContact(QStringLiteral("Ann"), {{15, date}});
    Open(1);
    Show(QStringLiteral("Ann"));
    const int row = RowOf(1);
    ASSERT_GE(row, 0);
    Form->AllSG->SetCell(1, row, QStringLiteral("Anna"));
    Form->StoreCardGridRow(Form->AllSG, row);
    EXPECT_EQ(Stored(ann, 1), QStringLiteral("Anna"));
    TTaskList events(*DB);
    events.LoadForContactField(ann, 15);
    // Without this check the loop would pass on an empty list, and lost events would look like
    // renamed ones.
    ASSERT_GT(events.Count(), 0);
    for (qsizetype i = 0; i < events.Count(); ++i)
        EXPECT_TRUE(events.Get(i)->Title().startsWith(QStringLiteral("Anna"))) << events.Get(i)->Title().toStdString();
}

// The yes/no field switches between its two texts, so Space takes No to Yes and back. The check
// box has no second text: switching it off stores an empty value, which is also why its row
// vanishes for contacts that do not have it set.
TEST_F(ContactsPaneTest, spaceOnYesNoStoresAtOnceAndEscapeRestoresTheStoredValue) {
    const qint32 vegan = AddField(QStringLiteral("Vegan"), ftYesNo, {QStringLiteral("Yes"), QStringLiteral("No")});
    const qint32 flag = AddField(QStringLiteral("Flag"), ftCheckBox);
    const qint64 ann = NewContact(QStringLiteral("Ann"), {{vegan, QStringLiteral("No")},
                                                          {flag, QStringLiteral("Yes")},
                                                          {16, QStringLiteral("Acme")}});
    Open(1);
    Show(QStringLiteral("Ann"));
    Form->AllSG->setCurrentCell(RowOf(vegan), 1);
    EXPECT_TRUE(Key(Form->AllSG, Qt::Key_Space));
    EXPECT_EQ(Stored(ann, vegan), QStringLiteral("Yes"));
    EXPECT_TRUE(Key(Form->AllSG, Qt::Key_Space));
    EXPECT_EQ(Stored(ann, vegan), QStringLiteral("No"));
    Form->AllSG->setCurrentCell(RowOf(flag), 1);
    EXPECT_TRUE(Key(Form->AllSG, Qt::Key_Space));
    EXPECT_TRUE(Stored(ann, flag).isEmpty());
    // Escape: the cell shows the stored value again, nothing is stored.
    const int company = RowOf(16);
    Form->AllSG->setCurrentCell(company, 1);
    Form->AllSG->SetCell(1, company, QStringLiteral("Typed"));
    EXPECT_TRUE(Key(Form->AllSG, Qt::Key_Escape));
    EXPECT_EQ(Form->AllSG->Cell(1, company), QStringLiteral("Acme"));
    // Storing after Escape is the real proof. Had Typed survived anywhere behind the cell, this
    // call would write it to the database.
    Form->StoreCardGridRow(Form->AllSG, company);
    EXPECT_EQ(Stored(ann, 16), QStringLiteral("Acme"));
}

TEST_F(ContactsPaneTest, tabLeavesTheGridForTheGroupsButtonOrTheNotesAndACaptionDoubleClickCopies) {
    const qint64 ann = NewContact(QStringLiteral("Ann"), {{3, QStringLiteral("555 1234")}});
    NewContact(QStringLiteral("Bob"), {{3, QStringLiteral("555 9876")}});
    NewGroup(QStringLiteral("Friends"), {ann});
    Open(2);
    // Qt gives keyboard focus only within the active window, so without this line the hasFocus()
    // checks below would wait in vain.
    QApplication::setActiveWindow(Form.get());
    Show(QStringLiteral("Bob"));
    Form->AllSG->setFocus();
    // From the last row Tab leaves the grid. Bob is in no group and has no groups button to stop
    // at, so the focus lands in the notes; for Ann, a member of Friends, the same key stops at the
    // button first.
    Form->AllSG->setCurrentCell(Form->AllSG->rowCount() - 1, 1);
    EXPECT_TRUE(Key(Form->AllSG, Qt::Key_Tab));
    EXPECT_TRUE(WaitFor([&] { return Form->NotesMem->RichViewEdit()->hasFocus(); }, 2000));
    Form->AllSG->setFocus();
    Form->AllSG->setCurrentCell(0, 1);
    EXPECT_TRUE(Key(Form->AllSG, Qt::Key_Backtab));
    EXPECT_TRUE(WaitFor([&] { return Form->NotesMem->RichViewEdit()->hasFocus(); }, 2000));
    Show(QStringLiteral("Ann"));
    ASSERT_FALSE(Form->MembershBtn->isHidden());
    Form->AllSG->setFocus();
    Form->AllSG->setCurrentCell(Form->AllSG->rowCount() - 1, 1);
    EXPECT_TRUE(Key(Form->AllSG, Qt::Key_Tab));
    EXPECT_TRUE(WaitFor([&] { return Form->MembershBtn->hasFocus(); }, 2000));
    // The caption of the phone row copies the number.
    const int phone = RowOf(3);
    // The handler takes a position, not a cell, so the caption's rectangle is looked up first. It
    // must be column 0: the click there copies the value beside it.
    const QRect caption = Form->AllSG->visualRect(Form->AllSG->model()->index(phone, 0));
    Form->ContVertSGDblClick(caption.center());
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("555 1234"));
}

// ---- The floating editors ---------------------------------------------------------------------------------

TEST_F(ContactsPaneTest, nothingIsArrangedWhileFillingOrHiddenAndTheNotesRowIsAtLeast100High) {
    NewContact(QStringLiteral("Ann"), {{3, QStringLiteral("555 1234")}, {99, QStringLiteral("notes")}});
    // Only 300 high, so the space left for the notes is small and their minimum row height has to
    // take effect.
    Open(1, 0, 1000, 300);
    Show(QStringLiteral("Ann"));
    ASSERT_GE(Form->FNotesRow, 0);
    EXPECT_GE(Form->AllSG->rowHeight(Form->FNotesRow), 100);
    EXPECT_FALSE(Form->NotesMem->isHidden());
    // While the pane fills: no pass, its width is measured again later.
    Form->FContVertTextWidth = 12345;
    Form->FUpdatingContact = true;
    Form->ArrangeFieldEditors(-1, false);
    EXPECT_EQ(Form->FContVertTextWidth, -1);
    Form->FUpdatingContact = false;
    Form->ArrangeFieldEditors(-1, false);
    EXPECT_GT(Form->FContVertTextWidth, 0);
    // Hidden: no pass either.
    Form->hide();
    Form->FContVertTextWidth = 12345;
    Form->ArrangeFieldEditors(-1, false);
    EXPECT_EQ(Form->FContVertTextWidth, -1);
}

TEST_F(ContactsPaneTest, aFocusedEditorOutOfViewWaitsAboveTheGridWithItsCaret) {
    NewContact(QStringLiteral("Ann"), {{3, QStringLiteral("555 1234")}});
    Open(1);
    QApplication::setActiveWindow(Form.get());
    Show(QStringLiteral("Ann"));
    auto* dial = qobject_cast<QToolButton*>(Form->AllSG->Object(RowOf(3)));
    ASSERT_TRUE(dial);
    EXPECT_FALSE(dial->isHidden());
    // A focused control is parked, not hidden; an unfocused one is hidden.
    QLineEdit parked(Form->AllSGPan);
    parked.setText(QStringLiteral("abc"));
    parked.show();
    parked.setFocus();
    ASSERT_TRUE(WaitFor([&] { return parked.hasFocus(); }, 2000));
    parked.setCursorPosition(2);
    // Qt takes the focus from a widget that is hidden, and typing would then go elsewhere. Moved
    // to a negative position, the edit is out of sight but keeps focus and caret; its bottom edge
    // must lie above 0, or a strip would still show.
    Form->HideOrParkControl(&parked, false, 0);
    EXPECT_FALSE(parked.isHidden());
    EXPECT_LT(parked.y() + parked.height(), 0);
    EXPECT_TRUE(parked.hasFocus());
    EXPECT_EQ(parked.cursorPosition(), 2);
    Form->HideOrParkControl(dial, false, RowOf(3));
    EXPECT_TRUE(dial->isHidden());
}

// The company beside the address gives the grid other rows than the block. PageUp and PageDown
// need them: with the block as first or last row the current row could stay put and the check
// would still pass.
TEST_F(ContactsPaneTest, theMapButtonComesWithTheFirstCharacterAndPageKeysLeaveTheBlock) {
    NewContact(QStringLiteral("Ann"), {{3, QStringLiteral("555 1234")}, {7, QStringLiteral("Main St 1")},
                                       {16, QStringLiteral("Acme")}});
    Open(1, 0, 1000, 800);
    Show(QStringLiteral("Ann"));
    const int row = RowOf(6);
    ASSERT_GE(row, 0);
    auto* sub = dynamic_cast<TContGrid*>(Form->AllSG->Object(row));
    ASSERT_TRUE(sub && sub->MapBtn);
    EXPECT_EQ(sub->rowCount(), 1);
    EXPECT_FALSE(sub->MapBtn->isHidden());
    Form->AddressesSetEditText(*sub, 0, QString());
    EXPECT_TRUE(sub->MapBtn->isHidden());
    Form->AddressesSetEditText(*sub, 0, QStringLiteral("M"));
    EXPECT_FALSE(sub->MapBtn->isHidden());
    // PageUp and PageDown from the block: the grid's first and last rows.
    Form->AllSG->setCurrentCell(row, 1);
    QKeyEvent pageUp(QEvent::KeyPress, Qt::Key_PageUp, Qt::NoModifier);
    // The block is a grid inside a row of the outer grid and gets these keys first. Its handler
    // passes them on by moving the current row of AllSG, and returning true keeps the inner grid
    // from using the key as well.
    EXPECT_TRUE(Form->AddressesKeyDown(*sub, &pageUp));
    EXPECT_EQ(Form->AllSG->currentRow(), 0);
    Form->AllSG->setCurrentCell(row, 1);
    QKeyEvent pageDown(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
    EXPECT_TRUE(Form->AddressesKeyDown(*sub, &pageDown));
    EXPECT_EQ(Form->AllSG->currentRow(), Form->AllSG->rowCount() - 1);
}

// Two ways of leaving a line are covered. Moving to another line within the block stores the one
// left, and for the line edited last, which has no next line to go to, AddressesExit does it.
// Either one missing would lose typed text.
TEST_F(ContactsPaneTest, anAddressLineLeftForTheNextOneIsStored) {
    const qint64 ann =
        NewContact(QStringLiteral("Ann"), {{7, QStringLiteral("Main St 1")}, {9, QStringLiteral("Springfield")}});
    Open(1, 0, 1000, 800);
    Show(QStringLiteral("Ann"));
    const int row = RowOf(6);
    ASSERT_GE(row, 0);
    auto* sub = dynamic_cast<TContGrid*>(Form->AllSG->Object(row));
    ASSERT_TRUE(sub);
    ASSERT_EQ(sub->rowCount(), 2);
    Form->AllSG->setCurrentCell(row, 1);
    sub->setCurrentCell(0, 0);
    // Typed into the first line, then on to the second: the first is stored.
    Form->AddressesSetEditText(*sub, 0, QStringLiteral("Main St 2"));
    sub->setCurrentCell(1, 0);
    EXPECT_EQ(Stored(ann, 7), QStringLiteral("Main St 2"));
    // Leaving the first line must not write to its neighbour.
    EXPECT_EQ(Stored(ann, 9), QStringLiteral("Springfield"));
    Form->AddressesSetEditText(*sub, 1, QStringLiteral("Shelbyville"));
    Form->AddressesExit(*sub);
    EXPECT_EQ(Stored(ann, 9), QStringLiteral("Shelbyville"));
}

// The row's editor exists only once its cell is current, so the focus and the cell are set before
// Object() is asked for it. The IsNotesTEF flag is then switched on the same editor with the same
// text, which leaves the flag as the sole reason for the changed wrap mode.
TEST_F(ContactsPaneTest, aRowEditorUpToTwoLinesHighDoesNotWrapUnlessItHoldsNotes) {
    NewContact(QStringLiteral("Ann"), {{16, QStringLiteral("Acme Corporation")}});
    Open(1);
    QApplication::setActiveWindow(Form.get());
    Show(QStringLiteral("Ann"));
    const int row = RowOf(16);
    ASSERT_GE(row, 0);
    Form->AllSG->setFocus();
    Form->AllSG->setCurrentCell(row, 1);
    Settle();
    auto* rich = dynamic_cast<TTagEditFrame*>(Form->AllSG->Object(row));
    ASSERT_TRUE(rich);
    Form->ArrangeFieldEditors(row, false);
    EXPECT_EQ(rich->RichViewEdit()->lineWrapMode(), QTextEdit::NoWrap);
    rich->IsNotesTEF = true;
    Form->ArrangeFieldEditors(row, false);
    EXPECT_EQ(rich->RichViewEdit()->lineWrapMode(), QTextEdit::WidgetWidth);
    // Left: the text reaches the contact.
    rich->SetText(QStringLiteral("Acme Inc"));
    Form->RowEditorExit(rich);
    // This looks at the contact in the form's memory, not at the database, so it shows only that
    // the exit handler took the text over.
    EXPECT_EQ(Form->GetFocusedContact()->GetFieldByID(16), QStringLiteral("Acme Inc"));
}

// ---- The card's edits -----------------------------------------------------------------------------------

TEST_F(ContactsPaneTest, aCardDateIsStoredWhenItsEditIsLeftAndEmptyButtonsHide) {
    const qint64 ann = NewContact(QStringLiteral("Ann"), {{3, QStringLiteral("555 1234")},
                                                          {15, ContactDateToStr(TDateTime::EncodeDate(1990, 6, 10))}});
    Open(1, 3, 1000, 900);
    Show(QStringLiteral("Ann"));
    QWidget* row = CardRow(Form->ContNewAdditPan, 15);
    ASSERT_TRUE(row);
    auto* edit = row->findChild<QLineEdit*>(QStringLiteral("CardDateEdit"));
    ASSERT_TRUE(edit);
    const QString picked = ContactDateToStr(TDateTime::EncodeDate(1991, 7, 11));
    edit->setText(picked);
    // Typed: the contact has it, the database not yet.
    EXPECT_EQ(Form->GetFocusedContact()->GetFieldByID(15), picked);
    EXPECT_NE(Stored(ann, 15), picked);
    Form->CardEditExit(edit);
    EXPECT_EQ(Stored(ann, 15), picked);
    // A phone cleared: its dial button goes.
    QWidget* phone = CardRow(Form->ContNewPhonesPan, 3);
    ASSERT_TRUE(phone);
    auto* dial = phone->findChild<QToolButton*>(QStringLiteral("CardDialBtn"));
    auto* number = phone->findChild<QLineEdit*>(QStringLiteral("CardPhoneEdit"));
    ASSERT_TRUE(dial && number);
    EXPECT_FALSE(dial->isHidden());
    number->setText(QString());
    EXPECT_TRUE(dial->isHidden());
}

TEST_F(ContactsPaneTest, aCardDateMovedBeforeTheCardIsBuiltAnewMovesItsYearlyReminders) {
    // With the clock fixed at 1 March 2026, both 10 June and 10 July still lie ahead that year. On
    // a real clock the first reminder would fall into a changing year and the fixed dates below
    // would stop matching.
    TDateTime::SetClockForTesting(TDateTime::Encode(2026, 3, 1, 12, 0));
    // The destructor gives the clock back even when an ASSERT ends the test early.
    struct TClock {
        ~TClock() { TDateTime::ReleaseClockForTesting(); }
    } clock;
    // What builds the card anew: another contact chosen, the favourite mark.
    const std::vector<std::pair<QString, std::function<void(const QString&)>>> cases{
        {QStringLiteral("Focus"), [this](const QString& Other) { Show(Other); }},
        {QStringLiteral("Favourite"), [this](const QString&) { Form->FavoriteForTBExecute(); }}};
    int contacts = 0;
    // The database is kept between the passes, so the contacts add up: Open expects 2 in the first
    // pass and 4 in the second. Prefixing the case's name keeps the first names distinct for Show.
    for (const auto& [name, leave] : cases) {
        SCOPED_TRACE(name.toStdString());
        Form.reset();
        const QString first = u'A' + name, other = u'B' + name;
        const qint64 ann = NewContact(first, {{15, ContactDateToStr(TDateTime::EncodeDate(1990, 6, 10))}});
        NewContact(other);
        contacts += 2;
        {
            // The reminder is made for the old date, 10 June, before the form opens. The edit then
            // moves the date by a month, and the reminder has to follow it.
            TContFieldReminder reminder(*DB, ann, 15);
            reminder.SetTime(TDateTime::EncodeDate(1990, 6, 10));
            reminder.Store(0, false, false);
        }
        Open(contacts, 3, 1000, 900);
        Show(first);
        QWidget* row = CardRow(Form->ContNewAdditPan, 15);
        ASSERT_TRUE(row);
        auto* edit = row->findChild<QLineEdit*>(QStringLiteral("CardDateEdit"));
        ASSERT_TRUE(edit);
        edit->setText(ContactDateToStr(TDateTime::EncodeDate(1990, 7, 10)));
        Form->CardEditExit(edit);
        // Runs after the edit was left but before anything is checked. Building the card anew
        // replaces the edit and its row, so an update still pending there would be lost, and the
        // reminders would stay in June.
        leave(other);
        const QString rows =
            QStringLiteral("select count(*) from ReminderEditView where idTask=%1 and idField=15").arg(ann);
        // The three counts belong together. The total of 20 rules out doubled or missing rows, the
        // second finds one reminder on 10 July 2026, and the third none on 10 June. Each day is a
        // half-open range, so the time of day does not matter.
        EXPECT_EQ(Count(rows), 20);
        EXPECT_EQ(Count(rows + QStringLiteral(" and ShowTime >= '2026-07-10' and ShowTime < '2026-07-11'")), 1);
        EXPECT_EQ(Count(rows + QStringLiteral(" and ShowTime >= '2026-06-10' and ShowTime < '2026-06-11'")), 0);
    }
}

// Every row's caption stands at the same place and its editor right after
// it, the date row too; the text rows fit their text without a scroll bar;
// the map button shows the main window's marker.
TEST_F(ContactsPaneTest, theCardsRowsLineUpWithoutScrollBarsAndTheMapButtonShowsTheMarker) {
    TImageList images(nullptr, QStringLiteral("PhoneBtn2IL"), 16, 16);
    QImage marker(16, 16, QImage::Format_ARGB32);
    marker.fill(Qt::red);
    // The marker is the second image, index 1, and has a plain colour that can be recognised again
    // on the button.
    images.SetImages(16, 16, {QImage(16, 16, QImage::Format_ARGB32), marker});
    SetMainImageList(TMainImageList::PhoneBtn2IL, &images);
    // Declared after the image list and so destroyed before it: the global pointer is cleared
    // while the list still exists, also when an ASSERT leaves the test early.
    struct TRelease {
        ~TRelease() { SetMainImageList(TMainImageList::PhoneBtn2IL, nullptr); }
    } release;
    NewContact(QStringLiteral("Ann"), {{2, QStringLiteral("Doe")},
                                       {16, QStringLiteral("Acme")},
                                       {7, QStringLiteral("Main St 1")},
                                       {15, ContactDateToStr(TDateTime::EncodeDate(1990, 6, 10))}});
    Open(1, 3, 1000, 900);
    Show(QStringLiteral("Ann"));
    ASSERT_TRUE(CardArranged());
    const QList<QWidget*> names = CardRows(Form->ContNewNamesPan);
    ASSERT_GE(names.size(), 3);
    // Rows of three sections are compared with one another, because the captions have to line up
    // down the whole card and not just within a section.
    const QList<QWidget*> rows = names + CardRows(Form->ContNewAddressesPan) + CardRows(Form->ContNewAdditPan);
    auto* firstCaption = rows[0]->findChild<QLabel*>(QStringLiteral("CardCaption"));
    ASSERT_TRUE(firstCaption);
    for (QWidget* row : rows) {
        auto* caption = row->findChild<QLabel*>(QStringLiteral("CardCaption"));
        ASSERT_TRUE(caption) << CaptionOf(row).toStdString();
        EXPECT_EQ(caption->x(), firstCaption->x()) << CaptionOf(row).toStdString();
    }
    QWidget* dateRow = CardRow(Form->ContNewAdditPan, 15);
    ASSERT_TRUE(dateRow);
    auto* dateCaption = dateRow->findChild<QLabel*>(QStringLiteral("CardCaption"));
    auto* date = dateRow->findChild<QLineEdit*>(QStringLiteral("CardDateEdit"));
    ASSERT_TRUE(dateCaption && date);
    // No gap and no overlap: the editor starts exactly where the caption's width ends.
    EXPECT_EQ(date->x(), dateCaption->x() + dateCaption->width());
    for (QWidget* row : names) {
        auto* rich = row->findChild<TTagEditFrame*>(QStringLiteral("CardRichField"));
        ASSERT_TRUE(rich) << CaptionOf(row).toStdString();
        EXPECT_EQ(rich->RichViewEdit()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff) << CaptionOf(row).toStdString();
        EXPECT_FALSE(rich->RichViewEdit()->verticalScrollBar()->isVisible()) << CaptionOf(row).toStdString();
    }
    const QList<QWidget*> addresses = CardRows(Form->ContNewAddressesPan);
    ASSERT_FALSE(addresses.isEmpty());
    auto* map = addresses[0]->findChild<QToolButton*>(QStringLiteral("CardMapBtn"));
    ASSERT_TRUE(map);
    // The icon is converted to the marker's format first, so that the two pixel values can be
    // compared directly. One pixel in the middle is enough for an image of a single colour.
    EXPECT_EQ(map->icon().pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32).pixel(8, 8),
              marker.pixel(8, 8));
}

// The panel inside the scroll area is the measure. As high as the viewport, it leaves the card
// nothing to scroll; higher, and the card scrolls as a whole. Only one of the two, editor or card,
// should scroll at a time, hence the paired checks of policy and height.
TEST_F(ContactsPaneTest, theCardNotesScrollInsideWhileTheColumnHasRoomAndGrowWhenItHasNone) {
    NewContact(QStringLiteral("Ann"), {{2, QStringLiteral("Doe")}, {99, QStringLiteral("one")}});
    Open(1, 3, 700, 700);
    Show(QStringLiteral("Ann"));
    ASSERT_TRUE(CardArranged());
    QTextEdit* editor = Form->ContNewNotesTEF->RichViewEdit();
    // Short notes fill the rest of the column, no bar.
    EXPECT_EQ(editor->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(Form->ContNewSBPan->height(), Form->ContNewSB->viewport()->height());
    // Long notes in a column with room: the editor scrolls them itself.
    QString lines;
    for (int i = 0; i < 80; ++i) lines += QStringLiteral("line %1<br>").arg(i);
    Form->ContNewNotesTEF->SetText(lines);
    // Called by hand so that the card reacts to the new text. The arranging runs later, which is
    // why the checks wait for CardArranged.
    Form->CardNotesChange();
    ASSERT_TRUE(CardArranged());
    EXPECT_EQ(editor->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(Form->ContNewSBPan->height(), Form->ContNewSB->viewport()->height());
    // A box too low for the sections and the notes' minimum: the notes take
    // what they need and the card scrolls.
    Form->resize(700, 240);
    ASSERT_TRUE(CardArranged());
    // Makes sure the case is the intended one: a viewport lower than the notes' minimum alone
    // cannot hold the sections too. In a higher box the notes could go on scrolling inside, and
    // the checks below would fail for the wrong reason.
    ASSERT_LT(Form->ContNewSB->viewport()->height(), ScaleByDPI(134));
    EXPECT_EQ(editor->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_GT(Form->ContNewSBPan->height(), Form->ContNewSB->viewport()->height());
    EXPECT_GE(Form->ContNewNotesPan->height(), int(editor->document()->size().height()));
}

} // namespace
