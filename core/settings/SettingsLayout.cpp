/*
 * Builds the table rows that load and save the window layout, and holds the variables behind them.
 * The rows carry a placeholder section name; their rules ask LayoutSection for the real one each
 * time they run, so one set of rows serves whichever desktop size is current. Reading happens in
 * BeforeRead and AfterRead rules, saving in BeforeWrite, and WriteWhen returns false so that
 * nothing is written under the placeholder. Window rectangles live in a hash behind a mutex, and a
 * few are mirrored in a TUIValue. The side-pane lists have readers of their own, which fill every
 * list to eight items.
 */
#include "core/settings/SettingsLayout.h"

#include "core/settings/SettingsCatalogue.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/UIValues.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHash>
#include <QScreen>
#include <algorithm>
#include <mutex>

namespace Settings::Layout {

// The 10 is only a starting value: the FontSize row sets the default again before each read,
// according to the screen's dots per inch.
TIntSetting FontSize(10);
TBoolSetting Maximized(false);
TBoolSetting LeftPan(true);
TBoolSetting PinLeftPan(false);
TIntSetting PinnedLeftPanWidth(0);
TBoolSetting ToolBar(true);
TBoolSetting StatusBar(true);

// The defaults of these lists have a second use: PaneListRow takes its padding from them when a
// list holds fewer than eight items at save time.
TIntListSetting SubFormsOrder({0, 213, 213, 213, 213, 213, 213, 213});
// Zero is also what ReadSubFormSwitchable gives an item missing from an existing file; a first run
// gets 2 in every item instead.
TIntListSetting SubFormSwitchable({0, 0, 0, 0, 0, 0, 0, 0});
TIntListSetting ShowSubWidth({200, 200, 200, 200, 200, 200, 200, 200});
TIntListSetting SubToDosHeight({300, 300, 300, 300, 300, 300, 300, 300});
TIntListSetting SubCalHeight({300, 300, 300, 300, 300, 300, 300, 300});
TIntListSetting SubNotesHeight({300, 300, 300, 300, 300, 300, 300, 300});
TIntListSetting SubCalRowsNumber({1, 1, 1, 1, 1, 1, 1, 1});

TBoolSetting SubFormToDosShowSearch(false);
TBoolSetting SubFormSmallFont(true);
TBoolSetting SubFormNotesShowSearch(false);
// From here to SelTagsHeight the numbers are repeated in the Base column of PaneRows, so change
// both together. For a row marked as scaled the default given here is replaced before each read;
// for the others it stays in force.
TIntSetting CalendarCount(1);
TIntSetting TodayMessagesWidth(250);
TIntSetting TodayToDosWidth(300);
TIntSetting TasksHeight(200);
TIntSetting TasksWidth(300);
TIntSetting TasksCalendarsWidth(150);
TIntSetting ToDosHeight(200);
TIntSetting ToDosWidth(200);
TIntSetting ToDosListsWidth(150);
TIntSetting ToDosMaxTabLines(3);
TIntSetting NotesWidth(280);
TIntSetting NotesTreesWidth(160);
TIntSetting NotesTreesHeight(280);
TIntSetting NotesLeafMaxTabLines(3);
TIntSetting NotesStickyLeafMaxTabLines(3);
TIntSetting NotesScalePercent(100);
TIntSetting ContactsHeight(320);
TIntSetting ContListWidth(600);
TIntSetting ContGroupsWidth(200);
TIntSetting ContGroupEditGridHeight(287);
TIntSetting MailFoldersWidth(240);
TIntSetting MailMessageHeight(280);
TIntSetting MailMessageWidth(475);
TIntSetting MailRuleEditSplit(228);
TIntSetting MailQuickReplyHeight(152);
TIntSetting MsgQuickReplyHeight(152);
TIntSetting MailZoomScale(100);
TIntSetting PassHeight(200);
TIntSetting PassWidth(400);
TIntSetting PassGroupsWidth(200);
TIntSetting PassEditGridHeight(191);
TIntSetting AttManTab1Left(385);
TIntSetting AttManTab2Left(385);
TIntSetting CannRespTopHeight(155);
TIntSetting TagExplorerLeftWidth(260);
TIntSetting SelTagsTopOffset(0);
TIntSetting SelTagsLeftOffset(0);
TIntSetting SelTagsWidth(219);
TIntSetting SelTagsHeight(-1);
TIntSetting SpellFormLeft(0);
TIntSetting SpellFormTop(0);

// Eight separate variables, each with a key of its own (AttRowsCount0 to AttRowsCount7), unlike
// the pane lists, which keep eight items under one key.
TIntSetting AttRowsCount[8]{TIntSetting(1), TIntSetting(1), TIntSetting(1), TIntSetting(1),
                            TIntSetting(1), TIntSetting(1), TIntSetting(1), TIntSetting(1)};
TIndexSetSetting AttFullMode(0);

// By the packing of PackColumnWidths this default holds the widths 200, 220, 100 and 164.
TTextSetting MailThreadsColumns(QStringLiteral("46162325691695304"));
// Holds the widths 220, 240 and 100, with 0 in the fourth field: 220 + 240 * 65536 + 100 *
// 4294967296.
TTextSetting StatThreadsColumns(QStringLiteral("429512458460"));

TBoolSetting TaskEdMaximized(false);
TBoolSetting ToDoEdMaximized(false);
TBoolSetting NoteEdMaximized(false);
TBoolSetting AnchorsMaximized(false);
TBoolSetting ContEditMaximized(false);
TBoolSetting ContGroupEditMaximized(false);
TBoolSetting MassMailMaximized(false);
TBoolSetting ReminderMaximized(false);
TBoolSetting PreviewMaximized(true);
TBoolSetting MsgEditMaximized(false);
TBoolSetting MsgSrcMaximized(false);
TBoolSetting MailRulesMaximized(false);
TBoolSetting MailRuleEditMaximized(false);
TBoolSetting PassEditMaximized(false);
TBoolSetting AttManMaximized(false);
TBoolSetting TagExplorerMaximized(false);

// Names the section after the bounding size of the whole virtual desktop: two 1920x1080 screens
// side by side give "MainForm 3840x1080". The rules call this on every read and write, so a change
// of monitors between load and save sends the save to the section of the new size.
QString LayoutSection() {
    // The last desktop seen: a save while no screen is attached (the last
    // monitor unplugged, the end of the session) keeps the layout where it
    // was read from.
    static std::mutex lock;
    // Until a screen has been seen this stays 0x0, so a process without screens works with the
    // section "MainForm 0x0".
    static QSize lastDesktop(0, 0);
    QSize desktop(0, 0);
    // A core application (tools, unit tests) has no screens.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        if (const QScreen* primary = QGuiApplication::primaryScreen()) desktop = primary->virtualSize();
    {
        // The rules may run on different threads as far as this function knows; the lock covers
        // just the remembered size, and the text is built from the local copy after it is
        // released.
        std::lock_guard guard(lock);
        // QSize counts as empty when either side is zero or less, so a half-known size is never
        // remembered.
        if (desktop.isEmpty())
            desktop = lastDesktop;
        else
            lastDesktop = desktop;
    }
    return QStringLiteral("MainForm %1x%2").arg(desktop.width()).arg(desktop.height());
}

// Cuts the number into four 16-bit fields, lowest first: "6553800" is 100 * 65536 + 200 and gives
// 200, 100, 0, 0. Text that is empty, not a number or too large for 64 bits gives an empty list,
// so a caller must check the size before indexing.
QList<int> UnpackColumnWidths(const QString& packed) {
    bool ok = false;
    const quint64 value = packed.trimmed().toULongLong(&ok);
    if (!ok) return {};
    QList<int> widths;
    for (int i = 0; i < 4; ++i)
        widths << int((value >> (16 * i)) & 0xFFFF);
    return widths;
}

// The reverse of UnpackColumnWidths. Widths after the fourth are dropped and missing ones stay 0,
// so a list of two comes back as four items ending in two zeros.
QString PackColumnWidths(const QList<int>& widths) {
    quint64 value = 0;
    // Each width is clamped before it is narrowed: 70000 is stored as 65535 and -5 as 0, where a
    // bare cast would wrap round. The widening to 64 bits has to come before the shift, as the
    // fourth field moves by 48 bits.
    for (qsizetype i = 0; i < std::min<qsizetype>(widths.size(), 4); ++i)
        value |= quint64(quint16(std::clamp(widths[i], 0, 0xFFFF))) << (16 * i);
    return QString::number(value);
}

} // namespace Settings::Layout

