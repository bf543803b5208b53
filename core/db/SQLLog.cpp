#include "core/db/SQLLog.h"

#include "core/db/client/IBSQL.h"
#include "core/db/client/IBTransaction.h"
#include "core/db/client/IBXSQLDA.h"
#include "core/db/client/IBXSQLVAR.h"
#include "core/settings/ActionLog.h"
#include "core/settings/ErrorReport.h"
#include "core/settings/Folders.h"
#include "core/settings/LogFiles.h"
#include "core/settings/LogScrubber.h"
#include "core/settings/SettingsCatalogue.h"

#include <charconv>
#include <deque>
#include <memory>
#include <mutex>

namespace {

constexpr int RingSize = 60;
constexpr int ReportLines = 30;
constexpr int ShownParams = 32;

// A line's parts, joined only when the ring is read: the time column, the
// logging thread (0 for the user-interface thread) and the cleaned text.
struct TRingLine {
    QString Time;
    quint32 Thread = 0;
    QString Text;
    int Repeats = 0;
    QString Line() const {
        if (Thread == 0) return Time + QStringLiteral("  ") + Text;
        return Time + QStringLiteral("  ") + QString::number(Thread) + QStringLiteral("  ") + Text;
    }
};

// Lines newest first. Never destroyed: threads may still log while the
// program ends.
struct TSQLRing {
    std::mutex Lock;
    bool Exists = false;
    bool Finalized = false;
    std::deque<TRingLine> Lines;
};

TSQLRing& Ring() {
    static TSQLRing* ring = new TSQLRing;
    return *ring;
}

// The "SQL" log; a writer holds its own reference so that closing at
// program end never pulls the log from under a line being written.
struct TSQLLogFile {
    std::mutex Lock;
    std::shared_ptr<TLog> Log;
};

TSQLLogFile& LogFile() {
    static TSQLLogFile* file = new TSQLLogFile;
    return *file;
}

// The statement prepared last on the user-interface thread. Written there
// only, but read by a report that may run on the freeze watchdog's thread.
struct TLastStatement {
    std::mutex Lock;
    TIBSQL* Statement = nullptr;
    const TIBXSQLDA* Params = nullptr;
    QString SQLText;
};

TLastStatement& Last() {
    static TLastStatement* last = new TLastStatement;
    return *last;
}

bool IsTrimmable(QChar c) {
    return c.unicode() <= u' ';
}

QString TrimText(const QString& text) {
    qsizetype b = 0, e = text.size();
    while (b < e && IsTrimmable(text[b]))
        ++b;
    while (e > b && IsTrimmable(text[e - 1]))
        --e;
    return b == 0 && e == text.size() ? text : text.mid(b, e - b);
}

bool IsWordChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

// A quoted literal after the word PASSWORD (CREATE USER ... PASSWORD 'x',
// ALTER USER ... SET PASSWORD 'x', "Password = 'x'") becomes '***'.
QString MaskPasswordLiterals(const QString& text) {
    static const QString word = QStringLiteral("password");
    qsizetype from = text.indexOf(word, 0, Qt::CaseInsensitive);
    if (from < 0) return text;
    QString out;
    qsizetype copied = 0;
    while (from >= 0) {
        qsizetype p = from + word.size();
        // A longer identifier that merely begins with the word is no keyword.
        if (p < text.size() && IsWordChar(text[p])) {
            from = text.indexOf(word, p, Qt::CaseInsensitive);
            continue;
        }
        while (p < text.size() && text[p].isSpace())
            ++p;
        if (p < text.size() && (text[p] == u'=' || text[p] == u':')) {
            ++p;
            while (p < text.size() && text[p].isSpace())
                ++p;
        }
        if (p < text.size() && (text[p] == u'\'' || text[p] == u'"')) {
            const QChar quote = text[p];
            qsizetype q = p + 1;
            // A doubled quote stays inside the literal.
            while (q < text.size()) {
                if (text[q] == quote) {
                    if (q + 1 < text.size() && text[q + 1] == quote) {
                        q += 2;
                        continue;
                    }
                    break;
                }
                ++q;
            }
            out += QStringView(text).mid(copied, p + 1 - copied);
            out += QStringLiteral("***");
            if (q < text.size()) out += quote;
            copied = q < text.size() ? q + 1 : text.size();
            p = copied;
        }
        from = text.indexOf(word, p, Qt::CaseInsensitive);
    }
    if (copied == 0) return text;
    out += QStringView(text).mid(copied);
    return out;
}

// What the ring and the log file keep of a reported text.
QString CleanText(const QString& text) {
    return ScrubLogText(MaskPasswordLiterals(text));
}

QString FloatText(double value) {
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QString::fromLatin1(buffer, r.ptr - buffer);
}

QString FloatText(float value) {
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QString::fromLatin1(buffer, r.ptr - buffer);
}

QString DateTimeText(TDateTime value) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    value.DecodeDate(y, mo, d);
    value.DecodeTime(h, mi, s, ms);
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d.%03d", y, mo, d, h, mi, s, ms);
}

