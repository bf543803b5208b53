/*
 * Feeds the reports with data and lays out the to-do table. The constructor connects data sets to
 * handlers; while a report runs, a handler takes the row number of its data set and reads that
 * item from the view the report builder stored. For to-dos, BuildToDoTable stores the view,
 * prepares the row counts and date sections, and then creates bands whose objects name procedures
 * of the to-do script. A row outside the list leaves the value untouched. Icons and contact
 * pictures reach the report as paths of bitmap files written to the temporary folder.
 */
#include "exchange/reports/ReportsDM.h"

#include "core/items/Contact.h"
#include "core/items/DayLayout.h"
#include "core/items/ItemOperations.h"
#include "core/items/MemoryStream.h"
#include "core/items/ModuleViews.h"
#include "core/items/Note.h"
#include "core/items/NoteTab.h"
#include "core/items/ToDo.h"
#include "core/platform/richtext/RVContent.h"
#include "core/platform/richtext/RVHtml.h"
#include "core/platform/richtext/RVRtf.h"
#include "core/settings/Folders.h"
#include "core/settings/SettingsCalendar.h"
#include "core/utils/Colors.h"
#include "core/utils/DateTextFunctions.h"
#include "core/utils/DateUtils.h"
#include "core/utils/DateTime.h"
#include "core/utils/Picture.h"
#include "core/utils/TextHelpers.h"
#include "core/utils/LangText.h"
#include "core/utils/TagsList.h"
#include "core/utils/UIValues.h"
#include "exchange/reports/PageSetup.h"
#include "exchange/reports/Report.h"
#include "exchange/reports/ReportLayout.h"
#include "exchange/reports/ReportScripts.h"
#include "modules/todo/ToDoDateGroups.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/MainServices.h"
#include "ui/shell/ShellState.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTreeView>
#include <QHeaderView>

#include <cmath>

QString ReportFontName = QStringLiteral("DejaVu Sans");
int ReportFontSize = 9;
// Borrowed from the list being printed and null at other times. ColumnIndexByPosition and the
// table pictures of ReportImageFile depend on it.
QTreeView* TableTreeView = nullptr;

namespace {

// Holds the single data module. It stays empty until CreateReportsDM fills it, so ReportsDM can
// return null before that.
std::unique_ptr<TReportsDM>& ReportsDMInstance() {
    static std::unique_ptr<TReportsDM> instance;
    return instance;
}

// System colors are resolved first, then each channel goes half the way to 255: 0 becomes 127, 100
// becomes 177 and 255 stays. The byte order is kept.
int HalfwayToWhite(int Color) {
    const int rgb = int(ResolveColor(TColor(Color)));
    auto half = [](int c) { return c + (255 - c) / 2; };
    return half(rgb & 0xFF) | (half((rgb >> 8) & 0xFF) << 8) | (half((rgb >> 16) & 0xFF) << 16);
}

QString EscapeMarkupText(const QString& Text) {
    return Text.toHtmlEscaped();
}

// The to-do columns: field, width at fit factor 1, dataset name.
struct TToDoColumn {
    int Field;
    int Width;
    const char* Name;
};
// Width 0 marks a column that shares the room left by the fixed ones. The table also decides what
// can be printed: BuildToDoTable skips a visible field numbered up to 1000 that is not listed
// here, except 398.
constexpr TToDoColumn ToDoColumns[] = {
    {302, 16, "Priority.Img"}, {303, 18, "Category.Name"}, {304, 156, "StartTime"}, {305, 156, "DueDate"},
    {306, 0, "Subject"}, {307, 36, "Completion"}, {308, 0, "Assignee"}, {309, 16, "Attachments.Img"},
    {310, 16, "Private.Img"}, {311, 0, "Location"}, {312, 80, "Duration"}, {313, 122, "Created"},
    {314, 122, "LastChanged"}, {315, 122, "Completed"}, {316, 18, "Reminder.Img"}, {317, 16, "Repeating.Img"},
    {318, 30, "ShowInSch"}, {319, 80, "ListOfOrigin"}, {320, 0, "Tags"}, {321, 30, "Floating"}, {398, 0, "Path"},
};

const TToDoColumn* ToDoColumnOf(int Field) {
    for (const TToDoColumn& c : ToDoColumns)
        if (c.Field == Field) return &c;
    return nullptr;
}

bool ViewShows(TView& View, int Field) {
    // A field the view does not have counts as hidden.
    TField* f = View.Fields().FindField(Field);
    return f && f->Visible();
}

QString ImageValue(int Kind, int Index, int Color) {
    return ReportImageFile(Kind, Index, Color);
}

} // namespace

TReportsDM* ReportsDM() {
    return ReportsDMInstance().get();
}

void CreateReportsDM() {
    if (!ReportsDMInstance()) ReportsDMInstance() = std::make_unique<TReportsDM>();
}

