// The Graph worker's message actions: flag changes and deletions, moves
// (alone or with a read-state change), uploads of local messages and body
// downloads, each on the message pairing rows of its folder.
#include "core/db/DB.h"
#include "core/utils/Hashes.h"
#include "core/utils/LangText.h"
#include "core/utils/MailHeaders.h"
#include "mail/model/ComposerSeam.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "mail/model/Message.h"
#include "mail/transfer/GraphExchangeThread.h"
#include "mail/transfer/IMAPThreadManager.h"
#include "mail/transfer/MailLog.h"
#include "mail/transfer/MailNotify.h"
#include "mail/transfer/graph/OutlookCom.h"

#include <QBuffer>
#include <QJsonObject>
#include <QScopeGuard>

namespace {

constexpr int GraphTextLoadingMessage = 8670;

QJsonObject GraphReadBody(bool Read) {
    return QJsonObject{{QStringLiteral("isRead"), Read}};
}

QJsonObject GraphFlagBody(bool Flagged) {
    return QJsonObject{{QStringLiteral("flag"), QJsonObject{{QStringLiteral("flagStatus"),
                                                             Flagged ? QStringLiteral("flagged")
                                                                     : QStringLiteral("notFlagged")}}}};
}

QList<qint64> GraphIDList(const QString& IDs) {
    QList<qint64> out;
    for (const QString& part : IDs.split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const qint64 id = part.trimmed().toLongLong(&ok);
        if (ok) out.append(id);
    }
    return out;
}

} // namespace

void TExchangeThread::ChangeFlags() {
    const TIMAPActionData action = CurrentAction();
    WriteMailLog(QStringLiteral("ChangeFlags %1 %2").arg(action.ID, action.Data1));
    SetStatus(QStringLiteral("Change flags..."));
    FWorkCount = 0;
    FWorkCountMax = 1;
    TMailAccount& account = *Account();
    account.LoadFolders();
    TMailFolder* folder = account.FindFolder(action.idFolder);
    if (!folder) return;
    SetTask(folder->GetPath() + folder->GetName());
    const QString flag = action.Data1;
    const bool replace = action.Data2 == QLatin1String("-1");
    const bool set = action.Data2 == QLatin1String("1");
    for (qint64 id : GraphIDList(action.ID)) {
        const QString graph = GetMessageGraphID(id);
        if (!graph.isEmpty()) {
            if (replace) {
                // The whole flag text: read and flag state in one request,
                // keywords stay local.
                QJsonObject body = GraphReadBody(flag.contains(QLatin1String("\\Seen"), Qt::CaseInsensitive));
                body.insert(QStringLiteral("flag"),
                            GraphFlagBody(flag.contains(QLatin1String("\\Flagged"), Qt::CaseInsensitive))
                                .value(QStringLiteral("flag")));
                FOutlookCom->StoreMailMessageByID(graph, body);
            } else if (flag == QLatin1String("\\Deleted")) {
                FOutlookCom->DeleteMailMessageByID(graph, false);
            } else if (flag == QLatin1String("\\Seen")) {
                FOutlookCom->StoreMailMessageByID(graph, GraphReadBody(set));
            } else if (flag == QLatin1String("\\Flagged")) {
                FOutlookCom->StoreMailMessageByID(graph, GraphFlagBody(set));
            }
        }
        if (FCancel.load()) return;
    }
    FWorkCount = 1;
    WriteMailLog(QStringLiteral("ChangeFlags end"));
}

