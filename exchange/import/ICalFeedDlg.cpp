/*
 * Shows the dialog that subscribes to an iCalendar address, tests the address with a short
 * download and turns the accepted input into a sync profile. Leaving the address field or pressing
 * OK leads to CheckFeedURL, which streams the answer into FStream while ProbeWork searches it for
 * the calendar's start and name; FCalendarFound and FCalName carry the result back. A change of
 * the address drops FCalendarFound, and OK closes the dialog once a test has set it.
 * SubscribeICalFeed then copies the fields into a new profile and, when no list was handed in,
 * stores it and asks the sync shell to run it.
 */
#include "exchange/import/ICalFeedDlg.h"

#include "core/db/schema/Database.h"
#include "core/items/SyncProfile.h"
#include "core/settings/ActionLog.h"
#include "core/utils/Colors.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "core/utils/Status.h"
#include "core/utils/UserPrompts.h"
#include "core/web/HTTPClient.h"
#include "exchange/import/ICalFeed.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/widgets/Edits.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/SyncShell.h"
#include "ui/shell/ShellState.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStyledItemDelegate>
#include <QStylePainter>
#include <QToolButton>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

int FeedDlgS(int N) { return ScaleByDPI(N); }

// The colour choices after the custom one: the basic HTML colours, then
// the rest of the system palette's sixteen-colour extras.
constexpr quint32 FeedDlgColors[] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080,
                                     0x808080, 0xC0C0C0, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF,
                                     0x00FFFF, 0xC0C0C0, 0x808080, 0xFFFFFF, 0xC0DCC0, 0xA6CAF0, 0xFFFBF0,
                                     0xA0A0A4};
// Indexed by the row of RefreshCB, so the order must match the three choices in text 1119.
constexpr int FeedDlgRefreshMinutes[] = {5, 60, 1440};

// Takes 0xRRGGBB apart for RGBColor: 0xA6CAF0 gives 166, 202, 240.
TColor FeedDlgHexColor(quint32 RGB) {
    return RGBColor(int((RGB >> 16) & 0xFF), int((RGB >> 8) & 0xFF), int(RGB & 0xFF));
}

// A filled rectangle of the entry's colour with a frame, one pixel inside
// the entry; the custom entry, in the open list, a square and text 1437.
void FeedDlgDrawColor(QPainter& Canvas, const QRect& Rect, TColor Color, bool CustomInList, const QPalette& Palette,
                      bool Selected) {
    // In the open list the painter is shared with the other entries, so pen and brush are put back
    // at the end.
    Canvas.save();
    if (Selected) Canvas.fillRect(Rect, Palette.highlight());
    // The outline drawn by drawRect reaches one pixel past the rectangle's width and height, hence
    // 2 at the right and bottom: in an entry 56 wide the box is 53 wide and covers pixels 1 to 54,
    // leaving 0 and 55 free.
    QRect box = Rect.adjusted(1, 1, -2, -2);
    if (CustomInList) box.setWidth(box.height());
    Canvas.setPen(Palette.color(QPalette::WindowText));
    Canvas.setBrush(ToQColor(Color));
    Canvas.drawRect(box);
    if (CustomInList) {
        Canvas.setPen(Palette.color(Selected ? QPalette::HighlightedText : QPalette::Text));
        Canvas.drawText(Rect.adjusted(box.width() + FeedDlgS(6), 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                        GetLangStr(1437));
    }
    Canvas.restore();
}

// Paints the rows of the open colour list from the number each keeps under Qt::UserRole; the rows
// have no text of their own. Row 0 is the custom colour.
class TFeedColorDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The row height in pixels; 0 keeps the style's own height. FormShow sets it once the height
    // of the edits is known.
    int ItemHeight = 0;
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        FeedDlgDrawColor(*Painter, Option.rect, TColor(Index.data(Qt::UserRole).toInt()), Index.row() == 0,
                         Option.palette, Option.state & QStyle::State_Selected);
    }
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        QSize size = QStyledItemDelegate::sizeHint(Option, Index);
        if (ItemHeight > 0) size.setHeight(ItemHeight);
        return size;
    }
};

