// The event preview card of the calendar views.
#include "modules/calendar/TaskPreviewDlg.h"
#include "modules/calendar/TaskDialog.h"
#include "modules/calendar/TasksBatch.h"
#include "modules/calendar/ToDoHooks.h"

#include "core/items/Calendar.h"
#include "core/items/Reminder.h"
#include "core/items/Task.h"
#include "core/items/TaskRepeatInfo.h"
#include "core/items/ToDo.h"
#include "core/items/RepeatInfo.h"
#include "core/utils/DateTextFunctions.h"
#include "core/utils/DateUtils.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"
#include "core/web/WebFunctions.h"
#include "ui/foundation/CanvasDrawing.h"
#include "ui/foundation/DarkStyle.h"

#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <cmath>

// Shows one task or to-do as a small frameless card placed near the item it belongs to. The
// constructor loads the item into lists of its own and builds the widgets; ShowCard then fills
// them, measures the card, has PlacePreviewCard choose a position and shows it. Fill hides the
// sections that have nothing to say, so the height depends on the item. The closing paths of the
// card meet in RequestClose, and FBusy blocks closing while a dialog, a deletion or a window move
// is running.
QPoint PlacePreviewCard(const QRect& Anchor, const QPoint& Mouse, const QSize& Card, const QRect& Work,
                        const QRect& MainClient, int Margin) {
    // Edges as numbers, right and bottom exclusive, so an empty anchor is a point.
    struct TEdges {
        int L, T, R, B;
    };
    // A null anchor collapses to the mouse position. Width and height are added because
    // QRect::right() and bottom() name the last pixel inside, one less than the exclusive edge
    // used here.
    const TEdges a = Anchor.isNull() ? TEdges{Mouse.x(), Mouse.y(), Mouse.x(), Mouse.y()}
                                     : TEdges{Anchor.left(), Anchor.top(), Anchor.left() + Anchor.width(),
                                              Anchor.top() + Anchor.height()};
    const TEdges w{Work.left(), Work.top(), Work.left() + Work.width(), Work.top() + Work.height()};
    const QRect inter = MainClient.intersected(Work);
    // The card should stay over the visible part of the main window; with no overlap between
    // window and work area, the whole work area serves instead.
    TEdges area = inter.isEmpty() ? w
                                  : TEdges{inter.left(), inter.top(), inter.left() + inter.width(),
                                           inter.top() + inter.height()};
    area = {area.L + Margin, area.T + Margin, area.R - Margin, area.B - Margin};
    const int cw = Card.width(), ch = Card.height();
    // Each axis widens to the work area on its own, so a window that is too narrow but tall enough
    // still limits the card vertically.
    if (area.R - area.L < cw) {
        area.L = w.L + Margin;
        area.R = w.R - Margin;
    }
    if (area.B - area.T < ch) {
        area.T = w.T + Margin;
        area.B = w.B - Margin;
    }
    bool beside = true;
    // First choice is right of the anchor: with its right edge at 300, a margin of 8 and a card
    // 297 wide, the card spans 308 to 605 and needs area.R to be at least 605. Otherwise the left
    // side is tried.
    int left = a.R + Margin;
    if (left + cw > area.R) {
        left = a.L - Margin - cw;
        if (left < area.L) {
            // Neither side has room, so the card is centred on the mouse, held within the anchor's
            // width, and must go below or above the anchor instead of beside it.
            left = std::clamp(Mouse.x(), a.L, std::max(a.L, a.R)) - cw / 2;
            beside = false;
        }
    }
    int top = a.T;
    if (!beside) {
        // Below the anchor comes first, then above; if both fail, the card starts just under the
        // mouse and may cover part of the anchor.
        top = a.B + Margin;
        if (top + ch > area.B) {
            top = a.T - Margin - ch;
            if (top < area.T) top = std::clamp(Mouse.y(), a.T, std::max(a.T, a.B)) + Margin;
        }
    }
    // The lower bound is applied last, so a card larger than the area keeps its left and top edges
    // in view and overflows to the right or bottom.
    left = std::max(std::min(left, area.R - cw), area.L);
    top = std::max(std::min(top, area.B - ch), area.T);
    return QPoint(left, top);
}

