// The browser-engine view of the program's documents on Qt WebEngine. Built
// as a module of its own, loaded by ui/foundation/WebView.cpp when the first
// view is asked for; it links nothing of the program and talks to it only
// through TWebView's seams.
#include "ui/foundation/WebView.h"
#include <QBuffer>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QPrinter>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineFindTextResult>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>
#include <QWheelEvent>
#include <algorithm>
#include <utility>

namespace {

// The documents come from the program under a scheme of its own, so that
// a message of any size loads (a data address ends at 2 MB) and the page's
// own relative addresses lead nowhere.
const QByteArray DocumentScheme = QByteArrayLiteral("vexa-page");
// Addresses of a message's embedded parts, such as inline pictures. Serve answers them through
// LoadPart.
const QByteArray PartScheme = QByteArrayLiteral("cid");

// Runs its body once per process, when the first view is built; later views find the flag set and
// register nothing twice.
void RegisterSchemes() {
    static bool done = false;
    if (done) return;
    done = true;
    for (const QByteArray& name : {DocumentScheme, PartScheme}) {
        QWebEngineUrlScheme scheme(name);
        // Path syntax has no host or port, which fits addresses such as vexa-page:/document/3.
        scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
        // Neither the local flag nor the one for local access is given, so a document is not
        // treated like a file on disk.
        scheme.setFlags(QWebEngineUrlScheme::SecureScheme);
        QWebEngineUrlScheme::registerScheme(scheme);
    }
}

bool IsNetworkScheme(const QString& Scheme) {
    // The comparison is case-sensitive, so callers pass the scheme in lower case.
    static const QStringList network = {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("ws"),
                                        QStringLiteral("wss"), QStringLiteral("ftp")};
    return network.contains(Scheme);
}

// Forced dark colours for pages without dark styles of their own: the page
// inverted, its pictures inverted back. A page that has "prefers-color-scheme:
// dark" rules gets those rules instead.
QString DarkScript(bool Dark) {
    // The script first removes what an earlier run left, so it can run any number of times, and
    // with Dark false this removal is all it does. With Dark true it collects the rules inside
    // dark media queries (rule type 4) and adds them without their condition, so they apply
    // whatever the system prefers. Style sheets the page may not read throw on access and are
    // skipped. Only when no such rule is found does the inverting style go in.
    return QStringLiteral(
               "(function(){var on=%1;var old=document.getElementById('vexa-dark');if(old)old.remove();"
               "var root=document.documentElement;if(!root)return;root.removeAttribute('data-vexa-dark');if(!on)return;"
               "var own='';for(var i=0;i<document.styleSheets.length;i++){var rules;"
               "try{rules=document.styleSheets[i].cssRules;}catch(e){continue;}"
               "for(var j=0;j<rules.length;j++){var r=rules[j];"
               "if(r.type===4&&/prefers-color-scheme\\s*:\\s*dark/i.test(r.media.mediaText))"
               "for(var k=0;k<r.cssRules.length;k++)own+=r.cssRules[k].cssText+'\\n';}}"
               "var s=document.createElement('style');s.id='vexa-dark';"
               "if(own){s.textContent=own;root.setAttribute('data-vexa-dark','own');}"
               "else{s.textContent='html{background-color:#fff !important;filter:invert(0.9) hue-rotate(180deg);}"
               "img,picture,video,svg{filter:invert(1) hue-rotate(180deg);}';root.setAttribute('data-vexa-dark','forced');}"
               "(document.head||root).appendChild(s);})();")
        .arg(Dark ? QStringLiteral("true") : QStringLiteral("false"));
}

// Windows key codes of the keys the owners answer.
int WindowsKey(const QKeyEvent& Event) {
    const int key = Event.key();
    if (key == Qt::Key_Alt) return 18;
    if (key == Qt::Key_Escape) return 27;
    // Function keys are consecutive in both numberings: F5 gives 112 + 4 = 116.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return 112 + (key - Qt::Key_F1);
    // Qt numbers letters and digits by their upper-case ASCII codes, as Windows does, so the value
    // passes through unchanged.
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return key;
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return key;
    // Plus and minus get the codes of the numeric pad, whichever key was pressed.
    if (key == Qt::Key_Plus) return 107;
    if (key == Qt::Key_Minus) return 109;
    // Zero means that the key has no code here; eventFilter then reports nothing.
    return 0;
}

// Declared ahead because the four helper classes below keep a pointer to the view. Their bodies
// that call it follow the full class, where its methods are known.
class TEngineView;

// Passes each request of the profile to Intercept. It is built without a parent; the view's
// constructor then takes it over.
class TRequestRule : public QWebEngineUrlRequestInterceptor {
public:
    explicit TRequestRule(TEngineView* View) : QWebEngineUrlRequestInterceptor(nullptr), FView(View) {}
    void interceptRequest(QWebEngineUrlRequestInfo& Info) override;

private:
    TEngineView* FView;
};

// One handler serves both schemes; Serve tells them apart by the address.
class TSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    explicit TSchemeHandler(TEngineView* View) : QWebEngineUrlSchemeHandler(nullptr), FView(View) {}
    void requestStarted(QWebEngineUrlRequestJob* Job) override;

private:
    TEngineView* FView;
};

