/*
 * Supplies what a report wizard built on TWizardFrame shares: the page stack with its step list,
 * the contacts page, the format bar, the printer controls, template files, preview and printing. A
 * wizard calls BuildFrame first, adds its pages, then calls FinishFrame and ConnectButtons.
 * Toolbar handlers store the chosen value in a member and call the virtual ApplyTextStyle, whose
 * conversion comes back to ConvertFont. In the other direction, ShowEditorStyle copies the caret's
 * style to the toolbar while IgnoreChanges is set. The free functions build and check the design
 * content placed in the editor.
 */
#include "exchange/reports/labels/WizardFrame.h"

#include <algorithm>

#include "core/items/Contact.h"
#include "core/items/ModuleViews.h"
#include "core/items/View.h"
#include "core/platform/VexaError.h"
#include "core/platform/richtext/RVNative.h"
#include "core/settings/Folders.h"
#include "core/settings/Settings.h"
#include "core/utils/FileUtils.h"
#include "core/utils/IniFile.h"
#include "core/utils/LangText.h"
#include "core/utils/ShellServices.h"
#include "core/utils/UserPrompts.h"
#include "exchange/reports/Report.h"
#include "exchange/reports/ReportPrinters.h"
#include "exchange/reports/UserDataSet.h"
#include "exchange/reports/ui/PreviewFrm.h"
#include "ui/foundation/DialogService.h"
#include "ui/foundation/Forms.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/foundation/richtext/RichViewEdit.h"
#include "ui/foundation/widgets/EditCommands.h"
#include "ui/shell/MainWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QIcon>
#include <QImage>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPixmap>
#include <QPrinter>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTextCursor>
#include <QVBoxLayout>

namespace {

// Two digits make a byte, so a decoded design has at most 8 MiB.
constexpr int MaxTemplateContent = 16 * 1024 * 1024; // hex digits of one design

// A colour button: its face, then a bar below its caption in the colour it
// shows, or an empty grey outline when that colour is none.
class TColorBarButton : public QPushButton {
public:
    // The colour is asked for at each paint and not stored, so whoever changes it has to call
    // update() on the button.
    TColorBarButton(const QString& Text, std::function<QColor()> Shown) : QPushButton(Text), FShown(std::move(Shown)) {
        // At this height the colour bar runs from y 18 to y 23. A lower button would leave no room
        // for it under the caption.
        setMinimumHeight(26);
    }

protected:
    void paintEvent(QPaintEvent* Event) override {
        QPushButton::paintEvent(Event);
        QPainter p(this);
        const QColor color = FShown ? FShown() : QColor();
        // From (6, 18) inside the top-left corner to (6, 2) inside the bottom-right one.
        const QRect bar(QPoint(6, 18), QPoint(width() - 7, height() - 3));
        p.setPen(color.isValid() ? color : QColor(0xA0, 0xA0, 0xA0));
        p.setBrush(color.isValid() ? QBrush(color) : QBrush(Qt::NoBrush));
        p.drawRect(bar);
    }

private:
    std::function<QColor()> FShown;
};

// The step list: the current step bold behind an arrow, the steps done in
// the text colour, the steps to come in grey.
class TStepDelegate : public QStyledItemDelegate {
public:
    // Current points at the frame's step number and is read while painting, so a change shows
    // after a repaint without touching the list's items. The list is the parent and deletes the
    // delegate.
    TStepDelegate(QListWidget* List, const int* Current) : QStyledItemDelegate(List), FCurrent(Current) {}
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        const QSize size = QStyledItemDelegate::sizeHint(Option, Index);
        // The 16 pixels match the indent at which paint draws the caption, leaving room for the
        // arrow to its left.
        return {size.width() + 16, QFontMetrics(Option.font).boundingRect(QLatin1Char('0')).height() + 13};
    }
    void paint(QPainter* P, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        P->save();
        const int row = Index.row();
        QFont font = Option.font;
        font.setBold(row == *FCurrent);
        P->setFont(font);
        const QRect r = Option.rect;
        if (row == *FCurrent) {
            // The arrow: a small triangle pointing at the step's caption.
            const int cy = r.center().y();
            const QPoint tip[] = {{r.left() + 4, cy - 4}, {r.left() + 10, cy}, {r.left() + 4, cy + 4}};
            P->setPen(Qt::NoPen);
            P->setBrush(QColor(0x33, 0x33, 0x33));
            P->drawPolygon(tip, 3);
        }
        P->setPen(row <= *FCurrent ? QColor(0x33, 0x33, 0x33) : QColor(0xA0, 0xA0, 0xA0));
        P->drawText(r.adjusted(16, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, Index.data().toString());
        P->restore();
    }

private:
    const int* FCurrent;
};

const QString PictureFilter =
    QStringLiteral("Pictures|*.png;*.gif;*.jpg;*.jpeg;*.bmp;*.ico");

} // namespace

