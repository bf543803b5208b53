// The contacts window's detail header and item commands over an embedded
// database: the notes editors' commits, the name box and its links, copying
// a card value, the tab buttons and pages, the tag strip's place and its
// removals, the avatar's star and photo commands, the conversions, the tag
// commands (also on the collected addresses), the tags filter, public and
// private, the Actions menu and the related-items panel.
#include "modules/contacts/ContactsForm.h"
#include "modules/calendar/tests/ErrorBoxes.h"
#include "testing/TestSupport.h"
#include "testing/ToolsShellFake.h"
#include "testing/SyncAccountsShellFake.h"

#include "core/items/Contact.h"
#include "core/items/ContactGroup.h"
#include "core/items/ModuleViews.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsItems.h"
#include "core/settings/SettingsOther.h"
#include "core/settings/Tags.h"
#include "core/utils/DateUtils.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "core/utils/Picture.h"
#include "core/utils/UserPrompts.h"
#include "modules/calendar/ToDoHooks.h"
#include "modules/contacts/ContEditDlg.h"
#include "modules/contacts/ContactsList.h"
#include "modules/contacts/tests/ContactsSelection.h"
#include "modules/contacts/tests/RecordingLinksPanel.h"
#include "modules/frames/AttachmFilesFrame.h"
#include "modules/frames/SyncThr.h"
#include "modules/frames/TagEditFrame.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/NodeTreeModel.h"
#include "ui/foundation/PickMenus.h"
#include "ui/foundation/TagEditing.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/tests/FormsDBFixture.h"
#include "ui/foundation/undo/UndoStack.h"
#include "ui/foundation/widgets/SearchEdit.h"
#include "ui/shell/ShellServices.h"
#include "testing/NotesShellFake.h"

#include <QAction>
#include <optional>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

namespace {

// A tag strip whose width in one row the test chooses; it records what
// the window asks and hands the remove and changed events back.
class TFakeTagsFrame : public QWidget, public ITagsFrame {
public:
    using QWidget::QWidget;
    QWidget* Widget() override { return this; }
    void UpdateTags(TVexaItem* Item, bool ReadOnly, QWidget*, bool) override {
        // The strip only records here: a null item leaves Shown empty, and no child widgets are
        // built, so a test reads back exactly what the window last asked for.
        ++Updates;
        Shown = Item ? Item->GetTags() : QString();
        ShownReadOnly = ReadOnly;
    }
    // True only while the item's tags still equal the string of the last UpdateTags. A null item
    // gives false even when Shown is empty.
    bool KeepTags(TVexaItem* Item, bool, QWidget*) override { return Item && Item->GetTags() == Shown; }
    // Both width queries give the same number and ignore the text, so the Width a test sets enters
    // the window's placing arithmetic unchanged.
    int FullWidth(const QString&, bool) override { return Width; }
    int TagsWidth() const override { return Width; }
    void ClearSelection() override {}
    bool HasSelection() const override { return false; }
    bool AllSelected() const override { return true; }
    // The window's handlers are kept so that a test can call Changed() or Delete("red") itself, as
    // if the user had clicked in the strip.
    void SetOnTagsChanged(std::function<void()> Handler) override { Changed = std::move(Handler); }
    void SetOnDelTagClick(std::function<void(const QString&)> Handler) override { Delete = std::move(Handler); }

    int Width = 0;
    int Updates = 0;
    QString Shown;
    bool ShownReadOnly = false;
    std::function<void()> Changed;
    std::function<void(const QString&)> Delete;
};

// SetUp puts test doubles into process-wide hooks, settings and flags, and TearDown takes them out
// again. Tests add contacts first, call Open with the number the list must reach, drive the form's
// handlers directly, and check the result through fresh reads of the database. Whatever a test
// changes in a static or global must be put back here, or it leaks into the next test.
class ContactsHeaderTest : public vexauitest::FormsDBTest {
protected:
    void SetUp() override {
        FormsDBTest::SetUp();
        // Captions are pinned by their text number, so tests can compare with fixed words, such as
        // "Related" in the tab button's width or "Count:" in the conversion prompt.
        SetLangTexts({{237, QStringLiteral("My contacts")}, {207, QStringLiteral("Collected")},
                      {6082, QStringLiteral("Contact")}, {2300, QStringLiteral("Attachments")},
                      {243, QStringLiteral("Related")}, {17, QStringLiteral("Clear photo")},
                      {18, QStringLiteral("Load photo")}, {19, QStringLiteral("Save photo")},
                      {645, QStringLiteral("Change photo")}, {646, QStringLiteral("Remove photo")},
                      {1972, QStringLiteral("Created.")}, {1973, QStringLiteral("Count:")},
                      {83, QStringLiteral("Information")}, {1161, QStringLiteral("Untagged")},
                      {1939, QStringLiteral("Select tags")}, {1934, QStringLiteral("Unselect tags")}});
        Settings::Contacts::QuickAdd = false;
        Settings::Contacts::ShowFav = true;
        Settings::Contacts::VerticalSplit2 = 0;
        // Several tests switch modules off and do not switch them on again; this line restores the
        // three before each test.
        for (int module : {miCalendar, miToDo, miNotes}) ModuleEnabled[module] = true;
        // These flags are static and may be down after an earlier test. Raised, they make the new
        // form load everything, and Open waits for two of them to drop again.
        TContactsForm::FieldsChanged = TContactsForm::ContactsChanged = TContactsForm::GroupsChanged = true;
        // Message boxes end up as texts in Errors instead of blocking the run. TearDown expects
        // the list to be empty, so a test that provokes a message has to check and clear it.
        Boxes = std::make_unique<TErrorBoxes>(Errors, 80);
        // This must be in place before the form is built. The strip becomes a child of the parent
        // passed in, so Qt deletes it and Strip is only a borrowed pointer.
        TagEditingHooks().CreateTagsFrame = [this](QWidget* Parent) -> ITagsFrame* {
            Strip = new TFakeTagsFrame(Parent);
            return Strip;
        };
        // Links are noted in Opened and reported as opened, so no browser starts during a test.
        SetDesktopHandOff({[this](const QUrl& Url) {
                               Opened << Url.toString();
                               return true;
                           },
                           [](const QString&, const QStringList&) { return true; }});
    }
    void TearDown() override {
        // The form goes first, while the hooks, settings and database it works with are still
        // there. The refresh threads are stopped next, and the base class is torn down last, the
        // reverse of SetUp.
        Form.reset();
        ModuleRefresh::StopRefreshThreads();
        TContactsForm::ContactsUndoStack.reset();
        // A test may leave a lambda here that holds a reference to one of its local variables,
        // which is gone by now.
        TContactsForm::LoadLogHook = nullptr;
        EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
        // The hooks capture the fixture or locals of the test by reference. Left installed, they
        // would be called with dangling references in the next test.
        TagEditingHooks() = TTagEditingHooks();
        ToDoHooks().CreateToDoFrom = {};
        ContEditServices().OpenPictureFile = {};
        ContEditServices().SavePictureFile = {};
        ContEditServices().CropPicture = {};
        SetDesktopHandOff({});
        TagNames.Clear();
        for (auto* s : {&Settings::Contacts::QuickAdd, &Settings::Contacts::ShowFav}) s->Reset();
        Settings::Contacts::VerticalSplit2.Reset();
        Settings::Options::DisableTooltips.Reset();
        // These filters are static and outlive the form. Left on, they would hide contacts in the
        // next test, and Open would wait in vain for its expected count.
        TContactsForm::QuickFilterPhones = TContactsForm::QuickFilterEmails = false;
        TContactsForm::QuickFilterAddresses = TContactsForm::QuickFilterAttachments = false;
        FormsDBTest::TearDown();
    }