namespace {

using namespace Settings::Layout;
using E = TSettingEncoding;
using SettingsRows::Chain;
using SettingsRows::Row;

// The rows carry this name; their rules read and write the section of the
// current desktop size instead.
const QString PlaceholderSection = QStringLiteral("MainForm %dx%d");

// Turns an ordinary row into one that follows the desktop size. The file is read before any
// AfterRead rule the row already had, so that rule sees the loaded value; an existing BeforeWrite
// rule goes before the write, so its changes are saved. BeforeRead is left alone, which lets
// callers set a default there first.
TSettingRow InLayoutSection(TSettingRow row) {
    row.Section = PlaceholderSection;
    TSettingRule read = [](const TSettingRow& r, TMemIniFile& ini) {
        // Works on a copy because the row arrives const and must keep its placeholder for the next
        // call, when the desktop size may differ.
        TSettingRow real = r;
        real.Section = LayoutSection();
        ReadSettingRow(real, ini);
    };
    TSettingRule write = [](const TSettingRow& r, TMemIniFile& ini) {
        TSettingRow real = r;
        real.Section = LayoutSection();
        WriteSettingRow(real, ini);
    };
    row.AfterRead = Chain(std::move(read), std::move(row.AfterRead));
    row.BeforeWrite = Chain(std::move(row.BeforeWrite), std::move(write));
    // The chained BeforeWrite has already saved the value in the real section; a normal write
    // would put it under the literal placeholder name as well.
    row.WriteWhen = [] { return false; };
    return row;
}

// --- Window bounds -----------------------------------------------------------------

struct TBoundsRow {
    // Goes before Left, Top, Width and Height to form the four keys, and is also the key in the
    // Bounds hash. The empty prefix gives the plain key names.
    const char* Prefix;
    int Width, Height;                 // at 96 dots per inch
    TUIValue<QRect>* Shared = nullptr; // kept in core/utils as well
};

// The main window has to stay first: AddLayoutRows adds entry 0 on its own and loops from entry 1.
// The rules made by BoundsRow hold references to these entries, so the table must live as long as
// the rows do.
const TBoundsRow BoundsRows[] = {
    {"", 1300, 750},
    {"TaskEd", 920, 640},
    {"ToDoEd", 920, 640},
    {"NoteEd", 640, 480},
    {"Anchors", 600, 450},
    {"ContEdit", 1040, 740},
    {"ContGroupEdit", 560, 650},
    {"ContMembersh", 320, 400},
    {"MassMail", 720, 620},
    {"Reminder", 615, 280},
    {"Preview", 800, 600},
    {"MsgEdit", 760, 570},
    {"MailThreads", 720, 400},
    {"MsgSrc", 640, 480},
    {"MailRules", 540, 540},
    {"MailRuleEdit", 730, 550},
    {"MailSelContRect", 620, 600, &UIValues::WindowRects::MailSelContRect},
    {"StatThreads", 600, 200},
    {"PassEdit", 520, 580},
    {"AdvSearch", 800, 600},
    {"AttMan", 960, 600},
    {"CannResp", 475, 420},
    {"PGPKeys", 480, 360},
    {"TagExplorer", 832, 480},
    {"SelFieldsDlg", 327, 278, &UIValues::WindowRects::SelFieldsDlg},
    {"ConnectDlg", 360, 260},
    {"SynchrForm", 640, 480, &UIValues::WindowRects::SynchrForm},
};

// A function-local static is built on first use, so the mutex is ready even for a caller that runs
// during static initialisation. It is not recursive: code holding it must not call WindowBounds or
// StoreBounds.
std::mutex& BoundsLock() {
    static std::mutex m;
    return m;
}

// Hands out the shared hash itself, so the caller must hold BoundsLock for as long as it uses the
// reference or an iterator. A prefix is absent until it has been read from the file or set.
QHash<QString, QRect>& Bounds() {
    static QHash<QString, QRect> bounds;
    return bounds;
}

// The match is case-sensitive, and a null or empty prefix finds the main window. The pointer leads
// into the static table and stays valid; an unknown prefix gives null.
const TBoundsRow* FindBoundsRow(const QString& prefix) {
    for (const TBoundsRow& b : BoundsRows)
        if (prefix == QLatin1String(b.Prefix)) return &b;
    return nullptr;
}

// Centres the scaled size on the primary screen, not on the whole desktop, so a window does not
// start across two monitors. With no scaling, TaskEd (920x640) on a 1920x1080 screen gets left 500
// and top 220.
QRect DefaultBounds(const TBoundsRow& b) {
    const int w = ScaleByDPI(b.Width);
    const int h = ScaleByDPI(b.Height);
    QSize screen(0, 0);
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        if (const QScreen* primary = QGuiApplication::primaryScreen()) screen = primary->size();
    // The lower limit of 0 keeps the top left corner visible when the window is larger than the
    // screen, and also covers the case of no screen, where the difference is negative. The size
    // itself is not reduced.
    return QRect(std::max(0, (screen.width() - w) / 2), std::max(0, (screen.height() - h) / 2), w, h);
}

// Updates the hash and, where there is one, the mirrored value. Set is called after the lock is
// released, so whatever it sets off may call WindowBounds without a deadlock.
void StoreBounds(const TBoundsRow& b, const QRect& bounds) {
    {
        std::lock_guard lock(BoundsLock());
        Bounds().insert(QString::fromLatin1(b.Prefix), bounds);
    }
    if (b.Shared) b.Shared->Set(bounds);
}

// Bounds rows carry no variable of their own; this one only satisfies the
// row's form.
TIntSetting BoundsRowVariable(0);

// One row stands for four keys: it is named after the Left key, but its rules read and write all
// four. Pass only entries of BoundsRows, since the rules capture b by reference and run long after
// this returns.
TSettingRow BoundsRow(const TBoundsRow& b) {
    TSettingRow row = Row(PlaceholderSection, QString::fromLatin1(b.Prefix) + QStringLiteral("Left"),
                          E::seInteger, &BoundsRowVariable);
    row.AfterRead = [&b](const TSettingRow&, TMemIniFile& ini) {
        const QString section = LayoutSection();
        const QString prefix = QString::fromLatin1(b.Prefix);
        const QRect d = DefaultBounds(b);
        // Each of the four keys falls back to its own default, so a section with a width but no
        // position gives the saved width at the default left and top.
        auto read = [&](const char* name, int defaultValue) {
            return ReadIniInteger(ini.ReadString(section, prefix + QLatin1String(name)), defaultValue);
        };
        const int left = read("Left", d.left());
        const int top = read("Top", d.top());
        StoreBounds(b, QRect(left, top, read("Width", d.width()), read("Height", d.height())));
    };
    // Saves a non-empty mirrored rectangle in preference to the hash. For a window that was never
    // stored, WindowBounds returns the default, so even the first save writes a full rectangle.
    row.BeforeWrite = [&b](const TSettingRow&, TMemIniFile& ini) {
        const QString section = LayoutSection();
        const QString prefix = QString::fromLatin1(b.Prefix);
        // A window may have changed the value shared with core/utils.
        const QRect r = b.Shared && !b.Shared->Get().isEmpty() ? b.Shared->Get() : WindowBounds(prefix);
        // Width and height are saved rather than right and bottom, because QRect's right edge is
        // left + width - 1 and the reader passes a width and height to the constructor.
        ini.WriteString(section, prefix + QStringLiteral("Left"), QString::number(r.left()));
        ini.WriteString(section, prefix + QStringLiteral("Top"), QString::number(r.top()));
        ini.WriteString(section, prefix + QStringLiteral("Width"), QString::number(r.width()));
        ini.WriteString(section, prefix + QStringLiteral("Height"), QString::number(r.height()));
    };
    // All four keys are already in the file by now, and BoundsRowVariable holds nothing worth
    // saving.
    row.WriteWhen = [] { return false; };
    return row;
}

// --- Side panes ----------------------------------------------------------------------

QList<int> Filled(int value) {
    return QList<int>(8, value);
}

// The items of a per-module list as texts, missing ones absent.
QStringList ListItems(const TMemIniFile& ini, const QString& key) {
    const QString section = LayoutSection();
    // An absent key gives no items at all, which lets each reader tell a missing item from a
    // stored one by comparing its index with the list size.
    if (!ini.ValueExists(section, key)) return {};
    return DecodeCommaText(ini.ReadString(section, key));
}

// Older index sets of the shown panes, replaced by SubFormsOrder.
const char* const OlderPaneKeys[] = {"ShowSubForm", "ShowSubFormCalendar", "SubFormCalendarIsFirst"};

// Takes the order from one of three sources: fixed defaults on a first run, the older index sets
// if one of them has text, or else the SubFormsOrder key. Each item is a number read digit by
// digit, so 213 means to-dos, calendar, notes from top to bottom.
void ReadSubFormsOrder(TMemIniFile& ini) {
    const QString section = LayoutSection();
    if (FirstRun) {
        QList<int> order = Filled(213);
        order[0] = 0;
        SubFormsOrder = order;
        return;
    }
    bool older = false;
    // One older key with text is enough to make the index sets win, even if SubFormsOrder is
    // present too. That lasts until the next save, which deletes the older keys.
    for (const char* key : OlderPaneKeys)
        older = older || !ini.ReadString(section, QLatin1String(key)).isEmpty();
    QList<int> order;
    if (older) {
        const quint32 toDos = DecodeIndexSet(ini.ReadString(section, QLatin1String(OlderPaneKeys[0])));
        const quint32 calendar = DecodeIndexSet(ini.ReadString(section, QLatin1String(OlderPaneKeys[1])));
        const quint32 calendarFirst =
            DecodeIndexSet(ini.ReadString(section, QLatin1String(OlderPaneKeys[2])));
        for (int i = 0; i < 8; ++i) {
            // Bit i of each set belongs to module i, so the set value 6 (binary 110) covers
            // modules 1 and 2.
            const bool t = toDos & (1u << i), c = calendar & (1u << i), f = calendarFirst & (1u << i);
            // Both panes give 12 when the calendar comes first and 21 otherwise; a single pane
            // gives its own digit. With to-dos 6, calendar 2 and calendar first 2, module 0 gets
            // 0, module 1 gets 12 and module 2 gets 2. The notes digit 3 cannot arise, as the
            // older sets know nothing of that pane.
            order << (t && c ? (f ? 12 : 21) : t ? 2 : c ? 1 : 0);
        }
    } else {
        const QStringList items = ListItems(ini, QStringLiteral("SubFormsOrder"));
        // A short list is filled up by position: stored items 0 and 12 are followed by six times
        // 213, while an absent list also gets 0 for module 0.
        for (int i = 0; i < 8; ++i)
            order << (i < items.size() ? ReadIniInteger(items[i], 213) : i == 0 ? 0 : 213);
    }
    SubFormsOrder = order;
}

// A first run starts with 2 everywhere, but an existing file without the key gets 0, so the two
// cases must stay apart.
void ReadSubFormSwitchable(TMemIniFile& ini) {
    if (FirstRun) {
        SubFormSwitchable = Filled(2);
        return;
    }
    const QStringList items = ListItems(ini, QStringLiteral("SubFormSwitchable"));
    QList<int> values;
    for (int i = 0; i < 8; ++i)
        values << (i < items.size() ? ReadIniInteger(items[i], 0) : 0);
    SubFormSwitchable = values;
}

// Zero stands for "not set" here, whether it was stored or the item is missing.
void ReadShowSubWidth(TMemIniFile& ini) {
    const int standard = ScaleByDPI(200);
    if (FirstRun) {
        ShowSubWidth = Filled(standard);
        return;
    }
    const QStringList items = ListItems(ini, QStringLiteral("ShowSubWidth"));
    QList<int> widths;
    for (int i = 0; i < 8; ++i) {
        int w = i < items.size() ? ReadIniInteger(items[i], 0) : 0;
        // Module 0 falls back to the scaled standard and the later ones to module 0's width, so
        // item 0 must be settled first. Stored items 250, 0, 180 become 250, 250, 180 and then 250
        // five times.
        if (w == 0) w = i == 0 ? standard : widths[0];
        widths << w;
    }
    ShowSubWidth = widths;
}

// Shared by the three height lists; key and variable must belong together. Unlike the widths, a
// stored 0 is kept, and a missing item gets the standard height rather than that of module 0.
void ReadPaneHeights(TMemIniFile& ini, const QString& key, TIntListSetting& variable) {
    const int standard = ScaleByDPI(300);
    const QStringList items = FirstRun ? QStringList() : ListItems(ini, key);
    QList<int> heights;
    for (int i = 0; i < 8; ++i)
        heights << (i < items.size() ? ReadIniInteger(items[i], standard) : standard);
    variable = heights;
}

void ReadSubCalRowsNumber(TMemIniFile& ini) {
    const QStringList items = FirstRun ? QStringList() : ListItems(ini, QStringLiteral("SubCalRowsNumber"));
    QList<int> rowsNumber;
    for (int i = 0; i < 8; ++i) {
        // The special value -1 is compared as text before the lower limit is applied, since
        // std::max would turn it into 1. Items "-1", "0" and "4" give -1, 1 and 4.
        if (i >= items.size())
            rowsNumber << 1;
        else if (items[i].trimmed() == QLatin1String("-1"))
            rowsNumber << -1;
        else
            rowsNumber << std::max(1, ReadIniInteger(items[i], 1));
    }
    SubCalRowsNumber = rowsNumber;
}

// A per-module list read by its own rule and written as an integer list of
// eight items.
TSettingRow PaneListRow(const char* key, TIntListSetting& variable, std::function<void(TMemIniFile&)> read) {
    // InLayoutSection is not needed for these rows: the readers and the write rule below call
    // LayoutSection themselves, and the readers assign the whole list, replacing anything the
    // variable held.
    TSettingRow row = Row(PlaceholderSection, QString::fromLatin1(key), E::seIntList, &variable);
    row.AfterRead = [read = std::move(read)](const TSettingRow&, TMemIniFile& ini) { read(ini); };
    row.BeforeWrite = [&variable](const TSettingRow& r, TMemIniFile& ini) {
        QList<int> values = variable.Get();
        const QList<int> defaults = variable.Default();
        // Brings the list to exactly eight items: three values get items 3 to 7 of the defaults,
        // and a list of ten loses its last two. QList::value returns 0 instead of failing if the
        // defaults are short as well.
        while (values.size() < 8)
            values << defaults.value(values.size());
        values.resize(8);
        ini.WriteString(LayoutSection(), r.Key, EncodeIntList(values));
    };
    row.WriteWhen = [] { return false; };
    return row;
}

// --- Scalar values ---------------------------------------------------------------------

struct TIntRow {
    const char* Key;
    TIntSetting* Variable;
    // Used only when Scaled is true; other rows keep the default their variable was built with.
    int Base;
    bool Scaled;
};

const TIntRow PaneRows[] = {
    {"CalendarCount", &CalendarCount, 1, false},
    {"TodayMessagesWidth", &TodayMessagesWidth, 250, true},
    {"TodayToDosWidth", &TodayToDosWidth, 300, true},
    {"TasksHeight", &TasksHeight, 200, true},
    {"TasksWidth", &TasksWidth, 300, true},
    {"TasksCalendarsWidth", &TasksCalendarsWidth, 150, true},
    {"ToDosHeight", &ToDosHeight, 200, true},
    {"ToDosWidth", &ToDosWidth, 200, true},
    {"ToDosListsWidth", &ToDosListsWidth, 150, true},
    {"ToDosMaxTabLines", &ToDosMaxTabLines, 3, false},
    {"NotesWidth", &NotesWidth, 280, true},
    {"NotesTreesWidth", &NotesTreesWidth, 160, true},
    {"NotesTreesHeight", &NotesTreesHeight, 280, true},
    {"NotesLeafMaxTabLines", &NotesLeafMaxTabLines, 3, false},
    {"NotesStickyLeafMaxTabLines", &NotesStickyLeafMaxTabLines, 3, false},
    {"NotesScalePercent", &NotesScalePercent, 100, false},
    {"ContactsHeight", &ContactsHeight, 320, true},
    {"ContListWidth", &ContListWidth, 600, true},
    {"ContGroupsWidth", &ContGroupsWidth, 200, true},
    {"ContGroupEditGridHeight", &ContGroupEditGridHeight, 287, true},
    {"MailFoldersWidth", &MailFoldersWidth, 240, true},
    {"MailMessageHeight", &MailMessageHeight, 280, true},
    {"MailMessageWidth", &MailMessageWidth, 475, true},
    {"MailRuleEditSplit", &MailRuleEditSplit, 228, true},
    {"MailQuickReplyHeight", &MailQuickReplyHeight, 152, true},
    {"MsgQuickReplyHeight", &MsgQuickReplyHeight, 152, true},
    {"MailZoomScale", &MailZoomScale, 100, true},
    {"PassHeight", &PassHeight, 200, true},
    {"PassWidth", &PassWidth, 400, true},
    {"PassGroupsWidth", &PassGroupsWidth, 200, true},
    {"PassEditGridHeight", &PassEditGridHeight, 191, true},
    {"AttManTab1Left", &AttManTab1Left, 385, true},
    {"AttManTab2Left", &AttManTab2Left, 385, true},
    {"CannRespTopHeight", &CannRespTopHeight, 155, true},
    {"TagExplorerLeftWidth", &TagExplorerLeftWidth, 260, true},
    {"SelTagsTopOffset", &SelTagsTopOffset, 0, false},
    {"SelTagsLeftOffset", &SelTagsLeftOffset, 0, false},
    {"SelTagsWidth", &SelTagsWidth, 219, true},
    {"SelTagsHeight", &SelTagsHeight, -1, false},
};

// Adds a BeforeRead rule to scaled rows, so that a key missing from the section gets a default fit
// for the present screen. The scaling always starts from the fixed base, so repeated reads do not
// enlarge it step by step.
TSettingRow IntRow(const TIntRow& r) {
    TSettingRow row = Row(PlaceholderSection, QString::fromLatin1(r.Key), E::seInteger, r.Variable);
    if (r.Scaled) {
        TIntSetting* variable = r.Variable;
        const int base = r.Base;
        row.BeforeRead = [variable, base](const TSettingRow&, TMemIniFile&) {
            variable->SetDefault(ScaleByDPI(base));
        };
    }
    return InLayoutSection(std::move(row));
}

// A size kept in core/utils at 96 dots per inch; its default is scaled here.
TSettingRow SharedSizeRow(const char* key, TUIValue<int>& value) {
    TSettingRow row = SettingsRows::BoundRow<TIntSetting>(PlaceholderSection, QString::fromLatin1(key),
                                                          E::seInteger, value);
    // The row's variable is a variant; std::get throws std::bad_variant_access if it holds another
    // type, so this must match the type given to BoundRow.
    TIntSetting* holder = std::get<TIntSetting*>(row.Variable);
    // Only the holder's default is scaled. The default of the shared value stays at 96 dots per
    // inch, which keeps a second read from scaling it twice.
    row.BeforeRead = [holder, &value](const TSettingRow&, TMemIniFile&) {
        holder->SetDefault(ScaleByDPI(value.Default()));
    };
    return InLayoutSection(std::move(row));
}

struct TMaximizedRow {
    const char* Key;
    TBoolSetting* Variable;
};

// The main window's flag is not listed here, since AddLayoutRows adds its Maximized key
// separately. Windows that appear in BoundsRows but not here keep a rectangle and no flag.
const TMaximizedRow MaximizedRows[] = {
    {"TaskEdMaximized", &TaskEdMaximized},
    {"ToDoEdMaximized", &ToDoEdMaximized},
    {"NoteEdMaximized", &NoteEdMaximized},
    {"AnchorsMaximized", &AnchorsMaximized},
    {"ContEditMaximized", &ContEditMaximized},
    {"ContGroupEditMaximized", &ContGroupEditMaximized},
    {"MassMailMaximized", &MassMailMaximized},
    {"ReminderMaximized", &ReminderMaximized},
    {"PreviewMaximized", &PreviewMaximized},
    {"MsgEditMaximized", &MsgEditMaximized},
    {"MsgSrcMaximized", &MsgSrcMaximized},
    {"MailRulesMaximized", &MailRulesMaximized},
    {"MailRuleEditMaximized", &MailRuleEditMaximized},
    {"PassEditMaximized", &PassEditMaximized},
    {"AttManMaximized", &AttManMaximized},
    {"TagExplorerMaximized", &TagExplorerMaximized},
};

} // namespace