QString ParamValueText(const TIBXSQLVAR& v) {
    if (v.IsNull()) return QStringLiteral("null");
    switch (v.SQLType()) {
    case SQL_FLOAT:
        return FloatText(v.AsFloat());
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return FloatText(v.AsDouble());
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
        if (v.SqlVar().SqlScale() != 0) return FloatText(v.AsDouble());
        return QString::number(v.AsInt64());
    case SQL_TIMESTAMP:
    case SQL_TYPE_TIME:
    case SQL_TYPE_DATE:
        return DateTimeText(v.AsDateTime());
    default:
        // Text, blob and array values may hold anything: never shown.
        return QStringLiteral("*");
    }
}

// The newest ring line that prepared `sql`: "Prep " and the text right
// after the time column, or after the "#n " of a numbered connection.
qsizetype FindPrepLine(const QStringList& lines, const QString& sql) {
    const QString wanted = QStringLiteral("Prep ") + sql;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QStringView text = QStringView(lines[i]).mid(LogTimeColumnWidth);
        if (text == wanted) return i;
        if (text.startsWith(u'#')) {
            const qsizetype blank = text.indexOf(u' ');
            if (blank >= 0 && text.mid(blank + 1) == wanted) return i;
        }
    }
    return -1;
}

void WriteLogFile(const QString& text) {
    TSQLLogFile& f = LogFile();
    std::shared_ptr<TLog> log;
    {
        std::lock_guard lock(f.Lock);
        // A file that cannot be written drops its lines; it never fails the call.
        if (!f.Log) f.Log = std::make_shared<TLog>(QStringLiteral("SQL"));
        log = f.Log;
    }
    log->Add(text);
}

} // namespace

namespace {

std::function<void(const QString&)>& SQLStepHook() {
    static std::function<void(const QString&)> hook;
    return hook;
}

} // namespace

void SetSQLStepHookForTesting(std::function<void(const QString& Line)> Hook) {
    SQLStepHook() = std::move(Hook);
}

QString CleanSQLLogText(const QString& text) {
    return CleanText(text);
}

void AddSQLLog(const QString& text) {
    AddCleanedSQLLog(text, CleanText(text));
}

void AddCleanedSQLLog(const QString& text, const QString& cleaned) {
    if (const auto& hook = SQLStepHook()) hook(text);
    const quint32 thread = CurrentLogThreadID();
    TSQLRing& r = Ring();
    {
        std::lock_guard lock(r.Lock);
        if (r.Finalized) return;
        r.Exists = true;
        QString time = LogTimeText();
        if (!r.Lines.empty() && r.Lines.front().Thread == thread && r.Lines.front().Text == cleaned) {
            // The same thread and text again: the time of the latest, one more repeat.
            r.Lines.front().Time = std::move(time);
            ++r.Lines.front().Repeats;
        } else {
            if (r.Lines.size() >= size_t(RingSize)) {
                // The oldest line's place is taken by the newest.
                r.Lines.pop_back();
            }
            r.Lines.push_front({std::move(time), thread, cleaned, 0});
        }
    }
    // The file only inside the logs folder the settings name.
    if (Settings::Sync::FullLogs.Get() && !LogsDir.isEmpty()) WriteLogFile(cleaned);
}

