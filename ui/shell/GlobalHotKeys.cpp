/*
 * Turns stored shortcuts into X11 key grabs on the root windows and hands matching presses to one
 * handler. Register goes from shortcut to keysym to keycode, grabs that keycode with each lock
 * variant and records it in Grabs, where nativeEventFilter looks up incoming presses. NumLockMask
 * has to be read before the first grab, because grabbing and releasing both derive their variants
 * from it. A null Connection marks the whole object as unavailable. Without VEXA_SHELL_X11 the
 * second half supplies the same interface, which registers nothing.
 */
#include "ui/shell/GlobalHotKeys.h"

#include "core/settings/Diagnostics.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeySequence>
#include <QPointer>
#include <QTimer>
#include <map>
#include <vector>

#if defined(VEXA_SHELL_X11)
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>
#include <xcb/xcb.h>
#endif

namespace {

// Keysyms of the keys the program's key table names, by Qt key (X11's
// keysymdef values; letters and digits follow by range).
struct TGlobalHotKeysPair {
    int Key;
    quint32 Keysym;
};
constexpr TGlobalHotKeysPair GlobalHotKeysTable[] = {
    {Qt::Key_Backspace, 0xff08}, {Qt::Key_Tab, 0xff09},        {Qt::Key_Clear, 0xff0b},
    {Qt::Key_Return, 0xff0d},    {Qt::Key_Pause, 0xff13},      {Qt::Key_Escape, 0xff1b},
    {Qt::Key_Space, 0x0020},     {Qt::Key_PageUp, 0xff55},     {Qt::Key_PageDown, 0xff56},
    {Qt::Key_End, 0xff57},       {Qt::Key_Home, 0xff50},       {Qt::Key_Left, 0xff51},
    {Qt::Key_Up, 0xff52},        {Qt::Key_Right, 0xff53},      {Qt::Key_Down, 0xff54},
    {Qt::Key_Print, 0xff61},     {Qt::Key_Insert, 0xff63},     {Qt::Key_Delete, 0xffff},
    {Qt::Key_Help, 0xff6a},      {Qt::Key_Menu, 0xff67},       {Qt::Key_Semicolon, 0x003b},
    {Qt::Key_Equal, 0x003d},     {Qt::Key_Comma, 0x002c},      {Qt::Key_Minus, 0x002d},
    {Qt::Key_Period, 0x002e},    {Qt::Key_Slash, 0x002f},      {Qt::Key_QuoteLeft, 0x0060},
    {Qt::Key_BracketLeft, 0x005b}, {Qt::Key_Backslash, 0x005c}, {Qt::Key_BracketRight, 0x005d},
    {Qt::Key_Apostrophe, 0x0027},
};
// The keypad's own keysyms.
constexpr TGlobalHotKeysPair GlobalHotKeysKeypadTable[] = {
    {Qt::Key_Asterisk, 0xffaa}, {Qt::Key_Plus, 0xffab},  {Qt::Key_Minus, 0xffad},
    {Qt::Key_Period, 0xffae},   {Qt::Key_Slash, 0xffaf},
};

} // namespace

