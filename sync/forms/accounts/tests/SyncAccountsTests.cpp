// The sync accounts page of the options dialog over a program database with
// a profile of each sync type, and the Google calendar chooser, with the
// account hooks this library registers.

#include "admin/options/OptionsDlg.h"
#include "admin/options/OptionsSyncHooks.h"
#include "admin/options/SyncPage.h"
#include "core/db/schema/Database.h"
#include "core/db/schema/tests/SchemaFixture.h"
#include "core/items/Calendar.h"
#include "core/items/CalendarServices.h"
#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "core/items/ToDo.h"
#include "core/items/TreeInfo.h"
#include "core/settings/Folders.h"
#include "core/settings/Modules.h"
#include "core/settings/Settings.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsCalendar.h"
#include "core/settings/SettingsOther.h"
#include "core/settings/SettingsWeb.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "core/web/InetUtils.h"
#include "sync/forms/accounts/GoogleCalDlg.h"
#include "sync/forms/accounts/SyncAccounts.h"
#include "sync/google/GCalendars.h"
#include "testing/GoogleDriveServer.h"
#include "exchange/import/ICalFeedDlg.h"
#include "mail/transfer/auth/AuthWaitDlg.h"
#include "testing/LoopbackPeers.h"
#include "ui/foundation/widgets/Edits.h"
#include "mail/transfer/auth/WebViewForm.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/tests/ModalHelpers.h"
#include "ui/shell/ShellServices.h"
#include "testing/TestSupport.h"
#include "testing/SyncShellFake.h"
#include "testing/DialogAnswerer.h"

#include <QCheckBox>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTreeWidget>
#include <QUrlQuery>
#include <gtest/gtest.h>
#include <thread>

// Drives the real widgets of the options dialog and the Google calendar chooser, then reads back
// what reached the profile objects, the settings or the database rows. A test stores its profiles
// first and creates the dialog afterwards. Focusing a profile's node fills one shared set of
// controls, and moving to another node stores the page into the dialog's own list. OK then carries
// that list to the database. Settings, hooks, language texts and the main database pointer are
// global, so the fixtures install them before a dialog exists and undo them afterwards. Modal
// windows block the call that opens them, so their answers are prepared beforehand.
inline void PrintTo(const QString& Text, std::ostream* Out) {
    *Out << '"' << Text.toStdString() << '"';
}

namespace {

// Program is the test's own way into the database, while the dialog edits its list in
// FThreadParams. Tests compare the two to tell an edit held by the dialog from one that OK has
// written.
class SyncPageTest : public vexatest::SchemaTest {
protected:
    // The order matters: the base fixture comes first because the database file is opened further
    // down. The hook tables are emptied before RegisterSyncAccountHooks fills them, so nothing
    // from an earlier test stays behind. The main database is published once it is open.
    void SetUp() override {
        SchemaTest::SetUp();
        ResetSettingsForTesting();
        for (int m = 0; m < ModuleCount; ++m) ModuleEnabled[m] = true;
        LastOptionsPage().clear();
        OptionsPageHooks() = TOptionsPageHooks();
        OptionsSyncHooks() = TOptionsSyncHooks();
        RegisterSyncAccountHooks();
        // Several texts hold alternatives separated by '|', and the expectations below depend on
        // their wording. The date range entries, for example, decide that a stored 100 is shown as
        // 90, and the two %s of the delete warning become "Android" and "Vexa".
        SetLangTexts({{4224, QStringLiteral("Both ways with %s|To %s (%s loses)|From %s (%s wins)")},
                      {4237, QStringLiteral("Items on %s that are not on %s go. Continue?")},
                      {4256, QStringLiteral("Vexa")},
                      {4257, QStringLiteral("Android")},
                      {4258, QStringLiteral("iPhone")},
                      {4296, QStringLiteral("30|90|180|365|730|all")},
                      {4297, QStringLiteral("180|365|730|all")},
                      {1119, QStringLiteral("5 minutes|hour|day")},
                      {4320, QStringLiteral("Not enough access.")},
                      {4328, QStringLiteral("Not available.")}});
        Program = std::make_unique<TDatabase>();
        Program->DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
        static_cast<TDB&>(*Program).Open(DatabaseFile());
        SetMainDatabase(Program.get());
    }
    // Undoes SetUp roughly in reverse. The global pointer is cleared before Program is destroyed,
    // or it would point at a dead object. The desktop hand-off must go too, since a derived
    // fixture installs a lambda that captures the fixture itself. The base fixture comes last,
    // after Program has let go of the database.
    void TearDown() override {
        SetMainDatabase(nullptr);
        Program.reset();
        OptionsPageHooks() = TOptionsPageHooks();
        OptionsSyncHooks() = TOptionsSyncHooks();
        SetDesktopHandOff({});
        ClearLangTexts();
        ResetSettingsForTesting();
        SchemaTest::TearDown();
    }

    // Stores one profile and returns its id, read after Store and while the temporary list still
    // exists. Type is a plain int so that a test can also write a number without an enumerator,
    // such as 77.
    qint32 AddProfile(int Type, const QString& Name, const QStringList& Params = {}, TItemTypes Kinds = 0,
                      int RunEvery = 0) {
        TThreadParamList list(*Program);
        TThreadParam* p = list.AddNew();
        p->SetSyncType(TSyncType(Type));
        p->SetName(Name);
        p->SetItemTypes(Kinds);
        p->SetRunEvery(RunEvery);
        p->Params().Assign(Params);
        list.Store(false);
        return p->idThreadParam();
    }
    // A profile row as text, every column (the stamp as the engine writes it).
    QString Row(qint32 ID) {
        // LastChanged is part of the text, so a store that renewed nothing but the stamp would
        // still show as a difference. The fields are joined as raw bytes with '|' after each one,
        // which keeps neighbouring columns apart when two rows are compared.
        TSQL& q = *Program->PrepareReadSQL(QStringLiteral("select idThread, cast(LastChanged as varchar(40)), SyncType, Name, URL, ItemTypes, "
                                                       "Login, Params, Run, RunEvery, Direction, DeleteItems from "
                                                       "ThreadView where idThread=:P0"));
        q.Params()[0].SetAsInt64(ID);
        q.ExecQuery();
        QString out;
        for (int i = 0; i < q.FieldCount(); ++i) out += QString::fromUtf8(q.Fields(i).AsRawByteString()) + u'|';
        q.Close();
        return out;
    }
    // Moving the focus has a side effect: the profile shown before is stored as its node is left.
    // Tests use this to store one page by showing the next. The result refers to the dialog's one
    // set of controls, so a reference taken earlier stays usable and shows the new profile's
    // values.
    const TSyncPageControls& Show(TOptionsDialog& Dialog, qint32 ID) {
        EXPECT_TRUE(Dialog.FocusNode(Dialog.FindProfileNode(ID)));
        return Dialog.SyncPage();
    }

