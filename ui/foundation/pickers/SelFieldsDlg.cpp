#include "ui/foundation/pickers/SelFieldsDlg.h"

#include "core/items/View.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/UIValues.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/WindowUtils.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {
constexpr int SelFieldsFieldRole = Qt::UserRole + 1;
} // namespace

TSelectFieldsDialog::TSelectFieldsDialog(QWidget* Owner) : TParentModalForm(Owner) {
    setObjectName(QStringLiteral("SelectFieldsDialog"));
    SetTag(this, -1761);
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setMinimumSize(327, 278);
    setSizeGripEnabled(true);
    FieldsLB = new QListWidget(this);
    FieldsLB->setObjectName(QStringLiteral("FieldsLB"));
    FieldsLB->setSelectionMode(QAbstractItemView::MultiSelection);
    FieldsLB->setFlow(QListView::TopToBottom);
    FieldsLB->setWrapping(true);
    FieldsLB->setResizeMode(QListView::Adjust);
    FieldsLB->setUniformItemSizes(true);
    FieldsLB->viewport()->installEventFilter(this);
    InclNamesCB = new QCheckBox(this);
    InclNamesCB->setObjectName(QStringLiteral("InclNamesCB"));
    SetTag(InclNamesCB, -8526);
    InclNamesCB->setChecked(true);
    InclNamesCB->hide();
    OKBtn = NewDialogButton(this, QStringLiteral("OKBtn"), -10, true);
    CancelBtn = NewDialogButton(this, QStringLiteral("CancelBtn"), -11);
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        OKBtnClick();
        done(mrOk);
    });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(mrCancel); });
    connect(FieldsLB, &QListWidget::itemSelectionChanged, this, [this] { FieldsLBClick(); });
    FDropLine = new QFrame(FieldsLB->viewport());
    FDropLine->setFrameShape(QFrame::HLine);
    FDropLine->setLineWidth(2);
    FDropLine->hide();
    FScrollTimer = new QTimer(this);
    FScrollTimer->setInterval(50);
    connect(FScrollTimer, &QTimer::timeout, this, [this] {
        QScrollBar* bar = FieldsLB->horizontalScrollBar()->maximum() > 0 ? FieldsLB->horizontalScrollBar()
                                                                          : FieldsLB->verticalScrollBar();
        bar->setValue(bar->value() + FScrollStep);
    });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FieldsLB, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(InclNamesCB);
    bottom->addStretch();
    bottom->addWidget(OKBtn);
    bottom->addWidget(CancelBtn);
    layout->addLayout(bottom);
    resize(327, 278);
}

void TSelectFieldsDialog::FormShow() {
    QRect rect = UIValues::WindowRects::SelFieldsDlg.Get();
    if (rect.isEmpty()) rect = QRect(geometry().topLeft(), QSize(ScaleByDPI(327), ScaleByDPI(278)));
    setGeometry(FitRectToScreen(rect));
    LocalizeComponent(this);
    InclNamesCB->setChecked(Settings::Options::ExportIncludeNames.Get());
    FieldsLB->clear();
    if (FFields)
        for (qsizetype i = 0; i < FFields->Count(); ++i) {
            TField* field = FFields->Get(i);
            auto* item = new QListWidgetItem(field->Name(), FieldsLB);
            item->setData(SelFieldsFieldRole, QVariant::fromValue<quintptr>(quintptr(field)));
            item->setSelected(field->Visible());
        }
    FShown = true;
    FormResize();
    FieldsLBClick();
}

void TSelectFieldsDialog::FieldsLBClick() {
    OKBtn->setEnabled(!FieldsLB->selectedItems().isEmpty());
}

void TSelectFieldsDialog::FormResize() {
    const int width = FieldsLB->viewport()->width();
    FColumns = std::max(1, width / ScaleByDPI(140));
    const int height = FieldsLB->fontMetrics().height() + 4;
    FieldsLB->setGridSize(QSize(std::max(1, width / FColumns), height));
}

void TSelectFieldsDialog::FormCanResize() {
    if (!FShown || !isVisible()) return;
    const QScreen* screen = this->screen();
    if (!screen) return;
    const QRect avail = screen->geometry();
    if (width() <= avail.width() + 6 && height() <= avail.height() + 6)
        UIValues::WindowRects::SelFieldsDlg = geometry();
}

void TSelectFieldsDialog::resizeEvent(QResizeEvent* Event) {
    TParentModalForm::resizeEvent(Event);
    FormResize();
    FormCanResize();
}

