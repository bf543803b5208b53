// The side bar right of the module area: up to three panes (mini-calendars,
// to-dos, notes) per module, stacked with stored heights or shown one at a
// time with switch buttons, rebuilt for the shown module.
#include "ui/shell/MainForm.h"
#include "ui/shell/MainFormSideBar_p.h"

#include "core/settings/FileServices.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsLayout.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "ui/foundation/Forms.h"
#include "ui/foundation/SystemColors.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/TodayShell.h"
#include "ui/shell/CalendarShell.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/ShellState.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <cmath>

namespace {

std::array<TSideBarPaneFactory, 4>& SideBarFactories() {
    static std::array<TSideBarPaneFactory, 4> factories;
    return factories;
}

std::array<TSideBarPaneUndoStack, 4>& SideBarUndoStacks() {
    static std::array<TSideBarPaneUndoStack, 4> undoStacks;
    return undoStacks;
}

// The module of a pane digit: 1 calendar, 2 to-dos, 3 notes.
int SideBarPaneModule(int Digit) {
    switch (Digit) {
    case 1: return miCalendar;
    case 2: return miToDo;
    case 3: return miNotes;
    default: return -1;
    }
}

const char* SideBarPaneName(int Digit) {
    switch (Digit) {
    case 1: return "Calendar";
    case 2: return "ToDo";
    default: return "Note";
    }
}

// A per-module value; 0 or negative (or missing) gives the module's default.
int SideBarValue(const TIntListSetting& Setting, int Module, int Fallback) {
    const int value = Setting.Get().value(Module);
    if (value > 0) return value;
    const int byDefault = Setting.Default().value(Module);
    return byDefault > 0 ? byDefault : Fallback;
}

const TIntListSetting& SideBarHeightSetting(int Digit) {
    switch (Digit) {
    case 1: return Settings::Layout::SubCalHeight;
    case 2: return Settings::Layout::SubToDosHeight;
    default: return Settings::Layout::SubNotesHeight;
    }
}

// A splitter of the side bar: a thin handle of our own that resizes its
// neighbour through the window's size rules (a plain splitter can neither
// clamp to them nor keep the stored heights), painted as the side bar wants.
class TSideBarSplitter : public QWidget {
public:
    TSideBarSplitter(TMainForm& Form, bool Vertical, QWidget* Parent)
        : QWidget(Parent), FForm(Form), FVertical(Vertical) {
        setCursor(Vertical ? Qt::SizeHorCursor : Qt::SizeVerCursor);
        if (Vertical) setFixedWidth(ScaleByDPI(3));
        else setFixedHeight(ScaleByDPI(3));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), ToQColor(clWindow));
        if (this != FForm.Splitter2) return;
        // Lines of its own colour along the top and the left edge.
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawLine(0, 0, width() - 1, 0);
        painter.drawLine(0, 0, 0, height() - 1);
        // Its lower end continues the switch row beside it.
        if (FForm.SubSwitchPan && FForm.SubSwitchPan->isVisible()) {
            const int row = FForm.SubSwitchPan->height();
            const int line = FForm.SubSwLinePan ? FForm.SubSwLinePan->height() : 0;
            painter.fillRect(QRect(0, height() - row, width(), row),
                             FForm.SubSwitchPan->palette().color(QPalette::Window));
            painter.fillRect(QRect(0, height() - row - line, width(), line), ToQColor(clScrollBar));
        }
    }
    void mousePressEvent(QMouseEvent* Event) override {
        if (Event->button() != Qt::LeftButton) return;
        FDragging = true;
        FStart = Event->globalPosition().toPoint();
        FStartSize = StartSize();
    }
    void mouseMoveEvent(QMouseEvent* Event) override {
        if (!FDragging) return;
        const QPoint delta = Event->globalPosition().toPoint() - FStart;
        // The side bar lies right of its splitter: dragging left widens it.
        const int size = FVertical ? FStartSize - delta.x() : FStartSize + delta.y();
        FForm.SideBarSplitterDrag(this, size);
    }
    void mouseReleaseEvent(QMouseEvent*) override {
        if (!FDragging) return;
        FDragging = false;
        FForm.SideBarSplitterMoved(this);
    }

