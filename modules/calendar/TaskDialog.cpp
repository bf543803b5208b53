// The event editor: creation and layout, the first show with its series
// handling, the coupling of start, end, duration and all-day, the status,
// category, calendar, completion and read-only fields, pages, keys,
// closing, deleting and Save and New, and the entry operations.
#include "modules/calendar/TaskDialog.h"
#include "ui/foundation/forms/TemplatePanelFr.h"
#include "ui/foundation/ModalLoop.h"
#include "ui/foundation/widgets/DateBox.h"

#include "modules/calendar/EditorShared.h"
#include "modules/calendar/ItemDialogParts.h"
#include "modules/calendar/ParticipantsField.h"
#include "modules/calendar/ToDoHooks.h"
#include "modules/calendar/TasksForm.h"
#include "modules/calendar/weather/GPComboBox.h"
#include "modules/calendar/weather/LocationField.h"

#include "core/db/DB.h"
#include "core/db/schema/Database.h"
#include "core/items/CalendarRoutines.h"
#include "core/settings/FileServices.h"
#include "core/utils/DesktopServices.h"
#include "core/items/Calendar.h"
#include "core/items/Category.h"
#include "core/items/Invitations.h"
#include "core/items/Links.h"
#include "core/items/MailSeam.h"
#include "core/items/Reminder.h"
#include "core/items/Task.h"
#include "core/items/TaskRepeatInfo.h"
#include "core/items/ToDo.h"
#include "core/settings/SettingsCalendar.h"
#include "core/settings/SettingsLayout.h"
#include "core/utils/DateUtils.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "core/items/Attachment.h"
#include "core/items/Contact.h"
#include "modules/frames/AttachmFilesFrame.h"
#include "modules/frames/AttachmFrame2.h"
#include "modules/frames/AttachmentCommon.h"
#include "modules/frames/TagEditFrame.h"
#include "core/items/ItemOperations.h"
#include "ui/foundation/CanvasDrawing.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/LinksPanel.h"
#include "ui/foundation/TagEditing.h"
#include "ui/foundation/pickers/CategoryDlg.h"
#include "ui/foundation/pickers/SelUsersDlg.h"
#include "modules/frames/TagToolBarFrame.h"
#include "ui/foundation/MainServices.h"
#include "core/utils/ShellServices.h"
#include "ui/foundation/PickMenus.h"
#include "ui/foundation/ProgramIcon.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/foundation/forms/RBDlg2.h"
#include "ui/foundation/pickers/EditContactModal.h"
#include "ui/foundation/undo/UndoStack.h"
#include "ui/foundation/widgets/Fillers.h"
#include "ui/foundation/widgets/TimeCombo.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/ShellEditors.h"
#include "modules/editor/RichEditFrame.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QDateEdit>
#include <QDesktopServices>
#include <QEventLoop>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QMoveEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QStandardItemModel>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <cmath>

namespace {

// The main window can be absent, and the callers in this file test the result for null before
// using it. Without one, window registration and the recent durations are skipped and the editor
// still opens.
IMainWindow* TaskDlgMainForm() {
    return ShellMainWindow();
}

// The bracket joining the start and end rows while keep-duration is on.
class TKeepDurationBracket : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The three lines leave the left side open, so the bracket reaches out to the two date rows
    // and closes on the right. The rectangle is shrunk by one pixel because lines drawn at the
    // full width or height would fall outside the widget and be clipped.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(QColor(0x68, 0x68, 0x68)); // 6842472
        const QRect r = rect().adjusted(0, 0, -1, -1);
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topRight(), r.bottomRight());
        p.drawLine(r.bottomLeft(), r.bottomRight());
    }
};

// The entries of the duration, repeat-end, status and new-item boxes: the
// text, grey when disabled, the selected one framed in the active-caption
// colour.
class TTaskDlgEntryDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Draws the whole entry itself instead of calling the base class. The selected entry gets a
    // frame and no fill, so the text colour depends on the enabled state alone. An entry counts as
    // enabled when both its own item flag and the box's state say so; one of them being off turns
    // the text grey.
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        QStyleOptionViewItem o(Option);
        initStyleOption(&o, Index);
        Painter->save();
        Painter->fillRect(o.rect, o.palette.base());
        const bool enabled = (Index.flags() & Qt::ItemIsEnabled) && (o.state & QStyle::State_Enabled);
        if (o.state & QStyle::State_Selected) {
            Painter->setPen(o.palette.color(QPalette::Active, QPalette::Highlight));
            Painter->drawRect(o.rect.adjusted(0, 0, -1, -1));
        }
        Painter->setPen(enabled ? o.palette.color(QPalette::Text) : o.palette.color(QPalette::Disabled, QPalette::Text));
        Painter->drawText(o.rect.adjusted(4, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft, o.text);
        Painter->restore();
    }
};

QDate TaskDlgQDate(TDateTime Value) {
    return Value.ToQDate();
}

} // namespace

// One table shared by the whole program, created on the first call. Its entries may be empty: the
// editor tests an entry before calling it and otherwise takes the built-in way, while
// InstallTaskDialog fills two of them if nobody has done so before.
TTaskDialogServices& TaskDialogServices() {
    static TTaskDialogServices services;
    return services;
}

// ---- creation ---------------------------------------------------------------------------

TTaskDialog::TTaskDialog(QWidget* Owner) : TItemDialogForm(Owner) {
    // Construction makes the widgets but loads no data. The functions that open the window set the
    // id, times and flags on the object afterwards, and FormShow reads them at the first show.
    FormCreate();
}

TTaskDialog::~TTaskDialog() {
    FormDestroy();
}

// The order counts: the participants field is placed in Panel1, which BuildLayout creates. Its
// change callback sets FModified directly, without the FShowing test that TaskChange makes, so
// FormShow has to clear the flag after filling the field.
void TTaskDialog::FormCreate() {
    setObjectName(QStringLiteral("TaskDialog"));
    setWindowIcon(EditorWindowIcon(false));
    ApplyEditorFont();
    BuildLayout();
    Partic = std::make_unique<TParticipantsField>(this, Panel1, true);
    Partic->OnModified = [this] { FModified = true; };
}