namespace {

// The lowest byte is red and the third is blue, the reverse of Qt's 0xRRGGBB: 0xFF8000 gives red
// 0, green 128, blue 255.
QColor WinColor(qint32 C) {
    return QColor(C & 0xFF, (C >> 8) & 0xFF, (C >> 16) & 0xFF);
}

// Two values count as "no colour"; for them Fill keeps the palette's button colour in the caption.
bool HasColor(qint32 C) {
    return quint32(C) != 0x1FFFFFFF && quint32(C) != 0x20000000;
}

// Builds one hidden section and hands its label back through Content. The left margin of 40 lines
// the text up with the title and the Edit button. Fill decides whether the section is shown.
QWidget* Section(QWidget* Parent, const char* Name, int Height, QLabel*& Content) {
    auto* pan = new QWidget(Parent);
    pan->setObjectName(QString::fromLatin1(Name));
    pan->setMinimumHeight(Height);
    auto* l = new QHBoxLayout(pan);
    l->setContentsMargins(40, 2, 10, 2);
    Content = new QLabel(pan);
    Content->setWordWrap(true);
    // The text comes from the item, so plain format keeps anything that looks like markup as
    // literal characters.
    Content->setTextFormat(Qt::PlainText);
    l->addWidget(Content, 1);
    pan->hide();
    return pan;
}

} // namespace

TTaskPreviewDialog::TTaskPreviewDialog(QWidget* Owner, TBaseTask& Task)
    : QWidget(Owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus) {
    setObjectName(QStringLiteral("TaskPreviewDialog"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Closing destroys the card, so an owner must not use its pointer after close().
    setAttribute(Qt::WA_DeleteOnClose);
    TDB& db = Task.DB();
    FCalendars = std::make_unique<TCalendarList>(db);
    FCalendars->LoadAll();
    FTasks = std::make_unique<TTaskList>(db);
    // The task list is given a plain pointer to the calendar list, which therefore has to outlive
    // it; the destructor releases them in that order.
    FTasks->SetCalendars(FCalendars.get());
    const TItemType kind = ItemTypeOfID(Task.idItem());
    // Loading by ID gives the card its own object, independent of the caller's Task. ID 0 is not
    // looked up.
    if (Task.idItem() != 0) FTasks->Load(QString::number(Task.idItem()), ItemTypeSetOf(kind == itToDo ? itToDo : itTask));
    // Nothing was loaded, either because the ID is 0 or no item was found, so the card works on a
    // copy of the caller's object. After this the list has an entry for FTask to point to.
    if (FTasks->Count() == 0) {
        TBaseTask* copy = FTasks->AddNew(kind == itToDo ? itToDo : itTask);
        copy->Assign(Task, true);
    }
    FTask = FTasks->Get(0);

    setFixedWidth(297);
    setMinimumWidth(150);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(1, 1, 1, 1);
    root->setSpacing(0);
    CaptionPan = new QWidget(this);
    CaptionPan->setObjectName(QStringLiteral("CaptionPan"));
    CaptionPan->setFixedHeight(24);
    CaptionPan->setAutoFillBackground(true);
    auto* cap = new QHBoxLayout(CaptionPan);
    cap->setContentsMargins(10, 0, 0, 0);
    cap->setSpacing(4);
    CaptionLbl = new QLabel(CaptionPan);
    CaptionLbl->setObjectName(QStringLiteral("CaptionLbl"));
    SubCaptionLbl = new QLabel(CaptionPan);
    SubCaptionLbl->setObjectName(QStringLiteral("SubCaptionLbl"));
    CloseBtn = new QToolButton(CaptionPan);
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    CloseBtn->setAutoRaise(true);
    CloseBtn->setFixedSize(24, 24);
    CloseBtn->setText(QStringLiteral("\u2715"));
    CloseBtn->setFocusPolicy(Qt::NoFocus);
    cap->addWidget(CaptionLbl);
    cap->addWidget(SubCaptionLbl, 1);
    cap->addWidget(CloseBtn);
    root->addWidget(CaptionPan);
    // A mouse press goes first to the label under the pointer, so the labels are watched along
    // with the strip for dragging to work anywhere on it.
    for (QWidget* w : {static_cast<QWidget*>(CaptionPan), static_cast<QWidget*>(CaptionLbl),
                       static_cast<QWidget*>(SubCaptionLbl)})
        w->installEventFilter(this);

    auto* main = new QWidget(this);
    main->setObjectName(QStringLiteral("MainPan"));
    main->setAutoFillBackground(true);
    main->setBackgroundRole(QPalette::Base);
    auto* mainLayout = new QVBoxLayout(main);
    mainLayout->setContentsMargins(0, 0, 0, 10);
    mainLayout->setSpacing(0);
    TopPan = new QWidget(main);
    TopPan->setObjectName(QStringLiteral("TopPan"));
    TopPan->setMinimumHeight(55);
    auto* top = new QVBoxLayout(TopPan);
    top->setContentsMargins(40, 8, 10, 4);
    TitleLbl = new QLabel(TopPan);
    TitleLbl->setObjectName(QStringLiteral("TitleLbl"));
    TimeLbl = new QLabel(TopPan);
    TimeLbl->setObjectName(QStringLiteral("TimeLbl"));
    top->addWidget(TitleLbl);
    top->addWidget(TimeLbl);
    mainLayout->addWidget(TopPan);
    RepeatPan = Section(main, "RepeatPan", 40, RepeatLbl);
    ReminderPan = Section(main, "ReminderPan", 40, ReminderLbl);
    LocationPan = Section(main, "LocationPan", 40, ContentLocationLbl);
    ContentLocationLbl->setCursor(Qt::PointingHandCursor);
    ContentLocationLbl->installEventFilter(this);
    NotesPan = Section(main, "NotesPan", 40, NotesLbl);
    NotesLbl->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    for (QWidget* w : {RepeatPan, ReminderPan, LocationPan, NotesPan}) mainLayout->addWidget(w);
    root->addWidget(main);

    BottomPan = new QWidget(this);
    BottomPan->setObjectName(QStringLiteral("BottomPan"));
    BottomPan->setFixedHeight(41);
    BottomPan->setAutoFillBackground(true);
    BottomPan->setBackgroundRole(QPalette::Base);
    EditBtn = new QPushButton(BottomPan);
    EditBtn->setObjectName(QStringLiteral("EditBtn"));
    EditBtn->setGeometry(40, 8, 81, 25);
    EditBtn->setFocusPolicy(Qt::NoFocus);
    DeleteBtn = new QPushButton(BottomPan);
    DeleteBtn->setObjectName(QStringLiteral("DeleteBtn"));
    DeleteBtn->setGeometry(136, 8, 81, 25);
    DeleteBtn->setFocusPolicy(Qt::NoFocus);
    root->addWidget(BottomPan);
    connect(CloseBtn, &QToolButton::clicked, this, [this] { CloseBtnClick(); });
    connect(EditBtn, &QPushButton::clicked, this, [this] { EditBtnClick(); });
    connect(DeleteBtn, &QPushButton::clicked, this, [this] { DeleteBtnClick(); });
    // Leaving the program closes the card.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState State) {
        // The visibility test leaves out a card that EditBtnClick has hidden, and RequestClose
        // itself refuses while FBusy is set.
        if (State == Qt::ApplicationInactive && isVisible()) RequestClose();
    });
}

