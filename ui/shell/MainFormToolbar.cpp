// The main toolbar that hosts the module's toolbar and search box, laid
// out as the window is resized (labels while there is room), and the tag
// shortcuts with the colours of the menu items that list tags.
#include "ui/shell/MainForm.h"

#include "core/items/VexaItem.h"
#include "core/settings/Settings.h"
#include "core/settings/SettingsCalendar.h"
#include "core/settings/SettingsItems.h"
#include "core/settings/SettingsMail.h"
#include "core/settings/Tags.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/FileUtils.h"
#include "core/utils/ShellServices.h"
#include "ui/foundation/CanvasDrawing.h"
#include "ui/foundation/Forms.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/PickMenus.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/tabs/TabAddButton.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/MailWindowShell.h"
#include "ui/shell/MessageWindowsShell.h"
#include "ui/shell/ShellInterfaces.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionMenuItem>
#include <QToolBar>
#include <QToolButton>
#include <QVariant>
#include <utility>
#include <vector>

std::function<QWidget*()> TMainForm::FActiveWindowQuery;

namespace {

// Lays the toolbar out again when it changes size.
class TMainToolbarEvents : public QObject {
public:
    TMainToolbarEvents(TMainForm& Form, QObject* Parent) : QObject(Parent), FForm(Form) {}

protected:
    bool eventFilter(QObject*, QEvent* Event) override {
        if (Event->type() == QEvent::Resize && !FBusy) {
            FBusy = true;
            FForm.TBXToolbar2Resize();
            FBusy = false;
        }
        return false;
    }

private:
    TMainForm& FForm;
    bool FBusy = false;
};

// Whether the module keeps its toolbar buttons without labels.
bool MainToolbarHideTextOf(int ViewMode) {
    switch (ViewMode) {
    case vmCalendar: return Settings::Tasks::MainToolbarHideText;
    case vmTasks: return Settings::ToDos::MainToolbarHideText;
    case vmNotes: return Settings::Notes::MainToolbarHideText;
    case vmContacts: return Settings::Contacts::MainToolbarHideText;
    case vmMail: return Settings::Mail::MainToolbarHideText;
    case vmPasswords: return Settings::Passwords::MainToolbarHideText;
    case vmTrash: return Settings::Trash::MainToolbarHideText;
    default: return false;
    }
}

bool MainToolbarRemoved(const QAction* Action) {
    const int group = Action->property("GroupIndex").toInt();
    return group == 999 || group == -999;
}

// The help context of a module toolbar item: on its action, which for a
// button placed as a widget (no default action) is the toolbar's item that
// holds the widget; such a button may carry it itself.
int MainToolbarHelpContext(const QAction* Item, const QToolButton* Button) {
    QVariant value = Item->property("HelpContext");
    if (!value.isValid()) value = Button->property("HelpContext");
    return value.toInt();
}

// The plus of the tab strips' add button, drawn for the screen: the
// program ships no picture of it.
QImage MainToolbarPlusImage(int Side, const QColor& Colour) {
    QImage image(Side, Side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const int stroke = std::max(1, Side / 7);
    const int from = Side / 5;
    const int length = Side - 2 * from;
    const int middle = (Side - stroke) / 2;
    painter.fillRect(QRect(from, middle, length, stroke), Colour);
    painter.fillRect(QRect(middle, from, stroke, length), Colour);
    return image;
}

// The main window's menus: tag items drawn as the tag's chip, items that
// need the network in the offline look while offline (image 49 of the
// buttons list, grey text unless highlighted); every other item as the
// pick menus draw it.
class TShellMenuStyle : public TCategoryDrawStyle {
public:
    void drawControl(ControlElement Element, const QStyleOption* Option, QPainter* Painter,
                     const QWidget* Widget) const override {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(Option);
        const auto* menu = qobject_cast<const QMenu*>(Widget);
        const QAction* action = Element == CE_MenuItem && item && menu ? menu->actionAt(Option->rect.center()) : nullptr;
        if (!action || item->menuItemType == QStyleOptionMenuItem::Separator) {
            TCategoryDrawStyle::drawControl(Element, Option, Painter, Widget);
            return;
        }
        const bool highlighted = (item->state & State_Selected) && (item->state & State_Enabled);
        if (action->property("OfflineLook").toBool()) {
            QStyleOptionMenuItem opt = *item;
            if (TImageList* list = MainImageList(TMainImageList::ButtonsIL)) opt.icon = list->Icon(49);
            if (!highlighted)
                for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
                    opt.palette.setColor(role, QColor(102, 102, 102));
            TCategoryDrawStyle::drawControl(Element, &opt, Painter, Widget);
            return;
        }
        if (!action->property("TagsMMI").toBool()) {
            TCategoryDrawStyle::drawControl(Element, Option, Painter, Widget);
            return;
        }
        QStyleOptionMenuItem opt = *item;
        opt.text.clear();
        // The background (and the highlight) as the style paints it.
        TMainForm::TagsMMIDraw(*Painter, opt.rect, opt.palette.brush(QPalette::Window));
        QProxyStyle::drawControl(Element, &opt, Painter, Widget);
        const int left = opt.rect.left() + std::max(opt.maxIconWidth, 20) + 8;
        Painter->save();
        Painter->setFont(opt.font);
        Painter->setPen(TMainForm::TagsMMIAdjustFont(action->text(), highlighted,
                                                      opt.palette.color(highlighted ? QPalette::HighlightedText
                                                                                    : QPalette::Text)));
        TMainForm::TagsMMIPaintCaption(*Painter, action->text(),
                                       QRect(left, opt.rect.top(), opt.rect.right() - left - 8, opt.rect.height()));
        Painter->restore();
    }
};

// The room a control of the main toolbar has: the window's width less the
// bar's frames, margins and handle, so that a control as wide as the room
// ends at the window's right edge.
int MainToolbarRoom(const QToolBar* Bar, int WindowWidth) {
    const QStyle* style = Bar->style();
    const int margin = style->pixelMetric(QStyle::PM_ToolBarItemMargin, nullptr, Bar) +
                       style->pixelMetric(QStyle::PM_ToolBarFrameWidth, nullptr, Bar);
    int room = WindowWidth - std::max(0, Bar->x()) - 2 * margin;
    if (Bar->isMovable())
        room -= style->pixelMetric(QStyle::PM_ToolBarHandleExtent, nullptr, Bar) +
                style->pixelMetric(QStyle::PM_ToolBarItemSpacing, nullptr, Bar);
    return std::max(0, room);
}

// What a toolbar takes beside its controls' own widths: its margins, the
// gaps between the shown controls and its handle.
int ToolbarChrome(const QToolBar* Bar) {
    const QStyle* style = Bar->style();
    const int spacing = style->pixelMetric(QStyle::PM_ToolBarItemSpacing, nullptr, Bar);
    int shown = 0;
    for (QAction* action : Bar->actions())
        if (action->isVisible() && Bar->widgetForAction(action)) ++shown;
    int chrome = 2 * (style->pixelMetric(QStyle::PM_ToolBarItemMargin, nullptr, Bar) +
                      style->pixelMetric(QStyle::PM_ToolBarFrameWidth, nullptr, Bar)) +
                 spacing * std::max(0, shown - 1);
    if (Bar->isMovable()) chrome += style->pixelMetric(QStyle::PM_ToolBarHandleExtent, nullptr, Bar) + spacing;
    return chrome;
}

} // namespace

void TMainForm::InstallMainToolbar() {
    TBXToolbar2->installEventFilter(new TMainToolbarEvents(*this, TBXToolbar2));
    SetSearchToolbarRelayoutHook([this] { LayoutMainToolbar(); });
    // The add button of every tab strip of the program.
    const int side = ScaleByDPI(14);
    TabsIconsIL = new TImageList(this, QStringLiteral("TabsIconsIL"), side, side);
    TabsIconsIL->Add(MainToolbarPlusImage(side, palette().color(QPalette::WindowText)));
    SetDefaultAddButtonPainter(
        [form = QPointer<TMainForm>(this)](QObject* Sender, QPainter& Canvas, int TabIndex, const QRect& Rect,
                                           bool& Handled) {
            if (form) form->TCPaintAddButton(Sender, Canvas, TabIndex, Rect, Handled);
        });
}

void TMainForm::TCPaintAddButton(QObject* Sender, QPainter& Canvas, int TabIndex, const QRect& Rect, bool& Handled) {
    const TTabAddButtonLook look = TabAddButtonLook(Sender);
    if (!look.Valid || !TabsIconsIL) return;
    Handled = true;
    // Moved 1 px right and 2 px down, 1 px wider.
    const QRect r = Rect.translated(1, 2).adjusted(0, 0, 1, 0);
    Canvas.fillRect(r, look.Background);
    if (TabIndex == 0) {
        Canvas.setPen(look.EdgeLine);
        Canvas.drawLine(r.left(), r.top(), r.left(), r.bottom());
    }
    QImage image = TabsIconsIL->Image(0);
    if (image.isNull()) return;
    // Under the mouse the plus takes the hot colour.
    if (look.Hot) {
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter tint(&image);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(image.rect(), QColor(49, 157, 213));
    }
    const QPoint centre = r.center();
    Canvas.drawImage(QPoint(centre.x() - ScaleByDPI(7), centre.y() - ScaleByDPI(7)), image);
}

int TMainForm::SearchBoxWidth(int WindowWidth) {
    return std::max(ScaleByDPI(205), (WindowWidth - ScaleByDPI(1000)) * 3 / 4);
}

int TMainForm::ToolbarNeededWidth(QToolBar* Toolbar) {
    int width = 0;
    for (QAction* action : Toolbar->actions()) {
        if (!action->isVisible()) continue;
        if (QWidget* control = Toolbar->widgetForAction(action)) width += control->sizeHint().width();
    }
    return width;
}

void TMainForm::LayoutModuleToolbar(QToolBar* Toolbar, int Width) {
    // a.
    const bool hideText = MainToolbarHideTextOf(FViewMode);
    std::vector<std::pair<QAction*, QToolButton*>> buttons;
    for (QAction* action : Toolbar->actions()) {
        action->setVisible(!MainToolbarRemoved(action) && action->isVisible());
        if (MainToolbarRemoved(action)) action->setVisible(false);
        auto* button = qobject_cast<QToolButton*>(Toolbar->widgetForAction(action));
        if (!button) continue;
        if (hideText) button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        if (action->isVisible()) buttons.emplace_back(action, button);
    }
    // b.
    if (hideText) return;
    const auto labelled = [](QToolButton* b) { return b->toolButtonStyle() != Qt::ToolButtonIconOnly; };
    // c. Labels go from the right.
    int needed = ToolbarNeededWidth(Toolbar);
    for (auto it = buttons.rbegin(); needed > Width && it != buttons.rend(); ++it) {
        if (!labelled(it->second)) continue;
        it->second->setToolButtonStyle(Qt::ToolButtonIconOnly);
        needed = ToolbarNeededWidth(Toolbar);
    }
    // d. And come back from the left.
    for (const auto& [action, button] : buttons) {
        if (needed >= Width) break;
        if (labelled(button) || MainToolbarHelpContext(action, button) < 0) continue;
        if (needed + button->fontMetrics().horizontalAdvance(button->text()) + 12 > Width) break;
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        needed = ToolbarNeededWidth(Toolbar);
    }
}

void TMainForm::LayoutMainToolbar() {
    if (!TBXToolbar2) return;
    // The module's search box takes its width first.
    if (FActiveForm)
        if (QWidget* find = FActiveForm->findChild<QWidget*>(QStringLiteral("FindCB")))
            find->setFixedWidth(SearchBoxWidth(width()));
    // Then the buttons, their labels dropped from the right while they do not fit.
    for (QAction* action : TBXToolbar2->actions()) {
        if (!action->isVisible()) continue;
        QWidget* control = TBXToolbar2->widgetForAction(action);
        if (!control || control->isHidden()) continue;
        const int width = MainToolbarRoom(TBXToolbar2, this->width());
        if (auto* toolbar = qobject_cast<QToolBar*>(control)) {
            toolbar->setFixedWidth(width);
            LayoutModuleToolbar(toolbar, width - ToolbarChrome(toolbar));
        } else {
            control->setFixedWidth(width);
            for (QToolBar* toolbar : control->findChildren<QToolBar*>())
                LayoutModuleToolbar(toolbar, toolbar->width() - ToolbarChrome(toolbar));
        }
        break;
    }
}

// ---- Tag shortcuts ------------------------------------------------------------

void TMainForm::UpdateTagShortcuts() {
    // A copy of the list: the names that keep an action are taken out of it.
    QList<std::pair<QString, QString>> copy = TagShortcuts.Entries();
    const auto take = [&copy](const QString& Name, QString& Value) {
        for (qsizetype i = 0; i < copy.size(); ++i)
            if (copy[i].first == Name) {
                Value = copy[i].second;
                copy.removeAt(i);
                return true;
            }
        return false;
    };
    // From the last action to the first: a tag gone from the list frees its action.
    for (qsizetype i = FTagActions.size() - 1; i >= 0; --i) {
        QAction* action = FTagActions[i];
        QString value;
        const QKeySequence key = take(action->text(), value) ? ShortCutToKeySequence(TShortCut(value.toInt())) : QKeySequence();
        if (key.isEmpty()) {
            FTagActions.removeAt(i);
            delete action;
        } else {
            action->setShortcut(key);
        }
    }
    // A line whose value is no shortcut makes no action.
    for (const auto& [name, value] : copy) {
        bool ok = false;
        const int code = value.toInt(&ok);
        const QKeySequence key = ok ? ShortCutToKeySequence(TShortCut(code)) : QKeySequence();
        if (key.isEmpty() || name.isEmpty()) continue;
        auto* action = new QAction(name, this);
        action->setObjectName(QStringLiteral("TagShortcut"));
        action->setShortcut(key);
        action->setShortcutContext(Qt::ApplicationShortcut);
        connect(action, &QAction::triggered, this, [this, action] { TagShortcutExecute(action->text()); });
        addAction(action);
        FTagActions.append(action);
    }
    // The canned responses and note styles that share the keyboard.
    if (IMailWindowShell* mail = ShellInterface<IMailWindowShell>()) mail->RefreshMailShortcuts();
    if (IMessageReadersShell* readers = ShellInterface<IMessageReadersShell>()) readers->RefreshReaderShortcuts();
}

void TMainForm::TagShortcutExecute(const QString& TagName) {
    // A tag that no longer exists is not added anywhere.
    if (TagName.isEmpty() || (TagNames.Count() > 0 && !TagNames.Contains(TagName))) return;
    QWidget* active = FActiveWindowQuery ? FActiveWindowQuery() : QApplication::activeWindow();
    if (active && active != this) {
        if (auto* itemWindow = dynamic_cast<TAppWindowForm*>(active)) itemWindow->AddTag(TagName);
        return;
    }
    QWidget* focus = QApplication::focusWidget();
    if (FSubForm && FSubForm->isVisible() && focus && FSubForm->isAncestorOf(focus)) FSubForm->AddTag(TagName);
    else if (FActiveForm) FActiveForm->AddTag(TagName);
}

QColor TMainForm::TagMenuFontColor(int TagColor, const QColor& Own) {
    if (TagColor == 0x1FFFFFFF) return Own;
    return ColorBrightness(TColor(TagColor)) < 0.5 ? QColor(Qt::white) : QColor(Qt::black);
}

QColor TMainForm::TagsMMIAdjustFont(const QString& TagName, bool Highlighted, const QColor& Own) {
    // A highlighted item keeps the style's highlight text.
    if (Highlighted) return Own;
    return TagMenuFontColor(GetTagColor(TagName), Own);
}

void TMainForm::TagsMMIDraw(QPainter& Canvas, const QRect& ItemRect, const QBrush& Brush) {
    Canvas.fillRect(ItemRect, Brush);
}

void TMainForm::TagsMMIPaintCaption(QPainter& Canvas, const QString& TagName, const QRect& ItemRect) {
    // One pixel taller at the top and the bottom than the caption's place.
    DrawTagChips(Canvas, ItemRect.adjusted(0, -1, 0, 1), TagName, false, QString(), false, false);
}

void TMainForm::UseShellMenuDraw(QMenu* Menu) {
    static QPointer<TShellMenuStyle> style;
    if (!Menu) return;
    // A new application style (the theme switch) gets a new proxy.
    if (style && QApplication::style() && style->baseStyle()->name() != QApplication::style()->name())
        style = nullptr;
    if (!style) {
        style = new TShellMenuStyle();
        style->setParent(qApp);
    }
    if (Menu->style() != style) Menu->setStyle(style);
}

void TMainForm::MarkTagsMenuItem(QAction* Item) {
    if (!Item) return;
    TMenuItemData data = MenuItemData(Item);
    data.DrawKind = mdTagCaption;
    data.HelpContext = GetTagColor(Item->text());
    SetMenuItemData(Item, data);
    Item->setProperty("TagsMMI", true);
}
