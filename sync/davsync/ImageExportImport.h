#pragma once
// The picture hooks of the note pages' HTML: pictures leave as data URLs
// (Base64 in lines of 76 characters) and come back only from data URLs;
// no file is read and nothing is fetched.

#include <QByteArray>
#include <QString>

struct TRVItemData;

class TImageExportImport {
public:
    // "data:image/<ext>;base64,..." of the picture's bytes; a format other
    // than PNG, JPEG, GIF, BMP or ICO is written as PNG.
    static QString OnSaveImage2(const QByteArray& Data, const TRVItemData& Item);
    // The bytes of a "data:image/...;base64," source that holds a picture
    // within the size limit; false for every other source.
    static bool ImageRequired(const QString& Src, QByteArray& Data);
    // The graphic's extension for a data URL; empty when the bytes hold none.
    static QString PictureExtension(const QByteArray& Data);
};