// The closed combo shows the chosen colour the same way.
class TFeedColorCombo : public QComboBox {
public:
    using QComboBox::QComboBox;

protected:
    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        QStyleOptionComboBox option;
        initStyleOption(&option);
        // The style draws just the frame and the arrow; the colour then fills the edit field's
        // rectangle, which stays bare when no entry is chosen.
        option.currentText.clear();
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
        if (currentIndex() >= 0)
            FeedDlgDrawColor(painter, field, TColor(currentData(Qt::UserRole).toInt()), false, palette(), false);
    }
};

// The name matters: LayOut finds the labels again with findChild, and a name that differs there
// would give a null pointer.
QLabel* FeedDlgLabel(QWidget* Parent, const char* Name, int Tag) {
    auto* label = new QLabel(Parent);
    label->setObjectName(QLatin1String(Name));
    SetTag(label, Tag);
    return label;
}

// Ends the probe's download 2 seconds after its start once bytes came.
class TProbeWatch {
public:
    // Client and Received are held by reference and used on the watch's thread, so both must
    // outlive this object. CheckFeedURL declares them before it.
    TProbeWatch(THTTPClient& Client, const std::atomic<bool>& Received)
        : FThread([this, &Client, &Received] {
              std::unique_lock lock(FLock);
              const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(2000);
              // Answers true as soon as Stop sets FDone, so a download that ends early doesn't
              // wait out the 2 seconds.
              if (FWake.wait_until(lock, end, [this] { return FDone; })) return;
              while (!FDone) {
                  if (Received) {
                      Client.Cancel();
                      return;
                  }
                  // A change of Received wakes nobody, so it is looked at every 50 milliseconds,
                  // while Stop still ends the wait at once.
                  FWake.wait_for(lock, std::chrono::milliseconds(50), [this] { return FDone; });
              }
          }) {}
    ~TProbeWatch() { Stop(); }
    // Returns when the thread has ended, after which no Cancel can reach the client. A second
    // call, as from the destructor, finds nothing left to join.
    void Stop() {
        {
            // FDone changes under the lock so that the thread can't test it, miss the notification
            // and then go to sleep.
            std::lock_guard lock(FLock);
            FDone = true;
        }
        FWake.notify_all();
        if (FThread.joinable()) FThread.join();
    }

private:
    std::mutex FLock;
    std::condition_variable FWake;
    bool FDone = false;
    // Declared last: members are built in this order, and the thread uses the lock, the condition
    // and FDone as soon as it starts.
    std::thread FThread;
};

} // namespace

