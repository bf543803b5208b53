/*
 * Converts between QString and byte text as UTF-8 in both directions, without locale lookup.
 */
#include "core/platform/AnsiCodePage.h"

QByteArray ToAnsi(const QString& text) {
    return text.toUtf8();
}

QString FromAnsi(const QByteArray& bytes) {
    return QString::fromUtf8(bytes);
}

QString FromAnsi(const char* text, qsizetype length) {
    return QString::fromUtf8(text, length);
}
