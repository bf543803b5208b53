/*
 * Saves messages as .eml or PDF files and offers these jobs, with printing and .eml import, to the
 * main window through one registered object. For a PDF, MessagesToPDF turns each message into HTML
 * with a replaceable builder, joins the pieces with page breaks and hands them to WritePDF, which
 * loads only the pictures on the list of temporary files. In the .eml export, MailForEachLoaded
 * leaves fetched sources and failures in two static collections, and SaveMessageMIME has to come
 * after it to pick them up.
 */
#include "mail/window/MessageFiles.h"

#include "ui/foundation/DialogService.h"

#include "core/db/schema/Database.h"
#include "core/platform/VexaError.h"
#include "core/settings/ActionLog.h"
#include "core/settings/SettingsMail.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/FileUtils.h"
#include "core/utils/LangText.h"
#include "core/utils/Status.h"
#include "core/utils/UserPrompts.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "mail/model/Message.h"
#include "mail/transfer/MailAccountOps.h"
#include "mail/window/MailImportEML.h"
#include "mail/window/MessagePrintDocument.h"
#include "ui/foundation/MainServices.h"
#include "ui/shell/MailWindowShell.h"
#include "ui/shell/ShellInterfaces.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <QFileInfo>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>
#include <QStringList>
#include <QTextDocument>
#include <QUrl>
#include <QVariant>

namespace MessageFiles {

// Returns a reference to the stored function, so a caller can replace the builder by assigning to
// it. A replacement must add the temporary files it writes to the list, as those are the only
// pictures that load and the ones deleted afterwards.
std::function<QString(TMessage& Message, QStringList& TempFiles)>& PrintDocumentBuilder() {
    static std::function<QString(TMessage&, QStringList&)> Builder = [](TMessage& Message, QStringList& TempFiles) {
        return PrintDocumentHTML(Message, &TempFiles);
    };
    return Builder;
}

namespace {

// A text document that refuses any resource but the listed local files. Message HTML can name
// remote addresses or other files on the disk; those yield an empty QVariant and the picture stays
// out.
class TPrintTextDocument : public QTextDocument {
public:
    explicit TPrintTextDocument(const QStringList& Allowed) : FAllowed(Allowed) {}

protected:
    QVariant loadResource(int Type, const QUrl& Name) override {
        if (Name.isLocalFile() && FAllowed.contains(Name.toLocalFile())) return QTextDocument::loadResource(Type, Name);
        return {};
    }

private:
    QStringList FAllowed;
};

QString& PrintedHTML() {
    static QString HTML;
    return HTML;
}
} // namespace

const QString& LastPrintedHTML() { return PrintedHTML(); }

std::unique_ptr<QTextDocument> NewPrintTextDocument(const QStringList& Allowed) {
    return std::make_unique<TPrintTextDocument>(Allowed);
}

} // namespace MessageFiles

namespace {

// Deletes the run's temporary files however the run ends.
struct TTempFiles {
    QStringList Names;
    ~TTempFiles() {
        for (const QString& name : Names) QFile::remove(name);
    }
};

// The page setup's margins (hundredths of a millimetre), A4 paper.
QPageLayout PDFPageLayout() {
    // 1500 gives 15.0 mm; zero or a negative value falls back to 10 mm.
    auto mm = [](int Value) { return Value > 0 ? Value / 100.0 : 10.0; };
    const QMarginsF margins(mm(Settings::PageSetup::LeftMargin), mm(Settings::PageSetup::TopMargin),
                            mm(Settings::PageSetup::RightMargin), mm(Settings::PageSetup::BottomMargin));
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, margins, QPageLayout::Millimeter);
}

// Prints the HTML into the file through a save file: the file is replaced
// only when the whole document was written.
void WritePDF(const QString& HTML, const QString& FileName, const QStringList& Pictures) {
    QSaveFile file(FileName);
    if (!file.open(QIODevice::WriteOnly)) throw EVexaError(file.errorString() + QStringLiteral("\r\n") + FileName);
    {
        // The writer has to be finished before commit() closes the file under it, hence the block.
        QPdfWriter writer(&file);
        writer.setPageLayout(PDFPageLayout());
        writer.setResolution(300);
        // Only the pictures the print documents wrote (file: URLs) load.
        const std::unique_ptr<QTextDocument> document = MessageFiles::NewPrintTextDocument(Pictures);
        document->setHtml(HTML);
        document->setPageSize(writer.pageLayout().paintRectPixels(writer.resolution()).size());
        document->print(&writer);
    }
    if (!file.commit()) throw EVexaError(file.errorString() + QStringLiteral("\r\n") + FileName);
}

} // namespace