// Asks the view about each navigation and drops the console messages of pages.
class TEnginePage : public QWebEnginePage {
public:
    TEnginePage(QWebEngineProfile* Profile, TEngineView* View) : QWebEnginePage(Profile, nullptr), FView(View) {}

protected:
    bool acceptNavigationRequest(const QUrl& Url, NavigationType Type, bool IsMainFrame) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override {}

private:
    TEngineView* FView;
};

// Hands the context menu event to the view in place of the engine's own menu.
class TEngineBrowser : public QWebEngineView {
public:
    TEngineBrowser(TEngineView* View, QWidget* Parent) : QWebEngineView(Parent), FView(View) {}

protected:
    void contextMenuEvent(QContextMenuEvent* Event) override;

private:
    TEngineView* FView;
};

// Shows one document at a time. SetHTML keeps the text, gives it a new number and loads the
// address made from that number; the engine then asks Serve for the content, and Intercept decides
// about what the document itself requests. When loading ends, the zoom and the input filter are
// applied again before OnLoaded is called. Links never replace the document: they leave through
// OnLink. The owner's callbacks are optional, and each is tested before it is called.
class TEngineView : public TWebView {
public:
    explicit TEngineView(QWidget* Parent);
    ~TEngineView() override;

    void SetHTML(const QString& HTML) override;
    void AddDocumentScript(const QString& Source) override;
    void RunScript(const QString& Script, std::function<void(const QVariant&)> Done) override;
    void SetZoomFactor(double Factor) override;
    double ZoomFactor() const override { return FZoom; }
    void SetDarkMode(bool Dark) override;
    bool DarkMode() const override { return FDark; }
    void PrintToPdf(std::function<void(const QByteArray&)> Done) override;
    void Print(QPrinter* Printer, std::function<void(bool)> Done) override;
    void FindText(const QString& Text, bool Backward, std::function<void(bool)> Done) override;
    void Copy() override { FPage->triggerAction(QWebEnginePage::Copy); }
    void SelectAll() override { FPage->triggerAction(QWebEnginePage::SelectAll); }
    bool HasSelection() const override { return FPage->hasSelection(); }
    QString SelectedText() const override { return FPage->selectedText(); }
    QStringList RequestLog() const override { return FLog; }
    void ClearRequestLog() override { FLog.clear(); }

    // The rule of every request of the documents.
    void Intercept(QWebEngineUrlRequestInfo& Info);
    void Serve(QWebEngineUrlRequestJob* Job);
    bool AcceptNavigation(const QUrl& Url, QWebEnginePage::NavigationType Type, bool IsMainFrame);
    void ContextMenu(QContextMenuEvent* Event);
    void Link(const QUrl& Url);
    void Log(const QString& Line) {
        if (OnLog) OnLog(Line);
    }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void WatchInput();
    // The number makes each document's address new, so a late request for an earlier document no
    // longer matches and Serve refuses it.
    QUrl DocumentURL() const {
        return QUrl(QString::fromLatin1(DocumentScheme) + QStringLiteral(":/document/%1").arg(FDocument));
    }

