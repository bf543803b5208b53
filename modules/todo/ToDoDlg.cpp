// The to-do editor: creation and layout, the first show, the coupling of
// start and due, completion, the read-only lock, list and parent, status
// and category, pages, keys, the switch to a new event, and the entry
// operations with the registration.
#include "modules/todo/ToDoDlg.h"

#include "modules/calendar/ItemDialogParts.h"
#include "modules/calendar/EditorShared.h"
#include "modules/calendar/ParticipantsField.h"
#include "modules/calendar/TaskDialog.h"
#include "modules/calendar/ToDoHooks.h"
#include "modules/calendar/weather/GPComboBox.h"
#include "modules/calendar/weather/LocationField.h"
#include "modules/todo/AssigneeFrame2.h"

#include "core/db/DB.h"
#include "core/db/schema/Database.h"
#include "core/utils/ShellServices.h"
#include "core/items/CalendarRoutines.h"
#include "core/items/Category.h"
#include "core/items/Invitations.h"
#include "core/items/Links.h"
#include "core/items/Reminder.h"
#include "core/items/RepeatInfo.h"
#include "core/items/TaskField.h"
#include "core/items/Template.h"
#include "core/items/ToDo.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsCalendar.h"
#include "core/settings/SettingsLayout.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "modules/editor/RichEditFrame.h"
#include "core/items/Attachment.h"
#include "modules/frames/AttachmFilesFrame.h"
#include "modules/frames/AttachmFrame2.h"
#include "modules/frames/AttachmentCommon.h"
#include "modules/frames/TagEditFrame.h"
#include "modules/frames/TagToolBarFrame.h"
#include "ui/foundation/LinksPanel.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/TagEditing.h"
#include "ui/foundation/forms/TemplatePanelFr.h"
#include "ui/foundation/PickMenus.h"
#include "ui/foundation/ProgramIcon.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/foundation/forms/TreeForm.h"
#include "ui/foundation/pickers/EditContactModal.h"
#include "ui/foundation/undo/UndoStack.h"
#include "ui/foundation/widgets/CheckDateEdit.h"
#include "ui/foundation/widgets/Fillers.h"
#include "ui/foundation/widgets/TimeCombo.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/ShellEditors.h"
#include "ui/shell/ShellState.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCursor>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QScreen>
#include <QComboBox>
#include <QDateEdit>
#include <QDesktopServices>
#include <QEventLoop>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QUrl>
#include <QVBoxLayout>
#include <cmath>

namespace {

// Null when there is no main window. Callers in this unit test for that, so the editor can open,
// print and close without one.
IMainWindow* ToDoDlgMainForm() {
    return ShellMainWindow();
}

// Time of day of a time box; 0 without a time.
double ToDoDlgTimeOfDay(const TMyTimeCombo* Box) {
    return Box->HasTime() ? Box->Time().TimePart().Value() : 0.0;
}

// Loads the children of a to-do that the list does not hold yet.
void ToDoDlgLoadChildren(TToDoList& List, qint64 idParent) {
    // The second condition keeps a row that names itself as its parent out of its own children.
    // Both places of the parameter are filled by the single assignment below.
    TSQL& q = *List.DB().PrepareReadSQL(
        QStringLiteral("select idToDo from ToDoEditView where idParent=:P0 and idToDo<>:P0"));
    q.Params()[0].SetAsInt64(idParent);
    q.ExecQuery();
    QStringList ids;
    while (!q.Eof()) {
        const qint64 id = q.Fields(0).AsInt64();
        // Items the list already holds are skipped, so the to-do being edited, which may be one of
        // these children, keeps its object and its unsaved changes. The ids are only gathered here
        // and loaded after the query is closed, so the list does not change while rows are read.
        if (List.IndexOfItem(id) < 0) ids << QString::number(id);
        q.Next();
    }
    q.Close();
    if (!ids.isEmpty()) List.Load(ids.join(u','));
}

} // namespace

// One object for the whole program, created at the first call and returned by reference so that
// others can fill it in. Its QuickPrint entry may stay unset; QuickPrintTBIClick tests it before
// use and falls back to the main window.
TToDoDialogServices& ToDoDialogServices() {
    static TToDoDialogServices services;
    return services;
}

// ---- creation ---------------------------------------------------------------------------

TToDoDialog::TToDoDialog(QWidget* Owner) : TItemDialogForm(Owner) {
    // Only builds the window. The to-do is loaded by FormShow, so a creator can still set FidToDo,
    // FidParent, FNewIndex, FStartTime and the like between construction and the first show;
    // setting them later has no effect on what is loaded.
    FormCreate();
}

TToDoDialog::~TToDoDialog() {
    FormDestroy();
}

// BuildLayout has to come first: the participants field is built on ParticPan, and the callbacks
// below go to frames that do not exist before it. The member pointers stay valid afterwards, so
// the order of the callbacks among themselves does not matter.
void TToDoDialog::FormCreate() {
    setObjectName(QStringLiteral("TToDoDialog"));
    setWindowIcon(EditorWindowIcon(true));
    ApplyEditorFont();
    BuildLayout();
    Partic = std::make_unique<TParticipantsField>(this, ParticPan, false);
    Partic->OnModified = [this] { FModified = true; };
    AssigneeFrame2->FOnDataChange = [this] { ItemChange(); };
    if (ModuleEnabled[miContacts].load())
        TagToolBarFrame1->OnAssigneeClick = [this] {
            // The lock is asked at the moment of the click and not when the handler is set,
            // because it can change while the window is open. With the contacts module off no
            // handler is set at all.
            if (!Locked()) AssigneeFrame2->AddBtnClick();
        };
    BuildFieldsPage();
    SelectAttachmentsView(this, AttachmentModuleIndex(itToDo), false);
}

