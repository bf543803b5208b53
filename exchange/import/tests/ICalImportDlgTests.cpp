// The iCalendar import dialog offscreen on the program database: documents
// from files and web addresses, the range and target it offers, the
// to-do layout, documents that cannot be read; and the subscription
// dialog's test of an address that is already subscribed.
#include "core/items/Calendar.h"
#include "core/items/SyncProfile.h"
#include "core/items/tests/TaskTestFixture.h"
#include "core/platform/SecretStore.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/UserPrompts.h"
#include "core/web/HTTPClient.h"
#include "exchange/import/ICalFeedDlg.h"
#include "exchange/import/ICalImportDlg.h"
#include "testing/LoopbackPeers.h"
#include "testing/TestSupport.h"
#include "ui/foundation/tests/ModalHelpers.h"
#include "ui/foundation/widgets/Edits.h"
#include "testing/WaitBounds.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QToolButton>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

namespace {

// Lines are joined with CRLF, as iCalendar text requires, with no line break after the last one.
// Callers pass complete components, each with its own BEGIN and END line, since nothing here
// checks or closes them.
QByteArray ImportDocument(const QStringList& components) {
    return (QStringList{QStringLiteral("BEGIN:VCALENDAR"), QStringLiteral("VERSION:2.0"),
                        QStringLiteral("PRODID:-//Test//Import//EN")} +
            components + QStringList{QStringLiteral("END:VCALENDAR")})
        .join(QStringLiteral("\r\n"))
        .toUtf8();
}

// An empty start or end leaves its whole line out instead of writing an empty value. With both
// empty, the component has a UID and a SUMMARY but no DTSTART, which is how the undated event
// below is made. The times are written without a Z or a TZID, so they are plain local times and
// the dates expected in the tests do not depend on the zone.
QStringList Event(const QString& uid, const QString& summary, const QString& start, const QString& end) {
    QStringList lines{QStringLiteral("BEGIN:VEVENT"), QStringLiteral("UID:") + uid};
    if (!start.isEmpty()) lines << QStringLiteral("DTSTART:") + start;
    if (!end.isEmpty()) lines << QStringLiteral("DTEND:") + end;
    lines << QStringLiteral("SUMMARY:") + summary << QStringLiteral("END:VEVENT");
    return lines;
}

// Events from March to July, and one without a start.
const QByteArray SpringToSummer = ImportDocument(
    Event(QStringLiteral("s@x"), QStringLiteral("Spring"), QStringLiteral("20240305T090000"),
          QStringLiteral("20240305T100000")) +
    Event(QStringLiteral("u@x"), QStringLiteral("Summer"), QStringLiteral("20240718T090000"),
          QStringLiteral("20240720T100000")) +
    Event(QStringLiteral("n@x"), QStringLiteral("Undated"), QString(), QString()));

// Fixture for both dialogs. The tests drive modal dialogs through handlers registered before the
// call that opens them, and compare labels and message boxes with the texts set in SetUp.
class ICalImportDlgTest : public vexatest::TaskDBTest {
protected:
    void SetUp() override {
        TaskDBTest::SetUp();
        // The secret store is static state, so it is pointed at a folder of this test's own and
        // reset again in TearDown.
        TSecretStore::ResetForTests(Secrets.Path());
        // These texts are what the expectations compare with. The %d and %s places are filled in
        // by the import: 44291 with a count of 1 reads "Left out as outside the date range: 1". A
        // text changed here must be changed in the tests too.
        SetLangTexts({{1100, QStringLiteral("Import iCalendar")},
                      {1101, QStringLiteral("Import events")},
                      {1102, QStringLiteral("Import to-dos")},
                      {1106, QStringLiteral("Cannot import")},
                      {1122, QStringLiteral("No calendar here")},
                      {1131, QStringLiteral("Already subscribed")},
                      {1133, QStringLiteral("Start or due between")},
                      {1134, QStringLiteral("and")},
                      {1135, QStringLiteral("Undated to-dos always come")},
                      {1704, QStringLiteral("Import is complete.")},
                      {1706, QStringLiteral("Imported:")},
                      {1754, QStringLiteral("From")},
                      {1755, QStringLiteral("to")},
                      {1926, QStringLiteral("List")},
                      {44291, QStringLiteral("Left out as outside the date range: %d")},
                      {44292, QStringLiteral("Skipped as broken: %d")},
                      {44293, QStringLiteral("Lines that could not be read: %d")},
                      {44294, QStringLiteral("%s: no valid start (DTSTART)")},
                      {80, QStringLiteral("Error")},
                      {83, QStringLiteral("Information")}});
    }
    // The default CA file is static and the web address test sets it to a file in a temporary
    // folder that goes away with the test. Left in place, it would carry over into tests that run
    // later in the same process.
    void TearDown() override {
        THTTPClient::SetDefaultCAFile(QString());
        TSecretStore::ResetForTests();
        TaskDBTest::TearDown();
    }

