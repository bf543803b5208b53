// The sync account wizard offscreen over a program database on the embedded
// engine: its pages and buttons, the stored profile, Cancel, and the
// loopback redirect of its sign-ins.

#include "admin/options/OptionsSyncHooks.h"
#include "core/db/schema/Database.h"
#include "core/db/schema/tests/SchemaFixture.h"
#include "core/items/Calendar.h"
#include "core/items/CalendarServices.h"
#include "core/items/SyncInfo.h"
#include "core/platform/SecretStore.h"
#include "core/items/SyncProfile.h"
#include "core/settings/Folders.h"
#include "core/settings/Modules.h"
#include "core/settings/Tags.h"
#include "core/settings/Settings.h"
#include "core/settings/SettingsCalendar.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsWeb.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "core/platform/VexaError.h"
#include "mail/model/MailAccount.h"
#include "mail/transfer/auth/WebViewForm.h"
#include "sync/forms/accounts/SyncAccounts.h"
#include "sync/android/AndroidServerExt.h"
#include "sync/android/tests/AndroidPhonePeer.h"
#include "sync/forms/accounts/SyncWizard.h"
#include "sync/framework/dbsync/ServerSync.h"
#include "sync/iphone/BonjourRegistrar.h"
#include "sync/iphone/iPhoneServer.h"
#include "sync/iphone/tests/iPhonePeer.h"
#include "testing/OutlookShellFake.h"
#include <memory>
#include "sync/outlook/LocalMsgStore.h"
#include "sync/outlook/MAPISession.h"
#include "sync/outlook/OutlookInstall.h"
#include "testing/GoogleDriveServer.h"
#include "testing/LoopbackPeers.h"
#include "testing/ToodledoServer.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/foundation/forms/InputTextDlg.h"
#include "ui/foundation/widgets/Edits.h"
#include "ui/foundation/tests/ModalHelpers.h"
#include "ui/shell/ShellServices.h"
#include "testing/TestSupport.h"
#include "testing/DialogAnswerer.h"

#include <QCheckBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QComboBox>
#include <QDirIterator>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTcpServer>
#include <QLabel>
#include <QTemporaryDir>
#include <QTcpSocket>
#include <QUdpSocket>
#include <QUrl>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace {

// Binding to port 0 lets the system choose a free port, whose number is read back before the
// socket closes on return. The port is therefore known to be free at that moment and is not
// reserved. It serves as an announce target, where nobody is expected to answer.
quint16 SWTFreeUdpPort() {
    QUdpSocket socket;
    socket.bind(QHostAddress::LocalHost, 0);
    return socket.localPort();
}

// One request to the listener, answered while the event loop runs; the
// status line's code.
int SWTGet(quint16 Port, const QByteArray& Target) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, Port);
    // The result -1 covers two outcomes: no connection within five seconds, and an answer that
    // does not start like HTTP. Callers compare with 200 or 404, so both fail their check.
    if (!socket.waitForConnected(5000)) return -1;
    socket.write("GET " + Target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray answer;
    vexauitest::SpinUntil([&] {
        // The answer may arrive in pieces, so each turn appends what has come. Waiting ends at the
        // blank line after the headers or when the connection leaves the connected state. The body
        // is not waited for, since the status line is enough.
        answer += socket.readAll();
        return answer.contains("\r\n\r\n") || socket.state() != QAbstractSocket::ConnectedState;
    }, 10000);
    // "HTTP/1." and the minor version digit with its space take nine characters, so "HTTP/1.1 404
    // Not Found" gives "404" from position 9 and the result 404.
    return answer.startsWith("HTTP/1.") ? answer.mid(9, 3).toInt() : -1;
}

// Base of the wizard tests. It replaces the wizard's static hooks, which all dialogs share, with
// recorders: a finished profile's id lands in Started and an address meant for the browser lands
// in Opened. A test fills the dialog's widgets, steps with Next and Prev, and then reads the
// result back from the database through a fresh list rather than from the dialog.
class SyncWizardTest : public vexatest::SchemaTest {
protected:
    void SetUp() override {
        SchemaTest::SetUp();
        ResetSettingsForTesting();
        // Passwords go to a store of the test's own.
        TSecretStore::ResetForTests(Secrets.path());
        // Modules are global, so each one is switched on here. Otherwise a module switched off
        // elsewhere in the process could influence which kinds a wizard offers.
        for (int m = 0; m < ModuleCount; ++m) ModuleEnabled[m] = true;
        // Bars separate the three direction captions, in the order of the three radio buttons. The
        // first takes the service's name once, the second and third take it twice. The other two
        // texts are bar-separated lists of day counts that end in "all".
        SetLangTexts({{4224, QStringLiteral("Both ways with %s|To %s (%s loses)|From %s (%s wins)")},
                      {4296, QStringLiteral("30|90|180|365|730|all")},
                      {4297, QStringLiteral("180|365|730|all")}});
        Program = std::make_unique<TDatabase>();
        Program->DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
        static_cast<TDB&>(*Program).Open(DatabaseFile());
        // The global gets a plain pointer while Program keeps the ownership. TearDown has to clear
        // the global before it destroys the database.
        SetMainDatabase(Program.get());
        // No synchronization runs in these tests. The recorded id is what a test uses to load the
        // profile that was just finished, and an empty list shows that no first run was asked for.
        TSyncWizardDialog::StartFirstRun() = [this](qint32 id) { Started << id; };
        // Returning true reports the address as opened, so the wizard goes on to wait for the
        // redirect. The sign-in tests take the state parameter out of the recorded address to
        // build a matching redirect.
        TSyncWizardDialog::OpenBrowser() = [this](const QString& URL) {
            Opened << URL;
            return true;
        };
        TSyncWizardDialog::BeforeProfileStore() = nullptr;
        // The pairing servers stay unannounced and name loopback only.
        TSyncWizardDialog::PrepareiPhoneServer() = [](TiPhoneServer& S) {
            S.SetBonjourRegistrar(NewSilentRegistrar(QStringLiteral("test")));
        };
        TSyncWizardDialog::PrepareAndroidServer() = [](TAndroidServerExt& S) {
            S.SetIPListSource([] { return QStringList{QStringLiteral("127.0.0.1")}; });
            S.SetAnnounceTarget(QStringLiteral("127.0.0.1"), SWTFreeUdpPort(), QStringLiteral("DESK"));
        };
    }
    // The hooks go first, because they are static and would otherwise reach into the next test.
    // The main database pointer is cleared before Program is destroyed, so that no global points
    // at a closed database. The base class comes last, in reverse of SetUp.
    void TearDown() override {
        TSyncWizardDialog::BeforeProfileStore() = nullptr;
        TSyncWizardDialog::PrepareiPhoneServer() = nullptr;
        TSyncWizardDialog::PrepareAndroidServer() = nullptr;
        SetMainDatabase(nullptr);
        Program.reset();
        SetDesktopHandOff({});
        ClearLangTexts();
        ResetSettingsForTesting();
        TSecretStore::ResetForTests();
        SchemaTest::TearDown();
    }
    // Loads through a new list each time, so the ids are those in the database and not those held
    // by a dialog. An empty result is how the tests recognise that nothing was stored.
    QList<qint32> ProfileIds() {
        TThreadParamList list(*Program);
        list.LoadAll();
        QList<qint32> ids;
        for (qsizetype i = 0; i < list.Count(); ++i) ids << list[i]->idThreadParam();
        return ids;
    }
    // Puts a finished profile in place without the wizard, for instance to occupy a name that a
    // later wizard must then avoid.
    qint32 AddProfile(int Type, const QString& Name) {
        TThreadParamList list(*Program);
        TThreadParam* p = list.AddNew();
        p->SetSyncType(TSyncType(Type));
        p->SetName(Name);
        p->SetItemTypes(ItemTypeBit(itTask));
        list.Store(false);
        return p->idThreadParam();
    }
    // Reads the page numbers kept in the rows' user data, which do not depend on the language.
    // Page 0 takes the account and the item kinds, 1 waits for Google's sign-in, 2 pairs a phone,
    // and 3 holds the name, direction and schedule. A Google wizard without a token gives "0",
    // "1", "3".
    QStringList Steps(const TSyncWizardDialog& W) {
        QStringList rows;
        for (int i = 0; i < W.StepsLB->count(); ++i) rows << W.StepsLB->item(i)->data(Qt::UserRole).toString();
        return rows;
    }

    QTemporaryDir Secrets;
    std::unique_ptr<TDatabase> Program;
    QList<qint32> Started;
    QStringList Opened;
};

// The second constructor argument is the type and the third a single kind, with -1 for no
// restriction. For iCloud with itContact just the contact bit is ticked and the pages are 0 and 3.
// CalDAV with -1 ticks both itTask and itToDo.
TEST_F(SyncWizardTest, theChoosersKindAloneIsTickedAndThePagesFollowTheType) {
    struct TCase {
        int Type, OnlyType;
        QStringList Steps;
        TItemTypes Ticked;
    };
    // For Google the message bit is taken out of the expected kinds, because mail has a check box
    // of its own, MailCB, and is not part of GetCheckedItemTypes.
    const TCase cases[] = {
        {stiCloud, itContact, {"0", "3"}, ItemTypeBit(itContact)},
        {stCalDav, -1, {"0", "3"}, ItemTypeBit(itTask) | ItemTypeBit(itToDo)},
        {stGoogle, -1, {"0", "1", "3"}, SyncTypeItemTypes[stGoogle] & ~ItemTypeBit(itMessage)},
        {stAndroid, itNote, {"0", "2", "3"}, ItemTypeBit(itNote)},
        {stMSToDo, -1, {"0", "3"}, ItemTypeBit(itToDo)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Type);
        TSyncWizardDialog w(nullptr, c.Type, c.OnlyType);
        EXPECT_EQ(w.ActivePage(), 0);
        EXPECT_EQ(w.GetCheckedItemTypes(), c.Ticked);
        EXPECT_EQ(Steps(w), c.Steps);
        EXPECT_FALSE(w.PrevBtn->isEnabled());
        EXPECT_EQ(w.windowTitle(), GetLangStr(4200));
        EXPECT_EQ(w.StepsLB->width(), 233);
    }
    // Nothing ticked: Next stays off.
    TSyncWizardDialog w(nullptr, stiCloud, itContact);
    // The login is filled in first. The missing tick is then the one thing that can switch Next
    // off below.
    w.LoginEd->setText("me@icloud.test");
    EXPECT_TRUE(w.NextBtn->isEnabled());
    w.ContCB->setChecked(false);
    EXPECT_FALSE(w.NextBtn->isEnabled());
    EXPECT_EQ(w.Label2->text(), "Apple ID:");
}

TEST_F(SyncWizardTest, aURLWithoutSchemeGetsHttpsAndACalDAVAccountIsNamedAfterItsHost) {
    AddProfile(stCalDav, "dav.example.test");
    struct TCase {
        QString Typed, Kept, Login, Name;
    };
    const TCase cases[] = {
        {"dav.example.test/cal/", "https://dav.example.test/cal/", "", "dav.example.test2"},
        {"HTTP://other.example.test", "HTTP://other.example.test", "", "other.example.test"},
        {"dav.example.test", "https://dav.example.test", "anna", "anna"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Typed.toStdString());
        TSyncWizardDialog w(nullptr, stCalDav, -1);
        w.URLEd->setText(c.Typed);
        // QLineEdit emits this signal when the user presses Enter or leaves the field, not on
        // setText. The test has to send it for the scheme to be added.
        emit w.URLEd->editingFinished();
        EXPECT_EQ(w.URLEd->text(), c.Kept);
        w.LoginEd->setText(c.Login);
        EXPECT_EQ(w.NextBtn->isEnabled(), !c.Login.isEmpty());
        // Calls the handler directly, so the page changes even in the cases where the empty login
        // leaves Next disabled. A click() on a disabled button would do nothing.
        w.NextBtnClick();
        ASSERT_EQ(w.ActivePage(), 3);
        EXPECT_EQ(w.NameEd->text(), c.Name);
        EXPECT_EQ(w.NextBtn->text(), GetLangStr(16));
        EXPECT_TRUE(w.PrevBtn->isEnabled());
        w.PrevBtnClick();
        EXPECT_EQ(w.ActivePage(), 0);
    }
}

