/*
 * Hands the assistant's usage events to the FSend callback and logs how each went. Welcome and
 * SetUp go straight to Hand, while Used first compares the day with FUsedDay in memory, then with
 * the stored day, and must store the new day before it calls Hand. Exceptions from the callbacks
 * end in this class.
 */
#include "ai/host/AITelemetry.h"

#include "core/settings/ActionLog.h"

#include <QDate>

namespace {
const QString Category = QStringLiteral("AIAssistant");
const QString NotHanded = QStringLiteral("AI statistics: AIAssistant/Used not handed over: ");
} // namespace

TAITelemetry::TAITelemetry(TAITelemetrySend Send, std::shared_ptr<IAITelemetryDays> Days,
                           std::function<void(const QString&)> OnLog)
    : FSend(std::move(Send)), FDays(std::move(Days)), FOnLog(std::move(OnLog)) {}

void TAITelemetry::Welcome() {
    Hand(QStringLiteral("Welcome"));
}
void TAITelemetry::SetUp() {
    Hand(QStringLiteral("SetUp"));
}

void TAITelemetry::Used(const QDate& Today) {
    // Zero-padded, so one day has one text and comparing strings is enough.
    const QString day = QString::asprintf("%.4d-%.2d-%.2d", Today.year(), Today.month(), Today.day());
    if (day == FUsedDay) return;
    // Set before anything can fail: a failed read or write is not tried again that day in this
    // run.
    FUsedDay = day;
    QString stored;
    try {
        stored = FDays ? FDays->UsedDay() : QString();
    } catch (...) {
        Log(NotHanded + QStringLiteral("Vexa.ini could not be read (%1)").arg(CurrentExceptionClassName()));
        return;
    }
    if (stored == day) {
        Log(NotHanded + QStringLiteral("it went today already"));
        return;
    }
    bool written = false;
    try {
        // Without FDays this stays false, and the event is held back like after a failed write.
        written = FDays && FDays->SetUsedDay(day);
    } catch (...) {
        Log(NotHanded + QStringLiteral("Vexa.ini was not written (%1)").arg(CurrentExceptionClassName()));
        return;
    }
    if (!written) {
        Log(NotHanded + QStringLiteral("Vexa.ini was not written"));
        return;
    }
    Hand(QStringLiteral("Used"));
}

void TAITelemetry::Hand(const QString& Action) {
    try {
        if (FSend) FSend(Category, Action, QString());
        Log(QStringLiteral("AI statistics: AIAssistant/") + Action +
            QStringLiteral(" handed to the statistics of Vexa"));
    } catch (...) {
        Log(QStringLiteral("AI statistics: AIAssistant/") + Action + QStringLiteral(" failed (") +
            CurrentExceptionClassName() + QStringLiteral(")"));
    }
}

void TAITelemetry::Log(const QString& Line) {
    if (!FOnLog) return;
    try {
        FOnLog(Line);
    } catch (...) {
    }
}
