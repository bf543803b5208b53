// The IMAP engine's provider look-up filled with the wizard's MX look-up.
// The engine keeps a shorter list of providers under the same type name,
// so this unit sees only the engine's and maps by ordinal.
#include "mail/transfer/IMAPThreadManager.h"

#include <QString>

int LookupMailProviderOrdinal(const QString& EMail);
void InstallMailProviderLookup();

void InstallMailProviderLookup() {
    SetGetMailProvider([](const QString& EMail) {
        // The wizard's ordinals: 1 Google, 2 Outlook, 3 Microsoft 365, 4 other,
        // 6, 7, 10 Zoho, 8 Yahoo, 9 Yandex, 11 a domain Microsoft 365 knows.
        switch (LookupMailProviderOrdinal(EMail)) {
        case 1: return crtGoogle;
        case 2: return crtOutlook;
        case 3: return crtOffice365;
        case 8: return crtYahoo;
        case 9: return crtYandex;
        case 4:
        case 6:
        case 7:
        case 10:
        case 11: return crtOther;
        default: return crtNone;
        }
    });
}
