/*
 * Shows one centred label whose text is looked up from the view index, at construction and again
 * on each language change.
 */
#include "ui/shell/PlaceholderModuleForm.h"

#include "core/settings/Modules.h"

#include <QLabel>
#include <QVBoxLayout>

TPlaceholderModuleForm::TPlaceholderModuleForm(int ViewIndex, QWidget* Parent)
    : TSyncForm(Parent), FViewIndex(ViewIndex), FNameLab(new QLabel(this)) {
    // View index 3 gives "PlaceholderModuleForm3", which keeps the placeholders of different views
    // apart by name.
    setObjectName(QStringLiteral("PlaceholderModuleForm%1").arg(ViewIndex));
    FNameLab->setObjectName(QStringLiteral("ModuleNameLab"));
    FNameLab->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FNameLab);
    // Gives the label its first text, so it has to follow the label's creation.
    LanguageChanged();
}

QString TPlaceholderModuleForm::GetSelection(bool ForEdit) {
    (void)ForEdit;
    return QStringLiteral("0");
}

void TPlaceholderModuleForm::LanguageChanged() {
    // The caption in the language; the settings name when the text is missing.
    QString name = ModuleCaption(FViewIndex);
    if (name.isEmpty()) name = ModuleName(FViewIndex);
    FNameLab->setText(name);
    TSyncForm::LanguageChanged();
}
