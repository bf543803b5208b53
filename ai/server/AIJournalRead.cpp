/*
 * Reads journal rows and turns them into display lines. ReadAIJournalPage and its sibling readers
 * each open a TReadSession, run one statement, free it and then commit. BuildAIJournalLine looks
 * the tool up in a static table that decides the action text, the source of the record ids and
 * whether the line is listed. Lines with records get their details later: the caller fetches names
 * as FirstUnnamedRecord asks for them and passes them to AIJournalDetails. The remaining functions
 * give texts, compare a record's state and supply samples for column widths.
 */
#include "ai/server/AIJournalRead.h"

#include "core/db/DB.h"
#include "core/db/OwnTransaction.h"
#include "core/db/client/IBDatabase.h"
#include "core/db/client/IBError.h"
#include "core/db/client/IBSQL.h"
#include "core/db/client/IBTransaction.h"
#include "core/db/client/IBXSQLVAR.h"
#include "core/platform/FormatText.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/LangText.h"

#include <cmath>
#include <unordered_set>

namespace {

const char* const JournalNotConnected = "The database is not connected.";
const char* const JournalColumns =
    "IDENTRY,EVENTTIME,EVENTTYPE,TOOL,RESULTCODE,RETURNEDIDS,CREATEDIDS from AIJOURNAL";

// The server's "no permission for this operation" error.
constexpr int JournalNoPermissionCode = 335544352;

// "already_completed" counts as success, so completing a task twice shows the task and not a
// failure reason.
bool JournalSucceeded(const QString& ResultCode) {
    return ResultCode == QLatin1String("ok") || ResultCode == QLatin1String("already_completed");
}

// "two_words" -> "Two words": how a name the tables lack is shown.
QString JournalWordsOf(const QString& Name) {
    QString Words = Name;
    Words.replace(u'_', u' ');
    // The check is needed because an empty name has no first character to change.
    if (!Words.isEmpty()) Words[0] = Words[0].toUpper();
    return Words;
}

QString JournalReasonText(const QString& ResultCode) {
    for (const TReasonName& R : AIJournalReasonNames())
        if (ResultCode == QLatin1String(R.Code)) return GetLangStr(R.Reason);
    return JournalWordsOf(ResultCode);
}

QString JournalActionText(const TAIJournalEntry& Entry, const TActionName* Row) {
    // A failed call of a tool with a Tried text takes that text; with Tried 0 it falls through to
    // the normal action text.
    if (Entry.EventType == 4 && Row && Row->Tried != 0 && !JournalSucceeded(Entry.ResultCode))
        return GetLangStr(Row->Tried);
    switch (Entry.EventType) {
    case 0:
    case 1:
    case 2:
    case 3:
        // Relies on four language texts with consecutive ids in event type order: type 2, for
        // example, gives 7607.
        return GetLangStr(7605 + Entry.EventType);
    case 4:
        if (Row) return GetLangStr(Row->Action);
        if (Entry.Tool.isEmpty()) return GetLangStr(7609);
        return JournalWordsOf(Entry.Tool);
    default:
        return Format(GetLangStr(7610), {Entry.EventType});
    }
}

// Gives the records of a successful call as its table row describes them; the caller has already
// ruled out failures.
std::vector<TAIJournalRecord> JournalRecordsOf(const TAIJournalEntry& Entry, const TActionName& Row,
                                               const TAIJournalKindOf& KindOf) {
    std::vector<TAIJournalRecord> Records;
    switch (Row.From) {
    case rfNone:
        break;
    case rfCreatedFirst:
    case rfReturnedFirst: {
        const std::vector<qint64> Ids =
            AIJournalIdList(Row.From == rfCreatedFirst ? Entry.CreatedIds : Entry.ReturnedIds);
        // The kind comes from the table row here, not from KindOf, so these rows should name
        // exactly one kind.
        if (!Ids.empty()) Records.push_back({Row.Kinds.Lowest(), Ids.front()});
        break;
    }
    case rfReturnedAll: {
        std::unordered_set<qint64> Seen;
        for (qint64 Id : AIJournalIdList(Entry.ReturnedIds)) {
            // Without a KindOf every id becomes ajkNone, which no row of the table lists, so no
            // records result.
            const TAIJournalKind Kind = KindOf ? KindOf(Id) : ajkNone;
            // Ids of a foreign kind and repeats are dropped, order kept. For get_agenda with
            // "5,9,5,12", where KindOf calls 5 a task, 9 an event and 12 a note, the result is
            // task 5 and event 9.
            if (!Row.Kinds.Contains(Kind) || !Seen.insert(Id).second) continue;
            Records.push_back({Kind, Id});
        }
        break;
    }
    }
    return Records;
}

// Chooses the one record that the line's buttons work on, apart from the Records list. Only the
// three create tools allow undo, and only with the plain "ok" code; a success without a usable id
// leaves the target empty.
TAIJournalTarget JournalTargetOf(const TAIJournalEntry& Entry) {
    TAIJournalTarget Target;
    if (Entry.EventType != 4) return Target;
    const bool Ok = Entry.ResultCode == QLatin1String("ok");
    const QString& Tool = Entry.Tool;
    if (Ok && (Tool == QLatin1String("create_task") || Tool == QLatin1String("create_event") ||
               Tool == QLatin1String("create_note"))) {
        const std::vector<qint64> Ids = AIJournalIdList(Entry.CreatedIds);
        if (Ids.empty()) return Target;
        Target.Kind = Tool == QLatin1String("create_task")    ? ajkTask
                      : Tool == QLatin1String("create_event") ? ajkEvent
                                                              : ajkNote;
        Target.Id = Ids.front();
        Target.CanOpen = true;
        Target.CanUndo = true;
    } else if (Ok && Tool == QLatin1String("get_mail")) {
        const std::vector<qint64> Ids = AIJournalIdList(Entry.ReturnedIds);
        if (Ids.empty()) return Target;
        Target.Kind = ajkMessage;
        Target.Id = Ids.front();
        // CanUndo stays false, as reading a mail created nothing.
        Target.CanOpen = true;
    } else if (Tool == QLatin1String("complete_task") && JournalSucceeded(Entry.ResultCode)) {
        // The completed task is found in the returned ids, since this call creates no record.
        const std::vector<qint64> Ids = AIJournalIdList(Entry.ReturnedIds);
        if (Ids.empty()) return Target;
        Target.Kind = ajkTask;
        Target.Id = Ids.front();
        Target.CanOpen = true;
    }
    return Target;
}

bool JournalIsQuote(QChar Ch) {
    return Ch == u'\'' || Ch == u'"';
}

// The length of the 12-hour marker at Pos, 0 when there is none.
int JournalAmPmMarkerAt(const QString& Picture, qsizetype Pos) {
    static const char* const Markers[] = {"AM/PM", "AMPM", "A/P"};
    const QStringView Rest = QStringView(Picture).mid(Pos);
    for (const char* M : Markers)
        if (Rest.startsWith(QLatin1String(M), Qt::CaseInsensitive)) return int(qstrlen(M));
    return 0;
}

} // namespace