TiCalFeedDialog::TiCalFeedDialog(TDB& DB, QWidget* Owner) : TParentModalForm(Owner), FDB(&DB) {
    setObjectName(QStringLiteral("iCalFeedDialog"));
    SetTag(this, -1111);
    FStream = new QBuffer(this);
    auto* urlLabel = FeedDlgLabel(this, "URLLbl", -1113);
    URLEd = new TEdit(this);
    URLEd->setObjectName(QStringLiteral("URLEd"));
    urlLabel->setBuddy(URLEd);
    auto* nameLabel = FeedDlgLabel(this, "NameLbl", -1112);
    NameEd = new TEdit(this);
    NameEd->setObjectName(QStringLiteral("NameEd"));
    nameLabel->setBuddy(NameEd);
    auto* colorLabel = FeedDlgLabel(this, "ColorLbl", -1114);
    TaskBackgrCB = new TFeedColorCombo(this);
    TaskBackgrCB->setObjectName(QStringLiteral("TaskBackgrCB"));
    TaskBackgrCB->setItemDelegate(new TFeedColorDelegate(TaskBackgrCB));
    colorLabel->setBuddy(TaskBackgrCB);

    AdvLbl = FeedDlgLabel(this, "AdvLbl", -1123);
    LineSh = new QFrame(this);
    LineSh->setObjectName(QStringLiteral("LineSh"));
    LineSh->setFrameShape(QFrame::HLine);
    LineSh->setFrameShadow(QFrame::Sunken);
    CollBTN = new QToolButton(this);
    CollBTN->setObjectName(QStringLiteral("CollBTN"));
    CollBTN->setAutoRaise(true);
    Shape1 = new QWidget(this);
    Shape1->setObjectName(QStringLiteral("Shape1"));
    Shape1->setCursor(Qt::PointingHandCursor);
    Shape1->installEventFilter(this);

    AdvancedPnl = new QWidget(this);
    AdvancedPnl->setObjectName(QStringLiteral("AdvancedPnl"));
    auto* alertsLabel = FeedDlgLabel(AdvancedPnl, "AlertsLbl", -1115);
    RemAlertsCB = new QCheckBox(AdvancedPnl);
    RemAlertsCB->setObjectName(QStringLiteral("RemAlertsCB"));
    SetTag(RemAlertsCB, -1116);
    RemAlertsCB->setChecked(true);
    alertsLabel->setBuddy(RemAlertsCB);
    RemAttachmentsCB = new QCheckBox(AdvancedPnl);
    RemAttachmentsCB->setObjectName(QStringLiteral("RemAttachmentsCB"));
    SetTag(RemAttachmentsCB, -2304);
    RemAttachmentsCB->setChecked(true);
    auto* refreshLabel = FeedDlgLabel(AdvancedPnl, "RefreshLbl", -1118);
    RefreshCB = new QComboBox(AdvancedPnl);
    RefreshCB->setObjectName(QStringLiteral("RefreshCB"));
    refreshLabel->setBuddy(RefreshCB);

    ButtonPnl = new QWidget(this);
    ButtonPnl->setObjectName(QStringLiteral("ButtonPnl"));
    OKBtn = NewDialogButton(ButtonPnl, QStringLiteral("OKBtn"), -10, true);
    CancelBtn = NewDialogButton(ButtonPnl, QStringLiteral("CancelBtn"), -11);
    OKBtn->setEnabled(false);

    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
    connect(CollBTN, &QToolButton::clicked, this, [this] { CollBTNClick(); });
    connect(URLEd, &QLineEdit::textChanged, this, [this] { URLEdChange(); });
    connect(NameEd, &QLineEdit::textChanged, this, [this] { NameEdChange(); });
    // Unlike currentIndexChanged, activated comes from the user's choice alone, and also when the
    // current entry is picked again. So setCurrentIndex below opens no colour dialog, while a
    // second pick of the custom entry does.
    connect(TaskBackgrCB, qOverload<int>(&QComboBox::activated), this, [this] { TaskBackgrCBSelect(); });
    // The dialog sees the keys before its controls.
    for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);

    // The colour entries exist from the start; the custom one is random.
    QRandomGenerator* random = QRandomGenerator::global();
    TaskBackgrCB->addItem(QString(), int(RGBColor(int(random->bounded(255)), int(random->bounded(255)),
                                                  int(random->bounded(255)))));
    // Entry i of the table lands in row i + 1, behind the custom colour. Two greys occur twice,
    // which does no harm because the choice is read by row.
    for (quint32 rgb : FeedDlgColors) TaskBackgrCB->addItem(QString(), int(FeedDlgHexColor(rgb)));
    TaskBackgrCB->setCurrentIndex(0);
    LayOut();
}

TiCalFeedDialog::~TiCalFeedDialog() = default;

