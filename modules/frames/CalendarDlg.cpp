/*
 * Edits the name, colour, account, access and reminder settings of one container in a modal
 * dialog, with two small widgets of its own: a swatch grid and a link that takes the focus.
 * EditListProperties constructs the dialog, calls Prepare to copy the container's values into the
 * controls, and then shows it. The handlers change only dialog state: colours end up in FColor and
 * FCustColor, access masks in FChosenAccess. ApplyOK is the single place that writes that state to
 * the container, and it rolls the container back when storing throws.
 */
#include "modules/frames/CalendarDlg.h"

#include "core/db/DB.h"
#include "core/items/Calendar.h"
#include "core/items/CalendarRoutines.h"
#include "core/items/ToDo.h"
#include "core/items/TreeInfo.h"
#include "core/settings/ErrorReport.h"
#include "core/settings/SettingsCalendar.h"
#include "core/utils/DateUtils.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "modules/frames/RemBeforeDlg.h"
#include "ui/foundation/ItemStatusBox.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/pickers/SelUsersDlg.h"
#include "ui/foundation/widgets/Fillers.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <cmath>

namespace {

// Shares the status combo's item data with the TItemStatus values, so it must differ from all of
// them. It is an action rather than a status, and StatusChanged moves the combo off it afterwards.
constexpr int CalDlgUsersEntry = 3;

// The order is the swatch order: entries 0 to 7 form the top row, 8 to 15 the lower one. Colours
// are matched by exact value, so altering an entry turns containers that hold the old value into
// custom-coloured ones.
const TColor CalDlgTable[16] = {
    RGBColor(0x9A, 0xC0, 0xE6), RGBColor(0xF3, 0xD2, 0x75), RGBColor(0x8A, 0xD2, 0xA0), RGBColor(0xF4, 0xA6, 0xA6),
    RGBColor(0xD6, 0xA6, 0xD3), RGBColor(0x99, 0xD0, 0xDF), RGBColor(0xF1, 0xB8, 0x7F), RGBColor(0xF2, 0xA8, 0xD1),
    RGBColor(0x9F, 0xB2, 0xE1), RGBColor(0xB4, 0xAF, 0xDF), RGBColor(0xD4, 0xB2, 0x98), RGBColor(0xC1, 0xDA, 0x82),
    RGBColor(0xAB, 0xD5, 0x8B), RGBColor(0x88, 0xD4, 0xC2), RGBColor(0xF1, 0xB5, 0xB5), RGBColor(0xC3, 0xC9, 0xCF),
};

int CalDlgTableIndex(TColor Color) {
    // A result of -1 covers both clNone and a custom colour; callers that care must test for
    // clNone themselves, as Prepare does.
    for (int i = 0; i < 16; ++i)
        if (CalDlgTable[i] == Color) return i;
    return -1;
}

QColor CalDlgLinkColor() {
    return UsesDarkStyle() ? QGuiApplication::palette().color(QPalette::Link) : QColor(Qt::blue);
}

// The two extremes have names: no bit set is private, all 64 bits set is public. Any mask between
// them, such as 6, is custom.
TItemStatus CalDlgStatusOfMask(qint64 Mask) {
    if (Mask == 0) return isPrivate;
    if (Mask == -1) return isPublic;
    return isCustom;
}

} // namespace

TColorSwatches::TColorSwatches(QWidget* Parent) : QWidget(Parent) {
    setFocusPolicy(Qt::StrongFocus);
    setObjectName(QStringLiteral("ColorLV"));
}

// Clamps instead of wrapping, so keyPressEvent can pass raw sums: Up from 3 gives -5 and lands on
// 0, Down from 12 gives 20 and lands on 15. This moves the focused swatch only; the colour changes
// through OnChoose.
void TColorSwatches::SetItemIndex(int Value) {
    FItemIndex = qBound(0, Value, 15);
    update();
}

// Cells come from integer division and swatches are the largest square that fits. At 300 x 76 a
// cell is 37 x 38 and the side 37, so index 10 (column 2, row 1) starts at 74, 38.
QRect TColorSwatches::SwatchRect(int Index) const {
    const int w = width() / 8;
    const int h = height() / 2;
    const int side = qMin(w, h);
    return {(Index % 8) * w, (Index / 8) * h, side, side};
}