TAIJournalKind TAIJournalKinds::Lowest() const {
    // Written in enum order, so a new kind must be added here at its place. The set of task and
    // event gives ajkTask.
    for (TAIJournalKind K : {ajkNone, ajkTask, ajkEvent, ajkNote, ajkContact, ajkMessage})
        if (Contains(K)) return K;
    return ajkNone;
}

const std::vector<TActionName>& AIJournalActionNames() {
    // Built once and never changed, which keeps the row pointers from FindAIJournalAction valid
    // for the rest of the program. A Tried of 0 does more than drop the failure text: it also
    // hides the tool's lines in AIJournalLineShown, CountAIJournalLines and
    // AIJournalActionSamples.
    static const std::vector<TActionName> Names = {
        {"whoami_and_permissions", 7611, 0, rfNone, {}},
        {"search_tasks", 7612, 7652, rfReturnedAll, {ajkTask}},
        {"create_task", 7613, 7653, rfCreatedFirst, {ajkTask}},
        {"complete_task", 7614, 7654, rfReturnedFirst, {ajkTask}},
        {"search_events", 7615, 7655, rfReturnedAll, {ajkEvent}},
        {"create_event", 7616, 7656, rfCreatedFirst, {ajkEvent}},
        {"get_agenda", 7617, 7657, rfReturnedAll, {ajkTask, ajkEvent}},
        {"search_notes", 7618, 7658, rfReturnedAll, {ajkNote}},
        {"get_note", 7619, 7659, rfReturnedFirst, {ajkNote}},
        {"create_note", 7620, 7660, rfCreatedFirst, {ajkNote}},
        {"search_contacts", 7621, 7661, rfReturnedAll, {ajkContact}},
        {"get_contact", 7622, 7662, rfReturnedFirst, {ajkContact}},
        {"exit_vexa", 7623, 0, rfNone, {}},
        {"search_mail", 7624, 7663, rfReturnedAll, {ajkMessage}},
        {"get_mail", 7637, 7664, rfReturnedFirst, {ajkMessage}},
    };
    return Names;
}

