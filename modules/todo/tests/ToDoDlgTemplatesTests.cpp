// Templates of the to-do editor over the program database: reminders in
// minutes before the start, the list placeholder, the custom-field rows, a
// template applied by the item model giving the same to-do as the editor,
// and the calendar's whole-day range ending on its last day.
#include "modules/todo/ToDoDlg.h"

#include "core/items/tests/ToDoFixture.h"
#include "core/db/DB.h"
#include "core/db/schema/Database.h"
#include "core/items/Category.h"
#include "core/items/ItemTemplateText.h"
#include "core/items/Reminder.h"
#include "core/items/TaskField.h"
#include "core/items/Template.h"
#include "core/items/ToDo.h"
#include "core/settings/SettingsCalendar.h"
#include "core/utils/UserPrompts.h"
#include "modules/calendar/TaskDialog.h"
#include "modules/frames/TagEditFrame.h"
#include "testing/TestSupport.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/forms/TemplatePanelFr.h"
#include "ui/foundation/forms/TemplatesDlg.h"
#include "ui/foundation/widgets/CheckDateEdit.h"
#include "ui/foundation/widgets/TimeCombo.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTableWidget>
#include <gtest/gtest.h>

using namespace vexatest;

namespace {

class ToDoTemplatesTest : public ToDoDBTest {
protected:
    void SetUp() override {
        ToDoDBTest::SetUp();
        SetLangTexts({{27, QStringLiteral("Yes|No")},
                      {865, QStringLiteral("Highest|High|Higher|Normal|Lower|Low|Lowest")},
                      {899, QStringLiteral("None")},
                      {1303, QStringLiteral("Template")}});
        Main = std::make_unique<TDatabase>();
        Main->DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
        static_cast<TDB&>(*Main).Open(DatabaseFile());
        SetMainDatabase(Main.get());
        ToDoDialogServices() = TToDoDialogServices();
        ToDoDialogServices().Message = [](QWidget*, const QString&, const QString&, int) { return IDYES; };
        Settings::ToDos::ShowInSchedule.Set(false);
        SetTemplateNameInput([this](QWidget*, const QString&, const QString&, QString& Name, const QStringList&,
                                    QList<bool>& Checked) {
            Name = NextName;
            if (!Checked.isEmpty()) Checked[0] = TickList;
            return true;
        });
    }
    void TearDown() override {
        Dialog.reset();
        SetTemplateNameInput({});
        ToDoDialogServices() = TToDoDialogServices();
        Settings::ToDos::ShowInSchedule.Reset();
        SetMainDatabase(nullptr);
        Lists.clear();
        if (Main) Main->Close();
        Main.reset();
        ToDoDBTest::TearDown();
    }
    TToDoDialog* Open(qint64 ID, TDateTime Start = TDateTime(), TDateTime End = TDateTime()) {
        Dialog = std::make_unique<TToDoDialog>(nullptr);
        Dialog->setAttribute(Qt::WA_DeleteOnClose, false);
        Dialog->FidToDo = ID;
        Dialog->FStartTime = Start;
        Dialog->FEndTime = End;
        Dialog->FormShow();
        return Dialog.get();
    }
    void AddTemplate(const QString& Name, const QStringList& Lines) {
        TTemplateList list(*DB);
        TTemplate* t = list.FindTemplate(Name, true);
        t->SetTemplateType(ttToDo);
        t->SetText(Lines);
        list.Store(false);
    }
    void Choose(const QString& Name) {
        QComboBox* box = Dialog->TemplatePanelFrame1->TemplatesCB;
        Dialog->TemplatePanelFrame1->FillTemplates(0);
        const int at = box->findText(Name);
        ASSERT_GT(at, 0) << Name.toStdString();
        box->setCurrentIndex(at);
    }
    QStringList SavedLines(const QString& Name) {
        TTemplateList list(*DB);
        list.Load(ttToDo);
        const qsizetype at = list.IndexOfTemplate(Name);
        return at < 0 ? QStringList{QStringLiteral("<missing>")} : list.Get(at)->Text();
    }
    qint32 AddField(const QString& Name, TFieldType Type) {
        TTaskFieldList fields(*DB, itToDo);
        const qsizetype at = fields.AddField(Name, 0);
        fields.Get(at)->SetFieldType(Type);
        fields.Store(false);
        TTaskFieldList again(*DB, itToDo);
        return again.Get(again.IndexOfFieldByName(Name))->idField();
    }
    TToDo* Read(qint64 ID) {
        Lists.push_back(Loaded(QString::number(ID)));
        return Lists.back()->Count() > 0 ? Lists.back()->Get(0) : nullptr;
    }
    qint64 StoreDialog() {
        Dialog->TitleEd->RichViewEdit()->document()->setModified(true);
        Dialog->FModalResult = mrOk;
        Dialog->OKBtnClick(Dialog->OKBtn);
        return Dialog->FToDo->idItem();
    }