// When set, it replaces Qt's page setup dialog in btPropsClick. It is static, so one setting
// serves all wizards.
std::function<void(QWidget*, const QString&)> TWizardFrame::PrinterPropertiesHook;

TWizardFrame::TWizardFrame() = default;
TWizardFrame::~TWizardFrame() = default;

// Has to run before the other building steps, since they use FDialog and pcPages. The contacts
// page goes in here and is therefore page 0 in each wizard. The returned layout is passed on to
// FinishFrame, which puts the buttons under the body.
QVBoxLayout* TWizardFrame::BuildFrame(QDialog& Dialog, const QString& ObjectName, int Title,
                                      int ContactsCaption) {
    FDialog = &Dialog;
    Dialog.setObjectName(ObjectName);
    Dialog.setWindowTitle(GetLangStr(Title));
    Dialog.resize(920, 560);
    // The form's font, 13 pixels high in dark grey; the step list's 14 pixels.
    ApplyFormFont(&Dialog);
    QFont font = Dialog.font();
    font.setPixelSize(13);
    Dialog.setFont(font);
    QPalette palette = Dialog.palette();
    palette.setColor(QPalette::WindowText, QColor(0x33, 0x33, 0x33));
    palette.setColor(QPalette::Text, QColor(0x33, 0x33, 0x33));
    Dialog.setPalette(palette);
    auto* outer = new QVBoxLayout(&Dialog);
    auto* body = new QHBoxLayout;
    outer->addLayout(body, 1);
    LVActions = new QListWidget(&Dialog);
    LVActions->setFixedWidth(150);
    LVActions->setSelectionMode(QAbstractItemView::NoSelection);
    QFont steps = font;
    steps.setPixelSize(14);
    LVActions->setFont(steps);
    // The delegate receives the address of FStep, so ShowPage has to assign the number and repaint
    // the list.
    LVActions->setItemDelegate(new TStepDelegate(LVActions, &FStep));
    body->addWidget(LVActions);
    pcPages = new QStackedWidget(&Dialog);
    body->addWidget(pcPages, 1);
    AddContactsPage(ContactsCaption);
    return outer;
}

void TWizardFrame::FinishFrame(QVBoxLayout* Outer, std::initializer_list<int> Steps) {
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    BtBack = new QPushButton(GetLangStr(14));
    BtNext = new QPushButton(GetLangStr(15));
    BtCancel = new QPushButton(GetLangStr(11));
    buttons->addWidget(BtBack);
    buttons->addWidget(BtNext);
    buttons->addWidget(BtCancel);
    Outer->addLayout(buttons);
    for (int id : Steps)
        LVActions->addItem(GetLangStr(id));
    // The dialog is the context object of this and the other connections, so they are dropped when
    // the dialog goes. The Next handler is virtual and runs the wizard's own checks.
    QObject::connect(BtBack, &QPushButton::clicked, FDialog, [this] { BtBackClick(); });
    QObject::connect(BtNext, &QPushButton::clicked, FDialog, [this] { BtNextClick(); });
    QObject::connect(BtCancel, &QPushButton::clicked, FDialog, &QDialog::reject);
}

void TWizardFrame::ShowPage(int Index) {
    pcPages->setCurrentIndex(Index);
    BtBack->setEnabled(Index > 0);
    // The last page shows a different caption on the Next button, because there the button
    // finishes the wizard.
    BtNext->setText(GetLangStr(Index == pcPages->count() - 1 ? 3501 : 15));
    FStep = Index;
    LVActions->viewport()->update();
    // Page 2 is the design page. FEditor is null until ConnectButtons has stored it, so a page may
    // be shown before that.
    if (Index == 2 && FEditor) FEditor->setFocus();
    // The contacts, the sheet or the start label may have changed on earlier pages, so the summary
    // is computed anew whenever the last page appears.
    if (Index == pcPages->count() - 1) CopiesEChange();
}

void TWizardFrame::BtBackClick() {
    if (pcPages->currentIndex() > 0) ShowPage(pcPages->currentIndex() - 1);
}

void TWizardFrame::AddContactsPage(int Caption) {
    auto* contacts = new QWidget;
    auto* cl = new QVBoxLayout(contacts);
    auto* rgWhat = new QGroupBox(GetLangStr(Caption));
    auto* rl = new QVBoxLayout(rgWhat);
    rbAll = new QRadioButton(GetLangStrItem(7003, 0));
    rbSelected = new QRadioButton(GetLangStrItem(7003, 1));
    rl->addWidget(rbAll);
    rl->addWidget(rbSelected);
    // Both buttons have the group box as parent and exclude each other, so checking one is enough
    // to clear the other here and in CheckSelection.
    rbAll->setChecked(true);
    cl->addWidget(rgWhat);
    tbLoadTemplate = new QPushButton(GetLangStr(7022));
    cl->addWidget(tbLoadTemplate, 0, Qt::AlignLeft);
    cl->addStretch();
    pcPages->addWidget(contacts);
}