const std::vector<TReasonName>& AIJournalReasonNames() {
    static const std::vector<TReasonName> Names = {
        {"auth_failed", 7625},  {"no_ai_user", 7626},        {"ai_access_disabled", 7627},
        {"db_locked", 7628},    {"connection_limit", 7629},  {"unsupported_protocol_version", 7630},
        {"not_found", 7631},    {"permission_denied", 7632}, {"invalid_params", 7633},
        {"unknown_tool", 7634}, {"internal", 7635},          {"pipe_broken", 7636},
    };
    return Names;
}

const TActionName* FindAIJournalAction(const QString& Tool) {
    for (const TActionName& Row : AIJournalActionNames())
        if (Tool == QLatin1String(Row.Tool)) return &Row;
    return nullptr;
}

TReadSession::TReadSession(TDB* Database) : FDatabase(Database) {
    // Checked before DB() is used below; a throw here leaves no transaction behind.
    if (!FDatabase || !FDatabase->Connected())
        throw EAIJournalReadError(QString::fromLatin1(JournalNotConnected));
    // With rec_version a read takes the latest committed version of a row, even while another
    // transaction has an uncommitted change to it.
    FTransaction = StartOwnTransaction(
        *FDatabase->DB(), {QStringLiteral("read"), QStringLiteral("read_committed"), QStringLiteral("rec_version")});
}

TReadSession::~TReadSession() {
    // An exception that left a destructor would end the program, so a failing rollback is
    // swallowed.
    try {
        if (FTransaction && FTransaction->Active()) FTransaction->Rollback();
    } catch (...) {
        // A connection that went away has nothing left to roll back.
    }
}

// The statement comes back unprepared; the caller prepares it, sets its parameters and runs it, in
// that order.
std::unique_ptr<TIBSQL> TReadSession::Open(const QString& SQLText) {
    auto Q = std::make_unique<TIBSQL>();
    Q->SetDatabase(FDatabase->DB());
    Q->SetTransaction(FTransaction.get());
    Q->SetSQL(SQLText);
    return Q;
}

void TReadSession::Finish() {
    if (FTransaction->Active()) FTransaction->Commit();
}

