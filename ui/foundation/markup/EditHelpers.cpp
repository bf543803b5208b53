/*
 * Decides when a typed letter becomes a capital, builds the character format for typing a link or
 * plain text, and puts a selection on the clipboard. The capitalising overloads for widgets cut
 * out the text before the caret and pass it to the string overload, which holds the rule and may
 * change the key. A copy first asks the one shared writer set through SetRichCopyWriter; when
 * there is none, or it declines, Qt's own export of the selection supplies the formats.
 */
#include "ui/foundation/markup/EditHelpers.h"

#include "core/settings/Folders.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QTemporaryFile>
#include <QUrl>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <algorithm>
#include <iterator>
#include <memory>

namespace {
// Being a local static, the writer comes into being at the first call, so it can be set or read
// from any start-up code without depending on initialisation order.
TRichCopyWriter& EditHelpersCopyWriter() {
    static TRichCopyWriter writer;
    return writer;
}

// Must stay in ascending order, because IsSentenceEnd searches it by halving; an entry out of
// place could be missed. The assertion below notices a lost or added entry but not a wrong order.
constexpr char16_t EditHelpersTerminators[] = {0x0021, 0x002E, 0x003F, 0x0589, 0x061F, 0x06D4, 0x0700, 0x0701, 0x0702,
    0x07F9, 0x0964, 0x0965, 0x104A, 0x104B, 0x1362, 0x1367, 0x1368, 0x166E, 0x1803, 0x1809, 0x1944, 0x1945, 0x1AA8,
    0x1AA9, 0x1AAA, 0x1AAB, 0x1B5A, 0x1B5B, 0x1B5E, 0x1B5F, 0x1C3B, 0x1C3C, 0x1C7E, 0x1C7F, 0x203C, 0x203D, 0x2047,
    0x2048, 0x2049, 0x2E2E, 0x3002, 0xA4FF, 0xA60E, 0xA60F, 0xA6F3, 0xA6F7, 0xA876, 0xA877, 0xA8CE, 0xA8CF, 0xA92F,
    0xA9C8, 0xA9C9, 0xAA5D, 0xAA5E, 0xAA5F, 0xAAF0, 0xAAF1, 0xABEB, 0xFE52, 0xFE56, 0xFE57, 0xFF01, 0xFF0E, 0xFF1F,
    0xFF61};
static_assert(std::size(EditHelpersTerminators) == 66);
} // namespace

bool IsSentenceEnd(QChar C) {
    return std::binary_search(std::begin(EditHelpersTerminators), std::end(EditHelpersTerminators), C.unicode());
}

// "Hi. " gives true: one blank skipped, then a full stop with the letter i before it. "Hi." gives
// false for want of a blank, and "... " gives false because a full stop, not a letter or digit,
// precedes the last one.
bool IsPlainSentenceStart(const QString& TextBeforeCaret) {
    qsizetype i = TextBeforeCaret.size();
    qsizetype skipped = 0;
    while (i > 0 && TextBeforeCaret[i - 1] == u' ') {
        --i;
        ++skipped;
    }
    if (i == 0) return true;
    const qsizetype at = i - 1;
    return IsSentenceEnd(TextBeforeCaret[at]) && skipped > 0 && at > 0 && TextBeforeCaret[at - 1].isLetterOrNumber();
}

bool AutoCapitalizeEditKey(const QString& TextBeforeCaret, QChar& Key) {
    if (!Key.isLower() || !IsPlainSentenceStart(TextBeforeCaret)) return false;
    Key = Key.toUpper();
    return true;
}

bool AutoCapitalizeEditKey(const QLineEdit* Edit, QChar& Key) {
    if (!Edit) return false;
    // A selection is replaced by the key: the text before it counts.
    const int caret = Edit->hasSelectedText() ? Edit->selectionStart() : Edit->cursorPosition();
    return AutoCapitalizeEditKey(Edit->text().left(caret), Key);
}

bool AutoCapitalizeComboKey(const QComboBox* Box, QChar& Key) {
    return Box && Box->lineEdit() && AutoCapitalizeEditKey(Box->lineEdit(), Key);
}