    QWebEngineProfile* FProfile = nullptr;
    TRequestRule* FRule = nullptr;
    TSchemeHandler* FHandler = nullptr;
    TEnginePage* FPage = nullptr;
    TEngineBrowser* FBrowser = nullptr;
    // The engine's inner input widget, which belongs to the engine; the guarded pointer turns null
    // when that widget is destroyed.
    QPointer<QWidget> FInput;
    QString FHTML;
    // Counts the SetHTML calls, so the first document is number 1.
    int FDocument = 0;
    // Number of the document already loaded a second time after its process ended. It equals
    // FDocument before the first SetHTML, so nothing is loaded again while there is no document.
    int FReloaded = 0;
    double FZoom = 1.0;
    bool FDark = false;
    // Grows with each logged request until ClearRequestLog is called; a new document does not
    // empty it.
    QStringList FLog;
    // Holds the callback of the running print and, by being set, marks that one is running.
    std::function<void(bool)> FPrintDone;
};

void TRequestRule::interceptRequest(QWebEngineUrlRequestInfo& Info) {
    FView->Intercept(Info);
}

void TSchemeHandler::requestStarted(QWebEngineUrlRequestJob* Job) {
    FView->Serve(Job);
}

bool TEnginePage::acceptNavigationRequest(const QUrl& Url, NavigationType Type, bool IsMainFrame) {
    return FView->AcceptNavigation(Url, Type, IsMainFrame);
}

void TEngineBrowser::contextMenuEvent(QContextMenuEvent* Event) {
    FView->ContextMenu(Event);
}

TEngineView::TEngineView(QWidget* Parent) : TWebView(Parent) {
    RegisterSchemes();
    // No storage name: an off-the-record profile, nothing kept on disk.
    FProfile = new QWebEngineProfile(this);
    FProfile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    FProfile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    FProfile->setSpellCheckEnabled(false);
    FRule = new TRequestRule(this);
    FRule->setParent(this);
    // Set before the page exists, so even its first request goes through the rule.
    FProfile->setUrlRequestInterceptor(FRule);
    FHandler = new TSchemeHandler(this);
    FHandler->setParent(this);
    FProfile->installUrlSchemeHandler(DocumentScheme, FHandler);
    FProfile->installUrlSchemeHandler(PartScheme, FHandler);

    // The page is tied to this profile and has no parent, which is why the destructor deletes it
    // by name.
    FPage = new TEnginePage(FProfile, this);
    QWebEngineSettings* s = FPage->settings();
    // The message's own scripts never run; the program's run in a world of
    // their own, which this switch does not reach.
    s->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    s->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    s->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    s->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    // A failed load shows no page of the engine's; the owner learns of it through OnLoaded(false).
    s->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    // Loading a document does not take the keyboard focus from where the user is working.
    s->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
    s->setAttribute(QWebEngineSettings::HyperlinkAuditingEnabled, false);
    // Prefetching would look up the host names of links before the user follows one, and without a
    // request that Intercept could refuse.
    s->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
    s->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
    s->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
    s->setAttribute(QWebEngineSettings::WebRTCPublicInterfacesOnly, true);
    s->setAttribute(QWebEngineSettings::AllowRunningInsecureContent, false);
    s->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, true);

    FBrowser = new TEngineBrowser(this, this);
    FBrowser->setPage(FPage);
    FBrowser->setContextMenuPolicy(Qt::DefaultContextMenu);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FBrowser);
    // Focus given to the view goes on to the browser widget, so keys reach the page.
    setFocusProxy(FBrowser);

    // The zoom is set again since a load can lose it, and the input widget is looked up again
    // since the engine may have replaced it. OnLoaded comes last and so finds both in place.
    connect(FPage, &QWebEnginePage::loadFinished, this, [this](bool Ok) {
        FPage->setZoomFactor(FZoom);
        WatchInput();
        if (OnLoaded) OnLoaded(Ok);
    });
    connect(FPage, &QWebEnginePage::linkHovered, this, [this](const QString& Url) {
        if (OnStatusText) OnStatusText(Url);
    });
    connect(FPage, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest& Request) {
        // No window opens; the address goes where links go.
        Link(Request.requestedUrl());
    });
    connect(FPage, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus Status, int Code) {
                Log(QStringLiteral("the page's process ended (%1, %2)").arg(int(Status)).arg(Code));
                // The document is shown once more in a new process; a second
                // end of the same document leaves the view empty.
                if (Status == QWebEnginePage::NormalTerminationStatus || FReloaded == FDocument) return;
                // Marked before the load. If the process of document 3 ends, FReloaded becomes 3
                // and the document loads again; a second end finds 3 == 3 and stops, which
                // prevents an endless loop. The next SetHTML makes document 4, which has its own
                // second try.
                FReloaded = FDocument;
                QPointer<TEngineView> self(this);
                // Deferred, so that the load starts only after the engine has finished reporting
                // the end.
                QTimer::singleShot(0, this, [self] {
                    if (self) self->FPage->load(self->DocumentURL());
                });
            });
    connect(FBrowser, &QWebEngineView::printFinished, this, [this](bool Ok) {
        // The member is emptied before the callback runs, so the callback may itself start the
        // next print.
        if (auto done = std::exchange(FPrintDone, nullptr)) done(Ok);
    });
    // The dark script is present from the start, in its switched-off form, so that SetDarkMode can
    // find it by name and exchange it.
    QWebEngineScript dark;
    dark.setName(QStringLiteral("vexa-dark"));
    dark.setSourceCode(DarkScript(false));
    dark.setInjectionPoint(QWebEngineScript::DocumentReady);
    dark.setWorldId(QWebEngineScript::ApplicationWorld);
    dark.setRunsOnSubFrames(false);
    FPage->scripts().insert(dark);
}

