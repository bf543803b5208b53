#pragma once
// The clipboard: text, raw formats by MIME name (the start-up formats of
// the settings layer: "text/html", "text/rtf", "application/x-vexa-link" ...)
// and HTML copied from browsers and word processors. User-interface thread
// only; without a QGuiApplication every function answers false or empty.

#include <QByteArray>
#include <QString>

class QIODevice;

// Unicode text on the clipboard.
extern const QString CF_UNICODETEXT; // "text/plain"

// Empties the clipboard; false without one.
bool ClearClipboard();
// Puts the stream's bytes (all of them, from position 0) on the clipboard
// under Format. Without EmptyFirst the formats this program put there stay
// beside it (data of other programs is never merged in).
// Secret data (passwords, user names, copied entries) also carries
// ClipboardSecretHintFormat = "secret", which clipboard histories honour by
// not recording it.
bool PutClipboardStream(QIODevice& Stream, const QString& Format, bool EmptyFirst, bool Secret = false);
bool PutClipboardData(const QByteArray& Data, const QString& Format, bool EmptyFirst, bool Secret = false);
// The text as CF_UNICODETEXT, with the same EmptyFirst and Secret rules.
bool SetClipboardText(const QString& Text, bool EmptyFirst, bool Secret = false);
// "x-kde-passwordManagerHint".
extern const QString ClipboardSecretHintFormat;
// The clipboard still holds the data this program put there last (on X11
// also: this program still owns the selection).
bool ClipboardHoldsOwnData();
// The bytes of Format on the clipboard; empty when absent.
QByteArray GetClipboardData(const QString& Format);
// Empty when there is no text.
QString GetClipboardText();
// Appends the data of Format to Stream and positions it at 0; false (and
// the stream unchanged) when the format is absent.
bool GetClipboardStream(QIODevice& Stream, const QString& Format);

// The HTML fragment of the clipboard, prepared for import into rich text;
// empty when there is none.
QString GetClipboardHTML();
// The same for given clipboard bytes of "text/html": the fragment that the
// "StartFragment"/"EndFragment" header offsets name (a header with missing
// or impossible offsets gives the empty text); without a header the part
// between "<!--StartFragment-->" and "<!--EndFragment-->", else all of it.
// UTF-16 when a byte-order mark or NUL bytes say so, else UTF-8. Table rows
// without their table are wrapped in one; line breaks become blanks, " <p "
// becomes "<p ", "&09;" four non-breaking spaces, runs of blanks one blank.
QString ClipboardHTMLFragment(const QByteArray& Data);