void TWizardFrame::CheckSelection(bool Wanted) {
    // A comma in the list of identifiers means more than one item: "12,15" can start on the
    // selection, while "12", an empty text or an unset Selection gives all contacts, even if the
    // selection was wanted.
    const QString selection = Selection ? Selection() : QString();
    (Wanted && selection.contains(QLatin1Char(',')) ? rbSelected : rbAll)->setChecked(true);
}

void TWizardFrame::AddPrinterControls(QGridLayout* Layout) {
    Layout->addWidget(new QLabel(GetLangStr(7014)), 0, 0);
    cbPrinters = new QComboBox;
    for (const TReportPrinter& p : ReportPrinters().Printers())
        cbPrinters->addItem(p.Name);
    // The rows were added in the order of the printer list, so a row number doubles as the printer
    // index, here and in the activated handler below.
    cbPrinters->setCurrentIndex(ReportPrinters().PrinterIndex());
    Layout->addWidget(cbPrinters, 0, 1);
    btProps = new QPushButton(GetLangStr(3802));
    Layout->addWidget(btProps, 0, 2);
    Layout->addWidget(new QLabel(GetLangStr(3805)), 1, 0);
    CopiesUD = new QSpinBox;
    // This raises the value from 0 to 1 before valueChanged is connected. CopiesEChange would
    // otherwise run while the wizard's summary labels do not exist yet.
    CopiesUD->setRange(1, 100);
    Layout->addWidget(CopiesUD, 1, 1);
    CollateCB = new QCheckBox(GetLangStr(3806));
    CollateCB->setChecked(true);
    Layout->addWidget(CollateCB, 2, 1);
    CollateImg = new QLabel;
    Layout->addWidget(CollateImg, 2, 2);
    // The check mark was set before the toggled signal was connected, so the first picture has to
    // be drawn by hand.
    CollateCBClick();
    auto propsEnabled = [this] {
        const TReportPrinter* current = ReportPrinters().Current();
        // Properties are offered for a printer without a device file, and disabled for one with
        // such a file or when there is no current printer.
        btProps->setEnabled(current && current->DeviceFile.isEmpty());
    };
    propsEnabled();
    QObject::connect(CopiesUD, &QSpinBox::valueChanged, FDialog, [this] { CopiesEChange(); });
    QObject::connect(cbPrinters, &QComboBox::activated, FDialog, [propsEnabled](int Index) {
        ReportPrinters().SetPrinterIndex(Index);
        propsEnabled();
    });
    QObject::connect(btProps, &QPushButton::clicked, FDialog, [this] { btPropsClick(); });
    QObject::connect(CollateCB, &QCheckBox::toggled, FDialog, [this] { CollateCBClick(); });
}

void TWizardFrame::btPropsClick() {
    const TReportPrinter* current = ReportPrinters().Current();
    if (!current) return;
    if (PrinterPropertiesHook) {
        PrinterPropertiesHook(FDialog, current->Name);
        return;
    }
    // Without a hook, Qt's page setup dialog is opened on a printer object bound to the current
    // printer by name.
    QPrinter printer;
    printer.setPrinterName(current->Name);
    QPageSetupDialog dialog(&printer, FDialog);
    dialog.exec();
}

void TWizardFrame::CollateCBClick() {
    if (CollateImg) CollateImg->setPixmap(CollatePicture(CollateCB->isChecked()));
}

QPixmap CollatePicture(bool Collate) {
    // Three copies of a three-page document, stacked as the printer hands them out.
    QPixmap picture(96, 40);
    picture.fill(Qt::white);
    QPainter p(&picture);
    QFont font = p.font();
    font.setPixelSize(9);
    p.setFont(font);
    for (int copy = 0; copy < 3; ++copy)
        for (int page = 0; page < 3; ++page) {
            // The page drawn last lies in front. Collated, each of the three stacks shows 3 - 2 =
            // 1 in front. Uncollated, a stack holds one page three times, so the fronts read 3, 2
            // and 1.
            const int number = Collate ? 3 - page : 3 - copy;
            // Stacks stand 32 pixels apart and sheets within one are shifted by 4. The last sheet
            // ends at x 2 + 64 + 8 + 18 = 92 and y 2 + 8 + 26 = 36, inside the 96 by 40 picture.
            const QRect sheet(2 + copy * 32 + page * 4, 2 + page * 4, 18, 26);
            p.setPen(Qt::black);
            p.setBrush(Qt::white);
            p.drawRect(sheet);
            // The front sheet covers the middle of those behind it, so it is the one that gets a
            // number.
            if (page == 2) p.drawText(sheet, Qt::AlignCenter, QString::number(number));
        }
    return picture;
}

