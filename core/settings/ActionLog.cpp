/*
 * Collects recent log lines and focus paths in two process-wide rings behind one mutex, and builds
 * the text of the exception being handled. A text goes to the calling thread's own log if there is
 * one; otherwise it is scrubbed, stamped and put at the front of the action ring. For a report the
 * ring is copied under the lock and then formatted outside it, with repeated blocks folded. A
 * timer on the application's thread feeds the focus ring. FinalizeActionLog closes the action ring
 * to later texts until ClearActionLogForTesting opens it again.
 */
#include "core/settings/ActionLog.h"

#include "core/platform/VexaError.h"
#include "core/settings/Diagnostics.h"
#include "core/settings/LogFiles.h"
#include "core/settings/LogScrubber.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cxxabi.h>
#include <mutex>
#include <vector>

namespace {

struct TActionEntry {
    QString Line;
    quint32 Count; // repeats beyond the first
};

// Lock guards the other three members, the hook included. It is not recursive, so a function
// holding it must not call another one here that takes it.
struct TRings {
    std::mutex Lock;
    std::vector<TActionEntry> Actions; // newest first
    QStringList Controls;              // newest first
    TExceptionStackTextHook StackHook;
};

TRings& Rings() {
    static TRings rings;
    return rings;
}

std::atomic<bool> Ended{false};

// The application owns the timer as its parent. The QPointer turns null when the timer is deleted,
// so a later stop does not delete it twice.
QPointer<QTimer>& SamplingTimer() {
    static QPointer<QTimer> timer;
    return timer;
}

QString StackText(const std::exception* e) {
    TExceptionStackTextHook hook;
    {
        // The hook is copied under the lock but called after its release, so a hook that calls
        // AddLog does not deadlock.
        std::lock_guard lock(Rings().Lock);
        hook = Rings().StackHook;
    }
    QString text = hook ? hook(e) : QString();
    if (text.isEmpty()) text = QStringLiteral("Stack trace is not available.");
    return text;
}

const QString Blanks14 = QString(LogTimeColumnWidth, u' ');

} // namespace

void AddLog(const QString& text) {
    // A thread with its own log returns before Ended is looked at, so program end does not silence
    // it here.
    if (TThreadLog* log = CurrentThreadLog()) {
        log->Add(text);
        return;
    }
    if (Ended.load(std::memory_order_acquire)) return;
    const QString scrubbed = ScrubLogText(text);
    const QString line = LogTimeText() + QStringLiteral("  ") + scrubbed;
    TRings& r = Rings();
    std::lock_guard lock(r.Lock);
    // Compares only what follows the time column, scrubbed text against scrubbed text. Adding "a"
    // three times in a row leaves one entry with Count 2 and the time of the third call, which
    // ActionLogText prints as "a x3".
    if (!r.Actions.empty() && QStringView(r.Actions.front().Line).mid(LogTimeColumnWidth) == scrubbed) {
        r.Actions.front().Line = line;
        ++r.Actions.front().Count;
        return;
    }
    r.Actions.insert(r.Actions.begin(), TActionEntry{line, 0});
    if (r.Actions.size() > size_t(RecentActionCount)) r.Actions.resize(RecentActionCount);
}

void LogCurrentException() {
    AddLog(CurrentExceptionText());
}

QString CurrentExceptionClassName() {
    // Gives the type of any thrown object, even an int, and null when no exception is being
    // handled.
    const std::type_info* type = abi::__cxa_current_exception_type();
    return type ? DemangledTypeName(*type) : QString();
}

QString CurrentExceptionText() {
    const std::exception_ptr current = std::current_exception();
    if (!current) return QStringLiteral("Error: ");
    QString message, stack;
    try {
        // Rethrowing lets the handlers sort the exception by type. EVexaError must come first
        // because it is itself a std::exception, and the general handler would otherwise take it.
        // In the last handler the rethrown object is the current one, so its class name can still
        // be asked for.
        std::rethrow_exception(current);
    } catch (const EVexaError& e) {
        message = e.Message();
        stack = StackText(&e);
    } catch (const std::exception& e) {
        message = QString::fromUtf8(e.what());
        stack = StackText(&e);
    } catch (...) {
        message = CurrentExceptionClassName();
        stack = StackText(nullptr);
    }
    return ScrubLogText(QStringLiteral("Error: ") + message + QStringLiteral("\r\n") + stack);
}

