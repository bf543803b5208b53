#include "exchange/import/ICalServices.h"

#include "core/items/Attachment.h"
#include "core/items/MemoryStream.h"
#include "core/items/Task.h"
#include "core/items/ToDo.h"
#include "core/settings/ErrorReport.h"
#include "exchange/import/ICalFileImport.h"
#include "modules/frames/AttachmentOpen.h"

#include <exception>

void InstallICalServices() {
    // An invitation attached to a message, opened from the attachment panel.
    SetImportICalAttachmentHook([](TMemoryStream& Stream, bool Accepted, const QString& EMail, const QString& Name) {
        return ImportICalStream(Stream, Accepted, EMail, Name);
    });
}
