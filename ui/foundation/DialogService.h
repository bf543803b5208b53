#pragma once
// The standard questions that windows of every module ask through a dialog:
// a file to open (one or several), a file name to save under, a folder, a
// line of text, one entry of a list, a colour. Callers ask through the
// functions below; the answers come from the installed dialog service, the
// desktop's dialogs unless a test installs its own (TDialogAnswerer in
// testing/DialogAnswerer.h scripts the answers and records the questions).
//
// Yes/no questions, errors and notices are message boxes: they go through
// ShowMessageBox/ShowMessageBoxOwned (core/utils/UserPrompts.h), which
// TPromptAnswerer answers in tests. The program's own dialog windows are
// answered in tests by finding the window (ui/foundation/tests/ModalHelpers.h).
//
// User-interface thread only.

#include "core/utils/Colors.h"

#include <QString>
#include <QStringList>

class QWidget;

// What a file question shows. Filter has the program's form
// "Text files|*.txt|All files|*.*" (several patterns of one entry are
// separated by ";"); an empty filter lists every file.
struct TFileQuestion {
    QWidget* Owner = nullptr;
    QString Caption;
    // The folder the dialog starts in; empty: the folder of FileName, or the
    // desktop's choice.
    QString Folder;
    // The file name shown at the start (save: the proposed name).
    QString FileName;
    QString Filter;
    // Save: the extension added to a name typed without one ("txt").
    QString DefaultExt;
    // Save: ask before a file that exists is replaced.
    bool ConfirmOverwrite = true;
};

// The kinds of question, as a test sees them.
enum class TDialogKind { OpenFile, OpenFiles, SaveFile, ChooseFolder, InputText, ChooseItem, ChooseColor };

class IDialogService {
public:
    virtual ~IDialogService() = default;
    // Each answers false when the user cancels and then leaves its out
    // parameter as it was.
    virtual bool OpenFile(const TFileQuestion& Question, QString& FileName) = 0;
    // FileNames: at least one name on true.
    virtual bool OpenFiles(const TFileQuestion& Question, QStringList& FileNames) = 0;
    virtual bool SaveFile(const TFileQuestion& Question, QString& FileName) = 0;
    // Folder in (the start) and out (the chosen one, without a trailing "/").
    virtual bool ChooseFolder(QWidget* Owner, const QString& Caption, QString& Folder) = 0;
    // Text in (the start) and out.
    virtual bool InputText(QWidget* Owner, const QString& Caption, const QString& Prompt, QString& Text) = 0;
    // Index in (the entry selected at the start, -1 none) and out.
    virtual bool ChooseItem(QWidget* Owner, const QString& Caption, const QString& Prompt,
                            const QStringList& Items, int& Index) = 0;
    virtual bool ChooseColor(QWidget* Owner, TColor& Color) = 0;
};

// The installed service: the desktop's dialogs unless another was installed.
IDialogService& Dialogs();
// Installs Service in place of the current one and returns the one it
// replaced (nullptr: the desktop's dialogs). Service nullptr goes back to
// the desktop's dialogs. The caller keeps ownership.
IDialogService* InstallDialogService(IDialogService* Service);

// The desktop's dialogs, whatever is installed.
IDialogService& DesktopDialogs();

// The program's filter form as Qt's: "Text files|*.txt|All files|*.*" →
// "Text files (*.txt);;All files (*.*)".
QString QtFileFilter(const QString& Filter);

// Shorthands for the common questions.
inline bool AskOpenFile(QWidget* Owner, QString& FileName, const QString& Filter, const QString& Caption = {}) {
    TFileQuestion q;
    q.Owner = Owner;
    q.Caption = Caption;
    q.FileName = FileName;
    q.Filter = Filter;
    return Dialogs().OpenFile(q, FileName);
}
inline bool AskSaveFile(QWidget* Owner, QString& FileName, const QString& Filter, const QString& DefaultExt,
                        const QString& Caption = {}) {
    TFileQuestion q;
    q.Owner = Owner;
    q.Caption = Caption;
    q.FileName = FileName;
    q.Filter = Filter;
    q.DefaultExt = DefaultExt;
    return Dialogs().SaveFile(q, FileName);
}
inline bool AskText(QWidget* Owner, const QString& Caption, const QString& Prompt, QString& Text) {
    return Dialogs().InputText(Owner, Caption, Prompt, Text);
}
