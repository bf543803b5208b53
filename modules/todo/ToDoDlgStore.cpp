// The to-do editor's store, closing, Save and New, deleting and restoring,
// and its modal run.
#include "modules/todo/ToDoDlg.h"
#include "ui/foundation/ModalLoop.h"

#include "modules/calendar/EditorShared.h"
#include "modules/calendar/ItemDialogParts.h"
#include "modules/calendar/ParticipantsField.h"
#include "modules/calendar/TaskDialog.h"
#include "modules/calendar/weather/LocationField.h"
#include "modules/todo/AssigneeFrame2.h"

#include "core/db/DB.h"
#include "core/utils/ShellServices.h"
#include "core/items/CalendarRoutines.h"
#include "core/items/Category.h"
#include "core/items/Reminder.h"
#include "core/items/RepeatInfo.h"
#include "core/items/TaskField.h"
#include "core/items/TextTooLong.h"
#include "core/items/ToDo.h"
#include "core/items/ItemModelServices.h"
#include "core/settings/SettingsCalendar.h"
#include "core/settings/SettingsLayout.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "modules/frames/TagEditFrame.h"
#include "modules/frames/AttachmFilesFrame.h"
#include "modules/frames/AttachmFrame2.h"
#include "ui/foundation/forms/TemplatePanelFr.h"
#include "ui/foundation/LinksPanel.h"
#include "ui/foundation/forms/RBDlg2.h"
#include "ui/foundation/widgets/CheckDateEdit.h"
#include "ui/foundation/widgets/TimeCombo.h"
#include "ui/shell/MainWindow.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <cmath>

namespace {

IMainWindow* ToDoStoreMainForm() {
    return ShellMainWindow();
}

int ToDoStoreMessage(QWidget* Owner, const QString& Text, const QString& Caption, int Flags) {
    TToDoDialogServices& services = ToDoDialogServices();
    if (services.Message) return services.Message(Owner, Text, Caption, Flags);
    return ShowMessageBoxOwned(Owner, Text, Caption, Flags);
}

// Whether a typed text fits its column; else the user is told why and the
// box that holds it takes the focus.
bool ToDoTextFits(QWidget* Owner, const QString& Text, int MaxChars, QWidget* Box) {
    try {
        CheckColumnText(Text, MaxChars);
    } catch (const ETextTooLong& E) {
        ToDoStoreMessage(Owner, E.Message(), GetLangStr(80), MB_OK | MB_ICONERROR);
        Box->setFocus();
        return false;
    }
    return true;
}

bool ToDoStoreAskChoice(const QString& Caption, const QString& Prompt, const QStringList& Choices, int& Choice) {
    TToDoDialogServices& services = ToDoDialogServices();
    if (services.AskChoice) return services.AskChoice(Caption, Prompt, Choices, Choice);
    return ShowRadioChoiceDialog(Caption, Prompt, Choices, Choice, false);
}

} // namespace

// ---- the store ----------------------------------------------------------------------------