void TTaskDialog::BuildLayout() {
    // The panels and the top bar: the new-item box, quick print and the page buttons.
    QVBoxLayout* main = BuildEditorFrame(*this);

    // The page control with its hidden tabs.
    BuildEditorPages(*this, main, {{&TaskTS, "TaskTS"}});

    // From here on widgets are created without captions; LanguageChanged supplies the texts. The
    // signals are connected at the end of the method, once the widgets their handlers touch exist.
    auto* page = new QVBoxLayout(TaskTS);
    page->setContentsMargins(6, 4, 6, 4);
    AddCustomizedPanel(*this, TaskTS, page);
    AddTagsPanel(*this, TaskTS, page);
    auto* columns = new QHBoxLayout;
    page->addLayout(columns, 1);

    // The left column.
    QGridLayout* times = nullptr;
    QVBoxLayout* left = AddLeftColumn(*this, TaskTS, times);
    Label1 = new QLabel(Panel1);
    Label2 = new QLabel(Panel1);
    Label3 = new QLabel(Panel1);
    DateDTP = new TDateBox(Panel1);
    DateDTP->setObjectName(QStringLiteral("DateDTP"));
    TimeDTP = new TMyTimeCombo(Panel1);
    TimeDTP->setObjectName(QStringLiteral("TimeDTP"));
    EndDateDTP = new TDateBox(Panel1);
    EndDateDTP->setObjectName(QStringLiteral("EndDateDTP"));
    EndTimeDTP = new TMyTimeCombo(Panel1);
    EndTimeDTP->setObjectName(QStringLiteral("EndTimeDTP"));
    // 1900 is the starting lower limit of both boxes. DateDTPChange later replaces the limit of
    // the end box, depending on whether the duration is kept.
    for (QDateEdit* d : {DateDTP, EndDateDTP}) {
        d->setCalendarPopup(true);
        d->setMinimumDate(QDate(1900, 1, 1));
    }
    KeepDurationBtn = new QToolButton(Panel1);
    KeepDurationBtn->setObjectName(QStringLiteral("KeepDurationBtn"));
    KeepDurationBtn->setCheckable(true);
    KeepDurationPB = new TKeepDurationBracket(Panel1);
    KeepDurationPB->setObjectName(QStringLiteral("KeepDurationPB"));
    KeepDurationPB->setFixedWidth(8);
    times->addWidget(Label1, 0, 0);
    times->addWidget(DateDTP, 0, 1);
    times->addWidget(TimeDTP, 0, 2);
    times->addWidget(Label2, 1, 0);
    times->addWidget(EndDateDTP, 1, 1);
    times->addWidget(EndTimeDTP, 1, 2);
    // The bracket and its button span rows 0 and 1, so they stand beside the start and the end
    // together.
    times->addWidget(KeepDurationPB, 0, 3, 2, 1);
    times->addWidget(KeepDurationBtn, 0, 4, 2, 1);
    DurationCB = new QComboBox(Panel1);
    DurationCB->setObjectName(QStringLiteral("DurationCB"));
    AllDayCB = new QCheckBox(Panel1);
    AllDayCB->setObjectName(QStringLiteral("AllDayCB"));
    times->addWidget(Label3, 2, 0);
    times->addWidget(DurationCB, 2, 1);
    times->addWidget(AllDayCB, 2, 2);

    CalendarsCB = new QComboBox(Panel1);
    CalendarsCB->setObjectName(QStringLiteral("CalendarsCB"));
    CategoryCB = new QComboBox(Panel1);
    CategoryCB->setObjectName(QStringLiteral("CategoryCB"));
    left->addWidget(CalendarsCB);
    left->addWidget(CategoryCB);
    AddLocationAndCompletion(*this, left);

    // The repeat section.
    AddRepeatSection(*this, left);

    // The reminder section: its rows are built in code.
    AddReminderSection(*this, left, [this](QWidget* Pan) { return ReminderLbl = new QLabel(Pan); });
    // The participants field goes here (made after the layout).

    AddMoreOptions(*this, left);
    CreateTemplatePanel(Panel1);
    left->addWidget(TemplatePanelFrame1);
    // These fields share one parent so that MoreOptBtnClick can fold them with a single call, and
    // so that ReadOnlyCBClick can leave the parent enabled while it disables the rest of Panel1.
    MoreFieldsPan = new QWidget(Panel1);
    MoreFieldsPan->setObjectName(QStringLiteral("MoreFieldsPan"));
    auto* more = new QGridLayout(MoreFieldsPan);
    more->setContentsMargins(0, 0, 0, 0);
    PriorityCB = new QComboBox(MoreFieldsPan);
    PriorityCB->setObjectName(QStringLiteral("PriorityCB"));
    ExclusiveCB = new QCheckBox(MoreFieldsPan);
    ExclusiveCB->setObjectName(QStringLiteral("ExclusiveCB"));
    StatusCB = new QComboBox(MoreFieldsPan);
    StatusCB->setObjectName(QStringLiteral("StatusCB"));
    ReadOnlyCB = new QCheckBox(MoreFieldsPan);
    ReadOnlyCB->setObjectName(QStringLiteral("ReadOnlyCB"));
    GoogleMeetCB = new QCheckBox(MoreFieldsPan);
    GoogleMeetCB->setObjectName(QStringLiteral("GoogleMeetCB"));
    GoogleMeetEd = new QLineEdit(MoreFieldsPan);
    GoogleMeetEd->setObjectName(QStringLiteral("GoogleMeetEd"));
    // The user can't type here because the text doubles as state: it holds either a link or a
    // message, and ReadOnlyCBClick decides by its beginning whether copying and joining are
    // offered.
    GoogleMeetEd->setReadOnly(true);
    GoogleMeetCopyBtn = new QPushButton(MoreFieldsPan);
    GoogleMeetCopyBtn->setObjectName(QStringLiteral("GoogleMeetCopyBtn"));
    GoogleMeetJoinBtn = new QPushButton(MoreFieldsPan);
    GoogleMeetJoinBtn->setObjectName(QStringLiteral("GoogleMeetJoinBtn"));
    more->addWidget(PriorityCB, 0, 0);
    more->addWidget(ExclusiveCB, 0, 1);
    more->addWidget(StatusCB, 1, 0);
    more->addWidget(ReadOnlyCB, 1, 1);
    more->addWidget(GoogleMeetCB, 2, 0);
    more->addWidget(GoogleMeetEd, 2, 1);
    more->addWidget(GoogleMeetCopyBtn, 3, 0);
    more->addWidget(GoogleMeetJoinBtn, 3, 1);
    left->addWidget(MoreFieldsPan);
    left->addStretch(1);
    columns->addWidget(Panel1);

    // The right column: title and description.
    TaskNotesPan = new QWidget(TaskTS);
    TaskNotesPan->setObjectName(QStringLiteral("TaskNotesPan"));
    auto* notes = new QVBoxLayout(TaskNotesPan);
    notes->setContentsMargins(0, 0, 0, 0);
    AddTitleAndText(*this, TaskNotesPan, notes);
    notes->addWidget(TitleEd);
    notes->addWidget(TextMem, 1);
    AttachmFilesFrame1 = new TAttachmFrame2(TaskNotesPan);
    AttachmFilesFrame1->setObjectName(QStringLiteral("AttachmFilesFrame1"));
    notes->addWidget(AttachmFilesFrame1);
    // Both views report changes of the attachments as a change of the event.
    ConnectNotesColumn(*this, [this] { TaskChange(); });
    columns->addWidget(TaskNotesPan, 1);
    // The title's height is fixed from its font, one line of text plus 12 pixels, so the
    // description below takes the remaining space through its stretch factor.
    const int titleHeight = QFontMetrics(TitleEd->font()).height() + 12;
    TitleEd->setFixedHeight(titleHeight);
    for (TTagEditFrame* e : {TitleEd, TextMem})
        e->OnInputTag = [this](TTagEditFrame*, const QString& Tag) {
            // The list does not exist before FormShow, so a tag entered earlier reaches no event.
            // Without an event the id passed is 0.
            if (FTasks) FTasks->AddTag(Tag, QString::number(FTask ? FTask->idItem() : 0));
            FModified = true;
        };

    // The bottom bar.
    BuildEditorBottomBar(*this, main);

    // A view does not own its delegate. Making the box the delegate's parent gives it an owner and
    // frees it together with the box.
    for (QComboBox* box : {DurationCB, NeverOnAfterCB, StatusCB, NewItemCB})
        box->setItemDelegate(new TTaskDlgEntryDelegate(box));

    // Handlers.
    ConnectEditorButtons(*this);
    // The date and time boxes report changes made by code as well as by the user. The FCodeSet
    // test drops the first kind; without it the coupling handlers, which write to these same
    // boxes, would call each other again.
    connect(DateDTP, &QDateEdit::dateChanged, this, [this] {
        if (!FCodeSet) DateDTPChange(DateDTP);
    });
    connect(EndDateDTP, &QDateEdit::dateChanged, this, [this] {
        if (!FCodeSet) EndDateDTPChange(EndDateDTP);
    });
    TimeDTP->OnChange = [this] {
        if (!FCodeSet) TimeDTPChange(TimeDTP);
    };
    EndTimeDTP->OnChange = [this] {
        if (!FCodeSet) EndTimeDTPChange(EndTimeDTP);
    };
    // For combo boxes the activated signal is used, which Qt sends for a choice by the user but
    // not for setCurrentIndex or a refill. The toggled signal of the check boxes does fire when
    // code calls setChecked, so code that must not run the handler blocks the signals first.
    connect(DurationCB, &QComboBox::activated, this, [this] { DurationCBChange(); });
    connect(AllDayCB, &QCheckBox::toggled, this, [this] { AllDayCBClick(); });
    connect(KeepDurationBtn, &QToolButton::clicked, this, [this] { KeepDurationBtnClick(); });
    // The click handler goes first because it deals with the entry that opens a dialog and may
    // refill the box. The change handler then reads whatever entry is current afterwards. The
    // status box below follows the same order.
    connect(CategoryCB, &QComboBox::activated, this, [this] {
        CategoryCBClick();
        CategoryCBChange();
    });
    connect(CalendarsCB, &QComboBox::activated, this, [this] { CalendarsCBSelect(); });
    connect(PriorityCB, &QComboBox::activated, this, [this] { TaskChange(); });
    connect(ExclusiveCB, &QCheckBox::toggled, this, [this] { TaskChange(); });
    connect(StatusCB, &QComboBox::activated, this, [this] {
        StatusCBClick();
        StatusCBChange();
    });
    connect(ReadOnlyCB, &QCheckBox::toggled, this, [this] { ReadOnlyCBClick(); });
    connect(CompletionCB, &QComboBox::currentTextChanged, this, [this] { CompletionCBChange(); });
    // The filter reports when the focus leaves the box, which is the moment eventFilter completes
    // the typed text. Rewriting it on each keystroke would disturb the typing.
    CompletionCB->installEventFilter(this);
    connect(MoreOptBtn, &QPushButton::clicked, this, [this] { MoreOptBtnClick(); });
    connect(GoogleMeetCB, &QCheckBox::toggled, this, [this] { GoogleMeetCBClick(); });
    connect(GoogleMeetCopyBtn, &QPushButton::clicked, this, [this] { GoogleMeetCopyBtnClick(); });
    connect(GoogleMeetJoinBtn, &QPushButton::clicked, this, [this] { GoogleMeetJoinBtnClick(); });
    // The cast holds because LocationCB must be made as a TGPComboBox by the layout helper; a
    // change of its class there has to be followed here.
    Location = new TLocationField(this, static_cast<TGPComboBox*>(LocationCB), LocationBtn, [this] { TaskChange(); });
    connect(RepeatCB, &QCheckBox::toggled, this, [this] { RepeatCBClick(); });
    connect(RepeadUD, &QSpinBox::valueChanged, this, [this] { RepeatInfoChange(); });
    connect(RepeatTypeCB, &QComboBox::activated, this, [this] { RepeatInfoChange(); });
    connect(NeverOnAfterCB, &QComboBox::activated, this, [this] { NeverOnAfterCBChange(NeverOnAfterCB); });
    connect(OccurUD, &QSpinBox::valueChanged, this, [this] { OccurEdChange(); });
    connect(ExpiresDTP, &QDateEdit::dateChanged, this, [this] {
        if (!FCodeSet) ExpiresDTPChange();
    });
    connect(RepeatAdvBtn, &QToolButton::clicked, this, [this] { RepeatAdvBtnClick(); });
    connect(ReminderAddBtn, &QToolButton::clicked, this, [this] { ReminderAddClick(); });
    RepeadUD->installEventFilter(this);
    OccurUD->installEventFilter(this);
    // The end date box holds 1 until the window is filled.
    {
        // The lower limit comes before the date, since a date box keeps its value within its
        // limits and would not accept a date below the minimum. FCodeSet is raised around both
        // calls because each can send dateChanged.
        ++FCodeSet;
        ExpiresDTP->setMinimumDate(QDate(1899, 12, 31));
        SetDateBox(ExpiresDTP, TDateTime(1));
        --FCodeSet;
    }
}

// ---- small helpers --------------------------------------------------------------------------

void TTaskDialog::SetDateBox(QDateEdit* Box, TDateTime Value) {
    // FCodeSet is a counter and not a flag, so this helper can be called while a caller has raised
    // it too: the inner decrement does not switch the handlers back on early. The time of day in
    // Value is dropped here.
    ++FCodeSet;
    Box->setDate(TaskDlgQDate(Value.DatePart()));
    --FCodeSet;
}

TDateTime TTaskDialog::DateOf(QDateEdit* Box) const {
    return TDateTime::FromQDate(Box->date());
}

TDateTime TTaskDialog::TimeOf(TMyTimeCombo* Box) const {
    return Box->Time();
}

void TTaskDialog::SetTimeBox(TMyTimeCombo* Box, TDateTime Value) {
    // The value passed is normally the date plus the time of day, not the time alone. The coupling
    // subtracts and compares the two time boxes directly, so after a date has changed the time box
    // must be written again with the new date, or durations across midnight come out wrong.
    ++FCodeSet;
    Box->SetTime(Value);
    --FCodeSet;
}

void TTaskDialog::SetEnabledChildren(QWidget* Parent, bool Enabled, int Depth) {
    SetChildrenEnabled(Parent, Enabled, Depth);
}

// An all-day event starts at the beginning of its date, so the time box, which is set to none
// then, is not consulted. For a timed event the time box already carries the date.
TDateTime TTaskDialog::GetStartTime() const {
    if (AllDayCB->isChecked()) return DateOf(DateDTP);
    return TimeOf(TimeDTP);
}

// The two texts track changes in their own documents and not through FModified, so a test of the
// flag alone would miss typing in the title or description. FormShow resets the three together.
bool TTaskDialog::IsChanged() const {
    return FModified || TitleEd->RichViewEdit()->document()->isModified() ||
           TextMem->RichViewEdit()->document()->isModified();
}

int TTaskDialog::GetCompletion() const {
    return CompletionOfBox(CompletionCB);
}

// ---- first show ------------------------------------------------------------------------------

void TTaskDialog::showEvent(QShowEvent* Event) {
    TItemDialogForm::showEvent(Event);
    // A window can be hidden and shown again, for example while minimised or switched. Loading
    // again would overwrite the user's entries, so the filling is bound to the first show.
    if (!FShownOnce) FormShow();
}

