#pragma once
// The plain-text files of note pages in the cloud: Windows-1252 when the
// text fits it exactly (as older copies write and read them), otherwise
// UTF-8 with its byte-order mark, so no page text turns into "?".

#include <QByteArray>
#include <QString>

QByteArray EncodePageText(const QString& Text);
// UTF-8 when the bytes start with its mark, else Windows-1252.
QString DecodePageText(const QByteArray& Data);

// What the download of one page's plain-text file fills; the pages pass
// applies it once every transfer has ended.
struct TPageDownload {
    QString PlainText;
    bool HasPlainText = false;
};
