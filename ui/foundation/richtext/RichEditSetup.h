#pragma once
// The hidden editors of note import and export and of mail bodies made from
// notes: never shown, their style and reader and writer events set up once.

#include "core/platform/richtext/RVRtf.h"

class TRichViewEdit;

// Text styles of an export editor beyond the default ones.
constexpr int ExportHeadingStyleNo = 1;  // black, 12 pt
constexpr int ExportLinkStyleNo = 4;     // blue link
constexpr int ExportSmallStyleNo = 6;    // 8 pt

// Fresh style; readers add the paragraph and text styles they need; the
// note hyperlink reader and writer and the item writer of every export.
void SetupImportEditor(TRichViewEdit* Editor);
// As for import, and the export styles above with one bullet list (list 0,
// level 0: a bullet in Symbol 12 pt, left indent 8); all text styles Unicode.
void SetupExportEditor(TRichViewEdit* Editor);

// The note hyperlink writer: a check box in Markdown gets no target; a link
// with a tag gets the tag; a link without one gets the note anchor of its
// number ("#Note<id>" in HTML, a local link to "Note<id>" in RTF).
void NoteWriteHyperlink(int Id, const TRVItemData& Item, TRVSaveFormat Format, QString& Target, QString& Extras);
// The hooks the set-up editors carry.
void AttachNoteEditorHooks(TRVIOHooks& Hooks);
