#include "ui/foundation/markup/EditHelpers.h"

#include <QClipboard>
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

bool AutoCapitalizeEditKey(const QTextEdit* Edit, QChar& Key) {
    if (!Edit) return false;
    const QTextCursor cursor = Edit->textCursor();
    const QTextBlock block = cursor.block();
    const int inBlock = cursor.selectionStart() - block.position();
    return AutoCapitalizeEditKey(block.text().left(inBlock), Key);
}

QTextCharFormat GetJumpStyleNo(const QTextCharFormat& Base, bool Jump) {
    QTextCharFormat format = Base;
    if (format.isAnchor() == Jump) return format;
    format.setAnchor(Jump);
    if (Jump) {
        format.setForeground(QColor(0, 0, 255));
        format.setFontUnderline(true);
    } else {
        format.clearForeground();
        format.setFontUnderline(false);
        format.setAnchorHref(QString());
        format.clearProperty(QTextFormat::AnchorHref);
    }
    return format;
}

QTextCharFormat GetJumpStyleNo(const QTextEdit* Editor, bool Jump) {
    return GetJumpStyleNo(Editor ? Editor->currentCharFormat() : QTextCharFormat(), Jump);
}

bool CopyRichText(const QTextEdit* Editor) {
    if (!Editor || !Editor->textCursor().hasSelection()) return false;
    const QTextDocumentFragment selection = Editor->textCursor().selection();
    auto data = std::make_unique<QMimeData>();
    data->setHtml(selection.toHtml());
    data->setText(selection.toPlainText());
    QGuiApplication::clipboard()->setMimeData(data.release());
    return true;
}
