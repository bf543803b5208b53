// The mail window's message list over the fixture's mailbox: the date slots,
// group captions and the quick-action digits as tables, the build flat, in
// date, field and pinned groups with its collapse memory, the kept-read set,
// moving between messages, the status line, the pane layouts, the live
// refresh of changed folders and the interruption of a long build by input.
#include "mail/window/MailFrm.h"
#include "mail/window/MessageListDelegate.h"
#include "mail/window/MessageListModel.h"
#include "mail/window/tests/MailWindowFixture.h"
#include "modules/frames/TagEditFrame.h"

#include "core/db/WriteTransaction.h"
#include "core/settings/ActionLog.h"
#include "core/settings/SettingsLayout.h"
#include "core/settings/SettingsMail.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/LocalZone.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "mail/model/MailWindowSeam.h"
#include "mail/model/Message.h"
#include "mail/model/MessageView.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/SystemColors.h"
#include "core/items/Category.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/MailWindowShell.h"
#include "ui/shell/ShellInterfaces.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QTextEdit>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>
#include <QSignalSpy>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

using namespace Qt::StringLiterals;
#include <QTextCursor>
#include <gtest/gtest.h>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

namespace {

using vexatest::MailWindowTest;

// The whole part of a date value is its day, so two times of one day give the same number. Floor,
// unlike a cast, also rounds down below zero.
qint64 Day(TDateTime T) { return qint64(std::floor(T.Value())); }

// ---- The list model's reset ----------------------------------------------------------

// A view that reads the model the way a painting view does: each index it
// paints asks for its row's message, which is recorded.
class TCheckingDelegate : public QStyledItemDelegate {
public:
    // Draws nothing: it asks for the row's message as a real delegate would and notes the pointer
    // it was given, null included.
    void paint(QPainter*, const QStyleOptionViewItem&, const QModelIndex& Index) const override {
        Seen.push_back(Index.data(NodeObjectRole).value<TNodeObject>().Pointer());
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {100, 20}; }
    // Mutable because paint is const. The test empties it before each repaint, so it holds the
    // answers of one painting.
    mutable std::vector<const void*> Seen;
};

// Between the start of a build and its end the view still holds the
// indexes of the last build and may paint them: their rows stay those rows
// (never freed and reused for the new ones), and they show no message,
// whose object the build may have freed. After the end the view shows the
// new rows.
TEST(MessageListModelReset, aViewPaintingDuringABuildReadsNoFreedOrReusedRow) {
    TMessageListModel model;
    // Plain ints are enough as messages, since the test compares their addresses and does not look
    // inside them.
    int oldMessages[3] = {}, newMessages[3] = {};
    model.BeginBuild();
    for (int& m : oldMessages) model.AddRow(nullptr, rkMessage, &m);
    model.EndBuild();
    QTreeView view;
    TCheckingDelegate delegate;
    view.setItemDelegate(&delegate);
    view.setModel(&model);
    view.resize(200, 200);
    view.show();
    QApplication::processEvents();
    // The layout is forced before painting, and repaint, unlike update, paints before it returns.
    // Three rows of 20 pixels fit into a view 200 high, so exactly three answers are expected.
    view.doItemsLayout();
    delegate.Seen.clear();
    view.viewport()->repaint();
    ASSERT_EQ(delegate.Seen.size(), 3u);
    // Both are taken before the second build and held through it, as a view holds its indexes.
    // They are what the checks during the build go by.
    const QModelIndex oldFirst = model.index(0, 0);
    const TMsgRow* oldRow = model.RowOf(oldFirst);

    model.BeginBuild();
    for (int& m : newMessages) model.AddRow(nullptr, rkMessage, &m);
    // The new rows exist already but the build has not ended. The old index must still lead to the
    // old row, with its old data pointer; a row reused at the same address would show up in the
    // next line.
    EXPECT_EQ(model.RowOf(oldFirst), oldRow);
    EXPECT_EQ(oldRow->Data, &oldMessages[0]) << "the row of the last build was given to the new one";
    delegate.Seen.clear();
    view.viewport()->repaint();
    // A repaint in mid-build may ask for the old rows, but the answer has to be null: the old
    // message could be gone by then.
    for (const void* seen : delegate.Seen) EXPECT_EQ(seen, nullptr) << "a row of the last build showed a message";

    model.EndBuild();
    view.doItemsLayout();
    delegate.Seen.clear();
    view.viewport()->repaint();
    // A set, because what matters is which messages were shown, not in what order or how often a
    // row was painted.
    const std::set<const void*> shown(delegate.Seen.begin(), delegate.Seen.end());
    EXPECT_EQ(shown, (std::set<const void*>{&newMessages[0], &newMessages[1], &newMessages[2]}));
}

// Changed rows reach the views as one signal for each run of neighbouring
// siblings, over every column, whatever order they come in; and the view
// laying out a large change once shows the rows as signalled row by row.
TEST(MessageListModelRows, changedRowsReachTheViewAsOneSignalForEachRunOfNeighbours) {
    TMessageListModel model;
    // Three columns, so that a signal over the full width must run from column 0 to column 2,
    // which the loop below checks.
    model.SetColumnCount(3);
    int messages[40] = {};
    model.BeginBuild();
    std::vector<TMsgRow*> top, inGroup;
    // The tree under test: ten messages at top level in rows 0 to 9, the group after them as row
    // 10, and in it thirty messages in rows 0 to 29. The group is therefore a neighbour of top[9].
    for (int i = 0; i < 10; ++i) top.push_back(model.AddRow(nullptr, rkMessage, &messages[i]));
    TMsgRow* group = model.AddRow(nullptr, rkFieldGroup, nullptr);
    for (int i = 10; i < 40; ++i) inGroup.push_back(model.AddRow(group, rkMessage, &messages[i]));
    model.EndBuild();
    TMessageListView view;
    // Gives 40 pixels to the rows listed in Tall and 20 to the others. A row is recognised by the
    // pointer its index carries. The view learns of a new height only when it asks again, which is
    // what the test wants to see.
    struct THeights : QStyledItemDelegate {
        QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& Index) const override {
            return {100, Tall.count(Index.internalPointer()) ? 40 : 20};
        }
        std::set<const void*> Tall;
    } delegate;
    view.setItemDelegate(&delegate);
    view.setModel(&model);
    view.expandAll();
    view.resize(300, 200);
    view.show();
    view.doItemsLayout();

    // The expected runs can be read off the rows: 3, 1, 2, 7 and 2 again become 1 to 3 and 7 to 7,
    // the repeated 2 adding nothing. top[9] and the group join as 9 to 10, while inGroup[0] and
    // inGroup[1] form a run of their own, because neighbours must share a parent. The last case
    // leaves out two of the thirty, so it runs from 2 to 29.
    struct TCase {
        const char* Name;
        std::vector<TMsgRow*> Rows;
        std::set<std::tuple<bool, int, int>> Runs; // in the group, first and last row
        bool Large;
    } const cases[] = {
        {"one row", {top[4]}, {{false, 4, 4}}, false},
        {"runs out of order, one twice", {top[3], top[1], top[2], top[7], top[2]}, {{false, 1, 3}, {false, 7, 7}}, false},
        {"under two parents", {inGroup[1], top[9], inGroup[0], group}, {{false, 9, 10}, {true, 0, 1}}, false},
        {"laid out once", {inGroup.begin() + 2, inGroup.end()}, {{true, 2, 29}}, true},
    };
    // Tall is not emptied between the cases. That does no harm because no row occurs in two of
    // them, so each one starts from rows the view has measured at 20 pixels.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The delegate must know the new heights before the signal goes out, since the view
        // measures again in answer to it.
        for (TMsgRow* r : c.Rows) delegate.Tall.insert(r);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        // The large case brackets the signal so that the view lays out once at the end. The rows
        // must come out with the same heights as in the cases without the bracket.
        if (c.Large) view.BeginLargeChange();
        model.RowsChanged(c.Rows);
        if (c.Large) view.EndLargeChange();
        std::set<std::tuple<bool, int, int>> runs;
        for (const QList<QVariant>& signal : changed) {
            const QModelIndex from = signal.at(0).value<QModelIndex>(), to = signal.at(1).value<QModelIndex>();
            EXPECT_EQ(from.parent(), to.parent());
            EXPECT_EQ(from.column(), 0);
            EXPECT_EQ(to.column(), 2);
            runs.insert({from.parent().isValid(), from.row(), to.row()});
        }
        // The number of signals is compared as well as the set, because a set would hide a run
        // that was signalled twice.
        EXPECT_EQ(changed.count(), int(c.Runs.size()));
        EXPECT_EQ(runs, c.Runs);
        for (TMsgRow* r : c.Rows)
            EXPECT_EQ(view.visualRect(model.IndexOf(r)).height(), 40) << "the view measured the changed row again";
    }
}

// ---- Tables without a database ------------------------------------------------------

TEST(MailDateSlots, slotsOfAWednesdayWithTheWeekStartingMonday) {
    // The first day of the week is a setting of the whole program, so it is saved here and put
    // back at the end. Zero stands for Monday.
    const int savedFirst = FirstDay();
    SetFirstDay(0);
    // Wednesday 16 December 2026.
    const qint64 today = Day(TDateTime::Encode(2026, 12, 16, 0, 0, 0));
    TMailDateThresholds t;
    EXPECT_EQ(MailDateGroupIndex(t, today), 14) << "never computed";
    ComputeMailDateThresholds(t, today);
    struct Case {
        int DaysBack;
        int Slot;
    };
    // Two weeks ago runs from Sunday 6 December (10 days back) to Monday 30 November (16), and
    // three weeks ago from 29 to 23 November (17 to 23). As 1 December lies inside the first of
    // these, slot 10, this month, gets no date on this day and does not occur in the table.
    const Case cases[] = {
        {-3, 0},  // a future date counts as today
        {0, 0},   {1, 1},   // yesterday is Tuesday
        {2, 2},   // Monday, the only weekday slot still in this week
        {3, 7},   // Sunday of last week
        {9, 7},   // Monday of last week
        {10, 8},  {16, 8},  {17, 9},  {23, 9},
        {24, 11}, // 22 November: last month
        {15, 8},  // 1 December: two weeks ago wins over this month
        {46, 12}, // 31 October: two months ago
        {77, 13}, // 30 September: three months ago
        {106, 13}, {107, 14}, // 1 September, then older
        {900, 14},
    };
    for (const Case& c : cases) EXPECT_EQ(MailDateGroupIndex(t, today - c.DaysBack), c.Slot) << c.DaysBack;
    // The weekday thresholds behind Monday are never reached.
    for (int n = 3; n <= 6; ++n) EXPECT_EQ(t.T[n], std::numeric_limits<qint64>::max()) << n;
    // T[10] and T[11] hold the first day of this month and of last month. They are filled in
    // although slot 10 catches nothing today, because the earlier slots reach back beyond 1
    // December.
    EXPECT_EQ(t.T[10], Day(TDateTime::Encode(2026, 12, 1, 0, 0, 0)));
    EXPECT_EQ(t.T[11], Day(TDateTime::Encode(2026, 11, 1, 0, 0, 0)));
    SetFirstDay(savedFirst);
}

TEST(MailDateSlots, aSundayPutsEveryWeekdaySinceMondayInItsOwnSlot) {
    const int savedFirst = FirstDay();
    SetFirstDay(0);
    // From Sunday 20 December, two days back is Friday in slot 2 and six days back is Monday in
    // slot 6, so here the slots that stay empty on a Wednesday are in use. Seven days back is
    // Sunday the 13th, in slot 7.
    const qint64 sunday = Day(TDateTime::Encode(2026, 12, 20, 0, 0, 0));
    TMailDateThresholds t;
    ComputeMailDateThresholds(t, sunday);
    for (int back = 2; back <= 6; ++back) EXPECT_EQ(MailDateGroupIndex(t, sunday - back), back) << back;
    EXPECT_EQ(MailDateGroupIndex(t, sunday - 7), 7); // Sunday a week ago
    SetFirstDay(savedFirst);
}

