#pragma once
// Stand-ins for the notes module as the shell and the other modules see it.
// TNoteWindowsShellFake: a note made from another item goes to the test's
// Create (nothing while unset), each window opened is recorded in Edited.
// TNotesShellFake: the calls are recorded in Calls ("NotesCountWords"), the
// default tree, the properties dialog's answer (unset: true) and the
// editor's selection are the test's. TStickyNotesShellFake: the calls are
// counted. Each is registered while it lives. Test programs that include
// this link vexa_ui_shell.

#include "ui/shell/NotesShell.h"
#include "ui/shell/ShellInterfaces.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace vexatest {

class TNoteWindowsShellFake final : public INoteWindowsShell {
public:
    using TCreate =
        std::function<void(const QString& Title, const QString& Body, TAttachmentList* Attachments,
                           bool PlainText, const QString& AdditionalText, TVexaItem* Source, bool Silent)>;
    TCreate Create;
    std::vector<qint64> Edited;

    explicit TNoteWindowsShellFake(TCreate OnCreate = {}) : Create(std::move(OnCreate)), FScope(this) {}

    void EditNote(qint64 idNote, qint64, bool, const QString&, TUndoStack*) override {
        Edited.push_back(idNote);
    }
    void CreateNoteFrom(const QString& Title, const QString& Body, TAttachmentList* Attachments,
                        bool PlainText, const QString& AdditionalText, TVexaItem* Source,
                        bool Silent) override {
        if (Create) Create(Title, Body, Attachments, PlainText, AdditionalText, Source, Silent);
    }

private:
    TShellInterfaceScope<INoteWindowsShell> FScope;
};

class TNotesShellFake final : public INotesShell {
public:
    QStringList Calls;
    qint32 DefaultTree = 0;
    std::function<bool(TNote& Note)> EditProperties;
    bool EditorHasSelection = false;
    bool ShowsRuler = false;

    TNotesShellFake() : FScope(this) {}

    qint32 NotesDefaultTree(TSyncForm*) override { return DefaultTree; }
    bool EditNoteProperties(TNote& Note) override {
        Calls << QStringLiteral("EditNoteProperties");
        return EditProperties ? EditProperties(Note) : true;
    }
    void NotesWordCountDialog(TSyncForm*) override { Calls << QStringLiteral("NotesWordCountDialog"); }
    void NotesEditorCountWords(TSyncForm*) override { Calls << QStringLiteral("NotesEditorCountWords"); }
    void NotesCountWords(TSyncForm*) override { Calls << QStringLiteral("NotesCountWords"); }
    bool NotesEditorHasSelection(TSyncForm*) override { return EditorHasSelection; }
    void NoteEditorZoomReset(TSyncForm*) override { Calls << QStringLiteral("NoteEditorZoomReset"); }
    bool NoteEditorShowsRuler(TSyncForm*) override { return ShowsRuler; }

private:
    TShellInterfaceScope<INotesShell> FScope;
};

class TStickyNotesShellFake final : public IStickyNotesShell {
public:
    int Shown = 0;
    std::vector<bool> Refreshes;
    int ThemeChanges = 0;

    TStickyNotesShellFake() : FScope(this) {}

    void ShowStickyNotes() override { ++Shown; }
    void RefreshStickyNotes(bool Force) override { Refreshes.push_back(Force); }
    void StickyNotesThemeChanged() override { ++ThemeChanges; }

private:
    TShellInterfaceScope<IStickyNotesShell> FScope;
};

} // namespace vexatest