// Places everything by hand for the current FOpen. It measures the heading's text, so it must run
// again after a change of font, language or FOpen.
void TiCalFeedDialog::LayOut() {
    // Unscaled, the edits start at 8 + 92 = 100 and the address is 400 - 100 - 8 = 292 wide. The
    // combo starts at 336 and its label at 284, which leaves the name 174.
    const int margin = FeedDlgS(8), width = FeedDlgS(400), row = FeedDlgS(22), labelWidth = FeedDlgS(92);
    const int editLeft = margin + labelWidth;
    int y = margin;
    findChild<QLabel*>(QStringLiteral("URLLbl"))->setGeometry(margin, y, labelWidth, row);
    URLEd->setGeometry(editLeft, y, width - editLeft - margin, row);
    y += row + FeedDlgS(6);
    const int comboWidth = FeedDlgS(56), colorLabelWidth = FeedDlgS(48);
    const int comboLeft = width - margin - comboWidth;
    const int colorLabelLeft = comboLeft - FeedDlgS(4) - colorLabelWidth;
    findChild<QLabel*>(QStringLiteral("NameLbl"))->setGeometry(margin, y, labelWidth, row);
    // The name ends 10 pixels before the colour label.
    NameEd->setGeometry(editLeft, y, colorLabelLeft - FeedDlgS(10) - editLeft, row);
    findChild<QLabel*>(QStringLiteral("ColorLbl"))->setGeometry(colorLabelLeft, y, colorLabelWidth, row);
    TaskBackgrCB->setGeometry(comboLeft, y, comboWidth, row);
    y += row + FeedDlgS(10);
    const int headingWidth = AdvLbl->fontMetrics().horizontalAdvance(AdvLbl->text()) + FeedDlgS(2);
    AdvLbl->setGeometry(margin, y, headingWidth, row);
    const int buttonSize = FeedDlgS(20);
    CollBTN->setGeometry(width - margin - buttonSize, y + (row - buttonSize) / 2, buttonSize, buttonSize);
    // The line runs from 6 pixels after the heading to 4 before the button.
    const int lineLeft = margin + headingWidth + FeedDlgS(6);
    LineSh->setGeometry(lineLeft, y + row / 2 - 1, CollBTN->x() - FeedDlgS(4) - lineLeft, 2);
    // An invisible click area over the heading and the line, ending where the button starts. It is
    // raised because the label and the line would otherwise take the clicks that eventFilter turns
    // into CollBTNClick.
    Shape1->setGeometry(margin, y, CollBTN->x() - margin, row);
    Shape1->raise();
    const int headingBottom = y + row;
    y = headingBottom + FeedDlgS(4);
    const int panelHeight = 3 * row + 3 * FeedDlgS(4);
    AdvancedPnl->setGeometry(0, y, width, panelHeight);
    AdvancedPnl->findChild<QLabel*>(QStringLiteral("AlertsLbl"))->setGeometry(margin, 0, labelWidth, row);
    RemAlertsCB->setGeometry(editLeft, 0, width - editLeft - margin, row);
    RemAttachmentsCB->setGeometry(editLeft, row + FeedDlgS(4), width - editLeft - margin, row);
    AdvancedPnl->findChild<QLabel*>(QStringLiteral("RefreshLbl"))
        ->setGeometry(margin, 2 * (row + FeedDlgS(4)), labelWidth, row);
    RefreshCB->setGeometry(editLeft, 2 * (row + FeedDlgS(4)), FeedDlgS(160), row);
    const int buttonsHeight = FeedDlgS(25) + 2 * margin;
    // Unscaled, the heading ends at 90 and the panel takes 94 to 172; with 41 for the buttons the
    // open dialog is 213 high. The closed one is 90 + 41 + 8 = 139.
    FFullHeight = y + panelHeight + buttonsHeight;
    FSmallHeight = headingBottom + buttonsHeight + margin;
    const int buttonWidth = FeedDlgS(75), buttonHeight = FeedDlgS(25);
    CancelBtn->setGeometry(width - margin - buttonWidth, margin, buttonWidth, buttonHeight);
    OKBtn->setGeometry(CancelBtn->x() - FeedDlgS(6) - buttonWidth, margin, buttonWidth, buttonHeight);
    const int height = FOpen ? FFullHeight : FSmallHeight;
    // The buttons stick to the lower edge, so opening the section moves them from 98 to 172
    // (unscaled).
    ButtonPnl->setGeometry(0, height - buttonsHeight, width, buttonsHeight);
    setFixedSize(width, height);
}

qint32 TiCalFeedDialog::SelectedColor() const {
    // Without a current entry (-1) the custom colour in row 0 counts.
    const int index = std::max(0, TaskBackgrCB->currentIndex());
    return qint32(TaskBackgrCB->itemData(index, Qt::UserRole).toInt());
}

int TiCalFeedDialog::RefreshMinutes() const {
    const int choice = std::clamp(RefreshCB->currentIndex(), 0, 2);
    // No choice (-1) means the longest interval, 1440 minutes; rows 0, 1 and 2 give 5, 60 and
    // 1440.
    return FeedDlgRefreshMinutes[RefreshCB->currentIndex() < 0 ? 2 : choice];
}

bool TiCalFeedDialog::AdvancedOpen() const {
    return FOpen;
}

