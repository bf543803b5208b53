#include "mail/messages/MsgEditStore.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/db/SQLLog.h"
#include "core/items/Attachment.h"
#include "core/items/MailSeam.h"
#include "core/items/MemoryStream.h"
#include "core/settings/ActionLog.h"
#include "core/settings/SettingsMail.h"
#include "core/utils/MailHeaders.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "mail/messages/MsgEditText.h"
#include "mail/messages/PGPKeys.h"
#include "core/utils/CharSets.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailHeaderText.h"
#include "mail/model/Message.h"
#include "mail/model/mime/MimeHeaderCoder.h"
#include "mail/model/mime/MimeMessage.h"
#include "mail/transfer/MailAccountOps.h"
#include "mail/model/MailWindowSeam.h"
#include "mail/window/MailHTML.h"
#include "mail/window/MessageWindowHooks.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <algorithm>

namespace {

bool CanEncode(const QString& CharSet, const QString& Text) {
    // A set no converter knows (an original's label such as "unknown-8bit")
    // holds nothing: its text would go out as UTF-8 under that other name.
    if (NormalizeCharSetName(CharSet) != QLatin1String("UTF8") && KnownCharSetIconvName(CharSet).isEmpty()) return false;
    bool Replaced = false;
    const QByteArray Bytes = MimeEncodeCharSet(CharSet, Text, &Replaced);
    return !Replaced && MimeDecodeCharSet(CharSet, Bytes) == Text;
}

QByteArray MailDateHeader(TDateTime Value) {
    return Value.ToQDateTime().toString(Qt::RFC2822Date).toLatin1();
}

// The address list's entries as single addresses.
QStringList AddressesOf(const QString& List) {
    QStringList Out;
    for (const TEMailAddressItem& A : ParseEMailAddressList(List))
        if (!A.Address.isEmpty()) Out << A.Address;
    return Out;
}

// The editor's document declares UTF-8 in its head; the part is written in
// the message's set, and a reader that goes by the declaration (a browser
// given the part) must find the same one.
QString DeclareHTMLCharSet(const QString& HTML, const QString& CharSet) {
    static const QRegularExpression Declared(QStringLiteral("(<meta\\b[^>]*?charset\\s*=\\s*[\"']?)([-\\w:.]+)"),
                                             QRegularExpression::CaseInsensitiveOption);
    QString Out;
    qsizetype Last = 0;
    auto It = Declared.globalMatch(HTML);
    while (It.hasNext()) {
        const QRegularExpressionMatch M = It.next();
        Out += QStringView(HTML).mid(Last, M.capturedStart(2) - Last);
        Out += CharSet;
        Last = M.capturedEnd(2);
    }
    if (Last == 0) return HTML;
    Out += QStringView(HTML).mid(Last);
    return Out;
}

void MoveLastToFront(TMessageList& List) {
    for (qsizetype I = List.Count() - 1; I > 0; --I) List.Exchange(I, I - 1);
}

} // namespace

QString ComposerMessageID(qint64 idMessage, const QString& FromAddress) {
    const qsizetype At = FromAddress.lastIndexOf(u'@');
    const QString Domain = At >= 0 ? FromAddress.mid(At + 1).trimmed() : QStringLiteral("localhost");
    return u'<' + QString::number(idMessage) + u'@' + Domain + u'>';
}

QByteArray EncodeAddressHeader(const QString& List) {
    QByteArrayList Parts;
    for (const TEMailAddressItem& A : ParseEMailAddressList(List)) {
        if (A.Name.isEmpty()) {
            Parts << A.Address.toUtf8();
            continue;
        }
        bool Ascii = true;
        for (QChar C : A.Name) Ascii = Ascii && C.unicode() < 128;
        QByteArray Name;
        if (!Ascii) {
            Name = EncodeHeaderWords(A.Name);
        } else {
            QString Quoted = A.Name;
            Quoted.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
            Name = Quoted.contains(QRegularExpression(QStringLiteral("[,;:<>@()\\[\\]\".]")))
                       ? ('"' + Quoted.toLatin1() + '"')
                       : Quoted.toLatin1();
        }
        Parts << (A.Address.isEmpty() ? Name : Name + " <" + A.Address.toUtf8() + '>');
    }
    return Parts.join(", ");
}

