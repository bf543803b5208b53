// The X key of a stored shortcut: the program's key table, then the X
// keysym (values of X11's keysymdef).
#include "ui/shell/GlobalHotKeys.h"

#include <gtest/gtest.h>

namespace {

TEST(GlobalHotKeysTest, storedShortcutsMapToXKeys) {
    struct TCase {
        TShortCut Stored;
        quint32 Keysym;
        quint16 Modifiers;
    };
    const TCase cases[] = {
        {scCtrl | scAlt | 0x54, 0x74 /* t */, X11ControlMask | X11AltMask},
        {scShift | 0x70, 0xffbe /* F1 */, X11ShiftMask},
        {scCtrl | 0x39, 0x39 /* 9 */, X11ControlMask},
        {scAlt | 0x60, 0xffb0 /* KP_0 */, X11AltMask},
        {scCtrl | 0x6B, 0xffab /* KP_Add */, X11ControlMask},
        {scCtrl | 0xBD, 0x2d /* minus */, X11ControlMask},
        {0x2E, 0xffff /* Delete */, 0},
    };
    for (const TCase& c : cases) {
        TX11HotKey key;
        ASSERT_TRUE(ShortCutToX11Key(c.Stored, key)) << std::hex << c.Stored;
        EXPECT_EQ(key.Keysym, c.Keysym) << std::hex << c.Stored;
        EXPECT_EQ(key.Modifiers, c.Modifiers) << std::hex << c.Stored;
    }
    TX11HotKey none;
    EXPECT_FALSE(ShortCutToX11Key(scCtrl | 0x07, none)) << "a virtual key without a key";
    EXPECT_FALSE(ShortCutToX11Key(0, none));
}

} // namespace
