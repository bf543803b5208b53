#pragma once
// TAITelemetry: the three moments of the AI assistant that go to the usage
// statistics ("Welcome", "SetUp", and "Used" at most once a calendar day
// across runs). Owned by the AI host; user-interface thread only. No
// operation raises: every problem becomes a log line.

#include <QString>
#include <functional>
#include <memory>

class QDate;

using TAITelemetrySend =
    std::function<void(const QString& Category, const QString& Action, const QString& Label)>;

// Where the last day "Used" went is kept ([AI] StatsUsedDay).
class IAITelemetryDays {
public:
    virtual ~IAITelemetryDays() = default;
    virtual QString UsedDay() = 0;
    // True when "Vexa.ini" now holds Day.
    virtual bool SetUsedDay(const QString& Day) = 0;
};

class TAITelemetry {
public:
    TAITelemetry(TAITelemetrySend Send, std::shared_ptr<IAITelemetryDays> Days,
                 std::function<void(const QString&)> OnLog);

    void Welcome();
    void SetUp();
    // The day is stored before the event goes, so a failed hand-over is not
    // repeated that day and nothing goes without its day stored.
    void Used(const QDate& Today);

private:
    void Hand(const QString& Action);
    void Log(const QString& Line);

    TAITelemetrySend FSend;
    std::shared_ptr<IAITelemetryDays> FDays;
    std::function<void(const QString&)> FOnLog;
    QString FUsedDay;
};
