#include "exchange/import/ICalServices.h"

#include "core/items/Attachment.h"
#include "core/items/MemoryStream.h"
#include "core/items/Task.h"
#include "core/items/ToDo.h"
#include "core/settings/Diagnostics.h"
#include "core/settings/ErrorReport.h"
#include "exchange/import/ICalExport.h"
#include "exchange/import/ICalFeedServices.h"
#include "exchange/import/ICalFileImport.h"
#include "modules/frames/AttachmentOpen.h"
#include "ui/shell/ShellServices.h"

#include <exception>

namespace {

// The count written, or -1 with a log line when the file could not be
// written. Without Attachments the items' attachments are left out.
template <class TList, class TWrite>
int ICalServicesExport(TList& List, const QString& FileName, bool Attachments, TWrite Write) {
    try {
        // Attachments left out are gathered apart and dropped.
        TAttachmentList separate(List.DB(), 0);
        Write(List, FileName, Attachments ? nullptr : &separate);
        return int(List.Count());
    } catch (const std::exception& e) {
        LogDiagnosticLine(QStringLiteral("Export"),
                          QStringLiteral("%1 cannot be written: %2").arg(FileName, QString::fromUtf8(e.what())));
        return -1;
    }
}

} // namespace

void InstallICalServices(TShellServices& Services) {
    // An .ics file named on the command line or handed over by a second start.
    Services.OpenICalFile = [](const QString& FileName) {
        try {
            ImportICalFile(FileName);
        } catch (const std::exception& e) {
            ShowErrorMessage(QString::fromUtf8(e.what()));
        }
    };
    // File > Export of events and to-dos.
    Services.ExportEventsICal = [](TTaskList& List, const QString& FileName, bool Attachments) {
        return ICalServicesExport(List, FileName, Attachments, &EventsToICalFile);
    };
    Services.ExportToDosICal = [](TToDoList& List, const QString& FileName, bool Attachments) {
        return ICalServicesExport(List, FileName, Attachments, &ToDosToICalFile);
    };
    // The documents the global search attaches to a mail.
    Services.EventsToICalStream = [](TTaskList& List, QIODevice& Stream) {
        EventsToICalStream(List, Stream, nullptr, false, nullptr, false);
    };
    Services.ToDosToICalStream = [](TToDoList& List, QIODevice& Stream) {
        ToDosToICalStream(List, Stream, nullptr, false, nullptr);
    };
    // An invitation attached to a message, opened from the attachment panel.
    SetImportICalAttachmentHook([](TMemoryStream& Stream, bool Accepted, const QString& EMail, const QString& Name) {
        return ImportICalStream(Stream, Accepted, EMail, Name);
    });
    // Feed subscription (SubscribeICalFeed) and the import dialog of files
    // and web addresses (ImportICalendar).
    InstallICalFeedServices(Services);
}
