/*
 * Asks the user for files, folders, texts, list entries and colours through Qt's standard dialogs,
 * behind a replaceable service. Callers reach it through Dialogs(), which picks the installed
 * service or else the one desktop instance. The three file questions share Run, which turns a
 * TFileQuestion into a configured QFileDialog; the others call Qt's static dialog functions. Out
 * parameters are written only after the dialog was accepted.
 */
#include "ui/foundation/DialogService.h"

#include "ui/foundation/Forms.h"
#include "ui/foundation/SystemColors.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>

namespace {

// The start of a file dialog: the folder joined with the proposed name.
QString StartPath(const TFileQuestion& Q) {
    if (Q.Folder.isEmpty()) return Q.FileName;
    if (Q.FileName.isEmpty()) return Q.Folder;
    // Only the last part of FileName is kept, so a path in it cannot be appended to the folder:
    // "/data" with "/tmp/x.txt" gives "/data/x.txt".
    return Q.Folder + u'/' + QFileInfo(Q.FileName).fileName();
}

class TDesktopDialogs final : public IDialogService {
public:
    bool OpenFile(const TFileQuestion& Q, QString& FileName) override {
        QStringList names;
        if (!Run(Q, QFileDialog::AcceptOpen, QFileDialog::ExistingFile, names)) return false;
        // Run returns true only with at least one name, so constFirst has something to return.
        FileName = names.constFirst();
        return true;
    }
    bool OpenFiles(const TFileQuestion& Q, QStringList& FileNames) override {
        QStringList names;
        if (!Run(Q, QFileDialog::AcceptOpen, QFileDialog::ExistingFiles, names)) return false;
        FileNames = names;
        return true;
    }
    bool SaveFile(const TFileQuestion& Q, QString& FileName) override {
        QStringList names;
        if (!Run(Q, QFileDialog::AcceptSave, QFileDialog::AnyFile, names)) return false;
        FileName = names.constFirst();
        return true;
    }
    bool ChooseFolder(QWidget* Owner, const QString& Caption, QString& Folder) override {
        // The scope object is a local of the whole method, so it exists while the dialog is open
        // and ends on every return path. Owner may be null.
        TModalOwnerScope listed(Owner ? Owner->window() : nullptr);
        QString chosen = QFileDialog::getExistingDirectory(Owner, Caption, Folder, QFileDialog::ShowDirsOnly);
        // Cancelling gives an empty string. Otherwise trailing slashes are cut, but never the last
        // remaining character, so "/data/" becomes "/data" and the root "/" stays.
        if (chosen.isEmpty()) return false;
        while (chosen.size() > 1 && chosen.endsWith(u'/')) chosen.chop(1);
        Folder = chosen;
        return true;
    }
    bool InputText(QWidget* Owner, const QString& Caption, const QString& Prompt, QString& Text) override {
        TModalOwnerScope listed(Owner ? Owner->window() : nullptr);
        bool ok = false;
        const QString typed = QInputDialog::getText(Owner, Caption, Prompt, QLineEdit::Normal, Text, &ok);
        // The flag, not the text, tells cancelling from accepting: an empty text that was
        // confirmed counts as an answer.
        if (!ok) return false;
        Text = typed;
        return true;
    }
    bool ChooseItem(QWidget* Owner, const QString& Caption, const QString& Prompt, const QStringList& Items,
                    int& Index) override {
        if (Items.isEmpty()) return false;
        TModalOwnerScope listed(Owner ? Owner->window() : nullptr);
        bool ok = false;
        // The list is not editable, so the answer is one of Items. A start index outside the list,
        // such as -1, selects the first entry.
        const QString chosen = QInputDialog::getItem(Owner, Caption, Prompt, Items,
                                                     Index >= 0 && Index < Items.size() ? Index : 0, false, &ok);
        if (!ok) return false;
        Index = int(Items.indexOf(chosen));
        return Index >= 0;
    }
    bool ChooseColor(QWidget* Owner, TColor& Color) override {
        TModalOwnerScope listed(Owner ? Owner->window() : nullptr);
        const QColor chosen = QColorDialog::getColor(ToQColor(Color), Owner);
        // The colour dialog reports cancelling as an invalid colour.
        if (!chosen.isValid()) return false;
        Color = FromQColor(chosen);
        return true;
    }

private:
    // Shows one modal file dialog and fills Names only on success. An accepted dialog without a
    // selection is treated like a cancelled one.
    static bool Run(const TFileQuestion& Q, QFileDialog::AcceptMode Mode, QFileDialog::FileMode FileMode,
                    QStringList& Names) {
        TModalOwnerScope listed(Q.Owner ? Q.Owner->window() : nullptr);
        QFileDialog dialog(Q.Owner, Q.Caption, StartPath(Q), QtFileFilter(Q.Filter));
        dialog.setAcceptMode(Mode);
        dialog.setFileMode(FileMode);
        if (!Q.DefaultExt.isEmpty()) dialog.setDefaultSuffix(Q.DefaultExt);
        // The overwrite question is Qt's default when saving, so only the wish to skip it needs an
        // option.
        if (Mode == QFileDialog::AcceptSave && !Q.ConfirmOverwrite)
            dialog.setOption(QFileDialog::DontConfirmOverwrite);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
        Names = dialog.selectedFiles();
        return true;
    }
};

// Not owned: an installed service must stay alive until another one, or nullptr, replaces it.
IDialogService* InstalledDialogs = nullptr;

} // namespace

IDialogService& DesktopDialogs() {
    static TDesktopDialogs desktop;
    return desktop;
}

// Looked up on each call, so a newly installed service answers from the next question on.
IDialogService& Dialogs() { return InstalledDialogs ? *InstalledDialogs : DesktopDialogs(); }

// Passing the returned pointer back in later restores the former state, including nullptr for the
// desktop's dialogs.
IDialogService* InstallDialogService(IDialogService* Service) {
    IDialogService* previous = InstalledDialogs;
    InstalledDialogs = Service;
    return previous;
}

QString QtFileFilter(const QString& Filter) {
    const QStringList parts = Filter.split(u'|');
    QStringList out;
    // Parts are taken in pairs of label and patterns: "Images|*.png;*.jpg" becomes "Images (*.png
    // *.jpg)". A last part without a partner is dropped, so an empty filter, which splits into one
    // empty part, gives an empty result.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        out << parts[i] + QStringLiteral(" (") + QString(parts[i + 1]).replace(u';', u' ') + u')';
    return out.join(QStringLiteral(";;"));
}
