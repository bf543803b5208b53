/*
 * Builds the browser-engine view that shows HTML messages, and the JavaScript calls that go with
 * it. CreateMailWebView gives the view callbacks for remote requests, the message's own parts and
 * links, and adds the document script. MarkTermsScript and ShowImageScript only return text: the
 * caller runs it in a page where MailDocumentScript has already defined the functions they call.
 * The remote rule is shared by pointer, so a change made by its owner affects later requests
 * without touching the view.
 */
#include "mail/window/MailWebView.h"
#include "core/items/Attachment.h"
#include "core/settings/ActionLog.h"
#include "mail/window/MailHTML.h"
#include "ui/foundation/WebView.h"
#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeDatabase>
#include <QUrl>

// showImage works on sources prefixed with about:disabled_, 15 characters, so substring(15)
// restores the address; a null argument restores each of them. vexaMarkTerms joins the text nodes
// into one string, so a match over two nodes counts once but gets two marks. Pieces that overlap
// one already marked are skipped, yet their match is still counted. toggleImages may run again:
// data-vexa-toggle keeps a picture from getting its listeners twice.
QString MailDocumentScript() {
    return QStringLiteral(R"JS(
function vexaPictureCursor(img) {
  if (img.naturalWidth < window.innerWidth) img.style.cursor = 'default';
  else img.style.cursor = img.classList.contains('fit') ? 'zoom-in' : 'zoom-out';
}
function toggleImages() {
  var images = document.images;
  for (var i = 0; i < images.length; i++) {
    var img = images[i];
    if (img.closest('a[href]') || img.closest('table')) continue;
    img.classList.add('toggle-image');
    if (!img.classList.contains('full')) img.classList.add('fit');
    if (img.getAttribute('data-vexa-toggle')) continue;
    img.setAttribute('data-vexa-toggle', '1');
    img.addEventListener('mousemove', function (e) { vexaPictureCursor(e.currentTarget); });
    img.addEventListener('mouseleave', function (e) { e.currentTarget.style.cursor = 'default'; });
    img.addEventListener('click', function (e) {
      var t = e.currentTarget;
      if (!t.style.cursor || t.style.cursor === 'default') return;
      t.classList.toggle('fit');
      t.classList.toggle('full');
      vexaPictureCursor(t);
    });
  }
}
function getHTMLOfSelection() {
  var s = window.getSelection();
  if (!s || s.rangeCount === 0 || s.isCollapsed) return '';
  var d = document.createElement('div');
  d.appendChild(s.getRangeAt(0).cloneContents());
  return d.innerHTML;
}
function getEl(x, y) {
  var e = document.elementFromPoint(x, y);
  return e ? (e.getAttribute('src') || '') : '';
}
function hasHiddenImages() {
  var images = document.images;
  for (var i = 0; i < images.length; i++)
    if ((images[i].getAttribute('src') || '').toLowerCase().indexOf('about:disabled_') === 0) return 'true';
  return 'false';
}
function showImage(imageSrc) {
  var images = document.images;
  for (var i = 0; i < images.length; i++) {
    var src = images[i].getAttribute('src') || '';
    if (src.toLowerCase().indexOf('about:disabled_') !== 0) continue;
    if (imageSrc !== null && src.toLowerCase() !== String(imageSrc).toLowerCase()) continue;
    images[i].setAttribute('src', src.substring(15));
  }
  return hasHiddenImages();
}
function vexaMarkTerms(terms) {
  var old = document.querySelectorAll('mark.vexa-mark');
  for (var i = 0; i < old.length; i++) {
    var m = old[i], p = m.parentNode;
    while (m.firstChild) p.insertBefore(m.firstChild, m);
    p.removeChild(m);
    p.normalize();
  }
  if (!document.body) return 0;
  // The page's text as one string, so that a term may run across elements.
  var walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT, null);
  var nodes = [], text = '';
  while (walker.nextNode()) {
    var n = walker.currentNode, tag = n.parentNode ? n.parentNode.nodeName : '';
    if (tag === 'SCRIPT' || tag === 'STYLE') continue;
    nodes.push({node: n, start: text.length});
    text += n.nodeValue;
  }
  var lower = text.toLowerCase(), pieces = [], count = 0;
  for (var t = 0; t < terms.length; t++) {
    var term = String(terms[t]).toLowerCase();
    if (!term) continue;
    for (var at = lower.indexOf(term); at >= 0; at = lower.indexOf(term, at + term.length)) {
      ++count;
      var end = at + term.length;
      for (var k = 0; k < nodes.length; k++) {
        var s = nodes[k].start, e = s + nodes[k].node.nodeValue.length;
        if (e <= at || s >= end) continue;
        pieces.push({i: k, from: Math.max(at, s) - s, to: Math.min(end, e) - s});
      }
    }
  }
  // From the end of each text node, so that the earlier offsets stay good.
  pieces.sort(function (a, b) { return a.i - b.i || b.from - a.from; });
  var lastNode = -1, lastFrom = Infinity;
  for (var q = 0; q < pieces.length; q++) {
    var piece = pieces[q];
    if (piece.i !== lastNode) { lastNode = piece.i; lastFrom = Infinity; }
    if (piece.to > lastFrom) continue;
    var match = nodes[piece.i].node.splitText(piece.from);
    match.splitText(piece.to - piece.from);
    var mark = document.createElement('mark');
    mark.className = 'vexa-mark';
    match.parentNode.replaceChild(mark, match);
    mark.appendChild(match);
    lastFrom = piece.from;
  }
  return count;
}
toggleImages();
)JS");
}