// Key is cleared first, so a false result leaves no stale key behind. The sequence supplies only
// the key and the keypad flag; Shift, Ctrl and Alt are read from the bits of ShortCut itself.
bool ShortCutToX11Key(TShortCut ShortCut, TX11HotKey& Key) {
    Key = TX11HotKey();
    const QKeySequence sequence = ShortCutToKeySequence(ShortCut);
    if (sequence.isEmpty()) return false;
    const QKeyCombination combination = sequence[0];
    const int key = combination.key();
    const bool keypad = combination.keyboardModifiers().testFlag(Qt::KeypadModifier);
    quint32 keysym = 0;
    // Tested before the plain digits, since Qt uses the same key value for both: keypad 5 becomes
    // 0xffb5, while the 5 of the main block stays 0x35.
    if (keypad && key >= Qt::Key_0 && key <= Qt::Key_9)
        keysym = 0xffb0 + quint32(key - Qt::Key_0);
    else if (key >= Qt::Key_0 && key <= Qt::Key_9)
        keysym = quint32(key);
    else if (key >= Qt::Key_A && key <= Qt::Key_Z)
        keysym = quint32('a' + (key - Qt::Key_A)); // the unshifted keysym, as the keyboard map lists it
    else if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        keysym = 0xffbe + quint32(key - Qt::Key_F1);
    else {
        // Minus, period and slash are in both tables, so the keypad one is searched first; a key
        // it lacks falls through to the general table.
        if (keypad)
            for (const TGlobalHotKeysPair& pair : GlobalHotKeysKeypadTable)
                if (pair.Key == key) keysym = pair.Keysym;
        if (keysym == 0)
            for (const TGlobalHotKeysPair& pair : GlobalHotKeysTable)
                if (pair.Key == key) keysym = pair.Keysym;
    }
    if (keysym == 0) return false;
    Key.Keysym = keysym;
    if (ShortCut & scShift) Key.Modifiers |= X11ShiftMask;
    if (ShortCut & scCtrl) Key.Modifiers |= X11ControlMask;
    if (ShortCut & scAlt) Key.Modifiers |= X11AltMask;
    return true;
}

#if defined(VEXA_SHELL_X11)

namespace {
constexpr quint16 GlobalHotKeysLockMask = 2; // CapsLock
constexpr quint32 GlobalHotKeysNumLockKeysym = 0xff7f;
} // namespace

// The object is itself the event filter, so it must be taken off the application before it is
// destroyed.
struct TGlobalHotKeys::TPrivate : public QAbstractNativeEventFilter {
    struct TGrab {
        xcb_keycode_t Keycode = 0;
        quint16 Modifiers = 0;
    };
    THandler Handler;
    xcb_connection_t* Connection = nullptr;
    std::vector<xcb_window_t> Roots;
    // By hot key identifier. An entry exists only while all its variants are granted on all roots.
    std::map<int, TGrab> Grabs;
    quint16 NumLockMask = 16; // Mod2, unless the modifier map says otherwise
    // Context of the posted handler calls, which capture this. Deleting it discards those still
    // waiting; the QPointer turns null if the application deletes it first.
    QPointer<QObject> Guard;

    // The modifier combinations grabbed for one hot key: the locks on and off.
    std::vector<quint16> Variants(quint16 Modifiers) const {
        // X matches a grab's modifiers exactly, so Ctrl alone would miss a press made with a lock
        // on. Ctrl (4) with NumLock on 16 gives 4, 6, 20 and 22.
        return {Modifiers, quint16(Modifiers | GlobalHotKeysLockMask), quint16(Modifiers | NumLockMask),
                quint16(Modifiers | GlobalHotKeysLockMask | NumLockMask)};
    }

    // The keycodes that carry a keysym in the keyboard map (any column).
    std::vector<xcb_keycode_t> KeycodesOf(quint32 Keysym) const {
        std::vector<xcb_keycode_t> codes;
        const xcb_setup_t* setup = xcb_get_setup(Connection);
        const int first = setup->min_keycode;
        // Core keycodes run from 8 to 255, so the count is at most 248 and fits the quint8 of the
        // request.
        const int count = setup->max_keycode - setup->min_keycode + 1;
        xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(
            Connection, xcb_get_keyboard_mapping(Connection, xcb_keycode_t(first), quint8(count)), nullptr);
        if (!reply) return codes;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
        const int length = xcb_get_keyboard_mapping_keysyms_length(reply);
        const int per = reply->keysyms_per_keycode;
        for (int i = 0; per > 0 && i < length; ++i) {
            if (syms[i] != Keysym) continue;
            // The reply is one flat array with per keysyms for each keycode: with first 8 and per
            // 7, index 16 belongs to keycode 10. Indices ascend, so comparing with the last code
            // is enough to drop repeats.
            const auto code = xcb_keycode_t(first + i / per);
            if (codes.empty() || codes.back() != code) codes.push_back(code);
        }
        std::free(reply);
        return codes;
    }

