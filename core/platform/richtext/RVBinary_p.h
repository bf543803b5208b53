#pragma once
// Little-endian primitives of the native format and of the property blobs
// kept in Qt formats. The reader never reads past its end: after the first
// failure every read gives a zero value and Ok() stays false.

#include <QByteArray>
#include <QColor>
#include <QString>
#include <QStringDecoder>

#include <cstring>

class TRVBinaryOut {
public:
    QByteArray Bytes;
    void U8(quint8 V) { Bytes.append(char(V)); }
    void I32(qint32 V) {
        quint32 U = quint32(V);
        for (int i = 0; i < 4; ++i) Bytes.append(char((U >> (8 * i)) & 0xFF));
    }
    void U32(quint32 V) { I32(qint32(V)); }
    void U64(quint64 V) {
        for (int i = 0; i < 8; ++i) Bytes.append(char((V >> (8 * i)) & 0xFF));
    }
    void Blob(const QByteArray& B) { U32(quint32(B.size())); Bytes.append(B); }
    void Str(const QString& S) { Blob(S.toUtf8()); }
    // Colours as an optional ARGB value: invalid colours stay invalid.
    void Color(const QColor& C) {
        U8(C.isValid() ? 1 : 0);
        if (C.isValid()) U32(C.rgba());
    }
};

class TRVBinaryIn {
public:
    TRVBinaryIn(const char* Data, qsizetype Size) : FData(Data), FEnd(Size) {}
    explicit TRVBinaryIn(const QByteArray& B) : TRVBinaryIn(B.constData(), B.size()) {}
    bool Ok() const { return FOk; }
    bool AtEnd() const { return FPos >= FEnd; }
    qsizetype Remaining() const { return FOk ? FEnd - FPos : 0; }
    void Fail() { FOk = false; }
    quint8 U8() {
        if (!Need(1)) return 0;
        return quint8(FData[FPos++]);
    }
    qint32 I32() { return qint32(U32()); }
    quint32 U32() {
        if (!Need(4)) return 0;
        quint32 V = 0;
        for (int i = 0; i < 4; ++i) V |= quint32(quint8(FData[FPos + i])) << (8 * i);
        FPos += 4;
        return V;
    }
    quint64 U64() {
        if (!Need(8)) return 0;
        quint64 V = 0;
        for (int i = 0; i < 8; ++i) V |= quint64(quint8(FData[FPos + i])) << (8 * i);
        FPos += 8;
        return V;
    }
    QByteArray Blob() {
        const quint32 N = U32();
        if (!Need(qsizetype(N))) return {};
        QByteArray B(FData + FPos, qsizetype(N));
        FPos += qsizetype(N);
        return B;
    }
    // A leading U+FEFF is text here (runs of joined files start with one):
    // the decoder must not take it for a byte-order mark. Bytes that are not
    // UTF-8 cost only their own characters (U+FFFD), never the document;
    // Mended() counts such strings.
    QString Str() {
        const QByteArray B = Blob();
        if (!FOk) return {};
        QStringDecoder Dec(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless);
        QString S = Dec.decode(B);
        if (Dec.hasError()) ++FMended;
        return S;
    }
    int Mended() const { return FMended; }
    QColor Color() {
        const quint8 Has = U8();
        if (Has > 1) { FOk = false; return {}; }
        return Has ? QColor::fromRgba(U32()) : QColor();
    }
    bool Bool() {
        const quint8 V = U8();
        if (V > 1) FOk = false;
        return V == 1;
    }
    // A count of records that each take at least MinBytes: more than the
    // rest could hold is damage.
    quint32 Count(qsizetype MinBytes) {
        const quint32 N = U32();
        if (FOk && qsizetype(N) * MinBytes > Remaining()) FOk = false;
        return FOk ? N : 0;
    }

private:
    bool Need(qsizetype N) {
        if (!FOk || N < 0 || N > FEnd - FPos) { FOk = false; return false; }
        return true;
    }
    const char* FData;
    qsizetype FPos = 0;
    qsizetype FEnd;
    bool FOk = true;
    int FMended = 0;
};
