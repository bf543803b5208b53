#include "exchange/import/CSVReading.h"

#include "core/utils/DateTextFunctions.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/LangText.h"
#include "core/utils/Windows1252.h"

#include <QByteArray>
#include <QFile>
#include <QStringDecoder>

#include <array>

namespace {

// ---- decoding --------------------------------------------------------------

// The text of Bytes in the decoder's encoding; false when they do not decode.
bool CSVDecodeStrict(QStringConverter::Encoding Encoding, QByteArrayView Bytes, QString& Text) {
    QStringDecoder decoder(Encoding, QStringConverter::Flag::Stateless);
    Text = decoder.decode(Bytes);
    return !decoder.hasError();
}

// ---- delimiter candidates --------------------------------------------------

constexpr std::array<char16_t, 13> CSVDelimiterCandidates = {u',', u';', u'\t', u'.',  u':', u'&', u'+',
                                                             u'-', u'|', u'/',  u'\\', u'*', u' '};

int CSVCandidateIndex(char16_t c) {
    switch (c) {
    case u',':
        return 0;
    case u';':
        return 1;
    case u'\t':
        return 2;
    case u'.':
        return 3;
    case u':':
        return 4;
    case u'&':
        return 5;
    case u'+':
        return 6;
    case u'-':
        return 7;
    case u'|':
        return 8;
    case u'/':
        return 9;
    case u'\\':
        return 10;
    case u'*':
        return 11;
    case u' ':
        return 12;
    default:
        return -1;
    }
}

// ---- parsing ---------------------------------------------------------------

// Reads the values of the row that starts at Lines[Line] into Row and moves
// Line to the last line the row used. With Continue false a quoted value
// ends at its line's end (the header detection reads one line alone).
// Started is the number of values the row began, empty ones included, so
// that an empty value still makes its column.
void CSVReadRow(const QStringList& Lines, qsizetype& Line, QChar Delimiter, bool Continue, TCSVRow& Row,
                qsizetype& Started) {
    const qsizetype lineCount = Lines.size();
    QString line = Lines[Line];
    qsizetype p = 0;
    qsizetype i = 0;
    Started = 0;
    while (p < line.size()) {
        ++i;
        QString value;
        if (line[p] != u'"') {
            const qsizetype d = line.indexOf(Delimiter, p);
            if (d < 0) {
                value = line.mid(p);
                p = line.size();
            } else {
                value = line.mid(p, d - p);
                p = d + 1;
            }
        } else {
            // The value as written from its opening quote, kept for the case
            // that it never closes.
            QString written;
            qsizetype start = p;
            qsizetype q = p + 1;
            bool closed = false;
            for (;;) {
                while (q < line.size()) {
                    if (line[q] == u'"') {
                        if (q + 1 < line.size() && line[q + 1] == u'"') {
                            value += u'"';
                            q += 2;
                            continue;
                        }
                        closed = true;
                        ++q;
                        break;
                    }
                    qsizetype next = line.indexOf(u'"', q);
                    if (next < 0) next = line.size();
                    value += QStringView(line).mid(q, next - q);
                    q = next;
                }
                if (closed || !Continue || Line + 1 >= lineCount) break;
                // The value goes on in the next line, blank lines included.
                written += QStringView(line).mid(start);
                written += QStringLiteral("\r\n");
                value += QStringLiteral("\r\n");
                ++Line;
                line = Lines[Line];
                start = 0;
                q = 0;
            }
            if (!closed) {
                value = written + line.mid(start);
                p = line.size();
            } else if (q >= line.size()) {
                p = line.size();
            } else if (line[q] == Delimiter) {
                p = q + 1;
            } else {
                // Whatever follows the closing quote up to the delimiter is dropped.
                const qsizetype d = line.indexOf(Delimiter, q);
                p = d < 0 ? line.size() : d + 1;
            }
        }
        Row.SetValue(i - 1, value);
    }
    Started = i;
}

// ---- dates -----------------------------------------------------------------

// The texts of the date fields (start date, end date, due date) and of the
// fields with times (start time, end time, due time, start, end, due).
constexpr std::array<int, 3> CSVDateFieldTexts = {8553, 8554, 934};
constexpr std::array<int, 6> CSVTimeFieldTexts = {1918, 833, 1901, 931, 932, 935};

bool CSVFieldIsOneOf(const QString& FieldName, const int* Ids, size_t Count) {
    if (FieldName.isEmpty()) return false;
    for (size_t k = 0; k < Count; ++k)
        if (FieldName == GetLangStr(Ids[k])) return true;
    return false;
}

const QStringList& CSVDateFormats() {
    static const QStringList formats = {
        QStringLiteral("M/d/yyyy"), QStringLiteral("d/M/yyyy"), QStringLiteral("yyyy-M-d"),
        QStringLiteral("M-d-yyyy"), QStringLiteral("d-M-yyyy"), QStringLiteral("d.M.yyyy"),
    };
    return formats;
}

bool CSVReadFailed(TDateTime Value) {
    return Value.Value() == -1;
}

} // namespace

