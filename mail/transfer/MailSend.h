#pragma once
// The send job of the mail workers (mtmSend): SMTP through each identity's
// outgoing server, or Microsoft Graph for a Graph account (InProtocol 2).
// InstallMailSend registers it with SetMailJob; InstallMailTransfer calls it.

#include <QString>
#include <functional>

class TMailAccount;
class TMailThread;

void RunMailSend(TMailThread& Thread, TMailAccount& Account);
void InstallMailSend();
// Tests only: the local host's address that the EHLO name is made of
// (empty: it could not be resolved).
void SetLocalHostAddressForTesting(std::function<QString()> Source);

// The shell's close-time work: every account's Outbox sent when asked
// ([Mail] SendAllOnExit), and whether a send or a queued expunge still runs.
void SendOutboxesBeforeClose(bool SendOutbox);
bool MailSendOrExpungeRunning();