void TTaskDialog::FormShow() {
    if (FDB) return;
    FShownOnce = true;
    SelectAttachmentsView(this, vmCalendar, false);
    // While FShowing is set, filling the fields does not count as editing: TaskChange and
    // CompletionCBChange leave FModified alone, and the end handlers return at once.
    FShowing = true;
    // A guard object does the closing steps so that they run on each way out, including the
    // exception for a missing database. Otherwise FShowing would stay set and later edits would go
    // unnoticed.
    struct TDone {
        TTaskDialog* D;
        ~TDone() {
            D->TagToolBarFrame1->ArrangeItems();
            D->FShowing = false;
            D->FIgnoreDuration = false;
        }
    } done{this};

    // Window bounds, kept per screen resolution.
    const QRect bounds = Settings::Layout::WindowBounds(QStringLiteral("TaskEd"));
    // With no stored rectangle the bounds are invalid and the window keeps the size it has. A
    // stored one is fitted to the screen first, as the screen may have changed since.
    if (bounds.isValid()) setGeometry(FitRectToScreen(bounds));
    if (Settings::Layout::TaskEdMaximized.Get() && isVisible()) showMaximized();

    FDB = MainDatabase();
    if (!FDB) throw EVexaError(QStringLiteral("No database"));
    FCategories = std::make_unique<TCategoryList>(*FDB);
    FCalendars = std::make_unique<TCalendarList>(*FDB);
    Partic->SetDB(FDB);
    {
        const QSignalBlocker block(KeepDurationBtn);
        KeepDurationBtn->setChecked(Settings::Tasks::KeepDuration.Get());
    }
    KeepDurationBtn->setToolTip(GetLangStrItem(847, KeepDurationBtn->isChecked() ? 1 : 0));

    // FDeleted tells the list which kind of events it works with, so it has to be set before the
    // first show. The calendars are handed over as a plain pointer, which is why FormDestroy frees
    // this list before them.
    FTasks = std::make_unique<TTaskList>(*FDB, FDeleted);
    FTasks->SetCalendars(FCalendars.get());
    if (FHistory) FTasks->LoadHistory(qint32(FidTask));
    else if (FidTask != 0) FTasks->Load(QString::number(FidTask));
    // Count is 0 here for a new event. An event that was loaded can't be turned into a to-do
    // through the box, and one that was not loaded has nothing to print yet.
    NewItemCB->setEnabled(FTasks->Count() == 0);
    QuickPrintTBI->setEnabled(FTasks->Count() > 0);

    TTaskRepeatInfo* masterRule = nullptr;
    if (FTasks->Count() > 0) {
        FTask = FTasks->Get(0);
        // The whole series edited from an occurrence: the master row.
        if (FRepeatEnabled && FTask->Repeating() > 0 && FTask->idParent() != FTask->idItem()) {
            // Load appends to the list, so comparing the count before and after tells whether the
            // master was found. If it was not, master stays null and the occurrence is edited as
            // it is.
            const qsizetype before = FTasks->Count();
            FTasks->Load(QString::number(FTask->idParent()));
            TTask* master = FTasks->Count() > before ? FTasks->Get(FTasks->Count() - 1) : nullptr;
            if (master && master->Repeating() != 1) {
                // The occurrence stays the edited object but takes the master's days and keeps its
                // own times of day. With a master starting on day 100 and an occurrence at
                // 107.375, the new start is 100.375, which is 9:00 on the master's day. The
                // occurrence's original times are kept in FStartTime and FEndTime first, because
                // they are overwritten next.
                FStartTime = FTask->StartTime();
                FEndTime = FTask->EndTime();
                const double startDay = std::floor(master->StartTime().Value());
                const double endDay = std::floor(master->EndTime().Value());
                FTask->SetStartTime(startDay + FTask->StartTime().TimePart().Value());
                FTask->SetEndTime(endDay + FTask->EndTime().TimePart().Value());
                FTask->SetRepeating(1);
                master->RepeatInfo().Load();
                // This points into the master row, which therefore has to stay in the list until
                // the rule is copied further down.
                masterRule = &master->RepeatInfo();
            } else if (master) {
                // Here the master row itself is edited. Deleting the occurrence moves the master
                // to index 0, so FTask must be fetched again; the old pointer refers to the
                // deleted entry.
                FTasks->Delete(0);
                FTask = FTasks->Get(0);
                FTask->SetCompletion(-1);
            }
        }
        // The links to other items as stored: the store rewrites the whole list.
        FTask->GetNonTextLinks().Load();
        if (FTask->OrganizerCancelled()) DeleteBtn->setText(GetLangStr(6195));
        else if (HasInvitedParticipants(FTask, true)) DeleteBtn->setText(GetLangStr(949));
    } else {
        FTask = FTasks->AddNew();
        FRepeatEnabled = true;
        // An id that was asked for but loaded nothing is carried over to the new event. Such an
        // event gets no default reminder below, since that step requires FidTask to be 0.
        if (FidTask != 0) FTask->SetidItem(FidTask);
        FTask->SetAllDay(FAllDay);
        FTask->SetStartTime(FStartTime);
        FTask->SetEndTime(FEndTime);
        if (FidCalendar != 0) FTask->SetidCalendar(FidCalendar);
        // A to-do may lack either date. The start falls back to the to-do's end, and a missing end
        // becomes the start plus 60 minutes. A to-do with only an end of 15:00 thus gives an event
        // starting and ending at 15:00, and one with only a start of 9:00 ends at 10:00.
        if (auto* todo = dynamic_cast<TToDo*>(FFromItem)) {
            if (todo->StartTime().Value() != 0) FTask->SetStartTime(todo->StartTime());
            else if (todo->EndTime().Value() != 0) FTask->SetStartTime(todo->EndTime());
            FTask->SetEndTime(todo->EndTime().Value() != 0 ? todo->EndTime()
                                                           : TDateTime(FTask->StartTime().Value() + 60.0 / 1440));
            FTask->SetLocation(todo->Location());
        }
        if (!FSubject.isEmpty()) FTask->SetTitleHTML(FSubject);
        if (!FBody.isEmpty()) FTask->SetTextHTML(FBody);
        if (FMessageAttachments) {
            // The message's list may not have been read yet; a count of 0 triggers the loading,
            // and a message without attachments simply stays at 0.
            if (FMessageAttachments->Count() == 0) FMessageAttachments->Load(false);
            // Inline pictures (with a content id) stay with their message.
            TAttachmentList& own = FTask->GetAttachments();
            for (qsizetype i = 0; i < FMessageAttachments->Count(); ++i) {
                TAttachment* from = FMessageAttachments->Get(i);
                if (!from->CID.isEmpty()) continue;
                own.AddNew()->Assign(*from, false);
            }
        }
        // The setting is clamped to 0..2 before the cast, so a stray stored number can't produce a
        // value outside the three end types.
        FTask->RepeatInfo().SetRepeatEndType(TRepeatEndType(qBound(0, Settings::Tasks::RepeatEndType.Get(), 2)));
        if (FMeeting && FFromItem && ItemTypeOfID(FFromItem->idItem()) == itContact && Partic)
            Partic->AddContactAsFirst(*FTask, *FFromItem);
    }
    if (FUndoStack) FUndoStack->RegisterList(*FTasks);
    // A pointer into FTask, so it is taken once the choice between occurrence, master and new
    // event is final. Until then it is null, and DateDTPChange skips the repeat part.
    FRepeatInfo = &FTask->RepeatInfo();
    if (!FTask->Title().isEmpty()) setWindowTitle(FTask->Title());

    // Repeat.
    SetDateBox(ExpiresDTP, TDateTime::Now());
    RepeatCB->setEnabled(FRepeatEnabled);
    // A stored event or an occurrence brings its rule along. The master's rule wins when one was
    // picked above, because the occurrence then stands in for the series; a new event keeps the
    // defaults set earlier.
    if (FTask->IsStoredKnown() || FTask->idParent() != 0) {
        if (masterRule) FRepeatInfo->Assign(*masterRule);
        else if (FTask->Repeating() > 0) FRepeatInfo->Load();
    }
    {
        const QSignalBlocker block(RepeatCB);
        // Ticking the box must not run the click handler as if the user had started a series. The
        // handler is called by hand below for the unticked case, to put the repeat controls in
        // their matching state.
        RepeatCB->setChecked(FTask->Repeating() == 1);
    }
    if (FTask->Repeating() != 1) RepeatCBClick();

    // Times.
    if (FTask->StartTime().Value() == 0) {
        // A day has 144 slots of ten minutes. Adding 0.5 before rounding moves the start up to the
        // next slot: 10:03 lies 0.3 into its slot, 0.3 + 0.5 rounds to 1, and the event starts at
        // 10:10. The end follows one hour later.
        const double start = std::round(TDateTime::Now().Value() * 144 + 0.5) / 144;
        FTask->SetStartTime(start);
        FTask->SetEndTime(start + 1.0 / 24);
    }
    ShowTimes();

    // Texts and fields.
    TitleEd->SetText(FTask->TitleHTML());
    TextMem->SetText(FTask->TextHTML());
    if (FTask->GoogleMeeting().isEmpty()) GoogleMeetEd->setText(GetLangStr(976));
    else if (FTask->GoogleMeeting() == QLatin1String("error")) GoogleMeetEd->setText(GetLangStr(977));
    else {
        // This does send the toggled signal, but GoogleMeetCBClick returns while FShowing is set,
        // so no online check is made for a link that already exists.
        GoogleMeetCB->setChecked(true);
        GoogleMeetEd->setText(FTask->GoogleMeeting());
    }
    Location->FirstShow(FDB, FTask->Location());
    ApplyStatusEntries();
    {
        const QSignalBlocker block(ReadOnlyCB);
        // The handler is held back here and called further down, when the event's other fields are
        // filled, because it enables or disables nearly the whole window and loads the
        // attachments.
        ReadOnlyCB->setChecked(FTask->GetStatusReadOnly());
    }
    PriorityCB->setCurrentIndex(qBound(0, 3 - FTask->Priority(), 3));
    {
        const QSignalBlocker block(ExclusiveCB);
        ExclusiveCB->setChecked(FTask->Exclusive());
    }
    CompletionCB->setCurrentText(FTask->Completion() < 0 ? GetLangStr(899)
                                                         : QString::number(FTask->Completion()) + u'%');
    FillCalendarCombo(FCalendars.get(), CalendarsCB, FTask->idCalendar(), false);
    FidCategory = FTask->Category().idCategory();
    FillCategories();

    // A new event: its calendar's default reminder.
    if (!FTask->IsStoredKnown() && FTasks->Count() == 1 && FidTask == 0) {
        // A value of -1 stands for no default reminder. The loaded calendar list is asked first;
        // the database is queried when the calendar is not in that list, and a NULL there leaves
        // the -1.
        qint32 minutes = -1;
        const qsizetype at = FCalendars->IndexOfCalendar(qint64(FTask->idCalendar()));
        if (at >= 0) minutes = FCalendars->Get(at)->ReminderMinutesBefore();
        else {
            TSQL& q = *FDB->PrepareReadSQL(QStringLiteral("select Reminder from CalendarFullView where idCalendar=:P0"));
            q.Params()[0].SetAsInt64(FTask->idCalendar());
            q.ExecQuery();
            if (!q.Eof() && !q.Fields(0).IsNull()) minutes = q.Fields(0).AsInteger();
            q.Close();
        }
        if (minutes >= 0) {
            // The lead time is turned from minutes into a fraction of a day: 15 minutes are 15 /
            // 1440, so an event at 10:00 gets its reminder at 9:45. A value of 0 is valid and
            // reminds at the start.
            TReminder* r = FTask->Reminders().AddNew();
            r->SetTime(FTask->CalendarStartTime().Value() - minutes / 1440.0);
        }
    }
    // An occurrence takes its reminder from the series.
    if (FTask->idParent() != 0 && FTask->Repeating() != 2) LoadSeriesReminder();

    ReminderPan->setEnabled(!FDeleted);
    UpdateReminders(false, false);
    Partic->SetEnabled(!FDeleted);
    Partic->FirstShow(FTask);

    // Tags of the source item replace those of the event, which is why this comes before
    // UpdateTags shows them.
    if (FFromItem) FTask->SetTags(FFromItem->GetTags());
    TemplatePanelFrame1->setEnabled(!ReadOnlyCB->isChecked());
    // A new event without title or text takes the default template.
    TemplatePanelFrame1->Load(*FDB, ttTask,
                              FTasks->Count() == 1 && !FTask->IsStoredKnown() && FSubject.isEmpty() &&
                                  FBody.isEmpty(),
                              ReadOnlyCB->isChecked());
    // Registering the window under the event's id lets ShowTaskDialog find it and bring it to the
    // front instead of opening a second editor. A new event has id 0 and is not registered;
    // FormDestroy removes the entry.
    if (IMainWindow* main = TaskDlgMainForm(); main && FTask->idItem() != 0) main->AddItemWindow(FTask->idItem(), this);
    CompletionCBChange();
    // This is also what loads the attachments for the first time, as FAttachmentsLoaded is still
    // false.
    ReadOnlyCBClick();
    {
        const bool expanded = Settings::Tasks::MoreExpanded.Get();
        MoreFieldsPan->setVisible(expanded);
        TemplatePanelFrame1->setVisible(expanded);
        UpdateMoreOptCaption();
    }
    // The steps above, among them UpdateDuration and ReadOnlyCBClick, set FModified even while the
    // window is being filled. Clearing the flags before those steps would make an untouched event
    // ask to be saved on closing.
    FModified = FReminderModified = FRepeatModified = false;
    TitleEd->RichViewEdit()->document()->setModified(false);
    TextMem->RichViewEdit()->document()->setModified(false);
    if (LinksFrame1) LinksFrame1->LoadPanel(FTask, QString(), false, true, 0);

    UpdateTags();
    LocationBtn->setEnabled(!LocationCB->currentText().trimmed().isEmpty());
    TitleEd->RichViewEdit()->setFocus();
    TitleEd->RichViewEdit()->selectAll();
    // Attached after the flags were cleared and the tags shown, so that tag changes from now on
    // count as edits and the filling does not.
    FTasks->OnTagsChange.Attach(this, [this](TVexaItem&) {
        UpdateTags();
        FModified = true;
    });
    // The texts come last but still under FShowing, so refilling the boxes does not mark the event
    // as changed.
    LanguageChanged();
}