void TColorSwatches::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), ToQColor(clWindow));
    for (int i = 0; i < 16; ++i) {
        QRect r = SwatchRect(i);
        // Fills the whole square before the insets below, so the highlight remains visible as a
        // border around the colour.
        if (IsCurrent && IsCurrent(i)) p.fillRect(r, ToQColor(clHighlight));
        r.adjust(1, 1, -1, -1);
        if (hasFocus() && i == FItemIndex) {
            QStyleOptionFocusRect option;
            option.initFrom(this);
            option.rect = r;
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &p, this);
        }
        r.adjust(2, 2, -2, -2);
        p.setPen(ToQColor(clWindowText));
        p.setBrush(Qt::NoBrush);
        // A one pixel pen draws a rectangle one pixel wider and higher than its size, hence the
        // shrink to stay inside r.
        p.drawRect(r.adjusted(0, 0, -1, -1));
        r.adjust(1, 1, -1, -1);
        const TColor color = SwatchColor ? SwatchColor(i) : clNone;
        if (color != clNone) p.fillRect(r, ToQColor(color));
    }
}

// Hit-tests with the same SwatchRect that painting uses. A click in the strip left over by the
// integer division matches no swatch and changes nothing.
void TColorSwatches::mousePressEvent(QMouseEvent* Event) {
    for (int i = 0; i < 16; ++i)
        if (SwatchRect(i).contains(Event->position().toPoint())) {
            SetItemIndex(i);
            setFocus(Qt::MouseFocusReason);
            if (OnChoose) OnChoose(i);
            return;
        }
}

void TColorSwatches::keyPressEvent(QKeyEvent* Event) {
    switch (Event->key()) {
    case Qt::Key_Left: SetItemIndex(FItemIndex - 1); break;
    case Qt::Key_Right: SetItemIndex(FItemIndex + 1); break;
    case Qt::Key_Up: SetItemIndex(FItemIndex - 8); break;
    case Qt::Key_Down: SetItemIndex(FItemIndex + 8); break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // Chooses the swatch; the dialog's default button never sees the key.
        if (OnChoose) OnChoose(FItemIndex);
        break;
    // The base class ignores the event, which lets keys such as Escape travel on to the dialog;
    // accepting them here would swallow them.
    default: QWidget::keyPressEvent(Event); return;
    }
    Event->accept();
}

TFocusLink::TFocusLink(QWidget* Parent) : QLabel(Parent) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    QFont f = font();
    f.setUnderline(true);
    setFont(f);
    QPalette palette = this->palette();
    // QLabel draws its text with the WindowText role, so this is the one role to change.
    palette.setColor(QPalette::WindowText, CalDlgLinkColor());
    setPalette(palette);
}

void TFocusLink::paintEvent(QPaintEvent* Event) {
    QLabel::paintEvent(Event);
    if (!hasFocus()) return;
    QStylePainter p(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.rect = rect().adjusted(0, 0, -1, -1);
    p.drawPrimitive(QStyle::PE_FrameFocusRect, option);
}

void TFocusLink::mouseReleaseEvent(QMouseEvent* Event) {
    // Releasing outside the label cancels the click, as it does on a push button.
    if (Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint()) && OnClick) OnClick();
}

void TFocusLink::keyPressEvent(QKeyEvent* Event) {
    const int key = Event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
        if (OnClick) OnClick();
        Event->accept();
        return;
    }
    QLabel::keyPressEvent(Event);
}

TColor TCalendarDialog::TableColor(int Index) {
    return CalDlgTable[qBound(0, Index, 15)];
}

