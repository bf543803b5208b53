#pragma once
// The clipboard pasted into any rich-text editor of the program through a
// hidden editor of the same styles and hooks: the note editor, the message
// composer, the quick reply and the sticky notes. Addresses become links,
// anchors stay behind, check boxes are repaired, and the insertion is one
// undo step. User-interface thread.

class QMimeData;
class TRichEditFrame;
class TRichViewEdit;

// Plain: the clipboard's text in the style at the caret (inside a link it
// extends the link). Frame (may be null): its link watch and check-box images.
void PasteRichText(TRichViewEdit& Editor, bool Plain, TRichEditFrame* Frame);
// A bitmap without text or a document of ours, inserted at the caret as an
// opaque PNG picture; false when there is none or it cannot be decoded.
bool PasteBitmapInto(TRichViewEdit& Editor, const QMimeData* Data);
// "Vexa Link" records inserted as links separated by ", "; false when there
// are none or they cannot be read.
bool PasteVexaLinksInto(TRichViewEdit& Editor, const QMimeData* Data);