    std::unique_ptr<TDatabase> Program;
};

TEST_F(SyncPageTest, eachSyncTypeShowsItsPanelsKindsAndHeights) {
    // Indexed by the type number itself. Entry 0 stays 0 because the loops start at type 1.
    std::vector<qint32> ids(SyncTypeCount, 0);
    const qint32 calendar = GetDefaultCalendar(*Program, 1, false, true);
    for (int t = 1; t < SyncTypeCount; ++t)
        ids[t] = AddProfile(t, QStringLiteral("P%1").arg(t), {QStringLiteral("idCalendar=%1").arg(calendar)});
    auto in = [](int t, std::initializer_list<int> l) { return std::find(l.begin(), l.end(), t) != l.end(); };
    // Runs the whole table twice, with the password module on and off. The flag is set before the
    // dialog is created, and the final false does no harm to later tests because SetUp turns all
    // modules on again.
    for (bool passwords : {true, false}) {
        ModuleEnabled[6] = passwords;
        TOptionsDialog dialog;
        dialog.FormShow();
        for (int t = 1; t < SyncTypeCount; ++t) {
            SCOPED_TRACE(t);
            const TSyncPageControls& c = Show(dialog, ids[t]);
            // isHidden reads the flag set on the widget itself. isVisible would also depend on the
            // parents being on the screen, which says nothing about the choice made for the type.
            EXPECT_EQ(!c.SyncURLPan->isHidden(), in(t, {9, 23, 24, 26, 29}));
            EXPECT_EQ(!c.SubsPan->isHidden(), t == 26);
            EXPECT_EQ(!c.SyncLoginPan->isHidden(), !in(t, {1, 6, 15, 20, 21, 26, 27, 28}));
            EXPECT_EQ(!c.SyncPassPan->isHidden(), !in(t, {1, 6, 15, 20, 21, 26, 27, 28, 29}));
            EXPECT_EQ(!c.SyncIPPan->isHidden(), t == 21);
            EXPECT_EQ(!c.SyncPortPan->isHidden(), in(t, {20, 21}));
            EXPECT_EQ(!c.SyncVexaGB->isHidden(), t == 29);
            EXPECT_EQ(!c.SyncOutlPan->isHidden(), t == 1);
            EXPECT_EQ(!c.SyncRunPan->isHidden(), !in(t, {20, 21, 26}));
            EXPECT_EQ(!c.DirectionGB->isHidden(), !in(t, {25, 26}));
            EXPECT_EQ(!c.SyncCreateCalCB->isHidden(), in(t, {6, 20}));
            EXPECT_EQ(!c.SyncModPan->isHidden(), !in(t, {26, 28}));
            EXPECT_EQ(!c.SyncAndrAttCB->isHidden(), t == 21);
            // Two conditions meet here: the type must be 6, 20 or 21, and the password module must
            // be on. In the second pass the panel is therefore hidden for these types as well.
            EXPECT_EQ(!c.SyncMasterPassPan->isHidden(), in(t, {6, 20, 21}) && passwords);
            EXPECT_EQ(!c.TasksParamPan->isHidden(), in(t, {6, 9, 20, 21, 24, 27, 30}));
            EXPECT_EQ(!c.CalendarsCB->isHidden(), in(t, {1, 21}));
            EXPECT_EQ(!c.SyncGoogleCalBtn->isHidden(), t == 6);
            // Types 21 and 6 have heights of their own, types 24, 25 and 29 share 149, and the
            // rest take 123. The comparison goes through ScaleByDPI, so it holds at other screen
            // scales.
            const int height = t == 21 ? 225 : t == 6 ? 232 : in(t, {24, 25, 29}) ? 149 : 123;
            EXPECT_EQ(c.SyncModPan->maximumHeight(), ScaleByDPI(height));
            // Type 26 is left out of the box checks. Type 28 also hides the panel around the
            // boxes, yet its boxes are checked, since each one has a hidden flag of its own.
            if (t != 26) {
                const std::pair<QCheckBox*, TItemType> boxes[] = {{c.SyncTasksCB, itTask},
                                                                  {c.SyncToDosCB, itToDo},
                                                                  {c.SyncNotesCB, itNote},
                                                                  {c.SyncContCB, itContact},
                                                                  {c.SyncPassEntrCB, itPassEntry}};
                // A box is expected when the type's mask in SyncTypeItemTypes has the bit of its
                // kind. Password entries also need the module, so a type that supports them loses
                // that one box in the second pass.
                for (const auto& [box, kind] : boxes)
                    EXPECT_EQ(!box->isHidden(),
                              (SyncTypeItemTypes[t] & ItemTypeBit(kind)) && (kind != itPassEntry || passwords))
                        << kind;
            }
            EXPECT_EQ(c.SyncURLLbl->text(), GetLangStr(t == 29 ? 3301 : 4309));
            EXPECT_EQ(c.SyncLoginLbl->text(), GetLangStr(t == 29 ? 3302 : 97));
            if (t == 21) EXPECT_EQ(c.SyncIPEd->text(), GetLocalIPAddresses().join(QStringLiteral(", ")));
        }
    }
}

TEST_F(SyncPageTest, anUnknownTypeShowsNoPanelAndADeletedCalendarGivesWayToTheDefault) {
    const qint32 unknown = AddProfile(77, "U");
    // No calendar with id 999 has been created, so showing this profile has to find a replacement.
    const qint32 android = AddProfile(stAndroid, "A", {"idCalendar=999"}, ItemTypeBit(itTask));
    TOptionsDialog dialog;
    dialog.FormShow();
    const TSyncPageControls& c = Show(dialog, unknown);
    // The cast gives the group box the same pointer type as the panels, which a braced list in a
    // range-based for needs in order to deduce its element type.
    for (QWidget* w : {c.SyncURLPan, c.SyncLoginPan, c.SyncPassPan, c.SyncRunPan, c.SyncModPan,
                       static_cast<QWidget*>(c.DirectionGB)})
        EXPECT_TRUE(w->isHidden()) << w->objectName().toStdString();
    EXPECT_FALSE(c.SyncNameEd->isHidden());
    Show(dialog, android);
    const qint32 fallback = GetDefaultCalendar(*Program, 1, false, false);
    ASSERT_NE(fallback, 0);
    // The phone's node is still in focus here, so the missing id was replaced when the page was
    // shown and not when it was left. The combo must agree with the stored parameter.
    EXPECT_EQ(dialog.FThreadParams->FindParam(android)->Params().Values("idCalendar"), QString::number(fallback));
    EXPECT_EQ(c.CalendarsCB->currentData().toLongLong(), fallback);
    // Password entries alone do not mark the phone as changed; other kinds do.
    c.SyncPassEntrCB->click();
    // The password box has to be clicked first. The flag stays set once another kind has changed,
    // so the opposite order could not show that password entries leave it alone.
    EXPECT_FALSE(dialog.FSyncParamChanged);
    c.SyncContCB->click();
    EXPECT_TRUE(dialog.FSyncParamChanged);
}

// Guards against a page that rewrites a profile merely because it was looked at. Every value given
// here is one the page can show as it is, so any difference in a row comes from the storing.
TEST_F(SyncPageTest, showingThenStoringEveryProfileUnchangedLeavesEveryRow) {
    // The calendar has to exist, because an unknown id is replaced as soon as the page is shown
    // and the row would then differ.
    const qint32 calendar = GetDefaultCalendar(*Program, 1, false, true);
    std::vector<qint32> ids;
    for (int t = 1; t < SyncTypeCount; ++t)
        ids.push_back(AddProfile(t, QStringLiteral("P%1").arg(t),
                                 {QStringLiteral("idCalendar=%1").arg(calendar), QStringLiteral("Port=8080")},
                                 SyncTypeItemTypes[t], t == 26 ? 60 : 0));
    // An unknown type from a newer program: only its name is taken.
    ids.push_back(AddProfile(77, QStringLiteral("Unknown"), {QStringLiteral("Key=1")}));
    QStringList before;
    // Read before the dialog exists. The second reading follows its destruction, so whatever OK or
    // the closing wrote is included.
    for (qint32 id : ids) before << Row(id);
    {
        TOptionsDialog dialog;
        dialog.FormShow();
        for (qint32 id : ids) Show(dialog, id);
        EXPECT_TRUE(dialog.OKBtnClick());
    }
    for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(Row(ids[i]), before[int(i)]);
}

// Each Show stores the page that is being left, so the edits made before it belong to the previous
// profile. The steps depend on this order: Google, phone, feed, Google again, phone again, server,
// feed.
TEST_F(SyncPageTest, theStoredKeysTakeThePagesForms) {
    const qint32 google = AddProfile(stGoogle, "G", {"DateRangeFrom=100", "DateRangeTo=500"}, ItemTypeBit(itTask));
    const qint32 phone = AddProfile(stiPhone, "I", {"CreateCal=1"}, ItemTypeBit(itTask));
    const qint32 feed = AddProfile(stiCalFeed, "F", {"RemoveAlerts=0"}, 0, 60);
    const qint32 server = AddProfile(stVexaServer, "S", {}, ItemTypeBit(itNote));
    TOptionsDialog dialog;
    dialog.FormShow();
    const TSyncPageControls& c = Show(dialog, google);
    // A stored range that matches no entry is shown as a near one: 100 lies 10 from 90 and 80 from
    // 180, and 500 lies 135 from 365 and 230 from 730.
    EXPECT_EQ(c.DateRangeFromCB->currentData().toInt(), 90);
    EXPECT_EQ(c.DateRangeToCB->currentData().toInt(), 365);
    c.SyncCreateCalCB->setChecked(true);
    Show(dialog, phone);
    EXPECT_TRUE(c.SyncCreateCalCB->isChecked());
    c.SyncCreateCalCB->setChecked(false);
    Show(dialog, feed);
    // RemoveAlerts is stored as 0 and shows unticked. RemoveAttachments is missing from the
    // profile and shows ticked, so a missing key counts as on.
    EXPECT_FALSE(c.SubsRemAlertsCB->isChecked());
    EXPECT_TRUE(c.SubsRemAttachmentsCB->isChecked());
    c.SubsRemAlertsCB->setChecked(true);
    c.SubsRemAttachmentsCB->setChecked(false);
    Show(dialog, google);
    // A reference into the dialog's live list, not a snapshot. It is read again further down,
    // after the Google page has been stored a second time.
    const TThreadParamLines& g = dialog.FThreadParams->FindParam(google)->Params();
    EXPECT_EQ(g.Values("CreateCal"), "1");
    // Storing the page writes the entry's value, so the original 100 and 500 are now 90 and 365.
    EXPECT_EQ(g.Values("DateRangeFrom"), "90");
    EXPECT_EQ(g.Values("DateRangeTo"), "365");
    EXPECT_TRUE(dialog.FGoogleSyncAllCalChanged);
    // The same check box is written differently by type. Unticked, it gives "0" for the phone,
    // whereas for Google the key reads as empty afterwards.
    EXPECT_EQ(dialog.FThreadParams->FindParam(phone)->Params().Values("CreateCal"), "0");
    const TThreadParamLines& f = dialog.FThreadParams->FindParam(feed)->Params();
    // A ticked feed option is written as -1 and an unticked one as 0.
    EXPECT_EQ(f.Values("RemoveAlerts"), "-1");
    EXPECT_EQ(f.Values("RemoveAttachments"), "0");
    c.SyncCreateCalCB->setChecked(false);
    Show(dialog, phone);
    EXPECT_EQ(g.Values("CreateCal"), "");
    c.SyncPortEd->setText("9000");
    c.SyncPassEntrCB->setChecked(true);
    c.SyncMasterPassEd->setText("master");
    Show(dialog, server);
    const TThreadParamLines& i = dialog.FThreadParams->FindParam(phone)->Params();
    EXPECT_EQ(i.Values("Port"), "9000");
    EXPECT_EQ(i.Values("MasterPass"), "master");
    c.SyncVexaLoginEd->setText("/data/shared.vexa");
    c.SyncVexaPassEd->setText("pw");
    c.SyncVexaDataPassEd->setText("data-pw");
    Show(dialog, feed);
    const TThreadParamLines& v = dialog.FThreadParams->FindParam(server)->Params();
    // For this type the data file's path is kept under Login, and the file has a password key of
    // its own beside the account's Password.
    EXPECT_EQ(v.Values("Login"), "/data/shared.vexa");
    EXPECT_EQ(v.Values("Password"), "pw");
    EXPECT_EQ(v.Values("DataPassword"), "data-pw");
}

TEST_F(SyncPageTest, theFeedRefreshColourAndPeriodicRunFollowTheirRules) {
    struct TCase {
        int RunEvery;
        int Entry;
    };
    // The expected entries fit the nearest of 5, 60 and 1440 minutes. 32 is 27 from 5 and 28 from
    // 60, so it takes entry 0; 33 is 28 and 27 away and takes entry 1. 1000 is 440 from a day but
    // 940 from an hour, which gives entry 2.
    const TCase cases[] = {{30, 0}, {32, 0}, {33, 1}, {1000, 2}};
    std::vector<qint32> feeds;
    for (const TCase& t : cases) feeds.push_back(AddProfile(stiCalFeed, "F", {"Color=1234567"}, 0, t.RunEvery));
    const qint32 caldav = AddProfile(stCalDav, "C", {}, 0, 30);
    TOptionsDialog dialog;
    dialog.FormShow();
    for (size_t i = 0; i < feeds.size(); ++i) {
        const TSyncPageControls& c = Show(dialog, feeds[i]);
        EXPECT_EQ(c.SubsRefreshCB->currentIndex(), cases[i].Entry) << cases[i].RunEvery;
        // A colour no entry has is entry 0 with that colour.
        EXPECT_EQ(c.SubsAssignedColorCB->currentIndex(), 0);
        EXPECT_EQ(c.SubsAssignedColorCB->currentData().toInt(), 1234567);
    }
    const TSyncPageControls& c = Show(dialog, caldav);
    EXPECT_EQ(c.RunEveryUD->value(), 30);
    // Unticking sets the period to 0, and ticking again starts from 60. The earlier 30 is not
    // brought back.
    c.RunEveryCB->click();
    EXPECT_EQ(c.RunEveryUD->value(), 0);
    c.RunEveryCB->click();
    EXPECT_EQ(c.RunEveryUD->value(), 60);
    EXPECT_TRUE(c.RunEveryCB->isChecked());
}

TEST_F(SyncPageTest, deletingTheLastAccountUnderTheSyncNodeDisablesDeleteAll) {
    const qint32 a = AddProfile(stCalDav, "A");
    const qint32 b = AddProfile(stCardDav, "B");
    TOptionsDialog dialog;
    dialog.FormShow();
    auto* delAll = dialog.findChild<QPushButton*>(QStringLiteral("SyncDelAllBtn"));
    Show(dialog, a).SyncDeleteBtn->click();
    EXPECT_TRUE(delAll->isEnabled());
    Show(dialog, b).SyncDeleteBtn->click();
    EXPECT_FALSE(delAll->isEnabled());
    // Deleting does not take the profile out of the dialog's list. It is still found by its id,
    // with its type set to stUnknown, and code that walks the list has to expect such entries.
    EXPECT_EQ(dialog.FThreadParams->FindParam(a)->SyncType(), stUnknown);
    EXPECT_EQ(dialog.FThreadParams->FindParam(b)->SyncType(), stUnknown);
    // With its node gone there is no current profile, and the selection must not keep pointing at
    // the deleted one.
    EXPECT_EQ(dialog.FSelectedThreadParam, nullptr);
}

// The name replaces each %s before the width is judged. A caption that is too wide breaks before
// the parenthesis or, without one, after the name, and the line break takes the place of the
// space.
TEST_F(SyncPageTest, aDirectionCaptionTooWideIsBrokenAtTheParenthesisOrAfterTheName) {
    QRadioButton button;
    struct TCase {
        int Width;
        QString Text;
        QString Expected;
        int Lines;
    };
    const TCase cases[] = {
        {10000, "To %s (%s loses)", "To X (X loses)", 1},
        {20, "To %s (%s loses)", "To X\n(X loses)", 2},
        {20, "To %s and back", "To X\nand back", 2},
        // No place to break: the text stays whole on a two-line button.
        {20, "Both ways with %s", "Both ways with X", 2},
    };
    for (const TCase& t : cases) {
        // Set anew for each case, because the width decides whether the text is broken and the
        // call itself changes the height.
        button.resize(t.Width, 20);
        EXPECT_EQ(FitDirectionCaption(&button, t.Text, "X"), t.Expected) << t.Width;
        // The height follows the expected number of lines, plus a scaled margin of 8. The last
        // case has no line break in its text but still gets the height of two lines.
        EXPECT_EQ(button.height(), t.Lines * QFontMetrics(button.font()).height() + ScaleByDPI(8));
    }
}

TEST_F(SyncPageTest, thePhoneDeleteWarningKeepsOrUndoesTheTickAndOnlyPhonesMarkAChange) {
    const qint32 phone = AddProfile(stAndroid, "A", {}, ItemTypeBit(itTask));
    const qint32 caldav = AddProfile(stCalDav, "C", {}, ItemTypeBit(itTask));
    TOptionsDialog dialog;
    dialog.FormShow();
    // The CalDAV account is edited first, while the flag is still false. After the phone's edits
    // the flag is set and could no longer show that other types leave it alone.
    const TSyncPageControls& c = Show(dialog, caldav);
    c.SyncToDosCB->click();
    EXPECT_FALSE(dialog.FSyncParamChanged);
    Show(dialog, phone);
    c.Direction2RB->click();
    EXPECT_FALSE(c.SyncDelItemsCB->isChecked());
    // Cancel has to come first: it takes the tick back, so the next click ticks the box again and
    // asks again. Each pass has its own answerer, so exactly one call is expected in both.
    for (int answer : {IDCANCEL, IDOK}) {
        TPromptAnswerer answers;
        answers.AnswerButton(answer);
        c.SyncDelItemsCB->click();
        ASSERT_EQ(answers.Calls().size(), 1u);
        EXPECT_EQ(answers.Calls()[0].Text, "Items on Android that are not on Vexa go. Continue?");
        EXPECT_EQ(c.SyncDelItemsCB->isChecked(), answer == IDOK);
    }
    EXPECT_TRUE(dialog.FSyncParamChanged);
}

TEST_F(SyncPageTest, aFeedsRenameReachesItsCalendarAndListOnlyWithOK) {
    TCalendarList calendars(*Program);
    TCalendar* cal = calendars.AddNew();
    cal->SetName("Feed calendar");
    // 0x10 equals the Color=16 stored in the feed below, so the name is the one thing that differs
    // between profile and calendar after the edit.
    cal->SetColor(0x10);
    cal->Store(false);
    const qint64 idCal = cal->idItem();
    TToDoListInfoList lists(*Program);
    TTreeInfo* list = lists.AddNew();
    list->SetName("Feed list");
    list->SetSubs(true);
    list->Store(false);
    const qint64 idList = list->idItem();
    const qint32 feed = AddProfile(
        stiCalFeed, "Feed",
        {QStringLiteral("idCalendar=%1").arg(idCal), QStringLiteral("TreeID=%1").arg(idList), "Color=16"}, 0, 60);
    // Reads both names afresh from the database, with a newly loaded list, so that neither the
    // objects above nor the dialog's state can hide a missing write. The result reads
    // "calendar/list", with a star when the list is marked as subscribed.
    auto stored = [&] {
        TToDoListInfoList reloaded(*Program);
        reloaded.Load();
        auto* l = dynamic_cast<TTreeInfo*>(reloaded.FindItem(idList));
        return Program->ReadFieldAsString(
                   QStringLiteral("select Name from CalendarEditView where idCalendar=%1").arg(idCal)) +
               u'/' + (l ? l->GetName() + (l->Subs() ? "*" : "") : QString("none"));
    };
    // The first pass drops the dialog without OK, so its rename must be lost. The second repeats
    // the same edit from the old name and confirms it.
    for (bool ok : {false, true}) {
        TOptionsDialog dialog;
        dialog.FormShow();
        const TSyncPageControls& c = Show(dialog, feed);
        c.SyncNameEd->setText("Renamed");
        // Leaving the node stores the page.
        EXPECT_TRUE(dialog.FocusNode(dialog.FindPageNode("GeneralTS")));
        // Checked in both passes. Even in the second one, storing the page into the dialog's list
        // must not touch the calendar or the list yet.
        EXPECT_EQ(stored(), "Feed calendar/Feed list*");
        if (ok) EXPECT_TRUE(dialog.OKBtnClick());
    }
    // The list keeps its subscription mark.
    EXPECT_EQ(stored(), "Renamed/Renamed*");
}

TEST_F(SyncPageTest, aGoogleAccountIsResynchronisedWhenItsCalendarFlagOrDateRangeChanges) {
    struct TCase {
        const char* Name;
        bool CreateCal;
        int FromEntry; // -1 as shown
        bool Changed;
    };
    // The stored 365 is shown as entry 3, so choosing entry 1 is a real change to 90. In the first
    // case setChecked(false) meets a box that is already unticked, and storing the page must leave
    // the flag clear.
    const TCase cases[] = {
        {"nothing", false, -1, false},
        {"separate calendar", true, -1, true},
        {"date range", false, 1, true},
    };
    for (const TCase& t : cases) {
        SCOPED_TRACE(t.Name);
        const qint32 google = AddProfile(stGoogle, "G", {"DateRangeFrom=365"}, ItemTypeBit(itTask));
        // Created anew in each pass, so FGoogleSyncAllCalChanged is not carried over from the case
        // before.
        TOptionsDialog dialog;
        dialog.FormShow();
        const TSyncPageControls& c = Show(dialog, google);
        c.SyncCreateCalCB->setChecked(t.CreateCal);
        if (t.FromEntry >= 0) c.DateRangeFromCB->setCurrentIndex(t.FromEntry);
        EXPECT_TRUE(dialog.FocusNode(dialog.FindPageNode("GeneralTS")));
        EXPECT_EQ(dialog.FGoogleSyncAllCalChanged, t.Changed);
    }
}

TEST_F(SyncPageTest, anOutlookDataFileGoesOnTopOfTheRecentListAndTheStoreCutsTheNote) {
    // Set before the dialog exists. The first entry is what the combo offers once the data-file
    // choice is clicked.
    Settings::Tasks::OutlSyncFiles.Set({"/data/old.pst", "/data/mail.pst"});
    const qint32 outlook = AddProfile(stOutlook, "O", {}, ItemTypeBit(itContact));
    TOptionsDialog dialog;
    dialog.FormShow();
    const TSyncPageControls& c = Show(dialog, outlook);
    // A profile of this platform: no store is listed and the data-file road stays.
    EXPECT_TRUE(c.SyncOutlProfRB->isChecked());
    ASSERT_TRUE(dialog.FSyncOutlProfiles.has_value());
    EXPECT_TRUE(dialog.FSyncOutlProfiles->isEmpty());
    c.SyncOutlPSTRB->click();
    EXPECT_FALSE(c.SyncOutlOpenBtn->isHidden());
    EXPECT_EQ(c.SyncOutlFileCB->currentText(), "/data/old.pst");
    // The note in parentheses belongs to the text on show and not to the path. Only the part
    // before it may reach the profile's URL and the recent list.
    c.SyncOutlFileCB->setEditText("/data/mail.pst (Personal)");
    EXPECT_TRUE(dialog.FocusNode(dialog.FindPageNode("GeneralTS")));
    EXPECT_EQ(dialog.FThreadParams->FindParam(outlook)->URL(), "/data/mail.pst");
    Show(dialog, outlook);
    EXPECT_TRUE(c.SyncOutlPSTRB->isChecked());
    // The file was already second in the list. It moves to the front without being entered twice,
    // and the former first entry becomes the second.
    EXPECT_EQ(Settings::Tasks::OutlSyncFiles.Get(), QStringList({"/data/mail.pst", "/data/old.pst"}));
    // A file chosen in the open dialog goes on top and fills the combo.
    TDialogAnswerer dialogs;
    // The answer has to be ready before the click, because the click opens the file dialog and
    // returns after it is answered.
    dialogs.AnswerFile("/data/new.pst");
    c.SyncOutlOpenBtn->click();
    ASSERT_EQ(dialogs.Calls.size(), 1);
    EXPECT_EQ(dialogs.Calls[0].Kind, TDialogKind::OpenFile);
    EXPECT_EQ(dialogs.Calls[0].File.DefaultExt, ".pst");
    EXPECT_EQ(dialogs.Calls[0].File.Filter, "*.pst|*.pst");
    EXPECT_EQ(c.SyncOutlFileCB->currentText(), "/data/new.pst");
    EXPECT_EQ(Settings::Tasks::OutlSyncFiles.Get().first(), "/data/new.pst");
}

TEST_F(SyncPageTest, deleteAllAsksAndMarksOnlyTheAccountsUnderTheSyncNode) {
    const qint32 a = AddProfile(stCalDav, "A");
    // The cloud profile and the feed are there to be spared. Both must keep their types after the
    // answer Yes.
    const qint32 cloud = AddProfile(stVexaCloud, "Cloud");
    const qint32 feed = AddProfile(stiCalFeed, "Feed", {}, 0, 60);
    TOptionsDialog dialog;
    dialog.FormShow();
    auto* delAll = dialog.findChild<QPushButton*>(QStringLiteral("SyncDelAllBtn"));
    // No comes first, since Yes leaves the button disabled and a second click would then do
    // nothing.
    for (int answer : {IDNO, IDYES}) {
        TPromptAnswerer answers;
        answers.AnswerButton(answer);
        delAll->click();
        ASSERT_EQ(answers.Calls().size(), 1u);
        EXPECT_EQ(answers.Calls()[0].Text, GetLangStr(1137));
        EXPECT_EQ(dialog.FThreadParams->FindParam(a)->SyncType(), answer == IDYES ? stUnknown : stCalDav);
    }
    EXPECT_FALSE(delAll->isEnabled());
    EXPECT_EQ(dialog.FindProfileNode(a), nullptr);
    EXPECT_EQ(dialog.FThreadParams->FindParam(cloud)->SyncType(), stVexaCloud);
    EXPECT_EQ(dialog.FThreadParams->FindParam(feed)->SyncType(), stiCalFeed);
}

TEST_F(SyncPageTest, aStoredPeriodAboveTheLimitShowsTheLimitAndStaysUnlessChanged) {
    const qint32 caldav = AddProfile(stCalDav, "C", {"DateRangeFrom=x", "Port=y"}, 0, 20000);
    TOptionsDialog dialog;
    dialog.FormShow();
    const TSyncPageControls& c = Show(dialog, caldav);
    // The control stops at 10000 while the profile holds 20000. Storing the page must recognise
    // that the user changed nothing, or a mere look would cut the period in half.
    EXPECT_EQ(c.RunEveryUD->value(), 10000);
    // Not a number: the default entry.
    EXPECT_EQ(c.DateRangeFromCB->currentData().toInt(), 9125);
    EXPECT_TRUE(dialog.FocusNode(dialog.FindPageNode("GeneralTS")));
    EXPECT_EQ(dialog.FThreadParams->FindParam(caldav)->RunEvery(), 20000);
    Show(dialog, caldav);
    c.RunEveryUD->setValue(120);
    EXPECT_TRUE(dialog.FocusNode(dialog.FindPageNode("GeneralTS")));
    EXPECT_EQ(dialog.FThreadParams->FindParam(caldav)->RunEvery(), 120);
}

TEST_F(SyncPageTest, aFailedMicrosoftSignInKeepsTheOldKindsAndShowsTheError) {
    // Listening on port 0 lets the system pick a free port. The temporary server closes when the
    // lambda returns, so the sign-in can listen on the same number afterwards.
    Settings::CloudApps::MicrosoftRedirectURL.Set(QStringLiteral("http://localhost:%1/").arg([] {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        return server.serverPort();
    }()));
    Settings::CloudApps::MicrosoftClientID.Set(QStringLiteral("ms-client"));
    // Claims that a browser was opened but never calls the redirect address, so no code arrives by
    // that road.
    SetDesktopHandOff({[](const QUrl&) { return true; }, [](const QString&, const QStringList&) { return false; }});
    const qint32 ms = AddProfile(stOutlookCom, "M", {"AccessToken=old"}, ItemTypeBit(itTask));
    TOptionsDialog dialog;
    dialog.FormShow();
    const TSyncPageControls& c = Show(dialog, ms);
    // Adding a kind is what makes leaving the page ask for a new sign-in.
    c.SyncToDosCB->click();
    TPromptAnswerer answers;
    answers.AnswerButton(IDOK);
    // The sign-in is left without a code.
    auto handled = vexauitest::Once<TWebViewForm>([](TWebViewForm* form) { form->reject(); });
    // Runs the whole sign-in before it returns, which is why the form's handler and the message's
    // answer are set up above. False means that the page was not left.
    EXPECT_FALSE(dialog.FocusNode(dialog.FindPageNode("GeneralTS")));
    ASSERT_EQ(answers.Calls().size(), 1u);
    EXPECT_TRUE(*handled) << answers.Calls()[0].Text.toStdString();
    EXPECT_EQ(answers.Calls()[0].Flags, MB_OK | MB_ICONERROR);
    TThreadParam* p = dialog.FThreadParams->FindParam(ms);
    // Neither the new kind nor an empty token may remain after the failure. The profile has to
    // match the access that was really granted.
    EXPECT_EQ(p->ItemTypes(), ItemTypeBit(itTask));
    EXPECT_EQ(p->Params().Values("AccessToken"), "old");
}

TEST_F(SyncPageTest, aNewSubscriptionJoinsTheSubscriptionsNodeAndIsStartedByOK) {
    vexatest::HttpServer server([](const vexatest::HttpRequest&) {
        return vexatest::HttpResponse::Text(
            "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//Feed//EN\r\nX-WR-CALNAME:Team\r\nEND:VCALENDAR\r\n",
            "text/calendar");
    });
    // Records the profiles started through the shell instead of running them. The reference below
    // looks into this record, so it also sees what OK adds later.
    vexatest::TSyncShellFake sync;
    const QList<qint32>& started = sync.Started;
    TOptionsDialog dialog;
    dialog.FormShow();
    // Runs inside the feed dialog that the button click opens. The exit handler is called
    // directly, because setting the text does not move the focus out of the field.
    auto handled = vexauitest::Once<TiCalFeedDialog>([&](TiCalFeedDialog* feed) {
        feed->URLEd->setText(server.URL(QStringLiteral("/team.ics")));
        feed->URLEdExit();
        feed->OKBtn->click();
    });
    dialog.findChild<QPushButton*>(QStringLiteral("AddSubsBtn"))->click();
    ASSERT_TRUE(*handled);
    // Stops the test here if nothing was added, since the next statement reads the first element.
    ASSERT_EQ(dialog.FAddedSubs.size(), 1);
    const qint32 id = dialog.FAddedSubs[0].toInt();
    QTreeWidgetItem* node = dialog.FindProfileNode(id);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->parent(), dialog.FSubsNode);
    EXPECT_EQ(dialog.ContentsVT->currentItem(), node);
    EXPECT_EQ(dialog.FSelectedThreadParam, dialog.FThreadParams->FindParam(id));
    EXPECT_TRUE(dialog.ApplyBtn->isEnabled());
    EXPECT_TRUE(dialog.OKBtnClick());
    // The sync starts with OK, and just for the new feed.
    EXPECT_EQ(started, QList<qint32>{id});
}