// Creates the widgets from top to bottom and connects the handlers at the end, when the widgets
// they touch exist. Two guards recur in the handlers: FCodeSet mutes the date and time boxes while
// code writes to them, and FShowing keeps the first fill from counting as a change by the user.
void TToDoDialog::BuildLayout() {
    // The panels and the top bar: the new-item box, quick print and the page buttons.
    QVBoxLayout* main = BuildEditorFrame(*this);

    // The pages without tabs.
    BuildEditorPages(*this, main, {{&ToDoTS, "ToDoTS"}, {&UserFieldsTS, "UserFieldsTS"}});
    ToDoTS->setAutoFillBackground(true);
    ToDoTS->setBackgroundRole(QPalette::Button);

    auto* page = new QVBoxLayout(ToDoTS);
    page->setContentsMargins(6, 4, 6, 4);
    AddTagsPanel(*this, ToDoTS, page);
    AddCustomizedPanel(*this, ToDoTS, page);
    auto* columns = new QHBoxLayout;
    page->addLayout(columns, 1);

    // The left column.
    QGridLayout* times = nullptr;
    QVBoxLayout* left = AddLeftColumn(*this, ToDoTS, times);
    StartTimeLB = new QLabel(Panel1);
    StartTimeLB->setObjectName(QStringLiteral("StartTimeLB"));
    EndTimeLB = new QLabel(Panel1);
    EndTimeLB->setObjectName(QStringLiteral("EndTimeLB"));
    // Takes the member pointer by reference, so one helper creates all four buttons and stores
    // each in its own member. They start hidden; DateDTPChange, EndDateDTPChange and TimeDTPChange
    // show them when there is something to clear.
    auto clearButton = [this](QToolButton*& B, const char* Name) {
        B = new QToolButton(Panel1);
        B->setObjectName(QLatin1String(Name));
        B->setAutoRaise(true);
        B->setText(QStringLiteral("×"));
        B->hide();
    };
    DateDTP = new TCheckDateEdit(Panel1);
    DateDTP->setObjectName(QStringLiteral("DateDTP"));
    TimeDTP = new TMyTimeCombo(Panel1);
    TimeDTP->setObjectName(QStringLiteral("TimeDTP"));
    EndDateDTP = new TCheckDateEdit(Panel1);
    EndDateDTP->setObjectName(QStringLiteral("EndDateDTP"));
    EndTimeDTP = new TMyTimeCombo(Panel1);
    EndTimeDTP->setObjectName(QStringLiteral("EndTimeDTP"));
    clearButton(DateClearBtn, "DateClearBtn");
    clearButton(TimeClearBtn, "TimeClearBtn");
    clearButton(EndDateClearBtn, "EndDateClearBtn");
    clearButton(EndTimeClearBtn, "EndTimeClearBtn");
    for (TCheckDateEdit* d : {DateDTP, EndDateDTP}) {
        d->SetMinDate(TDateTime::EncodeDate(1900, 1, 1));
        // Both inner widgets are watched because the key press goes to the one with the focus and
        // not to the box around them. eventFilter uses this to let a digit typed into an unticked
        // box tick it.
        d->CheckBox()->installEventFilter(this);
        d->DateEdit()->installEventFilter(this);
    }
    times->addWidget(StartTimeLB, 0, 0);
    times->addWidget(DateDTP, 0, 1);
    times->addWidget(DateClearBtn, 0, 2);
    times->addWidget(TimeDTP, 0, 3);
    times->addWidget(TimeClearBtn, 0, 4);
    times->addWidget(EndTimeLB, 1, 0);
    times->addWidget(EndDateDTP, 1, 1);
    times->addWidget(EndDateClearBtn, 1, 2);
    times->addWidget(EndTimeDTP, 1, 3);
    times->addWidget(EndTimeClearBtn, 1, 4);
    auto* flags = new QHBoxLayout;
    ShowInSchCB = new QCheckBox(Panel1);
    ShowInSchCB->setObjectName(QStringLiteral("ShowInSchCB"));
    FloatingCB = new QCheckBox(Panel1);
    FloatingCB->setObjectName(QStringLiteral("FloatingCB"));
    flags->addWidget(ShowInSchCB);
    flags->addWidget(FloatingCB);
    left->addLayout(flags);
    auto* boxes = new QHBoxLayout;
    PriorityCB = new QComboBox(Panel1);
    PriorityCB->setObjectName(QStringLiteral("PriorityCB"));
    CategoryCB = new QComboBox(Panel1);
    CategoryCB->setObjectName(QStringLiteral("CategoryCB"));
    boxes->addWidget(PriorityCB);
    boxes->addWidget(CategoryCB);
    left->addLayout(boxes);
    AddLocationAndCompletion(*this, left);
    Label6->setObjectName(QStringLiteral("Label6"));

    // The repeat section.
    AddRepeatSection(*this, left);
    RepeatAdvBtn->setText(QStringLiteral("…"));
    ExpiresDTP->setMinimumDate(QDate(1899, 12, 30));
    // Only a placeholder equal to the minimum: FormShow replaces it with today's date. The change
    // signal is not connected yet, so nothing reacts to it here.
    ExpiresDTP->setDate(QDate(1899, 12, 30));

    // The reminder section: its rows are built in code.
    AddReminderSection(*this, left, [this](QWidget* Pan) {
        ReminderCB = new QCheckBox(Pan);
        ReminderCB->setObjectName(QStringLiteral("ReminderCB"));
        return ReminderCB;
    });

    AddMoreOptions(*this, left);
    TemplatePanelFrame1 = new TTemplatePanelFrame(Panel1);
    TemplatePanelFrame1->setObjectName(QStringLiteral("TemplatePanelFrame1"));
    TemplatePanelFrame1->OnTemplateChange = [this] {
        // A change of template is passed on only if the owner has set a handler and the panel is
        // not filling itself, so that loading the template list does not apply a template to the
        // to-do.
        if (FOnTemplateChange && !TemplatePanelFrame1->GetIgnoreChanges()) FOnTemplateChange(*this);
    };
    left->addWidget(TemplatePanelFrame1);
    ConnectTemplatePanel();
    ParticPan = new QWidget(Panel1);
    ParticPan->setObjectName(QStringLiteral("ParticPan"));
    (new QVBoxLayout(ParticPan))->setContentsMargins(0, 0, 0, 0);
    left->addWidget(ParticPan);
    MoreFieldsPan = new QWidget(Panel1);
    MoreFieldsPan->setObjectName(QStringLiteral("MoreFieldsPan"));
    auto* more = new QGridLayout(MoreFieldsPan);
    more->setContentsMargins(0, 0, 0, 0);
    ListCB = new QComboBox(MoreFieldsPan);
    ListCB->setObjectName(QStringLiteral("ListCB"));
    ParentBtn = new QPushButton(MoreFieldsPan);
    ParentBtn->setObjectName(QStringLiteral("ParentBtn"));
    StatusCB = new QComboBox(MoreFieldsPan);
    StatusCB->setObjectName(QStringLiteral("StatusCB"));
    ReadOnlyCB = new QCheckBox(MoreFieldsPan);
    ReadOnlyCB->setObjectName(QStringLiteral("ReadOnlyCB"));
    more->addWidget(ListCB, 0, 0);
    more->addWidget(ParentBtn, 0, 1);
    more->addWidget(StatusCB, 1, 0);
    more->addWidget(ReadOnlyCB, 1, 1);
    left->addWidget(MoreFieldsPan);
    left->addStretch(1);
    columns->addWidget(Panel1);

    // The right column: toolbar, title, notes and the assignee chips.
    ToDoNotesPan = new QWidget(ToDoTS);
    ToDoNotesPan->setObjectName(QStringLiteral("ToDoNotesPan"));
    auto* notes = new QVBoxLayout(ToDoNotesPan);
    notes->setContentsMargins(0, 0, 0, 0);
    AddTitleAndText(*this, ToDoNotesPan, notes);
    AssigneeFrame2 = new TAssigneeFrame2(ToDoNotesPan);
    AssigneeFrame2->setObjectName(QStringLiteral("AssigneeFrame2"));
    AttachmFilesFrame1 = new TAttachmFrame2(ToDoNotesPan);
    AttachmFilesFrame1->setObjectName(QStringLiteral("AttachmFilesFrame1"));
    notes->addWidget(TitleEd);
    notes->addWidget(TextMem, 1);
    notes->addWidget(AssigneeFrame2);
    notes->addWidget(AttachmFilesFrame1);
    // Both attachment views report their changes as changes of the to-do.
    ConnectNotesColumn(*this, [this] { ItemChange(); });
    columns->addWidget(ToDoNotesPan, 1);
    {
        QFont titleFont = TitleEd->font();
        // A font set in pixels reports a point size of -1 and keeps its size. The fixed height
        // below follows the enlarged font: a line height of 20 pixels gives 20 + 8 + 4 = 32.
        if (titleFont.pointSize() > 0) titleFont.setPointSize(titleFont.pointSize() + 2);
        TitleEd->setFont(titleFont);
        TitleEd->setFixedHeight(QFontMetrics(titleFont).height() + 2 * 4 + 4);
    }
    for (TTagEditFrame* e : {TitleEd, TextMem})
        e->OnInputTag = [this](TTagEditFrame*, const QString& Tag) {
            // A tag typed into the title or the text is added to the to-do through its list. Both
            // pointers are null until FormShow has run, hence the test.
            if (FToDos && FToDo) FToDos->AddTag(Tag, QString::number(FToDo->idItem()));
            FModified = true;
        };

    // The bottom bar.
    BuildEditorBottomBar(*this, main);

    // Handlers. The buttons set the modal result before their handler runs.
    ConnectEditorButtons(*this);
    DateDTP->OnChange = [this](TCheckDateEdit*) {
        // SetDateBox and SetTimeBox raise FCodeSet, so a value written by code does not start the
        // coupling of start and due again. Without this test the handlers, which write to these
        // boxes themselves, would call each other in turn.
        if (!FCodeSet) DateDTPChange(DateDTP);
    };
    EndDateDTP->OnChange = [this](TCheckDateEdit*) {
        if (!FCodeSet) EndDateDTPChange(EndDateDTP);
    };
    TimeDTP->OnChange = [this] {
        if (!FCodeSet) TimeDTPChange(TimeDTP);
    };
    EndTimeDTP->OnChange = [this] {
        if (!FCodeSet) EndTimeDTPChange(EndTimeDTP);
    };
    connect(DateClearBtn, &QToolButton::clicked, this, [this] { DateClearBtnClick(DateClearBtn); });
    connect(EndDateClearBtn, &QToolButton::clicked, this, [this] { DateClearBtnClick(EndDateClearBtn); });
    connect(TimeClearBtn, &QToolButton::clicked, this, [this] { TimeClearBtnClick(TimeClearBtn); });
    connect(EndTimeClearBtn, &QToolButton::clicked, this, [this] { TimeClearBtnClick(EndTimeClearBtn); });
    connect(ShowInSchCB, &QCheckBox::toggled, this, [this] {
        // toggled is also emitted when code sets the box, unlike clicked. The first fill is
        // therefore told apart by FShowing, and later changes by code block the signal.
        if (!FShowing) FModified = true;
    });
    connect(FloatingCB, &QCheckBox::toggled, this, [this] {
        if (!FShowing) FModified = true;
    });
    // activated is emitted only for a choice by the user, so filling this box or the other ones
    // connected this way does not mark the to-do as changed.
    connect(PriorityCB, &QComboBox::activated, this, [this] { FModified = true; });
    connect(CategoryCB, &QComboBox::activated, this, [this] {
        // The order matters: the click handles the entry that opens the category dialog and may
        // refill the box, and the change then reads the index as it stands and skips the dialog
        // entry. The status box below works the same way.
        CategoryCBClick();
        CategoryCBChange();
    });
    connect(StatusCB, &QComboBox::activated, this, [this] {
        StatusCBClick();
        StatusCBChange();
    });
    // clicked does not follow a setChecked by code, so FormShow ticks the box and then calls
    // ReadOnlyCBClick itself to apply the lock. The same holds for the reminder and the repeat
    // box.
    connect(ReadOnlyCB, &QCheckBox::clicked, this, [this] { ReadOnlyCBClick(); });
    connect(ListCB, &QComboBox::activated, this, [this] { ListCBChange(); });
    connect(ParentBtn, &QPushButton::clicked, this, [this] { ParentBtnClick(); });
    // The box can be typed into, so the text is watched and not the chosen entry. The signal also
    // comes from code, which CompletionCBChange filters with FShowing.
    connect(CompletionCB, &QComboBox::currentTextChanged, this, [this] { CompletionCBChange(); });
    CompletionCB->installEventFilter(this);
    connect(MoreOptBtn, &QPushButton::clicked, this, [this] { MoreOptBtnClick(); });
    connect(LocationCB, &QComboBox::currentTextChanged, this, [this](const QString& Text) {
        LocationBtn->setEnabled(!Text.trimmed().isEmpty());
        if (!FShowing) FModified = true;
    });
    connect(LocationBtn, &QToolButton::clicked, this, [this] {
        const QString place = LocationCB->currentText().trimmed();
        if (!place.isEmpty())
            QDesktopServices::openUrl(QUrl(QStringLiteral("https://www.google.com/maps/search/?api=1&query=") +
                                           QString::fromLatin1(QUrl::toPercentEncoding(place))));
    });
    // The static_cast is not checked at run time: it relies on LocationCB having been created as a
    // TGPComboBox. Replacing that box by a plain QComboBox would compile and lead to undefined
    // behaviour here.
    Location = new TLocationField(this, static_cast<TGPComboBox*>(LocationCB), LocationBtn, [this] { if (!FShowing) FModified = true; });
    connect(RepeatCB, &QCheckBox::clicked, this, [this] { RepeatCBClick(); });
    connect(RepeadUD, &QSpinBox::valueChanged, this, [this] { RepeatInfoChange(); });
    connect(RepeatTypeCB, &QComboBox::activated, this, [this] { RepeatInfoChange(); });
    connect(NeverOnAfterCB, &QComboBox::activated, this, [this] { NeverOnAfterCBChange(true); });
    connect(OccurUD, &QSpinBox::valueChanged, this, [this] { OccurEdChange(); });
    connect(ExpiresDTP, &QDateEdit::dateChanged, this, [this] {
        if (!FCodeSet) ExpiresDTPChange();
    });
    connect(RepeatAdvBtn, &QToolButton::clicked, this, [this] { RepeatAdvBtnClick(); });
    connect(ReminderCB, &QCheckBox::clicked, this, [this] { ReminderCBClick(); });
    connect(ReminderAddBtn, &QToolButton::clicked, this, [this] { ReminderAddBtnClick(); });
}

// ---- small helpers --------------------------------------------------------------------------

void TToDoDialog::SetTimeBox(TMyTimeCombo* Box, TDateTime Value) {
    // A counter and not a flag, because calls nest: ShowDates raises it around its own calls of
    // this method. With a flag the first inner call would switch the handlers on again while the
    // outer one is still writing.
    ++FCodeSet;
    // A time of 00:00 shows as no time.
    if (Value.Value() == 0 || Value.TimePart().Value() < 1e-9) Box->SetNone();
    else Box->SetTime(Value);
    --FCodeSet;
}

// Drops the time of day and does not start the box's change handler. A caller that needs the
// dependent controls brought up to date has to call the change method itself, as ShowDates does at
// its end.
void TToDoDialog::SetDateBox(TCheckDateEdit* Box, TDateTime Value) {
    ++FCodeSet;
    Box->SetDate(Value.DatePart());
    --FCodeSet;
}

void TToDoDialog::SetEnabledChildren(QWidget* Parent, bool Enabled, int Depth) {
    SetChildrenEnabled(Parent, Enabled, Depth);
}

