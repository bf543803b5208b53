#include "exchange/import/CSVImport.h"

#include "core/db/DB.h"
#include "core/platform/FormatText.h"
#include "core/items/BaseField.h"
#include "core/items/Category.h"
#include "core/items/Contact.h"
#include "core/items/ContactField.h"
#include "core/items/ContactGroup.h"
#include "core/items/ModuleViews.h"
#include "core/items/PassEntry.h"
#include "core/items/Task.h"
#include "core/items/TaskField.h"
#include "core/items/TextTooLong.h"
#include "core/items/ToDo.h"
#include "core/items/WriteTransaction.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"
#include "exchange/import/ListExport.h"
#include "exchange/import/vcard/VCardFiles.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <array>
#include <span>
#include <vector>

namespace {

// Event and to-do targets by their texts.
constexpr int CSVImpStartDate = 8553, CSVImpStartTime = 1918, CSVImpStart = 931;
constexpr int CSVImpEndDate = 8554, CSVImpEndTime = 833, CSVImpEnd = 932;
constexpr int CSVImpDueDate = 934, CSVImpDueTime = 1901, CSVImpDue = 935;
constexpr int CSVImpAllDay = 2203, CSVImpLocation = 1938, CSVImpCategory = 1916, CSVImpPriority = 1915;
constexpr int CSVImpCompletion = 1903, CSVImpTitle = 1902, CSVImpNotes = 226, CSVImpTags = 225,
              CSVImpGroups = 220, CSVImpPath = 1966;

constexpr std::array<int, 14> CSVImpEventFieldTexts = {
    CSVImpStartDate,  CSVImpStartTime, CSVImpStart,    CSVImpEndDate,  CSVImpEndTime,
    CSVImpEnd,        CSVImpAllDay,    CSVImpLocation, CSVImpCategory, CSVImpPriority,
    CSVImpCompletion, CSVImpTitle,     CSVImpNotes,    CSVImpTags};
constexpr std::array<int, 12> CSVImpToDoFieldTexts = {
    CSVImpStartDate, CSVImpStartTime, CSVImpStart,    CSVImpDueDate,    CSVImpDueTime, CSVImpDue,
    CSVImpLocation,  CSVImpCategory,  CSVImpPriority, CSVImpCompletion, CSVImpTitle,   CSVImpNotes};

constexpr qint32 CSVImpContactNotesField = 99;
constexpr qint32 CSVImpPassNotesField = 899;
constexpr qint32 CSVImpGroupNameField = 80;
// "Row %d: a text longer than its field holds was cut to fit", "Row %d,
// column "%s": the name is longer than its field holds (%d characters at
// most); the row was left out".
constexpr int CSVImpTextCut = 5204, CSVImpRowTooLong = 5205;
// "Row %d: the start or the end cannot be read; the row was left out".
constexpr int CSVImpNoDates = 5212;
// What the subject columns of contacts and password entries hold, in UTF-8 bytes.
constexpr int CSVImpSubjectChars = 200;

// What a column of events or to-dos does with its cells.
enum class TCSVImpColumnRole {
    None,
    StartDate,
    StartTime,
    Start,
    EndDate,
    EndTime,
    End,
    AllDay,
    Location,
    Category,
    Priority,
    Completion,
    Title,
    Notes,
    Tags,
    Custom
};

TCSVImpColumnRole CSVImpTaskRole(const QString& Caption, bool ToDos) {
    struct TRole {
        int Text;
        TCSVImpColumnRole Role;
    };
    static const TRole events[] = {
        {CSVImpStartDate, TCSVImpColumnRole::StartDate}, {CSVImpStartTime, TCSVImpColumnRole::StartTime},
        {CSVImpStart, TCSVImpColumnRole::Start},         {CSVImpEndDate, TCSVImpColumnRole::EndDate},
        {CSVImpEndTime, TCSVImpColumnRole::EndTime},     {CSVImpEnd, TCSVImpColumnRole::End},
        {CSVImpAllDay, TCSVImpColumnRole::AllDay},
    };
    static const TRole toDos[] = {
        {CSVImpStartDate, TCSVImpColumnRole::StartDate}, {CSVImpStartTime, TCSVImpColumnRole::StartTime},
        {CSVImpStart, TCSVImpColumnRole::Start},         {CSVImpDueDate, TCSVImpColumnRole::EndDate},
        {CSVImpDueTime, TCSVImpColumnRole::EndTime},     {CSVImpDue, TCSVImpColumnRole::End},
    };
    static const TRole common[] = {
        {CSVImpLocation, TCSVImpColumnRole::Location}, {CSVImpCategory, TCSVImpColumnRole::Category},
        {CSVImpPriority, TCSVImpColumnRole::Priority}, {CSVImpCompletion, TCSVImpColumnRole::Completion},
        {CSVImpTitle, TCSVImpColumnRole::Title},       {CSVImpNotes, TCSVImpColumnRole::Notes},
        {CSVImpTags, TCSVImpColumnRole::Tags},
    };
    if (Caption.isEmpty()) return TCSVImpColumnRole::None;
    const std::span<const TRole> own = ToDos ? std::span<const TRole>(toDos) : std::span<const TRole>(events);
    for (const TRole& r : own)
        if (Caption == GetLangStr(r.Text)) return r.Role;
    for (const TRole& r : common)
        if (Caption == GetLangStr(r.Text)) return r.Role;
    return TCSVImpColumnRole::Custom;
}

bool CSVImpIsStartRole(TCSVImpColumnRole Role) {
    return Role == TCSVImpColumnRole::StartDate || Role == TCSVImpColumnRole::StartTime ||
           Role == TCSVImpColumnRole::Start;
}

bool CSVImpIsEndRole(TCSVImpColumnRole Role) {
    return Role == TCSVImpColumnRole::EndDate || Role == TCSVImpColumnRole::EndTime ||
           Role == TCSVImpColumnRole::End;
}

int CSVImpWholeNumber(const QString& Text, int Otherwise) {
    bool ok = false;
    // A completion as the list export writes it: "50%".
    QString t = Text.trimmed();
    if (t.endsWith(u'%')) t = t.chopped(1).trimmed();
    const int value = t.toInt(&ok);
    return ok ? value : Otherwise;
}

// A working start or end value after one date or time cell: a date keeps
// the time of day built so far, a time keeps the date, a full value
// replaces it. To-dos take a "time" past day 400 as a full date and time.
TDateTime CSVImpBuildMoment(TDateTime Working, TCSVImpColumnRole Role, TDateTime Read, bool ToDos) {
    switch (Role) {
    case TCSVImpColumnRole::StartDate:
    case TCSVImpColumnRole::EndDate:
        return Read.DatePart().Value() + Working.TimePart().Value();
    case TCSVImpColumnRole::StartTime:
    case TCSVImpColumnRole::EndTime:
        if (ToDos && Read.Value() > 400) return Read;
        return Read.Value() + Working.DatePart().Value();
    default:
        return Read;
    }
}

// The definition of that name in Fields, enabled; made when missing and
// the user may change definitions. -1 when there is none to use.
qint32 CSVImpFieldOfName(TBaseFieldList& Fields, const QString& Name) {
    qsizetype at = Fields.IndexOfFieldByName(Name);
    if (at >= 0 && at < Fields.EnabledCount()) return Fields.Get(at)->idField();
    if (Fields.DefinitionsReadOnly()) return -1;
    at = Fields.AddField(Name, at >= 0 ? Fields.Get(at)->idField() : 0);
    return at < 0 ? -1 : Fields.Get(at)->idField();
}

// A column of password entries or contacts: the tags, the notes field, or the
// field of the caption's name (found or made). Without the right to add
// definitions an unknown field is not taken.
template <class TItem>
void CSVImpApplyFieldColumn(const std::vector<TItem*>& Items, const TCSVTable& Table, qsizetype Column,
                            qint32 NotesField, TBaseFieldList& Fields) {
    const QString& caption = Table.Captions[Column];
    const bool tags = caption == GetLangStr(CSVImpTags);
    const qint32 id = tags ? 0 : caption == GetLangStr(CSVImpNotes) ? NotesField : CSVImpFieldOfName(Fields, caption);
    if (id < 0) return;
    for (size_t r = 0; r < Items.size(); ++r) {
        const QString cell = Table.Rows[r].Value(Column);
        if (tags)
            Items[r]->SetTags(cell);
        else
            Items[r]->SetFieldByID(id, cell);
    }
}

// The rows whose name (the subject its column keeps, made of one or two of
// the row's values) is longer than that column holds: each with a note
// naming the row and its longest value's column. Cutting a name would make
// another contact or entry of it, so the row is left out.
template <class TItem>
QSet<const TVexaItem*> CSVImpLongSubjects(const std::vector<TItem*>& Items, const TCSVTable& Table,
                                         QStringList& Notes) {
    QSet<const TVexaItem*> dropped;
    for (size_t r = 0; r < Items.size(); ++r) {
        if (ColumnTextLength(Items[r]->Subject()) <= CSVImpSubjectChars) continue;
        dropped.insert(Items[r]);
        qsizetype longest = 0;
        for (qsizetype c = 1; c < Table.ColumnCount(); ++c)
            if (ColumnTextLength(Table.Rows[r].Value(c)) > ColumnTextLength(Table.Rows[r].Value(longest))) longest = c;
        Notes << Format(GetLangStr(CSVImpRowTooLong),
                        {int(r + 1), Table.ColumnCount() > 0 ? Table.Captions[longest] : QString(), CSVImpSubjectChars});
    }
    return dropped;
}

// Names of the built-in columns of the to-do view: a caption naming one of
// them is no custom field.
QSet<QString> CSVImpBuiltInToDoColumns(TDB& DB) {
    TToDoView view(DB, 3);
    QSet<QString> names;
    for (qint32 id = 1; id < 1000; ++id) {
        const QString name = view.GetFieldName(id);
        if (!name.isEmpty()) names.insert(name);
    }
    return names;
}

} // namespace