private:
    int StartSize() const {
        if (this == FForm.Splitter2) return FForm.SubFormPan->width();
        if (this == FForm.Splitter1) return FForm.Sub1Pan->height();
        return FForm.Sub2Pan->height();
    }
    TMainForm& FForm;
    bool FVertical;
    bool FDragging = false;
    QPoint FStart;
    int FStartSize = 0;
};

// A switch button of the side bar: chooses its pane (HelpContext) with any
// button but the right one.
class TSubSwitchButton : public QToolButton {
public:
    TSubSwitchButton(TMainForm& Form, int Pane, QWidget* Parent) : QToolButton(Parent), FForm(Form), FPane(Pane) {
        setAttribute(Qt::WA_Hover);
        setProperty("HelpContext", Pane);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        FForm.SubSwitchButtonPaint(painter, *this, FPane, underMouse());
    }
    void mousePressEvent(QMouseEvent* Event) override {
        if (Event->button() != Qt::RightButton) FForm.SubSwTasksMouseDown(FPane);
    }

private:
    TMainForm& FForm;
    int FPane;
};

// A host's or a pane's resize keeps the close buttons in their corners. The
// pane heights are stored by the splitters' drags only: a window made small
// for a while squeezes the panes without becoming their heights.
class TSideBarEvents : public QObject {
public:
    TSideBarEvents(TMainForm& Form, QObject* Parent) : QObject(Parent), FForm(Form) {}

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() != QEvent::Resize && Event->type() != QEvent::Move && Event->type() != QEvent::Show &&
            Event->type() != QEvent::Hide)
            return false;
        auto* widget = qobject_cast<QWidget*>(Watched);
        const bool host = widget == FForm.Sub1Pan || widget == FForm.Sub2Pan || widget == FForm.Sub3Pan;
        if (host) FForm.Sub3PanResize(nullptr);
        for (int digit : {2, 3}) FForm.PlacePaneCloseButton(digit);
        return false;
    }

private:
    TMainForm& FForm;
};

QToolButton* SideBarCloseButton(QWidget* Parent, const char* Name) {
    auto* button = new QToolButton(Parent);
    button->setObjectName(QString::fromLatin1(Name));
    button->setAutoRaise(true);
    button->setText(QString(QChar(0x00D7)));
    button->setFixedSize(SideBarCloseButtonRect(*Parent).size());
    // The window colour as a role, so that a change of theme reaches it.
    button->setBackgroundRole(QPalette::Base);
    button->setAutoFillBackground(true);
    button->hide();
    return button;
}

} // namespace