// May be called before the editor exists: the handlers and the colour buttons ask CurrentEditor
// when they run and accept null.
void TWizardFrame::AddFormatBar(QHBoxLayout* Bar) {
    // Buttons as wide as their one or two letters, and a font box that does
    // not grow to the longest family name: the bar, and with it the wizard,
    // stays narrower than a screen.
    auto button = [&](const QString& Text, int Tag) {
        auto* b = new QPushButton(Text);
        // A tag of 0 stands for a button without a tooltip.
        if (Tag) b->setToolTip(GetLangStr(Tag));
        b->setFixedWidth(std::max(b->fontMetrics().horizontalAdvance(Text) + 16, 2 * b->fontMetrics().height()));
        Bar->addWidget(b);
        return b;
    };
    cmbFont = new QComboBox;
    cmbFont->setObjectName(QStringLiteral("cmbFont"));
    cmbFont->setEditable(true);
    cmbFont->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cmbFont->setMinimumContentsLength(14);
    cmbFont->addItems(QFontDatabase::families());
    Bar->addWidget(cmbFont);
    cmbFontSize = new QComboBox;
    cmbFontSize->setEditable(true);
    for (int size : {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72}) cmbFontSize->addItem(QString::number(size));
    Bar->addWidget(cmbFontSize);
    btnBold = button(QStringLiteral("B"), 450);
    btnItalic = button(QStringLiteral("I"), 451);
    btnUnderline = button(QStringLiteral("U"), 452);
    for (QPushButton* b : {btnBold, btnItalic, btnUnderline}) b->setCheckable(true);
    auto shown = [this](bool Back) {
        // Looks up the style at the caret when the button is painted. ValidTextNo turns the
        // editor's number into one that can index TextStyles.
        return [this, Back]() -> QColor {
            TRichViewEdit* e = CurrentEditor();
            if (!e) return {};
            const TFontInfo& f = e->Style().TextStyles[size_t(e->Style().ValidTextNo(e->CurTextStyleNo()))];
            return Back ? f.BackColor : f.Color;
        };
    };
    btnFontColor = new TColorBarButton(QStringLiteral("A"), shown(false));
    btnFontColor->setToolTip(GetLangStr(455));
    Bar->addWidget(btnFontColor);
    btnFontBackColor = new TColorBarButton(QStringLiteral("ab"), shown(true));
    btnFontBackColor->setToolTip(GetLangStr(456));
    Bar->addWidget(btnFontBackColor);
    btnLeft = button(QStringLiteral("L"), 0);
    btnCenter = button(QStringLiteral("C"), 0);
    btnRight = button(QStringLiteral("R"), 0);
    btnJustify = button(QStringLiteral("J"), 0);
    for (QPushButton* b : {btnLeft, btnCenter, btnRight, btnJustify}) b->setCheckable(true);
    btnLeft->setChecked(true);
    btnUndo = button(QStringLiteral("\u21B6"), 0);
    btnRedo = button(QStringLiteral("\u21B7"), 0);
    btPicture = button(GetLangStr(467), 0);

    QObject::connect(cmbFont, &QComboBox::activated, FDialog, [this] { cmbFontClick(); });
    // Covers typed names. The signal also comes when the box loses the focus, so the handler can
    // run without a new choice, and the same holds for the size box.
    QObject::connect(cmbFont->lineEdit(), &QLineEdit::editingFinished, FDialog, [this] { cmbFontClick(); });
    QObject::connect(cmbFontSize, &QComboBox::activated, FDialog, [this] { cmbFontSizeClick(); });
    QObject::connect(cmbFontSize->lineEdit(), &QLineEdit::editingFinished, FDialog, [this] { cmbFontSizeClick(); });
    QObject::connect(btnBold, &QPushButton::clicked, FDialog, [this] { ApplyTextStyle(450); });
    QObject::connect(btnItalic, &QPushButton::clicked, FDialog, [this] { ApplyTextStyle(451); });
    QObject::connect(btnUnderline, &QPushButton::clicked, FDialog, [this] { ApplyTextStyle(452); });
    QObject::connect(btnFontColor, &QPushButton::clicked, FDialog, [this] { btnFontColorClick(); });
    QObject::connect(btnFontBackColor, &QPushButton::clicked, FDialog, [this] { btnFontBackColorClick(); });
    for (QPushButton* b : {btnLeft, btnCenter, btnRight, btnJustify})
        QObject::connect(b, &QPushButton::clicked, FDialog, [this, b] {
            // Makes the four buttons exclusive by hand. A click on the pressed button would
            // release it, and this sets it again. It must precede the conversion, which reads the
            // alignment from the buttons through GetAlignment.
            for (QPushButton* other : {btnLeft, btnCenter, btnRight, btnJustify}) other->setChecked(other == b);
            if (TRichViewEdit* e = CurrentEditor()) {
                e->ApplyParaStyleConversion(1);
                e->setFocus();
            }
        });
    QObject::connect(btnUndo, &QPushButton::clicked, FDialog, [this] {
        if (TRichViewEdit* e = CurrentEditor()) RichEditUndo(e, true);
    });
    QObject::connect(btnRedo, &QPushButton::clicked, FDialog, [this] {
        if (TRichViewEdit* e = CurrentEditor()) e->redo();
    });
    QObject::connect(btPicture, &QPushButton::clicked, FDialog, [this] { btPictureClick(); });
}