TReportsDM::TReportsDM() {
    // A caption set has exactly one row, whose fields are the column titles.
    Captions.RangeEndCount = 1;
    Captions.OnGetValue = [this](const QString& Name, QVariant& Value) { CaptionsGetValue(Name, Value); };
    ToDos.OnGetValue = [this](const QString& Name, QVariant& Value) { ToDosGetValue(Name, Value); };
    Tasks.OnGetValue = [this](const QString& Name, QVariant& Value) { TasksGetValue(Name, Value); };
    Contacts.OnGetValue = [this](const QString& Name, QVariant& Value) { ContactsGetValue(Name, Value); };
    ContFields.OnGetValue = [this](const QString& Name, QVariant& Value) { ContFieldsGetValue(Name, Value); };
    ToDoFields.RangeEndCount = 1;
    ToDoFields.OnGetValue = [this](const QString& Name, QVariant& Value) { ToDoFieldsGetValue(Name, Value); };
    // The number of sections depends on the view, so the end is asked for at each row and not
    // fixed here.
    DueDateSections.RangeEnd = TfrxUserDataSet::reEOF;
    DueDateSections.OnCheckEOF = [this](bool& Eof) { DueDateSectionsCheckEOF(Eof); };
    DueDateSections.OnGetValue = [this](const QString& Name, QVariant& Value) { DueDateSectionsGetValue(Name, Value); };
    ContFields.RangeEndCount = PassFields.RangeEndCount = TableCaptions.RangeEndCount = 1;
    Notes.OnGetValue = [this](const QString& Name, QVariant& Value) { NotesGetValue(Name, Value); };
    // These sets start out empty: the end is reported at the first row. A report that uses one has
    // to replace the handler first.
    for (TfrxUserDataSet* ds : {&Days, &DayTasks, &AllDayTasks, &NotTimeTasks, &Folders, &Passwords, &QPItems}) {
        ds->RangeEnd = TfrxUserDataSet::reEOF;
        ds->OnCheckEOF = [](bool& Eof) { Eof = true; };
    }
    NoteTabs.RangeEnd = TfrxUserDataSet::reEOF;
    NoteTabs.OnCheckEOF = [this](bool& Eof) { NoteTabsCheckEOF(Eof); };
    NoteTabs.OnGetValue = [this](const QString& Name, QVariant& Value) { NoteTabsGetValue(Name, Value); };
    // Comes after the loop above, which would otherwise overwrite any end handler set for the same
    // data sets.
    SetUpCalendarDataSets();
}

TReportsDM::~TReportsDM() = default;

// Turns a position on the screen into the column's own index: when column 3 has been dragged to
// the front, position 0 gives 3. Without a tree, or for a position no column has, the result is
// -1.
int TReportsDM::ColumnIndexByPosition(int Position) const {
    if (!TableTreeView) return -1;
    QHeaderView* header = TableTreeView->header();
    for (int i = 0; i < header->count(); ++i)
        if (header->visualIndex(i) == Position) return i;
    return -1;
}

void TReportsDM::CaptionsGetValue(const QString& Name, QVariant& Value) {
    static const QHash<QString, int> texts = {
        {QStringLiteral("Subject"), 1902}, {QStringLiteral("StartTime"), 1918}, {QStringLiteral("DueDate"), 1901},
        {QStringLiteral("Location"), 1938}, {QStringLiteral("Assignee"), 1917}, {QStringLiteral("EndTime"), 833},
        {QStringLiteral("Shedule"), 121}, {QStringLiteral("ToDos"), 122}, {QStringLiteral("Anniversaries"), 2205},
        {QStringLiteral("Category"), 1916}, {QStringLiteral("Duration"), 838}, {QStringLiteral("Created"), 2801},
        {QStringLiteral("LastChanged"), 406}, {QStringLiteral("Completed"), 1914}, {QStringLiteral("Messages"), 2206},
        {QStringLiteral("ShowInSch"), 1953}, {QStringLiteral("ListOfOrigin"), 1948}, {QStringLiteral("Tags"), 225},
        {QStringLiteral("Path"), 1966}, {QStringLiteral("Calendar"), 121}};
    static const QHash<QString, int> icons = {
        {QStringLiteral("Private.Img"), 7}, {QStringLiteral("Priority.Img"), 1}, {QStringLiteral("Category.Img"), 2},
        {QStringLiteral("Attachments.Img"), 6}, {QStringLiteral("Reminder.Img"), 21},
        {QStringLiteral("Repeating.Img"), 22}};
    // Texts are tried first, then the few special names, then the icons. A name found nowhere
    // leaves the value as it was. The text for Floating loses its ampersand, which would otherwise
    // print.
    if (const auto it = texts.find(Name); it != texts.end()) Value = GetLangStr(it.value());
    else if (Name == QLatin1String("Text")) Value = QString();
    else if (Name == QLatin1String("Completion")) Value = QStringLiteral("%");
    else if (Name == QLatin1String("Floating")) Value = GetLangStr(1971).remove(QLatin1Char('&'));
    else if (const auto ic = icons.find(Name); ic != icons.end()) Value = ImageValue(2, ic.value(), int(clWindow));
}

TToDo* TReportsDM::CurrentToDo() {
    if (!FToDoView) return nullptr;
    TVexaItemList* list = FToDoView->GetDataList();
    const int row = ToDos.RecNo();
    if (!list || row < 0 || row >= list->Count()) return nullptr;
    return dynamic_cast<TToDo*>(list->Get(row));
}

