/*
 * Asks the user to pick one of several options by radio button. ExecuteRadioDialog fills a
 * TRBDialog on the stack, measures options and prompt, lays the controls out by hand and runs it
 * modally. The options live in FRadios and in the button group FButtons, where a button's id
 * equals its position in FRadios; this lets ItemIndex return the checked id directly. One
 * particular caption ties the answer to a stored setting.
 */
#include "ui/foundation/forms/RBDlg.h"

#include "core/settings/SettingsCatalogue.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/WindowUtils.h"

#include <QButtonGroup>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {

// The form's design, in pixels of a 96 dpi screen.
constexpr int RBDlgDesignWidth = 240;
constexpr int RBDlgMinWidth = 193;
constexpr int RBDlgMargin = 8;
constexpr int RBDlgGroupHeight = 60;
constexpr int RBDlgButtonWidth = 80;
constexpr int RBDlgButtonHeight = 26;
constexpr int RBDlgLabelTop = 12;
// The attach-files choice of the attachment panels.
constexpr int RBDlgAttachFilesText = 2322;

} // namespace

TRBDialog::TRBDialog(QWidget* Owner) : TParentModalForm(Owner) {
    setObjectName(QStringLiteral("RBDialog"));
    setMinimumWidth(RBDlgMinWidth);
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    Label1->setTextFormat(Qt::PlainText);
    Label1->hide();
    RadioGroup1 = new QGroupBox(this);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    // Constructed on the group box, the layout installs itself there; SetItems reaches it through
    // layout().
    new QVBoxLayout(RadioGroup1);
    FButtons = new QButtonGroup(this);
    FButtons->setExclusive(true);
    OKBtn = NewDialogButton(this, QStringLiteral("OKBtn"), -10, true);
    CancelBtn = NewDialogButton(this, QStringLiteral("CancelBtn"), -11);
    connect(OKBtn, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(mrCancel); });
    // The starting height is 8 + 60 + 8 + 26 + 8 = 110; ExecuteRadioDialog later adds to this or
    // takes from it.
    resize(RBDlgDesignWidth, RBDlgMargin + RBDlgGroupHeight + RBDlgMargin + RBDlgButtonHeight + RBDlgMargin);
    RadioGroup1->setGeometry(RBDlgMargin, RBDlgMargin, width() - 2 * RBDlgMargin, RBDlgGroupHeight);
}

// Replaces the former options; afterwards no option is checked until SetItemIndex is called.
void TRBDialog::SetItems(const QStringList& Items) {
    for (QRadioButton* radio : FRadios) {
        FButtons->removeButton(radio);
        // Deleting the button also takes it out of the group box and its layout.
        delete radio;
    }
    FRadios.clear();
    for (const QString& item : Items) {
        auto* radio = new QRadioButton(item, RadioGroup1);
        // The id is the size before the button is appended, hence its own index in FRadios.
        FButtons->addButton(radio, int(FRadios.size()));
        RadioGroup1->layout()->addWidget(radio);
        FRadios.push_back(radio);
    }
}

QStringList TRBDialog::Items() const {
    QStringList items;
    for (const QRadioButton* radio : FRadios)
        items.append(radio->text());
    return items;
}

int TRBDialog::ItemIndex() const {
    // checkedId gives -1 when no button is checked, the same value that stands for no choice in
    // SetItemIndex.
    return FButtons->checkedId();
}

void TRBDialog::SetItemIndex(int Index) {
    if (Index >= 0 && Index < int(FRadios.size())) {
        FRadios[size_t(Index)]->setChecked(true);
        return;
    }
    // No option checked: an exclusive group cannot uncheck its last one.
    FButtons->setExclusive(false);
    for (QRadioButton* radio : FRadios)
        radio->setChecked(false);
    // Exclusive mode has to return, or the user could check several options at once.
    FButtons->setExclusive(true);
}

void TRBDialog::showEvent(QShowEvent* Event) {
    TParentModalForm::showEvent(Event);
    BringWindowToFront(this);
}