    // The file has a fixed name, so a second call in the same test overwrites the first document.
    // The QFile closes when the function returns, which flushes the data before the caller hands
    // the path to the import.
    QString WriteFile(const QByteArray& data) {
        const QString path = Files.File(QStringLiteral("import.ics"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
        return path;
    }

    // Titles come back in alphabetical order, not by date, so expected lists must be written that
    // way. An empty list means that the calendar has no events.
    QStringList TitlesIn(qint32 calendar) {
        QStringList titles;
        TSQL& q = *DB->PrepareReadSQL(QStringLiteral("select Title from TaskEditView where Calendar=:P0 order by Title"));
        q.Params()[0].SetAsInteger(calendar);
        q.ExecQuery();
        while (!q.Eof()) {
            titles << q.Fields(0).AsUTF8String();
            q.Next();
        }
        q.Close();
        return titles;
    }

    vexatest::TempFolder Secrets;
    vexatest::TempFolder Files;
};

// The handler runs while ImportICalendar is blocked in the modal dialog, so the values it needs
// are copied into locals there and checked after the call returns.
TEST_F(ICalImportDlgTest, aFilesEventsSetTheRangeAndOKImportsThemIntoTheChosenCalendar) {
    const qint32 home = InsertCalendar(QStringLiteral("Home"), -1);
    TPromptAnswerer answers;
    QDate from, to;
    qint32 target = 0;
    QString caption;
    bool headingMovesOn = false;
    auto handled = vexauitest::Once<TImpiCalDialog>([&](TImpiCalDialog* dialog) {
        from = dialog->FromDateDTP->date();
        to = dialog->ToDateDTP->date();
        target = dialog->SelectedTarget();
        caption = dialog->GroupBox1->title();
        // An account heading is no target: the calendar under it is chosen.
        for (int i = 0; i < dialog->CalendarsCB->count(); ++i)
            if (!dialog->CalendarsCB->itemData(i).isValid()) {
                // An entry without item data is a heading. Selecting it at index i must end at i +
                // 1. If the list held no heading at all, headingMovesOn would stay false and the
                // test would fail.
                dialog->CalendarsCB->setCurrentIndex(i);
                headingMovesOn = dialog->CalendarsCB->currentIndex() == i + 1;
                break;
            }
        // The heading check above has moved the selection, so the target is chosen again before
        // OK.
        dialog->CalendarsCB->setCurrentIndex(dialog->CalendarsCB->findData(home));
        dialog->OKBtn->click();
    });
    EXPECT_TRUE(ImportICalendar(*DB, WriteFile(SpringToSummer), true, home));
    // Without this check a dialog that never opened would show up only as wrong dates and an empty
    // caption.
    ASSERT_TRUE(*handled);
    // The undated event moves neither end of the range.
    EXPECT_EQ(from, QDate(2024, 3, 5));
    // The range ends on the day the last event ends, 20 July, not on the day it starts, 18 July.
    EXPECT_EQ(to, QDate(2024, 7, 20));
    EXPECT_EQ(target, home);
    EXPECT_EQ(caption, QStringLiteral("Import events"));
    EXPECT_TRUE(headingMovesOn);
    EXPECT_EQ(TitlesIn(home), (QStringList{QStringLiteral("Spring"), QStringLiteral("Summer")}));
    ASSERT_EQ(answers.Calls().size(), 1);
    // Only the start of the text is compared, as the result can go on with lines about what was
    // left out.
    EXPECT_TRUE(answers.Calls()[0].Text.startsWith(QStringLiteral("Import is complete.\nImported:\n")));
    EXPECT_EQ(answers.Calls()[0].Caption, QStringLiteral("Information"));
}

TEST_F(ICalImportDlgTest, whatTheRangeOrABrokenEventLeavesOutIsNamedInTheResult) {
    const qint32 home = InsertCalendar(QStringLiteral("Home"), -1);
    TPromptAnswerer answers;
    auto handled = vexauitest::Once<TImpiCalDialog>([&](TImpiCalDialog* dialog) {
        dialog->CalendarsCB->setCurrentIndex(dialog->CalendarsCB->findData(home));
        // Moving the start to 1 April puts Spring (5 March) outside the range, while Summer (18 to
        // 20 July) stays inside. The undated event is counted as broken, not as outside, so both
        // counts are 1.
        dialog->FromDateDTP->setDate(QDate(2024, 4, 1));
        dialog->OKBtn->click();
    });
    EXPECT_TRUE(ImportICalendar(*DB, WriteFile(SpringToSummer), true, home));
    ASSERT_TRUE(*handled);
    EXPECT_EQ(TitlesIn(home), (QStringList{QStringLiteral("Summer")}));
    ASSERT_EQ(answers.Calls().size(), 1);
    const QString text = answers.Calls()[0].Text;
    EXPECT_TRUE(text.contains(QStringLiteral("Left out as outside the date range: 1"))) << text.toStdString();
    // The event without a start is no item, and the user hears why.
    EXPECT_TRUE(text.contains(QStringLiteral("Skipped as broken: 1"))) << text.toStdString();
    // The reason names the event by its UID, not by its title.
    EXPECT_TRUE(text.contains(QStringLiteral("n@x: no valid start (DTSTART)"))) << text.toStdString();
}

TEST_F(ICalImportDlgTest, toDosGetTheirOwnWordsAndATallerDialog) {
    const QByteArray document = ImportDocument(
        {QStringLiteral("BEGIN:VTODO"), QStringLiteral("UID:t@x"), QStringLiteral("SUMMARY:Report"),
         QStringLiteral("DUE:20240801T120000"), QStringLiteral("END:VTODO")});
    // A dialog that has been given no document has the layout for events, so its height is the
    // measure for the taller to-do layout.
    TImpiCalDialog blank;
    const int eventsHeight = blank.height();
    struct {
        QString Label1, Label2, Label4, Caption;
        bool Label3Shown = false;
        int Height = 0;
        QDate To;
    } seen;
    auto handled = vexauitest::Once<TImpiCalDialog>([&](TImpiCalDialog* dialog) {
        // The values are assigned by position and must keep the order of the struct's fields: four
        // texts, then the flag, the height and the date. They are read while the dialog is open,
        // because isVisible is true only then.
        seen = {dialog->Label1->text(), dialog->Label2->text(), dialog->Label4->text(), dialog->GroupBox1->title(),
                dialog->Label3->isVisible(), dialog->height(), dialog->ToDateDTP->date()};
        dialog->CancelBtn->click();
    });
    EXPECT_FALSE(ImportICalendar(*DB, WriteFile(document), false, 0));
    ASSERT_TRUE(*handled);
    EXPECT_EQ(seen.Label1, QStringLiteral("Start or due between"));
    EXPECT_EQ(seen.Label2, QStringLiteral("and"));
    EXPECT_EQ(seen.Label4, QStringLiteral("List"));
    EXPECT_EQ(seen.Caption, QStringLiteral("Import to-dos"));
    EXPECT_TRUE(seen.Label3Shown);
    EXPECT_EQ(seen.Height, eventsHeight + ScaleByDPI(24));
    // The to-do has a DUE but no DTSTART, so the end of the range comes from its due date.
    EXPECT_EQ(seen.To, QDate(2024, 8, 1));
    // Cancel makes the call return false and stores nothing.
    EXPECT_EQ(DB->ReadFieldAsInteger(QStringLiteral("select count(*) from ToDoEditView")), 0);
}

TEST_F(ICalImportDlgTest, aWebAddressIsFetchedAndWebcalGoesOverHTTPS) {
    vexatest::TempFolder certificates;
    const vexatest::TlsIdentity identity = vexatest::TlsIdentity::Make(certificates.Path());
    // The client has to accept the test server's own certificate, so its CA becomes the default
    // one before the first request.
    THTTPClient::SetDefaultCAFile(identity.CAFile);
    const auto serve = [](const vexatest::HttpRequest&) {
        return vexatest::HttpResponse::Text(SpringToSummer, "text/calendar");
    };
    vexatest::HttpServer plain(serve);
    vexatest::HttpServer secure(identity, serve);
    struct {
        const char* Name;
        vexatest::HttpServer* Server;
        QString Address;
    } cases[] = {
        {"http as typed", &plain, plain.URL(QStringLiteral("/cal.ics"))},
        {"webcal in capitals", &secure,
         QStringLiteral("WEBCAL://") + secure.URL(QStringLiteral("/cal.ics")).mid(QStringLiteral("https://").size())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QDate from;
        auto handled = vexauitest::Once<TImpiCalDialog>([&](TImpiCalDialog* dialog) {
            from = dialog->FromDateDTP->date();
            dialog->CancelBtn->click();
        });
        EXPECT_FALSE(ImportICalendar(*DB, c.Address, true, Calendar));
        ASSERT_TRUE(*handled);
        // Each case has a server of its own, so exactly one request shows that the document was
        // fetched once and from the right place.
        EXPECT_EQ(c.Server->RequestCount(), 1);
        EXPECT_EQ(from, QDate(2024, 3, 5));
    }
    EXPECT_TRUE(TitlesIn(Calendar).isEmpty());
}

TEST_F(ICalImportDlgTest, aDocumentThatCannotBeReadShowsText1106AndNoDialog) {
    // One path names a file that does not exist, the other a folder, which exists but cannot be
    // read as a file.
    const QString paths[] = {Files.File(QStringLiteral("missing.ics")), Files.Path()};
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        TPromptAnswerer answers;
        bool shown = false;
        // No dialog is expected here. The handler is there so that one which opens anyway is noted
        // and cancelled instead of blocking the test.
        auto handled = vexauitest::Once<TImpiCalDialog>(
            [&](TImpiCalDialog* dialog) {
                shown = true;
                dialog->CancelBtn->click();
            },
            2000);
        EXPECT_FALSE(ImportICalendar(*DB, path, true, Calendar));
        // The condition is never true, so events are processed for the full 100 ms, and a dialog
        // that opens late is still noticed before the check.
        vexauitest::SpinUntil([&] { return false; }, 100);
        EXPECT_FALSE(shown);
        ASSERT_EQ(answers.Calls().size(), 1);
        EXPECT_EQ(answers.Calls()[0].Text, QStringLiteral("Cannot import"));
        EXPECT_EQ(answers.Calls()[0].Caption, QStringLiteral("Error"));
        EXPECT_TRUE(answers.Calls()[0].Flags & MB_ICONERROR);
    }
}

TEST_F(ICalImportDlgTest, theSubscriptionDialogOpensSmallTogglesItsOptionsAndTakesItsKeys) {
    // The text holds the choices separated by bars, which gives the three entries counted below.
    // The dialog starts on the day (1440 minutes), and index 0 stands for 5 minutes.
    SetLangTexts({{1119, QStringLiteral("5 minutes|hour|day")}});
    TiCalFeedDialog dialog(*DB);
    dialog.show();
    EXPECT_EQ(dialog.height(), dialog.FSmallHeight);
    EXPECT_FALSE(dialog.AdvancedPnl->isEnabled());
    EXPECT_LT(dialog.FSmallHeight, dialog.FFullHeight);
    EXPECT_EQ(dialog.RefreshCB->count(), 3);
    EXPECT_EQ(dialog.RefreshMinutes(), 1440);
    EXPECT_EQ(dialog.TaskBackgrCB->count(), 23);
    EXPECT_EQ(dialog.TaskBackgrCB->currentIndex(), 0);
    dialog.CollBTN->click();
    EXPECT_EQ(dialog.height(), dialog.FFullHeight);
    EXPECT_TRUE(dialog.AdvancedPnl->isEnabled());
    dialog.RefreshCB->setCurrentIndex(0);
    EXPECT_EQ(dialog.RefreshMinutes(), 5);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // A click on the shape does the same as the button: the dialog was just opened to its full
    // height, so this one closes it again.
    QApplication::sendEvent(dialog.Shape1, &press);
    EXPECT_EQ(dialog.height(), dialog.FSmallHeight);
    // OK needs an address and a name; a changed address must be tested again.
    EXPECT_FALSE(dialog.OKBtn->isEnabled());
    dialog.URLEd->setText(QStringLiteral("http://127.0.0.1:1/a.ics"));
    EXPECT_FALSE(dialog.OKBtn->isEnabled());
    dialog.NameEd->setText(QStringLiteral("Team"));
    EXPECT_TRUE(dialog.OKBtn->isEnabled());
    // The flag is set by hand, so no request is needed. The new address must differ from the old
    // one, as an edit reports no change when it is given the same text.
    dialog.FCalendarFound = true;
    dialog.URLEd->setText(QStringLiteral("http://127.0.0.1:1/b.ics"));
    EXPECT_FALSE(dialog.FCalendarFound);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // The key goes to the edit and not to the dialog, since that is where the focus is while the
    // user types.
    QApplication::sendEvent(dialog.NameEd, &escape);
    EXPECT_EQ(dialog.ModalResult(), mrCancel);
}

TEST_F(ICalImportDlgTest, testingAnAddressRefusesASubscribedOneFindsTheNameAndStopsReadingAfterTwoSeconds) {
    vexatest::HttpServer server([](const vexatest::HttpRequest& r) {
        if (r.Path() == "/slow.ics") {
            // A calendar without a name whose rest comes late.
            vexatest::HttpResponse slow = vexatest::HttpResponse::Text("BEGIN:VCALENDAR\r\nVERSION:2.0\r\n");
            slow.BodyTail = "END:VCALENDAR\r\n";
            // The rest of the document is held back for 120 seconds. The check must therefore
            // decide on the first two lines, which already show a calendar but no name.
            slow.StallBeforeTailMs = 120000;
            return slow;
        }
        // Paths are compared without regard to case, so /TEAM.ics is answered with the same
        // calendar as /team.ics. Whether the two count as one subscription is then up to the
        // dialog alone.
        if (r.Path().compare("/team.ics", Qt::CaseInsensitive) != 0) {
            vexatest::HttpResponse missing;
            missing.Status = 404;
            return missing;
        }
        return vexatest::HttpResponse::Text(
            "BEGIN:VCALENDAR\r\nX-WR-CALNAME:Team\r\nEND:VCALENDAR\r\n", "text/calendar");
    });
    const QString url = server.URL(QStringLiteral("/team.ics"));
    {
        // The subscription is stored through a list that is gone before the first dialog is
        // created.
        TThreadParamList list(*DB);
        TThreadParam* p = list.AddNew();
        p->SetSyncType(stiCalFeed);
        p->SetName(QStringLiteral("Team"));
        p->SetURL(url);
        p->SetModified(true);
        p->Store(false);
    }
    struct {
        const char* Name;
        QString Address;
        QString Result;
        // Found is separate from Result because a calendar without a name counts as found although
        // the returned name is empty.
        bool Found;
        QString Box; // the text of the one box shown, or none
        // Zero means that the address is refused before anything is sent to the server.
        int Requests;
    } cases[] = {
        {"the same address", url, QString(), false, QStringLiteral("Already subscribed"), 0},
        {"in other letters", server.URL(QStringLiteral("/TEAM.ics")), QStringLiteral("Team"), true, QString(), 1},
        {"no calendar there", server.URL(QStringLiteral("/other.ics")), QString(), false,
         QStringLiteral("No calendar here"), 1},
        {"a calendar without a name, read for two seconds", server.URL(QStringLiteral("/slow.ics")), QString(),
         true, QString(), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TPromptAnswerer answers;
        // All cases share one server whose count keeps growing, so each case compares the count
        // before and after its own check.
        const int before = server.RequestCount();
        TiCalFeedDialog dialog(*DB);
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(dialog.CheckFeedURL(c.Address), c.Result);
        EXPECT_LT(clock.elapsed(), vexatest::HangBoundMs);
        EXPECT_EQ(dialog.FCalendarFound, c.Found);
        EXPECT_EQ(server.RequestCount() - before, c.Requests);
        // This must stop the test on a wrong count, because the next line reads the first box by
        // index.
        ASSERT_EQ(answers.Calls().size(), c.Box.isEmpty() ? 0 : 1);
        if (!c.Box.isEmpty()) EXPECT_EQ(answers.Calls()[0].Text, c.Box);
    }
}

} // namespace
