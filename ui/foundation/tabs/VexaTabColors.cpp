/*
 * Stores tab and caption colours and asks the tab control to repaint when one really changes. The
 * setters write through StoreColor and call Changed only if it reports a new value.
 */
#include "ui/foundation/tabs/VexaTabColors.h"

#include "ui/foundation/tabs/VexaCustomTabControl.h"

namespace {
// Returns true only when the field took a new value, so setting the same colour again causes no
// repaint.
template <class T> bool StoreColor(T& Field, T Value) {
    if (Field == Value) return false;
    Field = Value;
    return true;
}
} // namespace

void TVexaTabColors::Changed() {
    if (FTabControl) FTabControl->InvalidateTabs();
}
void TVexaTabColors::SetHighlightBar(TColor Value) {
    if (StoreColor(FHighlightBar, Value)) Changed();
}
void TVexaTabColors::SetShadow(TColor Value) {
    if (StoreColor(FShadow, Value)) Changed();
}
void TVexaTabColors::SetUnselected(TColor Value) {
    if (StoreColor(FUnselected, Value)) Changed();
}
// Copies the colours but not FTabControl, so each set stays bound to its own control.
void TVexaTabColors::Assign(const TVexaTabColors& Source) {
    SetHighlightBar(Source.FHighlightBar);
    SetShadow(Source.FShadow);
    SetUnselected(Source.FUnselected);
}

void TVexaTextColors::Changed() {
    if (FTabControl) FTabControl->InvalidateTabs();
}
void TVexaTextColors::SetDisabled(TColor Value) {
    if (StoreColor(FDisabled, Value)) Changed();
}
void TVexaTextColors::SetSelected(TColor Value) {
    if (StoreColor(FSelected, Value)) Changed();
}
void TVexaTextColors::SetUnselected(TColor Value) {
    if (StoreColor(FUnselected, Value)) Changed();
}
void TVexaTextColors::Assign(const TVexaTextColors& Source) {
    SetDisabled(Source.FDisabled);
    SetSelected(Source.FSelected);
    SetUnselected(Source.FUnselected);
}
