/*
 * Test code drives a contact editor against a real database and checks the outcome through
 * recorded calls and SQL counts. Two connections meet on the same database file: the helpers read
 * and write through DB, while the editor works through Main, so data has to be stored before one
 * side can see the other's changes. A typical test prepares rows, calls Open, edits with Type,
 * calls Store and then inspects the result with Read, Count or the recorded lists. The global
 * services and settings are replaced before each test, and TearDown unhooks those that point into
 * the fixture.
 */
#pragma once
// The contact editor's test fixture: the program database, a main
// connection, recording fakes for the editor's services, and helpers that
// open an editor and make contacts and fields.
#include "modules/contacts/ContEditDlg.h"
#include "modules/contacts/ContEditGrid.h"
#include "modules/contacts/ContactsForm.h"

#include "modules/contacts/ContactDialling.h"
#include "modules/contacts/DateFieldFrame.h"
#include "modules/contacts/FieldFrame.h"
#include "modules/contacts/MaskedDateEdit.h"
#include "modules/contacts/PicImpDlg.h"
#include "core/utils/Picture.h"

#include "core/db/DB.h"
#include "core/db/schema/Database.h"
#include "core/items/Contact.h"
#include "core/items/ContactField.h"
#include "core/items/ItemHelpers.h"
#include "core/items/ModuleViews.h"
#include "core/items/Reminder.h"
#include "core/items/tests/ItemDBFixture.h"
#include "core/settings/DateTimeFormats.h"
#include "core/utils/DateUtils.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "core/utils/TagsList.h"
#include "core/utils/UserPrompts.h"
#include "modules/frames/TagEditFrame.h"
#include "ui/shell/tests/MainWindowUnderTest.h"
#include "ui/foundation/LinksPanel.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/pickers/EditContactModal.h"
#include "ui/shell/ShellEditors.h"
#include "ui/shell/ShellState.h"
#include "core/utils/ShellServices.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace vexatest;

namespace {

// The idField value that StoreReminder writes and that Reminders counts by default.
constexpr int Birthday = 15;

class ContEditTest : public ItemDBTest {
protected:
    void SetUp() override {
        ItemDBTest::SetUp();
        SetLangTexts({{10, QStringLiteral("OK")},
                      {11, QStringLiteral("Cancel")},
                      {27, QStringLiteral("Yes|No")},
                      {82, QStringLiteral("Question")},
                      {123, QStringLiteral("Notes")},
                      {191, QStringLiteral("Save changes?")},
                      {207, QStringLiteral("Collected addresses")},
                      {212, QStringLiteral("New contact")},
                      {220, QStringLiteral("Groups")},
                      {226, QStringLiteral("Notes")},
                      {237, QStringLiteral("My contacts")},
                      {628, QStringLiteral("Notes too long")},
                      {629, QStringLiteral("None|Day|1|2|3|4|5|6|1 week|2 weeks|1 month|Other")},
                      {969, QStringLiteral("weeks")},
                      {1807, QStringLiteral("days")}});
        // Written before Main opens, so whatever that connection reads about this user already
        // includes the flag.
        Exec(QStringLiteral("update USERS set EDITCONTFIELD=1 where NAME='SYSDBA'"));
        Main = std::make_unique<TDatabase>();
        Main->DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
        static_cast<TDB&>(*Main).Open(DatabaseFile());
        SetMainDatabase(Main.get());
        TContEditServices& s = ContEditServices();
        // Starting from a default set means that only the services assigned below are faked. The
        // lambdas capture this, so TearDown has to replace them before the fixture goes away.
        s = TContEditServices();
        // Records the prompt and answers at once with NextAnswer, so no modal box blocks the test.
        // Set NextAnswer before the action that asks.
        s.Message = [this](QWidget*, const QString& Text, const QString&, int) {
            Messages << Text;
            return NextAnswer;
        };
        s.ShowError = [this](const QString& Text) { Errors << Text; };
        s.EditContactGroup = [this](qint64 ID, qint64, qint32, TUndoStack*, bool) { GroupEdits << ID; };
        TFormatSettings fs = *FormatSettings();
        fs.ShortDateFormat = QStringLiteral("dd/mm/yyyy");
        fs.DateSeparator = u'/';
        fs.NoYearFormat = QStringLiteral("dd/mm");
        SetFormatSettings(fs);
        // Once C++ has processed the escapes, a single backslash stands before each slash, so the
        // mask starts 90\/90\/0099 and its slashes line up with the dd/mm/yyyy format set above.
        DateEditMask = QStringLiteral("90\\/90\\/0099;; ");
        // Links are recorded in Opened instead of reaching the desktop, and both handlers return
        // true so the calling code sees success.
        SetDesktopHandOff({[this](const QUrl& Url) {
                               Opened << Url.toString();
                               return true;
                           },
                           [](const QString&, const QStringList&) { return true; }});
    }
    // Order matters: editors go first, while their services and database still exist, then the
    // lists built on DB, then Main, and the base fixture last.
    void TearDown() override {
        Dialog.reset();
        // Deleting one editor may destroy another in the list; QPointer then turns null, and
        // deleting null does nothing.
        QList<QPointer<QWidget>> open;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (dynamic_cast<TContEditDialog*>(w)) open << w;
        for (const QPointer<QWidget>& w : open) delete w.data();
        ContEditServices() = TContEditServices();
        SetDesktopHandOff({});
        DateEditMask = QString();
        TDateTime::ReleaseClockForTesting();
        Lists.clear();
        // Cleared before Main is destroyed, so the global pointer never refers to a dead
        // connection.
        SetMainDatabase(nullptr);
        if (Main) Main->Close();
        Main.reset();
        ItemDBTest::TearDown();
    }