void TiCalFeedDialog::showEvent(QShowEvent* Event) {
    TParentModalForm::showEvent(Event);
    // FormShow resets the interval and closes the section, so it runs for the first show alone; a
    // later one keeps what the user set.
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

void TiCalFeedDialog::FormShow() {
    QFont font = this->font();
    // The program's font size, at most 12 points.
    if (font.pointSize() > 12) font.setPointSize(12);
    setFont(font);
    LocalizeComponent(this);
    RefreshCB->clear();
    const QString choices = GetLangStr(1119);
    for (int i = 0; i < 3; ++i) RefreshCB->addItem(choices.section(u'|', i, i));
    RefreshCB->setCurrentIndex(2);
    const int itemHeight = std::max(FeedDlgS(12), NameEd->height() - 2);
    // The cast relies on the delegate the constructor installed; a delegate of another type there
    // would break it.
    static_cast<TFeedColorDelegate*>(TaskBackgrCB->itemDelegate())->ItemHeight = itemHeight;
    // The dialog opens with the section closed.
    FOpen = false;
    // Needed again here because the font and the localized heading set above change the measured
    // width.
    LayOut();
    AdvancedPnl->setEnabled(false);
    AdvancedPnl->hide();
    CollBTN->setArrowType(Qt::DownArrow);
    URLEd->setFocus();
    UpdateOKBtn();
}

void TiCalFeedDialog::CollBTNClick() {
    // Switched first, since LayOut picks the height of the dialog by it.
    FOpen = !FOpen;
    LayOut();
    AdvancedPnl->setEnabled(FOpen);
    AdvancedPnl->setVisible(FOpen);
    CollBTN->setArrowType(FOpen ? Qt::UpArrow : Qt::DownArrow);
}

void TiCalFeedDialog::TaskBackgrCBSelect() {
    // The fixed colours need no dialog. For the custom entry a cancelled dialog leaves the stored
    // colour as it was.
    if (TaskBackgrCB->currentIndex() != 0) return;
    TColor color = TColor(TaskBackgrCB->itemData(0, Qt::UserRole).toInt());
    if (ExecuteColorDialog(this, color)) TaskBackgrCB->setItemData(0, int(color), Qt::UserRole);
    TaskBackgrCB->update();
}

void TiCalFeedDialog::UpdateOKBtn() {
    OKBtn->setEnabled(!URLEd->text().trimmed().isEmpty() && !NameEd->text().trimmed().isEmpty());
}

void TiCalFeedDialog::URLEdChange() {
    // The result belongs to the address that was tested; without this reset OK would accept an
    // edited address untested.
    FCalendarFound = false;
    UpdateOKBtn();
}

void TiCalFeedDialog::NameEdChange() {
    UpdateOKBtn();
}

// Runs when the address loses the focus, and tests it to suggest a name. With a name already
// entered the test waits for OKBtnClick.
void TiCalFeedDialog::URLEdExit() {
    // A box of a running test takes the focus too: no second test.
    if (FClosing || FChecking || FCalendarFound || !NameEd->text().trimmed().isEmpty()) return;
    const QString name = CheckFeedURL(URLEd->text());
    if (!name.isEmpty()) NameEd->setText(name);
}

void TiCalFeedDialog::OKBtnClick() {
    if (!FCalendarFound) {
        const QString name = CheckFeedURL(URLEd->text());
        if (NameEd->text().trimmed().isEmpty() && !name.isEmpty()) NameEd->setText(name);
    }
    // setText above has already passed through NameEdChange, so the button's state reflects a name
    // just filled in. After a failed test the dialog stays open.
    if (FCalendarFound && OKBtn->isEnabled()) SetModalResult(mrOk);
}

bool TiCalFeedDialog::FormKeyDown(int Key) {
    if (Key == Qt::Key_Escape) {
        SetModalResult(mrCancel);
        return true;
    }
    if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
        if (OKBtn->isEnabled()) {
            OKBtnClick();
        } else if (URLEd->hasFocus()) {
            // Moving the focus makes the address lose it, which starts the test in URLEdExit:
            // Enter after typing an address thus fetches the calendar's name.
            NameEd->setFocus();
        }
        // Enter is consumed even when nothing happened, so it never reaches the control that has
        // the focus.
        return true;
    }
    return false;
}

bool TiCalFeedDialog::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(Event);
        // An open drop-down list keeps its own keys.
        const auto* combo = qobject_cast<QComboBox*>(Watched);
        if (!(combo && combo->view()->isVisible()) && FormKeyDown(key->key())) return true;
    } else if (Event->type() == QEvent::FocusOut && Watched == URLEd) {
        // The event isn't consumed: when the test is over, the edit still handles its loss of
        // focus.
        URLEdExit();
    } else if (Event->type() == QEvent::MouseButtonPress && Watched == Shape1) {
        CollBTNClick();
        return true;
    }
    return TParentModalForm::eventFilter(Watched, Event);
}