TEST_F(SyncWizardTest, theCalDAVPagesCaptionThePasswordAndTheScheduleWithTheirOwnTexts) {
    // Texts 98 and 1100 are set although no caption checked below should show them. With distinct
    // texts under each number, a caption that used a wrong number is noticed.
    SetLangTexts({{91, QStringLiteral("Password:")},
                  {98, QStringLiteral("Enciphering the data with the new password...")},
                  {1100, QStringLiteral("Import iCalendar")},
                  {4310, QStringLiteral("Synchronize when the program starts")},
                  {4311, QStringLiteral("Synchronize when the program ends")},
                  {4312, QStringLiteral("Synchronize every (minutes):")}});
    TSyncWizardDialog w(nullptr, stCalDav, -1);
    QStringList captions;
    // The password caption is looked for among all labels below PassPan, so the check does not
    // depend on the label's name or position. On failure the joined captions show what was there
    // instead.
    for (const QLabel* l : w.PassPan->findChildren<QLabel*>()) captions << l->text();
    EXPECT_TRUE(captions.contains(QStringLiteral("Password:"))) << captions.join(u'|').toStdString();
    EXPECT_EQ(w.OnStartCB->text(), QStringLiteral("Synchronize when the program starts"));
    EXPECT_EQ(w.OnExitCB->text(), QStringLiteral("Synchronize when the program ends"));
    EXPECT_EQ(w.RunEveryCB->text(), QStringLiteral("Synchronize every (minutes):"));
    // The minutes stand beside their caption, not alone on a row.
    EXPECT_EQ(w.RunEveryUD->parentWidget(), w.RunEveryCB->parentWidget());
}

// Checks each type's complete parameter list: a key too many fails just as a missing one does. The
// type stored can differ from the type chosen, as stExchange is stored as stOutlookCom. Toodledo
// with LocalAccCB ticked ends with SyncCalendars=0, where the other two cases store 1.
TEST_F(SyncWizardTest, finishStoresTheProfileWithTheKeysOfItsType) {
    struct TCase {
        int Type;
        std::function<void(TSyncWizardDialog&)> Fill;
        int StoredType;
        QStringList Params;
        QString Login;
    };
    const TCase cases[] = {
        {stCalDav,
         [](TSyncWizardDialog& w) {
             w.URLEd->setText("https://dav.example.test/");
             w.LoginEd->setText("anna");
             w.PassEd->setText("pw");
         },
         stCalDav,
         {"DateRangeFrom=9125", "DateRangeTo=9125", "SyncCalendars=1"},
         "anna"},
        {stExchange,
         [](TSyncWizardDialog& w) {
             // A token already in place lets Next go to page 3 without a browser sign-in. Mail is
             // unticked so that the profile is stored without a mail account beside it. The
             // address in FOutlookEmail becomes the profile's login.
             w.FToken = "at";
             w.FRefreshToken = "rt";
             w.FOutlookEmail = "boss@company.test";
             w.MailCB->setChecked(false);
             w.NotesCB->setChecked(false);
         },
         stOutlookCom,
         {"DateRangeFrom=30", "DateRangeTo=9125", "AccessToken=at", "RefreshToken=rt", "SyncCalendars=1"},
         "boss@company.test"},
        {stToodledo,
         [](TSyncWizardDialog& w) {
             w.FToken = "ta";
             w.FRefreshToken = "tr";
             w.LocalAccCB->setChecked(true);
         },
         stToodledo,
         {"AccessToken=ta", "RefreshToken=tr", "SyncCalendars=0"},
         ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Type);
        Started.clear();
        TSyncWizardDialog w(nullptr, c.Type, -1);
        c.Fill(w);
        w.NextBtnClick();
        ASSERT_EQ(w.ActivePage(), 3);
        // Ticked once more on page 3, so that the value at finish is known whatever entering the
        // page did to the box.
        if (c.Type == stToodledo) w.LocalAccCB->setChecked(true);
        w.RunEveryUD->setValue(25);
        w.NextBtnClick();
        EXPECT_EQ(w.result(), QDialog::Accepted);
        ASSERT_EQ(Started.size(), 1);
        TThreadParamList list(*Program);
        list.Load(Started[0]);
        TThreadParam* p = list.FindParam(Started[0]);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(int(p->SyncType()), c.StoredType);
        QStringList params = p->Params().Lines();
        QStringList expected = c.Params;
        // Both lists are sorted because the order of the parameter lines carries no meaning here.
        params.sort();
        expected.sort();
        EXPECT_EQ(params, expected);
        EXPECT_EQ(p->Login(), c.Login);
        // These account types start with both the start and the exit run ticked. An iPhone
        // profile, tested further down, is stored with trOnStart alone. The minutes are kept in
        // RunEvery, apart from these flags.
        EXPECT_EQ(p->Run(), TThreadRuns(trOnStart | trOnExit));
        EXPECT_EQ(p->RunEvery(), 25);
        EXPECT_TRUE(p->DeleteItems());
    }
}

// The captions come from one text split at its bars, with the service's name put in for %s. A
// caption that does not fit its button breaks before the bracket, so "To X (X loses)" becomes two
// lines. The iPhone uses text 4262, which has no placeholders, and the Exchange type carries the
// name of stOutlookCom.
TEST_F(SyncWizardTest, theDirectionCaptionsNameTheServiceAndBreakWhereTheyDoNotFit) {
    SetLangTexts({{4224, QStringLiteral("With %s both ways|To %s (%s loses)|From %s (%s wins)")},
                  {4262, QStringLiteral("Both ways with the iPhone|To the iPhone (the iPhone loses)|From the iPhone")}});
    struct TCase {
        int Type;
        int Nexts;
        QString First;
    };
    const QString outlook = TThreadParamList::GetSyncTypeName(stOutlookCom);
    const QString caldav = TThreadParamList::GetSyncTypeName(stCalDav);
    const TCase cases[] = {
        {stCalDav, 1, "With " + caldav + " both ways"},
        // Microsoft's names end their line in the first caption.
        {stOutlookCom, 1, "With " + outlook + "\nboth ways"},
        {stExchange, 1, "With " + outlook + "\nboth ways"},
        {stiPhone, 2, "Both ways with the iPhone"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Type);
        TSyncWizardDialog w(nullptr, c.Type, itTask);
        // The same fields are filled for each type, whether the type uses them or not. The token
        // spares the Microsoft types a sign-in, and the address and login serve CalDAV.
        w.URLEd->setText("https://dav.example.test/");
        w.LoginEd->setText("anna");
        w.FToken = "at";
        w.FOutlookEmail = "a@outlook.test";
        w.MailCB->setChecked(false);
        w.show();
        // One caption with room, one without.
        w.Direction2RB->setFixedWidth(40);
        // Fixed widths of 40 and 4000 pixels decide the outcome whatever font the platform
        // supplies: the second caption must break and the third must stay on one line.
        w.Direction3RB->setFixedWidth(4000);
        // CalDAV and the Microsoft types reach page 3 with one step, the iPhone with two because
        // its pairing page lies between. The direct call passes that page without a paired phone.
        for (int i = 0; i < c.Nexts; ++i) w.NextBtnClick();
        ASSERT_EQ(w.ActivePage(), 3);
        EXPECT_EQ(w.Direction1RB->text(), c.First);
        const QString typeName = c.Type == stiPhone ? QString() : c.Type == stCalDav ? caldav : outlook;
        if (c.Type == stiPhone) {
            EXPECT_EQ(w.Direction2RB->text(), "To the iPhone\n(the iPhone loses)");
            EXPECT_EQ(w.Direction3RB->text(), "From the iPhone");
        } else {
            EXPECT_EQ(w.Direction2RB->text(), "To " + typeName + "\n(" + typeName + " loses)");
            EXPECT_EQ(w.Direction3RB->text(), "From " + typeName + " (" + typeName + " wins)");
        }
    }
}

// With a one-way direction, deleting removes items that exist on the target side alone, so ticking
// the box asks first. The first %s names the side that loses items: the device for Direction2RB
// and the computer for Direction3RB.
TEST_F(SyncWizardTest, deletingOnOneSideOfAPhoneIsConfirmed) {
    SetLangTexts({{4237, QStringLiteral("Items on %s missing on %s go. Continue?")},
                  {4256, QStringLiteral("Vexa")},
                  {4257, QStringLiteral("the Android device")}});
    TSyncWizardDialog w(nullptr, stAndroid, itNote);
    w.NextBtnClick();
    w.NextBtnClick();
    ASSERT_EQ(w.ActivePage(), 3);
    w.show();
    TPromptAnswerer answers;
    // Two-way: no question.
    w.DeleteItemsCB->click();
    // The box starts ticked, so the first click unticks it and this one ticks it again. That
    // second change is the one that could ask.
    w.DeleteItemsCB->click();
    EXPECT_TRUE(w.DeleteItemsCB->isChecked());
    EXPECT_TRUE(answers.Calls().empty());
    struct TCase {
        QRadioButton* Direction;
        int Answer;
        QString Text;
        bool Ticked;
    };
    // The rows build on each other. The first starts from a ticked box and is cancelled, so the
    // box stays off. The second confirms and leaves it on. The third switches the direction with
    // the box still on, and the expected untick shows that an earlier confirmation does not carry
    // over to the other direction.
    const TCase cases[] = {
        {w.Direction2RB, IDCANCEL, "Items on the Android device missing on Vexa go. Continue?", false},
        {w.Direction2RB, IDOK, "Items on the Android device missing on Vexa go. Continue?", true},
        {w.Direction3RB, IDOK, "Items on Vexa missing on the Android device go. Continue?", true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text.toStdString() + " " + std::to_string(c.Answer));
        c.Direction->click();
        EXPECT_FALSE(w.DeleteItemsCB->isChecked());
        // Counting before the click makes the check mean exactly one more question, independent of
        // the earlier rows.
        const qsizetype calls = answers.Calls().size();
        answers.AnswerButton(c.Answer);
        w.DeleteItemsCB->click();
        ASSERT_EQ(answers.Calls().size(), calls + 1);
        EXPECT_EQ(answers.Calls().last().Text, c.Text);
        EXPECT_EQ(answers.Calls().last().Caption, GetLangStr(81));
        EXPECT_EQ(w.DeleteItemsCB->isChecked(), c.Ticked);
    }
    // A computer account asks nothing.
    TSyncWizardDialog dav(nullptr, stCalDav, itTask);
    dav.URLEd->setText("https://dav.example.test/");
    dav.NextBtnClick();
    ASSERT_EQ(dav.ActivePage(), 3);
    dav.show();
    const qsizetype calls = answers.Calls().size();
    dav.Direction2RB->click();
    dav.DeleteItemsCB->click();
    EXPECT_TRUE(dav.DeleteItemsCB->isChecked());
    EXPECT_EQ(answers.Calls().size(), calls);
}

// A bare widget that went through ApplyFormFont supplies the expected font, so the test names no
// font or size and holds on any platform.
TEST_F(SyncWizardTest, theFormFontIsTheProgramsAndTheStepRowsFollowIt) {
    QWidget probe;
    ApplyFormFont(&probe);
    TSyncWizardDialog w(nullptr, stCalDav, -1);
    EXPECT_EQ(w.font(), probe.font());
    ASSERT_GT(w.StepsLB->count(), 0);
    // A row is as high as the list's font plus 13 pixels: a font of height 16 gives 29. Changing
    // the font therefore has to change the rows' size hints too.
    EXPECT_EQ(w.StepsLB->item(0)->sizeHint().height(), QFontMetrics(w.StepsLB->font()).height() + 13);
}

// A CardDAV wizard has pages 0 and 3, so a single Next is enough to reach the last page. The
// checks after the loop cover both rounds, since neither the database nor Started is emptied
// between them.
TEST_F(SyncWizardTest, cancelAtEachPageStoresNothingAndStartsNothing) {
    for (int page : {0, 3}) {
        SCOPED_TRACE(page);
        TSyncWizardDialog w(nullptr, stCardDav, -1);
        w.URLEd->setText("https://dav.example.test/");
        w.LoginEd->setText("anna");
        if (page == 3) w.NextBtnClick();
        EXPECT_EQ(w.ActivePage(), page);
        w.CancelBtn->click();
        EXPECT_EQ(w.result(), QDialog::Rejected);
    }
    EXPECT_TRUE(ProfileIds().isEmpty());
    EXPECT_TRUE(Started.isEmpty());
}

