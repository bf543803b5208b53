/*
 * Fetches or reads an iCalendar document, lets the user choose a date range and a target, and runs
 * the import from the OK button. Control starts in ImportICalendar, which loads the document,
 * hands the dialog plain pointers to it and to the database, and shows the dialog modally. The
 * constructor lays out the event form; FormShow, run from the show event, fills in what depends on
 * those pointers and rearranges the form for to-dos. OKBtnClick then passes the chosen dates and
 * target to the import functions and words their result.
 */
#include "exchange/import/ICalImportDlg.h"

#include "core/items/Calendar.h"
#include "core/items/Invitations.h"
#include "core/items/ToDo.h"
#include "core/settings/ActionLog.h"
#include "core/utils/DateUtils.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "core/utils/Status.h"
#include "core/utils/UserPrompts.h"
#include "core/web/WebFunctions.h"
#include "exchange/import/ICalImport.h"
#include "core/formats/ICalendar.h"
#include "ui/foundation/CanvasDrawing.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/foundation/widgets/Fillers.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDateEdit>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <cmath>

namespace {

int ImpDlgS(int N) { return ScaleByDPI(N); }

QLabel* ImpDlgLabel(QWidget* Parent, const char* Name, int Tag) {
    auto* label = new QLabel(Parent);
    label->setObjectName(QLatin1String(Name));
    SetTag(label, Tag);
    return label;
}

QDateEdit* ImpDlgDate(QWidget* Parent, const char* Name) {
    auto* edit = new QDateEdit(Parent);
    edit->setObjectName(QLatin1String(Name));
    edit->setCalendarPopup(true);
    return edit;
}

// The whole part of a positive serial is its day, the fraction its time: 45000.75 becomes 45000,
// so an evening event counts for the day it starts on.
QDate ImpDlgDay(TDateTime Value) {
    return TDateTime(std::floor(double(Value))).ToQDate();
}

} // namespace