// --- Google sign-in against the loopback service ---------------------------------

void Get(quint16 Port, const QByteArray& Target) {
    vexatest::RawGet(Port, Target);
}

class GoogleAccountTest : public SyncPageTest {
protected:
    // The base fixture has to run first, because it resets the settings and would wipe out the
    // addresses and client data entered here.
    void SetUp() override {
        SyncPageTest::SetUp();
        Settings::CloudApps::GoogleAuthURL.Set(Server.URL());
        Settings::CloudApps::GoogleCalendarURL.Set(Server.URL());
        Settings::CloudApps::GoogleClientID.Set(QStringLiteral("drive-client"));
        Settings::CloudApps::GoogleClientSecret.Set(QStringLiteral("drive-secret"));
        Settings::CloudApps::GoogleRedirectPort.Set(QString::number(vexatest::FreeListenPort()));
        // The browser signs in at once and calls the redirect with the state.
        SetDesktopHandOff({[this](const QUrl& Url) {
                               // The requested addresses are kept so that tests can count the
                               // sign-ins and look at the scopes asked for.
                               Opened << Url;
                               const QUrlQuery query(Url);
                               const QUrl redirect(query.queryItemValue("redirect_uri", QUrl::FullyDecoded));
                               const QByteArray state = query.queryItemValue("state").toUtf8();
                               const quint16 port = quint16(redirect.port());
                               // Assigning to a std::thread that is still joinable ends the
                               // program, so the thread of an earlier sign-in is joined before it
                               // is replaced.
                               if (FBrowser.joinable()) FBrowser.join();
                               // The redirect is called from another thread, so the hand-off can
                               // return and the program can go on to answer the request. Port and
                               // state are copied because they are locals that end with the
                               // hand-off.
                               FBrowser = std::thread([this, port, state] {
                                   Get(port, "/?state=" + state + "&code=" + Code);
                               });
                               return true;
                           },
                           [](const QString&, const QStringList&) { return false; }});
    }
    // The thread uses this fixture, and destroying a joinable thread ends the program. It is
    // therefore joined before anything is taken down.
    void TearDown() override {
        if (FBrowser.joinable()) FBrowser.join();
        SyncPageTest::TearDown();
    }

