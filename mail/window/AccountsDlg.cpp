#include "mail/window/AccountsDlg.h"

#include "core/items/RowWrites.h"
#include "mail/window/MessageWindowHooks.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/settings/ActionLog.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "core/utils/ShellServices.h"
#include "core/utils/UserPrompts.h"
#include "mail/model/MailAccount.h"
#include "mail/transfer/MailThread.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/shell/MainWindow.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QThread>
#include <QVBoxLayout>

namespace {

constexpr int AccountRole = Qt::UserRole;
constexpr qint64 SharedFoldersAccount = 1;

// Lines of the list: the selection of an unfocused list keeps a colour of
// its own, the default account's line is bold (the item's font), and the
// text starts a few pixels in.
class TAccountLineDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        const bool selected = Option.state & QStyle::State_Selected;
        const bool focused = Option.state & QStyle::State_HasFocus || (Option.widget && Option.widget->hasFocus());
        QColor back = Option.palette.color(QPalette::Base), fore = Option.palette.color(QPalette::Text);
        if (selected && focused) {
            back = Option.palette.color(QPalette::Highlight);
            fore = Option.palette.color(QPalette::HighlightedText);
        } else if (selected) {
            back = IsDarkTheme() ? QColor(0x50, 0x50, 0x50) : Option.palette.color(QPalette::Button);
        }
        Painter->save();
        Painter->fillRect(Option.rect, back);
        QFont font = Option.font;
        if (const QVariant f = Index.data(Qt::FontRole); f.isValid()) font = f.value<QFont>();
        Painter->setFont(font);
        Painter->setPen(fore);
        const QRect text = Option.rect.adjusted(ScaleByDPI(4), ScaleByDPI(1), 0, 0);
        Painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, Index.data().toString());
        Painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        QSize size = QStyledItemDelegate::sizeHint(Option, Index);
        size.setHeight(Option.fontMetrics.height() + 5);
        return size;
    }
};

QPushButton* NewButton(QWidget* Parent, const char* Name, int TextID) {
    auto* b = new QPushButton(GetLangStr(TextID), Parent);
    b->setObjectName(QString::fromLatin1(Name));
    SetTag(b, -TextID);
    return b;
}

// Whether a worker of the account is still at work (an account's IMAP
// manager counts while it runs actions).
bool AccountWorkersRunning(qint64 idAccount) {
    bool running = false;
    ForEachMailThread([&](TMailThread& Thread) {
        if (Thread.idAccount() == idAccount && Thread.isRunning() && Thread.IsRun()) running = true;
    });
    return running;
}

} // namespace

TAccountsDialog::TAccountsDialog(QWidget* Parent) : QDialog(Parent) {
    setObjectName(QStringLiteral("AccountsDialog"));
    setWindowTitle(GetLangStr(6466));
    AccountsLB = new QListWidget(this);
    AccountsLB->setObjectName(QStringLiteral("AccountsLB"));
    AccountsLB->setItemDelegate(new TAccountLineDelegate(AccountsLB));
    AddBtn = NewButton(this, "AddBtn", 46);
    EditBtn = NewButton(this, "EditBtn", 21);
    DeleteBtn = NewButton(this, "DeleteBtn", 13);
    SetDefBtn = NewButton(this, "SetDefBtn", 6428);
    MoveUpBtn = NewButton(this, "MoveUpBtn", 43);
    MoveDownBtn = NewButton(this, "MoveDownBtn", 44);
    OKBtn = NewButton(this, "OKBtn", 10);
    CancelBtn = NewButton(this, "CancelBtn", 11);
    OKBtn->setDefault(true);

    auto* commands = new QVBoxLayout;
    for (QPushButton* b : {AddBtn, EditBtn, DeleteBtn, SetDefBtn, MoveUpBtn, MoveDownBtn}) commands->addWidget(b);
    commands->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(AccountsLB, 1);
    top->addLayout(commands);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(OKBtn);
    bottom->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(bottom);
    resize(449, 336);

    connect(AccountsLB, &QListWidget::itemSelectionChanged, this, [this] { AccountsLBClick(); });
    connect(AccountsLB, &QListWidget::itemDoubleClicked, this, [this] { AccountsLBDblClick(); });
    connect(AddBtn, &QPushButton::clicked, this, [this] { AddBtnClick(); });
    connect(EditBtn, &QPushButton::clicked, this, [this] { EditBtnClick(); });
    connect(DeleteBtn, &QPushButton::clicked, this, [this] { DeleteBtnClick(); });
    connect(SetDefBtn, &QPushButton::clicked, this, [this] { SetDefBtnClick(); });
    connect(MoveUpBtn, &QPushButton::clicked, this, [this] { MoveUpBtnClick(); });
    connect(MoveDownBtn, &QPushButton::clicked, this, [this] { MoveDownBtnClick(); });
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        try {
            OKBtnClick();
            accept();
        } catch (const std::exception& e) {
            AddLog(QStringLiteral("Mail accounts dialog: %1").arg(QString::fromUtf8(e.what())));
            ShowMessageBoxOwned(this, QString::fromUtf8(e.what()), GetLangStr(80), MB_OK | MB_ICONERROR);
        }
    });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

