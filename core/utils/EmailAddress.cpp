/*
 * Tests the shape of an address by scanning characters, with IsEmail unwrapping angle brackets
 * before it hands over to IsPlainEmail.
 */
#include "core/utils/EmailAddress.h"

bool IsPlainEmail(const QString& Text) {
    const QString text = Text.trimmed();
    if (text.contains(u' ')) return false;
    if (text.size() < 5 || text.size() > 200) return false;
    if (text.contains(u':')) return false;
    qsizetype at = -1;
    qsizetype dot = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.unicode() < 32) break;
        if (c == u'@') at = i;
        else if (c == u'.' && at >= 0) dot = i;
    }
    // A dot before the last "@" does not count: it must follow that one.
    return at > 0 && at < dot && dot != text.size() - 1;
}

bool IsEmail(const QString& Text) {
    const qsizetype open = Text.indexOf(u'<');
    const qsizetype close = Text.indexOf(u'>');
    if (open >= 0 && close >= 0 && open < Text.size() - 2 && close == Text.size() - 1 && open < close)
        return IsPlainEmail(Text.mid(open + 1, close - open - 1));
    return IsPlainEmail(Text);
}
