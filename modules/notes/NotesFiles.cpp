// The least import and export of note files.
#include "modules/notes/NotesFiles.h"

#include "core/db/DB.h"
#include "core/items/ModuleViews.h"
#include "core/items/Note.h"
#include "core/items/MemoryStream.h"
#include "core/items/NoteTab.h"
#include "core/platform/richtext/RVContent.h"
#include "core/platform/richtext/RVDocx.h"
#include "core/platform/richtext/RVHtml.h"
#include "core/platform/richtext/RVRtf.h"
#include "core/platform/richtext/RVText.h"
#include "core/utils/LangText.h"
#include "core/db/schema/Database.h"
#include "core/settings/ActionLog.h"
#include "ui/foundation/MainServices.h"
#include "ui/shell/ShellServices.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

namespace {

// Files larger than this are not notes.
constexpr qint64 NotesFilesMaxSize = qint64(64) << 20;

EVexaError NotesFilesError(const QString& FileName, const QString& Why) {
    return EVexaError(QStringLiteral("%1: %2").arg(QFileInfo(FileName).fileName(), Why));
}

// The page of one file: its plain text and its RTF.
void NotesFilesReadPage(const QString& FileName, QString& Text, QByteArray& Rtf) {
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly)) throw NotesFilesError(FileName, file.errorString());
    if (file.size() > NotesFilesMaxSize) throw NotesFilesError(FileName, QStringLiteral("the file is too large"));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) throw NotesFilesError(FileName, file.errorString());
    const QString lower = FileName.toLower();
    TRVContent content;
    if (lower.endsWith(QLatin1String(".rtf"))) {
        if (!RVLoadRtf(bytes, content)) throw NotesFilesError(FileName, QStringLiteral("the file is no RTF document"));
    } else {
        const QString text = ReadNoteTextFile(bytes);
        // A text with NUL characters is a binary file under a text name.
        if (text.contains(QChar(0))) throw NotesFilesError(FileName, QStringLiteral("the file holds no text"));
        if (lower.endsWith(QLatin1String(".md"))) {
            if (!RVLoadMarkdown(text, content)) throw NotesFilesError(FileName, QStringLiteral("the file is no Markdown text"));
        } else {
            RVLoadText(text, content);
        }
    }
    RVNormalizeContent(content);
    Text = RVSaveText(content);
    Rtf = RVSaveRtf(content);
}

// The note's pages as one document: the title, then each page.
TRVContent NotesFilesNoteContent(TNote& Note, bool WithHeaders) {
    TRVContent all;
    if (WithHeaders) RVLoadText(Note.Title(), all);
    for (qsizetype k = 0; k < Note.Tabs().Count(); ++k) {
        TNoteTab* page = Note.Tabs().Get(k);
        TRVContent content;
        const QByteArray& rtf = page->FormatedText().Data();
        if (rtf.isEmpty() || !RVLoadRtf(rtf, content)) RVLoadText(page->Text(), content);
        if (all.Body.empty()) {
            all = std::move(content);
            continue;
        }
        RVAdoptStyles(all.Style, content);
        all.Body.insert(all.Body.end(), content.Body.begin(), content.Body.end());
    }
    RVNormalizeContent(all);
    return all;
}

void NotesFilesWrite(const QString& FileName, const QByteArray& Bytes) {
    QSaveFile file(FileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(Bytes) != Bytes.size() || !file.commit())
        throw NotesFilesError(FileName, file.errorString());
}

} // namespace

QString ReadNoteTextFile(const QByteArray& Bytes) {
    if (Bytes.startsWith("\xFF\xFE") || Bytes.startsWith("\xFE\xFF")) {
        QStringDecoder utf16(Bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        return QString(utf16(Bytes.mid(2)));
    }
    QByteArray body = Bytes.startsWith("\xEF\xBB\xBF") ? Bytes.mid(3) : Bytes;
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(body);
    if (!utf8.hasError()) return text;
    // Windows-1252: Latin-1 with the printable characters of 0x80-0x9F.
    static const char16_t high[32] = {0x20AC, 0x81,   0x201A, 0x192,  0x201E, 0x2026, 0x2020, 0x2021,
                                      0x2C6,  0x2030, 0x160,  0x2039, 0x152,  0x8D,   0x17D,  0x8F,
                                      0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x2DC,  0x2122, 0x161,  0x203A, 0x153,  0x9D,   0x17E,  0x178};
    QString out;
    out.reserve(body.size());
    for (const char c : body) {
        const uchar b = uchar(c);
        out += b >= 0x80 && b < 0xA0 ? QChar(high[b - 0x80]) : QChar(b);
    }
    return out;
}

QStringList ImportNoteFilesLeast(TDB& DB, const QStringList& Files, qint32 idTree, qint64 idParent) {
    QStringList ids;
    for (const QString& name : Files) {
        // Read first: a file that fails leaves no note behind.
        QString text;
        QByteArray rtf;
        NotesFilesReadPage(name, text, rtf);
        TNoteList list(DB);
        TNote* note = list.AddNew();
        note->SetidTree(idTree);
        if (idParent) note->SetidParent(idParent);
        note->SetTitle(QFileInfo(name).completeBaseName());
        TNoteTab* page = note->Tabs().AddNew();
        page->SetText(text);
        page->FormatedText().Clear();
        page->FormatedText().Write(rtf.constData(), rtf.size());
        page->FormatedText().SetPosition(0);
        list.Store(false);
        ids << QString::number(note->idItem());
    }
    return ids;
}

void ExportNoteDocx(TNote& Note, const QString& FileName) {
    if (Note.Tabs().Count() == 0) Note.LoadTabs(true);
    NotesFilesWrite(FileName, RVSaveDocx(NotesFilesNoteContent(Note, false)));
}

int ExportNotesLeast(TNoteView& View, const QString& FileName, bool WithHeaders) {
    if (!FileName.toLower().endsWith(QLatin1String(".docx")))
        throw NotesFilesError(FileName, QStringLiteral("notes are exported as .docx files only"));
    TNoteList& notes = View.Notes();
    notes.LoadTabs(true);
    TRVContent all;
    for (qsizetype i = 0; i < notes.Count(); ++i) {
        TRVContent content = NotesFilesNoteContent(*notes.Get(i), WithHeaders);
        if (all.Body.empty()) {
            all = std::move(content);
            continue;
        }
        RVAdoptStyles(all.Style, content);
        all.Body.insert(all.Body.end(), content.Body.begin(), content.Body.end());
    }
    RVNormalizeContent(all);
    NotesFilesWrite(FileName, RVSaveDocx(all));
    return int(notes.Count());
}

void InstallNoteFileServices(TShellServices& Services) {
    if (!Services.ImportNoteFiles)
        Services.ImportNoteFiles = [](const QStringList& Files, qint64 idSelectedNote, int Placement, qint32 idTree,
                                      bool /*Markdown*/) -> int {
            TDatabase* db = MainDatabase();
            if (!db) return -1;
            try {
                return int(ImportNoteFilesLeast(*db, Files, idTree, Placement == 1 ? idSelectedNote : 0).size());
            } catch (const std::exception& e) {
                AddLog(QString::fromUtf8(e.what()));
                return -1;
            }
        };
    if (!Services.ExportNotes)
        Services.ExportNotes = [](TNoteView& View, const QString& FileName, bool WithHeaders) {
            return ExportNotesLeast(View, FileName, WithHeaders);
        };
}
