#pragma once
// The page strip's drags of its own tabs: a Ctrl drag copies the page on
// screen to the end, a plain one reorders (the strip moves the tab itself).
// The note editor frame and the sticky windows use it.

#include <functional>

class QObject;
class TRichEditFrame;
class TVexaTabControl;

void InstallTabStripDrag(TRichEditFrame* Frame);

// Whether a drag of a strip's own tab may drop over tab Target (-1 beside
// the tabs) while Current is selected, and where the drop marker shows
// (Marker, -1 none): a move lands over any other tab (after it when it lies
// after the selected one); a copy (Ctrl) anywhere, at the tab under the
// pointer.
bool TabStripDragAccepts(int Current, int Target, bool Ctrl, int& Marker);

// The same drags for any strip: Accepts answers a drag over a tab (as
// TabStripDragAccepts does for its selected tab), CopyDropped adds the copy
// after a Ctrl drop. The filter belongs to Owner.
void InstallTabStripDrag(TVexaTabControl* Strip, QObject* Owner,
                         std::function<bool(int Target, bool Ctrl, int& Marker)> Accepts,
                         std::function<void()> CopyDropped);