// An unticked box gives the zero value, which stands for no start throughout this editor, even
// though the box still holds a date. Otherwise day and time are added: day 45000 with 09:00 gives
// 45000.375, and without a time 45000, which is midnight.
TDateTime TToDoDialog::StartValue() const {
    if (!DateDTP->Checked()) return TDateTime();
    return TDateTime(DateDTP->Date().DatePart().Value() + ToDoDlgTimeOfDay(TimeDTP));
}

// The opposite of what ShowDates does with a stored due. Day 45000 with 18:00 gives 45000.75;
// without a time it gives 45001. A time of 00:00 counts as no time, so it also moves to the next
// midnight. An unticked box gives zero.
TDateTime TToDoDialog::DueValue() const {
    if (!EndDateDTP->Checked()) return TDateTime();
    const double day = EndDateDTP->Date().DatePart().Value();
    // A bare due date is the following midnight.
    return TDateTime(EndTimeDTP->HasTime() && ToDoDlgTimeOfDay(EndTimeDTP) > 1e-9 ? day + ToDoDlgTimeOfDay(EndTimeDTP)
                                                                                  : day + 1);
}

// A to-do that is read-only over the network is locked whatever the box says. The tick of the
// read-only box counts only on a connection that is not a server's. Before FormShow has run there
// is no to-do and no connection, and the answer is false.
bool TToDoDialog::Locked() const {
    if (FToDo && FToDo->GetNetworkReadOnly()) return true;
    return FDB && !TaskDialogOnServer(*FDB) && ReadOnlyCB->isChecked();
}

// Typing in the title or the text does not set FModified; the two documents keep their own state.
// All three have to be asked, and FormShow has to reset all three once the fields are filled.
bool TToDoDialog::IsChanged() const {
    return FModified || TitleEd->RichViewEdit()->document()->isModified() ||
           TextMem->RichViewEdit()->document()->isModified();
}

int TToDoDialog::GetCompletion() const {
    return CompletionOfBox(CompletionCB);
}

// Needs a loaded to-do: FToDo is used without a test, so callers that can run before FormShow must
// check it first, as LanguageChanged does.
TToDoRepeatInfo& TToDoDialog::Rule() const {
    return FToDo->GetRepeatInfo();
}

// ---- first show ------------------------------------------------------------------------------

void TToDoDialog::showEvent(QShowEvent* Event) {
    TItemDialogForm::showEvent(Event);
    // The window can be hidden and shown again, but loading happens once. An embedded editor has
    // FormShow called directly by its creator, so the show event that follows finds FShownOnce set
    // and loads nothing again.
    if (!FShownOnce) FormShow();
}

// Unpacks a position and a completion from one number. From -1 upwards it is the position itself,
// and Completion is -2, meaning leave it alone. Lower values come in threes: -2, -3 and -4 give
// position 1 with completion -1, 0 and 100, and -5 begins position 2. For -6, k is 4, so the
// position is 4 / 3 + 1 = 2 and the completion 0.
void DecodeNewIndex(qint32 NewIndex, qint32& Position, int& Completion) {
    Completion = -2;
    Position = NewIndex;
    if (NewIndex >= -1) return;
    const qint32 k = -NewIndex - 2;
    Position = k / 3 + 1;
    switch (k % 3) {
    case 1: Completion = 0; break;
    case 2: Completion = 100; break;
    default: Completion = -1; break;
    }
}

// Opens a connection, loads or creates the to-do, fills the controls from it, applies the lock and
// clears the change marks last. The steps depend on each other: the boxes need FToDo, the parent
// button needs the filled list box, and the marks can be cleared only when no more filling
// follows. An existing connection means that it has run already.
void TToDoDialog::FormShow() {
    if (FDB) return;
    FShownOnce = true;
    FShowing = true;
    FIgnoreRepeatChanges = true;
    // Its destructor runs on every way out, including the exception thrown when there is no
    // database, so the two guards cannot stay raised and leave the editor deaf to the user's
    // changes.
    struct TDone {
        TToDoDialog* D;
        ~TDone() {
            D->TagToolBarFrame1->ArrangeItems();
            D->FShowing = false;
            D->FIgnoreRepeatChanges = false;
        }
    } done{this};

    // Window bounds, kept per screen resolution.
    const QRect bounds = Settings::Layout::WindowBounds(QStringLiteral("ToDoEd"));
    if (bounds.isValid()) setGeometry(FitRectToScreen(bounds));
    else resize(ScaleByDPI(920), ScaleByDPI(640));
    // showMaximized would also show the widget, so an editor that is still hidden, such as an
    // embedded one filled before its host shows it, is left as it is. The normal bounds are set
    // first, so there is a rectangle to return to.
    if (Settings::Layout::ToDoEdMaximized.Get() && isVisible()) showMaximized();

    // Connection and lists.
    TDB* main = MainDatabase();
    if (!main) throw EVexaError(QStringLiteral("No database"));
    // The editor works on its own clone of the main connection. It is made before the category,
    // field and to-do lists and the participants field, since each of them is given this
    // connection.
    FDB = CloneDB(*main);
    FCategories = std::make_unique<TCategoryList>(*FDB);
    Partic->SetDB(FDB.get());
    FFields = std::make_unique<TTaskFieldList>(*FDB, itToDo);
    FToDos = std::make_unique<TToDoList>(*FDB, FDeleted);
    // In history mode FidToDo is the 32-bit key that LoadHistory takes, and not the id for an
    // ordinary load.
    if (FHistory) FToDos->LoadHistory(qint32(FidToDo));
    else if (FidToDo != 0) FToDos->Load(QString::number(FidToDo));
    // False for a new to-do and also for an id that was not found. In the second case the branch
    // below creates a to-do under the requested id instead of failing.
    const bool loaded = FToDos->Count() > 0;
    NewItemCB->setEnabled(!loaded);
    QuickPrintTBI->setEnabled(loaded);

    if (!loaded) {
        // A new to-do.
        FToDo = FToDos->AddNew();
        if (FidToDo != 0) FToDo->SetidItem(FidToDo);
        // Start, end and location are taken over only from an event. The cast alone does not
        // decide this; the type encoded in the id has to agree. Other sources still hand over
        // their tags further down.
        if (auto* event = dynamic_cast<TBaseTask*>(FFromItem); event && ItemTypeOfID(FFromItem->idItem()) == itTask) {
            FToDo->SetStartTime(event->StartTime());
            FToDo->SetEndTime(event->EndTime());
            FToDo->SetLocation(event->Location());
        }
        bool parented = false;
        if (FidParent != 0) {
            FToDos->Load(QString::number(FidParent));
            // The new to-do was added first and sits at index 0, so a parent that was found is at
            // index 1. With only one item in the list the parent does not exist any more;
            // FidParent is cleared and the to-do goes to the top level.
            if (FToDos->Count() > 1) {
                TToDo* parent = FToDos->Get(1);
                ToDoDlgLoadChildren(*FToDos, parent->idItem());
                // A subtask takes the list of its parent, and FidList is not looked at.
                // UpdateParentBtn depends on this: it drops a parent whose list differs from the
                // selected one.
                FToDo->SetidList(parent->idList());
                FToDo->SetidParent(parent->idItem());
                parented = true;
            } else {
                FidParent = 0;
            }
        }
        if (!parented) {
            // The requested list is kept unless two things come together: its access mask is all
            // ones and the view has no row for it. Then, as with no list requested, the default
            // list is used.
            qint32 list = FidList;
            if (list != 0 && FToDos->ListAccess(list) == quint64(-1) &&
                FDB->ReadFieldAsInteger(QStringLiteral("select count(*) from ToDoListEditView where idToDoList=:P0"),
                                        list) == 0)
                list = 0;
            FToDo->SetidList(list != 0 ? list : FToDos->GetDefaultidList());
        }
        qint32 position = 0;
        int completion = -2;
        DecodeNewIndex(FNewIndex, position, completion);
        // Only a plain position is limited to the number of open siblings: with 4 of them, a
        // requested 10 becomes 4. Completed ones are not counted. A decoded position goes in as it
        // is, and -1 leaves the index untouched.
        if (FNewIndex >= 0) {
            // Beyond the siblings' count: at the end.
            TSQL& q = *FDB->PrepareReadSQL(QStringLiteral(
                "select count(*) from ToDoEditView where idList=:P0 and idParent=:P1 and Status=0"));
            q.Params()[0].SetAsInteger(FToDo->idList());
            q.Params()[1].SetAsInt64(FToDo->idParent());
            q.ExecQuery();
            const qint32 count = q.Eof() ? 0 : q.Fields(0).AsInteger();
            q.Close();
            FToDo->SetIndex(qMin(position, count));
        } else if (position >= 0) {
            FToDo->SetIndex(position);
        }
        // -2 means that the caller asked for no completion. The test is against -2 and not against
        // 0, because -1 is a real value that has to be set.
        if (completion > -2) FToDo->SetCompletion(completion);
        if (!FSubject.isEmpty()) FToDo->SetTitleHTML(FSubject);
        if (!FBody.isEmpty()) FToDo->SetTextHTML(FBody);
        if (FMessageAttachments) {
            // An empty list may simply not have been read yet, so it is loaded before copying. The
            // attachments become new entries of the to-do's own list, and the message's list keeps
            // its own.
            if (FMessageAttachments->Count() == 0) FMessageAttachments->Load(false);
            // Inline pictures (with a content id) stay with their message.
            TAttachmentList& own = FToDo->GetAttachments();
            for (qsizetype i = 0; i < FMessageAttachments->Count(); ++i) {
                TAttachment* from = FMessageAttachments->Get(i);
                if (from->CID.isEmpty()) own.AddNew()->Assign(*from, false);
            }
        }
        // The setting is an ordinary number that may hold anything; it is limited to 0 to 2 before
        // it is turned into the enumeration.
        FToDo->GetRepeatInfo().SetRepeatEndType(
            TRepeatEndType(qBound(0, Settings::ToDos::RepeatEndType.Get(), 2)));
    } else {
        // The requested to-do is the only one loaded so far, so it is at index 0. The parent is
        // loaded after it, which keeps that index and lets UpdateParentBtn find the parent without
        // another read.
        FToDo = FToDos->Get(0);
        if (FToDo->idParent() != 0) FToDos->Load(QString::number(FToDo->idParent()));
        // The links to other items as stored: the store rewrites the whole
        // list, so links added here (the links page, the participants'
        // contacts) must not replace the stored ones.
        if (!FHistory) FToDo->GetNonTextLinks().Load();
    }
    if (FUndoStack) FUndoStack->RegisterList(*FToDos);
    if (loaded && !FHistory) ToDoDlgLoadChildren(*FToDos, FToDo->idItem());

    // Delete button and caption.
    if (FToDo->OrganizerCancelled()) DeleteBtn->setText(GetLangStr(6195));
    else if (loaded && HasInvitedParticipants(FToDo, true)) DeleteBtn->setText(GetLangStr(949));

    // Repeat, texts and location.
    {
        const QSignalBlocker block(RepeatCB);
        RepeatCB->setChecked(loaded && FToDo->IsRepeating());
    }
    if (RepeatCB->isChecked()) FToDo->GetRepeatInfo().Load();
    // Has to follow the loading of the rule, otherwise a repeating to-do would have the start of
    // an unread rule remembered as its loaded one.
    FLoadedRuleStart = FToDo->GetRepeatInfo().StartDate();
    TitleEd->SetText(FToDo->TitleHTML());
    TextMem->SetText(FToDo->TextHTML());
    Location->FirstShow(FDB.get(), FToDo->Location());
    ApplyStatusEntries();
    // Uses FStartTime and FEndTime as the creator set them, for instance from a range selected in
    // the calendar. They are overwritten with the values of the boxes from then on, so this can be
    // done only once.
    ShowDates();

    {
        const QSignalBlocker block(ReadOnlyCB);
        ReadOnlyCB->setChecked(FToDo->GetStatusReadOnly() || FHistory);
    }
    // The entries run from the highest priority to the lowest: 3 is entry 0, 0 is entry 3 and -3
    // is entry 6. The box gets its entries in LanguageChanged, which works out the same index
    // again when nothing could be selected here.
    PriorityCB->setCurrentIndex(qBound(0, 3 - FToDo->Priority(), 6));
    CompletionCB->setCurrentText(FToDo->Completion() < 0 ? GetLangStr(899) : QString::number(FToDo->Completion()));
    FillCategories();
    {
        const QSignalBlocker block(ReminderCB);
        ReminderCB->setChecked(FToDo->Reminder().Time().Value() != 0);
    }
    FStartTime = StartValue();
    FEndTime = DueValue();
    {
        const QSignalBlocker block(FloatingCB);
        FloatingCB->setChecked(FToDo->Floating());
    }
    UpdateReminders();

    // Participants, assignees, the repeat section.
    Partic->FirstShow(FToDo);
    Partic->SetEnabled(!FDeleted);
    AssigneeFrame2->Load(FToDo, false);
    {
        ++FCodeSet;
        // Proposes today as the end of a repetition. FCodeSet keeps ExpiresDTPChange from taking
        // this for a choice by the user.
        ExpiresDTP->setDate(QDate::currentDate());
        --FCodeSet;
    }
    // From here on EndDateDTPChange may write to the rule again. During ShowDates it was held off,
    // so that putting the stored dates into the boxes could not move the start of the rule or
    // switch the repetition off.
    FIgnoreRepeatChanges = false;
    UpdateRepeatControls();
    if (!RepeatCB->isChecked()) {
        // The repeat box lies among the children that are switched off, so it has to be enabled
        // again on its own; otherwise a repetition could not be switched on.
        SetEnabledChildren(RepeatPan, false, 1);
        RepeatCB->setEnabled(true);
    }
    ReminderPan->setEnabled(!FDeleted);
    ReminderCBClick();

    // List and parent.
    FLists = std::make_unique<TToDoListInfoList>(*FDB);
    // Must come before UpdateParentBtn: that method compares the parent's list with the selected
    // one, and with an empty list box it would find 0 and drop the parent.
    FillLists();
    if (FHistory && ListCB->currentIndex() >= 0) ListCB->setItemText(ListCB->currentIndex(), QString());
    FidParent = FToDo->idParent();
    UpdateParentBtn();

    // Custom fields, tags of the source, item window, locks.
    FillUserFields();
    if (FFromItem) FToDo->SetTags(FFromItem->GetTags());
    // Registered under its id, so that ShowToDoDialog can find this window and raise it instead of
    // opening a second editor for the same to-do. A new to-do is not registered.
    if (IMainWindow* form = ToDoDlgMainForm(); form && FToDo->idItem() != 0 && loaded)
        form->AddItemWindow(FToDo->idItem(), this);
    TemplatePanelFrame1->Load(*FDB, ttToDo, !loaded, Locked());
    // Called by hand, since ticking the box from code does not emit clicked. Besides applying the
    // lock, this is the call that first loads the attachments, because FAttachmentsLoaded is still
    // false.
    ReadOnlyCBClick();
    ReloadLinksPanel();
    {
        const bool expanded = Settings::ToDos::MoreExpanded.Get();
        for (QWidget* w : {static_cast<QWidget*>(TemplatePanelFrame1), ParticPan, MoreFieldsPan}) w->setVisible(expanded);
        UpdateMoreOptCaption();
    }

    // Every show.
    UpdateTags();
    LocationBtn->setEnabled(!LocationCB->currentText().trimmed().isEmpty());
    TitleEd->RichViewEdit()->setFocus();
    TitleEd->RichViewEdit()->selectAll();
    // Filling the fields has set some of these marks and changed both documents, so they are
    // cleared after the last fill. The tag handler is attached only after that; the tags copied
    // from the source item above therefore do not count as a change by the user.
    FModified = FReminderModified = FRepeatModified = FFieldsChanged = FStartDateChanged = false;
    TitleEd->RichViewEdit()->document()->setModified(false);
    TextMem->RichViewEdit()->document()->setModified(false);
    FToDos->OnTagsChange.Attach(this, [this](TVexaItem&) {
        UpdateTags();
        FModified = true;
    });
    LanguageChanged();
}

