/*
 * Opens and saves attachments and picks their file icons as free functions, so that several views
 * can share them. A linked file is handed to the desktop where it lies, while stored data is first
 * written to a file in TempDir and that copy is opened. Both save routines begin at the last
 * export folder from the settings, ask for a folder and write nothing when the user cancels.
 */
#include "modules/frames/AttachViewsShared.h"

#include "core/items/Attachment.h"
#include "core/platform/VexaError.h"

#include "core/settings/Folders.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/FileUtils.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"
#include "core/utils/LinkStates.h"
#include "core/utils/UserPrompts.h"
#include "ui/foundation/FileDialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSet>
#include <QStyle>

bool AttViewsInTempFolder(const QString& FileName) {
    if (TempDir.isEmpty()) return false;
    // Only the direct parent folder is compared, so a file in a subfolder of TempDir does not
    // match. Cleaning both sides makes a closing slash on TempDir irrelevant.
    return QDir::cleanPath(QFileInfo(FileName).absolutePath()) == QDir::cleanPath(QFileInfo(TempDir).absoluteFilePath());
}

bool AttViewsIsSaveable(const TAttachment& Attachment) {
    return !Attachment.IsLink() || (!TempDir.isEmpty() && Attachment.FileName().contains(TempDir));
}

bool AttViewsOpen(TAttachment& Attachment, bool /*ReadOnly*/, QWidget* /*Owner*/) {
    if (Attachment.IsLink()) {
        const QString name = Attachment.FileName();
        if (!QFileInfo::exists(name)) {
            const int answer = ShowMessageBox(GetLangStr(2321).arg(name), GetLangStr(80), MB_YESNO | MB_ICONERROR);
            // The user's answer travels as the message of an exception, so the return value true
            // is left for the case where something was handed to OpenLink.
            throw EVexaError(answer == IDYES ? QStringLiteral("remove") : QStringLiteral("dontremove"));
        }
        OpenLink(name);
        return true;
    }
    const QString copy = UniqueFileName(QDir(TempDir).filePath(ValidFileName(QFileInfo(Attachment.FileName()).fileName())));
    Attachment.StoreToFile(copy);
    OpenLink(copy);
    return true;
}

void AttViewsSaveAs(TAttachment& Attachment, QWidget* /*Owner*/) {
    if (!AttViewsIsSaveable(Attachment)) return;
    QString folder = Settings::Files::LastExportDir;
    if (!BrowseForFolder(nullptr, GetLangStr(104), folder, 64)) return;
    Attachment.StoreToFile(QDir(folder).filePath(ValidFileName(QFileInfo(Attachment.FileName()).fileName())));
}

void AttViewsSaveToFolder(const std::vector<TAttachment*>& Attachments, QWidget* Owner) {
    if (Attachments.empty()) return;
    QString folder = Settings::Files::LastExportDir;
    if (!BrowseForFolder(Owner, GetLangStr(1716), folder, 64)) return;
    Settings::Files::LastExportDir = folder;
    QSet<QString> used;
    for (TAttachment* a : Attachments) {
        QString target = QDir(folder).filePath(ValidFileName(QFileInfo(a->FileName()).fileName()));
        // Targets are remembered in lower case, so Plan.txt and plan.TXT in one run clash. The
        // second then goes through UniqueFileName instead of being written over the first.
        if (used.contains(target.toLower())) target = UniqueFileName(target);
        used.insert(target.toLower());
        a->StoreToFile(target);
    }
}

QIcon AttViewsFileIcon(const QString& FileName, bool /*Large*/) {
    // A bare name or a network path takes the lookup by extension below, which does not open the
    // file.
    if (FileName.contains(u'/') && !IsNetworkPath(FileName) && QFileInfo::exists(FileName)) {
        static QFileIconProvider provider;
        return provider.icon(QFileInfo(FileName));
    }
    static QMimeDatabase mime;
    const QIcon themed = QIcon::fromTheme(mime.mimeTypeForFile(FileName, QMimeDatabase::MatchExtension).iconName());
    if (!themed.isNull()) return themed;
    return QApplication::style()->standardIcon(QStyle::SP_FileIcon);
}

std::unique_ptr<TLinkStates> AttViewsNewLinkStates(QObject* /*Receiver*/) {
    return std::make_unique<TLinkStates>();
}

int AttViewsModuleOf(qint64 idParent) {
    return ItemTypeModule(ItemTypeOfID(idParent));
}

bool AttViewsIsTemplateMessage(TDB& /*DB*/, qint64 /*idMessage*/) {
    return false;
}

void AttViewsAddTempFileToDelete(const QString& FileName) {
    static QStringList files;
    if (!files.contains(FileName)) files << FileName;
}
