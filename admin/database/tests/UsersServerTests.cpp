// The users dialog on a database of the test server: the administrator's
// row, a user without login, renaming a login, the connected login, names
// taken twice or not usable in grants, and OK failing at each step with the
// logins and the users table still agreeing and OK pressed again after it.

#include "admin/database/DBManDlg.h"
#include "admin/database/UserEditDlg.h"
#include "admin/database/UsersDlg.h"
#include "admin/database/UsersLogins.h"

#include "core/db/schema/Database.h"
#include "core/items/User.h"
#include "core/items/tests/ItemServerFixture.h"
#include "core/platform/VexaError.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"

#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QTimer>
#include <QTreeWidget>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace vexatest {
namespace {

// Drives the users dialog against a real server database and checks that server logins and USERS
// rows agree after OK. SetUp opens Main on the database of the base fixture and picks a Prefix; a
// test then sets Edit, which answers in place of the edit dialog, builds a dialog with Dialog()
// and presses its buttons. Results are read back with HasLogin and RowCount, which ask the server
// and not the dialog's memory. Logins have to be named through Name(), because TearDown finds the
// ones to delete by Prefix.
class UsersServerTest : public ItemServerTest {
protected:
    void SetUp() override {
        ItemServerTest::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so without this check the
        // lines below would use a Server or DatabaseName that may not be there.
        if (HasFatalFailure()) return;
        // Short texts under the message numbers, so that a test can tell by plain comparison which
        // message came up.
        SetLangTexts({{80, QStringLiteral("Error")},
                      {3451, QStringLiteral("connected login")},
                      {3468, QStringLiteral("name taken")},
                      {3469, QStringLiteral("bad name")}});
        Main = std::make_unique<TDatabase>();
        Main->DBParams().Assign(
            QStringList{QStringLiteral("user_name=") + Server->User, QStringLiteral("password=") + Server->Password});
        static_cast<TDB&>(*Main).Open(*DatabaseName);
        SetCurrentLogin({Server->User, Server->Password});
        // Logins belong to the server and not to one database, so a random part in the names keeps
        // runs on the same server apart.
        Prefix = QStringLiteral("VU%1_").arg(RandomBelow(1000000));
    }
    void TearDown() override {
        // The logins this test made go again (the server outlives the test).
        if (Main) {
            // An exception here ends only the removal of logins; it is swallowed so that closing
            // Main and the base TearDown still run.
            try {
                auto service = Service();
                for (const QString& login : ListLogins(*service))
                    if (login.startsWith(Prefix)) DeleteLogin(*service, login);
            } catch (const std::exception&) {
            }
            Main->Close();
        }
        Main.reset();
        SetCurrentLogin({});
        ClearLangTexts();
        ItemServerTest::TearDown();
    }
    // Each call builds a new service from Main's own parameter lines, so the user_name and
    // password set in SetUp serve for the logins too.
    TSecurityServicePtr Service() const {
        return NewUsersSecurityService(Main->DBParams().Lines(), ExtractDBServer(Main->DatabaseName()));
    }
    bool HasLogin(const QString& Name) const { return ListLogins(*Service()).contains(Name); }
    // Name goes into the statement as it stands, so it must hold no quote.
    qint64 RowCount(const QString& Name) const {
        TDB& db = *Main;
        return db.ReadFieldAsInt64(QStringLiteral("select count(*) from USERS where NAME='%1' /*$NoCr*/").arg(Name));
    }
    std::unique_ptr<TUsersDialog> Dialog() {
        auto dialog = std::make_unique<TUsersDialog>(*Main);
        // Edit is looked up at the moment of the call, so a test may replace it between dialogs.
        // With no Edit set the answer is false, as calling an empty std::function would throw.
        dialog->FEditUser = [this](TUser& User, bool NeedPassword) { return Edit ? Edit(User, NeedPassword) : false; };
        dialog->show();
        return dialog;
    }
    // Gives nullptr when no item has exactly this text. The item stays owned by the list, so the
    // pointer is good only as long as the dialog and the item are.
    QListWidgetItem* Item(TUsersDialog& Dialog, const QString& Name) {
        const auto found = Dialog.UsersLB->findItems(Name, Qt::MatchExactly);
        return found.isEmpty() ? nullptr : found.first();
    }
    QString Name(const char* Tail) const { return Prefix + QString::fromLatin1(Tail); }

