#include "exchange/import/ICalImport.h"

#include "core/items/RowWrites.h"
#include "core/items/TextTooLong.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/Attachment.h"
#include "core/items/Calendar.h"
#include "core/items/CalendarServices.h"
#include "core/items/Category.h"
#include "core/items/Participant.h"
#include "core/items/Reminder.h"
#include "core/items/RepeatInfo.h"
#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "core/items/Task.h"
#include "core/items/TaskRepeatInfo.h"
#include "core/items/TextTooLong.h"
#include "core/items/ToDo.h"
#include "core/items/TreeInfo.h"
#include "core/platform/FormatText.h"
#include "core/platform/StringList.h"
#include "core/platform/VexaError.h"
#include "core/settings/Diagnostics.h"
#include "core/utils/DateUtils.h"
#include "core/utils/Hashes.h"
#include "core/utils/HTMLText.h"
#include "core/utils/LangText.h"
#include "core/utils/Status.h"
#include "exchange/import/ExclusiveDialog.h"
#include "core/formats/ICalendar.h"
#include "core/formats/RepeatRuleText.h"

#include <QBuffer>
#include <QDateTime>
#include <QTimeZone>
#include <QHash>
#include <QSet>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <algorithm>
#include <utility>
#include <cmath>
#include <vector>

namespace {

const QString ICalImpLog = QStringLiteral("iCalendar import");

// The item model keeps days 1.1.0100 to 31.12.9999; anything outside is a
// value of a broken document, which costs that object only.
void ICalImpCheckDate(TDateTime Value, const char* What) {
    const double v = Value.Value();
    if (v == 0) return;
    if (!std::isfinite(v) || v < -657434.0 || v >= 2958466.0)
        throw EConvertError(QStringLiteral("The %1 is out of range").arg(QString::fromLatin1(What)));
}

// The pairing rows of one run, looked up by remote and by local id through
// hashes built once; the last row of a key wins, as in the row list itself.
class TICalImpRows {
public:
    TICalImpRows(TDB& DB, TSyncType SyncType) : List(DB, SyncType) {}

    void Load(qint32 idDevice, qint32 idDatabase) {
        List.Load(idDevice, idDatabase);
        for (qsizetype i = 0; i < List.Count(); ++i) Index(List.Get(i));
    }
    TSyncInfo* ByRemote(qint64 id) const { return FRemote.value(id, nullptr); }
    TSyncInfo* ByLocal(qint64 id) const { return FLocal.value(id, nullptr); }
    TSyncInfo* Add(qint64 Remote, qint64 Local, const QString& IDStr) {
        TSyncInfo* row = List.Get(List.Add(Remote, Local, 0, IDStr, QString()));
        Index(row);
        return row;
    }
    // Removes the row from the table (inside the transaction) and the run.
    void Delete(TSyncInfo* Row) {
        for (qsizetype i = List.Count() - 1; i >= 0; --i) {
            if (List.Get(i) != Row) continue;
            if (FRemote.value(Row->idRecord()) == Row) FRemote.remove(Row->idRecord());
            if (FLocal.value(Row->idLocalRecord()) == Row) FLocal.remove(Row->idLocalRecord());
            List.Delete(i, true);
            return;
        }
    }

    TSyncInfoList List;

private:
    void Index(TSyncInfo* Row) {
        FRemote.insert(Row->idRecord(), Row);
        FLocal.insert(Row->idLocalRecord(), Row);
    }
    QHash<qint64, TSyncInfo*> FRemote;
    QHash<qint64, TSyncInfo*> FLocal;
};

// The items an import may pair with or take over: by id, and by start,
// end and title (the match of unpaired objects), searched from the last.
template <class TItem> class TICalImpCandidates {
public:
    void Add(TItem* Item, TDateTime Start, TDateTime End) {
        const size_t at = FItems.size();
        FItems.push_back(Item);
        FIds.insert(Item->idItem(), at);
        FMatch.insert(Key(Start, End, Item->Title()), at);
    }
    TItem* Find(qint64 id) const {
        const auto it = FIds.constFind(id);
        return it == FIds.constEnd() ? nullptr : FItems[*it];
    }
    TItem* Match(TDateTime Start, TDateTime End, const QString& Title) const {
        const QList<size_t> at = FMatch.values(Key(Start, End, Title));
        size_t best = 0;
        bool found = false;
        for (const size_t i : at)
            if (FItems[i] && FItems[i]->Title() == Title && (!found || i > best)) {
                best = i;
                found = true;
            }
        return found ? FItems[best] : nullptr;
    }
    void Remove(qint64 id) {
        const auto it = FIds.find(id);
        if (it == FIds.end()) return;
        FItems[*it] = nullptr;
        FIds.erase(it);
    }
    // From the last to the first; removed ones are null.
    const std::vector<TItem*>& Items() const { return FItems; }

private:
    static QString Key(TDateTime Start, TDateTime End, const QString& Title) {
        // Whole seconds: the database keeps times to a tenth of a millisecond.
        return QString::number(std::llround(Start.Value() * 86400.0)) + u'|' +
               QString::number(std::llround(End.Value() * 86400.0)) + u'|' + Title;
    }
    std::vector<TItem*> FItems;
    QHash<qint64, size_t> FIds;
    QMultiHash<QString, size_t> FMatch;
};

// The update rule of a paired item: a changed source overwrites the item
// unless the user changed it after the source's change; a source without
// stamps overwrites it unless the user changed it after the last import.
bool ICalImpShouldUpdate(TDateTime Modified, TDateTime RowChanged, TDateTime ItemChanged) {
    if (Modified.Value() != 0)
        return RowChanged.Value() < Modified.Value() && ItemChanged.Value() <= Modified.Value();
    return ItemChanged.Value() <= RowChanged.Value();
}

int ICalImpProfileInt(const TThreadParam& Profile, const QString& Name, int Default) {
    bool ok = false;
    const int value = Profile.Params().Values(Name).trimmed().toInt(&ok);
    return ok ? value : Default;
}

bool ICalImpProfileBool(const TThreadParam& Profile, const QString& Name, bool Default) {
    const QString value = Profile.Params().Values(Name).trimmed();
    if (value.isEmpty()) return Default;
    // Profiles keep Booleans as "-1" and "0" (the subscription writes them so).
    return value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || value == QLatin1String("1") ||
           value == QLatin1String("-1");
}

// The stale rows: those whose item is gone. One statement, committed at once.
void ICalImpDeleteStaleRows(TDB& DB, TSyncType Type, qint32 idDevice, qint32 idDatabase, bool Events,
                            bool ToDos) {
    // Inside a caller's transaction (a feed run) the statement is part of it.
    DeleteStaleSyncInfos(DB, qint32(Type), idDevice, idDatabase, Events, ToDos);
}

// The default file extension of an attachment's format type.
QString ICalImpExtension(const QString& FmtType) {
    static const QHash<QString, QString> known = {
        {QStringLiteral("text/plain"), QStringLiteral(".txt")},
        {QStringLiteral("text/html"), QStringLiteral(".html")},
        {QStringLiteral("text/calendar"), QStringLiteral(".ics")},
        {QStringLiteral("image/png"), QStringLiteral(".png")},
        {QStringLiteral("image/jpeg"), QStringLiteral(".jpg")},
        {QStringLiteral("image/gif"), QStringLiteral(".gif")},
        {QStringLiteral("application/pdf"), QStringLiteral(".pdf")},
        {QStringLiteral("application/zip"), QStringLiteral(".zip")},
    };
    const QString type = FmtType.trimmed().toLower();
    const auto it = known.constFind(type);
    if (it != known.constEnd()) return *it;
    const QString suffix = QMimeDatabase().mimeTypeForName(type).preferredSuffix();
    return suffix.isEmpty() ? QString() : u'.' + suffix;
}

} // namespace

