#include "exchange/import/ICalServices.h"

#include "core/items/Attachment.h"
#include "core/items/MemoryStream.h"
#include "core/items/Task.h"
#include "core/items/ToDo.h"
#include "core/settings/ErrorReport.h"
#include "exchange/import/ICalFeedServices.h"
#include "exchange/import/ICalFileImport.h"
#include "modules/frames/AttachmentOpen.h"
#include "ui/shell/ShellServices.h"

#include <exception>

void InstallICalServices(TShellServices& Services) {
    // An .ics file named on the command line or handed over by a second start.
    Services.OpenICalFile = [](const QString& FileName) {
        try {
            ImportICalFile(FileName);
        } catch (const std::exception& e) {
            ShowErrorMessage(QString::fromUtf8(e.what()));
        }
    };
    // An invitation attached to a message, opened from the attachment panel.
    SetImportICalAttachmentHook([](TMemoryStream& Stream, bool Accepted, const QString& EMail, const QString& Name) {
        return ImportICalStream(Stream, Accepted, EMail, Name);
    });
    // Feed subscription (SubscribeICalFeed) and the import dialog of files
    // and web addresses (ImportICalendar).
    InstallICalFeedServices(Services);
}