void SetLastMainThreadStatement(TIBSQL* statement, const QString& sqlText) {
    if (!IsUserInterfaceThread()) return;
    // Params() of an idle statement would prepare it in a transaction of its
    // own; the area is taken only where that cannot happen.
    const TIBXSQLDA* params = nullptr;
    if (statement && statement->Prepared() && statement->Transaction() &&
        statement->Transaction()->InTransaction())
        params = &statement->Params();
    TLastStatement& l = Last();
    std::lock_guard lock(l.Lock);
    l.Statement = statement;
    l.Params = params;
    if (statement) l.SQLText = sqlText;
}

void ForgetMainThreadStatement(const TIBSQL* statement) {
    if (!statement) return;
    TLastStatement& l = Last();
    std::lock_guard lock(l.Lock);
    if (l.Statement == statement) {
        l.Statement = nullptr;
        l.Params = nullptr;
    }
}

QString LastMainThreadParams() {
    try {
        TLastStatement& l = Last();
        std::lock_guard lock(l.Lock);
        if (!l.Statement || !l.Params) return QString();
        // A statement reused for another text meanwhile shows nothing.
        if (TrimText(l.Statement->SQL().Text()) != l.SQLText) return QString();
        return SQLParamsText(l.Params);
    } catch (...) {
        return QString();
    }
}

QString SQLParamsText(const TIBXSQLDA* params) {
    QString out;
    if (!params) return out;
    for (int i = 0; i < params->Count(); ++i) {
        if (i == ShownParams) {
            out += QStringLiteral(" ...");
            break;
        }
        const TIBXSQLVAR& v = params->Vars(i);
        const QString name = v.Name().isEmpty() ? QStringLiteral("P") + QString::number(i) : v.Name();
        out += u' ' + name + u'=' + ParamValueText(v);
    }
    return out;
}

QString SQLLogText() {
    QStringList lines;
    QList<int> counts;
    {
        TSQLRing& r = Ring();
        std::lock_guard lock(r.Lock);
        if (!r.Exists) return QString();
        lines.reserve(qsizetype(r.Lines.size()));
        counts.reserve(qsizetype(r.Lines.size()));
        for (const TRingLine& l : r.Lines) {
            lines << l.Line();
            counts << l.Repeats + 1;
        }
    }

    const QString params = LastMainThreadParams();
    QStringList notes;
    bool noted = false;
    if (!params.isEmpty()) {
        QString sql;
        {
            TLastStatement& l = Last();
            std::lock_guard lock(l.Lock);
            sql = l.SQLText;
        }
        // The ring holds the cleaned text.
        const qsizetype i = FindPrepLine(lines, CleanText(sql));
        if (i >= 0) {
            notes.resize(lines.size());
            notes[i] = QStringLiteral("params:") + params;
            noted = true;
        }
    }

    for (QString& line : lines) {
        line.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
        line.replace(u'\n', u' ');
        qsizetype e = line.size();
        while (e > 0 && line[e - 1] == u' ')
            --e;
        line.truncate(e);
    }

    QString text = FormatLogRing(lines, counts, notes, ReportLines);
    if (!params.isEmpty() && !noted)
        text =
            QStringLiteral("params of last main-thread statement:") + params + QStringLiteral("\r\n") + text;
    return text;
}

void InstallSQLLog() {
    SetSQLLogTextHook(SQLLogText);
}

void FinalizeSQLLog() {
    {
        TSQLRing& r = Ring();
        std::lock_guard lock(r.Lock);
        r.Finalized = true;
        r.Exists = false;
        r.Lines.clear();
    }
    std::shared_ptr<TLog> log;
    {
        TSQLLogFile& f = LogFile();
        std::lock_guard lock(f.Lock);
        log = std::move(f.Log);
    }
    // Closed and packed when the last writer lets go.
    log.reset();
    TLastStatement& l = Last();
    std::lock_guard lock(l.Lock);
    l.Statement = nullptr;
    l.Params = nullptr;
    l.SQLText.clear();
}

void ResetSQLLogForTesting() {
    FinalizeSQLLog();
    TSQLRing& r = Ring();
    std::lock_guard lock(r.Lock);
    r.Finalized = false;
}

QList<TSQLLogRingLine> SQLLogRingForTesting() {
    QList<TSQLLogRingLine> out;
    TSQLRing& r = Ring();
    std::lock_guard lock(r.Lock);
    for (const TRingLine& l : r.Lines)
        out.append({l.Line(), l.Repeats});
    return out;
}
