#pragma once
// The shared argument readers of the tool handlers: fixed rules and fixed
// texts for ids, dates, limits, strings, choices and flags. A member counts
// as present only when the params value is an object that has it; every
// failure is EAIToolError "invalid_params".

#include <QJsonValue>
#include <QString>
#include <QStringList>

class TDateTime;
class EAIToolError;

enum TAIDateBound { adbLower, adbUpper };

EAIToolError AIParamError(const QString& Name, const QString& Text);
bool AIReadId(const QJsonValue& Params, const QString& Name, bool Required, qint64& Id);
// 1 to 19 ASCII digits, no leading zero ("0" itself is fine), at most 2^63-1.
bool AIParseRecordId(const QString& Text, qint64& Id);
bool AIReadDateTime(const QJsonValue& Params, const QString& Name, bool Required, TAIDateBound Bound,
                    TDateTime& Value);
// "YYYY-MM-DD" (start or end of the day by Bound) or "YYYY-MM-DDTHH:MM:SS".
bool AIParseDateTime(const QString& Text, TAIDateBound Bound, TDateTime& Value);
// "limit": 25 when absent, else an integer from 1 to 100.
int AIReadLimit(const QJsonValue& Params);
// An integer, or a number without fraction that a double holds exactly.
bool AIJsonInteger(const QJsonValue& Value, qint64& Number);
// The text of an argument as the client sent it (empty when it is no string).
QString AISentText(const QJsonValue& Params, const QString& Name);
// Whether a sent date text carries a time of day.
bool AIHasTimeOfDay(const QString& Text);
bool AIReadString(const QJsonValue& Params, const QString& Name, bool Required, QString& Value);
QString AIReadChoice(const QJsonValue& Params, const QString& Name, const QStringList& Choices,
                     const QString& Default);
bool AIReadBool(const QJsonValue& Params, const QString& Name, bool Default);
// From 1900-01-01 00:00 up to (not including) 9999-12-31 00:00.
void AICheckDateRange(const QString& Name, const TDateTime& Value);
// -1, 0 or 1, compared in whole milliseconds.
int AICompareDateTimes(const TDateTime& A, const TDateTime& B);
// E is the database's user-defined exception Name: one whole line of its
// message, trimmed and stripped of leading hyphens, equals Name ignoring
// case (a substring inside a longer line never counts).
bool AIIsDatabaseException(const std::exception& E, const QString& Name);
// The current thread is the program's listener thread and was asked to end.
bool AIListenerStopping();
