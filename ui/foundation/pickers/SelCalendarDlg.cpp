/*
 * Lets the user pick a writable calendar or type the name of a new one, and hands back its id.
 * SelectCalendar runs the steps in a fixed order: FormShow loads the calendars and fills the list,
 * the modal loop runs, OKBtnClick settles FidCalendar, and FormHide releases the calendars. The
 * list rows hold raw pointers into FCalendars, with null marking an account heading, so the rows
 * must go before the calendars do.
 */
#include "ui/foundation/pickers/SelCalendarDlg.h"

#include "core/db/DB.h"
#include "core/items/Calendar.h"
#include "core/items/CalendarServices.h"
#include "ui/foundation/CanvasDrawing.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/widgets/Edits.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

// Walks the accounts and, for each, all calendars, so the result follows the accounts' order
// whatever the order of Calendars. A calendar whose account is not among the loaded ones is not
// reported. The accounts live for this call alone, so Entry gets their names and no pointer to
// them.
void ForEachCalendarEntry(TDB& DB, TCalendarList& Calendars, bool OnlyWritable, qint64 Keep,
                          const std::function<void(const QString& Text, TCalendar* Calendar)>& Entry) {
    TAccountList accounts(DB, itTask);
    accounts.Load();
    for (qsizetype a = 0; a < accounts.Count(); ++a) {
        TAccount* account = accounts.Get(a);
        bool headed = false;
        for (qsizetype c = 0; c < Calendars.Count(); ++c) {
            TCalendar* calendar = Calendars.Get(c);
            if (calendar->idAccount() != account->idAccount()) continue;
            if (OnlyWritable && calendar->ReadOnly() && calendar->idItem() != Keep) continue;
            // The heading waits for the first calendar that passes the filters; that is how an
            // account with nothing to list stays out.
            if (!headed) Entry(account->GetName(), nullptr);
            headed = true;
            Entry(calendar->GetName(), calendar);
        }
    }
}

TSelCalendarDialog::TSelCalendarDialog(TDB& DB, QWidget* Owner) : TParentModalForm(Owner), FDB(&DB) {
    setObjectName(QStringLiteral("SelCalendarDialog"));
    SetTag(this, -3003);
    auto* layout = new QVBoxLayout(this);
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    SetTag(Label2, -3004);
    Label2->setWordWrap(true);
    layout->addWidget(Label2);
    CalendarsLB = new QListWidget(this);
    CalendarsLB->setObjectName(QStringLiteral("CalendarsLB"));
    layout->addWidget(CalendarsLB);
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    SetTag(Label1, -3005);
    layout->addWidget(Label1);
    NameEd = new TEdit(this);
    NameEd->setObjectName(QStringLiteral("NameEd"));
    // The stored name takes 100 characters.
    NameEd->setMaxLength(100);
    Label1->setBuddy(NameEd);
    layout->addWidget(NameEd);
    AddOKCancelRow(this, layout, OKBtn, CancelBtn);
    connect(CalendarsLB, &QListWidget::currentRowChanged, this, [this] {
        CalendarsLBClick();
        UpdateOK();
    });
    connect(NameEd, &QLineEdit::textChanged, this, [this] { UpdateOK(); });
    // The id is settled before the modal result ends the dialog, as SelectCalendar reads it right
    // afterwards.
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        OKBtnClick();
        SetModalResult(mrOk);
    });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
    LocalizeComponent(this);
}

TSelCalendarDialog::~TSelCalendarDialog() = default;

void TSelCalendarDialog::FormShow() {
    FCalendars = std::make_unique<TCalendarList>(*FDB);
    // Creates the default calendar when the database has none.
    const qint32 preselect = GetDefaultCalendar(*FDB, 0, false, true);
    // Loaded after GetDefaultCalendar, so that a calendar created there is in the list as well.
    FCalendars->LoadAll();
    FillCalendarListBox(preselect);
}

// Selects the row of Preselect, else the first calendar, else nothing. Preselect is also passed as
// the calendar to keep, so it is listed even when read-only.
void TSelCalendarDialog::FillCalendarListBox(qint64 Preselect) {
    CalendarsLB->clear();
    int first = -1, preselected = -1;
    ForEachCalendarEntry(*FDB, *FCalendars, true, Preselect, [&](const QString& Text, TCalendar* Calendar) {
        auto* entry = new QListWidgetItem(Calendar ? QStringLiteral("   ") + Text : Text, CalendarsLB);
        entry->setData(ComboObjectRole, QVariant::fromValue(Calendar));
        if (!Calendar) return;
        // The new row was appended by its constructor, so its index is count - 1. Headings return
        // earlier and can become neither first nor preselected.
        if (first < 0) first = CalendarsLB->count() - 1;
        if (Calendar->idItem() == Preselect) preselected = CalendarsLB->count() - 1;
    });
    const int chosen = preselected >= 0 ? preselected : first;
    CalendarsLB->setCurrentRow(chosen);
    // Called directly, because setting a row that is already current sends no signal, as with -1
    // in an empty list.
    UpdateOK();
}

// Setting the next row sends currentRowChanged again and re-enters this method, which then stops
// at a calendar. With a heading at row 0 and its calendar at row 1, choosing 0 ends on 1.
void TSelCalendarDialog::CalendarsLBClick() {
    const int row = CalendarsLB->currentRow();
    if (row < 0 || CalendarsLB->item(row)->data(ComboObjectRole).value<TCalendar*>()) return;
    if (row + 1 < CalendarsLB->count()) CalendarsLB->setCurrentRow(row + 1);
}

// A name made of spaces counts as none, the same test as in OKBtnClick, so OK is enabled exactly
// when there is a name or a calendar to take.
void TSelCalendarDialog::UpdateOK() {
    const QListWidgetItem* current = CalendarsLB->currentItem();
    OKBtn->setEnabled(!NameEd->text().trimmed().isEmpty() ||
                      (current && current->data(ComboObjectRole).value<TCalendar*>()));
}

void TSelCalendarDialog::OKBtnClick() {
    const QString name = NameEd->text().trimmed();
    // A typed name wins over the chosen row. The id is read after Store has written the new
    // calendar.
    if (!name.isEmpty()) {
        TCalendar* calendar = FCalendars->AddNew();
        calendar->SetName(name);
        calendar->Store(false);
        FidCalendar = qint32(calendar->idItem());
        return;
    }
    const QListWidgetItem* current = CalendarsLB->currentItem();
    TCalendar* calendar = current ? current->data(ComboObjectRole).value<TCalendar*>() : nullptr;
    FidCalendar = calendar ? qint32(calendar->idItem()) : 0;
}

void TSelCalendarDialog::FormHide() {
    // The entries point into the list.
    CalendarsLB->clear();
    FCalendars.reset();
}

bool SelectCalendar(TDB& DB, qint32& CalendarId) {
    TSelCalendarDialog dialog(DB);
    // FormShow and FormHide are called here by hand, around the modal loop. FidCalendar is a plain
    // number and stays valid after FormHide has dropped the calendars.
    dialog.FormShow();
    const bool ok = dialog.ShowParentModal() == mrOk;
    dialog.FormHide();
    CalendarId = ok ? dialog.FidCalendar : 0;
    return ok;
}
