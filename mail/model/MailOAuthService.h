#pragma once
// The OAuth providers a mail host belongs to, found by fragments of its host
// name, and the display names of the providers' outgoing servers.

#include <QString>

enum TMailOAuthService : int { mosUnknown, mosGoogle, mosOutlook, mosOffice365, mosYandex, mosYahoo };

// The first provider whose host fragment occurs in Host (case-sensitive),
// tested Yahoo, Yandex, Google, Outlook.com, Office 365 in this order.
TMailOAuthService MailOAuthServiceOfHost(const QString& Host);
// The provider's mail name when Host is its SMTP host (ignoring case), else Host.
QString MailSMTPProviderName(const QString& Host);
