#pragma once
// The header block of a message as it goes on the wire: whatever wrote the
// message (the composer, an import, a raw message dropped into the Outbox),
// it leaves with a Date and a Message-ID, with non-ASCII text in RFC 2047
// encoded words instead of raw 8-bit bytes, and with every header line
// folded to 78 characters where it has a place to fold. The body is never
// touched.

#include <QByteArray>
#include <QByteArrayList>
#include <QDateTime>

struct TOutgoingMessage {
    QByteArray Message;  // header block with CR LF line ends, empty line, body
    QByteArrayList Added; // the header lines added (Date, Message-ID), unfolded
};

// Raw may use CR LF or LF line ends. Now is the Date when there is none;
// DropBcc leaves out the Bcc lines (the wire copy: those recipients are on
// the envelope only); MailAgent becomes an X-Mailer line when the message
// names none (empty: none added).
TOutgoingMessage CompleteOutgoingHeaders(const QByteArray& Raw, const QDateTime& Now, bool DropBcc = false,
                                         const QByteArray& MailAgent = {});

// One unfolded header line (no line end) folded at blanks so that no line
// is longer than Width characters, where a blank allows; lines joined by
// CR LF.
QByteArray FoldHeaderLine(const QByteArray& Line, int Width = 78);

// Text as RFC 2047 "B" words in UTF-8 short enough to fold between them;
// plain ASCII text is returned as it is.
QByteArray EncodeOutgoingWords(const QString& Text);
