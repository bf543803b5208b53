#pragma once
// Small operations shared by the AI connector's windows and the AI host:
// the Tools menu item of the setup wizard, the readiness test of the
// database, measuring and wrapping word-wrapping labels, copying a secret
// past clipboard histories, the "copied" hint and saving a copy of the
// connector's extension package. User-interface thread only.

#include <QAction>
#include <QString>

#include <functional>

class QLabel;
class QWidget;

// The wizard's Tools menu item; a click opens the assistant settings
// window when FSettings is set, else the setup wizard. The two openers are
// installed by the windows' unit; while the one it needs is empty the item
// stays disabled.
class TAIWizardMenuItem : public QAction {
public:
    explicit TAIWizardMenuItem(QObject* Parent);
    bool FSettings = false;
    static std::function<void()> ShowAISettings;
    static std::function<void()> ShowAIWizard;
    bool CanOpen() const { return FSettings ? bool(ShowAISettings) : bool(ShowAIWizard); }
};

struct TAIWizardMenuState {
    QString Caption;
    bool Enabled = false;
    bool Settings = false;
    bool JournalVisible = false;
};

// The main window of the program, none while it is missing or closing.
QWidget* AIMainWindow();

// Main (the main window when none is given) gets the wizard item placed
// when missing (wizard item, separator, then Options), then its caption,
// enabled state and settings flag.
void ApplyAIWizardMenuState(const TAIWizardMenuState& State, QWidget* Main = nullptr);
bool IsAIDatabaseReady();
QAction* FindAIWizardMenuItem(QWidget* Main = nullptr);
bool CanClickAIWizardMenuItem(QWidget* Main = nullptr);
void ClickAIWizardMenuItem(QWidget* Main = nullptr);

int LabelLineCount(const QLabel* Label);
int LinesHeight17(int Lines);
int LinesHeight19(int Lines);
// Words wider than Limit (measured by Width) broken after path separators,
// or at the limit when a piece has none.
QString WrapPathForWidth(const QString& Text, int Limit, const std::function<int(const QString&)>& Width);
QString WrapPathForLabel(const QLabel* Label, const QString& Text);
void SetSemiboldFont(QWidget* Control);

void CopyTextOutsideHistory(const QString& Text);
void ShowCopiedHint(QWidget* Control, int Sequence);
void HideCopiedHint();
// The point where the hint for Control shows, in global coordinates.
QPoint CopiedHintPoint(const QWidget* Control, int Sequence);

QString GetDownloadsFolder();
// Asks the desktop's file manager to show the file selected; without one
// the folder is opened.
void ShowFileInFileManager(const QString& Path);

// What saving the package needs from the desktop; tests put their own in.
// The target is asked through the dialog service and errors are message
// boxes, both owned by Owner.
struct TAIPackageSaveSeams {
    QWidget* Owner = nullptr;
    std::function<QString()> PackagePath; // empty when there is none
    std::function<void(const QString& Path)> ShowInFileManager;
    std::function<void(const QString& Line)> Log;
};
TAIPackageSaveSeams AIPackageSaveDesktop(QWidget* Owner = nullptr);
// True when the package was saved (or is the chosen file itself).
bool SaveConnectorPackage(const QString& Prefix, const TAIPackageSaveSeams& Seams = AIPackageSaveDesktop());