std::vector<TAIJournalEntry> ReadAIJournalPage(TDB* Database, qint64 Before, qint32 Count) {
    std::vector<TAIJournalEntry> Entries;
    // Returns before a session is opened, so this case does not even need a connection.
    if (Count <= 0) return Entries;
    TReadSession Session(Database);
    const QString Columns = QLatin1String(JournalColumns);
    // Pages are cut by id, not by offset: passing the last entry's IdEntry as Before continues
    // right below it, and rows added meanwhile do not shift the pages. Before is bound as a
    // parameter, so it is set only for the text that contains :P0.
    const QString Sql =
        Before <= 0 ? QStringLiteral("select first %1 %2 order by IDENTRY desc").arg(Count).arg(Columns)
                    : QStringLiteral("select first %1 %2 where IDENTRY<:P0 order by IDENTRY desc")
                          .arg(Count)
                          .arg(Columns);
    {
        // Lives in a block of its own so that the statement is freed before Finish ends the
        // transaction it uses.
        std::unique_ptr<TIBSQL> Q = Session.Open(Sql);
        Q->Prepare();
        if (Before > 0) Q->ParamByName(QStringLiteral("P0")).SetAsInt64(Before);
        Q->ExecQuery();
        // Count is above 0 here, so the cast cannot wrap to a huge size.
        Entries.reserve(size_t(Count));
        while (!Q->Eof() && Entries.size() < size_t(Count)) {
            TAIJournalEntry E;
            E.IdEntry = Q->Fields(0).AsInt64();
            E.Time = Q->Fields(1).IsNull() ? TDateTime() : Q->Fields(1).AsDateTime();
            // A null type reads as 0, the same value as an accepted connect.
            E.EventType = Q->Fields(2).IsNull() ? 0 : Q->Fields(2).AsInteger();
            E.Tool = Q->Fields(3).AsUTF8String();
            E.ResultCode = Q->Fields(4).AsUTF8String();
            E.ReturnedIds = Q->Fields(5).AsUTF8String();
            E.CreatedIds = Q->Fields(6).AsUTF8String();
            Entries.push_back(std::move(E));
            Q->Next();
        }
        Q->Close();
    }
    Session.Finish();
    return Entries;
}

// Lets the server count by the rule of AIJournalLineShown; a change to one must be made in the
// other, or the count and the listed lines differ.
qint64 CountAIJournalLines(TDB* Database) {
    QStringList Tools;
    for (const TActionName& Row : AIJournalActionNames())
        if (Row.Tried != 0) Tools << QString::fromLatin1(Row.Tool);
    QStringList Marks;
    // One named parameter for each tool: the table's 13 tools with a Tried text give :T0 to :T12.
    // The list must not be empty, since "in ()" is not valid SQL.
    for (qsizetype I = 0; I < Tools.size(); ++I) Marks << QStringLiteral(":T%1").arg(I);
    TReadSession Session(Database);
    qint64 Count = 0;
    {
        std::unique_ptr<TIBSQL> Q = Session.Open(
            QStringLiteral("select count(*) from AIJOURNAL where EVENTTYPE=1 or (EVENTTYPE=4 and TOOL in (%1))")
                .arg(Marks.join(QLatin1Char(','))));
        Q->Prepare();
        for (qsizetype I = 0; I < Tools.size(); ++I)
            Q->ParamByName(QStringLiteral("T%1").arg(I)).SetAsString(Tools[I]);
        Q->ExecQuery();
        if (!Q->Eof()) Count = Q->Fields(0).AsInt64();
        Q->Close();
    }
    Session.Finish();
    return Count;
}

