#include "core/items/TextTooLong.h"

#include "core/items/BaseTask.h"
#include "core/utils/HTMLText.h"
#include "core/utils/LangText.h"

namespace {
// "The text is longer than the %d characters its field holds. ..."
constexpr int TextTooLongText = 8807;
} // namespace

ETextTooLong::ETextTooLong(int MaxChars)
    : EVexaError(GetLangStr(TextTooLongText).replace(QStringLiteral("%d"), QString::number(MaxChars))),
      FMaxChars(MaxChars) {}

qsizetype ColumnTextLength(const QString& Text) {
    // The text columns take the UTF-8 bytes as they come: their declared
    // length counts bytes.
    qsizetype n = 0;
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const char16_t c = Text.at(i).unicode();
        if (c < 0x80) n += 1;
        else if (c < 0x800) n += 2;
        else if (QChar::isHighSurrogate(c) && i + 1 < Text.size() && Text.at(i + 1).isLowSurrogate()) {
            n += 4;
            ++i;
        } else n += 3;
    }
    return n;
}

void CheckColumnText(const QString& Text, int MaxChars) {
    // Cheap for the usual short text: no UTF-16 unit takes more than three bytes.
    if (Text.size() * 3 <= MaxChars) return;
    if (ColumnTextLength(Text) > MaxChars) throw ETextTooLong(MaxChars);
}

void CheckTaskTextColumns(TBaseTask& Task) {
    // The title is kept in its rich form; item links in it are stored
    // shorter than they read, so the check errs on the safe side.
    CheckColumnText(Task.GetSubjectHTML(), TaskTitleChars);
    CheckColumnText(Task.Location(), TaskLocationChars);
}

QString CutToColumn(const QString& Text, int MaxChars) {
    if (Text.size() * 3 <= MaxChars || ColumnTextLength(Text) <= MaxChars) return Text;
    qsizetype n = 0;
    qsizetype i = 0;
    while (i < Text.size()) {
        const char16_t c = Text.at(i).unicode();
        const bool pair = QChar::isHighSurrogate(c) && i + 1 < Text.size() && Text.at(i + 1).isLowSurrogate();
        const int bytes = c < 0x80 ? 1 : c < 0x800 ? 2 : pair ? 4 : 3;
        if (n + bytes > MaxChars) break;
        n += bytes;
        i += pair ? 2 : 1;
    }
    return Text.left(i);
}

bool FitTaskTextColumns(TBaseTask& Task) {
    bool cut = false;
    if (ColumnTextLength(Task.GetSubjectHTML()) > TaskTitleChars) {
        // The rich form is stored: cut the plain text until its rich form fits.
        QString title = CutToColumn(Task.Subject(), TaskTitleChars);
        while (!title.isEmpty() && ColumnTextLength(PlainTextToHTML(title)) > TaskTitleChars)
            title = CutToColumn(title, int(ColumnTextLength(title)) - 1);
        Task.SetTitle(title);
        cut = true;
    }
    if (ColumnTextLength(Task.Location()) > TaskLocationChars) {
        Task.SetLocation(CutToColumn(Task.Location(), TaskLocationChars));
        cut = true;
    }
    return cut;
}