QStringList CSVFixedFieldNames(TCSVImportKind Kind) {
    QStringList names;
    if (Kind == TCSVImportKind::Events)
        for (const int id : CSVImpEventFieldTexts)
            names << GetLangStr(id);
    else if (Kind == TCSVImportKind::ToDos)
        for (const int id : CSVImpToDoFieldTexts)
            names << GetLangStr(id);
    return names;
}

QStringList CSVTargetFieldNames(TDB& DB, TCSVImportKind Kind) {
    QStringList names = CSVFixedFieldNames(Kind);
    switch (Kind) {
    case TCSVImportKind::Events:
        break;
    case TCSVImportKind::ToDos: {
        TTaskFieldList fields(DB, itToDo);
        for (qsizetype i = 0; i < fields.Count(); ++i)
            names << fields.Get(i)->GetName();
        names << GetLangStr(CSVImpTags);
        break;
    }
    case TCSVImportKind::Passwords: {
        TPassEntryFieldList fields(DB);
        for (qsizetype i = 0; i < fields.Count(); ++i)
            names << (fields.Get(i)->idField() == CSVImpPassNotesField ? GetLangStr(CSVImpNotes)
                                                                       : fields.Get(i)->GetName());
        names << GetLangStr(CSVImpTags);
        break;
    }
    case TCSVImportKind::Contacts: {
        // The captions the contacts' export writes, so that both addresses are told apart.
        TContactList contacts(DB);
        const TContactFieldList& fields = contacts.Fields();
        for (qsizetype i = 0; i < fields.EnabledCount(); ++i)
            names << (fields.Get(i)->idField() == CSVImpContactNotesField ? GetLangStr(CSVImpNotes)
                                                                          : ContactCSVCaption(contacts, fields.Get(i)->idField()));
        names << GetLangStr(CSVImpTags) << GetLangStr(CSVImpGroups);
        break;
    }
    }
    return names;
}

