#pragma once
// On Linux the "system ANSI code page" that file names, connection
// parameters and engine texts travel in is UTF-8. Every conversion between
// program text and those bytes goes through this one pair of functions.

#include <QByteArray>
#include <QString>

constexpr int DefaultAnsiCodePage = 65001;

QByteArray ToAnsi(const QString& text);
QString FromAnsi(const QByteArray& bytes);
QString FromAnsi(const char* text, qsizetype length = -1);