TEST(MailQuickActions, normalisedToThreeDistinctDigits) {
    // A short entry is filled with zeros on the left: 12 becomes 012. Zero is an empty place and
    // may repeat, as in 120 or 000. A non-zero digit that comes twice (113, 303) or an entry like
    // 4459, which is too long and repeats a digit, brings back the default 123.
    const std::pair<const char*, const char*> cases[] = {
        {"123", "123"}, {"120", "120"}, {"12", "012"}, {"4", "004"}, {"0", "000"}, {"", "000"},
        {"113", "123"}, {"4459", "123"}, {"303", "123"}, {"000", "000"}, {"600", "600"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(NormalizeQuickActions(QString::fromLatin1(in)), QString::fromLatin1(out)) << in;
}

TEST(MailQuickActions, theSpamButtonShowsOnlyWithTheSpamFilterOn) {
    // Zeros give no button and disappear from the answer: 120 becomes 12. The digit 4 is dropped
    // as well while the spam filter is off, so 004 leaves an empty text and 456 leaves 56.
    const std::tuple<const char*, bool, const char*> cases[] = {
        {"123", false, "123"}, {"120", false, "12"}, {"004", false, ""}, {"004", true, "4"},
        {"000", true, ""},     {"456", false, "56"}, {"456", true, "456"},
    };
    for (const auto& [in, spam, out] : cases)
        EXPECT_EQ(CardQuickButtons(QString::fromLatin1(in), spam), QString::fromLatin1(out)) << in << ' ' << spam;
}

TEST(MailCardPreview, blanksAndInvisibleCharactersCollapse) {
    // A text made up of blanks, zero-width characters and line ends comes out empty, not as one
    // space. Between words such a run shrinks to a single space, and a long text is cut at 2000
    // characters.
    EXPECT_EQ(CardPreviewText(QStringLiteral("  \u2800 \u200B\r\n\u034F  ")), QString());
    EXPECT_EQ(CardPreviewText(QStringLiteral("Hello\r\n\r\nworld\u2028 again")), QStringLiteral("Hello world again"));
    EXPECT_EQ(CardPreviewText(QString(3000, u'x')).size(), 2000);
}

TEST(MailCardDate, todayThisWeekLastWeekAndOlder) {
    // The format settings are shared by the whole program. This pointer keeps the old ones alive
    // while the test sets its own, and they are put back from it on the last line.
    const std::shared_ptr<const TFormatSettings> saved = FormatSettings();
    TFormatSettings fs = *saved;
    // Day names, month names, time format and separators are fixed here, so that the expected
    // texts do not depend on the locale of the machine. The day names begin with Sunday.
    fs.ShortDayNames = QStringList{u"Sun"_s, u"Mon"_s, u"Tue"_s, u"Wed"_s, u"Thu"_s, u"Fri"_s, u"Sat"_s};
    fs.ShortMonthNames = QStringList{u"Jan"_s, u"Feb"_s, u"Mar"_s, u"Apr"_s, u"May"_s, u"Jun"_s,
                                     u"Jul"_s, u"Aug"_s, u"Sep"_s, u"Oct"_s, u"Nov"_s, u"Dec"_s};
    fs.ShortTimeFormat = fs.LongTimeFormat = u"hh:nn"_s;
    fs.DateSeparator = u'/';
    fs.TimeSeparator = u':';
    const TDateTime thursday = TDateTime::Encode(2026, 12, 24, 9, 5);
    struct TCase {
        const char* ShortDate;
        bool Today;
        int Group;
        const char* Expected;
    };
    // Today shows the time alone, a day of this week its name and time, last week the name with
    // day and month, and older mail the full short date. For last week the short date format
    // decides the order: a format with the day first gives 24-Dec, one with the month ahead of the
    // day gives Dec-24.
    const TCase cases[] = {
        {"dd/mm/yyyy", true, 0, "09:05"},         {"dd/mm/yyyy", false, 3, "Thu 09:05"},
        {"dd/mm/yyyy", false, 7, "Thu 24-Dec"},   {"mm/dd/yyyy", false, 7, "Thu Dec-24"},
        {"yyyy/mm/dd", false, 7, "Thu Dec-24"},   {"dd/mm/yyyy", false, 8, "24/12/2026"},
    };
    for (const TCase& c : cases) {
        fs.ShortDateFormat = QString::fromLatin1(c.ShortDate);
        SetFormatSettings(fs);
        EXPECT_EQ(CardDateText(thursday, c.Today, c.Group), QString::fromLatin1(c.Expected))
            << c.ShortDate << " group " << c.Group;
    }
    EXPECT_EQ(CardDateText(TDateTime(), false, 7), QString()) << "no date, no text";
    SetFormatSettings(*saved);
}

TEST(MailCardPicture, belowTheTextTopInATallCardCentredInALowOne) {
    // The two cards lie on either side of the limit. Unscaled, a card 43 high puts the picture 4
    // pixels below the text top, at 114; a card 42 high ignores the text top and centres the
    // picture of 32 at 100 + (42 - 32) / 2 = 105.
    const int side = ScaleByDPI(32);
    const QRect tall(0, 100, 300, ScaleByDPI(42) + 1), low(0, 100, 300, ScaleByDPI(42));
    EXPECT_EQ(CardPictureRect(tall, 20, 110), QRect(20, 110 + ScaleByDPI(4), side, side));
    EXPECT_EQ(CardPictureRect(low, 20, 110), QRect(20, 100 + (low.height() - side) / 2, side, side));
}

TEST(MailRowCategory, theCategoryColourLiesBehindTheRowWithReadableText) {
    TCategory dark, light, none;
    // An id is needed for the colour to count: the category none has neither id nor colour set and
    // gives the row no background.
    dark.SetidCategory(7);
    dark.SetColor(0x400000); // a dark blue (BGR)
    light.SetidCategory(8);
    light.SetColor(0xC0FFFF); // a light yellow
    struct TCase {
        const TCategory* Category;
        int Display;
        bool Highlighted, DarkTheme;
        bool Background;
        QColor Text;
    };
    // A dark colour asks for white text in both themes. A light one asks for black in the dark
    // theme and for nothing in the light theme, where QColor() means that no text colour is given.
    // A highlighted row, or a display setting of 1, gets neither background nor text colour.
    const TCase cases[] = {
        {&dark, 0, false, false, true, QColor(Qt::white)}, {&dark, 0, false, true, true, QColor(Qt::white)},
        {&light, 0, false, false, true, QColor()},         {&light, 0, false, true, true, QColor(Qt::black)},
        {&light, 0, true, false, false, QColor()},         {&light, 1, false, false, false, QColor()},
        {&none, 0, false, false, false, QColor()},         {nullptr, 0, false, false, false, QColor()},
    };
    for (const TCase& c : cases) {
        Settings::Mail::DisplCat = c.Display;
        const TRowCategoryLook look = RowCategoryLook(c.Category, c.Highlighted, c.DarkTheme);
        EXPECT_EQ(look.Background.isValid(), c.Background) << (c.Category ? c.Category->idCategory() : -1);
        if (c.Background) EXPECT_EQ(look.Background, ToQColor(TColor(c.Category->Color())));
        EXPECT_EQ(look.Text, c.Text) << (c.Category ? c.Category->idCategory() : -1) << ' ' << c.DarkTheme;
    }
    Settings::Mail::DisplCat.Reset();
}

TEST(MailCardColors, lightAndDarkTables) {
    // QColor reads these numbers as 0xRRGGBB, unlike the category colours of the test before,
    // which are in BGR order.
    EXPECT_EQ(CardColors(false).UnreadBar, QColor(0x005A9E));
    EXPECT_EQ(CardColors(true).UnreadBar, QColor(0x36ADF1));
    EXPECT_EQ(CardColors(false).PreviewText, QColor(0x616161));
    EXPECT_EQ(CardColors(true).PreviewText, QColor(0x999999));
    EXPECT_EQ(CardColors(true).NewSubject, QColor(0xF4DD99));
}

// ---- The window over the mailbox ---------------------------------------------------------

class MailListTest : public MailWindowTest {
protected:
    void SetUp() override {
        MailWindowTest::SetUp();
        // A failed ASSERT in the base SetUp returns to this point, and the rest needs what the
        // base has made.
        if (HasFatalFailure()) return;
        SavedFirstDay = FirstDay();
        SetFirstDay(0);
        for (auto* s : {&Settings::Statusbar::ItemsInViewShow, &Settings::Statusbar::UnreadInViewShow,
                        &Settings::Statusbar::SelectedInViewShow})
            s->Set(true);
        // The program remembers collapsed groups in its settings, so a group collapsed in one test
        // would still be closed in the next. They start out empty here and are cleared again in
        // TearDown.
        Settings::Mail::CollapsedSections = 0;
        Settings::Mail::PinnedCollapsed = false;
        Settings::Mail::MailCollapsedFieldSections = QStringList();
        Settings::Mail::View = 2;
        Settings::Mail::ShowPreview = true;
        // Several tests look for words in the action log, so it must not hold entries from an
        // earlier test.
        ClearActionLogForTesting();
    }
    void TearDown() override {
        // The interval is a static member, shared by the windows of the whole run. The tests of
        // long builds set it to 0 and leave it to this line to restore it.
        TMailForm::InputCheckInterval = 200;
        SetFirstDay(SavedFirstDay);
        Settings::Mail::CollapsedSections.Reset();
        Settings::Mail::PinnedCollapsed.Reset();
        Settings::Mail::MailCollapsedFieldSections = QStringList();
        Settings::Mail::View.Reset();
        Settings::Mail::ShowPreview.Reset();
        Settings::Mail::CardView.Reset();
        for (auto* s : {&Settings::Statusbar::ItemsInViewShow, &Settings::Statusbar::UnreadInViewShow,
                        &Settings::Statusbar::SelectedInViewShow})
            s->Reset();
        MailWindowTest::TearDown();
    }

    // Opens the window, loads its data and handles the events waiting after that, so a test starts
    // from a window that already shows its folder and list.
    TMailForm& Open() {
        TMailForm& form = OpenForm();
        form.UpdateData();
        QApplication::processEvents();
        return form;
    }
    void SelectFolder(TMailForm& F, qint64 Folder) {
        ASSERT_TRUE(SelectNodesByIDs(F.FoldersVT, QString::number(Folder)));
        WaitFor([&] { return !F.ShowMessagesTimer->isActive() && !F.FLoading; });
        F.RebuildMessageList(true, QString(), true);
    }
    // With false the rebuild works on the messages already in memory. Changes a test made on them
    // without storing, such as a size or a pin, therefore survive and take effect; a rebuild with
    // true reads the folder from the database again.
    void Group(TMailForm& F, int GroupBy) {
        F.FView->SetGroupBy(GroupBy);
        F.RebuildMessageList(false);
    }
    // Handles events until Done holds or the time is up, and does not report which of the two
    // happened, so the caller has to check afterwards. With a condition that stays false it is a
    // plain wait of Ms milliseconds during which the timers run on.
    static void WaitFor(const std::function<bool()>& Done, int Ms = 3000) {
        QElapsedTimer clock;
        clock.start();
        while (!Done() && clock.elapsed() < Ms) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
        }
    }
    // The pointers belong to the model. Take them again after a rebuild, which makes new rows.
    static std::vector<const TMsgRow*> TopRows(TMailForm& F) {
        std::vector<const TMsgRow*> rows;
        for (auto& r : F.FListModel->Root()->Children) rows.push_back(r.get());
        return rows;
    }
    // With true the caption is the bare name, such as PINNED; with false the number of rows
    // follows it, as in PINNED (2).
    static QStringList TopCaptions(TMailForm& F) {
        QStringList out;
        for (const TMsgRow* r : TopRows(F)) out << F.GetGroupCaption(r, true);
        return out;
    }
    // Null when the list has no row for the id, which many tests use to show that a message has
    // gone.
    static const TMsgRow* RowOfID(TMailForm& F, qint64 ID) { return F.RowOf(FindNodeByID(F.MessagesVT, ID)); }
    // Tells the window that Folder has changed; after a move, Second names the other folder. The
    // event queue takes ownership of the event and deletes it.
    void Post(TMailForm& F, qint64 Folder, qint64 Second = 0) {
        QCoreApplication::postEvent(&F, new TMailWindowEvent(MailFoldersReloadEventType, Second, Folder));
    }
    void WaitQueue(TMailForm& F) {
        // Posted events go first: they put the folder into the queue. Asked before that, the
        // condition below would find an empty queue and end the wait before the refresh had begun.
        QCoreApplication::sendPostedEvents();
        WaitFor([&] { return F.FChangedFolders.isEmpty() && !F.UpdateFolderTimer->isActive() && !F.FLoading; });
    }
    // Counts in the database, to hold against the number the folder tree keeps in memory.
    qint64 StoredUnread(qint64 Folder) {
        return DB->ReadFieldAsInt64(QStringLiteral("select count(*) from MessageView where idFolder=%1 and "
                                                   "Unread=1")
                                        .arg(Folder));
    }

    int SavedFirstDay = 0;
};

TEST_F(MailListTest, cardsNameTheRecipientsInOutgoingFoldersAndTheSenderElsewhere) {
    TMessageList list(*DB);
    TMessage* m = list.AddNew();
    m->SetSourceText(QByteArray("From: Ann Sender <ann@example.org>\r\nTo: Bob Reader <bob@example.org>, "
                                "Cy Second <cy@example.org>\r\nSubject: S\r\n\r\nbody\r\n"));
    // In the four outgoing folder types the first line names both recipients and leaves out the
    // sender.
    for (int type : {int(mftOutbox), int(mftSentItems), int(mftDrafts), int(mftTemplates)}) {
        const QString line = CardLine1Text(*m, type);
        EXPECT_TRUE(line.contains(u"Bob Reader"_s) && line.contains(u"Cy Second"_s)) << type << ": " << line.toStdString();
        EXPECT_FALSE(line.contains(u"Ann"_s)) << type;
    }
    // The tags line: only with tags, and not while the mail module hides them.
    EXPECT_FALSE(CardShowsTags(*m));
    m->SetTags(u"Work"_s);
    EXPECT_TRUE(CardShowsTags(*m));
    Settings::Options::HideTags.Set(1u << 5);
    EXPECT_FALSE(CardShowsTags(*m));
    Settings::Options::HideTags.Reset();
    // A decrypted copy of the message (its id plus one) gives the row's texts.
    TMessageList decrypted(*DB);
    EXPECT_EQ(&RowTextMessage(&decrypted, *m), m) << "no copy";
    TMessage* copy = decrypted.AddNew();
    // The copy is found by its id: for a message with id N it has N + 1. With N + 2, set further
    // down, it belongs to another message and the original is used. The checks compare addresses,
    // because the function returns one of the two objects and not a copy.
    copy->SetidItem(m->idItem() + 1);
    EXPECT_EQ(&RowTextMessage(&decrypted, *m), copy);
    EXPECT_EQ(&RowTextMessage(nullptr, *m), m);
    copy->SetidItem(m->idItem() + 2);
    EXPECT_EQ(&RowTextMessage(&decrypted, *m), m) << "the copy of another message";
    // The picture follows the same choice.
    EXPECT_EQ(CardPictureAddress(*m, mftSentItems).Address, u"bob@example.org"_s);
    EXPECT_EQ(CardPictureAddress(*m, mftInbox).Address, u"ann@example.org"_s);
    EXPECT_EQ(CardPictureAddress(*m, mftInbox).Name, u"Ann Sender"_s);
    // Deleted items and a folder of no type count as incoming, so the sender is named there as in
    // the inbox.
    for (int type : {int(mftInbox), int(mftDeletedItems), int(mftNone)}) {
        const QString line = CardLine1Text(*m, type);
        EXPECT_TRUE(line.contains(u"Ann Sender"_s)) << type << ": " << line.toStdString();
        EXPECT_FALSE(line.contains(u"Bob"_s)) << type;
    }
}

TEST_F(MailListTest, flatInboxListsEveryMessageWithThePinnedGroupFirst) {
    TMailForm& f = Open();
    ASSERT_EQ(f.GetSelectedFolderID(), Work.Inbox());
    // The fixture's own record of the folder, against which the number of rows shown is measured.
    const size_t stored = MessagesOf(Work.Inbox()).size();
    auto rows = TopRows(f);
    ASSERT_FALSE(rows.empty());
    // Pinned messages without a pinned conversation parent are gathered at
    // the top even in a flat list.
    EXPECT_EQ(rows.front()->Kind, rkPinnedGroup);
    ASSERT_EQ(rows.front()->Children.size(), 2u);
    const std::set<qint64> pinned{f.MessageOf(rows.front()->Children.front().get())->idItem(),
                                  f.MessageOf(rows.front()->Children.back().get())->idItem()};
    EXPECT_EQ(pinned, (std::set<qint64>{PinnedRootID, PinnedReplyID}));
    // The group row is not counted, and a pinned message is listed once, inside the group and not
    // a second time below it, so the number equals what is stored.
    EXPECT_EQ(f.GetMessageRowCount(), int(stored));
    EXPECT_EQ(f.GetGroupCaption(rows.front(), true), QStringLiteral("PINNED"));
    EXPECT_TRUE(f.MessagesVT->isExpanded(f.NodeOf(rows.front())));
    EXPECT_TRUE(f.IsInPinned(rows.front()->Children.front().get()));
    EXPECT_FALSE(f.IsLastPinned(rows.front()->Children.front().get()));
    EXPECT_TRUE(f.IsLastPinned(rows.front()->Children.back().get()));
    // rows[1] is the first row after the pinned group. The pinned marks must end with the last
    // child of the group.
    EXPECT_FALSE(f.IsInPinned(rows[1]));
    EXPECT_NE(f.GetFocusedMessage(), nullptr);
    const QString log = ActionLogText();
    EXPECT_TRUE(log.contains(QStringLiteral("Loading end")));
}

TEST_F(MailListTest, pinnedGroupCollapsesOnlyWithTwoRows) {
    TMailForm& f = Open();
    Settings::Mail::PinnedCollapsed = true;
    // The change is made in memory only. It leaves the root as the single row of the pinned group,
    // and the collapse setting must then have no effect, since a closed group would hide that one
    // message.
    f.FView->Messages().FindMessage(PinnedReplyID)->SetIsPinned(false);
    f.RebuildMessageList(false);
    const TMsgRow* pinned = TopRows(f).front();
    ASSERT_EQ(pinned->Kind, rkPinnedGroup);
    EXPECT_TRUE(f.MessagesVT->isExpanded(f.NodeOf(pinned))) << "one row stays open";
    // A second pinned message without a pinned parent.
    TMessage* other = nullptr;
    // Looks for a message that is neither pinned nor a reply, so that once pinned it stands in the
    // group in its own right. The second half of the loop condition stops at the first one found.
    for (qsizetype i = 0; i < f.FView->Messages().Count() && !other; ++i)
        if (!f.FView->Messages().Get(i)->IsPinned() && !f.FView->Messages().Get(i)->GetidParent())
            other = f.FView->Messages().Get(i);
    ASSERT_NE(other, nullptr);
    other->SetIsPinned(true);
    f.RebuildMessageList(false);
    pinned = TopRows(f).front();
    ASSERT_EQ(pinned->Kind, rkPinnedGroup);
    EXPECT_EQ(pinned->Children.size(), 2u);
    EXPECT_FALSE(f.MessagesVT->isExpanded(f.NodeOf(pinned)));
    // The caption with its count is what the closed group shows in place of its two rows.
    EXPECT_EQ(f.GetGroupCaption(pinned, false), QStringLiteral("PINNED (2)"));
}

TEST_F(MailListTest, dateGroupsFollowTheSlotsWithCaptions) {
    TMailForm& f = Open();
    Group(f, 0);
    std::set<int> kinds;
    for (const TMsgRow* r : TopRows(f)) {
        // In a list grouped by date there are no loose messages at top level: they hang below a
        // date group or the pinned group.
        ASSERT_TRUE(TMailForm::IsGroupRow(r));
        // The kind carries the slot: rkDateGroup itself is today, rkDateGroup + 14 is older. That
        // is why the loop can subtract rkDateGroup to get the slot back.
        kinds.insert(r->Kind);
        // Every message of a date group belongs to its slot.
        if (r->Kind >= rkDateGroup && r->Kind <= rkDateGroup + 14)
            for (auto& child : r->Children)
                EXPECT_EQ(MailDateGroupIndex(MailDateThresholds(), Day(f.MessageOf(child.get())->GetMessageDate())),
                          r->Kind - rkDateGroup);
    }
    // A Wednesday: today, yesterday, Monday, last week ... older; no slot for
    // the rest of this week.
    for (int slot : {0, 1, 2, 7, 8, 9, 11, 12, 13, 14}) EXPECT_TRUE(kinds.count(rkDateGroup + slot)) << slot;
    // The fixture's today is a Wednesday, so Monday is the oldest day of the week so far and the
    // slots of the remaining weekdays must bring no empty group rows.
    for (int slot : {3, 4, 5, 6}) EXPECT_FALSE(kinds.count(rkDateGroup + slot)) << slot;
    const QStringList captions = TopCaptions(f);
    EXPECT_TRUE(captions.contains(QStringLiteral("TODAY")));
    EXPECT_TRUE(captions.contains(QStringLiteral("YESTERDAY")));
    EXPECT_TRUE(captions.contains(QStringLiteral("MONDAY")));
    EXPECT_TRUE(captions.contains(QStringLiteral("LAST WEEK")));
    EXPECT_TRUE(captions.contains(QStringLiteral("OCTOBER")));
    EXPECT_TRUE(captions.contains(QStringLiteral("SEPTEMBER")));
    EXPECT_TRUE(captions.contains(QStringLiteral("OLDER")));
    // Group rows are not counted as messages.
    EXPECT_EQ(f.GetMessageRowCount(), int(MessagesOf(Work.Inbox()).size()));
}

// The date groups at their edges, in a zone twelve or thirteen hours ahead
// of UTC: the program's clock is a UTC instant whose local day is a day
// later than its UTC day. The messages are built in memory and placed by
// the build alone; each must sit in its slot's group row, in the order of
// the list.
TEST_F(MailListTest, dateGroupEdgesAtMidnightWeekMonthAndYearStartInALocalZone) {
    // Puts the zone back when the test ends, also when an ASSERT leaves it early. Had keeps apart
    // a variable that was not set and one that was set to an empty text. After the change the
    // thread's zone has to be refreshed, or it would go on with the old one.
    struct TZoneBack {
        bool Had = qEnvironmentVariableIsSet("TZ");
        QByteArray TZ = qgetenv("TZ");
        ~TZoneBack() {
            if (Had) qputenv("TZ", TZ);
            else qunsetenv("TZ");
            TLocalZone::ForThread().Refresh();
        }
    } zoneBack;
    // In this notation -12 means twelve hours ahead of UTC. Summer time runs from the last Sunday
    // of September to the first Sunday of April, so the January dates below are thirteen hours
    // ahead: 20:00 UTC is 09:00 on the next day.
    qputenv("TZ", "NZST-12NZDT,M9.5.0,M4.1.0/3");
    TLocalZone::ForThread().Refresh();
    TMailForm& f = Open();
    // The rows go before the list is refilled, because they point at its messages.
    f.FListModel->Clear();
    f.FView->FViewMode = 0;
    f.FView->SetGroupBy(0);
    f.FView->SetSortFields({QStringLiteral("-707")});
    auto at = [](int Y, int M, int D, int H, int Mi, int S) { return TDateTime::Encode(Y, M, D, H, Mi, S); };
    // Slot is the date slot the message must land in, counted as in MailDateGroupIndex. The times
    // are local.
    struct Case {
        TDateTime Received;
        int Slot;
    };
    struct Today {
        qint64 UTC; // the clock
        QDate Local; // its local day
        std::vector<Case> Cases;
    };
    // The two days complement each other. On the Monday last week already reaches back to 28
    // December, so slot 10 stays empty and 13 December falls into last month. On the Friday three
    // weeks ago ends at 4 January, which leaves the first three days of the year to slot 10.
    const Today days[] = {
        // Monday 4 January 2027, 09:00 local (Sunday 20:00 UTC): the week
        // starts today; last week holds the year's first days.
        {QDateTime(QDate(2027, 1, 3), QTime(20, 0), Qt::UTC).toMSecsSinceEpoch(), QDate(2027, 1, 4),
         {{at(2027, 1, 4, 0, 0, 0), 0},
          {at(2027, 1, 3, 23, 59, 59), 1}, // midnight
          {at(2027, 1, 3, 0, 0, 0), 1},
          {at(2027, 1, 2, 23, 59, 59), 7},
          {at(2027, 1, 1, 0, 0, 0), 7}, // the year's start is last week
          {at(2026, 12, 31, 23, 59, 59), 7},
          {at(2026, 12, 28, 0, 0, 0), 7}, // last week's start
          {at(2026, 12, 27, 23, 59, 59), 8},
          {at(2026, 12, 21, 0, 0, 0), 8},
          {at(2026, 12, 20, 23, 59, 59), 9},
          {at(2026, 12, 14, 0, 0, 0), 9},
          {at(2026, 12, 13, 23, 59, 59), 11}, // last month: this month has no days left
          {at(2026, 12, 1, 0, 0, 0), 11},
          {at(2026, 11, 30, 23, 59, 59), 12}, // month start
          {at(2026, 10, 1, 0, 0, 0), 13},
          {at(2026, 9, 30, 23, 59, 59), 14}}},
        // Friday 29 January 2027, 09:00 local (Thursday 20:00 UTC).
        {QDateTime(QDate(2027, 1, 28), QTime(20, 0), Qt::UTC).toMSecsSinceEpoch(), QDate(2027, 1, 29),
         {{at(2027, 1, 30, 8, 0, 0), 0}, // a date ahead counts as today
          {at(2027, 1, 29, 0, 0, 0), 0},
          {at(2027, 1, 28, 23, 59, 59), 1},
          {at(2027, 1, 27, 12, 0, 0), 2},
          {at(2027, 1, 25, 0, 0, 0), 4}, // the week's start, a Monday
          {at(2027, 1, 24, 23, 59, 59), 7},
          {at(2027, 1, 18, 0, 0, 0), 7},
          {at(2027, 1, 17, 23, 59, 59), 8},
          {at(2027, 1, 4, 0, 0, 0), 9},
          {at(2027, 1, 3, 23, 59, 59), 10}, // this month
          {at(2027, 1, 1, 0, 0, 0), 10},
          {at(2026, 12, 31, 23, 59, 59), 11}, // the year's start
          {at(2026, 11, 30, 23, 59, 59), 12},
          {at(2026, 10, 31, 23, 59, 59), 13},
          {at(2026, 10, 1, 0, 0, 0), 13},
          {at(2026, 9, 30, 23, 59, 59), 14}}},
    };
    for (const Today& day : days) {
        TDateTime::SetClockForTestingUTC(day.UTC);
        // Proves that the zone is in force: taken from UTC, the day would be one earlier and the
        // whole table would be off by a day.
        ASSERT_EQ(TDateTime::Today().ToQDate(), day.Local);
        TMessageList& list = f.FView->Messages();
        // The rows of the round before still point at its messages, so the model is emptied before
        // the list frees them.
        f.FListModel->Clear();
        list.Clear();
        // The slot wanted for each message, or -1 for one that belongs in the pinned group.
        std::map<TMessage*, int> wanted;
        // Each edge twice, one of them pinned: the pinned one goes to the
        // pinned group whatever its date.
        for (int copy = 0; copy < 2; ++copy)
            for (const Case& c : day.Cases) {
                TMessage* m = list.AddNew();
                m->SetSourceText("Subject: Edge\r\n\r\nBody\r\n");
                // The source text has no Date header, so the received time is the one date the
                // message is given.
                m->SetReceived(c.Received);
                m->SetIsPinned(copy == 1);
                wanted[m] = copy == 1 ? -1 : c.Slot;
            }
        // The build step is called by itself between BeginBuild and EndBuild. A full reload would
        // read the folder and replace the messages made here.
        f.FListModel->BeginBuild();
        f.BuildMessageRows(false, false);
        f.FListModel->EndBuild();
        for (const auto& [m, slot] : wanted) {
            // A build leaves the address of the row in the message's Tag, while the row's Data
            // points back at the message. Both directions are checked.
            const auto* row = reinterpret_cast<const TMsgRow*>(m->Tag);
            const std::string where = day.Local.toString(Qt::ISODate).toStdString() + " " +
                                      m->GetMessageDate().ToQDateTime().toString(Qt::ISODate).toStdString();
            ASSERT_NE(row, nullptr) << where;
            EXPECT_EQ(row->Data, m);
            ASSERT_NE(row->Parent, nullptr);
            EXPECT_EQ(int(row->Parent->Kind), slot < 0 ? int(rkPinnedGroup) : rkDateGroup + slot) << where;
        }
        // The groups keep the order of the sorted list, newest first.
        std::vector<TMessage*> shown;
        // Collects the messages in the order of the rows. The pinned copies are left out, so one
        // message for each case must remain. The cases of each day are written newest first, and
        // the groups must not disturb that order.
        f.FListModel->ForEach([&](TMsgRow* R) {
            if (TMessage* m = f.MessageOf(R); m && !m->IsPinned()) shown.push_back(m);
        });
        ASSERT_EQ(shown.size(), day.Cases.size());
        for (size_t i = 1; i < shown.size(); ++i)
            EXPECT_GE(shown[i - 1]->GetMessageDate().Value(), shown[i]->GetMessageDate().Value()) << i;
    }
    f.FListModel->Clear();
}

// Grouped by a field, each message sits under the section of its own text;
// the sections are the distinct texts of the list, sorted.
TEST_F(MailListTest, fieldGroupsHoldTheMessagesOfTheirTextInSortedSections) {
    TMailForm& f = Open();
    TMessageList& list = f.FView->Messages();
    // Follow-up states of three kinds over the list.
    for (qsizetype i = 0; i < list.Count(); ++i) list.Get(i)->SetFollowUp(i % 3 == 0 ? -2 : (i % 3 == 1 ? 100 : 50));
    // Counts the fields that gave three sections or more. Without the check at the end the test
    // could pass on a list in which every message has the same text.
    int grouped = 0;
    for (const int field : {797, 712, 702, 705}) {
        Group(f, field);
        // The expected sections, worked out apart from the build: texts are compared in capitals
        // and without blanks at their ends, so two that differ only in that share a section.
        QStringList texts;
        for (qsizetype i = 0; i < list.Count(); ++i) {
            const QString text = f.GetGroupText(*list.Get(i), field, false).toUpper().trimmed();
            if (!texts.contains(text)) texts << text;
        }
        std::sort(texts.begin(), texts.end());
        EXPECT_EQ(f.FFieldSections, texts) << field;
        int sections = 0;
        for (const TMsgRow* r : TopRows(f)) {
            // The pinned group stands among the field groups at top level and has no section
            // number.
            if (r->Kind != rkFieldGroup) continue;
            ++sections;
            // In a field group the Data of the row is no pointer but the number of its section, an
            // index into FFieldSections. FSectionRows leads from that number back to the row.
            const qsizetype section = qsizetype(reinterpret_cast<qintptr>(r->Data));
            ASSERT_LT(section, f.FFieldSections.size());
            EXPECT_EQ(f.FSectionRows[size_t(section)], r);
            for (auto& child : r->Children)
                EXPECT_EQ(f.GetGroupText(*f.MessageOf(child.get()), field, false).toUpper().trimmed(),
                          f.FFieldSections[section])
                    << field;
        }
        if (sections >= 3) ++grouped;
    }
    EXPECT_GE(grouped, 1) << "no field gave three sections";
}

TEST_F(MailListTest, sizeAndReadStateGroupsKeepTheirOwnOrder) {
    TMailForm& f = Open();
    // Sizes of every class.
    const int sizes[] = {5 * 1024, 30 * 1024, 2 * 1024 * 1024, 20 * 1024 * 1024, 7 * 1024 * 1024, 12 * 1024};
    // The sizes are dealt out in turn, so six messages in a row cover the six classes: 5 KB is
    // tiny, 12 KB small, 30 KB medium, 2 MB large, 7 MB very large and 20 MB huge. They are set in
    // memory and not stored.
    for (qsizetype i = 0; i < f.FView->Messages().Count(); ++i)
        f.FView->Messages().Get(i)->SetSize(sizes[i % 6]);
    Group(f, 709);
    QStringList captions = TopCaptions(f);
    // The pinned group comes first whatever the grouping and is taken out, so that the order of
    // the classes can be compared by itself.
    captions.removeAll(QStringLiteral("PINNED"));
    // Largest size class first whatever the sort.
    EXPECT_EQ(captions, (QStringList{QStringLiteral("HUGE (> 10 MB)"), QStringLiteral("VERY LARGE (5 - 10 MB)"),
                                     QStringLiteral("LARGE (1 - 5 MB)"), QStringLiteral("MEDIUM (25 KB - 1 MB)"),
                                     QStringLiteral("SMALL (10 - 25 KB)"), QStringLiteral("TINY (< 10 KB)")}));
    Group(f, 703);
    captions = TopCaptions(f);
    captions.removeAll(QStringLiteral("PINNED"));
    ASSERT_EQ(captions.size(), 2);
    EXPECT_EQ(captions.first(), QStringLiteral("UNREAD"));
    // Whatever the sort.
    f.FView->SetSortFields({QStringLiteral("703")});
    // The list is now sorted by the very field it is grouped by, and the unread section must still
    // come first.
    f.RebuildMessageList(false);
    captions = TopCaptions(f);
    captions.removeAll(QStringLiteral("PINNED"));
    EXPECT_EQ(captions.first(), QStringLiteral("UNREAD"));
}

TEST_F(MailListTest, collapsedGroupsSurviveRebuildAndRestart) {
    // A pointer and not a reference, because the window is closed and opened again halfway and f
    // must then lead to the new one.
    TMailForm* f = &Open();
    Group(*f, 0);
    const TMsgRow* older = nullptr;
    for (const TMsgRow* r : TopRows(*f))
        if (r->Kind == rkDateGroup + 14) older = r;
    ASSERT_NE(older, nullptr);
    // Collapsing goes through the view, as a click would do it. The window hears of it and sets
    // one bit for the slot, 1 << 14 for the older group.
    f->MessagesVT->collapse(f->NodeOf(older));
    EXPECT_EQ(Settings::Mail::CollapsedSections.Get(), 1 << 14);
    f->RebuildMessageList(false);
    // The rebuild has made new rows, so they are fetched again; older points at a row of the build
    // before.
    for (const TMsgRow* r : TopRows(*f))
        EXPECT_EQ(f->MessagesVT->isExpanded(f->NodeOf(r)), r->Kind != rkDateGroup + 14) << int(r->Kind);
    // A field group keeps its key in the list setting.
    Group(*f, 703);
    const TMsgRow* unread = nullptr;
    for (const TMsgRow* r : TopRows(*f))
        if (f->GetGroupCaption(r, true) == QStringLiteral("UNREAD")) unread = r;
    ASSERT_NE(unread, nullptr);
    f->MessagesVT->collapse(f->NodeOf(unread));
    // A field section is remembered by the number of the field and its text. The section of the
    // same name under another field thus has a key of its own.
    EXPECT_TRUE(Settings::Mail::MailCollapsedFieldSections.Get().contains(QStringLiteral("703=UNREAD")));
    // A new window (the next run) builds them collapsed again.
    CloseForm();
    f = &Open();
    Group(*f, 703);
    for (const TMsgRow* r : TopRows(*f))
        if (f->GetGroupCaption(r, true) == QStringLiteral("UNREAD")) EXPECT_FALSE(f->MessagesVT->isExpanded(f->NodeOf(r)));
    Group(*f, 0);
    for (const TMsgRow* r : TopRows(*f))
        if (r->Kind == rkDateGroup + 14) EXPECT_FALSE(f->MessagesVT->isExpanded(f->NodeOf(r)));
    // Expanding forgets it.
    for (const TMsgRow* r : TopRows(*f))
        if (r->Kind == rkDateGroup + 14) f->MessagesVT->expand(f->NodeOf(r));
    EXPECT_EQ(Settings::Mail::CollapsedSections.Get(), 0);
}

TEST_F(MailListTest, keptReadMessagesStayInAnUnreadOnlyViewUntilCleared) {
    TMailForm& f = Open();
    // Checking the action does not emit triggered, so the command behind it does not run and the
    // list is rebuilt by hand. Further down trigger() is used where the command itself is wanted.
    f.HideReadMsg->setChecked(true);
    f.RebuildMessageList(false);
    TMessage* unread = nullptr;
    f.FListModel->ForEach([&](TMsgRow* R) {
        if (TMessage* m = f.MessageOf(R)) {
            // With the switch on the list must hold unread messages only. One that is not pinned
            // is picked for the rest of the test.
            EXPECT_TRUE(m->Unread());
            if (!unread && !m->IsPinned()) unread = m;
        }
    });
    ASSERT_NE(unread, nullptr);
    const qint64 id = unread->idItem();
    // The order matters: the id is put into the kept set before the message becomes read. The
    // rebuild then finds a read message which it shows because of the set alone.
    f.KeepRead(QString::number(id), true, true);
    unread->SetUnread(false);
    f.RebuildMessageList(false);
    EXPECT_NE(RowOfID(f, id), nullptr) << "kept while the view is unchanged";
    // Leaving the switch (and the folder) empties the set.
    f.HideReadMsg->trigger();
    // The first trigger switches the view off and empties the set. The second switches it on
    // again, and as the message is read and no longer kept, its row is gone.
    EXPECT_TRUE(f.FKeptRead.isEmpty());
    f.HideReadMsg->trigger();
    EXPECT_EQ(RowOfID(f, id), nullptr);
    // Marking unread takes it out of the set.
    f.FKeptRead.insert(QString::number(id));
    // With false as second argument the id is taken out of the set, here after it was put in by
    // hand.
    f.KeepRead(QString::number(id), false, false);
    EXPECT_TRUE(f.FKeptRead.isEmpty());
    // Without an unread-only view nothing is kept.
    f.HideReadMsg->setChecked(false);
    f.KeepRead(QString::number(id), true, false);
    EXPECT_TRUE(f.FKeptRead.isEmpty());
}

TEST_F(MailListTest, nextAndPreviousMessagePassOverGroupRows) {
    TMailForm& f = Open();
    Group(f, 0);
    auto rows = TopRows(f);
    ASSERT_GE(rows.size(), 3u);
    // rows[0] is the pinned group, so these are the first two date groups. Between the last
    // message of one and the first of the other lies a group row that has to be stepped over.
    const TMsgRow* a = rows[1];
    const TMsgRow* b = rows[2];
    const qint64 lastOfA = f.MessageOf(a->Children.back().get())->idItem();
    const qint64 firstOfB = f.MessageOf(b->Children.front().get())->idItem();
    // True goes forward and false back. The answer is 0 when the list shows another folder, when
    // the id has no row, or when the end of the list is reached.
    EXPECT_EQ(f.GetMessage(Work.Inbox(), lastOfA, true), firstOfB);
    EXPECT_EQ(f.GetMessage(Work.Inbox(), firstOfB, false), lastOfA);
    EXPECT_EQ(f.GetMessage(Home.Inbox(), lastOfA, true), 0) << "another folder";
    EXPECT_EQ(f.GetMessage(Work.Inbox(), 987654321, true), 0) << "no such row";
    const TMsgRow* last = rows.back()->Children.back().get();
    EXPECT_EQ(f.GetMessage(Work.Inbox(), f.MessageOf(last)->idItem(), true), 0);
}

TEST_F(MailListTest, statusLineFollowsTheThreeSettings) {
    TMailForm& f = Open();
    const int total = int(MessagesOf(Work.Inbox()).size());
    int unread = 0;
    // Counted over the rows shown, so the expected text does not rest on the number the window has
    // worked out itself.
    f.FListModel->ForEach([&](TMsgRow* R) {
        if (TMessage* m = f.MessageOf(R)) unread += m->Unread();
    });
    f.UpdateStatusLine();
    EXPECT_EQ(f.StatusText(), QStringLiteral("Items: %1      unread: %2").arg(total).arg(unread));
    // With everything selected the count of selected rows takes the place of the unread count. It
    // returns as soon as the selection is cleared.
    f.MessagesVT->selectAll();
    f.UpdateStatusLine();
    // Every selected row counts, the pinned group's too.
    EXPECT_EQ(f.StatusText(), QStringLiteral("Items: %1      Selected: %2").arg(total).arg(total + 1));
    // Each part of the line has a setting of its own, and a part that is switched off leaves no
    // gap behind.
    Settings::Statusbar::ItemsInViewShow = false;
    f.UpdateStatusLine();
    EXPECT_EQ(f.StatusText(), QStringLiteral("Selected: %1").arg(total + 1));
    f.MessagesVT->selectionModel()->clearSelection();
    f.UpdateStatusLine();
    EXPECT_EQ(f.StatusText(), QStringLiteral("unread: %1").arg(unread));
    Settings::Statusbar::SelectedInViewShow = false;
    f.UpdateStatusLine();
    EXPECT_EQ(f.StatusText(), QStringLiteral("unread: %1").arg(unread));
}

TEST_F(MailListTest, panesFollowTheLayoutAndTheSplitterLimits) {
    TMailForm& f = Open();
    Settings::Layout::MailMessageHeight = 250;
    Settings::Layout::MailMessageWidth = 400;
    Settings::Layout::MailFoldersWidth = 180;
    // Views 7 and 3 are not layouts of their own and are treated as 2. The 3 also switches the
    // cards on, and it comes last so that the check after the loop sees its effect.
    for (int view : {0, 1, 2, 7, 3}) {
        for (bool preview : {true, false}) {
            Settings::Mail::View = view;
            Settings::Mail::ShowPreview = preview;
            f.ArrangePanes();
            QApplication::processEvents();
            // A second round, for layout events that were posted while the first one was handled.
            QApplication::processEvents();
            const int layout = TMailForm::NormalizedView();
            SCOPED_TRACE(testing::Message() << "view " << view << " preview " << preview);
            EXPECT_EQ(layout, view == 0 || view == 1 ? view : 2);
            EXPECT_EQ(f.MessagePan->isVisible(), preview);
            EXPECT_EQ(f.FoldersVT->width(), 180);
            // In layout 1 the list panel sits in Splitter2 and MessagesPan is the first part of
            // the vertical Splitter1, with the stored height while the preview is shown. In the
            // other two MessagesPan stands beside the folder tree, and the stored size applies to
            // the list panel: its width in layout 2, its height in layout 0.
            if (layout == 1) {
                EXPECT_EQ(f.Splitter1->orientation(), Qt::Vertical);
                EXPECT_EQ(f.Splitter1->indexOf(f.MessagesPan), 0);
                EXPECT_EQ(f.Splitter2->indexOf(f.MsgListPnl), 1);
                if (preview) EXPECT_EQ(f.MessagesPan->height(), 250);
            } else {
                EXPECT_EQ(f.Splitter2->indexOf(f.FoldersVT), 0);
                EXPECT_EQ(f.Splitter2->indexOf(f.MessagesPan), 1);
                EXPECT_EQ(f.Splitter1->orientation(), layout == 2 ? Qt::Horizontal : Qt::Vertical);
                if (preview) EXPECT_EQ(layout == 2 ? f.MsgListPnl->width() : f.MsgListPnl->height(), layout == 2 ? 400 : 250);
                else EXPECT_EQ(layout == 2 ? f.MsgListPnl->width() : f.MsgListPnl->height(),
                               layout == 2 ? f.MessagesPan->width() : f.MessagesPan->height());
            }
        }
    }
    EXPECT_TRUE(Settings::Mail::CardView.Get()) << "legacy 3 is the vertical card layout";
    // The vertical layout keeps 200 pixels for the preview.
    Settings::Mail::View = 2;
    Settings::Mail::ShowPreview = true;
    f.ArrangePanes();
    QApplication::processEvents();
    const int width = f.MessagesPan->width();
    // Splitter1Accepted returns the position it allows for the one asked. In a pane 1000 wide, 900
    // is cut to 799, which leaves the preview its 200 pixels, and that value goes into the
    // setting; 300 leaves room enough and comes back unchanged.
    EXPECT_EQ(f.Splitter1Accepted(width - 100), width - 201);
    EXPECT_EQ(Settings::Layout::MailMessageWidth.Get(), width - 201);
    EXPECT_EQ(f.Splitter1Accepted(300), 300);
    // The classic layout keeps 60 scaled pixels below the list.
    Settings::Mail::View = 0;
    f.ArrangePanes();
    QApplication::processEvents();
    const int height = f.MessagesPan->height();
    // Asked for the full height, the list gives up 60 scaled pixels and the width of the splitter
    // handle. The 200 asked for next lies within the limit, is taken as it is and is stored.
    EXPECT_EQ(f.Splitter1Accepted(height), height - ScaleByDPI(60) - f.Splitter1->handleWidth());
    EXPECT_EQ(f.Splitter1Accepted(200), 200);
    EXPECT_EQ(Settings::Layout::MailMessageHeight.Get(), 200);
    // The quick reply pane leaves 110 scaled pixels of message text.
    f.QuickReplySpl->setSizes({10, 5000});
    // The split set just before leaves the message text almost nothing. The resize handler has to
    // correct it and then store the height that the quick reply really got.
    f.MessagePanResize();
    EXPECT_GE(f.QuickReplySpl->sizes().value(0), ScaleByDPI(110));
    EXPECT_EQ(Settings::Layout::MailQuickReplyHeight.Get(), f.QuickReplySpl->sizes().value(1));
}

TEST_F(MailListTest, aNarrowWindowTakesFromTheFolderTreeAndThePreviewBeforeTheCardList) {
    Settings::Layout::MailFoldersWidth = 240;
    Settings::Layout::MailMessageWidth = 475;
    Settings::Mail::CardView = true;
    TMailForm& f = Open();
    // The limit is measured in the list's own font, 25 average characters, and not in fixed
    // pixels, so it holds for different fonts and scalings.
    const int readable = QFontMetrics(f.MessagesVT->font()).averageCharWidth() * 25;
    struct TCase {
        int Width;
        bool Preview;
        bool Arrange; // the panes laid out at this size (a module switch)
    };
    // Laid out small, grown, laid out small again, grown: the sizes of the
    // settings come back after a squeeze.
    for (const TCase& c : {TCase{560, true, true}, TCase{1350, true, false}, TCase{520, true, true},
                           TCase{1350, true, false}, TCase{430, false, true}, TCase{1350, false, false}}) {
        SCOPED_TRACE(testing::Message() << "width " << c.Width << " preview " << c.Preview);
        Settings::Mail::View = 2;
        Settings::Mail::ShowPreview = c.Preview;
        f.resize(c.Width, 500);
        QApplication::processEvents();
        // Where Arrange is false the window is just resized, so the sizes must also be right
        // without a new layout of the panes.
        if (c.Arrange) f.ArrangePanes();
        QApplication::processEvents();
        QApplication::processEvents();
        EXPECT_GE(f.MsgListPnl->width(), readable) << "cards squeezed below a readable subject";
        // After a squeeze the wide window must show 240 and 475 again. This fails if the squeezed
        // widths were written into the settings or kept by the splitters.
        if (c.Width > 1000) {
            EXPECT_EQ(f.FoldersVT->width(), 240);
            if (c.Preview) {
                EXPECT_EQ(f.MsgListPnl->width(), 475);
                EXPECT_GT(f.MessagePan->width(), f.MsgListPnl->width()) << "the preview takes the rest";
            }
        } else if (c.Preview) {
            EXPECT_LT(f.FoldersVT->width(), 240) << "the folder tree gives way first";
        }
        if (c.Preview) EXPECT_GE(f.MessagePan->width(), 200);
    }
    Settings::Layout::MailFoldersWidth.Reset();
    Settings::Layout::MailMessageWidth.Reset();
}

TEST_F(MailListTest, newMailInTheShownFlatInboxIsAddedWithoutRebuild) {
    TMailForm& f = Open();
    // Group -2 is no grouping, where a new message can be added as a row without looking for its
    // group.
    f.FView->SetGroupBy(-2);
    f.RebuildMessageList(false);
    // FBuildCount goes up with each build of the list. That it stays the same is the proof that
    // the row was added in place.
    const int builds = f.FBuildCount;
    ClearActionLogForTesting();
    vexatest::TFixtureMessageShape shape;
    shape.Folder = Work.Inbox();
    shape.Date = FixedNow();
    shape.Subject = QStringLiteral("Arrived now");
    shape.Unread = true;
    // Stores the message in the database and in the fixture's record. The window learns of it
    // through the posted event below.
    const qint64 id = AddMessage(shape).ID;
    Post(f, Work.Inbox());
    WaitQueue(f);
    EXPECT_NE(RowOfID(f, id), nullptr);
    EXPECT_EQ(f.FBuildCount, builds);
    const QString log = ActionLogText();
    // The log line names what the refresh did: A for added and D for deleted rows. An AD would
    // mean that rows were also taken out, though nothing was deleted.
    EXPECT_TRUE(log.contains(QStringLiteral("MailTick A"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("MailTick AD")));
    EXPECT_EQ(f.GetMessageRowCount(), int(MessagesOf(Work.Inbox()).size()));
    // The counts of the folder follow.
    EXPECT_EQ(f.FFolderView->FAccounts.FindFolder(Work.Inbox())->UnreadCount(), StoredUnread(Work.Inbox()));
    // New mail of a folder not shown leaves the list alone.
    shape.Folder = Home.Inbox();
    // The same shape with another folder. The shown list must stay as it is, while the unread
    // count in the folder tree follows.
    AddMessage(shape);
    Post(f, Home.Inbox());
    WaitQueue(f);
    EXPECT_EQ(f.FBuildCount, builds);
    EXPECT_EQ(f.FFolderView->FAccounts.FindFolder(Home.Inbox())->UnreadCount(), StoredUnread(Home.Inbox()));
}

TEST_F(MailListTest, theShownListFindsItsMessagesByIdFromTheLoadOnAcrossRefreshes) {
    TMailForm& f = Open();
    f.FView->SetGroupBy(-2);
    f.RebuildMessageList(false);
    TMessageList& shown = f.FView->Messages();
    // Made with the load, not by the first lookup of a refresh.
    EXPECT_TRUE(shown.HasIDIndex());
    // The fixture's record of the folder, less the message deleted.
    const auto expectStoredFound = [&](const char* Step, qint64 Deleted = 0) {
        // This record does not learn of a deletion made through a TMessageList, so the caller
        // names the deleted id and one message less is expected.
        const std::vector<vexatest::TFixtureMessage> stored = MessagesOf(Work.Inbox());
        EXPECT_EQ(shown.Count(), qsizetype(stored.size()) - (Deleted ? 1 : 0)) << Step;
        for (const vexatest::TFixtureMessage& m : stored) {
            if (m.ID == Deleted) continue;
            // The id of the message found is compared too, because an index that went wrong could
            // return a neighbour instead of nothing.
            const TMessage* found = shown.FindMessage(m.ID);
            EXPECT_TRUE(found && found->idItem() == m.ID) << Step << ": " << m.ID;
        }
    };
    expectStoredFound("loaded");
    vexatest::TFixtureMessageShape shape;
    shape.Folder = Work.Inbox();
    shape.Date = FixedNow();
    shape.Subject = QStringLiteral("Found by id");
    const qint64 added = AddMessage(shape).ID;
    Post(f, Work.Inbox());
    WaitQueue(f);
    ASSERT_NE(shown.FindMessage(added), nullptr);
    EXPECT_NE(RowOfID(f, added), nullptr);
    expectStoredFound("one added");
    qint64 gone = 0;
    // Any message will do except the one just added and the two pinned ones, whose rows lie in a
    // group. The last one that fits is taken.
    for (const vexatest::TFixtureMessage& m : MessagesOf(Work.Inbox()))
        if (m.ID != added && m.ID != PinnedRootID && m.ID != PinnedReplyID) gone = m.ID;
    ASSERT_NE(gone, 0);
    {
        // A list of its own on the same database acts like another window: it deletes the message
        // while the shown list knows nothing of it until the event arrives.
        TMessageList list(*DB);
        list.Load(QString::number(gone));
        list.DeleteMessage(gone, false);
    }
    Post(f, Work.Inbox());
    WaitQueue(f);
    EXPECT_EQ(shown.FindMessage(gone), nullptr);
    EXPECT_EQ(RowOfID(f, gone), nullptr);
    expectStoredFound("one deleted", gone);
}

TEST_F(MailListTest, groupedRefreshDeletesRowsAndRebuildsForANewGroup) {
    TMailForm& f = Open();
    // A folder of its own, so that the groups are known: two messages of today and one forty days
    // old make exactly two.
    const qint64 folder = AddFolder(*Work.Account, QStringLiteral("Refresh"));
    vexatest::TFixtureMessageShape shape;
    shape.Folder = folder;
    shape.Date = DaysAgo(0);
    const qint64 today1 = AddMessage(shape).ID;
    shape.Date = DaysAgo(0, 8);
    AddMessage(shape);
    shape.Date = DaysAgo(40);
    const qint64 old = AddMessage(shape).ID;
    // The folder was added after the window had loaded its tree, so the tree is read again before
    // the folder can be selected.
    f.LoadFolderTree(true, folder);
    f.FView->SetGroupBy(0);
    f.RebuildMessageList(false);
    ASSERT_EQ(f.GetSelectedFolderID(), folder);
    ASSERT_EQ(TopRows(f).size(), 2u);
    ASSERT_TRUE(f.CanInsertIntoGroups());
    // Another window deletes the only message of its group.
    {
        TMessageList list(*DB);
        list.Load(QString::number(old));
        list.DeleteMessage(old, false);
    }
    // Taken after the rebuilds of the preparation, so that what follows is measured from here.
    const int builds = f.FBuildCount;
    ClearActionLogForTesting();
    Post(f, folder);
    WaitQueue(f);
    EXPECT_EQ(RowOfID(f, old), nullptr);
    ASSERT_EQ(TopRows(f).size(), 1u) << "the emptied group went";
    EXPECT_EQ(f.FBuildCount, builds);
    EXPECT_TRUE(ActionLogText().contains(QStringLiteral("MailTick D")));
    // A message in today's group goes in place; one of a group not shown
    // rebuilds the list and keeps the selection.
    SelectNodesByIDs(f.MessagesVT, QString::number(today1));
    shape.Date = DaysAgo(0, 6);
    const qint64 early = AddMessage(shape).ID;
    Post(f, folder);
    WaitQueue(f);
    EXPECT_EQ(f.FBuildCount, builds);
    EXPECT_EQ(RowOfID(f, early)->Parent->Kind, rkDateGroup);
    // Twenty days before a Wednesday is three weeks ago, slot 9, and the list has no such group
    // yet. A group is not added in place, hence exactly one build more, after which the message
    // selected before has the focus again.
    shape.Date = DaysAgo(20);
    const qint64 threeWeeks = AddMessage(shape).ID;
    Post(f, folder);
    WaitQueue(f);
    EXPECT_EQ(f.FBuildCount, builds + 1);
    ASSERT_NE(RowOfID(f, threeWeeks), nullptr);
    EXPECT_EQ(RowOfID(f, threeWeeks)->Parent->Kind, rkDateGroup + 9);
    EXPECT_EQ(f.GetFocusedMessageID(), today1);
}

TEST_F(MailListTest, aMoveRefreshesBothFoldersAndWaitsForTheWriteTransaction) {
    TMailForm& f = Open();
    const auto inbox = MessagesOf(Work.Inbox());
    qint64 moved = 0;
    // An unread message is chosen so that the move changes the unread count of the inbox. The
    // pinned reply is left alone.
    for (const auto& m : inbox)
        if (m.Unread && m.ID != PinnedReplyID) moved = m.ID;
    ASSERT_NE(moved, 0);
    // Read before the move, to compare with the count after the refresh.
    const int inboxUnread = f.FFolderView->FAccounts.FindFolder(Work.Inbox())->UnreadCount();
    // Nothing runs while the main connection's write transaction is open.
    TWriteTransaction tr(*Program);
    {
        TMessageList list(*DB);
        list.Load(QString::number(moved));
        TMessage* m = list.FindMessage(moved);
        ASSERT_NE(m, nullptr);
        m->SetidFolder(WorkProjects);
        m->Store(false);
    }
    // A move is announced once for each of the two folders, and each time the event names the
    // other one as second.
    Post(f, WorkProjects, Work.Inbox());
    Post(f, Work.Inbox(), WorkProjects);
    // A plain wait of 600 milliseconds, time for the refresh timer to fire. The queue must still
    // be filled and the old row still shown, since the refresh holds back while the transaction is
    // open.
    WaitFor([] { return false; }, 600);
    EXPECT_FALSE(f.FChangedFolders.isEmpty());
    EXPECT_NE(RowOfID(f, moved), nullptr);
    tr.Rollback();
    WaitQueue(f);
    EXPECT_EQ(RowOfID(f, moved), nullptr);
    EXPECT_EQ(f.FFolderView->FAccounts.FindFolder(Work.Inbox())->UnreadCount(), inboxUnread - 1);
    EXPECT_EQ(f.FFolderView->FAccounts.FindFolder(WorkProjects)->UnreadCount(), StoredUnread(WorkProjects));
}

TEST_F(MailListTest, messageReloadOfAnIdNotListedIsIgnored) {
    TMailForm& f = Open();
    // TotalRows covers the rows at all levels, so a row added inside the pinned group would be
    // noticed as well.
    const int rows = f.FListModel->TotalRows();
    ClearActionLogForTesting();
    PostMessageReload(987654321);
    QApplication::processEvents();
    EXPECT_EQ(f.FListModel->TotalRows(), rows);
    EXPECT_FALSE(ActionLogText().contains(QStringLiteral("MsgLoaded")));
    // The counter-check: an id that is listed does leave MsgLoaded in the log, so the missing
    // entry before means that the unknown id was ignored.
    PostMessageReload(PinnedRootID);
    QApplication::processEvents();
    EXPECT_TRUE(ActionLogText().contains(QStringLiteral("MsgLoaded")));
    EXPECT_NE(RowOfID(f, PinnedRootID), nullptr);
}

// ---- Long builds -------------------------------------------------------------------------------

class MailLongBuildTest : public MailListTest {
protected:
    // Five thousand messages in the shown list, in memory.
    void FillMemory(TMailForm& F, int Count) {
        // Nothing is stored, so the tests go on with RebuildMessageList(false); a rebuild with
        // true would read the folder and drop these messages. Dates are spread over thirty days,
        // and every second message is unread.
        TMessageList& list = F.FView->Messages();
        // The shown rows point at the messages about to be freed.
        F.FListModel->Clear();
        list.Clear();
        for (int i = 0; i < Count; ++i) {
            TMessage* m = list.AddNew();
            m->SetidFolder(Work.Inbox());
            m->SetReceived(DaysAgo(i % 30));
            m->SetUnread(i % 2);
        }
    }
};

// Counts the key presses that reach a widget.
class TKeyCounter : public QObject {
public:
    int Keys = 0;
    // Returns false, so the key is counted and still goes on to the widget.
    bool eventFilter(QObject*, QEvent* Event) override {
        if (Event->type() == QEvent::KeyPress) ++Keys;
        return false;
    }
};

TEST_F(MailLongBuildTest, aKeyDuringALongBuildAbandonsItOnce) {
    TMailForm& f = Open();
    FillMemory(f, 5000);
    // With 0 the build looks for waiting input at every opportunity and not just after 200
    // milliseconds, so it notices the key however fast the machine is.
    TMailForm::InputCheckInterval = 0;
    TKeyCounter counter;
    f.MessagesVT->installEventFilter(&counter);
    // Posted and not sent: the key must still be waiting in the queue when the build starts.
    QCoreApplication::postEvent(f.MessagesVT, new QKeyEvent(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier));
    const int builds = f.FBuildCount;
    f.RebuildMessageList(false);
    // The build has given up and returned. It has asked for a repeat through FRebuildAgain and the
    // running FindTimer, and it has reset FLoading, so that the repeat can start.
    EXPECT_TRUE(f.FRebuildAgain);
    EXPECT_TRUE(f.FindTimer->isActive());
    EXPECT_FALSE(f.FLoading);
    EXPECT_LT(f.FListModel->TotalRows(), 5000);
    WaitFor([&] { return !f.FindTimer->isActive() && f.FBuildCount > builds + 1; });
    QApplication::processEvents();
    // The abandoned build and its repeat make two. A third would mean that the repeat was
    // abandoned again, which could go on for ever.
    EXPECT_EQ(f.FBuildCount, builds + 2);
    EXPECT_EQ(f.FListModel->TotalRows(), 5000);
    // The key reaches the list exactly once: it is neither swallowed by the check for input nor
    // delivered a second time after the repeat.
    EXPECT_EQ(counter.Keys, 1);
    f.MessagesVT->removeEventFilter(&counter);
}

TEST_F(MailLongBuildTest, aFolderChangeDuringALongBuildShowsTheNewFolderComplete) {
    TMailForm& f = Open();
    FillMemory(f, 5000);
    TMailForm::InputCheckInterval = 0;
    // Fires the next time events are handled, which with an interval of 0 is meant to be in the
    // middle of the build below. It changes the folder and asks for a rebuild while the first one
    // may still be running.
    QTimer::singleShot(0, &f, [&] {
        SelectNodesByIDs(f.FoldersVT, QString::number(Home.Inbox()));
        f.RebuildMessageList(true, QString(), true);
    });
    f.RebuildMessageList(false);
    WaitFor([&] { return !f.FLoading && !f.ShowMessagesTimer->isActive(); });
    EXPECT_EQ(f.GetSelectedFolderID(), Home.Inbox());
    // A full count shows that the new folder was built to the end and that no rows of the five
    // thousand are left over. No request may remain pending after it.
    EXPECT_EQ(f.GetMessageRowCount(), int(MessagesOf(Home.Inbox()).size()));
    EXPECT_FALSE(f.FPendingRebuild.Asked);
}

} // namespace

namespace {

TEST_F(MailListTest, aFailedRefreshKeepsTheRestOfTheQueueGoing) {
    TMailForm& f = Open();
    f.QueueFolderRefresh(Work.Inbox());
    f.QueueFolderRefresh(Home.Inbox());
    // The timer is stopped so that the refresh runs just once, through the direct call below.
    f.UpdateFolderTimer->stop();
    ClearActionLogForTesting();
    // The main connection goes away under the refresh.
    static_cast<TDB&>(*Program).Close();
    EXPECT_ANY_THROW(f.UpdateFolderTimerTimer());
    // The folder that failed has left the queue and is not tried again, while the next one stays
    // and the timer runs for it. Otherwise one bad folder would block those behind it.
    EXPECT_EQ(f.FChangedFolders, QStringList{QString::number(Home.Inbox())});
    EXPECT_TRUE(f.UpdateFolderTimer->isActive()) << "the next folder is not left waiting";
    EXPECT_TRUE(ActionLogText().contains(QStringLiteral("Error")));
    // The connection is closed, so the refresh still waiting must not run after the test.
    f.UpdateFolderTimer->stop();
    f.FChangedFolders.clear();
}

TEST_F(MailListTest, aFailedBuildResetsTheBuildState) {
    TMailForm& f = Open();
    ClearActionLogForTesting();
    static_cast<TDB&>(*Program).Close();
    // The load needs the closed connection and throws. On the way out the loading flag and the
    // model's build must be ended, or later rebuilds would find one still going.
    EXPECT_ANY_THROW(f.RebuildMessageList(true));
    EXPECT_FALSE(f.FLoading);
    EXPECT_FALSE(f.FListModel->Building());
    EXPECT_TRUE(ActionLogText().contains(QStringLiteral("Loading end")));
    EXPECT_FALSE(f.FPendingRebuild.Asked);
}

TEST_F(MailListTest, selectingAnIdThatNoFolderHoldsKeepsIt) {
    TMailForm& f = Open();
    const qint64 before = f.GetSelectedFolderID();
    // Nothing can be shown for this id, so the folder does not change. The view keeps the id all
    // the same as its selected one.
    f.SelectRecord(123456789, QString());
    EXPECT_EQ(f.GetSelectedFolderID(), before);
    EXPECT_EQ(f.FView->SelectedID(), 123456789);
    // A message of another folder: its folder and its row.
    const qint64 home = MessagesOf(Home.Inbox()).front().ID;
    f.SelectRecord(home, QString());
    // Selecting a message elsewhere changes the folder first, and its list is loaded through the
    // timer, so the row can be checked only after that.
    WaitFor([&] { return !f.FLoading && !f.ShowMessagesTimer->isActive(); });
    EXPECT_EQ(f.GetSelectedFolderID(), Home.Inbox());
    EXPECT_EQ(f.GetFocusedMessageID(), home);
}

TEST_F(MailListTest, groupButtonCaptionFollowsTheGrouping) {
    TMailForm& f = Open();
    // Zero and the negative numbers have captions of their own. A positive number is a field, and
    // the button then shows the field's name, as the last check does with 706.
    const std::pair<int, const char*> cases[] = {{0, "Date modified"}, {-2, "(none)"}, {-1, "Color"}};
    for (const auto& [group, caption] : cases) {
        f.FView->SetGroupBy(group);
        f.UpdateGroupByCaption();
        EXPECT_EQ(f.GroupByBtn->text(), QString::fromUtf8(caption)) << group;
    }
    f.FView->SetGroupBy(706);
    f.UpdateGroupByCaption();
    EXPECT_EQ(f.GroupByBtn->text(), f.FView->GetFieldName(706));
}

TEST_F(MailListTest, theModuleSlotsAnswerTheSelectionAndTheDisplayedRows) {
    TMailForm& f = Open();
    const QStringList shown = f.GetDisplayed().split(u',', Qt::SkipEmptyParts);
    EXPECT_EQ(shown.size(), int(MessagesOf(Work.Inbox()).size()));
    const qint64 focused = f.GetFocusedMessageID();
    ASSERT_NE(focused, 0);
    EXPECT_EQ(f.GetSelection(false), QString::number(focused));
    // clear() also takes away the current row, which clearSelection() would leave. With false
    // GetSelection now falls back on the view's selected id; with true it answers from the list
    // alone and is empty.
    f.MessagesVT->selectionModel()->clear();
    f.FView->SetSelectedID(focused);
    EXPECT_EQ(f.GetSelection(false), QString::number(focused)) << "the view's selected id";
    EXPECT_EQ(f.GetSelection(true), QString());
    EXPECT_EQ(f.GetSelectedAccount(true)->GetidAccount(), Work.ID);
    EXPECT_FALSE(f.IsAllInboxesSelected());
    EXPECT_EQ(f.GetSelectedFolderHighType(), int(mftInbox));
    EXPECT_EQ(f.FolderTypeOfID(Work.Roles.value(mftSpam)), int(mftSpam));
    // An id that no folder has gives -1, so it cannot be mistaken for a folder type.
    EXPECT_EQ(f.FolderTypeOfID(987654), -1);
    f.FDiagAccountID = Work.ID;
    EXPECT_EQ(f.DiagAccount(), QStringLiteral("1/0/1"));
    f.FDiagAccountID = 0;
    EXPECT_EQ(f.DiagAccount(), QStringLiteral("-"));
    // The view stores the selection and the hide-read switch per user (the
    // user's parameter row is made when the program opens a database).
    Program->ExecWriteSQL(1, QStringLiteral("insert into ParamView (ViewMode,ToDosViewMode) values(0,1)"), false);
    f.HideReadMsg->setChecked(true);
    // SaveData writes the switch and the selected folder to the database. The switch is then
    // turned off in the window alone, and UpdateData has to bring back the stored value.
    f.SaveData();
    EXPECT_EQ(Program->ReadFieldAsInteger(QStringLiteral("select MailHideRead from ParamView")), 1);
    EXPECT_EQ(f.FFolderView->SelectedID(), Work.Inbox());
    f.HideReadMsg->setChecked(false);
    f.UpdateData();
    EXPECT_TRUE(f.HideReadMsg->isChecked()) << "read back at the next reload";
}

TEST_F(MailListTest, shiftDeleteRunsTheDeleteCommandOutsideTheQuickReply) {
    TMailForm& f = Open();
    int deletes = 0;
    QObject::connect(f.DeleteAction, &QAction::triggered, &f, [&] { ++deletes; });
    f.MessagesVT->setFocus();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::ShiftModifier);
    // The key goes straight to the list, so this check does not depend on which window is active.
    QCoreApplication::sendEvent(f.MessagesVT, &press);
    EXPECT_EQ(deletes, 1);
    f.QREditEd->setFocus();
    QApplication::processEvents();
    // Where the window cannot get the keyboard focus, as on some platforms, the steps in the
    // editor are left out.
    if (f.QREditEd->hasFocus()) {
        QKeyEvent again(QEvent::KeyPress, Qt::Key_Delete, Qt::ShiftModifier);
        // Sent to the inner edit widget, where typing arrives. There Shift+Delete belongs to the
        // text and must not delete the message.
        QCoreApplication::sendEvent(f.QREditEd->RichViewEdit(), &again);
        EXPECT_EQ(deletes, 1) << "not in the quick-reply editor";
    }
    int sends = 0;
    QObject::connect(f.QRSendBtn, &QToolButton::clicked, &f, [&] { ++sends; });
    if (f.QREditEd->hasFocus()) {
        // The send button is enabled only with something to send.
        QTextCursor(f.QREditEd->RichViewEdit()->document()).insertText(QStringLiteral("An answer"));
        QKeyEvent send(QEvent::KeyPress, Qt::Key_Return, Qt::ControlModifier);
        QCoreApplication::sendEvent(f.QREditEd->RichViewEdit(), &send);
        EXPECT_EQ(sends, 1);
    }
}

} // namespace

