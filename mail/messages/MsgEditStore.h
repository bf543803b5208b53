#pragma once
// TComposerState: what the composer window knows about the message it
// writes (the message list with the original, the account, the threading
// headers, the save flags) and SaveMessage, which builds the outgoing
// message from the window's content and stores it in Drafts, Outbox or
// Templates in one transaction. The window derives from it and hands it its
// content as a TComposedContent; everything here runs on the user-interface
// thread and shows nothing itself: questions and errors go through the
// virtual hooks, which the window implements with message boxes.

#include "core/utils/DateTime.h"
#include "mail/model/ComposerSeam.h"

#include <QString>
#include <QtGlobal>
#include <memory>

class TDB;
class TMailAccount;
class TMailAccountList;
class TMessage;
class TMessageList;

// The window's content as SaveMessage takes it.
struct TComposedContent {
    QString From, To, Cc, Bcc, Subject;
    bool TextMode = false;
    // Text mode: the editor's plain text and the signature bounds as stored
    // offsets (line breaks counted as two; -1 when not computable).
    QString PlainText;
    int SignStart = -1;
    int SignEnd = -1;
    // HTML mode: the outer HTML of the document's root element.
    QString HTML;
    // Inline pictures the picture pass left in the document.
    int InlinePictures = 0;
    // The priority box, 0 highest .. 4 lowest; -1 leaves the message's.
    int PriorityIndex = -1;
    bool Encrypt = false;
    bool Sign = false;
};

class TComposerState {
public:
    explicit TComposerState(TDB& DB);
    virtual ~TComposerState();
    TComposerState(const TComposerState&) = delete;
    TComposerState& operator=(const TComposerState&) = delete;

    TDB& ComposerDB() const { return *FDB; }

    std::unique_ptr<TMailAccountList> FAccounts;
    std::unique_ptr<TMessageList> FMessages;
    std::unique_ptr<TMessageList> FDecryptedMessages;
    TMessage* FMessage = nullptr;
    TMailAccount* FAccount = nullptr;
    qint64 FidAccount = 0;
    TReplyType FReplyType = rtNone;
    bool FTemplate = false;
    QString FInReplyTo;
    QString FReferences;
    TDateTime FSendLaterTime;
    qint64 FAutoSavedNewMessageID = 0;
    bool FModified = false;
    bool FMsgSaved = false;

    // Builds and stores the message; true when stored. A failing store is
    // rolled back and raised again after its log lines.
    bool StoreComposedMessage(const TComposedContent& Content, bool Send, bool CheckCharset, bool AsTemplate,
                              bool AutoSave);

    // The original of a reply or forward (item 1), null when none.
    TMessage* Original() const;

protected:
    // Told when a message left OldFolder for NewFolder (the mail window's
    // message 1034) and when the folder tree changed (1035).
    virtual void FolderContentChanged(qint64 OldFolder, qint64 NewFolder);
    virtual void FoldersChanged();
    // The OpenPGP key choice found no key for Missing (text 6246 for
    // encryption, 6247 for signing); the window asks and may open the key
    // manager or uncheck the option. The save ends with false either way.
    virtual void PGPKeysMissing(int TextID, const QString& Missing);
    // Encrypts or signs the message for the enabled keys; false ends the
    // save. Inline (text mode) protection takes the body as UTF-8 and makes
    // the message charset "UTF-8", so no text is lost to a narrower set.
    // PGP/MIME protects the whole message and switches FMessage to a plain
    // copy the window keeps editing. A cancelled pass phrase ends the save
    // silently, any other failure through PGPProtectionFailed.
    virtual bool ProtectMessage(TMessage& Message, const TComposedContent& Content);
    // An error box with the failure's text.
    virtual void PGPProtectionFailed(const QString& Text);
    // Variables of templates in the subject and text; unchanged here.
    virtual QString ExpandVariables(const QString& Text);
    virtual QString StripVariableMarkup(const QString& HTML);

private:
    void TemplateToMessage(const TComposedContent& Content);
    bool SelectPGPKeys(const TComposedContent& Content);
    void LogMissingFolder(qint64 OldFolder);

    TDB* FDB;
};

// "<" + id + "@" + the domain of From + ">".
QString ComposerMessageID(qint64 idMessage, const QString& FromAddress);
// An address list as a header value: names with more than ASCII as
// encoded words, the rest as written.
QByteArray EncodeAddressHeader(const QString& List);
