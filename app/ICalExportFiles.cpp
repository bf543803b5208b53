/*
 * Writes events or to-dos into an iCalendar file and hands both writers to the shell. Each passes
 * its list's count and a function that fills the stream to ICalExportWrite, which opens, commits
 * and logs failures.
 */
#include "app/ICalExportFiles.h"

#include "core/items/Attachment.h"
#include "core/items/Task.h"
#include "core/items/ToDo.h"
#include "core/settings/Diagnostics.h"
#include "exchange/import/ICalExport.h"
#include "ui/shell/ShellServices.h"

#include <QSaveFile>

namespace {

template <class TWrite> int ICalExportWrite(const QString& FileName, qsizetype Count, TWrite Write) {
    QSaveFile file(FileName);
    if (!file.open(QIODevice::WriteOnly)) {
        LogDiagnosticLine(QStringLiteral("Export"),
                          QStringLiteral("%1 cannot be written: %2").arg(FileName, file.errorString()));
        return -1;
    }
    // Until commit the target is untouched; if this throws, the temporary file is discarded.
    Write(file);
    // Also fails when an earlier write did, so the writers need not report errors.
    if (!file.commit()) {
        LogDiagnosticLine(QStringLiteral("Export"),
                          QStringLiteral("%1 cannot be written: %2").arg(FileName, file.errorString()));
        return -1;
    }
    return int(Count);
}

} // namespace

int WriteEventsICalFile(TTaskList& List, const QString& FileName, bool Attachments) {
    return ICalExportWrite(FileName, List.Count(), [&](QIODevice& Stream) {
        // Attachments left out are gathered apart and dropped.
        TAttachmentList separate(List.DB(), 0);
        EventsToICalStream(List, Stream, Attachments ? nullptr : &separate, false, nullptr, false);
    });
}

int WriteToDosICalFile(TToDoList& List, const QString& FileName, bool Attachments) {
    return ICalExportWrite(FileName, List.Count(), [&](QIODevice& Stream) {
        // Null keeps attachments in the document; otherwise this list takes them and dies with the
        // call.
        TAttachmentList separate(List.DB(), 0);
        ToDosToICalStream(List, Stream, Attachments ? nullptr : &separate, false, nullptr);
    });
}

void InstallICalExports(TShellServices& Services) {
    Services.ExportEventsICal = &WriteEventsICalFile;
    Services.ExportToDosICal = &WriteToDosICalFile;
}
