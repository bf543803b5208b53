// The preview's browser-engine view: made when the first HTML message is
// shown, its events, and the hand-over of the page functions' answers.
#include "core/settings/ActionLog.h"
#include "core/settings/SettingsLayout.h"
#include "mail/window/MailBrowser.h"
#include "mail/window/MailHTML.h"
#include <QTextBrowser>
#include "mail/window/MailFrm.h"
#include "mail/window/MailWebView.h"
#include "ui/foundation/WebView.h"
#include "ui/foundation/WindowUtils.h"
#include "modules/frames/AttachmFrame2.h"
#include <QBoxLayout>
#include <QCursor>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <cmath>

bool TMailForm::WebViewShown() const {
    return FWebView && FHTML2Created && HTML2WindowParent && !HTML2WindowParent->isHidden();
}

void TMailForm::CreatePreviewWebView() {
    if (FHTML2Created || FHTML2Creating || FWebView) return;
    if (!WebViewAvailable()) return;
    FHTML2Creating = true;
    TWebView* view = CreateMailWebView(HTML2WindowParent, FWebRule, [this]() -> TAttachmentList* {
        return AttachmFilesFrame1 ? AttachmFilesFrame1->GetAttachments() : nullptr;
    });
    if (!view) {
        FHTML2Creating = false;
        return;
    }
    FWebView = view;
    FWebView->setObjectName(QStringLiteral("HTML2View"));
    if (!HTML2WindowParent->layout()) {
        auto* layout = new QVBoxLayout(HTML2WindowParent);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    // The stand-in text view gives way to the engine.
    if (HTML2) HTML2->setVisible(false);
    HTML2WindowParent->layout()->addWidget(FWebView);
    FWebView->SetDarkMode(IsDarkTheme());
    FWebView->OnLoaded = [this](bool Ok) { PreviewWebViewLoaded(Ok); };
    FWebView->OnKey = [this](int Key, Qt::KeyboardModifiers Modifiers) {
        // Alt hands the keys to the window's menus; Ctrl with plus or minus
        // zooms as over the other views; the page keeps the rest.
        if (Key == 18) setFocus();
        else if ((Modifiers & Qt::ControlModifier) && Key == 107) ZoomInMIClick();
        else if ((Modifiers & Qt::ControlModifier) && Key == 109) ZoomOutMIClick();
    };
    FWebView->OnStatusText = [this](const QString& Text) {
        FURL = Text;
        ShowLinkStatus();
    };
    FWebView->OnZoomChanged = [](double Factor) {
        if (Factor != 0) Settings::Layout::MailZoomScale = std::max(40, int(std::lround(Factor * 100)));
    };
    FWebView->OnContextMenu = [this](const TWebViewContext& Context) { PreviewWebViewContextMenu(Context); };
    // The engine is ready from here on; the showing that made it goes on in
    // the built-in view and the message is shown again in the engine.
    QPointer<TMailForm> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        self->FHTML2Created = true;
        self->FHTML2Creating = false;
        if (self->isVisible()) self->ShowFocusedMessage(true);
    });
}

void TMailForm::PreviewWebViewLoaded(bool Ok) {
    if (!Ok) AddLog(QStringLiteral("MailPreview: the web view did not load the message"));
    if (HTML2WindowParent->isHidden()) return;
    HTML->setVisible(false);
    FWebView->setVisible(true);
    ApplyMailZoom();
    FHasHiddenImagesResult = false;
    HighlightFindText();
    ++FWebViewLoads;
}

void TMailForm::ShowInPreviewWebView(const QString& HTMLText, bool Block) {
    FWebRule.Reset(Block);
    FWebView->SetDarkMode(IsDarkTheme());
    FWebView->SetHTML(HTMLText);
}

void TMailForm::HidePreviewWebViewDocument() {
    if (!FWebView || HTML2WindowParent->isHidden()) return;
    // The old message never flashes while the next one loads.
    FWebView->RunScript(
        IsDarkTheme() ? QStringLiteral("if(document.body) document.body.style.display=\"none\"; if(document.documentElement) "
                                       "document.documentElement.style.backgroundColor=\"#141414\";")
                      : QStringLiteral("if(document.body) document.body.style.display=\"none\"; if(document.documentElement) "
                                       "document.documentElement.style.backgroundColor=\"white\";"));
}

void TMailForm::PreviewWebViewContextMenu(const TWebViewContext& Context) {
    FImgURL.clear();
    FURL.clear();
    FHasSelection = Context.HasSelection;
    FImgURL = Context.ImageURL;
    if (FImgURL.startsWith(QLatin1String("about:blank")) || FImgURL.startsWith(DisabledImagePrefix)) {
        // A blocked picture: the page tells its real source.
        RunPreviewScript(202, QStringLiteral("getEl(%1,%2)").arg(Context.Pos.x()).arg(Context.Pos.y()));
        return;
    }
    FURL = Context.LinkURL;
    EditPMPopup(FWebView, Context.Pos);
    if (EditPopupHook) EditPopupHook(EditPM);
    else EditPM->popup(FWebView->mapToGlobal(Context.Pos));
}

void TMailForm::RunWebViewScript(int Tag, const QString& Script) {
    if (Script.startsWith(QLatin1String("showImage(\""))) {
        // The one picture the user asked for may load.
        QString source;
        const QString arg = Script.mid(10).chopped(1);
        for (qsizetype i = 1; i + 1 < arg.size(); ++i) {
            if (arg[i] == u'\\' && i + 2 < arg.size()) ++i;
            source += arg[i];
        }
        if (source.startsWith(DisabledImagePrefix, Qt::CaseInsensitive)) source = source.mid(DisabledImagePrefix.size());
        FWebRule.FAllowed.insert(source);
    } else if (Script == u"showImage(null)") {
        FWebRule.FBlockRemote = false;
    }
    QPointer<TMailForm> self(this);
    FWebView->RunScript(Script, [self, Tag](const QVariant& Result) {
        if (!self) return;
        QString result = Result.toString();
        // The pictures' answer is read as JSON, as the engine gives it.
        if (Tag == 101) result = u'"' + result + u'"';
        self->PreviewScriptResult(Tag, result);
    });
}
