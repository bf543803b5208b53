/*
 * Types a user name and password into another program's window by faking key presses on the X
 * server. A run picks the nearest suitable window stacked below the main one, waits until no
 * modifier is down, activates that window, confirms that it holds the focus, and then sends the
 * text one code point at a time. Each stage can end the run with its own result before any key is
 * sent. X errors are swallowed for the whole run, and keycodes borrowed for unusual characters are
 * handed back at the end. Timeouts, test callbacks and the logged-once flag live in one shared
 * hooks object. Builds without X11 support get stubs that report no display.
 */
#include "modules/passwords/AutoType.h"

#include "core/settings/Diagnostics.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QList>
#include <QSet>
#include <QThread>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>
#include <unistd.h>
#include <vector>

#if defined(VEXA_PASSWORDS_X11)
// Xlib last: its macros clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#endif

namespace {

// Callers pass fixed texts only; keep UserName and Password out of this call.
void AutoTypeLog(const QString& Text) {
    LogDiagnosticLine(QStringLiteral("passwords"), Text);
}

} // namespace

// One object for the whole process, built on first use and returned by reference, so a changed
// timeout or callback applies to the next read.
TAutoTypeHooks& AutoTypeHooks() {
    static TAutoTypeHooks hooks;
    return hooks;
}

quint32 AutoTypeKeySym(char32_t CodePoint) {
    switch (CodePoint) {
    case 8: return 0xFF08;  // BackSpace
    case 9: return 0xFF09;  // Tab
    case 13: return 0xFF0D; // Return
    case 27: return 0xFF1B; // Escape
    default: break;
    }
    // The four control characters that can be typed have returned by now. Others, such as a line
    // feed (10), give 0, which the typing loop skips.
    if (CodePoint < 32 || CodePoint == 0x7F) return 0;
    if (CodePoint < 0x100) return quint32(CodePoint);
    // X11 keysyms equal the code point in Latin-1 and add 0x01000000 beyond it: U+00E9 stays 0xE9,
    // while U+20AC becomes 0x010020AC.
    return 0x01000000u + quint32(CodePoint);
}

#if defined(VEXA_PASSWORDS_X11)

namespace {

::Display* AutoTypeDisplay() {
    // The connection returned further down belongs to Qt and is only borrowed, so it must not be
    // closed here.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->display() : nullptr;
}

// Windows vanish at any time: errors of a request are noted, not fatal.
int AutoTypeErrors = 0;
// Xlib's default handler ends the process, so a window closing between two requests would take the
// application down. Xlib ignores the returned value.
int AutoTypeOnError(::Display*, XErrorEvent*) {
    ++AutoTypeErrors;
    return 0;
}

// The handler is process-wide and errors arrive asynchronously, hence a sync at both ends. The
// first delivers errors of earlier requests to the old handler; the last makes sure errors of this
// scope arrive before the old handler is back.
class TAutoTypeErrorScope {
public:
    explicit TAutoTypeErrorScope(::Display* D) : FDisplay(D) {
        XSync(FDisplay, False);
        AutoTypeErrors = 0;
        FOld = XSetErrorHandler(AutoTypeOnError);
    }
    ~TAutoTypeErrorScope() {
        XSync(FDisplay, False);
        XSetErrorHandler(FOld);
    }

private:
    ::Display* FDisplay;
    int (*FOld)(::Display*, XErrorEvent*) = nullptr;
};

Atom AutoTypeAtom(::Display* D, const char* Name) {
    return XInternAtom(D, Name, False);
}

// A property of 32-bit items (windows, atoms, cardinals).
std::vector<unsigned long> AutoTypeLongs(::Display* D, Window W, Atom Property, Atom Type) {
    std::vector<unsigned long> values;
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The length counts 32-bit units, so at most 65536 items are read. A failed request, an absent
    // property or one of another type all come back as an empty list.
    if (XGetWindowProperty(D, W, Property, 0, 65536, False, Type, &actual, &format, &count, &after, &data) ==
            Success &&
        data && format == 32) {
        // Xlib delivers 32-bit items as C longs, which take 8 bytes each on 64-bit Linux; reading
        // them as quint32 would split them.
        auto* items = reinterpret_cast<unsigned long*>(data);
        values.assign(items, items + count);
    }
    if (data) XFree(data);
    return values;
}

// Prefers the UTF-8 title and falls back to the older WM_NAME, decoded in the local encoding, when
// the first is missing or empty.
QString AutoTypeCaption(::Display* D, Window W) {
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    QString caption;
    if (XGetWindowProperty(D, W, AutoTypeAtom(D, "_NET_WM_NAME"), 0, 4096, False, AutoTypeAtom(D, "UTF8_STRING"),
                           &actual, &format, &count, &after, &data) == Success &&
        data && format == 8)
        caption = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(count));
    if (data) XFree(data);
    if (!caption.isEmpty()) return caption;
    XTextProperty text{};
    if (XGetWMName(D, W, &text) && text.value) {
        caption = QString::fromLocal8Bit(reinterpret_cast<const char*>(text.value), qsizetype(text.nitems));
        XFree(text.value);
    }
    return caption;
}