TEST_F(SyncWizardTest, aFailedStoreLeavesNoProfileAndASecondFinishMakesOne) {
    TSyncWizardDialog w(nullptr, stCalDav, -1);
    w.URLEd->setText("https://dav.example.test/");
    w.LoginEd->setText("anna");
    w.PassEd->setText("secret");
    w.NextBtnClick();
    ASSERT_EQ(w.ActivePage(), 3);
    // The hook runs during finish, shortly before the profile is stored, so throwing here stands
    // for a store that fails. The error has to end in one message box, with the wizard still open
    // on page 3 and Next usable for a second attempt.
    TSyncWizardDialog::BeforeProfileStore() = [](TThreadParam&) { throw EVexaError("disk full"); };
    TPromptAnswerer answers;
    answers.AnswerButton(IDOK);
    w.NextBtn->click();
    ASSERT_EQ(answers.Calls().size(), 1u);
    EXPECT_TRUE(answers.Calls()[0].Text.contains("disk full")) << answers.Calls()[0].Text.toStdString();
    EXPECT_TRUE(ProfileIds().isEmpty());
    EXPECT_EQ(w.ActivePage(), 3);
    EXPECT_NE(w.result(), QDialog::Accepted);
    TSyncWizardDialog::BeforeProfileStore() = nullptr;
    w.NextBtn->click();
    EXPECT_EQ(w.result(), QDialog::Accepted);
    // One profile after two attempts: the failed one left no row behind.
    EXPECT_EQ(ProfileIds().size(), 1);
}

// The row refused (an address longer than its column) after the password
// was taken: no profile, and no password left in the secret store for it;
// the stored profile has its password.
TEST_F(SyncWizardTest, aRefusedProfileRowLeavesNoPasswordInTheSecretStore) {
    // The address has 25 characters before the 300 added ones, 325 in total. Filling the field is
    // accepted and the pages go on. The refusal comes when the row is written.
    TSyncWizardDialog w(nullptr, stCalDav, -1);
    w.URLEd->setText("https://dav.example.test/" + QString(300, u'a'));
    w.LoginEd->setText("anna");
    w.PassEd->setText("secret");
    w.NextBtnClick();
    ASSERT_EQ(w.ActivePage(), 3);
    qint32 id = 0;
    // This hook just notes the id and lets the store go on, so the failure comes from the database
    // itself. The profile already has its id at this point, which the test needs to look for a
    // password filed under it.
    TSyncWizardDialog::BeforeProfileStore() = [&](TThreadParam& P) { id = P.idThreadParam(); };
    const QString file = QStringLiteral("database %1").arg(Program->idDB());
    // Reads the secret store directly. The file part is built from the database's id, and the
    // section from the profile's id and the database user SYSDBA set in SetUp. If the program
    // changes this naming, the absence check below would pass without proving anything, but the
    // final check for "secret" would fail.
    const auto password = [&](qint32 Profile) {
        return TSecretStore::Instance().Read(file, QStringLiteral("Sync profile %1 SYSDBA").arg(Profile), "Password");
    };
    {
        TPromptAnswerer answers;
        answers.AnswerButton(IDOK);
        w.NextBtn->click();
        ASSERT_EQ(answers.Calls().size(), 1u);
    }
    EXPECT_TRUE(ProfileIds().isEmpty());
    ASSERT_NE(id, 0);
    EXPECT_FALSE(password(id).has_value());
    // The address field still counts when finishing from page 3, so shortening it here is enough
    // for the second attempt to succeed.
    w.URLEd->setText("https://dav.example.test/");
    w.NextBtn->click();
    TSyncWizardDialog::BeforeProfileStore() = nullptr;
    EXPECT_EQ(w.result(), QDialog::Accepted);
    ASSERT_EQ(ProfileIds().size(), 1);
    TThreadParamList list(*Program);
    list.LoadAll();
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Get(0)->Password(), QStringLiteral("secret"));
    EXPECT_EQ(password(list.Get(0)->idThreadParam()).value_or(QString()), QStringLiteral("secret"));
}

// The wizard opens a sign-in address that carries a state value and listens on the redirect port.
// A request is accepted if it brings a code together with that same state. Other requests get 404
// and leave the wizard waiting, so an unrelated request cannot end the sign-in.
TEST_F(SyncWizardTest, theMicrosoftRedirectMustCarryTheWizardsStateAndAFailedExchangeIsShown) {
    // The listener's port is taken from the redirect address in the settings, so a free port is
    // written there before the wizard starts.
    const quint16 port = vexatest::FreeListenPort();
    Settings::CloudApps::MicrosoftRedirectURL.Set(QStringLiteral("http://localhost:%1/").arg(port));
    Settings::CloudApps::MicrosoftClientID.Set(QStringLiteral("ms-client"));
    // The token endpoint answers nothing: the exchange fails.
    Settings::CloudApps::MicrosoftAuthURL.Set(QStringLiteral("http://127.0.0.1:%1").arg(vexatest::FreeListenPort()));
    TSyncWizardDialog w(nullptr, stOutlookCom, itTask);
    w.show();
    w.NextBtnClick();
    ASSERT_EQ(Opened.size(), 1);
    // Microsoft's sign-in is waited for on page 0. Google's has a page of its own.
    EXPECT_EQ(w.ActivePage(), 0);
    const QString state = QUrlQuery(QUrl(Opened[0])).queryItemValue("state");
    ASSERT_FALSE(state.isEmpty());
    // Browsers ask for this icon by themselves, so it must not be taken for the redirect.
    EXPECT_EQ(SWTGet(port, "/favicon.ico"), 404);
    EXPECT_EQ(SWTGet(port, "/?code=planted&state=other"), 404);
    EXPECT_EQ(SWTGet(port, "/?code=planted"), 404);
    // Gives queued work a chance to run, so that a code wrongly taken from one of the refused
    // requests would show up in FResult.
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.FResult.isEmpty());
    TPromptAnswerer answers;
    answers.AnswerButton(IDOK);
    // The state is percent-encoded because it may contain characters that have a meaning in a
    // query. The answer to the browser is 200 once the code is accepted. The exchange that fails
    // comes later.
    EXPECT_EQ(SWTGet(port, "/?code=mine&state=" + QUrl::toPercentEncoding(state)), 200);
    EXPECT_EQ(w.FResult, "mine");
    // The code reaches the wizard about a second later and Next runs.
    EXPECT_TRUE(vexauitest::SpinUntil([&] { return !answers.Calls().empty(); }, 10000));
    // The failed exchange uses the code up: it is cleared, no token is kept, and the wizard stands
    // on the first page as before the sign-in.
    EXPECT_TRUE(w.FResult.isEmpty());
    EXPECT_EQ(w.ActivePage(), 0);
    EXPECT_TRUE(w.FToken.isEmpty());
    EXPECT_TRUE(ProfileIds().isEmpty());
}

// Adds a loopback server that plays Google's sign-in and Drive. Its settings are made after the
// base SetUp, which resets the settings and would wipe them.
class SyncWizardGoogleTest : public SyncWizardTest {
protected:
    void SetUp() override {
        SyncWizardTest::SetUp();
        Settings::CloudApps::GoogleAuthURL.Set(Server.URL());
        Settings::CloudApps::GoogleDriveURL.Set(Server.URL());
        Settings::CloudApps::GoogleClientID.Set(QStringLiteral("drive-client"));
        Settings::CloudApps::GoogleClientSecret.Set(QStringLiteral("drive-secret"));
        Port = vexatest::FreeListenPort();
        Settings::CloudApps::GoogleRedirectPort.Set(QString::number(Port));
    }
    // The browser's redirect back to the listener with the state of the
    // address the wizard opened.
    int Redirect(const QByteArray& Code) {
        // Uses the newest opened address, since a repeated sign-in opens a second one. At least
        // one address must have been opened: last() on an empty list is not allowed.
        const QByteArray state = QUrl::toPercentEncoding(QUrlQuery(QUrl(Opened.last())).queryItemValue("state"));
        return SWTGet(Port, "/?state=" + state + "&code=" + Code);
    }
    vexatest::GoogleDriveServer Server;
    quint16 Port = 0;
};

// Follows one Google wizard through a sign-in, a return to the first page, a changed choice of
// kinds and the finish. The token is tied to the kinds it was granted for: going back and forth
// with the same kinds opens no browser, and an added kind does.
TEST_F(SyncWizardGoogleTest, theRedirectContinuesByItselfAndOnlyChangedKindsSignInAgain) {
    Server.SetAuthorizationCode(QStringLiteral("4/AbC"),
                                QStringLiteral("https://www.googleapis.com/auth/calendar "
                                               "https://www.googleapis.com/auth/tasks "
                                               "https://www.googleapis.com/auth/userinfo.email"));
    TSyncWizardDialog w(nullptr, stGoogle, itTask);
    w.show();
    w.NextBtnClick();
    ASSERT_EQ(w.ActivePage(), 1);
    ASSERT_EQ(Opened.size(), 1);
    EXPECT_FALSE(w.NextBtn->isEnabled());
    // While a sign-in is due the list shows page 1. Once the token covers the ticked kinds the
    // list shrinks to pages 0 and 3, as checked further down.
    EXPECT_EQ(Steps(w), (QStringList{"0", "1", "3"}));
    EXPECT_EQ(SWTGet(Port, "/favicon.ico"), 404);
    EXPECT_EQ(Redirect("4/AbC"), 200);
    // A second redirect while the first code waits changes nothing: the
    // first code is the one exchanged.
    EXPECT_EQ(Redirect("4/Planted"), 200);
    QCoreApplication::processEvents();
    EXPECT_EQ(w.FResult, "4/AbC");
    // No button is pressed here. The wizard exchanges the code after a short delay and moves on by
    // itself, so the wait lets the event loop run.
    EXPECT_TRUE(vexauitest::SpinUntil([&] { return w.ActivePage() == 3; }, 10000));
    EXPECT_EQ(w.NameEd->text(), "owner@example.test");
    EXPECT_EQ(Steps(w), (QStringList{"0", "3"}));
    // Unchanged kinds skip the sign-in; a new kind signs in again.
    w.PrevBtnClick();
    EXPECT_EQ(w.ActivePage(), 0);
    w.NextBtnClick();
    EXPECT_EQ(w.ActivePage(), 3);
    EXPECT_EQ(Opened.size(), 1);
    w.PrevBtnClick();
    w.ToDosCB->setChecked(true);
    w.NextBtnClick();
    EXPECT_EQ(w.ActivePage(), 1);
    EXPECT_EQ(Opened.size(), 2);
    // Unticking the added kind before going back restores the set the token was granted for. The
    // next step therefore reaches page 3 directly, and the second sign-in is dropped without
    // having been completed.
    w.ToDosCB->setChecked(false);
    w.PrevBtnClick();
    w.NextBtnClick();
    ASSERT_EQ(w.ActivePage(), 3);
    w.NextBtnClick();
    ASSERT_EQ(Started.size(), 1);
    TThreadParamList list(*Program);
    list.Load(Started[0]);
    TThreadParam* p = list.FindParam(Started[0]);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Login(), "owner@example.test");
    QStringList params = p->Params().Lines();
    params.sort();
    // Empty values (no master password, no chosen calendars) leave no line.
    EXPECT_EQ(params, (QStringList{"AccessToken=" + w.FToken, "DateRangeFrom=30", "DateRangeTo=9125",
                                   "RefreshToken=1//refresh-0", "RootFolder=VexaPlanner", "SyncCalendars=1",
                                   "SyncNoteTrees=1"}));
}

