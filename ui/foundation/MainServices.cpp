#include "ui/foundation/MainServices.h"

#include "ui/foundation/DialogService.h"

#include "ui/foundation/ImageList.h"
#include "ui/foundation/SystemColors.h"

#include <QPointer>
#include <QStringList>
#include <array>

namespace {
TDatabase* MainServicesDB = nullptr;
std::function<void()> MainServicesUpdateData;
std::function<void()> MainServicesUpdateSideBar;
std::array<QPointer<TImageList>, size_t(TMainImageList::Count)> MainServicesLists;
TColor MainServicesFrameColor = clBtnShadow;
std::function<void(const QString&)> MainServicesOptionsDialog;

} // namespace

TDatabase* MainDatabase() { return MainServicesDB; }
void SetMainDatabase(TDatabase* DB) { MainServicesDB = DB; }

void UpdateActiveFormData() {
    if (MainServicesUpdateData) MainServicesUpdateData();
}
void SetUpdateActiveFormDataHook(std::function<void()> Hook) { MainServicesUpdateData = std::move(Hook); }

void UpdateSideBar() {
    if (MainServicesUpdateSideBar) MainServicesUpdateSideBar();
}
void SetUpdateSideBarHook(std::function<void()> Hook) { MainServicesUpdateSideBar = std::move(Hook); }

TImageList* MainImageList(TMainImageList Which) { return MainServicesLists.at(size_t(Which)).data(); }
void SetMainImageList(TMainImageList Which, TImageList* List) { MainServicesLists.at(size_t(Which)) = List; }

TColor FrameColor() { return MainServicesFrameColor; }
void SetFrameColor(TColor Color) { MainServicesFrameColor = Color; }

bool ExecuteColorDialog(QWidget* Owner, TColor& Color) {
    return Dialogs().ChooseColor(Owner, Color);
}

bool ExecuteOpenDialog(QWidget* Owner, QString& FileName, const QString& DefaultExt, const QString& Filter) {
    TFileQuestion question;
    question.Owner = Owner;
    question.FileName = FileName;
    question.Filter = Filter;
    question.DefaultExt = DefaultExt;
    return Dialogs().OpenFile(question, FileName);
}

bool HasOptionsDialog() { return bool(MainServicesOptionsDialog); }
void ShowOptionsDialog(const QString& PageName) {
    if (MainServicesOptionsDialog) MainServicesOptionsDialog(PageName);
}
void SetShowOptionsDialogHook(std::function<void(const QString& PageName)> Hook) {
    MainServicesOptionsDialog = std::move(Hook);
}
