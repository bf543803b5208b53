#include "ui/foundation/Forms.h"

#include "core/utils/ShellServices.h"
#include "ui/foundation/WindowUtils.h"

#include <QApplication>
#include <QBoxLayout>
#include <QEventLoop>
#include <QLayout>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <algorithm>

// --- ModalOwners ------------------------------------------------------------------

void TModalOwners::Add(QWidget* Owner) {
    FEntries.push_back({Owner, Owner});
}

void TModalOwners::Remove(QWidget* Owner) {
    // The newest entry of the owner: dialogs close in the reverse order.
    for (auto it = FEntries.rbegin(); it != FEntries.rend(); ++it) {
        if (it->Key == Owner) {
            FEntries.erase(std::next(it).base());
            return;
        }
    }
}

std::vector<QWidget*> TModalOwners::Windows() const {
    std::vector<QWidget*> windows;
    windows.reserve(FEntries.size());
    for (const TEntry& entry : FEntries)
        windows.push_back(entry.Window.data());
    return windows;
}

bool TModalOwners::Contains(QWidget* Owner) const {
    return std::any_of(FEntries.begin(), FEntries.end(), [Owner](const TEntry& e) { return e.Key == Owner; });
}

TModalOwners& ModalOwners() {
    static TModalOwners owners;
    return owners;
}

TModalOwnerScope::TModalOwnerScope(QWidget* Owner) : FOwner(Owner) {
    ModalOwners().Add(Owner);
}

TModalOwnerScope::~TModalOwnerScope() {
    ModalOwners().Remove(FOwner);
}

// --- Exceptions inside modal loops ---------------------------------------------------

namespace {
TModalLoopExceptionTrap*& InnermostTrap() {
    static TModalLoopExceptionTrap* trap = nullptr;
    return trap;
}
} // namespace

TModalLoopExceptionTrap::TModalLoopExceptionTrap() : FPrevious(InnermostTrap()) {
    InnermostTrap() = this;
}

TModalLoopExceptionTrap::~TModalLoopExceptionTrap() {
    InnermostTrap() = FPrevious;
}

void TModalLoopExceptionTrap::RethrowIfAny() {
    if (!FException) return;
    std::exception_ptr e = std::move(FException);
    FException = nullptr;
    std::rethrow_exception(e);
}

bool TModalLoopExceptionTrap::Keep(const std::exception_ptr& Exception) {
    TModalLoopExceptionTrap* trap = InnermostTrap();
    // A second exception while the loop winds down is reported as usual.
    if (!trap || trap->FException || !Exception) return false;
    trap->FException = Exception;
    return true;
}

// --- Helpers ------------------------------------------------------------------------

namespace {

bool IsForm(const QWidget* widget) {
    return widget && (widget->isWindow() || dynamic_cast<const TLanguageForm*>(widget));
}

// A window with a taskbar entry of its own (an editor or tool window).
bool IsAppWindow(const QWidget* widget) {
    const auto* form = dynamic_cast<const TAppWindowForm*>(widget);
    return form && !form->IsDocked();
}

QWidget* MainWidget() {
    return qobject_cast<QWidget*>(MainForm());
}

void CenterOn(QWidget* dialog, const QWidget* on) {
    if (!on) return;
    dialog->ensurePolished();
    if (!dialog->testAttribute(Qt::WA_Resized)) dialog->adjustSize();
    const QRect target = on->window()->frameGeometry();
    QRect mine = dialog->frameGeometry();
    mine.moveCenter(target.center());
    dialog->move(mine.topLeft());
}

} // namespace

// --- TSyncForm --------------------------------------------------------------------

TSyncForm::TSyncForm(QWidget* Parent) : TLanguageForm(Parent) {}

bool TSyncForm::CustomBarVisible() const {
    const QWidget* panel = findChild<QWidget*>(QStringLiteral("CustomizedPnl"));
    // The panel's own state: the form itself may be hidden.
    return panel && !panel->isHidden();
}

void TSyncForm::SetCustomBarVisible(bool Value) {
    UpdateCustomizedPnl();
    if (QWidget* panel = findChild<QWidget*>(QStringLiteral("CustomizedPnl"))) panel->setVisible(Value);
}

TUndoStack* TSyncForm::GetUndoStack() {
    return nullptr;
}
void TSyncForm::UpdateData() {}
void TSyncForm::SaveData() {}
void TSyncForm::SelectRecord(qint64, const QString&) {}
QString TSyncForm::GetSelection(bool) {
    return {};
}
QString TSyncForm::GetDisplayed() {
    return {};
}
bool TSyncForm::ViewIsCustomized() {
    return false;
}
void TSyncForm::DropToTrash() {}
void TSyncForm::AddTag(const QString&) {}
void TSyncForm::UpdateCustomizedPnl() {}
void TSyncForm::UpdateColors() {}
void TSyncForm::CustomzToolbar() {}
bool TSyncForm::ItemMatches(TVexaItem*, qint32) {
    return true;
}
void TSyncForm::LoadItems(const QString&) {}
void TSyncForm::ReadAhead() {}

void TSyncForm::setVisible(bool Visible) {
    const bool showing = Visible && isHidden();
    TLanguageForm::setVisible(Visible);
    if (showing) EnableDoubleBuffering(this);
}

// --- TAppWindowForm ---------------------------------------------------------------