void TMainForm::InstallSideBar() {
    auto* column = qobject_cast<QBoxLayout*>(SubFormPan->layout());
    auto* row = qobject_cast<QBoxLayout*>(SubFormPan->parentWidget()->layout());
    // The switch row lies at the foot of the side bar, under its line.
    if (column) {
        column->removeWidget(SubSwLinePan);
        column->removeWidget(SubSwitchPan);
        column->addWidget(SubSwLinePan);
        column->addWidget(SubSwitchPan);
    }
    Splitter1 = new TSideBarSplitter(*this, false, SubFormPan);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter3 = new TSideBarSplitter(*this, false, SubFormPan);
    Splitter3->setObjectName(QStringLiteral("Splitter3"));
    if (column) {
        column->insertWidget(column->indexOf(Sub1Pan) + 1, Splitter1);
        column->insertWidget(column->indexOf(Sub2Pan) + 1, Splitter3);
    }
    Splitter2 = new TSideBarSplitter(*this, true, SubFormPan->parentWidget());
    Splitter2->setObjectName(QStringLiteral("Splitter2"));
    if (row) row->insertWidget(row->indexOf(SubFormPan), Splitter2);
    for (QWidget* splitter : {Splitter1, Splitter2, Splitter3}) splitter->hide();
    // The stored pane heights never hold the window taller than the user
    // makes it: a low window squeezes the last pane (the next rebuild
    // shares the height out again).
    SubFormPan->setMinimumHeight(1);

    // One switch button per pane, in the host order once the side bar is built.
    auto* buttons = new QHBoxLayout(SubSwitchPan);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(0);
    SubSwitchPan->setFixedHeight(ScaleByDPI(30));
    const char* names[] = {"", "SubSwTasks", "SubSwToDos", "SubSwNotes"};
    for (int pane = 1; pane <= 3; ++pane) {
        auto* button = new TSubSwitchButton(*this, pane, SubSwitchPan);
        button->setObjectName(QString::fromLatin1(names[pane]));
        button->setProperty("Caption", ModuleCaption(SideBarPaneModule(pane)));
        button->setIcon(NavModuleIcon(SideBarPaneModule(pane)));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        buttons->addWidget(button);
        SubSwitchButtons[size_t(pane)] = button;
    }

    // The close buttons lie over the top right corner of their panes.
    SubCloseBtn = SideBarCloseButton(SubFormPan, "SubCloseBtn");
    SubNotesCloseBtn = SideBarCloseButton(SubFormPan, "SubNotesCloseBtn");
    SubCalCloseBtn = SideBarCloseButton(SubFormPan, "SubCalCloseBtn");
    connect(SubCloseBtn, &QToolButton::clicked, this, [this] { ViewSubFormExecute(); });
    connect(SubNotesCloseBtn, &QToolButton::clicked, this, [this] { ViewNotesExecute(); });
    connect(SubCalCloseBtn, &QToolButton::clicked, this, [this] { ViewCalendarsExecute(); });
    auto* events = new TSideBarEvents(*this, this);
    for (QWidget* host : {Sub1Pan, Sub2Pan, Sub3Pan}) host->installEventFilter(events);
    setProperty("SideBarEvents", QVariant::fromValue<QObject*>(events));
}

int TMainForm::SideBarSplitterDrag(QWidget* Splitter, int NewSize) {
    if (!Splitter) return 0;
    const int client = SubFormPan->contentsRect().height();
    if (Splitter == Splitter2) {
        // The room the module area and the side bar share.
        const int area = FormPan->width() + Splitter2->width() + SubFormPan->width();
        const int width = Splitter2CanResize(NewSize, area, Splitter2->width(), FormPan2->minimumWidth());
        SubFormPan->setFixedWidth(width);
        return width;
    }
    if (Splitter == Splitter1) {
        const int height = Splitter1CanResize(NewSize, client, Splitter1->height(), Sub2Pan->height(), Splitter3->height());
        Sub1Pan->setFixedHeight(height);
        return height;
    }
    const int height = Splitter3CanResize(NewSize, client, Sub2Pan->y() - SubFormPan->contentsRect().top(),
                                          Splitter3->height());
    Sub2Pan->setFixedHeight(height);
    return height;
}

void TMainForm::SideBarSplitterMoved(QWidget* Splitter) {
    if (Splitter == Splitter2) Splitter2Moved();
    else if (Splitter == Splitter1) Sub3PanResize(Sub1Pan);
    else if (Splitter == Splitter3) Sub3PanResize(Sub2Pan);
}

void TMainForm::PlacePaneCloseButton(int Digit) {
    QToolButton* button = Digit == 2 ? SubCloseBtn : Digit == 3 ? SubNotesCloseBtn : nullptr;
    if (!button) return;
    QWidget* pane = FSideBarPanes[size_t(Digit)];
    if (!pane || button->parentWidget() != SubFormPan || !pane->isVisibleTo(SubFormPan) ||
        !pane->parentWidget() || pane->parentWidget()->isHidden()) {
        button->hide();
        return;
    }
    const QPoint corner = pane->mapTo(SubFormPan, QPoint(pane->contentsRect().right() + 1, 0));
    button->move(corner.x() - button->width(), corner.y());
    button->show();
    button->raise();
}