// WMCopyData takes the redirect as a text instead of through the listener and returns 1 if it used
// it, 0 otherwise. It needs the sign-in page, a code and the matching state. An accepted text is
// worked through at once, so page 3 is reached before the call returns.
TEST_F(SyncWizardGoogleTest, aHandedOverRedirectIsTakenOnlyOnTheSignInPageWithItsState) {
    Server.SetAuthorizationCode(QStringLiteral("4/AbC"),
                                QStringLiteral("https://www.googleapis.com/auth/calendar "
                                               "https://www.googleapis.com/auth/userinfo.email"));
    TSyncWizardDialog w(nullptr, stGoogle, itTask);
    // The code is right, but the wizard is still on page 0 and the text has no state.
    EXPECT_EQ(w.WMCopyData("vexa:/auth?code=4/AbC"), 0);
    EXPECT_EQ(w.ActivePage(), 0);
    w.NextBtnClick();
    ASSERT_EQ(w.ActivePage(), 1);
    const QString state = QUrlQuery(QUrl(Opened.last())).queryItemValue("state");
    // The parameter names are written in mixed case to show that they are matched without regard
    // to case. The additional scope parameter is ignored.
    const QString good = "vexa:/auth?STATE=" + state + "&Code=4/AbC&scope=x";
    struct TCase {
        QString Text;
        qint64 Taken;
    };
    // One row for each reason: no code, an error instead of a code, a state from elsewhere, and a
    // text beyond MaxHandOffText. The last begins with the text that is accepted below, so its
    // length alone gets it refused.
    const TCase refused[] = {
        {"vexa:/auth?state=" + state, 0},
        {"vexa:/auth?error=access_denied&state=" + state, 0},
        {"vexa:/auth?code=4/AbC&state=other", 0},
        {good + QString(w.MaxHandOffText, u'x'), 0},
    };
    for (const TCase& c : refused) {
        EXPECT_EQ(w.WMCopyData(c.Text), c.Taken) << c.Text.left(80).toStdString();
        EXPECT_EQ(w.ActivePage(), 1);
    }
    EXPECT_EQ(w.WMCopyData(good), 1);
    EXPECT_EQ(w.ActivePage(), 3);
    EXPECT_EQ(w.NameEd->text(), "owner@example.test");
    // The same text once more is refused, because the wizard has left the sign-in page.
    EXPECT_EQ(w.WMCopyData(good), 0);
}

// The user can sign in and still withhold a permission. Here the grant covers the address but no
// calendar, so the wizard compares the granted scopes with the ticked kinds, shows text 4320,
// returns to page 0 and drops the token.
TEST_F(SyncWizardGoogleTest, aGrantWithoutTheKindsScopeGoesBackToTheFirstPage) {
    Server.SetAuthorizationCode(QStringLiteral("4/AbC"),
                                QStringLiteral("https://www.googleapis.com/auth/userinfo.email"));
    TSyncWizardDialog w(nullptr, stGoogle, itTask);
    w.show();
    TPromptAnswerer answers;
    answers.AnswerButton(IDOK);
    w.NextBtnClick();
    ASSERT_EQ(w.ActivePage(), 1);
    EXPECT_EQ(Redirect("4/AbC"), 200);
    EXPECT_TRUE(vexauitest::SpinUntil([&] { return !answers.Calls().empty(); }, 10000));
    EXPECT_EQ(answers.Calls()[0].Text, GetLangStr(4320));
    EXPECT_EQ(w.ActivePage(), 0);
    EXPECT_TRUE(w.FToken.isEmpty());
}

TEST_F(SyncWizardGoogleTest, cancelOnTheSignInPageStoresNothingAndFreesTheRedirectPort) {
    TSyncWizardDialog w(nullptr, stGoogle, itTask);
    w.show();
    w.NextBtnClick();
    ASSERT_EQ(w.ActivePage(), 1);
    w.CancelBtn->click();
    EXPECT_EQ(w.result(), QDialog::Rejected);
    // The listener is gone: a late redirect finds nobody and the port is free.
    QTcpServer again;
    // Listening works only if no other socket holds the port, so this proves that closing the
    // wizard closed its listener.
    EXPECT_TRUE(again.listen(QHostAddress::LocalHost, Port));
    again.close();
    EXPECT_TRUE(w.FResult.isEmpty());
    EXPECT_TRUE(ProfileIds().isEmpty());
    EXPECT_TRUE(Started.isEmpty());
}

// Microsoft's token endpoint and the account's profile on loopback: an
// exchange for the Graph scopes of events is refused as an account without
// REST access, the mail scopes are granted.
class SyncWizardMicrosoftTest : public SyncWizardTest {
protected:
    void SetUp() override {
        SyncWizardTest::SetUp();
        Port = vexatest::FreeListenPort();
        Settings::CloudApps::MicrosoftRedirectURL.Set(QStringLiteral("http://localhost:%1/").arg(Port));
        Settings::CloudApps::MicrosoftClientID.Set(QStringLiteral("ms-client"));
        // Sign-in and Graph share one server, and the handler tells the requests apart by their
        // path.
        Settings::CloudApps::MicrosoftAuthURL.Set(Server.URL(QString()));
        Settings::CloudApps::MicrosoftGraphURL.Set(Server.URL(QString()));
        Server.SetHandler([this](const vexatest::HttpRequest& R) {
            auto json = [](int Status, const QJsonObject& O) {
                vexatest::HttpResponse r =
                    vexatest::HttpResponse::Text(QJsonDocument(O).toJson(), "application/json");
                r.Status = Status;
                return r;
            };
            // The principal name in this answer is what the wizard takes as the account's address.
            if (R.Path() == "/v1.0/me")
                return json(200, {{"id", "u1"}, {"displayName", "Boss"}, {"userPrincipalName", "boss@company.test"}});
            if (R.Method != "POST" || R.Path() != "/common/oauth2/v2.0/token") return json(404, {});
            const QString scope = QUrlQuery(QString::fromUtf8(R.Body)).queryItemValue("scope", QUrl::FullyDecoded);
            // Each requested scope is noted before the answer is chosen, so refused exchanges are
            // counted too. The test expects two entries: the refused one and the one for mail.
            Scopes << scope;
            // The requested scope alone decides between refusal and grant. A wizard with a
            // calendar kind ticked asks for a scope with "Calendars" and gets the 400, and one
            // with mail alone gets tokens.
            if (scope.contains("Calendars", Qt::CaseInsensitive))
                return json(400, {{"error", "invalid_request"}, {"error_description", "norestapisupport"}});
            return json(200, {{"token_type", "Bearer"},
                              {"scope", scope},
                              {"expires_in", 3600},
                              {"access_token", "EwB-mail-access"},
                              {"refresh_token", "M.R3_mail-refresh"}});
        });
    }
    int Redirect(const QByteArray& Code) {
        const QByteArray state = QUrl::toPercentEncoding(QUrlQuery(QUrl(Opened.last())).queryItemValue("state"));
        return SWTGet(Port, "/?code=" + Code + "&state=" + state);
    }
    vexatest::HttpServer Server;
    quint16 Port = 0;
    QStringList Scopes;
};

