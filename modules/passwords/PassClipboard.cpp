#include "modules/passwords/PassClipboard.h"

#include "core/items/PassEntry.h"
#include "modules/passwords/AutoType.h"
#include "core/settings/SettingsItems.h"
#include "core/utils/Clipboard.h"
#include "core/utils/LangText.h"
#include "core/utils/ShellServices.h"
#include "ui/foundation/ProgramIcon.h"
#include "ui/shell/MainWindow.h"

#include <QAbstractButton>
#include <QFrame>
#include <QLineEdit>

bool CopySecretToClipboard(const QString& Text) {
    if (!SetClipboardText(Text, true, true)) return false;
    if (auto* main = ShellMainWindow()) main->StartClearCBTimer();
    return true;
}

bool CopyPassCellText(const QString& Text) {
    if (!CopySecretToClipboard(Text)) return false;
    if (Settings::Passwords::ClearCBSecondsAfter > 0) return false;
    if (auto* main = ShellMainWindow()) main->SetStatusText(GetLangStr(6829), QString(), 0);
    return true;
}

bool CopyPassEntryField(TPassEntry* Entry, qint32 idField, QWidget* Sender) {
    if (!Entry) return false;
    const bool copied = CopySecretToClipboard(Entry->GetFieldByID(idField));
    if (Sender && Sender->parentWidget()) Sender->parentWidget()->setFocus();
    return copied;
}

bool PassCopyEnabled(int SelectedCount, TPassEntry* Entry, qint32 idField) {
    return SelectedCount == 1 && Entry && !Entry->GetFieldByID(idField).isEmpty();
}

bool PassAutoTypeEnabled(int SelectedCount, TPassEntry* Entry) {
    return PassAutoTypeAllowed(SelectedCount, Entry) && AutoTypeAvailable();
}

bool AutoTypePassEntry(QWidget* MainWindow, TPassEntry* Entry) {
    if (!PassAutoTypeAllowed(1, Entry)) return false;
    return AutoTypeCredentials(MainWindow, Entry->GetFieldByID(PassFieldUserName),
                               Entry->GetFieldByID(PassFieldPassword)) == TAutoTypeResult::Typed;
}

bool PassAutoTypeAllowed(int SelectedCount, TPassEntry* Entry) {
    return SelectedCount == 1 && Entry && !Entry->GetFieldByID(PassFieldPassword).isEmpty() &&
           !Entry->GetFieldByID(PassFieldUserName).isEmpty() &&
           !Entry->GetFieldByID(PassFieldURL).trimmed().isEmpty();
}

namespace {

QLineEdit* PassMaskFindEdit(QWidget* Row) {
    const auto direct = Row->findChildren<QLineEdit*>(QStringLiteral("PassEdit"), Qt::FindDirectChildrenOnly);
    if (!direct.isEmpty()) return direct.first();
    const QObjectList& children = Row->children();
    for (QObject* child : children) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (!widget) continue;
        // Only the first child, and only when it is a panel.
        if (!qobject_cast<QFrame*>(widget) && widget->metaObject() != &QWidget::staticMetaObject) return nullptr;
        const auto inner = widget->findChildren<QLineEdit*>(QStringLiteral("PassEdit"), Qt::FindDirectChildrenOnly);
        return inner.isEmpty() ? nullptr : inner.first();
    }
    return nullptr;
}

} // namespace

void PassMaskButtonClick(QWidget* Fields, QAbstractButton* MaskBtn) {
    Settings::Passwords::ShowPassword = !Settings::Passwords::ShowPassword;
    const bool show = Settings::Passwords::ShowPassword;
    if (Fields)
        for (QWidget* row : Fields->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (QLineEdit* edit = PassMaskFindEdit(row)) edit->setEchoMode(show ? QLineEdit::Normal : QLineEdit::Password);
    if (MaskBtn) {
        SetPassMaskPicture(MaskBtn, show);
        if (MaskBtn->parentWidget()) MaskBtn->parentWidget()->setFocus();
    }
}

void SetPassMaskPicture(QAbstractButton* MaskBtn, bool Shown) {
    MaskBtn->setProperty("ImageIndex", Shown ? 38 : 21);
    MaskBtn->setIcon(ProgramIcon(QString::fromLatin1(Shown ? "view-conceal-symbolic" : "view-reveal-symbolic"),
                                 GetLangStr(6819)));
}