    std::unique_ptr<TDatabase> Main;
    std::unique_ptr<TToDoDialog> Dialog;
    std::vector<std::unique_ptr<TToDoList>> Lists;
    QString NextName = QStringLiteral("Call");
    bool TickList = false;
};

TEST_F(ToDoTemplatesTest, aReminderFifteenMinutesBeforeTheStartIsSavedAs15AndAppliesAs15) {
    TToDoDialog* d = Open(0, TDateTime(Today.Value() + 14.0 / 24), TDateTime(Today.Value() + 15.0 / 24));
    d->TitleEd->SetText(QStringLiteral("Call back"));
    d->FToDo->Reminders().Clear();
    d->FToDo->Reminders().AddNew()->SetTime(TDateTime(Today.Value() + 14.0 / 24 - 15.0 / 1440));
    d->UpdateReminders();
    {
        const QSignalBlocker block(d->ReminderCB);
        d->ReminderCB->setChecked(true);
    }
    d->TemplatePanelFrame1SaveBtnClick();
    const TItemTemplateText text(SavedLines(QStringLiteral("Call")));
    EXPECT_EQ(text.Int(QStringLiteral("Reminder"), 0), 15);
    EXPECT_EQ(text.Int(QStringLiteral("StartTime"), -1), 14 * 60);
    EXPECT_EQ(text.Int(QStringLiteral("Duration"), -1), 60);
    EXPECT_FALSE(text.Has(QStringLiteral("EndTime")));
    EXPECT_FALSE(text.Has(QStringLiteral("idList"))) << "the list box was not ticked";
    EXPECT_FALSE(text.Has(QStringLiteral("idParent")));

    // Another window starting elsewhere: the reminder is 15 minutes before its start.
    Dialog.reset();
    d = Open(0, TDateTime(Today.Value() + 2 + 9.0 / 24), TDateTime(Today.Value() + 2 + 10.0 / 24));
    Choose(QStringLiteral("Call"));
    EXPECT_TRUE(d->DateDTP->Checked() && d->EndDateDTP->Checked());
    const TDateTime start = d->StartValue();
    EXPECT_NEAR(start.Value() - std::floor(start.Value()), 14.0 / 24, 1e-6);
    EXPECT_NEAR(d->DueValue().Value() - start.Value(), 1.0 / 24, 1e-6);
    ASSERT_TRUE(d->ReminderCB->isChecked());
    ASSERT_EQ(d->ReminderRowList().size(), 1);
    EXPECT_NEAR(d->RowTime(d->ReminderRowList().front()).Value(), start.Value() - 15.0 / 1440, 1e-6);
}

TEST_F(ToDoTemplatesTest, theListPlaceholderDecidesWhetherListAndParentAreTaken) {
    const qint32 other = InsertList(QStringLiteral("Work"));
    const qint64 parent = InsertToDo(QStringLiteral("Project"), 0, -1, 0, other);
    AddTemplate(QStringLiteral("NoList"), {QStringLiteral("Title=A"), QStringLiteral("idParent=%1").arg(parent)});
    AddTemplate(QStringLiteral("InWork"),
                {QStringLiteral("idList=%1").arg(other), QStringLiteral("Title=B"),
                 QStringLiteral("idParent=%1").arg(parent)});
    AddTemplate(QStringLiteral("Gone"), {QStringLiteral("idList=987654"), QStringLiteral("idParent=987654")});
    TToDoDialog* d = Open(0);
    const QVariant listBefore = d->ListCB->currentData();
    Choose(QStringLiteral("NoList"));
    EXPECT_EQ(d->ListCB->currentData(), listBefore) << "no idList line: list and parent stay";
    EXPECT_EQ(d->FidParent, 0);

    Choose(QStringLiteral("InWork"));
    EXPECT_EQ(d->ListCB->currentData().toInt(), other);
    EXPECT_EQ(d->FidParent, parent);

    Choose(QStringLiteral("Gone"));
    EXPECT_EQ(d->ListCB->currentData().toInt(), other) << "a list that is gone is passed over";
    EXPECT_EQ(d->FidParent, 0) << "a parent that is gone is passed over";

    // Saved with the list box ticked: the list and the parent are written.
    TickList = true;
    NextName = QStringLiteral("Saved");
    d->FidParent = parent;
    d->TemplatePanelFrame1SaveBtnClick();
    const TItemTemplateText text(SavedLines(QStringLiteral("Saved")));
    EXPECT_EQ(text.Lines().value(0), QStringLiteral("idList=%1").arg(other)) << "the placeholder keeps its place";
    EXPECT_EQ(text.Int(QStringLiteral("idParent"), 0), parent);
}

TEST_F(ToDoTemplatesTest, fieldRowsRunWhileTheirIdLinesArePresentAndUnknownIdsArePassedOver) {
    const qint32 phone = AddField(QStringLiteral("Phone"), ftText);
    const qint32 room = AddField(QStringLiteral("Room"), ftText);
    AddTemplate(QStringLiteral("Fields"),
                {QStringLiteral("Field000.ID=%1").arg(phone), QStringLiteral("Field000.Value=555-1234"),
                 QStringLiteral("Field001.ID=987654"), QStringLiteral("Field001.Value=lost"),
                 // No Field002.ID: the rows stop here.
                 QStringLiteral("Field003.ID=%1").arg(room), QStringLiteral("Field003.Value=B2")});
    TToDoDialog* d = Open(0);
    Choose(QStringLiteral("Fields"));
    QString phoneText, roomText;
    for (int r = 0; r < d->UserFieldsSG->rowCount(); ++r) {
        if (d->UserFieldsSG->item(r, 0)->text() == QStringLiteral("Phone")) phoneText = d->UserFieldsSG->item(r, 1)->text();
        if (d->UserFieldsSG->item(r, 0)->text() == QStringLiteral("Room")) roomText = d->UserFieldsSG->item(r, 1)->text();
    }
    EXPECT_EQ(phoneText, QStringLiteral("555-1234"));
    EXPECT_TRUE(roomText.isEmpty());

    // The save writes a row per grid row.
    NextName = QStringLiteral("Back");
    d->TemplatePanelFrame1SaveBtnClick();
    const TItemTemplateText text(SavedLines(QStringLiteral("Back")));
    EXPECT_TRUE(text.Has(QStringLiteral("Field000.ID")));
    EXPECT_TRUE(text.Has(QStringLiteral("Field001.ID")));
    EXPECT_FALSE(text.Has(QStringLiteral("Field002.ID")));
}

TEST_F(ToDoTemplatesTest, aTemplateAppliedByTheItemModelGivesTheSameToDoAsTheEditor) {
    TCategoryList categories(*DB);
    TCategory* cat = categories.AddNew();
    cat->SetName(QStringLiteral("Calls"));
    categories.Store(false);
    const QStringList lines{QStringLiteral("Title=Call back"),        QStringLiteral("Text=first<br>second"),
                            QStringLiteral("Priority=1"),              QStringLiteral("Status=1"),
                            QStringLiteral("StatusReadOnly=0"),        QStringLiteral("Location=Desk"),
                            QStringLiteral("ShowInCalendar=1"),        QStringLiteral("Category=%1").arg(cat->idCategory()),
                            QStringLiteral("Completion=20"),           QStringLiteral("Floating=0"),
                            QStringLiteral("StartTime=600"),           QStringLiteral("Duration=90"),
                            QStringLiteral("Reminder=30"),             QStringLiteral("Reminder.SoundType=1"),
                            QStringLiteral("Reminder.MessageType=1"),  QStringLiteral("Reminder.RunProgram=x"),
                            QStringLiteral("Tags=phone"),              QStringLiteral("Unknown=7")};
    AddTemplate(QStringLiteral("Full"), lines);

    Open(0);
    Choose(QStringLiteral("Full"));
    const qint64 fromEditor = StoreDialog();
    ASSERT_NE(fromEditor, 0);

    TToDoList own(*DB);
    TToDo* model = own.AddNew();
    model->SetidList(ListID);
    model->Assign(lines);
    own.Store(false);

    TToDo* a = Read(fromEditor);
    TToDo* b = Read(model->idItem());
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->Title(), b->Title());
    EXPECT_EQ(a->Title(), QStringLiteral("Call back"));
    EXPECT_EQ(a->Priority(), b->Priority());
    EXPECT_EQ(a->GetStatus(), b->GetStatus());
    EXPECT_EQ(a->Location(), b->Location());
    EXPECT_EQ(a->ShowInSchedule(), b->ShowInSchedule());
    EXPECT_EQ(a->Category().idCategory(), b->Category().idCategory());
    EXPECT_EQ(a->Completion(), b->Completion());
    EXPECT_EQ(a->Floating(), b->Floating());
    EXPECT_NEAR(a->StartTime().Value(), b->StartTime().Value(), 1e-6);
    EXPECT_NEAR(a->EndTime().Value(), b->EndTime().Value(), 1e-6);
    EXPECT_NEAR(a->StartTime().Value(), Today.Value() + 10.0 / 24, 1e-6);
    EXPECT_EQ(a->GetTags(), b->GetTags());
    ASSERT_EQ(a->Reminders().Count(), b->Reminders().Count());
    ASSERT_EQ(a->Reminders().Count(), 1);
    EXPECT_NEAR(a->Reminders().Get(0)->Time().Value(), b->Reminders().Get(0)->Time().Value(), 1e-6);
    EXPECT_EQ(a->Reminders().Get(0)->RunProgram(), b->Reminders().Get(0)->RunProgram());
}

