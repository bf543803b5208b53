/*
 * Ties the AI user's row in a list of users to the AI settings flows. Open reads the user's id and
 * builds the hook; Attach locks the row with that id and prepares a hidden hint label, which
 * Selected then shows or hides to suit the current row. Edit and Delete take a press only on that
 * row and run the shared flows over TAIUsersDialogSteps, whose steps call back into the hook or go
 * to the settings window's functions. Until Attach has set FList, the row checks find no AI row.
 */
#include "ai/host/windows/AIUsersDialogAI.h"

#include "ai/host/AIHostLog.h"
#include "ai/host/windows/AIUserSettingsFrm.h"
#include "ai/host/windows/AIWindowOps.h"
#include "ai/server/AIPipe.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"

#include <QLabel>
#include <QListWidget>

namespace {

// The AI user as the store finds it: its id, or 0 without one.
qint32 FindAIUserId() {
    std::unique_ptr<TAIUsers> users = NewAIUserStore();
    TAIUserInfo info;
    return users->Find(info) ? info.IdUser : 0;
}

} // namespace

TAIUsersDialogAI* TAIUsersDialogAI::Open(QObject* Dialog) {
    qint32 id = 0;
    try {
        id = FindAIUserId();
    } catch (const std::exception& e) {
        AIHostLog(QStringLiteral("AI users dialog: the AI user could not be read (") +
                  AIExceptionClassName(e) + QStringLiteral("); the dialog did not open"));
        ShowAIError(GetLangStr(7541));
        return nullptr;
    }
    // Null also comes back, without a message, when UsersDialogHookWanted declines the state.
    if (!UsersDialogHookWanted(id > 0 ? udsExists : udsNone)) return nullptr;
    return new TAIUsersDialogAI(Dialog, id);
}

TAIUsersDialogAI::TAIUsersDialogAI(QObject* Owner, qint32 IdUser) : QObject(Owner), FIdUser(IdUser) {}

bool TAIUsersDialogAI::IsAIRow(int Index) const {
    if (!FList || Index < 0 || Index >= FList->count()) return false;
    // A row with no id in Qt::UserRole gives an invalid QVariant, whose toInt would be 0, so
    // validity is checked before the comparison.
    const QVariant id = FList->item(Index)->data(Qt::UserRole);
    return id.isValid() && IsAIUserId(id.toInt(), FIdUser);
}

int TAIUsersDialogAI::AIRowIndex() const {
    if (!FList) return -1;
    for (int i = 0; i < FList->count(); ++i)
        if (IsAIRow(i)) return i;
    return -1;
}

void TAIUsersDialogAI::Attach(QListWidget* List, QWidget* Anchor) {
    FList = List;
    const int row = AIRowIndex();
    // On this return FHint stays null, which makes ShowHint do nothing from then on.
    if (row < 0 || UsersDialogAction(true, udcAttach) != 3) return;
    QListWidgetItem* item = FList->item(row);
    item->setFlags(item->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable));
    FListHeight = FList->height();
    QWidget* parent = FList->parentWidget();
    FHint = new QLabel(parent);
    FHint->setWordWrap(true);
    FHint->setText(GetLangStr(7540));
    const int right = Anchor ? Anchor->geometry().right() : FList->geometry().right();
    // The label gets its full width first because LabelLineCount wraps at the current width; then
    // it is moved to the list's bottom edge. With the list at y 10 and 200 high, a 34 pixel hint
    // lands at y 176.
    FHint->setGeometry(FList->x(), FList->y(), std::max(1, right - FList->x() + 1), FList->height());
    const int height = LinesHeight17(LabelLineCount(FHint));
    FHint->setGeometry(FList->x(), FList->y() + FList->height() - height, FHint->width(), height);
    FHint->hide();
}

void TAIUsersDialogAI::Selected() {
    if (FHint && FList) ShowHint(IsAIRow(FList->currentRow()));
}

void TAIUsersDialogAI::ShowHint(bool Show) {
    // isVisibleTo asks for the label's own state, so the test also holds while the dialog is not
    // on screen.
    if (!FHint || !FList || FHint->isVisibleTo(FHint->parentWidget()) == Show) return;
    if (Show)
        FList->resize(FList->width(), FHint->y() - ScaleByDPI(10) - FList->y());
    else
        FList->resize(FList->width(), FListHeight);
    FHint->setVisible(Show);
    if (FList->currentItem()) FList->scrollToItem(FList->currentItem());
}

bool TAIUsersDialogAI::Edit() {
    if (!FList || !IsAIRow(FList->currentRow())) return false;
    AIHostLog(QStringLiteral("AI users dialog: Edit on the AI user opens its settings"));
    TAIUsersDialogSteps steps(*this);
    RunUsersDlgEdit(steps);
    return true;
}

bool TAIUsersDialogAI::Delete() {
    if (!FList || !IsAIRow(FList->currentRow())) return false;
    AIHostLog(QStringLiteral("AI users dialog: Delete on the AI user goes to its removal"));
    TAIUsersDialogSteps steps(*this);
    RunUsersDlgDelete(steps);
    return true;
}

bool TAIUsersDialogAI::Skips(qint32 IdUser) const {
    return UsersDialogAction(IsAIUserId(IdUser, FIdUser), udcOK) == 4;
}

bool TAIUsersDialogAI::StillAIUser() {
    // Reads the store again, so an AI user made anew under another id counts as gone. A read error
    // passes to the caller as an exception.
    const qint32 id = FindAIUserId();
    return id > 0 && id == FIdUser;
}

void TAIUsersDialogAI::DropAIRow() {
    const int row = AIRowIndex();
    // takeItem hands the item over to the caller, so it has to be deleted here.
    if (row >= 0) delete FList->takeItem(row);
    ShowHint(false);
}

void TAIUsersDialogSteps::OpenSettings() {
    ShowAISettings();
}
bool TAIUsersDialogSteps::Confirm(const QString& Question) {
    return ShowMessageBoxOwned(nullptr, Question, GetLangStr(82),
                               MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
}
TAISettingsRun TAIUsersDialogSteps::Remove() {
    return RemoveAIUserFromSettings(FAI.FIdUser);
}
TAIUsersDlgAIState TAIUsersDialogSteps::ReadAIUser() {
    return FAI.StillAIUser() ? udsExists : udsNone;
}
void TAIUsersDialogSteps::DropRow() {
    FAI.DropAIRow();
}
void TAIUsersDialogSteps::ShowError(const QString& Text) {
    ShowAIError(Text);
}
void TAIUsersDialogSteps::Log(const QString& Line) {
    AIHostLog(Line);
}