// ---- the batch --------------------------------------------------------------

struct TCSVImportBatch::TImpl {
    TImpl(TDB& ADB, TCSVImportKind AKind) : DB(ADB), Kind(AKind) {}

    TDB& DB;
    TCSVImportKind Kind;
    TCSVImportTargets Targets;
    // What the run cut or left out, by row, and the rows left out.
    QStringList Notes;
    int Skipped = 0;

    std::unique_ptr<TTaskList> Events;
    std::unique_ptr<TToDoList> ToDos;
    std::unique_ptr<TPassEntryList> Entries;
    std::unique_ptr<TContactList> Contacts;
    // Loaded once, when a category column is applied.
    std::unique_ptr<TCategoryList> Categories;

    // Contacts: the groups this import makes, by name, and the group names
    // each imported contact is to join (its members are made in Store).
    std::unique_ptr<TContactList> NewGroups;
    QHash<QString, TContactGroup*> GroupsByName;
    QHash<const TContact*, std::vector<TContactGroup*>> Memberships;

    // Contacts: the live contacts (on the import's field definitions), the
    // pairs found, the existing contacts completed by choice 2 with the
    // imported contact that completed each, and their trash copies.
    std::unique_ptr<TContactList> Existing;
    struct TPair {
        TContact* New;
        TContact* Existing;
        bool Identical;
    };
    std::vector<TPair> Pairs;
    std::vector<TContact*> Updated;
    std::unique_ptr<TContactList> TrashCopies;
    // The memberships of an imported contact that another one took over.
    std::vector<std::pair<TContact*, std::vector<TContactGroup*>>> UpdatedMemberships;

