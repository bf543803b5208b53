/*
 * Holds helpers for the AI windows: keeping the AI item in the main window's Tools menu, measuring
 * and wrapping label texts, the copied hint, and saving a copy of the connector package. Functions
 * that take a Main window accept null and look for the running one through AIMainWindow; without
 * one they do nothing or find nothing. The menu item is found again by its object name, and
 * CanClickAIWizardMenuItem reads its state. SaveConnectorPackage gets its package path, log and
 * file manager through the seams that AIPackageSaveDesktop fills.
 */
#include "ai/host/windows/AIWindowOps.h"

#include "ai/host/AIHostLog.h"
#include "ai/host/ChatGPTSettings.h"
#include "core/utils/Clipboard.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "ui/foundation/DialogService.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/ShellState.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QStandardPaths>
#include <QToolTip>
#include <QUrl>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::function<void()> TAIWizardMenuItem::ShowAISettings;
std::function<void()> TAIWizardMenuItem::ShowAIWizard;

TAIWizardMenuItem::TAIWizardMenuItem(QObject* Parent) : QAction(Parent) {
    setObjectName(QStringLiteral("AIWizardMI"));
    connect(this, &QAction::triggered, this, [this] {
        // FSettings is read at the click, so a change made by ApplyAIWizardMenuState takes effect
        // without reconnecting. An empty callback makes the click do nothing.
        const std::function<void()>& Open = FSettings ? ShowAISettings : ShowAIWizard;
        if (Open) Open();
    });
}

QWidget* AIMainWindow() {
    // Widgets need a QApplication, so a plain QCoreApplication or a program shutting down gives
    // null.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()) || QCoreApplication::closingDown())
        return nullptr;
    for (QWidget* W : QApplication::topLevelWidgets())
        if (dynamic_cast<IMainWindow*>(W)) return W;
    return nullptr;
}

namespace {
QWidget* MainOr(QWidget* Main) {
    return Main ? Main : AIMainWindow();
}
} // namespace

void ApplyAIWizardMenuState(const TAIWizardMenuState& State, QWidget* Main) {
    Main = MainOr(Main);
    if (!Main) return;
    QAction* Item = Main->findChild<QAction*>(QStringLiteral("AIWizardMI"));
    // The first call creates the item and its separator; later calls find the item by name, so
    // nothing is added twice.
    if (!Item) {
        QMenu* Tools = Main->findChild<QMenu*>(QStringLiteral("ToolsMI"));
        if (!Tools) return;
        // Without the options item this stays null, and insertAction with null appends to the end.
        // The order is item, separator, options.
        QAction* Options = nullptr;
        for (QAction* A : Tools->actions())
            if (A->objectName() == QLatin1String("ToolsOptionsMI")) Options = A;
        auto* Separator = new QAction(Tools);
        Separator->setSeparator(true);
        Separator->setObjectName(QStringLiteral("AIMenuSeparatorMI"));
        Tools->insertAction(Options, Separator);
        Item = new TAIWizardMenuItem(Tools);
        Tools->insertAction(Separator, Item);
    }
    Item->setText(State.Caption);
    auto* Wizard = dynamic_cast<TAIWizardMenuItem*>(Item);
    if (Wizard) Wizard->FSettings = State.Settings;
    Item->setEnabled(State.Enabled && (!Wizard || Wizard->CanOpen()));
}

bool IsAIDatabaseReady() {
    auto* F = dynamic_cast<IMainWindow*>(AIMainWindow());
    return F && F->Connected() && !ProgramLocked;
}

QAction* FindAIWizardMenuItem(QWidget* Main) {
    Main = MainOr(Main);
    return Main ? Main->findChild<QAction*>(QStringLiteral("AIWizardMI")) : nullptr;
}

bool CanClickAIWizardMenuItem(QWidget* Main) {
    QAction* A = FindAIWizardMenuItem(Main);
    return A && A->isVisible() && A->isEnabled();
}

void ClickAIWizardMenuItem(QWidget* Main) {
    if (CanClickAIWizardMenuItem(Main)) FindAIWizardMenuItem(Main)->trigger();
}

int LabelLineCount(const QLabel* Label) {
    if (!Label || Label->text().isEmpty()) return 0;
    const QFontMetrics M(Label->font());
    int Flags = Qt::TextWordWrap | Qt::TextExpandTabs;
    if (Label->textFormat() != Qt::PlainText && Label->text().contains(QLatin1Char('&')))
        Flags |= Qt::TextShowMnemonic;
    // The height is practically unlimited so that only the width wraps the text, and halving
    // INT_MAX leaves room for the rectangle's sums.
    const QRect R =
        M.boundingRect(QRect(0, 0, std::max(1, Label->width()), INT_MAX / 2), Flags, Label->text());
    // Lines follow each other at the line spacing; the last has no leading.
    const int H = std::max(1, M.lineSpacing());
    // Rounds to the nearest line count: with a line spacing of 20, three lines measuring 58 give
    // (58 + 10) / 20 = 3, where plain division would give 2.
    return std::max(1, (R.height() + H / 2) / H);
}