    vexatest::GoogleDriveServer Server;
    QByteArray Code = "4/AbC";
    QList<QUrl> Opened;
    std::thread FBrowser;
};

const QString EventsScope = QStringLiteral(
    "https://www.googleapis.com/auth/calendar https://www.googleapis.com/auth/userinfo.email");

TEST_F(GoogleAccountTest, aNewKindSignsInAndOnlyASufficientGrantReplacesTheTokens) {
    const qint32 google =
        AddProfile(stGoogle, "G", {"AccessToken=old-access", "RefreshToken=old-refresh"}, ItemTypeBit(itTask));
    struct TCase {
        const char* Name;
        QString Scope;  // the grant's scope; "-" the exchange fails
        bool Stored;
    };
    const TCase cases[] = {
        {"failed exchange", "-", false},
        {"missing Drive scope", EventsScope, false},
        {"sufficient", EventsScope.left(EventsScope.indexOf(u' ')) + " https://www.googleapis.com/auth/drive " +
                           "https://www.googleapis.com/auth/userinfo.email",
         true},
    };
    for (const TCase& t : cases) {
        SCOPED_TRACE(t.Name);
        // For "-" the server expects a different code from the one the browser delivers, so the
        // exchange is turned down. The other cases accept the code and differ in the scope they
        // grant.
        Server.SetAuthorizationCode(t.Scope == "-" ? "another-code" : QString::fromUtf8(Code),
                                    t.Scope == "-" ? QString() : t.Scope);
        // Each pass starts from the database row. The failed passes never press OK, so the old
        // tokens and kinds are there again for the next one.
        TOptionsDialog dialog;
        dialog.FormShow();
        const TSyncPageControls& c = Show(dialog, google);
        TPromptAnswerer answers;
        answers.AnswerButton(IDOK);
        c.SyncPassEntrCB->click();
        const bool moved = dialog.FocusNode(dialog.FindPageNode("GeneralTS"));
        EXPECT_EQ(moved, t.Stored);
        TThreadParam* p = dialog.FThreadParams->FindParam(google);
        EXPECT_EQ(bool(p->ItemTypes() & ItemTypeBit(itPassEntry)), t.Stored);
        EXPECT_EQ(p->Params().Values("AccessToken") != "old-access", t.Stored);
        // Of the three outcomes, only the grant with too little access shows a message. The failed
        // exchange is refused without one.
        EXPECT_EQ(answers.Calls().size(), t.Scope == EventsScope ? 1u : 0u);
        ASSERT_FALSE(Opened.isEmpty());
        // The Drive scope is asked for the password entries.
        EXPECT_TRUE(Opened.last().toString().contains(QLatin1String("auth%2Fdrive")));
        if (t.Stored) {
            EXPECT_EQ(p->Params().Values("RefreshToken"), "1//refresh-0");
            // Losing the kind again stores without a sign-in.
            const qsizetype opened = Opened.size();
            // The profile now covers password entries, so this click removes a kind. The existing
            // grant is enough for that, and the number of opened addresses must stay the same.
            ASSERT_TRUE(dialog.FocusNode(dialog.FindProfileNode(google)));
            c.SyncPassEntrCB->click();
            EXPECT_TRUE(dialog.FocusNode(dialog.FindPageNode("GeneralTS")));
            EXPECT_EQ(Opened.size(), opened);
        }
        // Ends this pass's browser thread before the next pass gives the server another code and
        // scope.
        if (FBrowser.joinable()) FBrowser.join();
    }
}

