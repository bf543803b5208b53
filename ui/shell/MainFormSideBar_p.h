#pragma once
// Shared by the side-bar and view-switch units of the main window.

// While one lives, the main window's next side-bar rebuild places only the
// panes already made and leaves the others to a queued rebuild that runs
// after the switched-to module has painted its list (their hosts take their
// room at once, so the module's layout does not change when they come).
// A module switch holds one around its rebuild.
class TSideBarDeferNewPanes {
public:
    TSideBarDeferNewPanes();
    ~TSideBarDeferNewPanes();
    TSideBarDeferNewPanes(const TSideBarDeferNewPanes&) = delete;
    TSideBarDeferNewPanes& operator=(const TSideBarDeferNewPanes&) = delete;
    // True once for the rebuild that takes it (a rebuild nested in it
    // builds as usual).
    static bool Take();
};
