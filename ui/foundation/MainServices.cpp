#include "ui/foundation/MainServices.h"

#include "ui/foundation/ImageList.h"
#include "ui/foundation/SystemColors.h"

#include <QColorDialog>
#include <QFileDialog>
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

// "Text files|*.txt|All files|*.*" → "Text files (*.txt);;All files (*.*)".
QString MainServicesQtFilter(const QString& Filter) {
    const QStringList parts = Filter.split(u'|');
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        out << parts[i] + QStringLiteral(" (") + QString(parts[i + 1]).replace(u';', u' ') + u')';
    return out.join(QStringLiteral(";;"));
}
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
    const QColor chosen = QColorDialog::getColor(ToQColor(Color), Owner);
    if (!chosen.isValid()) return false;
    Color = FromQColor(chosen);
    return true;
}

bool ExecuteOpenDialog(QWidget* Owner, QString& FileName, const QString& DefaultExt, const QString& Filter) {
    if (MainServicesOpenDialog) return MainServicesOpenDialog(Owner, FileName, DefaultExt, Filter);
    QFileDialog dialog(Owner, QString(), FileName, MainServicesQtFilter(Filter));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (!DefaultExt.isEmpty()) dialog.setDefaultSuffix(DefaultExt);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    FileName = dialog.selectedFiles().constFirst();
    return true;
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
