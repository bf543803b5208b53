// Templates of the event editor over the program database: the keys the
// save writes in their order (placeholders kept in place, empty values left
// out), the dates a template gives or leaves alone, the first entry's
// clearing, and templates from other copies with bad values.
#include "modules/calendar/tests/TasksFormFixture.h"

#include "core/items/Category.h"
#include "core/items/ItemTemplateText.h"
#include "core/items/Reminder.h"
#include "core/items/Template.h"
#include "modules/calendar/TaskDialog.h"
#include "modules/frames/TagEditFrame.h"
#include "ui/foundation/forms/TemplatePanelFr.h"
#include "ui/foundation/forms/TemplatesDlg.h"
#include "ui/foundation/richtext/RichViewEdit.h"
#include "ui/foundation/widgets/TimeCombo.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QToolButton>

using namespace calendarwindowtest;

namespace {

// Fixture for the event editor's templates. A test either fills an editor from OpenNew and saves
// it through the panel, then reads the stored lines with SavedLines, or stores lines with
// AddTemplate and applies them with Choose, then looks at the window's fields. The name dialog and
// message boxes are replaced by functions that answer at once, so nothing waits for a user.
class EventTemplatesTest : public TasksFormTest {
protected:
    void SetUp() override {
        TasksFormTest::SetUp();
        SetLangTexts({{899, QStringLiteral("None")}, {1303, QStringLiteral("Template")}});
        // The services are shared by all editors, so they are set back to their defaults before
        // the one needed here is replaced; TearDown does the same.
        TaskDialogServices() = TTaskDialogServices();
        TaskDialogServices().Message = [](QWidget*, const QString&, const QString&, int) { return IDYES; };
        ASSERT_TRUE(OpenCalendar());
        Cal = AddCalendar(QStringLiteral("Work"));
        Other = AddCalendar(QStringLiteral("Home"));
        // Stands in for the dialog that asks for the template's name. NextName is the name typed
        // and Ticks the state of its check boxes; when the lists differ in length, the boxes
        // without a tick value keep the state they came with.
        SetTemplateNameInput([this](QWidget*, const QString&, const QString&, QString& Name, const QStringList&,
                                    QList<bool>& Checked) {
            Name = NextName;
            for (qsizetype i = 0; i < Checked.size() && i < Ticks.size(); ++i) Checked[i] = Ticks[i];
            return true;
        });
    }
    void TearDown() override {
        // The editor goes first, while the services and the database it works with are still
        // there. The name function must go as well, because it holds a pointer to this fixture.
        Dialog.reset();
        SetTemplateNameInput({});
        TaskDialogServices() = TTaskDialogServices();
        TasksFormTest::TearDown();
    }
    // A new event's editor over Start to End, filled without showing.
    TTaskDialog* OpenNew(TDateTime Start, TDateTime End, bool AllDay = false) {
        Dialog = std::make_unique<TTaskDialog>(nullptr);
        // The unique_ptr owns the window; if it also deleted itself on closing, it would be freed
        // twice.
        Dialog->setAttribute(Qt::WA_DeleteOnClose, false);
        // FormShow fills the controls from these fields, so they have to be set before it is
        // called.
        Dialog->FStartTime = Start;
        Dialog->FEndTime = End;
        Dialog->FAllDay = AllDay;
        Dialog->FidCalendar = Cal;
        Dialog->FormShow();
        return Dialog.get();
    }
    // A template of events with these lines, stored for the user.
    qint32 AddTemplate(const QString& Name, const QStringList& Lines) {
        TTemplateList list(Main());
        // True makes the template when there is none of this name.
        TTemplate* t = list.FindTemplate(Name, true);
        t->SetTemplateType(ttTask);
        t->SetText(Lines);
        list.Store(false);
        // Read after the store, and while the list that holds the template still exists.
        return t->idTemplate();
    }
    // The panel's entry of the template chosen, as the user would.
    void Choose(const QString& Name) {
        QComboBox* box = Dialog->TemplatePanelFrame1->TemplatesCB;
        // Refills the box, so that a template stored while the window was already open can be
        // found as well.
        Dialog->TemplatePanelFrame1->FillTemplates(0);
        // Must be above 0: -1 means not found, and 0 is the first entry, which clears fields and
        // applies no template.
        const int at = box->findText(Name);
        ASSERT_GT(at, 0) << Name.toStdString();
        // The template is applied by the box reporting a changed index, so choosing the entry that
        // is already current would do nothing.
        box->setCurrentIndex(at);
    }
    QStringList SavedLines(const QString& Name) {
        // A fresh list, so the lines come from the database and not from the panel's memory.
        TTemplateList list(Main());
        list.Load(ttTask);
        const qsizetype at = list.IndexOfTemplate(Name);
        // A template that is not there gives a line of its own, so it cannot be taken for a
        // template without lines.
        return at < 0 ? QStringList{QStringLiteral("<missing>")} : list.Get(at)->Text();
    }
    static QStringList Names(const QStringList& Lines) {
        QStringList names;
        // Takes what stands before the first equals sign; a value may contain more of them without
        // harm.
        for (const QString& l : Lines) names << l.section(u'=', 0, 0);
        return names;
    }
    TDateTime Start() const { return Dialog->GetStartTime(); }
    // The end box holds a date without a time, so this is midnight of the day shown.
    TDateTime EndDate() const { return TDateTime::FromQDate(Dialog->EndDateDTP->date()); }

