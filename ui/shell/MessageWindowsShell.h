#pragma once
// What the main window asks of the message windows (the reader and the
// composer): a new message handed over by another program or written to an
// address, the account of the active message window, an .eml file opened in
// a reader, and the readers' attachment lists refreshed. Implemented by
// mail/messages/MsgEditFrm.cpp, registered by its InstallMessageEditor.
// IMessageReadersShell: what every open reader window is told. Implemented
// by mail/messages/MsgFrm.cpp, registered by its InstallMessageWindows.
#include <QString>
#include <QtGlobal>
#include <vector>

class IMessageWindowsShell {
public:
    // An attachment of a new message: a file on disk and the name it is given.
    struct TNewMessageAttachment {
        QString Path;
        QString Name;
    };

    virtual ~IMessageWindowsShell() = default;
    // A new message with its subject, body, recipients ("Name <address>"
    // joined by ", ") and attachments.
    virtual void NewMessage(const QString& Subject, const QString& Body, const QString& Recipients,
                            const std::vector<TNewMessageAttachment>& Attachments) = 0;
    // A new message from an account (0: the default) to an address text,
    // without subject, body or item.
    virtual void NewMessageTo(qint64 idAccount, const QString& To) = 0;
    // The account of the active window when it is a message window, else
    // -1 (none is active).
    virtual qint64 ActiveMessageWindowAccount() = 0;
    // The .eml file in a reader window.
    virtual void OpenEMLFile(const QString& FileName) = 0;
    // The open readers' attachment lists read again.
    virtual void RefreshMailReaderAttachments() = 0;
};

class IMessageReadersShell {
public:
    virtual ~IMessageReadersShell() = default;
    // Every open reader makes its canned-response shortcuts anew (they share
    // the keyboard with the tag shortcuts).
    virtual void RefreshReaderShortcuts() = 0;
    // A contact changed: the readers' contact pictures and address chips
    // are taken anew.
    virtual void ReadersContactsChanged() = 0;
};
