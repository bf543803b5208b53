/*
 * Connects the shell's entry for sending contacts by mail to the vCard file code, through a lambda
 * that forwards its arguments unchanged.
 */
#include "exchange/import/vcard/VCardServices.h"

#include "core/db/schema/Database.h"
#include "core/items/ModuleViews.h"
#include "exchange/import/vcard/VCardFiles.h"
#include "ui/foundation/MainServices.h"
#include "ui/shell/ShellServices.h"

void InstallVCardServices(TShellServices& Services) {
    Services.ContactsToVCardAttachments = [](TContactView& View, TAttachmentList& Attachments) {
        return ContactsToVCardAttachments(View, Attachments);
    };
}
