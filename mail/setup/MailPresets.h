#pragma once
// The built-in provider presets (the resource MailPresets.ini): per lookup
// key (a mail domain, "zohopro", "zohoproeu") the servers, ports, security
// and login forms, with the defaults of absent keys already applied.

#include <QString>
#include <QStringList>

struct TMailPreset {
    QString IMAPHost;
    QString POPHost;
    QString SMTPHost;
    int SSL = 2;
    int IMAPPort = 993;
    int POPPort = 995;
    int SMTPSSL = 2;
    int SMTPPort = 465;
    bool InFullLogin = true;
    bool OutFullLogin = true;
};

// The preset of Key (compared without regard to case); false when none.
bool FindMailPreset(const QString& Key, TMailPreset& Preset);
// The section keys in file order.
QStringList MailPresetKeys();
// The outgoing port for a security: 465 for 2, 587 for 1, 25 for none.
int DefaultSMTPPort(int SSL);
// "pop." becomes "smtp."; a first label "pop3." or "imap." becomes "smtp.".
QString OutgoingHostOf(const QString& IncomingHost);
// Text with each "%s" replaced by the next of Args, in order.
QString MailSetupFormat(QString Text, const QStringList& Args);