TComposerState::TComposerState(TDB& DB)
    : FAccounts(std::make_unique<TMailAccountList>(DB)), FMessages(std::make_unique<TMessageList>(DB)), FDB(&DB) {}

TComposerState::~TComposerState() = default;

TMessage* TComposerState::Original() const {
    return FMessages->Count() > 1 ? FMessages->Get(1) : nullptr;
}

void TComposerState::FolderContentChanged(qint64 OldFolder, qint64 NewFolder) {
    PostToMailWindow(MailFoldersReloadEventType, OldFolder, NewFolder);
}

void TComposerState::FoldersChanged() {
    PostToMailWindow(MailFolderTreeChangedEventType, 0, 0);
}

void TComposerState::PGPKeysMissing(int, const QString& Missing) {
    AddLog(QStringLiteral("Composer: no OpenPGP key for ") + Missing);
}

bool TComposerState::ProtectMessage(TMessage& Message, const TComposedContent& Content) {
    QStringList Recipients;
    for (const QString& List : {Content.To, Content.Cc, Content.Bcc})
        for (const TEMailAddressItem& A : ParseEMailAddressList(List))
            if (!A.Address.isEmpty()) Recipients << A.Address;
    const TEMailAddressList From = ParseEMailAddressList(Content.From);
    const QString Signer = From.isEmpty() ? QString() : From.first().Address;
    try {
        if (Content.TextMode) {
            // Inline: the body as UTF-8 text, so no script is lost. A clear
            // signature escapes lines beginning with "-" by two characters:
            // its lines stay two short of a mail line, so storing it wraps
            // nothing of what was signed.
            QString Clear = Message.DecodedBodyText();
            if (!Content.Encrypt) Clear = WrapLines(Clear, false, 76);
            const QByteArray Body = Clear.toUtf8();
            const QByteArray Armoured = ProtectPGPData(*FDB, nullptr, Body, Recipients, Signer, Content.Encrypt,
                                                       Content.Sign, true, !Content.Encrypt);
            Message.SetCharSet(QStringLiteral("UTF-8"));
            // A clear signature carries the text itself, as UTF-8.
            Message.SetBodyText(QString::fromUtf8(Armoured));
            TAttachmentList& Attachments = Message.GetAttachments();
            for (qsizetype i = 0; i < Attachments.Count(); ++i) {
                TAttachment* A = Attachments.Get(i);
                if (A->FileName().endsWith(QLatin1String(".pgp"), Qt::CaseInsensitive)) continue;
                const QByteArray Data = A->GetDataStream().Data();
                const QByteArray Protected =
                    ProtectPGPData(*FDB, nullptr, Data, Recipients, Signer, Content.Encrypt, Content.Sign, false, false);
                A->SetFileName(A->FileName() + QStringLiteral(".pgp"));
                A->LoadDataFromStream(TMemoryStream(Protected));
            }
        } else {
            // PGP/MIME: the whole message, attachments included; the window
            // goes on editing a plain copy.
            // What this save built: after the first save the window edits
            // a plain copy, and the stored message holds the last encryption.
            TMessage& Plain = FMessage ? *FMessage : Message;
            Plain.LoadAttachmentsToMessage();
            // The parsed form as composed: the raw text is written only by
            // the store that follows, so it held nothing of this message.
            const QByteArray Whole = Plain.Msg().Write();
            const QByteArray Armoured =
                ProtectPGPData(*FDB, nullptr, Whole, Recipients, Signer, Content.Encrypt, Content.Sign, true, false);
            if (!FDecryptedMessages) FDecryptedMessages = std::make_unique<TMessageList>(*FDB);
            bool Held = false;
            for (int i = 0; i < FDecryptedMessages->Count(); ++i)
                if (FDecryptedMessages->Get(i) == FMessage) Held = true;
            if (!Held) {
                TMessage* Copy = FDecryptedMessages->AddNew();
                Copy->Assign(Message, true);
                FMessage = Copy;
            }
            if (&Plain != &Message) {
                // The headers of this save (recipients, date, threading)
                // go on the stored message; its encrypted layout stays.
                TMimePart& Root = Message.Msg().Root();
                const QByteArray Type = Root.RawHeader("Content-Type");
                Root.Headers = Plain.Msg().Root().Headers;
                if (Message.PGPFlags() & pfEncryptedMIME) {
                    Root.SetHeader("Content-Type", Type);
                    Root.SetHeader("Subject", "...");
                }
                Root.ReadHeaderValues();
            }
            Message.SetEncryptedData(Armoured);
        }
        return true;
    } catch (const std::exception& E) {
        const QString Text = QString::fromUtf8(E.what());
        if (Text != QLatin1String("Cancel")) PGPProtectionFailed(Text);
        return false;
    }
}