TTaskPreviewDialog::~TTaskPreviewDialog() {
    FTasks.reset();
    FCalendars.reset();
}

// Lists the reminders separated by commas, as points in time for a to-do and as distances from the
// start for a task. An empty result makes Fill hide the section.
QString TTaskPreviewDialog::ReminderText() const {
    if (!FTask->HasReminders() && FTask->Reminder().Time().IsEmpty()) return QString();
    TReminderList& list = FTask->Reminders();
    QStringList parts;
    const bool todo = FTask->OwnKind() == itToDo;
    for (qsizetype i = 0; i < list.Count(); ++i) {
        const TDateTime t = list.Get(i)->Time();
        // A task's reminder whose time carries the seconds flag is also shown as a date and time,
        // not as a distance from the start.
        if (todo || HasSecondsFlag(t)) {
            parts << DateTimeToStr(TruncToTenSeconds(t));
            continue;
        }
        // Positive when the reminder comes before the start. All-day items use a wording of their
        // own for the distance.
        const double lead = FTask->StartTime().Value() - t.Value();
        parts << (FTask->AllDay() ? ReminderOffsetText(lead) : DurationToText(lead, false));
    }
    return parts.join(QStringLiteral(", "));
}

// Copies the item's current data into the widgets. It sets the visibility of every optional
// section each time, so it can be run again on a card that is already showing.
void TTaskPreviewDialog::Fill() {
    const bool dark = DarkStyleActive();
    QPalette pal = palette();
    pal.setColor(QPalette::Window, dark ? QColor(Qt::black) : pal.color(QPalette::Mid));
    setPalette(pal);
    setAutoFillBackground(true);
    // The calendar's name and colour in the caption strip.
    TCalendar* calendar = nullptr;
    const qsizetype ci = FCalendars->IndexOfCalendar(qint64(FTask->idCalendar()));
    if (ci >= 0) calendar = FCalendars->Get(ci);
    CaptionLbl->setText(calendar ? calendar->GetName() : QString());
    QColor captionColor = palette().color(QPalette::Button);
    if (calendar && HasColor(calendar->Color())) captionColor = WinColor(calendar->Color());
    QPalette cp = CaptionPan->palette();
    cp.setColor(QPalette::Window, captionColor);
    cp.setColor(QPalette::Button, captionColor);
    // Perceived brightness from 0 to 1, with green weighing most. Pure red gives 0.299 and gets
    // white text; yellow gives 0.886 and gets black. FCloseImage follows the same threshold.
    const double brightness =
        0.299 * captionColor.redF() + 0.587 * captionColor.greenF() + 0.114 * captionColor.blueF();
    FCloseImage = brightness < 0.5 ? 2 : 1;
    const QColor text = brightness < 0.5 ? QColor(Qt::white) : QColor(Qt::black);
    cp.setColor(QPalette::WindowText, text);
    cp.setColor(QPalette::ButtonText, text);
    CaptionPan->setPalette(cp);
    for (QWidget* w : {static_cast<QWidget*>(CaptionLbl), static_cast<QWidget*>(SubCaptionLbl),
                       static_cast<QWidget*>(CloseBtn)})
        w->setPalette(cp);
    SubCaptionLbl->clear();
    if (calendar && calendar->idAccount() != 0) {
        TAccountList accounts(FTasks->DB(), itTask);
        accounts.Load();
        // The account's name is added in brackets only when it differs from the calendar's, which
        // avoids showing the same name twice.
        if (TAccount* acc = accounts.FindAccount(calendar->idAccount()); acc && acc->GetName() != calendar->GetName())
            SubCaptionLbl->setText(QStringLiteral("(") + acc->GetName() + QStringLiteral(")"));
    } else if (calendar) {
        SubCaptionLbl->setText(QStringLiteral("(") + GetLangStr(3950) + QStringLiteral(")"));
    }
    QFont bold = font();
    if (bold.family().startsWith(QStringLiteral("Segoe UI"))) bold.setFamily(QStringLiteral("Segoe UI Semibold"));
    else bold.setBold(true);
    CaptionLbl->setFont(bold);
    // FormResize overwrites both labels with shortened text, so the full names are kept here for
    // it to start from each time.
    FCaptionText = CaptionLbl->text();
    FSubCaptionText = SubCaptionLbl->text();
    // Refilling may leave the size as it was and so bring no resize event; the names are fitted
    // here directly.
    if (isVisible()) FormResize();

    // A read-only item can't be deleted, but the other button stays enabled with a different
    // caption, since it still opens the item.
    const bool readOnly = FTask->GetReadOnly();
    DeleteBtn->setEnabled(!readOnly);
    DeleteBtn->setText(GetLangStr(13));
    EditBtn->setText(readOnly ? GetLangStr(120) + QStringLiteral("...") : GetLangStr(21));

    QFont title = font();
    title.setBold(true);
    title.setPointSizeF(title.pointSizeF() * 1.2);
    TitleLbl->setFont(title);
    TitleLbl->setText(FTask->Title());
    TimeLbl->setText(FTask->TimeStr());

    // The repeat rule: the series' for an occurrence.
    QString rule;
    if (auto* e = dynamic_cast<TTask*>(FTask); e && e->Repeating() > 0) {
        TTask* master = e;
        // An item whose parent is itself is the series' master; any other repeating item takes its
        // rule from the parent.
        if (e->idParent() != e->idItem()) {
            const qsizetype pi = FTasks->IndexOfItem(e->idParent());
            if (pi >= 0) master = FTasks->Get(pi);
            else {
                // Load is expected to append, so a higher count means the master sits at the old
                // count. If nothing was added, the occurrence's own rule is used.
                const qsizetype before = FTasks->Count();
                FTasks->Load(QString::number(e->idParent()));
                master = FTasks->Count() > before ? FTasks->Get(before) : e;
            }
        }
        master->RepeatInfo().Load();
        rule = master->RepeatInfo().ToString();
    } else if (auto* t = dynamic_cast<TToDo*>(FTask); t && t->HasRepeatInfo() &&
                                                       !t->GetRepeatInfo().StartDate().IsEmpty()) {
        rule = t->GetRepeatInfo().ToString();
    }
    RepeatPan->setVisible(!rule.isEmpty());
    // The part after the first no-break space is the rule's detail line.
    const qsizetype nb = rule.indexOf(QChar(0x00A0));
    // The no-break space itself is replaced by the line break, and later ones stay in the detail
    // line. A rule without one is shown unchanged.
    RepeatLbl->setText(nb < 0 ? rule : rule.left(nb) + QLatin1Char('\n') + rule.mid(nb + 1));

    const QString reminders = ReminderText();
    ReminderPan->setVisible(!reminders.isEmpty());
    ReminderLbl->setText(reminders);

    QPalette lp = ContentLocationLbl->palette();
    // The dark style's link colour, which its grouped panels use too; blue otherwise.
    lp.setColor(QPalette::WindowText, dark ? DarkStylePalette().color(QPalette::Link) : QColor(Qt::blue));
    ContentLocationLbl->setPalette(lp);
    const QString location = FTask->Location().trimmed();
    LocationPan->setVisible(!location.isEmpty());
    ContentLocationLbl->setText(location);

    const QString notes = FTask->Text().trimmed();
    NotesPan->setVisible(!notes.isEmpty());
    if (!notes.isEmpty()) {
        // At most five lines; longer notes end with an ellipsis.
        const QFontMetrics fm(NotesLbl->font());
        // The card's width less the section's margins of 40 and 10 and a further 10 to spare,
        // which leaves 237 pixels.
        const int width = 297 - 40 - 10 - 10;
        QStringList lines;
        QString rest = notes;
        // Windows line ends are reduced to a single newline first, or each paragraph would keep a
        // stray carriage return.
        rest.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        const QStringList paragraphs = rest.split(u'\n');
        for (const QString& p : paragraphs) {
            QString line;
            for (const QString& word : p.split(u' ')) {
                const QString next = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
                // A word wider than the line is not split here: with an empty line it is accepted
                // whole, which also keeps an empty line from being added before it.
                if (fm.horizontalAdvance(next) > width && !line.isEmpty()) {
                    lines << line;
                    line = word;
                } else {
                    line = next;
                }
            }
            // Adds the last, unfinished line of the paragraph. An empty paragraph yields one empty
            // line, so blank lines in the notes survive and count towards the five.
            lines << line;
        }
        if (lines.size() > 5) {
            lines = lines.mid(0, 5);
            // The added dots mark the cut even when the fifth line is short; if they make it too
            // wide, elidedText shortens it and puts in its own ellipsis.
            lines.last() = fm.elidedText(lines.last() + QStringLiteral(" \u2026\u2026"), Qt::ElideRight, width);
            if (!lines.last().endsWith(QChar(0x2026))) lines.last() += QChar(0x2026);
        }
        NotesLbl->setText(lines.join(u'\n'));
        // Two extra pixels per line plus padding. With a font height of 15, five lines need 5 * 17
        // + 4 = 89, giving a minimum of 93; a single line needs 21 and falls back to 40.
        const int needed = lines.size() * (fm.height() + 2) + 4;
        NotesPan->setMinimumHeight(std::max(40, needed + 4));
    }
    adjustSize();
}

