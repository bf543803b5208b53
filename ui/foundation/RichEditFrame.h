#pragma once
// What shared edit commands need of the rich-text editing frame (the note
// editor's frame implements it): the frame's own undo and redo commands,
// which keep its tabs, links and caches in step with the document, and what
// a refresh of all check boxes needs: the check-box images at the frame's
// zoom, its change notifications held off, and its cached title and line
// numbers marked stale. Widgets that are such a frame inherit it beside
// QWidget.

#include <QImage>
#include <QString>

class IRichEditFrame {
public:
    virtual ~IRichEditFrame() = default;
    virtual void UndoExecute() = 0;
    virtual void RedoExecute() = 0;
    // Image 0 (unchecked) or 1 (checked) of the frame's scaled check boxes;
    // a null image means the 12-pixel ones.
    virtual QImage ScaledCheckBoxImage(int Index) { (void)Index; return QImage(); }
    virtual void SetChangeNotifications(bool On) { (void)On; }
    virtual void InvalidateCaches() {}
    // What the attachment views ask of the frame they belong to: the page on
    // screen loaded again (after its attachments changed), whether PDF
    // attachments are previewed inside the page, and the pages of the note.
    virtual void ReloadCurrentTab() {}
    virtual bool PdfViewAvailable() const { return false; }
    virtual int PageCount() const { return 0; }
    virtual qint64 PageID(int Index) const { (void)Index; return 0; }
    virtual QString PageTitle(int Index) const { (void)Index; return QString(); }
};