// The browser widget goes first, as it shows the page. Profile, rule and handler are children of
// the view and are deleted only by the base destructor, so they still exist while the page closes.
TEngineView::~TEngineView() {
    // The page goes before its profile.
    delete FBrowser;
    FBrowser = nullptr;
    delete FPage;
    FPage = nullptr;
}

// Requests for the document, its parts and inline data pass without a log entry. The rest is
// logged and goes through only if the scheme is a network one and RemoteAllowed agrees; without
// that callback it is blocked. A file address never reaches the callback, because the scheme test
// fails first.
void TEngineView::Intercept(QWebEngineUrlRequestInfo& Info) {
    const QUrl url = Info.requestUrl();
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1StringView(DocumentScheme) || scheme == QLatin1StringView(PartScheme) ||
        scheme == QLatin1StringView("data") || scheme == QLatin1StringView("about") ||
        scheme == QLatin1StringView("blob"))
        return;
    // Local files and every other scheme stay out of a shown document.
    const bool allowed = IsNetworkScheme(scheme) && RemoteAllowed && RemoteAllowed(url);
    FLog << (allowed ? QStringLiteral("allowed ") : QStringLiteral("blocked ")) + url.toString();
    if (!allowed) Info.block(true);
}

void TEngineView::Serve(QWebEngineUrlRequestJob* Job) {
    const QUrl url = Job->requestUrl();
    QByteArray data;
    QByteArray type;
    if (url.scheme() == QLatin1StringView(DocumentScheme)) {
        // The fragment is ignored in the comparison: document 3 is also served for
        // /document/3#top. Any other number is refused.
        if (url.adjusted(QUrl::RemoveFragment) != DocumentURL()) {
            Job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        data = FHTML.toUtf8();
        type = QByteArrayLiteral("text/html;charset=utf-8");
    } else if (LoadPart) {
        // LoadPart may fill in the type along with the data; if it leaves the type empty, the
        // general binary type is used.
        data = LoadPart(url, type);
        if (type.isEmpty()) type = QByteArrayLiteral("application/octet-stream");
    }
    // A part without data, or without a LoadPart to ask, fails as not found. An empty document
    // does not fail: it is answered as an empty page.
    if (data.isEmpty() && url.scheme() != QLatin1StringView(DocumentScheme)) {
        Job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    // The engine reads the buffer after this method has returned, so the buffer must outlive the
    // call. As a child of the job it lives exactly as long as the job does.
    auto* buffer = new QBuffer(Job);
    buffer->setData(data);
    buffer->open(QIODevice::ReadOnly);
    Job->reply(type, buffer);
}

// Returning true lets the engine go on. The load started by SetHTML is accepted since it is not a
// clicked link. A click inside document 2 on #top resolves to /document/2#top and is a jump, while
// a click on the bare address of the document would only load it again and is refused.
bool TEngineView::AcceptNavigation(const QUrl& Url, QWebEnginePage::NavigationType Type, bool IsMainFrame) {
    const QString scheme = Url.scheme().toLower();
    // The program's own document, and jumps inside it.
    if (IsMainFrame && scheme == QLatin1StringView(DocumentScheme) &&
        Url.adjusted(QUrl::RemoveFragment) == DocumentURL())
        return Type != QWebEnginePage::NavigationTypeLinkClicked || Url.hasFragment();
    if (scheme == QLatin1StringView("about") || scheme == QLatin1StringView("data")) return true;
    // Nothing navigates inside the view: a link the user followed goes out;
    // what the page itself asks for (a refresh, a frame) is dropped.
    if (Type == QWebEnginePage::NavigationTypeLinkClicked) Link(Url);
    else Log(QStringLiteral("navigation not followed: ") + Url.toString());
    // The shown document stays as it is.
    return false;
}

// Both clicked links and requests for a new window end here. Empty and invalid addresses are
// dropped without a log line.
void TEngineView::Link(const QUrl& Url) {
    if (!Url.isValid() || Url.isEmpty()) return;
    // Out of the engine's call, which must not open windows inside it.
    QPointer<TEngineView> self(this);
    // The address is copied into the call, since the engine's own object may be gone by then.
    QTimer::singleShot(0, this, [self, Url] {
        if (self && self->OnLink) self->OnLink(Url);
    });
}

void TEngineView::ContextMenu(QContextMenuEvent* Event) {
    // Accepted, so the event does not travel on to the parent widgets.
    Event->accept();
    TWebViewContext context;
    // The event counts from the browser widget; going through global coordinates gives the
    // position within this view.
    context.Pos = mapFromGlobal(Event->globalPos());
    // Without a request from the engine the owner still gets its call, with the position alone.
    if (QWebEngineContextMenuRequest* request = FBrowser->lastContextMenuRequest()) {
        context.LinkURL = request->linkUrl().toString();
        // Video and sound also have a media address, but only a picture's is passed on.
        if (request->mediaType() == QWebEngineContextMenuRequest::MediaTypeImage)
            context.ImageURL = request->mediaUrl().toString();
        context.HasSelection = !request->selectedText().isEmpty();
    }
    if (OnContextMenu) OnContextMenu(context);
}

// Key and wheel events go to the browser's inner focus widget, not to the browser itself, so the
// filter has to sit there. SetHTML and each finished load call this again. The same widget is left
// alone, and a replaced one loses its filter before the new one gets it.
void TEngineView::WatchInput() {
    QWidget* input = FBrowser->focusProxy();
    if (!input || input == FInput) return;
    if (FInput) FInput->removeEventFilter(this);
    FInput = input;
    FInput->installEventFilter(this);
}

bool TEngineView::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == FInput) {
        // The key is reported but not consumed: the code falls through to the base class, and the
        // page gets the key as well.
        if (Event->type() == QEvent::KeyPress && OnKey) {
            auto* key = static_cast<QKeyEvent*>(Event);
            if (const int code = WindowsKey(*key)) OnKey(code, key->modifiers());
        } else if (Event->type() == QEvent::Wheel) {
            auto* wheel = static_cast<QWheelEvent*>(Event);
            if (wheel->modifiers() & Qt::ControlModifier) {
                // Only the direction counts, not the distance: two notches up from 1.0 give 1.25
                // and then 1.5625, and one notch down divides by the same factor.
                const int delta = wheel->angleDelta().y();
                if (delta != 0) {
                    SetZoomFactor(delta > 0 ? FZoom * 1.25 : FZoom / 1.25);
                    // SetZoomFactor has limited the value by now, so the owner is told the zoom
                    // really in force.
                    if (OnZoomChanged) OnZoomChanged(FZoom);
                }
                // Consumed even when the vertical movement is zero, so the engine never applies a
                // zoom of its own that FZoom would not know about.
                return true;
            }
        }
    }
    return TWebView::eventFilter(Watched, Event);
}

