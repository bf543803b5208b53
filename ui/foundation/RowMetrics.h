#pragma once
// The row heights every list, tree and grid of the program takes by
// default, computed from the chosen font size by the main window (and again
// whenever that size changes). Before the first computation all are 0: a
// view then keeps its own height. User-interface thread only.

struct TRowMetrics {
    // The height of "0" in the chosen font size.
    int TextHeight = 0;
    int ListRow = 0;
    int TreeRow = 0;
    int GridRow = 0;
};

inline TRowMetrics& ProgramRowMetrics() {
    static TRowMetrics metrics;
    return metrics;
}