void TComposerState::PGPProtectionFailed(const QString& Text) {
    AddLog(QStringLiteral("Composer: OpenPGP failed: ") + Text);
    ShowMessageBox(Text, GetLangStr(80), MB_OK | MB_ICONERROR);
}

QString TComposerState::ExpandVariables(const QString& Text) {
    return Text;
}

QString TComposerState::StripVariableMarkup(const QString& HTML) {
    return HTML;
}

void TComposerState::TemplateToMessage(const TComposedContent& Content) {
    TMessage* Template = FMessages->Get(0);
    TMessage* M = FMessages->AddNew();
    M->SetidAccount(FidAccount);
    M->SetidFolder(FAccount ? FAccount->GetSpecialFolders(mftDrafts) : 0);
    if (Content.PriorityIndex >= 0)
        M->Msg().Root().SetHeader("X-Priority", QByteArray::number(Content.PriorityIndex + 1));
    MoveLastToFront(*FMessages);
    QString CharSet;
    if (FMessages->Count() == 2) CharSet = Template->GetCharSet();
    if (CharSet.isEmpty()) CharSet = Settings::Mail::DefEncoding.Get();
    if (CharSet.isEmpty()) CharSet = QStringLiteral("UTF-8");
    M->SetCharSet(CharSet);
    // The template keeps its own attachments; the new message gets copies.
    if (Template->HasAttachments())
        M->GetAttachments().Assign(Template->GetAttachments(), false);
    FMessage = M;
    FTemplate = false;
}

bool TComposerState::SelectPGPKeys(const TComposedContent& Content) {
    if (!Content.Encrypt && !Content.Sign) return true;
    if (Content.Encrypt) {
        QStringList Missing;
        for (const QString& List : {Content.To, Content.Cc, Content.Bcc})
            for (const TEMailAddressItem& A : ParseEMailAddressList(List))
                if (!A.Address.isEmpty() && MessageWindows::FindPGPPublicKey(*FDB, A.Address).isEmpty())
                    Missing << (A.Name.isEmpty() ? A.Address : A.Name + QStringLiteral(" <") + A.Address + u'>');
        if (!Missing.isEmpty()) {
            PGPKeysMissing(6246, Missing.join(QStringLiteral(", ")));
            return false;
        }
    }
    if (Content.Sign) {
        const TEMailAddressList From = ParseEMailAddressList(Content.From);
        const QString Address = From.isEmpty() ? QString() : From.first().Address;
        if (MessageWindows::FindPGPSigningKey(*FDB, Address).isEmpty()) {
            PGPKeysMissing(6247, Address);
            return false;
        }
    }
    return true;
}