    qint32 Cal = 0, Other = 0;
    std::unique_ptr<TTaskDialog> Dialog;
    QString NextName = QStringLiteral("Weekly");
    // One value per check box of the name dialog. The first two decide whether the start time and
    // the duration are saved.
    QList<bool> Ticks{true, true, false};
};

TEST_F(EventTemplatesTest, savingWritesTheKeysInTableOrderAndApplyingGivesTheSameWindowBack) {
    TCategoryList categories(Main());
    TCategory* cat = categories.AddNew();
    cat->SetName(QStringLiteral("Office"));
    categories.Store(false);
    // The id is taken after the store and is later compared with the one in the template.
    const qint32 idCat = cat->idCategory();

    TTaskDialog* d = OpenNew(At(TestToday, 9, 30), At(TestToday, 11));
    d->TitleEd->SetText(QStringLiteral("Stand-up"));
    // The line end must not reach the template as such, since a template is kept line by line; the
    // checks below want it as a single <br>.
    d->TextMem->SetText(QStringLiteral("line one\r\nline two"));
    d->PriorityCB->setCurrentIndex(1);
    d->StatusCB->setCurrentIndex(1);
    d->LocationCB->setCurrentText(QStringLiteral("Room 4"));
    d->ExclusiveCB->setChecked(true);
    d->FidCategory = idCat;
    d->CalendarsCB->setCurrentIndex(d->CalendarsCB->findData(Other));
    d->CompletionCB->setCurrentText(QStringLiteral("40%"));
    d->FTask->SetTags(QStringLiteral("team"));
    // Takes away any reminder the new event came with, so that the one added here is the one
    // saved.
    d->FTask->Reminders().Clear();
    TReminder* r = d->FTask->Reminders().AddNew();
    // Times are counted in days, so 15.0 / 1440 is a quarter of an hour and the reminder is due at
    // 9:15.
    r->SetTime(TDateTime(At(TestToday, 9, 30).Value() - 15.0 / 1440));
    r->SetMessageType(2);
    r->SetMessageText(QStringLiteral("Go"));
    // The reminder was added to the event behind the window's back, so the window has to be
    // brought up to date before it is saved.
    d->UpdateReminders(false, false);
    d->TemplatePanelFrame1SaveBtnClick();

    const QStringList lines = SavedLines(QStringLiteral("Weekly"));
    // The placeholders of the name dialog keep their place before the rest;
    // the empty program of the reminder writes no line.
    EXPECT_EQ(Names(lines), (QStringList{QStringLiteral("StartTime"), QStringLiteral("Duration"),
                                         QStringLiteral("Title"), QStringLiteral("Text"), QStringLiteral("Priority"),
                                         QStringLiteral("Status"), QStringLiteral("StatusReadOnly"),
                                         QStringLiteral("Location"), QStringLiteral("Exclusive"),
                                         QStringLiteral("Category"), QStringLiteral("Calendar"),
                                         QStringLiteral("Completion"), QStringLiteral("Reminder"),
                                         QStringLiteral("Reminder.SoundType"), QStringLiteral("Reminder.MessageType"),
                                         QStringLiteral("Reminder.MessageText"),
                                         QStringLiteral("AllDay"), QStringLiteral("Tags"),
                                         QStringLiteral("Title.Font.Style"), QStringLiteral("Title.Font.Color"),
                                         QStringLiteral("Title.Font.BackColor"), QStringLiteral("Text.Font.Style"),
                                         QStringLiteral("Text.Font.Color"), QStringLiteral("Text.Font.BackColor")}))
        << lines.join(u'|').toStdString();
    const TItemTemplateText text(lines);
    // Start time in minutes after midnight, 9 * 60 + 30 = 570, and the duration up to 11:00 is 90
    // minutes. The defaults -1 and -9 are not among the expected values, so a key that was not
    // written fails the check.
    EXPECT_EQ(text.Int(QStringLiteral("StartTime"), -1), 570);
    EXPECT_EQ(text.Int(QStringLiteral("Duration"), -1), 90);
    EXPECT_EQ(text.Value(QStringLiteral("Text")).count(QStringLiteral("<br>")), 1);
    EXPECT_FALSE(text.Value(QStringLiteral("Text")).contains(u'\n'));
    // The box's second entry stands for the value 2, so the template holds the priority itself and
    // not the index.
    EXPECT_EQ(text.Int(QStringLiteral("Priority"), -9), 2);
    EXPECT_EQ(text.Int(QStringLiteral("Status"), -9), 1);
    EXPECT_EQ(text.Int(QStringLiteral("Category"), 0), idCat);
    EXPECT_EQ(text.Int(QStringLiteral("Calendar"), 0), Other);
    EXPECT_EQ(text.Int(QStringLiteral("Completion"), -9), 40);
    EXPECT_EQ(text.Int(QStringLiteral("Reminder"), 0), 900) << "seconds before the start";
    EXPECT_EQ(text.Value(QStringLiteral("Reminder.MessageText")), QStringLiteral("Go"));
    EXPECT_EQ(text.Value(QStringLiteral("Tags")), QStringLiteral("team"));

    // A new event on another day takes it all, its start at 9:30 that day.
    Dialog.reset();
    const TDateTime day = TestToday + 3;
    // Other day, other hour, other length: 9:30 and 90 minutes can then only have come from the
    // template.
    d = OpenNew(At(day, 14), At(day, 15));
    Choose(QStringLiteral("Weekly"));
    EXPECT_NE(d->TitleEd->GetText().indexOf(QStringLiteral("Stand-up")), -1);
    EXPECT_NE(d->TextMem->GetText().indexOf(QStringLiteral("line two")), -1);
    EXPECT_EQ(d->PriorityCB->currentIndex(), 1);
    EXPECT_EQ(d->StatusCB->currentIndex(), 1);
    EXPECT_EQ(d->LocationCB->currentText(), QStringLiteral("Room 4"));
    EXPECT_TRUE(d->ExclusiveCB->isChecked());
    EXPECT_EQ(d->FidCategory, idCat);
    EXPECT_EQ(d->CalendarsCB->currentData().toInt(), Other);
    EXPECT_EQ(d->GetCompletion(), 40);
    // The tolerance of 1e-6 days is about 0.09 seconds, enough for the rounding of times kept as
    // fractions of a day.
    EXPECT_NEAR(Start().Value(), At(day, 9, 30).Value(), 1e-6);
    EXPECT_NEAR(d->FDuration, 90.0 / 1440, 1e-6);
    EXPECT_FALSE(d->AllDayCB->isChecked());
    ASSERT_GE(d->FTask->Reminders().Count(), 1);
    // The reminder was saved as 900 seconds before the start, so it moves along with the event:
    // 9:30 less 15 minutes on the new day.
    EXPECT_NEAR(d->FTask->Reminders().Get(0)->Time().Value(), At(day, 9, 15).Value(), 1e-6);
    EXPECT_EQ(d->FTask->Reminders().Get(0)->MessageText(), QStringLiteral("Go"));
    EXPECT_EQ(d->FTask->GetTags(), QStringLiteral("team"));
}

TEST_F(EventTemplatesTest, datesFollowTheStartTimeDurationAndAllDayKeysOnly) {
    struct TCase {
        const char* Name;
        QStringList Lines;
        bool AllDay;
        double StartDay, StartMinutes;
        double EndDate; // the end box's date, days after the start day
    };
    const TDateTime day = TestToday + 1;
    // An all-day event of 1440 minutes ends at the next midnight, but the end box shows its last
    // day, so EndDate is 0. The same span as a timed event shows the day of that midnight, so 1.
    // With 2880 minutes all-day, the last day is the second one, again 1.
    const TCase cases[] = {
        // Saved without the start-time and duration boxes: the window's times stay,
        // and AllDay alone makes nothing all-day.
        {"keeps", {QStringLiteral("Title=A"), QStringLiteral("AllDay=1")}, false, 0, 14 * 60, 0},
        {"one all-day day",
         {QStringLiteral("StartTime=0"), QStringLiteral("Duration=1440"), QStringLiteral("AllDay=1")}, true, 0, 0, 0},
        {"timed by AllDay 0",
         {QStringLiteral("StartTime=0"), QStringLiteral("Duration=1440"), QStringLiteral("AllDay=0")}, false, 0, 0, 1},
        // Without AllDay, a span from midnight to midnight is all-day.
        {"midnight to midnight", {QStringLiteral("StartTime=0"), QStringLiteral("Duration=2880")}, true, 0, 0, 1},
        {"start only", {QStringLiteral("StartTime=480")}, false, 0, 480, 0},
        // A start that does not parse reads as 0.
        {"bad start", {QStringLiteral("StartTime=x9"), QStringLiteral("Duration=60")}, false, 0, 0, 0},
    };
    for (const TCase& c : cases) {
        AddTemplate(QString::fromLatin1(c.Name), c.Lines);
        // The window starts at 14:00, which is the value the "keeps" case expects to find
        // unchanged.
        TTaskDialog* d = OpenNew(At(day, 14), At(day, 15));
        Choose(QString::fromLatin1(c.Name));
        EXPECT_EQ(d->AllDayCB->isChecked(), c.AllDay) << c.Name;
        // Minutes become a fraction of a day: 480 / 1440 is a third, that is 8:00.
        EXPECT_NEAR(Start().Value(), day.Value() + c.StartDay + c.StartMinutes / 1440, 1e-6) << c.Name;
        EXPECT_NEAR(EndDate().Value(), day.Value() + c.EndDate, 1e-6) << c.Name;
        Dialog.reset();
    }
}

TEST_F(EventTemplatesTest, emptyValuesWriteNoLineAndTheFirstEntryClearsWhatATemplateSets) {
    // No box ticked, so neither StartTime nor Duration may be written although the window has
    // both.
    Ticks = {false, false, false};
    NextName = QStringLiteral("Bare");
    TTaskDialog* d = OpenNew(At(TestToday, 9), At(TestToday, 10));
    d->TemplatePanelFrame1SaveBtnClick();
    const QStringList names = Names(SavedLines(QStringLiteral("Bare")));
    for (const char* key : {"Title", "Location", "Tags", "StartTime", "Duration", "Category"})
        EXPECT_FALSE(names.contains(QString::fromLatin1(key))) << key;
    // These have a value even in an untouched window, so their lines are written; leaving out is
    // for empty values, not for defaults.
    for (const char* key : {"Calendar", "Priority", "Status", "AllDay"})
        EXPECT_TRUE(names.contains(QString::fromLatin1(key))) << key;

    // Sets a value for everything the first entry clears and for what it leaves alone, so both
    // groups can be told apart below.
    AddTemplate(QStringLiteral("Full"),
                {QStringLiteral("Title=Filled"), QStringLiteral("Location=Hall"), QStringLiteral("Priority=2"),
                 QStringLiteral("Exclusive=1"), QStringLiteral("Completion=30"), QStringLiteral("Tags=x"),
                 QStringLiteral("Calendar=%1").arg(Other), QStringLiteral("StartTime=600"),
                 QStringLiteral("Duration=30"), QStringLiteral("Reminder=600"),
                 QStringLiteral("RepeatInfo.RepeatType=0"), QStringLiteral("RepeatInfo.Number=1")});
    Dialog.reset();
    d = OpenNew(At(TestToday, 9), At(TestToday, 10));
    Choose(QStringLiteral("Full"));
    // Makes sure the template was really applied; otherwise the checks for empty fields would pass
    // without any clearing.
    ASSERT_EQ(d->LocationCB->currentText(), QStringLiteral("Hall"));
    ASSERT_TRUE(d->RepeatCB->isChecked());
    // 10:00 from StartTime=600, not the 9:00 the window was opened with.
    const double start = Start().Value();
    // Index 0 is the entry that stands for no template.
    d->TemplatePanelFrame1->TemplatesCB->setCurrentIndex(0);
    EXPECT_TRUE(d->TitleEd->GetText().indexOf(QStringLiteral("Filled")) < 0);
    EXPECT_TRUE(d->LocationCB->currentText().isEmpty());
    // The fourth entry is priority 0, the one a value that cannot be read gives as well.
    EXPECT_EQ(d->PriorityCB->currentIndex(), 3);
    EXPECT_FALSE(d->ExclusiveCB->isChecked());
    EXPECT_EQ(d->CompletionCB->currentText(), QStringLiteral("None"));
    EXPECT_TRUE(d->FTask->GetTags().isEmpty());
    // Clearing may leave entries in the list, so the test asks that each has time 0 and does not
    // ask for an empty list.
    for (qsizetype i = 0; i < d->FTask->Reminders().Count(); ++i)
        EXPECT_EQ(d->FTask->Reminders().Get(i)->Time().Value(), 0) << "reminders cleared";
    // Dates, recurrence and calendar stay as the template left them.
    EXPECT_DOUBLE_EQ(Start().Value(), start);
    EXPECT_TRUE(d->RepeatCB->isChecked());
    EXPECT_EQ(d->CalendarsCB->currentData().toInt(), Other);
}

TEST_F(EventTemplatesTest, badValuesFromOtherCopiesReadAsDefaultsOrArePassedOver) {
    AddTemplate(QStringLiteral("Odd"),
                {QStringLiteral("Title=Odd"), QStringLiteral("Priority=high"), QStringLiteral("Status=abc"),
                 QStringLiteral("StatusReadOnly=maybe"), QStringLiteral("Completion=half"),
                 QStringLiteral("Category=987654"), QStringLiteral("Calendar=987654"),
                 QStringLiteral("Title.Font.Style=bold"), QStringLiteral("Title.Font.Color=255"),
                 QStringLiteral("Text.Font.Style=1"), QStringLiteral("Text.Font.Color=255"),
                 QStringLiteral("Text.Font.BackColor=none"), QStringLiteral("Unknown=1"), QStringLiteral("junk")});
    TTaskDialog* d = OpenNew(At(TestToday, 9), At(TestToday, 10));
    // Copies taken before the template is applied; a reference would change along with the style
    // and the comparison would prove nothing.
    const TFontInfo titleBefore = d->TitleEd->RVStyle().TextStyles[0];
    const TFontInfo textBefore = d->TextMem->RVStyle().TextStyles[0];
    Choose(QStringLiteral("Odd"));
    EXPECT_EQ(d->PriorityCB->currentIndex(), 3) << "priority 0";
    EXPECT_EQ(d->StatusCB->currentIndex(), 0);
    EXPECT_FALSE(d->ReadOnlyCB->isChecked());
    EXPECT_EQ(d->CompletionCB->currentText(), QStringLiteral("None"));
    EXPECT_EQ(d->FidCategory, 0) << "a category that is gone leaves none";
    EXPECT_EQ(d->CalendarsCB->currentData().toInt(), Cal) << "a calendar that is gone is passed over";
    // A style that is no integer leaves the field's style; the notes' back
    // colour is no integer either, so its three values are left too.
    EXPECT_TRUE(d->TitleEd->RVStyle().TextStyles[0].IsEqual(titleBefore));
    EXPECT_TRUE(d->TextMem->RVStyle().TextStyles[0].IsEqual(textBefore));

    // Stored while the window is open and applied to the same one, this time with three values
    // that are all integers.
    AddTemplate(QStringLiteral("Red"), {QStringLiteral("Title.Font.Style=1"), QStringLiteral("Title.Font.Color=255"),
                                        QStringLiteral("Title.Font.BackColor=536870911")});
    Choose(QStringLiteral("Red"));
    // Fetched after the template was applied, so it shows the new style.
    const TFontInfo& title = d->TitleEd->RVStyle().TextStyles[0];
    EXPECT_TRUE(title.Bold());
    EXPECT_EQ(title.Color, QColor(255, 0, 0)) << "Windows colour values: red in the lowest byte";
    EXPECT_FALSE(title.BackColor.isValid()) << "no colour";
}

} // namespace
