#pragma once
// The attachment lists that answer inline-content ("cid:") addresses of the
// messages on screen: the preview's, the reader windows' and the
// composers' lists register here while they show a message. The registry
// holds no list; it is emptied after the database closes. User-interface
// thread only.

#include <QByteArray>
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

// One answer to a "cid:" request of a mail view (mail/window's
// LoadMailResource asks one for every such address): Start looks the address
// up in the registered lists in registration order, the first that names it
// wins (a list whose look-up or read fails is skipped with a log line), and
// takes that attachment's bytes (loaded from the database when needed); Read
// hands them out in chunks. A false Start means "use the default handling":
// nothing is answered and the view shows a missing picture.
class TNSHandler {
public:
    bool Start(const QString& URL);
    // Copies up to Size bytes into Buffer; Count the bytes copied. True once
    // every byte has been delivered.
    bool Read(char* Buffer, qint64 Size, qint64& Count);
    // The bytes not yet read, all at once.
    QByteArray ReadAll();
    qint64 Size() const { return FData.size(); }
    // Lets go of the bytes.
    void Terminate();

private:
    QByteArray FData;
    qint64 FPosition = 0;
};
