/*
 * Turns folders, tasks and notes into request text and back from XML replies, working through the
 * client's connection, reply document, token and attempt counter. A store builds its request
 * inside a callback, repeats it until the client says the reply is to be handled, then reads the
 * first returned element back into the same item. That read-back gives a new item its ID, and the
 * ID is what makes the next store an edit instead of an add. Deletion is handed to the client,
 * which holds the lists.
 */
#include "sync/toodledo/ToodledoItems.h"

#include "core/utils/XMLDocument.h"
#include "sync/toodledo/Toodledo.h"

#include <cmath>

namespace {

// A missing child and an empty one both give an empty string, so callers cannot tell them apart.
QString ChildText(const TXMLNode& Node, const char* Name) {
    const TXMLNodeList* children = Node.ChildList();
    if (!children) return QString();
    const TXMLNode* child = children->FindNode(QString::fromLatin1(Name));
    return child ? child->Text() : QString();
}

const TXMLNode* Child(const TXMLNode& Node, const char* Name) {
    const TXMLNodeList* children = Node.ChildList();
    return children ? children->FindNode(QString::fromLatin1(Name)) : nullptr;
}

// Text that is missing or not a number reads as 0, which the date helpers below take as "no date".
qint64 Int64Of(const QString& Text) {
    bool ok = false;
    const qint64 v = Text.trimmed().toLongLong(&ok);
    return ok ? v : 0;
}

int XmlInt(const QString& Text) {
    bool ok = false;
    const int v = Text.trimmed().toInt(&ok);
    return ok ? v : 0;
}

TDateTime UnixOf(const QString& Text) {
    const qint64 s = Int64Of(Text);
    return s == 0 ? TDateTime() : TldUnixToDateTime(s);
}

// Only a value that is there and not 0 sets the date.
void SetUnixIfGiven(const QString& Text, TDateTime& Into) {
    const qint64 s = Int64Of(Text);
    if (s != 0) Into = TldUnixToDateTime(s);
}

QString Flag(bool Value) {
    return Value ? QStringLiteral("1") : QStringLiteral("0");
}

QString Quoted(const QString& Text) {
    return u'"' + Text + u'"';
}

bool Blank(const QString& Text) {
    return Text.trimmed().isEmpty();
}

// Less than half a second past midnight counts as no time of day, so floating-point residue in a
// pure date does not turn into a time.
bool HasTimeOfDay(TDateTime Value) {
    return std::abs(Value.Value() - std::floor(Value.Value())) * 86400.0 >= 0.5;
}

qint64 DateUnix(TDateTime Value) {
    return TldDateTimeToUnix(TDateTime(std::floor(Value.Value())));
}

} // namespace

TDateTime TldUnixToDateTime(qint64 Seconds) {
    // Day and time of day apart, as the program's own encoding makes them,
    // so equal readings compare equal.
    qint64 days = Seconds / 86400;
    // Division truncates toward zero, so a moment before 1970 leaves a negative rest. For -1 the
    // pair 0 and -1 becomes day -1 and second 86399, the last second of 31 December 1969.
    qint64 rest = Seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    const double d = double(TDateTime::UnixEpochDays + days);
    const double t = double(rest) * 1000.0 / TDateTime::MSecsPerDay;
    // In a negative value the fraction still counts forward through the day but is written away
    // from zero: day -2 at 06:00 is -2.25, not -1.75.
    return TDateTime(d >= 0 ? d + t : d - t);
}

qint64 TldDateTimeToUnix(TDateTime Value) {
    // Rounds because a whole second stored as a fraction of a day may land just below its exact
    // value; truncating would lose that second.
    return qint64(std::llround((Value.Value() - double(TDateTime::UnixEpochDays)) * 86400.0));
}

// ---- folders ------------------------------------------------------------------------

void TTldFolder::LoadFromXML(const TXMLNode& Node) {
    Title = ChildText(Node, "name");
    ID = ChildText(Node, "id");
    // Anything but "0" sets these two flags, a missing element included; a note's private flag
    // needs exactly "1".
    Private = ChildText(Node, "private") != QLatin1String("0");
    Archived = ChildText(Node, "archived") != QLatin1String("0");
    FOrder = XmlInt(ChildText(Node, "order"));
}

void TTldFolder::Store() {
    TToodledo& t = *FToodledo;
    // The loop body is empty because SendRequest does all the work. The callback reads the fields
    // and token by reference on each run, so a repeated request carries a token refreshed in
    // between.
    while (!t.SendRequest([&] {
        if (ID.isEmpty())
            return QStringLiteral("/3/folders/add.php?f=xml;access_token=") + t.AccessToken +
                   QStringLiteral(";name=") + TldEncodeParam(Title) + QStringLiteral(";private=") + Flag(Private);
        return QStringLiteral("/3/folders/edit.php?f=xml;access_token=") + t.AccessToken + QStringLiteral(";id=") +
               ID + QStringLiteral(";name=") + TldEncodeParam(Title) + QStringLiteral(";private=") + Flag(Private) +
               QStringLiteral(";archived=") + Flag(Archived);
    })) {
    }
    // The reply document is shared with the client, so it has to be read before another request is
    // sent. With a different root or no folder element the item keeps its values.
    const TXMLNode* root = t.XMLDoc().DocumentElement();
    if (root && root->NodeName() == QLatin1String("folders"))
        if (const TXMLNode* f = Child(*root, "folder")) LoadFromXML(*f);
    t.Attempt() = 0;
}