void TToDoDialog::ShowDates() {
    // A single given value is enough for the range to replace both stored dates. With only a start
    // given, the due becomes zero and its box is shown unticked.
    const bool calendar = FStartTime.Value() != 0 || FEndTime.Value() != 0;
    TDateTime start = FToDo->StartTime();
    TDateTime due = FToDo->EndTime();
    if (calendar) {
        // The calendar's selected range, taken as given.
        start = FStartTime;
        due = FEndTime;
    }
    const TDateTime now = TDateTime::Now();
    // The value put into an unticked box, used as soon as the user ticks it. A day has 144 steps
    // of ten minutes, and the added half step leads to the next one: 10:03 is step 60.3, becomes
    // 60.8 and rounds to 61, which is 10:10. If the setting asks for no time, midnight is used,
    // which SetTimeBox shows as empty.
    const TDateTime proposal = Settings::ToDos::NoneTimeOnCheck.Get()
                                   ? now.DatePart()
                                   : TDateTime(std::round(now.Value() * 144 + 0.5) / 144);
    ++FCodeSet;
    DateDTP->SetChecked(start.Value() != 0);
    SetDateBox(DateDTP, start.Value() != 0 ? start : proposal);
    SetTimeBox(TimeDTP, start.Value() != 0 ? start : proposal);
    EndDateDTP->SetChecked(due.Value() != 0);
    // A due without time of day shows as the day before, without time.
    const bool bareDue = due.Value() != 0 && due.TimePart().Value() < 1e-9;
    SetDateBox(EndDateDTP, due.Value() != 0 ? TDateTime(due.Value() - (bareDue ? 1 : 0)) : proposal);
    SetTimeBox(EndTimeDTP, due.Value() != 0 ? (bareDue ? TDateTime() : due) : proposal);
    --FCodeSet;
    if (calendar) {
        // The range is written to the to-do as the boxes give it back, so that the to-do and the
        // boxes agree from the start. The test for a to-do without dates just below also reads
        // these values.
        FToDo->SetStartTime(StartValue());
        FToDo->SetEndTime(DueValue());
    }
    {
        const QSignalBlocker block(ShowInSchCB);
        const bool isNew = !FToDo->IsStoredKnown();
        // Ticked for a given range or when the to-do asks for it. The setting comes in only for a
        // new to-do or one with neither start nor due; a stored one with dates keeps its own
        // choice.
        ShowInSchCB->setChecked(calendar || FToDo->ShowInSchedule() ||
                                (Settings::ToDos::ShowInSchedule.Get() &&
                                 (isNew || (FToDo->StartTime().Value() == 0 && FToDo->EndTime().Value() == 0))));
    }
    // A null sender means a refresh: the dependent controls are brought into line, but the due is
    // not moved along, the start is not marked as changed and the to-do is not marked as modified.
    DateDTPChange(nullptr);
    EndDateDTPChange(nullptr);
}

// ---- start and due ------------------------------------------------------------------------

void TToDoDialog::DateDTPChange(QObject* Sender) {
    const bool ticked = DateDTP->Checked();
    DateClearBtn->setVisible(ticked);
    TimeDTP->setEnabled(ticked && !Locked());
    ++FCodeSet;
    // The due cannot be picked before the start. A new minimum can push the date in the box
    // forward, and FCodeSet keeps that from counting as a change by the user.
    EndDateDTP->SetMinDate(ticked ? DateDTP->Date().DatePart() : TDateTime::EncodeDate(1900, 1, 1));
    --FCodeSet;
    // The start time keeps its time of day on the new date.
    if (TimeDTP->HasTime()) SetTimeBox(TimeDTP, TDateTime(DateDTP->Date().DatePart().Value() + ToDoDlgTimeOfDay(TimeDTP)));
    if (ticked && EndDateDTP->Checked() && FDuration >= 0 && !FShowing && Sender) {
        // For a start at 45000.375 and a duration of 1.25, a move to day 45010 gives 45011.625:
        // day 45011 at 15:00. The small addition below keeps a sum that falls a hair short of a
        // whole day from landing on the day before.
        const double moved = StartValue().Value() + FDuration;
        SetDateBox(EndDateDTP, TDateTime(std::floor(moved + 1e-9)));
        // Without a start time and with a duration of whole days, the time of day of the due
        // cannot have changed, so its box is left alone.
        if (TimeDTP->HasTime() || std::fabs(FDuration - std::round(FDuration)) > 1e-9)
            SetTimeBox(EndTimeDTP, TDateTime(moved));
    }
    if (Sender && FToDo && FToDo->IsStoredKnown() && RepeatCB->isChecked()) FStartDateChanged = true;
    // Null is passed because this method calls TimeDTPChange itself next; with a sender,
    // EndDateDTPChange would call it too, and the marks for a change would be set from there.
    EndDateDTPChange(nullptr);
    TimeDTPChange(Sender ? TimeDTP : nullptr);
}

