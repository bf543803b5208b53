#pragma once
// Watches a note editor's document for inserted pictures and tells the
// frame, whose change handler then fits them to the text width. Loading a
// page (with the undo history off) inserts nothing as far as it is
// concerned. A child of the frame.

#include <QObject>

class TRichEditFrame;
struct TRVItem;

// What happened to an item, as the watch reports it.
enum TRVItemAction { rviaInserted = 0, rviaRemoving, rviaRemoved };

class TRVPicturesWatch : public QObject {
public:
    explicit TRVPicturesWatch(TRichEditFrame* Frame);
    TRichEditFrame* Frame;
    // Sets the frame's FPicturesIn for an inserted picture.
    void ItemAction(TRVItemAction Action, const TRVItem& Item);

private:
    void ContentsChange(int Position, int Removed, int Added);
};