void TReportsDM::ToDosGetValue(const QString& Name, QVariant& Value) {
    // A setting and not a field of a row, so it is answered before the current to-do is looked up.
    if (Name == QLatin1String("DontStrike")) {
        Value = UIValues::ToDos::DontStrike.Get() ? 1 : 0;
        return;
    }
    TToDo* todo = CurrentToDo();
    if (!todo) return;
    TToDoView& view = *FToDoView;
    // These names are matched with their exact case. Most of them go to the view as field numbers,
    // so the printout shows the same text as the view.
    static const QHash<QString, int> columns = {
        {QStringLiteral("Category.Name"), 303}, {QStringLiteral("StartTime"), 304}, {QStringLiteral("DueDate"), 305},
        {QStringLiteral("Subject"), 306}, {QStringLiteral("Completion"), 307}, {QStringLiteral("Assignee"), 308},
        {QStringLiteral("Location"), 311}, {QStringLiteral("Duration"), 312}, {QStringLiteral("Created"), 313},
        {QStringLiteral("LastChanged"), 314}, {QStringLiteral("Completed"), 315}, {QStringLiteral("ShowInSch"), 318},
        {QStringLiteral("ListOfOrigin"), 319}, {QStringLiteral("Tags"), 320}, {QStringLiteral("Floating"), 321}};
    if (const auto it = columns.find(Name); it != columns.end()) {
        // The subject keeps its markup, because the subject memo allows HTML tags. A completion of
        // 100 becomes "100%", the very text the to-do script compares to recognize a finished
        // item.
        if (it.value() == 306) Value = ReduceMarkup(todo->TitleHTML());
        // A to-do without a completion value (negative) prints nothing.
        else if (it.value() == 307)
            Value = todo->Completion() < 0 ? QString() : QString::number(todo->Completion()) + QLatin1Char('%');
        else Value = view.GetFieldText(*todo, it.value(), false);
        return;
    }
    if (Name == QLatin1String("Path")) {
        Value = view.GetFieldText(*todo, 398, false);
        return;
    }
    // A number used as a name is a field number. This is how BuildToDoTable asks for columns above
    // 1000, which have no fixed name.
    bool numeric = false;
    const int field = Name.toInt(&numeric);
    if (numeric && field != 0) {
        Value = view.GetFieldText(*todo, field, false);
        return;
    }
    // From here on case does not matter, so "HasParent" and "hasparent" are the same field.
    const QString n = Name.toLower();
    // The icons are painted onto this color before they are saved, so it has to match the fill of
    // the row.
    const int bg = ToDoBackgroundColor(int(todo->Color()));
    if (n == QLatin1String("private")) Value = int(todo->GetStatus());
    else if (n == QLatin1String("text")) Value = ReduceMarkup(todo->TextHTML());
    else if (n == QLatin1String("priority")) Value = int(todo->Priority());
    else if (n == QLatin1String("category.color"))
        Value = Settings::ToDos::DisplCat.Get() != 0 ? int(todo->Color()) : int(todo->CalendarColor());
    // Start and due date in the short formats; a bare date prints no time.
    else if (n == QLatin1String("timestr")) Value = FormatPeriodShort(todo->StartTime(), todo->GetDueDate());
    else if (n == QLatin1String("idtodo")) Value = todo->idItem();
    else if (n == QLatin1String("idparent")) Value = todo->idParent();
    else if (n == QLatin1String("hasparent")) Value = todo->idParent() != 0;
    else if (n == QLatin1String("backgroundcolor")) Value = bg;
    else if (n == QLatin1String("childcount")) Value = int(todo->GetItemCount());
    else if (n == QLatin1String("st")) Value = todo->StartTime().Value();
    else if (n == QLatin1String("et")) Value = todo->EndTime().Value();
    else if (n == QLatin1String("private.img")) {
        // With no value set, the picture cell has no file to show.
        if (todo->GetStatus() == TItemStatus(1)) Value = ImageValue(2, 14, bg);
    } else if (n == QLatin1String("priority.img")) Value = ImageValue(2, PriorityImageIndex(todo->Priority()), bg);
    else if (n == QLatin1String("attachments.img")) {
        if (todo->HasAttachments()) Value = ImageValue(2, 5, bg);
    } else if (n == QLatin1String("completion.img")) Value = ImageValue(2, todo->Completion() == 100 ? 4 : 3, bg);
    else if (n == QLatin1String("level")) {
        // The flat view has no indent. With date sections only parents inside the same section
        // count, and otherwise the depth in the tree is used.
        if (view.ViewMode() == 0) Value = 0;
        else if (view.DateMode() != 0) Value = ToDoSectionLevel(*todo);
        else Value = todo->GetLevel();
    } else if (n == QLatin1String("visible")) Value = InSection(*todo, DueDateSections.RecNo());
    else if (n == QLatin1String("formattedsubjectandnotes")) {
        // Builds subject and notes as one marked-up text from the columns the view shows: "Call"
        // with the notes "at noon" gives "Call<br><i>at noon</i>". Notes without a subject stand
        // alone and are not in italics.
        QString s;
        if (ViewShows(view, 306) && !todo->Subject().isEmpty()) s = ReduceMarkup(todo->TitleHTML());
        if (ViewShows(view, 399) && !todo->Text().trimmed().isEmpty()) {
            const QString notes = ReduceMarkup(todo->TextHTML());
            s = s.isEmpty() ? notes : s + QStringLiteral("<br><i>") + notes + QStringLiteral("</i>");
        }
        if (todo->Completion() == 100) {
            // The state of the item travels as comment marks at the front of the text.
            // HtmlToReportRTF takes them off again and turns them into color and strikeout, so the
            // spelling must be the same in both places.
            if (UIValues::ToDos::DontStrike.Get()) s.prepend(QStringLiteral("<!--dontstrike-->"));
            s.prepend(QStringLiteral("<!--done-->"));
        } else if (todo->EndTime().Value() != 0 && todo->EndTime().Value() < TDateTime::Now().Value()) {
            s.prepend(QStringLiteral("<!--overdue-->"));
        }
        Value = HtmlToReportRTF(s, ReportFontName, 9);
    }
}

void TReportsDM::ToDoFieldsGetValue(const QString& Name, QVariant& Value) {
    bool numeric = false;
    const int field = Name.toInt(&numeric);
    // Serves the titles of the numbered columns: the name is the field number and the value is the
    // name the view gives that field.
    if (!numeric || field == 0 || !FToDoView) return;
    if (TField* f = FToDoView->Fields().FindField(field)) Value = f->Name();
}

