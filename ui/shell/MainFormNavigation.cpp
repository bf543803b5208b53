// The navigation panel: the module buttons in the user's order, the more
// menu that takes the buttons a short compact panel cannot show, the width
// rules of its splitter, the trash button's drop, stepping to the next or
// previous module, and the badges drawn on the calendar and mail buttons.
#include "ui/shell/MainForm.h"

#include "core/settings/ModuleLocks.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsLayout.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "ui/foundation/CanvasDrawing.h"
#include "ui/foundation/Forms.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/ProgramIcon.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/shell/ShellState.h"

#include <QAction>
#include <QDate>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QLayout>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QToolButton>

std::function<QDate()> TMainForm::FNavToday;

namespace {

// The freedesktop name of a module's picture; the trash shows whether it holds items.
QString NavModuleIconName(int Module, bool TrashFull) {
    switch (Module) {
    case vmToday: return QStringLiteral("appointment-soon");
    case vmCalendar: return QStringLiteral("x-office-calendar");
    case vmTasks: return QStringLiteral("task-due");
    case vmNotes: return QStringLiteral("accessories-text-editor");
    case vmContacts: return QStringLiteral("x-office-address-book");
    case vmMail: return QStringLiteral("mail-unread");
    case vmPasswords: return QStringLiteral("dialog-password");
    case vmTrash: return TrashFull ? QStringLiteral("user-trash-full") : QStringLiteral("user-trash");
    default: return QString();
    }
}

// A module button of the panel, drawn as the panel wants it: hot or
// selected fill, the accent bar, the caption of an expanded panel, and the
// calendar's day and mail's unread badges.
class TNavGroupButton : public QToolButton {
public:
    TNavGroupButton(TMainForm& Form, int Module, QWidget* Parent) : QToolButton(Parent), FForm(Form), FModule(Module) {
        setAttribute(Qt::WA_Hover);
        setAcceptDrops(Module == vmTrash);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        FForm.NavGroupPaint(painter, *this, FModule, underMouse());
    }
    void mousePressEvent(QMouseEvent* Event) override {
        if (Event->button() != Qt::RightButton) {
            FForm.SetViewMode(FModule);
            // The overlay closes once a module is chosen.
            if (FForm.FNavOverlay) FForm.NavPanResizeBtnClick(nullptr);
        }
        QToolButton::mousePressEvent(Event);
    }
    void dragEnterEvent(QDragEnterEvent* Event) override {
        if (FModule == vmTrash && TMainForm::NavTrashAcceptsDrop(FForm.FViewMode)) Event->acceptProposedAction();
        else Event->ignore();
    }
    void dragMoveEvent(QDragMoveEvent* Event) override {
        if (FModule == vmTrash && TMainForm::NavTrashAcceptsDrop(FForm.FViewMode)) Event->acceptProposedAction();
        else Event->ignore();
    }
    void dropEvent(QDropEvent* Event) override {
        if (FModule != vmTrash || !TMainForm::NavTrashAcceptsDrop(FForm.FViewMode)) return;
        Event->acceptProposedAction();
        FForm.NavGroup7DragDrop();
    }

private:
    TMainForm& FForm;
    int FModule;
};

// Re-arranges the panel when it changes size.
class TNavPanelEvents : public QObject {
public:
    TNavPanelEvents(TMainForm& Form, QObject* Parent) : QObject(Parent), FForm(Form) {}

protected:
    bool eventFilter(QObject*, QEvent* Event) override {
        if (Event->type() == QEvent::Resize && !FBusy) {
            FBusy = true;
            FForm.ArrangeNavPanel(true);
            FBusy = false;
        }
        // The wheel over the buttons scrolls an expanded panel.
        if (Event->type() == QEvent::Wheel && FForm.NavPanelScroll && FForm.NavPanelScroll->isVisible()) {
            QCoreApplication::sendEvent(FForm.NavPanelScroll, Event);
            return true;
        }
        return false;
    }

private:
    TMainForm& FForm;
    bool FBusy = false;
};

} // namespace

