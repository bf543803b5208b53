#include "mail/model/MailOAuthService.h"

namespace {

struct TMailProvider {
    TMailOAuthService Service;
    // Searched in a host name: the domain after a dot (Yahoo and Yandex:
    // the second-level label only).
    const char* Fragment;
    const char* SMTPHost;
    const char* MailName;
};

// In the order of the test.
const TMailProvider MailProviders[] = {
    {mosYahoo, ".yahoo.", "smtp.mail.yahoo.com", "Yahoo Mail"},
    {mosYandex, ".yandex.", "smtp.yandex.com", "Yandex Mail"},
    {mosGoogle, ".gmail.com", "smtp.gmail.com", "Google Mail"},
    {mosOutlook, ".outlook.com", "smtp-mail.outlook.com", "Outlook Mail"},
    {mosOffice365, ".office365.com", "smtp.office365.com", "Office 365 Mail"},
};

} // namespace

TMailOAuthService MailOAuthServiceOfHost(const QString& Host) {
    for (const TMailProvider& p : MailProviders)
        if (Host.contains(QLatin1String(p.Fragment))) return p.Service;
    return mosUnknown;
}

QString MailSMTPProviderName(const QString& Host) {
    for (const TMailProvider& p : MailProviders)
        if (Host.compare(QLatin1String(p.SMTPHost), Qt::CaseInsensitive) == 0) return QString::fromLatin1(p.MailName);
    return Host;
}
