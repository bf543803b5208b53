/*
 * Reads each named file whole and stores its bytes as the source of a new message in one target
 * folder. The target is settled first, against accounts and folders loaded from the main database:
 * the folder asked for, else the one selected in the mail window, else an inbox. The files then
 * run one by one under a progress window, and a cancel leaves the loop as a private exception, so
 * the progress window is closed on that way out as on the others.
 */
#include "mail/window/MailImportEML.h"

#include "core/db/schema/Database.h"
#include "core/items/WriteTransaction.h"
#include "core/settings/ActionLog.h"
#include "core/utils/LangText.h"
#include "core/utils/Status.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "mail/model/Message.h"
#include "mail/window/MailFrm.h"
#include "ui/foundation/MainServices.h"

#include <QFile>
#include <QFileInfo>

namespace {

// Thrown and caught inside ImportEMLFiles only: it turns a cancel into the result -1, while other
// exceptions are passed on to the caller.
struct EImportCancelled {};

} // namespace

int ImportEMLFiles(const QStringList& Files, qint64 idFolder) {
    TDatabase* db = MainDatabase();
    if (!db || Files.isEmpty()) return 0;
    TMailAccountList accounts(*db);
    accounts.LoadAll();
    accounts.LoadFolders();
    // Without a folder of its own the import goes to the one the mail
    // window shows.
    if (idFolder == 0)
        if (TMailForm* mail = MailFormInstance()) idFolder = mail->GetSelectedFolderID();
    TMailFolder* folder = idFolder ? accounts.FindFolder(idFolder) : nullptr;
    TMailAccount* account = folder ? folder->Account() : nullptr;
    if (!folder || !account) {
        // The first account's inbox, or nothing.
        folder = nullptr;
        account = nullptr;
        for (qsizetype i = 0; i < accounts.Count(); ++i) {
            TMailAccount* a = accounts.Get(i);
            if (IsPseudoMailAccount(a->GetidAccount())) continue;
            if (const qint64 inbox = a->GetSpecialFolders(mftInbox)) {
                folder = accounts.FindFolder(inbox);
                account = folder ? a : nullptr;
            }
            // The search ends at the first account that is not a pseudo account, even when it has
            // no inbox; later accounts are not tried.
            break;
        }
    }
    if (!folder || !account) return 0;
    int stored = 0;
    ShowStatus(GetLangStr(1014), int(Files.size()), true);
    try {
        TMessageList list(*db);
        for (const QString& name : Files) {
            SetStatusText(QFileInfo(name).fileName());
            if (StatusCancelled()) throw EImportCancelled();
            QFile file(name);
            QByteArray raw;
            // A file that cannot be opened leaves raw empty, so it is skipped by the same test as
            // a file of nothing but white space.
            if (file.open(QIODevice::ReadOnly)) raw = file.readAll();
            if (raw.trimmed().isEmpty()) {
                AddLog(QStringLiteral("ImportEML skipped (unreadable or empty): ") + name);
                continue;
            }
            // Each message in a transaction of its own: what was stored
            // before a cancel or a failing file stays.
            InWriteTransaction(*db, false, [&] {
                TMessage* m = list.AddNew();
                m->SetSourceText(raw);
                m->SetidFolder(folder->idItem());
                m->SetidAccount(account->GetidAccount());
                m->SetMessageStatus(msNew);
                m->SetReceived(TDateTime::Now());
                m->Store(true, true, true);
            });
            list.Clear();
            ++stored;
        }
        // Catches a cancel made while the last file was being stored: with three files stored the
        // result is then -1, not 3.
        if (StatusCancelled()) throw EImportCancelled();
    } catch (const EImportCancelled&) {
        HideStatus();
        return -1;
    } catch (...) {
        HideStatus();
        throw;
    }
    HideStatus();
    return stored;
}