void TiCalFeedDialog::FormCloseQuery() {
    // Closing never starts a test of the address.
    FClosing = true;
}

void TiCalFeedDialog::closeEvent(QCloseEvent* Event) {
    FormCloseQuery();
    TParentModalForm::closeEvent(Event);
}

void TiCalFeedDialog::done(int Result) {
    // Must come before the base class: hiding the dialog can take the focus from the address, and
    // URLEdExit would then start a download.
    FormCloseQuery();
    TParentModalForm::done(Result);
}

// Reads all that has arrived so far, not just the newest bytes, and answers whether the download
// should go on. Final takes in a last line without its end, as when a document stops without a
// line break.
bool TiCalFeedDialog::ProbeWork(bool Final) {
    // A character cut in the middle at the end of the data does no harm during the download, as
    // the unfinished line is dropped below. Without that, "X-WR-CALNAME:Wo" would give the name
    // "Wo" while "rk" is still on its way.
    QString text = QString::fromUtf8(FStream->data());
    // While it arrives, a last line without its end may still grow.
    if (!Final) text.truncate(std::max<qsizetype>(0, text.lastIndexOf(u'\n') + 1));
    static const QRegularExpression breaks(QStringLiteral("\r\n|\n|\r"));
    for (const QString& raw : text.split(breaks, Qt::SkipEmptyParts)) {
        const QString line = raw.trimmed();
        if (line.compare(u"BEGIN:VCALENDAR", Qt::CaseInsensitive) == 0) FCalendarFound = true;
        const qsizetype colon = line.indexOf(u':');
        if (colon <= 0) continue;
        // Drops parameters before the colon: "X-WR-CALNAME;VALUE=TEXT:Work" has the name
        // X-WR-CALNAME and the value "Work".
        const QString name = line.left(colon).section(u';', 0, 0).trimmed();
        if (name.compare(u"X-WR-CALNAME", Qt::CaseInsensitive) == 0) FCalName = line.mid(colon + 1).trimmed();
    }
    // Finding the calendar's start isn't enough to stop, as its name usually follows later. Once a
    // name is known, or after 2 seconds, the answer is false and ends the download.
    return FCalName.isEmpty() && FStartedTick.elapsed() <= 2000;
}

// Answers the calendar's name, and an empty string for a failure as well as for a calendar without
// a name; callers tell these apart by FCalendarFound. Message boxes and the login prompt open from
// here, so FChecking keeps URLEdExit from starting a second test.
QString TiCalFeedDialog::CheckFeedURL(const QString& URL) {
    FChecking = true;
    const auto checked = qScopeGuard([this] { FChecking = false; });
    FCalName.clear();
    if (URL.trimmed().isEmpty()) return QString();
    {
        TThreadParamList profiles(*FDB);
        profiles.LoadAll();
        for (qsizetype i = 0; i < profiles.Count(); ++i)
            if (profiles[i]->URL() == URL) {
                ShowMessageBoxOwned(this, GetLangStr(1131), QString(), MB_OK | MB_ICONWARNING);
                return QString();
            }
    }
    // A login entered for an earlier address must not go to this one. Within the loop both values
    // are kept, and those of the last round end up in the profile.
    FLogin.clear();
    FPassword.clear();
    // Goes round again just for a 401 answered with a login; each round has a client of its own,
    // so cookies of a refused try are gone.
    for (;;) {
        THTTPClient client;
        SetupICalFeedClient(client);
        std::atomic<bool> received{false};
        client.ReceiveProgress = [this, &received](qint64, qint64) {
            received = true;
            return ProbeWork(false);
        };
        // QBuffer refuses setData while it is open, so it is closed first; otherwise the text of
        // the previous round would remain.
        FStream->close();
        FStream->setData(QByteArray());
        FStream->open(QIODevice::ReadWrite);
        FStartedTick.start();
        ShowStatus(GetLangStr(6664), GetLangStr(1121), false);
        int status = 0;
        {
            struct TStatusCloser {
                // Closes the status when the block is left, also by an exception, so that it is
                // gone before the login prompt or a message box appears.
                ~TStatusCloser() { HideStatus(); }
            } closer;
            // The probe ends downloads itself: errors of the GET say nothing.
            // A server that pauses after its first bytes is not waited for
            // beyond the probe's 2 seconds either; one that sends nothing
            // meets the read time-out.
            TProbeWatch watch(client, received);
            ICalFeedGet(client, URL, FLogin, FPassword, *FStream);
            // Joined before the status is read, so the other thread no longer touches the client.
            watch.Stop();
            status = client.Status();
            // Picks up what the progress calls left out: a document with bare "\r" line ends has
            // no "\n" and is first read here. The body of a 401 is not the feed and is skipped.
            if (status != 401 && !FCalendarFound) ProbeWork(true);
        }
        if (status == 401) {
            // Works on copies, so a cancelled prompt leaves the stored login alone; after a
            // refused try they hold what was entered before.
            QString login = FLogin, password = FPassword;
            if (!InputLogin(GetLangStr(4650), QString(), login, password)) return QString();
            FLogin = login;
            FPassword = password;
            continue;
        }
        break;
    }
    // The content decides, not the result of the GET, because a download the probe cut short ends
    // as a failure too.
    if (FCalendarFound) return FCalName;
    ShowMessageBoxOwned(this, GetLangStr(1122), GetLangStr(80), MB_OK | MB_ICONERROR);
    URLEd->setFocus();
    return QString();
}