int TMainForm::NavCollapsedWidth() {
    return ScaleByDPI(28) + 20;
}

int TMainForm::NavButtonHeight() {
    return ScaleByDPI(40);
}

void TMainForm::InstallNavPanel() {
    // The buttons are placed by ArrangeNavPanel in the module order.
    delete NavPanel->layout();
    for (int i = 0; i < ViewCount; ++i) {
        QWidget* old = NavGroups[size_t(i)];
        auto* button = new TNavGroupButton(*this, i, NavPanel);
        button->setObjectName(QStringLiteral("NavGroup%1").arg(i));
        button->setText(ModuleCaption(i));
        button->setToolTip(ModuleCaption(i));
        button->setIcon(NavModuleIcon(i));
        button->setCheckable(true);
        button->setAutoExclusive(true);
        delete old;
        NavGroups[size_t(i)] = button;
    }
    NavMorePM = new QMenu(this);
    NavMorePM->setObjectName(QStringLiteral("NavMorePM"));
    connect(NavMorePM, &QMenu::aboutToShow, this, [this] { NavMorePMPopup(); });
    NavMoreBtn = new QToolButton(NavPanel);
    NavMoreBtn->setObjectName(QStringLiteral("NavMoreBtn"));
    NavMoreBtn->setText(QStringLiteral("..."));
    NavMoreBtn->setPopupMode(QToolButton::InstantPopup);
    NavMoreBtn->setMenu(NavMorePM);
    NavMoreBtn->hide();
    NavPanelScroll = new QScrollBar(Qt::Vertical, NavPanel);
    NavPanelScroll->setObjectName(QStringLiteral("NavPanelScroll"));
    NavPanelScroll->hide();
    connect(NavPanelScroll, &QScrollBar::valueChanged, this, [this] { ArrangeNavPanel(true); });
    NavPanel->installEventFilter(new TNavPanelEvents(*this, NavPanel));

    ToNextModule = new QAction(this);
    ToNextModule->setObjectName(QStringLiteral("ToNextModule"));
    ToNextModule->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Tab)});
    ToPrevModule = new QAction(this);
    ToPrevModule->setObjectName(QStringLiteral("ToPrevModule"));
    // Shift+Tab arrives as Backtab.
    ToPrevModule->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab)});
    for (QAction* action : {ToNextModule, ToPrevModule}) {
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
    }
    connect(ToNextModule, &QAction::triggered, this, [this] { ToNextModuleExecute(); });
    connect(ToPrevModule, &QAction::triggered, this, [this] { ToPrevModuleExecute(); });
}