QRect SideBarCloseButtonRect(const QWidget& Pane) {
    const int size = ScaleByDPI(18);
    return QRect(Pane.contentsRect().right() + 1 - size, 0, size, size);
}

void RegisterSideBarPane(int Digit, TSideBarPaneFactory Factory, TSideBarPaneUndoStack UndoStack) {
    if (Digit < 1 || Digit > 3) return;
    SideBarFactories()[size_t(Digit)] = std::move(Factory);
    SideBarUndoStacks()[size_t(Digit)] = std::move(UndoStack);
}

QString TMainForm::SideBarDigits(int Module, int& Counted) {
    Counted = 0;
    const int order = Settings::Layout::SubFormsOrder.Get().value(Module);
    const QString stored = order > 0 ? QString::number(order) : QString();
    // From the last digit to the first: a pane counts once, at its first
    // place; a pane of a disabled module (or one without a registered
    // window) is removed; other digits stay but do not count.
    QString digits;
    for (int i = 0; i < stored.size(); ++i) {
        const int digit = stored.at(i).digitValue();
        const int module = SideBarPaneModule(digit);
        if (module < 0) {
            digits += stored.at(i);
            continue;
        }
        if (!ModuleEnabled[size_t(module)] || !SideBarFactories()[size_t(digit)]) continue;
        if (digits.contains(stored.at(i))) continue;
        digits += stored.at(i);
        ++Counted;
    }
    return digits;
}

namespace {
bool SideBarDeferPending = false;
// Each rebuild's number, on the window: a queued rebuild is dropped when
// another came first.
constexpr const char* SideBarRebuildsProperty = "SideBarRebuilds";
} // namespace

TSideBarDeferNewPanes::TSideBarDeferNewPanes() {
    SideBarDeferPending = true;
}
TSideBarDeferNewPanes::~TSideBarDeferNewPanes() {
    SideBarDeferPending = false;
}
bool TSideBarDeferNewPanes::Take() {
    const bool pending = SideBarDeferPending;
    SideBarDeferPending = false;
    return pending;
}