void TTaskPreviewDialog::FormResize() {
    // Resize events can arrive before the caption exists or while the card is hidden.
    if (!CaptionLbl || !isVisible()) return;
    // The calendar's name takes its natural width up to the close button; the
    // account's name the rest, both cut with an ellipsis.
    const QMargins m = CaptionPan->layout()->contentsMargins();
    const int spacing = CaptionPan->layout()->spacing();
    // The strip spans the card less its one-pixel frame.
    const int room = std::max(0, width() - 2 - CloseBtn->width() - m.left() - m.right() - 2 * spacing);
    const QFontMetrics cm(CaptionLbl->font());
    const QString caption = cm.elidedText(FCaptionText, Qt::ElideRight, room);
    CaptionLbl->setText(caption);
    // Two pixels of slack keep the label from clipping its text. A name 100 wide is limited to
    // 102, which leaves 253 - 102 - 4 = 147 for the account.
    CaptionLbl->setMaximumWidth(std::min(room, cm.horizontalAdvance(caption) + 2));
    const int rest = std::max(0, room - CaptionLbl->maximumWidth() - spacing);
    SubCaptionLbl->setText(QFontMetrics(SubCaptionLbl->font()).elidedText(FSubCaptionText, Qt::ElideRight, rest));
}

void TTaskPreviewDialog::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
    FormResize();
}