TAccountsDialog::~TAccountsDialog() = default;

void TAccountsDialog::showEvent(QShowEvent* Event) {
    QDialog::showEvent(Event);
    FormShow();
}

void TAccountsDialog::FormShow() {
    if (FShown || !FDB) return;
    FShown = true;
    FDefAccount = GetDefAccountID(*FDB);
    FAccounts = std::make_unique<TMailAccountList>(*FDB);
    FAccounts->LoadAll();
    for (qsizetype i = 0; i < FAccounts->Count(); ++i)
        if (FAccounts->Get(i)->GetidAccount() != SharedFoldersAccount) AddLine(FAccounts->Get(i));
    UpdateAccountTexts();
    if (AccountsLB->count() > 0) AccountsLB->setCurrentRow(0);
    AccountsLBClick();
}

void TAccountsDialog::AddLine(TMailAccount* Account) {
    auto* item = new QListWidgetItem(AccountsLB);
    item->setData(AccountRole, QVariant::fromValue(quintptr(Account)));
}

TMailAccount* TAccountsDialog::AccountAt(int Row) const {
    QListWidgetItem* item = AccountsLB->item(Row);
    return item ? reinterpret_cast<TMailAccount*>(item->data(AccountRole).value<quintptr>()) : nullptr;
}

void TAccountsDialog::UpdateAccountTexts() {
    bool found = false;
    for (int i = 0; i < AccountsLB->count(); ++i)
        if (AccountAt(i)->GetidAccount() == FDefAccount) found = true;
    if (!found && AccountsLB->count() > 0) FDefAccount = AccountAt(0)->GetidAccount();
    for (int i = 0; i < AccountsLB->count(); ++i) {
        TMailAccount* account = AccountAt(i);
        TMailIdentity* identity = account->GetDefIdentity();
        QListWidgetItem* item = AccountsLB->item(i);
        item->setText(account->GetName() + QStringLiteral("  (") + (identity ? identity->GetEmail() : QString()) +
                      u')');
        QFont font = AccountsLB->font();
        font.setBold(account->GetidAccount() == FDefAccount);
        item->setFont(font);
    }
    AccountsLB->viewport()->update();
}

void TAccountsDialog::AccountsLBClick() {
    const int row = AccountsLB->currentItem() && AccountsLB->currentItem()->isSelected() ? AccountsLB->currentRow() : -1;
    const bool selected = row >= 0;
    EditBtn->setEnabled(selected);
    DeleteBtn->setEnabled(selected);
    MoveUpBtn->setEnabled(selected && row > 0);
    MoveDownBtn->setEnabled(selected && row < AccountsLB->count() - 1);
    SetDefBtn->setEnabled(selected && AccountAt(row)->GetidAccount() != FDefAccount);
}

void TAccountsDialog::AccountsLBDblClick() {
    if (AccountsLB->currentRow() >= 0) EditBtnClick();
}

