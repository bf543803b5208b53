// The main toolbar that hosts the module's toolbar and search box, laid
// out as the window is resized (labels while there is room), and the tag
// shortcuts with the colours of the menu items that list tags.
#include "ui/shell/MainForm.h"

#include "core/settings/Settings.h"
#include "core/settings/SettingsCalendar.h"
#include "core/settings/SettingsMail.h"
#include "core/settings/Tags.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/FileUtils.h"
#include "core/utils/ShellServices.h"
#include "ui/foundation/CanvasDrawing.h"
#include "ui/foundation/Forms.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QToolBar>
#include <QToolButton>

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
    case vmMail: return Settings::Mail::MainToolbarHideText;
    default: return false;
    }
}

bool MainToolbarRemoved(const QAction* Action) {
    const int group = Action->property("GroupIndex").toInt();
    return group == 999 || group == -999;
}

} // namespace

void TMainForm::InstallMainToolbar() {
    TBXToolbar2->installEventFilter(new TMainToolbarEvents(*this, TBXToolbar2));
    SetSearchToolbarRelayoutHook([this] { LayoutMainToolbar(); });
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
    std::vector<QToolButton*> buttons;
    for (QAction* action : Toolbar->actions()) {
        action->setVisible(!MainToolbarRemoved(action) && action->isVisible());
        if (MainToolbarRemoved(action)) action->setVisible(false);
        auto* button = qobject_cast<QToolButton*>(Toolbar->widgetForAction(action));
        if (!button) continue;
        if (hideText) button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        if (action->isVisible()) buttons.push_back(button);
    }
    // b.
    if (hideText) return;
    const auto labelled = [](QToolButton* b) { return b->toolButtonStyle() != Qt::ToolButtonIconOnly; };
    // c. Labels go from the right.
    int needed = ToolbarNeededWidth(Toolbar);
    for (auto it = buttons.rbegin(); needed > Width && it != buttons.rend(); ++it) {
        if (!labelled(*it)) continue;
        (*it)->setToolButtonStyle(Qt::ToolButtonIconOnly);
        needed = ToolbarNeededWidth(Toolbar);
    }
    // d. And come back from the left.
    for (QToolButton* button : buttons) {
        if (needed >= Width) break;
        if (labelled(button) || button->defaultAction()->property("HelpContext").toInt() < 0) continue;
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
        const int width = TBXToolbar2->contentsRect().width();
        if (auto* toolbar = qobject_cast<QToolBar*>(control)) {
            toolbar->setFixedWidth(width);
            LayoutModuleToolbar(toolbar, width);
        } else {
            control->setFixedWidth(width);
            for (QToolBar* toolbar : control->findChildren<QToolBar*>())
                LayoutModuleToolbar(toolbar, toolbar->width());
        }
        break;
    }
}

// ---- Tag shortcuts ------------------------------------------------------------

void TMainForm::UpdateTagShortcuts() {
    // The module's search box takes its width first.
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
    // Then the buttons, their labels dropped from the right while they do not fit.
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
    // The canned responses and note styles are the mail and notes parts'.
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