TAIJournalFacts ReadAIJournalFacts(TDB* Database, TAIJournalKind Kind, qint64 Id) {
    TAIJournalFacts Facts;
    // Each column list must supply six values in this order, because the fields are read by
    // position below.
    const char* Columns = "Status,Title,Created,LastChanged,IdCreator,IdEditor";
    const char* Source = nullptr;
    switch (Kind) {
    case ajkTask:
        Source = "ToDoEditView where idToDo=:P0";
        break;
    case ajkEvent:
        Source = "TaskEditView where idTask=:P0";
        break;
    case ajkNote:
        Source = "NoteEditView where idNote=:P0";
        break;
    case ajkMessage:
        // Messages get constants for status, creator and editor, and Created stands in for the
        // change time too. A message that is found therefore always counts as unchanged in
        // AIJournalRecordState.
        Columns = "0,Subject,Created,Created,0,0";
        Source = "MessageView where idMessage=:P0";
        break;
    case ajkNone:
    case ajkContact:
        return Facts;
    }
    TReadSession Session(Database);
    {
        std::unique_ptr<TIBSQL> Q = Session.Open(QStringLiteral("select ") + QLatin1String(Columns) +
                                                 QStringLiteral(" from ") + QLatin1String(Source));
        Q->Prepare();
        Q->ParamByName(QStringLiteral("P0")).SetAsInt64(Id);
        Q->ExecQuery();
        // No row leaves Found false, which AIJournalRecordState treats as gone.
        if (!Q->Eof()) {
            Facts.Found = true;
            Facts.InTrash = !Q->Fields(0).IsNull() && Q->Fields(0).AsInteger() != 0;
            Facts.Title = Q->Fields(1).AsUTF8String();
            Facts.Created = Q->Fields(2).IsNull() ? TDateTime() : Q->Fields(2).AsDateTime();
            Facts.LastChanged = Q->Fields(3).IsNull() ? TDateTime() : Q->Fields(3).AsDateTime();
            Facts.CreatorId = Q->Fields(4).IsNull() ? 0 : Q->Fields(4).AsInteger();
            Facts.EditorId = Q->Fields(5).IsNull() ? 0 : Q->Fields(5).AsInteger();
        }
        Q->Close();
    }
    Session.Finish();
    return Facts;
}

std::vector<qint64> AIJournalIdList(const QString& Ids) {
    std::vector<qint64> List;
    for (QStringView Piece : QStringView(Ids).split(u',')) {
        Piece = Piece.trimmed();
        if (Piece.isEmpty()) continue;
        // Needed besides toLongLong, which would accept a sign such as in "+5". For "
        // 12,x7,0,+5,12" the result is 12 and 12: repeats stay.
        bool AllDigits = true;
        for (QChar Ch : Piece)
            if (Ch < u'0' || Ch > u'9') {
                AllDigits = false;
                break;
            }
        if (!AllDigits) continue;
        bool Ok = false;
        const qint64 Id = Piece.toLongLong(&Ok, 10);
        // Ok is false for a number beyond 64 bits, so such a piece is dropped and not clamped.
        if (Ok && Id > 0) List.push_back(Id);
    }
    return List;
}

TAIJournalLine BuildAIJournalLine(const TAIJournalEntry& Entry, const TAIJournalKindOf& KindOf) {
    TAIJournalLine Line;
    Line.Entry = Entry;
    // Looked up for tool calls only; for session events Row stays null, which also keeps their
    // Records empty.
    const TActionName* Row = Entry.EventType == 4 ? FindAIJournalAction(Entry.Tool) : nullptr;
    Line.Action = JournalActionText(Entry, Row);
    if (Row && JournalSucceeded(Entry.ResultCode)) Line.Records = JournalRecordsOf(Entry, *Row, KindOf);
    Line.Target = JournalTargetOf(Entry);
    // A line with records leaves Details empty for AIJournalDetails to fill. Otherwise a success
    // or an empty code shows a dash and a failure shows its reason.
    if (Line.Records.empty())
        Line.Details = Entry.ResultCode.isEmpty() || JournalSucceeded(Entry.ResultCode)
                           ? QString(QChar(0x2014))
                           : JournalReasonText(Entry.ResultCode);
    return Line;
}

bool AIJournalLineShown(qint32 EventType, const QString& Tool) {
    if (EventType == 1) return true;
    if (EventType != 4) return false;
    const TActionName* Row = FindAIJournalAction(Tool);
    return Row && Row->Tried != 0;
}