    std::unique_ptr<TDatabase> Main;
    QString Prefix;
    // Mostly holds a lambda that captures locals of the test by reference, so it has to be set
    // anew before a dialog calls it once those locals are gone.
    std::function<bool(TUser&, bool)> Edit;
};

TEST_F(UsersServerTest, theAdministratorCanBeNeitherDeletedNorDeactivated) {
    auto dialog = Dialog();
    QListWidgetItem* admin = nullptr;
    // The row is found by id 1 and not by name, since the name is not fixed here.
    for (int i = 0; i < dialog->UsersLB->count(); ++i)
        if (dialog->ItemUser(dialog->UsersLB->item(i))->idUser() == 1) admin = dialog->UsersLB->item(i);
    ASSERT_NE(admin, nullptr);
    dialog->UsersLB->setCurrentItem(admin);
    EXPECT_TRUE(dialog->EditBtn->isEnabled());
    EXPECT_FALSE(dialog->DeleteBtn->isEnabled());
    // Setting the state in code raises the same itemChanged signal as a click, so the dialog gets
    // its chance to put the tick back.
    admin->setCheckState(Qt::Unchecked);
    EXPECT_EQ(admin->checkState(), Qt::Checked);
    // Calling the handler directly goes past the disabled button and shows that the handler itself
    // refuses as well. QListWidget::row gives -1 for an item no longer in the list.
    dialog->DeleteBtnClick();
    EXPECT_EQ(dialog->UsersLB->row(admin) >= 0, true);
}

TEST_F(UsersServerTest, aUserAddedWithoutPasswordIsStoredWithoutLoginAndTickingItLaterAsksForOne) {
    const QString name = Name("NOPASS");
    Edit = [&](TUser& User, bool) {
        User.SetName(name);
        return true;
    };
    {
        // The inner block destroys this dialog, so the one opened further down has to read the
        // user back from the database.
        auto dialog = Dialog();
        dialog->AddBtnClick();
        QListWidgetItem* item = Item(*dialog, name);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->checkState(), Qt::Checked);
        dialog->OKBtn->click();
    }
    EXPECT_EQ(RowCount(name), 1);
    EXPECT_FALSE(HasLogin(name));
    // The grants are there although the login is not: Firebird keeps privileges by user name and
    // does not need a login of that name to exist.
    EXPECT_EQ(Main->ReadFieldAsInt64(
                  QStringLiteral("select count(*) from RDB$USER_PRIVILEGES where RDB$USER='%1'").arg(name)) > 0,
              true);

    bool askedWithPassword = false;
    Edit = [&](TUser& User, bool NeedPassword) {
        askedWithPassword = NeedPassword;
        User.Password = QStringLiteral("Pw1");
        return true;
    };
    auto dialog = Dialog();
    QListWidgetItem* item = Item(*dialog, name);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->checkState(), Qt::Unchecked);
    // The same user was ticked when just added. Read back without a login it comes up unticked,
    // with Active() at -1.
    EXPECT_EQ(dialog->ItemUser(item)->Active(), -1);
    // Ticking calls Edit at once, with NeedPassword true. The tick stays because Edit accepts with
    // a password; the login is looked for only after OK.
    item->setCheckState(Qt::Checked);
    EXPECT_TRUE(askedWithPassword);
    EXPECT_EQ(item->checkState(), Qt::Checked);
    dialog->OKBtn->click();
    EXPECT_TRUE(HasLogin(name));
}

