#pragma once
// The record of a saved global search query: key=value lines, keys found
// without regard to case, empty values not written, every value on one
// line. Date-times are day numbers since 30 December 1899 written with a
// full stop and read with either a full stop or a comma, since one
// database's queries are read under every user's number format.

#include "core/utils/DateTime.h"

#include <QString>
#include <QStringList>

void AddQueryLine(QStringList& Lines, const QString& Key, const QString& Value);
// Empty when the key is missing.
QString QueryValue(const QStringList& Lines, const QString& Key);
// 0 when missing or unreadable.
int QueryNumber(const QStringList& Lines, const QString& Key);
QString QueryDateTimeText(TDateTime Value);
// 0 (30 December 1899) when unreadable.
TDateTime QueryDateTime(const QString& Text);

// How a condition row's value is kept, by its field id.
enum TQueryValueKind { qvNone, qvText, qvPosition, qvCategory, qvDate, qvNumber, qvAccount, qvCustom };
TQueryValueKind QueryValueKind(int FieldID);
