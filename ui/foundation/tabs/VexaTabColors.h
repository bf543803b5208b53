/*
 * Two classes of the same build hold three colours each and a plain pointer back to their tab
 * control, through which the setters request a repaint.
 */
#pragma once
// The two colour sets of a tab control: tab colours (hot bar, gradient ends)
// and caption colours by state. Owned by the control; every change repaints it.

#include "ui/foundation/SystemColors.h"

// The pointer needs no more than this declaration; the full control class is included where
// Changed calls it.
class TVexaCustomTabControl;

class TVexaTabColors {
public:
    // The control is not owned. It may be null, and colours are then stored without a repaint;
    // otherwise it must outlive the setter calls.
    explicit TVexaTabColors(TVexaCustomTabControl* TabControl) : FTabControl(TabControl) {}
    TColor HighlightBar() const { return FHighlightBar; }
    TColor Shadow() const { return FShadow; }
    TColor Unselected() const { return FUnselected; }
    virtual void SetHighlightBar(TColor Value);
    virtual void SetShadow(TColor Value);
    virtual void SetUnselected(TColor Value);
    virtual ~TVexaTabColors() = default;
    void Assign(const TVexaTabColors& Source);

private:
    void Changed();
    TVexaCustomTabControl* FTabControl;
    // Initialisers bypass the setters, so construction does not call into the control.
    TColor FHighlightBar = clHighlight;
    TColor FShadow = clBtnFace;
    TColor FUnselected = clWindow;
};

class TVexaTextColors {
public:
    explicit TVexaTextColors(TVexaCustomTabControl* TabControl) : FTabControl(TabControl) {}
    TColor Disabled() const { return FDisabled; }
    TColor Selected() const { return FSelected; }
    TColor Unselected() const { return FUnselected; }
    virtual void SetDisabled(TColor Value);
    virtual void SetSelected(TColor Value);
    virtual void SetUnselected(TColor Value);
    virtual ~TVexaTextColors() = default;
    void Assign(const TVexaTextColors& Source);

private:
    void Changed();
    TVexaCustomTabControl* FTabControl;
    TColor FDisabled = clGrayText;
    TColor FSelected = clBtnText;
    TColor FUnselected = clBtnText;
};