    TCategoryList& CategoryList() {
        if (!Categories) {
            Categories = std::make_unique<TCategoryList>(DB);
            Categories->Load();
        }
        return *Categories;
    }

    void ApplyTasks(const TCSVTable& Table, const TStringList& Formats);
    void ApplyPasswords(const TCSVTable& Table);
    void LinkToDoParents(const TCSVTable& Table, const std::vector<TBaseTask*>& Items);
    void ApplyContacts(const TCSVTable& Table);
    TContactGroup* GroupOfName(const QString& Name);
};

void TCSVImportBatch::TImpl::ApplyTasks(const TCSVTable& Table, const TStringList& Formats) {
    const bool toDos = Kind == TCSVImportKind::ToDos;
    TBaseTaskList& list = toDos ? static_cast<TBaseTaskList&>(*ToDos) : static_cast<TBaseTaskList&>(*Events);
    const qsizetype rows = qsizetype(Table.Rows.size());
    std::vector<TBaseTask*> items;
    items.reserve(size_t(rows));
    for (qsizetype r = 0; r < rows; ++r)
        items.push_back(toDos ? static_cast<TBaseTask*>(ToDos->AddNew())
                              : static_cast<TBaseTask*>(Events->AddNew()));

    std::vector<TDateTime> start(static_cast<size_t>(rows)), end(static_cast<size_t>(rows));
    std::vector<bool> failed(size_t(rows), false);
    bool allDayColumn = false;
    QSet<QString> builtIn;
    bool builtInRead = false;
    const QStringList fixed = CSVFixedFieldNames(Kind);

    // The start and end first: each date or time column builds the rows'
    // working values, which then become the items' times.
    for (qsizetype c = 0; c < Table.ColumnCount(); ++c) {
        const QString& caption = Table.Captions[c];
        const TCSVImpColumnRole role = CSVImpTaskRole(caption, toDos);
        if (!CSVImpIsStartRole(role) && !CSVImpIsEndRole(role)) continue;
        const QString format = Formats.Values(caption);
        std::vector<TDateTime>& working = CSVImpIsStartRole(role) ? start : end;
        for (qsizetype r = 0; r < rows; ++r) {
            const QString cell = Table.Rows[size_t(r)].Value(c);
            const bool blank = cell.trimmed().isEmpty();
            // A blank to-do cell adds nothing (the check before the import
            // passes blanks over too): a due date keeps its day when the due
            // time is left empty.
            if (blank && toDos) continue;
            const TDateTime read = blank || format.isEmpty() ? TDateTime(-1) : StrToDateTimeFmt(cell, format);
            if (read.Value() == -1) {
                // An event without a readable date is not imported; a to-do
                // loses what the row built so far.
                if (toDos)
                    working[size_t(r)] = 0;
                else
                    failed[size_t(r)] = true;
                continue;
            }
            working[size_t(r)] = CSVImpBuildMoment(working[size_t(r)], role, read, toDos);
        }
    }
    for (qsizetype r = 0; r < rows; ++r) {
        if (toDos) {
            auto& toDo = static_cast<TToDo&>(*items[size_t(r)]);
            toDo.SetStartTime(start[size_t(r)].Value() >= 1 ? start[size_t(r)] : TDateTime(0));
            if (end[size_t(r)].Value() >= 1)
                toDo.SetDueDate(end[size_t(r)]);
            else
                toDo.SetEndTime(0);
        } else if (!failed[size_t(r)]) {
            // The event's own rule moves an end before the start to the start.
            items[size_t(r)]->SetStartTime(start[size_t(r)]);
            items[size_t(r)]->SetEndTime(end[size_t(r)]);
        }
    }

    for (qsizetype c = 0; c < Table.ColumnCount(); ++c) {
        const QString& caption = Table.Captions[c];
        const TCSVImpColumnRole role = CSVImpTaskRole(caption, toDos);
        if (role == TCSVImpColumnRole::None || CSVImpIsStartRole(role) || CSVImpIsEndRole(role)) continue;
        qint32 idCustom = -1;
        if (role == TCSVImpColumnRole::Custom) {
            if (!toDos || fixed.contains(caption)) continue;
            if (!builtInRead) {
                builtIn = CSVImpBuiltInToDoColumns(DB);
                builtInRead = true;
            }
            if (builtIn.contains(caption)) continue;
            idCustom = CSVImpFieldOfName(list.Fields(), caption);
            if (idCustom < 0) continue;
        }
        if (role == TCSVImpColumnRole::AllDay) allDayColumn = true;
        for (qsizetype r = 0; r < rows; ++r) {
            const QString cell = Table.Rows[size_t(r)].Value(c);
            TBaseTask& item = *items[size_t(r)];
            switch (role) {
            case TCSVImpColumnRole::AllDay:
                item.SetAllDay(cell == QLatin1String("yes") || cell == QLatin1String("1") ||
                               cell == QLatin1String("true"));
                break;
            case TCSVImpColumnRole::Location:
                item.SetLocation(cell);
                break;
            case TCSVImpColumnRole::Category:
                item.Category().SetidCategory(CategoryList().FindCategory(cell, true));
                break;
            case TCSVImpColumnRole::Priority:
                item.SetPriority(CSVImpWholeNumber(cell, 0));
                break;
            case TCSVImpColumnRole::Completion:
                item.SetCompletion(CSVImpWholeNumber(cell, -1));
                break;
            case TCSVImpColumnRole::Title:
                item.SetTitleHTML(cell);
                break;
            case TCSVImpColumnRole::Notes:
                item.SetTextHTML(cell);
                break;
            case TCSVImpColumnRole::Tags:
                item.SetTags(cell);
                break;
            case TCSVImpColumnRole::Custom:
                item.SetFieldByID(idCustom, cell);
                break;
            default:
                break;
            }
        }
    }
    // A title or location longer than its field holds is cut to fit, with a
    // note naming the row, never the whole file refused.
    for (qsizetype r = 0; r < rows; ++r)
        if (!failed[size_t(r)] && FitTaskTextColumns(*items[size_t(r)]))
            Notes << Format(GetLangStr(CSVImpTextCut), {int(r + 1)});
    if (toDos) {
        LinkToDoParents(Table, items);
        return;
    }

    QSet<const TVexaItem*> dropped;
    for (qsizetype r = 0; r < rows; ++r) {
        TBaseTask& item = *items[size_t(r)];
        if (failed[size_t(r)]) {
            dropped.insert(&item);
            ++Skipped;
            Notes << Format(GetLangStr(CSVImpNoDates), {int(r + 1)});
        } else if (!allDayColumn && item.StartTime().TimePart().Value() == 0 &&
                 item.EndTime().TimePart().Value() == 0)
            item.SetAllDay(true);
    }
    if (!dropped.isEmpty()) list.Delete(dropped);
}

