/*
 * Writes attachment contents to a path the user picks, singly through a save dialog or several
 * into one folder. Both routes check IsSaveable, derive a name with AttachmentSaveName, ask
 * through a replaceable dialog hook and then branch: plain data goes through AttSaveStoreToFile,
 * encrypted data through DecryptToFile. The two hooks are the state shared here; an empty one
 * selects the desktop's dialog.
 */
#include "modules/frames/AttachmentSave.h"

#include "core/items/Attachment.h"
#include "core/platform/VexaError.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/FileUtils.h"
#include "core/utils/LangText.h"
#include "modules/frames/AttachmentOpen.h"
#include "ui/foundation/FileDialogs.h"
#include "ui/foundation/Forms.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

namespace {

constexpr int AttSaveFolderCaption = 1716;
// The new dialog style of the shell's folder picker.
constexpr int AttSaveFolderFlags = 64;

TAttachmentSaveDialog AttSaveDialogHook;
TAttachmentFolderDialog AttSaveFolderHook;

// FileName changes only on acceptance; a cancelled dialog leaves the proposal in it.
bool AttSaveDesktopDialog(QWidget* Owner, QString& FileName, const QString& DefaultExt) {
    TModalOwnerScope listed(Owner ? Owner->window() : nullptr);
    QFileDialog dialog(Owner);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(DefaultExt);
    dialog.selectFile(FileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    FileName = dialog.selectedFiles().constFirst();
    return true;
}

// Written whole or not at all: the old file stays when anything fails.
void AttSaveStoreToFile(TAttachment& Attachment, const QString& Target) {
    // QSaveFile collects the data in a temporary file and puts it in Target's place at commit. If
    // WriteAttachmentContents raises, the destructor discards that file.
    QSaveFile out(Target);
    if (!out.open(QIODevice::WriteOnly))
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(Target, out.errorString()));
    WriteAttachmentContents(Attachment, out);
    // A write error met along the way also surfaces here, because QSaveFile then refuses to
    // commit.
    if (!out.commit())
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(Target, out.errorString()));
}

} // namespace

bool IsSaveable(const TAttachment& Attachment) {
    return !Attachment.IsLink() || IsInTempFolder(Attachment.FileName());
}

// A copy "Report.pdf.pgp" in the temporary folder loses its folder and, with Decrypt, its last
// four characters, giving "Report.pdf".
QString AttachmentSaveName(const TAttachment& Attachment, bool Decrypt) {
    QString name = Attachment.FileName();
    if (IsInTempFolder(name)) name = AttachmentBaseName(name);
    if (Decrypt) name.chop(4);
    return name;
}

void SaveAttachmentAs(TAttachment& Attachment, bool Decrypt, QWidget* Owner) {
    if (!IsSaveable(Attachment)) return;
    const QString proposed = AttachmentSaveName(Attachment, Decrypt);
    QString fileName = ValidFileName(proposed);
    // Taken from the decrypted name, so "Report.pdf.pgp" offers "pdf" as the default suffix.
    const QString suffix = QFileInfo(proposed).suffix();
    const bool chosen = AttSaveDialogHook ? AttSaveDialogHook(Owner, fileName, suffix)
                                          : AttSaveDesktopDialog(Owner, fileName, suffix);
    if (!chosen || fileName.isEmpty()) return;
    if (Decrypt)
        DecryptToFile(Attachment, fileName, Owner);
    else
        AttSaveStoreToFile(Attachment, fileName);
}

void SaveAttachmentsToFolder(const QList<TAttachment*>& Attachments, QWidget* Owner, bool Decrypt) {
    if (Attachments.isEmpty()) return;
    QString folder = Settings::Files::LastExportDir.Get();
    const QString caption = GetLangStr(AttSaveFolderCaption);
    const bool chosen = AttSaveFolderHook ? AttSaveFolderHook(Owner, caption, folder)
                                          : BrowseForFolder(Owner, caption, folder, AttSaveFolderFlags);
    if (!chosen || folder.isEmpty()) return;
    // The names are appended directly, so the separator must be there.
    if (!folder.endsWith(u'/')) folder += u'/';
    // Remembered before the first write, so the choice stays even when a write raises.
    Settings::Files::LastExportDir = folder;
    // Names are compared without case: two "Report.pdf" of one run never
    // overwrite each other, a file from before is overwritten.
    QSet<QString> used;
    for (TAttachment* attachment : Attachments) {
        if (!attachment || !IsSaveable(*attachment)) continue;
        QString target = folder + ValidFileName(AttachmentSaveName(*attachment, Decrypt));
        // After "Report.pdf", a "REPORT.PDF" of the same run is found here and renamed.
        if (used.contains(target.toLower())) target = UniqueFileName(target);
        // The final path is recorded, so a later attachment already bearing the suffixed name is
        // caught too.
        used.insert(target.toLower());
        if (Decrypt)
            DecryptToFile(*attachment, target, Owner);
        else
            AttSaveStoreToFile(*attachment, target);
    }
}

// Both hooks are replaced at once: a caller changing one must pass the other again, or it falls
// back to the desktop's.
void SetAttachmentSaveDialogs(TAttachmentSaveDialog Save, TAttachmentFolderDialog Folder) {
    AttSaveDialogHook = std::move(Save);
    AttSaveFolderHook = std::move(Folder);
}
