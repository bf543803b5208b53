#include "modules/editor/ToolbarChooser.h"

#include "core/utils/LangText.h"
#include "ui/foundation/PickMenus.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QAbstractItemView>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

TSelTBItemsDialog* ToolbarChooserOpen = nullptr;

// The overflow submenus carry these help contexts and are never listed.
bool ToolbarChooserIsOverflow(const QAction* A) {
    const int H = MenuItemData(A).HelpContext;
    return H == 99 || H == 100;
}

} // namespace

TSelTBItemsDialog* ToolbarItemChooser() {
    return ToolbarChooserOpen;
}

TSelTBItemsDialog::TSelTBItemsDialog(QWidget* Parent) : QDialog(Parent) {
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    setWindowTitle(GetLangStr(540));
    setAutoFillBackground(true);
    auto* V = new QVBoxLayout(this);
    Label1 = new QLabel(GetLangStr(541), this);
    Label1->setWordWrap(true);
    V->addWidget(Label1);
    ItemsTB = new QToolBar(this);
    V->addWidget(ItemsTB);
    auto* Panel1 = new QHBoxLayout;
    Label2 = new QLabel(GetLangStr(553), this);
    NumRowsCB = new QComboBox(this);
    Panel1->addWidget(Label2);
    Panel1->addSpacing(12);
    Panel1->addWidget(NumRowsCB, 1);
    V->addLayout(Panel1);
    connect(NumRowsCB, &QComboBox::activated, this, [this](int) { NumRowsCBClick(); });
    // Presses outside close it; so does the program losing activation.
    qApp->installEventFilter(this);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState S) {
        if (S != Qt::ApplicationActive) reject();
    });
}

TSelTBItemsDialog::~TSelTBItemsDialog() {
    qApp->removeEventFilter(this);
}

void TSelTBItemsDialog::Fill(QWidget* Toolbar, const QStringList* Hidden) {
    ItemsTB->clear();
    for (QAction* A : Toolbar->actions()) {
        if (ToolbarChooserIsOverflow(A)) continue;
        if (A->isSeparator()) {
            ItemsTB->addSeparator();
            continue;
        }
        const qint64 Tag = MenuItemData(A).Tag;
        if (Tag >= 0) continue; // only the commands that carry a text id
        QAction* Item = ItemsTB->addAction(Tag == -696 ? GetLangStr(696) : A->text());
        if (Tag != -696) Item->setIcon(A->icon());
        Item->setCheckable(true);
        Item->setChecked(Hidden ? !Hidden->contains(QString::number(-Tag)) : A->isVisible());
        TMenuItemData D;
        D.Tag = Tag;
        SetMenuItemData(Item, D);
        connect(Item, &QAction::triggered, this, [this, Item] {
            if (FOnSelectClick) FOnSelectClick(Item);
        });
    }
    NumRowsCB->clear();
    QStringList Rows;
    for (int i = 0;; ++i) {
        const QString S = GetLangStrItem(3612, i);
        if (S.isEmpty() || i > 20) break;
        Rows << S;
    }
    // The second and third entries are not offered.
    for (int i = 0; i < Rows.size(); ++i)
        if (i != 1 && i != 2) NumRowsCB->addItem(Rows[i]);
    if (NumRowsCB->count() < 2) {
        NumRowsCB->clear();
        NumRowsCB->addItems({QStringLiteral("1"), QStringLiteral("2")});
    }
    NumRowsCB->setCurrentIndex(FMultiline && *FMultiline ? 1 : 0);
}

void TSelTBItemsDialog::FormShow() {
    adjustSize();
    if (QScreen* S = QGuiApplication::screenAt(pos()))
        move(std::clamp(x(), S->availableGeometry().left(), std::max(S->availableGeometry().left(),
                                                                     S->availableGeometry().right() - width())),
             std::clamp(y(), S->availableGeometry().top(), std::max(S->availableGeometry().top(),
                                                                    S->availableGeometry().bottom() - height())));
}

void TSelTBItemsDialog::NumRowsCBClick() {
    if (!FMultiline) return;
    const bool Multi = NumRowsCB->currentIndex() == 1;
    if (Multi == *FMultiline) return;
    *FMultiline = Multi;
    if (FOnSelectClick) FOnSelectClick(nullptr);
}

bool TSelTBItemsDialog::eventFilter(QObject* Watched, QEvent* E) {
    if (E->type() == QEvent::MouseButtonPress && isVisible()) {
        auto* M = static_cast<QMouseEvent*>(E);
        const bool Button = M->button() == Qt::LeftButton || M->button() == Qt::RightButton ||
                            M->button() == Qt::MiddleButton;
        QWidget* W = qobject_cast<QWidget*>(Watched);
        const bool Inside = W && (W == this || isAncestorOf(W));
        const bool InList = NumRowsCB->view() && NumRowsCB->view()->isVisible();
        if (Button && !Inside && !InList && !frameGeometry().contains(M->globalPosition().toPoint())) reject();
    }
    return QDialog::eventFilter(Watched, E);
}

void ShowToolbarItemChooser(const QPoint& At, QWidget* Toolbar, const std::function<void(QAction*)>& Handler,
                            bool* Multiline, const QStringList* Hidden) {
    TSelTBItemsDialog D;
    ToolbarChooserOpen = &D;
    D.FMultiline = Multiline;
    D.FOnSelectClick = Handler;
    D.Fill(Toolbar, Hidden);
    D.move(At);
    D.FormShow();
    D.exec();
    ToolbarChooserOpen = nullptr;
}

void LastMoreSMIPopup(QMenu* Menu, QWidget* Toolbar) {
    for (QAction* Item : Menu->actions()) {
        // A button shared with the toolbar mirrors itself.
        if (Item->isSeparator() || Toolbar->actions().contains(Item)) continue;
        const qint64 Tag = MenuItemData(Item).Tag;
        bool On = false;
        for (QAction* A : Toolbar->actions())
            if (A != Item && MenuItemData(A).Tag == Tag) {
                On = A->isEnabled();
                break;
            }
        Item->setEnabled(On);
    }
}