// Lifts a due date that lies before the start date to the start date, then lets the repetition
// follow. Only whole days are compared here; a due time earlier than the start time on the same
// day is settled in TimeDTPChange.
void TToDoDialog::EndDateDTPChange(QObject* Sender) {
    const bool ticked = EndDateDTP->Checked();
    EndDateClearBtn->setVisible(ticked);
    EndTimeDTP->setEnabled(ticked && !Locked());
    if (ticked && DateDTP->Checked() && EndDateDTP->Date().DatePart().Value() < DateDTP->Date().DatePart().Value())
        SetDateBox(EndDateDTP, DateDTP->Date());
    if (EndTimeDTP->HasTime())
        SetTimeBox(EndTimeDTP, TDateTime(EndDateDTP->Date().DatePart().Value() + ToDoDlgTimeOfDay(EndTimeDTP)));
    if (!FIgnoreRepeatChanges && FToDo) {
        // A rule needs a date to start from. With one of the two dates ticked the rule takes its
        // start from them; with neither, the repetition is switched off below.
        if (DateDTP->Checked() || EndDateDTP->Checked()) SetRuleStart();
        else if (RepeatCB->isChecked()) {
            RepeatCB->setChecked(false);
            // Unticking from code does not emit clicked, so the handler is called by hand to let
            // the rest of the repeat section follow.
            RepeatCBClick();
        }
        UpdateRepeatControls();
    }
    if (Sender) {
        if (FToDo && FToDo->IsStoredKnown() && RepeatCB->isChecked()) FStartDateChanged = true;
        TimeDTPChange(EndTimeDTP);
    }
}

// The common end of all changes to start, due and completion. It puts a due time that is too early
// right, decides which controls can be used and renews FDuration, FStartTime and FEndTime. Sender
// is the box the user changed, or null for a refresh, which neither moves reminders nor marks a
// change.
void TToDoDialog::TimeDTPChange(QObject* Sender) {
    if (!FToDo) return;
    const bool start = DateDTP->Checked(), due = EndDateDTP->Checked();
    // A start at 10:00 and a due at 09:00 on the same day make the due 10:00 as well. A due
    // without a time is not tested, since it reaches to the end of its day.
    if (start && due && EndTimeDTP->HasTime() && DueValue().Value() < StartValue().Value()) {
        SetDateBox(EndDateDTP, StartValue());
        SetTimeBox(EndTimeDTP, StartValue());
    }
    if (!FShowing && Sender) MoveReminderRows();
    const bool locked = Locked();
    ShowInSchCB->setEnabled(!locked && (start || due));
    // A due that moves on makes sense only for a to-do that has one and is not finished. The
    // completion is compared as text, so this has to run again when the text of that box changes;
    // CompletionCBChange sees to it.
    const bool floating = !locked && due && CompletionCB->currentText() != QLatin1String("100%");
    FloatingCB->setEnabled(floating);
    if (!floating) {
        // The tick is taken away as well as the use of the box. The blocked signal keeps this from
        // setting FModified.
        const QSignalBlocker block(FloatingCB);
        FloatingCB->setChecked(false);
    }
    TimeClearBtn->setVisible(start && TimeDTP->HasTime());
    EndTimeClearBtn->setVisible(due && EndTimeDTP->HasTime());
    // Measured between the values shown in the boxes: a due without a time counts as its own day
    // here and not as the next midnight that DueValue returns. DateDTPChange puts the sum straight
    // back into the boxes, so the extra day would make the due creep forward with each move. If
    // one date is missing, the last duration is kept.
    if (start && due)
        FDuration = (EndDateDTP->Date().DatePart().Value() + ToDoDlgTimeOfDay(EndTimeDTP)) -
                    (DateDTP->Date().DatePart().Value() + ToDoDlgTimeOfDay(TimeDTP));
    // Only a new start of a stored, repeating to-do sets this mark here. DateDTPChange also passes
    // TimeDTP as the sender for a change of the date, so both ways are covered.
    if (Sender == TimeDTP && FToDo->IsStoredKnown() && RepeatCB->isChecked() && !FShowing) FStartDateChanged = true;
    FStartTime = StartValue();
    FEndTime = DueValue();
    if (!FShowing && Sender) FModified = true;
}

void TToDoDialog::EndTimeDTPChange(QObject* Sender) {
    TimeDTPChange(Sender);
}

void TToDoDialog::DateClearBtnClick(QObject* Sender) {
    TCheckDateEdit* box = Sender == DateClearBtn ? DateDTP : EndDateDTP;
    // Unlike SetDateBox, this leaves FCodeSet alone, so the change handler of the box is not muted
    // and can update the rest.
    box->SetChecked(false);
}

void TToDoDialog::TimeClearBtnClick(QObject* Sender) {
    TMyTimeCombo* box = Sender == TimeClearBtn ? TimeDTP : EndTimeDTP;
    SetTimeBox(box, TDateTime());
    static_cast<QToolButton*>(Sender)->hide();
    // SetTimeBox has muted the box, so the follow-up is called by hand. The box is passed as the
    // sender to make it count as a change by the user.
    TimeDTPChange(box);
}

void TToDoDialog::DateBoxActivated(TCheckDateEdit* Box) {
    if (Box->Checked()) return;
    Box->SetChecked(true);
    Box->DateEdit()->setFocus();
}

// ---- completion, status, category, read-only --------------------------------------------------

void TToDoDialog::CompletionCBChange() {
    if (FShowing) return;
    FModified = true;
    TimeDTPChange(nullptr);
}

void TToDoDialog::CompletionCBExit() {
    AddPercentSign(CompletionCB);
}

// Any value other than 100% becomes 100%, and 100% becomes 0: from 40% two calls lead to 100% and
// then to 0, and the 40 is not remembered. Setting the text emits the signal that runs
// CompletionCBChange.
void TToDoDialog::ToggleCompletion() {
    CompletionCB->setCurrentText(CompletionCB->currentText() == QLatin1String("100%") ? QStringLiteral("0")
                                                                                      : QStringLiteral("100%"));
}

// Rebuilds the entries from the present defaults, so it can be called again after they change. The
// third entry stands for a limited set of readers and is offered only if such a default exists or
// the to-do already has a status above 1. On a server connection an entry for choosing users
// follows, unless the to-do is read-only over the network.
void TToDoDialog::ApplyStatusEntries() {
    const QSignalBlocker block(StatusCB);
    StatusCB->clear();
    for (int i = 0; i < 3; ++i) StatusCB->addItem(GetLangStrItem(239, i));
    // Starts as all ones, which the test below treats like 0 as no limited default. Without a
    // connection the third entry therefore goes, unless the to-do needs it.
    quint64 mask = ~quint64(0), write = 0;
    if (FDB) FDB->GetNewItemAccess(mask, write);
    const bool custom = FToDo && FToDo->GetStatus() > 1;
    if ((mask == 0 || mask == ~quint64(0)) && !custom) StatusCB->removeItem(2);
    if (FDB && TaskDialogOnServer(*FDB) && FToDo && !FToDo->GetNetworkReadOnly()) StatusCB->addItem(GetLangStr(3464));
    if (FToDo) StatusCB->setCurrentIndex(qBound(0, int(FToDo->GetStatus()), StatusCB->count() - 1));
}

void TToDoDialog::StatusCBClick() {
    if (!FToDo || !FDB) return;
    // The default readers of new items are the program's, kept by the main
    // connection; this editor's clone follows them.
    TDB& defaults = MainDatabase() ? *MainDatabase() : *FDB;
    const bool chosen = RunUsersEntry(this, StatusCB, defaults, *FToDo, [this, &defaults] {
        quint64 read = 0, write = 0;
        // The new defaults go to the clone first, because ApplyStatusEntries reads them from FDB
        // and would otherwise build the entries from the old ones.
        defaults.GetNewItemAccess(read, write);
        FDB->SetNewItemAccess(read, write);
        ApplyStatusEntries();
    });
    if (chosen) FModified = true;
}

void TToDoDialog::StatusCBChange() {
    const int index = StatusCB->currentIndex();
    // The users entry was handled by the click.
    if (index < 0 || !FToDo || IsUsersDialogEntry(StatusCB, index)) return;
    // The third entry gives the to-do the default readers at once. For the other entries only the
    // change is marked here.
    if (index == 2) {
        quint64 read = 0, write = 0;
        FDB->GetNewItemAccess(read, write);
        FToDo->SetAccess(read);
    }
    FModified = true;
}

void TToDoDialog::FillCategories() {
    const QSignalBlocker block(CategoryCB);
    FillCategoryList(*FCategories, CategoryCB, FToDo ? FToDo->Category().idCategory() : 0, false);
    // The entry with -1 opens the category dialog and is left out if the categories cannot be
    // edited on this connection. The signal is blocked for the whole fill, which also selects the
    // to-do's category or, before one is loaded, none.
    if (FDB && !FDB->CategoryReadOnly()) CategoryCB->addItem(GetLangStr(2003), -1);
}

void TToDoDialog::CategoryCBChange() {
    const int index = CategoryCB->currentIndex();
    // The dialog entry was handled by the click.
    if (index < 0 || !FToDo || IsCategoryDialogEntry(CategoryCB, index)) return;
    FToDo->Category().SetidCategory(CategoryOfEntry(CategoryCB, index));
    FModified = true;
}

void TToDoDialog::CategoryCBClick() {
    if (!FToDo) return;
    int category = FToDo->Category().idCategory();
    const bool ok = RunCategoryEntry(this, CategoryCB, category, [this, &category] {
        // The category focused in the dialog becomes the to-do's; the box
        // shows it among the categories as they are now.
        if (category > 0) FToDo->Category().SetidCategory(category);
        FillCategories();
    });
    if (ok) FModified = true;
}

