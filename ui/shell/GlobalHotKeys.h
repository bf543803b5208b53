#pragma once
// System-wide hot keys on an X11 display: each one is a key grab on the
// root window of the application's X connection (with the NumLock and
// CapsLock variants, so the locks do not hide it). A press reaches the
// handler on the user-interface thread, posted like a window message.
// Without an X11 display (Wayland, offscreen) nothing can be registered.
// One instance per main window; user-interface thread only.

#include "core/utils/FileUtils.h"

#include <QtGlobal>
#include <functional>
#include <memory>

// An X key: the keysym and the core modifier mask (Shift 1, Control 4,
// Mod1 = Alt 8).
struct TX11HotKey {
    quint32 Keysym = 0;
    quint16 Modifiers = 0;
};
inline constexpr quint16 X11ShiftMask = 1;
inline constexpr quint16 X11ControlMask = 4;
inline constexpr quint16 X11AltMask = 8;

// The X key of a stored shortcut (virtual key and modifier bits, through
// the program's key table); false when it names no key.
bool ShortCutToX11Key(TShortCut ShortCut, TX11HotKey& Key);

class TGlobalHotKeys {
public:
    using THandler = std::function<void(int Id)>;
    explicit TGlobalHotKeys(THandler OnHotKey);
    ~TGlobalHotKeys();
    TGlobalHotKeys(const TGlobalHotKeys&) = delete;
    TGlobalHotKeys& operator=(const TGlobalHotKeys&) = delete;

    // An X11 display is there.
    bool Available() const;
    enum TResult { hkRegistered, hkNoKey, hkTaken, hkUnavailable };
    // Grabs the key for the identifier (a grab of the same identifier is
    // replaced). hkTaken: another client holds the key (BadAccess).
    TResult Register(int Id, TShortCut ShortCut);
    void Unregister(int Id);
    bool IsRegistered(int Id) const;

private:
    struct TPrivate;
    std::unique_ptr<TPrivate> d;
};
