// The quote of the preview's selection, shared by the reply commands and
// the quick reply: the text view and the legacy browser give it at once,
// the web view through its script.
#include "mail/window/MailFrm.h"
#include "mail/window/MailBrowser.h"

#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocumentFragment>

bool TMailForm::PreviewSelectionQuote(QString& Quote) {
    Quote.clear();
    if (TextMem && TextMem->isVisible()) {
        Quote = TextMem->textCursor().selectedText();
        return true;
    }
    // The page answers for itself, later.
    if (WebViewShown() || (HTML2 && HTML2->isVisible())) return false;
    if (HTML && HTML->isVisible() && HTML->textCursor().hasSelection())
        Quote = HTML->textCursor().selection().toHtml();
    return true;
}