namespace {

TEST_F(MailListTest, changedTagsElsewhereReloadTheShownFolder) {
    TMailForm& f = Open();
    const qint64 id = MessagesOf(Work.Inbox()).back().ID;
    const int builds = f.FBuildCount;
    {
        // Stores the tag through another list, so the message in the shown list still lacks it
        // until the folder is read again.
        TMessageList list(*DB);
        list.Load(QString::number(id));
        list.FindMessage(id)->AddTag(QStringLiteral("walked"));
        list.FindMessage(id)->Store(false);
    }
    PostMessageTagsChanged();
    QApplication::processEvents();
    // One build for one notice. The message is looked up anew afterwards, since the reload may
    // have replaced the object.
    EXPECT_EQ(f.FBuildCount, builds + 1);
    ASSERT_NE(f.FView->Messages().FindMessage(id), nullptr);
    EXPECT_TRUE(f.FView->Messages().FindMessage(id)->GetTags().contains(QStringLiteral("walked")));
    // Hidden, the window is not registered and hears nothing.
    f.hide();
    PostMessageTagsChanged();
    QApplication::processEvents();
    EXPECT_EQ(f.FBuildCount, builds + 1);
    // Hiding the window takes back its handle, and showing it registers it again; the notice sent
    // in between found no receiver.
    EXPECT_EQ(MailWindowHandle(), nullptr);
    f.show();
    EXPECT_EQ(MailWindowHandle(), &f);
}

TEST_F(MailListTest, eventsOfOtherUsersAreRememberedUntilTheWindowHearsThem) {
    TMailForm& f = Open();
    // The flags are static and shared by the mail windows, so the test starts from a known value.
    TMailForm::FToDosChanged = false;
    // No main window shows the module: nothing is posted, the flag stays.
    f.DatabaseEvent(QStringLiteral("TODO"));
    EXPECT_TRUE(TMailForm::FToDosChanged);
    QApplication::processEvents();
    EXPECT_TRUE(TMailForm::FToDosChanged);
    f.DatabaseEvent(QStringLiteral("CATEGORY"));
    EXPECT_TRUE(TMailForm::FCategoriesChanged);
    // The next 1226 applies the to-dos, the next build the categories.
    QCoreApplication::postEvent(&f, new TMailWindowEvent(MailDatabaseEventType, 0, 0));
    QApplication::processEvents();
    // Each flag is cleared where its change is applied: this one by the event, the one for
    // categories not before the next build.
    EXPECT_FALSE(TMailForm::FToDosChanged);
    f.RebuildMessageList(false);
    EXPECT_FALSE(TMailForm::FCategoriesChanged);
}

TEST_F(MailListTest, clickingTheShownFolderAgainLetsKeptReadMessagesGo) {
    TMailForm& f = Open();
    f.HideReadMsg->setChecked(true);
    f.RebuildMessageList(false);
    // The pinned reply is one of the fixture's unread messages, so it has a row in the unread-only
    // view.
    TMessage* unread = f.MessageOf(RowOfID(f, PinnedReplyID));
    ASSERT_NE(unread, nullptr);
    f.KeepRead(QString::number(PinnedReplyID), true, true);
    unread->SetUnread(false);
    f.RebuildMessageList(false);
    EXPECT_NE(RowOfID(f, PinnedReplyID), nullptr);
    const QModelIndex node = f.FocusedFolderNode();
    // The folder is already selected, so the selection does not change and no folder switch can
    // empty the set. The click signal alone has to do it.
    emit f.FoldersVT->clicked(node);
    EXPECT_TRUE(f.FKeptRead.isEmpty());
    EXPECT_EQ(RowOfID(f, PinnedReplyID), nullptr);
}

TEST_F(MailListTest, aPinnedReplyStaysUnderItsPinnedRootInConversations) {
    TMailForm& f = Open();
    // The conversation links as the conversation pass leaves them, shown
    // with the first message on top.
    f.FView->FViewMode = -1;
    // This load comes first, because it brings fresh messages and a parent set before it would be
    // lost. The next rebuild passes false for the same reason.
    f.RebuildMessageList(true, QString(), false, true);
    f.FView->Messages().FindMessage(PinnedReplyID)->SetThreadParent(PinnedRootID);
    f.RebuildMessageList(false, QString(), false, true);
    const TMsgRow* reply = RowOfID(f, PinnedReplyID);
    const TMsgRow* root = RowOfID(f, PinnedRootID);
    ASSERT_NE(reply, nullptr);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->Parent->Kind, rkPinnedGroup);
    // The reply hangs below its root and not directly in the pinned group. It still counts as
    // pinned, and as the last row of the group it ends the pinned part.
    EXPECT_EQ(reply->Parent, root);
    EXPECT_TRUE(f.IsReplyRow(reply));
    EXPECT_TRUE(f.IsInPinned(reply));
    EXPECT_TRUE(f.IsLastPinned(reply));
    EXPECT_TRUE(f.MessagesVT->isExpanded(f.NodeOf(root)));
    // A collapsed conversation stays collapsed for the run.
    f.MessagesVT->collapse(f.NodeOf(root));
    f.RebuildMessageList(false, QString(), false, true);
    // The row is looked up again because the rebuild has replaced it; the collapse is remembered
    // for the message, not for the row.
    EXPECT_FALSE(f.MessagesVT->isExpanded(f.NodeOf(RowOfID(f, PinnedRootID))));
    // Opens the conversation again, since its collapsed state would otherwise last for the rest of
    // the run.
    f.MessagesVT->expand(f.NodeOf(RowOfID(f, PinnedRootID)));
}

} // namespace