void TMainForm::RebuildSideBar() {
    const bool deferNewPanes = TSideBarDeferNewPanes::Take();
    if (FViewMode < 0 || FViewMode >= ViewCount || !SubFormPan) return;
    const int module = FViewMode;
    const qulonglong rebuild = property(SideBarRebuildsProperty).toULongLong() + 1;
    setProperty(SideBarRebuildsProperty, rebuild);
    bool deferred = false;
    // Rebuilds nest (a pane may ask for one): each is logged with its depth.
    ++FSideBarDepth;
    ShellLog(QStringLiteral("UpdateSideBar in depth=%1").arg(FSideBarDepth));
    if (ICalendarPaneShell* pane = ShellInterface<ICalendarPaneShell>(); pane && FSideBarPanes[1])
        pane->SubCalSetOwner(FSideBarPanes[1], module);
    // 7.5, also when the rebuild fails.
    struct TSideBarGuard {
        TMainForm& Form;
        ~TSideBarGuard() {
            ShellLog(QStringLiteral("UpdateSideBar out depth=%1").arg(Form.FSideBarDepth));
            --Form.FSideBarDepth;
            Form.FSideBarHandlersAttached = true;
            if (Form.FormPan) {
                Form.FormPan->setUpdatesEnabled(true);
                Form.FormPan->update();
            }
            // The close buttons go to their panes' corners.
            Form.Sub3PanResize(nullptr);
            for (int digit : {2, 3}) Form.PlacePaneCloseButton(digit);
        }
    } guard{*this};

    // The module's panes, by their digits.
    int count = 0;
    const QString digits = SideBarDigits(module, count);
    QStringList names;
    for (QChar c : digits)
        if (SideBarPaneModule(c.digitValue()) >= 0) names << QString::fromLatin1(SideBarPaneName(c.digitValue()));
    SendAnaliticsEvent(QStringLiteral("SideBar"), ModuleName(module) + u' ' + names.join(u','));

    // No pane reacts to the host changes made here.
    FSideBarHandlersAttached = false;
    if (FormPan) FormPan->setUpdatesEnabled(false);

    // Every host starts hidden and empty.
    for (QWidget* w : {Sub1Pan, Sub2Pan, Sub3Pan, SubFormPan, Splitter1, Splitter2, Splitter3})
        if (w) w->hide();
    FSubPanels.clear();

    // Switchable mode shows one pane of several at a time.
    const int order = Settings::Layout::SubFormsOrder.Get().value(module);
    const bool switchable = Settings::Layout::SubFormSwitchable.Get().value(module) != 0 && order > 10 && count >= 2;
    SubSwitchPan->setVisible(switchable);
    SubSwLinePan->setVisible(switchable);

    // The hosts the panes go into.
    const auto show = [](QWidget* W) {
        if (W) W->show();
    };
    if (count >= 1) {
        show(Splitter2);
        SubFormPan->show();
        Sub3Pan->setVisible(!switchable);
        FSubPanels.prepend(Sub3Pan);
    }
    if (count >= 2) {
        if (!switchable) {
            show(Splitter3);
            Sub2Pan->show();
        }
        FSubPanels.prepend(Sub2Pan);
    }
    if (count >= 3) {
        if (!switchable) {
            show(Splitter1);
            Sub1Pan->show();
        }
        FSubPanels.prepend(Sub1Pan);
    }
    if (SubFormPan->isHidden()) return;

    // The side bar takes the width stored for the shown module (within what
    // the window leaves it).
    SubFormPan->setFixedWidth(SideBarFittingWidth());
    // Each host gets the pane of its digit, in the module's order.
    int k = 0;
    for (QChar c : digits) {
        const int digit = c.digitValue();
        if (SideBarPaneModule(digit) < 0) continue;
        if (k >= FSubPanels.size()) break;
        QWidget* host = FSubPanels[k++];
        QWidget* pane = FSideBarPanes[size_t(digit)];
        if (!pane && deferNewPanes) {
            host->setProperty("Tag", digit);
            deferred = true;
            continue;
        }
        if (!pane) {
            pane = SideBarFactories()[size_t(digit)](host);
            FSideBarPanes[size_t(digit)] = pane;
            if (digit == 2) FSubForm = dynamic_cast<TSyncForm*>(pane);
            // Its close button follows its corner.
            if (auto* events = property("SideBarEvents").value<QObject*>()) pane->installEventFilter(events);
            // The calendar pane belongs to the window and learns its module.
            if (ICalendarPaneShell* calendarPane = ShellInterface<ICalendarPaneShell>(); digit == 1 && calendarPane)
                calendarPane->SubCalSetOwner(pane, module);
        }
        host->setProperty("Tag", digit);
        if (!host->layout()) {
            auto* layout = new QVBoxLayout(host);
            layout->setContentsMargins(0, 0, 0, 0);
        }
        if (pane->parentWidget() != host) pane->setParent(host);
        host->layout()->addWidget(pane);
        pane->show();
        if (auto* form = dynamic_cast<TSyncForm*>(pane)) form->UpdateData();
        // Undo and redo in the pane go to the shown module's stack.
        if (const TSideBarPaneUndoStack& undoStack = SideBarUndoStacks()[size_t(digit)])
            undoStack(pane, FActiveForm ? FActiveForm->GetUndoStack() : nullptr);
    }
    for (int digit = 1; digit <= 3; ++digit)
        if (QWidget* pane = FSideBarPanes[size_t(digit)]; pane && !digits.contains(QChar(u'0' + digit))) pane->hide();
    // The panes left out come with a full rebuild after the module's paint,
    // unless the user has moved on (another rebuild or module) by then.
    if (deferred)
        QTimer::singleShot(0, this, [this, module, rebuild] {
            if (FViewMode == module && property(SideBarRebuildsProperty).toULongLong() == rebuild) RebuildSideBar();
        });

    const auto freeHeight = [](QWidget* host) {
        host->setMinimumHeight(0);
        host->setMaximumHeight(QWIDGETSIZE_MAX);
    };
    auto* layout = qobject_cast<QBoxLayout*>(SubFormPan->layout());
    if (switchable) {
        // Switchable: only the chosen pane shows (the first when the stored
        // choice is not among the module's panes), with its switch button down.
        int choice = Settings::Layout::SubFormSwitchable.Get().value(module);
        if (!digits.contains(QChar(u'0' + choice)) && !FSubPanels.isEmpty()) {
            choice = FSubPanels.first()->property("Tag").toInt();
            QList<int> values = Settings::Layout::SubFormSwitchable;
            while (values.size() < ViewCount) values << 0;
            values[module] = choice;
            Settings::Layout::SubFormSwitchable = values;
        }
        for (QWidget* host : FSubPanels) {
            freeHeight(host);
            host->setVisible(host->property("Tag").toInt() == choice);
            if (layout) layout->setStretchFactor(host, 1);
        }
        const QList<QAbstractButton*> buttons = SubSwitchPan->findChildren<QAbstractButton*>();
        for (QAbstractButton* button : buttons) button->hide();
        // Each shown button goes to the far right, so the buttons keep the host order.
        auto* row = qobject_cast<QBoxLayout*>(SubSwitchPan->layout());
        for (QWidget* host : FSubPanels)
            for (QAbstractButton* button : buttons)
                if (button->property("HelpContext").toInt() == host->property("Tag").toInt()) {
                    if (row) {
                        row->removeWidget(button);
                        row->addWidget(button);
                    }
                    button->show();
                    button->update();
                }
    } else if (FSubPanels.size() >= 2) {
        FitStackedSideBarPanes();
    } else {
        for (QWidget* host : FSubPanels) {
            freeHeight(host);
            if (layout) layout->setStretchFactor(host, 1);
        }
    }
}