TEST_F(UsersServerTest, renamingAUserWithALoginNeedsAPasswordAndReplacesTheLogin) {
    const QString before = Name("OLD"), after = Name("NEW");
    Edit = [&](TUser& User, bool) {
        User.SetName(before);
        User.Password = QStringLiteral("Pw1");
        return true;
    };
    {
        auto dialog = Dialog();
        dialog->AddBtnClick();
        dialog->OKBtn->click();
    }
    ASSERT_TRUE(HasLogin(before));
    auto dialog = Dialog();
    TUser* user = dialog->ItemUser(Item(*dialog, before));
    ASSERT_NE(user, nullptr);
    {
        // The real editor works on the TUser held by the users dialog, so what it accepts is what
        // the later OK writes.
        TUserEditDialog editor(*user, false);
        editor.show();
        editor.NameEd->setText(after);
        // The second constructor argument is false, so it is the changed name that calls for the
        // password: the login under the new name is a new one and needs its own.
        EXPECT_TRUE(editor.PasswordRequired());
        EXPECT_FALSE(editor.OKBtn->isEnabled());
        editor.PasswordEd->setText(QStringLiteral("Pw2"));
        editor.Password2Ed->setText(QStringLiteral("Pw2"));
        EXPECT_TRUE(editor.OKBtn->isEnabled());
        editor.OKBtn->click();
        EXPECT_EQ(editor.ModalResult(), mrOk);
    }
    // The counts of 1 and 0 below show that the row moved to the new name and was not doubled.
    dialog->OKBtn->click();
    EXPECT_TRUE(HasLogin(after));
    EXPECT_FALSE(HasLogin(before));
    EXPECT_EQ(RowCount(after), 1);
    EXPECT_EQ(RowCount(before), 0);
}

TEST_F(UsersServerTest, theEditorRefusesTheConnectedLoginTakenNamesAndNamesUnfitForGrants) {
    auto dialog = Dialog();
    TUser* owner = nullptr;
    // Compared without regard to case, as the configured user name may be spelled differently from
    // the name the server reports.
    for (qsizetype i = 0; i < dialog->FUsers->Count(); ++i)
        if (dialog->FUsers->Get(i)->FBName.compare(Server->User, Qt::CaseInsensitive) == 0)
            owner = dialog->FUsers->Get(i);
    ASSERT_NE(owner, nullptr);
    TUser* anna = dialog->FUsers->FindUser(*SecondLogin);
    ASSERT_NE(anna, nullptr);
    // Anna is removed from the list in this session: her name stays taken.
    dialog->UsersLB->setCurrentItem(Item(*dialog, *SecondLogin));
    dialog->DeleteBtnClick();
    // Two users that exist only in memory: first holds the name TWIN, second is the one the cases
    // try to rename.
    TUser* first = dialog->FUsers->AddNew();
    TUser* second = dialog->FUsers->AddNew();
    first->SetName(Name("TWIN"));

    struct TCase {
        TUser* User;
        QString NewName;
        const char* Message; // nullptr: accepted
    };
    const TCase cases[] = {
        {owner, Name("RENAMED"), "connected login"},
        {second, Name("TWIN"), "name taken"},   // another new user has it
        {second, *SecondLogin, "name taken"},   // removed in this session
        {second, Name("WITH SPACE"), "bad name"},
        {second, Name("QUO'TE"), "bad name"},
        {second, Name("SEMI;COLON"), "bad name"},
        {second, Name("OK_$1"), nullptr},
    };
    for (const TCase& c : cases) {
        TUserEditDialog editor(*c.User, false);
        editor.show();
        editor.NameEd->setText(c.NewName);
        // Both password fields get the same text, so a refusal can only come from the name.
        editor.PasswordEd->setText(QStringLiteral("Pw"));
        editor.Password2Ed->setText(QStringLiteral("Pw"));
        // Has to exist before FormCloseQuery is called, so that the message raised there finds its
        // answer and is recorded.
        TPromptAnswerer answers;
        answers.AnswerButton(IDOK);
        EXPECT_EQ(editor.FormCloseQuery(), c.Message == nullptr) << S(c.NewName);
        if (c.Message) {
            // Fatal on purpose: first() must not be called on an empty list.
            ASSERT_EQ(answers.Calls().size(), 1) << S(c.NewName);
            EXPECT_EQ(answers.Calls().first().Text, QString::fromLatin1(c.Message)) << S(c.NewName);
        }
    }
    // The edit swallows blanks as they are typed.
    TUserEditDialog editor(*second, false);
    editor.show();
    editor.NameEd->clear();
    // Real key events are needed here, as setText would not go through the typing path. From "a",
    // blank and "b" the edit keeps "AB", in capitals.
    QTest::keyClicks(editor.NameEd, QStringLiteral("a b"));
    EXPECT_EQ(editor.NameEd->text(), QStringLiteral("AB"));
}