void SetExceptionStackTextHook(TExceptionStackTextHook hook) {
    std::lock_guard lock(Rings().Lock);
    Rings().StackHook = std::move(hook);
}

QString ActionLogText() {
    QStringList lines;
    QList<int> counts;
    {
        TRings& r = Rings();
        std::lock_guard lock(r.Lock);
        for (const TActionEntry& e : r.Actions) {
            lines << e.Line;
            // Count leaves out the first occurrence, so 0 becomes 1 and 2 becomes 3. The cap keeps
            // the added 1 within the range of int.
            counts << int(qMin<quint32>(e.Count, quint32(INT_MAX - 1)) + 1);
        }
    }
    return FormatLogRing(lines, counts, QStringList(), RecentActionCount).trimmed();
}

QString ActiveControlPath(QObject* focus) {
    QStringList parts;
    for (QObject* o = focus; o; o = o->parent()) {
        const QString name = o->objectName();
        parts.prepend(name.isEmpty() ? QString::fromLatin1(o->metaObject()->className()) : name);
    }
    return parts.join(u' ');
}

QString ActiveControlPath() {
    // An application without a GUI has no focus object to ask for; the cast fails and the path is
    // empty.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return QString();
    return ActiveControlPath(QGuiApplication::focusObject());
}

void RecordActiveControl() {
    const QString path = ActiveControlPath();
    if (path.isEmpty()) return;
    TRings& r = Rings();
    std::lock_guard lock(r.Lock);
    if (!r.Controls.isEmpty()) {
        const QString& newest = r.Controls.front();
        // The first pair of blanks is the one after the time, so a path that contains two blanks
        // itself is still compared whole.
        const qsizetype blanks = newest.indexOf(QStringLiteral("  "));
        if (blanks >= 0 && QStringView(newest).mid(blanks + 2) == path) return;
    }
    r.Controls.prepend(LogTimeText() + QStringLiteral("  ") + path);
    while (r.Controls.size() > ActiveControlCount)
        r.Controls.removeLast();
}

QString ActiveControlLogText(bool refresh) {
    // Must come before the lock below, because RecordActiveControl takes the same mutex.
    if (refresh) RecordActiveControl();
    TRings& r = Rings();
    std::lock_guard lock(r.Lock);
    return r.Controls.join(QStringLiteral("\r\n")).trimmed();
}