TEST_F(GoogleAccountTest, aSignInWithoutACodeKeepsTheOldKindsWithoutAMessage) {
    const qint32 google = AddProfile(stGoogle, "G", {"AccessToken=old"}, ItemTypeBit(itTask));
    // Replaces the fixture's browser with one that never answers, so the program stays in its
    // waiting window until that is cancelled below.
    SetDesktopHandOff({[](const QUrl&) { return true; }, [](const QString&, const QStringList&) { return false; }});
    TOptionsDialog dialog;
    dialog.FormShow();
    const TSyncPageControls& c = Show(dialog, google);
    c.SyncToDosCB->click();
    // No answer is prepared. The answerer is here to prove that no message appears, unlike the
    // Microsoft sign-in above, where leaving the form ends in an error.
    TPromptAnswerer answers;
    auto handled = vexauitest::Once<TAuthWaitDlg>([](TAuthWaitDlg* wait) { wait->CancelBtn->click(); });
    EXPECT_FALSE(dialog.FocusNode(dialog.FindPageNode("GeneralTS")));
    EXPECT_TRUE(*handled);
    EXPECT_TRUE(answers.Calls().empty());
    EXPECT_EQ(dialog.FThreadParams->FindParam(google)->ItemTypes(), ItemTypeBit(itTask));
    EXPECT_EQ(dialog.FThreadParams->FindParam(google)->Params().Values("AccessToken"), "old");
}