// A minimized window may stay mapped and carry only the hidden state, so both are checked. A
// window that has vanished fails the attribute query and counts as not viewable.
bool AutoTypeViewable(::Display* D, Window W) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(D, W, &attributes) || attributes.map_state != IsViewable) return false;
    const Atom hidden = AutoTypeAtom(D, "_NET_WM_STATE_HIDDEN");
    for (unsigned long state : AutoTypeLongs(D, W, AutoTypeAtom(D, "_NET_WM_STATE"), XA_ATOM))
        if (state == hidden) return false;
    return true;
}

// The top-level windows from bottom to top.
std::vector<Window> AutoTypeStacking(::Display* D, Window Root) {
    std::vector<unsigned long> list = AutoTypeLongs(D, Root, AutoTypeAtom(D, "_NET_CLIENT_LIST_STACKING"), XA_WINDOW);
    if (!list.empty()) return {list.begin(), list.end()};
    // Used when the root window carries no stacking list. XQueryTree also reports children
    // bottom-most first, so the order callers rely on holds.
    std::vector<Window> windows;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(D, Root, &root, &parent, &children, &count) && children) windows.assign(children, children + count);
    if (children) XFree(children);
    return windows;
}

// Calling winId() on a widget without a native window would create one, so only widgets already
// created are asked.
QSet<Window> AutoTypeOwnWindows() {
    QSet<Window> own;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->testAttribute(Qt::WA_WState_Created)) own.insert(Window(w->winId()));
    return own;
}

// Climbs owners (WM_TRANSIENT_FOR) to the top-level ancestor; stops at the
// main window, the root, or an owner seen before.
Window AutoTypeTopLevel(::Display* D, Window W, Window Root, Window Main) {
    // Guards against owner cycles: with 5 owned by 3 and 3 owned by 5, the climb from 5 moves to 3
    // and stops there.
    QSet<Window> seen{W};
    for (;;) {
        Window owner = 0;
        if (!XGetTransientForHint(D, W, &owner) || owner == 0 || owner == Root || owner == Main ||
            seen.contains(owner))
            return W;
        seen.insert(owner);
        W = owner;
    }
}