void TMainForm::ArrangeNavPanel(bool KeepWidth) {
    // Nothing to arrange while the panel is hidden; one repaint at the end.
    if (!LeftPan || !NavPanel || LeftPan->isHidden()) return;
    LeftPan->setUpdatesEnabled(false);
    struct TRedrawGuard {
        QWidget* Panel;
        ~TRedrawGuard() {
            Panel->setUpdatesEnabled(true);
            Panel->update();
        }
    } redraw{LeftPan};

    // The width: collapsed or pinned, unless the caller keeps it.
    if (!KeepWidth) {
        int width = NavCollapsedWidth();
        if (Settings::Layout::PinLeftPan) {
            // The stored width is the panel's and its splitter's together.
            const int stored = Settings::Layout::PinnedLeftPanWidth;
            width = (stored > 0 ? std::clamp(stored, ScaleByDPI(87), ScaleByDPI(400)) : ScaleByDPI(175)) -
                    NavSplitterWidth();
        }
        LeftPan->setFixedWidth(width);
    }
    const bool expanded = LeftPan->width() >= ScaleByDPI(87) - 1;

    // Shown buttons stacked in the module order.
    const int height = NavButtonHeight();
    std::vector<int> shown;
    for (int position = 0; position < ViewCount; ++position) {
        const int module = ModuleOrder[size_t(position)];
        if (module < 0 || module >= ViewCount) continue;
        QWidget* button = NavGroups[size_t(module)];
        if (!button) continue;
        const bool on = ModuleEnabled[size_t(module)];
        button->setVisible(on);
        if (on) shown.push_back(module);
    }
    NavMorePM->clear();
    NavMoreBtn->hide();
    // An expanded panel shows its scroll bar while the buttons are taller
    // than the panel; the buttons then leave its width free.
    const int contentHeight = 1 + int(shown.size()) * height;
    const bool scrolls = expanded && contentHeight > NavPanel->height();
    int panelWidth = LeftPan->width();
    int offset = 0;
    if (scrolls) {
        const int barWidth = NavPanelScroll->sizeHint().width();
        panelWidth = std::max(0, panelWidth - barWidth);
        NavPanelScroll->setGeometry(panelWidth, 0, barWidth, NavPanel->height());
        {
            const QSignalBlocker quiet(NavPanelScroll);
            NavPanelScroll->setRange(0, contentHeight - NavPanel->height());
            NavPanelScroll->setPageStep(NavPanel->height());
            NavPanelScroll->setSingleStep(height);
        }
        NavPanelScroll->show();
        NavPanelScroll->raise();
        offset = NavPanelScroll->value();
    } else {
        const QSignalBlocker quiet(NavPanelScroll);
        NavPanelScroll->setValue(0);
        NavPanelScroll->hide();
    }
    const auto place = [&] {
        int top = 1 - offset;
        for (int module : shown) {
            NavGroups[size_t(module)]->setGeometry(0, top, panelWidth, height);
            top += height;
        }
        if (!NavMoreBtn->isHidden()) {
            NavMoreBtn->setGeometry(0, top, std::min(panelWidth, ScaleByDPI(52)), ScaleByDPI(46));
            top += ScaleByDPI(46);
        }
        return top;
    };
    int bottom = place();
    // A compact panel does not scroll: what does not fit goes into the
    // more menu, from the end of the order, and keeps the module order there.
    if (!expanded) {
        while (bottom > NavPanel->height() && !shown.empty()) {
            if (NavMoreBtn->isHidden()) {
                NavMoreBtn->show();
            } else {
                const int module = shown.back();
                shown.pop_back();
                NavGroups[size_t(module)]->hide();
                QAction* item = new QAction(NavModuleIcon(module), ModuleCaption(module).toUpper(), NavMorePM);
                item->setData(module);
                item->setCheckable(true);
                connect(item, &QAction::triggered, this, [this, item] { NavMoreItemClick(item); });
                const QList<QAction*> items = NavMorePM->actions();
                NavMorePM->insertAction(items.isEmpty() ? nullptr : items.first(), item);
            }
            bottom = place();
        }
    }
    for (int module : shown) NavGroups[size_t(module)]->update();
}

void TMainForm::CollapseNavPanel() {
    if (!Settings::Layout::PinLeftPan) ArrangeNavPanel(false);
}

int TMainForm::NavSplitterWidth() {
    return ScaleByDPI(2) + 1;
}

int TMainForm::LeftPanSplCanResize(int NewWidth) {
    if (NewWidth > ScaleByDPI(400)) return ScaleByDPI(400);
    // With its splitter the panel is then as wide as a collapsed one.
    if (NewWidth < ScaleByDPI(87)) return NavCollapsedWidth() - NavSplitterWidth();
    return NewWidth;
}

void TMainForm::LeftPanSplMoved() {
    if (Settings::Layout::PinLeftPan && LeftPan)
        Settings::Layout::PinnedLeftPanWidth = LeftPan->width() + (LeftPanSpl ? LeftPanSpl->width() : NavSplitterWidth());
}