// The order matters: Fill decides which sections count, activating the layout brings the size hint
// up to date, and Place needs the final size. Showing comes last, so the card appears at its place
// at once.
void TTaskPreviewDialog::ShowCard() {
    Fill();
    layout()->activate();
    resize(width(), sizeHint().height());
    Place();
    show();
}

void TTaskPreviewDialog::Place() {
    const QPoint mouse = QCursor::pos();
    const QRect anchor = FItemRect;
    // The centre only selects the screen; the position is worked out from the anchor or the mouse.
    const QPoint centre = anchor.isNull() ? mouse : anchor.center();
    QScreen* screen = QGuiApplication::screenAt(centre);
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QRect work = screen ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
    QRect client = work;
    if (QWidget* top = parentWidget() ? parentWidget()->window() : nullptr)
        client = QRect(top->mapToGlobal(QPoint(0, 0)), top->size());
    // Eight pixels at 96 DPI, scaled with the screen: 120 DPI gives 10.
    const int margin = int(std::lround(8 * (screen ? screen->logicalDotsPerInch() / 96.0 : 1.0)));
    move(PlacePreviewCard(anchor, mouse, size(), work, client, margin));
}

void TTaskPreviewDialog::RequestClose() {
    if (FBusy) return;
    // A handler in OnClose takes over the closing entirely; close() is called only when none is
    // set.
    if (OnClose) OnClose();
    else close();
}