namespace {

TEST_F(MailListTest, theShellEntriesAnswerFromTheWindow) {
    TMailForm& f = Open();
    // Registers the mail window's entries; the shell asks for the interface on the next line.
    InstallMailModule();
    IMailWindowShell* window = ShellInterface<IMailWindowShell>();
    ASSERT_NE(window, nullptr);
    for (const auto& [view, word] : {std::pair{0, "Classic"}, std::pair{5, "Wide"}, std::pair{2, "Vertical"}}) {
        Settings::Mail::View = view;
        EXPECT_EQ(window->MailViewKind(), QString::fromLatin1(word)) << view;
    }
    EXPECT_EQ(window->MailSelectedAccount(&f), Work.ID);
    const QString title = window->MailSelectedFolderTitle(*Program, &f);
    // The title is the account's name, a dot and the folder's name.
    EXPECT_TRUE(title.startsWith(QStringLiteral("Work."))) << title.toStdString();
    EXPECT_TRUE(title.endsWith(QStringLiteral("Inbox"))) << title.toStdString();
    QList<qint64> ids;
    // The third argument chooses what is exported: 0 the messages of the shown folder, 1 the
    // selection, 2 those of the whole account. The ids are cleared before each call, so the lists
    // can be compared by themselves.
    ASSERT_TRUE(window->MailExportMessages(*Program, &f, 0, ids));
    EXPECT_EQ(ids.size(), qsizetype(MessagesOf(Work.Inbox()).size()));
    ids.clear();
    ASSERT_TRUE(window->MailExportMessages(*Program, &f, 1, ids));
    EXPECT_EQ(ids, QList<qint64>{f.GetFocusedMessageID()});
    ids.clear();
    ASSERT_TRUE(window->MailExportMessages(*Program, &f, 2, ids));
    // The account's messages are counted over the fixture's full record, whatever folder they lie
    // in.
    size_t work = 0;
    for (const auto& m : Messages) work += m.Account == Work.ID;
    EXPECT_EQ(size_t(ids.size()), work);
    f.FDiagAccountID = Pop.ID;
    EXPECT_EQ(window->MailDiagAccount(&f), QStringLiteral("0/0/1"));
    EXPECT_EQ(window->MailDiagAccount(nullptr), QStringLiteral("-"));
    window->RepaintMailSenders(&f);
}

} // namespace