int TWizardFrame::GetAlignment() const {
    if (btnLeft->isChecked()) return rvaLeft;
    if (btnRight->isChecked()) return rvaRight;
    if (btnCenter->isChecked()) return rvaCenter;
    // Justified is the answer for the last button and also when none is pressed.
    return rvaJustify;
}

void TWizardFrame::SetAlignmentButtons(int Alignment) {
    // An alignment other than right, centred or justified shows as left.
    QPushButton* pushed = Alignment == rvaRight ? btnRight : Alignment == rvaCenter ? btnCenter
                          : Alignment == rvaJustify ? btnJustify : btnLeft;
    for (QPushButton* b : {btnLeft, btnCenter, btnRight, btnJustify}) b->setChecked(b == pushed);
}

void TWizardFrame::cmbFontClick() {
    // A name the list lacks applies nothing.
    if (IgnoreChanges || cmbFont->currentText().isEmpty() || cmbFont->findText(cmbFont->currentText()) < 0) return;
    // Stored first, because ApplyTextStyle leads back to ConvertFont, which takes the name from
    // this member.
    FontName = cmbFont->currentText();
    ApplyTextStyle(453);
}

void TWizardFrame::cmbFontSizeClick() {
    if (IgnoreChanges || cmbFontSize->currentText().isEmpty()) return;
    bool ok = false;
    FontSize = cmbFontSize->currentText().toInt(&ok);
    // Text that is no whole number or lies outside 1 to 1638 falls back to 10 points: "12.5", "0"
    // and "2000" all give 10.
    if (!ok || FontSize <= 0 || FontSize > 1638) FontSize = 10;
    ApplyTextStyle(454);
}

void TWizardFrame::btnFontColorClick() {
    TRichViewEdit* e = CurrentEditor();
    if (!e) return;
    const TFontInfo& f = e->Style().TextStyles[size_t(e->Style().ValidTextNo(e->CurTextStyleNo()))];
    // Text without a colour of its own opens the dialog on black. Cancelling leaves FColor and the
    // text untouched.
    TColor color = FromQColor(f.Color.isValid() ? f.Color : QColor(Qt::black));
    if (!ExecuteColorDialog(FDialog, color)) return;
    FColor = ToQColor(color);
    ApplyTextStyle(455);
    btnFontColor->update();
}

void TWizardFrame::btnFontBackColorClick() {
    TRichViewEdit* e = CurrentEditor();
    if (!e) return;
    const TFontInfo& f = e->Style().TextStyles[size_t(e->Style().ValidTextNo(e->CurTextStyleNo()))];
    TColor color = f.BackColor.isValid() ? FromQColor(f.BackColor) : clWindow;
    if (!ExecuteColorDialog(FDialog, color)) return;
    // No colour becomes an invalid QColor, which the button paints as an empty outline. Other
    // values are resolved first, since a system colour such as clWindow is not a plain colour
    // value.
    FColor = color == clNone ? QColor() : ToQColor(ResolveColor(color));
    ApplyTextStyle(456);
    btnFontBackColor->update();
}

// Bold, italic and underline flip the bit in the font they are given, so bold text turns plain.
// The other codes copy the value stored by the toolbar handler. Text and background colour share
// FColor, which is why it is set right before the conversion.
void TWizardFrame::ConvertFont(TFontInfo& Font, int Code) const {
    switch (Code) {
    case 450: Font.Style ^= rvfsBold; break;
    case 451: Font.Style ^= rvfsItalic; break;
    case 452: Font.Style ^= rvfsUnderline; break;
    case 453: Font.FontName = FontName; break;
    // Sizes are kept in half points, so 12 points are stored as 24.
    case 454: Font.SizeHalfPoints = FontSize * 2; break;
    case 455: Font.Color = FColor; break;
    case 456: Font.BackColor = FColor; break;
    default: break;
    }
    // The changed font is a derived style and no longer the standard one that EmptyDesign sets up.
    Font.Standard = false;
}

void TWizardFrame::ShowEditorStyle(TRichViewEdit* Editor) {
    if (!Editor || !cmbFont) return;
    // The old value is restored at the end instead of false, so a call made while changes are
    // already being ignored does not switch them on again.
    const bool ignoring = IgnoreChanges;
    IgnoreChanges = true;
    const TFontInfo& f = Editor->Style().TextStyles[size_t(Editor->Style().ValidTextNo(Editor->CurTextStyleNo()))];
    const int font = cmbFont->findText(f.FontName);
    cmbFont->setCurrentIndex(font);
    // A font the list lacks leaves the box empty. cmbFontClick ignores an empty box, so the text
    // keeps its font.
    if (font < 0) cmbFont->setEditText(QString());
    cmbFontSize->setEditText(QString::number(f.SizeHalfPoints / 2));
    btnBold->setChecked(f.Bold());
    btnItalic->setChecked(f.Italic());
    btnUnderline->setChecked(f.Underline());
    const auto& paras = Editor->Style().ParaStyles;
    const int para = Editor->CurParaStyleNo();
    if (para >= 0 && para < int(paras.size())) SetAlignmentButtons(paras[size_t(para)].Alignment);
    // These buttons hold no colour themselves and have to be repainted to show that of the new
    // caret position.
    btnFontColor->update();
    btnFontBackColor->update();
    IgnoreChanges = ignoring;
}