TEST_F(ToDoTemplatesTest, theCalendarsThreeWholeDaysGiveADueDateOnTheLastDay) {
    // The calendar hands a whole-day selection over end-exclusive.
    const TDateTime first(Today.Value());
    TToDoDialog* d = Open(0, first, TDateTime(first.Value() + 3));
    EXPECT_EQ(d->DateDTP->Date().DatePart().Value(), first.Value());
    EXPECT_EQ(d->EndDateDTP->Date().DatePart().Value(), first.Value() + 2);
    EXPECT_FALSE(d->EndTimeDTP->HasTime());
}

TEST_F(ToDoTemplatesTest, badNumbersReadAsTheirDefaultsAndTheFirstEntryClearsTheTemplatesFields) {
    AddTemplate(QStringLiteral("Odd"), {QStringLiteral("Title=Odd"), QStringLiteral("Priority=x"),
                                        QStringLiteral("Completion=y"), QStringLiteral("ShowInCalendar=maybe"),
                                        QStringLiteral("Floating=1"), QStringLiteral("Category=987654"),
                                        QStringLiteral("Text.Font.Style=1"), QStringLiteral("Text.Font.Color=red")});
    TToDoDialog* d = Open(0);
    Choose(QStringLiteral("Odd"));
    EXPECT_EQ(d->PriorityCB->currentIndex(), 3);
    EXPECT_EQ(d->CompletionCB->currentText(), QStringLiteral("None"));
    EXPECT_FALSE(d->ShowInSchCB->isChecked());
    EXPECT_EQ(d->FToDo->Category().idCategory(), 0);
    EXPECT_FALSE(d->TextMem->RVStyle().TextStyles[0].Bold()) << "a colour that is no integer leaves the style";

    d->TemplatePanelFrame1->TemplatesCB->setCurrentIndex(0);
    EXPECT_TRUE(d->TitleEd->GetText().indexOf(QStringLiteral("Odd")) < 0);
    EXPECT_FALSE(d->FloatingCB->isChecked());
    EXPECT_FALSE(d->ReminderCB->isChecked());
    EXPECT_EQ(d->FidParent, 0);
}

} // namespace