bool ExecuteRadioDialog(QWidget* Owner, const QString& Caption, const QString& Prompt, const QString& GroupCaption,
                        const QStringList& Items, int& ItemIndex) {
    TRBDialog dialog(Owner);
    LocalizeComponent(&dialog);
    dialog.setWindowTitle(Caption);
    // An item with line breaks becomes several options, and ItemIndex counts these lines, not the
    // entries of Items. The pattern tries CR LF first, so that \"A\r\nB\" gives two options and
    // not an empty one between them.
    QStringList lines;
    for (const QString& item : Items)
        lines.append(item.split(QRegularExpression(QStringLiteral("\r\n|\r|\n"))));
    dialog.SetItems(lines);
    // The index is set after the options exist; one outside their range leaves them all unchecked.
    dialog.SetItemIndex(ItemIndex);

    const QFontMetrics metrics(dialog.font());
    dialog.RadioGroup1->setTitle(GroupCaption);
    // The group's own measure holds the indicators, the frame and the style's
    // margins, so that no option is cut at its end.
    dialog.RadioGroup1->ensurePolished();
    const QSize groupNeeds = dialog.RadioGroup1->sizeHint();
    int clientWidth = qMax(dialog.width(), groupNeeds.width() + 2 * RBDlgMargin);
    for (const QString& line : lines)
        clientWidth = qMax(clientWidth, metrics.horizontalAdvance(line) + ScaleByDPI(48));
    // The group gets the larger of a fixed allowance per line and its own size hint. Three lines
    // with a digit height of 9 need 3 * 24 = 72; if the hint is smaller, delta is 72 - 60 = 12 and
    // the dialog grows from 110 to 122. A small group can make delta negative and shrink the
    // dialog.
    const int delta = qMax(int(lines.size()) * (metrics.boundingRect(QStringLiteral("0")).height() + 15),
                           groupNeeds.height()) -
                      dialog.RadioGroup1->height();
    int clientHeight = dialog.height() + delta;
    int groupTop = dialog.RadioGroup1->y();
    const int groupHeight = dialog.RadioGroup1->height() + delta;
    if (!Prompt.isEmpty()) {
        dialog.Label1->setText(Prompt);
        const int labelWidth = clientWidth - 2 * RBDlgLabelTop;
        const int labelHeight = dialog.Label1->heightForWidth(labelWidth);
        dialog.Label1->setGeometry(RBDlgLabelTop, RBDlgLabelTop, labelWidth, labelHeight);
        dialog.Label1->show();
        // The form grows by the same amount as the group moves down, so the space for the buttons
        // below stays the same. The label starts at 12 and the group at 8 + labelHeight + 10,
        // which leaves 6 between them.
        clientHeight += labelHeight + 10;
        groupTop += labelHeight + 10;
    }
    dialog.resize(clientWidth, clientHeight);
    dialog.RadioGroup1->setGeometry(RBDlgMargin, groupTop, clientWidth - 2 * RBDlgMargin, groupHeight);
    const int buttonTop = clientHeight - RBDlgMargin - RBDlgButtonHeight;
    dialog.CancelBtn->setGeometry(clientWidth - RBDlgMargin - RBDlgButtonWidth, buttonTop, RBDlgButtonWidth,
                                  RBDlgButtonHeight);
    // Placed from Cancel leftwards, so Cancel must have its geometry first.
    dialog.OKBtn->setGeometry(dialog.CancelBtn->x() - RBDlgMargin - RBDlgButtonWidth, buttonTop, RBDlgButtonWidth,
                              RBDlgButtonHeight);

    // An untranslated text 2322 is empty and must not make every captionless
    // choice the attach-files one.
    const QString attachFiles = GetLangStr(RBDlgAttachFilesText);
    const bool isAttachChoice = !attachFiles.isEmpty() && dialog.windowTitle() == attachFiles;
    // For this choice the stored setting replaces the index the caller passed in: true checks
    // option 0, false option 1.
    if (isAttachChoice) dialog.SetItemIndex(Settings::Options::AddAttachmentByDefault ? 0 : 1);

    // Leaves both ItemIndex and the stored setting as they were.
    if (dialog.ShowParentModal() != mrOk) return false;
    ItemIndex = dialog.ItemIndex();
    if (isAttachChoice) Settings::Options::AddAttachmentByDefault = ItemIndex == 0;
    return true;
}

bool ExecuteRadioDialog(QWidget* Owner, const QString& Caption, const QStringList& Items, int& ItemIndex) {
    // An empty prompt keeps the label hidden and adds no height.
    return ExecuteRadioDialog(Owner, Caption, QString(), QString(), Items, ItemIndex);
}