void TSelectFieldsDialog::moveEvent(QMoveEvent* Event) {
    TParentModalForm::moveEvent(Event);
    FormCanResize();
}

void TSelectFieldsDialog::FieldsLBDragDrop(int Target) {
    const int from = FieldsLB->currentRow();
    if (Target < 0 || from < 0 || Target == from || Target >= FieldsLB->count()) return;
    QListWidgetItem* moved = FieldsLB->takeItem(from);
    auto* copy = new QListWidgetItem(moved->text());
    copy->setData(SelFieldsFieldRole, moved->data(SelFieldsFieldRole));
    delete moved;
    // Moving down: after the target, whose row went up by one with the take.
    FieldsLB->insertItem(Target, copy);
    copy->setSelected(false);
    FieldsLB->setCurrentItem(copy, QItemSelectionModel::NoUpdate);
    FieldsLBClick();
}

void TSelectFieldsDialog::OKBtnClick() {
    Settings::Options::ExportIncludeNames = InclNamesCB->isChecked();
    if (!FFields) return;
    for (int i = 0; i < FieldsLB->count(); ++i) {
        auto* field = reinterpret_cast<TField*>(FieldsLB->item(i)->data(SelFieldsFieldRole).value<quintptr>());
        field->SetVisible(FieldsLB->item(i)->isSelected());
        field->SetIndex(i);
    }
    for (int i = 0; i < FieldsLB->count(); ++i) {
        auto* field = reinterpret_cast<TField*>(FieldsLB->item(i)->data(SelFieldsFieldRole).value<quintptr>());
        const qsizetype at = FFields->IndexOfField(field->idField());
        if (at >= 0) FFields->Move(at, i);
    }
}

void TSelectFieldsDialog::ShowDropLine(int Target) {
    if (Target < 0 || Target == FDragFrom) {
        FDropLine->hide();
        return;
    }
    const QRect rect = FieldsLB->visualItemRect(FieldsLB->item(Target));
    const int y = Target > FDragFrom ? rect.bottom() : rect.top();
    FDropLine->setGeometry(rect.left(), y - 1, rect.width(), 3);
    FDropLine->show();
    FDropLine->raise();
}

void TSelectFieldsDialog::EndDrag() {
    FDragging = false;
    FDragFrom = -1;
    FDropLine->hide();
    FScrollTimer->stop();
}

bool TSelectFieldsDialog::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched != FieldsLB->viewport()) return TParentModalForm::eventFilter(Watched, Event);
    switch (Event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(Event);
        if (mouse->button() == Qt::LeftButton) {
            FPressAt = mouse->position().toPoint();
            QListWidgetItem* item = FieldsLB->itemAt(FPressAt);
            FDragFrom = item ? FieldsLB->row(item) : -1;
            FDragging = false;
        }
        break;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(Event);
        if (FDragFrom < 0 || !(mouse->buttons() & Qt::LeftButton)) break;
        const QPoint at = mouse->position().toPoint();
        if (!FDragging && (at - FPressAt).manhattanLength() >= QApplication::startDragDistance()) FDragging = true;
        if (!FDragging) break;
        QListWidgetItem* item = FieldsLB->itemAt(at);
        ShowDropLine(item ? FieldsLB->row(item) : -1);
        // Near an edge the list scrolls on while the button is held.
        const QRect area = FieldsLB->viewport()->rect();
        const int edge = ScaleByDPI(8);
        FScrollStep = at.x() < edge || at.y() < edge ? -1
                      : (at.x() > area.width() - edge || at.y() > area.height() - edge ? 1 : 0);
        if (FScrollStep != 0 && !FScrollTimer->isActive()) FScrollTimer->start();
        if (FScrollStep == 0) FScrollTimer->stop();
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(Event);
        if (mouse->button() != Qt::LeftButton || !FDragging) {
            EndDrag();
            break;
        }
        QListWidgetItem* item = FieldsLB->itemAt(mouse->position().toPoint());
        const int target = item ? FieldsLB->row(item) : -1;
        FieldsLB->setCurrentRow(FDragFrom, QItemSelectionModel::NoUpdate);
        EndDrag();
        FieldsLBDragDrop(target);
        return true;
    }
    default: break;
    }
    return TParentModalForm::eventFilter(Watched, Event);
}

bool SelectFields(QWidget* Owner, TFieldList& Fields, bool ShowInclNames) {
    TSelectFieldsDialog dialog(Owner);
    dialog.SetFields(&Fields);
    dialog.InclNamesCB->setVisible(ShowInclNames);
    dialog.FormShow();
    return dialog.ShowParentModal() == mrOk;
}