void TEngineView::SetHTML(const QString& HTML) {
    FHTML = HTML;
    // Text and number must both change before the load, because the address is built from the
    // number and Serve compares with it and sends FHTML.
    ++FDocument;
    FPage->load(DocumentURL());
    WatchInput();
}

// Takes effect with the documents loaded from now on; the one on screen is not touched. Documents
// do not clear the collection, so a script added once runs in each later document.
void TEngineView::AddDocumentScript(const QString& Source) {
    QWebEngineScript script;
    // The dark script is already counted, so the first script added here is named vexa-document-1.
    script.setName(QStringLiteral("vexa-document-%1").arg(FPage->scripts().count()));
    script.setSourceCode(Source);
    script.setInjectionPoint(QWebEngineScript::DocumentReady);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setRunsOnSubFrames(false);
    FPage->scripts().insert(script);
}

void TEngineView::RunScript(const QString& Script, std::function<void(const QVariant&)> Done) {
    // Runs in the same world as the document scripts, so it can use what they have defined there.
    // An empty Done takes the call without a callback.
    if (Done) FPage->runJavaScript(Script, QWebEngineScript::ApplicationWorld, Done);
    else FPage->runJavaScript(Script, QWebEngineScript::ApplicationWorld);
}

void TEngineView::SetZoomFactor(double Factor) {
    // The engine's own bounds.
    FZoom = std::clamp(Factor, 0.25, 5.0);
    FPage->setZoomFactor(FZoom);
}

