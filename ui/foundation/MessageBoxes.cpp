#include "ui/foundation/MessageBoxes.h"

#include "core/db/client/IBEvents.h"
#include "core/settings/ErrorReport.h"
#include "core/utils/LangText.h"
#include "ui/foundation/Forms.h"
#include "ui/foundation/PasswordDialogs.h"
#include "ui/foundation/StatusForm.h"
#include "ui/foundation/forms/MessageDlg.h"

#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTranslator>
#include <QWindow>

namespace {

QMessageBox::Icon IconOf(int Flags) {
    switch (Flags & MB_ICONMASK) {
    case MB_ICONHAND:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONEXCLAMATION:
        return QMessageBox::Warning;
    case MB_ICONASTERISK:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

// The Qt button of a Windows button id. Try Again and Continue have no
// standard button of their own; no box holds Retry and Try Again together.
QMessageBox::StandardButton StandardButtonOf(int ID) {
    switch (ID) {
    case IDOK:
        return QMessageBox::Ok;
    case IDCANCEL:
        return QMessageBox::Cancel;
    case IDABORT:
        return QMessageBox::Abort;
    case IDRETRY:
    case IDTRYAGAIN:
        return QMessageBox::Retry;
    case IDIGNORE:
        return QMessageBox::Ignore;
    case IDYES:
        return QMessageBox::Yes;
    case IDNO:
        return QMessageBox::No;
    case IDHELP:
        return QMessageBox::Help;
    case IDCONTINUE:
        return QMessageBox::Ignore;
    default:
        return QMessageBox::Ok;
    }
}

// Moves the box, once it has its size, so that its centre lies on the
// centre of the owner.
class TCenterOnOwner : public QObject {
public:
    TCenterOnOwner(QWidget* Box, QWidget* Owner) : QObject(Box), FBox(Box), FOwner(Owner) {
        Box->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Watched == FBox && Event->type() == QEvent::Show && FOwner) {
            const QRect owner = FOwner->frameGeometry();
            const QSize box = FBox->frameGeometry().size();
            FBox->move(owner.left() + (owner.width() - box.width()) / 2,
                       owner.top() + (owner.height() - box.height()) / 2);
        }
        return false;
    }

private:
    QWidget* FBox;
    QPointer<QWidget> FOwner;
};

int BoxOnUIThread(QObject* Wnd, const QString& Text, const QString& Caption, int Flags) {
    QPointer<QObject> wnd(Wnd);
    return CallOnUserInterfaceThread<int>(
        [&] { return ExecMessageBox(qobject_cast<QWidget*>(wnd.data()), Text, Caption, Flags); },
        [&] { return MessageBoxDefaultButton(Flags); });
}

bool MessageDialogOnUIThread(const QString& Text, bool& Show, int CheckTextID, int OKTextID,
                             int CancelTextID) {
    return CallOnUserInterfaceThread<bool>(
        [&] { return ExecMessageDialog(Text, Show, CheckTextID, OKTextID, CancelTextID); },
        [] { return true; });
}

bool CaptionedMessageDialogOnUIThread(const QString& Caption, const QString& Text, bool& Show, int CheckTextID,
                                      int OKTextID, int CancelTextID) {
    return CallOnUserInterfaceThread<bool>(
        [&] {
            return ShowMessageDialog(nullptr,
                                     Caption.isEmpty() ? QGuiApplication::applicationDisplayName() : Caption, Text,
                                     Show, CheckTextID, OKTextID, CancelTextID, nullptr);
        },
        [] { return true; });
}

} // namespace

int ExecMessageBox(QWidget* Owner, const QString& Text, const QString& Caption, int Flags) {
    QWidget* owner = Owner ? Owner->window() : nullptr;
    if (owner && owner->isMinimized()) owner->setWindowState(owner->windowState() & ~Qt::WindowMinimized);
    TModalOwnerScope listed(owner);

    QWidget* parent = owner ? owner : QApplication::activeWindow();
    const QString caption = Caption.isEmpty() ? QGuiApplication::applicationDisplayName() : Caption;
    // Texts of the language file separate lines with CR alone.
    QString text = Text;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QMessageBox box(IconOf(Flags), caption, text, QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    if (Flags & (MB_TOPMOST | MB_SYSTEMMODAL)) box.setWindowFlag(Qt::WindowStaysOnTopHint);

    QHash<QAbstractButton*, int> ids;
    const QList<int> buttons = MessageBoxButtons(Flags);
    for (const int id : buttons) {
        QPushButton* button = box.addButton(StandardButtonOf(id));
        if (id == IDTRYAGAIN) button->setText(QMessageBox::tr("&Try Again"));
        if (id == IDCONTINUE) button->setText(QMessageBox::tr("&Continue"));
        ids.insert(button, id);
    }
    const int defaultID = MessageBoxDefaultButton(Flags);
    for (auto it = ids.cbegin(); it != ids.cend(); ++it)
        if (it.value() == defaultID) box.setDefaultButton(qobject_cast<QPushButton*>(it.key()));
    // Escape and the close button answer Cancel where the box has one, and
    // the only button of a one-button box; other boxes cannot be dismissed.
    QAbstractButton* escape = nullptr;
    for (auto it = ids.cbegin(); it != ids.cend(); ++it)
        if (it.value() == IDCANCEL) escape = it.key();
    if (!escape && buttons.size() - (Flags & MB_HELP ? 1 : 0) == 1) escape = ids.key(buttons.first());
    if (escape) box.setEscapeButton(escape);

    if (owner) new TCenterOnOwner(&box, owner);
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    if (clicked && ids.contains(clicked)) return ids.value(clicked);
    return escape ? ids.value(escape) : defaultID;
}

bool ExecMessageDialog(const QString& Text, bool& Show, int CheckTextID, int OKTextID, int CancelTextID) {
    // Core asks through its seam without an owner or a link handler: the
    // program's message box, owned by the application.
    return ShowMessageDialog(nullptr, QGuiApplication::applicationDisplayName(), Text, Show, CheckTextID, OKTextID,
                             CancelTextID, nullptr);
}

void InstallUserPrompts() {
    // The standard buttons speak the system's language where Qt's own
    // translation of it is installed.
    static QTranslator* qtTexts = nullptr;
    if (!qtTexts && QCoreApplication::instance()) {
        auto* translator = new QTranslator(QCoreApplication::instance());
        if (translator->load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"),
                             QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            QCoreApplication::installTranslator(translator);
            qtTexts = translator;
        } else {
            delete translator;
        }
    }
    TUserPromptsUI ui;
    ui.MessageBox = BoxOnUIThread;
    ui.MessageDialog = MessageDialogOnUIThread;
    ui.CaptionedMessageDialog = CaptionedMessageDialogOnUIThread;
    ui.Password = RunPasswordPrompt;
    ui.Login = RunLoginPrompt;
    SetUserPromptsUI(std::move(ui));
    InstallStatusForm();
    // The alert threads report their failure on the component's owner
    // thread; the box itself runs on the user-interface thread.
    SetEventFailureDisplay([](const std::exception_ptr& error) {
        const TExceptionFacts facts = DescribeException(error);
        const QString text = facts.Message.isEmpty() ? facts.ClassName : facts.Message;
        ShowMessageBox(text, QString(), MB_ICONERROR | MB_OK);
    });
}