// The first sign-in asks for calendar access and is refused. After the user agrees, the wizard
// unticks the calendar kinds itself, opens a second address for mail alone and, when that is
// granted, finishes without page 3. The outcome is a mail account and no synchronization profile.
TEST_F(SyncWizardMicrosoftTest, anAccountWithoutRESTAccessBecomesAnIMAPOnlyMailAccountWhenAccepted) {
    // A log of this test's own, in its logs folder.
    CloseWizardLog();
    // The number of accounts beforehand is the base line, so the check holds whether or not the
    // schema brings accounts with it.
    TMailAccountList before(*Program);
    before.LoadAll();
    TSyncWizardDialog w(nullptr, stExchange, -1);
    w.show();
    // Leaves tasks and mail ticked. Tasks provoke the refusal, and mail is what the wizard can
    // still offer afterwards.
    w.NotesCB->setChecked(false);
    w.ContCB->setChecked(false);
    w.ToDosCB->setChecked(false);
    ASSERT_TRUE(w.TasksCB->isChecked());
    ASSERT_TRUE(w.MailCB->isChecked());
    w.SyncNowCB->setChecked(false);
    TPromptAnswerer answers;
    answers.AnswerButton(IDOK, false);
    w.NextBtnClick();
    ASSERT_EQ(Opened.size(), 1);
    EXPECT_EQ(Redirect("first"), 200);
    // The refusal asks; the first button signs in anew for mail only.
    ASSERT_TRUE(vexauitest::SpinUntil([&] { return Opened.size() == 2; }, 10000));
    ASSERT_EQ(answers.Calls().size(), 1u);
    // The refusal comes first, then a blank line and the offer to go on with mail. Without mail
    // ticked the offer is left out, as the next test shows.
    EXPECT_EQ(answers.Calls()[0].Text, GetLangStr(6517) + "\n\n" + GetLangStr(6518));
    EXPECT_EQ(w.ActivePage(), 0);
    EXPECT_FALSE(w.TasksCB->isChecked());
    EXPECT_TRUE(w.MailCB->isChecked());
    // The second sign-in has its own address. Redirect then reads the state from it because it
    // looks at the last one opened.
    EXPECT_NE(Opened[1], Opened[0]);
    EXPECT_EQ(Redirect("second"), 200);
    ASSERT_TRUE(vexauitest::SpinUntil([&] { return w.result() == QDialog::Accepted; }, 10000));
    ASSERT_EQ(Scopes.size(), 2);
    EXPECT_FALSE(Scopes[1].contains("Calendars", Qt::CaseInsensitive)) << Scopes[1].toStdString();
    EXPECT_TRUE(ProfileIds().isEmpty());
    TMailAccountList after(*Program);
    after.LoadAll();
    ASSERT_EQ(after.Count(), before.Count() + 1);
    TMailAccount* a = after.Get(after.Count() - 1);
    // An Exchange account is normally set up with protocol 2. Protocol 1 with the same server is
    // the preset for an account limited to IMAP, as listed in the preset test.
    EXPECT_EQ(a->GetInProtocol(), 1);
    EXPECT_EQ(a->GetInServer(), "outlook.office365.com");
    // The login is a marker for token sign-in, not an address, and the password field carries the
    // refresh token rather than the short-lived access token.
    EXPECT_EQ(a->GetInLogin(), "XOAUTH2");
    EXPECT_EQ(a->GetInPass(), "M.R3_mail-refresh");
    // The wizard's log tells the steps and never the tokens; nor does any
    // other log.
    QStringList logs{WizardLogFile()};
    ASSERT_FALSE(logs[0].isEmpty());
    // Searches the logs folder with its subfolders, so a token written by another part of the
    // program is found as well.
    QDirIterator it(LogsDir, {QStringLiteral("*.log")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) logs << it.next();
    for (const QString& log : logs) {
        QFile file(log);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << log.toStdString();
        const QByteArray text = file.readAll();
        for (const char* token : {"EwB-mail-access", "M.R3_mail-refresh"})
            EXPECT_FALSE(text.contains(token)) << log.toStdString();
        // Without this check an empty log would pass the token search. The line shows that the
        // exchange was logged and that the search had something to look at.
        if (log == logs[0]) EXPECT_TRUE(text.contains("Successful getting tokens"));
    }
}

// Two ways to the same end: with mail ticked the offer is declined, and without mail there is no
// offer and the message is just confirmed. In both cases the ticks stay as they were and no second
// sign-in starts.
TEST_F(SyncWizardMicrosoftTest, declinedOrWithoutMailTheRefusalIsShownAndNothingIsStored) {
    for (bool mail : {true, false}) {
        SCOPED_TRACE(mail);
        // Opened belongs to the fixture and still holds the address of the first round.
        Opened.clear();
        TSyncWizardDialog w(nullptr, stExchange, itTask);
        w.show();
        w.MailCB->setChecked(mail);
        TPromptAnswerer answers;
        answers.AnswerButton(mail ? IDCANCEL : IDOK, false);
        w.NextBtnClick();
        ASSERT_EQ(Opened.size(), 1);
        EXPECT_EQ(Redirect("first"), 200);
        ASSERT_TRUE(vexauitest::SpinUntil([&] { return !answers.Calls().empty(); }, 10000));
        EXPECT_EQ(answers.Calls()[0].Text, mail ? GetLangStr(6517) + "\n\n" + GetLangStr(6518) : GetLangStr(6517));
        // Lets pending events run, so that a second address opened by mistake would be counted.
        QCoreApplication::processEvents();
        EXPECT_EQ(Opened.size(), 1);
        EXPECT_EQ(w.ActivePage(), 0);
        EXPECT_TRUE(w.TasksCB->isChecked());
        EXPECT_TRUE(w.FToken.isEmpty());
    }
    EXPECT_TRUE(ProfileIds().isEmpty());
}

// Toodledo signs in within a web form of the program's own instead of the browser. The form runs
// modally inside the click on Next, so the handler that answers it has to be set up beforehand.
TEST_F(SyncWizardTest, toodledoSignsInAgainstTheServiceAndAFailedSignInKeepsTheFirstPage) {
    vexatest::ToodledoServer server;
    server.SetClient(QStringLiteral("vexaplanner2"), QStringLiteral("tld-secret"));
    Settings::CloudApps::ToodledoURL = server.URL();
    Settings::CloudApps::ToodledoAppID = QStringLiteral("vexaplanner2");
    Settings::CloudApps::ToodledoAppSecret = QStringLiteral("tld-secret");
    {
        // The sign-in window closed without a code.
        TSyncWizardDialog w(nullptr, stToodledo, -1);
        w.show();
        TPromptAnswerer answers;
        answers.AnswerButton(IDOK);
        // Rejecting the form stands for a window closed by the user. The flag behind handled tells
        // that the form did appear, since otherwise the remaining checks could pass without any
        // sign-in.
        auto handled = vexauitest::Once<TWebViewForm>([](TWebViewForm* form) { form->reject(); });
        w.NextBtn->click();
        EXPECT_TRUE(*handled);
        EXPECT_EQ(answers.Calls().size(), 1u);
        EXPECT_EQ(w.ActivePage(), 0);
        EXPECT_TRUE(w.FToken.isEmpty());
        EXPECT_TRUE(w.FRefreshToken.isEmpty());
    }
    TSyncWizardDialog w(nullptr, stToodledo, -1);
    w.show();
    auto handled = vexauitest::Once<TWebViewForm>([](TWebViewForm* form) {
        // Setting the code and accepting is what remains of the form once the service has returned
        // a code. The wizard then exchanges it with the loopback server, and page 3 follows
        // without another step.
        form->FCode = QStringLiteral("tld-code");
        form->accept();
    });
    w.NextBtn->click();
    EXPECT_TRUE(*handled);
    ASSERT_EQ(w.ActivePage(), 3);
    EXPECT_FALSE(w.FToken.isEmpty());
    EXPECT_EQ(w.FRefreshToken, server.CurrentRefreshToken());
    w.NextBtn->click();
    ASSERT_EQ(Started.size(), 1);
    TThreadParamList list(*Program);
    list.Load(Started[0]);
    TThreadParam* p = list.FindParam(Started[0]);
    ASSERT_NE(p, nullptr);
    // The tokens in the stored profile must be the ones from this sign-in, because a later run has
    // nothing else to sign in with.
    EXPECT_EQ(p->Params().Values("AccessToken"), w.FToken);
    EXPECT_EQ(p->Params().Values("RefreshToken"), server.CurrentRefreshToken());
    Settings::CloudApps::ToodledoURL.Reset();
    Settings::CloudApps::ToodledoAppID.Reset();
    Settings::CloudApps::ToodledoAppSecret.Reset();
}

TEST(SyncWizardMail, thePresetsFollowTheService) {
    struct TCase {
        TSyncType Type;
        QString Address;
        bool IMAPOnly;
        int InProtocol;
        QString In, Out;
        int OutPort, OutSSL;
        QString Login, Display;
    };
    // iCloud signs in with address and password, so its login is the address and the display login
    // stays empty. The token types log in as "XOAUTH2" and keep the address in the display login.
    // For Exchange the limit to IMAP changes the protocol from 2 to 1 and nothing else.
    const TCase cases[] = {
        {stGoogle, "g@gmail.test", false, 1, "imap.gmail.com", "smtp.gmail.com", 465, 2, "XOAUTH2", "g@gmail.test"},
        {stiCloud, "me@icloud.test", false, 1, "imap.mail.me.com", "smtp.mail.me.com", 587, 1, "me@icloud.test", ""},
        {stOutlookCom, "a@Hotmail.com", false, 1, "imap-mail.outlook.com", "smtp-mail.outlook.com", 587, 1, "XOAUTH2",
         "a@Hotmail.com"},
        {stOutlookCom, "a@live.de", false, 1, "imap-mail.outlook.com", "smtp-mail.outlook.com", 587, 1, "XOAUTH2",
         "a@live.de"},
        {stExchange, "b@company.test", false, 2, "outlook.office365.com", "smtp.office365.com", 587, 1, "XOAUTH2",
         "b@company.test"},
        {stExchange, "b@company.test", true, 1, "outlook.office365.com", "smtp.office365.com", 587, 1, "XOAUTH2",
         "b@company.test"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Address.toStdString());
        const TWizardMailPreset m = WizardMailPreset(c.Type, c.Address, "secret-1", c.IMAPOnly);
        EXPECT_EQ(m.InProtocol, c.InProtocol);
        EXPECT_EQ(m.InServer, c.In);
        // Incoming mail uses port 993 with SSL setting 2 for each service. Outgoing mail varies:
        // port 465 goes with 2 and port 587 with 1.
        EXPECT_EQ(m.InPort, 993);
        EXPECT_EQ(m.InSSL, 2);
        EXPECT_EQ(m.OutServer, c.Out);
        EXPECT_EQ(m.OutPort, c.OutPort);
        EXPECT_EQ(m.OutSSL, c.OutSSL);
        EXPECT_EQ(m.InLogin, c.Login);
        EXPECT_EQ(m.OutLogin, c.Login);
        EXPECT_EQ(m.InPass, "secret-1");
        EXPECT_EQ(m.OutPass, "secret-1");
        EXPECT_EQ(m.DisplayLogin, c.Display);
    }
}

TEST_F(SyncWizardTest, mailOnlyMakesNoProfileAndAFailedProfileStoreLeavesNoMailAccount) {
    // Counts accounts in the database itself. The query is closed before returning, so the next
    // call starts it anew.
    auto accounts = [this] {
        TSQL& q = *Program->PrepareReadSQL(QStringLiteral("select count(*) from MailAccountView"));
        q.ExecQuery();
        const qint64 n = q.Fields(0).AsInt64();
        q.Close();
        return n;
    };
    const qint64 before = accounts();
    {
        TSyncWizardDialog w(nullptr, stOutlookCom, itMessage);
        // Mail does not show up among the item kinds, so the value is 0 although the wizard has
        // something to do. MailCB alone carries the choice.
        EXPECT_EQ(w.GetCheckedItemTypes(), 0u);
        EXPECT_TRUE(w.MailCB->isChecked());
        w.FToken = "at";
        w.FRefreshToken = "rt";
        w.FOutlookEmail = "a@outlook.com";
        w.SyncNowCB->setChecked(false);
        // One step finishes the wizard. With no item kinds there is no profile to name or
        // schedule, so page 3 is skipped.
        w.NextBtnClick();
        EXPECT_EQ(w.result(), QDialog::Accepted);
        EXPECT_EQ(accounts(), before + 1);
        EXPECT_TRUE(ProfileIds().isEmpty());
        EXPECT_TRUE(Started.isEmpty());
    }
    TSyncWizardDialog w(nullptr, stExchange, -1);
    w.FToken = "at";
    w.FRefreshToken = "rt";
    w.FOutlookEmail = "b@company.test";
    w.NextBtnClick();
    ASSERT_EQ(w.ActivePage(), 3);
    w.SyncNowCB->setChecked(false);
    // The passwords filed for the account and its server before the
    // failure are gone with the rows.
    const QString file = QStringLiteral("database %1").arg(Program->idDB());
    QStringList sections;
    // The hook runs when the mail account and its server are written and the profile is not. It
    // finds both ids by the account's name, confirms that the passwords are already in the secret
    // store, and then throws. This makes the later check meaningful: the passwords existed and
    // were removed again.
    TSyncWizardDialog::BeforeProfileStore() = [&](TThreadParam&) {
        TSQL& q = *Program->PrepareWriteSQL(1, "select idAccount, idOutServer from MailAccountView where Name=:P0");
        q.Params()[0].SetAsString("b@company.test");
        q.ExecQuery();
        sections << "Mail account " + QString::number(q.Fields(0).AsInt64()) + " SYSDBA"
                 << "Mail server " + QString::number(q.Fields(1).AsInt64()) + " SYSDBA";
        q.Close();
        EXPECT_EQ(TSecretStore::Instance().Read(file, sections[0], "InPass").value_or(""), "rt");
        EXPECT_EQ(TSecretStore::Instance().Read(file, sections[1], "Pass").value_or(""), "rt");
        throw EVexaError("disk full");
    };
    TPromptAnswerer answers;
    answers.AnswerButton(IDOK);
    w.NextBtn->click();
    EXPECT_EQ(answers.Calls().size(), 1u);
    // The one additional account is from the first wizard. The second wizard's account went away
    // with its failed profile.
    EXPECT_EQ(accounts(), before + 1);
    EXPECT_TRUE(ProfileIds().isEmpty());
    ASSERT_EQ(sections.size(), 2);
    EXPECT_FALSE(TSecretStore::Instance().Read(file, sections[0], "InPass").has_value());
    EXPECT_FALSE(TSecretStore::Instance().Read(file, sections[1], "Pass").has_value());
    TSyncWizardDialog::BeforeProfileStore() = nullptr;
    w.NextBtn->click();
    EXPECT_EQ(w.result(), QDialog::Accepted);
    // Two accounts for two completed wizards. An account left over from the failed attempt would
    // make it three.
    EXPECT_EQ(accounts(), before + 2);
    EXPECT_EQ(ProfileIds().size(), 1);
}

// VexaServerConnectionName joins host and path into the form host:path. A share named by a single
// letter is read as a drive: host "srv", share "C" and the rest "data\x.vexa" give
// "srv:C:\data\x.vexa". The host inside such a path wins over the server field, and a path with an
// ordinary share name is passed on unchanged.
TEST(SyncWizardServerName, aDriveSharePathIsReducedToThePathOnTheServer) {
    struct TCase {
        const char *Server, *Database, *Name;
    };
    const TCase cases[] = {
        {"\\\\srv", "\\\\srv\\C\\data\\x.vexa", "srv:C:\\data\\x.vexa"},
        {"srv", "/data/x.vexa", "srv:/data/x.vexa"},
        // The path names its own host, whatever the server field says.
        {"other", "\\\\srv\\D\\x.vexa", "srv:D:\\x.vexa"},
        // Without a drive share the path is taken as typed.
        {"srv", "\\\\srv\\share\\x.vexa", "\\\\srv\\share\\x.vexa"},
    };
    for (const TCase& c : cases) EXPECT_EQ(VexaServerConnectionName(c.Server, c.Database), c.Name) << c.Database;
}

} // namespace

namespace {
// Listeners holding the first ports of a pairing range, as another program would.
struct SWTPortsTaken {
    // The sockets live as long as this object, so the ports are free again at the end of the
    // enclosing block. It must be declared before the wizard goes to its pairing page, where the
    // server looks for a port.
    std::vector<std::unique_ptr<QTcpServer>> Servers;
    SWTPortsTaken(quint16 First, quint16 Last) {
        // The counter is wider than a port number. A 16-bit one would wrap from 65535 to 0 and
        // never pass a Last of 65535.
        for (quint32 p = First; p <= Last; ++p) {
            auto s = std::make_unique<QTcpServer>();
            // The result is not checked: if the port cannot be taken because another program holds
            // it, it is occupied just the same.
            s->listen(QHostAddress::AnyIPv4, quint16(p));
            Servers.push_back(std::move(s));
        }
    }
};

// Counts over everything the phone has received so far, so a test can wait for exactly one
// command. Type 4 with id 4 is the request to reconnect and with id 2 the end of a
// synchronization.
int SWTCommandsOf(const vexatest::TiPhonePeer& Phone, int Type, int Id) {
    int n = 0;
    for (const QByteArray& m : Phone.Received())
        if (vexatest::MessageType(m) == Type && vexatest::MessageId(m) == Id) ++n;
    return n;
}
} // namespace