TEST_F(GoogleAccountTest, anUnfilledHookRefusesWithItsErrorAndKeepsTheKinds) {
    const qint32 google = AddProfile(stGoogle, "G", {}, ItemTypeBit(itTask));
    const qint32 outlookCom = AddProfile(stOutlookCom, "M", {}, ItemTypeBit(itTask));
    // Takes away the hooks that SetUp registered. The page must treat an empty hook as a refusal
    // and not call it.
    OptionsSyncHooks() = TOptionsSyncHooks();
    TOptionsDialog dialog;
    dialog.FormShow();
    for (qint32 id : {google, outlookCom}) {
        const TSyncPageControls& c = Show(dialog, id);
        TPromptAnswerer answers;
        answers.AnswerButton(IDOK);
        c.SyncContCB->click();
        EXPECT_FALSE(dialog.FocusNode(dialog.FindPageNode("GeneralTS")));
        ASSERT_EQ(answers.Calls().size(), 1u);
        EXPECT_EQ(answers.Calls()[0].Text, "Not available.");
        // The Microsoft failure puts the old kinds back as the Google one does.
        EXPECT_EQ(dialog.FThreadParams->FindParam(id)->ItemTypes(), ItemTypeBit(itTask));
        // The second click restores the original set of kinds. Nothing has to be signed in for any
        // more, so the page can be left without the hook.
        c.SyncContCB->click();
        EXPECT_TRUE(dialog.FocusNode(dialog.FindPageNode("GeneralTS")));
    }
}