// Applies the present lock to all controls, both for a click and at the end of the first load. It
// works in two steps: first everything is switched by the lock alone, then, if unlocked, the finer
// rules of reminders, repetition and dates switch off again what does not apply.
void TToDoDialog::ReadOnlyCBClick() {
    if (!FToDo) return;
    const bool locked = Locked();
    DeleteBtn->setEnabled(FToDo->IsStoredKnown() && !locked);
    for (QWidget* w : {static_cast<QWidget*>(StatusCB), static_cast<QWidget*>(ListCB), static_cast<QWidget*>(ParentBtn),
                       static_cast<QWidget*>(TemplatePanelFrame1)})
        w->setEnabled(!locked);
    TitleEd->RichViewEdit()->setReadOnly(locked);
    TextMem->RichViewEdit()->setReadOnly(locked);
    AssigneeFrame2->SetReadOnly(locked);
    // Loading fills both attachment views anew, so it is done only the first time and when the
    // lock has really changed.
    if (!FAttachmentsLoaded || AttachmFilesFrame2->GetReadOnly() != locked) LoadAttachments(locked);
    if (LinksFrame1) LinksFrame1->SetPanelReadOnly(locked);
    TemplatePanelFrame1->SaveBtn->setEnabled(!locked);
    // The left column's controls; its panels stay so that the box stays reachable.
    for (QWidget* w : std::initializer_list<QWidget*>{DateDTP, EndDateDTP, DateClearBtn, EndDateClearBtn, TimeClearBtn,
                                                       EndTimeClearBtn, PriorityCB, CategoryCB, LocationCB,
                                                       LocationBtn, CompletionCB, Label6, ShowInSchCB, FloatingCB})
        w->setEnabled(!locked);
    // The time boxes need more than an open lock: a time can be entered only where its date is
    // ticked.
    TimeDTP->setEnabled(!locked && DateDTP->Checked());
    EndTimeDTP->setEnabled(!locked && EndDateDTP->Checked());
    Partic->SetEnabled(!locked && !FDeleted);
    SetEnabledChildren(ReminderRows, !locked, 3);
    ReminderCB->setEnabled(!locked);
    ReminderAddBtn->setEnabled(!locked);
    if (locked) SetEnabledChildren(RepeatPan, false, 1);
    // Locking by this very box leaves it enabled, so that the user can take the tick out again. It
    // is switched off only where unticking would not help: for a to-do that is read-only over the
    // network and for a history entry.
    ReadOnlyCB->setEnabled(!FToDo->GetNetworkReadOnly() && !FHistory);
    if (!locked) {
        ReminderCBClick();
        UpdateRepeatControls();
        // Brings the repeat section back after a lock, which switched off its children. Without a
        // repetition only the box itself is left in use.
        if (!RepeatCB->isChecked()) {
            SetEnabledChildren(RepeatPan, false, 1);
            RepeatCB->setEnabled(true);
        }
    }
    UpdateFieldButtons();
    for (int row = 0; UserFieldsSG && row < UserFieldsSG->rowCount(); ++row)
        if (QWidget* editor = RowEditor(row)) editor->setEnabled(!ReadOnlyCB->isChecked());
    // Has to come after the loop above, which enabled the two boxes by the lock alone: without
    // dates, this switches them off again.
    TimeDTPChange(nullptr);
    UpdateTags();
    if (!FShowing) FModified = true;
}

// ---- list and parent ----------------------------------------------------------------------

void TToDoDialog::FillLists() {
    FLists->SetLoadPrivate(!HidePrivateInModule[miToDo].load());
    FillToDoListCombo(FLists.get(), ListCB, FToDo->idList(), true);
}

// 0 if nothing is selected. An account heading carries no data and also gives 0, which is why
// ListCBChange moves on from a heading before the id is used.
qint32 TToDoDialog::SelectedListID() const {
    const int index = ListCB->currentIndex();
    return index < 0 ? 0 : ListCB->itemData(index).toInt();
}

void TToDoDialog::ListCBChange() {
    const int index = ListCB->currentIndex();
    // An account heading selects the next entry.
    if (index >= 0 && !ListCB->itemData(index).isValid() && index + 1 < ListCB->count())
        ListCB->setCurrentIndex(index + 1);
    // Called after the step past a heading, so that the parent is compared with the list finally
    // selected. The step itself does not emit activated, so this method is not entered again.
    UpdateParentBtn();
    FModified = true;
}

// More than a caption: if the parent is not in the selected list or cannot be loaded, FidParent
// becomes 0 and the to-do moves to the top level. It therefore has to run after each change of
// list or parent, and not before the list box is filled.
void TToDoDialog::UpdateParentBtn() {
    if (!FToDo) return;
    if (FidParent != 0) {
        qsizetype at = FToDos->IndexOfItem(FidParent);
        if (at < 0) {
            // The parent may have been picked in the tree and not be in this list yet. It is
            // loaded together with its children, and looked up again because only then is its
            // place known.
            FToDos->Load(QString::number(FidParent));
            at = FToDos->IndexOfItem(FidParent);
            if (at >= 0) ToDoDlgLoadChildren(*FToDos, FidParent);
        }
        TToDo* parent = at >= 0 ? FToDos->Get(at) : nullptr;
        if (parent && parent->idList() == SelectedListID()) {
            ParentBtn->setText(parent->Title());
            return;
        }
        // A parent in another list is dropped.
        FidParent = 0;
        ParentBtn->setText(GetLangStr(896));
        return;
    }
    ParentBtn->setText(GetLangStr(FToDo->IsStoredKnown() ? 896 : 895));
}

void TToDoDialog::ParentBtnClick() {
    // The click that closed the picker must not open it again.
    if (FTreeClosedOnce && ShellTickCount() - FTreeClosedTick < 500) return;
    if (FTreeForm) return;
    // The choice made so far is kept in FidParent and not in the to-do. The tree gets the to-do as
    // its current item, so the choice is written there first.
    FToDo->SetidParent(FidParent);
    auto* form = new TTreeForm(this);
    form->setAttribute(Qt::WA_DeleteOnClose, true);
    FTreeForm = form;
    form->FCurrentItem = FToDo;
    form->FCurrentListID = SelectedListID();
    form->FParentBtn = ParentBtn;
    form->OnClose = [this](TTreeForm& Form) {
        // The selection counts only if the tree was confirmed. The time of closing is noted in
        // either case, since the click on the button that closes the tree can also be a way to
        // cancel it.
        if (Form.ModalResultOK()) ParentPicked(Form.FSelectedID);
        FTreeClosedTick = ShellTickCount();
        FTreeClosedOnce = true;
    };
    form->Show();
}

void TToDoDialog::ParentPicked(qint64 idParent) {
    FidParent = idParent;
    UpdateParentBtn();
    FModified = true;
}

// ---- tags, pages, more options -------------------------------------------------------------

void TToDoDialog::UpdateTags() {
    if (!FToDo) return;
    const bool readOnly = ReadOnlyCB->isChecked();
    if (!TagsFrameNew->KeepTags(FToDo, readOnly, MainPan)) TagsFrameNew->UpdateTags(FToDo, readOnly, MainPan, true);
    // isHidden and not isVisible: a widget is not visible as long as one of its parents is hidden,
    // as during the first load, while isHidden tells its own state.
    ForTagsPan->setVisible(!FToDo->GetTags().isEmpty() && !TagsFrameNew->Widget()->isHidden());
    SelectTagsAC->setEnabled(!readOnly);
}

void TToDoDialog::SelectTagsACExecute() {
    if (!FToDo || ReadOnlyCB->isChecked()) return;
    TagsFrameNew->ClearSelection();
    // The to-do is stored with the window, not by the picker.
    if (CallEditItemTags(this, QCursor::pos(), *FToDo, false)) {
        UpdateTags();
        FModified = true;
    }
}

// Reached from the assignees and both attachment views. They also report while they are being
// filled, and FShowing keeps that from marking the to-do as changed.
void TToDoDialog::ItemChange() {
    if (FShowing) return;
    FModified = true;
    ReloadLinksPanel();
}

void TToDoDialog::ReloadLinksPanel() {
    if (LinksFrame1 && FToDo) LinksFrame1->LoadPanel(FToDo, QString(), false, true, 0);
}

TAttachmentsFrame* TToDoDialog::ShownAttachments() const {
    if (AttachmentListMode(AttachmentModuleIndex(itToDo))) return AttachmFilesFrame2;
    return AttachmFilesFrame1;
}

// Fills both views although one is in use at a time, so they hold the same attachments when the
// setting changes the view that ShownAttachments returns.
void TToDoDialog::LoadAttachments(bool ReadOnly) {
    if (!FToDo || !FDB) return;
    AttachmFilesFrame2->Load(*FToDo, ReadOnly, false);
    AttachmFilesFrame1->Load(*FToDo, ReadOnly, false);
    FAttachmentsLoaded = true;
}

void TToDoDialog::AddTag(const QString& TagName) {
    // While the embedded event editor is in front, a tag is meant for the event and goes there.
    // The to-do behind it stays as it is.
    if (auto* second = dynamic_cast<TAppWindowForm*>(FSecondForm.data()); second && SecondPan->isVisible()) {
        second->AddTag(TagName);
        return;
    }
    if (ReadOnlyCB->isChecked() || !FToDo) return;
    FToDos->AddTag(TagName, QString::number(FToDo->idItem()));
    UpdateTags();
    FModified = true;
}

void TToDoDialog::UpdateColors() {
    UpdatePageButtons();
}

// Reads the active page and sets the buttons by it, so it has to be called after the page has
// changed and not before. This also puts right the state a checkable button gives itself when
// clicked.
void TToDoDialog::UpdatePageButtons() {
    const bool attPage = AttachmentListMode(AttachmentModuleIndex(itToDo));
    AttachmentsBtn->setVisible(attPage);
    AttachmentsBtn->setText(GetLangStr(2300));
    RelatedBtn->setText(GetLangStr(243));
    HomeBtn->setText(GetLangStr(616));
    CustomBtn->setText(GetLangStr(1961));
    for (QToolButton* b : {HomeBtn, CustomBtn, AttachmentsBtn, RelatedBtn})
        b->setMinimumWidth(b->fontMetrics().horizontalAdvance(b->text()) + ScaleByDPI(20));
    QWidget* active = PageControl1->currentWidget();
    HomeBtn->setChecked(active == ToDoTS);
    CustomBtn->setChecked(active == UserFieldsTS);
    AttachmentsBtn->setChecked(active == AttachmTS);
    RelatedBtn->setChecked(active == ReferencesTS);
    const bool fields = active == UserFieldsTS;
    if (AddField) AddField->setVisible(fields);
    if (EditField) EditField->setVisible(fields);
}

void TToDoDialog::HomeBtnClick() {
    PageControl1->setCurrentWidget(ToDoTS);
    UpdatePageButtons();
}

void TToDoDialog::CustomBtnClick() {
    // A second click on the button of the shown page leads back to the first page. The other page
    // buttons do the same.
    PageControl1->setCurrentWidget(PageControl1->currentWidget() == UserFieldsTS ? ToDoTS : UserFieldsTS);
    UpdatePageButtons();
    if (PageControl1->currentWidget() == UserFieldsTS) {
        // The columns and the editors over the cells are placed only after the page has been
        // brought to the front, and not when the click leads back to the first page.
        UpdateColumnWidths();
        PlaceFieldEditors();
    }
}

void TToDoDialog::AttachmentsBtnClick() {
    PageControl1->setCurrentWidget(PageControl1->currentWidget() == AttachmTS ? ToDoTS : AttachmTS);
    UpdatePageButtons();
}

void TToDoDialog::RelatedBtnClick() {
    PageControl1->setCurrentWidget(PageControl1->currentWidget() == ReferencesTS ? ToDoTS : ReferencesTS);
    UpdatePageButtons();
}

void TToDoDialog::UpdateMoreOptCaption() {
    const bool expanded = Settings::ToDos::MoreExpanded.Get();
    const QString caption = GetLangStrItem(1967, expanded ? 1 : 0);
    // The caption carries an ampersand that marks its access key. A tool tip would show it as a
    // character, so it is removed there.
    MoreOptBtn->setToolTip(QString(caption).remove(u'&'));
    MoreOptBtn->setText(caption + (expanded ? QStringLiteral(" -") : QStringLiteral(" +")));
}