// Creates and wires the controls but reads no values from the container. The positions are those
// of the tallest form, a calendar with a choice of accounts; Prepare hides and shifts rows from
// there.
TCalendarDialog::TCalendarDialog(TVexaItem& Container, QWidget* Owner) : TParentModalForm(Owner), FCalendar(&Container) {
    setObjectName(QStringLiteral("CalendarDialog"));
    SetTag(this, -3951);
    const int x = ScaleByDPI(16);
    const int w = ScaleByDPI(300);
    NameEd = new QLineEdit(this);
    NameEd->setObjectName(QStringLiteral("NameEd"));
    NameEd->setGeometry(x, ScaleByDPI(16), w, ScaleByDPI(24));
    ColorLV = new TColorSwatches(this);
    ColorLV->setGeometry(x, ScaleByDPI(52), w, ScaleByDPI(76));
    NoneLab = new TFocusLink(this);
    NoneLab->setObjectName(QStringLiteral("NoneLab"));
    SetTag(NoneLab, -899);
    NoneLab->setGeometry(x, ScaleByDPI(132), ScaleByDPI(120), ScaleByDPI(18));
    CustomLab = new TFocusLink(this);
    CustomLab->setObjectName(QStringLiteral("CustomLab"));
    SetTag(CustomLab, -1437);
    CustomLab->setGeometry(x + ScaleByDPI(150), ScaleByDPI(132), ScaleByDPI(150), ScaleByDPI(18));
    const int capW = ScaleByDPI(110);
    const int comboX = x + capW + ScaleByDPI(6);
    const int comboW = w - capW - ScaleByDPI(6);
    // Takes the pointers by reference so that one call fills both members. The tag is passed
    // positive and set negated on the caption.
    const auto row = [&](QLabel*& Caption, QComboBox*& Combo, const char* CapName, const char* Name, int Tag, int Y) {
        Caption = new QLabel(this);
        Caption->setObjectName(QString::fromLatin1(CapName));
        SetTag(Caption, -Tag);
        Caption->setGeometry(x, Y + ScaleByDPI(3), capW, ScaleByDPI(18));
        Combo = new QComboBox(this);
        Combo->setObjectName(QString::fromLatin1(Name));
        Combo->setGeometry(comboX, Y, comboW, ScaleByDPI(24));
    };
    row(AccountLab, AccountCB, "AccountLab", "AccountCB", 3953, ScaleByDPI(160));
    row(ReminderLab, ReminderCB, "ReminderLab", "ReminderCB", 924, ScaleByDPI(192));
    HideRemindersCB = new QCheckBox(this);
    HideRemindersCB->setObjectName(QStringLiteral("HideRemindersCB"));
    SetTag(HideRemindersCB, -3957);
    HideRemindersCB->setGeometry(x, ScaleByDPI(222), w, ScaleByDPI(22));
    StatusLab = new QLabel(this);
    StatusLab->setObjectName(QStringLiteral("StatusLab"));
    StatusLab->setGeometry(x, ScaleByDPI(255), capW, ScaleByDPI(18));
    // The status list names its own entries.
    StatusLab->hide();
    StatusCB = new QComboBox(this);
    StatusCB->setObjectName(QStringLiteral("StatusCB"));
    StatusCB->setGeometry(comboX, ScaleByDPI(252), comboW, ScaleByDPI(24));
    ReadOnlyCB = new QCheckBox(this);
    ReadOnlyCB->setObjectName(QStringLiteral("ReadOnlyCB"));
    SetTag(ReadOnlyCB, -3456);
    ReadOnlyCB->setGeometry(x, ScaleByDPI(284), w, ScaleByDPI(22));
    OKBtn = NewDialogButton(this, QStringLiteral("OKBtn"), -10, true);
    CancelBtn = NewDialogButton(this, QStringLiteral("CancelBtn"), -11);
    setFixedSize(w + 2 * x, ScaleByDPI(355));

    ColorLV->SwatchColor = [this](int Index) {
        return Index == 15 && FCustColor != clNone ? FCustColor : CalDlgTable[Index];
    };
    ColorLV->IsCurrent = [this](int Index) {
        // While swatch 15 holds a custom colour it must be compared with that colour, not with the
        // table entry it covers.
        if (Index == 15 && FCustColor != clNone) return FCustColor == FColor;
        return FCustColor == clNone || Index != 15 ? CalDlgTable[Index] == FColor : false;
    };
    ColorLV->OnChoose = [this](int Index) { ChooseSwatch(Index); };
    NoneLab->OnClick = [this] { NoneLinkClick(); };
    CustomLab->OnClick = [this] { CustomLinkClick(); };
    // The signals clicked and activated come from the user only, so the setChecked and
    // setCurrentIndex calls in Prepare do not run these handlers.
    connect(ReadOnlyCB, &QCheckBox::clicked, this, [this] { UpdateEnabled(); });
    connect(HideRemindersCB, &QCheckBox::clicked, this, [this] { UpdateEnabled(); });
    connect(StatusCB, &QComboBox::activated, this, [this](int Index) { StatusChanged(Index); });
    connect(ReminderCB, &QComboBox::activated, this, [this](int Index) { ReminderChanged(Index); });
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        // Enter on the swatches or a link reaches them, never OK: Qt hands
        // the key to the focused control first, and they take it.
        if (ApplyOK()) done(mrOk);
    });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(mrCancel); });
}

