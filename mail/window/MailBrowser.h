#pragma once
// TMailBrowser: the read-only HTML view of a message (the preview's body
// view; the message windows derive their browser from it). It runs no
// script and follows no link itself; every picture or style sheet the
// document asks for goes through LoadMailResource, which answers inline
// parts, data addresses and local pictures and fetches remote ones in the
// background only while the showing does not block them. Owned by its
// parent widget.

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QTextBrowser>
#include <QUrl>
#include <functional>
#include <memory>
#include <vector>

class QTextDocument;

// Browsing shows a received message; editing (composer, signature editor)
// also shows the local pictures the user inserted.
enum class TMailViewMode { Browse, Edit };

class TMailBrowser : public QTextBrowser {
public:
    explicit TMailBrowser(QWidget* Parent = nullptr);
    ~TMailBrowser() override;

    TMailViewMode FMode = TMailViewMode::Browse;
    // Remote resources are refused while set; a refusal sets
    // FHasHiddenImages. The showing sets both before each document.
    bool FBlockRemote = true;
    bool FHasHiddenImages = false;
    // "color:windowtext" becomes black in SetSource.
    bool FForcedBWColors = false;
    // Raised when the document scrolls; exceptions it raises are logged and
    // dropped.
    std::function<void()> OnScroll;
    // A cursor other than the default one is set on the view.
    bool FCursorOverriden = false;
    // Raised after a remote resource arrived and the document was laid out
    // again; exceptions it raises are logged and dropped.
    std::function<void()> OnFetchArrived;
    // A remote address the user allowed while the rest stays blocked (one
    // picture shown); forgotten with the next document.
    void AllowRemote(const QString& Address);
    bool RemoteAllowed(const QUrl& Name) const;

    // Light page colours whatever the theme: mail is written for them. Under
    // FForcedBWColors a page without a background colour, or with the dark
    // "#262626" one, gets a white one.
    void CheckColor();
    // The zoom in percent (100 unzoomed).
    int GetCurrentScale() const { return FScale; }
    // Sets the zoom (kept within 10 and 1000); true when it applied.
    bool ScaleSet(int Percent);
    // The link address at a point of the view (a "file:" link as its path),
    // empty off a link.
    QString HrefAtPoint(int X, int Y) const;
    QString GetSource() const { return FSource; }
    // Shows the HTML; a failure leaves the view empty with a log line.
    void SetSource(const QString& HTML);
    // The selection as HTML, empty without one.
    QString GetSelHTML() const;
    void SelectAll();
    // The selection as HTML and as text, double line breaks made single.
    void CopyToClipboard();
    bool CanCopy() const;
    // Changes the view's cursor only when it switches between the default
    // cursor and another one: one non-default cursor does not replace another.
    void SetCursor(Qt::CursorShape Cursor);
    bool GetVisible() const;
    void SetVisible(bool Visible);

    // Remote resources: the data fetched for an address (false while none
    // arrived; a failed fetch counts as arrived, empty), and the start of a
    // fetch in the background (once per address). Used by LoadMailResource.
    bool RemoteResource(const QUrl& Name, QByteArray& Data) const;
    void StartRemoteFetch(const QUrl& Name);
    // Fetches still running.
    int PendingFetches() const { return int(FPending.size()); }

protected:
    QVariant loadResource(int Type, const QUrl& Name) override;
    // The HTML the document is given for a SetSource text (GetSource keeps
    // the text as given); the editor control marks what the document would
    // drop.
    virtual QString DocumentHTML(const QString& HTML) const { return HTML; }

private:
    struct TFetch;
    void FetchArrived(const QString& Key, bool Ok, const QByteArray& Data);

    QString FSource;
    int FScale = 100;
    qreal FBaseFontSize = 0;
    QHash<QString, QByteArray> FRemote;
    QSet<QString> FPending;
    QSet<QString> FAllowed;
    std::vector<std::unique_ptr<TFetch>> FFetches;
};

// The one resource rule of the mail views: "cid:" parts through the
// attachment registry, "data:" addresses decoded, disabled sources and
// "about:" nothing, "file:" and local paths only in edit mode, remote
// addresses only while the browser does not block them (fetched in the
// background, at most 10 MB and 20 s each, then laid out again). Images
// come back as QImage, style sheets as text; nothing else is answered.
QVariant LoadMailResource(TMailBrowser& Browser, int Type, const QUrl& Name, TMailViewMode Mode);

// Whether a picture of the document has a disabled source.
bool DocumentHasBlockedImages(const QTextDocument& Document);
