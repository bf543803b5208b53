#include "core/utils/TextDB.h"

#include "core/utils/Windows1252.h"

#include <QFile>
#include <QLocale>
#include <QResource>
#include <QSaveFile>
#include <QStringConverter>

#include <zlib.h>

namespace {

constexpr QChar Quote = u'"';

// CR, LF and CR LF all end a line; a break after the last line adds none.
QStringList SplitLines(const QString& Text) {
    QStringList lines;
    const qsizetype n = Text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = Text[i];
        if (c != u'\r' && c != u'\n') continue;
        lines.append(Text.mid(start, i - start));
        if (c == u'\r' && i + 1 < n && Text[i + 1] == u'\n') ++i;
        start = i + 1;
    }
    if (start < n) lines.append(Text.mid(start));
    return lines;
}

// The position of the quote closing the quoted field opened at Open; -1
// when the line ends inside it. A doubled quote is skipped as a pair.
qsizetype ClosingQuote(const QString& Line, qsizetype Open) {
    const qsizetype n = Line.size();
    for (qsizetype i = Open + 1; i < n; ++i) {
        if (Line[i] != Quote) continue;
        if (i + 1 < n && Line[i + 1] == Quote) {
            ++i;
            continue;
        }
        return i;
    }
    return -1;
}

QByteArray Inflate(const QByteArray& Data) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) throw ETextDBError(QStringLiteral("Decompression error"));
    QByteArray out;
    char chunk[65536];
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Data.constData()));
    z.avail_in = uInt(Data.size());
    int rc = Z_OK;
    do {
        z.next_out = reinterpret_cast<Bytef*>(chunk);
        z.avail_out = sizeof chunk;
        rc = inflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) break;
        out.append(chunk, qsizetype(sizeof chunk - z.avail_out));
    } while (rc != Z_STREAM_END && (z.avail_in > 0 || z.avail_out == 0));
    inflateEnd(&z);
    if (rc != Z_STREAM_END) throw ETextDBError(QStringLiteral("Decompression error"));
    return out;
}

