/*
 * Shows the installed languages in a combo box and switches to the one picked. Rows are ordered by
 * name, so each carries its index in LanguageList as item data, and that index rather than the row
 * goes to SetLanguage.
 */
#include "ui/foundation/pickers/LangDlg.h"

#include "core/settings/Languages.h"
#include "core/utils/DesktopServices.h"
#include "ui/foundation/ControlHelpers.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TLanguagesDialog::TLanguagesDialog(QWidget* Parent) : QDialog(Parent) {
    setObjectName(QStringLiteral("LanguagesDialog"));
    Label1 = new QLabel(QStringLiteral("Please choose program language:"), this);
    LanguagesCB = new QComboBox(this);
    LanguagesCB->setObjectName(QStringLiteral("LanguagesCB"));
    LanguagesCB->setMaxVisibleItems(12);
    SetComboItemHeight(LanguagesCB, ScaleByDPI(16));
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(LanguagesCB);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    layout->addLayout(buttons);
}

void ChooseLanguage() {
    // With one language or none there is nothing to choose.
    if (LanguageList.size() < 2) return;
    TLanguagesDialog dialog;
    dialog.setWindowTitle(QGuiApplication::applicationDisplayName() + QStringLiteral(" language"));
    for (size_t i = 0; i < LanguageList.size(); ++i) {
        const QString& name = LanguageList[i].Name;
        // The list keeps itself sorted by name.
        int at = 0;
        // Finds the first row whose name sorts after this one. German, English and French at
        // indexes 0, 1 and 2 end up as English (1), French (2), German (0); equal names keep the
        // list's order.
        while (at < dialog.LanguagesCB->count() &&
               QString::localeAwareCompare(dialog.LanguagesCB->itemText(at), name) <= 0)
            ++at;
        dialog.LanguagesCB->insertItem(at, name, int(i));
    }
    // The row is looked up by name because it differs from the list index. An index outside the
    // list leaves the combo box as it is.
    if (CurrentLanguage >= 0 && size_t(CurrentLanguage) < LanguageList.size())
        dialog.LanguagesCB->setCurrentIndex(dialog.LanguagesCB->findText(LanguageList[size_t(CurrentLanguage)].Name));
    if (dialog.exec() != QDialog::Accepted) return;
    const int chosen = dialog.LanguagesCB->currentData().toInt();
    // Without a current row the data converts to 0, which is also a real index, so the row is
    // checked before the language is loaded.
    if (dialog.LanguagesCB->currentIndex() >= 0) SetLanguage(chosen);
}