// The path column of the to-do export ("\Parent\Child\") puts each to-do
// under the row whose own path and title make its path.
void TCSVImportBatch::TImpl::LinkToDoParents(const TCSVTable& Table, const std::vector<TBaseTask*>& Items) {
    qsizetype pathColumn = -1;
    for (qsizetype c = 0; c < Table.ColumnCount() && pathColumn < 0; ++c)
        if (Table.Captions[c] == GetLangStr(CSVImpPath)) pathColumn = c;
    if (pathColumn < 0) return;
    QHash<QString, TBaseTask*> byPath;
    for (size_t r = 0; r < Items.size(); ++r) {
        QString path = Table.Rows[r].Value(pathColumn);
        if (path.isEmpty()) path = QStringLiteral("\\");
        byPath.insert(path + Items[r]->Subject() + u'\\', Items[r]);
    }
    for (size_t r = 0; r < Items.size(); ++r) {
        const QString path = Table.Rows[r].Value(pathColumn);
        if (path.isEmpty() || path == u"\\") continue;
        if (TBaseTask* parent = byPath.value(path, nullptr); parent && parent != Items[r]) Items[r]->SetidParent(parent->idItem());
    }
}

void TCSVImportBatch::TImpl::ApplyPasswords(const TCSVTable& Table) {
    const qsizetype rows = qsizetype(Table.Rows.size());
    std::vector<TPassEntry*> items;
    items.reserve(size_t(rows));
    for (qsizetype r = 0; r < rows; ++r)
        items.push_back(Entries->AddNew());
    for (qsizetype c = 0; c < Table.ColumnCount(); ++c) {
        const QString caption = Table.Captions[c];
        if (caption.isEmpty()) continue;
        CSVImpApplyFieldColumn(items, Table, c, CSVImpPassNotesField, Entries->Fields());
    }
    const QSet<const TVexaItem*> dropped = CSVImpLongSubjects(items, Table, Notes);
    Skipped += int(dropped.size());
    if (!dropped.isEmpty()) Entries->Delete(dropped);
}