    // Stores one contact through a list of its own and hands back only the id, read after the
    // store. The contact object belongs to that local list, so callers must look the row up again
    // instead of keeping a pointer.
    qint64 NewContact(const QString& first, const std::vector<std::pair<qint32, QString>>& fields = {},
                      bool collected = false) {
        TContactList list(*DB, false, collected);
        TContact* c = list.AddNew();
        c->SetFieldByID(1, first);
        // Values go in through the HTML setter, which lets a test pass markup, as the name link
        // test does with its anchor in field 77.
        for (const auto& [id, value] : fields) c->SetFieldByIDHTML(id, value);
        c->SetidAccount(1);
        c->Store(false);
        if (collected)
            Exec(QStringLiteral("update ContactEditView set CollAdr=1 where idContact=%1").arg(c->idItem()));
        return c->idItem();
    }
    // Runs the event loop until the condition holds and returns false when the time is up.
    // Loading, focus changes and popups arrive through events, so a plain check right after the
    // call could come too early.
    static bool WaitFor(const std::function<bool()>& condition, int ms = 20000) {
        return vexatest::ProcessUntil(condition, ms);
    }
    // Builds and shows the form and returns once the list is loaded. The expected number covers
    // the contacts of the start list only: with one ordinary and one collected contact it is 1.
    // The ASSERT leaves only this function, so after a timeout the test body still goes on.
    void Open(int expected, int layout = 0) {
        // The layout is set before the constructor runs, so the form is built with it already in
        // force.
        Settings::Contacts::VerticalSplit2 = layout;
        Form = std::make_unique<TContactsForm>();
        Form->resize(1000, 700);
        Form->UpdateData();
        Form->show();
        ASSERT_TRUE(WaitFor([&] {
            // The count alone could match before the load has finished, so both change flags must
            // have dropped as well.
            return Form->GetListContactCount() == expected && !TContactsForm::ContactsChanged &&
                   !TContactsForm::GroupsChanged;
        }));
    }
    // Tests call this again after a command that reloads the list, and fetch the focused contact
    // anew, since a pointer taken before the reload may no longer be valid.
    void SelectNames(const QStringList& names) { SelectContactNames(*Form, names); }
    // The stored row, read afresh.
    QString Stored(qint64 id, qint32 field, bool collected = false) {
        // A list of its own is loaded from the database, so a change made only to the form's
        // objects in memory does not show up here.
        TContactList list(*DB, false, collected);
        list.LoadAll();
        auto* c = dynamic_cast<TContact*>(list.FindItem(id));
        // A missing row gives a text of its own, so a check for an empty value cannot pass because
        // the contact is gone.
        if (!c) return QStringLiteral("<missing>");
        // Field 97, the favourite flag, is read with the plain getter and compares as "1"; the
        // other fields come back as HTML, which is why the notes are checked with contains.
        return field == 97 ? c->GetFieldByID(field) : c->GetFieldByIDHTML(field);
    }
    QString StoredTags(qint64 id, bool collected = false) {
        TContactList list(*DB, false, collected);
        list.LoadAll();
        auto* c = dynamic_cast<TContact*>(list.FindItem(id));
        return c ? c->GetTags() : QStringLiteral("<missing>");
    }
    // Widgets report the keyboard focus only inside the active window, so tests that check
    // hasFocus call this first.
    void Activate() {
        QApplication::setActiveWindow(Form.get());
        Form->activateWindow();
        ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == Form.get(); }, 2000));
    }
    // Writes a plain red PNG into the temporary folder, which is deleted with the fixture. Only
    // the size matters to the tests: equal sides are taken whole, unequal ones lead to the crop
    // question.
    QString WriteImage(const QString& name, int w, int h) {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(Qt::red);
        const QString path = Temp.path() + u'/' + name;
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }
    // The texts come in menu order, so comparing the list also checks the order of the entries.
    static QStringList Checked(QMenu* Menu) {
        QStringList texts;
        for (QAction* a : Menu->actions())
            if (a->isCheckable() && a->isChecked()) texts << a->text();
        return texts;
    }
    // Finds the first entry with exactly this text and returns null when there is none, so callers
    // assert the result before using it.
    static QAction* Entry(QMenu* Menu, const QString& Text) {
        for (QAction* a : Menu->actions())
            if (a->text() == Text) return a;
        return nullptr;
    }

    std::unique_ptr<TContactsForm> Form;
    TFakeTagsFrame* Strip = nullptr;
    QStringList Errors, Opened;
    std::unique_ptr<TErrorBoxes> Boxes;
    QTemporaryDir Temp;
};

// ---- Notes, name box, captions ------------------------------------------------------------------

TEST_F(ContactsHeaderTest, notesAreStoredIntoTheContactTheyWereTypedForWhenTheEditorIsLeft) {
    const qint64 ann = NewContact(QStringLiteral("Ann"));
    const qint64 bob = NewContact(QStringLiteral("Bob"));
    Open(2);
    Activate();
    SelectNames({QStringLiteral("Ann")});
    QTextEdit* editor = Form->NotesMem->RichViewEdit();
    Form->NotesMem->SetText(QString());
    editor->setFocus();
    ASSERT_TRUE(WaitFor([&] { return editor->hasFocus(); }, 2000));
    QTest::keyClicks(editor, QStringLiteral("call back"));
    // Without the modified flag the exit handler would have nothing to store, and the checks below
    // would say nothing about the target contact.
    ASSERT_TRUE(Form->NotesMem->RichViewEdit()->Modified());
    // The list moves on without the editor losing the focus (a refresh, a
    // selection from elsewhere): the notes still go to Ann.
    SelectNames({QStringLiteral("Bob")});
    // Bob is the focused contact at this moment. A handler that stored into the current contact
    // would put Ann's text on Bob, which the check of Bob's empty notes rules out.
    Form->NotesMemExit();
    // (The notes start with a capital.)
    EXPECT_TRUE(Stored(ann, 99).contains(QStringLiteral("Call back"))) << Stored(ann, 99).toStdString();
    EXPECT_TRUE(Stored(bob, 99).isEmpty());
    EXPECT_FALSE(Form->NotesMem->RichViewEdit()->Modified());
    // Unchanged notes are not stored again.
    const QString stamp = QStringLiteral("select LastChanged from ContactEditView where idContact=%1").arg(ann);
    // LastChanged serves as the trace of a write: if the second exit stored the contact again, the
    // stamp would be renewed.
    const QString before = DB->ReadFieldAsString(stamp);
    Form->NotesMemExit();
    EXPECT_EQ(DB->ReadFieldAsString(stamp), before);
}