namespace {

// Paints one row of the list as the view would, under the mouse.
void PaintHot(TMailForm& F, const TMsgRow* Row) {
    // As wide as the viewport, because the buttons are placed from the right edge and should land
    // where they do in the list.
    QImage image(F.MessagesVT->viewport()->width(), 200, QImage::Format_ARGB32);
    QPainter painter(&image);
    QStyleOptionViewItem option;
    option.initFrom(F.MessagesVT->viewport());
    option.rect = QRect(0, 0, image.width(), F.FListDelegate->RowHeight(Row));
    option.state = QStyle::State_Enabled | QStyle::State_MouseOver;
    // Painting also stores the rectangles of the buttons in the window. Those rectangles, and not
    // the picture, are what the test looks at.
    F.FListDelegate->paint(&painter, option, F.NodeOf(Row));
}

TEST_F(MailListTest, quickActionButtonsTakeTheirPlacesFromTheRight) {
    TMailForm& f = Open();
    const TMsgRow* row = RowOfID(f, MessagesOf(Work.Inbox()).back().ID);
    ASSERT_NE(row, nullptr);
    Settings::Mail::QAActions = QStringLiteral("120");
    PaintHot(f, row);
    EXPECT_FALSE(f.FStarredRect.isEmpty());
    EXPECT_FALSE(f.FFollowUpIconRect.isEmpty());
    EXPECT_GT(f.FStarredRect.left(), f.FFollowUpIconRect.right()) << "the star at the right, the flag left of it";
    EXPECT_TRUE(f.FReadUnreadRect.isEmpty());
    EXPECT_FALSE(f.FReadUnreadRect2.isEmpty());
    EXPECT_FALSE(f.FDeleteRect.isEmpty()) << "QADelArch 1";
    Settings::Mail::QAActions = QStringLiteral("0");
    // The earlier painting has left rectangles behind. With no button wanted this one must empty
    // them, or a click could hit a button that is no longer drawn.
    PaintHot(f, row);
    for (const QRect* r : {&f.FStarredRect, &f.FFollowUpIconRect, &f.FReadUnreadRect, &f.FPinRect, &f.FMoveToRect})
        EXPECT_TRUE(r->isEmpty());
    Settings::Mail::QAActions = QStringLiteral("113");
    PaintHot(f, row);
    // The digit 3 stands for this button: its rectangle was empty with 120 and is filled now that
    // the doubled 1 has brought back 123.
    EXPECT_FALSE(f.FReadUnreadRect.isEmpty()) << "reset to 123";
    EXPECT_GT(f.FReadUnreadRect.left(), f.FStarredRect.right());
    Settings::Mail::QAActions.Reset();
}

TEST_F(MailListTest, aCardIsAsWideAsTheListAndATableColumnKeepsItsWidth) {
    // Two ways to the cards: set before the window opens, or switched on in a window that has
    // shown the table, whose column widths must not carry over.
    for (bool fromTable : {false, true}) {
        SCOPED_TRACE(fromTable ? "after the table" : "cards from the start");
        Settings::Mail::CardView = !fromTable;
        TMailForm& f = Open();
        f.resize(1200, 800);
        QApplication::processEvents();
        if (fromTable) {
            Settings::Mail::CardView = true;
            ASSERT_TRUE(f.LoadMessageViewColumns());
            f.RebuildMessageList(true, QString(), true);
            QApplication::processEvents();
        }
        const int width = f.MessagesVT->viewport()->width();
        // Wider than the 100 pixels a column gets by itself.
        ASSERT_GT(width, 200);
        // One pixel of rounding is allowed. The column and the rectangle of the first row are both
        // measured, as a row could be narrower than its column.
        EXPECT_GE(f.MessagesVT->columnWidth(0), width - 1);
        ASSERT_GT(f.FListModel->rowCount(QModelIndex()), 0);
        EXPECT_GE(f.MessagesVT->visualRect(f.FListModel->index(0, 0, QModelIndex())).width(), width - 1);
        // Back in the table the columns take their own widths again.
        Settings::Mail::CardView = false;
        // In the table the last column must not be stretched any more; the cards need the full
        // width, the table keeps its stored widths.
        ASSERT_TRUE(f.LoadMessageViewColumns());
        EXPECT_FALSE(f.MessagesVT->header()->stretchLastSection());
        CloseForm();
    }
    Settings::Mail::CardView.Reset();
}

TEST_F(MailListTest, rowHeightsFollowTheCardLayout) {
    TMailForm& f = Open();
    const int dnh = f.FListDelegate->DefaultRowHeight();
    Settings::Mail::CardView = true;
    Settings::Mail::ShowPreviewText = true;
    Group(f, 0);
    const TMsgRow* first = TopRows(f).front();
    const TMsgRow* second = TopRows(f).at(1);
    // The first group row at the top is two pixels higher than the groups after it.
    EXPECT_EQ(f.FListDelegate->RowHeight(first), dnh + 4);
    EXPECT_EQ(f.FListDelegate->RowHeight(second), dnh + 2);
    // A read, untagged, unpinned card with and without the preview line.
    const TMsgRow* card = nullptr;
    // Unread, pinned or tagged messages can have a different height, so a plain read card is
    // looked for.
    f.FListModel->ForEach([&](TMsgRow* R) {
        TMessage* m = f.MessageOf(R);
        if (!card && m && !m->Unread() && !m->IsPinned() && m->GetTags().isEmpty()) card = R;
    });
    ASSERT_NE(card, nullptr);
    // With a default row of 20 the card is 67 high with the preview line and 52 without it, and as
    // a table row it is 20.
    EXPECT_EQ(f.FListDelegate->RowHeight(card), dnh * 3 + 7);
    Settings::Mail::ShowPreviewText = false;
    EXPECT_EQ(f.FListDelegate->RowHeight(card), dnh * 2 + 12);
    Settings::Mail::CardView = false;
    EXPECT_EQ(f.FListDelegate->RowHeight(card), dnh);
    Settings::Mail::ShowPreviewText.Reset();
    Settings::Mail::CardView.Reset();
    // A pinned read message shows no preview line.
    TMessage* pinned = f.FView->Messages().FindMessage(PinnedRootID);
    ASSERT_NE(pinned, nullptr);
    EXPECT_EQ(f.ShowsPreviewText(pinned), pinned->Unread());
}

} // namespace

