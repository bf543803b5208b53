#pragma once
// A note page's formatted text between the database's RTF and the cloud's
// files: HTML written with item links as link numbers and pictures inlined,
// and the downloaded HTML (or an old RTF file) read back into RTF with item
// links again. The document is the caller's, reused from page to page.

#include <QByteArray>
#include <QString>
#include <functional>

struct TRVContent;

// Item links ("vexa://...") of the RTF become the numbers AddLink gives.
// False when the RTF held none.
bool PageLinksToNumbers(QByteArray& RTF, const std::function<qint64(const QString& Link)>& AddLink);
// The page's RTF (links already numbers) as the cloud's HTML, UTF-8.
QByteArray PageRTFToHTML(const QByteArray& RTF, TRVContent& Document);
// A downloaded formatted file as the page's RTF: HTML (anything that does
// not start "{\rtf1") is read with the default note font, its source line
// breaks dropped and runs of "&nbsp;" made tabs; link numbers become the
// links GetLink gives (empty: the number stays). Empty stays empty.
QByteArray CloudTextToPageRTF(const QByteArray& Data, TRVContent& Document,
                              const std::function<QString(qint64 LinkNumber)>& GetLink);
