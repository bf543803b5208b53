#pragma once
// Character-set text of header words and bodies. The mail layer asks a
// registered coder first (the mail window's one handles more sets) and
// falls back to the iconv conversions of core/utils while none is
// registered or the registered one does not handle the set. Header words and
// parameters are decoded here, not by GMime: its decoder converts charsets
// itself and could not ask the registered coder.

#include <QByteArray>
#include <QString>

class TMimeHeaderCoder {
public:
    virtual ~TMimeHeaderCoder() = default;
    virtual bool CanHandle(const QString& CharSet) const = 0;
    virtual QString Decode(const QString& CharSet, const QByteArray& Data) const = 0;
    virtual QByteArray Encode(const QString& CharSet, const QString& Text) const = 0;
};

// Not owned; null removes the registration.
void SetMimeHeaderCoder(TMimeHeaderCoder* Coder);

QString MimeDecodeCharSet(const QString& CharSet, const QByteArray& Data);
// ReplacementUsed tells that the set lacks a character of Text.
QByteArray MimeEncodeCharSet(const QString& CharSet, const QString& Text, bool* ReplacementUsed = nullptr);

// A raw header value as text: RFC 2047 encoded words decoded (blanks
// between adjacent words dropped), other 8-bit text read as UTF-8 when it is
// well-formed UTF-8, else in DefaultCharSet.
QString DecodeHeaderWords(const QByteArray& Value, const QString& DefaultCharSet = QString());
// The text as a header value: unchanged when it is plain ASCII, else one
// or more "=?CharSet?B?...?=" words.
QByteArray EncodeHeaderWords(const QString& Text, const QString& CharSet = QStringLiteral("UTF-8"));