void TAccountsDialog::AddBtnClick() {
    if (IMainWindow* main = ShellMainWindow(); main && !main->CheckOnline(this, false)) return;
    qint32 next = 0;
    for (qsizetype i = 0; i < FAccounts->Count(); ++i) next = qMax(next, FAccounts->Get(i)->GetIndex() + 1);
    TMailAccount* account = FAccounts->AddNew();
    account->SetIndex(next);
    if (MessageWindows::RunAccountWizard(*account)) {
        AddLine(account);
        UpdateAccountTexts();
        AccountsLBClick();
        return;
    }
    // The wizard stored nothing: the new object goes again.
    FAccounts->Remove(account);
}

void TAccountsDialog::EditBtnClick() {
    TMailAccount* account = AccountAt(AccountsLB->currentRow());
    // The pseudo accounts have no editor.
    if (!account || account->GetidAccount() < 100) return;
    if (MessageWindows::ShowEditDialog(*account)) UpdateAccountTexts();
}

void TAccountsDialog::DeleteBtnClick() {
    const int row = AccountsLB->currentRow();
    if (row < 0) return;
    if (ShowMessageBoxOwned(this, GetLangStr(6438), GetLangStr(82), MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    delete AccountsLB->takeItem(row);
    AccountsLB->clearSelection();
    AccountsLB->setCurrentRow(-1);
    AccountsLBClick();
    UpdateAccountTexts();
}

void TAccountsDialog::SetDefBtnClick() {
    TMailAccount* account = AccountAt(AccountsLB->currentRow());
    if (!account) return;
    FDefAccount = account->GetidAccount();
    UpdateAccountTexts();
    AccountsLBClick();
}

void TAccountsDialog::MoveLine(int Delta) {
    const int row = AccountsLB->currentRow();
    const int to = row + Delta;
    if (row < 0 || to < 0 || to >= AccountsLB->count()) return;
    QListWidgetItem* item = AccountsLB->takeItem(row);
    AccountsLB->insertItem(to, item);
    AccountsLB->setCurrentRow(to);
    AccountsLBClick();
}

void TAccountsDialog::MoveUpBtnClick() { MoveLine(-1); }
void TAccountsDialog::MoveDownBtnClick() { MoveLine(1); }

void TAccountsDialog::OKBtnClick() {
    QSet<TMailAccount*> listed;
    for (int i = 0; i < AccountsLB->count(); ++i) listed.insert(AccountAt(i));
    for (qsizetype i = FAccounts->Count() - 1; i >= 0; --i) {
        TMailAccount* account = FAccounts->Get(i);
        const qint64 id = account->GetidAccount();
        if (id == SharedFoldersAccount || listed.contains(account)) continue;
        StopAccountWorkers(id);
        // A worker still storing messages would write rows of a deleted
        // account: the deletion waits for the account's workers to end.
        QDeadlineTimer deadline(WorkerWaitMs);
        while (AccountWorkersRunning(id) && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
            QThread::msleep(5);
        }
        if (AccountWorkersRunning(id))
            AddLog(QStringLiteral("Mail account %1: workers still running at its deletion").arg(id));
        FAccounts->DeleteAccount(id);
        if (IMainWindow* main = ShellMainWindow())
            QCoreApplication::postEvent(main->Widget(), new IMainWindow::TWindowMessage(1036, 0, 0));
    }

    TWriteTransaction tr(*FDB);
    auto writeIndex = [&](TMailAccount& Account, int Position) {
        if (Account.GetIndex() == Position) return;
        Account.StorePosition(Position);
        Account.SetModified(false);
    };
    bool sharedPlaced = false;
    for (int i = 0; i < AccountsLB->count(); ++i) {
        TMailAccount* account = AccountAt(i);
        writeIndex(*account, i);
        if (!sharedPlaced && account->GetUseGlobalFolders()) {
            sharedPlaced = true;
            if (TMailAccount* shared = FAccounts->FindAccount(SharedFoldersAccount)) writeIndex(*shared, i);
        }
    }
    WriteDatabaseParams(*FDB, {{"MailDefAccount", FDefAccount}});
    tr.Commit();
}

bool ShowAccountsDialog(TDB& DB) {
    TAccountsDialog dialog(qobject_cast<QWidget*>(MainForm()));
    dialog.FDB = &DB;
    return dialog.exec() == QDialog::Accepted;
}