// Takes the messages out of the list one by one and leaves it empty on success, cancel and failure
// alike. Returns the number of messages that gave a document, or 0 after a cancel, even when some
// were already converted. Failures are thrown.
int MessagesToPDF(TMessageList& Messages, const QString& FileName) {
    const int total = int(Messages.Count());
    int done = 0;
    // Lives until the function returns, because WritePDF still reads the picture files named here.
    TTempFiles temp;
    QString html;
    bool cancelled = false;
    ShowStatus(GetLangStr(1025), total, true);
    try {
        while (Messages.Count() > 0) {
            // Extract hands over ownership, so each message is freed at the end of its turn
            // instead of staying in memory until the whole document is written.
            std::unique_ptr<TVexaItem> item = Messages.Extract(Messages.Get(0));
            auto* message = static_cast<TMessage*>(item.get());
            QString document;
            try {
                document = MessageFiles::PrintDocumentBuilder()(*message, temp.Names);
            } catch (const EVexaError& e) {
                throw EVexaError(e.Message() + QStringLiteral("\r\n") + message->GetSubject());
            } catch (const std::exception& e) {
                throw EVexaError(QString::fromLocal8Bit(e.what()) + QStringLiteral("\r\n") + message->GetSubject());
            }
            // An empty document is neither counted nor given a page. Breaks go in front of each
            // document but the first: three documents, two breaks.
            if (!document.isEmpty()) {
                if (!html.isEmpty())
                    html += QStringLiteral("<div style=\"page-break-before:always\">&nbsp;</div>");
                html += document;
                ++done;
            }
            SetStatusPos(done, qMax(total, 1));
            // Cancelling leaves the loop and skips WritePDF, so an existing target file is not
            // touched.
            if (StatusCancelled()) {
                cancelled = true;
                break;
            }
        }
        Messages.Clear();
        MessageFiles::PrintedHTML() = html;
        if (!cancelled && !html.isEmpty()) WritePDF(html, FileName, temp.Names);
    } catch (...) {
        Messages.Clear();
        // The status display has to go before the exception leaves, or it would stay on screen.
        HideStatus();
        throw;
    }
    HideStatus();
    return cancelled ? 0 : done;
}

void SaveMessageAsFile(TMessage& Message, QWidget* Owner, const std::function<bool(const QString& FileName)>& ShownPDF) {
    using namespace Settings::Mail;
    TFileQuestion request;
    request.Owner = Owner;
    if (QString(LastSaveFormat) != QLatin1String(".pdf")) {
        request.Filter = GetLangStr(3245) + QStringLiteral("|*.eml|") + GetLangStr(3244) + QStringLiteral("|*.pdf");
        request.DefaultExt = QStringLiteral("eml");
    } else {
        request.Filter = GetLangStr(3244) + QStringLiteral("|*.pdf|") + GetLangStr(3245) + QStringLiteral("|*.eml");
        request.DefaultExt = QStringLiteral("pdf");
    }
    QString title = Message.GetSubject();
    if (title.trimmed().isEmpty()) title = Message.GetFrom();
    request.FileName = ValidFileName(title) + u'.' + request.DefaultExt;
    QString chosen;
    if (!Dialogs().SaveFile(request, chosen) || chosen.isEmpty()) return;
    request.FileName = chosen;
    try {
        // The chosen name decides, not the filter: a pdf suffix in any case means PDF, and
        // everything else is written as .eml source. The format is remembered before the write, so
        // it sticks even if that fails.
        if (QFileInfo(request.FileName).suffix().toLower() == QLatin1String("pdf")) {
            LastSaveFormat = QStringLiteral(".pdf");
            if (ShownPDF) {
                // Nothing written is not reported as saved.
                if (!ShownPDF(request.FileName)) return;
            } else {
                // MessagesToPDF empties its list and destroys what was in it, so Message itself
                // must not go in. A stored one is loaded anew; an unsaved one, or one no longer in
                // the database, is copied.
                TMessageList list(Message.DB());
                if (Message.IsStoredKnown()) list.Load(QString::number(Message.idItem()));
                if (list.Count() == 0) {
                    TMessage* copy = list.AddNew();
                    copy->Assign(Message, true);
                }
                if (MessagesToPDF(list, request.FileName) <= 0) return;
            }
        } else {
            LastSaveFormat = QStringLiteral(".eml");
            const QByteArray source = Message.SourceFull();
            QSaveFile file(request.FileName);
            // The tests run in this order and stop at the first failure. The target is replaced
            // only by commit(), so a short write leaves the old file as it was.
            if (!file.open(QIODevice::WriteOnly) || file.write(source) != source.size() || !file.commit())
                throw EVexaError(file.errorString() + QStringLiteral("\r\n") + request.FileName);
        }
    } catch (const EVexaError& e) {
        // A failed write is reported as such, never as saved.
        LogCurrentException();
        ShowMessageBox(e.Message(), GetLangStr(6680), MB_ICONERROR);
        return;
    } catch (const std::exception& e) {
        LogCurrentException();
        ShowMessageBox(QString::fromLocal8Bit(e.what()), GetLangStr(6680), MB_ICONERROR);
        return;
    }
    ShowMessageBox(GetLangStr(6678), GetLangStr(6680), MB_ICONINFORMATION);
}

