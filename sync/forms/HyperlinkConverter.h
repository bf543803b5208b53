#pragma once
// The link and item handlers of the hidden rich-text editors with which the
// sync adapters turn note pages into RTF (Google, cloud, Microsoft 365 and
// Android notes): link targets survive loading and saving, check boxes and
// large pictures are written as the note editor's export writes them.
// Class-level handlers only; no instance is ever made.

#include "core/platform/richtext/RVRtf.h"

class QString;
struct TRVItemData;

class THyperlinkConverter {
public:
    THyperlinkConverter() = delete;

    // The item keeps the target it was read with as its tag.
    static void ReadHyperlink(QString& Target);
    // The item's tag; in a link of the program's own scheme ("vexa://", any
    // letter case) every "%20" becomes a blank. Other targets and an empty
    // one are written as they are.
    static void WriteHyperlink(int Id, const TRVItemData& Item, TRVSaveFormat Format, QString& Target,
                               QString& Extras);
    // Check boxes and pictures larger than 4000 pixels, as the note editor's
    // item export writes them.
    static void RichViewEditSaveItemToFile(TRVItemData& Item, TRVSaveFormat Format, QString& OutStr,
                                           bool& DoDefault);
    // Puts the three handlers on a converter's hooks.
    static void Attach(TRVIOHooks& Hooks);
};