// --- Contacts ---------------------------------------------------------------

void TReportsDM::ContactsGetValue(const QString& Name, QVariant& Value) {
    // As with the to-dos, the row number of the data set is the index into the view's list.
    // Without a contact at that index the value is left alone.
    if (!FContView) return;
    TVexaItemList* list = FContView->GetDataList();
    const int row = Contacts.RecNo();
    if (!list || row < 0 || row >= list->Count()) return;
    auto* contact = dynamic_cast<TContact*>(list->Get(row));
    if (!contact) return;
    if (Name == QLatin1String("Picture.Img")) {
        QImage image;
        if (contact->HasPicture())
            if (TPicture* picture = contact->GetPicture(); picture && picture->HasGraphic()) image = picture->Image();
        if (image.isNull()) {
            // One letter each from fields 1 and 2, so "Ann" and "Lee" give "AL". Field 21 is asked
            // only when both are blank.
            QString initials = contact->GetFieldByID(1).trimmed().left(1) + contact->GetFieldByID(2).trimmed().left(1);
            if (initials.isEmpty()) initials = contact->GetFieldByID(21).trimmed().left(1);
            image = ContactInitialsPicture(initials);
        }
        QDir().mkpath(TempDir);
        // The file name is the same for each contact, so the report has to read the picture before
        // the next contact is asked for.
        const QString path = QDir(TempDir).filePath(QStringLiteral("img0000.bmp"));
        image.save(path, "BMP");
        Value = path;
        return;
    }
    if (Name == QLatin1String("FormattedNotes")) {
        Value = HtmlToReportRTF(ReduceMarkup(contact->GetFieldByIDHTML(99)), ReportFontName, 9);
        return;
    }
    // A name that is not a number becomes 0 here and sets no value.
    const int field = Name.toInt();
    if (field == 15) {
        const QString text = contact->GetFieldByID(15);
        // A date value, so that it prints as a date; an unreadable text is
        // the empty date and prints nothing.
        if (!text.isEmpty()) {
            const TDateTime date = TextToDate(text, TDateTime(0));
            Value = date.Value() == 0 ? QVariant(QString()) : QVariant(date.ToQDate());
        }
    } else if (field == 99) {
        Value = ReduceMarkup(contact->GetFieldByIDHTML(99));
    } else if (field != 0) {
        Value = ShortenText(contact->GetFieldByID(field), 1000);
    }
}

void TReportsDM::ContFieldsGetValue(const QString& Name, QVariant& Value) {
    bool numeric = false;
    const int field = Name.toInt(&numeric);
    if (!numeric) return;
    // The contact view is asked first and the group view only for a field the first does not know.
    // Either may be null.
    TView* views[] = {FContView, FGrView};
    // A group's own fields (its name) are captioned by the group view.
    for (TView* view : views)
        if (view)
            if (TField* f = view->Fields().FindField(field)) {
                Value = f->Name();
                return;
            }
}

QImage ContactInitialsPicture(const QString& Initials) {
    QImage image(80, 80, QImage::Format_RGB32);
    image.fill(QColor(0xC0, 0xC0, 0xC0));
    // Without initials the picture is a plain gray square, so a contact still gets an image.
    if (Initials.isEmpty()) return image;
    QPainter painter(&image);
    QFont font(ReportFontName);
    font.setBold(true);
    font.setPointSize(32);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(image.rect(), Qt::AlignCenter | Qt::TextSingleLine, Initials.toUpper());
    return image;
}

// --- Notes ------------------------------------------------------------------

namespace {
// Folds a missing list and a row out of range into one null result, so the callers test a single
// pointer.
TNote* CurrentNote(TNoteList* Notes, int Row) {
    return Notes && Row >= 0 && Row < Notes->Count() ? Notes->Get(Row) : nullptr;
}
} // namespace

void TReportsDM::NotesGetValue(const QString& Name, QVariant& Value) {
    TNote* note = CurrentNote(FNotes, Notes.RecNo());
    if (!note) return;
    if (Name == QLatin1String("Name")) Value = note->Title();
    else if (Name == QLatin1String("Tags")) {
        // The caption is put in front only when there are tags, so a note without them prints no
        // lone "Tags:".
        const QString tags = note->GetTags().trimmed();
        Value = tags.isEmpty() ? QString() : GetLangStr(225) + QStringLiteral(": ") + tags;
    }
}

void TReportsDM::NoteTabsCheckEOF(bool& Eof) {
    // The tabs are counted for the note that the Notes data set stands on, so this set ends anew
    // for each note. Without a current note it ends at once.
    TNote* note = CurrentNote(FNotes, Notes.RecNo());
    Eof = !note || NoteTabs.RecNo() >= note->Tabs().Count();
}

void TReportsDM::NoteTabsGetValue(const QString& Name, QVariant& Value) {
    TNote* note = CurrentNote(FNotes, Notes.RecNo());
    if (!note || NoteTabs.RecNo() >= note->Tabs().Count()) return;
    TNoteTab* tab = note->Tabs().Get(NoteTabs.RecNo());
    if (Name == QLatin1String("Name")) Value = tab->Name();
    else if (Name == QLatin1String("Text")) Value = tab->Text();
    else if (Name == QLatin1String("FormatedText")) {
        const QByteArray& rtf = tab->FormatedText().Data();
        // Too short for a document: its plain text prints.
        Value = rtf.size() >= 2 ? rtf : tab->Text().toUtf8();
    }
}

// --- Date sections ----------------------------------------------------------