// Moves the paired messages of IDs into Target; Body (a read-state change)
// goes first unless the local message shows that state already.
void TExchangeThread::MoveWithBody(const QString& IDs, qint64 Target, const QJsonObject* Body) {
    const QString targetID = TargetGraphID(Target);
    const qint64 source = CurrentAction().idFolder;
    FSyncInfo->Load(qint32(FidAccount), qint32(source));
    const auto clear = qScopeGuard([&] { FSyncInfo->Clear(); });
    if (targetID.isEmpty()) {
        // No server folder for the target and none could be made: the
        // messages stay where they are on the server, their rows too.
        WriteMailLog(QStringLiteral("Move skipped: folder %1 has no server folder").arg(Target));
        return;
    }
    for (qint64 id : GraphIDList(IDs)) {
        const qsizetype at = FSyncInfo->IndexOfSyncInfo(id, true);
        if (at >= 0) {
            TSyncInfo* row = FSyncInfo->Get(at);
            if (Body) {
                const bool read = Body->value(QStringLiteral("isRead")).toBool();
                const qint64 unread =
                    FDB->ReadFieldAsInt64(QStringLiteral("select Unread from MessageView where idMessage=:P0"), id);
                if (!(unread == (read ? 0 : 1))) FOutlookCom->StoreMailMessageByID(row->IDStr(), *Body);
            }
            const QString messageID =
                FDB->ReadFieldAsUTF8String(QStringLiteral("select IDMessageStr from MessageView where idMessage=:P0"), id);
            FManager->AddMovedMessage(Target, u'<' + StripAngleBrackets(messageID) + u'>');
            const QString newID = FOutlookCom->MoveMailMessageByID(row->IDStr(), targetID);
            MoveRowTo(at, Target, newID);
        }
        if (FCancel.load()) return;
    }
}

void TExchangeThread::MoveMessages() {
    const TIMAPActionData action = CurrentAction();
    TMailAccount& account = *Account();
    account.LoadFolders();
    TMailFolder* source = account.FindFolder(action.idFolder);
    TMailFolder* target = account.FindFolder(action.Data1.toLongLong());
    if (!source || !target) return;
    WriteMailLog(QStringLiteral("MoveMessages From %1 To %2").arg(source->GetName(), target->GetName()));
    SetStatus(QStringLiteral("Moving messages..."));
    SetTask(source->GetPath() + source->GetName());
    MoveWithBody(action.ID, target->idItem(), nullptr);
    FWorkCount = 1;
    WriteMailLog(QStringLiteral("MoveMessagess end"));
}

void TExchangeThread::ChangeFlagsAndMoveMessages(bool Read) {
    const TIMAPActionData action = CurrentAction();
    TMailAccount& account = *Account();
    account.LoadFolders();
    TMailFolder* target = account.FindFolder(action.Data1.toLongLong());
    if (!target) return;
    WriteMailLog(QStringLiteral("ChangeFlagsAndMoveMessages %1 To %2").arg(action.ID, target->GetName()));
    SetStatus(QStringLiteral("Change flags..."));
    SetTask(target->GetPath() + target->GetName());
    const QJsonObject body = GraphReadBody(Read);
    MoveWithBody(action.ID, target->idItem(), &body);
    FWorkCount = 1;
    WriteMailLog(QStringLiteral("ChangeFlagsAndMoveMessages end"));
}

