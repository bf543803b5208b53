/*
 * Picks icons for file names, numbers the module a parent item belongs to, and connects link
 * checks to a view's repaint. The module number is also the bit position in the AttFullMode mask,
 * which decides between list frame and tiles. A link check starts in the callback set by
 * SetupLinkStates and returns through LinkChecked, which repaints when the answer changed
 * something.
 */
#include "modules/frames/AttachmentCommon.h"

#include "core/settings/SettingsLayout.h"
#include "core/utils/LangText.h"
#include "ui/foundation/forms/RBDlg.h"

#include <QApplication>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QPainter>
#include <QRegularExpression>
#include <QStyle>

namespace {

QIcon AttCommonStyleIcon(QStyle::StandardPixmap Which) {
    QStyle* style = QApplication::style();
    return style ? style->standardIcon(Which) : QIcon();
}

} // namespace

QIcon FileShellIcon(const QString& FileName) {
    const bool hasFolder = FileName.contains(u'/') || FileName.contains(u'\\');
    // Testing a network path for existence could block the interface while the host does not
    // answer, so such names skip the disk and are judged by their text.
    if (hasFolder && !IsNetworkPath(FileName)) {
        const QFileInfo info(FileName);
        if (info.exists()) {
            static QFileIconProvider provider;
            const QIcon icon = provider.icon(info);
            if (!icon.isNull()) return icon;
        }
    }
    const qsizetype slash = std::max(FileName.lastIndexOf(u'/'), FileName.lastIndexOf(u'\\'));
    const QString name = slash < 0 ? FileName : FileName.mid(slash + 1);
    if (hasFolder && IsNetworkPath(FileName) && !name.contains(u'.'))
        return AttCommonStyleIcon(QStyle::SP_DirIcon);
    static QMimeDatabase mimes;
    const QMimeType type = mimes.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull()) icon = QIcon::fromTheme(type.genericIconName());
    if (icon.isNull()) icon = AttCommonStyleIcon(QStyle::SP_FileIcon);
    return icon;
}

QPixmap FileShellPixmap(const QString& FileName, int Size, const QColor& Background) {
    QPixmap result(Size, Size);
    result.fill(Background);
    const QIcon icon = FileShellIcon(FileName);
    if (icon.isNull()) return result;
    const QPixmap picture = icon.pixmap(Size, Size);
    QPainter painter(&result);
    // The icon may come back smaller than asked, or with more pixels on a scaled screen, so
    // centring uses logical size: 12 wide in a Size of 16 starts at 2.
    const QSize drawn = picture.deviceIndependentSize().toSize();
    painter.drawPixmap((Size - drawn.width()) / 2, (Size - drawn.height()) / 2, picture);
    return result;
}

int AttachmentModuleIndex(TItemType ItemType) {
    switch (ItemType) {
    case itContact:
    case itContGroup:
        return 4;
    case itNote:
    case itNoteTab:
    case itNoteTree:
    case itAnchor:
        return 3;
    case itTask:
    case itCalendar:
        return 1;
    case itToDo:
    case itToDoList:
        return 2;
    case itMessage:
    case itMailFolder:
    case itMailAccount:
    case itMailIdentity:
    case itSMTPServer:
        return 5;
    case itPassEntry:
    case itPassGroup:
        return 6;
    case itAttachment:
        return -1;
    }
    return -1;
}

int AttachmentModuleIndexOfParent(qint64 idParent) {
    if (idParent < 1) return -1;
    return AttachmentModuleIndex(ItemTypeOfID(idParent));
}

bool AttachmentListMode(int ModuleIndex) {
    // The -1 of an unknown kind ends here as false; shifting by it would be undefined.
    if (ModuleIndex < 0 || ModuleIndex > 7) return false;
    return (Settings::Layout::AttFullMode.Get() >> ModuleIndex) & 1u;
}

void SetAttachmentListMode(int ModuleIndex, bool ListFrame) {
    if (ModuleIndex < 0 || ModuleIndex > 7) return;
    // One setting holds all modules, so the old mask is read first and one bit changed: 10 (binary
    // 1010) with module 1 switched off becomes 8, leaving module 3 on.
    quint32 mask = Settings::Layout::AttFullMode.Get();
    if (ListFrame)
        mask |= 1u << ModuleIndex;
    else
        mask &= ~(1u << ModuleIndex);
    Settings::Layout::AttFullMode = mask;
}

TAttachmentLinkStates::TAttachmentLinkStates() {
    SetupLinkStates(FStates, *this);
}

void TAttachmentLinkStates::LinkChecked(qint32 ID, bool IsMissing, bool HostDown) {
    if (FStates.Answer(ID, IsMissing, HostDown) && OnRepaint) OnRepaint();
}

void SetupLinkStates(TLinkStates& States, const TLinkCheckReceiver& Receiver) {
    // The callback keeps this bare pointer, so Receiver must outlive every use of States'
    // callback.
    const TLinkCheckReceiver* receiver = &Receiver;
    States.FOnCheck = [receiver](const QString& FileName, qint32 ID) {
        TLinkCheckThread::Start(FileName, *receiver, ID);
        return true;
    };
}

bool AskAttachLinkOrCopy(QWidget* Owner, int& Choice) {
    // Each non-empty part of text 2324 becomes one radio caption, so the order of the parts must
    // match the Choice values, copy first.
    return ExecuteRadioDialog(Owner, GetLangStr(2322), GetLangStr(2323), QString(),
                              GetLangStr(2324).split(QRegularExpression(QStringLiteral("[\r\n|]+")), Qt::SkipEmptyParts),
                              Choice);
}
