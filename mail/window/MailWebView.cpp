#include "mail/window/MailWebView.h"
#include "core/items/Attachment.h"
#include "core/settings/ActionLog.h"
#include "mail/window/MailHTML.h"
#include "ui/foundation/WebView.h"
#include <QBuffer>
#include <QMimeDatabase>
#include <QUrl>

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
toggleImages();
)JS");
}

QString ShowImageScript(const QString& Source) {
    QString source = Source;
    source.replace(u'\\', QStringLiteral("\\\\"));
    source.replace(u'"', QStringLiteral("\\\""));
    return QStringLiteral("showImage(\"") + source + QStringLiteral("\")");
}

TWebView* CreateMailWebView(QWidget* Parent, const TMailWebRule& Rule, std::function<TAttachmentList*()> Attachments) {
    TWebView* view = CreateWebView(Parent);
    if (!view) return nullptr;
    const TMailWebRule* rule = &Rule;
    // The same rule as the built-in view's resources: remote addresses only
    // while the showing does not block them, or the one the user allowed.
    view->RemoteAllowed = [rule](const QUrl& Address) {
        return rule->Allows(Address.toString()) || rule->Allows(Address.toString(QUrl::FullyEncoded));
    };
    view->LoadPart = [Attachments](const QUrl& Address, QByteArray& MimeType) {
        QByteArray data;
        try {
            TAttachmentList* list = Attachments ? Attachments() : nullptr;
            const qsizetype at = list ? list->IndexOfItem(Address.toString()) : -1;
            if (at < 0) return data;
            QBuffer buffer(&data);
            buffer.open(QIODevice::WriteOnly);
            list->Get(at)->StoreDataToStream(buffer);
            MimeType = QMimeDatabase().mimeTypeForData(data).name().toLatin1();
        } catch (...) {
            // A broken part leaves the picture empty.
            LogCurrentException();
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