// ---- the file's text -------------------------------------------------------

QString DecodeCSVText(const QByteArray& Bytes) {
    QString text;
    if (Bytes.startsWith("\xEF\xBB\xBF")) {
        const QByteArrayView rest = QByteArrayView(Bytes).sliced(3);
        if (CSVDecodeStrict(QStringConverter::Utf8, rest, text)) return text;
        return DecodeWindows1252(rest.toByteArray());
    }
    if (Bytes.startsWith("\xFF\xFE") || Bytes.startsWith("\xFE\xFF")) {
        const auto encoding = Bytes[0] == '\xFF' ? QStringConverter::Utf16LE : QStringConverter::Utf16BE;
        const QByteArrayView rest = QByteArrayView(Bytes).sliced(2);
        // Broken UTF-16 read as single bytes would only give a grid of NUL
        // characters, so such a file counts as empty.
        if (rest.size() % 2 == 0 && CSVDecodeStrict(encoding, rest, text)) return text;
        return QString();
    }
    if (CSVDecodeStrict(QStringConverter::Utf8, Bytes, text)) return text;
    return DecodeWindows1252(Bytes);
}

QString ReadCSVText(const QString& FileName) {
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, file.errorString()));
    // Sequential files (pipes) report no size; the read below is capped too.
    if (file.size() > MaxCSVFileSize)
        throw ECSVFileTooLarge(QStringLiteral("The file \"%1\" is larger than %2 MiB and is not imported.")
                                   .arg(FileName)
                                   .arg(MaxCSVFileSize / (1024 * 1024)));
    const QByteArray bytes = file.read(MaxCSVFileSize + 1);
    if (bytes.size() > MaxCSVFileSize)
        throw ECSVFileTooLarge(QStringLiteral("The file \"%1\" is larger than %2 MiB and is not imported.")
                                   .arg(FileName)
                                   .arg(MaxCSVFileSize / (1024 * 1024)));
    if (file.error() != QFileDevice::NoError)
        throw EFOpenError(QStringLiteral("Cannot read file \"%1\". %2").arg(FileName, file.errorString()));
    return DecodeCSVText(bytes);
}

QStringList SplitCSVLines(const QString& Text) {
    QStringList lines;
    const qsizetype n = Text.size();
    qsizetype start = 0;
    for (qsizetype k = 0; k < n; ++k) {
        const QChar c = Text[k];
        if (c != u'\r' && c != u'\n') continue;
        lines << Text.mid(start, k - start);
        if (c == u'\r' && k + 1 < n && Text[k + 1] == u'\n') ++k;
        start = k + 1;
    }
    if (start < n) lines << Text.mid(start);
    return lines;
}

QStringList ReadCSVLines(const QString& FileName) {
    return SplitCSVLines(ReadCSVText(FileName));
}

// ---- detections ------------------------------------------------------------

QChar LocaleListSeparator() {
    return FormatSettings()->DecimalSeparator == u',' ? QChar(u';') : QChar(u',');
}

