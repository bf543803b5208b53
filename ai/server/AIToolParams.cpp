#include "ai/server/AIToolParams.h"

#include "ai/server/AIMainThreadJob.h"
#include "ai/server/AIToolErrors.h"
#include "core/db/client/IBError.h"
#include "core/utils/DateTime.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QRegularExpression>
#include <QThread>
#include <cmath>

namespace {

constexpr int AILimitDefault = 25;
constexpr int AILimitMax = 100;
constexpr int AIUserExceptionCode = 335544517;

QJsonValue ParamMember(const QJsonValue& Params, const QString& Name) {
    if (!Params.isObject()) return QJsonValue(QJsonValue::Undefined);
    return Params.toObject().value(Name);
}

bool Digits(const QString& Text, int From, int Count, int& Value) {
    Value = 0;
    for (int I = From; I < From + Count; ++I) {
        const char16_t C = Text[I].unicode();
        if (C < '0' || C > '9') return false;
        Value = Value * 10 + (C - '0');
    }
    return true;
}

} // namespace

EAIToolError AIParamError(const QString& Name, const QString& Text) {
    return EAIToolError(QStringLiteral("invalid_params"), QStringLiteral("Invalid parameters: ") + Name + u' ' + Text);
}

bool AIParseRecordId(const QString& Text, qint64& Id) {
    Id = 0;
    if (Text.isEmpty() || Text.size() > 19) return false;
    if (Text.size() > 1 && Text[0] == u'0') return false;
    quint64 V = 0;
    for (const QChar Ch : Text) {
        const char16_t C = Ch.unicode();
        if (C < '0' || C > '9') return false;
        V = V * 10 + (C - '0');
    }
    if (V > quint64(std::numeric_limits<qint64>::max())) return false;
    Id = qint64(V);
    return true;
}

bool AIReadId(const QJsonValue& Params, const QString& Name, bool Required, qint64& Id) {
    Id = 0;
    const QJsonValue V = ParamMember(Params, Name);
    if (V.isUndefined()) {
        if (Required) throw AIParamError(Name, QStringLiteral("is required."));
        return false;
    }
    if (!V.isString() || !AIParseRecordId(V.toString(), Id))
        throw AIParamError(Name, QStringLiteral("must be a record id: a string of decimal digits."));
    return true;
}

bool AIParseDateTime(const QString& Text, TAIDateBound Bound, TDateTime& Value) {
    if (Text.size() != 10 && Text.size() != 19) return false;
    if (Text[4] != u'-' || Text[7] != u'-') return false;
    int Y, Mo, D;
    if (!Digits(Text, 0, 4, Y) || !Digits(Text, 5, 2, Mo) || !Digits(Text, 8, 2, D)) return false;
    TDateTime Date;
    if (!TDateTime::TryEncodeDate(Y, Mo, D, Date)) return false;
    if (Text.size() == 10) {
        Value = Bound == adbUpper ? TDateTime::Encode(Y, Mo, D, 23, 59, 59, 999) : Date;
        return true;
    }
    if (Text[10] != u'T' || Text[13] != u':' || Text[16] != u':') return false;
    int H, Mi, S;
    if (!Digits(Text, 11, 2, H) || !Digits(Text, 14, 2, Mi) || !Digits(Text, 17, 2, S)) return false;
    if (H > 23 || Mi > 59 || S > 59) return false;
    Value = TDateTime::Encode(Y, Mo, D, H, Mi, S, 0);
    return true;
}

bool AIReadDateTime(const QJsonValue& Params, const QString& Name, bool Required, TAIDateBound Bound,
                    TDateTime& Value) {
    Value = TDateTime();
    const QJsonValue V = ParamMember(Params, Name);
    if (V.isUndefined()) {
        if (Required) throw AIParamError(Name, QStringLiteral("is required."));
        return false;
    }
    if (!V.isString() || !AIParseDateTime(V.toString(), Bound, Value))
        throw AIParamError(Name, QStringLiteral("must be a local date YYYY-MM-DD or date-time YYYY-MM-DDTHH:MM:SS, "
                                                "without milliseconds or a time zone."));
    return true;
}