// Defined here because the header only forward-declares TAccountList, and the unique_ptr needs the
// complete type to destroy it.
TCalendarDialog::~TCalendarDialog() = default;

bool TCalendarDialog::IsCalendar() const {
    return dynamic_cast<TCalendar*>(FCalendar) != nullptr;
}

// Outside a network database, ticking the box locks the other fields at once, before OK. In a
// network database the box alone locks nothing; there only the container's network read-only state
// counts.
bool TCalendarDialog::Locked() const {
    return (ReadOnlyCB->isChecked() && !FCalendar->DB().NetworkDB()) || FCalendar->GetNetworkReadOnly();
}

// Run this once, after construction and before showing. The row moves are relative to the current
// positions, so a second run would shift the controls again.
void TCalendarDialog::Prepare() {
    FFilling = true;
    TDB& db = FCalendar->DB();
    auto* calendar = dynamic_cast<TCalendar*>(FCalendar);
    auto* tree = dynamic_cast<TTreeInfo*>(FCalendar);
    TItemType kind = itNote;
    if (calendar)
        kind = itTask;
    else if (dynamic_cast<TToDoListInfoList*>(&FCalendar->List()))
        kind = itToDo;
    FAccounts = std::make_unique<TAccountList>(db, kind);
    FAccounts->Load();
    // Containers that are neither a calendar nor a tree fall back to account 1, here and in
    // ApplyOK.
    const qint32 account = calendar ? calendar->idAccount() : tree ? tree->idAccount() : 1;
    AccountCB->clear();
    // If the account is not in the list, the first entry is selected. An empty list selects
    // nothing, and ApplyOK then keeps the container's own account.
    int accountIndex = 0;
    for (qsizetype i = 0; i < FAccounts->Count(); ++i) {
        AccountCB->addItem(FAccounts->Get(i)->GetName(), FAccounts->Get(i)->idAccount());
        if (FAccounts->Get(i)->idAccount() == account) accountIndex = int(i);
    }
    AccountCB->setCurrentIndex(AccountCB->count() > 0 ? accountIndex : -1);

    // Comes before the setWindowTitle calls below, so that the titles chosen there stand.
    LocalizeComponent(this);
    NameEd->setPlaceholderText(GetLangStr(828));
    const bool stored = FCalendar->IsStoredKnown() ? true : FCalendar->GetIsStored();
    int height = ScaleByDPI(355);
    if (calendar) {
        NameEd->setText(calendar->GetName());
        FColor = TColor(calendar->Color());
        // A stored calendar shows its own value, with any negative number reduced to -1 for no
        // reminder; a new one starts from the setting.
        qint32 minutes = stored ? calendar->ReminderMinutesBefore()
                                : Settings::Tasks::DefaultReminderMinutesBefore.Get();
        if (stored && calendar->ReminderMinutesBefore() < 0) minutes = -1;
        // The reminder is handed over as a fraction of a day, 1440 minutes to the day: 360 minutes
        // become 0.25.
        FillReminderCombo(ReminderCB, minutes >= 0 ? TDateTime(1.0) : TDateTime(0), minutes / 1440.0, false);
        HideRemindersCB->setChecked(calendar->DisableReminders());
    } else {
        height = ScaleByDPI(223) + ScaleByDPI(32) + ScaleByDPI(68);
        for (QWidget* w : {static_cast<QWidget*>(ReminderLab), static_cast<QWidget*>(ReminderCB),
                           static_cast<QWidget*>(HideRemindersCB)})
            w->hide();
        // Closes the gap left by the hidden reminder rows. At 100 % scaling the bottoms are 243
        // and 183, so the status and read-only rows move up by 60.
        const int up = HideRemindersCB->geometry().bottom() - AccountCB->geometry().bottom();
        for (QWidget* w : {static_cast<QWidget*>(StatusLab), static_cast<QWidget*>(StatusCB),
                           static_cast<QWidget*>(ReadOnlyCB)})
            w->move(w->x(), w->y() - up);
        if (!stored) setWindowTitle(GetLangStr(3955));
        NameEd->setText(FCalendar->Subject());
        FColor = TColor(tree ? tree->Color() : clNone);
    }
    FLastReminderIndex = ReminderCB->currentIndex();
    if (stored) setWindowTitle(GetLangStr(184));
    NameEd->selectAll();
    // Read back from the box rather than from the container, so ApplyOK compares two texts that
    // went through the same control.
    FOldName = NameEd->text();
    FOldColor = FColor;
    FillStatus();
    ReadOnlyCB->setChecked(FCalendar->GetReadOnly());
    const int found = CalDlgTableIndex(FColor);
    if (found >= 0)
        ColorLV->SetItemIndex(found);
    else if (FColor == clNone)
        ColorLV->SetItemIndex(0);
    else {
        // A colour outside the table takes over swatch 15, which SwatchColor and IsCurrent then
        // treat as the custom one.
        ColorLV->SetItemIndex(15);
        FCustColor = FColor;
    }
    // With fewer than two accounts there is nothing to choose, so the row goes and all rows below
    // it move up by its height.
    if (FAccounts->Count() < 2) {
        AccountLab->hide();
        AccountCB->hide();
        for (QWidget* w : {static_cast<QWidget*>(ReminderLab), static_cast<QWidget*>(ReminderCB),
                           static_cast<QWidget*>(HideRemindersCB), static_cast<QWidget*>(StatusLab),
                           static_cast<QWidget*>(StatusCB), static_cast<QWidget*>(ReadOnlyCB)})
            w->move(w->x(), w->y() - ScaleByDPI(32));
        height -= ScaleByDPI(32);
    }
    // At 100 % scaling a calendar is 355 high, or 323 without the account row; other containers
    // are 323 or 291. The buttons are placed from this final height.
    setFixedSize(width(), height);
    OKBtn->setGeometry(width() - ScaleByDPI(192), height - ScaleByDPI(38), ScaleByDPI(84), ScaleByDPI(26));
    CancelBtn->setGeometry(width() - ScaleByDPI(100), height - ScaleByDPI(38), ScaleByDPI(84), ScaleByDPI(26));
    FFilling = false;
    UpdateEnabled();
}

