/*
 * Builds a modal dialog that lists the template variables in two groups and hands the chosen full
 * name to the caller. SelectTemplateVariable drives it: it constructs the widgets, calls FormShow
 * to set texts and fill the list, runs the dialog and reads the name back from VarNameLab. Each
 * list line carries a variable number, and a change of row leads to ShowVariable, which turns that
 * number into name, description and preview. The enabled state of InsertBtn marks whether the
 * current line can be chosen, and the double click relies on it too.
 */
#include "mail/messages/TemplVarsDlg.h"

#include "core/settings/SettingsMail.h"
#include "ui/foundation/SystemColors.h"
#include "core/utils/HTMLText.h"
#include "core/utils/LangText.h"
#include "mail/messages/MsgEditFrm.h"
#include "mail/messages/TemplateVars.h"
#include "mail/messages/WebBrowser.h"
#include "mail/window/MailHTML.h"
#include "ui/foundation/FontToCSS.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

// Item data slot for the variable number; 0 marks a group header, for the delegate as well as for
// the dialog.
constexpr int NumberRole = Qt::UserRole + 1;

// Headers bold at 4 pixels, variables at 16, both 3 pixels below the top.
class TVarsDraw : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Draws the whole line without the base class, so background and text colour must both be
    // chosen here for the selected state. The painter is shared by the lines of the view, hence
    // save and restore around the changes.
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        const bool Selected = Option.state & QStyle::State_Selected;
        const QPalette& P = Option.palette;
        Painter->save();
        Painter->fillRect(Option.rect, Selected ? P.highlight() : P.base());
        Painter->setPen(Selected ? P.highlightedText().color() : P.text().color());
        const bool Header = Index.data(NumberRole).toInt() == 0;
        QFont F = Option.font;
        F.setBold(Header);
        Painter->setFont(F);
        const QRect R = Option.rect.adjusted(Header ? 4 : 16, 3, 0, 0);
        Painter->drawText(R, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, Index.data(Qt::DisplayRole).toString());
        Painter->restore();
    }
    // The fixed height of 20 pixels suits the uniform item sizes the list is set to, as the view
    // then measures one item for them all.
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        return {QStyledItemDelegate::sizeHint(Option, Index).width(), 20};
    }
};

} // namespace

TTemplateVarsDialog::TTemplateVarsDialog(QWidget* Owner) : TParentModalForm(Owner) {
    setObjectName(QStringLiteral("TemplateVarsDialog"));
    resize(640, 440);
    VarsLB = new QListWidget(this);
    VarsLB->setObjectName(QStringLiteral("VarsLB"));
    VarsLB->setUniformItemSizes(true);
    VarsLB->setItemDelegate(new TVarsDraw(VarsLB));
    VarsLB->setFixedWidth(220);
    VarNameLab = new QLabel(this);
    VarNameLab->setObjectName(QStringLiteral("VarNameLab"));
    VarNameLab->setTextFormat(Qt::PlainText);
    DescLab = new QLabel(this);
    DescLab->setObjectName(QStringLiteral("DescLab"));
    DescLab->setWordWrap(true);
    DescLab->setTextFormat(Qt::PlainText);
    Label1 = new QLabel(this);
    auto* Frame = new QFrame(this);
    Frame->setFrameShape(QFrame::Box);
    Frame->setLineWidth(1);
    auto* FrameL = new QVBoxLayout(Frame);
    FrameL->setContentsMargins(1, 1, 1, 1);
    PreviewEd = new TWebBrowser(Frame);
    PreviewEd->setObjectName(QStringLiteral("PreviewEd"));
    FrameL->addWidget(PreviewEd);
    InsertBtn = new QPushButton(this);
    InsertBtn->setObjectName(QStringLiteral("InsertBtn"));
    InsertBtn->setDefault(true);
    CancelBtn = new QPushButton(this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));

    auto* Right = new QVBoxLayout;
    Right->addWidget(VarNameLab);
    Right->addWidget(DescLab);
    Right->addWidget(Label1);
    Right->addWidget(Frame, 1);
    auto* Top = new QHBoxLayout;
    Top->addWidget(VarsLB);
    Top->addLayout(Right, 1);
    auto* Buttons = new QHBoxLayout;
    Buttons->addStretch(1);
    Buttons->addWidget(InsertBtn);
    Buttons->addWidget(CancelBtn);
    auto* All = new QVBoxLayout(this);
    All->addLayout(Top, 1);
    All->addLayout(Buttons);

    connect(InsertBtn, &QPushButton::clicked, this, [this] { accept(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { reject(); });
    // Connected before FormShow fills the list, so selecting the first variable there already
    // updates the right side.
    connect(VarsLB, &QListWidget::currentRowChanged, this, [this](int) { ShowVariable(); });
    connect(VarsLB, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem*) { VarsLBDblClick(); });
}

