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
std::function<bool(QWidget*, TColor&)> MainServicesColorDialog;
std::function<bool(QWidget*, QString&, const QString&, const QString&)> MainServicesOpenDialog;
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
    if (MainServicesColorDialog) return MainServicesColorDialog(Owner, Color);
    return Dialogs().ChooseColor(Owner, Color);
}

bool ExecuteOpenDialog(QWidget* Owner, QString& FileName, const QString& DefaultExt, const QString& Filter) {
    if (MainServicesOpenDialog) return MainServicesOpenDialog(Owner, FileName, DefaultExt, Filter);
    TFileQuestion question;
    question.Owner = Owner;
    question.FileName = FileName;
    question.Filter = Filter;
    question.DefaultExt = DefaultExt;
    return Dialogs().OpenFile(question, FileName);
}

void SetColorDialogHook(std::function<bool(QWidget*, TColor&)> Hook) { MainServicesColorDialog = std::move(Hook); }
void SetOpenDialogHook(std::function<bool(QWidget*, QString&, const QString&, const QString&)> Hook) {
    MainServicesOpenDialog = std::move(Hook);
}

bool HasOptionsDialog() { return bool(MainServicesOptionsDialog); }
void ShowOptionsDialog(const QString& PageName) {
    if (MainServicesOptionsDialog) MainServicesOptionsDialog(PageName);
}
void SetShowOptionsDialogHook(std::function<void(const QString& PageName)> Hook) {
    MainServicesOptionsDialog = std::move(Hook);
}