TEST_F(UsersServerTest, aFailureAtAnyStepOfOKLeavesLoginsAndRowsAgreeing) {
    const QString stay = Name("STAY");
    Edit = [&](TUser& User, bool) {
        User.SetName(stay);
        User.Password = QStringLiteral("Pw1");
        return true;
    };
    {
        auto dialog = Dialog();
        dialog->AddBtnClick();
        dialog->OKBtn->click();
    }
    ASSERT_TRUE(HasLogin(stay));
    ASSERT_EQ(RowCount(stay), 1);

    // The names are those OK passes to FOKStepHook. Every round starts from the same state, STAY
    // with login and row, so a round that failed to restore it would also upset the next.
    for (const char* failAt : {"checked", "rows", "logins", "commit"}) {
        const QString added = Name("ADD") + QString::fromLatin1(failAt).toUpper();
        Edit = [&](TUser& User, bool) {
            User.SetName(added);
            User.Password = QStringLiteral("Pw2");
            return true;
        };
        auto dialog = Dialog();
        dialog->AddBtnClick();
        // The user who stays is removed in the same OK.
        dialog->UsersLB->setCurrentItem(Item(*dialog, stay));
        dialog->DeleteBtnClick();
        // Throwing from the hook makes OK fail exactly at this step. QByteArray compares the text,
        // where two const char pointers would compare addresses.
        dialog->FOKStepHook = [&](const char* Step) {
            if (QByteArray(Step) == failAt) throw EVexaError(QStringLiteral("injected"));
        };
        // Called directly and not through click(), because Qt does not support exceptions that
        // pass through its signal delivery.
        EXPECT_THROW(dialog->OKBtnClick(), EVexaError) << failAt;
        // A transaction left open would keep its uncommitted changes and locks into the next
        // round.
        EXPECT_FALSE(Main->InTransaction(1)) << failAt;
        EXPECT_FALSE(HasLogin(added)) << failAt;
        EXPECT_EQ(RowCount(added), 0) << failAt;
        EXPECT_TRUE(HasLogin(stay)) << failAt;
        EXPECT_EQ(RowCount(stay), 1) << failAt;
    }

    // A failure of the server itself: a login that exists already.
    const QString clash = Name("CLASH");
    AddLogin(*Service(), clash, QStringLiteral("Pw3"));
    Edit = [&](TUser& User, bool) {
        User.SetName(clash);
        User.Password = QStringLiteral("Pw3");
        return true;
    };
    {
        auto dialog = Dialog();
        // The server lists the login: its user is there without a row.
        QListWidgetItem* item = Item(*dialog, clash);
        ASSERT_NE(item, nullptr);
        TUser* user = dialog->FUsers->FindUser(clash);
        // With FBName empty and a password set, the user looks as if it had no login yet, so OK
        // tries to add one and the server refuses the name.
        user->FBName.clear();
        user->Password = QStringLiteral("Pw3");
        item->setCheckState(Qt::Checked);
        EXPECT_ANY_THROW(dialog->OKBtnClick());
    }
    EXPECT_EQ(RowCount(clash), 0);
    // This login was there before OK, so undoing the failed OK must not take it away.
    EXPECT_TRUE(HasLogin(clash));

    // Without failures the same changes go through.
    const QString added = Name("ADDED");
    Edit = [&](TUser& User, bool) {
        User.SetName(added);
        User.Password = QStringLiteral("Pw2");
        return true;
    };
    auto dialog = Dialog();
    dialog->AddBtnClick();
    dialog->UsersLB->setCurrentItem(Item(*dialog, stay));
    dialog->DeleteBtnClick();
    dialog->OKBtnClick();
    EXPECT_TRUE(HasLogin(added));
    EXPECT_EQ(RowCount(added), 1);
    EXPECT_FALSE(HasLogin(stay));
    EXPECT_EQ(RowCount(stay), 0);
}

