#pragma once
// Note import and export: files into notes (RTF, Markdown, text, TreePad and
// KeyNote outlines), notes into files (HTML, RTF, DOCX, Markdown, text) and
// notes into mail bodies. Every operation works through a hidden editor.

#include "core/platform/richtext/RVContent.h"

#include <QString>
#include <QStringList>

#include <memory>

class TAttachmentList;
class TDB;
class TNoteTab;
class TNoteView;
class TRichViewEdit;

// The line that starts a tab of an exported note: marker, name, ":".
inline const QString NoteTabMarker = QStringLiteral("<|>");

// Import modes: each file a new note at the top, a child of the selected
// note, or a new tab of the selected note.
enum TNoteImportMode { nimNewNotes = 0, nimChildNotes = 1, nimTabs = 2 };

// A hidden editor (never shown) and the document it works on. Selection is
// the part of Doc that SaveEditorToTab stores when asked for the selection.
class THiddenNoteEditor {
public:
    explicit THiddenNoteEditor(bool Export);
    ~THiddenNoteEditor();
    TRichViewEdit& Editor() const { return *FEditor; }
    TRVContent Doc;
    TRVContent Selection;
    void Clear();
    // Appends a document: its styles adopted, its blocks after Doc's.
    void Append(TRVContent Content);
    // Appends a paragraph of one text item.
    void AppendText(const QString& Text, int StyleNo = 0);
    // Appends the plain text, a paragraph per line.
    void AppendPlain(const QString& Text);
    // Appends a tab's stored content: RTF, the native stream, or its text.
    void AppendTabContent(const QByteArray& Rich, const QString& Text);

private:
    std::unique_ptr<TRichViewEdit> FEditor;
};

// Stores the document (or the selection) as the tab's plain text and RTF
// inside the caller's write transaction.
void SaveEditorToTab(THiddenNoteEditor& Editor, TNoteTab& Tab, bool SelectionOnly);

// Imports the files by Mode under ParentID (0: none) into idTree (0: the
// default tree); Files becomes the ids of the new notes (empty in mode 2).
// The number of files, -1 when cancelled. A read or database error rolls the
// whole run back and raises.
int ImportNoteFiles(TDB& DB, QStringList& Files, qint64 ParentID, int Mode, qint32 idTree, bool AsMarkdown);
// The notes made from a TreePad or KeyNote file; 0 for no node, -1 when
// cancelled; errors as above.
int ImportTreePadFile(TDB& DB, const QString& FileName);
int ImportKeyNoteFile(TDB& DB, const QString& FileName);
// Writes the view's notes into one file, the format by the extension; the
// number of notes, -1 when cancelled (no file written).
int ExportNotes(TNoteView& View, const QString& FileName, bool WithTitles);
// The body of a message made from notes (TabIDs: the tabs to include, empty
// for all); pictures of an HTML body go to Attachments as "cid:" parts.
QString NotesToMailBody(TDB& DB, const QString& NoteIDs, const QString& TabIDs, bool AsHTML,
                        TAttachmentList& Attachments, bool WithBreaks);

// Turns the pictures of an HTML body into attachments referred to by
// "cid:" plus their number; no picture file is written.
class TImageExport {
public:
    explicit TImageExport(TAttachmentList& Attachments) : FAttachments(&Attachments) {}
    QString OnSaveImage2(const QByteArray& Data, const TRVItemData& Item);

private:
    TAttachmentList* FAttachments;
};

// Fills the notes window's and the note editor's mail body hooks.
void InstallNoteExchangeEntries();