// With a list from the caller the new profile is just added to it and marked as modified; storing
// it and starting a run are left to the caller. False means that the dialog wasn't accepted and no
// profile was added.
bool SubscribeICalFeed(TDB& DB, const QString& URL, TThreadParamList* ProfileList) {
    TiCalFeedDialog dialog(DB, QApplication::activeWindow());
    if (!URL.isEmpty()) dialog.URLEd->setText(URL);
    if (dialog.ShowParentModal() != mrOk) return false;
    std::unique_ptr<TThreadParamList> own;
    TThreadParamList* list = ProfileList;
    if (!list) {
        own = std::make_unique<TThreadParamList>(DB);
        list = own.get();
    }
    TThreadParam* profile = list->AddNew();
    profile->SetSyncType(stiCalFeed);
    profile->SetName(dialog.NameEd->text().trimmed());
    profile->SetURL(dialog.URLEd->text().trimmed());
    profile->SetItemTypes(ItemTypeBit(itTask));
    profile->SetRun(trOnStart);
    profile->SetRunEvery(dialog.RefreshMinutes());
    profile->SetDirection(sdToVexa);
    profile->SetDeleteItems(true);
    TThreadParamLines& params = profile->Params();
    // Stored as the decimal text of the TColor number; the two switches below use "-1" for on and
    // "0" for off.
    params.SetValue(QStringLiteral("Color"), QString::number(dialog.SelectedColor()));
    params.SetValue(QStringLiteral("RemoveAlerts"), dialog.RemAlertsCB->isChecked() ? QStringLiteral("-1")
                                                                                    : QStringLiteral("0"));
    params.SetValue(QStringLiteral("RemoveAttachments"),
                    dialog.RemAttachmentsCB->isChecked() ? QStringLiteral("-1") : QStringLiteral("0"));
    // The login lives with the profile's own credentials (the password in
    // the secret store), never among the parameters.
    profile->SetLogin(dialog.FLogin);
    profile->SetPassword(dialog.FPassword);
    profile->SetModified(true);
    if (own) {
        // The sync thread is handed nothing but the id, so the profile has to be in the database
        // before it starts.
        profile->Store(false);
        if (ISyncShell* sync = ShellInterfaceOrLog<ISyncShell>("ISyncShell")) {
            sync->StartSyncThread(profile->idThreadParam());
            // The new feed's periodic updates are planned from now on.
            sync->ReloadSyncSchedule();
        }
    }
    return true;
}

bool SubscribeICalFeed(const QString& URL, TThreadParamList* ProfileList) {
    TDatabase* db = MainDatabase();
    // Without a main database no dialog opens, and the caller gets the same answer as for a
    // cancel.
    if (!db) return false;
    return SubscribeICalFeed(*db, URL, ProfileList);
}