// The entries depend on whether the status is custom, so the list is rebuilt whenever the chosen
// mask may have changed that, and the selection is set again afterwards.
void TCalendarDialog::FillStatus() {
    const bool custom = FChosenAccess != -2 ? CalDlgStatusOfMask(FChosenAccess) == isCustom
                                            : FCalendar->GetStatus() == isCustom;
    FillItemStatusBox(*StatusCB, FCalendar->DB(), custom, FCalendar->GetNetworkReadOnly(), CalDlgUsersEntry);
    ShowStatus();
}

void TCalendarDialog::ShowStatus() {
    // A mask chosen in the dialog wins over the container's own status. A chosen mask of 0, for
    // example, looks up the private entry.
    const TItemStatus status = FChosenAccess != -2 ? CalDlgStatusOfMask(FChosenAccess) : FCalendar->GetStatus();
    const QSignalBlocker blocker(StatusCB);
    StatusCB->setCurrentIndex(StatusCB->findData(int(status)));
}

void TCalendarDialog::StatusChanged(int Index) {
    const int entry = StatusCB->itemData(Index).toInt();
    TDB& db = FCalendar->DB();
    if (entry == isCustom) {
        // Kept here until OK: Cancel leaves the container as it was.
        quint64 read = 0;
        quint64 write = 0;
        // Only the read mask is taken here; ApplyOK fetches the write mask itself.
        db.GetNewItemAccess(read, write);
        FChosenAccess = qint64(read);
    } else if (entry == CalDlgUsersEntry) {
        // Starts from an earlier choice in this dialog if there is one, otherwise from the
        // container's present mask.
        qint64 mask = FChosenAccess != -2 ? FChosenAccess : qint64(FCalendar->Access());
        // Works on a local copy, so cancelling keeps the previous choice. The list is refilled in
        // both cases to take the combo off the users entry.
        if (SelectUsers(this, mask)) FChosenAccess = mask;
        FillStatus();
        return;
    } else
        FChosenAccess = -2;
    ShowStatus();
}

