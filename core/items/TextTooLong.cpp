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
    qsizetype n = 0;
    for (const QChar c : Text)
        if (!c.isLowSurrogate()) ++n;
    return n;
}

void CheckColumnText(const QString& Text, int MaxChars) {
    // Cheap for the usual short text: a string no longer in UTF-16 units
    // cannot have more characters.
    if (Text.size() <= MaxChars) return;
    if (ColumnTextLength(Text) > MaxChars) throw ETextTooLong(MaxChars);
}

void CheckTaskTextColumns(TBaseTask& Task) {
    // The title is kept in its rich form; item links in it are stored
    // shorter than they read, so the check errs on the safe side.
    CheckColumnText(Task.GetSubjectHTML(), TaskTitleChars);
    CheckColumnText(Task.Location(), TaskLocationChars);
}