// Looks in the hash first and otherwise works out the default anew without storing it, so a window
// that was never stored follows changes of screen and scaling.
QRect Settings::Layout::WindowBounds(const QString& prefix) {
    const TBoundsRow* b = FindBoundsRow(prefix);
    if (!b) return {};
    {
        std::lock_guard lock(BoundsLock());
        const auto it = Bounds().constFind(prefix);
        // The rectangle is copied while the lock is still held; an insert by another thread could
        // invalidate the iterator afterwards.
        if (it != Bounds().constEnd()) return *it;
    }
    return DefaultBounds(*b);
}

// Changes the values in memory only; the file follows when the row's BeforeWrite rule runs. An
// unknown prefix is ignored without notice.
void Settings::Layout::SetWindowBounds(const QString& prefix, const QRect& bounds) {
    if (const TBoundsRow* b = FindBoundsRow(prefix)) StoreBounds(*b, bounds);
}

// Appends the rows in a fixed order, main window first. They hold pointers to variables of static
// lifetime, so the vector may outlive this call.
void AddLayoutRows(std::vector<TSettingRow>& rows) {
    auto add = [&](const char* key, E encoding, TSettingVariable variable) {
        rows.push_back(
            InLayoutSection(Row(PlaceholderSection, QString::fromLatin1(key), encoding, variable)));
    };

    rows.push_back(BoundsRow(BoundsRows[0]));
    TSettingRow fontSize = Row(PlaceholderSection, QStringLiteral("FontSize"), E::seInteger, &FontSize);
    fontSize.BeforeRead = [](const TSettingRow&, TMemIniFile&) {
        // Exactly 96 dots per inch still gives 10. Setting this in BeforeRead means a stored
        // FontSize overrides it.
        FontSize.SetDefault(PixelsPerInch() > 96 ? 9 : 10);
    };
    rows.push_back(InLayoutSection(std::move(fontSize)));
    add("Maximized", E::seBoolean, &Maximized);
    add("LeftPan", E::seBoolean, &LeftPan);
    add("PinLeftPan", E::seBoolean, &PinLeftPan);
    add("PinnedLeftPanWidth", E::seInteger, &PinnedLeftPanWidth);
    add("ToolBar", E::seBoolean, &ToolBar);
    add("StatusBar", E::seBoolean, &StatusBar);

    TSettingRow order = PaneListRow("SubFormsOrder", SubFormsOrder, ReadSubFormsOrder);
    // The older keys were read into the order; they go with this save.
    order.BeforeWrite = Chain(
        [](const TSettingRow&, TMemIniFile& ini) {
            // Cleans the section of the current desktop size only; sections of other sizes keep
            // their older keys until a save is made under that size.
            for (const char* key : OlderPaneKeys)
                ini.DeleteKey(LayoutSection(), QLatin1String(key));
        },
        std::move(order.BeforeWrite));
    rows.push_back(std::move(order));
    rows.push_back(PaneListRow("SubFormSwitchable", SubFormSwitchable, ReadSubFormSwitchable));
    rows.push_back(PaneListRow("ShowSubWidth", ShowSubWidth, ReadShowSubWidth));
    rows.push_back(PaneListRow("SubToDosHeight", SubToDosHeight, [](TMemIniFile& ini) {
        ReadPaneHeights(ini, QStringLiteral("SubToDosHeight"), SubToDosHeight);
    }));
    rows.push_back(PaneListRow("SubCalHeight", SubCalHeight, [](TMemIniFile& ini) {
        ReadPaneHeights(ini, QStringLiteral("SubCalHeight"), SubCalHeight);
    }));
    rows.push_back(PaneListRow("SubNotesHeight", SubNotesHeight, [](TMemIniFile& ini) {
        ReadPaneHeights(ini, QStringLiteral("SubNotesHeight"), SubNotesHeight);
    }));
    rows.push_back(PaneListRow("SubCalRowsNumber", SubCalRowsNumber, ReadSubCalRowsNumber));

    add("SubFormToDosShowSearch", E::seBoolean, &SubFormToDosShowSearch);
    add("SubFormSmallFont", E::seBoolean, &SubFormSmallFont);
    add("SubFormNotesShowSearch", E::seBoolean, &SubFormNotesShowSearch);
    for (const TIntRow& r : PaneRows)
        rows.push_back(IntRow(r));
    using namespace UIValues::WindowSizes;
    rows.push_back(SharedSizeRow("FilterWindowWidth", FilterWindowWidth));
    rows.push_back(SharedSizeRow("FilterWindowHeight", FilterWindowHeight));
    rows.push_back(SharedSizeRow("ToDoTreeFormWidth", ToDoTreeFormWidth));
    rows.push_back(SharedSizeRow("ToDoTreeFormHeight", ToDoTreeFormHeight));
    rows.push_back(SharedSizeRow("NoteTreeFormWidth", NoteTreeFormWidth));
    rows.push_back(SharedSizeRow("NoteTreeFormHeight", NoteTreeFormHeight));
    rows.push_back(SharedSizeRow("PassTreeFormWidth", PassTreeFormWidth));
    rows.push_back(SharedSizeRow("PassTreeFormHeight", PassTreeFormHeight));
    rows.push_back(SharedSizeRow("MailSelContWidth", UIValues::WindowRects::MailSelContWidth));
    add("SpellFormLeft", E::seInteger, &SpellFormLeft);
    add("SpellFormTop", E::seInteger, &SpellFormTop);

    for (int i = 0; i < 8; ++i)
        rows.push_back(InLayoutSection(Row(PlaceholderSection, QStringLiteral("AttRowsCount%1").arg(i),
                                           E::seInteger, &AttRowsCount[i])));
    add("AttFullMode", E::seIndexSet, &AttFullMode);
    add("MailThreadsColumns", E::seText, &MailThreadsColumns);
    add("StatThreadsColumns", E::seText, &StatThreadsColumns);

    // Starts at 1 because the main window's row was added at the top; starting at 0 would add it
    // twice.
    for (qsizetype i = 1; i < qsizetype(std::size(BoundsRows)); ++i)
        rows.push_back(BoundsRow(BoundsRows[i]));
    for (const TMaximizedRow& m : MaximizedRows)
        add(m.Key, E::seBoolean, m.Variable);
}