// The reminder is carried over as a distance from the start, not as a point in time. If a row of
// the series starts at 10:00 and shows its reminder at 9:45, the distance is 15 minutes, and an
// occurrence at 14:00 is reminded at 13:45.
void TTaskDialog::LoadSeriesReminder() {
    TSQL& q = *FDB->PrepareReadSQL(QStringLiteral(
        "select StartTime-ShowTime,idReminder from TaskFullView where idParent=:P0 and ShowTime is not null"));
    q.Params()[0].SetAsInt64(FTask->idParent());
    q.ExecQuery();
    TReminder& single = FTask->Reminder();
    // No row of the series has a reminder, so the occurrence gets the time 0 and the remaining
    // settings are not read.
    if (q.Eof()) {
        q.Close();
        single.SetTime(0);
        return;
    }
    // Both values are copied out before the query is closed and the second one is run. That one
    // adds what the reminder does, such as its sound, message and program.
    const double lead = q.Fields(0).AsDouble();
    const qint64 idReminder = q.Fields(1).AsInt64();
    q.Close();
    single.SetTime(FTask->StartTime().Value() - lead);
    TSQL& r = *FDB->PrepareReadSQL(QStringLiteral(
        "select SoundType,SoundFile,MessageType,MessageText,RunProgram from ReminderEditView where idReminder=:P0"));
    r.Params()[0].SetAsInt64(idReminder);
    r.ExecQuery();
    if (!r.Eof()) {
        single.SetSoundType(qint8(r.Fields(0).AsInteger()));
        single.SetSoundFile(r.Fields(1).AsString());
        single.SetMessageType(qint8(r.Fields(2).AsInteger()));
        single.SetMessageText(r.Fields(3).AsUTF8String());
        single.SetRunProgram(r.Fields(4).AsString());
    }
    r.Close();
}

void TTaskDialog::ShowTimes() {
    const TDateTime start = FTask->StartTime();
    TDateTime end = FTask->EndTime();
    const bool allDay = FTask->AllDay();
    // The end of an all-day event is stored as the day after its last day, while the box shows the
    // last day itself. An event stored from 5 May to 6 May therefore shows 5 May twice, and
    // UpdateDuration adds the day again.
    if (allDay) end = end.Value() - 1;
    SetTimeBox(TimeDTP, start);
    SetTimeBox(EndTimeDTP, end);
    SetDateBox(DateDTP, start);
    SetDateBox(EndDateDTP, end);
    AllDayCB->setChecked(allDay);
    if (allDay) {
        // setChecked runs AllDayCBClick only if the tick changes. Clearing the times here as well
        // covers a box that was already ticked.
        ++FCodeSet;
        TimeDTP->SetNone();
        EndTimeDTP->SetNone();
        --FCodeSet;
    }
    // A null sender marks the call as coming from code. The repeat rule learns the start date but
    // is not reset, which would throw away the rule just loaded.
    DateDTPChange(nullptr);
    UpdateDuration();
}

// ---- coupling of start, end, duration and all-day --------------------------------------------

void TTaskDialog::DateDTPChange(QObject* Sender) {
    // Changing the minimum can move the end date and send its signal, so FCodeSet is raised around
    // it.
    ++FCodeSet;
    // With the duration kept, the user may set an end before the present start, since the start
    // then moves back with it; the limit is lowered for that. Otherwise the start date is the
    // earliest end.
    EndDateDTP->setMinimumDate(KeepDurationBtn->isChecked() ? QDate(1899, 12, 31) : DateDTP->date());
    --FCodeSet;
    if (FRepeatInfo) {
        FRepeatInfo->SetStartDate(DateOf(DateDTP));
        // A new start date makes the rule begin anew, but only for an event that is its own master
        // or has none. An occurrence must not reset the rule of its series.
        if (Sender && (FTask->idParent() == 0 || FTask->idParent() == FTask->idItem()) && RepeatCB->isChecked()) {
            FRepeatInfo->Reset();
        }
        UpdateRepeatControls();
    }
    TimeDTPChange(Sender);
    if (!FShowing) UpdateReminders(true, false);
}

void TTaskDialog::TimeDTPChange(QObject* Sender) {
    // Choosing a time on an all-day event turns it into a timed one. The signals of the check box
    // are blocked because AllDayCBClick would set the boxes its own way. The small limit of 1e-9
    // absorbs rounding, and midnight, whose time of day is 0, leaves the event all-day.
    if (!FShowing && AllDayCB->isChecked() && Sender == TimeDTP && TimeOf(TimeDTP).TimePart().Value() > 1e-9) {
        const double tod = TimeOf(TimeDTP).TimePart().Value();
        const QSignalBlocker block(AllDayCB);
        AllDayCB->setChecked(false);
        SetTimeBox(TimeDTP, DateOf(DateDTP).Value() + tod);
        SetTimeBox(EndTimeDTP, DateOf(EndDateDTP).Value() + tod);
    }
    const bool allDay = AllDayCB->isChecked();
    // The time box still holds the old date when the date box was the one changed, so date and
    // time of day are joined again before anything is computed from it.
    if (!allDay) SetTimeBox(TimeDTP, DateOf(DateDTP).Value() + TimeOf(TimeDTP).TimePart().Value());
    if (FShowing) {
        EndDateDTPChange(nullptr);
    } else if (KeepDurationBtn->isChecked()) {
        // The end follows the start. All-day durations count both the first and the last day,
        // hence the -1: three days from 10 May end on 12 May. A timed start of 10:00 with a
        // duration of 1.5 hours ends at 11:30.
        if (allDay) {
            SetDateBox(EndDateDTP, DateOf(DateDTP).Value() + FDuration - 1);
        } else {
            const TDateTime end = TimeOf(TimeDTP).Value() + FDuration;
            SetDateBox(EndDateDTP, end);
            SetTimeBox(EndTimeDTP, end);
        }
    } else {
        const TDateTime start = allDay ? DateOf(DateDTP) : TimeOf(TimeDTP);
        const TDateTime endBox = allDay ? DateOf(EndDateDTP) : TimeOf(EndTimeDTP);
        // Without a kept duration the end stays put unless the start has passed it; then it is
        // pulled to the start and the duration becomes 0, or one day for an all-day event.
        if (start.Value() > endBox.Value()) {
            SetDateBox(EndDateDTP, start);
            if (!allDay) SetTimeBox(EndTimeDTP, start);
        }
        if (Sender) UpdateDuration();
    }
    if (!FShowing) FModified = true;
}

void TTaskDialog::EndDateDTPChange(QObject* Sender) {
    if (FShowing) return;
    const bool allDay = AllDayCB->isChecked();
    if (KeepDurationBtn->isChecked()) {
        // The mirror image of TimeDTPChange: the end was moved, so the start is computed back from
        // it. Three all-day days ending on 12 May start on 12 - 3 + 1, which is 10 May. FDuration
        // itself is not touched.
        FShowing = true;
        if (allDay) {
            SetDateBox(DateDTP, DateOf(EndDateDTP).Value() - FDuration + 1);
        } else {
            const TDateTime start = DateOf(EndDateDTP).Value() + TimeOf(EndTimeDTP).TimePart().Value() - FDuration;
            SetDateBox(DateDTP, start);
            SetTimeBox(TimeDTP, start);
            SetTimeBox(EndTimeDTP, DateOf(EndDateDTP).Value() + TimeOf(EndTimeDTP).TimePart().Value());
        }
        FShowing = false;
        // The start was written with the handlers switched off, so the repeat rule and the
        // reminders have to be told separately.
        if (FRepeatInfo) FRepeatInfo->SetStartDate(DateOf(DateDTP));
        UpdateReminders(true, false);
    } else {
        // An end before the start is lifted to the start date. The time of day is checked
        // afterwards by EndTimeDTPChange, which also works out the new duration.
        if (DateOf(DateDTP).Value() > DateOf(EndDateDTP).Value()) SetDateBox(EndDateDTP, DateOf(DateDTP));
        if (!allDay) SetTimeBox(EndTimeDTP, DateOf(EndDateDTP).Value() + TimeOf(EndTimeDTP).TimePart().Value());
        EndTimeDTPChange(Sender);
    }
    FModified = true;
}