bool IsValidUtf8(const QByteArray& Data) {
    const auto* p = reinterpret_cast<const uchar*>(Data.constData());
    const qsizetype n = Data.size();
    for (qsizetype i = 0; i < n;) {
        const uchar c = p[i];
        int more = 0;
        uint code = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
            code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            code = c & 0x07;
        } else {
            return false;
        }
        if (i + more >= n) return false;
        for (int k = 1; k <= more; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return false;
            code = (code << 6) | (p[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and values above U+10FFFF.
        if ((more == 2 && code < 0x800) || (more == 3 && (code < 0x10000 || code > 0x10FFFF)) ||
            (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += more + 1;
    }
    return true;
}

} // namespace

// --- TField ------------------------------------------------------------------

void TField::SetAsString(const QString& Value) {
    if (Value == FValue) return;
    FValue = Value;
    if (OnChange) OnChange(this);
}

int TField::AsInteger() const {
    bool ok = false;
    const int v = FValue.trimmed().toInt(&ok);
    return ok ? v : 0;
}

qint64 TField::AsInt64() const {
    bool ok = false;
    const qint64 v = FValue.trimmed().toLongLong(&ok);
    return ok ? v : 0;
}

// --- TTextDB -----------------------------------------------------------------

TTextDB::TTextDB() : FRecords{QString()} {
    FSeparator = QLocale().decimalPoint() == QStringLiteral(",") ? u';' : u',';
}

TTextDB::~TTextDB() = default;

void TTextDB::LoadFromBytes(const QByteArray& Data) {
    FFields.clear();
    QString text;
    if (Data.startsWith("\xEF\xBB\xBF")) {
        FEncoding = TEncoding::UTF8Marked;
        text = QString::fromUtf8(Data.constData() + 3, Data.size() - 3);
    } else if (Data.startsWith("\xFF\xFE")) {
        FEncoding = TEncoding::UTF16LE;
        auto d = QStringDecoder(QStringDecoder::Utf16LE);
        text = d.decode(QByteArrayView(Data).sliced(2));
    } else if (Data.startsWith("\xFE\xFF")) {
        FEncoding = TEncoding::UTF16BE;
        auto d = QStringDecoder(QStringDecoder::Utf16BE);
        text = d.decode(QByteArrayView(Data).sliced(2));
    } else if (IsValidUtf8(Data)) {
        // Plain ASCII is both; only real UTF-8 sequences make it UTF-8.
        bool ascii = true;
        for (char c : Data)
            if (uchar(c) >= 0x80) {
                ascii = false;
                break;
            }
        FEncoding = ascii ? TEncoding::Ansi : TEncoding::UTF8;
        text = QString::fromUtf8(Data);
    } else {
        FEncoding = TEncoding::Ansi;
        text = DecodeWindows1252(Data);
    }
    LoadLines(SplitLines(text));
}

void TTextDB::LoadFromText(const QString& Text) {
    FFields.clear();
    FEncoding = TEncoding::None;
    LoadLines(SplitLines(Text));
}

void TTextDB::LoadLines(QStringList Lines) {
    FFields.clear();
    FRecords = std::move(Lines);
    if (FRecords.isEmpty() || FRecords.front().isEmpty()) return;
    const QString& header = FRecords.front();
    if (!header.contains(FSeparator)) {
        if (header.contains(u','))
            FSeparator = u',';
        else if (header.contains(u';'))
            FSeparator = u';';
        else if (header.contains(u'\t'))
            FSeparator = u'\t';
    }
    // No quote handling in the header; a closing separator adds no field.
    QStringList names = header.split(FSeparator);
    if (header.endsWith(FSeparator)) names.removeLast();
    for (const QString& name : names) {
        auto field = std::make_unique<TField>(name);
        field->OnChange = [this](TField* Sender) { FieldChanged(Sender); };
        FFields.push_back(std::move(field));
    }
    FModified = true;
    if (FRecords.size() <= 1) return;
    bool anyQuote = false;
    for (const QString& line : FRecords)
        if (line.contains(Quote)) {
            anyQuote = true;
            break;
        }
    if (!anyQuote) return;
    // Rebuild the record lines so that a quoted value spanning lines
    // becomes one line again; every field is followed by a separator.
    QStringList rebuilt;
    const qsizetype count = FRecords.size();
    qsizetype li = 1;
    while (li < count) {
        QString line = FRecords[li++];
        if (!line.contains(Quote)) {
            rebuilt.append(std::move(line));
            continue;
        }
        QString out;
        out.reserve(line.size() + 8);
        qsizetype p = 0;
        while (p < line.size()) {
            if (line[p] == Quote) {
                qsizetype close = ClosingQuote(line, p);
                while (close < 0 && li < count) {
                    line += QStringLiteral("\r\n") + FRecords[li++];
                    close = ClosingQuote(line, p);
                }
                if (close < 0) {
                    // Unclosed: the field runs to the end of the text.
                    out += QStringView(line).sliced(p);
                    break;
                }
                out += QStringView(line).sliced(p, close - p + 1);
                out += FSeparator;
                const qsizetype sep = line.indexOf(FSeparator, close + 1);
                if (sep < 0) break;
                p = sep + 1;
            } else {
                const qsizetype sep = line.indexOf(FSeparator, p);
                const qsizetype end = sep < 0 ? line.size() : sep;
                out += QStringView(line).sliced(p, end - p);
                out += FSeparator;
                if (sep < 0) break;
                p = sep + 1;
            }
        }
        rebuilt.append(std::move(out));
    }
    FRecords.resize(1);
    FRecords.append(rebuilt);
}

void TTextDB::LoadFromStream(QIODevice& Stream) {
    FFields.clear();
    if (!Stream.isReadable()) throw ETextDBError(QStringLiteral("Stream read error"));
    LoadFromBytes(Stream.readAll());
}

void TTextDB::LoadFromFile(const QString& FileName) {
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw ETextDBError(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, file.errorString()));
    LoadFromStream(file);
}

void TTextDB::LoadFromResource(int ResID, bool Compressed) {
    const QString name = QStringLiteral(":/rcdata/%1").arg(ResID);
    QResource resource(name);
    if (!resource.isValid()) throw ETextDBError(QStringLiteral("Resource '%1' not found").arg(name));
    FFields.clear();
    // uncompressedData undoes rcc's own compression of the entry, if any;
    // the zlib stream inside is the resource's content.
    const QByteArray data = resource.uncompressedData();
    LoadFromBytes(Compressed ? Inflate(data) : data);
}

void TTextDB::LoadFromResource(const QString& Name, bool Compressed) {
    QResource resource(Name);
    if (!resource.isValid()) throw ETextDBError(QStringLiteral("Resource '%1' not found").arg(Name));
    FFields.clear();
    const QByteArray data = resource.uncompressedData();
    // rcc stores an entry compressed only when that saves space: a zlib
    // stream is inflated here, rcc's compression is undone above.
    const bool zlibHeader = data.size() >= 2 && (uchar(data[0]) & 0x0F) == 8 &&
                            ((uchar(data[0]) << 8) | uchar(data[1])) % 31 == 0;
    LoadFromBytes(Compressed && resource.compressionAlgorithm() == QResource::NoCompression && zlibHeader
                      ? Inflate(data)
                      : data);
}

void TTextDB::SaveToStream(QIODevice& Stream) const {
    QString text;
    qsizetype size = 0;
    for (const QString& line : FRecords)
        size += line.size() + 2;
    text.reserve(size);
    for (const QString& line : FRecords) {
        text += line;
        text += QStringLiteral("\r\n");
    }
    QByteArray bytes;
    switch (FEncoding) {
    case TEncoding::Ansi: {
        bytes.reserve(text.size());
        for (QChar c : text) {
            const int b = Windows1252Byte(c.unicode());
            if (b < 0) {
                // A value the code page cannot hold: UTF-8 with its mark instead.
                bytes = QByteArray("\xEF\xBB\xBF") + text.toUtf8();
                break;
            }
            bytes.append(char(b));
        }
        break;
    }
    case TEncoding::UTF8:
        bytes = text.toUtf8();
        break;
    case TEncoding::UTF16LE: {
        auto e = QStringEncoder(QStringEncoder::Utf16LE);
        bytes = QByteArray("\xFF\xFE") + QByteArray(e.encode(text));
        break;
    }
    case TEncoding::UTF16BE: {
        auto e = QStringEncoder(QStringEncoder::Utf16BE);
        bytes = QByteArray("\xFE\xFF") + QByteArray(e.encode(text));
        break;
    }
    case TEncoding::None:
    case TEncoding::UTF8Marked:
        bytes = QByteArray("\xEF\xBB\xBF") + text.toUtf8();
        break;
    }
    if (Stream.write(bytes) != bytes.size()) throw ETextDBError(Stream.errorString());
}

void TTextDB::SaveToFile(const QString& FileName) const {
    QSaveFile file(FileName);
    if (!file.open(QIODevice::WriteOnly))
        throw ETextDBError(QStringLiteral("Cannot create file \"%1\". %2").arg(FileName, file.errorString()));
    SaveToStream(file);
    if (!file.commit())
        throw ETextDBError(QStringLiteral("Cannot create file \"%1\". %2").arg(FileName, file.errorString()));
}

TField* TTextDB::GetField(int Index) const {
    if (Index < 0 || Index >= FieldCount())
        throw ETextDBError(QStringLiteral("List index out of bounds (%1)").arg(Index));
    return FFields[size_t(Index)].get();
}

int TTextDB::IndexOfField(const QString& FieldName) const {
    for (int i = FieldCount() - 1; i >= 0; --i)
        if (FFields[size_t(i)]->FName == FieldName) return i;
    return -1;
}

TField* TTextDB::FindField(const QString& FieldName) const {
    const int i = IndexOfField(FieldName);
    return i < 0 ? nullptr : FFields[size_t(i)].get();
}

TField* TTextDB::FieldByName(const QString& FieldName) const {
    TField* field = FindField(FieldName);
    if (!field) throw ETextDBError(QStringLiteral("Field '%1' not found").arg(FieldName));
    return field;
}

QStringList TTextDB::SplitRecord(const QString& Line) const {
    QStringList values;
    const qsizetype n = Line.size();
    qsizetype p = 0;
    while (p < n) {
        if (values.size() >= FieldCount())
            throw ETextDBError(QStringLiteral("List index out of bounds (%1)").arg(values.size()));
        if (Line[p] == Quote) {
            const qsizetype close = ClosingQuote(Line, p);
            if (close < 0) {
                // No closing quote: the raw remainder, opening quote included.
                values.append(Line.mid(p));
                break;
            }
            QString value = Line.mid(p + 1, close - p - 1);
            value.replace(QStringLiteral("\"\""), QStringLiteral("\""));
            values.append(std::move(value));
            const qsizetype sep = Line.indexOf(FSeparator, close + 1);
            if (sep < 0) break;
            p = sep + 1;
        } else {
            const qsizetype sep = Line.indexOf(FSeparator, p);
            if (sep < 0) {
                values.append(Line.mid(p));
                break;
            }
            values.append(Line.mid(p, sep - p));
            p = sep + 1;
        }
    }
    return values;
}

void TTextDB::SetRecordNumber(int Value) {
    if (Value == FRecordNumber) return;
    if (Value < 0 || Value >= RecordCount()) throw ETextDBError(QStringLiteral("Invalid record number"));
    const QStringList values = SplitRecord(FRecords[Value + 1]);
    for (int i = 0; i < FieldCount(); ++i)
        FFields[size_t(i)]->FValue = i < values.size() ? values[i] : QString();
    FRecordNumber = Value;
}

void TTextDB::FieldChanged(TField*) {
    if (FRecordNumber < 0 || FRecordNumber >= RecordCount()) return;
    QString line;
    for (const auto& field : FFields) {
        const QString& v = field->FValue;
        if (v.contains(Quote) || v.contains(FSeparator) || v.contains(u'\r') || v.contains(u'\n')) {
            QString q = v;
            q.replace(QStringLiteral("\""), QStringLiteral("\"\""));
            line += Quote + q + Quote;
        } else {
            line += v;
        }
        line += FSeparator;
    }
    FRecords[FRecordNumber + 1] = line;
    FModified = true;
}

int TTextDB::FindRecord(int FieldIndex, const QString& Value) const {
    // The key: the value and the separator after it, preceded by one when
    // the field is not the first. A line matches when its field FieldIndex,
    // found by counting separators without regard to quotes, starts with
    // Value and a separator; for the first field that is the line's start,
    // for the others the key is looked for first, so most lines are passed
    // over by one substring search.
    QString key = Value + FSeparator;
    if (FieldIndex > 0) key.prepend(FSeparator);
    const QStringView tail = QStringView(key).sliced(FieldIndex > 0 ? 1 : 0);
    const qsizetype count = FRecords.size();
    for (qsizetype i = 1; i < count; ++i) {
        const QString& line = FRecords[i];
        if (FieldIndex <= 0) {
            if (line.startsWith(tail)) return int(i - 1);
            continue;
        }
        if (!line.contains(key)) continue;
        qsizetype start = 0;
        bool enough = true;
        for (int f = 0; f < FieldIndex; ++f) {
            const qsizetype sep = line.indexOf(FSeparator, start);
            if (sep < 0) {
                enough = false;
                break;
            }
            start = sep + 1;
        }
        if (enough && QStringView(line).sliced(start).startsWith(tail)) return int(i - 1);
    }
    return -1;
}

void TTextDB::AddRecord() {
    FRecords.append(QString());
    FRecordNumber = -1;
    SetRecordNumber(RecordCount() - 1);
    FModified = true;
}

void TTextDB::DeleteRecord() {
    if (FRecordNumber < 0 || FRecordNumber >= RecordCount())
        throw ETextDBError(QStringLiteral("Invalid record number"));
    FRecords.removeAt(FRecordNumber + 1);
    FRecordNumber = -1;
    FModified = true;
}

QStringList TTextDB::Columns() const {
    QStringList names;
    for (const auto& field : FFields)
        names.append(field->FName);
    return names;
}

int TTextDB::FieldIndex(const QString& Name) const {
    for (int i = 0; i < FieldCount(); ++i)
        if (FFields[size_t(i)]->FName == Name) return i;
    throw ETextDBError(QStringLiteral("Field '%1' not found").arg(Name));
}

QString TTextDB::AsString(int Row, const QString& Name) const {
    const int index = FieldIndex(Name);
    if (Row < 0 || Row >= RecordCount()) return QString();
    const QStringList values = SplitRecord(FRecords[Row + 1]);
    return index < values.size() ? values[index] : QString();
}

int TTextDB::AsInteger(int Row, const QString& Name) const {
    bool ok = false;
    const int value = AsString(Row, Name).trimmed().toInt(&ok);
    return ok ? value : 0;
}
