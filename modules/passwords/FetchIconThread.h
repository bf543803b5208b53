#pragma once
// One background fetch of a web site's icon for a password entry: the
// site's page is read for its icon link (else "/favicon.ico"), the picture
// made into an ARGB32 image no larger than the notes icons and handed to the
// requester on the user-interface thread. The thread deletes itself when it
// has ended; a requester that gives up clears the handler first.

#include <QImage>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QThread>
#include <functional>

class TNoteIcon;
class TNoteIconList;

class TFetchIconThread : public QThread {
public:
    // Called once on the user-interface thread; Pic is null without an icon
    // and valid only during the call.
    using TResultHandler = std::function<void(TFetchIconThread& Sender, const QImage* Pic)>;

    // Requester: the window that asked; a destroyed requester gets nothing.
    // MaxSize: the notes icons' size (a larger icon is scaled down to it).
    TFetchIconThread(const QString& Text, QObject* Requester, TResultHandler OnResult, bool CreateSuspended,
                     QSize MaxSize);
    ~TFetchIconThread() override;

    // The requester gives up: no result comes, the thread ends by itself.
    void Detach();

    // The icon made from downloaded bytes: PNG kept as it is, other
    // pictures with fuchsia keyed into transparency, then scaled down to
    // MaxSize when larger. A null image when the bytes are no picture.
    static QImage PrepareIcon(const QByteArray& Data, QSize MaxSize);

    const QString FText;

protected:
    void run() override;

private:
    void Deliver(const QImage& Pic);

    QPointer<QObject> FRequester;
    TResultHandler FOnResult;
    QSize FMaxSize;
};

// A fetched site icon joins the notes images and the icon store: a picture
// equal to one there already reuses that one's record. The record is marked
// as a site icon (last used 1.0); the caller stores the list. Null when the
// notes images refuse the picture.
TNoteIcon* AddSiteIcon(TNoteIconList& Icons, const QImage& Pic);