TAppWindowForm::TAppWindowForm(QWidget* Owner)
    : TLanguageForm(Owner && !Owner->isWindow() ? Owner : nullptr,
                    Owner && !Owner->isWindow() ? Qt::WindowFlags() : Qt::WindowFlags(Qt::Window)),
      FDocked(Owner && !Owner->isWindow()) {
    if (FDocked) {
        if (QLayout* layout = Owner->layout()) layout->addWidget(this);
    } else {
        // A window of its own, with its own taskbar entry, freed when closed.
        setAttribute(Qt::WA_DeleteOnClose);
    }
}

bool TAppWindowForm::HasMenuBar() const {
    return findChild<QMenuBar*>() != nullptr;
}

void TAppWindowForm::AddTag(const QString&) {}
void TAppWindowForm::UpdateColors() {}

void TAppWindowForm::Show() {
    show();
    if (!FDocked) {
        raise();
        activateWindow();
    }
}

void TAppWindowForm::setVisible(bool Visible) {
    const bool showing = Visible && isHidden();
    TLanguageForm::setVisible(Visible);
    if (showing) EnableDoubleBuffering(this);
}

// --- TParentModalForm -------------------------------------------------------------

TParentModalForm::TParentModalForm(QWidget* Owner)
    : QDialog(Owner ? Owner->window() : nullptr), FOwner(Owner) {}

void TParentModalForm::SetModalResult(int Value) {
    FModalResult = Value;
}

void TParentModalForm::done(int Result) {
    FModalResult = Result;
    QDialog::done(Result);
}

void TParentModalForm::accept() {
    done(mrOk);
}

void TParentModalForm::reject() {
    done(mrCancel);
}

int TParentModalForm::ShowParentModal(bool DoNotCenter) {
    QWidget* owner = FOwner.data();
    QWidget* ownerWnd = IsForm(owner) && owner->isVisible() ? owner : nullptr;

    // On every way out, also when an exception leaves: the owner entry
    // goes and the sticky notes take their own stay-on-top setting again.
    struct TCleanUp {
        TModalOwnerScope Scope;
        explicit TCleanUp(QWidget* wnd) : Scope(wnd) { SetStayOnTopWindowsNotTopmost(); }
        ~TCleanUp() { UpdateStayOnTopWindows(); }
    } cleanUp(ownerWnd);

    bool appOwner = false;
    for (QWidget* w = owner; w && !appOwner; w = w->parentWidget())
        if (IsForm(w)) appOwner = w->isVisible() && IsAppWindow(w);

    QWidget* main = MainWidget();
    if (!(appOwner || (owner && owner == main))) {
        if (!DoNotCenter) CenterOn(this, main);
        return ShowModalLoop(this);
    }

    if (!DoNotCenter) CenterOn(this, owner->window());
    const bool ownerIsControl = !IsForm(owner);
    QPointer<QWidget> ownerGuard = owner;
    QPointer<TParentModalForm> self = this;
    const Qt::WindowModality oldModality = windowModality();
    auto restore = [&] {
        if (ownerGuard) {
            if (ownerIsControl) ownerGuard->setEnabled(true);
            BringWindowToFront(ownerGuard->window());
        }
        if (self) {
            self->hide();
            self->setWindowModality(oldModality);
        }
    };

    TModalLoopExceptionTrap trap;
    int result = mrNone;
    try {
        setWindowModality(Qt::WindowModal);
        FModalResult = mrNone;
        show();
        if (ownerIsControl) owner->setEnabled(false);
        {
            QEventLoop loop;
            // Wakes the loop now and then for the minimised-main-window check.
            QTimer poll;
            poll.setInterval(250);
            QObject::connect(&poll, &QTimer::timeout, &loop, [] {});
            poll.start();
            while (self && self->isVisible() && FModalResult == mrNone && !trap.HasException()) {
                loop.processEvents(QEventLoop::WaitForMoreEvents);
                if (!self) break;
                main = MainWidget();
                if (main && main->isMinimized() && !QApplication::focusWidget() && isVisible()) {
                    // Nothing of the program has the focus: bring the dialog
                    // back (it may have gone down with the main window)
                    // without stealing the desktop's focus.
                    setAttribute(Qt::WA_ShowWithoutActivating, true);
                    if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
                    show();
                    setAttribute(Qt::WA_ShowWithoutActivating, false);
                    setFocus(Qt::OtherFocusReason);
                }
            }
        }
        if (self) result = FModalResult;
    } catch (...) {
        restore();
        throw;
    }
    restore();
    trap.RethrowIfAny();
    return result;
}

QPushButton* NewDialogButton(QWidget* Parent, const QString& Name, int Tag, bool Default) {
    auto* button = new QPushButton(Parent);
    button->setObjectName(Name);
    SetTag(button, Tag);
    if (Default) button->setDefault(true);
    return button;
}

void AddOKCancelRow(QWidget* Dialog, QBoxLayout* Layout, QPushButton*& OK, QPushButton*& Cancel) {
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    OK = NewDialogButton(Dialog, QStringLiteral("OKBtn"), -10, true);
    Cancel = NewDialogButton(Dialog, QStringLiteral("CancelBtn"), -11);
    buttons->addWidget(OK);
    buttons->addWidget(Cancel);
    Layout->addLayout(buttons);
}
