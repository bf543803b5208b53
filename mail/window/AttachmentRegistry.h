#pragma once
// The attachment lists that answer inline-content ("cid:") addresses of the
// messages on screen: the preview's, the reader windows' and the
// composers' lists register here while they show a message. The registry
// holds no list; it is emptied after the database closes. User-interface
// thread only.

#include <QString>
#include <QtGlobal>

class TAttachmentList;

// Once per list, in registration order; null does nothing.
void RegisterAttachmentList(TAttachmentList* List);
// A list that is not registered: nothing.
void UnregisterAttachmentList(TAttachmentList* List);
// The first registered list, in order, that holds the address or file name
// Text (TAttachmentList::IndexOfItem), and the index there; false (List
// null, Index -1) when none does.
bool FindRegisteredAttachment(const QString& Text, TAttachmentList*& List, qsizetype& Index);