namespace {

// The sources the .eml export's for-each fetched from the server for
// messages stored with their headers only: the fetch fills the message
// object, not its row, so the save takes the source from here (once).
QHash<qint64, QByteArray>& FetchedExportSources() {
    static QHash<qint64, QByteArray> sources;
    return sources;
}
// Messages whose fetch failed: their save raises instead of writing the
// headers alone as if they were the message.
QSet<qint64>& FailedExportFetches() {
    static QSet<qint64> failed;
    return failed;
}

// The stored message of that id in a list of its own; null when it is gone.
std::unique_ptr<TMessageList> LoadExportMessage(TDB& DB, qint64 idMessage) {
    auto list = std::make_unique<TMessageList>(DB);
    list->Load(QString::number(idMessage));
    if (list->Count() == 0) return nullptr;
    return list;
}

// Messages as files and on paper as the main window asks them.
class TMessageFilesShell final : public IMessageFilesShell {
public:
    bool MailExportInfo(TDB& DB, qint64 idMessage, TShellMailMessage& Info) override {
        std::unique_ptr<TMessageList> list = LoadExportMessage(DB, idMessage);
        if (!list) return false;
        TMessage& message = *list->Get(0);
        Info.Subject = message.GetSubject();
        Info.Created = message.Created();
        Info.FolderPath.clear();
        TMailAccountList accounts(DB);
        accounts.LoadAll();
        accounts.LoadFolders();
        // A message whose folder is not found still succeeds, with an empty path. Otherwise one
        // leading backslash is dropped: \A\B becomes A\B.
        if (TMailFolder* folder = accounts.FindFolder(message.idFolder())) {
            Info.FolderPath = folder->GetPath() + folder->GetName();
            if (Info.FolderPath.startsWith(u'\\')) Info.FolderPath.remove(0, 1);
        }
        return true;
    }
    void MailForEachLoaded(TDB& DB, const QList<qint64>& idMessages, std::function<void(qint64)> Each) override {
        QStringList ids;
        for (qint64 id : idMessages) ids << QString::number(id);
        // The list lives as long as a fetch may still answer for one of its messages.
        auto list = std::make_shared<TMessageList>(DB);
        list->Load(ids.join(u','));
        ForEachLoaded(*list, [list, Each = std::move(Each)](TMessage* Message, bool Loaded) {
            const qint64 id = Message->idItem();
            // The outcome is recorded before Each runs, since Each may save this very message
            // through SaveMessageMIME.
            if (!Loaded) FailedExportFetches().insert(id);
            else FetchedExportSources().insert(id, Message->SourceText());
            Each(id);
        });
    }
    void SaveMessageMIME(TDB& DB, qint64 idMessage, QIODevice& File) override {
        // remove() both tests and forgets the failure, so it is reported once and a later save of
        // the same id goes on to the database.
        if (FailedExportFetches().remove(idMessage)) throw EVexaError(QStringLiteral("the message could not be fetched"));
        std::unique_ptr<TMessageList> list = LoadExportMessage(DB, idMessage);
        if (!list) throw EVexaError(QStringLiteral("the message is gone"));
        TMessage& message = *list->Get(0);
        const auto fetched = FetchedExportSources().constFind(idMessage);
        // The source is used before remove(), which invalidates the iterator. Taking it out also
        // frees the memory and keeps a later save from using an old copy.
        if (fetched != FetchedExportSources().constEnd()) {
            message.SetSourceText(*fetched);
            FetchedExportSources().remove(idMessage);
        }
        // The attachments go back into the source the database keeps without them.
        const QByteArray source = message.SourceFull();
        if (File.write(source) != source.size()) throw EVexaError(File.errorString());
    }
    // -1 stands for a failure, which is logged and not passed on; 0 means cancelled or nothing to
    // print.
    int ExportMessagesPDF(TDB& DB, const QList<qint64>& idMessages, const QString& FileName) override {
        try {
            TMessageList list(DB);
            QStringList ids;
            for (qint64 id : idMessages) ids << QString::number(id);
            list.Load(ids.join(u','));
            return MessagesToPDF(list, FileName);
        } catch (const std::exception&) {
            LogCurrentException();
            return -1;
        }
    }
    void PrintMessage(qint64 idMessage) override {
        TDatabase* db = MainDatabase();
        if (!db) return;
        try {
            TMessageList list(*db);
            list.Load(QString::number(idMessage));
            // The :: is needed: inside the class the plain name would find this method.
            if (list.Count() > 0) ::PrintMessage(*list.Get(0), false, true);
        } catch (...) {
            LogCurrentException();
        }
    }
    int ImportEMLFiles(const QStringList& Files, qint64 idFolder) override { return ::ImportEMLFiles(Files, idFolder); }
};

// A static object, so the pointer that InstallMessageFileEntries registers does not dangle while
// the program runs.
TMessageFilesShell MessageFilesShell;

} // namespace

void InstallMessageFileEntries() {
    RegisterShellInterface<IMessageFilesShell>(&MessageFilesShell);
}