    // The home address block shown in the editor's layout.
    void ShowHomeAddress() {
        // Call this before Open, since it changes the stored layout and not an editor already
        // filled. The assertion leaves only this helper, not the calling test.
        TContactView layout(*DB, false, false);
        layout.Load(1);
        ASSERT_NE(layout.Fields().FindField(6), nullptr);
        layout.Fields().FindField(6)->SetVisible(true);
        layout.Store();
    }
    // A stored contact through the item model.
    TContact* MakeContact(const QString& First, const QString& Last = QString()) {
        // Lists keeps the list that owns the contact, so the returned pointer stays usable until
        // TearDown, even after further calls.
        Lists.push_back(std::make_unique<TContactList>(*DB));
        TContact* c = Lists.back()->AddNew();
        c->SetFieldByID(1, First);
        if (!Last.isEmpty()) c->SetFieldByID(2, Last);
        Lists.back()->Store(false);
        return c;
    }
    // Loads into a new list on each call, so the result shows what the database holds and not the
    // state of an earlier object. Returns null when no contact has that ID.
    TContact* Read(qint64 ID) {
        Lists.push_back(std::make_unique<TContactList>(*DB));
        Lists.back()->Load(QString::number(ID));
        return Lists.back()->Count() > 0 ? Lists.back()->Get(0) : nullptr;
    }
    qint64 InsertGroup(const QString& name) {
        const qint64 id = NewItemID(itContGroup);
        Exec(QStringLiteral("insert into GroupEditView (idContact, idAccount, ReadAccess, WriteAccess, Subject, "
                            "idParent) values (%1, 1, -1, -1, '%2', 0)")
                 .arg(id)
                 .arg(name));
        return id;
    }
    // Param supplies the :P0 placeholder in the SQL.
    int Count(const QString& SQL, qint64 Param) { return DB->ReadFieldAsInteger(SQL, Param); }
    int Reminders(qint64 Contact, int Field = Birthday) {
        return Count(QStringLiteral("select count(*) from ReminderEditView where idTask=:P0 and idField=%1").arg(Field),
                     Contact);
    }
    int Members(qint64 Contact) {
        return Count(QStringLiteral("select count(*) from Assignees where idContact=:P0"), Contact);
    }
    // Writes reminders Days before Date for the contact's birthday.
    void StoreReminder(qint64 Contact, TDateTime Date, int Days) {
        // Bypasses the editor, so a test can have a reminder in place before it calls Open.
        TContFieldReminder r(*DB, Contact, Birthday);
        r.SetTime(Date);
        r.Store(Days, false, false);
    }
    // An editor set up as its entry operations do, filled without showing.
    TContEditDialog* Open(qint64 ID, qint64 Group = 0, qint32 Account = 0, bool Collected = false) {
        // Replaces the previous editor, so a pointer from an earlier Open is no longer valid.
        Dialog = std::make_unique<TContEditDialog>(nullptr);
        // The unique_ptr owns the dialog; if closing also deleted it, it would be freed twice.
        Dialog->setAttribute(Qt::WA_DeleteOnClose, false);
        Dialog->FDB = Main.get();
        Dialog->FidContact = ID;
        Dialog->FidGroup = Group;
        Dialog->FidAccount = Account;
        Dialog->FCollAdr = Collected;
        // Runs last because the fields assigned above tell it which contact, group and account to
        // fill in.
        Dialog->FormShow();
        return Dialog.get();
    }
    // Needs an editor from Open. The first frame that knows the ID wins, and null means no frame
    // has it.
    TFFField* Entry(int ID) const {
        for (TFieldFrame* f : Dialog->FFieldFrames)
            if (TFFField* e = f->FindFieldWithID(ID)) return e;
        return nullptr;
    }
    // Null covers both a missing field and one whose control is of another type.
    TTagEditFrame* Rich(int ID) const {
        TFFField* e = Entry(ID);
        return e ? dynamic_cast<TTagEditFrame*>(e->EditControl.data()) : nullptr;
    }
    void Type(int ID, const QString& Text) {
        TTagEditFrame* rich = Rich(ID);
        ASSERT_NE(rich, nullptr);
        // Replaces the old text through real key events, so the control's own input handling runs
        // as it would for a user.
        rich->RichViewEdit()->selectAll();
        QTest::keyClick(rich->RichViewEdit(), Qt::Key_Delete);
        QTest::keyClicks(rich->RichViewEdit(), Text);
    }
    void Store(bool ErrorsExpected = false) {
        Dialog->FModalResult = mrOk;
        Dialog->OKBtnClick();
        // Errors accumulate over the whole test. After a Store with expected errors, clear the
        // list before a plain Store, or the old entries fail it.
        if (!ErrorsExpected && !Errors.isEmpty()) ADD_FAILURE() << Errors.join(u'\n').toStdString();
    }
    qint32 AddField(const QString& Name, TFieldType Type, const QStringList& Values = {}) {
        TContactFieldList fields(*DB, false);
        const qsizetype at = fields.AddField(Name, Type);
        fields.Get(at)->SetValues(Values);
        fields.Store(false);
        // The ID is read back through a second list, which proves that the field reached the
        // database. The lookup goes by name, so use one that no other field has.
        TContactFieldList again(*DB, false);
        return again.Get(again.IndexOfFieldByName(Name))->idField();
    }

    std::unique_ptr<TDatabase> Main;
    std::unique_ptr<TContEditDialog> Dialog;
    std::vector<std::unique_ptr<TContactList>> Lists;
    // Filled by the fakes from SetUp, in call order.
    QStringList Messages, Errors, Opened;
    QList<qint64> GroupEdits;
    int NextAnswer = IDYES;
};

} // namespace
