/*
 * Edits the page layout of a printer in a modal dialog, working in millimetres whatever unit the
 * layout came in. The constructor copies paper, orientation and margins from the printer into the
 * controls, and PaperChanged keeps the size fields in step with the chosen paper. Only accept
 * writes back, building a new layout from the controls, so cancelling leaves the printer as it
 * was. The printer is held by reference and has to outlive the dialog.
 */
#include "exchange/reports/PageSetupDlg.h"

#include "core/utils/LangText.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// The papers offered, by their page size ids; the last entry is a custom size.
constexpr QPageSize::PageSizeId PageSetupPapers[] = {QPageSize::A3, QPageSize::A4, QPageSize::A5,
                                                      QPageSize::B5, QPageSize::Letter, QPageSize::Legal,
                                                      QPageSize::Executive};

// One decimal means that values are rounded to tenths of a millimetre: a margin of 10.0076 coming
// from inches shows as 10.0.
QDoubleSpinBox* PageSetupSpin(QWidget* Parent, double Max, const QString& Name) {
    auto* spin = new QDoubleSpinBox(Parent);
    spin->setObjectName(Name);
    spin->setDecimals(1);
    spin->setRange(0, Max);
    return spin;
}

} // namespace

TPageSetupDlg::TPageSetupDlg(QPrinter& Printer, QWidget* Parent) : QDialog(Parent), FPrinter(Printer) {
    setObjectName(QStringLiteral("PageSetupDlg"));
    setWindowTitle(GetLangStr(9160));
    const QPageLayout layout = Printer.pageLayout();
    const QSizeF size = layout.pageSize().size(QPageSize::Millimeter);
    const QMarginsF margins = layout.margins(QPageLayout::Millimeter);

    auto* paperBox = new QFormLayout;
    PaperCB = new QComboBox(this);
    PaperCB->setObjectName(QStringLiteral("PaperCB"));
    for (QPageSize::PageSizeId id : PageSetupPapers) PaperCB->addItem(QPageSize::name(id), int(id));
    PaperCB->addItem(GetLangStr(9162), int(QPageSize::Custom));
    WidthSE = PageSetupSpin(this, 2000, QStringLiteral("WidthSE"));
    HeightSE = PageSetupSpin(this, 2000, QStringLiteral("HeightSE"));
    // Raises the lower limit from 0, so that a custom paper cannot have a side without length.
    WidthSE->setMinimum(10);
    HeightSE->setMinimum(10);
    WidthSE->setValue(size.width());
    HeightSE->setValue(size.height());
    // A paper that is not offered gives -1 and selects the last entry, the custom size, so the
    // custom entry has to stay last. Its width and height are already in the fields.
    const int known = PaperCB->findData(int(layout.pageSize().id()));
    PaperCB->setCurrentIndex(known >= 0 ? known : PaperCB->count() - 1);
    paperBox->addRow(GetLangStr(9161), PaperCB);
    paperBox->addRow(GetLangStr(9163), WidthSE);
    paperBox->addRow(GetLangStr(9164), HeightSE);

    auto* orientation = new QHBoxLayout;
    PortraitRB = new QRadioButton(GetLangStrItem(9165, 0), this);
    LandscapeRB = new QRadioButton(GetLangStrItem(9165, 1), this);
    PortraitRB->setObjectName(QStringLiteral("PortraitRB"));
    LandscapeRB->setObjectName(QStringLiteral("LandscapeRB"));
    (layout.orientation() == QPageLayout::Landscape ? LandscapeRB : PortraitRB)->setChecked(true);
    orientation->addWidget(PortraitRB);
    orientation->addWidget(LandscapeRB);
    orientation->addStretch();

    auto* marginGroup = new QGroupBox(GetLangStr(9166), this);
    auto* marginForm = new QFormLayout(marginGroup);
    // Left, top, right, bottom is the order of the values, the names and the captions, and accept
    // passes the fields to QMarginsF in the same order. Changing one means changing them all.
    const double values[4] = {margins.left(), margins.top(), margins.right(), margins.bottom()};
    const char* names[4] = {"LeftSE", "TopSE", "RightSE", "BottomSE"};
    for (int i = 0; i < 4; ++i) {
        MarginSE[i] = PageSetupSpin(marginGroup, 500, QString::fromLatin1(names[i]));
        MarginSE[i]->setValue(values[i]);
        marginForm->addRow(GetLangStrItem(9167, i), MarginSE[i]);
    }

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(GetLangStr(10), QDialogButtonBox::AcceptRole)->setObjectName(QStringLiteral("OKBtn"));
    buttons->addButton(GetLangStr(11), QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("CancelBtn"));
    // QDialog::accept is virtual, so this connection reaches the override below, which stores the
    // layout.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* main = new QVBoxLayout(this);
    main->addLayout(paperBox);
    main->addLayout(orientation);
    main->addWidget(marginGroup);
    main->addWidget(buttons);
    // Connected only after the first selection was made, so the call below has to set the initial
    // state of the size fields.
    connect(PaperCB, &QComboBox::currentIndexChanged, this, [this] { PaperChanged(); });
    PaperChanged();
}

// A listed paper locks the size fields and shows its standard portrait size, such as 210 by 297
// for A4. Switching to custom keeps the last numbers as a starting point.
void TPageSetupDlg::PaperChanged() {
    const auto id = QPageSize::PageSizeId(PaperCB->currentData().toInt());
    const bool custom = id == QPageSize::Custom;
    WidthSE->setEnabled(custom);
    HeightSE->setEnabled(custom);
    if (!custom) {
        const QSizeF size = QPageSize::size(id, QPageSize::Millimeter);
        WidthSE->setValue(size.width());
        HeightSE->setValue(size.height());
    }
}

void TPageSetupDlg::accept() {
    const auto id = QPageSize::PageSizeId(PaperCB->currentData().toInt());
    // ExactMatch keeps a typed size as it is: 209.5 by 297 stays custom, where a fuzzy match would
    // turn it into A4.
    const QPageSize size = id == QPageSize::Custom
                               ? QPageSize(QSizeF(WidthSE->value(), HeightSE->value()), QPageSize::Millimeter,
                                           QString(), QPageSize::ExactMatch)
                               : QPageSize(id);
    QPageLayout layout(size, LandscapeRB->isChecked() ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(MarginSE[0]->value(), MarginSE[1]->value(), MarginSE[2]->value(),
                                 MarginSE[3]->value()),
                       QPageLayout::Millimeter);
    // Keeps the entered margins from being held to the printer's minimum margins.
    layout.setMode(QPageLayout::FullPageMode);
    // The layout is set before the dialog closes, so a caller can read it from the printer as soon
    // as exec returns.
    FPrinter.setPageLayout(layout);
    QDialog::accept();
}
