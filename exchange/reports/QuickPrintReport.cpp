// Quick print: each item of a view as one block of formatted text, printed
// straight away.
#include "exchange/reports/ReportsDM.h"

#include "core/items/BaseTask.h"
#include "core/items/Contact.h"
#include "core/items/ContactField.h"
#include "core/items/ModuleViews.h"
#include "core/items/PassEntry.h"
#include "core/items/Reminder.h"
#include "core/items/Task.h"
#include "core/items/ToDo.h"
#include "core/settings/SettingsCalendar.h"
#include "core/utils/DateUtils.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"
#include "core/utils/UIValues.h"
#include "exchange/reports/PageSetup.h"
#include "exchange/reports/QuickPrintText.h"
#include "exchange/reports/Report.h"
#include "exchange/reports/ReportComponents.h"
#include "exchange/reports/ReportLayout.h"
#include "exchange/reports/ReportScripts.h"

#include <QRegularExpression>
#include <QSet>

namespace {

enum TQuickKind { qkNone, qkEvents, qkToDos, qkContacts, qkPasswords };

// The first matching view class decides; a null pointer or another class of view gives qkNone,
// which yields no markup and an empty data set.
TQuickKind QuickKindOf(TView* View) {
    if (dynamic_cast<TTaskView*>(View)) return qkEvents;
    if (dynamic_cast<TToDoView*>(View)) return qkToDos;
    if (dynamic_cast<TContactView*>(View)) return qkContacts;
    if (dynamic_cast<TPassEntryView*>(View)) return qkPasswords;
    return qkNone;
}

// Ids of the fields that the field loops of the blocks pass over. Notes are among them for
// contacts (99) and passwords (899), because TagsAndNotes prints them at the end, so an id taken
// out of these sets could appear twice.
const QSet<int>& LeftOut(TQuickKind Kind) {
    static const QSet<int> events{201, 204, 205, 206, 210, 213, 214, 217, 299};
    static const QSet<int> todos{304, 305, 306, 310, 313, 314, 317, 318, 319, 399};
    static const QSet<int> contacts{91, 93, 94, 95, 98, 99};
    static const QSet<int> passwords{891, 893, 894, 895, 899};
    static const QSet<int> none;
    switch (Kind) {
    case qkEvents: return events;
    case qkToDos: return todos;
    case qkContacts: return contacts;
    case qkPasswords: return passwords;
    default: return none;
    }
}

// Only the caption is escaped here. Value goes in as markup, so callers escape plain text
// themselves, while the priority marker passes unescaped to keep its tags.
QString Line(const QString& Caption, const QString& Value) {
    return Caption.toHtmlEscaped() + QStringLiteral(": ") + Value + QStringLiteral("<br>");
}

// The title in one colour: nested colours give way to it up to their end.
QString Recoloured(QString Title, const QString& Colour) {
    static const QRegularExpression closing(QStringLiteral("</font>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression hexOpening(QStringLiteral("<font color=\"#"), QRegularExpression::CaseInsensitiveOption);
    // Closing tags are rewritten first, so the ones added by the next replacement are not expanded
    // again. With gray, a title of plain, hex-coloured and plain text becomes three font elements
    // side by side instead of nested ones.
    Title.replace(closing, QStringLiteral("</font><font color=%1>").arg(Colour));
    Title.replace(hexOpening, QStringLiteral("</font><font color=\"#"));
    return QStringLiteral("<font color=%1>").arg(Colour) + Title + QStringLiteral("</font>");
}

QString WithoutTag(QString Text, const char* Tag) {
    // The closing bracket must follow the name at once, so removing b leaves br alone, and a tag
    // with attributes stays.
    Text.remove(QRegularExpression(QStringLiteral("</?%1>").arg(QLatin1String(Tag)), QRegularExpression::CaseInsensitiveOption));
    return Text;
}

// With Event false, Task is cast to TToDo without a check, so the caller must pass false for
// to-dos alone. The title is coloured first, then struck through, then made bold; the field lines
// follow in the order of the view's fields.
QString TaskBlock(TView& View, TBaseTask& Task, bool Event) {
    QString title = ReduceMarkup(Task.TitleHTML());
    if (Task.Completion() >= 100) {
        title = Recoloured(title, QStringLiteral("gray"));
        const bool dontStrike = Event ? Settings::Tasks::DontStrike.Get() : UIValues::ToDos::DontStrike.Get();
        // An s tag already inside would end the strike-through early, so such tags are taken out
        // before the whole title is wrapped.
        if (!dontStrike) title = QStringLiteral("<s>") + WithoutTag(title, "s") + QStringLiteral("</s>");
    } else if (!Event) {
        const TDateTime due = static_cast<TToDo&>(Task).GetDueDate();
        // A Value of 0 stands for no date, so a to-do without a due date does not turn red.
        if (due.Value() != 0 && due.Value() < TDateTime::Now().Value()) title = Recoloured(title, QStringLiteral("red"));
    }
    QString text = QStringLiteral("<b>") + WithoutTag(title, "b") + QStringLiteral("</b><br>");
    const TDateTime start = Task.StartTime();
    const TDateTime end = Event ? Task.EndTime() : static_cast<TToDo&>(Task).GetDueDate();
    const TFormatSettings& fs = *FormatSettings();
    const QString period = (start.Value() == 0 && end.Value() == 0)
                               ? QString()
                               : FormatPeriod(start, end, fs.ShortDateFormat + u' ' + fs.ShortTimeFormat);
    // An event prints its period line even when the text is empty; a to-do does so only when it
    // has one.
    if (Event || !period.trimmed().isEmpty()) text += Line(GetLangStrItem(848, 0), period.toHtmlEscaped());
    const QSet<int>& leftOut = LeftOut(Event ? qkEvents : qkToDos);
    const int priorityField = Event ? 202 : 302, reminderField = Event ? 216 : 316;
    TFieldList& fields = View.Fields();
    for (qsizetype i = 0; i < fields.Count(); ++i) {
        const int id = fields[i]->idField();
        if (leftOut.contains(id)) continue;
        const QString caption = fields[i]->Name();
        if (id == priorityField) {
            if (const QString marker = QuickPrintPriorityMarker(Task.Priority()); !marker.isEmpty())
                text += Line(caption, marker);
        } else if (id == reminderField) {
            TReminderList& reminders = Task.Reminders();
            for (qsizetype r = 0; r < reminders.Count(); ++r) {
                const TDateTime at = reminders.Get(r)->Time();
                if (at.Value() == 0) continue;
                text += Line(caption, (Event ? ElapsedText(at, start, false) : DateTimeToStr(at)).toHtmlEscaped());
            }
        } else {
            const QString value = View.GetFieldText(Task, id, false);
            if (!value.trimmed().isEmpty()) text += Line(caption, value.toHtmlEscaped());
        }
    }
    // Emptiness is judged by the plain text, since the HTML of an empty note can still hold tags.
    if (!Task.Text().trimmed().isEmpty())
        text += GetLangStr(123) + QStringLiteral(":<br>") + ReduceMarkup(Task.TextHTML()) + QStringLiteral("<br>");
    return text;
}

QString TagsAndNotes(TVexaItem& Item, const QString& NotesPlain, const QString& NotesHTML) {
    QString text;
    const QString tags = Item.GetTags().trimmed();
    if (!tags.isEmpty()) text += Line(GetLangStr(225), tags.toHtmlEscaped());
    if (!NotesPlain.trimmed().isEmpty())
        text += GetLangStr(123) + QStringLiteral(":<br>") + ReduceMarkup(NotesHTML) + QStringLiteral("<br>");
    return text;
}

QString ContactBlock(TView& View, TContact& Contact) {
    QString text;
    const QSet<int>& leftOut = LeftOut(qkContacts);
    TContactFieldList& fields = static_cast<TContactView&>(View).Contacts().Fields();
    QSet<int> printed;
    auto field = [&](TContactField& f) {
        if (leftOut.contains(f.idField())) return;
        const QString value = View.GetFieldText(Contact, f.idField(), false);
        if (!value.trimmed().isEmpty()) text += Line(f.GetName(), value.toHtmlEscaped());
    };
    // The parts of an address are address fields naming their first part;
    // they print together where that address first appears.
    auto addressOf = [](TContactField& f) {
        // 0 marks a field that is no address. A head returns its own id and a part its head's, so
        // both give the same key.
        if (f.GetFieldType() != ftAddress) return 0;
        const qint32 head = f.GetidParent();
        return head != 0 ? int(head) : int(f.idField());
    };
    for (qsizetype i = 0; i < fields.Count(); ++i) {
        TContactField* f = fields.Get(i);
        if (!f->Enabled()) continue;
        const int address = addressOf(*f);
        if (!address) {
            field(*f);
            continue;
        }
        if (printed.contains(address)) continue;
        printed.insert(address);
        // With a head of id 10, a name field and a part whose parent is 10, the lines come out as
        // head, part, name. The scan can start at i, as an earlier enabled field of this address
        // would already have put it in printed.
        for (qsizetype k = i; k < fields.Count(); ++k)
            if (fields.Get(k)->Enabled() && addressOf(*fields.Get(k)) == address) field(*fields.Get(k));
    }
    return text + TagsAndNotes(Contact, Contact.GetFieldByID(99), Contact.GetFieldByIDHTML(99));
}

QString PassEntryBlock(TView& View, TPassEntry& Entry) {
    QString text;
    const QSet<int>& leftOut = LeftOut(qkPasswords);
    TFieldList& fields = View.Fields();
    for (qsizetype i = 0; i < fields.Count(); ++i) {
        const int id = fields[i]->idField();
        if (leftOut.contains(id)) continue;
        const QString value = View.GetFieldText(Entry, id, false);
        if (!value.trimmed().isEmpty()) text += Line(fields[i]->Name(), value.toHtmlEscaped());
    }
    return text + TagsAndNotes(Entry, Entry.GetFieldByID(899), Entry.GetNotesHTML());
}

} // namespace

