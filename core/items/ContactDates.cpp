// The yearly events of a contact's date fields: one all-day event per
// contact and field in the hidden birthdays calendar, repeating every year
// on the field's day, its title a link back to the contact followed by the
// field's name. The contact's store keeps them in step with its values and
// its name.
#include "core/items/Contact.h"

#include "core/db/DB.h"
#include "core/items/Category.h"
#include "core/items/ContactField.h"
#include "core/items/ItemHelpers.h"
#include "core/items/Task.h"
#include "core/items/TaskRepeatInfo.h"
#include "core/utils/ItemID.h"

#include <algorithm>

namespace {

// The built-in date fields and the category with colour that the database
// is created with for each; re-made when the category is gone.
struct TContactDatesDefaultCategory {
    qint32 idField;
    qint32 idCategory;
    qint32 Color;
};
constexpr TContactDatesDefaultCategory ContactDatesDefaultCategories[] = {
    {15, 8, 0xE5AB55},
    {60, 9, 0xC6CEA5},
};

// The day of Date in the current year; 29 February in a common year is the
// day before.
TDateTime ContactDatesThisYear(TDateTime Date) {
    int year = 0, month = 0, day = 0, y = 0, m = 0, d = 0;
    Date.DecodeDate(y, month, day);
    TDateTime::Today().DecodeDate(year, m, d);
    TDateTime result;
    if (!TDateTime::TryEncodeDate(year, month, day, result)) TDateTime::TryEncodeDate(year, month, day - 1, result);
    return result;
}

// A plain text inside the title's HTML: angle brackets escaped as the
// contact's own rich values keep them, so a name cannot open a tag.
QString ContactDatesHTMLText(const QString& Text) {
    QString html = Text;
    html.replace(u'<', QLatin1String("&lt;"));
    html.replace(u'>', QLatin1String("&gt;"));
    return html;
}

// The series' own row among the loaded rows of the contact and field (the
// occurrences carry the same contact and field); the first row when none is.
TTask* ContactDatesEventOf(TTaskList& Events) {
    for (qsizetype i = 0; i < Events.Count(); ++i) {
        TTask* task = Events.Get(i);
        if (task->idParent() == 0 || task->idParent() == task->idItem()) return task;
    }
    return Events.IsEmpty() ? nullptr : Events.Get(0);
}

} // namespace

bool TContactList::CategoryExists(qint32 idCategory) {
    if (!FStoringList || !FStoreCategories) {
        TCategoryList categories(*FDB);
        categories.Load(CategoryTypeBit(ctCategory));
        if (!FStoringList) return categories.FindCategory(idCategory) != nullptr;
        FStoreCategories = std::make_unique<std::vector<qint32>>();
        for (qsizetype i = 0; i < categories.Count(); ++i)
            FStoreCategories->push_back(categories.Get(i)->idCategory());
    }
    return std::find(FStoreCategories->begin(), FStoreCategories->end(), idCategory) != FStoreCategories->end();
}

void TContactList::CategoryMade(qint32 idCategory) {
    if (FStoreCategories) FStoreCategories->push_back(idCategory);
}

void TContact::StoreDateField(qsizetype Index, bool New) {
    TContactField* field = FieldAt(Index);
    if (!field || field->GetFieldType() != ftDate) return;
    const TDateTime date = StrToContactDate(GetField(Index));
    TDB& db = DB();
    if (date.IsEmpty() || field->TaskCategory() == -1) {
        // A contact's events go with its row: one just inserted has none.
        if (New) return;
        TSQL& remove =
            *db.PrepareWriteSQL(1, QStringLiteral("delete from TaskEditView where idField=:P0 and idContact=:P1"));
        remove.Params()[0].SetAsInteger(field->idField());
        remove.Params()[1].SetAsInt64(FidItem);
        remove.ExecQuery();
        return;
    }

    TTaskList events(db);
    if (!New) events.LoadForContactField(FidItem, field->idField());
    TTask* event = ContactDatesEventOf(events);
    if (!event) {
        event = events.AddNew();
        event->SetKnownNew();
    }

    if (event->TitleHTML().isEmpty()) {
        for (const TContactDatesDefaultCategory& made : ContactDatesDefaultCategories) {
            if (made.idField != field->idField()) continue;
            if (field->TaskCategory() > 0 && !GetList().CategoryExists(field->TaskCategory())) {
                // Made in the loaded list, as the list places a new one.
                TCategoryList categories(db);
                categories.Load(CategoryTypeBit(ctCategory));
                TCategory* category = categories.AddNew();
                category->SetColor(made.Color);
                category->SetidCategory(made.idCategory);
                category->Store(db, true);
                GetList().CategoryMade(made.idCategory);
                // Deleting a category sets the fields that used it to none
                // in the database, while these definitions may still name
                // it: the definition is written again either way, so the
                // row and the field's other events follow the new category.
                if (field->TaskCategory() == made.idCategory) field->SetTaskCategory(0);
                field->SetTaskCategory(made.idCategory);
            }
            field->Store(true);
        }
        event->Category().SetidCategory(field->TaskCategory());
        event->SetidContact(FidItem);
        event->SetidContField(field->idField());
        event->SetAllDay(true);
        event->SetidCalendar(GetList().BirthdaysCalendar());
    }

    const TDateTime start = ContactDatesThisYear(date);
    event->SetStartTime(start);
    if (GetStatus() != isPublic) {
        event->SetAccess(FReadAccess);
        event->SetStatusReadOnly(false);
    }
    event->SetEndTime(TDateTime(start.Value() + 1.0));
    event->SetTitleHTML(QStringLiteral("<a href=\"") + GetLink() + QStringLiteral("\">") +
                        ContactDatesHTMLText(FSubject) + QStringLiteral("</a>. ") +
                        ContactDatesHTMLText(field->GetName()));

    int year = 0, month = 0, day = 0;
    date.DecodeDate(year, month, day);
    TTaskRepeatInfo& rule = event->RepeatInfo();
    // The rule starts on this year's day first: a rule without a start takes
    // its day and month from the start it is given, which would turn the
    // 29th of February into the 28th for every later year.
    rule.SetStartDate(start);
    rule.SetRepeatEndType(retNoEnd);
    rule.SetRepeatType(rtYearly1);
    rule.SetMonth(quint8(month));
    rule.SetDay(quint8(day));
    rule.Store(true);
    event->Store(true);
}