Window AutoTypeFindTarget(::Display* D, Window Root, Window Main) {
    const std::vector<Window> stacking = AutoTypeStacking(D, Root);
    const QSet<Window> own = AutoTypeOwnWindows();
    const Atom pidAtom = AutoTypeAtom(D, "_NET_WM_PID");
    const unsigned long ourPid = static_cast<unsigned long>(::getpid());
    // With a stacking of {A, B, Main, C}, at becomes 2 and the search tries B, then A; C lies
    // above and is ignored. If Main is not listed, at stays -1, the loop never runs and the result
    // is 0.
    qsizetype at = -1;
    for (size_t i = 0; i < stacking.size(); ++i)
        if (stacking[i] == Main) at = qsizetype(i);
    for (qsizetype i = at - 1; i >= 0; --i) {
        // A dialog stands for its owner: the checks below, and later the activation, apply to the
        // ancestor and not to the dialog itself.
        const Window top = AutoTypeTopLevel(D, stacking[size_t(i)], Root, Main);
        if (top == Main || own.contains(top)) continue;
        const std::vector<unsigned long> pid = AutoTypeLongs(D, top, pidAtom, XA_CARDINAL);
        // Catches windows of this process that are not top-level widgets. A window that states no
        // process id passes this check.
        if (!pid.empty() && pid.front() == ourPid) continue;
        if (!AutoTypeViewable(D, top)) continue;
        if (AutoTypeCaption(D, top).trimmed().isEmpty()) continue;
        return top;
    }
    return 0;
}

bool AutoTypeSupports(::Display* D, Window Root, Atom What) {
    for (unsigned long atom : AutoTypeLongs(D, Root, AutoTypeAtom(D, "_NET_SUPPORTED"), XA_ATOM))
        if (atom == What) return true;
    return false;
}

// Asks the window manager when it announces support for such requests, otherwise raises and
// focuses the window directly. Neither way proves success, so the focus must be confirmed
// afterwards.
void AutoTypeActivate(::Display* D, Window Root, Window Target) {
    const Atom active = AutoTypeAtom(D, "_NET_ACTIVE_WINDOW");
    if (AutoTypeSupports(D, Root, active)) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = Target;
        event.xclient.message_type = active;
        event.xclient.format = 32;
        event.xclient.data.l[0] = 2; // a pager-like request: the user asked
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(D, Root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    } else {
        XRaiseWindow(D, Target);
        XSetInputFocus(D, Target, RevertToParent, CurrentTime);
    }
    XSync(D, False);
}

// The focus often sits in a child of the target, so this climbs the parents from W until it meets
// Target. No focus (0), reaching the root or a failed query means false.
bool AutoTypeIsWithin(::Display* D, Window W, Window Target, Window Root) {
    QSet<Window> seen;
    while (W != 0 && W != Root && !seen.contains(W)) {
        if (W == Target) return true;
        seen.insert(W);
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(D, W, &root, &parent, &children, &count)) return false;
        if (children) XFree(children);
        W = parent;
    }
    return false;
}

// Blocks the calling thread, polling every 10 ms. The focus is tested before the deadline, so even
// a timeout of 0 gets one check.
bool AutoTypeWaitForFocus(::Display* D, Window Target, Window Root) {
    const QDeadlineTimer deadline(AutoTypeHooks().FocusTimeoutMs);
    for (;;) {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(D, &focus, &revert);
        if (AutoTypeIsWithin(D, focus, Target, Root)) return true;
        if (deadline.hasExpired()) return false;
        QThread::msleep(10);
    }
}

bool AutoTypeModifiersHeld(::Display* D) {
    char keys[32] = {};
    XQueryKeymap(D, keys);
    XModifierKeymap* map = XGetModifierMapping(D);
    if (!map) return false;
    bool held = false;
    // The map holds max_keypermod keycodes for each of 8 modifiers, with 0 for unused slots. The
    // key state is one bit per keycode: code 50 is bit 2 of byte 6. Only keys that are down count,
    // so a Caps Lock that is on but released does not.
    for (int i = 0; i < 8 * map->max_keypermod && !held; ++i) {
        const KeyCode code = map->modifiermap[i];
        if (code && (keys[code / 8] & (1 << (code % 8)))) held = true;
    }
    XFreeModifiermap(map);
    return held;
}

