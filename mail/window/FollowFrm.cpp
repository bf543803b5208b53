/*
 * Asks for a follow-up's wording, dates and reminder in a modal form and hands the answers back
 * through reference parameters. EditFollowUp fills the fields, the first show fills the reminder
 * part, and the results are read from the controls after OK. While the form is open, its change
 * handlers keep the start no later than the due date and move the reminder date along with the due
 * date. FUpdating marks changes made by the code, so that one handler's correction does not set
 * off the others.
 */
#include "mail/window/FollowFrm.h"

#include "core/items/Reminder.h"
#include "core/settings/SettingsCalendar.h"
#include "core/utils/LangText.h"
#include "modules/todo/RemAdvDlg.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/widgets/CheckDateEdit.h"
#include "ui/foundation/widgets/TimeCombo.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <cmath>

namespace {

QLabel* NewLabel(QWidget* Parent, const char* Name, int Text) {
    auto* l = new QLabel(GetLangStr(Text), Parent);
    l->setObjectName(QString::fromLatin1(Name));
    // The negated text number is kept with the label, in the same way as on the reminder check
    // box.
    l->setProperty("Tag", -Text);
    return l;
}


} // namespace

TFollowForm::TFollowForm(QWidget* Owner) : TParentModalForm(Owner) {
    setObjectName(QStringLiteral("FollowForm"));
    setWindowTitle(GetLangStr(3716));
    auto* root = new QVBoxLayout(this);
    Label1 = NewLabel(this, "Label1", 4709);
    Label1->setWordWrap(true);
    root->addWidget(Label1);
    auto* grid = new QGridLayout();
    root->addLayout(grid);
    Label2 = NewLabel(this, "Label2", 4710);
    FlagToCB = new QComboBox(this);
    FlagToCB->setObjectName(QStringLiteral("FlagToCB"));
    FlagToCB->setEditable(true);
    FlagToCB->setInsertPolicy(QComboBox::NoInsert);
    grid->addWidget(Label2, 0, 0);
    grid->addWidget(FlagToCB, 0, 1, 1, 2);
    Label3 = NewLabel(this, "Label3", 4711);
    StartDTP = new TCheckDateEdit(this);
    StartDTP->setObjectName(QStringLiteral("StartDTP"));
    grid->addWidget(Label3, 1, 0);
    grid->addWidget(StartDTP, 1, 1, 1, 2);
    Label4 = NewLabel(this, "Label4", 4712);
    DueDTP = new TCheckDateEdit(this);
    DueDTP->setObjectName(QStringLiteral("DueDTP"));
    grid->addWidget(Label4, 2, 0);
    grid->addWidget(DueDTP, 2, 1, 1, 2);
    const QString longDate = QLocale().dateFormat(QLocale::LongFormat);
    StartDTP->SetDisplayFormat(longDate);
    DueDTP->SetDisplayFormat(longDate);
    ReminderCB = new QCheckBox(GetLangStr(866), this);
    ReminderCB->setObjectName(QStringLiteral("ReminderCB"));
    ReminderCB->setProperty("Tag", -866);
    ReminderDateDTP = new QDateEdit(this);
    ReminderDateDTP->setObjectName(QStringLiteral("ReminderDateDTP"));
    ReminderDateDTP->setCalendarPopup(true);
    ReminderDateDTP->setDisplayFormat(longDate);
    ReminderTimeDTP = new TMyTimeCombo(this);
    ReminderTimeDTP->setObjectName(QStringLiteral("ReminderTimeDTP"));
    ReminderTimeDTP->SetNewLook(true);
    RemAdvBtn = new QPushButton(QStringLiteral("..."), this);
    RemAdvBtn->setObjectName(QStringLiteral("RemAdvBtn"));
    // Otherwise Qt would make this button the dialog's default while it has the focus, and Enter
    // could press it.
    RemAdvBtn->setAutoDefault(false);
    auto* reminderRow = new QHBoxLayout();
    reminderRow->addWidget(ReminderDateDTP, 1);
    reminderRow->addWidget(ReminderTimeDTP);
    reminderRow->addWidget(RemAdvBtn);
    grid->addWidget(ReminderCB, 3, 0);
    grid->addLayout(reminderRow, 3, 1, 1, 2);
    AddOKCancelRow(this, root, OKBtn, CancelBtn);
    connect(OKBtn, &QPushButton::clicked, this, [this] { accept(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { reject(); });

    StartDTP->OnChange = [this](TCheckDateEdit*) { StartDTPChange(); };
    DueDTP->OnChange = [this](TCheckDateEdit*) { DueDTPChange(); };
    connect(ReminderDateDTP, &QDateEdit::dateChanged, this, [this] { ReminderDateDTPChange(); });
    connect(ReminderCB, &QCheckBox::toggled, this, [this] { ReminderCBClick(); });
    connect(RemAdvBtn, &QPushButton::clicked, this, [this] { RemAdvBtnClick(); });
    // Enter confirms also from the combo's edit, which would keep it.
    FlagToCB->lineEdit()->installEventFilter(this);
}

TFollowForm::~TFollowForm() = default;

void TFollowForm::showEvent(QShowEvent* Event) {
    TParentModalForm::showEvent(Event);
    // A window can be shown more than once; a second FormShow would overwrite what the user has
    // entered for the reminder.
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

void TFollowForm::FormShow() {
    // Setting the reminder date below emits dateChanged, which must not be taken for a choice of
    // the user and counted into FDaysRem.
    FUpdating = true;
    if (!FReminder) {
        // The form owns a reminder it makes, so it is freed with the form unless EditFollowUp
        // moves it out after OK.
        FOwnReminder = std::make_unique<TReminder>(nullptr);
        FReminder = FOwnReminder.get();
    }
    const TDateTime time = FReminder->Time();
    ReminderCB->setChecked(!time.IsEmpty());
    if (!time.IsEmpty()) {
        ReminderDateDTP->setDate(time.DatePart().ToQDate());
        ReminderTimeDTP->SetTime(time.TimePart());
    } else {
        // Without a reminder time the fields propose the due date and the end of the working day,
        // but the box stays unticked.
        ReminderDateDTP->setDate(DueDTP->Date().DatePart().ToQDate());
        ReminderTimeDTP->SetTime(TDateTime(Settings::Tasks::WorkEnd.Get()));
    }
    FDaysRem = 0;
    FUpdating = false;
    // A check box emits toggled only when its state changes, so the fields are enabled or disabled
    // by a direct call too.
    ReminderCBClick();
}

void TFollowForm::StartDTPChange() {
    if (FUpdating) return;
    FUpdating = true;
    // Whole days are compared, so the time of day plays no part: a start moved to the 12th pulls a
    // due date of the 10th along to the 12th.
    if (std::floor(double(StartDTP->Date())) > std::floor(double(DueDTP->Date()))) DueDTP->SetDate(StartDTP->Date());
    // The reminder keeps its distance: with a due date of the 12th and FDaysRem -2 it goes to the
    // 10th.
    ReminderDateDTP->setDate(DueDTP->Date().DatePart().ToQDate().addDays(FDaysRem));
    FUpdating = false;
}

void TFollowForm::DueDTPChange() {
    if (FUpdating) return;
    FUpdating = true;
    // The mirror of StartDTPChange: a due date set before the start pulls the start back, and
    // unticking the due date unticks the start as well, so no start remains without a due date.
    if (DueDTP->Checked()) {
        if (std::floor(double(StartDTP->Date())) > std::floor(double(DueDTP->Date()))) StartDTP->SetDate(DueDTP->Date());
    } else if (StartDTP->Checked()) {
        StartDTP->SetChecked(false);
    }
    ReminderDateDTP->setDate(DueDTP->Date().DatePart().ToQDate().addDays(FDaysRem));
    FUpdating = false;
}

void TFollowForm::ReminderDateDTPChange() {
    // Only a date picked by the user sets the distance. The handlers that move the reminder date
    // hold FUpdating meanwhile and leave it as it was.
    if (FUpdating) return;
    // Whole days, so that a change of daylight-saving time counts no hour.
    FDaysRem = int(DueDTP->Date().DatePart().ToQDate().daysTo(ReminderDateDTP->date()));
}

void TFollowForm::ReminderCBClick() {
    const bool on = ReminderCB->isChecked();
    ReminderDateDTP->setEnabled(on);
    ReminderTimeDTP->setEnabled(on);
    RemAdvBtn->setEnabled(on);
}

void TFollowForm::RemAdvBtnClick() {
    if (FReminder) EditReminderOptions(this, *FReminder);
}

void TFollowForm::keyPressEvent(QKeyEvent* Event) {
    if (Event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    if (Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) {
        accept();
        return;
    }
    TParentModalForm::keyPressEvent(Event);
}

bool TFollowForm::eventFilter(QObject* Watched, QEvent* Event) {
    // Only the combo's line edit has this filter installed, so the watched object is not checked;
    // returning true keeps the key from the edit.
    if (Event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(Event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            accept();
            return true;
        }
    }
    return TParentModalForm::eventFilter(Watched, Event);
}

bool EditFollowUp(QWidget* Owner, QString& Subject, TDateTime& Start, TDateTime& Due,
                  std::unique_ptr<TReminder>& Reminder) {
    TFollowForm form(Owner);
    LocalizeComponent(&form);
    QStringList wordings;
    // The number of wordings is not fixed: the items are read until the first empty one.
    for (int k = 0;; ++k) {
        const QString item = GetLangStrItem(4701, k);
        if (item.isEmpty()) break;
        wordings << item;
    }
    form.FlagToCB->addItems(wordings);
    // With fewer than three wordings the last one is chosen; with none the index is -1, which
    // selects nothing.
    if (Subject.isEmpty()) form.FlagToCB->setCurrentIndex(std::min(2, form.FlagToCB->count() - 1));
    else form.FlagToCB->setEditText(Subject);
    const TDateTime today = TDateTime::Today();
    // A missing date shows today but stays unticked, and an unticked date is returned as 0.
    form.StartDTP->SetDate(Start.IsEmpty() ? today : Start.DatePart());
    form.StartDTP->SetChecked(!Start.IsEmpty());
    form.DueDTP->SetDate(Due.IsEmpty() ? today : Due.DatePart());
    form.DueDTP->SetChecked(!Due.IsEmpty());
    // A bare pointer: the caller keeps its reminder, and this function writes the time into it
    // only after OK.
    form.FReminder = Reminder.get();
    if (form.ShowParentModal() != mrOk) return false;
    Subject = form.FlagToCB->currentText();
    Start = form.StartDTP->Checked() ? form.StartDTP->Date().DatePart() : TDateTime(0);
    Due = form.DueDTP->Checked() ? form.DueDTP->Date().DatePart() : TDateTime(0);
    // FormShow supplies a reminder on the first show. If the modal call came back without one, it
    // is run here, since the lines below need an object.
    if (!form.FReminder) form.FormShow();
    // Date and time are added as numbers, a day count plus a part of a day: 09:00 adds 0.375. An
    // unticked box stores 0, which means no time.
    if (form.ReminderCB->isChecked())
        form.FReminder->SetTime(TDateTime(double(TDateTime::FromQDate(form.ReminderDateDTP->date())) +
                                          double(form.ReminderTimeDTP->Time().TimePart())));
    else
        form.FReminder->SetTime(TDateTime(0));
    // Only a reminder made by the form replaces the caller's pointer, also when its time is 0; the
    // caller's own one was changed in place.
    if (form.FOwnReminder) Reminder = std::move(form.FOwnReminder);
    return true;
}