// Meant to be called in a loop: fetch the name of Record, store it in Names, call again. A record
// that does not exist must be stored too, with Found false, or the same one is asked for again.
bool FirstUnnamedRecord(const TAIJournalLine& Line, const TAIJournalNames& Names, TAIJournalRecord& Record) {
    for (const TAIJournalRecord& R : Line.Records) {
        const auto It = Names.constFind(R.Id);
        if (It == Names.constEnd()) {
            Record = R;
            return true;
        }
        // One title is enough for the details text, so later records are not fetched. With records
        // 5, 9 and 12, where 5 was not found and 9 has a title, 12 is never asked for.
        if (It->Found && !It->Title.isEmpty()) return false;
    }
    return false;
}

QString AIJournalDetails(const TAIJournalLine& Line, const TAIJournalNames& Names) {
    if (Line.Records.empty()) return Line.Details;
    const TAIJournalRecord* Chosen = nullptr;
    const TAIJournalName* ChosenName = nullptr;
    // The first pass wants a record with a title; the second, below, settles for one that exists
    // but has none.
    for (const TAIJournalRecord& R : Line.Records) {
        const auto It = Names.constFind(R.Id);
        if (It != Names.constEnd() && It->Found && !It->Title.isEmpty()) {
            Chosen = &R;
            // Points into Names, which stays unchanged for the whole call.
            ChosenName = &*It;
            break;
        }
    }
    if (!Chosen)
        for (const TAIJournalRecord& R : Line.Records) {
            const auto It = Names.constFind(R.Id);
            if (It != Names.constEnd() && It->Found) {
                Chosen = &R;
                ChosenName = &*It;
                break;
            }
        }
    // No record is known to exist: a single record and several have different texts.
    if (!Chosen) return GetLangStr(Line.Records.size() == 1 ? 7583 : 7582);
    const QString Text = AIJournalKindTitle(Chosen->Kind, ChosenName->Title);
    if (Line.Records.size() == 1) return Text;
    // The number is that of the other records, so four records show the chosen one and 3.
    return Format(GetLangStr(7581), {Text, qint64(Line.Records.size() - 1)});
}

int AIJournalRecordState(const TAIJournalFacts& Facts) {
    // Comes first, so a record in the trash is gone even if it was also edited.
    if (!Facts.Found || Facts.InTrash) return 2;
    // A different last editor counts as a change however soon the edit came.
    if (Facts.EditorId != Facts.CreatorId) return 1;
    // In whole milliseconds: the day fractions of two stamps 5 s apart may
    // differ by a hair more than 5/86400.
    const double Millis = std::round((Facts.LastChanged.Value() - Facts.Created.Value()) * 86400000.0);
    // TDateTime counts in days, hence 86400000 milliseconds. A last change exactly 5 s after
    // creation gives 5000 and still counts as unchanged; 5001 counts as changed.
    return Millis > 5000.0 ? 1 : 0;
}

QString AIJournalRecordDetail(TAIJournalKind Kind, const TAIJournalFacts& Facts) {
    if (Kind == ajkNone) return QString();
    switch (AIJournalRecordState(Facts)) {
    case 2:
        // The title is left out for a record that is gone, even if the facts still hold one.
        return GetLangStr(7583);
    case 1:
        return AIJournalKindTitle(Kind, Facts.Title) + QStringLiteral("\r\n") + GetLangStr(7584);
    default:
        return AIJournalKindTitle(Kind, Facts.Title);
    }
}

QString AIJournalKindText(TAIJournalKind Kind) {
    switch (Kind) {
    case ajkNone:
        return QString();
    case ajkTask:
        return GetLangStr(7600);
    case ajkEvent:
        return GetLangStr(7601);
    case ajkNote:
        return GetLangStr(7602);
    case ajkContact:
        return GetLangStr(7603);
    case ajkMessage:
        return GetLangStr(7604);
    }
    // Reached only by a value outside the enum; having no default above lets compilers warn about
    // a kind not handled.
    return QString();
}