void TReportsDM::BuildDateSections(TToDoView& View) {
    // Collects one whole day number per section for modes 2 and 4. Other modes leave the list
    // empty, and modes 1 and 3 work with fixed sections.
    FDateSections.clear();
    const int mode = View.DateMode();
    if (mode != 2 && mode != 4) return;
    const TDateGroupClock clock = TDateGroupClock::Current();
    TVexaItemList* list = View.GetDataList();
    QList<int> days;
    for (qsizetype i = 0; list && i < list->Count(); ++i) {
        auto* todo = dynamic_cast<TToDo*>(list->Get(i));
        // A finished to-do does not open a section of its own.
        if (!todo || todo->Completion() == 100) continue;
        int day = -1;
        if (mode == 2) {
            const double end = todo->EndTime().Value();
            if (end == 0) continue;
            // An end without a time marks the close of the day before it: 45001 belongs to day
            // 45000, while 45001.5 belongs to day 45001. An end that has already passed opens no
            // section.
            const bool bare = end == std::floor(end);
            if (!bare && end >= clock.Now.Value()) day = int(std::floor(end));
            else if (bare && end - 1 >= std::floor(clock.Today.Value())) day = int(end) - 1;
        } else {
            // Grouping by start takes past days as well, unlike grouping by end.
            const double start = todo->StartTime().Value();
            if (start != 0) day = int(std::floor(start));
        }
        // A day of -1 means no section, and a day shared by several to-dos is kept once.
        if (day >= 0 && !days.contains(day)) days.append(day);
    }
    // The order matters, because InSection and the section titles both read row 1 as the first
    // entry of this list.
    std::sort(days.begin(), days.end());
    FDateSections = days;
}

// Tells whether a to-do belongs to a section row; the rows, titles and indents all rest on it.
// With three days in modes 2 or 4, row 0 is filter 0 (mode 2 only), rows 1 to 3 are the days, row
// 4 is filter 8 and row 5 is filter 9.
bool TReportsDM::InSection(TToDo& ToDo, int Row) {
    if (!FToDoView) return false;
    const int mode = FToDoView->DateMode();
    const bool byStart = mode == 3 || mode == 4;
    // In these modes the row number is itself the number of the date filter.
    if (mode == 1 || mode == 3) return ToDoMatchesDateFilter(ToDo, Row, byStart);
    const int c = int(FDateSections.size());
    if (Row == 0) return mode == 2 && ToDoMatchesDateFilter(ToDo, 0, false);
    if (Row >= 1 && Row <= c) return ToDoOnDate(ToDo, FDateSections[Row - 1], byStart);
    if (Row == c + 1) return ToDoMatchesDateFilter(ToDo, 8, byStart);
    if (Row == c + 2) return ToDoMatchesDateFilter(ToDo, 9, byStart);
    return false;
}

int TReportsDM::SectionToDoCount(int Row) {
    int count = 0;
    TVexaItemList* list = FToDoView ? FToDoView->GetDataList() : nullptr;
    // Goes through the whole list at each call. The script asks for this count before it prints a
    // section title, to hide an empty section.
    for (qsizetype i = 0; list && i < list->Count(); ++i)
        if (auto* todo = dynamic_cast<TToDo*>(list->Get(i)); todo && InSection(*todo, Row)) ++count;
    return count;
}

int TReportsDM::ToDoSectionLevel(TToDo& ToDo) {
    int level = 0;
    const int row = DueDateSections.RecNo();
    for (TVexaItem* parent = ToDo.GetParent(); parent; parent = parent->GetParent()) {
        auto* todo = dynamic_cast<TToDo*>(parent);
        // The first parent outside the section ends the count, even if one further up is inside. A
        // to-do whose parent prints in another section therefore starts at the left edge.
        if (!todo || !InSection(*todo, row)) break;
        ++level;
    }
    return level;
}

void TReportsDM::DueDateSectionsCheckEOF(bool& Eof) {
    const int mode = FToDoView ? FToDoView->DateMode() : 0;
    // Three days give 6 rows, 0 to 5, which matches the last row InSection knows. A row added
    // there has to be added here too.
    const int rows = (mode == 1 || mode == 3) ? 10 : int(FDateSections.size()) + 3;
    Eof = DueDateSections.RecNo() >= rows;
}

void TReportsDM::DueDateSectionsGetValue(const QString& Name, QVariant& Value) {
    const int row = DueDateSections.RecNo();
    if (Name == QLatin1String("Count")) {
        Value = SectionToDoCount(row);
        return;
    }
    if (Name != QLatin1String("Name") || !FToDoView) return;
    const int mode = FToDoView->DateMode();
    const int c = int(FDateSections.size());
    QString title;
    if (mode == 1 || mode == 3) {
        // The row number picks the title, but grouping by start uses two other entries, 11 for row
        // 0 and 10 for row 8.
        int k = row;
        if (mode == 3 && row == 0) k = 11;
        if (mode == 3 && row == 8) k = 10;
        title = GetLangStrItem(1962, k);
    } else if (row == 0) {
        // In mode 4 this row has no title, and InSection puts nothing into it.
        title = mode == 2 ? GetLangStrItem(1962, 0) : QString();
    } else if (row <= c) {
        const int day = FDateSections[row - 1];
        // Day 0 of the serial dates is 30 December 1899, so 45000 is 15 March 2023.
        const QDate date = QDate(1899, 12, 30).addDays(day);
        const int today = int(std::floor(TDateTime::Now().Value()));
        // The program's day and month names, as the to-do module heads its sections.
        title = ReportDateText(QStringLiteral("dddd, mmmm d"), day);
        // Only the day before today, today and the day after get a word in front of the date.
        if (day == today - 1) title = GetLangStr(2204) + QStringLiteral(", ") + title;
        else if (day == today) title = GetLangStrItem(1962, 1) + QStringLiteral(", ") + title;
        else if (day == today + 1) title = GetLangStrItem(1962, 2) + QStringLiteral(", ") + title;
        // The year is added only when it differs from the current one.
        if (date.year() != QDate(1899, 12, 30).addDays(today).year()) title += QStringLiteral(", ") + QString::number(date.year());
    } else if (row == c + 1) {
        title = GetLangStrItem(1962, mode == 4 ? 10 : 8);
    } else {
        title = GetLangStrItem(1962, 9);
    }
    Value = (QStringLiteral("   ") + title).toUpper();
}

