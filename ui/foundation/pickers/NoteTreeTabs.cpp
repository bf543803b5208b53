/*
 * Wraps the tab control so that callers can fill it, read it and follow its changes without
 * including its headers. The methods pass straight through to FControl, which is created under
 * Parent and not deleted here.
 */
#include "ui/foundation/pickers/NoteTreeTabs.h"

#include "ui/foundation/tabs/VexaTabControl.h"

TNoteTreeTabs::TNoteTreeTabs(QWidget* Parent) : FControl(new TVexaTabControl(Parent)) {
    FControl->setObjectName(QStringLiteral("TreesTC"));
    FControl->SetTabOrientation(toBottom);
    FControl->SetMultiLine(true);
}

QWidget* TNoteTreeTabs::Widget() const { return FControl; }

void TNoteTreeTabs::SetTabs(const QList<std::pair<QString, int>>& CaptionsAndTags) {
    FControl->Tabs().Clear();
    for (const auto& [caption, tag] : CaptionsAndTags) {
        TVexaTabCollectionItem* tab = FControl->Tabs().Add();
        tab->SetCaption(caption);
        tab->Tag = tag;
    }
}

int TNoteTreeTabs::Count() const { return FControl->Tabs().Count(); }
int TNoteTreeTabs::TabIndex() const { return FControl->TabIndex(); }
void TNoteTreeTabs::SetTabIndex(int Index) { FControl->SetTabIndex(Index); }
// Index is passed on unchecked and should lie between 0 and Count() - 1; the same holds for
// TabCaption.
int TNoteTreeTabs::TabTag(int Index) const { return FControl->Tabs().Items(Index)->Tag; }
QString TNoteTreeTabs::TabCaption(int Index) const { return FControl->Tabs().Items(Index)->Caption(); }

void TNoteTreeTabs::SetOnChange(std::function<void()> OnChange) {
    // Drops the sender the control passes along. The stored function may be empty, hence the test;
    // setting another one replaces it.
    FControl->OnChange = [OnChange = std::move(OnChange)](QObject*) {
        if (OnChange) OnChange();
    };
}