void TComposerState::LogMissingFolder(qint64 OldFolder) {
    const auto Guard = [](const std::function<void()>& Line) {
        try {
            Line();
        } catch (...) {
        }
    };
    Guard([] { AddLog(QStringLiteral("NoMailFolder params: ") + LastMainThreadParams()); });
    Guard([&] {
        const qint64 F = FMessage->idFolder();
        QString As = QStringLiteral("-");
        qint64 Dr = 0, Ob = 0, Tp = 0;
        if (FAccount) {
            Dr = FAccount->GetSpecialFolders(mftDrafts);
            Ob = FAccount->GetSpecialFolders(mftOutbox);
            Tp = FAccount->GetSpecialFolders(mftTemplates);
            As = F == Dr ? QStringLiteral("D") : F == Ob ? QStringLiteral("O") : F == Tp ? QStringLiteral("T") : As;
        }
        AddLog(QStringLiteral("NoMailFolder f=%1 as=%2 acc=%3 p=%4 g=%5 dr=%6 ob=%7 tp=%8 old=%9")
                   .arg(F)
                   .arg(As)
                   .arg(FidAccount)
                   .arg(FAccount ? FAccount->GetInProtocol() : -1)
                   .arg(FAccount && FAccount->GetUseGlobalFolders() ? 1 : 0)
                   .arg(Dr)
                   .arg(Ob)
                   .arg(Tp)
                   .arg(OldFolder));
    });
    Guard([&] {
        TSQL& Q = *FDB->PrepareReadSQL(QStringLiteral("select idParent from MailFolderView where idFolder=:P0"));
        Q.Params()[0].SetAsInt64(FMessage->idFolder());
        Q.ExecQuery();
        if (Q.Eof()) {
            AddLog(QStringLiteral("NoMailFolder db visible=0"));
        } else {
            const qint64 Parent = Q.Fields(0).AsInt64();
            const bool Deleted = Parent != 0 && FAccount && Parent == FAccount->GetSpecialFolders(mftDeletedItems);
            AddLog(QStringLiteral("NoMailFolder db visible=1 parent=%1 del=%2").arg(Parent).arg(Deleted ? 1 : 0));
        }
        Q.Close();
    });
}