void TMainForm::NavMorePMPopup() {
    for (QAction* item : NavMorePM->actions()) item->setChecked(item->data().toInt() == FViewMode);
}

void TMainForm::NavMoreItemClick(QAction* Item) {
    if (Item) SetViewMode(Item->data().toInt());
}

bool TMainForm::NavTrashAcceptsDrop(int ViewMode) {
    return ViewMode == vmCalendar || ViewMode == vmTasks || ViewMode == vmNotes || ViewMode == vmContacts ||
           ViewMode == vmPasswords;
}

void TMainForm::NavGroup7DragDrop() {
    if (FActiveForm && NavTrashAcceptsDrop(FViewMode)) FActiveForm->DropToTrash();
}

int TMainForm::NextModule(int Step) const {
    if (FViewMode < 0 || FViewMode >= ViewCount) return -1;
    int position = ModulePosition[size_t(FViewMode)];
    for (int i = 0; i < ViewCount; ++i) {
        position = (position + Step + ViewCount) % ViewCount;
        const int module = ModuleOrder[size_t(position)];
        if (module >= 0 && module < ViewCount && ModuleEnabled[size_t(module)]) return module;
    }
    return -1;
}

void TMainForm::ToNextModuleExecute() {
    if (!FActiveForm) return;
    const int module = NextModule(1);
    if (module >= 0 && module != FViewMode) SetViewMode(module);
}

void TMainForm::ToPrevModuleExecute() {
    if (!FActiveForm) return;
    const int module = NextModule(-1);
    if (module >= 0 && module != FViewMode) SetViewMode(module);
}

bool TMainForm::HasHiddenModule() const {
    for (int i = 0; i < ViewCount; ++i)
        if (i != FViewMode && (LockedModules & (1u << i))) return true;
    return false;
}

namespace {

// The face both kinds of button share: the panel colour, the hot or
// selected fill inside the 2-pixel inset (at the top of a navigation
// button, at the right of a side-bar one), the accent bar (left or bottom),
// the caption font and colour. The rectangle inside the inset.
QRect NavButtonFace(QPainter& Painter, QWidget& Button, bool Hot, bool Selected, bool SideBar) {
    const bool dark = IsDarkTheme();
    Painter.fillRect(Button.rect(), Button.palette().color(QPalette::Window));
    const QRect r = SideBar ? Button.rect().adjusted(0, 0, -2, 0) : Button.rect().adjusted(0, 2, 0, 0);
    if (Hot || Selected) Painter.fillRect(r, dark ? QColor(0x50, 0x50, 0x50) : QColor(0xE1, 0xE1, 0xE1));
    if (Selected) {
        const QColor accent(0x01, 0x76, 0xD1);
        if (SideBar)
            Painter.fillRect(QRect(r.left() + 6, r.bottom() + 1 - 3, std::max(0, r.width() - 12), 3), accent);
        else
            Painter.fillRect(QRect(r.left(), r.top() + 6, 3, std::max(0, r.height() - 12)), accent);
    }
    QFont font = Button.font();
    font.setPointSizeF(font.pointSizeF() + 1);
    font.setWeight(QFont::DemiBold);
    Painter.setFont(font);
    Painter.setPen(dark && (Hot || Selected) ? QColor(Qt::white) : Button.palette().color(QPalette::WindowText));
    return r;
}

} // namespace