TEST_F(UsersServerTest, okPressedAgainAfterAFailedOKStoresEveryChangeOnceAndTheNewUserHoldsOneBit) {
    const QString kept = Name("KEPT");
    Edit = [&](TUser& User, bool) {
        User.SetName(kept);
        User.Password = QStringLiteral("Pw1");
        return true;
    };
    {
        auto dialog = Dialog();
        dialog->AddBtnClick();
        dialog->OKBtn->click();
    }
    ASSERT_EQ(RowCount(kept), 1);
    struct TRow {
        qint64 Mask = 0;
        QString FullName;
    };
    // Reads all of USERS into a map by name. Names are trimmed because a fixed-length column would
    // come back padded with blanks and miss the lookups below.
    const auto rows = [&] {
        QMap<QString, TRow> result;
        TSQL& q = *static_cast<TDB&>(*Main).ExecReadSQL(
            QStringLiteral("select NAME, USERMASK, FULLNAME from USERS /*$NoCr*/"));
        while (!q.Eof()) {
            result.insert(q.Fields(0).AsString().trimmed(), {q.Fields(1).AsInt64(), q.Fields(2).AsUTF8String()});
            q.Next();
        }
        q.Close();
        return result;
    };

    // Each step after the rows were written in the transaction.
    for (const char* failAt : {"rows", "logins", "commit"}) {
        const QString added = Name("RETRY") + QString::fromLatin1(failAt).toUpper();
        const QString fullName = QStringLiteral("Changed at ") + QString::fromLatin1(failAt);
        Edit = [&](TUser& User, bool) {
            User.SetName(added);
            User.Password = QStringLiteral("Pw2");
            return true;
        };
        auto dialog = Dialog();
        // A change to a stored user, besides the new one: the failed OK must not mark it as saved,
        // or the second OK would skip it.
        dialog->ItemUser(Item(*dialog, kept))->SetFullName(fullName);
        dialog->AddBtnClick();
        bool fail = true;
        // The hook holds fail by reference, so clearing it lets the second OK through on the same
        // dialog, with the state the first one left in memory.
        dialog->FOKStepHook = [&](const char* Step) {
            if (fail && QByteArray(Step) == failAt) throw EVexaError(QStringLiteral("injected"));
        };
        EXPECT_THROW(dialog->OKBtnClick(), EVexaError) << failAt;
        ASSERT_EQ(RowCount(added), 0) << failAt;
        fail = false;
        dialog->OKBtnClick();

        const QMap<QString, TRow> stored = rows();
        EXPECT_EQ(stored.value(kept).FullName, fullName) << failAt;
        EXPECT_EQ(RowCount(added), 1) << failAt;
        EXPECT_TRUE(HasLogin(added)) << failAt;
        // The new user holds the lowest bit the others leave free, and no
        // bit is taken in memory that no row holds.
        quint64 others = 0, all = 0;
        for (auto it = stored.begin(); it != stored.end(); ++it) {
            all |= quint64(it->Mask);
            if (it.key() != added) others |= quint64(it->Mask);
        }
        // Picks the lowest zero bit of others. With others at binary 1011, the inverse has bit 2
        // set, others + 1 is 1100, and the two share only 0100. With others at 0 the result is 1.
        EXPECT_EQ(quint64(stored.value(added).Mask), ~others & (others + 1)) << failAt;
        // A failed OK has to give its bit back. If it kept it, UsedMask would show one bit more
        // than all rows together.
        EXPECT_EQ(dialog->FUsers->UsedMask(), all) << failAt;
    }
}

TEST_F(UsersServerTest, aLoginThatCannotBeRemovedAfterTheCommitClosesTheDialogWithEveryOtherChangeMade) {
    const QString gone = Name("GONE"), other = Name("OTHER"), added = Name("NOLOGIN");
    for (const QString& name : {gone, other}) {
        Edit = [&](TUser& User, bool) {
            User.SetName(name);
            User.Password = QStringLiteral("Pw1");
            return true;
        };
        auto dialog = Dialog();
        dialog->AddBtnClick();
        dialog->OKBtn->click();
    }
    ASSERT_TRUE(HasLogin(gone));
    ASSERT_TRUE(HasLogin(other));

    // No password this time, so the new user needs a row but no login, and the only login work
    // left for OK is removal.
    Edit = [&](TUser& User, bool) {
        User.SetName(added);
        return true;
    };
    auto dialog = Dialog();
    for (const QString& name : {gone, other}) {
        dialog->UsersLB->setCurrentItem(Item(*dialog, name));
        dialog->DeleteBtnClick();
    }
    dialog->AddBtnClick();
    // Someone else removed the login meanwhile: removing it fails.
    DeleteLogin(*Service(), gone);
    EXPECT_ANY_THROW(dialog->OKBtnClick());
    // Closed: OK cannot be pressed again to store the new user twice.
    EXPECT_FALSE(dialog->isVisible());
    // The result is mrOk in spite of the exception, because the rows were already committed.
    EXPECT_EQ(dialog->ModalResult(), mrOk);
    EXPECT_EQ(RowCount(added), 1);
    EXPECT_EQ(RowCount(gone), 0);
    EXPECT_EQ(RowCount(other), 0);
    // The failed removal of one login must not keep the other from being removed.
    EXPECT_FALSE(HasLogin(other));
}

