#include "ui/foundation/ProgramIcon.h"

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStandardPaths>
#include <QToolBar>
#include <QToolButton>

namespace {

// A placeholder given by us: the letter it shows and the picture's key (a
// picture set by the owner later has another key).
constexpr const char* PlaceholderProperty = "ProgramIconPlaceholder";
constexpr const char* PlaceholderKeyProperty = "ProgramIconPlaceholderKey";
// The caption-change watch is connected once per action.
constexpr const char* WatchedProperty = "ProgramIconWatched";

bool HasThemeFolder(const QStringList& Paths, const QString& Theme) {
    for (const QString& path : Paths)
        if (QFileInfo::exists(QDir(path).filePath(Theme + QStringLiteral("/index.theme")))) return true;
    return false;
}

// Names that the freedesktop icon naming rules leave out, or that a theme may
// lack: the nearest names that the fallback theme holds.
QString ThemeNameOrSubstitute(const QString& Name) {
    if (Name.isEmpty() || QIcon::hasThemeIcon(Name)) return Name;
    static const QHash<QString, QString> substitutes = {
        {QStringLiteral("view-calendar"), QStringLiteral("x-office-calendar")},
        {QStringLiteral("view-pim-tasks"), QStringLiteral("task-due")},
        {QStringLiteral("view-pim-notes"), QStringLiteral("accessories-text-editor")},
        {QStringLiteral("view-pim-contacts"), QStringLiteral("x-office-address-book")},
        {QStringLiteral("view-more"), QStringLiteral("view-more-symbolic")},
        {QStringLiteral("view-filter"), QStringLiteral("edit-find")},
        {QStringLiteral("view-list-details"), QStringLiteral("view-list-symbolic")},
        {QStringLiteral("view-list-tree"), QStringLiteral("view-list-symbolic")},
        {QStringLiteral("view-grid"), QStringLiteral("view-grid-symbolic")},
        {QStringLiteral("tag"), QStringLiteral("bookmark-new")},
    };
    const QString other = substitutes.value(Name);
    return !other.isEmpty() && QIcon::hasThemeIcon(other) ? other : QString();
}

QPixmap PlaceholderPixmap(int Side, const QString& Letter) {
    QPixmap pixmap(Side, Side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF square = QRectF(0.5, 0.5, Side - 1.0, Side - 1.0);
    const qreal radius = Side / 5.0;
    painter.setPen(QPen(QColor(0x01, 0x5A, 0xA0), 1));
    painter.setBrush(QColor(0x01, 0x76, 0xD1));
    painter.drawRoundedRect(square, radius, radius);
    if (!Letter.isEmpty()) {
        QFont font = QGuiApplication::font();
        font.setBold(true);
        font.setPixelSize(std::max(6, Side * 2 / 3));
        // The letter as an outline, so that it shows whatever the font's hinting.
        QPainterPath path;
        path.addText(0, 0, font, Letter);
        const QRectF bounds = path.boundingRect();
        path.translate(square.center() - bounds.center());
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawPath(path);
    }
    return pixmap;
}

QString ActionCaption(const QAction* Action) {
    QString caption = Action->text();
    if (PlaceholderLetter(caption).isEmpty()) caption = Action->toolTip();
    if (PlaceholderLetter(caption).isEmpty()) caption = Action->objectName();
    return caption;
}

QString ButtonCaption(const QAbstractButton* Button) {
    QString caption = Button->text();
    if (PlaceholderLetter(caption).isEmpty()) caption = Button->toolTip();
    if (PlaceholderLetter(caption).isEmpty()) caption = Button->property("Caption").toString();
    if (PlaceholderLetter(caption).isEmpty()) caption = Button->objectName();
    return caption;
}

// Whether Object shows a placeholder of ours (and not a picture its owner set since).
template <typename T> bool ShowsPlaceholder(const T* Object) {
    const QVariant key = Object->property(PlaceholderKeyProperty);
    return key.isValid() && !Object->icon().isNull() && Object->icon().cacheKey() == key.toLongLong();
}

template <typename T> void GiveIcon(T* Object, const QString& ThemeName, const QString& Caption) {
    const bool placeholder = ShowsPlaceholder(Object);
    if (!Object->icon().isNull() && !placeholder) return;
    const QString name =
        ThemeNameOrSubstitute(ThemeName.isEmpty() ? ProgramIconName(Object->objectName()) : ThemeName);
    if (!name.isEmpty()) {
        Object->setProperty(PlaceholderKeyProperty, QVariant());
        Object->setIcon(QIcon::fromTheme(name));
        return;
    }
    const QString letter = PlaceholderLetter(Caption);
    if (placeholder && Object->property(PlaceholderProperty).toString() == letter) return;
    const QIcon icon = PlaceholderIcon(Caption);
    Object->setProperty(PlaceholderProperty, letter);
    Object->setProperty(PlaceholderKeyProperty, icon.cacheKey());
    Object->setIcon(icon);
}

} // namespace

void InstallIconTheme() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    // The system's icon folders, whatever the platform reported: the offscreen
    // and minimal platforms report none.
    QStringList paths = QIcon::themeSearchPaths();
    QStringList wanted;
    for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        wanted << QDir(data).filePath(QStringLiteral("icons"));
    wanted << QStringLiteral("/usr/local/share/icons") << QStringLiteral("/usr/share/icons");
    for (const QString& path : wanted)
        if (!paths.contains(path) && QFileInfo(path).isDir()) paths << path;
    QIcon::setThemeSearchPaths(paths);
    const QString fallback = QString::fromLatin1(ProgramFallbackIconTheme);
    QIcon::setFallbackThemeName(fallback);
    // Without a desktop theme (or with only the bare base theme) the fallback
    // theme is the theme.
    const QString current = QIcon::themeName();
    if (current.isEmpty() || current == QLatin1String("hicolor") || !HasThemeFolder(paths, current))
        QIcon::setThemeName(fallback);
}