void TCalendarDialog::UpdateEnabled() {
    const bool locked = Locked();
    NameEd->setReadOnly(locked);
    ColorLV->setEnabled(!locked);
    NoneLab->setEnabled(!locked);
    CustomLab->setEnabled(!locked);
    StatusCB->setEnabled(!locked);
    // Deliberately not tied to locked: a box disabled by its own tick could never be unticked.
    ReadOnlyCB->setEnabled(!FCalendar->GetNetworkReadOnly());
}

void TCalendarDialog::ChooseSwatch(int Index) {
    // FCustColor is left alone when a table colour is chosen, so the custom colour stays on offer
    // in swatch 15.
    FColor = Index == 15 && FCustColor != clNone ? FCustColor : CalDlgTable[Index];
    ColorLV->update();
    update();
}

void TCalendarDialog::NoneLinkClick() {
    FColor = clNone;
    ColorLV->update();
    update();
}

void TCalendarDialog::CustomLinkClick() {
    TColor color = FColor == clNone ? CalDlgTable[0] : FColor;
    if (!ExecuteColorDialog(this, color)) return;
    FColor = color;
    // Picking a colour that is in the table clears the custom one, and swatch 15 shows its table
    // entry again.
    FCustColor = CalDlgTableIndex(color) < 0 ? color : clNone;
    if (FCustColor != clNone) ColorLV->SetItemIndex(15);
    ColorLV->update();
    update();
}

void TCalendarDialog::ReminderChanged(int Index) {
    // The last entry opens the time picker; all others are plain values that ApplyOK reads from
    // the combo.
    if (Index != ReminderCB->count() - 1) {
        FLastReminderIndex = Index;
        return;
    }
    // The cast needs no check because Prepare hides this combo for everything but calendars.
    auto* calendar = static_cast<TCalendar*>(FCalendar);
    qint32 minutes = FCalendar->GetIsStored() ? calendar->ReminderMinutesBefore()
                                              : Settings::Tasks::DefaultReminderMinutesBefore.Get();
    if (minutes < 0) minutes = 0;
    TDateTime before = minutes / 1440.0;
    TDateTime exact = 0;
    if (!SelectReminderTime(this, before, 0, exact, false)) {
        ReminderCB->setCurrentIndex(0);
        FLastReminderIndex = 0;
        return;
    }
    const QString text = DurationToText(before, false);
    // Reuses an entry with the same text, so picking one duration twice adds it once.
    int found = ReminderCB->findText(text, Qt::MatchExactly);
    if (found < 0) {
        found = ReminderCB->count() - 1;
        // Inserted in front of the last entry, which must stay last to keep opening the picker.
        // The data is in seconds: 0.25 days become 21600.
        ReminderCB->insertItem(found, text, qint64(std::llround(before.Value() * 86400)));
    }
    ReminderCB->setCurrentIndex(found);
    FLastReminderIndex = found;
}

void TCalendarDialog::paintEvent(QPaintEvent* Event) {
    TParentModalForm::paintEvent(Event);
    // The frame around the name box shows the colour: three rectangles 1 px
    // apart in it, or one in the dark shadow colour without one.
    QPainter p(this);
    // The 6 pixel margin is not scaled. At 100 % scaling the box is 312 x 36 around an edit of 300
    // x 24.
    const QRect box = NameEd->geometry().adjusted(-6, -6, 6, 6);
    p.setBrush(ToQColor(clWindow));
    if (FColor != clNone) {
        p.setPen(ToQColor(FColor));
        for (int i = 0; i < 3; ++i) p.drawRect(box.adjusted(i, i, -i - 1, -i - 1));
    } else {
        p.setPen(ToQColor(cl3DDkShadow));
        p.drawRect(box.adjusted(2, 2, -3, -3));
    }
}