// 0 and numbers outside -3 to 3 give an empty string, on which TaskBlock drops the whole line.
QString QuickPrintPriorityMarker(int Priority) {
    switch (Priority) {
    case 1: return QStringLiteral("<b><font color=blue>~</font></b>");
    case 2: return QStringLiteral("<b><font color=red>!</font></b>");
    case 3: return QStringLiteral("<b><font color=red>!!</font></b>");
    case -1: return QStringLiteral("<b><font color=green>\u2193</font></b>");
    case -2: return QStringLiteral("<b><font color=green>\u2193\u2193</font></b>");
    case -3: return QStringLiteral("<b><font color=gray>?</font></b>");
    default: return QString();
    }
}

QString QuickPrintItemMarkup(TView& View, TVexaItem& Item) {
    switch (QuickKindOf(&View)) {
    case qkEvents:
    case qkToDos:
        // A task view may also hold to-dos; their OwnKind makes Event false, so they are printed
        // with the due date and field ids of to-dos.
        if (auto* task = dynamic_cast<TBaseTask*>(&Item))
            return TaskBlock(View, *task, dynamic_cast<TTaskView*>(&View) && task->OwnKind() != itToDo);
        return QString();
    case qkContacts:
        if (auto* contact = dynamic_cast<TContact*>(&Item)) return ContactBlock(View, *contact);
        return QString();
    case qkPasswords:
        if (auto* entry = dynamic_cast<TPassEntry*>(&Item)) return PassEntryBlock(View, *entry);
        return QString();
    default: return QString();
    }
}