TContactGroup* TCSVImportBatch::TImpl::GroupOfName(const QString& Name) {
    TContactGroup*& group = GroupsByName[Name];
    if (group) return group;
    if (!NewGroups) {
        NewGroups = std::make_unique<TContactList>(DB, true);
        NewGroups->SetAssumeNotStored(true);
        if (Targets.idAccount > 0) NewGroups->SetDefaultidAccount(qint32(Targets.idAccount));
    }
    group = static_cast<TContactGroup*>(NewGroups->AddNew());
    group->SetFieldByID(CSVImpGroupNameField, Name);
    return group;
}

void TCSVImportBatch::TImpl::ApplyContacts(const TCSVTable& Table) {
    if (Targets.idAccount > 0) Contacts->SetDefaultidAccount(qint32(Targets.idAccount));
    const qsizetype rows = qsizetype(Table.Rows.size());
    std::vector<TContact*> items;
    items.reserve(size_t(rows));
    for (qsizetype r = 0; r < rows; ++r)
        items.push_back(Contacts->AddNew());
    // The captions of the contacts' export: every field by its caption (the
    // address parts with their block's name), and the computed columns.
    QHash<QString, qint32> byCaption;
    const TContactFieldList& fields = Contacts->Fields();
    for (qsizetype i = 0; i < fields.Count(); ++i) {
        const qint32 id = fields.Get(i)->idField();
        if (id >= 90 && id <= 98) continue;
        const QString name = ContactCSVCaption(*Contacts, id);
        if (!name.isEmpty() && !byCaption.contains(name)) byCaption.insert(name, id);
    }
    QSet<QString> stamps;
    for (const qint32 id : {91, 92, 93, 94, 96, 98}) stamps.insert(ContactCSVCaption(*Contacts, id));
    const QString favourite = ContactCSVCaption(*Contacts, 97);
    for (qsizetype c = 0; c < Table.ColumnCount(); ++c) {
        const QString caption = Table.Captions[c];
        if (caption.isEmpty()) continue;
        if (caption == favourite) {
            for (qsizetype r = 0; r < rows; ++r) {
                const QString cell = Table.Rows[size_t(r)].Value(c).trimmed();
                // The export writes the flag as "1" and "0".
                items[size_t(r)]->SetFavorite(cell == u"1");
            }
            continue;
        }
        // The program keeps its own stamps, status and attachments: such a
        // column is no field to make.
        if (stamps.contains(caption)) continue;
        if (const auto at = byCaption.constFind(caption); at != byCaption.constEnd() && caption != GetLangStr(CSVImpTags) &&
                                                          caption != GetLangStr(CSVImpGroups)) {
            for (qsizetype r = 0; r < rows; ++r) items[size_t(r)]->SetFieldByID(at.value(), Table.Rows[size_t(r)].Value(c));
            continue;
        }
        if (caption == GetLangStr(CSVImpGroups)) {
            for (qsizetype r = 0; r < rows; ++r) {
                std::vector<TContactGroup*>& joins = Memberships[items[size_t(r)]];
                for (const QString& part : Table.Rows[size_t(r)].Value(c).split(u',')) {
                    const QString name = part.trimmed();
                    if (name.isEmpty()) continue;
                    TContactGroup* group = GroupOfName(name);
                    if (std::find(joins.begin(), joins.end(), group) == joins.end()) joins.push_back(group);
                }
            }
            continue;
        }
        CSVImpApplyFieldColumn(items, Table, c, CSVImpContactNotesField, Contacts->Fields());
    }
    const QSet<const TVexaItem*> dropped = CSVImpLongSubjects(items, Table, Notes);
    Skipped += int(dropped.size());
    for (const TVexaItem* item : dropped) Memberships.remove(static_cast<const TContact*>(item));
    if (!dropped.isEmpty()) Contacts->Delete(dropped);
}