bool TCalendarDialog::ApplyOK() {
    TDB& db = FCalendar->DB();
    auto* calendar = dynamic_cast<TCalendar*>(FCalendar);
    auto* tree = dynamic_cast<TTreeInfo*>(FCalendar);
    const QString name = NameEd->text();
    // Only the name and colour count here, since those are what UpdateSyncAccountsOfContainer is
    // given at the end.
    const bool changedLook = name != FOldName || FColor != FOldColor;
    const qint32 account = AccountCB->currentIndex() >= 0 ? AccountCB->currentData().toInt()
                           : calendar                     ? calendar->idAccount()
                           : tree                         ? tree->idAccount()
                                                          : 1;
    // A copy to go back to when the store is refused.
    std::unique_ptr<TVexaItem> backup;
    if (calendar) {
        auto copy = std::make_unique<TCalendar>(static_cast<TCalendarList&>(calendar->List()), TVexaItem::TForLoading{});
        copy->Assign(*calendar, true);
        backup = std::move(copy);
    } else if (tree) {
        auto copy = std::make_unique<TTreeInfo>(static_cast<TTreeInfoList&>(tree->List()), TVexaItem::TForLoading{});
        copy->Assign(*tree, true);
        backup = std::move(copy);
    }
    const bool modified = FCalendar->Modified();
    bool feed = false;
    quint64 read = 0;
    quint64 write = 0;
    // Fetched before the try block because the catch block puts both masks back and the custom
    // branch reuses the write mask.
    db.GetNewItemAccess(read, write);
    try {
        if (calendar) {
            feed = changedLook && calendar->Type() == ctSubscription;
            calendar->SetName(name);
            calendar->SetidAccount(account);
            calendar->SetColor(FColor);
            const int index = ReminderCB->currentIndex();
            // Entry 0, or no selection, means no reminder and is kept as -1. Other entries hold
            // seconds, so 21600 becomes 360 minutes.
            calendar->SetReminderMinutesBefore(
                index <= 0 ? -1 : qint32(std::llround(ReminderCB->itemData(index).toLongLong() / 60.0)));
            calendar->SetDisableReminders(HideRemindersCB->isChecked());
        } else if (tree) {
            feed = changedLook && tree->Subs();
            const bool subs = tree->Subs();
            // The flag is off only while the setters run and is put back before Store. The feed
            // value above has to be worked out before this point.
            tree->SetSubs(false);
            tree->SetName(name);
            tree->SetidAccount(account);
            tree->SetColor(FColor);
            tree->SetSubs(subs);
        }
        const int status = StatusCB->currentData().toInt();
        if (status == isPublic || status == isPrivate) {
            FCalendar->SetStatus(TItemStatus(status));
            if (db.NetworkDB())
                db.SetNewItemAccess(FCalendar->Access(), ReadOnlyCB->isChecked() ? 0 : FCalendar->Access());
        } else if (FChosenAccess != -2) {
            FCalendar->SetAccess(quint64(FChosenAccess));
            db.SetNewItemAccess(quint64(FChosenAccess), write);
        }
        if (!FCalendar->GetNetworkReadOnly()) FCalendar->SetStatusReadOnly(ReadOnlyCB->isChecked());
        FCalendar->Store(false);
    } catch (const std::exception& e) {
        // Undoes the setters that had already run, then restores the modified flag and the
        // database's new-item masks. The dialog stays open because the OK handler closes it only
        // on true.
        if (backup) FCalendar->Assign(*backup, true);
        FCalendar->SetModified(modified);
        db.SetNewItemAccess(read, write);
        ShowErrorMessage(QString::fromUtf8(e.what()));
        return false;
    }
    // Reached only after Store has succeeded, so a refused change does not get to the sync
    // accounts.
    if (feed) UpdateSyncAccountsOfContainer(db, FCalendar->idItem(), name, qint32(FColor));
    return true;
}

// The dialog keeps a pointer to Container, which must outlive the call. The result mrOk is set
// only after ApplyOK has returned true.
bool EditListProperties(TVexaItem& Container) {
    TCalendarDialog dialog(Container, QApplication::activeWindow());
    dialog.Prepare();
    return dialog.ShowParentModal() == mrOk;
}