// Builds the design; the items are read later, through the two QPItems callbacks while the report
// is prepared, so View and this module must live until then.
void TReportsDM::QuickPrintReport(TfrxReport& Report, TView& View) {
    FQuickPrintItems = &View;
    Report.SetScript(std::make_unique<TToDosScript>());
    QPItems.RangeEnd = TfrxUserDataSet::reEOF;
    QPItems.OnCheckEOF = [this](bool& Eof) { QPItemsCheckEOF(Eof); };
    QPItems.OnGetValue = [this](const QString& Name, QVariant& Value) { QPItemsGetValue(Name, Value); };
    Report.ClearDataSets();
    Report.AddDataSet(&QPItems);
    TfrxReportPage* page = Report.AddPage();
    page->Name = Report.UniqueName(QStringLiteral("Page"));
    ApplyPageSetup(*page, rsStandart);
    page->Font.setFamily(ReportFontName);
    // QPItemsGetValue makes its rich text with these two values, so they have to be set before the
    // first row is read.
    FFontOfReport = page->Font.family();
    FFontSizeOfReport = ReportFontSize;
    TfrxBand* band = page->AddBand(TfrxBandKind::MasterData);
    band->Name = Report.UniqueName(QStringLiteral("MasterData"));
    band->DataSet = QStringLiteral("QPItems");
    band->Height = 40;
    // Lets the band grow with a long item, and AllowSplit lets that item begin in the space left
    // and go on over the page break.
    band->Stretched = true;
    band->AllowSplit = true;
    auto* content = band->Add<TfrxRichView>();
    content->Name = Report.UniqueName(QStringLiteral("Rich"));
    content->DataSet = QStringLiteral("QPItems");
    // Must match the name that QPItemsGetValue answers to; other names leave the value untouched.
    content->DataField = QStringLiteral("Content");
    content->TagStr = QStringLiteral("W=100%");
    content->Height = 20;
    content->StretchMode = TfrxStretchMode::ActualHeight;
    // An invalid colour keeps the frame from being drawn.
    content->Frame.Color = QColor();
    content->OnAfterData = QStringLiteral("OnAfterData");
    AddPageStamps(Report, false, false, true);
}

// The list is fetched and counted again at each check, so no number of rows is stored; a view of
// no known kind ends at once.
void TReportsDM::QPItemsCheckEOF(bool& Eof) {
    TVexaItemList* list = FQuickPrintItems && QuickKindOf(FQuickPrintItems) != qkNone ? FQuickPrintItems->GetDataList() : nullptr;
    Eof = !list || QPItems.RecNo() >= list->Count();
}

void TReportsDM::QPItemsGetValue(const QString& VarName, QVariant& Value) {
    if (VarName != QLatin1String("Content") || !FQuickPrintItems) return;
    TVexaItemList* list = FQuickPrintItems->GetDataList();
    const int row = QPItems.RecNo();
    if (!list || row < 0 || row >= list->Count()) return;
    QString text = QuickPrintItemMarkup(*FQuickPrintItems, *list->Get(row));
    // A blank line separates the blocks: of three items the first two get it and the last does
    // not.
    if (row + 1 < list->Count()) text += QStringLiteral("<br><br>");
    Value = HtmlToReportRTF(text, FFontOfReport, FFontSizeOfReport);
}
