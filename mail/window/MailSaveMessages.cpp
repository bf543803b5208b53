// Whole messages as files, as templates and as their raw source: one
// message through the save dialog, several through the main window's
// export in the chosen format, copies in the account's Templates folder
// with identifiers of their own, and the source window.

#include "mail/window/MailFrm.h"
#include "mail/window/MessageFiles.h"
#include "mail/window/MessageWindowHooks.h"

#include "core/db/schema/Database.h"
#include "core/settings/ActionLog.h"
#include "core/settings/SettingsMail.h"
#include "core/utils/LangText.h"
#include "mail/model/MailAccount.h"
#include "mail/model/Message.h"
#include "mail/model/MessageView.h"
#include "mail/model/mime/MimeMessage.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/forms/RBDlg.h"
#include "ui/shell/MainWindow.h"

#include <QAction>

namespace {

// The domain of an address, for a message identifier of our own.
QString AddressDomain(const QString& Address) {
    const qsizetype at = Address.lastIndexOf(u'@');
    const QString domain = at >= 0 ? Address.mid(at + 1).trimmed() : QString();
    return domain.isEmpty() ? QStringLiteral("localhost") : domain;
}

} // namespace

bool TMailForm::MessageBodyAvailable(TMessage& Message) {
    TMailAccount* account = GetSelectedAccount(false);
    return !account || account->GetInProtocol() != 1 || Message.FullLoaded();
}

void TMailForm::SaveAsFileMIClick() {
    TMessage* menu = GetMenuMessage();
    TMessage* focused = GetFocusedMessage();
    const int selected = SelectedRowCount();
    if (menu || (selected == 1 && focused)) {
        TMessage& message = menu ? *menu : *focused;
        // A body never downloaded from the server is skipped silently.
        if (MessageBodyAvailable(message)) SaveMessageAsFile(message, this);
        return;
    }
    if (selected <= 1) return;
    int choice = Settings::Mail::LastSaveFormat.Get() == u".pdf" ? 1 : 0;
    if (!ExecuteRadioDialog(this, GetLangStr(3246), GetLangStr(3247), QString(), {GetLangStr(3245), GetLangStr(3244)},
                            choice))
        return;
    Settings::Mail::LastSaveFormat = choice == 1 ? QStringLiteral(".pdf") : QStringLiteral(".eml");
    if (IMainWindow* main = ShellMainWindow()) main->ExportMailMessages(choice == 1, SaveAsFileMI);
}

void TMailForm::SaveAsTemplateMIClick() {
    if (!FView) return;
    TMessage* menu = GetMenuMessage();
    if (!menu && !GetFocusedMessage()) return;
    // The right-clicked row alone, else the selection in list order.
    const QString ids = menu ? QString::number(menu->idItem()) : GetSelection(false);
    TMailAccount* account = GetSelectedAccount(false);
    TDatabase* db = MainDatabase();
    if (!account || !db || ids.isEmpty()) return;
    TMessageList sources(*db);
    sources.Load(ids);
    qint64 lastFolder = 0;
    for (qsizetype i = 0; i < sources.Count(); ++i) {
        TMessage& source = *sources.Get(i);
        if (!MessageBodyAvailable(source)) continue;
        qint64 templates = account->GetSpecialFolders(mftTemplates);
        if (!templates) {
            account->CreateTemplatesFolder();
            templates = account->GetSpecialFolders(mftTemplates);
        }
        if (!templates) return;
        TMessage* copy = FView->Messages().AddNew();
        copy->SetCharSet(source.GetCharSet());
        // With the attachments put back (read from the database when the
        // message has not loaded them): the stored text has none.
        copy->SetSourceText(source.SourceFull());
        copy->SetidFolder(templates);
        copy->SetidAccount(account->GetidAccount());
        copy->SetMessageStatus(msDraft);
        copy->SetUnread(true);
        // An identifier of its own: answering the copy never threads with
        // the source.
        copy->Msg().Root().SetHeader(
            "Message-ID",
            QStringLiteral("<%1@%2>").arg(copy->idItem()).arg(AddressDomain(source.GetFromAddress())).toUtf8());
        copy->SetModified(true);
        copy->Store(false, true, false);
        lastFolder = source.idFolder();
    }
    if (lastFolder) LoadFolderTree(true, lastFolder);
}

QString TMailForm::MessageSourceFull(TMessage& Message) {
    TMessageList copy(Message.MessageList().DB());
    copy.Load(QString::number(Message.idItem()));
    TMessage* m = copy.Count() > 0 ? copy.Get(0) : &Message;
    return QString::fromUtf8(m->SourceFull());
}

void TMailForm::MsgSourceExecute() {
    TMessage* message = GetFocusedMessage();
    if (!message) return;
    MessageWindows::ShowMessageSource(this, MessageSourceFull(*message));
}

void TMailForm::MsgSourceUpdate() {
    if (!MsgSource) return;
    IMainWindow* main = ShellMainWindow();
    const bool shown = !main || main->ViewMode() == vmMail;
    MsgSource->setVisible(shown);
    MsgSource->setEnabled(shown && GetFocusedMessage() != nullptr);
}