void TExchangeThread::AppendMessage() {
    const TIMAPActionData action = CurrentAction();
    TMailAccount& account = *Account();
    account.LoadFolders();
    TMailFolder* folder = account.FindFolder(action.idFolder);
    if (!folder) return;
    WriteMailLog(QStringLiteral("AppendMessage To %1").arg(folder->GetName()));
    FWorkCount = 0;
    SetTask(folder->GetPath() + folder->GetName());
    const QString folderID = TargetGraphID(folder->idItem());
    if (folderID.isEmpty()) return;
    FSyncInfo->Load(qint32(FidAccount), qint32(folder->idItem()));
    FMessages = std::make_unique<TMessageList>(*FDB);
    const auto cleanUp = qScopeGuard([&] {
        FSyncInfo->Clear();
        FMessages.reset();
        FWorkCountMax = 1;
    });
    FMessages->Load(action.ID);
    FWorkCountMax = FMessages->Count();
    for (qint64 id : GraphIDList(action.ID)) {
        TMessage* message = FMessages->FindMessage(id);
        if (!message) continue;
        FWorkCount = FWorkCount + 1;
        SetStatus(QStringLiteral("Append message %1...").arg(FWorkCount.load()));
        if (!message->FullLoaded()) continue;
        WriteMailLog(QStringLiteral("AppendMsg %1").arg(id));
        QBuffer source;
        source.setData(message->SourceFull());
        source.open(QIODevice::ReadOnly);
        // The new copy first: the old one goes only once the new one is in place.
        TOCMailMessage* uploaded = FOutlookCom->ImportMailMessage(source);
        FManager->AddMovedMessage(folder->idItem(), uploaded->FInternetMessageId);
        const QString newID = FOutlookCom->MoveMailMessageByID(uploaded->FID, folderID);
        WriteMailLog(QStringLiteral("Set New %1=%2").arg(id).arg(newID));
        const qsizetype at = FSyncInfo->IndexOfSyncInfo(id, true);
        if (at >= 0) {
            const QString old = FSyncInfo->Get(at)->IDStr();
            MoveRowTo(at, folder->idItem(), newID);
            try {
                FOutlookCom->DeleteMailMessageByID(old, false);
            } catch (const std::exception& e) {
                WriteMailLog(QStringLiteral("Error: %1").arg(QString::fromUtf8(e.what())));
            }
        } else {
            FSyncInfo->Get(FSyncInfo->Add(TextHash64(newID), id, newID, QString()))->Store(qint32(folder->idItem()));
        }
        WriteMailLog(QStringLiteral("AppendMsg OK"));
        FOutlookCom->ClearMailMessages();
        if (FCancel.load()) break;
    }
    WriteMailLog(QStringLiteral("AppendMessage end"));
}

void TExchangeThread::LoadBody(const QString& GraphID, qint64 idMessage) {
    FMessages = std::make_unique<TMessageList>(*FDB);
    const auto cleanUp = qScopeGuard([&] { FMessages.reset(); });
    FMessages->Load(QString::number(idMessage));
    TMessage* message = FMessages->FindMessage(idMessage);
    if (!message) return;
    LoadMIMEInto(*message, GraphID);
    message->Store(false, true, true);
    PostMessageBodyLoaded(idMessage);
    RefreshMessageWindow(idMessage);
}

void TExchangeThread::LoadMessageBody() {
    const TIMAPActionData action = CurrentAction();
    WriteMailLog(QStringLiteral("LoadMessageBody ") + action.ID);
    SetStatus(GetLangStr(GraphTextLoadingMessage));
    FWorkCount = 0;
    FWorkCountMax = 1;
    TMailAccount& account = *Account();
    account.LoadFolders();
    TMailFolder* folder = account.FindFolder(action.idFolder);
    if (!folder) return;
    SetTask(folder->GetPath() + folder->GetName());
    FSyncInfo->Load(qint32(FidAccount), qint32(folder->idItem()));
    const auto clear = qScopeGuard([&] {
        FSyncInfo->Clear();
        FWorkCountMax = 1;
    });
    const qint64 id = action.ID.toLongLong();
    const QString graph = GetMessageGraphID(id);
    if (graph.isEmpty()) return;
    LoadBody(graph, id);
    WriteMailLog(QStringLiteral("LoadMessageBody end"));
}

void TExchangeThread::LoadMessageSync() {
    const TIMAPActionData action = CurrentAction();
    WriteMailLog(QStringLiteral("LoadMessageSync ") + action.ID);
    SetStatus(GetLangStr(GraphTextLoadingMessage));
    FWorkCount = 0;
    FWorkCountMax = 1;
    TMailAccount& account = *Account();
    account.LoadFolders();
    TMailFolder* folder = account.FindFolder(action.idFolder);
    if (!folder || action.Data1.isEmpty()) return;
    SetTask(folder->GetPath() + folder->GetName());
    LoadBody(action.Data1, action.ID.toLongLong());
    FWorkCountMax = 1;
    WriteMailLog(QStringLiteral("LoadMessageBody end"));
}