QString ICalImportTallyText(const TICalImportTally& Tally) {
    QStringList lines;
    if (Tally.OutsideRange > 0) lines << Format(GetLangStr(44291), {Tally.OutsideRange});
    if (Tally.Skipped > 0) {
        lines << Format(GetLangStr(44292), {Tally.Skipped});
        // Why, for the first few; the log has them all.
        for (qsizetype i = 0; i < Tally.Reasons.size() && i < 5; ++i) lines << QStringLiteral("  ") + Tally.Reasons[i];
    }
    if (Tally.BadLines > 0) lines << Format(GetLangStr(44293), {Tally.BadLines});
    if (Tally.DocumentCut) lines << GetLangStr(5213);
    if (Tally.Cut > 0) {
        lines << Format(GetLangStr(5202), {Tally.Cut});
        for (qsizetype i = 0; i < Tally.CutNotes.size() && i < 5; ++i) lines << QStringLiteral("  ") + Tally.CutNotes[i];
    }
    return lines.join(u'\n');
}

// The name an attachment from outside is stored under: its base name only;
// empty, "." and ".." give none (the caller makes one up). A name with a
// folder part would make the attachment a link to a file outside the
// database.
QString ICalAttachmentBaseName(const QString& Name) {
    QString base = Name;
    const qsizetype cut = std::max(base.lastIndexOf(u'/'), base.lastIndexOf(u'\\'));
    base = base.mid(cut + 1);
    base.removeIf([](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
    base = base.trimmed();
    if (base.isEmpty() || base == QLatin1String(".") || base == QLatin1String("..")) return QString();
    return base;
}

namespace {

// The candidates of a run that have participant rows (the organizer among
// them) and pending reminders, read once for the whole calendar: the fill
// of any other item need not read its empty lists one by one.
struct TICalImpKnownRows {
    QSet<qint64> Participants;
    QSet<qint64> Reminders;

    void Load(TDB& DB, qint32 idCalendar) {
        Read(DB, Participants,
             QStringLiteral("select distinct P.idItem from ParticipantView P join TaskEditView T on "
                            "T.idTask=P.idItem where T.Calendar=:P0"),
             idCalendar);
        Read(DB, Reminders,
             QStringLiteral("select distinct R.idTask from ReminderActiveView R join TaskEditView T on "
                            "T.idTask=R.idTask where T.Calendar=:P0"),
             idCalendar);
    }

private:
    static void Read(TDB& DB, QSet<qint64>& IDs, const QString& SQL, qint32 idCalendar) {
        TSQL& q = *DB.PrepareReadSQL(SQL);
        q.Params()[0].SetAsInteger(idCalendar);
        q.ExecQuery();
        for (; !q.Eof(); q.Next()) IDs.insert(q.Fields(0).AsInt64());
        q.Close();
    }
};

template <class TObject> bool ICalImpHasDisplayAlarm(const TObject& Object) {
    for (const auto& alarm : Object.Alarms)
        if (alarm->Action == QLatin1String("DISPLAY")) return true;
    return false;
}

// What events and to-dos share of the fill: texts, location, organizer,
// participants, privacy, category, reminders and attachments.
template <class TObject>
void ICalImpFillCommon(TObject& Object, TBaseTask& Item, TCategoryList& Categories, bool RemoveAlerts,
                       TStringList* Addresses, bool ToDo, const TICalImpKnownRows* Known = nullptr) {
    const bool invitation = Object.Calendar() && Object.Calendar()->AsAccept;
    if (invitation) {
        Item.SetTitleHTML(LooksLikeHTML(Object.Summary) ? Object.Summary : PlainTextToHTML(Object.Summary));
        Item.SetTextHTML(LooksLikeHTML(Object.Description) ? Object.Description
                                                          : PlainTextToHTML(Object.Description));
    } else {
        Item.SetTitle(Object.Summary);
        Item.SetText(Object.Description);
    }
    // PRIVATE (1) and CONFIDENTIAL (2).
    if (Object.Private == 1 || Object.Private == 2)
        Item.SetStatus(isPrivate);
    else if (Item.GetStatus() == isPrivate)
        Item.SetStatus(isPublic);
    // The model keeps a location on one line: its lines are joined, not run together.
    if (Object.Location.contains(u'\n') || Object.Location.contains(u'\r')) {
        static const QRegularExpression breaks(QStringLiteral("\\s*[\\r\\n]+\\s*"));
        Item.SetLocation(Object.Location.split(breaks, Qt::SkipEmptyParts).join(QStringLiteral(", ")));
    } else {
        Item.SetLocation(Object.Location);
    }
    // An item known to have no participant rows and an object without
    // organizer and attendees: nothing to replace, no rows to read.
    const bool noParticipants = Known && !Known->Participants.contains(Item.idItem()) && !Item.HasParticipants() &&
                                Object.Participants.empty() && Object.GetOrganizer().isEmpty();
    if (!noParticipants) {
        Item.SetOrganizerName(Object.GetOrganizer());
        Item.SetOrganizerEMail(Object.OrganizerEMail);
        TParticipantList& parts = Item.Participants();
        parts.Clear();
        for (const auto& a : Object.Participants) {
            TParticipant* p = parts.AddNew();
            p->SetName(QString(a->CommonName).remove(u'"'));
            p->SetEmail(a->MailTo);
            p->SetOptional(a->PartRole != iCal::cprRequired && a->PartRole != iCal::cprChair);
            switch (a->PartStat) {
            case iCal::cpsAccepted:
                p->SetStatus(tpsAccepted);
                break;
            case iCal::cpsDeclined:
                p->SetStatus(tpsDeclined);
                break;
            case iCal::cpsTentative:
                p->SetStatus(tpsTentative);
                break;
            default:
                p->SetStatus(tpsNeedsAction);
                break;
            }
        }
    }
    if (!Object.Categories.isEmpty()) Item.Category().SetidCategory(Categories.FindCategory(Object.Categories[0], true));
    const bool noReminders = Known && !Known->Reminders.contains(Item.idItem()) && !Item.HasReminders() &&
                             (RemoveAlerts || !ICalImpHasDisplayAlarm(Object));
    TReminderList* remindersOrNone = noReminders ? nullptr : &Item.Reminders();
    if (remindersOrNone) remindersOrNone->Clear();
    if (remindersOrNone && !RemoveAlerts) {
        TReminderList& reminders = *remindersOrNone;
        const TDateTime today(std::floor(TDateTime::Now().Value()));
        for (const auto& alarm : Object.Alarms) {
            if (alarm->Action != QLatin1String("DISPLAY")) continue;
            // The model reads an absolute trigger as a time of 365 days or
            // more, a span before or after the start as less.
            const double base = ToDo ? Object.StartTime.Value() : Item.StartTime().Value();
            const TDateTime time(std::fabs(alarm->Trigger) >= 365 ? alarm->Trigger : base + alarm->Trigger);
            if (ToDo && time.Value() < today.Value()) continue;
            TReminder* r = reminders.AddNew();
            r->SetTime(time);
            if (!alarm->Description.isEmpty()) {
                r->SetMessageType(2);
                r->SetMessageText(alarm->Description);
            }
        }
    }
    TAttachmentList& attachments = Item.GetAttachments();
    attachments.Clear();
    for (const auto& a : Object.ObjectAttachments) {
        const QString url = a->URL();
        if (!url.isEmpty()) {
            if (Addresses) Addresses->Add(QString::number(Item.idItem()) + u'=' + url);
            continue;
        }
        TAttachment* attachment = attachments.AddNew();
        QString name = ICalAttachmentBaseName(a->FileName());
        if (name.isEmpty())
            name = QStringLiteral("Attachment%1").arg(attachments.Count(), 4, 10, QLatin1Char('0')) +
                   ICalImpExtension(a->FmtType());
        attachment->SetFileName(name);
        QByteArray data = a->Data();
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        attachment->LoadDataFromStream(buffer);
    }
}

// The item's stored attachments replaced by those of the fill.
void ICalImpStoreAttachments(TBaseTask& Item) {
    TDB& db = Item.DB();
    TAttachmentList& attachments = Item.GetAttachments();
    DeleteAttachmentsOf(db, Item.AttachmentOwnerID(), true);
    if (attachments.Count() > 0) attachments.Store(true);
}

int ICalImpPriority(int Value) {
    switch (Value) {
    case 1:
    case 2:
        return 3;
    case 3:
    case 4:
        return 2;
    case 5:
        return 1;
    case 6:
    case 7:
        return -1;
    case 8:
    case 9:
        return -2;
    default:
        return 0;
    }
}

void ICalImpLogSkipped(const QString& What, const QString& UID, const std::exception& Error) {
    LogDiagnosticLine(ICalImpLog, QStringLiteral("The %1 %2 is skipped: %3")
                                      .arg(What, UID, QString::fromUtf8(Error.what())));
}

} // namespace

namespace {

// RFC 5545 3.6.1: without DTEND and DURATION an event on a DATE lasts that
// day, one at a time of day is that instant.
TDateTime ICalImpEventEnd(const iCal::TCalendarEvent& Event) {
    const TDateTime end = Event.GetEndTime();
    if (!end.IsEmpty() || Event.StartTime.IsEmpty()) return end;
    const double start = Event.StartTime.Value();
    return start == std::floor(start) ? TDateTime(start + 1) : Event.StartTime;
}

// The wall time of a local time in Zone.
TDateTime ICalImpWallTime(TDateTime Local, const QTimeZone& Zone) {
    const qint64 utc = LocalToUTC(Local).ToEpochMSecs();
    const int offset = Zone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(utc, QTimeZone::utc()));
    return TDateTime::FromEpochMSecs(utc + qint64(offset) * 1000);
}

// Whether the rule's UNTIL lies before the series' start: RFC 5545 then
// leaves DTSTART as the only occurrence.
bool ICalImpUntilBeforeStart(const QString& Rule, TDateTime Start) {
    const QString until = RepeatRulePart(Rule, "UNTIL");
    if (until.size() < 8) return false;
    const TDateTime end = iCal::ParseICalDateTime(until, true);
    if (end.IsEmpty()) return false;
    if (!until.contains(u'T')) return std::floor(end.Value()) < std::floor(Start.Value());
    return end.Value() < Start.Value() - 0.5 / 86400.0;
}

// The one day of the month a rule names that some months lack (29-31);
// 0 for any other rule. The item model clips such a day to the month's end,
// RFC 5545 skips the months without it.
int ICalImpSkippingMonthDay(const QString& Rule, const TRepeatInfo& Info) {
    if (Info.RepeatType() != rtMonthly1 && Info.RepeatType() != rtYearly1) return 0;
    if (!RepeatRulePart(Rule, "BYSETPOS").isEmpty()) return 0;
    const QString days = RepeatRulePart(Rule, "BYMONTHDAY");
    if (days.contains(u',')) return 0;
    // Without BYMONTHDAY (and BYDAY) the day is DTSTART's.
    if (days.isEmpty() && !RepeatRulePart(Rule, "BYDAY").isEmpty()) return 0;
    const int day = days.isEmpty() ? Info.Day() : days.toInt();
    return day >= 29 && day <= 31 ? day : 0;
}

bool ICalImpSameInstant(TDateTime A, TDateTime B) {
    return std::fabs(A.Value() - B.Value()) < 30.0 / 86400.0;
}

// The occurrences of a series as the item model keeps them (Keys: the
// dates of its rule in local time) paired with their true starts (the rule
// expanded in the series' own zone) and what each one becomes.
struct TICalImpOccurrence {
    TDateTime Key;
    TDateTime Start;
    bool Deleted = false;
    iCal::TCalendarEvent* Override = nullptr;
};

// The series' occurrences: the rule read into Info for the item model, and
// expanded in the event's zone when it has one, so that its wall time holds
// across that zone's daylight-saving changes.
std::vector<TICalImpOccurrence> ICalImpExpand(iCal::TCalendarEvent& Event, TTask& Task, TTaskRepeatInfo& Info) {
    const TDateTime start = Task.StartTime();
    const double timeOfDay = start.Value() - std::floor(start.Value());
    // A series in UTC ("Z") keeps its UTC time; only a floating one (or one
    // of whole days) follows the local zone.
    const bool timed = !iCal::ICalAllDay(start, Task.EndTime());
    QTimeZone zone = !Event.TimeZoneID.isEmpty() ? iCal::ICalTimeZone(Event.TimeZoneID)
                     : (timed && !Event.FloatingTime) ? QTimeZone::utc()
                                                      : QTimeZone();
    // A fixed offset a document's own VTIMEZONE stood for ("UTC+04:00").
    if (!zone.isValid() && !Event.TimeZoneID.isEmpty()) zone = QTimeZone(Event.TimeZoneID.toLatin1());
    const int skipDay = [&] {
        TRepeatInfo probe(&Task);
        probe.SetStartDate(TDateTime(std::floor(start.Value())));
        StrToRepeatInfo(Event.RepeatRule, probe);
        return ICalImpSkippingMonthDay(Event.RepeatRule, probe);
    }();
    const int count = RepeatRulePart(Event.RepeatRule, "COUNT").toInt();

    // The wall dates of the rule in the series' zone (the local zone without one).
    TRepeatInfo wall(&Task);
    TDateTime wallStart = start;
    if (zone.isValid()) wallStart = ICalImpWallTime(start, zone);
    const double wallTimeOfDay = wallStart.Value() - std::floor(wallStart.Value());
    wall.SetStartDate(TDateTime(std::floor(wallStart.Value())));
    StrToRepeatInfo(Event.RepeatRule, wall, timed && !Event.FloatingTime);
    // The local rule: a weekly series that starts on another day here takes
    // its weekdays shifted by that day.
    const int shift = int(std::floor(start.Value()) - std::floor(wallStart.Value()));
    Info.SetStartDate(start);
    StrToRepeatInfo(Event.RepeatRule, Info, timed && !Event.FloatingTime);
    if (shift != 0 && Info.RepeatType() == rtWeekly) {
        const unsigned mask = Info.WeekMask();
        unsigned shifted = 0;
        for (int d = 0; d < 7; ++d)
            if (mask & (1u << d)) shifted |= 1u << (((d + shift) % 7 + 7) % 7);
        Info.SetWeekMask(quint8(shifted));
    }
    // A COUNT counts the occurrences RFC 5545 keeps: the months that lack
    // the day do not count, so the series runs on until it has them.
    const auto kept = [&](TDateTime Day) {
        int y, m, d;
        Day.DecodeDate(y, m, d);
        return skipDay == 0 || d == skipDay;
    };
    if (skipDay != 0 && count > 0) {
        for (int n = count; n < TRepeatInfo::MaxDates; n += std::max(1, n / 4)) {
            int have = 0;
            for (const TDateTime d : wall.Dates()) have += kept(d) ? 1 : 0;
            if (have >= count) break;
            wall.SetOccurCount(n + 1);
            Info.SetOccurCount(n + 1);
        }
    }
    std::vector<TICalImpOccurrence> result;
    const std::vector<TDateTime>& keys = Info.Dates();
    const std::vector<TDateTime>& walls = wall.Dates();
    int keptCount = 0;
    for (size_t k = 0; k < keys.size(); ++k) {
        TICalImpOccurrence o;
        o.Key = TDateTime(std::floor(keys[k].Value()));
        if (k < walls.size()) {
            const TDateTime wallTime(std::floor(walls[k].Value()) + wallTimeOfDay);
            o.Start = zone.isValid() ? iCal::ICalZoneTimeToLocal(wallTime, zone) : wallTime;
            o.Deleted = !kept(walls[k]) || (count > 0 && skipDay != 0 && keptCount >= count);
            if (!o.Deleted) ++keptCount;
        } else {
            o.Start = TDateTime(o.Key.Value() + timeOfDay);
            o.Deleted = true;
        }
        result.push_back(o);
    }
    if (walls.size() > keys.size())
        LogDiagnosticLine(ICalImpLog, QStringLiteral("The series %1 keeps %2 of its %3 occurrences")
                                          .arg(Event.UID).arg(keys.size()).arg(walls.size()));
    return result;
}

// The occurrence a RECURRENCE-ID or EXDATE names: the same instant, or for
// a DATE value the same day.
TICalImpOccurrence* ICalImpFindOccurrence(std::vector<TICalImpOccurrence>& Occurrences, TDateTime When,
                                         bool ByDay) {
    for (auto& o : Occurrences) {
        if (ByDay ? std::floor(o.Start.Value()) == std::floor(When.Value()) : ICalImpSameInstant(o.Start, When))
            return &o;
    }
    return nullptr;
}

bool ICalImpDateOnly(TDateTime Value) {
    return Value.Value() == std::floor(Value.Value());
}

// The times a changed occurrence takes: its own, or the date's (Start, End)
// when it names none. Checked before anything of the series is written.
std::pair<TDateTime, TDateTime> ICalImpChangedTimes(iCal::TCalendarEvent& Changed, TDateTime Start, TDateTime End) {
    const TDateTime cs = Changed.StartTime.IsEmpty() ? Start : Changed.StartTime;
    const TDateTime ce = Changed.StartTime.IsEmpty() ? End : ICalImpEventEnd(Changed);
    ICalImpCheckDate(cs, "start");
    ICalImpCheckDate(ce, "end");
    return {cs, ce};
}

// The row of an occurrence takes the fields of its change and is marked
// changed, as the user's own edit of that occurrence would.
void ICalImpApplyChange(iCal::TCalendarEvent& Changed, TTask& Occurrence, std::pair<TDateTime, TDateTime> Times,
                        TCategoryList& Categories, bool RemoveAlerts) {
    Occurrence.SetAllDay(iCal::ICalAllDay(Times.first, Times.second));
    Occurrence.SetStartTime(Times.first);
    Occurrence.SetEndTime(Times.second);
    ICalImpFillCommon(Changed, Occurrence, Categories, RemoveAlerts, nullptr, false, nullptr);
    Occurrence.SetRepeating(2);
}

bool ICalImpEventToTask(iCal::TCalendarEvent& Event, TTask& Task, TDB& DB, TCategoryList& Categories,
                        TTaskList& Busy, int& Answer, TDateTime FromDate, TDateTime ToDate, bool RemoveAlerts,
                        TStringList* Attachments, const TICalImpKnownRows* Known,
                        const std::vector<iCal::TCalendarEvent*>& Overrides = {}, TDateTime ExtraStart = TDateTime()) {
    TDateTime start = Event.StartTime;
    TDateTime end = ICalImpEventEnd(Event);
    if (!ExtraStart.IsEmpty()) {
        end = TDateTime(ExtraStart.Value() + (end.Value() - start.Value()));
        start = ExtraStart;
    }
    ICalImpCheckDate(start, "start");
    ICalImpCheckDate(end, "end");
    Task.SetAllDay(iCal::ICalAllDay(start, end));
    Task.SetStartTime(start);
    Task.SetEndTime(end);
    ICalImpFillCommon(Event, Task, Categories, RemoveAlerts, Attachments, false, Known);
    bool single = Event.RepeatRule.isEmpty() || !ExtraStart.IsEmpty();
    if (!single && ICalImpUntilBeforeStart(Event.RepeatRule, start)) {
        LogDiagnosticLine(ICalImpLog, QStringLiteral("The series %1 ends before it starts: only its start is kept")
                                          .arg(Event.UID));
        single = true;
    }
    if (single) {
        Answer = CheckExclusiveConflicts(DB, Task, Busy, Answer);
        if (Answer == eaCancel || Answer == eaSkip || Answer == eaSkipAll) return false;
        ICalImpStoreAttachments(Task);
        return true;
    }
    TTaskRepeatInfo& info = Task.RepeatInfo();
    std::vector<TICalImpOccurrence> occurrences = ICalImpExpand(Event, Task, info);
    if (!occurrences.empty()) {
        if (FromDate.Value() != 0 && FromDate.Value() > occurrences.back().Start.Value()) return false;
        if (ToDate.Value() != 0 && occurrences.front().Start.Value() >= ToDate.Value() + 1) return false;
    }
    for (const TDateTime exdate : Event.ExDates)
        if (TICalImpOccurrence* o = ICalImpFindOccurrence(occurrences, exdate, ICalImpDateOnly(exdate)))
            o->Deleted = true;
    for (iCal::TCalendarEvent* changed : Overrides) {
        const TDateTime id = changed->RecurrenceIDAsDateTime();
        TICalImpOccurrence* o = ICalImpFindOccurrence(occurrences, id, ICalImpDateOnly(id));
        if (!o) {
            LogDiagnosticLine(ICalImpLog, QStringLiteral("The changed occurrence %1 of %2 is no date of its series")
                                              .arg(changed->RecurrenceID, Event.UID));
            continue;
        }
        if (changed->Status == QLatin1String("CANCELLED"))
            o->Deleted = true;
        else
            o->Override = changed;
    }
    // The master row is the series' first occurrence: a series whose first
    // dates are deleted starts at its first date that is kept.
    size_t first = 0;
    while (first < occurrences.size() && occurrences[first].Deleted) ++first;
    if (!occurrences.empty() && first == occurrences.size())
        throw EConvertError(QStringLiteral("Every occurrence of the series is deleted"));
    if (first > 0) {
        const double span = end.Value() - start.Value();
        const bool byCount = info.RepeatEndType() == retOccurrence;
        const qint32 dates = info.OccurCount();
        start = occurrences[first].Start;
        end = TDateTime(start.Value() + span);
        Task.SetStartTime(start);
        Task.SetEndTime(end);
        info.SetStartDate(start);
        if (byCount) info.SetOccurCount(std::max<qint32>(1, dates - qint32(first)));
        occurrences.erase(occurrences.begin(), occurrences.begin() + qsizetype(first));
        const std::vector<TDateTime>& keys = info.Dates();
        for (size_t k = 0; k < occurrences.size(); ++k) {
            if (k < keys.size())
                occurrences[k].Key = TDateTime(std::floor(keys[k].Value()));
            else
                occurrences[k].Deleted = true;
        }
    }
    // A changed first occurrence: the master row is that occurrence, so it
    // takes the change once the series is written from its own fields (the
    // rule keeps the series' start), like a first occurrence the user edited.
    iCal::TCalendarEvent* firstChange = occurrences.empty() ? nullptr : occurrences.front().Override;
    std::pair<TDateTime, TDateTime> firstTimes;
    if (firstChange) firstTimes = ICalImpChangedTimes(*firstChange, start, end);
    Task.SetidParent(Task.idItem());
    Answer = CheckExclusiveConflicts(DB, Task, Busy, Answer);
    if (Answer == eaCancel || Answer == eaSkip || Answer == eaSkipAll) return false;
    TTaskExceptions& exceptions = info.GetExceptions();
    exceptions.Clear();
    const double duration = end.Value() - start.Value();
    for (size_t k = 1; k < occurrences.size(); ++k) {
        const TICalImpOccurrence& o = occurrences[k];
        if (o.Deleted) {
            exceptions.Add(TTaskExceptions::KeyOf(o.Key), nullptr);
            continue;
        }
        const bool moved = !ICalImpSameInstant(o.Start, TDateTime(o.Key.Value() + (start.Value() - std::floor(start.Value()))));
        if (!o.Override && !moved) continue;
        const qsizetype at = info.AddChangingException(o.Key);
        TTask* occurrence = exceptions.Task(at);
        if (o.Override) {
            const auto times = ICalImpChangedTimes(*o.Override, o.Start, TDateTime(o.Start.Value() + duration));
            ICalImpApplyChange(*o.Override, *occurrence, times, Categories, RemoveAlerts);
        } else {
            occurrence->SetStartTime(o.Start);
            occurrence->SetEndTime(TDateTime(o.Start.Value() + duration));
            occurrence->SetRepeating(2);
        }
    }
    info.StoreFromExceptions(true);
    if (firstChange) ICalImpApplyChange(*firstChange, Task, firstTimes, Categories, RemoveAlerts);
    ICalImpStoreAttachments(Task);
    return true;
}

} // namespace

bool ICalEventToTask(iCal::TCalendarEvent& Event, TTask& Task, TDB& DB, TCategoryList& Categories, TTaskList& Busy,
                     int& Answer, TDateTime FromDate, TDateTime ToDate, bool RemoveAlerts, TStringList* Attachments) {
    return ICalImpEventToTask(Event, Task, DB, Categories, Busy, Answer, FromDate, ToDate, RemoveAlerts, Attachments,
                              nullptr);
}

void ICalToDoToToDo(iCal::TCalendarToDo& ToDo, TToDo& Item, TDB& /*DB*/, TCategoryList& Categories,
                    bool RemoveAlerts, TStringList* Attachments, TSyncInfoList* Rows) {
    if (Rows) {
        qint64 parent = 0;
        if (!ToDo.ParentUID.isEmpty()) {
            const qint64 remote = TextHash64(ToDo.ParentUID);
            const qsizetype at = remote != 0 ? Rows->IndexOfSyncInfo(remote, false) : -1;
            if (at >= 0 && Rows->Get(at)->idLocalRecord() != Item.idItem()) parent = Rows->Get(at)->idLocalRecord();
        }
        Item.SetidParent(parent);
    }
    ICalImpCheckDate(ToDo.StartTime, "start");
    ICalImpCheckDate(ToDo.GetEndTime(), "due date");
    Item.SetStartTime(ToDo.StartTime);
    Item.SetDueDate(ToDo.GetEndTime());
    // STATUS:COMPLETED or a COMPLETED stamp is done, whatever the percentage says.
    const bool done = !ToDo.Completed.IsEmpty() || ToDo.Status == QLatin1String("COMPLETED");
    Item.SetCompletion(done ? 100 : ToDo.PercentComplete);
    if (done) Item.SetCompleted(ToDo.Completed.IsEmpty() ? (ToDo.LastModified.IsEmpty() ? TDateTime::Now() : ToDo.LastModified)
                                                         : ToDo.Completed);
    Item.SetPriority(ICalImpPriority(ToDo.Priority));
    ICalImpFillCommon(ToDo, Item, Categories, RemoveAlerts, Attachments, true);
    if (!ToDo.RepeatRule.isEmpty()) {
        TToDoRepeatInfo& info = Item.GetRepeatInfo();
        info.SetStartDate(Item.StartTime().Value() != 0 ? Item.StartTime() : Item.GetDueDate());
        StrToRepeatInfo(ToDo.RepeatRule, info);
        info.Store(true);
    }
    // A to-do is always stored: its attachments are replaced at once.
    ICalImpStoreAttachments(Item);
}

namespace {

// The remote keys of the document's events (RECURRENCE-ID + UID).
QSet<qint64> ICalImpEventKeys(const iCal::TCalendar& Calendar) {
    QSet<qint64> keys;
    for (const auto& e : Calendar.Events) keys.insert(TextHash64(e->RecurrenceID + e->UID));
    return keys;
}

// The candidates still marked busy that the busy list no longer holds.
void ICalImpFollowFreed(TICalImpCandidates<TTask>& Items, TTaskList& Busy) {
    QSet<qint64> still;
    for (qsizetype b = 0; b < Busy.Count(); ++b) still.insert(Busy.Get(b)->idItem());
    for (TTask* task : Items.Items())
        if (task && task->Exclusive() && !still.contains(task->idItem())) task->SetExclusive(false);
}

} // namespace

namespace {

// A changed occurrence whose series an earlier import (another file) stored:
// the occurrence row of that date takes its fields, or goes when it is
// cancelled. False when the series has no occurrence there.
bool ICalImpApplyStoredOverride(TDB& DB, TTask& Master, iCal::TCalendarEvent& Changed, TCategoryList& Categories) {
    const TDateTime id = Changed.RecurrenceIDAsDateTime();
    const bool byDay = ICalImpDateOnly(id);
    TTaskList serie(DB);
    serie.LoadSerie(Master.idItem());
    for (qsizetype i = 0; i < serie.Count(); ++i) {
        // The master row is the series' first occurrence: it is changed
        // through the object the import holds, which is stored again later.
        TTask* t = serie.Get(i)->idItem() == Master.idItem() ? &Master : serie.Get(i);
        const bool hit = byDay ? std::floor(t->StartTime().Value()) == std::floor(id.Value())
                               : ICalImpSameInstant(t->StartTime(), id);
        if (!hit) continue;
        if (Changed.Status == QLatin1String("CANCELLED")) {
            DeleteTaskEx(t, tdmThis, false, true);
            return true;
        }
        ICalImpApplyChange(Changed, *t, ICalImpChangedTimes(Changed, t->StartTime(), t->EndTime()), Categories,
                           false);
        t->Store(true);
        return true;
    }
    return false;
}

// The user reads the reason in the language file's words (Reason: 44294 no
// start, 44295 a value that cannot be read); the log keeps the details.
// A title or location from outside longer than its field holds is cut to
// fit, never the whole import refused.
void ICalImpFitTexts(TBaseTask& Item, TICalImportTally* Tally, const QString& UID) {
    if (!FitTaskTextColumns(Item) || !Tally) return;
    ++Tally->Cut;
    Tally->CutNotes << Format(GetLangStr(5203), {UID.isEmpty() ? QStringLiteral("?") : UID});
}

// A component whose END is missing (a cut or broken file) is not read as
// whole: skipped, with its line.
bool ICalImpSkipUnclosed(const iCal::TCalendarObject& Object, const QString& UID, TICalImportTally* Tally) {
    if (!Object.Unclosed) return false;
    LogDiagnosticLine(ICalImpLog, QStringLiteral("Skipped %1 at line %2: no END:%3")
                                      .arg(UID, QString::number(Object.FirstLine), Object.FName));
    if (Tally) {
        ++Tally->Skipped;
        Tally->Reasons << Format(GetLangStr(5207), {UID.isEmpty() ? QStringLiteral("?") : UID, int(Object.FirstLine),
                                                    QStringLiteral("END:") + Object.FName});
    }
    return true;
}

void ICalImpSkip(TICalImportTally* Tally, const QString& UID, int Reason, const QString& Details) {
    LogDiagnosticLine(ICalImpLog, QStringLiteral("The object %1 is skipped: %2").arg(UID, Details));
    if (!Tally) return;
    ++Tally->Skipped;
    Tally->Reasons << Format(GetLangStr(Reason), {UID.isEmpty() ? QStringLiteral("?") : UID});
}

} // namespace

int ImportICalEvents(TDB& DB, iCal::TCalendar& Calendar, TDateTime FromDate, TDateTime ToDate, TThreadParam* Profile,
                     TStringList* Attachments, qint32 idCalendar, TICalImportTally* Tally) {
    SetStatusText(GetLangStr(1012));
    const TSyncType type = Profile ? stiCalFeed : stImpiCal;
    const qint32 device = Profile ? Profile->idThreadParam() : 1;
    ICalImpDeleteStaleRows(DB, type, device, 1, true, !Profile);

    qint32 target = Profile ? ICalImpProfileInt(*Profile, QStringLiteral("idCalendar"), 0) : idCalendar;
    TTaskList candidates(DB);
    TTaskList busy(DB);
    TICalImpKnownRows known;
    if (target != 0) {
        candidates.LoadCalendar(target);
        busy.LoadExclusive(target);
        known.Load(DB, target);
    } else if (!Profile) {
        const qint32 fallback = GetDefaultCalendar(DB, 0, false, true);
        candidates.SetDefaultidCalendar(fallback);
        candidates.LoadCalendar(fallback);
        known.Load(DB, fallback);
    }
    TICalImpCandidates<TTask> items;
    for (qsizetype i = 0; i < candidates.Count(); ++i) {
        TTask* t = candidates.Get(i);
        items.Add(t, t->StartTime(), t->EndTime());
    }
    TICalImpRows rows(DB, type);
    rows.Load(device, 1);
    TCategoryList categories(DB);
    categories.Load();

    // One write transaction of the run, rolled back on every way out but
    // commit. A caller that holds write transaction 1 open already (a feed
    // run, which replaces its calendar and list in one transaction) keeps
    // it: the run writes inside it and leaves the commit, and the rollback
    // after an error or a cancel, to the caller.
    TWriteTransaction transaction(DB);
    if (Profile) {
        const QSet<qint64> keys = ICalImpEventKeys(Calendar);
        const std::vector<TTask*> all = items.Items();
        for (auto it = all.rbegin(); it != all.rend(); ++it) {
            if (StatusCancelled()) {
                transaction.Rollback();
                return -1;
            }
            TTask* task = *it;
            if (!task || !items.Find(task->idItem())) continue;
            if (task->idParent() != 0 && task->idParent() != task->idItem()) continue;
            TSyncInfo* row = rows.ByLocal(task->idItem());
            if (row && keys.contains(row->idRecord())) continue;
            if (row) rows.Delete(row);
            const qint64 serie = task->idParent();
            DeleteTaskEx(task, tdmSerie, false, true);
            items.Remove(task->idItem());
            if (serie != 0)
                for (TTask* other : all)
                    if (other && other->idParent() == serie) items.Remove(other->idItem());
        }
    }
    const bool removeAlerts = Profile ? ICalImpProfileBool(*Profile, QStringLiteral("RemoveAlerts"), true) : false;

    int count = 0;
    int skipped = 0;
    int answer = eaNoConflict;
    const int total = int(Calendar.Events.size());
    if (Tally) {
        Tally->BadLines += Calendar.BadLines;
        Tally->DocumentCut = Tally->DocumentCut || Calendar.Unclosed;
    }
    // The changed occurrences of each series of the document, wherever they
    // stand in it; they are stored with their series, not on their own.
    QHash<QString, std::vector<iCal::TCalendarEvent*>> overrides;
    {
        QSet<QString> series;
        for (const auto& e : Calendar.Events)
            if (!e->RepeatRule.isEmpty() && e->RecurrenceID.isEmpty() && !e->UID.isEmpty()) series.insert(e->UID);
        for (const auto& e : Calendar.Events)
            if (!e->RecurrenceID.isEmpty() && series.contains(e->UID)) overrides[e->UID].push_back(e.get());
    }
    for (int i = 0; i < total; ++i) {
        iCal::TCalendarEvent& event = *Calendar.Events[size_t(i)];
        SetStatusPos(i + 1, total);
        if (StatusCancelled()) {
            transaction.Rollback();
            return -1;
        }
        if (!event.RecurrenceID.isEmpty() && overrides.contains(event.UID)) continue;
        if (ICalImpSkipUnclosed(event, event.UID, Tally)) {
            ++skipped;
            continue;
        }
        // An item is never made from a component without a start.
        if (event.StartTime.IsEmpty()) {
            ++skipped;
            ICalImpSkip(Tally, event.UID, 44294, QStringLiteral("no valid DTSTART"));
            continue;
        }
        // A changed occurrence of a series stored by an earlier import.
        if (!event.RecurrenceID.isEmpty()) {
            TSyncInfo* masterRow = rows.ByRemote(TextHash64(event.UID));
            TTask* master = masterRow ? items.Find(masterRow->idLocalRecord()) : nullptr;
            // A series stored by an earlier import is read from the database.
            TTaskList stored(DB);
            TTask* series = master;
            if (!series && masterRow) {
                stored.Load(QString::number(masterRow->idLocalRecord()));
                if (stored.Count() > 0) series = stored.Get(0);
            }
            if (series && series->idParent() == series->idItem()) {
                try {
                    if (ICalImpApplyStoredOverride(DB, *series, event, categories)) {
                        ++count;
                        continue;
                    }
                } catch (const EConvertError& e) {
                    ++skipped;
                    ICalImpSkip(Tally, event.UID, 44295, QString::fromUtf8(e.what()));
                    continue;
                }
            }
        }
        if (FromDate.Value() != 0 || ToDate.Value() != 0) {
            const double end = ICalImpEventEnd(event).Value();
            const bool inRange = (FromDate.Value() == 0 || end >= FromDate.Value()) &&
                                 (ToDate.Value() == 0 || event.StartTime.Value() < ToDate.Value() + 1);
            if (!inRange && event.RepeatRule.isEmpty()) {
                if (Tally) ++Tally->OutsideRange;
                continue;
            }
        }
        const qint64 remote = TextHash64(event.RecurrenceID + event.UID);
        TSyncInfo* row = remote != 0 ? rows.ByRemote(remote) : nullptr;
        TTask* task = nullptr;
        if (row) {
            task = items.Find(row->idLocalRecord());
            if (!task) {
                rows.Delete(row);
                row = nullptr;
            }
        }
        bool isNew = false;
        if (row) {
            if (!ICalImpShouldUpdate(event.LastModified, row->LastChanged, task->LastChanged())) continue;
        } else {
            task = items.Match(event.StartTime, ICalImpEventEnd(event), event.Summary);
            if (task) {
                row = rows.ByLocal(task->idItem());
            } else {
                task = candidates.AddNew();
                isNew = true;
            }
        }
        try {
            if (Profile && target == 0) {
                TCalendarList calendars(DB);
                TCalendar* calendar = calendars.AddNew();
                calendar->SetName(Profile->Name());
                calendar->SetColor(ICalImpProfileInt(*Profile, QStringLiteral("Color"), 0));
                calendar->SetCalendarType(ctSubscription);
                calendar->Store(true);
                target = qint32(calendar->idItem());
                Profile->Params().SetValue(QStringLiteral("idCalendar"), QString::number(target));
                Profile->SetModified(true);
                Profile->Store(true);
            }
            if (target != 0) task->SetidCalendar(target);
            const qsizetype busyBefore = busy.Count();
            const bool imported =
                ICalImpEventToTask(event, *task, DB, categories, busy, answer, FromDate, ToDate, removeAlerts,
                                   Attachments, &known, overrides.value(event.UID));
            if (!imported && answer != eaCancel && answer != eaSkip && answer != eaSkipAll && Tally)
                ++Tally->OutsideRange;
            // Busy events the prompt made free are free in memory too: a
            // later update of one of them must not make it busy again.
            if (busy.Count() < busyBefore) ICalImpFollowFreed(items, busy);
            if (imported) {
                ++count;
                if (remote != 0) {
                    if (row)
                        row->Changed = true;
                    else
                        rows.Add(remote, task->idItem(), event.RecurrenceID + u':' + event.UID);
                }
                ICalImpFitTexts(*task, Tally, event.UID);
                task->Store(true);
                items.Remove(task->idItem());
            } else {
                if (answer == eaCancel) break;
                items.Remove(task->idItem());
            }
        } catch (const EConvertError& e) {
            // A broken object costs itself only; what it wrote of its own
            // (nothing before the conversion fails) stays out.
            ++skipped;
            ICalImpLogSkipped(QStringLiteral("event"), event.UID, e);
            if (Tally) {
                ++Tally->Skipped;
                Tally->Reasons << Format(GetLangStr(44295), {event.UID});
            }
            items.Remove(task->idItem());
            continue;
        }
        (void)isNew;
        // RDATE: the item model has no extra dates in a rule, so each one is
        // an event of its own, paired by its date and the UID.
        for (const TDateTime extra : event.RDates) {
            if (ICalImpSameInstant(extra, event.StartTime)) continue;
            const QString key = QStringLiteral("RDATE:") + iCal::DateTimeToICalUTC(extra);
            const qint64 extraRemote = TextHash64(key + event.UID);
            TSyncInfo* extraRow = rows.ByRemote(extraRemote);
            TTask* extraTask = extraRow ? items.Find(extraRow->idLocalRecord()) : nullptr;
            if (!extraTask) {
                extraRow = nullptr;
                extraTask = candidates.AddNew();
            }
            try {
                if (target != 0) extraTask->SetidCalendar(target);
                static const std::vector<iCal::TCalendarEvent*> none;
                if (!ICalImpEventToTask(event, *extraTask, DB, categories, busy, answer, FromDate, ToDate,
                                        removeAlerts, Attachments, &known, none, extra)) {
                    if (answer == eaCancel) break;
                    continue;
                }
                ICalImpFitTexts(*extraTask, nullptr, event.UID);
                extraTask->Store(true);
                if (extraRow)
                    extraRow->Changed = true;
                else
                    rows.Add(extraRemote, extraTask->idItem(), key + u':' + event.UID);
                items.Remove(extraTask->idItem());
                if (Tally) ++Tally->ExtraEvents;
            } catch (const EConvertError& e) {
                ++skipped;
                ICalImpLogSkipped(QStringLiteral("event"), event.UID, e);
            }
        }
        if (answer == eaCancel) break;
    }
    categories.Store(true);
    if (count > 0) rows.List.Store(false, true);
    transaction.Commit();
    if (skipped > 0)
        LogDiagnosticLine(ICalImpLog, QStringLiteral("%1 events imported, %2 skipped").arg(count).arg(skipped));
    return count;
}

int ImportICalToDos(TDB& DB, iCal::TCalendar& Calendar, TDateTime FromDate, TDateTime ToDate, TThreadParam* Profile,
                    TStringList* Attachments, qint32 idList, TICalImportTally* Tally) {
    SetStatusText(GetLangStr(1013));
    const TSyncType type = Profile ? stiCalFeed : stImpiCal;
    const qint32 device = Profile ? Profile->idThreadParam() : 1;
    const bool invitation = Calendar.AsRequest || Calendar.AsCancel || Calendar.AsAccept;
    const qint32 database = (!Profile && invitation) ? 1 : 2;
    if (!Profile && invitation)
        ICalImpDeleteStaleRows(DB, type, device, 1, true, true);
    else
        ICalImpDeleteStaleRows(DB, type, device, 2, false, true);

    qint32 target = Profile ? ICalImpProfileInt(*Profile, QStringLiteral("TreeID"), 0) : idList;
    TToDoList candidates(DB);
    if (target != 0)
        candidates.LoadList(target);
    else if (!Profile)
        candidates.LoadAccount(1);
    TICalImpCandidates<TToDo> items;
    for (qsizetype i = 0; i < candidates.Count(); ++i) {
        auto* t = static_cast<TToDo*>(candidates.Get(i));
        items.Add(t, t->StartTime(), t->GetDueDate());
    }
    TICalImpRows rows(DB, type);
    rows.Load(device, database);
    TCategoryList categories(DB);
    categories.Load();

    // As for the events: the run's own transaction, or the caller's.
    TWriteTransaction transaction(DB);
    if (Profile) {
        QSet<qint64> keys;
        for (const auto& t : Calendar.ToDos) keys.insert(TextHash64(t->UID));
        const std::vector<TToDo*> all = items.Items();
        for (auto it = all.rbegin(); it != all.rend(); ++it) {
            if (StatusCancelled()) {
                transaction.Rollback();
                return -1;
            }
            TToDo* item = *it;
            if (!item || !items.Find(item->idItem())) continue;
            TSyncInfo* row = rows.ByLocal(item->idItem());
            if (row && keys.contains(row->idRecord())) continue;
            if (row) rows.Delete(row);
            items.Remove(item->idItem());
            candidates.DeleteItem(item, false, true);
        }
    }
    const bool removeAlerts = Profile ? ICalImpProfileBool(*Profile, QStringLiteral("RemoveAlerts"), true) : false;

    int count = 0;
    int skipped = 0;
    const int total = int(Calendar.ToDos.size());
    if (Tally) {
        Tally->BadLines += Calendar.BadLines;
        Tally->DocumentCut = Tally->DocumentCut || Calendar.Unclosed;
    }
    for (int i = 0; i < total; ++i) {
        iCal::TCalendarToDo& todo = *Calendar.ToDos[size_t(i)];
        SetStatusPos(i + 1, total);
        if (StatusCancelled()) {
            transaction.Rollback();
            return -1;
        }
        if (ICalImpSkipUnclosed(todo, todo.UID, Tally)) {
            ++skipped;
            continue;
        }
        if (FromDate.Value() != 0 && ToDate.Value() != 0) {
            const double end = todo.GetEndTime().Value();
            const double start = todo.StartTime.Value();
            if ((end != 0 && FromDate.Value() > end) || (start != 0 && start >= ToDate.Value() + 1)) {
                if (Tally) ++Tally->OutsideRange;
                continue;
            }
        }
        const qint64 remote = TextHash64(todo.UID);
        TSyncInfo* row = remote != 0 ? rows.ByRemote(remote) : nullptr;
        TToDo* item = nullptr;
        if (row) {
            item = items.Find(row->idLocalRecord());
            if (!item) {
                rows.Delete(row);
                row = nullptr;
            }
        }
        if (row) {
            if (!ICalImpShouldUpdate(todo.LastModified, row->LastChanged, item->LastChanged())) continue;
        } else {
            item = items.Match(todo.StartTime, todo.GetEndTime(), todo.Summary);
            if (item)
                row = rows.ByLocal(item->idItem());
            else
                item = candidates.AddNew();
        }
        try {
            ICalToDoToToDo(todo, *item, DB, categories, removeAlerts, Attachments, &rows.List);
            if (Profile && target == 0) {
                TToDoListInfoList lists(DB);
                TTreeInfo* list = lists.AddNew();
                list->SetName(Profile->Name());
                list->SetColor(ICalImpProfileInt(*Profile, QStringLiteral("Color"), 0));
                list->SetSubs(true);
                list->Store(true);
                target = qint32(list->idItem());
                Profile->Params().SetValue(QStringLiteral("TreeID"), QString::number(target));
                Profile->SetModified(true);
                Profile->Store(true);
            }
            ++count;
            if (remote != 0) {
                if (row)
                    row->Changed = true;
                else
                    rows.Add(remote, item->idItem(), todo.UID);
            }
            if (target != 0) item->SetidList(target);
            ICalImpFitTexts(*item, Tally, todo.UID);
            item->Store(true);
            items.Remove(item->idItem());
        } catch (const EConvertError& e) {
            ++skipped;
            ICalImpLogSkipped(QStringLiteral("to-do"), todo.UID, e);
            if (Tally) {
                ++Tally->Skipped;
                Tally->Reasons << Format(GetLangStr(44295), {todo.UID});
            }
            items.Remove(item->idItem());
        }
    }
    categories.Store(true);
    if (count > 0) rows.List.Store(false, true);
    transaction.Commit();
    if (skipped > 0)
        LogDiagnosticLine(ICalImpLog, QStringLiteral("%1 to-dos imported, %2 skipped").arg(count).arg(skipped));
    return count;
}
