/*
 * Checks the registry that hands out an implementation pointer by interface type: registering,
 * lookup, removal, and a scope that puts another object in place for a while. The registry
 * outlives a single test, so each test unregisters what it registered and a later lookup of that
 * type starts from nullptr again.
 */
#include "ui/shell/ShellInterfaces.h"

#include <gtest/gtest.h>

namespace {

class IShellProbeA {
public:
    virtual ~IShellProbeA() = default;
    virtual int Answer() = 0;
};
class IShellProbeB {
public:
    virtual ~IShellProbeB() = default;
    virtual int Answer() = 0;
};
// One object behind two interfaces. The single Answer overrides both bases, so the number shows
// which object a lookup returned, whichever interface it went through.
class TShellProbe final : public IShellProbeA, public IShellProbeB {
public:
    explicit TShellProbe(int Value) : FValue(Value) {}
    int Answer() override { return FValue; }

private:
    int FValue;
};

TEST(ShellInterfaces, anInterfaceIsFoundByItsOwnTypeOnlyAndGoneAfterItsRegistrationEnds) {
    TShellProbe probe(7);
    EXPECT_EQ(ShellInterface<IShellProbeA>(), nullptr);
    RegisterShellInterface<IShellProbeA>(&probe);
    ASSERT_NE(ShellInterface<IShellProbeA>(), nullptr);
    EXPECT_EQ(ShellInterface<IShellProbeA>()->Answer(), 7);
    // The same object behind another interface is not found through it.
    EXPECT_EQ(ShellInterface<IShellProbeB>(), nullptr);
    // Only the registered implementation takes its registration away.
    TShellProbe other(8);
    UnregisterShellInterface<IShellProbeA>(&other);
    EXPECT_EQ(ShellInterface<IShellProbeA>(), static_cast<IShellProbeA*>(&probe));
    UnregisterShellInterface<IShellProbeA>(&probe);
    EXPECT_EQ(ShellInterface<IShellProbeA>(), nullptr);
}

TEST(ShellInterfaces, aScopedFakeStandsInAndTheEarlierImplementationComesBack) {
    TShellProbe program(1);
    RegisterShellInterface<IShellProbeB>(&program);
    {
        TShellProbe fake(2);
        TShellInterfaceScope<IShellProbeB> scope(&fake);
        EXPECT_EQ(ShellInterface<IShellProbeB>()->Answer(), 2);
    }
    EXPECT_EQ(ShellInterface<IShellProbeB>()->Answer(), 1);
    UnregisterShellInterface<IShellProbeB>(&program);
    {
        TShellProbe fake(3);
        // Nothing is registered at this point, so the end of the scope has to bring back nullptr,
        // just as it brought back the program's object above.
        TShellInterfaceScope<IShellProbeB> scope(&fake);
        EXPECT_EQ(ShellInterface<IShellProbeB>()->Answer(), 3);
    }
    EXPECT_EQ(ShellInterface<IShellProbeB>(), nullptr);
}

} // namespace
