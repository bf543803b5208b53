#pragma once
// printf-style formatting of the program's fixed message tables: %s, %d,
// %x with an optional precision (%.8x) and %%. Arguments are numbers or texts.

#include <QString>
#include <initializer_list>
#include <variant>

using TFormatArg = std::variant<qint64, QString>;

QString FormatText(const QString& format, std::initializer_list<TFormatArg> args);