TEST_F(GoogleAccountTest, theCalendarsButtonRunsTheChooserAndMarksTheAccountForARun) {
    // Full logging is switched on so that the search for tokens at the end also covers what a
    // detailed log would contain.
    Settings::Sync::FullLogs.Set(true);
    Server.AddCalendar("Mine", "owner", true);
    Server.AddCalendar("Shared", "reader");
    const qint32 google = AddProfile(stGoogle, "G", {"AccessToken=", "RefreshToken=1//refresh-0"}, ItemTypeBit(itTask));
    Server.SetAuthorizationCode(QString::fromUtf8(Code), EventsScope);
    TOptionsDialog dialog;
    dialog.FormShow();
    const TSyncPageControls& c = Show(dialog, google);
    QStringList shown;
    auto handled = vexauitest::Once<TGoogleCalDialog>([&](TGoogleCalDialog* chooser) {
        // Polled without a loop of our own: the chooser may be inside its
        // own wait for the list just below this call. A list that never
        // comes fails the case instead of leaving the chooser open.
        auto* poll = new QTimer(chooser);
        // Allocated on the heap because this handler returns before the timer first fires. Both
        // endings stop the timer and then delete the clock, so it is freed once.
        QElapsedTimer* clock = new QElapsedTimer;
        clock->start();
        // The chooser is the context object, so the connection ends with it. OK becomes enabled
        // when the list has arrived with a calendar checked, and that is the sign to go on.
        QObject::connect(poll, &QTimer::timeout, chooser, [&shown, chooser, poll, clock] {
            if (chooser->OKBtn->isEnabled()) {
                poll->stop();
                delete clock;
                // Read before the click, which closes the chooser.
                shown = chooser->Selected();
                chooser->OKBtn->click();
            } else if (clock->elapsed() > 60000) {
                poll->stop();
                delete clock;
                ADD_FAILURE() << "the chooser's list did not come: " << chooser->ErrorLbl->text().toStdString();
                chooser->reject();
            }
        });
        poll->start(10);
    });
    // Returns when the chooser has closed, so everything below sees the finished result.
    c.SyncGoogleCalBtn->click();
    EXPECT_TRUE(*handled);
    // No access token: the chooser signed in first.
    EXPECT_EQ(Opened.size(), 1);
    EXPECT_EQ(shown.size(), 2);
    TThreadParam* p = dialog.FThreadParams->FindParam(google);
    // The ids are stored as one comma-separated value, in the order the chooser gives them.
    EXPECT_EQ(p->Params().Values("SelectedCalendars"), shown.join(u','));
    EXPECT_TRUE(p->Params().Values("AccessToken").startsWith("ya29."));
    EXPECT_EQ(dialog.FGoogleSyncCalChanged, QStringList{QString::number(google)});
    // Copied before OK, because the search below needs the real token.
    const QString access = p->Params().Values("AccessToken");
    EXPECT_TRUE(dialog.OKBtnClick());

    // The tokens live in the secret store only: neither the database file
    // nor any file the program wrote holds them in the clear.
    Program->Close();
    // The database file heads the list, and it is searched after Program has been closed so that
    // its contents are on disk.
    QStringList files{DatabaseFile()};
    for (const QString& folder :
         {QDir::tempPath() + QStringLiteral("/vexa-test-data-%1").arg(QCoreApplication::applicationPid()), LogsDir}) {
        QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) files << it.next();
    }
    // More than the database file must have been found. Otherwise the search would pass without
    // having looked at a single written file.
    ASSERT_GT(files.size(), 1);
    for (const QString& file : files) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
        const QByteArray data = f.readAll();
        EXPECT_FALSE(data.contains(access.toUtf8())) << file.toStdString();
        EXPECT_FALSE(data.contains("1//refresh-0")) << file.toStdString();
    }
}