namespace {

TEST_F(MailListTest, aFolderStructureChangeRebuildsTheTreeWithTheQueueEmptied) {
    TMailForm& f = Open();
    f.QueueFolderRefresh(Home.Inbox());
    // With the timer stopped, the queued folder can leave the queue only through the event that
    // follows.
    f.UpdateFolderTimer->stop();
    ClearActionLogForTesting();
    QCoreApplication::postEvent(&f, new TMailWindowEvent(MailFolderTreeChangedEventType, Work.ID, 0));
    QApplication::processEvents();
    EXPECT_TRUE(ActionLogText().contains(QStringLiteral("FoldersChanged %1").arg(Work.ID)));
    // The queue is emptied because the tree read anew already has the current counts.
    EXPECT_TRUE(f.FChangedFolders.isEmpty());
    EXPECT_EQ(f.GetSelectedFolderID(), Work.Inbox()) << "the shown folder stays";
}

TEST_F(MailListTest, oldMailOfAFolderKeptThirtyDaysIsCleanedWhenTheWindowShowsAndEveryHour) {
    const qint64 deleted = Home.Roles.value(mftDeletedItems);
    ASSERT_GT(deleted, 0);
    // Stores a message of the given age in the folder and returns its id.
    const auto add = [&](int Days) {
        vexatest::TFixtureMessageShape shape;
        shape.Folder = deleted;
        shape.Date = DaysAgo(Days);
        return AddMessage(shape).ID;
    };
    const auto exists = [&](qint64 ID) {
        // Asks the database and not a list, as the cleaning removes the stored message.
        return DB->ReadFieldAsInt64(QStringLiteral("select count(*) from MessageView where idMessage=:P0"), ID) > 0;
    };
    // With a limit of thirty days these two lie on either side: 40 must go, 5 must stay.
    const qint64 old = add(40);
    const qint64 recent = add(5);
    TMailFolder* folder = Home.Account->FindFolder(deleted);
    ASSERT_NE(folder, nullptr);
    folder->SetDeleteDays(30);
    folder->SetAutoArchive(false);
    // The folder's settings are stored before the window opens, because the first cleaning runs as
    // soon as it shows.
    Home.Account->StoreFolders(false);
    TMailForm& f = OpenForm();
    EXPECT_FALSE(exists(old)) << "cleaned when the window shows";
    EXPECT_TRUE(exists(recent));
    // What grows old while the window stays open goes at the next tick.
    const qint64 later = add(31);
    ASSERT_TRUE(exists(later));
    ASSERT_TRUE(f.AutoDeleteTimer->isActive());
    EXPECT_EQ(f.AutoDeleteTimer->interval(), 3600000);
    // The hourly timer is made to fire once, after a millisecond, so the test sees the same tick
    // without waiting an hour.
    f.AutoDeleteTimer->setSingleShot(true);
    f.AutoDeleteTimer->start(1);
    WaitFor([&] { return !exists(later); }, 30000);
    EXPECT_FALSE(exists(later));
    EXPECT_TRUE(exists(recent));
}

} // namespace
