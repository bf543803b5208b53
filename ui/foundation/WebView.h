#pragma once
// TWebView: a document shown by the browser engine (Qt WebEngine), as the
// program sees it. The engine lives in a module of its own that is loaded
// when the first view is asked for, so a run that shows no such document
// never maps it. The owner fills the seams below; the view runs none of the
// document's own scripts, asks RemoteAllowed for every request that would
// leave the machine, takes pictures of inline parts from LoadPart, follows
// no link itself and keeps nothing on disk. Owned by its Qt parent.

#include <QByteArray>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QWidget>
#include <functional>

class QPrinter;

// What lay under the pointer when the page asked for its context menu.
struct TWebViewContext {
    QPoint Pos; // in the view's coordinates
    QString LinkURL;
    QString ImageURL;
    bool HasSelection = false;
};

class TWebView : public QWidget {
public:
    using QWidget::QWidget;
    ~TWebView() override = default;

    // Every request for a network address (http, https, ws, ftp...):
    // true lets it go. Without the seam every such request is refused.
    std::function<bool(const QUrl& Address)> RemoteAllowed;
    // An inline part ("cid:" address): its data and type; empty data when
    // the message has no such part.
    std::function<QByteArray(const QUrl& Address, QByteArray& MimeType)> LoadPart;
    // A link the user followed or a page that asked for a new window; the
    // view itself stays on its document.
    std::function<void(const QUrl& Address)> OnLink;
    // The document given by SetHTML has loaded (false: it failed).
    std::function<void(bool Ok)> OnLoaded;
    // A key pressed inside the page, as its Windows key code (18 Alt, 27
    // Esc, 114 F3, letters upper case) with the shift keys held.
    std::function<void(int Key, Qt::KeyboardModifiers Modifiers)> OnKey;
    // The link under the pointer, empty when there is none.
    std::function<void(const QString& Text)> OnStatusText;
    // The user zoomed inside the page (Ctrl and the wheel): the new factor.
    std::function<void(double Factor)> OnZoomChanged;
    // The page's context menu was asked for; the view shows none itself.
    std::function<void(const TWebViewContext& Context)> OnContextMenu;
    // Lines for the program's log (the engine's own troubles).
    std::function<void(const QString& Line)> OnLog;

    // Shows the HTML as a new document.
    virtual void SetHTML(const QString& HTML) = 0;
    // A script of the program, run in every new document once its DOM is
    // there, in the program's own script world (the page's scripts, which
    // never run, cannot see it).
    virtual void AddDocumentScript(const QString& Source) = 0;
    // Runs a script of the program in the document; Done gets its result.
    virtual void RunScript(const QString& Script, std::function<void(const QVariant& Result)> Done = {}) = 0;
    virtual void SetZoomFactor(double Factor) = 0;
    virtual double ZoomFactor() const = 0;
    // Dark pages: the page's own dark styles when it has them, otherwise
    // forced dark colours with pictures kept as they are.
    virtual void SetDarkMode(bool Dark) = 0;
    virtual bool DarkMode() const = 0;
    // The document as shown, as the bytes of a PDF file (empty when the
    // engine could not make it).
    virtual void PrintToPdf(std::function<void(const QByteArray& Pdf)> Done) = 0;
    // The document as shown, on a printer that lives until Done is called.
    virtual void Print(QPrinter* Printer, std::function<void(bool Ok)> Done) = 0;
    // Finds and selects the next (or previous) occurrence; Done tells whether
    // there was one. An empty text clears the find.
    virtual void FindText(const QString& Text, bool Backward, std::function<void(bool Found)> Done = {}) = 0;
    virtual void Copy() = 0;
    virtual void SelectAll() = 0;
    virtual bool HasSelection() const = 0;
    virtual QString SelectedText() const = 0;
    // Every network request of the documents, oldest first, as "allowed "
    // or "blocked " followed by the address.
    virtual QStringList RequestLog() const = 0;
    virtual void ClearRequestLog() = 0;
};

// A new view, or null when the engine cannot start here (the reason goes to
// the log once, and later calls give null at once). The engine is loaded on
// the first call.
TWebView* CreateWebView(QWidget* Parent);
// Whether CreateWebView can give a view, loading the engine when that was
// not tried yet.
bool WebViewAvailable();
// Why the engine could not start, empty when it did or was not tried.
QString WebViewFailure();
// The engine module's file; by default the one beside the program. Set
// before the first view (tests point it at their build of the module).
void SetWebViewModule(const QString& FileName);
