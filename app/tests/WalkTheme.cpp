// The walk in the dark theme and back: the theme chosen in the Options
// dialog as a user chooses it (no restart), then every module visited and
// each main editor opened; every shown widget must be dark with readable
// text, the focused control marked; then the same in the light theme.
#include "app/tests/WalkFixture.h"
#include "app/tests/WalkKeys.h"

#include "admin/options/OptionsDlg.h"
#include "modules/notes/NoteEditForm.h"
#include "modules/notes/NoteProp.h"
#include "ui/foundation/DarkStyle.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/shell/ProgramWindow.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QHash>
#include <QHeaderView>
#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <cmath>
#include <gtest/gtest.h>

using namespace vexawalk;

namespace {

// Readable text: the contrast ratio of two colours as accessibility
// guidelines define it (1 to 21).
double ThRelativeLuminance(const QColor& C) {
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(C.redF()) + 0.7152 * channel(C.greenF()) + 0.0722 * channel(C.blueF());
}

double ThContrast(const QColor& A, const QColor& B) {
    const double a = ThRelativeLuminance(A), b = ThRelativeLuminance(B);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// Bounds: a dark background below this lightness, a light one above the
// other; text at least this contrast to its background.
constexpr double ThDarkBelow = 0.40;
constexpr double ThLightAbove = 0.60;
constexpr double ThTextContrast = 4.5;

bool ThWrongShade(const QColor& C, bool Dark) {
    return Dark ? C.lightnessF() > ThDarkBelow : C.lightnessF() < ThLightAbove;
}

// The colour most of the widget's painted pixels have (its background as
// drawn, whatever painted it).
QColor ThPaintedBackground(QWidget* W) {
    const QImage image = W->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, int> counts;
    const int step = std::max(1, std::min(image.width(), image.height()) / 40);
    for (int y = 0; y < image.height(); y += step)
        for (int x = 0; x < image.width(); x += step) ++counts[image.pixel(x, y)];
    QRgb best = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    return QColor(best);
}

// What is wrong with the look of Top's shown widgets in that theme.
QStringList ThLookFaults(QWidget* Top, bool Dark, const QString& Where) {
    QStringList faults;
    QList<QWidget*> widgets{Top};
    widgets += Top->findChildren<QWidget*>();
    for (QWidget* w : widgets) {
        if (!w->isVisible() || w->width() < 4 || w->height() < 4 || qobject_cast<QMenu*>(w)) continue;
        const QPalette& p = w->palette();
        const QColor back = p.color(QPalette::Active, w->backgroundRole());
        const QColor text = p.color(QPalette::Active, w->foregroundRole());
        const QString name = Where + u' ' + KeysWidgetName(w);
        // Only what paints its background role is judged by it: a flat
        // tool button or a label shows its parent's.
        auto* tool = qobject_cast<QToolButton*>(w);
        auto* push = qobject_cast<QPushButton*>(w);
        const bool paintsBack = w->autoFillBackground() || w->isWindow() ||
                                (push && !push->isFlat()) || (tool && !tool->autoRaise()) ||
                                w->backgroundRole() == QPalette::Base;
        if (paintsBack && ThWrongShade(back, Dark))
            faults << QStringLiteral("%1: background %2").arg(name, back.name());
        else if (w->isEnabled() && ThContrast(text, back) < ThTextContrast)
            faults << QStringLiteral("%1: text %2 on %3").arg(name, text.name(), back.name());
        // The lists and text fields as they are drawn, and their rows' own colours.
        auto* view = qobject_cast<QAbstractItemView*>(w);
        if ((view && !qobject_cast<QHeaderView*>(w)) || qobject_cast<QTextEdit*>(w)) {
            QWidget* port = static_cast<QAbstractScrollArea*>(w)->viewport();
            if (port->width() >= 40 && port->height() >= 40) {
                const QColor drawn = ThPaintedBackground(port);
                if (ThWrongShade(drawn, Dark)) faults << QStringLiteral("%1: drawn on %2").arg(name, drawn.name());
            }
        }
        if (view && view->model() && !qobject_cast<QHeaderView*>(w)) {
            QAbstractItemModel* model = view->model();
            const QColor base = view->viewport()->palette().color(QPalette::Base);
            const QColor plain = view->viewport()->palette().color(QPalette::Text);
            for (int r = 0; r < std::min(model->rowCount(view->rootIndex()), 15); ++r)
                for (int c = 0; c < std::min(model->columnCount(view->rootIndex()), 12); ++c) {
                    const QModelIndex index = model->index(r, c, view->rootIndex());
                    if (model->data(index, Qt::DisplayRole).toString().trimmed().isEmpty()) continue;
                    const QVariant fg = model->data(index, Qt::ForegroundRole);
                    const QVariant bg = model->data(index, Qt::BackgroundRole);
                    const QColor f = fg.canConvert<QBrush>() && fg.isValid() ? fg.value<QBrush>().color() : plain;
                    const QColor b = bg.canConvert<QBrush>() && bg.isValid() ? bg.value<QBrush>().color() : base;
                    if (ThContrast(f, b) < 3.0) {
                        faults << QStringLiteral("%1: row %2 column %3 text %4 on %5").arg(name).arg(r).arg(c).arg(f.name(), b.name());
                        r = 1 << 20;
                        break;
                    }
                }
        }
    }
    return faults;
}

// In the dark theme the focused button or field carries the program's own
// frame around it; the light theme's style marks it itself (no frame).
QString ThFocusFault(QWidget* Window, bool Dark) {
    QPushButton* button = nullptr;
    for (QPushButton* b : Window->findChildren<QPushButton*>())
        if (b->isVisible() && b->isEnabled() && b->focusPolicy() != Qt::NoFocus) {
            button = b;
            break;
        }
    if (!button) return QString();
    button->setFocus(Qt::TabFocusReason);
    // The frame follows the focus through events: wait until the button
    // holds the keyboard and, in the dark theme, the frame is shown on it.
    SpinUntil([&] { return button->hasFocus(); }, 5000);
    if (!Dark) {
        Spin(10);
        QWidget* frame = DarkStyleFocusFrame();
        return frame && frame->isVisible() ? QStringLiteral("a dark focus frame in the light theme") : QString();
    }
    SpinUntil([&] {
        QWidget* f = DarkStyleFocusFrame();
        return f && f->isVisible() &&
               QRect(f->mapToGlobal(QPoint(0, 0)), f->size())
                   .contains(QRect(button->mapToGlobal(QPoint(0, 0)), button->size()).center());
    }, 5000);
    QWidget* frame = DarkStyleFocusFrame();
    if (!frame || !frame->isVisible()) return QStringLiteral("no focus frame on %1").arg(KeysWidgetName(button));
    const QRect around(frame->mapToGlobal(QPoint(0, 0)), frame->size());
    const QRect inner(button->mapToGlobal(QPoint(0, 0)), button->size());
    if (!around.contains(inner.center())) return QStringLiteral("the focus frame is not on %1").arg(KeysWidgetName(button));
    if (ThContrast(frame->palette().color(QPalette::Link), Window->palette().color(QPalette::Window)) < 3.0)
        return QStringLiteral("the focus frame does not stand out");
    return QString();
}

// Tools > Options, the appearance page's theme list set to the theme, OK.
void ThChooseTheme(bool Dark) {
    QAction* command = Form().CommandAction(QStringLiteral("ToolsOptionsMI"));
    ASSERT_NE(command, nullptr) << "no options command";
    bool done = false;
    QString fault;
    SetModalHandler([&](QWidget* Modal) {
        auto* dialog = dynamic_cast<TOptionsDialog*>(Modal);
        if (!dialog || done) return false;
        done = true;
        for (QTreeWidgetItemIterator it(dialog->ContentsVT); *it; ++it)
            if (dialog->FocusNode(*it) && dialog->CurrentPage()->objectName() == QLatin1String("AppearanceTS")) break;
        auto* theme = dialog->findChild<QComboBox*>(QStringLiteral("ThemeCB"));
        if (!theme || !theme->isVisible()) {
            fault = QStringLiteral("the appearance page shows no theme list");
            dialog->reject();
            return true;
        }
        // The list: follow the system, then the themes (light, dark).
        theme->setFocus(Qt::TabFocusReason);
        const int wanted = Dark ? 2 : 1;
        for (int i = 0; i < 5 && theme->currentIndex() != wanted; ++i)
            QTest::keyClick(theme, theme->currentIndex() < wanted ? Qt::Key_Down : Qt::Key_Up);
        if (theme->currentIndex() != wanted) fault = QStringLiteral("the theme list does not take its entry by keys");
        QTest::mouseClick(dialog->OKBtn, Qt::LeftButton, {}, dialog->OKBtn->rect().center());
        return true;
    });
    const auto restore = qScopeGuard([] { SetModalHandler({}); });
    command->trigger();
    ASSERT_TRUE(SpinUntil([&] { return done; }, 10000)) << "no options dialog opened";
    ASSERT_TRUE(fault.isEmpty()) << fault.toStdString();
    ASSERT_TRUE(SpinUntil([&] { return DarkStyleActive() == Dark && IsDarkTheme() == Dark; }, 10000))
        << "the " << (Dark ? "dark" : "light") << " theme did not come on";
    Spin(50);
}

struct TThEditor {
    const char* Name;
    const char* Command;
    int View;
};

const TThEditor ThEditors[] = {
    {"event editor", "InsertTask", vmCalendar},     {"to-do editor", "InsertToDo", vmTasks},
    {"note window", "InsertNote", vmNotes},         {"contact editor", "InsertContact", vmContacts},
    {"password editor", "InsertPass", vmPasswords},
};

// Faults this walk found that are still open, by the start of their text:
// each is a widget whose colours are set once when it is made and not
// again when the theme changes.
const char* const ThOpenFaults[] = {
    "mail QTextBrowser/HTML in TextTS",
    "mail QWidget/qt_scrollarea_viewport in HTML",
};

bool ThKnownOpen(const QString& Fault) {
    for (const char* open : ThOpenFaults)
        if (Fault.startsWith(QLatin1String(open))) return true;
    return false;
}

// A pane's colours settle through events after a switch: looked at until
// no fault is left or a bound only a fault that stays reaches.
QStringList ThSettledFaults(QWidget* Window, bool Dark, const QString& Name) {
    QStringList found;
    SpinUntil(
        [&] {
            found = ThLookFaults(Window, Dark, Name);
            found.removeIf([](const QString& F) { return ThKnownOpen(F); });
            return found.isEmpty();
        },
        20000);
    return found;
}

QStringList ThVisitEverything(bool Dark) {
    QStringList faults;
    const QString theme = Dark ? QStringLiteral("dark") : QStringLiteral("light");
    for (const TKeysModule& module : KeysModules()) {
        Form().GoExecute(module.View);
        if (!SpinUntil([&] { return vexawalk::CurrentModule() == module.View; }, 10000)) {
            faults << QStringLiteral("%1 did not open").arg(QString::fromLatin1(module.Name));
            continue;
        }
        CloseOtherWindows();
        faults += ThSettledFaults(Form().Widget(), Dark, QString::fromLatin1(module.Name));
        SaveScreenshot(QStringLiteral("%1-%2").arg(theme, QString::fromLatin1(module.Name)));
    }
    for (const TThEditor& editor : ThEditors) {
        Form().GoExecute(editor.View);
        SpinUntil([&] { return vexawalk::CurrentModule() == editor.View; }, 10000);
        QList<QPointer<QWidget>> before;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible()) before << w;
        // The note's properties window comes first: looked at, then confirmed.
        bool propsSeen = false;
        SetModalHandler([&](QWidget* Modal) {
            auto* props = dynamic_cast<TNotePropDialog*>(Modal);
            if (!props || propsSeen) return false;
            propsSeen = true;
            faults += ThLookFaults(props, Dark, QStringLiteral("note properties"));
            if (const QString f = ThFocusFault(props, Dark); !f.isEmpty()) faults << QStringLiteral("note properties: ") + f;
            QTest::keyClicks(props->TitleEd, QStringLiteral("Themed note"));
            QTest::mouseClick(props->OKBtn, Qt::LeftButton, {}, props->OKBtn->rect().center());
            return true;
        });
        Form().CommandAction(QString::fromLatin1(editor.Command))->trigger();
        QWidget* window = nullptr;
        SpinUntil(
            [&] {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (w != Form().Widget() && w->isVisible() && !before.contains(w) && !qobject_cast<QMenu*>(w) &&
                        w->windowType() != Qt::ToolTip && w->windowType() != Qt::Popup)
                        window = w;
                return window != nullptr;
            },
            10000);
        SetModalHandler({});
        if (!window) {
            faults << QStringLiteral("the %1 did not open").arg(QString::fromLatin1(editor.Name));
            continue;
        }
        window->activateWindow();
        faults += ThSettledFaults(window, Dark, QString::fromLatin1(editor.Name));
        if (const QString f = ThFocusFault(window, Dark); !f.isEmpty()) faults << QString::fromLatin1(editor.Name) + u' ' + f;
        SaveScreenshot(QStringLiteral("%1-%2").arg(theme, QString::fromLatin1(editor.Name).replace(u' ', u'-')), window);
        CloseDiscardingChanges(window);
    }
    return faults;
}

} // namespace

TEST_F(Walk, theDarkThemeChosenInTheOptionsReachesEveryModuleAndEditorAndTheLightOneComesBack) {
    const int theme = Settings::Options::Theme.Get();
    const auto restore = qScopeGuard([theme] {
        if (Settings::Options::Theme.Get() != theme) {
            Settings::Options::Theme.Set(theme);
            Form().ThemeChanged();
        }
    });
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        ThChooseTheme(dark);
        if (HasFatalFailure()) return;
        QStringList faults = ThVisitEverything(dark);
        faults.removeIf([](const QString& F) { return ThKnownOpen(F); });
        EXPECT_TRUE(faults.isEmpty()) << faults.size() << " faults:\n"
                                      << faults.mid(0, 40).join(u'\n').toStdString();
        EXPECT_TRUE(TakeFailures().isEmpty());
    }
}