// Walks from the newest line and at each position takes the block of one to four lines whose
// repeats cover the most. For the texts a b a b a b c, a block of 2 repeats 3 times and covers 6
// lines: a and b are printed, then a summary "^ 2 lines x 3 from" with the time of the sixth line,
// then c.
QString FormatLogRing(const QStringList& lines, const QList<int>& counts, const QStringList& notes,
                      int maximum) {
    const qsizetype n = lines.size();
    const auto text = [&](qsizetype k) { return QStringView(lines[k]).mid(LogTimeColumnWidth); };
    const auto count = [&](qsizetype k) { return k < counts.size() && counts[k] >= 2 ? counts[k] : 1; };
    const auto note = [&](qsizetype k) { return k < notes.size() ? notes[k] : QString(); };
    // The block of p lines at k recurs at m.
    const auto repeats = [&](qsizetype k, qsizetype p, qsizetype m) {
        if (m + p > n) return false;
        for (qsizetype j = 0; j < p; ++j)
            if (!note(m + j).isEmpty() || text(m + j) != text(k + j)) return false;
        return true;
    };

    QStringList out;
    const auto emitLine = [&](qsizetype k, qint64 times) {
        out << (times < 2 ? lines[k] : lines[k] + QStringLiteral(" x") + QString::number(times));
        const QString nt = note(k);
        if (!nt.isEmpty() && out.size() < maximum) out << Blanks14 + nt;
    };

    qsizetype i = 0;
    while (i < n && out.size() < maximum) {
        qsizetype bestP = 0, bestR = 0;
        for (qsizetype p = 1; p <= 4; ++p) {
            // Comparing the block with itself tests that it fits in the list and carries no notes.
            // A line with a note is therefore printed singly and its note is not lost in a run.
            if (!repeats(i, p, i)) continue;
            qsizetype r = 1;
            while (repeats(i, p, i + r * p))
                ++r;
            // On equal cover the shorter block stays: four equal lines are 4 of one line, not 2 of
            // two.
            if (r >= 2 && r * p > bestR * bestP) {
                bestP = p;
                bestR = r;
            }
        }
        if (bestP == 1) {
            // Each line may already stand for several calls, so the counts are added: neighbours
            // with 3 and 2 print as x5, under the time of the newer one.
            qint64 sum = 0;
            for (qsizetype k = i; k < i + bestR; ++k)
                sum += count(k);
            emitLine(i, sum);
            // The block is folded only if its lines and the summary all fit. With 28 of 30 lines
            // used, a block of 2 needs 3 more, so its lines are printed one at a time instead.
            i += bestR;
        } else if (bestP >= 2 && out.size() + bestP + 1 <= maximum) {
            for (qsizetype k = i; k < i + bestP; ++k)
                emitLine(k, count(k));
            // The time of the oldest line of the run.
            out << Blanks14 + QStringLiteral("^ %1 lines x %2 from %3")
                                  .arg(QString::number(bestP), QString::number(bestR),
                                       lines[i + bestR * bestP - 1].left(12));
            i += bestR * bestP;
        } else {
            emitLine(i, count(i));
            ++i;
        }
    }
    return out.join(QStringLiteral("\r\n"));
}

void StartActiveControlSampling() {
    QGuiApplication* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app) return;
    // The timer must live on the user-interface thread.
    QMetaObject::invokeMethod(app, [app] {
        QPointer<QTimer>& timer = SamplingTimer();
        // A second start finds the running timer and leaves it, so there is no double sampling.
        if (timer) return;
        timer = new QTimer(app);
        QObject::connect(timer, &QTimer::timeout, [] { RecordActiveControl(); });
        timer->start(500);
    });
}

void StopActiveControlSampling() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    const auto stop = [] {
        if (QTimer* timer = SamplingTimer()) delete timer;
    };
    // A timer must be deleted on its own thread. On that thread it is gone before the call
    // returns; from another thread the deletion waits for the application's event loop.
    if (app->thread() == QThread::currentThread())
        stop();
    else
        QMetaObject::invokeMethod(app, stop, Qt::QueuedConnection);
}

void RouteDiagnosticLinesToLogs() {
    SetDiagnosticSink([](const QString& component, const QString& text) {
        // Scrubbed before the prefix: a header line must stay at a line start.
        const QString line = component + QStringLiteral(": ") + ScrubLogText(text);
        AddLog(line);
        const QByteArray bytes = (line + u'\n').toUtf8();
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
        std::fflush(stderr);
    });
}

void FinalizeActionLog() {
    StopActiveControlSampling();
    // Set before the rings are emptied, so that calls to AddLog starting afterwards do not fill
    // them again.
    Ended.store(true, std::memory_order_release);
    {
        TRings& r = Rings();
        std::lock_guard lock(r.Lock);
        r.Actions.clear();
        r.Controls.clear();
    }
    FreeRemainingThreadLogs();
}

void ClearActionLogForTesting() {
    TRings& r = Rings();
    // The stack hook stays set, and sampling is not started again.
    std::lock_guard lock(r.Lock);
    r.Actions.clear();
    r.Controls.clear();
    Ended.store(false, std::memory_order_release);
}