QChar DetectDelimiter(const QStringList& Lines, QChar Default) {
    constexpr size_t n = CSVDelimiterCandidates.size();
    std::array<qsizetype, n> first{};
    std::array<bool, n> equal{};
    equal.fill(true);
    bool any = false;
    // Counted per record: a quoted value that runs over several lines
    // (notes, addresses) keeps its record open, so its continuation lines
    // are not taken for records of their own.
    std::array<qsizetype, n> count{};
    bool inside = false;
    const auto endRecord = [&] {
        if (!any) {
            first = count;
            any = true;
        } else {
            for (size_t k = 0; k < n; ++k)
                if (count[k] != first[k]) equal[k] = false;
        }
        count.fill(0);
    };
    for (const QString& line : Lines) {
        // An empty line says nothing about the delimiter; counting it would
        // let one blank line defeat every candidate.
        if (line.isEmpty() && !inside) continue;
        for (QChar c : line) {
            if (c == u'"') {
                inside = !inside;
                continue;
            }
            if (inside) continue;
            const int k = CSVCandidateIndex(c.unicode());
            if (k >= 0) ++count[size_t(k)];
        }
        if (!inside) endRecord();
    }
    // A quote left open runs to the end of the file as one record.
    if (inside) endRecord();
    if (!any) return Default;
    int best = -1;
    for (size_t k = 0; k < n; ++k)
        if (equal[k] && first[k] > 0 && (best < 0 || first[k] > first[size_t(best)])) best = int(k);
    return best < 0 ? Default : QChar(CSVDelimiterCandidates[size_t(best)]);
}

QChar DetectDelimiter(const QStringList& Lines) {
    return DetectDelimiter(Lines, LocaleListSeparator());
}

bool DetectHeaderRow(const QStringList& Lines, QChar Delimiter, const QStringList& FieldNames) {
    for (qsizetype k = 0; k < Lines.size(); ++k) {
        if (Lines[k].isEmpty()) continue;
        TCSVRow row;
        qsizetype line = k, started = 0;
        CSVReadRow(Lines, line, Delimiter, false, row, started);
        for (qsizetype c = 0; c < row.Count(); ++c) {
            const QString value = row.Value(c);
            if (value.isEmpty()) continue;
            for (const QString& name : FieldNames)
                if (value.compare(name, Qt::CaseInsensitive) == 0) return true;
        }
        return false;
    }
    return false;
}

// ---- rows and columns ------------------------------------------------------

void TCSVRow::SetValue(qsizetype Column, const QString& Value) {
    if (Value.isEmpty() || Column < 0) return;
    if (Column >= FValues.size()) FValues.resize(Column + 1);
    FValues[Column] = Value;
}

TCSVTable LoadCSV(const QStringList& Lines, QChar Delimiter, bool FirstRowIsHeader) {
    TCSVTable table;
    qsizetype columns = 0;
    for (qsizetype line = 0; line < Lines.size(); ++line) {
        // Empty lines between records; those inside a quoted value are read
        // as part of it by CSVReadRow.
        if (Lines[line].isEmpty()) continue;
        TCSVRow row;
        qsizetype started = 0;
        CSVReadRow(Lines, line, Delimiter, true, row, started);
        columns = std::max(columns, started);
        table.Rows.push_back(std::move(row));
    }
    table.Captions.resize(columns);
    if (FirstRowIsHeader && !table.Rows.empty()) {
        for (qsizetype c = 0; c < columns; ++c)
            table.Captions[c] = table.Rows.front().Value(c);
        table.Rows.erase(table.Rows.begin());
    }

    // Columns without any value go, the header's name of such a column with them.
    std::vector<char> used(size_t(columns), 0);
    for (const TCSVRow& row : table.Rows)
        for (qsizetype c = 0; c < row.Count(); ++c)
            if (!row.Value(c).isEmpty()) used[size_t(c)] = 1;
    std::vector<qsizetype> target(size_t(columns), -1);
    qsizetype kept = 0;
    for (qsizetype c = 0; c < columns; ++c)
        if (used[size_t(c)]) target[size_t(c)] = kept++;
    if (kept == columns) return table;
    QStringList captions;
    captions.reserve(kept);
    for (qsizetype c = 0; c < columns; ++c)
        if (used[size_t(c)]) captions << table.Captions[c];
    table.Captions = std::move(captions);
    for (TCSVRow& row : table.Rows) {
        TCSVRow moved;
        for (qsizetype c = 0; c < row.Count(); ++c)
            if (target[size_t(c)] >= 0) moved.SetValue(target[size_t(c)], row.Value(c));
        row = std::move(moved);
    }
    return table;
}