int TMainForm::SideBarFittingWidth() const {
    const int wanted = SideBarValue(Settings::Layout::ShowSubWidth, FViewMode, ScaleByDPI(200));
    if (!isVisible() || !FormPan || !SubFormPan) return wanted;
    // The module keeps 400 pixels of the area, or two thirds of a small one;
    // the stored width comes back when the window grows.
    const int area = FormPan->width() + (Splitter2 && Splitter2->isVisible() ? Splitter2->width() : 0) +
                     (SubFormPan->isVisible() ? SubFormPan->width() : 0);
    if (area <= 0) return wanted;
    const int kept = std::min(area * 2 / 3, ScaleByDPI(400));
    return std::min(wanted, std::max(ScaleByDPI(123), area - kept));
}

void TMainForm::FitStackedSideBarPanes() {
    if (FSubPanels.size() < 2 || FViewMode < 0 || FViewMode >= ViewCount) return;
    const int module = FViewMode;
    auto* layout = qobject_cast<QBoxLayout*>(SubFormPan->layout());
    // Stacked: the panes share the height by the heights stored for the
    // module, shrunk in proportion when they do not fit.
    std::array<int, 3> stored{};
    for (int i = 0; i < FSubPanels.size(); ++i) {
        const int digit = FSubPanels[i]->property("Tag").toInt();
        stored[size_t(i)] = SideBarValue(SideBarHeightSetting(digit), module, ScaleByDPI(300));
    }
    const int client = SubFormPan->contentsRect().height();
    std::array<int, 3> heights = stored;
    if (FSubPanels.size() == 3) {
        const int splitters = (Splitter1 ? Splitter1->height() : 0) + (Splitter3 ? Splitter3->height() : 0);
        const qint64 sum = qint64(stored[0]) + stored[1] + stored[2] + splitters;
        if (client < sum) {
            // In proportion to the room the side bar has, so every pane keeps some.
            heights[0] = int(qint64(client) * stored[0] / sum);
            heights[1] = int(qint64(client) * stored[1] / sum);
        }
    } else if (client < stored[0]) {
        heights[0] = client / 2;
    }
    for (int i = 0; i + 1 < FSubPanels.size(); ++i) {
        FSubPanels[i]->setFixedHeight(std::max(0, heights[size_t(i)]));
        if (layout) layout->setStretchFactor(FSubPanels[i], 0);
    }
    FSubPanels.last()->setMinimumHeight(0);
    FSubPanels.last()->setMaximumHeight(QWIDGETSIZE_MAX);
    if (layout) layout->setStretchFactor(FSubPanels.last(), 1);
}