// Looks at the caret's block alone, so a letter at the start of a paragraph counts as a sentence
// start whatever ended the paragraph before.
bool AutoCapitalizeEditKey(const QTextEdit* Edit, QChar& Key) {
    if (!Edit) return false;
    const QTextCursor cursor = Edit->textCursor();
    const QTextBlock block = cursor.block();
    const int inBlock = cursor.selectionStart() - block.position();
    return AutoCapitalizeEditKey(block.text().left(inBlock), Key);
}

QTextCharFormat GetJumpStyleNo(const QTextCharFormat& Base, bool Jump) {
    QTextCharFormat format = Base;
    // A format already in the wanted state comes back untouched, so a link or plain text keeps
    // colours of its own.
    if (format.isAnchor() == Jump) return format;
    format.setAnchor(Jump);
    if (Jump) {
        format.setForeground(QColor(0, 0, 255));
        format.setFontUnderline(true);
    } else {
        format.clearForeground();
        format.setFontUnderline(false);
        format.setAnchorHref(QString());
        // Removes the property itself; an empty target would still be stored in the format.
        format.clearProperty(QTextFormat::AnchorHref);
    }
    return format;
}

QTextCharFormat GetJumpStyleNo(const QTextEdit* Editor, bool Jump) {
    return GetJumpStyleNo(Editor ? Editor->currentCharFormat() : QTextCharFormat(), Jump);
}

void SetRichCopyWriter(TRichCopyWriter Writer) {
    EditHelpersCopyWriter() = std::move(Writer);
}

QByteArray HtmlClipboardFragment(const QByteArray& Html) {
    QByteArray out = Html;
    const qsizetype body = out.indexOf("<body");
    const qsizetype bodyEnd = body >= 0 ? out.indexOf('>', body) : -1;
    if (bodyEnd < 0) return "<!--StartFragment-->" + out + "<!--EndFragment-->";
    out.insert(bodyEnd + 1, "<!--StartFragment-->");
    // Searched only after the first marker went in, since that insertion moves everything behind
    // it.
    const qsizetype close = out.lastIndexOf("</body>");
    if (close >= 0)
        out.insert(close, "<!--EndFragment-->");
    else
        out.append("<!--EndFragment-->");
    return out;
}

bool CopyRichText(const QTextEdit* Editor, bool KeepAnchors) {
    if (!Editor || !Editor->textCursor().hasSelection()) return false;
    auto data = std::make_unique<QMimeData>();
    // Pictures of the HTML are files other programs can open.
    const QString dir = TempDir.isEmpty() ? QDir::tempPath() : TempDir;
    QDir().mkpath(dir);
    const auto savePicture = [&dir](const QByteArray& Picture) {
        const bool png = Picture.startsWith("\x89PNG");
        // A name of its own for every picture: a later copy, or another
        // running copy of the program, never overwrites a picture that a
        // paste elsewhere still points at.
        QTemporaryFile file(QDir(dir).filePath(QStringLiteral("Vexaimg-XXXXXX") +
                                               (png ? QStringLiteral(".png") : QStringLiteral(".jpg"))));
        // The file has to outlive this object, as the HTML on the clipboard refers to it by name.
        file.setAutoRemove(false);
        // A short write counts as a failure too; the picture then travels inside the HTML as
        // base64 data instead of as a file.
        const bool written = file.open() && file.write(Picture) == Picture.size() && file.flush();
        const QString name = file.fileName();
        if (!written) {
            if (!name.isEmpty()) file.remove();
            qWarning("Copy: the picture file %s could not be written", qPrintable(name));
            return QStringLiteral("data:image/%1;base64,%2")
                .arg(png ? QStringLiteral("png") : QStringLiteral("jpeg"), QString::fromLatin1(Picture.toBase64()));
        }
        return QUrl::fromLocalFile(name).toString();
    };
    QByteArray html;
    const TRichCopyWriter& writer = EditHelpersCopyWriter();
    if (!writer || !writer(Editor, KeepAnchors, savePicture, *data, html)) {
        const QTextDocumentFragment selection = Editor->textCursor().selection();
        html = selection.toHtml().toUtf8();
        data->setText(selection.toPlainText());
    }
    // All formats in one object: nothing of the copy is lost to a second step.
    data->setData(QStringLiteral("text/html"), HtmlClipboardFragment(html));
    // The clipboard takes ownership of the object, hence the release.
    QGuiApplication::clipboard()->setMimeData(data.release());
    return true;
}