// ---- dates and times -------------------------------------------------------

bool IsDateField(const QString& FieldName) {
    return CSVFieldIsOneOf(FieldName, CSVDateFieldTexts.data(), CSVDateFieldTexts.size());
}

bool IsDateTimeField(const QString& FieldName) {
    return IsDateField(FieldName) ||
           CSVFieldIsOneOf(FieldName, CSVTimeFieldTexts.data(), CSVTimeFieldTexts.size());
}

void FillDateTimeFormats(const QString& FieldName, QStringList& Formats) {
    Formats.clear();
    if (!IsDateTimeField(FieldName)) return;
    const QStringList& dates = CSVDateFormats();
    if (IsDateField(FieldName)) {
        Formats = dates;
        return;
    }
    const QString twelve = QStringLiteral("h:mm tt");
    const QString twentyFour = QStringLiteral("H:mm");
    for (const QString& d : dates)
        Formats << d + u' ' + twelve << d + u' ' + twentyFour;
    for (const QString& d : dates)
        Formats << twelve + u' ' + d << twentyFour + u' ' + d;
}

TDateTime StrToDateTimeFmt(const QString& Text, const QString& Format) {
    return StrToDateTimeFmt(Text, Format, *FormatSettings());
}

TDateTime StrToDateTimeFmt(const QString& Text, const QString& Format, const TFormatSettings& Locale) {
    TFormatSettings fs = Locale;
    fs.ShortDateFormat = Format;
    fs.LongDateFormat = Format;
    fs.ShortTimeFormat = Format;
    fs.LongTimeFormat = Format;
    if (Format.count(u'/') == 2)
        fs.DateSeparator = u'/';
    else if (Format.count(u'-') == 2)
        fs.DateSeparator = u'-';
    else if (Format.count(u'.') == 2)
        fs.DateSeparator = u'.';
    TDateTime value;
    if (TryStrToDateTime(Text, value, fs)) return value;
    if (!Format.contains(fs.TimeSeparator)) {
        const TDateTime lenient = TextToDateFmt(Text, TDateTime(-1), fs);
        // Day serial 0 is the empty date, never a date read from a cell.
        if (!lenient.IsEmpty()) return lenient;
    }
    return TDateTime(-1);
}

void GuessDateTimeFormats(const TCSVTable& Table, TStringList& Formats) {
    QStringList candidates;
    for (qsizetype c = 0; c < Table.ColumnCount(); ++c) {
        const QString& caption = Table.Captions[c];
        if (!IsDateTimeField(caption) || !Formats.Values(caption).isEmpty()) continue;
        bool anyValue = false;
        for (const TCSVRow& row : Table.Rows)
            if (!row.Value(c).isEmpty()) {
                anyValue = true;
                break;
            }
        if (!anyValue) continue;
        FillDateTimeFormats(caption, candidates);
        for (const QString& format : candidates) {
            bool all = true;
            for (const TCSVRow& row : Table.Rows) {
                const QString value = row.Value(c);
                if (!value.isEmpty() && CSVReadFailed(StrToDateTimeFmt(value, format))) {
                    all = false;
                    break;
                }
            }
            if (all) {
                Formats.SetValue(caption, format);
                break;
            }
        }
    }
}

TDateTimeCheck CheckDateTimeValues(const TCSVTable& Table, const TStringList& Formats, TCSVImportKind Kind) {
    for (const QString& caption : Table.Captions)
        if (IsDateTimeField(caption) && Formats.Values(caption).isEmpty()) return {936, caption};
    for (qsizetype c = 0; c < Table.ColumnCount(); ++c) {
        const QString& caption = Table.Captions[c];
        if (!IsDateTimeField(caption)) continue;
        const QString format = Formats.Values(caption);
        for (const TCSVRow& row : Table.Rows) {
            const QString value = row.Value(c);
            if (Kind == TCSVImportKind::ToDos && value.trimmed().isEmpty()) continue;
            if (CSVReadFailed(StrToDateTimeFmt(value, format)))
                return {Kind == TCSVImportKind::ToDos ? 938 : 937, caption};
        }
    }
    return {};
}