bool AutoTypeWaitForModifiers(::Display* D) {
    if (!AutoTypeModifiersHeld(D)) return true;
    // Reached only when a modifier is down at the start, and once per wait, not once per poll.
    if (AutoTypeHooks().WaitingForModifiers) AutoTypeHooks().WaitingForModifiers();
    const QDeadlineTimer deadline(AutoTypeHooks().ModifierTimeoutMs);
    while (AutoTypeModifiersHeld(D)) {
        if (deadline.hasExpired()) return false;
        QThread::msleep(10);
    }
    return true;
}

// Types keysyms; those on no keycode's first two levels go through spare
// keycodes whose mapping is put back afterwards, also when typing fails.
// The mapping is read from the server, not from Xlib's cache, which the
// toolkit's own event handling never refreshes.
class TAutoTypeKeyboard {
public:
    explicit TAutoTypeKeyboard(::Display* D) : FDisplay(D) {
        XDisplayKeycodes(D, &FMin, &FMax);
        KeySym* syms = XGetKeyboardMapping(D, KeyCode(FMin), FMax - FMin + 1, &FPer);
        if (syms) {
            // Takes a snapshot with one row of FPer keysyms per keycode. Later bindings do not
            // change it, so it keeps the original mapping.
            FMap.assign(syms, syms + size_t(FMax - FMin + 1) * size_t(FPer));
            XFree(syms);
        }
        int level = 0;
        FShift = Find(XK_Shift_L, level);
    }
    ~TAutoTypeKeyboard() { Restore(); }

    // For 'A' on the second level of its key, this sends Shift down, key down, key up, Shift up.
    // Find leaves level at 0 when it fails, so a freshly bound keycode is pressed without Shift.
    void Type(KeySym Sym) {
        int level = 0;
        KeyCode code = Find(Sym, level);
        if (!code) code = Bind(Sym);
        if (!code) return;
        const bool shift = level == 1 && FShift;
        if (shift) Key(FShift, true);
        Key(code, true);
        Key(code, false);
        if (shift) Key(FShift, false);
    }

    // Clearing the list at the end makes a second call do nothing, so the explicit call and the
    // destructor can both run.
    void Restore() {
        if (FBound.empty()) return;
        if (AutoTypeHooks().BeforeMappingRestored) AutoTypeHooks().BeforeMappingRestored();
        for (TBound& bound : FBound)
            XChangeKeyboardMapping(FDisplay, bound.Code, int(bound.Old.size()), bound.Old.data(), 1);
        XSync(FDisplay, False);
        FBound.clear();
    }

private:
    struct TBound {
        KeyCode Code;
        std::vector<KeySym> Old;
        KeySym Sym;
    };

    KeySym At(int Code, int Level) const {
        if (Level >= FPer || Code < FMin || Code > FMax) return NoSymbol;
        // Rows start at FMin: with FMin 8 and FPer 7, keycode 38 begins at index 210.
        return FMap[size_t(Code - FMin) * size_t(FPer) + size_t(Level)];
    }

    // A keycode holding Sym on its first or second level (Level says which).
    KeyCode Find(KeySym Sym, int& Level) const {
        // Levels form the outer loop, so an unshifted match on any key wins over a shifted one.
        // The result 0 can mean "not found" because X keycodes start at 8.
        for (int l = 0; l < 2; ++l)
            for (int code = FMin; code <= FMax; ++code)
                if (At(code, l) == Sym) {
                    Level = l;
                    return KeyCode(code);
                }
        return 0;
    }

    // A character that occurs again reuses its earlier keycode. Otherwise the highest keycode with
    // no keysym on any level is taken.
    KeyCode Bind(KeySym Sym) {
        for (const TBound& bound : FBound)
            if (bound.Sym == Sym) return bound.Code;
        for (int code = FMax; code >= FMin; --code) {
            bool empty = true;
            for (int l = 0; l < FPer; ++l)
                if (At(code, l) != NoSymbol) empty = false;
            // The snapshot still shows borrowed keycodes as empty, so they have to be excluded
            // separately.
            for (const TBound& bound : FBound)
                if (bound.Code == code) empty = false;
            if (!empty) continue;
            const auto from = FMap.begin() + std::ptrdiff_t(code - FMin) * FPer;
            FBound.push_back({KeyCode(code), std::vector<KeySym>(from, from + FPer), Sym});
            // Both levels get the same keysym, so the Shift state does not alter what is typed.
            KeySym both[2] = {Sym, Sym};
            XChangeKeyboardMapping(FDisplay, code, 2, both, 1);
            // Waits until the server has handled the new mapping before any key event uses it.
            XSync(FDisplay, False);
            return KeyCode(code);
        }
        return 0;
    }