void TTaskPreviewDialog::closeEvent(QCloseEvent* Event) {
    // Catches close requests that don't pass through RequestClose, which would otherwise delete
    // the card while one of its own methods is still running.
    if (FBusy) {
        Event->ignore();
        return;
    }
    QWidget::closeEvent(Event);
}

void TTaskPreviewDialog::CloseBtnClick() {
    RequestClose();
}

void TTaskPreviewDialog::ContentLocationLblClick() {
    const QString url = MapSearchURL(FTask->LocationForMap());
    // Without a URL nothing is opened, but the card closes all the same.
    if (!url.isEmpty()) OpenLink(url);
    RequestClose();
}

// Hides the card, opens the editor that fits the item's kind and closes the card afterwards,
// whatever the outcome of the editing.
void TTaskPreviewDialog::EditBtnClick() {
    hide();
    {
        FBusy = true;
        // Clears FBusy on leaving the block, even through an exception. The block has to end
        // before RequestClose, which would do nothing while the flag is set.
        struct TEnd {
            bool& Busy;
            ~TEnd() { Busy = false; }
        } end{FBusy};
        if (FTask->OwnKind() == itToDo) {
            if (ToDoHooks().ShowToDoDialog)
                ToDoHooks().ShowToDoDialog(FTask->idItem(), UndoStack, false, TDateTime(), TDateTime());
        } else if (auto* e = dynamic_cast<TTask*>(FTask)) {
            EditTask(*e, UndoStack, false);
        }
    }
    RequestClose();
}

void TTaskPreviewDialog::DeleteBtnClick() {
    bool deleted = false;
    {
        FBusy = true;
        struct TEnd {
            bool& Busy;
            ~TEnd() { Busy = false; }
        } end{FBusy};
        const QString id = QString::number(FTask->idItem());
        deleted = DeleteCalendarItems(*FTasks, id, id);
    }
    // The card stays open when nothing was deleted. As in EditBtnClick, FBusy is already cleared
    // at this point.
    if (deleted) RequestClose();
}

bool TTaskPreviewDialog::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(Event);
        if (Watched == ContentLocationLbl && mouse->button() == Qt::LeftButton) {
            ContentLocationLblClick();
            // The click has asked the card to close, so the event ends here and isn't passed on to
            // the label.
            return true;
        }
        if ((Watched == CaptionPan || Watched == CaptionLbl || Watched == SubCaptionLbl) &&
            mouse->button() == Qt::LeftButton) {
            // The caption strip moves the card; the main window gets the
            // activation back afterwards.
            FBusy = true;
            // startSystemMove hands the drag to the window system and returns false where that
            // isn't supported; the window handle is null until a native window exists.
            const bool moved = windowHandle() && windowHandle()->startSystemMove();
            FBusy = false;
            if (!moved) move(pos());
            if (QWidget* top = parentWidget() ? parentWidget()->window() : nullptr) top->activateWindow();
            // A deactivation that arrived while FBusy was set was ignored by RequestClose, so the
            // application's state is checked again once the flag is clear.
            if (QGuiApplication::applicationState() != Qt::ApplicationActive) RequestClose();
            return true;
        }
    }
    return QWidget::eventFilter(Watched, Event);
}