void TTaskDialog::EndTimeDTPChange(QObject* Sender) {
    if (FShowing) return;
    // The same switch to a timed event as for the start box. It is tied to the sender, so a call
    // passed on from EndDateDTPChange does not end all-day.
    if (Sender == EndTimeDTP && AllDayCB->isChecked() && TimeOf(EndTimeDTP).TimePart().Value() > 1e-9) {
        const QSignalBlocker block(AllDayCB);
        AllDayCB->setChecked(false);
        SetTimeBox(TimeDTP, DateOf(DateDTP).Value() + TimeOf(TimeDTP).TimePart().Value());
    }
    if (!AllDayCB->isChecked())
        SetTimeBox(EndTimeDTP, DateOf(EndDateDTP).Value() + TimeOf(EndTimeDTP).TimePart().Value());
    if (!KeepDurationBtn->isChecked()) {
        // Both boxes hold date and time, so this also catches an end on the same day but at an
        // earlier hour. The end is set to the start, giving a duration of 0.
        if (!AllDayCB->isChecked() && TimeOf(EndTimeDTP).Value() < TimeOf(TimeDTP).Value()) {
            SetTimeBox(EndTimeDTP, TimeOf(TimeDTP));
            SetDateBox(EndDateDTP, TimeOf(TimeDTP));
        }
        UpdateDuration();
    } else {
        // An end moved to 12:00 with a kept hour puts the start at 11:00. DateDTPChange then takes
        // the new start through the normal path, where adding FDuration leads back to the same
        // end, and brings the rule and reminders along.
        const TDateTime start = DateOf(EndDateDTP).Value() + TimeOf(EndTimeDTP).TimePart().Value() - FDuration;
        SetDateBox(DateDTP, start);
        if (!AllDayCB->isChecked()) SetTimeBox(TimeDTP, start);
        DateDTPChange(DateDTP);
    }
    FModified = true;
}

void TTaskDialog::AllDayCBClick() {
    const bool keep = KeepDurationBtn->isChecked();
    if (AllDayCB->isChecked()) {
        // This handler also runs while the window is being filled, so the former value of FShowing
        // is put back at the end rather than false.
        const bool wasShowing = FShowing;
        FShowing = true;
        // Read before the boxes are set to none, because the value is needed just below.
        const TDateTime endTime = TimeOf(EndTimeDTP);
        ++FCodeSet;
        TimeDTP->SetNone();
        EndTimeDTP->SetNone();
        --FCodeSet;
        // An event ending exactly at midnight does not use the day it ends on: from 22:00 on 10
        // May to 0:00 on 11 May covers just 10 May as an all-day event. The step is left out
        // during the first show, where ShowTimes has already taken the day off.
        if (keep && !wasShowing && endTime.Value() != 0 && endTime.TimePart().Value() < 1e-9)
            SetDateBox(EndDateDTP, endTime.Value() - 1);
        FShowing = wasShowing;
    } else {
        if (FShowing) return;
        FShowing = true;
        SetTimeBox(TimeDTP, DateOf(DateDTP).Value() + TimeOf(TimeDTP).TimePart().Value());
        // With the duration kept the end lies FDuration after the start. Otherwise the end keeps
        // its date and takes the start's time of day, so an event on a single date starts out with
        // a length of 0.
        TDateTime end;
        if (keep) end = TimeOf(TimeDTP).Value() + FDuration;
        else end = DateOf(EndDateDTP).Value() + TimeOf(TimeDTP).TimePart().Value();
        SetTimeBox(EndTimeDTP, end);
        SetDateBox(EndDateDTP, end);
        FShowing = false;
    }
    UpdateDuration();
    if (!FShowing) UpdateReminders(true, false);
}

void TTaskDialog::KeepDurationBtnClick() {
    KeepDurationBtn->setToolTip(GetLangStrItem(847, KeepDurationBtn->isChecked() ? 1 : 0));
    KeepDurationPB->setVisible(KeepDurationBtn->isChecked());
    // Passing the date box as sender makes this count as a user change: the limit of the end box
    // is set for the new state, and the end or the duration is brought in line.
    DateDTPChange(DateDTP);
}

void TTaskDialog::UpdateDuration() {
    const bool allDay = AllDayCB->isChecked();
    // Days are counted including both ends, so an event that starts and ends on the same date
    // lasts 1. For a timed event the difference of the boxes includes their dates and can run over
    // several days.
    if (allDay) FDuration = DateOf(EndDateDTP).Value() - DateOf(DateDTP).Value() + 1;
    else FDuration = TimeOf(EndTimeDTP).Value() - TimeOf(TimeDTP).Value();
    if (FDuration < 0) FDuration = 0;
    // Times are fractions of a day, and the product can land just beside a whole minute. Rounding
    // to an integer makes the comparison with the list entries exact.
    const qint64 minutes = std::llround(FDuration * 1440);

    // The recently used durations, newest first, at most 16, then the current one.
    struct TEntry {
        qint64 Minutes;
        bool AllDay;
    };
    std::vector<TEntry> entries;
    QStringList recent;
    if (IMainWindow* main = TaskDlgMainForm()) recent = main->DurationsText().split(u',', Qt::SkipEmptyParts);
    // An entry counts by the number before its equals sign. Text that is no number and negative
    // values are skipped without using up one of the 16 places.
    for (const QString& line : recent) {
        bool ok = false;
        const qint64 m = line.section(u'=', 0, 0).trimmed().toLongLong(&ok);
        if (!ok || m < 0) continue;
        if (entries.size() >= 16) break;
        // The stored text does not say whether a duration was all-day, so whole days are taken as
        // such: 2880 minutes is two days, 90 minutes is timed, and 0 is timed as well.
        entries.push_back({m, m > 0 && m % 1440 == 0});
    }
    bool found = false;
    for (const TEntry& e : entries)
        if (e.Minutes == minutes && e.AllDay == allDay) found = true;
    // Adding a missing duration guarantees that the box can select the current one. Length and
    // kind must both match, so 24 timed hours and one all-day day are two separate entries.
    if (!found) entries.push_back({minutes, allDay});
    std::sort(entries.begin(), entries.end(), [](const TEntry& A, const TEntry& B) { return A.Minutes < B.Minutes; });
    const QSignalBlocker block(DurationCB);
    DurationCB->clear();
    int selected = -1;
    for (const TEntry& e : entries) {
        // The sign of the stored number carries the kind: -1440 is one all-day day and 1440 is 24
        // timed hours. DurationCBChange reads it back that way.
        DurationCB->addItem(DurationToText(e.Minutes / 1440.0, false), e.AllDay ? -e.Minutes : e.Minutes);
        if (e.Minutes == minutes && e.AllDay == allDay) selected = DurationCB->count() - 1;
    }
    DurationCB->setCurrentIndex(selected);
    FModified = true;
}

void TTaskDialog::DurationCBChange() {
    if (DurationCB->currentIndex() < 0) return;
    const qint64 data = DurationCB->currentData().toLongLong();
    const bool entryAllDay = data < 0 || (data == 0 && false);
    const bool keep = KeepDurationBtn->isChecked();
    {
        const QSignalBlocker block(KeepDurationBtn);
        KeepDurationBtn->setChecked(false);
    }
    FDuration = std::llabs(data) / 1440.0;
    SetDateBox(EndDateDTP, GetStartTime().Value() + FDuration);
    {
        // The button counts as pressed for the following steps whatever the user had set. If
        // all-day is switched off below, AllDayCBClick then places the end FDuration after the
        // start. The user's own state, saved in keep, returns at the end of the method.
        const QSignalBlocker block(KeepDurationBtn);
        KeepDurationBtn->setChecked(true);
    }
    const bool wasAllDay = AllDayCB->isChecked();
    if (wasAllDay != entryAllDay) {
        AllDayCB->setChecked(entryAllDay);
        if (wasAllDay && !entryAllDay) SetTimeBox(TimeDTP, TDateTime::Now());
    }
    if (AllDayCB->isChecked()) {
        SetDateBox(EndDateDTP, DateOf(DateDTP).Value() + FDuration - 1);
    } else {
        const TDateTime end = TimeOf(TimeDTP).Value() + FDuration;
        SetTimeBox(EndTimeDTP, end);
        SetDateBox(EndDateDTP, end);
    }
    UpdateDuration();
    const QSignalBlocker block(KeepDurationBtn);
    KeepDurationBtn->setChecked(keep);
}

// ---- status, category, calendar, completion ---------------------------------------------------

void TTaskDialog::ApplyStatusEntries() {
    const QSignalBlocker block(StatusCB);
    StatusCB->clear();
    for (int i = 0; i < 3; ++i) StatusCB->addItem(GetLangStrItem(239, i));
    // With no database the mask stays at all ones, which the test below treats the same as 0: no
    // particular users are set. The third entry is then removed unless the event itself already
    // has such a status.
    quint64 mask = ~quint64(0), write = 0;
    if (FDB) FDB->GetNewItemAccess(mask, write);
    const bool custom = FTask && FTask->GetStatus() > 1;
    if ((mask == 0 || mask == ~quint64(0)) && !custom) StatusCB->removeItem(2);
    if (FDB && TaskDialogOnServer(*FDB) && FTask && !FTask->GetNetworkReadOnly()) StatusCB->addItem(GetLangStr(3464));
    // The number of entries varies, so the status is clamped to the last one present.
    if (FTask) StatusCB->setCurrentIndex(qBound(0, int(FTask->GetStatus()), StatusCB->count() - 1));
}

void TTaskDialog::StatusCBClick() {
    if (FTask && RunUsersEntry(this, StatusCB, *FDB, *FTask, [this] { ApplyStatusEntries(); })) FModified = true;
}

void TTaskDialog::StatusCBChange() {
    const int index = StatusCB->currentIndex();
    // The entry that opens the user choice is recognised by its text, since its position shifts
    // depending on whether the third status entry was removed. StatusCBClick has already handled
    // it.
    if (index < 0 || StatusCB->itemText(index) == GetLangStr(3464)) return;
    if (index > 1) {
        quint64 read = 0, write = 0;
        FDB->GetNewItemAccess(read, write);
        FTask->SetAccess(read);
    }
    else FTask->SetStatus(TItemStatus(index));
    FModified = true;
}

void TTaskDialog::FillCategories() {
    const QSignalBlocker block(CategoryCB);
    FillCategoryList(*FCategories, CategoryCB, FidCategory, false);
    // The extra entry opens the category dialog and carries -1 in place of a category id. It is
    // offered when the database allows changes to categories.
    if (FDB && !FDB->CategoryReadOnly()) CategoryCB->addItem(GetLangStr(2003), -1);
}

void TTaskDialog::CategoryCBChange() {
    const int index = CategoryCB->currentIndex();
    if (index < 0) return;
    // The dialog entry was handled by the click; the box shows the choice again.
    if (IsCategoryDialogEntry(CategoryCB, index)) return;
    FidCategory = CategoryOfEntry(CategoryCB, index);
    FModified = true;
}

void TTaskDialog::CategoryCBClick() {
    int category = FidCategory;
    if (RunCategoryEntry(this, CategoryCB, category, [this] { FillCategories(); })) FModified = true;
}

void TTaskDialog::CalendarsCBSelect() {
    const int index = CalendarsCB->currentIndex();
    // A row without data is a heading and no calendar, so the choice moves on to the row below it.
    // As setCurrentIndex does not send activated, this does not call the handler again.
    if (index >= 0 && !CalendarsCB->itemData(index).isValid() && index + 1 < CalendarsCB->count())
        CalendarsCB->setCurrentIndex(index + 1);
    FModified = true;
}

void TTaskDialog::TaskChange() {
    if (!FShowing) FModified = true;
}