QString AIJournalKindTitle(TAIJournalKind Kind, const QString& Title) {
    const QString KindText = AIJournalKindText(Kind);
    if (Title.isEmpty()) return KindText;
    return Format(GetLangStr(7593), {KindText, Title});
}

// Scans the picture for time letters, skipping quoted text and 12-hour markers. "hh:nn" becomes
// "hh:nn:ss", and "h:mm AM/PM" becomes "h:mm:ss AM/PM".
QString AIJournalTimeFormat(const QString& TimeFormat) {
    qsizetype LastMinute = -1;
    for (qsizetype I = 0; I < TimeFormat.size(); ++I) {
        const QChar Ch = TimeFormat[I];
        if (JournalIsQuote(Ch)) {
            const qsizetype Close = TimeFormat.indexOf(Ch, I + 1);
            // An unclosed quote makes the rest literal, so the scan ends with the minute letter
            // found so far.
            if (Close < 0) break;
            I = Close;
            continue;
        }
        // Must come before the letter tests, or the M of "AM/PM" would pass for a minute and the
        // seconds would land inside the marker.
        if (const int Marker = JournalAmPmMarkerAt(TimeFormat, I)) {
            // One less than the marker's length, because the loop adds the last step itself.
            I += Marker - 1;
            continue;
        }
        if (Ch == u's' || Ch == u'S') return TimeFormat;
        // Both m and n can stand for minutes; overwriting the index leaves the last letter, so
        // "mm" is not split.
        if (Ch == u'm' || Ch == u'M' || Ch == u'n' || Ch == u'N') LastMinute = I;
    }
    QString Result = TimeFormat;
    // ":" is the picture's time separator, written as the settings' own.
    if (LastMinute < 0)
        Result += QStringLiteral(":ss");
    else
        Result.insert(LastMinute + 1, QStringLiteral(":ss"));
    return Result;
}

QString AIJournalTimeText(TDateTime Time) {
    // Holding one shared pointer makes the pictures and the formatting use the same settings
    // object and keeps it alive until the text is done.
    const std::shared_ptr<const TFormatSettings> Fs = FormatSettings();
    return FormatDateTime(Fs->ShortDateFormat + u' ' + AIJournalTimeFormat(Fs->ShortTimeFormat), Time, *Fs);
}

QString AIJournalCountText(int Count) {
    if (Count == 1) return GetLangStr(7579);
    return Format(GetLangStr(7578), {Count});
}

bool IsRealJournalError(const std::exception& E) {
    // Both refusals are told apart by the exception's dynamic type, so E must be the caught object
    // itself, not a copy sliced to a base class.
    if (dynamic_cast<const EIBInterBaseRoleError*>(&E)) return false;
    if (const auto* Ib = dynamic_cast<const EIBError*>(&E);
        Ib && Ib->IBErrorCode() == JournalNoPermissionCode)
        return false;
    return true;
}

QStringList AIJournalTimeSamples() {
    QStringList Samples;
    for (int Month = 1; Month <= 12; ++Month)
        for (int Day = 22; Day <= 28; ++Day)
            for (int Hour : {11, 23})
                Samples << AIJournalTimeText(TDateTime::Encode(2026, Month, Day, Hour, 48, 48));
    return Samples;
}

QStringList AIJournalActionSamples() {
    // 7606 is the text of event type 1 (7605 + 1), the refused connect, the one session event that
    // AIJournalLineShown lets through.
    QStringList Samples{GetLangStr(7606)};
    for (const TActionName& Row : AIJournalActionNames())
        if (Row.Tried != 0) Samples << GetLangStr(Row.Action) << GetLangStr(Row.Tried);
    return Samples;
}
