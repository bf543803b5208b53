#pragma once
// What the attachment views (list frame, tiles panel) and the attachment
// manager share: the desktop's icon of a file name, the linked-file
// states that answer back to a view, and the module a parent item belongs
// to (the per-module view settings are indexed by it). User-interface
// thread only.

#include "core/utils/ItemID.h"
#include "core/utils/LinkStates.h"
#include "core/utils/LinkWatch.h"

#include <QIcon>
#include <QString>
#include <functional>

// The icon the desktop shows for a file. A local path gets its real icon;
// a bare name or a network path is asked by name only (no file access):
// the icon theme's icon of its MIME type, else the style's file icon, and
// a network path without extension the folder icon.
QIcon FileShellIcon(const QString& FileName);
// The icon at Size × Size on a square filled with Background, the icon
// centred (the small icons of the lists).
QPixmap FileShellPixmap(const QString& FileName, int Size, const QColor& Background = Qt::transparent);

// Module number of a parent kind (contacts and groups 4, notes, note
// pages, note trees and anchors 3, events and calendars 1, to-dos and to-do
// lists 2, mail objects 5, password entries and groups 6); -1 for
// attachments and unknown kinds.
int AttachmentModuleIndex(TItemType ItemType);
// The same for a parent id (its kind is in its top byte); -1 for ids below 1.
int AttachmentModuleIndexOfParent(qint64 idParent);
// Whether the module shows the list frame (its digit in [Layout]
// AttFullMode) rather than the tiles panel; SetAttachmentListMode changes it.
bool AttachmentListMode(int ModuleIndex);
void SetAttachmentListMode(int ModuleIndex, bool ListFrame);

// Whether files join an item as copies (Choice 0) or as links (1): the
// attach-files choice, Choice in the preselected answer and out the chosen
// one; false when cancelled.
bool AskAttachLinkOrCopy(QWidget* Owner, int& Choice);

// Link states that check network paths on threads and answer to their
// owner: the set-up every attachment view makes. OnRepaint runs when an
// answer changes what is shown.
class TAttachmentLinkStates : public TLinkCheckReceiver {
public:
    TAttachmentLinkStates();
    TLinkStates& States() { return FStates; }
    bool Missing(const QString& FileName) { return FStates.Missing(FileName); }
    void Clear() { FStates.Clear(); }
    void LinkChecked(qint32 ID, bool IsMissing, bool HostDown) override;
    std::function<void()> OnRepaint;

private:
    TLinkStates FStates;
};

// Connects States' check callback to check threads answering to Receiver.
void SetupLinkStates(TLinkStates& States, const TLinkCheckReceiver& Receiver);