void TTaskDialog::CompletionCBChange() {
    if (!FShowing) FModified = true;
}

void TTaskDialog::CompletionCBExit() {
    AddPercentSign(CompletionCB);
}

// ---- read-only rules -----------------------------------------------------------------------

void TTaskDialog::ReadOnlyCBClick() {
    // The one place that works out what may be edited, called at the first show and whenever the
    // box is toggled. The network's verdict can't be overruled; the check box counts in addition
    // when the database is not on a server.
    const bool networkReadOnly = FTask && FTask->GetNetworkReadOnly();
    bool readOnly = networkReadOnly;
    if (FDB && !TaskDialogOnServer(*FDB) && ReadOnlyCB->isChecked()) readOnly = true;
    DeleteBtn->setEnabled(FTask && FTask->IsStoredKnown() && !readOnly);
    StatusCB->setEnabled(!readOnly);
    PriorityCB->setEnabled(!readOnly);
    ExclusiveCB->setEnabled(!readOnly);
    // The two panels left out keep the unfold button and the read-only box within reach. Disabling
    // them would also disable their children, and the user could not untick the box again.
    for (QObject* o : Panel1->children())
        if (QWidget* w = qobject_cast<QWidget*>(o); w && w != MoreOptPan && w != MoreFieldsPan) w->setEnabled(!readOnly);
    for (QWidget* w : Panel1->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (w != MoreOptPan && w != MoreFieldsPan) w->setEnabled(!readOnly);
    for (QWidget* w : std::initializer_list<QWidget*>{DateDTP, TimeDTP, EndDateDTP, EndTimeDTP, DurationCB, CalendarsCB,
                                                       CategoryCB, LocationCB, CompletionCB, AllDayCB, KeepDurationBtn,
                                                       LocationBtn})
        w->setEnabled(!readOnly);
    // Stays usable for an event the user has locked, so that it can be unlocked.
    ReadOnlyCB->setEnabled(!networkReadOnly);
    GoogleMeetCB->setEnabled(!readOnly);
    GoogleMeetEd->setEnabled(!readOnly && GoogleMeetCB->isChecked());
    // The field can also hold a message instead of a link, so the text itself is tested before
    // copying and joining are offered.
    const bool link = GoogleMeetEd->text().startsWith(QLatin1String("http"), Qt::CaseInsensitive);
    GoogleMeetCopyBtn->setEnabled(link);
    GoogleMeetJoinBtn->setVisible(link);
    TemplatePanelFrame1->setEnabled(!readOnly);
    // The loops above have disabled this panel along with the others. It is enabled again as a
    // whole, and its contents are then set one by one, two levels deep.
    ReminderPan->setEnabled(!FDeleted);
    SetEnabledChildren(ReminderPan, !readOnly, 2);
    // The repeat controls are switched off here but not on. Which of them apply depends on the
    // rule, so the enabling is left to UpdateRepeatControls below.
    if (readOnly) SetEnabledChildren(RepeatPan, false, 1);
    TitleEd->RichViewEdit()->setReadOnly(readOnly);
    TextMem->RichViewEdit()->setReadOnly(readOnly);
    if (FTask && FDB) {
        // Loading the attachments again is worthwhile the first time and when their read-only
        // state really changes; other calls leave the views as they are.
        const bool listReadOnly = AttachmFilesFrame2->GetReadOnly();
        if (!FAttachmentsLoaded || listReadOnly != readOnly) LoadAttachments(readOnly);
        FAttachmentsLoaded = true;
    }
    if (LinksFrame1) LinksFrame1->SetPanelReadOnly(readOnly);
    Partic->SetEnabled(!readOnly && !FDeleted);
    if (!readOnly) UpdateRepeatControls();
    // The button disappears once there are five reminder rows, which caps their number.
    if (!readOnly && ReminderAddBtn) ReminderAddBtn->setVisible(ReminderRowList().size() < 5);
    UpdateTags();
    FModified = true;
}

// ---- tags, Meet, pages, more options ------------------------------------------------------

void TTaskDialog::UpdateTags() {
    if (!FTask) return;
    const bool readOnly = ReadOnlyCB->isChecked();
    // The frame is first asked to keep what it shows; the tags are built anew when it declines.
    if (!TagsFrameNew->KeepTags(FTask, readOnly, MainPan)) TagsFrameNew->UpdateTags(FTask, readOnly, MainPan, true);
    ForTagsPan->setVisible(!FTask->GetTags().isEmpty() && !TagsFrameNew->Widget()->isHidden());
    SelectTagsACUpdate();
}

void TTaskDialog::SelectTagsACUpdate() {
    SelectTagsAC->setVisible(true);
    SelectTagsAC->setEnabled(!ReadOnlyCB->isChecked());
}

void TTaskDialog::SelectTagsACExecute() {
    if (!FTask || ReadOnlyCB->isChecked()) return;
    // A selection left in the tag frame is dropped before the picker opens. A picker closed
    // without a choice leaves FModified as it was.
    TagsFrameNew->ClearSelection();
    // The event is stored with the window, not by the picker.
    if (CallEditItemTags(this, QCursor::pos(), *FTask, false)) {
        UpdateTags();
        FModified = true;
    }
}

TAttachmentsFrame* TTaskDialog::ShownAttachments() const {
    if (AttachmentListMode(vmCalendar)) return AttachmFilesFrame2;
    return AttachmFilesFrame1;
}

void TTaskDialog::LoadAttachments(bool ReadOnly) {
    if (!FTask || !FDB) return;
    // An occurrence of a series shows its master's attachments.
    const bool fromMaster = FTask->IsStoredKnown() && FTask->idParent() != 0 && FTask->idParent() != FTask->idItem();
    // Both views are loaded, not just the visible one, so they hold the same contents whichever of
    // them ShownAttachments picks.
    for (TAttachmentsFrame* view : {static_cast<TAttachmentsFrame*>(AttachmFilesFrame2),
                                    static_cast<TAttachmentsFrame*>(AttachmFilesFrame1)}) {
        if (fromMaster) view->Load(*FDB, FTask->idParent(), ReadOnly, false);
        else view->Load(*FTask, ReadOnly, false);
    }
    TagToolBarFrame1->SetTagEditFrame(TagToolBarFrame1->FTagEditFrame());
}

void TTaskDialog::AddTag(const QString& TagName) {
    // With the to-do editor in front the tag belongs to that one, and the event behind it stays
    // unchanged.
    if (SecondFormShown()) {
        if (auto* second = dynamic_cast<TAppWindowForm*>(FSecondForm.data())) second->AddTag(TagName);
        return;
    }
    if (ReadOnlyCB->isChecked() || !FTask) return;
    FTasks->AddTag(TagName, QString::number(FTask->idItem()));
    UpdateTags();
    FModified = true;
}

void TTaskDialog::UpdateColors() {
    UpdatePageButtons();
}

void TTaskDialog::GoogleMeetCBClick() {
    if (FShowing) return;
    TTaskDialogServices& services = TaskDialogServices();
    // A check supplied through the services takes the place of the built-in one.
    const bool online = services.CheckOnline ? services.CheckOnline() : CheckOnline(false);
    if (online) {
        ReadOnlyCBClick();
    } else {
        const QSignalBlocker block(GoogleMeetCB);
        // Offline the tick is taken back. The signals are blocked, as the reversal would otherwise
        // run this handler again and repeat the check.
        GoogleMeetCB->setChecked(!GoogleMeetCB->isChecked());
    }
    SendAnaliticsEvent(QStringLiteral("TaskDlg"), QStringLiteral("GoogleMeet"));
}

void TTaskDialog::GoogleMeetCopyBtnClick() {
    QApplication::clipboard()->clear();
    QApplication::clipboard()->setText(GoogleMeetEd->text());
}

void TTaskDialog::GoogleMeetJoinBtnClick() {
    QDesktopServices::openUrl(QUrl(GoogleMeetEd->text()));
}

void TTaskDialog::UpdatePageButtons() {
    const bool attPage = AttachmentListMode(vmCalendar);
    AttachmentsBtn->setVisible(attPage);
    AttachmentsBtn->setText(GetLangStr(2300));
    RelatedBtn->setText(GetLangStr(243));
    HomeBtn->setText(GetLangStr(616));
    // The width is measured from the text just set, so the buttons fit after a change of language.
    for (QToolButton* b : {HomeBtn, AttachmentsBtn, RelatedBtn})
        b->setMinimumWidth(b->fontMetrics().horizontalAdvance(b->text()) + ScaleByDPI(20));
    QWidget* active = PageControl1->currentWidget();
    // The pressed state is derived from the visible page and not from the click, so it stays right
    // when a second click on a button leads back to the first page.
    HomeBtn->setChecked(active == TaskTS);
    AttachmentsBtn->setChecked(active == AttachmTS);
    RelatedBtn->setChecked(active == ReferencesTS);
}

void TTaskDialog::HomeBtnClick() {
    PageControl1->setCurrentWidget(TaskTS);
    UpdatePageButtons();
}

void TTaskDialog::AttachmentsBtnClick() {
    // The button works as a switch: pressed on its own page, it returns to the event page.
    PageControl1->setCurrentWidget(PageControl1->currentWidget() == AttachmTS ? TaskTS : AttachmTS);
    UpdatePageButtons();
}

void TTaskDialog::RelatedBtnClick() {
    PageControl1->setCurrentWidget(PageControl1->currentWidget() == ReferencesTS ? TaskTS : ReferencesTS);
    // Showing the links page redraws its list at the page's width.
    if (PageControl1->currentWidget() == ReferencesTS && LinksFrame1) LinksFrame1->PanelWidget()->updateGeometry();
    UpdatePageButtons();
}

void TTaskDialog::UpdateMoreOptCaption() {
    const bool expanded = Settings::Tasks::MoreExpanded.Get();
    QString caption = GetLangStrItem(1967, expanded ? 1 : 0);
    // The ampersand marks the shortcut letter in a button text, but a tooltip would show it as a
    // character.
    MoreOptBtn->setToolTip(QString(caption).remove(u'&'));
    MoreOptBtn->setText(caption + (expanded ? QStringLiteral(" -") : QStringLiteral(" +")));
}

void TTaskDialog::MoreOptBtnClick() {
    const bool expanded = !Settings::Tasks::MoreExpanded.Get();
    // The setting is stored first because UpdateMoreOptCaption reads the state from there. It also
    // serves the next editor that opens.
    Settings::Tasks::MoreExpanded.Set(expanded);
    TemplatePanelFrame1->setVisible(expanded);
    MoreFieldsPan->setVisible(expanded);
    UpdateMoreOptCaption();
}

void TTaskDialog::QuickPrintTBIClick() {
    if (!FTask || !FTask->IsStoredKnown()) return;
    if (TaskDialogServices().QuickPrint) TaskDialogServices().QuickPrint(FTask->idItem());
    else if (IMainWindow* main = TaskDlgMainForm())
        main->QuickPrint(1, QString::number(FTask->idItem()), 0, TDateTime(), TDateTime());
}

void TTaskDialog::NewItemCBChange() {
    // The choice is read before the box goes back to entry 0. The box works as a command: this
    // window remains an event editor, so it has to show that entry again when the user returns.
    const int index = NewItemCB->currentIndex();
    {
        const QSignalBlocker block(NewItemCB);
        NewItemCB->setCurrentIndex(0);
    }
    if (index != 1 || !FTask) return;
    // An event editor embedded in a to-do editor hands the switch back to
    // its host, which shows its own page again.
    if (FOnSwitchToToDo) {
        FOnSwitchToToDo();
        return;
    }
    ShowEmbeddedToDoEditor();
}

void TTaskDialog::ShowEmbeddedToDoEditor() {
    TToDoHooks& hooks = ToDoHooks();
    if (!hooks.CreateEmbeddedToDoEditor) return;
    // The embedded editor is created at the first switch and shown again on later ones, so entries
    // made in it survive going back and forth. Title, text and times are therefore handed over
    // just once.
    if (!FSecondForm) {
        TDateTime start = GetStartTime();
        TDateTime end = AllDayCB->isChecked() ? DateOf(EndDateDTP) : TimeOf(EndTimeDTP);
        QWidget* editor = hooks.CreateEmbeddedToDoEditor(SecondPan, TitleEd->GetText(), TextMem->GetText(), start,
                                                         end, &FTask->GetAttachments(), [this] {
                                                             SecondPan->hide();
                                                             MainPan->show();
                                                             setWindowTitle(GetLangStr(2220));
                                                             setWindowIcon(EditorWindowIcon(false));
                                                             TitleEd->RichViewEdit()->setFocus();
                                                         });
        if (!editor) return;
        SecondPan->layout()->addWidget(editor);
        FSecondForm = editor;
        // The embedded editor closing ends this window too.
        connect(editor, &QObject::destroyed, this, [this] {
            // FClosing tells a close started by the embedded editor from one already under way in
            // this window, where a second call would be wrong.
            if (!FClosing) CloseWindow();
        });
        if (auto* form = dynamic_cast<TAppWindowForm*>(editor))
            for (const QString& tag : FTask->GetTags().split(u',', Qt::SkipEmptyParts)) form->AddTag(tag.trimmed());
    }
    // The two panels take turns. SecondFormShown goes by the visibility of the second one, and
    // keys, tags and the closing question are directed by it.
    MainPan->hide();
    SecondPan->show();
    FSecondForm->show();
    setWindowTitle(GetLangStr(2221));
    setWindowIcon(EditorWindowIcon(true));
    if (QWidget* focus = FSecondForm->findChild<QWidget*>(QStringLiteral("TitleEd"))) focus->setFocus();
}

void TTaskDialog::TakeAttachments(const TAttachmentList& From) {
    if (!FTask) return;
    FTask->GetAttachments().Assign(From, false, true);
    // The views are filled from the event's list, so they must be loaded after the assignment.
    // Marking them as loaded keeps ReadOnlyCBClick from doing it a second time.
    LoadAttachments(ReadOnlyCB->isChecked());
    FAttachmentsLoaded = true;
}

bool TTaskDialog::SecondFormShown() const {
    return FSecondForm && SecondPan->isVisible();
}

// ---- texts ---------------------------------------------------------------------------------

void TTaskDialog::LanguageChanged() {
    // Sets the captions and refills the boxes whose entries are texts. It can run at any time with
    // an event open, so the refills below keep the current selection.
    TemplatePanelFrame1->LanguageChanged();
    TemplatePanelFrame1->SaveBtn->setToolTip(GetLangStr(1300));
    const QString title = FTask ? FTask->Title() : QString();
    setWindowTitle(title.isEmpty() ? GetLangStr(2220) : title);
    DeleteBtn->setText(GetLangStr(DeleteButtonTextId(FDeleted, FTask)));
    SaveAndNewBtn->setText(GetLangStr(48));
    SetConfirmButton(OKBtn, GetLangStr(10));
    CancelBtn->setText(GetLangStr(11));
    LocalizeTimeBoxes({TimeDTP, EndTimeDTP});
    TitleEd->SetTextHint(GetLangStr(863));
    TextMem->SetTextHint(GetLangStr(926));
    // Field labels, not the "Change start/end" commands of the move dialog.
    Label1->setText(GetLangStr(1817));
    Label2->setText(GetLangStr(8230));
    Label3->setText(GetLangStr(839));
    Label6->setText(GetLangStr(1927));
    AllDayCB->setText(GetLangStr(887));
    RepeatCB->setText(GetLangStr(893));
    Label11->setText(GetLangStr(965));
    OccurLbl->setText(GetLangStr(1819));
    ReminderLbl->setText(GetLangStr(866));
    ReminderAddBtn->setText(GetLangStr(894));
    ExclusiveCB->setText(GetLangStr(888));
    ReadOnlyCB->setText(GetLangStr(3456));
    GoogleMeetCB->setText(GetLangStr(975));
    GoogleMeetCopyBtn->setText(GetLangStr(967));
    GoogleMeetJoinBtn->setText(GetLangStr(968));
    GoogleMeetJoinBtn->setMinimumWidth(
        GoogleMeetJoinBtn->fontMetrics().horizontalAdvance(GetLangStr(968).remove(u'&')) + ScaleByDPI(20));
    QuickPrintTBI->setText(GetLangStr(3514));
    RepeatAdvBtn->setToolTip(GetLangStr(1123));
    KeepDurationBtn->setToolTip(GetLangStrItem(847, KeepDurationBtn->isChecked() ? 1 : 0));
    // The buttons that carry no text show their pictures.
    GiveActionIcon(QuickPrintTBI);
    for (QToolButton* b : {KeepDurationBtn, LocationBtn, RepeatAdvBtn}) GiveButtonIcon(b);
    LocalizeCompletionBox(CompletionCB);
    {
        const QSignalBlocker block(PriorityCB);
        // Clearing the box loses its selection, so the index is remembered and set again; a box
        // without one gets the last entry. The entries run against the numbers: entry i stands for
        // priority 3 - i, which is also how the image is chosen.
        const int p = PriorityCB->currentIndex();
        PriorityCB->clear();
        for (int i = 0; i < 4; ++i) PriorityCB->addItem(GetLangStrItem(865, i));
        PriorityCB->setItemText(3, GetLangStr(861));
        // Each entry shows its priority's image of the table images before the text.
        if (TImageList* images = MainImageList(TMainImageList::TableIL))
            for (int i = 0; i < 4; ++i) {
                const int image = PriorityImageIndex(3 - i);
                if (image >= 0 && image < images->Count()) PriorityCB->setItemIcon(i, QIcon(images->Pixmap(image)));
            }
        PriorityCB->setCurrentIndex(p < 0 ? 3 : p);
    }
    RefillTextEntries(RepeatTypeCB, 872, 4);
    RefillTextEntries(NeverOnAfterCB, 966, 3);
    {
        const QSignalBlocker block(NewItemCB);
        // The choice is kept across the refill, with signals blocked so that it is not taken for a
        // request to switch editors.
        const int i = NewItemCB->currentIndex();
        NewItemCB->clear();
        NewItemCB->addItem(GetLangStr(2220));
        NewItemCB->addItem(GetLangStr(2221));
        // The to-do switch needs the to-do module's editor.
        if (auto* model = qobject_cast<QStandardItemModel*>(NewItemCB->model()))
            if (QStandardItem* item = model->item(1))
                item->setEnabled(bool(ToDoHooks().CreateEmbeddedToDoEditor) || bool(FOnSwitchToToDo));
        NewItemCB->setCurrentIndex(i < 0 ? 0 : i);
    }
    if (Partic) Partic->LanguageChanged();
    if (Location) Location->LanguageChanged();
    if (LinksFrame1) LinksFrame1->PanelLanguageChanged();
    AttachmFilesFrame2->LanguageChanged();
    AttachmFilesFrame1->LanguageChanged();
    // Comes after the texts, because it sizes the page buttons by their captions in the new
    // language.
    UpdatePageButtons();
    UpdateMoreOptCaption();
}

// ---- keys ---------------------------------------------------------------------------------

bool TTaskDialog::eventFilter(QObject* Watched, QEvent* Event) {
    // Leaving one of the three watched boxes completes what was typed there. The event is passed
    // on afterwards, so the box still handles the loss of focus itself.
    if (Event->type() == QEvent::FocusOut) {
        if (Watched == CompletionCB) CompletionCBExit();
        else if (Watched == RepeadUD) RepeatEdExit();
        else if (Watched == OccurUD) OccurEdExit();
    }
    return TAppWindowForm::eventFilter(Watched, Event);
}

bool TTaskDialog::FormKeyDown(QKeyEvent* Event) {
    // The participants field needs keys such as the arrows for its own list, so the editor's
    // shortcuts stand back while it has the focus.
    if (Partic && Partic->HasFocusOrList()) return false;
    TEditorKeyParts parts = EditorKeyPartsOf(*this);
    parts.ToggleCompletion = [this] {
        // A finished event goes back to 0, and one with another value goes to 100%. Changing the
        // text sends the box's signal, which marks the event as changed.
        CompletionCB->setCurrentText(CompletionCB->currentText() == QLatin1String("100%") ? QStringLiteral("0")
                                                                                          : QStringLiteral("100%"));
        return true;
    };
    parts.Message = TaskDialogServices().Message;
    return EditorFormKeyDown(this, Event, parts);
}

void TTaskDialog::keyPressEvent(QKeyEvent* Event) {
    if (SecondFormShown()) {
        // The event is delivered directly and handling ends here, so the shortcuts of the hidden
        // event page do not act as well.
        QApplication::sendEvent(FSecondForm, Event);
        return;
    }
    TItemDialogForm::keyPressEvent(Event);
}

bool TTaskDialog::focusNextPrevChild(bool Next) {
    if (SecondFormShown()) return TAppWindowForm::focusNextPrevChild(Next);
    if (EditorFocusStep(*this, Next)) return true;
    return TAppWindowForm::focusNextPrevChild(Next);
}

// ---- the remembered window rectangle ----------------------------------------------------

void TTaskDialog::FormCanResize(const QSize& NewSize) {
    // Sizes that the user did not choose are left out: those set during the filling, before the
    // window is visible, and the maximised or minimised ones. The to-do page has a name of its
    // own, so the two sizes do not overwrite each other.
    if (FShowing || !FShownOnce || !FDB || !isVisible() || isMaximized() || isMinimized()) return;
    if (windowFlags() & Qt::FramelessWindowHint) return;
    const QString name = SecondPan->isVisible() ? QStringLiteral("ToDoEd") : QStringLiteral("TaskEd");
    RememberEditorBounds(*this, NewSize, name);
}

// ---- closing, deleting, Save and New ------------------------------------------------------

void TTaskDialog::CancelBtnClick() {
    // The result mrNo makes FormCloseQuery agree at once, so Cancel discards changes without a
    // question. Closing by the title bar leaves mrNone, and the question is asked.
    FModalResult = mrNo;
    close();
}

bool TTaskDialog::FormCloseQuery() {
    if (FCloseQueryOff || PageControl1->currentWidget() == nullptr) return true;
    if (FModalResult != mrNone && FModalResult != mrCancel) return true;
    if (SecondFormShown()) {
        // The embedded to-do editor asks its own question; its answer
        // closes or keeps this window.
        QCloseEvent probe;
        // sendEvent returns after the event was handled, so the answer can be read from it right
        // away.
        QApplication::sendEvent(FSecondForm, &probe);
        return probe.isAccepted();
    }
    if (!(FModified || FReminderModified || IsChanged())) return true;
    TTaskDialogServices& services = TaskDialogServices();
    const int flags = MB_YESNOCANCEL | MB_ICONQUESTION;
    const int answer = services.Message ? services.Message(this, GetLangStr(191), GetLangStr(82), flags)
                                        : ShowMessageBoxOwned(this, GetLangStr(191), GetLangStr(82), flags);
    // Cancel keeps the window open. No falls through to the end and closes without storing.
    if (answer == IDCANCEL) return false;
    if (answer == IDYES) {
        FModalResult = mrOk;
        FStoreFromCloseQuery = true;
        OKBtnClick(this);
        FStoreFromCloseQuery = false;
    }
    return true;
}

void TTaskDialog::closeEvent(QCloseEvent* Event) {
    // Once closing was decided, FClosing skips the question, so a second close event does not ask
    // again.
    if (!FClosing && !FormCloseQuery()) {
        Event->ignore();
        return;
    }
    FClosing = true;
    Settings::Tasks::KeepDuration.Set(KeepDurationBtn->isChecked());
    Event->accept();
    TAppWindowForm::closeEvent(Event);
}

void TTaskDialog::CloseWindow() {
    // Closes without a question, for cases where the changes no longer matter, such as after
    // deleting. Both flags are set before close, which may run closeEvent at once.
    FCloseQueryOff = true;
    FClosing = true;
    close();
}

void TTaskDialog::FormDestroy() {
    if (IMainWindow* main = TaskDlgMainForm()) main->DeleteItemWindow(this);
    // Position and size are remembered for a window that was shown, stands on its event page and
    // was not modal. For a maximised window just that fact is stored, and the last normal
    // rectangle stays as it was.
    if (FShownOnce && PageControl1->currentWidget() == TaskTS && !FModal) {
        Settings::Layout::TaskEdMaximized.Set(isMaximized());
        if (!isMaximized()) Settings::Layout::SetWindowBounds(QStringLiteral("TaskEd"), geometry());
    }
    // The frames are finished before the lists go, since they show data that belongs to the event.
    DoneEditorFrames(*this);
    // Both values are copied to locals because the queued call runs when this object no longer
    // exists. Queuing it lets the destruction finish before the next editor opens.
    const bool needNew = FNeedNew;
    TUndoStack* undo = FUndoStack;
    FTasks.reset();
    FCategories.reset();
    FCalendars.reset();
    if (needNew)
        QMetaObject::invokeMethod(qApp, [undo] { ShowTaskDialog(0, undo, true, false, 0, false); }, Qt::QueuedConnection);
}

void TTaskDialog::SaveAndNewBtnClick() {
    // Set before storing, as the flag is read when the window is destroyed. If the result is
    // mrNone afterwards, the window remains open, and a later ordinary close must not open a new
    // editor.
    FNeedNew = true;
    FModalResult = mrOk;
    OKBtnClick(this);
    if (FModalResult == mrNone) FNeedNew = false;
}

void TTaskDialog::DeleteBtnClick(bool Shift) {
    if (!FTask) return;
    // For a deleted event the button restores it instead, and the trash view is then reloaded.
    if (FDeleted) {
        RestoreTasks(*FDB, QString::number(FTask->idItem()), 0);
        ReloadShownTrash();
    } else {
        // The participants field can call the deletion off, in which case nothing has been changed
        // yet and the window stays open.
        if (!Partic->CancelBeforeDelete(FTask, !FRepeatEnabled)) return;
        FTask->SetStatusReadOnly(ReadOnlyCB->isChecked());
        // The field can hold "error" in place of a link, so its beginning is tested. This runs
        // before DeleteTask, while the event is still stored.
        if (FTask->GoogleMeeting().startsWith(QLatin1String("http"), Qt::CaseInsensitive) &&
            TaskDialogServices().AddGoogleMeetLink)
            TaskDialogServices().AddGoogleMeetLink(*FDB, FTask->idItem(), false, FTask->idCalendar(), true);
        // The second argument covers the whole series; it needs both a window opened for the
        // series and an event that repeats. Shift is passed on inverted.
        DeleteTask(FTask, FRepeatEnabled && FTask->Repeating() == 1, !Shift, false);
    }
    // A modal editor ends by the button's modal result as well.
    CloseWindow();
}

int TTaskDialog::ExecModal() {
    return RunEditorModal(*this, FModal, FModalResult);
}

// ---- entry operations --------------------------------------------------------------------

void ShowTaskDialog(qint64 idTask, TUndoStack* UndoStack, bool RepeatEnabled, bool Deleted, qint32 idCalendar,
                    bool FutureIncl) {
    // An event that is already open is brought to the front, and the other arguments are then
    // ignored. With id 0 the search is skipped, so several new events can be open side by side.
    if (IMainWindow* main = TaskDlgMainForm(); main && idTask != 0)
        if (QWidget* open = main->FindItemWindow(idTask)) {
            if (open->isMinimized()) open->showNormal();
            open->raise();
            open->activateWindow();
            return;
        }
    auto* dlg = new TTaskDialog(nullptr);
    // The fields have to be set before Show, because the first show reads them once to load and
    // fill the window.
    dlg->FidTask = idTask;
    dlg->FUndoStack = UndoStack;
    dlg->FRepeatEnabled = RepeatEnabled;
    dlg->FDeleted = Deleted;
    dlg->FidCalendar = idCalendar;
    dlg->FFutureIncl = FutureIncl;
    dlg->Show();
}

void ShowNewTaskDialog(TDateTime StartTime, TDateTime EndTime, bool AllDay, qint32 idCalendar, TUndoStack* UndoStack,
                       bool IgnoreDuration) {
    auto* dlg = new TTaskDialog(nullptr);
    dlg->FStartTime = StartTime;
    dlg->FEndTime = EndTime;
    dlg->FAllDay = AllDay;
    dlg->FidCalendar = idCalendar;
    dlg->FUndoStack = UndoStack;
    dlg->FIgnoreDuration = IgnoreDuration;
    dlg->FRepeatEnabled = true;
    dlg->Show();
}

bool AskRepeatScope(int& Index) {
    if (TaskDialogServices().AskRepeatScope) return TaskDialogServices().AskRepeatScope(Index);
    QStringList choices;
    for (int i = 0; i < 3; ++i) choices << GetLangStrItem(955, i);
    // Works on a copy, so Index keeps its value when the user cancels. The remainder by 100 takes
    // the plain choice out of the result: 102 becomes 2.
    int choice = Index;
    if (!ShowRadioChoiceDialog(GetLangStr(950), GetLangStr(951), choices, choice, false)) return false;
    Index = choice % 100;
    return true;
}

void EditTask(TTask& Task, TUndoStack* UndoStack, bool Deleted) {
    int scope = 0;
    // An event that does not repeat is opened without a question. For the others the answer turns
    // into two flags: 2 edits the whole series, 1 this and the future ones, and 0 the single
    // occurrence.
    if (Task.Repeating() > 0 && !AskRepeatScope(scope)) return;
    ShowTaskDialog(Task.idItem(), UndoStack, Task.Repeating() == 0 || scope == 2, Deleted, 0, scope == 1);
}

bool EditTaskItemModal(TTask& Task, bool Deleted) {
    // The question starts with the whole series selected for an event with the value 1, and with
    // the single occurrence otherwise.
    int scope = Task.Repeating() == 1 ? 2 : 0;
    if (Task.Repeating() > 0 && !AskRepeatScope(scope)) return false;
    return EditTaskModal(Task.idItem(), Deleted, Task.Repeating() == 0 || scope == 2, false, false, scope == 1);
}

bool EditTaskModal(qint64 idTask, bool Deleted, bool RepeatEnabled, bool History, bool InviteProcessing,
                   bool FutureIncl) {
    // The window belongs to this function and is destroyed on return, after the result was read.
    // Save and New is disabled because its follow-up window would not be modal.
    auto dlg = std::make_unique<TTaskDialog>(nullptr);
    dlg->FidTask = idTask;
    dlg->FDeleted = Deleted;
    dlg->FRepeatEnabled = RepeatEnabled;
    dlg->FHistory = History;
    dlg->FInviteProcessing = InviteProcessing;
    dlg->FFutureIncl = FutureIncl;
    dlg->SaveAndNewBtn->setEnabled(false);
    const int result = dlg->ExecModal();
    return result == mrOk;
}

TTaskDialog* CreateTaskFrom(const QString& Subject, const QString& Body, TAttachmentList* Attachments,
                            TVexaItem* FromItem, bool Silent, bool Meeting) {
    // The shared template does the creation; the callback adds what is particular to events.
    // FMeeting makes FormShow enter the source contact as the first participant.
    return CreateEditorFrom<TTaskDialog>(Subject, Body, Attachments, FromItem, Silent, [Meeting](TTaskDialog& Dlg) {
        Dlg.FMeeting = Meeting;
        Dlg.FRepeatEnabled = true;
    });
}

// ---- registration --------------------------------------------------------------------------

void InstallTaskDialog() {
    // Has to run at program start, before another module tries to open an event through these
    // hooks. Calls that carry no calendar pass 0, which leaves the choice to the new event's
    // default.
    TItemEditor editor;
    editor.Edit = [](TEditRequest& Request) {
        ShowTaskDialog(Request.idItem, Request.UndoStack, Request.RepeatEnabled, Request.Deleted, 0, false);
    };
    editor.EditModal = [](TEditRequest& Request) {
        return EditTaskModal(Request.idItem, Request.Deleted, true, false, false, false);
    };
    RegisterItemEditor(itTask, editor);
    // A past version is opened with the series part switched off, hence the inverted flag.
    SetModalEditorHook(TModalEditorKind::Task, [](TDB&, qint64 ID, bool History) {
        return EditTaskModal(ID, false, !History, History, false, false);
    });
    TRichEditFrame::CreateTaskFromHook() = [](const QString& SubjectMarkup, const QString& Body) {
        CreateTaskFrom(SubjectMarkup, Body, nullptr, nullptr, false, false);
    };
    TTaskDialogServices& services = TaskDialogServices();
    // The calendar window, when it is the shown module, scrolls to the stored event.
    if (!services.ShowTaskTime)
        services.ShowTaskTime = [](TDateTime Start) {
            IMainWindow* main = TaskDlgMainForm();
            // The event is scrolled to when the calendar is already in view; storing an event does
            // not switch the user to another module.
            if (!main || main->ViewMode() != vmCalendar) return;
            if (auto* calendar = dynamic_cast<TTasksForm*>(main->ActiveForm())) calendar->ShowTaskTime(Start);
        };
    if (!services.ContactOfAddress)
        services.ContactOfAddress = [](TDB&, const QString& EMail) -> qint64 {
            IMainWindow* main = TaskDlgMainForm();
            // An id of 0 means that no contact was found or that there is no main window to ask.
            return main ? main->AddressContactID(EMail) : 0;
        };
}