    // The last argument of the XTest call is a delay in milliseconds; CurrentTime is 0 and thus
    // means none. Syncing after each event lets the server handle presses and releases one by one.
    void Key(KeyCode Code, bool Down) {
        XTestFakeKeyEvent(FDisplay, Code, Down ? True : False, CurrentTime);
        XSync(FDisplay, False);
    }

    ::Display* FDisplay;
    int FMin = 8, FMax = 255, FPer = 0;
    std::vector<KeySym> FMap;
    KeyCode FShift = 0;
    std::vector<TBound> FBound;
};

} // namespace

bool AutoTypeAvailable() {
    if (AutoTypeDisplay()) return true;
    // The flag sits in the shared hooks, so repeated calls write one line until something resets
    // it.
    if (!AutoTypeHooks().OffLogged) {
        AutoTypeHooks().OffLogged = true;
        AutoTypeLog(QStringLiteral("Auto-type needs an X11 display; it is off on this one."));
    }
    return false;
}

TAutoTypeResult AutoTypeCredentials(QWidget* MainWindow, const QString& UserName, const QString& Password) {
    ::Display* display = AutoTypeDisplay();
    if (!display || !MainWindow || !AutoTypeAvailable()) return TAutoTypeResult::NoDisplay;
    // Declared before the keyboard and so destroyed after it: requests that restore the mapping
    // still run under the tolerant handler.
    TAutoTypeErrorScope errors(display);
    const Window root = DefaultRootWindow(display);
    const Window main = Window(MainWindow->window()->winId());
    const Window target = AutoTypeFindTarget(display, root, main);
    if (!target) return TAutoTypeResult::NoTarget;
    // Waiting comes before activation, so a run given up here leaves the window order and focus
    // alone. A held Ctrl would turn typed letters into shortcuts in the target.
    if (!AutoTypeWaitForModifiers(display)) {
        AutoTypeLog(QStringLiteral("Auto-type: a modifier key stayed pressed; nothing was typed"));
        return TAutoTypeResult::ModifiersHeld;
    }
    AutoTypeActivate(display, root, target);
    if (!AutoTypeWaitForFocus(display, target, root)) {
        AutoTypeLog(QStringLiteral("Auto-type: the target window did not take the focus"));
        return TAutoTypeResult::FocusRefused;
    }
    const QString text = UserName + QLatin1Char('\t') + Password + QLatin1Char('\r');
    TAutoTypeKeyboard keyboard(display);
    // Going through UCS-4 turns a surrogate pair into one code point and so one keysym: U+1F600 is
    // typed as 0x0101F600.
    for (uint point : text.toUcs4())
        if (const quint32 sym = AutoTypeKeySym(char32_t(point))) keyboard.Type(KeySym(sym));
    // Puts the mapping back before success is reported; the destructor then finds nothing left to
    // restore.
    keyboard.Restore();
    return TAutoTypeResult::Typed;
}

#else

bool AutoTypeAvailable() {
    if (!AutoTypeHooks().OffLogged) {
        AutoTypeHooks().OffLogged = true;
        AutoTypeLog(QStringLiteral("Auto-type needs an X11 display; it is off on this one."));
    }
    return false;
}

// The call is made for its one-time log line; its result is always false here.
TAutoTypeResult AutoTypeCredentials(QWidget*, const QString&, const QString&) {
    AutoTypeAvailable();
    return TAutoTypeResult::NoDisplay;
}

#endif