TEST_F(UsersServerTest, okRefusesANewUserBeforeAnyChangeWhenNoUserBitIsFree) {
    Edit = [&](TUser& User, bool) {
        User.SetName(Name("SIXTYFIFTH"));
        User.Password = QStringLiteral("Pw");
        return true;
    };
    auto dialog = Dialog();
    dialog->AddBtnClick();
    // Fills all 64 bits in memory only, and after the user was added. That OK still refuses shows
    // that the bit is looked for at OK and not at adding.
    dialog->FUsers->AddUsedMask(~quint64(0));
    bool changed = false;
    // Any step OK reports sets the flag, so it stays false only if the refusal comes before the
    // first of them.
    dialog->FOKStepHook = [&](const char*) { changed = true; };
    try {
        dialog->OKBtnClick();
        // Does not end the test, so the checks below still run and show what OK did.
        ADD_FAILURE() << "OK went through";
    } catch (const EVexaError& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("No free user bit"));
    }
    EXPECT_FALSE(changed);
    EXPECT_FALSE(HasLogin(Name("SIXTYFIFTH")));
}

TEST_F(UsersServerTest, theSecondSheetListsEachConnectedProcessOnce) {
    const QString login = Name("CONN");
    // Each run takes three ids in a row, base down to base - 2. A random 1 gives -103 to -105 and
    // a random 2 gives -106 to -108, so different numbers never overlap.
    const int base = -100 - int(RandomBelow(100000)) * 3;
    // Two attachments of one process and one of another.
    for (int i = 0; i < 3; ++i)
        Main->ExecWriteSQL(1,
                           QStringLiteral("insert into CONNECTIONS (IDCONNECTION, USERNAME, REMOTEPID) values "
                                          "(%1, '%2', %3)")
                               .arg(base - i)
                               .arg(login)
                               .arg(i < 2 ? 7 : 8),
                           false);
    auto dialog = Dialog();
    dialog->PageControl->setCurrentIndex(1);
    QStringList shown;
    for (int i = 0; i < dialog->ConUsersLB->count(); ++i) shown << dialog->ConUsersLB->item(i)->text();
    // Three rows with the process numbers 7, 7 and 8 make two entries.
    EXPECT_EQ(shown.count(login), 2) << S(shown.join(u','));
    // TearDown removes logins only, so the rows have to go here.
    Main->ExecWriteSQL(1, QStringLiteral("delete from CONNECTIONS where USERNAME='%1'").arg(login), false);
}

TEST_F(UsersServerTest, theDatabaseManagerOfAServerDatabaseHasNoSizeAndNoDropboxCommand) {
    TDBManDialog dialog(*Main, TDBManMainWindow());
    dialog.show();
    EXPECT_TRUE(dialog.DBSizeLab->text().isEmpty());
    EXPECT_FALSE(dialog.DropboxBtn->isEnabled());
    // isHidden tells that the button itself was hidden, whereas isVisible would also be false just
    // because a parent is not shown.
    EXPECT_TRUE(dialog.DropboxBtn->isHidden());
    // The figures are filled in while events are processed. Waiting until the calculation and its
    // timer are done also keeps the dialog from being destroyed halfway.
    ASSERT_TRUE(ProcessUntil([&] {
        return !dialog.FCalculating && dialog.NumbersLV->topLevelItemCount() == 7 &&
               !dialog.CalcDBSizeTimer->isActive();
    }));
}

TEST_F(UsersServerTest, withoutAReadableAIUserTheDialogDoesNotOpen) {
    // Set up before the call so that a message shown in place of the dialog is answered and does
    // not hold up the test.
    TPromptAnswerer answers;
    answers.AnswerButton(IDOK);
    EXPECT_FALSE(ShowUsersDialog(*Main));
}

} // namespace
} // namespace vexatest