void TMainForm::FitSideBarToWindow() {
    if (!SubFormPan || SubFormPan->isHidden() || FViewMode < 0 || FViewMode >= ViewCount || FSideBarDepth > 0) return;
    const int width = SideBarFittingWidth();
    if (SubFormPan->width() != width) SubFormPan->setFixedWidth(width);
    const int order = Settings::Layout::SubFormsOrder.Get().value(FViewMode);
    int count = 0;
    SideBarDigits(FViewMode, count);
    const bool switchable =
        Settings::Layout::SubFormSwitchable.Get().value(FViewMode) != 0 && order > 10 && count >= 2;
    if (!switchable) FitStackedSideBarPanes();
}

void TMainForm::ReleaseSideBarPaneWindows() {
    for (QPointer<QWidget>& pane : FSideBarPanes) {
        if (pane && pane != FSubForm) delete pane.data();
        pane = nullptr;
    }
}

// ---- Side-bar commands ----------------------------------------------------------

namespace {

void SideBarSetModuleValue(TIntListSetting& Setting, int Module, int Value) {
    QList<int> values = Setting;
    while (values.size() < ViewCount) values << 0;
    values[Module] = Value;
    Setting = values;
}

} // namespace

bool TMainForm::SidebarFocused() const {
    QWidget* focus = QApplication::focusWidget();
    if (!focus) return false;
    for (int digit = 1; digit <= 3; ++digit) {
        QWidget* pane = FSideBarPanes[size_t(digit)];
        if (pane && pane->isVisible() && (pane == focus || pane->isAncestorOf(focus))) return true;
    }
    return false;
}

void TMainForm::SubSwitchableExecute() {
    if (FViewMode < 0 || FViewMode >= ViewCount) return;
    const int module = FViewMode;
    if (Settings::Layout::SubFormSwitchable.Get().value(module) != 0) {
        SideBarSetModuleValue(Settings::Layout::SubFormSwitchable, module, 0);
    } else {
        const int order = Settings::Layout::SubFormsOrder.Get().value(module);
        const int first = order > 0 ? QString::number(order).at(0).digitValue() : 0;
        SideBarSetModuleValue(Settings::Layout::SubFormSwitchable, module, first > 0 ? first : -1);
    }
    RebuildSideBar();
}

bool TMainForm::SubSwitchableUpdate() const {
    return FViewMode >= 0 && Settings::Layout::SubFormSwitchable.Get().value(FViewMode) == 0;
}

void TMainForm::SubSwTasksMouseDown(int Pane) {
    if (FViewMode < 0 || FViewMode >= ViewCount) return;
    SideBarSetModuleValue(Settings::Layout::SubFormSwitchable, FViewMode, Pane);
    RebuildSideBar();
}