TCSVImportBatch::TCSVImportBatch(TDB& DB, TCSVImportKind Kind) : FImpl(std::make_unique<TImpl>(DB, Kind)) {}

TCSVImportBatch::~TCSVImportBatch() = default;

TCSVImportKind TCSVImportBatch::Kind() const {
    return FImpl->Kind;
}

void TCSVImportBatch::Apply(const TCSVTable& Table, const TStringList& Formats,
                            const TCSVImportTargets& Targets) {
    TImpl& d = *FImpl;
    d.Targets = Targets;
    // The lists hold new items only: none has a row, so storing them asks
    // the database nothing about them (no look-up per row before its insert).
    switch (d.Kind) {
    case TCSVImportKind::Events:
        d.Events = std::make_unique<TTaskList>(d.DB);
        d.Events->SetAssumeNotStored(true);
        if (Targets.idCalendar > 0) d.Events->SetDefaultidCalendar(Targets.idCalendar);
        d.ApplyTasks(Table, Formats);
        break;
    case TCSVImportKind::ToDos:
        d.ToDos = std::make_unique<TToDoList>(d.DB);
        d.ToDos->SetAssumeNotStored(true);
        if (Targets.idList > 0) d.ToDos->SetDefaultidList(Targets.idList);
        d.ApplyTasks(Table, Formats);
        break;
    case TCSVImportKind::Passwords:
        d.Entries = std::make_unique<TPassEntryList>(d.DB);
        d.Entries->SetAssumeNotStored(true);
        d.ApplyPasswords(Table);
        break;
    case TCSVImportKind::Contacts:
        d.Contacts = std::make_unique<TContactList>(d.DB);
        d.Contacts->SetAssumeNotStored(true);
        d.ApplyContacts(Table);
        break;
    }
}

int TCSVImportBatch::FindDuplicates() {
    TImpl& d = *FImpl;
    d.Pairs.clear();
    if (d.Kind != TCSVImportKind::Contacts || !d.Contacts || d.Contacts->IsEmpty()) return 0;
    // The live contacts on the import's definitions, so that a field the
    // import made means the same in both.
    d.Existing = std::make_unique<TContactList>(d.DB);
    d.Existing->UseFields(d.Contacts->Fields());
    d.Existing->LoadAll();
    const TVCardDuplicatePairs pairs = FindDuplicateContacts(*d.Contacts, *d.Existing);
    const auto add = [&](const QStringList& Lines, bool Identical) {
        for (const QString& line : Lines) {
            const qsizetype eq = line.indexOf(u'=');
            auto* fresh = static_cast<TContact*>(d.Contacts->FindItem(line.left(eq).toLongLong()));
            auto* existing = static_cast<TContact*>(d.Existing->FindItem(line.mid(eq + 1).toLongLong()));
            if (fresh && existing) d.Pairs.push_back({fresh, existing, Identical});
        }
    };
    add(pairs.Identical, true);
    add(pairs.Similar, false);
    // In the order of the imported contacts, as they were paired.
    QHash<const TContact*, qsizetype> order;
    order.reserve(d.Contacts->Count());
    for (qsizetype i = 0; i < d.Contacts->Count(); ++i)
        order.insert(d.Contacts->Get(i), i);
    std::sort(d.Pairs.begin(), d.Pairs.end(), [&](const TImpl::TPair& A, const TImpl::TPair& B) {
        return order.value(A.New) < order.value(B.New);
    });
    return int(d.Pairs.size());
}

int TCSVImportBatch::ExactDuplicateCount() const {
    return int(std::count_if(FImpl->Pairs.begin(), FImpl->Pairs.end(),
                             [](const TImpl::TPair& P) { return P.Identical; }));
}

