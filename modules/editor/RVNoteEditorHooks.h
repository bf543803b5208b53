#pragma once
// The link and item-export handlers of every editor holding note text,
// including the hidden editors of import, export and the AI connector,
// which have no frame of their own.

#include "core/platform/richtext/RVRtf.h"

class QString;
struct TRVItemData;

class TRVNoteEditorHooks {
public:
    TRVNoteEditorHooks() = delete;

    // The item keeps the target it was read with as its tag.
    static void ReadHyperlink(QString& Target);
    // The item's tag; a link text without one points at a bookmark of its
    // own number ("#NoteN" in HTML, the \l switch in RTF). A check box
    // written as Markdown carries no link.
    static void WriteHyperlink(int Id, const TRVItemData& Item, TRVSaveFormat Format, QString& Target,
                               QString& Extras);
    // Check boxes and large pictures, as the item export hook writes them.
    static void SaveItemToFile(TRVItemData& Item, TRVSaveFormat Format, QString& Out, bool& DoDefault);
    // Puts the three handlers on an editor's or converter's hooks.
    static void Attach(TRVIOHooks& Hooks);
};