// --- To-do printouts --------------------------------------------------------

void TReportsDM::ToDosReport(TfrxReport& Report, TToDoView& View, TReportStyle Style) {
    // Any date mode other than 0 prints with sections.
    if (View.DateMode() != 0) {
        ToDosByDateReport(Report, View, Style);
        return;
    }
    BuildToDoTable(Report, View, Style, false);
}

void TReportsDM::ToDosByDateReport(TfrxReport& Report, TToDoView& View, TReportStyle Style) {
    BuildToDoTable(Report, View, Style, true);
}

void TReportsDM::BuildToDoTable(TfrxReport& Report, TToDoView& View, TReportStyle Style, bool Grouped) {
    // Sorting comes first, because the handlers find to-dos by their position in the list.
    View.Sort();
    // Has to run before the column loop below reads which fields are visible, so that an empty
    // column takes no room.
    if (!Settings::ToDos::PrintEmptyFields.Get()) View.HideEmptyFields();
    // The handlers read this pointer while the report runs, so the view must outlive the preview
    // or the print.
    FToDoView = &View;
    if (Grouped) BuildDateSections(View);
    Report.SetScript(std::make_unique<TToDosScript>());
    TVexaItemList* list = View.GetDataList();
    // A view without a list prints no rows.
    ToDos.RangeEndCount = list ? int(list->Count()) : 0;
    Report.ClearDataSets();
    if (Grouped) Report.AddDataSet(&DueDateSections);
    Report.AddDataSet(&ToDos);
    Report.AddDataSet(&Captions);
    Report.AddDataSet(&ToDoFields);

    TfrxReportPage* page = Report.AddPage();
    page->Name = Report.UniqueName(QStringLiteral("Page"));
    ApplyPageSetup(*page, Style);
    page->Font.setFamily(ReportFontName);
    const bool organizer = Style == rsOrganizerA5 || Style == rsOrganizerClassic;
    if (organizer) AddOrganizerHeader(*page);

    TfrxBand* data = page->AddBand(TfrxBandKind::MasterData);
    data->Name = Report.UniqueName(QStringLiteral("MasterData"));
    // The band that holds the cells of a to-do: the master band in a plain table, the detail band
    // under the section title in a grouped one. The column loop below adds to it without having to
    // know which.
    TfrxBand* rows = data;
    if (Grouped) {
        data->DataSet = QStringLiteral("DueDateSections");
        data->Height = 18;
        data->Top = 20;
        data->Stretched = true;
        data->OnBeforePrint = QStringLiteral("DueDateSectionOnBeforePrint");
        TfrxMemoView* name = AddDataMemo(*data, 0, QStringLiteral("W=100%"), QStringLiteral("Name"), QString());
        name->Font.setBold(true);
        name->FillColor = QColor(229, 229, 229);
        name->OnAfterData = QStringLiteral("OnAfterData");
        auto* line = data->Add<TfrxLineView>();
        line->Name = Report.UniqueName(QStringLiteral("Line"));
        line->Top = 18;
        line->TagStr = QStringLiteral("W=100%");
        line->OnAfterData = QStringLiteral("OnAfterData");
        rows = page->AddBand(TfrxBandKind::DetailData);
        rows->Name = Report.UniqueName(QStringLiteral("DetailData"));
        rows->Master = data;
        rows->DataSet = QStringLiteral("ToDos");
        rows->Height = 18;
        rows->Top = 21;
        rows->Stretched = true;
        rows->OnBeforePrint = QStringLiteral("ToDosOnBeforePrint");
        auto* separator = rows->Add<TfrxLineView>();
        separator->Name = Report.UniqueName(QStringLiteral("Line"));
        separator->TagStr = QStringLiteral("W=100%");
        separator->OnAfterData = QStringLiteral("OnAfterData");
        separator->OnBeforePrint = QStringLiteral("DueDateLineOnBeforePrint");
    } else {
        data->DataSet = QStringLiteral("ToDos");
        data->Height = 18;
        data->Top = 20;
        data->Stretched = true;
    }
    TfrxBand* header = page->AddBand(TfrxBandKind::Header);
    header->Name = Report.UniqueName(QStringLiteral("Header"));
    header->Master = data;
    header->Height = 20;
    header->Font.setBold(true);
    header->ReprintOnNewPage = true;
    header->Stretched = true;
    if (!Grouped) header->OnAfterCalcHeight = QStringLiteral("HeaderOnAfterCalcHeight");

    // The first procedure fills the cell and goes on to OnAfterData. The second sets the look of
    // finished and overdue items and then does the same.
    const QString rowProc = Settings::ToDos::PrintBgColor.Get() ? QStringLiteral("BackgroundOnAfterData")
                                                                 : QStringLiteral("TextMemOnAfterData");
    std::vector<int> fields, widths;
    TFieldList& columns = View.Fields();
    for (qsizetype i = 0; i < columns.Count(); ++i) {
        TField* f = columns[i];
        if (!f->Visible()) continue;
        const int id = f->idField();
        // Field 399 gets no column of its own, as its text is printed in the subject cell. Field
        // 303 is a column only when the category display setting is 1.
        if (id == 399 || (id == 303 && Settings::ToDos::DisplCat.Get() != 1)) continue;
        const TToDoColumn* c = ToDoColumnOf(id);
        if (id <= 1000 && !c && id != 398) continue;
        fields.push_back(id);
        // Both lists are filled together, so an index means the same column in each. Width 0 marks
        // a column that stretches.
        widths.push_back(id <= 1000 && c && id != 398 ? c->Width : 0);
    }
    int fixedTotal = 0;
    // Fits the fixed widths to the page and hands back their total, which the column tags need to
    // share out the rest among the stretching columns.
    const std::vector<int> fitted = FitColumnWidths(widths, page->PrintableWidth(), fixedTotal);
    const int stretchCount = int(std::count(widths.begin(), widths.end(), 0));
    const bool notes = ViewShows(View, 399);
    // These carry the running position from one column to the next, so the columns have to be
    // tagged in printing order. After the loop they describe the right end of the table.
    int left = 0, percent = 0;
    for (size_t i = 0; i < fields.size(); ++i) {
        const int id = fields[i];
        const int w = id > 321 ? 0 : fitted[i];
        const QString tag = NextColumnTag(left, percent, w, fixedTotal, stretchCount);
        const TToDoColumn* c = ToDoColumnOf(id);
        const QString name = c ? QString::fromLatin1(c->Name) : QString::number(id);
        switch (id) {
        // Icon columns have pictures both as title and as cell, and the expressions give the paths
        // of the bitmap files.
        case 302: case 309: case 310: case 316: case 317:
            AddHeaderPictureCaption(*header, w, tag, QStringLiteral("[Captions.\"%1\"]").arg(name));
            AddDataPicture(*rows, w, tag, QStringLiteral("[ToDos.\"%1\"]").arg(name), rowProc);
            break;
        case 303: {
            AddHeaderPictureCaption(*header, w, tag, QStringLiteral("[Captions.\"Category.Img\"]"));
            // The data field is cleared, so the cell gives only frame and fill, and the color
            // square on top of it shows the category.
            AddDataMemo(*rows, w, tag, QStringLiteral("Category.Name"), rowProc)->DataField.clear();
            auto* square = rows->Add<TfrxMemoView>();
            square->Name = Report.UniqueName(QStringLiteral("Memo"));
            square->Left = 3;
            square->Top = 3;
            square->Width = square->Height = 12;
            // The running position is already past this column, so the square goes back 14 units.
            // Being 12 wide, it ends 2 units before the column's right edge.
            square->TagStr = Grouped ? tag : QStringLiteral("L=") + TagOffset(left - 14, percent);
            square->Frame.Color = QColor();
            square->OnAfterData = QStringLiteral("CategoryOnAfterData");
            break;
        }
        case 306: {
            AddHeaderCaption(*header, w, tag, QStringLiteral("Subject"))->Font.setFamily(ReportFontName);
            // This empty memo carries the frame and fill of the cell. The text lies over it as a
            // separate object without a frame, so the indent of a child moves the text and not the
            // cell.
            AddDataMemo(*rows, w, tag, QString(), rowProc);
            if (notes) {
                TfrxRichView* rich = AddDataRichText(*rows, w, tag, QStringLiteral("FormattedSubjectAndNotes"),
                                                     QStringLiteral("SubjectOnAfterData3"), -6);
                rich->GapY = 2; // the engine's rich text has no inner leading to take back
                rich->Frame.SetAll(false);
            } else {
                TfrxMemoView* subject = AddDataMemo(*rows, w, tag, QString(), QStringLiteral("SubjectOnAfterData2"));
                subject->Frame.SetAll(false);
                // Needed because the script puts the marked-up subject into the memo, and the tags
                // would otherwise print as text.
                subject->AllowHTMLTags = true;
            }
            break;
        }
        case 307:
            AddHeaderCaption(*header, w, tag, QStringLiteral("Completion"));
            AddDataMemo(*rows, w, tag, QStringLiteral("Completion"), rowProc)->HAlign = Qt::AlignRight;
            break;
        case 398:
            AddHeaderCaption(*header, 0, tag, QStringLiteral("Path"));
            AddDataMemo(*rows, 0, tag, QStringLiteral("Path"), rowProc);
            break;
        default:
            if (id > 1000) {
                AddHeaderCaption(*header, 0, tag, name)->DataSet = QStringLiteral("ToDoFields");
                AddDataMemo(*rows, 0, tag, name, rowProc);
            } else {
                AddHeaderCaption(*header, w, tag, name);
                AddDataMemo(*rows, w, tag, name, rowProc);
            }
            break;
        }
    }
    // The closing line under the table on every page.
    TfrxBand* footer = page->AddBand(TfrxBandKind::ColumnFooter);
    footer->Name = Report.UniqueName(QStringLiteral("ColumnFooter"));
    footer->Top = 38;
    footer->Height = 1;
    auto* closing = footer->Add<TfrxLineView>();
    closing->Name = Report.UniqueName(QStringLiteral("Line"));
    // Asks for the tag of one more column: the left offset of that column is the width of the
    // table. A tag such as "L=50%+120;W=0" thus becomes "W=50%+120" for the line.
    QString rest = NextColumnTag(left, percent, 0, fixedTotal, stretchCount);
    if (rest.startsWith(QLatin1Char('L'))) {
        rest = rest.mid(1);
        const qsizetype semi = rest.indexOf(QLatin1Char(';'));
        closing->TagStr = QLatin1Char('W') + (semi < 0 ? rest : rest.left(semi));
    }
    // The line belongs to no data row, so the placing procedure is run from the event before
    // printing.
    closing->OnBeforePrint = QStringLiteral("OnAfterData");
    if (organizer) AddOrganizerFooter(*page);
    AddPageStamps(Report, organizer, Settings::ToDos::PrintDate.Get(), Settings::ToDos::PrintPageNum.Get());
}

