#include "exchange/import/vcard/VCardServices.h"

#include "core/db/schema/Database.h"
#include "core/items/ModuleViews.h"
#include "exchange/import/vcard/VCardFiles.h"
#include "ui/foundation/MainServices.h"
#include "ui/shell/ShellServices.h"

void InstallVCardServices(TShellServices& Services) {
    Services.ImportVCard = [](const QStringList& Files, qint64 idGroup, qint64 idAccount) {
        TDatabase* db = MainDatabase();
        return db ? ImportVCardFiles(*db, Files, idGroup, idAccount) : -1;
    };
    Services.OpenVCardFile = [](const QString& FileName) {
        if (TDatabase* db = MainDatabase()) ImportVCardFile(*db, FileName);
    };
    Services.ContactsToVCardAttachments = [](TContactView& View, TAttachmentList& Attachments) {
        return ContactsToVCardAttachments(View, Attachments);
    };
}