void TWizardFrame::InsDateTimeMIClick(bool ShowDialog) {
    if (TRichViewEdit* e = CurrentEditor()) InsertDateTimeIntoControl(e, ShowDialog);
}

void TWizardFrame::btPictureClick() {
    TRichViewEdit* e = CurrentEditor();
    if (!e) return;
    QString file;
    if (!ExecuteOpenDialog(FDialog, file, QString(), PictureFilter) || file.isEmpty()) return;
    QFile f(file);
    TRVItemData item;
    // A file that cannot be read or holds no picture ends the command without a message and leaves
    // the design unchanged.
    if (!f.open(QIODevice::ReadOnly) || !MakeDesignPicture(f.readAll(), item)) return;
    TRVContent content;
    // The content carries a copy of the editor's own styles, so style numbers mean the same on
    // both sides.
    content.Style = e->Style();
    TRVBlockData block;
    block.Para.Items.push_back(item);
    content.Body.push_back(block);
    e->InsertContent(std::move(content));
    e->setFocus();
}

void EmptyDesign(TRichViewEdit* Editor, const QString& FontName) {
    TRVContent content;
    TFontInfo text;
    text.StyleName = QStringLiteral("Normal text");
    text.FontName = FontName;
    // Half points, which makes 12 points. This one text style and the one paragraph style below
    // get number 0 in their lists.
    text.SizeHalfPoints = 24;
    text.Color = Qt::black;
    text.Standard = true;
    content.Style.TextStyles = {text};
    TParaInfo para;
    para.Alignment = rvaLeft;
    content.Style.ParaStyles = {para};
    Editor->RVData().FromContent(std::move(content));
    Editor->LoadText(QString()); // and the undo history goes
}

bool MakeDesignPicture(const QByteArray& Data, TRVItemData& Item) {
    QImage image;
    if (Data.isEmpty() || !image.loadFromData(Data) || image.isNull()) return false;
    // Adds a transparent column on the right and a transparent row at the bottom: a picture of 200
    // by 100 becomes 201 by 101. The result is stored as PNG whatever the format of the input.
    QImage bitmap(image.width() + 1, image.height() + 1, QImage::Format_ARGB32);
    bitmap.fill(Qt::transparent);
    // The painter is a temporary that ends with this statement, so the bitmap is no longer being
    // painted on when it is saved.
    QPainter(&bitmap).drawImage(0, 0, image);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!bitmap.save(&buffer, "PNG") || !RVPictureItem(png, Item)) return false;
    Item.Picture.VAlign = rvvaBaseline;
    return true;
}

void TWizardFrame::AttachContextMenu(TRichViewEdit* Editor, bool WithDelete) {
    // The menu is built on the first call and shared by later editors, so WithDelete counts on
    // that first call. The commands act on CurrentEditor at the time of the click and not on the
    // editor passed in.
    if (!ContMenu) {
        ContMenu = new QMenu(FDialog);
        auto command = [this](int Text, auto Run) {
            QAction* a = ContMenu->addAction(GetLangStr(Text));
            QObject::connect(a, &QAction::triggered, FDialog, [this, Run] {
                if (TRichViewEdit* e = CurrentEditor()) Run(e);
            });
            return a;
        };
        command(113, [](TRichViewEdit* e) { e->cut(); });
        command(114, [](TRichViewEdit* e) { e->copy(); });
        command(115, [](TRichViewEdit* e) { e->paste(); });
        if (WithDelete) DeleteMI = command(34, [](TRichViewEdit* e) { e->textCursor().removeSelectedText(); });
        command(116, [](TRichViewEdit* e) {
            e->selectAll();
            e->viewport()->update();
        });
        ContMenu->addSeparator();
        Insertfield1 = ContMenu->addMenu(GetLangStr(2910));
        // The date and time entries are reached by their shortcuts only.
        InsDateTimeMI = new QAction(FDialog);
        InsDateTimeDialogMI = new QAction(FDialog);
        InsDateTimeMI->setShortcut(ShortCutToKeySequence(GetShortCut(199, false)));
        InsDateTimeDialogMI->setShortcut(ShortCutToKeySequence(GetShortCut(198, false)));
        for (QAction* a : {InsDateTimeMI, InsDateTimeDialogMI}) {
            a->setShortcutContext(Qt::WindowShortcut);
            // An action that is in no menu has to belong to a widget for its shortcut to work.
            FDialog->addAction(a);
        }
        QObject::connect(InsDateTimeMI, &QAction::triggered, FDialog, [this] { InsDateTimeMIClick(false); });
        QObject::connect(InsDateTimeDialogMI, &QAction::triggered, FDialog, [this] { InsDateTimeMIClick(true); });
    }
    Editor->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(Editor, &QWidget::customContextMenuRequested, FDialog, [this, Editor](const QPoint& At) {
        // The editor that was clicked takes the focus before the menu opens.
        ContMenuPopup(Editor);
        ContMenu->popup(Editor->viewport()->mapToGlobal(At));
    });
}