TEST_F(SyncWizardTest, aniPhoneThatIsAcceptedPairsAndItsProfileMeetsItOnTheChosenPort) {
    // The %d in text 4222 receives the port the server got, and the link in it is what opens the
    // prompt for another port.
    SetLangTexts({{4238, QStringLiteral("Pair with \"%s\"?")}, {4244, QStringLiteral("Pairing")},
                  {4222, QStringLiteral("Connect on port %d. <a href=\"ChangePort\">Change</a>")}});
    TSyncWizardDialog w(nullptr, stiPhone, itTask);
    w.show();
    w.NextBtnClick();
    ASSERT_EQ(w.ActivePage(), 2);
    TiPhoneServer* server = w.iPhoneServer();
    ASSERT_NE(server, nullptr);
    ASSERT_TRUE(server->Active());
    // The exact port is left open, since another program may hold the first ones of the range.
    EXPECT_GE(server->Port(), TSyncWizardDialog::iPhoneFirstPort);
    EXPECT_LE(server->Port(), TSyncWizardDialog::iPhoneLastPort);
    EXPECT_EQ(w.TagText2->text(), QStringLiteral("Connect on port %1. <a href=\"ChangePort\">Change</a>").arg(server->Port()));
    EXPECT_FALSE(w.NextBtn->isEnabled());

    TPromptAnswerer answers;
    answers.AnswerButton(IDYES);
    vexatest::TiPhonePeer phone(server->Port());
    phone.Send(vexatest::DeviceInfoMessage("dev-77"));
    // Accepting the phone moves the wizard on by itself. Next was disabled until then.
    ASSERT_TRUE(vexauitest::SpinUntil([&] { return w.ActivePage() == 3; }, 10000));
    ASSERT_EQ(answers.Calls().size(), 1);
    EXPECT_EQ(answers.Calls()[0].Text, QStringLiteral("Pair with \"Test Phone\"?"));
    EXPECT_EQ(answers.Calls()[0].Caption, QStringLiteral("Pairing"));
    EXPECT_EQ(w.NameEd->text(), QStringLiteral("Test Phone"));
    EXPECT_TRUE(w.AndrAttachmCB->isHidden());
    EXPECT_TRUE(w.AndrSyncLab->isHidden());
    // Noted now because the server is gone once the wizard has finished. The stored profile must
    // use this same port, which is the one the phone is connected to.
    const quint16 port = server->Port();

    w.SyncNowCB->setChecked(true);
    w.NextBtnClick();
    EXPECT_EQ(w.result(), QDialog::Accepted);
    // Asked to reconnect to the profile's own server, then let go.
    EXPECT_TRUE(vexauitest::SpinUntil([&] { return SWTCommandsOf(phone, 4, 4) == 1; }, 10000));
    EXPECT_EQ(w.iPhoneServer(), nullptr);
    ASSERT_EQ(Started.size(), 1);
    TThreadParamList list(*Program);
    list.Load(Started[0]);
    TThreadParam* p = list.FindParam(Started[0]);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Params().Values(SyncParamKey::Port), QString::number(port));
    EXPECT_EQ(p->Params().Values(QStringLiteral("DeviceID")), QStringLiteral("dev-77"));
    // The attachment option belongs to Android. An iPhone profile has no line for it at all, not
    // even one with a 0.
    EXPECT_FALSE(p->Params().Lines().join(u'|').contains(QStringLiteral("SyncAttachm")));
    EXPECT_EQ(p->Run(), TThreadRuns(trOnStart));
}

TEST_F(SyncWizardTest, aDeclinedPhoneEndsItsSessionAndANamelessOneIsNotAsked) {
    TSyncWizardDialog w(nullptr, stiPhone, itTask);
    w.NextBtnClick();
    ASSERT_EQ(w.ActivePage(), 2);
    TPromptAnswerer answers;
    answers.AnswerButton(IDNO);
    {
        // This phone's message lacks the name element, so the question would have nothing to name.
        // The id still arrives, and waiting for it shows that the message has been handled.
        vexatest::TiPhonePeer nameless(w.iPhoneServer()->Port());
        nameless.Send(vexatest::DeviceInfoMessage("x").replace("<name>Test Phone</name>", ""));
        ASSERT_TRUE(vexauitest::SpinUntil([&] { return !w.iPhoneServer()->UUID().isEmpty(); }, 10000));
        // The condition is never true, so this simply runs the event loop for 200 milliseconds. A
        // question shown by mistake would appear in that time.
        vexauitest::SpinUntil([] { return false; }, 200);
        EXPECT_TRUE(answers.Calls().empty());
    }
    // The nameless phone disconnects at the end of its block. The test waits until the server has
    // noticed, so that the next phone meets a free server.
    ASSERT_TRUE(vexauitest::SpinUntil([&] { return !w.iPhoneServer()->ClientConnected(); }, 10000));
    vexatest::TiPhonePeer phone(w.iPhoneServer()->Port());
    phone.Send(vexatest::DeviceInfoMessage());
    ASSERT_TRUE(vexauitest::SpinUntil([&] { return answers.Calls().size() == 1; }, 10000));
    // The sync-done command ends the app's session; the page waits on.
    EXPECT_TRUE(vexauitest::SpinUntil([&] { return SWTCommandsOf(phone, 4, 2) == 1; }, 10000));
    EXPECT_EQ(w.ActivePage(), 2);
    // Declining leaves no trace of the device, and the page is ready for another phone.
    EXPECT_TRUE(w.AcceptedDevice().isEmpty());
}

TEST_F(SyncWizardTest, thePairingPortsFallBackAndAFullRangeLeavesTheServerStopped) {
    SetLangTexts({{4254, QStringLiteral("All ports taken.")}, {4222, QStringLiteral("Port %d.")}});
    {
        // Just the first port is held, so the wizard must move on to a later one. The check asks
        // for a greater port and not for the next one, which may be in use too.
        SWTPortsTaken taken(TSyncWizardDialog::iPhoneFirstPort, TSyncWizardDialog::iPhoneFirstPort);
        TSyncWizardDialog w(nullptr, stiPhone, itTask);
        w.NextBtnClick();
        ASSERT_TRUE(w.iPhoneServer()->Active());
        EXPECT_GT(w.iPhoneServer()->Port(), TSyncWizardDialog::iPhoneFirstPort);
        EXPECT_LE(w.iPhoneServer()->Port(), TSyncWizardDialog::iPhoneLastPort);
        // "ChangePort": a text that is no port keeps the old one; a free port is taken.
        const quint16 old = w.iPhoneServer()->Port();
        // Not a number, empty, and above 65535. Each keeps the server running on its old port.
        for (const QString& bad : {QStringLiteral("abc"), QStringLiteral(""), QStringLiteral("70000")}) {
            w.ChangePort(bad);
            EXPECT_EQ(w.iPhoneServer()->Port(), old) << bad.toStdString();
            EXPECT_TRUE(w.iPhoneServer()->Active());
        }
        const quint16 fresh = vexatest::FreeListenPort();
        // The new port need not lie in the pairing range, which limits the automatic search and
        // not the user's choice.
        w.ChangePort(QString::number(fresh));
        EXPECT_EQ(w.iPhoneServer()->Port(), fresh);
        EXPECT_TRUE(w.iPhoneServer()->Active());
        EXPECT_TRUE(w.TagText2->text().contains(QString::number(fresh)));
    }
    {
        SWTPortsTaken taken(TSyncWizardDialog::AndroidFirstPort, TSyncWizardDialog::AndroidFirstPort);
        TSyncWizardDialog w(nullptr, stAndroid, itNote);
        w.NextBtnClick();
        ASSERT_EQ(w.ActivePage(), 2);
        ASSERT_TRUE(w.AndroidServer()->Active());
        EXPECT_GT(w.AndroidServer()->Port(), TSyncWizardDialog::AndroidFirstPort);
        EXPECT_LE(w.AndroidServer()->Port(), TSyncWizardDialog::AndroidLastPort);
        EXPECT_EQ(w.AndrLab->text(),
                  GetComputerNameText() + QStringLiteral("\n127.0.0.1:%1").arg(w.AndroidServer()->Port()));
        EXPECT_EQ(w.AndroidServer()->VexaWinVersion(), QStringLiteral("Pro ") + ProgramVersion);
    }
    // With the full range held the server object still exists but is not active, and the page
    // shows text 4254 in place of the port. Code that uses the server must therefore check Active
    // and not just the pointer.
    SWTPortsTaken all(TSyncWizardDialog::AndroidFirstPort, TSyncWizardDialog::AndroidLastPort);
    TSyncWizardDialog w(nullptr, stAndroid, itNote);
    w.NextBtnClick();
    ASSERT_NE(w.AndroidServer(), nullptr);
    EXPECT_FALSE(w.AndroidServer()->Active());
    EXPECT_EQ(w.TagText2->text(), QStringLiteral("All ports taken."));
}

TEST_F(SyncWizardTest, anAndroidDeviceIsAskedForByMakerAndModelAndNamesTheProfile) {
    SetLangTexts({{4266, QStringLiteral("Pair with \"%s\"?")}});
    TSyncWizardDialog w(nullptr, stAndroid, itNote);
    w.NextBtnClick();
    ASSERT_EQ(w.ActivePage(), 2);
    ASSERT_TRUE(w.AndroidServer()->Active());
    TPromptAnswerer answers;
    answers.AnswerButton(IDNO);
    {
        AndroidPhonePeer phone;
        ASSERT_TRUE(phone.Connect(w.AndroidServer()->Port()));
        phone.Send(AndroidPhonePeer::Info(QStringLiteral("and-1")));
        ASSERT_TRUE(vexauitest::SpinUntil([&] { return answers.Calls().size() == 1; }, 10000));
        EXPECT_EQ(answers.Calls()[0].Text, QStringLiteral("Pair with \"Maker Model 5\"?"));
        // Declined: told to disconnect.
        EXPECT_TRUE(vexauitest::SpinUntil([&] {
            // Type 4 with id 6 is the command to disconnect. The wait runs the event loop, since
            // the command arrives after the question has been answered.
            for (const TPeerCommand& c : phone.Commands())
                if (c.Type == 4 && c.Id == 6) return true;
            return false;
        }, 10000));
        EXPECT_EQ(w.ActivePage(), 2);
    }
    // A new phone can be served only after the declined one is gone, so its connection has to end
    // first.
    ASSERT_TRUE(vexauitest::SpinUntil([&] { return !w.AndroidServer()->ClientConnected(); }, 15000));
    answers.AnswerButton(IDYES);
    AndroidPhonePeer phone;
    ASSERT_TRUE(phone.Connect(w.AndroidServer()->Port()));
    // The second device has another id, so the stored DeviceID shows that the profile took the
    // accepted phone and not the declined one.
    phone.Send(AndroidPhonePeer::Info(QStringLiteral("and-2")));
    ASSERT_TRUE(vexauitest::SpinUntil([&] { return w.ActivePage() == 3; }, 10000));
    EXPECT_EQ(w.NameEd->text(), QStringLiteral("Maker Model 5"));
    // The wizard is never shown in this test, which makes isVisible false for each of its widgets.
    // isHidden tells whether a widget was hidden on purpose.
    for (QWidget* shown : {static_cast<QWidget*>(w.AndrAttachmCB), static_cast<QWidget*>(w.AndrTextPan),
                           static_cast<QWidget*>(w.AndrSyncLab)})
        EXPECT_FALSE(shown->isHidden()) << shown->objectName().toStdString();
    EXPECT_TRUE(w.AndrAttachmCB->isChecked());
    const quint16 port = w.AndroidServer()->Port();
    w.NextBtnClick();
    ASSERT_EQ(Started.size(), 1);
    TThreadParamList list(*Program);
    list.Load(Started[0]);
    TThreadParam* p = list.FindParam(Started[0]);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Params().Values(SyncParamKey::Port), QString::number(port));
    EXPECT_EQ(p->Params().Values(QStringLiteral("DeviceID")), QStringLiteral("and-2"));
    EXPECT_EQ(p->Params().Values(SyncParamKey::SyncAttachm), QStringLiteral("1"));
    // Events land in the calendar the page offered: account 1's default.
    EXPECT_EQ(p->Params().Values(SyncParamKey::idCalendar),
              QString::number(GetDefaultCalendar(*Program, 1, false, false)));
}