int LinesHeight17(int Lines) {
    return ScaleByDPI(Lines * 17);
}
int LinesHeight19(int Lines) {
    return ScaleByDPI(Lines * 19);
}

// Only words wider than Limit are changed: each is cut after the last slash or backslash that
// fits, or in mid-name without one. At one unit per character and a limit of 6, /ab/cdef grows to
// /ab/cd, the e no longer fits, and the result is /ab/, a line break, and cdef.
QString WrapPathForWidth(const QString& Text, int Limit, const std::function<int(const QString&)>& Width) {
    QStringList Out;
    for (const QString& Word : Text.split(QLatin1Char(' '))) {
        if (Width(Word) <= Limit) {
            Out << Word;
            continue;
        }
        QString Result, Piece;
        int Break = -1; // length of the piece up to its last separator
        for (QChar C : Word) {
            // A single character is accepted even if it alone is too wide, so no empty line comes
            // out.
            if (!Piece.isEmpty() && Width(Piece + C) > Limit) {
                if (Break < 0) {
                    Result += Piece + QLatin1Char('\n');
                    Piece.clear();
                } else {
                    Result += Piece.left(Break) + QLatin1Char('\n');
                    Piece = Piece.mid(Break);
                }
                Break = -1;
                for (int i = 0; i < Piece.size(); ++i)
                    if (Piece[i] == u'/' || Piece[i] == u'\\') Break = i + 1;
            }
            Piece += C;
            if (C == u'/' || C == u'\\') Break = int(Piece.size());
        }
        Out << Result + Piece;
    }
    return Out.join(QLatin1Char(' '));
}

QString WrapPathForLabel(const QLabel* Label, const QString& Text) {
    const QFontMetrics M(Label->font());
    // Keeps part of the label's width in reserve: 260 pixels give a limit of 200.
    return WrapPathForWidth(Text, Label->width() * 100 / 130,
                            [&M](const QString& S) { return M.horizontalAdvance(S); });
}

void SetSemiboldFont(QWidget* Control) {
    QFont F = Control->font();
    if (F.family() == QLatin1String("Segoe UI"))
        F.setFamily(QStringLiteral("Segoe UI Semibold"));
    else
        F.setBold(true);
    Control->setFont(F);
}

void CopyTextOutsideHistory(const QString& Text) {
    SetClipboardText(Text, true, /*Secret*/ true);
}

// The caller has to change Sequence between odd and even from one showing to the next: 3 gives x 1
// and 4 gives x 0, both 24 scaled pixels above the control.
QPoint CopiedHintPoint(const QWidget* Control, int Sequence) {
    return Control->mapToGlobal(QPoint(Sequence % 2 != 0 ? 1 : 0, -ScaleByDPI(24)));
}

void ShowCopiedHint(QWidget* Control, int Sequence) {
    if (!Control) return;
    // A point other than the last one makes the tool tip show again.
    QToolTip::showText(CopiedHintPoint(Control, Sequence), GetLangStr(7438), Control);
}

void HideCopiedHint() {
    QToolTip::hideText();
}

QString GetDownloadsFolder() {
    const QString D = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    return !D.isEmpty() && QFileInfo(D).isDir() ? D : QString();
}

void ShowFileInFileManager(const QString& Path) {
    QDBusConnection Bus = QDBusConnection::sessionBus();
    const QString Service = QStringLiteral("org.freedesktop.FileManager1");
    if (Bus.isConnected() && Bus.interface() && Bus.interface()->isServiceRegistered(Service)) {
        QDBusMessage M = QDBusMessage::createMethodCall(
            Service, QStringLiteral("/org/freedesktop/FileManager1"), Service, QStringLiteral("ShowItems"));
        M << QStringList{ExplorerSelectArgument(Path)} << QString();
        // Waits at most three seconds. An error or a timeout falls through to opening the folder,
        // which does not select the file.
        const QDBusMessage Answer = Bus.call(M, QDBus::Block, 3000);
        if (Answer.type() == QDBusMessage::ReplyMessage) return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(Path).absolutePath()));
}