// --- Shared operations ------------------------------------------------------

QString ReduceMarkup(const QString& Markup) {
    TTagsList tags;
    tags.SetTagText(Markup);
    // Clears the address of each piece of text, so links print as ordinary text while the other
    // formatting stays. Tabs become single spaces.
    for (qsizetype l = 0; l < tags.Count(); ++l) {
        TTagsLine& line = tags.Get(l);
        for (qsizetype i = 0; i < line.Count(); ++i) tags.SetTagURL(line.Get(i), QString());
    }
    QString result = tags.GetTagText();
    result.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return result;
}

int EventBackgroundColor(int Color) {
    // Rows are white when they have no color, or when the calendar is the current module and its
    // background printing is off. In another module that setting has no effect.
    if ((CurrentModule.load() == 1 && !Settings::Tasks::PrintBgColor.Get()) || TColor(Color) == clWindow)
        return 0xFFFFFF;
    return HalfwayToWhite(Color);
}

int ToDoBackgroundColor(int Color) {
    // The same rule with the to-do module and its own setting. Otherwise the color is lightened:
    // 0x0000FF gives 0x7F7FFF.
    if ((CurrentModule.load() == 2 && !Settings::ToDos::PrintBgColor.Get()) || TColor(Color) == clWindow)
        return 0xFFFFFF;
    return HalfwayToWhite(Color);
}