void TToDoDialog::MoreOptBtnClick() {
    const bool expanded = !Settings::ToDos::MoreExpanded.Get();
    // The state is a setting of the program and not of this window: the next to-do editor opens
    // with the same rows shown or hidden.
    Settings::ToDos::MoreExpanded.Set(expanded);
    for (QWidget* w : {static_cast<QWidget*>(TemplatePanelFrame1), ParticPan, MoreFieldsPan}) w->setVisible(expanded);
    UpdateMoreOptCaption();
}

void TToDoDialog::QuickPrintTBIClick() {
    // Printing goes by the id, so there has to be a stored to-do to find under it.
    if (!FToDo || !FToDo->IsStoredKnown()) return;
    if (ToDoDialogServices().QuickPrint) ToDoDialogServices().QuickPrint(FToDo->idItem());
    else if (IMainWindow* main = ToDoDlgMainForm())
        main->QuickPrint(2, QString::number(FToDo->idItem()), 4, TDateTime(), TDateTime());
}

// ---- the switch to a new event --------------------------------------------------------------

void TToDoDialog::NewItemCBChange() {
    const int index = NewItemCB->currentIndex();
    {
        const QSignalBlocker block(NewItemCB);
        // The box is a switch and goes back to its to-do entry at once, so that it is right when
        // the user returns from the event. The choice was read before, and the blocked signal
        // keeps this from calling the handler again.
        NewItemCB->setCurrentIndex(1);
    }
    if (index != 0 || !FToDo) return;
    // A to-do editor embedded in an event editor hands the switch back to
    // its host, which shows its own page again.
    if (FOnSwitchToEvent) {
        FOnSwitchToEvent();
        return;
    }
    ShowEmbeddedTaskEditor();
}

// Puts an event editor into this window in place of the to-do's page. The event is timed only if
// both start and due have a time; in all other cases it lasts whole days. The start falls back
// from the start box to the due date and then to today.
void TToDoDialog::ShowEmbeddedTaskEditor() {
    const bool startTime = DateDTP->Checked() && TimeDTP->HasTime();
    const bool dueTime = EndDateDTP->Checked() && EndTimeDTP->HasTime();
    const bool allDay = !startTime || !dueTime;
    TDateTime start = DateDTP->Checked() ? StartValue() : (EndDateDTP->Checked() ? EndDateDTP->Date().DatePart()
                                                                                  : TDateTime::Now().DatePart());
    TDateTime end = EndDateDTP->Checked() ? DueValue() : TDateTime(start.Value() + (allDay ? 1 : 1.0 / 24));
    if (allDay) {
        // A due at 18:00 without a start time would end the event at 45000.75; as an all-day event
        // it runs from 45000 to 45001.
        start = start.DatePart();
        // An all-day event ends at the midnight after its last day.
        end = EndDateDTP->Checked() ? TDateTime(EndDateDTP->Date().DatePart().Value() + 1)
                                    : TDateTime(start.Value() + 1);
    }
    // Created once and then kept. After a switch back, the next switch shows the same editor as it
    // was left; changes made to the to-do in between are not carried over.
    if (!FSecondForm) {
        auto* dlg = new TTaskDialog(SecondPan);
        // Makes the editor a plain child of the panel, where it would otherwise open as a window
        // of its own.
        dlg->setWindowFlags(Qt::Widget);
        dlg->setAttribute(Qt::WA_DeleteOnClose, true);
        dlg->FStartTime = start;
        dlg->FEndTime = end;
        dlg->FAllDay = allDay;
        dlg->FRepeatEnabled = true;
        dlg->FSubject = TitleEd->GetText();
        dlg->FBody = TextMem->GetText();
        // Its to-do entry brings this editor's own page back.
        dlg->FOnSwitchToToDo = [this] {
            SecondPan->hide();
            MainPan->show();
            setWindowTitle(GetLangStr(2221));
            setWindowIcon(EditorWindowIcon(true));
            TitleEd->RichViewEdit()->setFocus();
        };
        SecondPan->layout()->addWidget(dlg);
        FSecondForm = dlg;
        // The embedded editor closing ends this window too.
        connect(dlg, &QObject::destroyed, this, [this] {
            // The embedded editor is also destroyed when this window closes, and then the window
            // must not be closed a second time.
            if (!FClosing) CloseWindow();
        });
        dlg->FormShow();
        // Attachments and tags are handed over after FormShow because they go into the new event,
        // while the fields set above are there for FormShow to read.
        dlg->TakeAttachments(FToDo->GetAttachments());
        const QString tags = FToDo->GetTags();
        for (const QString& tag : tags.split(u',', Qt::SkipEmptyParts)) dlg->AddTag(tag.trimmed());
    }
    MainPan->hide();
    SecondPan->show();
    FSecondForm->show();
    setWindowTitle(GetLangStr(2220));
    setWindowIcon(EditorWindowIcon(false));
    if (auto* dlg = dynamic_cast<TTaskDialog*>(FSecondForm.data())) dlg->TitleEd->RichViewEdit()->setFocus();
}

void TToDoDialog::TakeAttachments(const TAttachmentList& From) {
    // Nothing can be taken over before FormShow has made the to-do. Creators of an embedded editor
    // therefore call FormShow first and this method after it.
    if (!FToDo) return;
    FToDo->GetAttachments().Assign(From, false, true);
    LoadAttachments(ReadOnlyCB->isChecked());
}

// ---- texts ---------------------------------------------------------------------------------

void TToDoDialog::LanguageChanged() {
    const QString title = FToDo ? FToDo->Title() : QString();
    // While the event editor is in front, the title belongs to it and is left alone.
    if (!SecondPan->isVisible()) setWindowTitle(title.isEmpty() ? GetLangStr(2221) : title);
    DeleteBtn->setText(GetLangStr(DeleteButtonTextId(FDeleted, FToDo)));
    DeleteBtn->setMinimumWidth(DeleteBtn->fontMetrics().horizontalAdvance(DeleteBtn->text()) + ScaleByDPI(20));
    SaveAndNewBtn->setText(GetLangStr(48));
    SetConfirmButton(OKBtn, GetLangStr(10));
    CancelBtn->setText(GetLangStr(11));
    LocalizeTimeBoxes({TimeDTP, EndTimeDTP});
    for (TMyTimeCombo* t : {TimeDTP, EndTimeDTP}) t->SetNoneString(GetLangStr(899));
    DateDTP->Localize();
    EndDateDTP->Localize();
    TitleEd->SetTextHint(GetLangStr(1983));
    TextMem->SetTextHint(GetLangStr(926));
    // Field labels, not the "Change start/due date" commands of the move dialog.
    StartTimeLB->setText(GetLangStr(1817));
    EndTimeLB->setText(GetLangStr(8231));
    ShowInSchCB->setText(GetLangStr(1941));
    FloatingCB->setText(GetLangStr(1971));
    LocationCB->lineEdit()->setPlaceholderText(GetLangStr(1938));
    LocationBtn->setText(GetLangStr(1975));
    Label6->setText(GetLangStr(1927));
    RepeatCB->setText(GetLangStr(893));
    Label11->setText(GetLangStr(965));
    OccurLbl->setText(GetLangStr(1819));
    ReminderCB->setText(GetLangStr(866));
    ReminderAddBtn->setText(GetLangStr(894));
    ReadOnlyCB->setText(GetLangStr(3456));
    QuickPrintTBI->setText(GetLangStr(3514));
    RepeatAdvBtn->setToolTip(GetLangStr(1123));
    // The buttons that carry no text show their pictures.
    GiveActionIcon(QuickPrintTBI);
    GiveButtonIcon(RepeatAdvBtn);
    if (AddField) AddField->setText(GetLangStr(613));
    if (EditField) EditField->setText(GetLangStr(651));
    LocalizeCompletionBox(CompletionCB);
    {
        const QSignalBlocker block(PriorityCB);
        const int p = PriorityCB->currentIndex();
        PriorityCB->clear();
        for (int i = 0; i < 7; ++i) PriorityCB->addItem(GetLangStrItem(865, i));
        PriorityCB->setItemText(3, GetLangStr(861));
        // On the first fill the box was empty and p is -1, so the entry is taken from the
        // priority: 1 gives entry 2. Later the user's selection is kept, which may differ from the
        // stored priority.
        PriorityCB->setCurrentIndex(p < 0 ? 3 - (FToDo ? FToDo->Priority() : 0) : p);
    }
    RefillTextEntries(RepeatTypeCB, 872, 4);
    // The entries run in the opposite order to the stored type: type 0 is entry 2 and type 2 is
    // entry 0. The rule is asked only on the first fill; later the old entry stays.
    RefillTextEntries(NeverOnAfterCB, 966, 3,
                      [this](int Old) { return Old < 0 && FToDo ? 2 - int(Rule().RepeatEndType()) : qMax(0, Old); });
    {
        const QSignalBlocker block(NewItemCB);
        NewItemCB->clear();
        NewItemCB->addItem(GetLangStr(2220));
        NewItemCB->addItem(GetLangStr(2221));
        NewItemCB->setCurrentIndex(1);
        const int wide = std::max(NewItemCB->fontMetrics().horizontalAdvance(GetLangStr(2220)),
                                  NewItemCB->fontMetrics().horizontalAdvance(GetLangStr(2221)));
        NewItemCB->setMinimumWidth(wide + ScaleByDPI(30));
    }
    if (FToDo) {
        const QSignalBlocker block(CategoryCB);
        FillCategories();
    }
    if (Partic) Partic->LanguageChanged();
    AssigneeFrame2->LanguageChanged();
    AttachmFilesFrame2->LanguageChanged();
    AttachmFilesFrame1->LanguageChanged();
    if (LinksFrame1) LinksFrame1->PanelLanguageChanged();
    TemplatePanelFrame1->LanguageChanged();
    TemplatePanelFrame1->SaveBtn->setToolTip(GetLangStr(1300));
    UpdatePageButtons();
    UpdateMoreOptCaption();
    if (FToDo) UpdateParentBtn();
}

// ---- keys ---------------------------------------------------------------------------------