QString PlaceholderLetter(const QString& Caption) {
    for (qsizetype i = 0; i < Caption.size(); ++i) {
        const QChar c = Caption.at(i);
        if (c == u'&') {
            // "&&" is a literal ampersand; a single one marks the next letter.
            if (i + 1 < Caption.size() && Caption.at(i + 1) == u'&') ++i;
            continue;
        }
        if (c.isLetterOrNumber()) {
            if (c.isHighSurrogate() && i + 1 < Caption.size()) return Caption.mid(i, 2).toUpper();
            return QString(c).toUpper();
        }
    }
    return QString();
}

QIcon PlaceholderIcon(const QString& Caption) {
    const QString letter = PlaceholderLetter(Caption);
    // Drawn once per letter and application font: a module window's first
    // showing gives placeholders to dozens of commands.
    static QHash<QString, QIcon> drawn;
    const QString key = letter + u'\n' + QGuiApplication::font().key();
    if (const auto it = drawn.constFind(key); it != drawn.constEnd()) return *it;
    QIcon icon;
    for (int side : {16, 20, 24, 32, 48}) icon.addPixmap(PlaceholderPixmap(side, letter));
    drawn.insert(key, icon);
    return icon;
}

QPixmap ProgramIconPixmap(const QIcon& Icon, int Side) {
    QPixmap pixmap = Icon.pixmap(Side, Side);
    if (pixmap.isNull() || (pixmap.width() >= Side && pixmap.height() >= Side)) return pixmap;
    // The largest size the icon has, brought down to the wanted one.
    QSize largest;
    for (const QSize& size : Icon.availableSizes())
        if (size.width() > largest.width()) largest = size;
    if (largest.width() > pixmap.width()) pixmap = Icon.pixmap(largest);
    return pixmap.scaled(Side, Side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QIcon ProgramIcon(const QString& ThemeName, const QString& Caption) {
    InstallIconTheme();
    const QString name = ThemeNameOrSubstitute(ThemeName);
    if (!name.isEmpty()) {
        QIcon icon = QIcon::fromTheme(name);
        if (!icon.isNull() && !icon.availableSizes().isEmpty()) return icon;
        // A scalable picture reports no sizes but draws.
        if (!icon.isNull() && !icon.pixmap(16).isNull()) return icon;
    }
    return PlaceholderIcon(Caption);
}

QString ProgramIconName(const QString& ObjectName) {
    // Object names of the program's commands and buttons, the same in each
    // module and editor that has them.
    static const QHash<QString, QString> names = {
        // adding, editing, deleting
        {QStringLiteral("AddTBI"), QStringLiteral("list-add")},
        {QStringLiteral("AddBtn"), QStringLiteral("list-add")},
        {QStringLiteral("NewItemBtn"), QStringLiteral("document-new")},
        {QStringLiteral("AddFieldBtn"), QStringLiteral("list-add")},
        {QStringLiteral("ReminderAddBtn"), QStringLiteral("list-add")},
        {QStringLiteral("EditTB"), QStringLiteral("document-properties")},
        {QStringLiteral("EditTBI"), QStringLiteral("document-properties")},
        {QStringLiteral("EditFieldBtn"), QStringLiteral("document-properties")},
        {QStringLiteral("DeleteTB"), QStringLiteral("edit-delete")},
        {QStringLiteral("DeleteTBI"), QStringLiteral("edit-delete")},
        {QStringLiteral("DeleteBtn"), QStringLiteral("edit-delete")},
        {QStringLiteral("ReminderDelBtn"), QStringLiteral("list-remove")},
        {QStringLiteral("CopyBtn"), QStringLiteral("edit-copy")},
        {QStringLiteral("QuickPrintTBI"), QStringLiteral("document-print")},
        {QStringLiteral("PrintTBI"), QStringLiteral("document-print")},
        // calendar views
        {QStringLiteral("DayView"), QStringLiteral("x-office-calendar")},
        {QStringLiteral("WeekView"), QStringLiteral("x-office-calendar")},
        {QStringLiteral("WeekAgendaView"), QStringLiteral("x-office-calendar")},
        {QStringLiteral("MonthView"), QStringLiteral("x-office-calendar")},
        {QStringLiteral("YearView"), QStringLiteral("x-office-calendar")},
        {QStringLiteral("TableView"), QStringLiteral("x-office-spreadsheet")},
        {QStringLiteral("TableViewTBSMI"), QStringLiteral("x-office-spreadsheet")},
        {QStringLiteral("TableViewTBSMIBtn"), QStringLiteral("x-office-spreadsheet")},
        // filters, layout, tags
        {QStringLiteral("FilterTBSMI"), QStringLiteral("edit-find")},
        {QStringLiteral("ModiFilterTBSMI"), QStringLiteral("edit-find")},
        {QStringLiteral("LayoutTBSMI"), QStringLiteral("preferences-system")},
        {QStringLiteral("LayoutTBSMIAction"), QStringLiteral("preferences-system")},
        {QStringLiteral("TagsTBSMI"), QStringLiteral("bookmark-new")},
        {QStringLiteral("TagsBtn"), QStringLiteral("bookmark-new")},
        {QStringLiteral("CategoryTBSMI"), QStringLiteral("applications-other")},
        // the to-do list's moves
        {QStringLiteral("RightAction"), QStringLiteral("format-indent-more")},
        {QStringLiteral("LeftAction"), QStringLiteral("format-indent-less")},
        {QStringLiteral("UpAction"), QStringLiteral("go-up")},
        {QStringLiteral("DownAction"), QStringLiteral("go-down")},
        // editor buttons
        {QStringLiteral("LocationBtn"), QStringLiteral("mark-location")},
        {QStringLiteral("KeepDurationBtn"), QStringLiteral("insert-link")},
        {QStringLiteral("RepeatAdvBtn"), QStringLiteral("view-more")},
        {QStringLiteral("ReminderAdvBtn"), QStringLiteral("view-more")},
        {QStringLiteral("HomeBtn"), QStringLiteral("go-home")},
        {QStringLiteral("AttachmentsBtn"), QStringLiteral("mail-attachment")},
        {QStringLiteral("RelatedBtn"), QStringLiteral("insert-link")},
        {QStringLiteral("ParentBtn"), QStringLiteral("go-up")},
        {QStringLiteral("AssignBtn"), QStringLiteral("contact-new")},
        {QStringLiteral("CheckListBtn"), QStringLiteral("emblem-default")},
        {QStringLiteral("MaskBtn"), QStringLiteral("dialog-password")},
        {QStringLiteral("PassGenBtn"), QStringLiteral("dialog-password")},
        {QStringLiteral("GenerateBtn"), QStringLiteral("dialog-password")},
        // the mail module's commands
        {QStringLiteral("NewMessageTBI"), QStringLiteral("mail-message-new")},
        {QStringLiteral("SendReceiveTBI"), QStringLiteral("mail-send-receive")},
        {QStringLiteral("ReplyTBI"), QStringLiteral("mail-reply-sender")},
        {QStringLiteral("ReplyAllTBI"), QStringLiteral("mail-reply-all")},
        {QStringLiteral("ForwardTBI"), QStringLiteral("mail-forward")},
        {QStringLiteral("DeleteTBI"), QStringLiteral("edit-delete")},
        {QStringLiteral("ArchiveTBI"), QStringLiteral("folder")},
        {QStringLiteral("MarkAsSpamTBI"), QStringLiteral("mail-mark-junk")},
        {QStringLiteral("PinTBI"), QStringLiteral("view-pin-symbolic")},
        {QStringLiteral("StarTBI"), QStringLiteral("starred")},
        {QStringLiteral("FilterTBI"), QStringLiteral("edit-find")},
        {QStringLiteral("FollowUpTBI"), QStringLiteral("mail-mark-important")},
        {QStringLiteral("QSortBtn"), QStringLiteral("view-sort-ascending")},
        {QStringLiteral("ListSortBtn"), QStringLiteral("view-sort-ascending")},
        {QStringLiteral("GroupByBtn"), QStringLiteral("view-list-symbolic")},
    };
    return names.value(ObjectName);
}

void GiveActionIcon(QAction* Action, const QString& ThemeName) {
    if (!Action || Action->isSeparator()) return;
    InstallIconTheme();
    GiveIcon(Action, ThemeName, ActionCaption(Action));
    if (Action->property(WatchedProperty).toBool()) return;
    Action->setProperty(WatchedProperty, true);
    // A caption set after the picture (the language is applied later) gives
    // the placeholder its letter.
    QObject::connect(Action, &QAction::changed, Action, [Action, ThemeName] {
        if (!ShowsPlaceholder(Action)) return;
        if (Action->property(PlaceholderProperty).toString() == PlaceholderLetter(ActionCaption(Action))) return;
        GiveIcon(Action, ThemeName, ActionCaption(Action));
    });
}

void GiveButtonIcon(QAbstractButton* Button, const QString& ThemeName) {
    if (!Button) return;
    InstallIconTheme();
    GiveIcon(Button, ThemeName, ButtonCaption(Button));
}

void GiveToolbarIcons(QWidget* Root) {
    if (!Root) return;
    InstallIconTheme();
    QList<QToolBar*> bars = Root->findChildren<QToolBar*>();
    if (auto* self = qobject_cast<QToolBar*>(Root)) bars.prepend(self);
    for (QToolBar* bar : bars) {
        for (QAction* action : bar->actions()) {
            if (action->isSeparator()) continue;
            QWidget* control = bar->widgetForAction(action);
            auto* button = qobject_cast<QToolButton*>(control);
            if (!button) continue;
            // A bare drop-down arrow beside its command shows the arrow.
            if ((button->menu() || action->menu()) && button->text().trimmed().isEmpty() && button->icon().isNull())
                continue;
            const bool hadNone = button->icon().isNull();
            // A button of its own (not the toolbar's for the action) holds
            // its own picture; the toolbar's shows the action's.
            if (button->defaultAction() == action) GiveActionIcon(action);
            else if (!button->defaultAction()) GiveButtonIcon(button);
            // A button of the form's own that runs a command (a drop-down
            // "new" button) shows the command's picture: the command gets
            // the picture the button's name stands for.
            else if (button->defaultAction()->icon().isNull())
                GiveActionIcon(button->defaultAction(), ProgramIconName(button->objectName()));
            // A button that showed its caption for want of a picture keeps
            // showing it beside the picture (the module toolbars' layout
            // takes captions away again where room is short).
            if (hadNone && !button->icon().isNull() && !button->text().trimmed().isEmpty() &&
                button->toolButtonStyle() == Qt::ToolButtonIconOnly)
                button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        }
    }
}