void TToDoDialog::OKBtnClick(QObject* Sender) {
    // The key or click belongs to an open drop-down list.
    if ((LocationCB->view() && LocationCB->view()->isVisible()) || (Partic && Partic->ListOpen())) {
        FModalResult = mrNone;
        return;
    }
    if (!FToDo || !FDB) return;
    auto stop = [this] { FModalResult = mrNone; };
    // Refused before any step writes, mails or asks.
    if (!ToDoTextFits(this, TitleEd->GetText(), TaskTitleChars, TitleEd) ||
        !ToDoTextFits(this, LocationCB->currentText(), TaskLocationChars, LocationCB))
        return stop();
    const bool isNew = !FToDo->GetIsStored();
    // A text field being edited in the grid goes into its cell first.
    if (QWidget* focus = QApplication::focusWidget(); focus && UserFieldsSG && UserFieldsSG->isAncestorOf(focus) &&
                                                      focus != UserFieldsSG)
        UserFieldsSG->setFocus();
    bool repeatOn = RepeatCB->isChecked();

    // Repeat defaults and the notice on months without the day.
    if (repeatOn && FRepeatModified) {
        TToDoRepeatInfo& rule = Rule();
        Settings::ToDos::RepeatEndType.Set(int(rule.RepeatEndType()));
        if (rule.RepeatType() == rtMonthly1 && rule.Day() > 28)
            ToDoStoreMessage(this, GetLangStr(1821).replace(QStringLiteral("%d"), QString::number(rule.Day())),
                             GetLangStr(83), MB_OK | MB_ICONINFORMATION);
    }

    // The anchor: the due first (the rule itself is anchored on the start first).
    if (FStartDateChanged && repeatOn && Rule().StartDate().Value() != 0) {
        const TDateTime d = EndDateDTP->Checked() ? EndDateDTP->Date().DatePart() : DateDTP->Date().DatePart();
        if (std::fabs(d.Value() - Rule().StartDate().DatePart().Value()) > 1e-9) {
            QStringList choices;
            for (int i = 0; i < 2; ++i) choices << GetLangStrItem(920, i);
            int choice = 0;
            if (!ToDoStoreAskChoice(GetLangStr(81), GetLangStr(919), choices, choice)) return stop();
            if (choice % 100 == 0) {
                // The window's values go to a new to-do; the repeating one
                // keeps its dates and rule.
                TToDo* repeating = FToDo;
                repeating->GetRepeatInfo().SetStartDate(FLoadedRuleStart);
                TToDo* fresh = FToDos->AddNew();
                fresh->SetidList(repeating->idList());
                fresh->Category().SetidCategory(repeating->Category().idCategory());
                fresh->SetTags(repeating->GetTags());
                FToDo = fresh;
                repeatOn = false;
                // Its rows write into the new to-do's own reminders.
                for (QWidget* row : ReminderRowList()) row->setProperty("vexaToDoReminder", QVariant());
            } else {
                Rule().SetStartDate(d);
            }
        }
    }

    // The field definitions, in their own committed transaction.
    WriteFieldDefinitions();

    // The participants: links, invitation bookkeeping and the questions.
    const TParticipantsField::TStoreStep step = Partic->StoreSteps(*FToDo, !isNew && IsChanged(), true);
    if (step == TParticipantsField::ssStop) return stop();
    if (step == TParticipantsField::ssDeleted) {
        FToDos->DeleteItem(FToDo, true, false);
        FModalResult = mrOk;
        CloseWindow();
        return;
    }

    WriteFieldValues();
    ApplyValuesToToDo();
    if (!repeatOn && FToDo->HasRepeatInfo()) FToDo->DropRepeatInfo();

    // The list stores all its to-dos in one transaction of its own.
    try {
        FToDos->Store(false);
    } catch (const ETextTooLong& E) {
        // The store refused before writing; the window stays open.
        ToDoStoreMessage(this, E.Message(), GetLangStr(80), MB_OK | MB_ICONERROR);
        return stop();
    } catch (...) {
        stop();
        throw;
    }

    // Invitations, replies and cancellations, when online.
    Partic->MailAfterStore(*FToDo, false);

    // The location list keeps what was typed, as the event editor's does.
    Location->ItemSaved(FDB.get());
    if (Sender == static_cast<QObject*>(OKBtn)) {
        LastSavedItemLink = FToDo->GetLink();
        FModalResult = mrOk;
    }
    if (isNew)
        if (IMainWindow* main = ToDoStoreMainForm()) main->SetJustCreatedItemID(FToDo->idItem());
    if (!FStoreFromCloseQuery) CloseWindow();
}

void TToDoDialog::ApplyValuesToToDo() {
    TToDo& todo = *FToDo;
    todo.SetTitleHTML(TitleEd->GetText());
    todo.SetTextHTML(TextMem->GetText());
    todo.SetStartTime(StartValue());
    todo.SetEndTime(DueValue());
    todo.SetShowInSchedule(ShowInSchCB->isChecked());
    todo.SetFloating(FloatingCB->isChecked() && FloatingCB->isEnabled());
    todo.SetPriority(3 - qMax(0, PriorityCB->currentIndex()));
    const int status = StatusCB->currentIndex();
    if (status == 0 || status == 1) {
        todo.SetStatus(TItemStatus(status));
        // On a server the choice becomes the default access of new items.
        if (TaskDialogOnServer(*FDB)) FDB->SetNewItemAccess(todo.Access(), ReadOnlyCB->isChecked() ? 0 : ~quint64(0));
    }
    todo.SetStatusReadOnly(ReadOnlyCB->isChecked());
    todo.SetLocation(LocationCB->currentText());
    todo.Category().SetidCategory(CategoryOfEntry(CategoryCB, CategoryCB->currentIndex()));
    StoreReminders();
    todo.SetidParent(FidParent);
    todo.SetCompletion(GetCompletion());
    if (const qint32 list = ListCB->currentIndex() >= 0 ? ListCB->currentData().toInt() : 0; list != 0)
        todo.SetidList(list);
}