    void ReadNumLockMask() {
        const std::vector<xcb_keycode_t> numLock = KeycodesOf(GlobalHotKeysNumLockKeysym);
        // Without a NumLock key, or without a reply below, the Mod2 default stays.
        if (numLock.empty()) return;
        xcb_get_modifier_mapping_reply_t* reply =
            xcb_get_modifier_mapping_reply(Connection, xcb_get_modifier_mapping(Connection), nullptr);
        if (!reply) return;
        const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply);
        const int per = reply->keycodes_per_modifier;
        // The map lists eight modifiers with per slots each, and the modifier's index is its bit:
        // index 4 gives 16, Mod2. Unused slots hold 0, hence the test for it.
        for (int mod = 0; mod < 8; ++mod)
            for (int k = 0; k < per; ++k)
                for (xcb_keycode_t code : numLock)
                    if (code != 0 && codes[mod * per + k] == code) NumLockMask = quint16(1u << mod);
        std::free(reply);
    }

    void Ungrab(const TGrab& Grab) {
        for (xcb_window_t root : Roots)
            for (quint16 mods : Variants(Grab.Modifiers)) xcb_ungrab_key(Connection, Grab.Keycode, root, mods);
        // The ungrab requests expect no reply, so they could otherwise linger in xcb's output
        // buffer and the key would stay held.
        xcb_flush(Connection);
    }

    bool nativeEventFilter(const QByteArray& EventType, void* Message, qintptr* Result) override {
        (void)Result;
        // The filter sees the events of the whole application; returning false leaves them to Qt.
        if (EventType != "xcb_generic_event_t" || Grabs.empty()) return false;
        auto* event = static_cast<xcb_generic_event_t*>(Message);
        // The top bit only marks an event sent by a client; the type is in the lower seven.
        if ((event->response_type & 0x7F) != XCB_KEY_PRESS) return false;
        auto* press = reinterpret_cast<xcb_key_press_event_t*>(event);
        bool onRoot = false;
        // A grabbed press is reported on the root it was grabbed on. Presses in the program's own
        // windows carry another window and go on to Qt.
        for (xcb_window_t root : Roots) onRoot = onRoot || press->event == root;
        if (!onRoot) return false;
        // Drops the lock bits so the state can equal the stored modifiers: Ctrl with NumLock
        // arrives as 20 and compares as 4.
        const quint16 state = press->state & (X11ShiftMask | X11ControlMask | X11AltMask);
        for (const auto& [id, grab] : Grabs) {
            if (grab.Keycode != press->detail || grab.Modifiers != state) continue;
            // Posted, as the window message would be: the handler may open
            // dialogs, which must not run inside the X event dispatch.
            const int hotKey = id;
            QTimer::singleShot(0, Guard.data(), [this, hotKey] {
                if (Handler) Handler(hotKey);
            });
            return true;
        }
        return false;
    }
};

TGlobalHotKeys::TGlobalHotKeys(THandler OnHotKey) : d(std::make_unique<TPrivate>()) {
    d->Handler = std::move(OnHotKey);
    auto* app = qGuiApp;
    // Null on any platform other than X11. The constructor then returns before making the guard or
    // installing the filter, and the destructor leaves early to match.
    auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    d->Connection = x11 ? x11->connection() : nullptr;
    if (!d->Connection) {
        // Once per run: the window may be made again (a language switch, tests).
        static bool logged = false;
        if (!logged)
            LogDiagnosticLine(QStringLiteral("MainForm"),
                              QStringLiteral("global hot keys are off: no X11 display (platform %1)")
                                  .arg(QGuiApplication::platformName()));
        logged = true;
        return;
    }
    for (xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(d->Connection)); it.rem;
         xcb_screen_next(&it))
        d->Roots.push_back(it.data->root);
    d->ReadNumLockMask();
    d->Guard = new QObject(QCoreApplication::instance());
    QCoreApplication::instance()->installNativeEventFilter(d.get());
}