TEST_F(ContactsHeaderTest, upOnTheFirstLineAndShiftTabLeaveTheNotesForTheGrid) {
    NewContact(QStringLiteral("Ann"));
    Open(1);
    Activate();
    SelectNames({QStringLiteral("Ann")});
    QTextEdit* editor = Form->NotesMem->RichViewEdit();
    // Two lines are needed, so that Up has one position where it moves inside the text and one
    // where there is no line above it.
    Form->NotesMem->SetText(QStringLiteral("one\r\ntwo"));
    editor->setFocus();
    ASSERT_TRUE(WaitFor([&] { return editor->hasFocus(); }, 2000));
    QTextCursor cursor = editor->textCursor();
    cursor.movePosition(QTextCursor::End);
    // textCursor() returns a copy, so moving it does nothing to the editor until it is set back.
    editor->setTextCursor(cursor);
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    // On the second line Up stays in the editor.
    EXPECT_FALSE(Form->NotesMemRichViewEditKeyDown(&up));
    cursor.movePosition(QTextCursor::Start);
    editor->setTextCursor(cursor);
    // The return value tells whether the key was used up: true here, with the focus going to the
    // grid, and false on the second line, where the editor handles Up itself.
    EXPECT_TRUE(Form->NotesMemRichViewEditKeyDown(&up));
    EXPECT_TRUE(WaitFor([&] { return Form->AllSG->hasFocus(); }, 2000));
    // The focus has to be back in the editor first, or the last wait would succeed without
    // Shift+Tab having done anything.
    editor->setFocus();
    ASSERT_TRUE(WaitFor([&] { return editor->hasFocus(); }, 2000));
    // Qt delivers Shift+Tab as Key_Backtab with the shift modifier, not as Key_Tab.
    QKeyEvent back(QEvent::KeyPress, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(Form->NotesMemRichViewEditKeyPress(&back));
    EXPECT_TRUE(WaitFor([&] { return Form->AllSG->hasFocus(); }, 2000));
}

TEST_F(ContactsHeaderTest, aCaptionDoubleClickCopiesTheValueAndAnAddressAsItsLines) {
    NewContact(QStringLiteral("Ann"), {{3, QStringLiteral("+1 555 0100")},
                                       {6, QStringLiteral("1 Main St")},
                                       {8, QStringLiteral("Springfield")},
                                       {10, QStringLiteral("USA")}});
    Open(1, 3);
    SelectNames({QStringLiteral("Ann")});
    // The card is filled some time after the selection, and its caption labels can be looked for
    // only then.
    ASSERT_TRUE(WaitFor([&] { return Form->FCardFills > 0; }, 5000));
    // The caption of the card's row for a field (an address block's rows
    // carry the block's head).
    const auto copied = [&](qint32 field) {
        QLabel* caption = nullptr;
        // isHidden() looks at the row's own hidden state and not at its parents, so rows that the
        // card has put away are skipped.
        for (QLabel* label : Form->findChildren<QLabel*>(QStringLiteral("CardCaption")))
            if (TagOf(label->parentWidget()) == field && !label->parentWidget()->isHidden()) caption = label;
        if (!caption) return QStringLiteral("no row");
        // The clipboard is emptied first, so a value left by the previous call cannot pass for a
        // fresh copy.
        QApplication::clipboard()->clear();
        QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(2, 2), caption->mapToGlobal(QPointF(2, 2)),
                        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        // sendEvent delivers at once, so the clipboard can be read on the next line and the event
        // may live on the stack.
        QApplication::sendEvent(caption, &dbl);
        return QApplication::clipboard()->text();
    };
    EXPECT_EQ(copied(3), QStringLiteral("+1 555 0100"));
    // The head field 6 stands for the whole block: the filled fields 6, 8 and 10 are joined by CR
    // LF, with no blank line between them and none at the end.
    EXPECT_EQ(copied(6), QStringLiteral("1 Main St\r\nSpringfield\r\nUSA"));
}

TEST_F(ContactsHeaderTest, aLinkInTheNameOpensOnClickAndHintsTheLinkedItemOfThisDatabase) {
    const qint64 bob = NewContact(QStringLiteral("Bob"), {{2, QStringLiteral("Builder")}});
    TContactList lookup(*DB);
    lookup.LoadAll();
    // Ann's name needs Bob's link, so Bob is stored first and his link is read through a separate
    // list before the form exists.
    const QString bobLink = lookup.FindItem(bob)->GetLink();
    NewContact(QStringLiteral("Ann"), {{77, QStringLiteral("<a href=\"%1\">Ann and Bob</a>").arg(bobLink)}});
    NewContact(QStringLiteral("Cid"), {{77, QStringLiteral("<a href=\"https://example.org/cid\">Cid</a>")}});
    Open(3, 3);
    // The header is arranged before the point is computed, because the point depends on the height
    // of the name box.
    Form->ArrangeCardHeader();
    // A little in from the left edge and just below the middle of the box, where the drawn name
    // lies.
    const QPoint onText(ScaleByDPI(10), Form->ContNewNameLbl->height() / 2 + 4);
    SelectNames({QStringLiteral("Ann")});
    ASSERT_EQ(Form->ContNewNameLblLinkAt(onText), bobLink);
    Form->ContNewNameLblMouseMove(onText);
    // "Builder" is stored only in Bob's second field and does not occur in the link text "Ann and
    // Bob", so the hint must have been taken from the linked contact.
    EXPECT_TRUE(Form->ContNewNameLbl->property("HintText").toString().contains(QStringLiteral("Builder")))
        << Form->ContNewNameLbl->property("HintText").toString().toStdString();
    EXPECT_EQ(Form->ContNewNameLbl->cursor().shape(), Qt::PointingHandCursor);
    // Away from the text: no link, the default cursor, no hint.
    const QPoint away(Form->ContNewNameLbl->width() - 2, 2);
    Form->ContNewNameLblMouseMove(away);
    EXPECT_TRUE(Form->ContNewNameLbl->property("HintText").toString().isEmpty());
    EXPECT_EQ(Form->ContNewNameLbl->cursor().shape(), Qt::ArrowCursor);
    Form->ContNewNameLblClick(away);
    EXPECT_TRUE(Opened.isEmpty());
    SelectNames({QStringLiteral("Cid")});
    Form->ContNewNameLblClick(onText);
    // A web address goes out through the desktop hand-off. The list holds exactly one entry, so
    // the earlier click beside the text has opened nothing.
    EXPECT_EQ(Opened, QStringList{QStringLiteral("https://example.org/cid")});
}

// ---- Tag strip --------------------------------------------------------------------------------

TEST_F(ContactsHeaderTest, theStripTakesAtMostHalfTheHeaderStartsAtLeast40InAndTheNameStopsBeforeIt) {
    NewContact(QStringLiteral("Ann"), {{21, QStringLiteral("x")}});
    Open(1, 3);
    SelectNames({QStringLiteral("Ann")});
    Form->ContNewPnl->setVisible(true);
    Form->ContNewPnl->resize(600, Form->ContNewPnl->height());
    Form->ArrangeCardHeader();
    ASSERT_TRUE(Strip);
    const int nameLeft = Form->ContNewNameLbl->x();
    // The header width that name and strip share, counted from the left edge of the name box. All
    // offsets below are relative to that edge.
    const int W = Form->ContNewPnl->width() - nameLeft;
    const int button = Form->TagsBtn->width();
    struct TCase {
        const char* Name;
        QString Text;
        int TagsWidth;
    };
    // The cases cover both branches of the placing rule and the cap: a strip that fits behind the
    // name, a name that leaves no room, and tags wider than half the header.
    const TCase cases[] = {{"short name, few tags", QStringLiteral("Ann"), 30},
                           {"long name", QString(60, u'W'), 30},
                           {"many tags", QStringLiteral("Ann"), 5000}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Form->FContNewNameLblText = c.Text;
        Strip->Width = c.TagsWidth;
        Form->PlaceTagsStrip();
        const int A = Form->GetNameTextWidth();
        // E is the room the strip asks for: tags, button and a margin of 10, but at most half of
        // W. With W 500, a button of 20 and no scaling, tags of 30 give 60, and tags of 5000 are
        // cut to 250.
        const int E = std::min(W / 2, c.TagsWidth + button + ScaleByDPI(10));
        // D is where the strip starts. With W 500 and E 60, a name 60 wide leaves 435, enough, so
        // the strip follows at 65. A name 900 wide leaves less than nothing, so the strip moves to
        // the right edge at 500 - 60 = 440, and never further left than 40.
        const int D = W - ScaleByDPI(5) - A < E ? std::max(W - E, ScaleByDPI(40)) : A + ScaleByDPI(5);
        EXPECT_EQ(Form->ForTagsPnl->x(), nameLeft + D);
        EXPECT_LE(Form->ForTagsPnl->width(), Form->ContNewPnl->width() - nameLeft - ScaleByDPI(40));
        EXPECT_GE(Form->ForTagsPnl->x() - nameLeft, std::min(W / 2, ScaleByDPI(40)));
        EXPECT_EQ(Form->ForTagsPnl->geometry().bottom(), Form->ContNewNameLbl->geometry().bottom() - ScaleByDPI(3));
    }
    // A long name is drawn only left of the strip.
    Form->FContNewNameLblText = QString(60, u'W');
    Strip->Width = 30;
    Form->PlaceTagsStrip();
    Form->ForTagsPnl->show();
    const int room = Form->ForTagsPnl->x() - nameLeft - ScaleByDPI(5);
    ASSERT_GT(room, 0);
    // The name must be wider than its room, or the pixel check below would pass without any
    // clipping.
    ASSERT_LT(room, Form->GetNameTextWidth());
    QImage image(Form->ContNewNameLbl->size(), QImage::Format_ARGB32);
    // The canvas gets the header's own base colour, so each pixel that differs from it was drawn
    // by the paint handler.
    const QColor background = Form->ContNewPnl->palette().color(QPalette::Base);
    image.fill(background);
    {
        // The inner block ends the painter before the pixels are read back.
        QPainter painter(&image);
        Form->ContNewNameLblPaint(painter);
    }
    // Stays -1 when nothing is drawn, which fails the first check; an empty picture therefore does
    // not count as a well clipped name.
    int rightmost = -1;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (image.pixelColor(x, y) != background) rightmost = std::max(rightmost, x);
    EXPECT_GT(rightmost, 0);
    EXPECT_LT(rightmost, room);
}

TEST_F(ContactsHeaderTest, aTagRemovedOrChangedInTheStripIsStoredAndTheListReloaded) {
    const qint64 ann = NewContact(QStringLiteral("Ann"));
    // The tags are written straight into the table before the form opens, so the form reads them
    // with its first load.
    Exec(QStringLiteral("update ContactEditView set Tags='blue,red' where idContact=%1").arg(ann));
    Open(1);
    SelectNames({QStringLiteral("Ann")});
    ASSERT_TRUE(Strip && Strip->Delete && Strip->Changed);
    Form->UpdateTagsStrip();
    EXPECT_EQ(Strip->Shown, Form->GetFocusedContact()->GetTags());
    int loads = 0;
    // Counts only the log lines that read "Loading", so one reload adds one. The hook refers to a
    // local variable and is cleared in TearDown.
    TContactsForm::LoadLogHook = [&loads](const QString& Text) { loads += Text == QLatin1String("Loading") ? 1 : 0; };
    Strip->Delete(QStringLiteral("red"));
    EXPECT_EQ(StoredTags(ann), QStringLiteral("blue"));
    EXPECT_EQ(loads, 1);
    // The strip changed the item's tags itself.
    SelectNames({QStringLiteral("Ann")});
    // The changed callback carries no tags, so the form has to store what it finds on the focused
    // contact. The tag is therefore put on that very object first.
    Form->GetFocusedContact()->AddTag(QStringLiteral("green"));
    Strip->Changed();
    EXPECT_EQ(StoredTags(ann), QStringLiteral("blue, green"));
    // The counter runs on from the removal, so 2 means that this change caused exactly one more
    // reload.
    EXPECT_EQ(loads, 2);
    // A read-only contact shows its tags without the add button.
    SelectNames({QStringLiteral("Ann")});
    Form->GetFocusedContact()->SetStatusReadOnly(true);
    Form->UpdateTagsStrip();
    EXPECT_TRUE(Form->TagsBtn->isHidden());
    EXPECT_TRUE(Strip->ShownReadOnly);
}

// ---- Pages and tab buttons ------------------------------------------------------------------------

TEST_F(ContactsHeaderTest, theRelatedPageIsFilledOnceAndTheTabButtonsFollowThePages) {
    // The factory has to exist before Open, because the form asks for its links panel while it is
    // being built.
    TRecordingLinksFactory links;
    // Fields 4 and 5 hold the same address in different case. The panel must receive it once, in
    // lower case.
    NewContact(QStringLiteral("Ann"), {{4, QStringLiteral("Ann@Example.org")},
                                       {5, QStringLiteral("ann@example.org")},
                                       {15, QStringLiteral("www.example.org")}});
    Open(1);
    ASSERT_TRUE(links.Panel);
    SelectNames({QStringLiteral("Ann")});
    // Selecting the contact may already have asked the panel for something; only the loads from
    // here on count.
    links.Panel->Loads.clear();
    // Filling the page switches pages: it is filled once all the same.
    int switches = 0;
    links.Panel->OnLoad = [&] {
        // Only the first load switches the pages to and fro. The counter keeps a faulty refill
        // from calling itself without end, so it would show as a second load.
        if (switches++ == 0) {
            Form->ContactEditPC->setCurrentWidget(Form->AllTS);
            Form->ContactEditPC->setCurrentWidget(Form->ReferencesTS);
        }
    };
    Form->ReferencesTabBtnClick();
    ASSERT_EQ(links.Panel->Loads.size(), 1u);
    // A copy, since the panel's record of loads is cleared further down.
    const TRecordingLinksPanel::TLoad load = links.Panel->Loads[0];
    EXPECT_EQ(load.Mode, 0);
    EXPECT_TRUE(load.StoreInDB);
    EXPECT_EQ(load.ID, Form->GetFocusedContact()->idItem());
    EXPECT_EQ(load.Emails, QStringLiteral("ann@example.org"));
    EXPECT_FALSE(Form->LinksCountTimer->isActive());
    links.Panel->OnLoad = nullptr;
    EXPECT_EQ(Form->ContactEditPC->currentWidget(), Form->ReferencesTS);
    EXPECT_TRUE(Form->ReferencesTabBtn->isChecked());
    EXPECT_FALSE(Form->MainTabBtn->isChecked());
    const QFontMetrics fm(Form->TopPan->font());
    // A button is as wide as its caption in the top panel's font plus 20 scaled pixels, so another
    // language or font changes the width.
    EXPECT_EQ(Form->ReferencesTabBtn->width(), fm.horizontalAdvance(QStringLiteral("Related")) + ScaleByDPI(20));
    EXPECT_EQ(Form->MainTabBtn->width(), fm.horizontalAdvance(QStringLiteral("Contact")) + ScaleByDPI(20));
    Form->MainTabBtnClick();
    EXPECT_EQ(Form->ContactEditPC->currentWidget(), Form->AllTS);
    EXPECT_TRUE(Form->MainTabBtn->isChecked());
    // The attachment list, loaded hidden with the contact, is drawn when its
    // page shows.
    SelectNames({QStringLiteral("Ann")});
    // The attachments are loaded while their page is hidden, which leaves the frame marked as
    // stale; showing the page draws it and takes the mark off.
    Form->ShowContact(true);
    ASSERT_TRUE(Form->AttachmFrame1->FUIStale);
    Form->ContactEditPC->setCurrentWidget(Form->AttachmTS);
    EXPECT_FALSE(Form->AttachmFrame1->FUIStale);
    EXPECT_TRUE(Form->AttachmTabBtn->isChecked());
    Form->MainTabBtnClick();
    // A hidden attachments tab hides its button; the related items always show.
    TContactsForm::SetPageTabVisible(Form->AttachmTS, false);
    // Hiding a page does not touch its button; the buttons are matched to the pages by this call.
    Form->UpdateTabButtons();
    EXPECT_TRUE(Form->AttachmTabBtn->isHidden());
    EXPECT_FALSE(Form->ReferencesTabBtn->isHidden());
    // Without a focused item the panel is emptied as if shown.
    Form->ContactsVT->selectionModel()->clear();
    links.Panel->Loads.clear();
    Form->LoadRelatedItems(2);
    ASSERT_EQ(links.Panel->Loads.size(), 1u);
    // With no contact the panel still gets its load, with ID 0 and the mode passed in, so that the
    // items of the previous contact do not stay on show.
    EXPECT_EQ(links.Panel->Loads[0].ID, 0);
    EXPECT_TRUE(links.Panel->Loads[0].LoadMessages);
    EXPECT_EQ(links.Panel->Loads[0].Mode, 2);
}

// ---- Avatar and photo -------------------------------------------------------------------------

TEST_F(ContactsHeaderTest, theStarTogglesTheFavouriteAndAClickLoadsOrOffersThePhoto) {
    const qint64 ann = NewContact(QStringLiteral("Ann"));
    Open(1, 3);
    SelectNames({QStringLiteral("Ann")});
    QWidget* box = Form->ContAvaPB;
    // Calls the release handler directly. The set of held buttons is empty because on a release
    // the button in question is already up.
    const auto release = [&](const QPoint& At, Qt::MouseButton Button) {
        QMouseEvent up(QEvent::MouseButtonRelease, At, box->mapToGlobal(At), Button, Qt::NoButton, Qt::NoModifier);
        Form->ContAvaPBMouseUp(box, &up);
    };
    int asked = 0;
    ContEditServices().OpenPictureFile = [&](QWidget*) {
        ++asked;
        // An empty path stands for a cancelled file dialog: the request is counted, but no photo
        // is loaded.
        return QString();
    };
    Form->ContAvaPBMouseEnter(box);
    QImage canvas(box->size(), QImage::Format_ARGB32);
    {
        QPainter painter(&canvas);
        // The star's rectangle is set while painting with the mouse over the box. So the box is
        // entered and painted onto a canvas first, and only then is there a place to click.
        Form->ContAvaPBPaint(box, painter);
    }
    ASSERT_FALSE(Form->FFavIconRect.isEmpty());
    release(Form->FFavIconRect.center(), Qt::LeftButton);
    EXPECT_TRUE(Form->GetFocusedContact()->Favorite());
    EXPECT_EQ(Stored(ann, 97), QStringLiteral("1"));
    // A click on the star ends there; it must not go on to the photo and ask for a file or open
    // the menu.
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(Form->PhotoPM->isVisible());
    // Away from the star, without a photo: the picture file is asked for
    // on the left button only.
    release(QPoint(20, 40), Qt::RightButton);
    EXPECT_EQ(asked, 0);
    release(QPoint(20, 40), Qt::LeftButton);
    EXPECT_EQ(asked, 1);
    // With a photo the menu opens, in the card's wording.
    const QString file = WriteImage(QStringLiteral("square.png"), 20, 20);
    ContEditServices().OpenPictureFile = [&](QWidget*) { return file; };
    Form->PhotoLoadMIClick();
    ASSERT_TRUE(Form->GetFocusedContact()->HasPicture());
    // The menu's wording depends on the page in front: on this one it says "Change photo" and
    // "Remove photo" and leaves out Save.
    Form->ContactEditPC->setCurrentWidget(Form->AllNewTS);
    release(QPoint(20, 40), Qt::LeftButton);
    EXPECT_TRUE(WaitFor([&] { return Form->PhotoPM->isVisible(); }, 2000));
    EXPECT_EQ(Form->PhotoLoadMI->text(), QStringLiteral("Change photo"));
    EXPECT_EQ(Form->PhotoClearMI->text(), QStringLiteral("Remove photo"));
    EXPECT_FALSE(Form->PhotoSaveMI->isVisible());
    // The popup is closed again so that it does not stay open when the form is destroyed.
    Form->PhotoPM->hide();
}

TEST_F(ContactsHeaderTest, photoCommandsTakeASquareWholeKeepThePhotoOnCancelAndSkipReadOnlyContacts) {
    const qint64 ann = NewContact(QStringLiteral("Ann"));
    NewContact(QStringLiteral("Bob"));
    Open(2);
    SelectNames({QStringLiteral("Ann")});
    QString file = WriteImage(QStringLiteral("square.png"), 20, 20);
    int crops = 0;
    // A null rectangle, as it is at first, stands for a cancelled crop. The hooks hold answer and
    // file by reference, so assigning to them decides the next load.
    QRect answer;
    ContEditServices().OpenPictureFile = [&](QWidget*) { return file; };
    ContEditServices().CropPicture = [&](const TPicture&) {
        ++crops;
        return answer;
    };
    // Reads the crop of the stored contact. No contact or no photo gives a rectangle at -1, -1,
    // which differs from a null one. The order of the conditions matters, since GetPicture has to
    // run before the crop is asked for.
    const auto storedCrop = [&] {
        TContactList list(*DB);
        list.LoadAll();
        auto* c = dynamic_cast<TContact*>(list.FindItem(ann));
        // The crop is read with the picture.
        return c && c->HasPicture() && c->GetPicture() ? c->ImageCropRect() : QRect(-1, -1, 0, 0);
    };
    Form->PhotoLoadMIClick();
    EXPECT_EQ(crops, 0) << "a square picture is taken whole";
    EXPECT_EQ(storedCrop(), QRect(0, 0, 20, 20));
    EXPECT_TRUE(Form->PhotoSaveMI->isEnabled());
    // 40 by 20 is not square, so this load asks for a crop; the answer is still null and counts as
    // a cancel.
    file = WriteImage(QStringLiteral("wide.png"), 40, 20);
    Form->PhotoLoadMIClick();
    EXPECT_EQ(crops, 1);
    EXPECT_EQ(storedCrop(), QRect(0, 0, 20, 20)) << "a cancelled crop leaves the photo";
    // The middle square of the 40 by 20 picture: (40 - 20) / 2 = 10 from the left, at full height.
    answer = QRect(10, 0, 20, 20);
    Form->PhotoLoadMIClick();
    EXPECT_EQ(storedCrop(), answer);
    // A file that is no picture: the message, the contact unchanged.
    file = Temp.path() + QStringLiteral("/broken.png");
    QFile broken(file);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // The bytes begin like a PNG but hold no image, so the file opens and only the decoding fails.
    broken.write("\x89PNG not really");
    broken.close();
    Form->PhotoLoadMIClick();
    EXPECT_EQ(Errors.size(), 1);
    // The message was expected; left in the list, it would fail the check in TearDown.
    Errors.clear();
    EXPECT_EQ(storedCrop(), answer);
    // Saving writes the photo's own bytes.
    const QString saved = Temp.path() + QStringLiteral("/saved.png");
    ContEditServices().SavePictureFile = [&](QWidget*, const QString& Extension) {
        EXPECT_EQ(Extension, QStringLiteral("png"));
        return saved;
    };
    // The popup handler sets which photo commands are visible and enabled, so it runs before each
    // check of them, as it would when the menu opens.
    Form->PhotoPMPopup();
    EXPECT_TRUE(Form->PhotoSaveMI->isVisible());
    Form->PhotoSaveMIClick();
    QFile back(saved);
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    EXPECT_EQ(back.readAll(), Form->GetFocusedContact()->GetPicture()->FileData());
    // Read-only: load and clear are off, and the load asks nothing.
    Form->GetFocusedContact()->SetStatusReadOnly(true);
    Form->PhotoPMPopup();
    EXPECT_FALSE(Form->PhotoLoadMI->isEnabled());
    EXPECT_FALSE(Form->PhotoClearMI->isEnabled());
    int asked = 0;
    ContEditServices().OpenPictureFile = [&](QWidget*) {
        ++asked;
        return file;
    };
    Form->PhotoLoadMIClick();
    EXPECT_EQ(asked, 0);
    // The contact is made writable again, or the clearing below would be refused.
    Form->GetFocusedContact()->SetStatusReadOnly(false);
    Form->PhotoClearMIClick();
    EXPECT_EQ(storedCrop(), QRect(-1, -1, 0, 0));
    EXPECT_FALSE(Form->PhotoSaveMI->isEnabled());
    // Without a photo clearing only turns Save off.
    SelectNames({QStringLiteral("Bob")});
    // Save is switched on by hand, so that clearing a contact without a photo has something to
    // turn off.
    Form->PhotoSaveMI->setEnabled(true);
    Form->PhotoClearMIClick();
    EXPECT_FALSE(Form->PhotoSaveMI->isEnabled());
}

// ---- Conversions and the Actions menu ---------------------------------------------------------------

TEST_F(ContactsHeaderTest, conversionsLinkTheContactByItsEscapedNameAndHideWithoutTheirModule) {
    // The angle brackets in the name show whether it is escaped: unescaped, "<HQ>" would be read
    // as a tag inside the link's markup.
    const qint64 ann = NewContact(QStringLiteral("Ann <HQ>"), {{3, QStringLiteral("+1 555 0100")}});
    NewContact(QStringLiteral("Bob"));
    Open(2);
    // One record per created item, for tasks and notes alike. The pointers are borrowed from the
    // form's contacts and serve only for comparison.
    struct TMade {
        QString Subject, Body;
        TAttachmentList* Attachments = nullptr;
        TVexaItem* Item = nullptr;
        bool Silent = false;
    };
    std::vector<TMade> todos, notes;
    ToDoHooks().CreateToDoFrom = [&](const QString& Subject, const QString& Body, TAttachmentList* Attachments,
                                     TVexaItem* Item, bool Silent) {
        todos.push_back({Subject, Body, Attachments, Item, Silent});
        return true;
    };
    SelectNames({QStringLiteral("Ann <HQ>")});
    TContact* contact = Form->GetFocusedContact();
    Form->ConvertToTask->trigger();
    ASSERT_EQ(todos.size(), 1u);
    EXPECT_FALSE(todos[0].Silent) << "one contact opens the editor";
    EXPECT_EQ(todos[0].Item, contact);
    EXPECT_EQ(todos[0].Subject, QStringLiteral("<a href=\"%1\">Ann &lt;HQ&gt;</a>").arg(contact->GetLink()));
    // No note window registered: the note conversion is hidden and does nothing.
    std::optional<TShellInterfaceScope<INoteWindowsShell>> noNoteWindows;
    // Registers no note window service for as long as this object lives. It is declared before the
    // fake below, so the two registrations are undone in reverse order.
    noNoteWindows.emplace(nullptr);
    Form->ConvertUpdate();
    EXPECT_FALSE(Form->ConvertToNote->isVisible());
    EXPECT_TRUE(Form->ConvertToTask->isVisible());
    // If this did create something, the later count of exactly 2 notes would be off.
    Form->ConvertToNote->trigger();
    vexatest::TNoteWindowsShellFake noteWindows([&](const QString& Title, const QString& Body,
                                                    TAttachmentList* Attachments, bool, const QString&,
                                                    TVexaItem* Source, bool Silent) {
        notes.push_back({Title, Body, Attachments, Source, Silent});
    });
    Form->ConvertUpdate();
    EXPECT_TRUE(Form->ConvertToNote->isVisible());
    SelectNames({QStringLiteral("Ann <HQ>"), QStringLiteral("Bob")});
    TPromptAnswerer answers;
    // Converting several contacts asks for confirmation first; the prompt is answered with OK.
    answers.AnswerButton(IDOK);
    Form->ConvertToNote->trigger();
    ASSERT_EQ(notes.size(), 2u);
    // Several contacts are converted silently, one note each, so that no row of editors opens; a
    // single contact opens its editor instead.
    EXPECT_TRUE(notes[0].Silent && notes[1].Silent);
    EXPECT_EQ(notes[0].Item->idItem(), ann);
    EXPECT_EQ(notes[0].Body, contact->GetForNoteText());
    // The addresses are compared: the conversion passes on the contact's own attachment list and
    // not a copy.
    EXPECT_EQ(notes[0].Attachments, &contact->GetAttachments());
    // One prompt covers the whole selection, and its text ends with the number of contacts, here
    // 2.
    ASSERT_EQ(answers.Calls().size(), 1);
    EXPECT_TRUE(answers.Calls()[0].Text.endsWith(QStringLiteral("Count: ") + CountToText(2, 0)));
    // The module switched off hides its conversion.
    ModuleEnabled[miToDo] = false;
    Form->ConvertUpdate();
    EXPECT_FALSE(Form->ConvertToTask->isVisible());
}

TEST_F(ContactsHeaderTest, theActionsMenuFollowsPhonesSelectionSizeAndEmailFields) {
    QStringList names;
    // The names run from C00 to C20, padded to two digits. These 21 contacts have no phone; the
    // one added below makes 22.
    for (int i = 0; i < 21; ++i) names << QStringLiteral("C%1").arg(i, 2, 10, QLatin1Char('0'));
    for (const QString& n : names) NewContact(n);
    NewContact(QStringLiteral("Phone"), {{3, QStringLiteral("+1 555 0100")}, {4, QStringLiteral("p@example.org")}});
    Open(22);
    SelectNames(names);
    Form->TBXSubmenuItem4Popup();
    // isVisible() of a menu action tells whether the entry would be shown, so it can be checked
    // after the popup handler without opening the menu.
    EXPECT_FALSE(Form->DialActionsSMI->menuAction()->isVisible());
    EXPECT_TRUE(Form->ConvertToASMI->menuAction()->isVisible());
    // Up to 20 contacts can be converted at once. One more greys the submenu out but leaves it
    // visible; the next step takes C00 to C19 and finds it enabled.
    EXPECT_FALSE(Form->ConvertToASMI->menuAction()->isEnabled()) << "21 contacts";
    SelectNames(names.mid(0, 20));
    Form->TBXSubmenuItem4Popup();
    EXPECT_TRUE(Form->ConvertToASMI->menuAction()->isEnabled());
    SelectNames({QStringLiteral("Phone")});
    Form->TBXSubmenuItem4Popup();
    EXPECT_TRUE(Form->DialActionsSMI->menuAction()->isVisible());
    // One e-mail field: the plain entry, not the submenu.
    EXPECT_TRUE(Form->SendEMailMI->isVisible());
    EXPECT_FALSE(Form->SendMailASMI->menuAction()->isVisible());
    for (int module : {miCalendar, miToDo, miNotes}) ModuleEnabled[module] = false;
    Form->TBXSubmenuItem4Popup();
    // With none of the three modules on, the submenu has nothing to offer and disappears, where
    // too large a selection only disables it.
    EXPECT_FALSE(Form->ConvertToASMI->menuAction()->isVisible());
}

// ---- Tag commands and the tags filter -----------------------------------------------------------

TEST_F(ContactsHeaderTest, tagCommandsOnTheCollectedAddressesNodeTagTheCollectedAddresses) {
    TagNames.Assign({QStringLiteral("vip")});
    const qint64 ann = NewContact(QStringLiteral("Ann"));
    const qint64 col = NewContact(QStringLiteral("Col"), {{4, QStringLiteral("col@example.org")}}, true);
    // The collected contact does not belong to the start list, so one contact is expected although
    // two are stored.
    Open(1);
    const QModelIndex collected = Form->FindGroupsRootNode(nmGrCollAdr, 1);
    ASSERT_TRUE(collected.isValid());
    Form->GroupsVT->selectionModel()->setCurrentIndex(collected, QItemSelectionModel::ClearAndSelect);
    // The count is 1 before and after the switch, first for Ann and then for Col, so the id has to
    // be checked too. The count comes first, which makes sure that row 0 exists.
    ASSERT_TRUE(WaitFor([&] { return Form->GetListContactCount() == 1 && Form->FContactsModel->ContactAt(0)->idItem() == col; }));
    SelectNames({QStringLiteral("Col")});
    // Stands in for the tag dialog: it fills in the name and confirms.
    TagEditingHooks().EditTagProperties = [](QWidget*, QString& Name) {
        Name = QStringLiteral("new");
        return true;
    };
    Form->TagsAddMIClick();
    EXPECT_EQ(StoredTags(col, true), QStringLiteral("new"));
    EXPECT_TRUE(StoredTags(ann).isEmpty());
    // The menu lists the known tags, checked by the collected address's.
    SelectNames({QStringLiteral("Col")});
    Form->TagsMIPopup(Form->TagsMI);
    QAction* vip = Entry(Form->TagsMI, QStringLiteral("vip"));
    ASSERT_TRUE(vip);
    // The contact so far carries only "new", so "vip" is listed but not checked; triggering it
    // adds the tag behind the first one.
    EXPECT_FALSE(vip->isChecked());
    vip->trigger();
    EXPECT_EQ(StoredTags(col, true), QStringLiteral("new, vip"));
    SelectNames({QStringLiteral("Col")});
    Form->TagsRemoveAllMIClick();
    EXPECT_TRUE(StoredTags(col, true).isEmpty());
    // The explorer entry shows only with the explorer there.
    Form->TagsMIPopup(Form->TagsMI);
    EXPECT_FALSE(Form->TagsEditMI->isVisible());
    vexatest::TTagExplorerShellFake explorer;
    // A reference to the fake's counter, so it shows the value after the click and not the one
    // from now.
    const int& explored = explorer.Shown;
    Form->TagsMIPopup(Form->TagsMI);
    EXPECT_TRUE(Form->TagsEditMI->isVisible());
    Form->TagsEditMIClick();
    EXPECT_EQ(explored, 1);
}

TEST_F(ContactsHeaderTest, theAddTagSlotTagsTheSelectedGroupsOrContactsButNoneWithoutAFocusedItem) {
    const qint64 ann = NewContact(QStringLiteral("Ann"));
    const qint64 bob = NewContact(QStringLiteral("Bob"));
    TContactList groups(*DB, true);
    // The second argument made this a list of groups, so AddNew returns a group and the cast
    // holds. The group belongs to that list, which lives until the end of the test.
    auto* team = static_cast<TContactGroup*>(groups.AddNew());
    team->SetFieldByID(80, QStringLiteral("Team"));
    team->SetidAccount(1);
    groups.Store(false);
    Open(2);
    Form->ContactsVT->selectionModel()->clear();
    // Without a focused item the call does nothing; the contacts in the list are not tagged in its
    // place.
    Form->AddTag(QStringLiteral("none"));
    EXPECT_TRUE(StoredTags(ann).isEmpty());
    SelectNames({QStringLiteral("Ann"), QStringLiteral("Bob")});
    Form->AddTag(QStringLiteral("both"));
    EXPECT_EQ(StoredTags(ann), QStringLiteral("both"));
    EXPECT_EQ(StoredTags(bob), QStringLiteral("both"));
    const QModelIndex node = FindNodeByID(Form->GroupsVT, team->idItem());
    ASSERT_TRUE(node.isValid());
    Form->GroupsVT->selectionModel()->setCurrentIndex(node, QItemSelectionModel::ClearAndSelect);
    // This flag decides whose selection is tagged; set, the tag goes to the selected group in the
    // tree.
    Form->FGroupActive = true;
    Form->AddTag(QStringLiteral("group"));
    TContactList stored(*DB, true);
    stored.LoadAll();
    EXPECT_EQ(stored.FindItem(team->idItem())->GetTags(), QStringLiteral("group"));
}

TEST_F(ContactsHeaderTest, theTagsFilterUnchecksOneOfAllAndDropsTheFilterWhenAllAreChecked) {
    // A tag with "&" is filtered as the list spells it.
    TagNames.Assign({QStringLiteral("blue"), QStringLiteral("r&d")});
    NewContact(QStringLiteral("Ann"));
    Open(1);
    QMenu* menu = Form->FilterMenu->findChild<QMenu*>(QStringLiteral("TagsTBSMI"));
    ASSERT_TRUE(menu);
    const auto click = [&](const QString& Text) {
        // The popup handler runs before each click, so the check marks match the filter as the
        // previous click left it.
        Form->TagsTBSMIPopup(menu);
        QAction* a = Entry(menu, Text);
        // An ASSERT in a lambda leaves only the lambda, which here keeps a null entry from being
        // triggered.
        ASSERT_TRUE(a) << Text.toStdString();
        a->trigger();
    };
    Form->TagsTBSMIPopup(menu);
    // With no filter set, all entries are checked, the one for untagged contacts included.
    EXPECT_EQ(Checked(menu), (QStringList{QStringLiteral("Untagged"), QStringLiteral("blue"), QStringLiteral("r&d")}));
    // The first and last two entries stay around the tags.
    EXPECT_EQ(menu->actions().first()->text(), QStringLiteral("Select tags"));
    EXPECT_EQ(menu->actions().last()->text(), QStringLiteral("Unselect tags"));
    click(QStringLiteral("blue"));
    // From all checked, a click on "blue" unchecks it, and the filter then names the remaining
    // entries: the untagged key and "r&d".
    EXPECT_EQ(Form->FTagsFiltered, (QStringList{UntaggedFilterKey, QStringLiteral("r&d")}));
    click(QStringLiteral("Untagged"));
    EXPECT_EQ(Form->FTagsFiltered, QStringList{QStringLiteral("r&d")});
    click(QStringLiteral("blue"));
    // The filter keeps the order of the known tags: "blue" comes back in front of "r&d" although
    // it was checked later.
    EXPECT_EQ(Form->FTagsFiltered, (QStringList{QStringLiteral("blue"), QStringLiteral("r&d")}));
    click(QStringLiteral("Untagged"));
    EXPECT_TRUE(Form->FTagsFiltered.isEmpty()) << "everything chosen is no filter";
}

// ---- Access, quick filters, add account ----------------------------------------------------------

TEST_F(ContactsHeaderTest, theAccessToggleMakesTheSelectionPrivateAndPublicAgain) {
    const qint64 ann = NewContact(QStringLiteral("Ann"));
    Open(1);
    const QString read = QStringLiteral("select ReadAccess from ContactEditView where idContact=%1").arg(ann);
    Form->ContactsVT->selectionModel()->clear();
    // The return value tells whether the command applies at all; with nothing selected, or with a
    // read-only contact, it does not.
    EXPECT_FALSE(Form->AccessToggleUpdate());
    SelectNames({QStringLiteral("Ann")});
    ASSERT_TRUE(Form->AccessToggleUpdate());
    EXPECT_FALSE(Form->AccessToggleAction->isChecked());
    Form->AccessToggleAction->trigger();
    // The private state is stored as a ReadAccess of 0; a public contact has some other value.
    EXPECT_EQ(DB->ReadFieldAsInteger(read), 0);
    SelectNames({QStringLiteral("Ann")});
    // The loaded contact is given the private status directly, so the toggle shows as checked and
    // the next trigger goes the other way.
    Form->GetFocusedContact()->SetStatus(isPrivate);
    ASSERT_TRUE(Form->AccessToggleUpdate());
    EXPECT_TRUE(Form->AccessToggleAction->isChecked());
    Form->AccessToggleAction->trigger();
    EXPECT_NE(DB->ReadFieldAsInteger(read), 0);
    // A read-only contact is left alone.
    SelectNames({QStringLiteral("Ann")});
    Form->GetFocusedContact()->SetStatusReadOnly(true);
    EXPECT_FALSE(Form->AccessToggleUpdate());
}

TEST_F(ContactsHeaderTest, quickFiltersToggleAndTheAddAccountEntryNeedsItsDialog) {
    NewContact(QStringLiteral("Ann"), {{3, QStringLiteral("+1 555 0100")}});
    NewContact(QStringLiteral("Bob"));
    Open(2);
    Form->QFPhonesBtnClick();
    EXPECT_TRUE(TContactsForm::QuickFilterPhones);
    // Only Ann has a phone number, so the filter leaves one contact. The second click takes the
    // filter off and both return.
    ASSERT_TRUE(WaitFor([&] { return Form->GetListContactCount() == 1; }));
    Form->QFPhonesBtnClick();
    ASSERT_TRUE(WaitFor([&] { return Form->GetListContactCount() == 2; }));
    Form->QFEMailsBtnClick();
    Form->QFAddressesBtnClick();
    Form->QFAttachmentBtnClick();
    EXPECT_TRUE(TContactsForm::QuickFilterEmails && TContactsForm::QuickFilterAddresses &&
                TContactsForm::QuickFilterAttachments);
    // The three filters together leave nothing, since neither contact has an e-mail, an address or
    // an attachment. They stay on and are reset in TearDown.
    ASSERT_TRUE(WaitFor([&] { return Form->GetListContactCount() == 0; }));

    // The signal is emitted by hand, so the handler that prepares the menu runs without a popup
    // opening.
    emit Form->AddNewGroupPM->aboutToShow();
    EXPECT_FALSE(Form->AC2->isVisible());
    // The fake registers the accounts dialog for the rest of the test; from then on the entry is
    // shown the next time the menu is prepared.
    vexatest::TSyncAccountsShellFake accounts;
    const std::vector<int>& kinds = accounts.AddAccountsKinds;
    accounts.OnShowAddAccountsDialog = [](int) { return false; };
    emit Form->AddNewGroupPM->aboutToShow();
    EXPECT_TRUE(Form->AC2->isVisible());
    Form->AC2->trigger();
    // The dialog was asked for exactly once, with kind 0.
    EXPECT_EQ(kinds, std::vector<int>{0});
}

} // namespace
