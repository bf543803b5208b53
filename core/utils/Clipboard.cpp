/*
 * Puts data on the system clipboard and reads it back, with extra work for HTML written by other
 * programs. Writers go through Put, which builds a new data object, hands it to Qt and remembers
 * its address; readers go through Present. That remembered address is the only shared state, and
 * it tells whether the clipboard still holds this program's data. Access works only on the
 * application's thread; elsewhere writers answer false and readers come back empty.
 */
#include "core/utils/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QIODevice>
#include <QMimeData>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QThread>
#include <functional>
#include <memory>

const QString CF_UNICODETEXT = QStringLiteral("text/plain");
const QString ClipboardSecretHintFormat = QStringLiteral("x-kde-passwordManagerHint");

namespace {

const QString HTMLFormat = QStringLiteral("text/html");

// QClipboard may only be used from the thread of the QGuiApplication. Null stands for a wrong
// thread, a console application or no application yet, and the callers test for it.
QClipboard* Clipboard() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread()) return nullptr;
    return QGuiApplication::clipboard();
}

// The data object this program put on the clipboard last. Compared only,
// never read through: it is ours exactly while the clipboard still hands it
// out.
const QMimeData* OwnData = nullptr;

bool Put(const std::function<void(QMimeData&)>& fill, bool EmptyFirst, bool Secret = false) {
    QClipboard* clipboard = Clipboard();
    if (!clipboard) return false;
    auto data = std::make_unique<QMimeData>();
    const QMimeData* present = clipboard->mimeData();
    // Qt replaces the whole data object, so adding a format means copying the earlier ones into
    // the new object. This is done only for our own data; another program's formats are dropped
    // even when EmptyFirst is false.
    if (!EmptyFirst && present && present == OwnData)
        for (const QString& format : present->formats())
            data->setData(format, present->data(format));
    // Runs after the copying, so that new data replaces an older entry of the same format.
    fill(*data);
    // Clipboard managers that know this hint, such as KDE's, keep the entry out of their history.
    if (Secret) data->setData(ClipboardSecretHintFormat, QByteArrayLiteral("secret"));
    // The address is noted before release, which passes ownership to the clipboard. Nothing here
    // may delete the object.
    OwnData = data.get();
    clipboard->setMimeData(data.release());
    return true;
}

const QMimeData* Present() {
    QClipboard* clipboard = Clipboard();
    return clipboard ? clipboard->mimeData() : nullptr;
}

bool LooksUTF16(const QByteArray& data) {
    if (data.startsWith("\xFF\xFE") || data.startsWith("\xFE\xFF")) return true;
    // HTML in UTF-8 has no NUL bytes, while ASCII characters in UTF-16 each bring one.
    return data.contains('\0');
}

QByteArray AsUTF8(const QByteArray& data) {
    if (!LooksUTF16(data)) return data;
    // Without a mark, the side the first NUL falls on tells the byte order.
    const qsizetype nul = data.indexOf('\0');
    QStringConverter::Encoding encoding = QStringConverter::Utf16LE;
    // "<" is 3C 00 in little endian, with the NUL at odd index 1, and 00 3C in big endian, with
    // the NUL at index 0. A byte order mark overrides this test.
    if (data.startsWith("\xFE\xFF") || (!data.startsWith("\xFF\xFE") && nul >= 0 && nul % 2 == 0))
        encoding = QStringConverter::Utf16BE;
    QStringDecoder decode(encoding, QStringDecoder::Flag::Stateless);
    QString text = decode(data);
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    // NUL terminators some programs leave at the end.
    while (text.endsWith(QChar(0)))
        text.chop(1);
    return text.toUtf8();
}

// The header of the Windows HTML clipboard format: "Name:value" lines before
// the first "<". Empty when the data has none.
bool ReadHeader(const QByteArray& data, qint64& start, qint64& end) {
    static const QRegularExpression line(QStringLiteral("^([A-Za-z]+):(.*)$"));
    bool any = false;
    bool haveStart = false, haveEnd = false;
    qsizetype at = 0;
    while (at < data.size() && data[at] != '<') {
        qsizetype next = data.indexOf('\n', at);
        if (next < 0) next = data.size();
        const QString text = QString::fromLatin1(data.mid(at, next - at)).trimmed();
        at = next + 1;
        if (text.isEmpty()) continue;
        const QRegularExpressionMatch match = line.match(text);
        // The first line that is not "Name:value" ends the header, even if no "<" was reached.
        if (!match.hasMatch()) break;
        any = true;
        bool ok = false;
        const qint64 value = match.captured(2).trimmed().toLongLong(&ok);
        if (match.captured(1).compare(QLatin1String("StartFragment"), Qt::CaseInsensitive) == 0) {
            haveStart = ok;
            start = ok ? value : -1;
        } else if (match.captured(1).compare(QLatin1String("EndFragment"), Qt::CaseInsensitive) == 0) {
            haveEnd = ok;
            end = ok ? value : -1;
        }
    }
    // A missing or unreadable offset becomes 0, which Fragment rejects.
    if (!haveStart) start = 0;
    if (!haveEnd) end = 0;
    return any;
}

