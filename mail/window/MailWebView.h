#pragma once
// The mail side of the browser-engine view (ui/foundation/WebView.h) that
// the preview and the reader show HTML messages in: the document script
// every message page carries, the remote-content rule of the showing (the
// same rule the built-in view applies to its resources), the message's own
// parts for "cid:" pictures and links handed to OpenMailLink.

#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;
class TAttachmentList;
class TWebView;

// The remote-content rule of one showing: everything blocked, or nothing,
// with single addresses the user let through. Kept by the window that owns
// the view; the view asks it for every request.
struct TMailWebRule {
    bool FBlockRemote = true;
    QSet<QString> FAllowed;
    // A new document: its own blocking, nothing allowed by hand yet.
    void Reset(bool Block) {
        FBlockRemote = Block;
        FAllowed.clear();
    }
    bool Allows(const QString& Address) const { return !FBlockRemote || FAllowed.contains(Address); }
};

// The page functions of every message document: toggleImages(),
// getHTMLOfSelection(), getEl(x, y), hasHiddenImages(), showImage(src) and
// vexaMarkTerms(terms).
QString MailDocumentScript();

// A browser-engine view for messages, or null when the engine cannot start
// (the built-in view shows HTML then). Rule and Attachments must outlive the
// view; Attachments gives the list the "cid:" pictures come from (null: none).
TWebView* CreateMailWebView(QWidget* Parent, const TMailWebRule& Rule,
                            std::function<TAttachmentList*()> Attachments);

// The script that marks every occurrence of the terms in the page (any
// case; earlier marks are taken away first) and answers their count.
QString MarkTermsScript(const QStringList& Terms);

// The script of the parts' pictures: "showImage(" with the source quoted,
// backslashes and double quotes escaped, ")".
QString ShowImageScript(const QString& Source);