// Both phone types run the same steps. After the rejection both getters return null: one server
// was freed, the other never existed for this type.
TEST_F(SyncWizardTest, cancelOnThePairingPageFreesTheServerAndItsPort) {
    for (const TSyncType type : {stiPhone, stAndroid}) {
        SCOPED_TRACE(int(type));
        TSyncWizardDialog w(nullptr, type, type == stiPhone ? itTask : itNote);
        w.NextBtnClick();
        ASSERT_EQ(w.ActivePage(), 2);
        const quint16 port = type == stiPhone ? w.iPhoneServer()->Port() : w.AndroidServer()->Port();
        ASSERT_TRUE(type == stiPhone ? w.iPhoneServer()->Active() : w.AndroidServer()->Active());
        w.reject();
        EXPECT_EQ(w.iPhoneServer(), nullptr);
        EXPECT_EQ(w.AndroidServer(), nullptr);
        QTcpServer again;
        // Listens on the same kind of address as SWTPortsTaken. Success shows that the port was
        // released with the server.
        EXPECT_TRUE(again.listen(QHostAddress::AnyIPv4, port));
        EXPECT_TRUE(Started.empty());
        TThreadParamList list(*Program);
        list.LoadAll();
        EXPECT_EQ(list.Count(), 0);
    }
}

namespace {

// The Outlook side of the wizard: a store list and profiles answered by the
// hooks, every MAPI call recorded.
struct SWTOutlook {
    // The fields are set by a test before the wizard is built, because its constructor already
    // does the listing. An index of -1 means that no entry is the default.
    bool Reachable = true;
    bool LogOnFails = false;
    QStringList DefaultStores;
    int DefaultStore = -1;
    QStringList Profiles;
    int DefaultProfile = -1;
    QStringList ProfileStores;
    QStringList Calls;
    // A copy of the global hooks, taken at construction and put back by the destructor. The object
    // must therefore outlive the wizard that uses it, and it must stay in place because the hooks
    // keep its address.
    TOptionsSyncHooks Saved = OptionsSyncHooks();

    std::unique_ptr<vexatest::TOutlookShellFake> Shell;

    void Install() {
        Shell = std::make_unique<vexatest::TOutlookShellFake>();
        // The shell fake and the hooks write into the same list, so a test can compare the order
        // of calls across both.
        Shell->Log = &Calls;
        Shell->OnCheckOutlookStores = [this] { return Reachable; };
        Shell->OnMAPILogOn = [this](const QString&) {
            if (LogOnFails) throw EVexaError(QStringLiteral("no provider"));
        };
        TOptionsSyncHooks& hooks = OptionsSyncHooks();
        // The lambdas read the fields when they are called, not when they are installed. The bool
        // parameter is ignored.
        hooks.ListDefaultStores = [this](QStringList& List, int& Index, bool) {
            Calls << QStringLiteral("default stores");
            List = DefaultStores;
            Index = DefaultStore;
        };
        hooks.ListMAPIProfiles = [this](QStringList& List, int& Index) {
            Calls << QStringLiteral("profiles");
            List = Profiles;
            Index = DefaultProfile;
        };
        hooks.ListProfileStores = [this](const QString& Profile, QStringList& List, int& Index) {
            Calls << QStringLiteral("stores of ") + Profile;
            List = ProfileStores;
            Index = 0;
        };
    }
    ~SWTOutlook() { OptionsSyncHooks() = Saved; }
};

QStringList SWTComboRows(const QComboBox* Combo) {
    QStringList rows;
    for (int i = 0; i < Combo->count(); ++i) rows << Combo->itemText(i);
    return rows;
}

} // namespace

// The list is filled in the constructor: check that Outlook data can be reached, log on with the
// program's own profile, read the default stores and the profiles, read the chosen profile's
// stores, log off. Two radio buttons then switch the combo box between the profile's stores and
// the data files used recently.
TEST_F(SyncWizardTest, outlookStoresAreListedOnceUnderTheProgramsProfileAndTheChosenStoreIsStored) {
    // The file "b.pst" differs from the "B.pst" listed below in case alone, which tests the
    // comparison of names.
    Settings::Tasks::OutlSyncFiles.Set({"/data/old.pst", "/data/b.pst"});
    SWTOutlook outlook;
    outlook.DefaultStores = {"/data/a.pst", "/data/default.pst", "/data/B.pst"};
    outlook.DefaultStore = 1;
    outlook.Profiles = {"Work", "Outlook", "Home"};
    outlook.DefaultProfile = 0;
    outlook.ProfileStores = {"Mailbox - Anna (Exchange)", "Archive"};
    outlook.Install();
    int refreshed = 0;
    const auto savedRefresh = TSyncWizardDialog::RefreshJumpList();
    // The hook refers to a local counter, so the saved one has to be put back before the test
    // ends.
    TSyncWizardDialog::RefreshJumpList() = [&refreshed] { ++refreshed; };

    TSyncWizardDialog w(nullptr, stOutlook, itContact);
    EXPECT_EQ(outlook.Calls, QStringList({"check", "logon VexaProfile", "default stores", "profiles",
                                          "stores of Outlook", "logoff 1"}));
    EXPECT_EQ(w.FOutlProfileName, "Outlook");
    EXPECT_FALSE(w.OutlPan->isHidden());
    EXPECT_TRUE(w.OutlProfRB->isChecked());
    EXPECT_TRUE(w.OutlOpenBtn->isHidden());
    EXPECT_EQ(SWTComboRows(w.OutlFileCB), QStringList({"Mailbox - Anna (Exchange)", "Archive"}));
    EXPECT_EQ(w.OutlFileCB->currentIndex(), 0);
    EXPECT_TRUE(w.NextBtn->isEnabled());
    // The default store on top, the others below it; a name differing only
    // in case is the same file.
    const QStringList recent{"/data/default.pst", "/data/a.pst", "/data/B.pst", "/data/old.pst"};
    // Default index 1 puts "default.pst" on top. Then come "a.pst" and "B.pst" in listed order,
    // and last "old.pst" from the earlier setting. The old "b.pst" disappears, being the same file
    // as "B.pst".
    EXPECT_EQ(Settings::Tasks::OutlSyncFiles.Get(), recent);
    w.OutlPSTRB->click();
    EXPECT_FALSE(w.OutlOpenBtn->isHidden());
    EXPECT_EQ(SWTComboRows(w.OutlFileCB), recent);
    w.OutlProfRB->click();
    // Going back and forth lists nothing again.
    w.NextBtnClick();
    ASSERT_EQ(w.ActivePage(), 3);
    w.PrevBtnClick();
    w.NextBtnClick();
    // A second listing would log on to Outlook again each time the user returns to the first page.
    EXPECT_EQ(outlook.Calls.count("check"), 1);
    ASSERT_FALSE(w.CalendarsCB->isHidden());
    const qint64 calendar = w.CalendarsCB->currentData().toLongLong();
    EXPECT_GT(calendar, 0);
    EXPECT_EQ(calendar, GetDefaultCalendar(*Program, 1, false, false));
    w.NextBtnClick();
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_EQ(refreshed, 1);
    TSyncWizardDialog::RefreshJumpList() = savedRefresh;

    TThreadParamList list(*Program);
    list.LoadAll();
    ASSERT_EQ(list.Count(), 1);
    const TThreadParam* p = list[0];
    EXPECT_EQ(p->SyncType(), stOutlook);
    // The kind in brackets after the store's name is for display and is cut off before storing.
    // The profile's name goes into the login.
    EXPECT_EQ(p->URL(), "Mailbox - Anna");
    EXPECT_EQ(p->Login(), "Outlook");
    EXPECT_EQ(p->Params().Values(SyncParamKey::idCalendar), QString::number(calendar));
}

// The order of choice is a profile called "Outlook", then the default, then the first. With "A" as
// default the first case still takes "Outlook", the second takes index 2, "C", and the third has
// no default and takes "A". Without profiles no stores are asked for.
TEST_F(SyncWizardTest, theOutlookProfileIsOutlookElseTheDefaultElseTheFirst) {
    struct TCase {
        QStringList Profiles;
        int Default;
        QString Chosen;
    };
    const TCase cases[] = {
        {{"A", "Outlook"}, 0, "Outlook"},
        {{"A", "B", "C"}, 2, "C"},
        {{"A", "B"}, -1, "A"},
        {{}, -1, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Chosen.toStdString());
        // A new object for each round: the previous one restores the hooks at the end of its
        // round, before this one saves them again.
        SWTOutlook outlook;
        outlook.Profiles = c.Profiles;
        outlook.DefaultProfile = c.Default;
        outlook.ProfileStores = {"Store"};
        outlook.Install();
        TSyncWizardDialog w(nullptr, stOutlook, itContact);
        EXPECT_EQ(w.FOutlProfileName, c.Chosen);
        EXPECT_EQ(outlook.Calls.contains("stores of " + c.Chosen), !c.Chosen.isEmpty());
        EXPECT_EQ(SWTComboRows(w.OutlFileCB), c.Chosen.isEmpty() ? QStringList() : QStringList{"Store"});
    }
}