// Works in two places: the stored script is exchanged for the documents to come, and the same
// script is run at once on the document already shown.
void TEngineView::SetDarkMode(bool Dark) {
    FDark = Dark;
    QWebEngineScriptCollection& scripts = FPage->scripts();
    for (const QWebEngineScript& s : scripts.find(QStringLiteral("vexa-dark"))) {
        // The source is changed in a copy, since the collection holds its own; the old entry is
        // removed first, or both versions would run.
        QWebEngineScript changed = s;
        scripts.remove(s);
        changed.setSourceCode(DarkScript(Dark));
        scripts.insert(changed);
    }
    // The colour behind the page, seen where the document paints nothing of its own yet.
    FPage->setBackgroundColor(Dark ? QColor(0x14, 0x14, 0x14) : QColor(Qt::white));
    RunScript(DarkScript(Dark), {});
}

// Independent of Print: it neither checks nor sets FPrintDone.
void TEngineView::PrintToPdf(std::function<void(const QByteArray&)> Done) {
    FPage->printToPdf([Done](const QByteArray& Pdf) {
        if (Done) Done(Pdf);
    });
}

void TEngineView::Print(QPrinter* Printer, std::function<void(bool)> Done) {
    // The engine lays out one print at a time and ignores a second one
    // asked for meanwhile: that one ends here, and the running one keeps its
    // printer until it is done.
    if (FPrintDone) {
        if (Done) Done(false);
        return;
    }
    // An empty Done is replaced by a function that does nothing, because FPrintDone must be set
    // for the check above to notice a running print.
    FPrintDone = Done ? std::move(Done) : [](bool) {};
    // Returns before the printing is finished, so the caller must keep Printer alive until Done is
    // called.
    FBrowser->print(Printer);
}

void TEngineView::FindText(const QString& Text, bool Backward, std::function<void(bool)> Done) {
    QWebEnginePage::FindFlags flags;
    if (Backward) flags |= QWebEnginePage::FindBackward;
    // The count of matches is reduced to found or not found; the engine calls back later, after
    // FindText has returned.
    FPage->findText(Text, flags, [Done](const QWebEngineFindTextResult& Result) {
        if (Done) Done(Result.numberOfMatches() > 0);
    });
}

} // namespace

// C linkage keeps the exported name plain, so that the loader can look it up as written. A
// standard exception from the constructor is turned into a null result with its text in Error, if
// one was passed; it does not cross the module's border.
extern "C" Q_DECL_EXPORT TWebView* VexaCreateWebView(QWidget* Parent, QString* Error) {
    try {
        return new TEngineView(Parent);
    } catch (const std::exception& E) {
        if (Error) *Error = QString::fromUtf8(E.what());
        return nullptr;
    }
}