// --- The calendar chooser ---------------------------------------------------------

QStringList Checked(const TGoogleCalDialog& Dialog) {
    QStringList out;
    // Walks the groups and then their calendars. An entry reads as group number, text and a plus
    // when checked, for example "0:Mine (primary)+".
    for (int g = 0; g < Dialog.CalendarsVT->topLevelItemCount(); ++g)
        for (int i = 0; i < Dialog.CalendarsVT->topLevelItem(g)->childCount(); ++i) {
            QTreeWidgetItem* node = Dialog.CalendarsVT->topLevelItem(g)->child(i);
            out << QStringLiteral("%1:%2%3").arg(g).arg(node->text(0), node->checkState(0) == Qt::Checked ? "+" : "");
        }
    return out;
}

TEST(GoogleCalDialog, theGroupsSuffixesAndChecksFollowTheSelection) {
    SetLangTexts({{3456, "read only"}, {3914, "primary"}, {3915, "Birthdays"}});
    // Covers each rule once. The owner's calendar and the birthdays go to group 0 and the rest to
    // group 1. Reader and free-busy access both read "read only", and Busy gets that suffix
    // although its flag is set as it is for Mine. The birthdays calendar takes its name from the
    // language texts instead of "Contacts".
    const std::vector<TGoogleCalInfo> calendars = {
        {"me@example.org", "Mine", marOwner, true},
        {"shared", "Shared", marReader, false},
        {"busy", "Busy", marFreeBusyReader, true},
        {GoogleBirthdaysCalendarID, "Contacts", marReader, false},
        {"team", "Team", marWriter, false},
    };
    {
        // With no saved selection everything starts checked except the birthdays.
        TGoogleCalDialog first("a", "r", {});
        first.FillTree(calendars);
        EXPECT_EQ(Checked(first), QStringList({"0:Mine (primary)+", "0:Birthdays (read only)", "1:Shared (read only)+",
                                               "1:Busy (read only)+", "1:Team+"}));
        EXPECT_TRUE(first.OKBtn->isEnabled());
        // OK follows the check marks: once the last one is gone, the selection is empty and the
        // button goes off.
        for (int g = 0; g < 2; ++g)
            for (int i = 0; i < first.CalendarsVT->topLevelItem(g)->childCount(); ++i)
                first.CalendarsVT->topLevelItem(g)->child(i)->setCheckState(0, Qt::Unchecked);
        EXPECT_TRUE(first.Selected().isEmpty());
        EXPECT_FALSE(first.OKBtn->isEnabled());
    }
    // A saved selection; "team" came after it.
    TGoogleCalDialog saved("a", "r", {"shared", QString::fromLatin1(GoogleBirthdaysCalendarID)});
    saved.FillTree(calendars);
    EXPECT_EQ(Checked(saved), QStringList({"0:Mine (primary)", "0:Birthdays (read only)+", "1:Shared (read only)+",
                                           "1:Busy (read only)", "1:Team"}));
    // The selection comes back in tree order. The birthdays in group 0 precede "shared", although
    // they were saved the other way round.
    EXPECT_EQ(saved.Selected(), QStringList({QString::fromLatin1(GoogleBirthdaysCalendarID), "shared"}));
    // This test has no fixture, so it has to clear the global texts itself.
    ClearLangTexts();
}

TEST_F(GoogleAccountTest, theChooserLoadsTheAccountsCalendarsAndShowsAFailureWithOKDisabled) {
    Server.AddCalendar("Mine", "owner", true);
    Server.AddCalendar("Shared", "reader");
    // Without an access token, the chooser has to obtain one through the refresh token before it
    // can ask for the list. The token it got is checked below.
    TGoogleCalDialog dialog("", "1//refresh-0", {});
    dialog.LoadCalendars();
    EXPECT_EQ(dialog.CalendarsVT->topLevelItem(0)->childCount(), 1);
    EXPECT_EQ(dialog.CalendarsVT->topLevelItem(1)->childCount(), 1);
    EXPECT_TRUE(dialog.OKBtn->isEnabled());
    EXPECT_FALSE(dialog.AccessToken().isEmpty());
    EXPECT_TRUE(dialog.ErrorLbl->isHidden());

    {
        // An account without calendars: the notice, OK stays off.
        vexatest::GoogleDriveServer empty;
        // Both addresses move to the empty service for this block. They are set back before it
        // ends, because the service is destroyed there and the last dialog needs the fixture's
        // server.
        Settings::CloudApps::GoogleAuthURL.Set(empty.URL());
        Settings::CloudApps::GoogleCalendarURL.Set(empty.URL());
        SetLangTexts({{4329, "No calendars."}});
        TGoogleCalDialog none("", "1//refresh-0", {});
        none.LoadCalendars();
        EXPECT_EQ(none.ErrorLbl->text(), "No calendars.");
        EXPECT_FALSE(none.OKBtn->isEnabled());
        Settings::CloudApps::GoogleAuthURL.Set(Server.URL());
        Settings::CloudApps::GoogleCalendarURL.Set(Server.URL());
    }
    // Asks for a long run of server errors on the list request, so that trying again would not
    // turn the failure into a success.
    Server.FailNext("GET", "/calendar/v3/users/me/calendarList", vexatest::GoogleDriveServer::Fault::ServerError, 20);
    TGoogleCalDialog failing("x", "1//refresh-0", {});
    failing.LoadCalendars();
    // A failed load has to leave a readable reason on the dialog and OK disabled, so that an empty
    // selection cannot be confirmed by mistake.
    EXPECT_FALSE(failing.ErrorLbl->isHidden());
    EXPECT_FALSE(failing.ErrorLbl->text().isEmpty());
    EXPECT_FALSE(failing.OKBtn->isEnabled());
}

} // namespace