QByteArray Fragment(const QByteArray& data) {
    qint64 start = 0, end = 0;
    if (ReadHeader(data, start, end)) {
        // Offsets count bytes from the start of the data, header included, so the cut is made on
        // the UTF-8 bytes and before decoding. Offsets 100 and 150 give 50 bytes; offsets that do
        // not fit give an empty result, not the whole data.
        if (start <= 0 || end <= 0 || end < start || end > data.size()) return {};
        return data.mid(start, end - start);
    }
    static const QByteArray startMark = "<!--StartFragment-->";
    static const QByteArray endMark = "<!--EndFragment-->";
    // Without a header, the text between the comment marks is taken, or all of the data if either
    // mark is absent.
    const qsizetype from = data.indexOf(startMark);
    if (from >= 0) {
        const qsizetype begin = from + startMark.size();
        const qsizetype to = data.indexOf(endMark, begin);
        if (to >= 0) return data.mid(begin, to - begin);
    }
    return data;
}

} // namespace

bool ClearClipboard() {
    QClipboard* clipboard = Clipboard();
    if (!clipboard) return false;
    clipboard->clear();
    // Forgotten so that a later object at the same address is not mistaken for ours.
    OwnData = nullptr;
    return true;
}

bool PutClipboardData(const QByteArray& Data, const QString& Format, bool EmptyFirst, bool Secret) {
    if (Format.isEmpty()) return false;
    return Put([&](QMimeData& data) { data.setData(Format, Data); }, EmptyFirst, Secret);
}

bool PutClipboardStream(QIODevice& Stream, const QString& Format, bool EmptyFirst, bool Secret) {
    // Reads from the beginning wherever the stream stands, which a sequential device cannot offer.
    if (!Stream.isOpen() || Stream.isSequential() || !Stream.seek(0)) return false;
    return PutClipboardData(Stream.readAll(), Format, EmptyFirst, Secret);
}

bool SetClipboardText(const QString& Text, bool EmptyFirst, bool Secret) {
    return Put([&](QMimeData& data) { data.setText(Text); }, EmptyFirst, Secret);
}

bool ClipboardHoldsOwnData() {
    QClipboard* clipboard = Clipboard();
    // Compares addresses only, as the remembered object may already be deleted.
    if (!clipboard || !OwnData || clipboard->mimeData() != OwnData) return false;
    // Where the platform tells, the selection must still be ours too.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) return clipboard->ownsClipboard();
    return true;
}

QByteArray GetClipboardData(const QString& Format) {
    const QMimeData* data = Present();
    return data && data->hasFormat(Format) ? data->data(Format) : QByteArray();
}

QString GetClipboardText() {
    const QMimeData* data = Present();
    return data && data->hasText() ? data->text() : QString();
}

bool GetClipboardStream(QIODevice& Stream, const QString& Format) {
    const QMimeData* data = Present();
    if (!data || !data->hasFormat(Format)) return false;
    const QByteArray bytes = data->data(Format);
    // Appends after any existing content, then rewinds to the start for the reader. A short write
    // counts as failure.
    if (!Stream.isOpen() || Stream.isSequential() || !Stream.seek(Stream.size())) return false;
    if (Stream.write(bytes) != bytes.size()) return false;
    return Stream.seek(0);
}

QString GetClipboardHTML() {
    const QMimeData* data = Present();
    if (!data || !data->hasFormat(HTMLFormat)) return {};
    return ClipboardHTMLFragment(data->data(HTMLFormat));
}

QString ClipboardHTMLFragment(const QByteArray& Data) {
    if (Data.isEmpty()) return {};
    // The order matters: UTF-8 first, because the offsets refer to it, then the cut, and only then
    // the repairs.
    QByteArray fragment = Fragment(AsUTF8(Data));
    const QByteArray lower = fragment.toLower();
    // Table rows copied without their table get one, since HTML parsers drop rows outside a table.
    // The lower-case copy serves the search only.
    if (lower.contains("<tr") && !lower.contains("<table")) fragment = "<table>" + fragment + "</table>";
    QString html = QString::fromUtf8(fragment);
    // CR LF is one break; programs of this platform write LF alone.
    html.replace(QLatin1String("\r\n"), QLatin1String(" "));
    html.replace(QLatin1Char('\n'), QLatin1Char(' '));
    html.replace(QLatin1Char('\r'), QLatin1Char(' '));
    html.replace(QLatin1String(" <p "), QLatin1String("<p "), Qt::CaseInsensitive);
    html.replace(QLatin1String("&09;"), QLatin1String("&nbsp;&nbsp;&nbsp;&nbsp;"));
    static const QRegularExpression blanks(QStringLiteral("  +"));
    // Collapses plain blanks, including those made from line breaks above; the "&nbsp;" entities
    // standing in for a tab are not affected.
    html.replace(blanks, QStringLiteral(" "));
    return html;
}
