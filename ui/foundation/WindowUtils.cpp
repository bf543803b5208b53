/*
 * Fits windows to their surroundings: image lists to the pixel density, colours to the dark or
 * light theme, date and time pickers to the user's formats, and window positions to the screens.
 * InitScreenScaling records the pixels per inch that ScaleFormImageLists reads later, so it has to
 * run first. IsDarkTheme combines the program's setting with what the desktop reports, and
 * ApplyFormFont picks its text colour from it. The desktop's answer, the retry timer and the
 * replaceable screen list live in function-local statics shared by the functions around them. The
 * rest shows and raises windows, runs modal dialogs and translates key events, mostly changing the
 * widgets it is given in place.
 */
#include "ui/foundation/WindowUtils.h"

#include "core/platform/FormatText.h"
#include "core/settings/ActionLog.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/LangText.h"
#include "core/utils/ShellServices.h"
#include "core/utils/UIValues.h"
#include "ui/foundation/Forms.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/Localize.h"

#include <QApplication>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QIODevice>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QScreen>
#include <QTextStream>
#include <QTimeEdit>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#if defined(QT_DBUS_LIB)
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#endif

// --- Scaling --------------------------------------------------------------------

void InitScreenScaling() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    // Without a GUI application there is no screen to ask, so the pixels per inch stay as they
    // were. TVexaApplication calls this from its constructor body, where the instance already
    // exists.
    if (!app) return;
    auto apply = [] {
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            SetPixelsPerInch(screen->logicalDotsPerInch());
    };
    apply();
    // The application is also the context object, so the connection ends with it. The lambda holds
    // its own copy of apply, which captures nothing.
    QObject::connect(app, &QGuiApplication::primaryScreenChanged, app, [apply](QScreen*) { apply(); });
}

namespace {

// The number formed by the last three characters of a name, 0 when they are
// not three digits.
int VariantPercent(const QString& name) {
    // "Icons150" gives 150 and "Icons16" gives 0, because its last three characters are "s16".
    // Callers take a result above 0 as the mark of a ready-made size variant, not of a list in
    // use.
    if (name.size() < 3) return 0;
    const QString tail = name.right(3);
    for (QChar c : tail)
        if (!c.isDigit()) return 0;
    return tail.toInt();
}

// The image lists of a form by name (the first of a name wins).
std::map<QString, TImageList*> ImageListsOf(QObject* form) {
    std::map<QString, TImageList*> lists;
    if (!form) return lists;
    // The search goes through all descendants, not only direct children. The map holds plain
    // pointers to lists the form's object tree keeps, so it must not outlive the form.
    for (QObject* child : form->findChildren<QObject*>()) {
        if (auto* list = dynamic_cast<TImageList*>(child)) lists.emplace(list->objectName(), list);
    }
    return lists;
}

TImageList* FindList(const std::map<QString, TImageList*>& lists, const QString& name) {
    const auto it = lists.find(name);
    return it == lists.end() ? nullptr : it->second;
}

} // namespace