bool AIJsonInteger(const QJsonValue& Value, qint64& Number) {
    Number = 0;
    if (!Value.isDouble()) return false;
    // QJsonValue keeps integers that fit 64 bits as integers; toInteger
    // answers them exactly and refuses everything with a fraction.
    const QVariant Raw = Value.toVariant();
    if (Raw.typeId() == QMetaType::LongLong) {
        Number = Raw.toLongLong();
        return true;
    }
    const double D = Value.toDouble();
    if (!std::isfinite(D) || D != std::floor(D) || std::fabs(D) > 9007199254740991.0) return false;
    Number = qint64(D);
    return true;
}

int AIReadLimit(const QJsonValue& Params) {
    const QJsonValue V = ParamMember(Params, QStringLiteral("limit"));
    if (V.isUndefined()) return AILimitDefault;
    qint64 N = 0;
    if (!AIJsonInteger(V, N) || N < 1 || N > AILimitMax)
        throw AIParamError(QStringLiteral("limit"), QStringLiteral("must be an integer from 1 to %1.").arg(AILimitMax));
    return int(N);
}

bool AIReadString(const QJsonValue& Params, const QString& Name, bool Required, QString& Value) {
    Value.clear();
    const QJsonValue V = ParamMember(Params, Name);
    if (V.isUndefined()) {
        if (Required) throw AIParamError(Name, QStringLiteral("is required."));
        return false;
    }
    if (!V.isString()) throw AIParamError(Name, QStringLiteral("must be a string."));
    Value = V.toString();
    return true;
}

QString AIReadChoice(const QJsonValue& Params, const QString& Name, const QStringList& Choices,
                     const QString& Default) {
    const QJsonValue V = ParamMember(Params, Name);
    if (V.isUndefined()) return Default;
    if (V.isString() && Choices.contains(V.toString(), Qt::CaseSensitive)) return V.toString();
    throw AIParamError(Name, QStringLiteral("must be one of: ") + Choices.join(u", ") + u'.');
}

bool AIReadBool(const QJsonValue& Params, const QString& Name, bool Default) {
    const QJsonValue V = ParamMember(Params, Name);
    if (V.isUndefined()) return Default;
    if (!V.isBool()) throw AIParamError(Name, QStringLiteral("must be true or false."));
    return V.toBool();
}

void AICheckDateRange(const QString& Name, const TDateTime& Value) {
    static const TDateTime Lowest = TDateTime::EncodeDate(1900, 1, 1);
    static const TDateTime Beyond = TDateTime::EncodeDate(9999, 12, 31);
    if (AICompareDateTimes(Value, Lowest) < 0 || AICompareDateTimes(Value, Beyond) >= 0)
        throw AIParamError(Name, QStringLiteral("must lie between 1900-01-01 and 9999-12-30."));
}

int AICompareDateTimes(const TDateTime& A, const TDateTime& B) {
    const double MA = std::round(A.Value() * 86400000.0), MB = std::round(B.Value() * 86400000.0);
    return MA < MB ? -1 : MA > MB ? 1 : 0;
}

bool AIIsDatabaseException(const std::exception& E, const QString& Name) {
    const auto* Db = dynamic_cast<const EIBError*>(&E);
    if (!Db || Db->IBErrorCode() != AIUserExceptionCode) return false;
    const QStringList Lines = Db->Message().split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    for (const QString& Line : Lines) {
        QString T = Line.trimmed();
        qsizetype I = 0;
        while (I < T.size() && T[I] == u'-') ++I;
        T = T.mid(I).trimmed();
        if (T.compare(Name, Qt::CaseInsensitive) == 0) return true;
    }
    return false;
}

bool AIListenerStopping() {
    // The user-interface thread is never asked to end this way; threads the
    // program did not create are never asked at all.
    const QCoreApplication* App = QCoreApplication::instance();
    if (App && QThread::currentThread() == App->thread()) return false;
    return AICurrentThreadStopping();
}

QString AISentText(const QJsonValue& Params, const QString& Name) {
    return Params.isObject() ? Params.toObject().value(Name).toString() : QString();
}

bool AIHasTimeOfDay(const QString& Text) {
    return Text.contains(u'T');
}