TAIPackageSaveSeams AIPackageSaveDesktop(QWidget* Owner) {
    TAIPackageSaveSeams S;
    S.Owner = Owner;
    S.PackagePath = [] { return ConnectorPackagePath(QCoreApplication::applicationDirPath()); };
    S.ShowInFileManager = ShowFileInFileManager;
    S.Log = AIHostLog;
    return S;
}

namespace {
// Written beside the target and renamed over it, so a copy that breaks
// off (a full disk) leaves the file the user had; the result is the
// system's error code, 0 on success.
int CopyFileOver(const QString& From, const QString& To) {
    const int In = ::open(QFile::encodeName(From).constData(), O_RDONLY | O_CLOEXEC);
    if (In < 0) return errno;
    // A target that is a link keeps being one: the file it names is replaced.
    QString Final = QFileInfo(To).canonicalFilePath();
    // canonicalFilePath is empty for a file that does not exist yet.
    if (Final.isEmpty()) Final = QFileInfo(To).absoluteFilePath();
    // The temporary file has to be in the target's own directory, since rename works only within
    // one file system. mkostemp writes the real name over the X characters, and the later calls
    // use it.
    QByteArray Temp = QFile::encodeName(Final) + ".XXXXXX";
    const int Out = ::mkostemp(Temp.data(), O_CLOEXEC);
    if (Out < 0) {
        const int E = errno;
        ::close(In);
        return E;
    }
    int E = 0;
    char Buffer[65536];
    for (;;) {
        const ssize_t N = ::read(In, Buffer, sizeof Buffer);
        if (N < 0 && errno == EINTR) continue;
        if (N < 0) E = errno;
        if (N <= 0) break;
        // write may take only part of the block: if 40000 of 65536 bytes go through, the next
        // round writes the remaining 25536. A result of 0 is turned into EIO, which ends the loop.
        for (ssize_t Done = 0; Done < N && !E;) {
            const ssize_t W = ::write(Out, Buffer + Done, size_t(N - Done));
            if (W < 0 && errno == EINTR) continue;
            if (W <= 0) E = W < 0 ? errno : EIO;
            else Done += W;
        }
        if (E) break;
    }
    ::close(In);
    // The copy is an ordinary file of the user, not private like a temporary one.
    if (!E && ::fchmod(Out, 0644) != 0) E = errno;
    // The data must reach the disk before the rename, or a crash could leave the target's name on
    // an incomplete file.
    if (!E && ::fsync(Out) != 0) E = errno;
    // close can report a late write error, but an earlier error is kept.
    if (::close(Out) != 0 && !E) E = errno;
    if (!E && ::rename(Temp.constData(), QFile::encodeName(Final).constData()) != 0) E = errno;
    if (E) ::unlink(Temp.constData());
    return E;
}
} // namespace

// True means that the file is at the chosen place. A missing package and a failed copy are logged
// and shown; a cancelled dialog gives false silently.
bool SaveConnectorPackage(const QString& Prefix, const TAIPackageSaveSeams& Seams) {
    const auto ShowError = [&Seams](const QString& Text) {
        ShowMessageBoxOwned(Seams.Owner, Text, GetLangStr(80), MB_OK | MB_ICONERROR);
    };
    const QString Package = Seams.PackagePath();
    if (Package.isEmpty()) {
        Seams.Log(Prefix +
                  QStringLiteral(": Save Extension File: no connector package (.mcpb) next to the exe"));
        ShowError(GetLangStr(7468));
        return false;
    }
    const QString Downloads = GetDownloadsFolder();
    const QString Suggested =
        Downloads.isEmpty() ? QStringLiteral("vexa-mcp.mcpb") : Downloads + QStringLiteral("/vexa-mcp.mcpb");
    TFileQuestion Question;
    Question.Owner = Seams.Owner;
    Question.FileName = Suggested;
    Question.DefaultExt = QStringLiteral("mcpb");
    QString Target;
    if (!Dialogs().SaveFile(Question, Target) || Target.isEmpty()) return false;
    // Choosing the package itself skips the copy and still counts as saved.
    if (QFileInfo(Target).absoluteFilePath() != QFileInfo(Package).absoluteFilePath()) {
        if (const int E = CopyFileOver(Package, Target)) {
            Seams.Log(QStringLiteral("%1: Save Extension File: the copy to %2 failed (system error %3)")
                          .arg(Prefix, Target)
                          .arg(E));
            ShowError(QString::fromLocal8Bit(std::strerror(E)));
            return false;
        }
    }
    Seams.Log(Prefix + QStringLiteral(": Save Extension File saved ") + Target);
    Seams.ShowInFileManager(Target);
    return true;
}