// Scales every image to exactly Width by Height, ignoring proportions. The order is kept, so an
// image index means the same picture afterwards.
void ResizeImageList(TImageList& List, int Width, int Height) {
    if (Width == List.Width() && Height == List.Height()) return;
    std::vector<QImage> images;
    images.reserve(List.Images().size());
    for (const QImage& image : List.Images()) {
        // Smooth scaling may hand back a premultiplied format, hence the second conversion: the
        // list gets plain ARGB32 images whatever came in.
        images.push_back(image.convertToFormat(QImage::Format_ARGB32)
                             .scaled(Width, Height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                             .convertToFormat(QImage::Format_ARGB32));
    }
    List.SetImages(Width, Height, std::move(images));
}

// Brings each base list of the form to the current density, preferring a ready-made variant to
// stretched pictures. Lists without a variant are scaled from their present size, so a second call
// would scale them again: 16 pixels at 120 ppi become 20, then 25.
void ScaleFormImageLists(QObject* Form) {
    const std::map<QString, TImageList*> lists = ImageListsOf(Form);
    const double ppi = PixelsPerInch();
    // The map keeps the lists sorted by name.
    for (const auto& [name, list] : lists) {
        // Variants are only sources here. Scaling them too would spoil the sizes that the divisors
        // below count on.
        if (name.contains(QLatin1String("100IL")) || VariantPercent(name) > 0) continue;
        // Lists with Tag 1 are drawn for 192 ppi, the others for 96. At 144 ppi the factor is
        // therefore 0.75 for the first kind and 1.5 for the second.
        double factor = ppi / (list->Tag() == 1 ? 192.0 : 96.0);
        if (factor == 1.0) continue;
        if (list->Tag() == 0) {
            // The exact variant carries the percentage in its name: at 120 ppi the factor 1.25
            // looks for the name followed by "125". When found it is taken unscaled.
            if (TImageList* exact = FindList(lists, name + QString::number(std::lround(factor * 100)))) {
                list->Assign(*exact);
                continue;
            }
            TImageList* variant = nullptr;
            double divisor = 1.0;
            // The 200 variant is tried from factor 1.5 upwards, the 150 one whenever that gave
            // nothing. At factor 1.75 the 200 variant is taken and shrunk by 1.75 / 2 = 0.875; at
            // 1.25 the 150 variant is shrunk by about 0.83.
            if (factor >= 1.5 && (variant = FindList(lists, name + QStringLiteral("200")))) divisor = 2.0;
            if (!variant && (variant = FindList(lists, name + QStringLiteral("150")))) divisor = 1.5;
            if (variant) {
                list->Assign(*variant);
                // The images now come from a larger drawing, so only the remaining part of the
                // factor is still to be applied.
                factor /= divisor;
            }
        }
        // Width and Height are read after Assign, so they are those of the variant when one was
        // taken.
        ResizeImageList(*list, int(std::lround(list->Width() * factor)),
                        int(std::lround(list->Height() * factor)));
    }
}

// Exchanges the contents of each "Dark" list with its namesake, such as "DarkToolbar" with
// "Toolbar". The list objects stay where they are, so pointers to them keep working. Nothing here
// asks which theme is on: the caller decides, and a second call swaps the same pairs back.
void ApplyThemeImageLists(QObject* Form) {
    const std::map<QString, TImageList*> lists = ImageListsOf(Form);
    for (const auto& [name, list] : lists) {
        if (!name.startsWith(QLatin1String("Dark")) || VariantPercent(name) > 0) continue;
        if (TImageList* normal = FindList(lists, name.mid(4)); normal && normal != list) list->Swap(*normal);
    }
}

// --- Theme ------------------------------------------------------------------------

namespace {

// Empty means not known yet, which differs from a known false. SystemUsesDarkTheme fills it and
// ResetSystemDarkThemeCache empties it.
std::optional<bool>& DarkThemeAnswer() {
    static std::optional<bool> answer;
    return answer;
}

// Asks the desktop portal over the session bus for its colour scheme. No value means that no
// usable answer came (no bus, an error or timeout, something that is not a number, or a build
// without D-Bus), and the caller then turns to the GTK file.
std::optional<bool> PortalColorScheme() {
#if defined(QT_DBUS_LIB)
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
    call << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
    // A portal that hangs must not hold up the start of a window.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 1000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
    QVariant value = reply.arguments().constFirst();
    // Read answers a variant wrapped in a variant.
    for (int depth = 0; depth < 3 && value.canConvert<QDBusVariant>(); ++depth)
        value = value.value<QDBusVariant>().variant();
    bool ok = false;
    const uint scheme = value.toUInt(&ok);
    if (!ok) return std::nullopt;
    // Only 1 counts as dark. Any other number is still a definite answer, so the GTK file is not
    // read after it.
    return scheme == 1;
#else
    return std::nullopt;
#endif
}

// Reads the user's GTK 3 settings file. No value means the file could not be opened; a file that
// says nothing about dark gives false.
std::optional<bool> GtkSettingsPrefersDark() {
    QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (configHome.isEmpty()) configHome = QDir::homePath() + QStringLiteral("/.config");
    QFile file(configHome + QStringLiteral("/gtk-3.0/settings.ini"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return std::nullopt;
    bool dark = false;
    bool inSettings = false;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(u'[')) {
            // Keys count only inside the [Settings] section; another section header switches
            // reading off again.
            inSettings = line.compare(QLatin1String("[Settings]"), Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (!inSettings || eq < 0) continue;
        const QString key = line.left(eq).trimmed();
        QString value = line.mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
            value = value.mid(1, value.size() - 2);
        if (key == QLatin1String("gtk-application-prefer-dark-theme")) {
            if (value == QLatin1String("1") || value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
                dark = true;
        } else if (key == QLatin1String("gtk-theme-name")) {
            // Either key can turn dark on and neither turns it off, so a theme named
            // "Adwaita-dark" gives true even when the other key is 0.
            if (value.endsWith(QLatin1String("-dark"), Qt::CaseInsensitive)) dark = true;
        }
    }
    return dark;
}

// The switch that ResetSystemDarkThemeCache sets; while it is false the portal is never asked and
// only the GTK file counts.
bool& PortalQueryEnabled() {
    static bool enabled = true;
    return enabled;
}

// A portal that did not answer is asked again only after a while: the theme
// is read while drawing, and each try may wait for the bus.
QElapsedTimer& PortalRetryTimer() {
    static QElapsedTimer timer;
    return timer;
}
constexpr qint64 PortalRetryMs = 30000;

} // namespace

// Tries the remembered answer, then the portal, then the GTK file. The first answer found is kept
// until the next reset, even one from the file after the portal failed, so later changes of the
// desktop theme show only after ResetSystemDarkThemeCache.
bool SystemUsesDarkTheme() {
    std::optional<bool>& answer = DarkThemeAnswer();
    if (answer) return *answer;
    std::optional<bool> found;
    QElapsedTimer& retry = PortalRetryTimer();
    // An invalid timer means no failed try since the last reset, so the portal may be asked at
    // once. After a failure the drawing code is spared the wait of up to a second for the next 30
    // seconds.
    if (PortalQueryEnabled() && (!retry.isValid() || retry.hasExpired(PortalRetryMs))) {
        found = PortalColorScheme();
        if (!found) retry.start();
    }
    if (!found) found = GtkSettingsPrefersDark();
    // This false is a fallback and is not remembered, so the next call looks again.
    if (!found) return false;
    answer = found;
    return *found;
}

// Forgets the answer and the waiting time, so the next query starts afresh. AskPortal stays in
// force until the next call of this function.
void ResetSystemDarkThemeCache(bool AskPortal) {
    DarkThemeAnswer().reset();
    PortalRetryTimer().invalidate();
    PortalQueryEnabled() = AskPortal;
}

// Setting 1 is dark, 2 follows the system and any other value is light. The system is asked only
// for 2, so a fixed theme never waits for the bus.
bool IsDarkTheme() {
    const int theme = Settings::Options::Theme.Get();
    return theme == 1 || (theme == 2 && SystemUsesDarkTheme());
}

// --- Fonts and formats -------------------------------------------------------------

namespace {

// Besides real windows this accepts language forms and dialogs embedded in another widget, which
// therefore get the form font and colours set on themselves.
bool IsFontForm(const QWidget* widget) {
    return widget->isWindow() || dynamic_cast<const TLanguageForm*>(widget) ||
           dynamic_cast<const QDialog*>(widget);
}

// Walks the widget tree from the top down. Ordinary widgets are not touched and inherit from the
// nearest form above them; only forms and labels with a buddy get settings of their own.
void ApplyFormFontTo(QWidget* widget, const QFont& formFont, const QColor& textColor) {
    if (IsFontForm(widget)) {
        widget->setFont(formFont);
        // Only the text roles: the rest of the palette still follows the style.
        // The disabled group keeps the style's greyed text.
        QPalette palette;
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            palette.setColor(group, QPalette::WindowText, textColor);
            palette.setColor(group, QPalette::Text, textColor);
            palette.setColor(group, QPalette::ButtonText, textColor);
        }
        widget->setPalette(palette);
    }
    if (auto* label = qobject_cast<QLabel*>(widget); label && label->buddy()) {
        // Only the weight is set, so family and size still come from the form.
        QFont semibold;
        semibold.setWeight(QFont::DemiBold);
        label->setFont(semibold);
    }
    for (QObject* child : widget->children())
        if (auto* w = qobject_cast<QWidget*>(child)) ApplyFormFontTo(w, formFont, textColor);
}

} // namespace

QFont DefaultFormFont() {
    return QGuiApplication::font();
}

// Sets the font at 13 pixels scaled by the density, with light grey text on dark themes and dark
// grey otherwise. The colours are fixed at the time of the call, so after a theme change the
// window needs another call.
void ApplyFormFont(QWidget* Component) {
    if (!Component) return;
    QFont font = DefaultFormFont();
    font.setPixelSize(ScaleByDPI(13));
    const QColor color = IsDarkTheme() ? QColor(204, 204, 204) : QColor(51, 51, 51);
    ApplyFormFontTo(Component, font, color);
}

// Does nothing: Qt widgets already paint through a backing store.
void EnableDoubleBuffering(QWidget* Component) {
    Q_UNUSED(Component);
}

// Translates a date or time picture into a Qt display format, run by run. With "/" and ":" as
// separators, "dd/mm/yyyy hh:nn" becomes "dd'/'MM'/'yyyy hh':'mm". Letters with no meaning in a
// picture are quoted, since Qt could read them as fields.
QString PictureToQtFormat(const QString& Picture) {
    const TFormatSettings& fs = *FormatSettings();
    QString out;
    auto literal = [&out](const QString& text) {
        if (text.isEmpty()) return;
        QString quoted = text;
        // Inside a quoted Qt literal an apostrophe is written twice.
        quoted.replace(u'\'', QLatin1String("''"));
        out += u'\'' + quoted + u'\'';
    };
    const qsizetype n = Picture.size();
    bool lastWasHour = false;
    for (qsizetype i = 0; i < n;) {
        const QChar c = Picture[i];
        const QChar lower = c.toLower();
        qsizetype run = 1;
        while (i + run < n && Picture[i + run].toLower() == lower)
            ++run;
        if (c == u'\'' || c == u'"') {
            // Quoted text is copied as a literal: "d "de" mmm" gives "d 'de' MMM". When the
            // closing quote is missing, the rest of the picture is the literal.
            const qsizetype end = Picture.indexOf(c, i + 1);
            literal(Picture.mid(i + 1, (end < 0 ? n : end) - i - 1));
            i = end < 0 ? n : end + 1;
            continue;
        }
        // The half-day markers must be caught before the switch, which would quote the "a" and
        // take the "m" for a month.
        if (Picture.mid(i, 5).compare(QLatin1String("am/pm"), Qt::CaseInsensitive) == 0 ||
            Picture.mid(i, 4).compare(QLatin1String("ampm"), Qt::CaseInsensitive) == 0) {
            out += QLatin1String("AP");
            i += Picture.mid(i, 5).compare(QLatin1String("am/pm"), Qt::CaseInsensitive) == 0 ? 5 : 4;
            continue;
        }
        if (Picture.mid(i, 3).compare(QLatin1String("a/p"), Qt::CaseInsensitive) == 0) {
            out += QLatin1String("A");
            i += 3;
            continue;
        }
        switch (lower.unicode()) {
        case 'd':
            // Longer runs are cut to the longest field Qt knows, while the whole run is still
            // consumed below.
            out += QString(qMin<qsizetype>(run, 4), u'd');
            break;
        case 'y':
            out += run >= 3 ? QLatin1String("yyyy") : QLatin1String("yy");
            break;
        case 'm':
            // "m" right after an hour means minutes.
            out +=
                lastWasHour ? QString(qMin<qsizetype>(run, 2), u'm') : QString(qMin<qsizetype>(run, 4), u'M');
            break;
        case 'n':
            out += QString(qMin<qsizetype>(run, 2), u'm');
            break;
        case 'h':
            out += QString(qMin<qsizetype>(run, 2), u'h');
            break;
        case 's':
            out += QString(qMin<qsizetype>(run, 2), u's');
            break;
        case 'z':
            out += run >= 3 ? QLatin1String("zzz") : QLatin1String("z");
            break;
        case '/':
            literal(QString(run, fs.DateSeparator));
            break;
        case ':':
            literal(QString(run, fs.TimeSeparator));
            break;
        default:
            if (c.isLetter())
                literal(Picture.mid(i, run));
            else
                out += QString(run, c);
            break;
        }
        // Separators leave the flag alone, so in "h:mm" the "mm" still counts as following an
        // hour. Any other letter clears it, which makes a later "m" a month again.
        if (lower.isLetter()) lastWasHour = lower == u'h';
        i += run;
    }
    return out;
}

void SetDatePickerFormats(QWidget* Component) {
    if (!Component) return;
    const TFormatSettings& fs = *FormatSettings();
    QString dateFormat;
    if (UIValues::Formats::UseSystem.Get()) {
        dateFormat = QLocale::system().dateFormat(QLocale::ShortFormat);
        const qsizetype at = dateFormat.indexOf(QLatin1String("ddd, "));
        if (at >= 0) dateFormat.remove(at, 5);
    } else {
        dateFormat = PictureToQtFormat(fs.ShortDateFormat);
    }
    const QString timeFormat = PictureToQtFormat(fs.ShortTimeFormat);
    // QTimeEdit and QDateEdit both derive from QDateTimeEdit, so one search finds them all and the
    // casts tell them apart. A plain QDateTimeEdit keeps its format. Times follow the program's
    // format settings even when dates come from the system locale.
    for (QDateTimeEdit* edit : Component->findChildren<QDateTimeEdit*>()) {
        if (qobject_cast<QTimeEdit*>(edit))
            edit->setDisplayFormat(timeFormat);
        else if (qobject_cast<QDateEdit*>(edit))
            edit->setDisplayFormat(dateFormat);
    }
}

// --- Windows ----------------------------------------------------------------------

namespace {

TScreenListProvider& ScreenListProvider() {
    static TScreenListProvider provider;
    return provider;
}

QWidget* MainFormWidget() {
    return qobject_cast<QWidget*>(MainForm());
}

} // namespace

// The provider replaces the real screens for VirtualScreenRect and so for FitRectToScreen. An
// empty one brings the real screens back.
void SetScreenListProvider(TScreenListProvider Provider) {
    ScreenListProvider() = std::move(Provider);
}

// The bounding box of all screens, which may cover areas that no screen shows when they differ in
// size. It is empty when there is neither a provider nor a GUI application.
QRect VirtualScreenRect() {
    QList<QRect> screens;
    if (ScreenListProvider()) {
        screens = ScreenListProvider()();
    } else if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        for (const QScreen* screen : QGuiApplication::screens())
            screens.append(screen->geometry());
    }
    QRect all;
    for (const QRect& r : screens)
        all = all.united(r);
    return all;
}

// Returns Rect limited to the size of the joined screens and moved or trimmed to be reachable.
// Sideways, a window that hangs out by less than half its width stays as it is; at the top and
// bottom any overhang is corrected. With no known screen Rect comes back unchanged.
QRect FitRectToScreen(const QRect& Rect) {
    const QRect screen = VirtualScreenRect();
    if (screen.isEmpty()) return Rect;
    // Edges as left/top inclusive, right/bottom exclusive.
    const int sl = screen.left(), st = screen.top();
    const int sr = sl + screen.width(), sb = st + screen.height();
    int l = Rect.left(), t = Rect.top();
    int w = std::min(Rect.width(), screen.width());
    int h = std::min(Rect.height(), screen.height());
    int r = l + w, b = t + h;

    if (r <= sl) {
        // Wholly left of the screens: moved on, keeping its size.
        l = sl;
        r = l + w;
    } else if (sl * 2 > l + r) {
        // More than half the width lies left of the edge, so the hidden part is cut off: from -300
        // to 100 becomes 0 to 100.
        l = sl;
    }
    if ((l + r) > sr * 2) {
        // With the middle beyond the right edge the window moves left at full width. It cannot
        // pass the left edge, as its width is at most that of the screens.
        l -= r - sr;
        r = sr;
    }
    if (b <= st) {
        t = st;
        b = t + h;
    } else if (t < st) {
        t = st;
    }
    if (b > sb) {
        // The margin keeps the window off a task bar along the bottom, but
        // never pushes its caption above the screen.
        const int up = std::min(b - sb + ScaleByDPI(20), t - st);
        // On a 1080 high screen with a margin of 20, a window from 700 to 1200 moves up by 120 +
        // 20 = 140, to 560 and 1060.
        t -= up;
        b -= up;
    }
    // Back to QRect's corners, which are both inclusive, hence the minus one.
    return QRect(QPoint(l, t), QPoint(r - 1, b - 1));
}

// A hidden window is shown here only while the main form is minimized, and without activation at
// that moment; otherwise it is just raised and activated. The attribute gets its former value
// back, so later shows behave as before.
void BringWindowToFront(QWidget* Window) {
    if (!Window) return;
    QWidget* main = MainFormWidget();
    if (main && main->isMinimized() && !Window->isVisible()) {
        const bool had = Window->testAttribute(Qt::WA_ShowWithoutActivating);
        Window->setAttribute(Qt::WA_ShowWithoutActivating, true);
        Window->show();
        Window->setAttribute(Qt::WA_ShowWithoutActivating, had);
    }
    Window->raise();
    Window->activateWindow();
}

// Shows the dialog modally and returns its result, or mrNone when it was null or destroyed
// meanwhile. The wait also ends when the form is hidden, the session ends or an event handler
// throws.
int ShowModalLoop(QDialog* Form) {
    if (!Form) return mrNone;
    QCoreApplication::processEvents();
    QPointer<QWidget> active = QApplication::activeWindow();
    auto* parentModal = dynamic_cast<TParentModalForm*>(Form);
    // Reads the raw Form pointer, so it may be called only after the guarded pointer has shown
    // that the dialog still exists.
    auto result = [&]() { return parentModal ? parentModal->ModalResult() : Form->result(); };
    QPointer<QDialog> form = Form;
    const Qt::WindowModality oldModality = Form->windowModality();
    // A result left from an earlier showing would end the loop before the user saw the dialog.
    if (parentModal)
        parentModal->SetModalResult(mrNone);
    else
        Form->setResult(0);

    // While this exists, TVexaApplication::DeliverGuarded can hand it exceptions from event
    // handlers instead of reporting them. It is set up before the form is shown.
    TModalLoopExceptionTrap trap;
    Form->setWindowModality(Qt::ApplicationModal);
    Form->show();
    {
        QEventLoop loop;
        // The session-end flag is set from a handler; the timer makes sure a
        // waiting loop looks at it soon.
        QTimer poll;
        poll.setInterval(200);
        QObject::connect(&poll, &QTimer::timeout, &loop, [] {});
        poll.start();
        while (form && form->isVisible() && result() == 0 && !SessionEnding.load() && !trap.HasException())
            loop.processEvents(QEventLoop::WaitForMoreEvents);
    }
    const int modalResult = form ? result() : mrNone;
    // Handlers run by the loop may have deleted the dialog, so it is touched only through the
    // guarded pointer.
    if (form) {
        form->hide();
        form->setWindowModality(oldModality);
    }
    if (active) active->activateWindow();
    // Must come after the form is hidden and its modality restored: a kept exception leaves from
    // here, and no clean-up follows it.
    trap.RethrowIfAny();
    return modalResult;
}

// The search begins with Control itself, so an object bearing the name counts as its own parent.
// Null gives false.
bool HasParentNamed(const QString& Name, const QObject* Control) {
    for (const QObject* o = Control; o; o = o->parent())
        if (o->objectName() == Name) return true;
    return false;
}

// The nearest editor up the parent chain decides, by whether its first message is the source of
// the current drag. A null frame, or one outside any editor, counts as current.
bool IsCurrentMessageFrame(const QWidget* Frame) {
    if (!Frame) return true;
    // The frame may be docked inside the editor or be the editor itself.
    for (const QWidget* w = Frame; w; w = w->parentWidget()) {
        if (const auto* editor = dynamic_cast<const TMessageEditorInfo*>(w))
            return editor->FirstMessageID() == DragSourceItemID.load();
    }
    return true;
}

// Shows the number of hits in green or the "none" text in red. An empty search hides the label, as
// does a count of zero or less when HideWhenNone is set.
void SetFindResultLabel(QLabel* Label, const QString& SearchText, int Count, bool HideWhenNone) {
    if (!Label) return;
    const bool visible = !SearchText.isEmpty() && !(HideWhenNone && Count <= 0);
    QString text = Label->text();
    if (visible) {
        QPalette palette = Label->palette();
        palette.setColor(QPalette::WindowText, Count > 0 ? QColor(0, 128, 0) : QColor(255, 0, 0));
        // The colour is set before the early return below, so it is right even when text and
        // visibility do not change. The toolbar is laid out again only when one of those two did.
        Label->setPalette(palette);
        text = Count > 0 ? Format(GetLangStr(8842), {Count}) : GetLangStr(8841);
    }
    // isHidden: the label's own state, also while its window is not shown.
    if (visible == !Label->isHidden() && text == Label->text()) return;
    Label->setText(text);
    Label->setVisible(visible);
    RelayoutSearchToolbar();
}

// Gives the Windows virtual key code of a Qt key event, or 0 for a key not listed. F3, for
// example, is 0x70 + 2 = 114.
int VirtualKeyOfEvent(const QKeyEvent& Event) {
    const int key = Event.key();
    const bool keypad = Event.modifiers().testFlag(Qt::KeypadModifier);
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return key; // 0x41 .. 0x5A
    // The keypad has codes of its own: its 5 gives 0x65, the one in the main row 0x35.
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return keypad ? 0x60 + (key - Qt::Key_0) : key;
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return 0x70 + (key - Qt::Key_F1);
    // Has to come before the general switch, which maps the same Qt keys to the main keyboard:
    // plus is 107 here and 187 there. Keypad keys not listed, such as Home or Enter, fall through
    // to it.
    if (keypad) {
        switch (key) {
        case Qt::Key_Asterisk: return 106;
        case Qt::Key_Plus: return 107;
        case Qt::Key_Minus: return 109;
        case Qt::Key_Period:
        case Qt::Key_Comma: return 110;
        case Qt::Key_Slash: return 111;
        default: break;
        }
    }
    switch (key) {
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return 9;
    case Qt::Key_Clear: return 12;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Shift: return 16;
    case Qt::Key_Control: return 17;
    case Qt::Key_Alt: return 18;
    case Qt::Key_Pause: return 19;
    case Qt::Key_CapsLock: return 20;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Space: return 32;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Print: return 44;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Delete: return 46;
    case Qt::Key_Meta: return 0x5B;
    case Qt::Key_Menu: return 0x5D;
    case Qt::Key_NumLock: return 0x90;
    case Qt::Key_ScrollLock: return 0x91;
    // The main keyboard's punctuation keys by their unshifted and shifted
    // characters of the US layout.
    case Qt::Key_Semicolon:
    case Qt::Key_Colon: return 186;
    case Qt::Key_Equal:
    case Qt::Key_Plus: return 187;
    case Qt::Key_Comma:
    case Qt::Key_Less: return 188;
    case Qt::Key_Minus:
    case Qt::Key_Underscore: return 189;
    case Qt::Key_Period:
    case Qt::Key_Greater: return 190;
    case Qt::Key_Slash:
    case Qt::Key_Question: return 191;
    case Qt::Key_QuoteLeft:
    case Qt::Key_AsciiTilde: return 192;
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft: return 219;
    case Qt::Key_Backslash:
    case Qt::Key_Bar: return 220;
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight: return 221;
    case Qt::Key_Apostrophe:
    case Qt::Key_QuoteDbl: return 222;
    default: return 0;
    }
}