bool TToDoDialog::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::FocusOut && Watched == CompletionCB) CompletionCBExit();
    if (Event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(Event);
        for (TCheckDateEdit* box : {DateDTP, EndDateDTP}) {
            if (Watched != box->CheckBox() || box->Checked()) continue;
            // A digit typed into an unticked box ticks it and goes on in the date.
            const QString text = key->text();
            if (!text.isEmpty() && text.at(0).isDigit()) {
                DateBoxActivated(box);
                // The box is ticked and the date focused first, then the same key is sent to the
                // date, so that typing 15 into an unticked box does not lose the 1. The original
                // event ends here.
                QKeyEvent copy(QEvent::KeyPress, key->key(), key->modifiers(), key->text());
                QApplication::sendEvent(box->DateEdit(), &copy);
                return true;
            }
        }
    }
    if (Event->type() == QEvent::KeyPress && Watched->property("vexaFieldEditor").isValid())
        if (auto* box = qobject_cast<QComboBox*>(Watched); box && static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Delete) {
            // Delete empties the box of a custom field: index -1 selects nothing. The property
            // tells such editors apart from the other boxes of the window.
            box->setCurrentIndex(-1);
            FModified = true;
            return true;
        }
    if (FFieldTextEd && Watched == FFieldTextEd->RichViewEdit()) {
        if (Event->type() == QEvent::KeyPress && FieldTextEditorKey(static_cast<QKeyEvent*>(Event))) return true;
        // Entering a row's text editor selects its row.
        if (Event->type() == QEvent::FocusIn && FFieldTextRow >= 0 && UserFieldsSG->currentRow() != FFieldTextRow)
            UserFieldsSG->setCurrentCell(FFieldTextRow, 1);
    }
    if (UserFieldsSG && Watched == UserFieldsSG->viewport()) {
        if (Event->type() == QEvent::MouseMove) ShowFieldHint(static_cast<QMouseEvent*>(Event)->position().toPoint());
        else if (Event->type() == QEvent::Leave) QToolTip::hideText();
    }
    if (Event->type() == QEvent::KeyRelease &&
        (Watched == UserFieldsSG || Watched->property("vexaFieldDateEditor").isValid()) && UserFieldsSG->currentRow() >= 0) {
        // The date pattern under the value cell of a date row.
        const QRect cell = UserFieldsSG->visualRect(UserFieldsSG->model()->index(UserFieldsSG->currentRow(), 1));
        bool overLink = false;
        const QString hint = RowField(UserFieldsSG->currentRow()) &&
                                     RowField(UserFieldsSG->currentRow())->GetFieldType() == ftDate
                                 ? FieldCellHint(cell.center(), overLink)
                                 : QString();
        if (!hint.isEmpty()) QToolTip::showText(UserFieldsSG->viewport()->mapToGlobal(cell.bottomLeft()), hint, UserFieldsSG);
    }
    if (Watched == UserFieldsSG && Event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(Event);
        const int row = UserFieldsSG->currentRow();
        // End restarts the in-place editor.
        if (key->key() == Qt::Key_End && key->modifiers() == Qt::NoModifier &&
            UserFieldsSG->editTriggers() != QAbstractItemView::NoEditTriggers && row >= 0) {
            UserFieldsSG->edit(UserFieldsSG->currentIndex());
            return true;
        }
        if (key->key() == Qt::Key_Space && row >= 0) {
            // Space is taken only if the field of this row can be toggled; otherwise it goes on to
            // the table.
            if (ToggleFieldValue(row)) return true;
        }
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Tab) &&
            key->modifiers() == Qt::NoModifier) {
            // Enter and Tab go down one row in the same column. In the last row the key is
            // swallowed, so that it neither leaves the table nor confirms the window.
            if (row + 1 < UserFieldsSG->rowCount()) UserFieldsSG->setCurrentCell(row + 1, UserFieldsSG->currentColumn());
            return true;
        }
    }
    return TAppWindowForm::eventFilter(Watched, Event);
}

// With the event editor in front, the key is handed to it and reported as handled in any case, so
// that the hidden to-do page does not act on it too.
bool TToDoDialog::CMDialogKey(QKeyEvent* Event) {
    if (FSecondForm && SecondPan->isVisible()) {
        QApplication::sendEvent(FSecondForm, Event);
        return true;
    }
    return false;
}

bool TToDoDialog::FormKeyDown(QKeyEvent* Event) {
    if (FSecondForm && SecondPan->isVisible()) return false;
    // The participants field keeps its keys while it has the focus or its list is open; Enter
    // there must not store the to-do.
    if (Partic && Partic->HasFocusOrList()) return false;
    TEditorKeyParts parts = EditorKeyPartsOf(*this);
    parts.ToggleCompletion = [this] {
        // False tells the shared key handling that the key was not used. This way a locked to-do
        // cannot be completed from the keyboard.
        if (!CompletionCB->isEnabled()) return false;
        ToggleCompletion();
        return true;
    };
    parts.Message = ToDoDialogServices().Message;
    return EditorFormKeyDown(this, Event, parts);
}

bool TToDoDialog::focusNextPrevChild(bool Next) {
    // Backtab from the start date goes to the page buttons.
    QWidget* focus = QApplication::focusWidget();
    if (!Next && (focus == DateDTP->CheckBox() || focus == DateDTP->DateEdit())) {
        RelatedBtn->setFocus(Qt::BacktabFocusReason);
        return true;
    }
    if (EditorFocusStep(*this, Next)) return true;
    return TAppWindowForm::focusNextPrevChild(Next);
}

// ---- the remembered window rectangle ----------------------------------------------------

void TToDoDialog::FormCanResize(const QSize& NewSize) {
    // An editor embedded in an event editor has no rectangle of its own.
    if (FShowing || !FShownOnce || !FDB || !isWindow() || !isVisible() || isMaximized() || isMinimized()) return;
    if (windowFlags() & Qt::FramelessWindowHint) return;
    // While the embedded event editor is shown, the window is the event editor's.
    const QString name = SecondPan->isVisible() ? QStringLiteral("TaskEd") : QStringLiteral("ToDoEd");
    RememberEditorBounds(*this, NewSize, name);
}

// ---- entry operations --------------------------------------------------------------------

void ShowToDoDialog(qint64 idToDo, TUndoStack* UndoStack, bool Deleted, TDateTime StartTime, TDateTime EndTime) {
    if (IMainWindow* main = ToDoDlgMainForm(); main && idToDo != 0)
        if (QWidget* open = main->FindItemWindow(idToDo)) {
            if (open->isMinimized()) open->showNormal();
            open->raise();
            open->activateWindow();
            return;
        }
    auto* dlg = new TToDoDialog(nullptr);
    dlg->FidToDo = idToDo;
    dlg->FUndoStack = UndoStack;
    dlg->FDeleted = Deleted;
    dlg->FStartTime = StartTime;
    dlg->FEndTime = EndTime;
    // -1 asks for no position, so a new to-do keeps the index it was created with.
    dlg->FNewIndex = -1;
    dlg->Show();
}

void ShowNewToDoDialog(qint64 idParent, qint32 idList, TUndoStack* UndoStack, qint32 NewIndex) {
    auto* dlg = new TToDoDialog(nullptr);
    dlg->FidParent = idParent;
    dlg->FidList = idList;
    dlg->FUndoStack = UndoStack;
    // May hold a plain position or one of the packed values that DecodeNewIndex unpacks. The
    // parent takes precedence over idList, which is used if there is no parent or it cannot be
    // found.
    dlg->FNewIndex = NewIndex;
    dlg->Show();
}

// The editor belongs to this function and is gone when it returns, so saving and going on with a
// new to-do is switched off. True is returned only for the OK result; closing the window in
// another way gives false.
bool ShowToDoDialogModal(qint64 idToDo, bool Deleted, bool History, bool InviteProcessing) {
    auto dlg = std::make_unique<TToDoDialog>(nullptr);
    dlg->FidToDo = idToDo;
    dlg->FDeleted = Deleted;
    dlg->FHistory = History;
    dlg->FInviteProcessing = InviteProcessing;
    dlg->FNewIndex = -1;
    dlg->SaveAndNewBtn->setEnabled(false);
    return dlg->ExecModal() == mrOk;
}

TToDoDialog* CreateToDoFrom(const QString& Subject, const QString& Body, TAttachmentList* Attachments,
                            TVexaItem* FromItem, bool Silent) {
    return CreateEditorFrom<TToDoDialog>(Subject, Body, Attachments, FromItem, Silent, [](TToDoDialog&) {});
}

// ---- registration --------------------------------------------------------------------------

void InstallToDoDialog() {
    TItemEditor editor;
    editor.Edit = [](TEditRequest& Request) { ShowToDoDialog(Request.idItem, Request.UndoStack, Request.Deleted); };
    editor.EditModal = [](TEditRequest& Request) {
        return ShowToDoDialogModal(Request.idItem, Request.Deleted, false, false);
    };
    RegisterItemEditor(itToDo, editor);
    // The database passed in is not used: the editor clones the main connection itself.
    SetModalEditorHook(TModalEditorKind::ToDo, [](TDB&, qint64 ID, bool History) {
        return ShowToDoDialogModal(ID, false, History, false);
    });
    TRichEditFrame::CreateToDoFromHook() = [](const QString& SubjectMarkup, const QString& Body) {
        CreateToDoFrom(SubjectMarkup, Body, nullptr, nullptr, false);
    };
    TToDoHooks& hooks = ToDoHooks();
    hooks.CreateToDoFrom = [](const QString& Subject, const QString& Body, TAttachmentList* Attachments,
                              TVexaItem* FromItem, bool Silent) {
        CreateToDoFrom(Subject, Body, Attachments, FromItem, Silent);
        return true;
    };
    hooks.ShowToDoDialog = [](qint64 ID, TUndoStack* UndoStack, bool Deleted, TDateTime Start, TDateTime End) {
        ShowToDoDialog(ID, UndoStack, Deleted, Start, End);
    };
    hooks.ShowNewToDoDialog = [](qint64 idParent, qint32 idList, TUndoStack* UndoStack, qint32 NewIndex) {
        ShowNewToDoDialog(idParent, idList, UndoStack, NewIndex);
    };
    hooks.CreateEmbeddedToDoEditor = [](QWidget* Host, const QString& Subject, const QString& Body, TDateTime Start,
                                        TDateTime End, const TAttachmentList* Attachments,
                                        std::function<void()> SwitchBack) -> QWidget* {
        auto* dlg = new TToDoDialog(Host);
        // A plain child of the host and not a window of its own, so FormCanResize stores no
        // rectangle for it.
        dlg->setWindowFlags(Qt::Widget);
        dlg->FSubject = Subject;
        dlg->FBody = Body;
        dlg->FStartTime = Start;
        dlg->FEndTime = End;
        dlg->SaveAndNewBtn->setEnabled(false);
        // With this set, choosing the event entry leads back to the host. Without it, the to-do
        // editor would put another event editor into itself.
        dlg->FOnSwitchToEvent = std::move(SwitchBack);
        // Called directly and not left to the first show, because the attachments below need the
        // to-do it creates. No id is given, so it is a new one. FShownOnce keeps the later show
        // event from loading again.
        dlg->FormShow();
        if (Attachments) dlg->TakeAttachments(*Attachments);
        return dlg;
    };
}