void TTldFolder::Delete() {
    // The client removes the item from the list that owns it, so this object may no longer exist
    // when the call returns.
    FToodledo->DeleteFolder(this);
}

// ---- tasks --------------------------------------------------------------------------

void TTldTask::SetParent(TTldTask* Value) {
    FParent = Value;
    // ParentID is a copy made now and does not follow a later change of the parent's ID; ToJSON
    // reads the ID through FParent instead.
    ParentID = Value ? Value->ID : QStringLiteral("0");
}

void TTldTask::LoadFromXML(const TXMLNode& Node) {
    Title = ChildText(Node, "title");
    ID = ChildText(Node, "id");
    FolderID = ChildText(Node, "folder");
    // Only the ID is read here. The link to the parent object is made by the client's
    // OrderTasksByParent once the tasks are loaded.
    ParentID = FToodledo->ProAccount() ? ChildText(Node, "parent") : QStringLiteral("0");
    if (ParentID.trimmed().isEmpty()) ParentID = QStringLiteral("0");
    const TXMLNode* context = Child(Node, "context");
    ContextID = context ? context->GetAttribute(QStringLiteral("id")).toString() : QString();
    const TXMLNode* goal = Child(Node, "goal");
    GoalID = goal ? goal->GetAttribute(QStringLiteral("id")).toString() : QString();
    Tag = ChildText(Node, "tag");
    Added = UnixOf(ChildText(Node, "added"));
    Modified = UnixOf(ChildText(Node, "modified"));
    // Both are cleared first because the helper leaves its target alone on 0, and a reload would
    // otherwise keep an old date. Dates go before times so that a given time wins: startdate 86400
    // with starttime 118800 ends as 2 January 1970 09:00, with starttime 0 as midnight of that
    // day.
    StartTime = TDateTime();
    DueTime = TDateTime();
    SetUnixIfGiven(ChildText(Node, "startdate"), StartTime);
    SetUnixIfGiven(ChildText(Node, "duedate"), DueTime);
    SetUnixIfGiven(ChildText(Node, "starttime"), StartTime);
    SetUnixIfGiven(ChildText(Node, "duetime"), DueTime);
    const QString remind = ChildText(Node, "remind");
    // Without this element the previous reminder stays.
    if (!remind.isEmpty()) Reminder = XmlInt(remind);
    const QString completed = ChildText(Node, "completed");
    // One element carries both facts: empty or "0" means open, another value is the completion
    // time.
    Completed = !completed.isEmpty() && completed != QLatin1String("0");
    if (Completed) CompletedTime = UnixOf(completed);
    const TXMLNode* from = Child(Node, "repeatfrom");
    RepeatFromCompletion = from && XmlInt(from->Text()) == 1;
    Repeating = ChildText(Node, "repeat");
    // Clamped so that an unexpected number still gives a valid status.
    Status = TTldTaskStatus(qBound(0, XmlInt(ChildText(Node, "status")), int(ttsReference)));
    Starred = ChildText(Node, "star") == QLatin1String("1");
    // Clamped before narrowing: 200 becomes 127 instead of wrapping to -56.
    Priority = qint8(qBound(-128, XmlInt(ChildText(Node, "priority")), 127));
    Note = ChildText(Node, "note");
}

