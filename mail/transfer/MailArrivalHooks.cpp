/*
 * Keeps the one hook table, built empty on first use.
 */
#include "mail/transfer/MailArrivalHooks.h"

TMailArrivalHooks& MailArrivalHooks() {
    static TMailArrivalHooks hooks;
    return hooks;
}
