#include "modules/editor/FramePdf.h"

#include "core/utils/LangText.h"
#include "modules/editor/WPViewPDF.h"

#include <QAction>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

TFramePdf::TFramePdf(QWidget* Parent) : QWidget(Parent) {
    auto* V = new QVBoxLayout(this);
    V->setContentsMargins(0, 0, 0, 0);
    V->setSpacing(0);
    TopPan = new QWidget(this);
    TopPan->setFixedHeight(32);
    auto* H = new QHBoxLayout(TopPan);
    H->setContentsMargins(5, 5, 5, 5);
    auto Button = [this, H](QAction*& Action, void (TFramePdf::*Slot)()) {
        Action = new QAction(this);
        QObject::connect(Action, &QAction::triggered, this, [this, Slot] { (this->*Slot)(); });
        auto* B = new QToolButton(TopPan);
        B->setDefaultAction(Action);
        B->setAutoRaise(true);
        H->addWidget(B);
    };
    Button(FirstMI, &TFramePdf::FirstMIClick);
    Button(PrevMI, &TFramePdf::PrevMIClick);
    PageLbl = new QLabel(QStringLiteral("1 / 99"), TopPan);
    H->addWidget(PageLbl);
    Button(NextMI, &TFramePdf::NextMIClick);
    Button(LastMI, &TFramePdf::LastMIClick);
    TitlePan = new QLabel(TopPan);
    TitlePan->setMinimumWidth(10);
    H->addWidget(TitlePan, 1);
    Button(PrintMI, &TFramePdf::PrintMIClick);
    Button(RotLeftMI, &TFramePdf::RotLeftMIClick);
    Button(ZoomOutMI, &TFramePdf::ZoomOutMIClick);
    Button(ZoomInMI, &TFramePdf::ZoomInMIClick);
    Button(SelectModeMI, &TFramePdf::SelectModeMIClick);
    SelectModeMI->setCheckable(true);
    V->addWidget(TopPan);
    PDF = new TWPViewPDF(this);
    V->addWidget(PDF, 1);
    PDF->OnChangeViewPage = [this] { PDFChangeViewPage(); };
    EditPM = new QMenu(this);
    CopyMI = EditPM->addAction(QString());
    CopyMI->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    QObject::connect(CopyMI, &QAction::triggered, this, [this] { CopyMIClick(); });
    QObject::connect(EditPM, &QMenu::aboutToShow, this, [this] { EditPMPopup(); });
    PDF->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(PDF, &QWidget::customContextMenuRequested, this,
                     [this](const QPoint& P) { EditPM->popup(PDF->mapToGlobal(P)); });
    LanguageChanged();
    UpdatePageBar();
}

void TFramePdf::LanguageChanged() {
    FirstMI->setText(GetLangStr(8904));
    PrevMI->setText(GetLangStr(8905));
    NextMI->setText(GetLangStr(8906));
    LastMI->setText(GetLangStr(8907));
    PrintMI->setText(GetLangStr(8900));
    RotLeftMI->setText(GetLangStr(8901));
    ZoomOutMI->setText(GetLangStr(8908));
    ZoomInMI->setText(GetLangStr(8909));
    SelectModeMI->setText(GetLangStr(8903));
    CopyMI->setText(GetLangStr(114));
}

void TFramePdf::showEvent(QShowEvent* E) {
    QWidget::showEvent(E);
    if (!FShownOnce) {
        FShownOnce = true;
        FormShow();
    }
}

void TFramePdf::FormShow() {
    QFont F = font();
    F.setPixelSize(12);
    setFont(F);
    PDF->SetBackground(palette().color(QPalette::Window));
}

void TFramePdf::ChangeFileName(const QString& Name) {
    if (Name == FFileName) return;
    FFileName = Name;
    UpdatePageBar();
}

void TFramePdf::FirstMIClick() { PDF->SetPage(1); }
void TFramePdf::LastMIClick() { PDF->SetPage(PDF->GetPageCount()); }
void TFramePdf::NextMIClick() {
    if (PDF->GetPage() < PDF->GetPageCount()) PDF->SetPage(PDF->GetPage() + 1);
}
void TFramePdf::PrevMIClick() {
    if (PDF->GetPage() > 1) PDF->SetPage(PDF->GetPage() - 1);
}
void TFramePdf::PrintMIClick() { PDF->PrintWithDialog(); }
void TFramePdf::RotLeftMIClick() { PDF->RotateAll(270); }
void TFramePdf::ZoomInMIClick() { PDF->ZoomIn(); }
void TFramePdf::ZoomOutMIClick() { PDF->ZoomOut(); }
void TFramePdf::SelectModeMIClick() {
    PDF->SetMouseMode(PDF->MouseMode() == TWPViewPDF::mmSelect ? TWPViewPDF::mmPan : TWPViewPDF::mmSelect);
    UpdatePageBar();
}
void TFramePdf::EditPMPopup() { CopyMI->setEnabled(PDF->HasSelection()); }
void TFramePdf::CopyMIClick() { PDF->CopySelection(); }
void TFramePdf::PDFChangeViewPage() { UpdatePageBar(); }

void TFramePdf::UpdatePageBar() {
    TitlePan->setText(QFileInfo(FFileName).fileName());
    TitlePan->setToolTip(FFileName);
    PageLbl->setText(QStringLiteral("%1 / %2").arg(PDF->GetPage()).arg(PDF->GetPageCount()));
    SelectModeMI->setChecked(PDF->MouseMode() == TWPViewPDF::mmSelect);
}
