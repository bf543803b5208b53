#pragma once
// What the main window and the other modules ask of the notes module.
// INotesShell: the module window's default tree, the new note's properties
// dialog, the status bar's word count and the editor's zoom reset;
// INoteWindowsShell: a note in its own window, a new note made from another
// item; IStickyNotesShell: the sticky-note windows. Implemented by
// modules/notes/NotesFrm.cpp, modules/notes/NoteEditForm.cpp and
// modules/notes/StickyNotes.cpp, registered by InstallNotesModule,
// InstallNoteEditor and InstallStickyNotes.
#include <QtGlobal>

class QString;
class TAttachmentList;
class TNote;
class TSyncForm;
class TUndoStack;
class TVexaItem;

class INotesShell {
public:
    virtual ~INotesShell() = default;
    // The tree new notes go to: the window's, or the database's first
    // writable one (0: none).
    virtual qint32 NotesDefaultTree(TSyncForm* NotesForm) = 0;
    // The note properties dialog; true when it stored the note.
    virtual bool EditNoteProperties(TNote& Note) = 0;
    // The word count dialog; the word panel counted again by the note
    // editor (its text or selection) or over the selected notes; whether
    // text is selected in the editor.
    virtual void NotesWordCountDialog(TSyncForm* NotesForm) = 0;
    virtual void NotesEditorCountWords(TSyncForm* NotesForm) = 0;
    virtual void NotesCountWords(TSyncForm* NotesForm) = 0;
    virtual bool NotesEditorHasSelection(TSyncForm* NotesForm) = 0;
    // The zoom-reset key of the editor (nothing without a loaded note).
    virtual void NoteEditorZoomReset(TSyncForm* NotesForm) = 0;
    // Whether the note editor shows its ruler (for the usage statistics).
    virtual bool NoteEditorShowsRuler(TSyncForm* NotesForm) = 0;
};

class INoteWindowsShell {
public:
    virtual ~INoteWindowsShell() = default;
    // The note in its own window, or its open window brought forward at the
    // anchor and page.
    virtual void EditNote(qint64 idNote, qint64 idTab, bool Deleted, const QString& Anchor,
                          TUndoStack* UndoStack) = 0;
    // A new note made from another item (title markup, body as plain text
    // or HTML, the source's attachments and item); Silent stores it without
    // a window.
    virtual void CreateNoteFrom(const QString& Title, const QString& Body, TAttachmentList* Attachments,
                                bool PlainText, const QString& AdditionalText, TVexaItem* Source,
                                bool Silent) = 0;
};

class IStickyNotesShell {
public:
    virtual ~IStickyNotesShell() = default;
    // Shows them all; brings the windows in line with the database (Force:
    // every open one reloaded, as after the options).
    virtual void ShowStickyNotes() = 0;
    virtual void RefreshStickyNotes(bool Force) = 0;
    // The open sticky-note windows take the colours of the new theme.
    virtual void StickyNotesThemeChanged() = 0;
};