TEST_F(SyncWizardTest, withoutReachableOutlookDataADataFileIsBrowsedForAndStored) {
    // The recent files are emptied at the start. The setting lasts across both rounds, so the
    // second begins with the file picked in the first.
    Settings::Tasks::OutlSyncFiles.Set({});
    struct TCase {
        bool Reachable, LogOnFails;
        QStringList Calls;
    };
    const TCase cases[] = {
        {false, false, {"check"}},
        // A failed log-on lists nothing and logs nothing off.
        {true, true, {"check", "logon VexaProfile"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.LogOnFails);
        SWTOutlook outlook;
        outlook.Reachable = c.Reachable;
        outlook.LogOnFails = c.LogOnFails;
        outlook.Install();
        TSyncWizardDialog w(nullptr, stOutlook, itContact);
        EXPECT_EQ(outlook.Calls, c.Calls);
        EXPECT_EQ(w.OutlFileCB->count(), 0);
        // No store chosen: Next stays off.
        EXPECT_FALSE(w.NextBtn->isEnabled());
        // Switches from the profile's stores to data files, which brings up the button for
        // browsing.
        w.OutlPSTRB->click();
        TDialogAnswerer dialogs;
        dialogs.AnswerFile("/data/picked.pst");
        w.OutlOpenBtn->click();
        ASSERT_EQ(dialogs.Calls.size(), 1);
        EXPECT_EQ(dialogs.Calls[0].Kind, TDialogKind::OpenFile);
        EXPECT_EQ(dialogs.Calls[0].File.DefaultExt, ".pst");
        EXPECT_EQ(dialogs.Calls[0].File.Filter, "*.pst|*.pst");
        EXPECT_EQ(w.OutlFileCB->currentText(), "/data/picked.pst");
        // A picked file becomes the first of the recent ones. In the second round it is in the
        // list already and still has to be first.
        EXPECT_EQ(Settings::Tasks::OutlSyncFiles.Get().first(), "/data/picked.pst");
        ASSERT_TRUE(w.NextBtn->isEnabled());
        w.NextBtnClick();
        ASSERT_EQ(w.ActivePage(), 3);
        w.NextBtnClick();
        EXPECT_EQ(w.result(), QDialog::Accepted);
    }
    TThreadParamList list(*Program);
    list.LoadAll();
    // One profile for each round. Their login is empty because a data file was chosen and no
    // Outlook profile stands behind it.
    ASSERT_EQ(list.Count(), 2);
    for (qsizetype i = 0; i < list.Count(); ++i) {
        EXPECT_EQ(list[i]->URL(), "/data/picked.pst");
        EXPECT_EQ(list[i]->Login(), "");
    }
}

TEST_F(SyncWizardTest, theLauncherEntryIsRefreshedOnFinishOnly) {
    int refreshed = 0;
    const auto saved = TSyncWizardDialog::RefreshJumpList();
    TSyncWizardDialog::RefreshJumpList() = [&refreshed] { ++refreshed; };
    {
        TSyncWizardDialog w(nullptr, stCardDav, -1);
        w.URLEd->setText("https://dav.example.test/");
        w.LoginEd->setText("anna");
        w.NextBtnClick();
        w.CancelBtn->click();
    }
    EXPECT_EQ(refreshed, 0);
    // A failing refresh does not keep the wizard open.
    TSyncWizardDialog::RefreshJumpList() = [&refreshed] {
        // Counted before it throws, so the check below shows that the refresh was tried. Its
        // failure must not undo the finish: the profile is stored and the dialog accepted.
        ++refreshed;
        throw EVexaError(QStringLiteral("read-only folder"));
    };
    TSyncWizardDialog w(nullptr, stCardDav, -1);
    w.URLEd->setText("https://dav.example.test/");
    w.LoginEd->setText("anna");
    w.NextBtnClick();
    w.NextBtnClick();
    // The hook refers to a local variable, so it is replaced before the checks and before the
    // variable ends.
    TSyncWizardDialog::RefreshJumpList() = saved;
    EXPECT_EQ(refreshed, 1);
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_EQ(ProfileIds().size(), 1);
}

TEST_F(SyncWizardTest, changePortAsksForThePortInTheTextPrompt) {
    SetLangTexts({{4222, QStringLiteral("Connect on port %d. <a href=\"ChangePort\">Change</a>")},
                  {4252, QStringLiteral("Port")},
                  {4253, QStringLiteral("New port:")}});
    TSyncWizardDialog w(nullptr, stiPhone, itTask);
    w.show();
    w.NextBtnClick();
    ASSERT_EQ(w.ActivePage(), 2);
    ASSERT_TRUE(w.iPhoneServer()->Active());
    const quint16 fresh = vexatest::FreeListenPort();
    struct TCase {
        QString Typed;
        bool OK;
        bool Moves;
    };
    // The rows separate the two conditions: a bad text confirmed with OK, a good port dismissed
    // with Cancel, then the good port confirmed. Just the last moves the server, so the first two
    // must still find the original port.
    const TCase cases[] = {
        {"abc", true, false},
        {QString::number(fresh), false, false},
        {QString::number(fresh), true, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Typed.toStdString() + (c.OK ? " OK" : " Cancel"));
        const quint16 before = w.iPhoneServer()->Port();
        QString shownCaption, shownValue;
        // The prompt runs modally inside the signal below, so its handler is prepared first. It
        // notes what the prompt proposes before typing over it.
        auto handled = vexauitest::Once<TInputTextDialog>([&](TInputTextDialog* D) {
            shownCaption = D->windowTitle();
            shownValue = D->TextEd->text();
            D->TextEd->setText(c.Typed);
            (c.OK ? D->OKBtn : D->CancelBtn)->click();
        });
        // Stands for a click on the link in the page's text, which has the same target name.
        emit w.TagText2->linkActivated(QStringLiteral("ChangePort"));
        ASSERT_TRUE(*handled);
        EXPECT_EQ(shownCaption, "Port");
        // The prompt proposes the port in use.
        EXPECT_EQ(shownValue, QString::number(before));
        EXPECT_EQ(w.iPhoneServer()->Port(), c.Moves ? fresh : before);
        EXPECT_TRUE(w.iPhoneServer()->Active());
        EXPECT_EQ(w.TagText2->text(),
                  QStringLiteral("Connect on port %1. <a href=\"ChangePort\">Change</a>").arg(w.iPhoneServer()->Port()));
    }
    // The server really listens on the port it was moved to.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, fresh);
    EXPECT_TRUE(socket.waitForConnected(5000));
}

// The same through the platform's store provider and the program's own
// registrations: what a user with a local store catalogue sees.
TEST_F(SyncWizardTest, theStoreProvidersProfilesAndStoresReachTheWizard) {
    Settings::Tasks::OutlSyncFiles.Set({});
    QTemporaryDir dir;
    auto provider = std::make_shared<TLocalMsgStoreProvider>(dir.filePath("profiles.cat"));
    // Two profiles: "Home" is the default one with a single store, and "Outlook" has two, with
    // Mail as its default. This way the default profile's file and the chosen profile's stores can
    // be told apart below.
    const QString home = dir.filePath("Home.pst"), mail = dir.filePath("Mail.pst"), archive = dir.filePath("Archive.pst");
    ASSERT_TRUE(TLocalMsgStoreProvider::CreateStoreFile(home, "Home data"));
    ASSERT_TRUE(TLocalMsgStoreProvider::CreateStoreFile(mail, "Mail"));
    ASSERT_TRUE(TLocalMsgStoreProvider::CreateStoreFile(archive, "Archive"));
    ASSERT_TRUE(provider->AddProfile("Home", true));
    ASSERT_TRUE(provider->AddProfile("Outlook", false));
    ASSERT_TRUE(provider->AddStoreToProfile("Home", home, true));
    ASSERT_TRUE(provider->AddStoreToProfile("Outlook", mail, true));
    ASSERT_TRUE(provider->AddStoreToProfile("Outlook", archive, false));
    // Saved before the program's own registrations replace the hooks, and restored at the end
    // together with the provider, so that later tests do not meet this catalogue.
    const TOptionsSyncHooks savedHooks = OptionsSyncHooks();
    InstallOutlook();
    RegisterSyncAccountHooks();
    RegisterMAPIProvider(provider);

    {
        TSyncWizardDialog w(nullptr, stOutlook, itContact);
        // Logged off again; the scratch profile is gone.
        EXPECT_EQ(MAPILogOnCount(), 0);
        EXPECT_FALSE(provider->ProfileNames().contains("VexaProfile"));
        EXPECT_EQ(w.FOutlProfileName, "Outlook");
        EXPECT_EQ(SWTComboRows(w.OutlFileCB), QStringList({"Mail", "Archive"}));
        // The recent files come from the default profile, "Home", although the wizard chose
        // "Outlook" for its stores.
        EXPECT_EQ(Settings::Tasks::OutlSyncFiles.Get(), QStringList({home}));
        w.NextBtnClick();
        ASSERT_EQ(w.ActivePage(), 3);
        w.NextBtnClick();
        EXPECT_EQ(w.result(), QDialog::Accepted);
    }
    // The provider is withdrawn before the temporary folder with its store files is deleted.
    RegisterMAPIProvider(nullptr);
    OptionsSyncHooks() = savedHooks;
    TThreadParamList list(*Program);
    list.LoadAll();
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list[0]->URL(), "Mail");
    EXPECT_EQ(list[0]->Login(), "Outlook");
}

// A server profile: the connection the wizard tries is the one the
// profile's run opens, for typed paths with and without a drive share.
TEST_F(SyncWizardTest, aServerProfileRunOpensTheDatabaseTheWizardTried) {
    struct TCase {
        QString Server, Database;
    };
    const TCase cases[] = {
        {"\\\\dbhost", "\\\\dbhost\\C\\Data\\team.vexa"},
        {"dbhost", "/srv/vexa/team.vexa"},
        {"other", "\\\\dbhost\\share\\team.vexa"},
    };
    // Saved outside the loop because each round sets a hook that refers to that round's local
    // variables.
    const auto saved = TSyncWizardDialog::CheckServerConnection();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Database.toStdString());
        QStringList tried;
        bool answer = false;
        TSyncWizardDialog::CheckServerConnection() = [&](const QString& Name, const QString& User,
                                                         const QString& Password) {
            // Host, user and password are joined into one text, so that a single comparison covers
            // the whole attempt.
            tried << Name + u'|' + User + u'|' + Password;
            return answer;
        };
        // Profiles from earlier rounds stay in the database. The new one is found below as the id
        // missing from this list.
        const QList<qint32> before = ProfileIds();
        TSyncWizardDialog w(nullptr, stVexaServer, -1);
        // For a server profile the general fields change their meaning: URLEd takes the server and
        // LoginEd the path of the database. The user and both passwords have fields of their own.
        EXPECT_EQ(w.Label4->text(), GetLangStr(3301));
        EXPECT_EQ(w.Label2->text(), GetLangStr(3302));
        EXPECT_TRUE(w.PassPan->isHidden());
        w.URLEd->setText(c.Server);
        emit w.URLEd->editingFinished();
        // A server name gets no scheme.
        EXPECT_EQ(w.URLEd->text(), c.Server);
        w.LoginEd->setText(c.Database);
        // Server and path alone are not enough. Next waits for the user's entries as well.
        EXPECT_FALSE(w.NextBtn->isEnabled());
        w.VexaLoginEd->setText("anna");
        w.VexaPassEd->setText("pw");
        w.VexaDataPassEd->setText("dpw");
        ASSERT_TRUE(w.NextBtn->isEnabled());
        // A failed connection keeps the first page.
        w.NextBtnClick();
        EXPECT_EQ(w.ActivePage(), 0);
        answer = true;
        w.NextBtnClick();
        ASSERT_EQ(w.ActivePage(), 3);
        EXPECT_EQ(w.RunEveryUD->value(), 3);
        w.NextBtnClick();
        ASSERT_EQ(w.result(), QDialog::Accepted);
        ASSERT_EQ(tried.size(), 2);
        // The failed attempt must not alter the input, so the second one tries the same
        // connection.
        EXPECT_EQ(tried[0], tried[1]);

        TThreadParamList list(*Program);
        list.LoadAll();
        const TThreadParam* p = nullptr;
        for (qsizetype i = 0; i < list.Count(); ++i)
            if (!before.contains(list[i]->idThreadParam())) p = list[i];
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(int(p->SyncType()), 29);
        // The run builds its database name from the stored profile. It has to equal the name the
        // wizard tried, or a connection that worked in the wizard could fail later. Joined with
        // user and password it can be compared with the recorded attempt directly.
        EXPECT_EQ(ServerProfileDatabaseName(*p) + QStringLiteral("|anna|pw"), tried[1]);
        EXPECT_EQ(p->Params().Values(SyncParamKey::Login), "anna");
        EXPECT_EQ(p->Params().Values(SyncParamKey::Password), "pw");
        EXPECT_EQ(p->Params().Values(SyncParamKey::DataPassword), "dpw");
    }
    TSyncWizardDialog::CheckServerConnection() = saved;
}

// The calendar chosen on the first page is the one the profile stores.
TEST_F(SyncWizardTest, theChosenCalendarIsTheProfilesCalendar) {
    const qint32 standard = GetDefaultCalendar(*Program, 1, false, true);
    TCalendarList calendars(*Program);
    calendars.LoadAll();
    TCalendar* trips = calendars.AddNew();
    trips->SetName(QStringLiteral("Trips"));
    calendars.Store(false);
    // Read after Store, when the new calendar has the id that the combo box and the profile refer
    // to.
    const qint64 tripsID = trips->idItem();
    ASSERT_GT(tripsID, 0);
    SWTOutlook outlook;
    outlook.Profiles = {"Outlook"};
    outlook.ProfileStores = {"Mailbox"};
    outlook.Install();
    TSyncWizardDialog w(nullptr, stOutlook, itTask);
    ASSERT_FALSE(w.CalendarsCB->isHidden());
    EXPECT_TRUE(w.CalendarsCB->isEnabled());
    // The default calendar is preselected, so storing the other one later proves that the user's
    // choice was used.
    EXPECT_EQ(w.CalendarsCB->currentData().toLongLong(), standard);
    const int row = w.CalendarsCB->findData(tripsID);
    ASSERT_GE(row, 0);
    w.CalendarsCB->setCurrentIndex(row);
    // Without events ticked the choice is off.
    w.TasksCB->setChecked(false);
    EXPECT_FALSE(w.CalendarsCB->isEnabled());
    // Ticking the kind again enables the choice and must keep the selected row. The stored
    // calendar at the end is still the one chosen before.
    w.TasksCB->setChecked(true);
    w.NextBtnClick();
    ASSERT_EQ(w.ActivePage(), 3);
    w.NextBtnClick();
    ASSERT_EQ(w.result(), QDialog::Accepted);
    TThreadParamList list(*Program);
    list.LoadAll();
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list[0]->Params().Values(SyncParamKey::idCalendar), QString::number(tripsID));
}
