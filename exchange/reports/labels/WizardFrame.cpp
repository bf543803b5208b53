#include "exchange/reports/labels/WizardFrame.h"

#include "core/items/Contact.h"
#include "core/items/ModuleViews.h"
#include "core/items/View.h"
#include "core/platform/VexaError.h"
#include "core/platform/richtext/RVNative.h"
#include "core/settings/Folders.h"
#include "core/settings/Settings.h"
#include "core/utils/IniFile.h"
#include "core/utils/LangText.h"
#include "core/utils/ShellServices.h"
#include "core/utils/UserPrompts.h"
#include "exchange/reports/Report.h"
#include "exchange/reports/ReportPrinters.h"
#include "exchange/reports/UserDataSet.h"
#include "exchange/reports/ui/PreviewFrm.h"
#include "ui/foundation/richtext/RichViewEdit.h"
#include "ui/shell/MainForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTextCursor>
#include <QVBoxLayout>

namespace {

constexpr int MaxTemplateContent = 16 * 1024 * 1024; // hex digits of one design

} // namespace

TWizardFrame::TWizardFrame() = default;
TWizardFrame::~TWizardFrame() = default;

QVBoxLayout* TWizardFrame::BuildFrame(QDialog& Dialog, const QString& ObjectName, int Title,
                                      int ContactsCaption) {
    FDialog = &Dialog;
    Dialog.setObjectName(ObjectName);
    Dialog.setWindowTitle(GetLangStr(Title));
    Dialog.resize(920, 560);
    auto* outer = new QVBoxLayout(&Dialog);
    auto* body = new QHBoxLayout;
    outer->addLayout(body, 1);
    LVActions = new QListWidget(&Dialog);
    LVActions->setFixedWidth(150);
    LVActions->setSelectionMode(QAbstractItemView::NoSelection);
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
    QObject::connect(BtBack, &QPushButton::clicked, FDialog, [this] { BtBackClick(); });
    QObject::connect(BtNext, &QPushButton::clicked, FDialog, [this] { BtNextClick(); });
    QObject::connect(BtCancel, &QPushButton::clicked, FDialog, &QDialog::reject);
}

void TWizardFrame::ShowPage(int Index) {
    pcPages->setCurrentIndex(Index);
    BtBack->setEnabled(Index > 0);
    BtNext->setText(GetLangStr(Index == pcPages->count() - 1 ? 3501 : 15));
    for (int i = 0; i < LVActions->count(); ++i) {
        QFont font = LVActions->font();
        font.setBold(i == Index);
        LVActions->item(i)->setFont(font);
    }
    if (Index == 2 && FEditor) FEditor->setFocus();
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
    rbAll->setChecked(true);
    cl->addWidget(rgWhat);
    tbLoadTemplate = new QPushButton(GetLangStr(7022));
    cl->addWidget(tbLoadTemplate, 0, Qt::AlignLeft);
    cl->addStretch();
    pcPages->addWidget(contacts);
}

void TWizardFrame::CheckSelection(bool Wanted) {
    const QString selection = Selection ? Selection() : QString();
    (Wanted && selection.contains(QLatin1Char(',')) ? rbSelected : rbAll)->setChecked(true);
}

void TWizardFrame::AddPrinterControls(QGridLayout* Layout) {
    Layout->addWidget(new QLabel(GetLangStr(7014)), 0, 0);
    cbPrinters = new QComboBox;
    for (const TReportPrinter& p : ReportPrinters().Printers())
        cbPrinters->addItem(p.Name);
    cbPrinters->setCurrentIndex(ReportPrinters().PrinterIndex());
    Layout->addWidget(cbPrinters, 0, 1);
    Layout->addWidget(new QLabel(GetLangStr(3805)), 1, 0);
    CopiesUD = new QSpinBox;
    CopiesUD->setRange(1, 100);
    Layout->addWidget(CopiesUD, 1, 1);
    CollateCB = new QCheckBox(GetLangStr(3806));
    CollateCB->setChecked(true);
    Layout->addWidget(CollateCB, 2, 1);
    QObject::connect(CopiesUD, &QSpinBox::valueChanged, FDialog, [this] { CopiesEChange(); });
    QObject::connect(cbPrinters, &QComboBox::activated, FDialog,
                     [](int Index) { ReportPrinters().SetPrinterIndex(Index); });
}