void TCSVImportBatch::ResolveDuplicates(int Choice) {
    TImpl& d = *FImpl;
    if (d.Pairs.empty() || Choice == 1) {
        d.Pairs.clear();
        return;
    }
    QSet<const TVexaItem*> dropped;
    TContactFieldList& fields = d.Contacts->Fields();
    for (const TImpl::TPair& pair : d.Pairs) {
        dropped.insert(pair.New);
        if (Choice != 2 || pair.Identical) continue;
        if (!d.TrashCopies) {
            d.TrashCopies = std::make_unique<TContactList>(d.DB);
            d.TrashCopies->UseFields(fields);
        }
        // The trash keeps the existing contact as it was before it was completed.
        TContact* copy = d.TrashCopies->AddNew();
        copy->Assign(*pair.Existing, false);
        bool completed = false;
        for (qsizetype i = 0; i < fields.EnabledCount(); ++i) {
            const QString value = pair.New->GetField(i);
            if (value.isEmpty() || !pair.Existing->GetField(i).isEmpty()) continue;
            pair.Existing->SetField(i, value);
            completed = completed || !pair.Existing->GetField(i).isEmpty();
        }
        if (!completed) {
            d.TrashCopies->Delete(QSet<const TVexaItem*>{copy});
            continue;
        }
        // The existing contact takes the imported one's place, groups included.
        d.Updated.push_back(pair.Existing);
        const auto joins = d.Memberships.constFind(pair.New);
        if (joins != d.Memberships.constEnd()) d.UpdatedMemberships.emplace_back(pair.Existing, *joins);
    }
    for (const TVexaItem* item : dropped)
        d.Memberships.remove(static_cast<const TContact*>(item));
    d.Contacts->Delete(dropped);
    d.Pairs.clear();
}

const QStringList& TCSVImportBatch::Notes() const {
    return FImpl->Notes;
}

int TCSVImportBatch::Skipped() const {
    return FImpl->Skipped;
}

int TCSVImportBatch::Count() const {
    const TImpl& d = *FImpl;
    switch (d.Kind) {
    case TCSVImportKind::Events:
        return d.Events ? int(d.Events->Count()) : 0;
    case TCSVImportKind::ToDos:
        return d.ToDos ? int(d.ToDos->Count()) : 0;
    case TCSVImportKind::Passwords:
        return d.Entries ? int(d.Entries->Count()) : 0;
    case TCSVImportKind::Contacts:
        return d.Contacts ? int(d.Contacts->Count() + qsizetype(d.Updated.size())) : 0;
    }
    return 0;
}

void TCSVImportBatch::Store() {
    TImpl& d = *FImpl;
    InWriteTransaction(d.DB, false, [&] {
        if (d.Categories) d.Categories->Store(true);
        switch (d.Kind) {
        case TCSVImportKind::Events:
            if (d.Events) d.Events->Store(true, false);
            break;
        case TCSVImportKind::ToDos:
            if (d.ToDos) d.ToDos->Store(true);
            break;
        case TCSVImportKind::Passwords: {
            if (!d.Entries) break;
            d.Entries->Store(true);
            if (d.Targets.idGroup == 0 || d.Entries->IsEmpty()) break;
            TPassGroupList groups(d.DB);
            groups.Load(QString::number(d.Targets.idGroup));
            if (groups.IsEmpty()) break;
            groups.Get(0)->AddPassEntries(d.Entries->GetID());
            groups.Get(0)->StorePassEntries(true);
            break;
        }
        case TCSVImportKind::Contacts: {
            if (!d.Contacts) break;
            // The definitions with the new contacts, then the copies for
            // the trash and the completed existing contacts.
            d.Contacts->Store(true);
            if (d.TrashCopies && !d.TrashCopies->IsEmpty()) {
                d.TrashCopies->Store(true);
                d.TrashCopies->DeleteItems(d.TrashCopies->GetID(), true, true);
            }
            for (TContact* existing : d.Updated)
                existing->Store(true);
            if (d.NewGroups) d.NewGroups->Store(true);
            // Members only of contacts that are stored: a dropped contact
            // joins nothing, a completed one joins under its own id.
            for (const auto& [contact, joins] : d.Memberships.asKeyValueRange())
                for (TContactGroup* group : joins)
                    group->AddContact(QString::number(contact->idItem()));
            for (const auto& [contact, joins] : d.UpdatedMemberships)
                for (TContactGroup* group : joins)
                    group->AddContact(QString::number(contact->idItem()));
            TContactList target(d.DB, true);
            if (d.Targets.idGroup != 0 && Count() > 0) {
                target.Load(QString::number(d.Targets.idGroup));
                if (!target.IsEmpty()) {
                    auto* group = static_cast<TContactGroup*>(target.Get(0));
                    group->AddContacts(d.Contacts->GetID());
                    for (TContact* existing : d.Updated)
                        group->AddContact(QString::number(existing->idItem()));
                    group->StoreContacts(true);
                }
            }
            if (d.NewGroups)
                for (qsizetype i = 0; i < d.NewGroups->Count(); ++i)
                    d.NewGroups->Get(i)->StoreContacts(true);
            break;
        }
        }
    });
}