void TTemplateVarsDialog::FormShow() {
    setWindowTitle(GetLangStr(6990));
    Label1->setText(GetLangStr(6995));
    InsertBtn->setText(GetLangStr(23));
    CancelBtn->setText(GetLangStr(11));
    QFont F = VarNameLab->font();
    F.setPixelSize(13);
    F.setBold(true);
    VarNameLab->setFont(F);
    PreviewEd->SetBrowseMode(true);
    PreviewEd->FForcedBWColors = true;
    PreviewEd->FDefFontColor = ToQColor(Settings::MailDefFont::Color.Get());
    // The preview is set up before this point because selecting a row loads it at once.
    FillVariables();
    // Row 0 is a header, so the first selectable variable is row 1.
    if (VarsLB->count() >= 2) VarsLB->setCurrentRow(1);
    ShowVariable();
}

void TTemplateVarsDialog::FillVariables() {
    VarsLB->clear();
    const auto Add = [this](const QString& Text, int Number) {
        auto* Item = new QListWidgetItem(Text, VarsLB);
        Item->setData(NumberRole, Number);
    };
    Add(GetLangStr(6991), 0);
    // The lines omit the group prefix: mid(6) cuts "Email." and mid(8) below cuts "Message.", so
    // number 2 shows "To" and number 103 shows "SenderName". With the headers this makes rows 1 to
    // 7 and 9 to 18. The loop bounds must agree with the ranges TemplateVariableName accepts.
    for (int N = 1; N <= 7; ++N) Add(TemplateVariableName(N).mid(6), N);
    Add(GetLangStr(6992), 0);
    for (int N = 100; N <= 109; ++N) Add(TemplateVariableName(N).mid(8), N);
}

// A row outside the list has no item and answers 0, the same as a header.
int TTemplateVarsDialog::LineNumber(int Line) const {
    const QListWidgetItem* Item = VarsLB->item(Line);
    return Item ? Item->data(NumberRole).toInt() : 0;
}

void TTemplateVarsDialog::ShowVariable() {
    const int Line = VarsLB->currentRow();
    // No current row gives -1 and a header 0; both leave Insert disabled, and the line index tells
    // them apart for the description further down.
    const int Number = Line < 0 ? -1 : LineNumber(Line);
    InsertBtn->setEnabled(Number > 0);
    if (Number > 0) {
        const QString Name = TemplateVariableName(Number);
        VarNameLab->setText(Name);
        VarNameLab->show();
        DescLab->setText(TemplateVarCaption(Name));
        // The values come from the composer that owns the dialog; with another owner the name and
        // description still appear but the preview is emptied.
        if (auto* Composer = dynamic_cast<TMessageEditForm*>(Owner())) {
            const QFont Font(Settings::MailDefFont::Name.Get(), Settings::MailDefFont::Size.Get());
            const QString Value = Composer->GetVariableValue(Name);
            // Message.HTMLBody is already markup and goes in as it is; the other values are plain
            // text and must be converted, or a "<" in a subject would be read as a tag.
            PreviewEd->SetSource(QStringLiteral("<div style=\"") +
                                 FontToCSS(Font, ToQColor(Settings::MailDefFont::Color.Get())) + QStringLiteral("\">") +
                                 (Name == QLatin1String("Message.HTMLBody") ? Value : PlainTextToHTML(Value)));
        } else {
            PreviewEd->SetSource(QString());
        }
        return;
    }
    // Hiding keeps the label's last text, so the name is valid only while Insert is enabled.
    VarNameLab->hide();
    // Row 0 heads the first group; a later line with number 0 can only be the second header, row
    // 8.
    DescLab->setText(Line == 0 ? GetLangStr(6993) : Line > 0 ? GetLangStr(6994) : QString());
    PreviewEd->SetSource(QString());
}

void TTemplateVarsDialog::VarsLBDblClick() {
    // A double click on a header does nothing, since Insert is disabled there.
    if (InsertBtn->isEnabled()) accept();
}

// Name stays untouched when the dialog is cancelled. On success it is the full name, such as
// "Email.To", not the shortened list text.
bool SelectTemplateVariable(QWidget* Composer, QString& Name) {
    TTemplateVarsDialog Dialog(Composer);
    Dialog.FormShow();
    if (Dialog.ShowParentModal() != mrOk) return false;
    Name = Dialog.VarNameLab->text();
    return !Name.isEmpty();
}