QGroupBox* TWizardFrame::Summary(std::initializer_list<std::pair<int, QLabel**>> Rows) {
    auto* summary = new QGroupBox(GetLangStr(7015));
    auto* ml = new QGridLayout(summary);
    int row = 0;
    for (const auto& [caption, value] : Rows) {
        ml->addWidget(new QLabel(GetLangStr(caption)), row, 0);
        *value = new QLabel;
        ml->addWidget(*value, row, 1);
        ++row;
    }
    return summary;
}

void TWizardFrame::OpenContacts(TDB* DB) {
    if (!DB) return;
    ContView = std::make_unique<TContactView>(*DB, false, false);
    ContView->Load(0);
    for (qsizetype i = 0; i < ContView->Fields().Count(); ++i) {
        FieldNames.append(ContView->Fields()[i]->Name());
        FieldIDs.append(ContView->Fields()[i]->idField());
    }
}

void TWizardFrame::LoadChosenContacts() {
    if (!ContView) return;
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
    pmFields->clear();
    for (qsizetype i = 0; i < FieldNames.size(); ++i)
        QObject::connect(pmFields->addAction(FieldNames[i]), &QAction::triggered, FDialog,
                         [Insert, i] { Insert(int(i)); });
}

void TWizardFrame::ConnectButtons(TRichViewEdit* Editor, TLockedSetting<QString>& Folder, int FilterCaption,
                                  const QString& Suffix) {
    FEditor = Editor;
    QObject::connect(btInsField, &QPushButton::clicked, FDialog,
                     [this] { pmFields->popup(btInsField->mapToGlobal(btInsField->rect().bottomLeft())); });
    QObject::connect(btPreview, &QPushButton::clicked, FDialog, [this] {
        TfrxReport report;
        TfrxUserDataSet contacts;
        BuildReport(report, contacts, true);
        PreviewReport(report);
        FEditor->setFocus();
    });
    auto ask = [this, &Folder, FilterCaption, Suffix](bool Saving) {
        const QString dir = Folder.Get();
        const QString start = !TemplateName.isEmpty() ? TemplateName : !dir.isEmpty() ? dir : DataDir;
        QFileDialog dialog(FDialog, GetLangStr(Saving ? 7021 : 7022), start,
                           GetLangStr(FilterCaption) + QStringLiteral(" (*.") + Suffix + QLatin1Char(')'));
        dialog.setDefaultSuffix(Suffix);
        dialog.setAcceptMode(Saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
        const QString file = dialog.selectedFiles().front();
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
    report.PrintOptions.Collate = CollateCB->isChecked();
    report.PrintOptions.Copies = Copies;
    try {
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
    item.StyleNo = Editor->CurTextStyleNo();
    item.Text = QLatin1Char('<') + Name + QLatin1Char('>');
    item.Tag = Tag;
    block.Para.Items.push_back(item);
    content.Body.push_back(block);
    Editor->InsertContent(std::move(content));
    Editor->setFocus();
}

QString TemplateContentText(const QByteArray& Data) {
    return QString::fromLatin1(Data.toHex().toUpper());
}

bool DecodeTemplateContent(const QString& Hex, QByteArray& Data) {
    static const QRegularExpression hexDigits(QStringLiteral("^[0-9A-Fa-f]*$"));
    TRVContent content;
    Data = QByteArray::fromHex(Hex.toLatin1());
    return Hex.size() % 2 == 0 && Hex.size() <= MaxTemplateContent && hexDigits.match(Hex).hasMatch() &&
           RVLoadNative(Data, content);
}

QString ActiveModuleSelection() {
    auto* main = dynamic_cast<TMainForm*>(MainForm());
    return main && main->FActiveForm ? main->FActiveForm->GetSelection(false) : QString();
}
