// Fuzz target of the iCalendar reader: the first byte picks the path
// (0 the content lines of one event, 1 a parameter list, 2 a whole document
// through TCalendar::Load), the rest is the input. Whatever the reader takes
// must be written as a well-formed document and read back to the same
// attendee; a loaded document, written, must load and write the same again.
#include "core/utils/DateTextFunctions.h"
#include "core/formats/ICalendar.h"
#include "testing/ICalDocumentChecks.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {
void ICalFuzzCheck(bool Ok, const char* What, const QString& Input) {
    if (Ok) return;
    std::fprintf(stderr, "ical fuzz: %s\n  input: %s\n", What, Input.toUtf8().constData());
    std::abort();
}

QString ICalFuzzPropName(const QString& Line) {
    qsizetype End = Line.size();
    for (qsizetype I = 0; I < Line.size(); ++I)
        if (Line[I] == u';' || Line[I] == u':') {
            End = I;
            break;
        }
    return Line.left(End).toUpper();
}

bool ICalFuzzBalanced(const QString& Text) { return Text.count(u'"') % 2 == 0; }

// A taken attendee writes a line that reads back to the same attendee, and
// writing that one again gives the same line.
void ICalFuzzAttendee(iCal::TParticipant& P, const QString& Line) {
    ICalFuzzCheck(ICalFuzzBalanced(P.FParams), "an attendee kept a quote open", Line);
    const QString Name = P.CommonName;
    const QString Written = P.GetiCalStr();
    iCal::TParticipant Back;
    ICalFuzzCheck(Back.SetiCalStr(Written), "a written attendee was not read back", Line);
    ICalFuzzCheck(Back.MailTo == P.MailTo, "the address changed on reading back", Line);
    ICalFuzzCheck(Back.PartRole == P.PartRole && Back.PartStat == P.PartStat, "role or status changed", Line);
    // A quoted name carries no escapes, so a backslash in it is read as one.
    if (Name.contains(u'\\')) return;
    ICalFuzzCheck(Name.isEmpty() || Back.CommonName == iCal::ICalQuotedParamText(Name), "the name changed", Line);
    ICalFuzzCheck(Back.GetiCalStr() == Written, "the attendee line changed on a second round", Line);
}

void ICalFuzzLines(const QString& Text) {
    QString Joined = Text;
    Joined.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    Joined.replace(u'\r', u'\n');
    QStringList Lines = Joined.split(u'\n');
    UnfoldLines(Lines);
    iCal::TCalendar Calendar;
    iCal::TCalendarEvent* E = Calendar.AddEvent();
    E->UID = QStringLiteral("fuzz");
    for (const QString& Line : Lines) {
        const QString Value = iCal::GetICalValue(Line);
        const QString Params = iCal::GetICalParams(Line);
        ICalFuzzCheck(Line.endsWith(Value), "the value is not the line's end", Line);
        ICalFuzzCheck(Params.isEmpty() || Line.contains(Params), "the parameters are not in the line", Line);
        const QString Name = ICalFuzzPropName(Line);
        if (Name == QLatin1String("ATTENDEE")) {
            if (iCal::TParticipant* P = E->AddParticipant(Line)) ICalFuzzAttendee(*P, Line);
        } else if (Name == QLatin1String("ORGANIZER")) {
            E->Organizer = iCal::GetICalParam(Params, QStringLiteral("CN"));
            E->OrganizerEMail = Value;
        } else if (Name == QLatin1String("SUMMARY")) {
            E->Summary = Value;
        } else if (Name == QLatin1String("DESCRIPTION")) {
            E->Description = Value;
        } else if (Name == QLatin1String("LOCATION")) {
            E->Location = Value;
        } else if (Name == QLatin1String("CATEGORIES")) {
            E->Categories = Value.split(u',');
        }
    }
    const vexatest::TICalDocument Doc = vexatest::CheckICalDocument(Calendar.StoreToBytes(), false);
    ICalFuzzCheck(Doc.Errors.isEmpty(), "the written document breaks a rule", Doc.Errors.join(u'\n') + u'\n' + Text);
    QStringList Attendees;
    for (const QString& Line : Doc.Component(QStringLiteral("VEVENT")))
        if (ICalFuzzPropName(Line) == QLatin1String("ATTENDEE")) Attendees << Line;
    QStringList Expected;
    for (const auto& P : E->Participants) Expected << P->GetiCalStr();
    ICalFuzzCheck(Attendees == Expected, "the folded attendee lines do not unfold to what was written", Text);
}

// Setting a parameter replaces the first of its name or appends it, and
// leaves the others alone, as long as no quote is left open.
void ICalFuzzParams(const QString& Params) {
    const QString Names[] = {QStringLiteral("CN"), QStringLiteral("ROLE"), QStringLiteral("x-vexa")};
    for (const QString& Name : Names) (void)iCal::GetICalParam(Params, Name);
    if (!ICalFuzzBalanced(Params)) return;
    for (const QString& Name : Names) {
        const QString Set = iCal::SetICalParam(Params, Name, QStringLiteral("\"v;w:x\""));
        ICalFuzzCheck(iCal::GetICalParam(Set, Name) == QLatin1String("v;w:x"), "a parameter set is not read", Params);
        for (const QString& Other : Names)
            if (&Other != &Name)
                ICalFuzzCheck(iCal::GetICalParam(Set, Other) == iCal::GetICalParam(Params, Other),
                              "setting a parameter changed another", Params);
    }
}
// Load never throws; what it read, once written, reads back to the same
// document, so a second round writes the same bytes.
void ICalFuzzDocument(const QByteArray& Bytes) {
    iCal::TCalendar First;
    try {
        First.LoadFromBytes(Bytes);
    } catch (...) {
        ICalFuzzCheck(false, "Load threw", QString::fromUtf8(Bytes));
    }
    const QByteArray Written = First.StoreToBytes();
    iCal::TCalendar Second;
    Second.LoadFromBytes(Written);
    ICalFuzzCheck(Second.Events.size() == First.Events.size() && Second.ToDos.size() == First.ToDos.size(),
                  "a written document has other components", QString::fromUtf8(Bytes));
    const QByteArray Again = Second.StoreToBytes();
    ICalFuzzCheck(Again == Written, "a written document does not come back the same",
                  QString::fromUtf8(Written) + QLatin1String("\n---\n") + QString::fromUtf8(Again));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size < 1) return 0;
    const QString Input = QString::fromUtf8(reinterpret_cast<const char*>(Data) + 1, qsizetype(Size - 1));
    switch (Data[0] % 3) {
    case 0: ICalFuzzLines(Input); break;
    case 1: ICalFuzzParams(Input); break;
    case 2: ICalFuzzDocument(QByteArray(reinterpret_cast<const char*>(Data) + 1, qsizetype(Size - 1))); break;
    }
    return 0;
}