void TMainForm::SubSwitchButtonPaint(QPainter& Painter, QWidget& Button, int Pane, bool Hot) {
    const bool selected = FViewMode >= 0 && Settings::Layout::SubFormSwitchable.Get().value(FViewMode) == Pane;
    const QRect r = NavButtonFace(Painter, Button, Hot, selected, true);
    const QString caption = Button.property("Caption").toString();
    // The pane's picture before its caption; a narrow button keeps the picture alone.
    const int side = ScaleByDPI(16);
    const int gap = ScaleByDPI(4);
    const int textWidth = Painter.fontMetrics().horizontalAdvance(caption);
    const auto* button = qobject_cast<const QToolButton*>(&Button);
    const QIcon icon = button ? button->icon() : QIcon();
    if (icon.isNull()) {
        Painter.drawText(r, Qt::AlignCenter | Qt::TextSingleLine,
                         Painter.fontMetrics().elidedText(caption, Qt::ElideRight, r.width()));
        return;
    }
    const bool withText = side + gap + textWidth + 2 * gap <= r.width();
    const int total = withText ? side + gap + textWidth : side;
    const int left = r.left() + (r.width() - total) / 2;
    icon.paint(&Painter, QRect(left, r.top() + (r.height() - side) / 2, side, side));
    if (withText)
        Painter.drawText(QRect(left + side + gap, r.top(), textWidth + 1, r.height()),
                         Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, caption);
}

void TMainForm::NavGroupPaint(QPainter& Painter, QWidget& Button, int Module, bool Hot) {
    const bool selected = Module == FViewMode;
    const QRect r = NavButtonFace(Painter, Button, Hot, selected, false);
    const int imageSize = ScaleByDPI(24);
    // The picture is centred in the compact panel's width, where it stays
    // when the panel expands.
    const QRect image((NavCollapsedWidth() - imageSize) / 2, r.top() + (r.height() - imageSize) / 2, imageSize,
                      imageSize);
    NavModuleIcon(Module).paint(&Painter, image);
    if (LeftPan && LeftPan->width() >= ScaleByDPI(87)) {
        Painter.drawText(QRect(ScaleByDPI(50), r.top(), r.width() - ScaleByDPI(50), r.height()),
                         Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                         Painter.fontMetrics().elidedText(ModuleCaption(Module).toUpper(), Qt::ElideRight,
                                                          r.width() - ScaleByDPI(50)));
    }
    NavHeaderDrawText(Painter, Module, image);
}

QIcon TMainForm::NavModuleIcon(int Module) const {
    return ProgramIcon(NavModuleIconName(Module, FTrashImageIndex == 8), ModuleCaption(Module));
}

void TMainForm::NavHeaderDrawText(QPainter& Painter, int Module, const QRect& ImageRect) {
    const bool dark = IsDarkTheme();
    if (Module == vmCalendar) {
        QRect r = ImageRect.adjusted(2, 2 + 6, -2, -2);
        if (r.height() <= 0) return;
        QFont font = Painter.font();
        font.setBold(true);
        font.setPixelSize(r.height());
        Painter.setFont(font);
        // Today's day takes the place of the day printed on the calendar page.
        Painter.fillRect(r, dark ? QColor(0x2D, 0x2D, 0x2D) : QColor(Qt::white));
        Painter.setPen(dark ? QColor(0xAE, 0xDC, 0xAE) : QColor(0x35, 0x8F, 0x4B));
        Painter.drawText(r, Qt::AlignCenter, QString::number(NavToday().day()));
    } else if (Module == vmMail && FMailUnreadCount > 0) {
        QFont font = Painter.font();
        font.setPointSizeF(std::max(1.0, font.pointSizeF() - 2));
        font.setBold(false);
        Painter.setFont(font);
        const QString text = QString::number(FMailUnreadCount);
        const QFontMetrics metrics(font);
        const int width = metrics.horizontalAdvance(text) + 8;
        const int height = metrics.height() + 1;
        const QRect badge(ImageRect.right() + 1 - width + 6, ImageRect.top() - 4, width, height);
        Painter.setPen(Qt::NoPen);
        Painter.setBrush(dark ? QColor(0x3E, 0x6D, 0xB5) : QColor(0x36, 0x9C, 0xE2));
        DrawRoundRectFilled(Painter, badge, height);
        Painter.setPen(Qt::white);
        Painter.drawText(badge, Qt::AlignCenter, text);
    }
}

QDate TMainForm::NavToday() {
    return FNavToday ? FNavToday() : QDate::currentDate();
}