bool TComposerState::StoreComposedMessage(const TComposedContent& Content, bool Send, bool CheckCharset,
                                          bool AsTemplate, bool AutoSave) {
    if (!FMessage && FMessages->Count() > 0) FMessage = FMessages->Get(0);
    if (!FMessage) return false;
    // Pictures only HTML can show go in text mode.
    if (Content.TextMode && FMessage->HasAttachments()) {
        TAttachmentList& List = FMessage->GetAttachments();
        for (qsizetype I = List.Count() - 1; I >= 0; --I)
            if (!List.Get(I)->CID.isEmpty()) List.Delete(I, false);
    }
    // A template sent or saved as a message becomes one first.
    if (!AsTemplate && FTemplate) TemplateToMessage(Content);
    TMessage& M = *FMessage;
    // The message that is stored: the one built here, except for an
    // OpenPGP/MIME message saved before, whose plain copy M is.
    TMessage& Stored = *FMessages->Get(0);
    // The parts vector grows while the body is built: the root is looked up afresh.
    const auto Root = [&M]() -> TMimePart& { return M.Msg().Root(); };
    // The thread and address headers.
    if (!FInReplyTo.isEmpty()) Root().SetHeader("In-Reply-To", FInReplyTo.toUtf8());
    if (!FReferences.isEmpty()) Root().SetHeader("References", FReferences.toUtf8());
    Root().SetHeader("From", EncodeAddressHeader(Content.From));
    Root().SetHeader("To", EncodeAddressHeader(Content.To));
    Root().SetHeader("Cc", EncodeAddressHeader(Content.Cc));
    Root().SetHeader("Bcc", EncodeAddressHeader(Content.Bcc));
    // The read-receipt address is set as the sender's text; a name outside
    // ASCII goes out as encoded words like the other address headers.
    const QByteArray Receipt = Root().RawHeader("Disposition-Notification-To").trimmed();
    if (!Receipt.isEmpty() && std::any_of(Receipt.begin(), Receipt.end(), [](char Ch) { return uchar(Ch) >= 0x80; }))
        Root().SetHeader("Disposition-Notification-To", EncodeAddressHeader(QString::fromUtf8(Receipt)));
    // The keys for encrypting and signing, asked before anything is written.
    if (!SelectPGPKeys(Content)) return false;
    // Date (the send-later time when one is set) and subject; variables are
    // expanded only in what is sent.
    Root().SetHeader("Date", MailDateHeader(FSendLaterTime.IsEmpty() ? TDateTime::Now() : FSendLaterTime));
    Root().SetHeader("Subject", EncodeHeaderWords(Send ? ExpandVariables(Content.Subject) : Content.Subject));
    // A fresh Message-ID when there is none or a template becomes a message or
    // the other way round.
    const TEMailAddressList FromList = ParseEMailAddressList(Content.From);
    const QString FromAddress = FromList.isEmpty() ? QString() : FromList.first().Address;
    if (Root().RawHeader("Message-ID").trimmed().isEmpty() || AsTemplate != FTemplate)
        Root().SetHeader("Message-ID", ComposerMessageID(M.idItem(), FromAddress).toUtf8());
    // The body in the message's character set, UTF-8 when that cannot hold
    // the text; inline pictures make the HTML part multipart/related.
    QString CharSet = M.GetCharSet();
    if (CharSet.isEmpty()) CharSet = QStringLiteral("UTF-8");
    if (Content.TextMode) {
        QString Text = Content.PlainText;
        if (CheckCharset && !CanEncode(CharSet, Text)) CharSet = QStringLiteral("UTF-8");
        if (Send) Text = ExpandVariables(Text);
        M.SetCharSet(CharSet);
        M.SetBodyText(Text);
        M.SetSignStart(Content.SignStart);
        M.SetSignEnd(Content.SignEnd);
    } else {
        QString HTML = PrepareOutgoingHTML(Content.HTML);
        if (CheckCharset && !CanEncode(CharSet, HTML)) CharSet = QStringLiteral("UTF-8");
        if (Send) HTML = StripVariableMarkup(HTML);
        HTML = DeclareHTMLCharSet(HTML, CharSet);
        M.SetCharSet(CharSet);
        M.SetBodyHTML(HTML);
        TMimeMessage& Mime = M.Msg();
        if (Content.InlinePictures > 0 && Mime.Parts().size() == 3) {
            const QByteArray Boundary = QStringLiteral("=_rel%1").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0')).toLatin1();
            const int Related = Mime.AddPart(0, {"Content-Type: multipart/related; boundary=\"" + Boundary + "\""}, {}, 2);
            Mime.Parts()[size_t(Related + 1)].ParentIndex = Related;
        }
    }
    // The folder before the store, for the refresh of both folders.
    const qint64 OldFolder = Stored.idFolder();
    // The target folder: Templates (made when missing), the Outbox, or the
    // drafts folder it is in.
    qint64 Drafts = FAccount ? FAccount->GetSpecialFolders(mftDrafts) : 0;
    if (AsTemplate && !FTemplate) {
        qint64 Templates = FAccount ? FAccount->GetSpecialFolders(mftTemplates) : 0;
        if (FAccount && Templates <= 0) {
            FAccount->CreateTemplatesFolder();
            Templates = FAccount->GetSpecialFolders(mftTemplates);
            FoldersChanged();
        }
        M.SetidFolder(Templates);
    } else if (Send) {
        M.SetidAccount(FidAccount);
        M.SetidFolder(FAccount ? FAccount->GetSpecialFolders(mftOutbox) : 0);
        if (TMessage* O = Original()) M.SetidParent(O->idItem());
    } else if (Drafts > 0 && M.idFolder() == Drafts) {
        M.SetidAccount(FidAccount);
        if (TMessage* O = Original()) M.SetidParent(O->idItem());
    }
    // A store that checks the character set (the caller's choice) marks the
    // message unread.
    if (CheckCharset) M.SetUnread(true);
    // Reply-To of the sending identity and the silent-forward mark.
    if (FAccount) {
        TMailIdentity* Identity = FAccount->GetIdentities().FindIdentity(FAccount->GetidIdentity());
        if (!Identity) Identity = FAccount->GetDefIdentity();
        Root().SetHeader("Reply-To", Identity ? EncodeAddressHeader(Identity->GetReply()) : QByteArray());
    }
    Root().SetHeader("X-VEXA-SILENT-FORWARD", FReplyType == rtForwardSilent ? QByteArray("1") : QByteArray());
    // OpenPGP: encrypted and signed as asked.
    if ((Content.Encrypt || Content.Sign) && !ProtectMessage(Stored, Content)) return false;
    // Encryption switched off after an encrypted save: the stored message
    // takes the plain content, its encrypted parts go.
    const bool Decrypted = &Stored != &M && !Content.Encrypt && !Content.Sign;
    if (Decrypted) {
        Stored.Msg() = M.Msg();
        Stored.SetCharSet(M.GetCharSet());
        Stored.SetPGPFlags(TPGPFlags(Stored.PGPFlags() & ~(pfEncrypted | pfSigned | pfEncryptedMIME)));
    }
    if (&Stored != &M) {
        // Where this save puts the message holds for the stored one too.
        Stored.SetidAccount(M.idAccount());
        Stored.SetidFolder(M.idFolder());
        if (M.GetidParent() != 0) Stored.SetidParent(M.GetidParent());
        if (CheckCharset) Stored.SetUnread(true);
    }
    // The auto-save keeps the id of a new message it stored first.
    const bool StoredBefore = Stored.GetIsStored();
    if (!AutoSave) FAutoSavedNewMessageID = -1;
    else if (FAutoSavedNewMessageID != -1 && !StoredBefore) FAutoSavedNewMessageID = Stored.idItem();
    // All or nothing; the window stays usable and unsaved on failure.
    try {
        TWriteTransaction Tr(*FDB);
        if (Decrypted) {
            TAttachmentList& Old = Stored.GetAttachments();
            for (qsizetype I = Old.Count() - 1; I >= 0; --I) Old.Delete(I, true);
            if (M.HasAttachments()) Old.Assign(M.GetAttachments(), false);
        }
        Stored.Store(true, true, false);
        Tr.Commit();
    } catch (const std::exception& E) {
        if (QString::fromUtf8(E.what()).contains(QLatin1String("NOMAILFOLDER"), Qt::CaseInsensitive))
            LogMissingFolder(OldFolder);
        throw;
    }
    // Both folders' shown lists and counts follow.
    FolderContentChanged(OldFolder, M.idFolder());
    // A sent draft leaves the server's drafts folder.
    if (FAccount && Send && StoredBefore && Drafts > 0 && OldFolder == Drafts) {
        ChangeFlags(*FAccount, Drafts, QString::number(Stored.idItem()), QStringLiteral("\\Deleted"), true, false);
        Expunge(*FAccount, Drafts);
    }
    // The stored copy goes to the server when its folder is kept there.
    if (FAccount && !M.FromInRecipients()) AppendMessage(*FAccount, Stored.idFolder(), Stored.idItem(), true);
    // Remote pictures allowed in the original stay allowed in the reply.
    if (TMessage* O = Original())
        if (!RemoteImagesBlocked(O->GetMessageID(), O->GetFromAddress())) AllowRemoteImages(M.GetMessageID());
    // Saved: nothing more to ask on close (a template stays changed until sent).
    if (!FTemplate || Send) {
        FModified = false;
        FMsgSaved = true;
    }
    return true;
}