void TWizardFrame::ContMenuPopup(TRichViewEdit* Editor) {
    Editor->setFocus();
}

QGroupBox* TWizardFrame::Summary(std::initializer_list<std::pair<int, QLabel**>> Rows) {
    auto* summary = new QGroupBox(GetLangStr(7015));
    auto* ml = new QGridLayout(summary);
    int row = 0;
    for (const auto& [caption, value] : Rows) {
        // Each value label is handed back through the caller's pointer, which the wizard later
        // uses to write the numbers.
        ml->addWidget(new QLabel(GetLangStr(caption)), row, 0);
        *value = new QLabel;
        ml->addWidget(*value, row, 1);
        ++row;
    }
    return summary;
}

void TWizardFrame::OpenContacts(TDB* DB) {
    // Without a database the view stays null and the field lists stay empty. The methods that read
    // contacts check for that.
    if (!DB) return;
    ContView = std::make_unique<TContactView>(*DB, false, false);
    ContView->Load(0);
    for (qsizetype i = 0; i < ContView->Fields().Count(); ++i) {
        // The two lists are filled in step, so a field has the same index in both. Merge field
        // tags rely on this. The entries are appended, so a second call would list them twice.
        FieldNames.append(ContView->Fields()[i]->Name());
        FieldIDs.append(ContView->Fields()[i]->idField());
    }
}

void TWizardFrame::LoadChosenContacts() {
    if (!ContView) return;
    // Without a Selection function the choice of selected contacts falls back to loading all of
    // them.
    if (rbSelected->isChecked() && Selection)
        ContView->Contacts().Load(Selection());
    else
        ContView->Contacts().LoadAll();
    ContView->Sort();
}

int TWizardFrame::ContactRows() const {
    if (!ContView || !ContView->GetDataList()) return 0;
    return int(ContView->GetDataList()->Count());
}

void TWizardFrame::FillFieldMenu(std::function<void(int)> Insert) {
    for (QMenu* menu : {pmFields, Insertfield1}) {
        // The toolbar's menu and the context menu's submenu are created in different steps, and
        // one that does not exist yet is left out. Clearing removes the old entries, so the menus
        // can be filled again.
        if (!menu) continue;
        menu->clear();
        for (qsizetype i = 0; i < FieldNames.size(); ++i)
            QObject::connect(menu->addAction(FieldNames[i]), &QAction::triggered, FDialog,
                             [Insert, i] { Insert(int(i)); });
    }
}

// Folder is captured by reference and used at later clicks, so the setting has to outlive the
// dialog. The buttons and the field menu must exist before this call.
void TWizardFrame::ConnectButtons(TRichViewEdit* Editor, TLockedSetting<QString>& Folder, int FilterCaption,
                                  const QString& Suffix) {
    FEditor = Editor;
    // The drop-down triangle, light on a dark theme.
    QPixmap triangle(10, 6);
    triangle.fill(Qt::transparent);
    {
        // The painter lives in its own block, so it has ended before the pixmap is turned into an
        // icon.
        QPainter p(&triangle);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(IsDarkTheme() ? QColor(0xE0, 0xE0, 0xE0) : QColor(0x33, 0x33, 0x33));
        const QPointF corners[] = {{0, 0}, {10, 0}, {5, 6}};
        p.drawPolygon(corners, 3);
    }
    btInsField->setIcon(QIcon(triangle));
    // Puts the triangle to the right of the caption, where a drop-down arrow is expected.
    btInsField->setLayoutDirection(Qt::RightToLeft);
    QObject::connect(btInsField, &QPushButton::clicked, FDialog,
                     [this] { pmFields->popup(btInsField->mapToGlobal(btInsField->rect().bottomLeft())); });
    QObject::connect(btPreview, &QPushButton::clicked, FDialog, [this] {
        TfrxReport report;
        TfrxUserDataSet contacts;
        // Both objects live in this handler and are built anew for each preview, so the preview
        // reflects the state at the time of the click.
        BuildReport(report, contacts, true);
        PreviewReport(report);
        FEditor->setFocus();
    });
    auto ask = [this, &Folder, FilterCaption, Suffix](bool Saving) {
        const QString dir = Folder.Get();
        // The dialog starts at the template used last, else in the remembered folder, else in
        // DataDir. The test below decides whether that start is passed as a folder or as a file
        // name.
        const QString start = !TemplateName.isEmpty() ? TemplateName : !dir.isEmpty() ? dir : DataDir;
        TFileQuestion question;
        question.Owner = FDialog;
        question.Caption = GetLangStr(Saving ? 7021 : 7022);
        if (QFileInfo(start).isDir())
            question.Folder = start;
        else
            question.FileName = start;
        question.Filter = GetLangStr(FilterCaption) + QStringLiteral("|*.") + Suffix;
        question.DefaultExt = Suffix;
        QString file;
        const bool chosen =
            Saving ? Dialogs().SaveFile(question, file) : Dialogs().OpenFile(question, file);
        // Cancelling gives an empty text, on which the callers do nothing, and neither the folder
        // nor the template name changes.
        if (!chosen || file.isEmpty()) return QString();
        Folder = QFileInfo(file).absolutePath();
        TemplateName = file;
        return file;
    };
    QObject::connect(btSaveTemplate, &QPushButton::clicked, FDialog, [this, ask] {
        const QString file = ask(true);
        if (!file.isEmpty()) SaveTemplate(file);
    });
    QObject::connect(tbLoadTemplate, &QPushButton::clicked, FDialog, [this, ask] {
        const QString file = ask(false);
        if (!file.isEmpty()) LoadTemplate(file);
    });
}

