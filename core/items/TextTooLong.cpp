#include "core/items/TextTooLong.h"

#include "core/items/BaseTask.h"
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