// Not const, since it may fill in CompletedTime. Free text is escaped for JSON here and encoded
// for the URL in Store: the title a;"b becomes a;\"b and then a%3B\"b.
QString TTldTask::ToJSON() {
    QString s = QStringLiteral("{\"title\":") + Quoted(TldEscapeJSON(Title));
    if (!Blank(ID)) s += QStringLiteral(",\"id\":") + Quoted(ID);
    s += QStringLiteral(",\"tag\":") + Quoted(TldEscapeJSON(Tag));
    s += QStringLiteral(",\"folder\":") + Quoted(Blank(FolderID) ? QStringLiteral("0") : FolderID);
    s += QStringLiteral(",\"context\":") + Quoted(Blank(ContextID) ? QStringLiteral("0") : ContextID);
    s += QStringLiteral(",\"goal\":") + Quoted(Blank(GoalID) ? QStringLiteral("0") : GoalID);
    if (FToodledo->ProAccount()) s += QStringLiteral(",\"parent\":") + Quoted(FParent ? FParent->ID : QStringLiteral("0"));
    // The date field gets midnight and the time field the full moment, or 0 when there is no time
    // of day. A start of 118800 is sent as startdate 86400 and starttime 118800, the form
    // LoadFromXML reads back.
    s += QStringLiteral(",\"startdate\":") + QString::number(StartTime.IsEmpty() ? 0 : DateUnix(StartTime));
    s += QStringLiteral(",\"starttime\":") +
         QString::number(!StartTime.IsEmpty() && HasTimeOfDay(StartTime) ? TldDateTimeToUnix(StartTime) : 0);
    s += QStringLiteral(",\"duedate\":") + QString::number(DueTime.IsEmpty() ? 0 : DateUnix(DueTime));
    s += QStringLiteral(",\"duetime\":") +
         QString::number(!DueTime.IsEmpty() && HasTimeOfDay(DueTime) ? TldDateTimeToUnix(DueTime) : 0);
    qint64 completed = 0;
    if (Completed) {
        // The time is kept in the item, so a repeated request sends the same completion day.
        if (CompletedTime.IsEmpty()) CompletedTime = TDateTime::Now();
        completed = DateUnix(CompletedTime);
    }
    s += QStringLiteral(",\"completed\":") + QString::number(completed);
    s += QStringLiteral(",\"remind\":") + QString::number(Reminder);
    if (!Blank(Repeating)) {
        s += QStringLiteral(",\"repeat\":") + Quoted(TldEscapeJSON(Repeating));
        s += QStringLiteral(",\"repeatfrom\":") + Quoted(Flag(RepeatFromCompletion));
    }
    s += QStringLiteral(",\"status\":") + Quoted(QString::number(int(Status)));
    s += QStringLiteral(",\"priority\":") + Quoted(QString::number(int(Priority)));
    s += QStringLiteral(",\"star\":") + Quoted(Flag(Starred));
    s += QStringLiteral(",\"note\":") + Quoted(TldEscapeJSON(Note)) + u'}';
    return s;
}

void TTldTask::Store() {
    TToodledo& t = *FToodledo;
    // The fields list matters for the read-back: LoadFromXML overwrites the item from the reply,
    // so dropping "note" from the list, for example, could empty Note after a store.
    while (!t.SendRequest([&] {
        return QStringLiteral("/3/tasks/") + (ID.isEmpty() ? QStringLiteral("add") : QStringLiteral("edit")) +
               QStringLiteral(".php?access_token=") + t.AccessToken + QStringLiteral(";f=xml;tasks=[") +
               TldEncodeParam(ToJSON()) + QStringLiteral("]") +
               QStringLiteral(";fields=folder,parent,context,goal,tag,added,startdate,duedate,starttime,duetime,"
                              "remind,repeat,status,star,priority,note");
    })) {
    }
    const TXMLNode* root = t.XMLDoc().DocumentElement();
    if (root && root->NodeName() == QLatin1String("tasks"))
        if (const TXMLNode* n = Child(*root, "task")) LoadFromXML(*n);
    t.Attempt() = 0;
}

void TTldTask::Delete() {
    FToodledo->DeleteTask(this);
}

// ---- notes --------------------------------------------------------------------------

void TTldNote::LoadFromXML(const TXMLNode& Node) {
    Title = ChildText(Node, "title");
    ID = ChildText(Node, "id");
    FolderID = ChildText(Node, "folder");
    Added = UnixOf(ChildText(Node, "added"));
    Modified = UnixOf(ChildText(Node, "modified"));
    Private = ChildText(Node, "private") == QLatin1String("1");
    Text = ChildText(Node, "text");
}

QString TTldNote::ToJSON() const {
    QString s = QStringLiteral("{\"title\":") + Quoted(TldEscapeJSON(Title));
    if (!Blank(ID)) s += QStringLiteral(",\"id\":") + Quoted(ID);
    s += QStringLiteral(",\"folder\":") + Quoted(FolderID);
    s += QStringLiteral(",\"private\":") + Quoted(Flag(Private));
    s += QStringLiteral(",\"text\":") + Quoted(TldEscapeJSON(Text)) + u'}';
    return s;
}

void TTldNote::Store() {
    TToodledo& t = *FToodledo;
    // The brackets stay outside the encoding, while the JSON is encoded so that a ";" or "&" in
    // the text cannot end the parameter.
    while (!t.SendRequest([&] {
        return QStringLiteral("/3/notes/") + (ID.isEmpty() ? QStringLiteral("add") : QStringLiteral("edit")) +
               QStringLiteral(".php?access_token=") + t.AccessToken + QStringLiteral(";f=xml;notes=[") +
               TldEncodeParam(ToJSON()) + QStringLiteral("]");
    })) {
    }
    const TXMLNode* root = t.XMLDoc().DocumentElement();
    if (root && root->NodeName() == QLatin1String("notes"))
        if (const TXMLNode* n = Child(*root, "note")) LoadFromXML(*n);
    // The counter is shared by the client's operations, so it is reset for the next one.
    t.Attempt() = 0;
}

void TTldNote::Delete() {
    FToodledo->DeleteNote(this);
}