void TMainForm::ViewCalendarsExecute() {
    if (FViewMode < 0 || FViewMode >= ViewCount) return;
    const int module = FViewMode;
    QString digits = QString::number(std::max(0, Settings::Layout::SubFormsOrder.Get().value(module)));
    if (digits == u"0") digits.clear();
    if (digits.contains(u'1')) {
        digits.remove(u'1');
        if (Settings::Layout::SubFormSwitchable.Get().value(module) == 1)
            SideBarSetModuleValue(Settings::Layout::SubFormSwitchable, module, -1);
    } else {
        digits += u'1';
    }
    SideBarSetModuleValue(Settings::Layout::SubFormsOrder, module, digits.isEmpty() ? 0 : digits.toInt());
    RebuildSideBar();
}

void TMainForm::ViewCalendarsUpdate(QAction* Action) {
    Action->setVisible(ModuleEnabled[miCalendar]);
    Action->setCheckable(true);
    const int order = FViewMode >= 0 ? Settings::Layout::SubFormsOrder.Get().value(FViewMode) : 0;
    Action->setChecked(order > 0 && QString::number(order).contains(u'1'));
}

void TMainForm::Sub3PanResize(QWidget* Host) {
    if (!FSideBarHandlersAttached || FViewMode < 0 || FViewMode >= ViewCount) return;
    const bool switchMode = !SubSwitchPan->isHidden();
    if (Host && !switchMode && FSubPanels.size() >= 2) {
        switch (Host->property("Tag").toInt()) {
        case 1: SideBarSetModuleValue(Settings::Layout::SubCalHeight, FViewMode, Host->height()); break;
        case 2: SideBarSetModuleValue(Settings::Layout::SubToDosHeight, FViewMode, Host->height()); break;
        case 3: SideBarSetModuleValue(Settings::Layout::SubNotesHeight, FViewMode, Host->height()); break;
        default: break;
        }
    }
    // The mini-calendar's close button: while the pane shows calendars
    // stacked, or while it is the switch choice.
    if (!SubCalCloseBtn) return;
    QWidget* pane = FSideBarPanes[1];
    const int order = Settings::Layout::SubFormsOrder.Get().value(FViewMode);
    const bool inCode = order > 0 && QString::number(order).contains(u'1');
    ICalendarPaneShell* calendarPane = ShellInterface<ICalendarPaneShell>();
    const int calendars = pane ? (calendarPane ? calendarPane->SubCalCalendarCount(pane) : 1) : 0;
    const bool visible = (inCode && pane && calendars >= 1 && !switchMode) ||
                         (switchMode && pane && Settings::Layout::SubFormSwitchable.Get().value(FViewMode) == 1);
    QWidget* host = pane ? pane->parentWidget() : nullptr;
    if (!visible || !host || host->parentWidget() != SubFormPan || host->isHidden() || SubFormPan->isHidden()) {
        SubCalCloseBtn->hide();
        return;
    }
    SubCalCloseBtn->move(host->x() + host->width() - SubCalCloseBtn->width(), host->y());
    SubCalCloseBtn->show();
    SubCalCloseBtn->raise();
}

// ---- Mini-calendar hooks ------------------------------------------------------------

void TMainForm::CalendarDateDblClick() {
    if (ModuleEnabled[miCalendar]) SetViewMode(vmCalendar);
}

void TMainForm::CalendarDateChanged(double Date) {
    ICalendarShell* calendar = ShellInterfaceOrLog<ICalendarShell>("ICalendarShell");
    if (!calendar) return;
    // The clicked day with the time of day the calendar shows.
    ICalendarPaneShell* calendarPane = ShellInterface<ICalendarPaneShell>();
    const double current = calendarPane && FSideBarPanes[1] ? calendarPane->SubCalDateTime(FSideBarPanes[1]) : 0;
    calendar->SetCalendarDate(std::floor(Date) + (current - std::floor(current)));
}