void TWizardFrame::BeginTemplate(TMemIniFile& Ini, const QString& FileName, const QString& Section) const {
    // An existing file is read first, so sections and values that this wizard does not write
    // survive the saving.
    if (QFileInfo::exists(FileName)) Ini.LoadFromFile(FileName);
    Ini.WriteString(Section, QStringLiteral("Selected"),
                    rbSelected->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
}

bool TWizardFrame::ReadTemplate(TMemIniFile& Ini, const QString& FileName, const QString& Section) {
    if (Ini.LoadFromFile(FileName) && Ini.SectionExists(Section)) return true;
    Message(GetLangStr(7026));
    return false;
}

void TWizardFrame::ReadTemplateSelection(const TMemIniFile& Ini, const QString& Section) {
    // A stored "1" is a wish: CheckSelection grants it if more than one item is selected now, and
    // otherwise picks all contacts.
    CheckSelection(Ini.ReadString(Section, QStringLiteral("Selected"), QStringLiteral("0")) ==
                   QLatin1String("1"));
}

void TWizardFrame::Message(const QString& Text) {
    ShowMessageBoxOwned(FDialog, Text, FDialog->windowTitle(), 0);
}

void TWizardFrame::PrintAndAccept(const QString& Name, int Copies) {
    TfrxReport report;
    TfrxUserDataSet contacts;
    BuildReport(report, contacts, false);
    report.ReportName = Name;
    // Set after BuildReport, so the values chosen on the printer page have the last word.
    report.PrintOptions.Collate = CollateCB->isChecked();
    report.PrintOptions.Copies = Copies;
    try {
        // If preparing fails or an EVexaError is thrown, the wizard stays open with its settings.
        // It is accepted after the print call has returned.
        if (!report.PrepareReport()) return;
        PrintReportOnPrinter(report);
    } catch (const EVexaError& e) {
        Message(e.Message());
        return;
    }
    FDialog->accept();
}

void InsertMergeField(TRichViewEdit* Editor, const QString& Name, const QString& Tag) {
    // A field in the middle of a line keeps a blank from what stands before it.
    if (!Editor->textCursor().atBlockStart()) Editor->textCursor().insertText(QStringLiteral(" "));
    TRVContent content;
    content.Style = Editor->Style();
    TRVBlockData block;
    TRVItemData item;
    // The field takes the style at the caret and is one item, shown as the name in angle brackets.
    // The tag and not the visible text marks it as a field.
    item.StyleNo = Editor->CurTextStyleNo();
    item.Text = QLatin1Char('<') + Name + QLatin1Char('>');
    item.Tag = Tag;
    block.Para.Items.push_back(item);
    content.Body.push_back(block);
    Editor->InsertContent(std::move(content));
    Editor->setFocus();
}

QString TemplateContentText(const QByteArray& Data) {
    // Two hex digits per byte turn binary data into one line that fits an ini value: the bytes 0A
    // FF become "0AFF".
    return QString::fromLatin1(Data.toHex().toUpper());
}

bool DecodeTemplateContent(const QString& Hex, QByteArray& Data) {
    static const QRegularExpression hexDigits(QStringLiteral("^[0-9A-Fa-f]*$"));
    TRVContent content;
    Data = QByteArray::fromHex(Hex.toLatin1());
    // Since fromHex skips characters that are no hex digits, the text is checked separately for
    // even length, size and digits. The last test parses the bytes into a throwaway document. Data
    // is filled in even when the result is false.
    return Hex.size() % 2 == 0 && Hex.size() <= MaxTemplateContent && hexDigits.match(Hex).hasMatch() &&
           RVLoadNative(Data, content);
}

QString ActiveModuleSelection() {
    auto* main = ShellMainWindow();
    // Without a main window or an active form the selection is empty, which CheckSelection treats
    // as all contacts.
    TSyncForm* active = main ? main->ActiveForm() : nullptr;
    return active ? active->GetSelection(false) : QString();
}