// FDB, FCalendar and FImportTasks are not set yet at this point, so nothing here may depend on
// them; that work waits for FormShow.
TImpiCalDialog::TImpiCalDialog(QWidget* Owner) : TParentModalForm(Owner) {
    setObjectName(QStringLiteral("ImpiCalDialog"));
    SetTag(this, -1100);
    GroupBox1 = new QGroupBox(this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    Label1 = ImpDlgLabel(GroupBox1, "Label1", -1754);
    FromDateDTP = ImpDlgDate(GroupBox1, "FromDateDTP");
    Label2 = ImpDlgLabel(GroupBox1, "Label2", -1755);
    ToDateDTP = ImpDlgDate(GroupBox1, "ToDateDTP");
    Label3 = ImpDlgLabel(GroupBox1, "Label3", -1135);
    Label3->setWordWrap(true);
    Label3->hide();
    Label4 = ImpDlgLabel(GroupBox1, "Label4", -121);
    CalendarsCB = new QComboBox(GroupBox1);
    CalendarsCB->setObjectName(QStringLiteral("CalendarsCB"));
    Label1->setBuddy(FromDateDTP);
    Label2->setBuddy(ToDateDTP);
    Label4->setBuddy(CalendarsCB);
    OKBtn = NewDialogButton(this, QStringLiteral("OKBtn"), -10, true);
    CancelBtn = NewDialogButton(this, QStringLiteral("CancelBtn"), -11);
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
    // Two signals, one handler: activated also comes when the user picks the entry that is current
    // already, currentIndexChanged also when code or the keyboard changes it. Running twice for
    // one choice does no harm, as the second run finds a proper entry and leaves it.
    connect(CalendarsCB, qOverload<int>(&QComboBox::activated), this, [this] { CalendarsCBSelect(); });
    connect(CalendarsCB, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { CalendarsCBSelect(); });

    // The form's own places on its 321 by 141 client area.
    GroupBox1->setGeometry(ImpDlgS(8), ImpDlgS(4), ImpDlgS(305), ImpDlgS(96));
    Label1->setGeometry(ImpDlgS(8), ImpDlgS(24), ImpDlgS(60), ImpDlgS(21));
    Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    FromDateDTP->setGeometry(ImpDlgS(72), ImpDlgS(24), ImpDlgS(100), ImpDlgS(21));
    Label2->setGeometry(ImpDlgS(172), ImpDlgS(24), ImpDlgS(24), ImpDlgS(21));
    Label2->setAlignment(Qt::AlignCenter);
    ToDateDTP->setGeometry(ImpDlgS(196), ImpDlgS(24), ImpDlgS(100), ImpDlgS(21));
    Label3->setGeometry(ImpDlgS(8), ImpDlgS(50), ImpDlgS(290), ImpDlgS(21));
    Label4->setGeometry(ImpDlgS(8), ImpDlgS(60), ImpDlgS(60), ImpDlgS(21));
    Label4->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    CalendarsCB->setGeometry(ImpDlgS(76), ImpDlgS(60), ImpDlgS(220), ImpDlgS(21));
    OKBtn->setGeometry(ImpDlgS(158), ImpDlgS(108), ImpDlgS(75), ImpDlgS(25));
    CancelBtn->setGeometry(ImpDlgS(238), ImpDlgS(108), ImpDlgS(75), ImpDlgS(25));
    setFixedSize(ImpDlgS(321), ImpDlgS(141));
}

// Defined here because the header only forward-declares the two list classes, and unique_ptr needs
// their full types to delete them.
TImpiCalDialog::~TImpiCalDialog() = default;

void TImpiCalDialog::showEvent(QShowEvent* Event) {
    TParentModalForm::showEvent(Event);
    // The flag pairs FormShow with FormHide: further show events do not fill the combo again until
    // a hide event has cleared it.
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

void TImpiCalDialog::hideEvent(QHideEvent* Event) {
    TParentModalForm::hideEvent(Event);
    if (FShown) {
        FShown = false;
        FormHide();
    }
}

// Gives 0, the import's "no target", both for an empty combo and for an entry without an id, since
// an invalid QVariant converts to 0.
qint32 TImpiCalDialog::SelectedTarget() const {
    const int index = CalendarsCB->currentIndex();
    return index < 0 ? 0 : CalendarsCB->itemData(index).toInt();
}

TDateTime TImpiCalDialog::FromDate() const {
    return TDateTime::FromQDate(FromDateDTP->date());
}

TDateTime TImpiCalDialog::ToDate() const {
    return TDateTime::FromQDate(ToDateDTP->date());
}

void TImpiCalDialog::FormShow() {
    // The general texts go in first, so that the titles and to-do words set further down stand.
    LocalizeComponent(this);
    SetDatePickerFormats(this);
    QDate from = ImpDlgDay(TDateTime::Now()), to = from;
    // A time of 0 means none and is passed over; otherwise the range would reach back to the
    // serial's day zero. The range starts as today and only grows: with today 10 June and items
    // from 3 June to 1 July it becomes 3 June to 1 July, and with later items alone it still
    // begins today.
    const auto widen = [&](TDateTime Start, TDateTime End) {
        if (double(Start) != 0) from = std::min(from, ImpDlgDay(Start));
        if (double(End) != 0) to = std::max(to, ImpDlgDay(End));
    };
    if (FImportTasks) {
        // Held in a member, not a local, because the combo refers to its entries until FormHide.
        FCalendars = std::make_unique<TCalendarList>(*FDB);
        FillCalendarCombo(FCalendars.get(), CalendarsCB, qint32(FidList), false);
        CalendarsCB->setItemDelegate(new TCalendarComboDelegate(CalendarsCB));
        GroupBox1->setTitle(GetLangStr(1101));
        if (FCalendar)
            for (const auto& event : FCalendar->Events) widen(event->StartTime, event->GetEndTime());
    } else {
        FLists = std::make_unique<TToDoListInfoList>(*FDB);
        FillToDoListCombo(FLists.get(), CalendarsCB, qint32(FidList), false);
        CalendarsCB->setItemDelegate(new TCategoryComboDelegate(CalendarsCB));
        GroupBox1->setTitle(GetLangStr(1102));
        // The range row takes the to-do words and its natural widths.
        const int gap = ImpDlgS(8);
        Label1->setText(GetLangStr(1133));
        Label1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        // QRect::right() is the last pixel inside, hence the + 1 in this row. At 100% scale a text
        // 60 pixels wide gives a label from 8 to 70, and the date field follows at 78.
        Label1->setGeometry(gap, Label1->y(), Label1->fontMetrics().horizontalAdvance(Label1->text()) + 2,
                            Label1->height());
        FromDateDTP->move(Label1->geometry().right() + 1 + gap, FromDateDTP->y());
        Label2->setText(GetLangStr(1134));
        Label2->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        Label2->setGeometry(FromDateDTP->geometry().right() + 1 + gap, Label2->y(),
                            Label2->fontMetrics().horizontalAdvance(Label2->text()) + 2, Label2->height());
        ToDateDTP->move(Label2->geometry().right() + 1 + gap, ToDateDTP->y());
        // The form widens only when the translated labels need it. With the second date field
        // ending at 320, 8 + 320 + 24 gives 352 instead of 321; the buttons below keep their
        // distances of 163 and 83 from the right edge.
        const int clientWidth = std::max(width(), GroupBox1->x() + ToDateDTP->geometry().right() + 1 + ImpDlgS(24));
        // Room for Label3, which only to-dos show: it ends at 71, so the combo row moves from 60
        // to 84, and the group box, buttons and form follow by the same amount.
        const int grow = ImpDlgS(24);
        Label3->show();
        Label4->setText(GetLangStr(1926));
        Label4->move(Label4->x(), Label4->y() + grow);
        CalendarsCB->move(CalendarsCB->x(), CalendarsCB->y() + grow);
        GroupBox1->resize(clientWidth - 2 * GroupBox1->x(), GroupBox1->height() + grow);
        Label3->resize(GroupBox1->width() - 2 * gap, Label3->height());
        OKBtn->move(clientWidth - ImpDlgS(163), OKBtn->y() + grow);
        CancelBtn->move(clientWidth - ImpDlgS(83), CancelBtn->y() + grow);
        setFixedSize(clientWidth, height() + grow);
        if (FCalendar)
            for (const auto& toDo : FCalendar->ToDos) widen(toDo->StartTime, toDo->GetEndTime());
    }
    // The combo sits 8 pixels right of its label.
    const int comboLeft = Label4->geometry().right() + 1 + ImpDlgS(8);
    CalendarsCB->setGeometry(comboLeft, CalendarsCB->y(), GroupBox1->width() - ImpDlgS(8) - comboLeft,
                             CalendarsCB->height());
    FromDateDTP->setDate(from);
    ToDateDTP->setDate(to);
    // While the combo was being filled, a heading could become current before any entry followed
    // it; now that the entries are there, it can be passed over.
    CalendarsCBSelect();
}

// Clearing the combo calls CalendarsCBSelect once more, with index -1, which it ignores.
void TImpiCalDialog::FormHide() {
    // The combo's entries point into the lists.
    CalendarsCB->clear();
    FCalendars.reset();
    FLists.reset();
}

// Setting the index raises currentIndexChanged and so enters this method again: with headings at 0
// and 1, the choice moves from 0 to 1 to 2. It stops at an entry with an id or at the last entry,
// so a heading at the very end stays current and counts as no target.
void TImpiCalDialog::CalendarsCBSelect() {
    const int index = CalendarsCB->currentIndex();
    // An account heading carries no id: the entry after it is meant.
    if (index >= 0 && !CalendarsCB->itemData(index).isValid() && index + 1 < CalendarsCB->count())
        CalendarsCB->setCurrentIndex(index + 1);
}

void TImpiCalDialog::OKBtnClick() {
    int result = 0;
    TICalImportTally tally;
    ShowStatus(GetLangStr(1100), 2, true);
    {
        // The destructor takes the status down at the end of this block, before a message box
        // opens, and also when the import throws.
        struct TStatusCloser {
            ~TStatusCloser() { HideStatus(); }
        } closer;
        // No feed profile and no attachment list are passed: this is a one-time import, and
        // nothing here would download attachments given only by address.
        if (FImportTasks)
            result =
                ImportICalEvents(*FDB, *FCalendar, FromDate(), ToDate(), nullptr, nullptr, SelectedTarget(), &tally);
        else
            result =
                ImportICalToDos(*FDB, *FCalendar, FromDate(), ToDate(), nullptr, nullptr, SelectedTarget(), &tally);
    }
    // What the range or a broken object left out is named, never dropped silently.
    const QString leftOut = ICalImportTallyText(tally);
    // Only a negative result means cancelled; 0 is a finished run and is reported with its count
    // and whatever was left out.
    if (result < 0)
        ShowMessageBoxOwned(this, GetLangStr(1738), GetLangStr(83), MB_OK | MB_ICONINFORMATION);
    else
        ShowMessageBoxOwned(this,
                            GetLangStr(1704) + u'\n' + GetLangStr(1706) + u'\n' +
                                CountToText(result, FImportTasks ? 3 : 4) +
                                (leftOut.isEmpty() ? QString() : u'\n' + leftOut),
                            GetLangStr(83), MB_OK | MB_ICONINFORMATION);
    // Reached after a cancelled run as well, so a true from ImportICalendar does not tell that
    // items were stored.
    SetModalResult(mrOk);
}

bool ImportICalendar(TDB& DB, const QString& FileName, bool ImportTasks, qint64 idList) {
    QString name = FileName.trimmed();
    const qsizetype at = name.indexOf(QStringLiteral("webcal://"), 0, Qt::CaseInsensitive);
    if (at >= 0) name.replace(at, 9, QStringLiteral("https://"));
    const QString lower = name.toLower();
    const bool web = lower.startsWith(u"http://") || lower.startsWith(u"https://");
    if (web && !CheckOnline(true)) return false;
    try {
        iCal::TCalendar calendar;
        if (web) {
            QBuffer buffer;
            buffer.open(QIODevice::ReadWrite);
            // A failed fetch leaves the buffer empty: a document without items.
            HTTPGetToStream(name, buffer);
            // The fetch leaves the position behind the bytes it wrote; reading has to begin at the
            // first one.
            buffer.seek(0);
            calendar.Load(buffer);
        } else {
            calendar.Load(name);
        }
        // Declared after the calendar and so destroyed before it, which keeps the dialog's pointer
        // valid. The fields must be set before ShowParentModal, because FormShow reads them.
        TImpiCalDialog dialog(QApplication::activeWindow());
        dialog.FDB = &DB;
        dialog.FCalendar = &calendar;
        dialog.FImportTasks = ImportTasks;
        dialog.FidList = idList;
        return dialog.ShowParentModal() == mrOk;
    } catch (...) {
        // The log gets the address or path as it was actually used, with the cause; the user sees
        // only the general text.
        AddLog(QStringLiteral("iCalendar import of %1 failed: %2").arg(name, CurrentExceptionText()));
        ShowMessageBox(GetLangStr(1106), GetLangStr(80), MB_OK | MB_ICONERROR);
        return false;
    }
}