// ---- closing ------------------------------------------------------------------------------

void TToDoDialog::CancelBtnClick() {
    FModalResult = mrNo;
    close();
}

bool TToDoDialog::FormCloseQuery() {
    if (FCloseQueryOff) return true;
    if (FModalResult != mrNone && FModalResult != mrCancel) return true;
    if (auto* second = dynamic_cast<TTaskDialog*>(FSecondForm.data()); second && SecondPan->isVisible()) {
        // The embedded event editor asks its own question.
        second->FModalResult = FModalResult;
        const bool close = second->FormCloseQuery();
        FModalResult = second->FModalResult;
        return close;
    }
    if (!(FModified || FReminderModified || IsChanged())) return true;
    const int answer = ToDoStoreMessage(this, GetLangStr(191), GetLangStr(82), MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDCANCEL) return false;
    if (answer == IDYES) {
        FModalResult = mrOk;
        FStoreFromCloseQuery = true;
        struct TReset {
            bool& Flag;
            ~TReset() { Flag = false; }
        } reset{FStoreFromCloseQuery};
        OKBtnClick(this);
    }
    return true;
}

void TToDoDialog::closeEvent(QCloseEvent* Event) {
    if (!FClosing && !FormCloseQuery()) {
        Event->ignore();
        return;
    }
    FClosing = true;
    Event->accept();
    TAppWindowForm::closeEvent(Event);
}

void TToDoDialog::CloseWindow() {
    FCloseQueryOff = true;
    FClosing = true;
    // An embedded editor closes its host window.
    if (!isWindow())
        if (QWidget* host = window(); host && host != this) {
            host->close();
            return;
        }
    close();
}

void TToDoDialog::FormDestroy() {
    if (IMainWindow* main = ToDoStoreMainForm()) main->DeleteItemWindow(this);
    if (FShownOnce && isWindow() && PageControl1->currentWidget() == ToDoTS && !FModal) {
        Settings::Layout::ToDoEdMaximized.Set(isMaximized());
        if (!isMaximized()) Settings::Layout::SetWindowBounds(QStringLiteral("ToDoEd"), geometry());
    }
    if (AssigneeFrame2) AssigneeFrame2->Done();
    DoneEditorFrames(*this);
    const bool needNew = FNeedNew;
    TUndoStack* undo = FUndoStack;
    const qint64 parent = FToDo ? FToDo->idParent() : FidParent;
    const qint32 list = FToDo ? FToDo->idList() : FidList;
    FToDo = nullptr;
    FToDos.reset();
    FFields.reset();
    FLists.reset();
    FCategories.reset();
    FDB.reset();
    if (needNew)
        QMetaObject::invokeMethod(
            qApp, [parent, list, undo] { ShowNewToDoDialog(parent, list, undo, -1); }, Qt::QueuedConnection);
}

void TToDoDialog::SaveAndNewBtnClick() {
    FNeedNew = true;
    FModalResult = mrOk;
    try {
        OKBtnClick(this);
    } catch (...) {
        FNeedNew = false;
        throw;
    }
    if (FModalResult == mrNone) FNeedNew = false;
}

void TToDoDialog::DeleteBtnClick(bool Shift) {
    if (!FToDo) return;
    if (FDeleted) {
        RestoreToDos(*FDB, QString::number(FToDo->idItem()), 0);
        ReloadShownTrash();
    } else {
        if (!Partic->CancelBeforeDelete(FToDo, false)) {
            FModalResult = mrNone;
            return;
        }
        // A to-do unlocked in the window can be deleted.
        FToDo->SetStatusReadOnly(ReadOnlyCB->isChecked());
        FToDos->DeleteItem(FToDo, !Shift, false);
        FToDo = nullptr;
    }
    CloseWindow();
}

int TToDoDialog::ExecModal() {
    return RunEditorModal(*this, FModal, FModalResult);
}
