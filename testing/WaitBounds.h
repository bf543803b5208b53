#pragma once
// The one upper bound tests put on a wait: far above what any load on any
// machine makes of a quick answer, so only a hang reaches it. A test that
// checks that the program cuts a wait short gives the program a wait of a
// minute or more to cut (a stalled server, a long pause), so the bound
// still tells the two apart.

namespace vexatest {

inline constexpr int HangBoundMs = 20000;

} // namespace vexatest