// The grabs are released while d still holds the roots and the lock mask, and the filter is
// removed before d is freed.
TGlobalHotKeys::~TGlobalHotKeys() {
    if (!d->Connection) return;
    for (const auto& [id, grab] : d->Grabs) d->Ungrab(grab);
    d->Grabs.clear();
    if (QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(d.get());
    delete d->Guard.data();
}

bool TGlobalHotKeys::Available() const {
    return d->Connection != nullptr;
}

TGlobalHotKeys::TResult TGlobalHotKeys::Register(int Id, TShortCut ShortCut) {
    if (!d->Connection) return hkUnavailable;
    // Done before the new key is tried, so after hkNoKey or hkTaken the identifier has no grab,
    // not its old one.
    Unregister(Id);
    TX11HotKey key;
    if (!ShortCutToX11Key(ShortCut, key)) return hkNoKey;
    const std::vector<xcb_keycode_t> codes = d->KeycodesOf(key.Keysym);
    if (codes.empty()) return hkNoKey;
    TPrivate::TGrab grab;
    // Where several keycodes carry the keysym, only the lowest is grabbed.
    grab.Keycode = codes.front();
    grab.Modifiers = key.Modifiers;
    // Checked requests: a key that another client grabbed answers BadAccess.
    bool taken = false;
    // All requests are sent before the first answer is awaited, which spares a round trip for
    // each.
    std::vector<xcb_void_cookie_t> cookies;
    for (xcb_window_t root : d->Roots)
        for (quint16 mods : d->Variants(grab.Modifiers))
            cookies.push_back(xcb_grab_key_checked(d->Connection, 1, root, mods, grab.Keycode, XCB_GRAB_MODE_ASYNC,
                                                   XCB_GRAB_MODE_ASYNC));
    // Runs through all cookies even after a failure, so that each error is fetched and freed. One
    // refused variant is enough to give up the key.
    for (const xcb_void_cookie_t& cookie : cookies) {
        if (xcb_generic_error_t* error = xcb_request_check(d->Connection, cookie)) {
            taken = true;
            std::free(error);
        }
    }
    if (taken) {
        // The variants that did succeed are released again.
        d->Ungrab(grab);
        return hkTaken;
    }
    // Recorded only after every variant was granted, so the filter never matches a partial grab.
    d->Grabs[Id] = grab;
    return hkRegistered;
}

// An unknown identifier is ignored, which lets Register call this unconditionally.
void TGlobalHotKeys::Unregister(int Id) {
    const auto it = d->Grabs.find(Id);
    if (it == d->Grabs.end()) return;
    d->Ungrab(it->second);
    d->Grabs.erase(it);
}

bool TGlobalHotKeys::IsRegistered(int Id) const {
    return d->Grabs.count(Id) != 0;
}

#else

// Empty, but it must be a complete type here for the unique_ptr to create and delete it.
struct TGlobalHotKeys::TPrivate {};

TGlobalHotKeys::TGlobalHotKeys(THandler OnHotKey) : d(std::make_unique<TPrivate>()) {
    (void)OnHotKey;
    static bool logged = false;
    if (!logged) LogDiagnosticLine(QStringLiteral("MainForm"), QStringLiteral("global hot keys are off: built without X11"));
    logged = true;
}
TGlobalHotKeys::~TGlobalHotKeys() = default;
bool TGlobalHotKeys::Available() const {
    return false;
}
TGlobalHotKeys::TResult TGlobalHotKeys::Register(int, TShortCut) {
    return hkUnavailable;
}
void TGlobalHotKeys::Unregister(int) {}
bool TGlobalHotKeys::IsRegistered(int) const {
    return false;
}

#endif
