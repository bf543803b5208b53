#pragma once
// The page strip's drags of its own tabs for the note editor frame: a Ctrl
// drag copies the page on screen to the end, a plain one reorders.

class TRichEditFrame;

void InstallTabStripDrag(TRichEditFrame* Frame);