// A compact JSON array is also a JavaScript array literal, so quotes and backslashes in a term
// arrive escaped: the terms a"b and c give vexaMarkTerms(["a\"b","c"]). An empty list gives
// vexaMarkTerms([]), which just removes the old marks and answers 0.
QString MarkTermsScript(const QStringList& Terms) {
    return QStringLiteral("vexaMarkTerms(") +
           QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(Terms)).toJson(QJsonDocument::Compact)) +
           QStringLiteral(")");
}

QString ShowImageScript(const QString& Source) {
    QString source = Source;
    // Backslashes go first. After the quotes, this step would double the backslash just put before
    // a quote, and that quote would end the string early.
    source.replace(u'\\', QStringLiteral("\\\\"));
    source.replace(u'"', QStringLiteral("\\\""));
    return QStringLiteral("showImage(\"") + source + QStringLiteral("\")");
}

TWebView* CreateMailWebView(QWidget* Parent, const TMailWebRule& Rule, std::function<TAttachmentList*()> Attachments) {
    TWebView* view = CreateWebView(Parent);
    if (!view) return nullptr;
    // A pointer, not a copy: the callback has to see a later Reset and additions to FAllowed.
    const TMailWebRule* rule = &Rule;
    // The same rule as the built-in view's resources: remote addresses only
    // while the showing does not block them, or the one the user allowed.
    view->RemoteAllowed = [rule](const QUrl& Address) {
        // FAllowed matches exact text, so both spellings are tried: an address with a space may
        // have been stored as "a b" or as "a%20b".
        return rule->Allows(Address.toString()) || rule->Allows(Address.toString(QUrl::FullyEncoded));
    };
    view->LoadPart = [Attachments](const QUrl& Address, QByteArray& MimeType) {
        QByteArray data;
        try {
            // The list is asked for at each request, as the message shown may have changed since
            // the view was made.
            TAttachmentList* list = Attachments ? Attachments() : nullptr;
            const qsizetype at = list ? list->IndexOfItem(Address.toString()) : -1;
            // Not one of the message's parts: the data is empty and MimeType stays as it came.
            if (at < 0) return data;
            QBuffer buffer(&data);
            buffer.open(QIODevice::WriteOnly);
            list->Get(at)->StoreDataToStream(buffer);
            // The type is worked out from the bytes themselves, not from what the part declares.
            MimeType = QMimeDatabase().mimeTypeForData(data).name().toLatin1();
        } catch (...) {
            // A broken part leaves the picture empty.
            LogCurrentException();
            // Some bytes may have been written before the exception; they are dropped.
            data.clear();
        }
        return data;
    };
    QWidget* owner = Parent;
    view->OnLink = [owner](const QUrl& Address) {
        OpenMailLink(Address.toString(), owner ? owner->window() : nullptr);
    };
    view->AddDocumentScript(MailDocumentScript());
    return view;
}
