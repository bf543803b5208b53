/*
 * Builds the client's login response as UTF-8 bytes with ^A separators.
 */
#include "mail/transfer/XOAuth2.h"

QByteArray TMyOAuth2SASL::StartAuthenticate() const {
    // The literal is split because "\x01" followed directly by "auth" would take the "a" as
    // another hex digit.
    return "user=" + FEMail.toUtf8() + '\x01' + "auth=Bearer " + FAccessToken.toUtf8() + "\x01\x01";
}