QString ReportImageFile(int Kind, int Index, int Color) {
    // A negative index means there is no picture, and the empty path says so.
    if (Index < 0) return QString();
    TImageList* list = nullptr;
    // The last two digits of the kind choose the image list and the hundreds ask for an extra
    // mark: 102 is list 2 with the mark drawn over the icon.
    switch (Kind % 100) {
    case 2: list = MainImageList(TMainImageList::Export12IL); break;
    case 5: list = MainImageList(TMainImageList::TableIL); break;
    default: break;
    }
    QImage image;
    // The window color stands for no color of its own, so the picture then gets a white ground.
    const bool swatch = TColor(Color) != clWindow;
    if (list && Index < list->Count()) {
        image = QImage(list->Size(), QImage::Format_ARGB32);
        const int rgb = int(ResolveColor(TColor(Color)));
        // A bitmap file keeps no transparency: without a swatch the icon lies on white paper.
        image.fill(swatch ? QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF) : QColor(Qt::white));
        QPainter painter(&image);
        painter.drawImage(0, 0, list->Image(Index));
        if (Kind / 100 == 1)
            if (TImageList* buttons = MainImageList(TMainImageList::ButtonsIL); buttons && buttons->Count() > 2)
                painter.drawImage(1, 0, buttons->Image(2));
    } else if (Kind % 100 == 4 && !TableTreeView) {
        return QString();
    } else {
        // Without a list, or with an index past its end, the file holds a plain 12 by 12 square of
        // the color.
        image = QImage(12, 12, QImage::Format_ARGB32);
        const int rgb = int(ResolveColor(TColor(Color)));
        image.fill(swatch ? QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF) : QColor(Qt::white));
    }
    QDir().mkpath(TempDir);
    // Kind 2 and index 14 give "img0214.bmp". The color is not part of the name, so a later call
    // for the same pair writes over the file.
    const QString path = QDir(TempDir).filePath(QString::asprintf("img%.2d%d.bmp", Kind, Index));
    image.save(path, "BMP");
    return path;
}

QByteArray HtmlToReportRTF(const QString& Html, const QString& FontName, int FontSize) {
    // The leading marks of a subject: a completed item prints grey and struck
    // out (unless it must not be struck), an overdue one red.
    QString html = Html;
    bool done = false, dontStrike = false, overdue = false;
    // Repeats until no mark is left at the front, so the marks may come in any order.
    for (bool found = true; found;) {
        found = false;
        for (auto [mark, flag] : {std::pair{QStringLiteral("<!--done-->"), &done},
                                  std::pair{QStringLiteral("<!--dontstrike-->"), &dontStrike},
                                  std::pair{QStringLiteral("<!--overdue-->"), &overdue}})
            if (html.startsWith(mark)) {
                html = html.mid(mark.size());
                *flag = found = true;
            }
    }
    // A finished item is gray even when an overdue mark is there too. Struck out, "Call" becomes
    // "<s>Call</s>" inside the gray font tag.
    if (done) html = QStringLiteral("<font color=\"#808080\">") + (dontStrike ? html : QStringLiteral("<s>") + html + QStringLiteral("</s>")) + QStringLiteral("</font>");
    else if (overdue) html = QStringLiteral("<font color=\"#ff0000\">") + html + QStringLiteral("</font>");
    TRVContent content;
    TFontInfo font;
    font.FontName = FontName;
    // The size is counted in half points, so 9 points are stored as 18.
    font.SizeHalfPoints = FontSize * 2;
    TRVHtmlReadOptions options;
    options.DefaultFont = &font;
    // A comment elsewhere in the text is replaced by nothing, so it does not reach the printout.
    options.OnComment = [](const QString&) { return QString(); };
    RVLoadHtml(html, content, {}, {}, options);
    return RVSaveRtf(content);
}
