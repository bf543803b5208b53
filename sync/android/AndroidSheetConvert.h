#pragma once
// A note tab's formatted text (RTF in the program database) to and from an
// app sheet's coded text (UTF-8 HTML whose pictures are referenced as
// "id:" + the identifier of one of the sheet's pictures). Both ways run
// through the program's rich-text engine on a document the caller owns;
// no widget is made, so the conversions run on the sync thread.

#include "core/platform/richtext/RVContent.h"
#include "core/platform/richtext/RVHtml.h"

#include <QByteArray>
#include <QString>

class TAnSNoteSheet;

// The app writes a tab as four blank + "&nbsp;" pairs; every such run
// (case-sensitive, left to right, no overlap) becomes one tab character.
QByteArray AnSSheetSpacesToTabs(const QByteArray& Html);
// The reverse for the HTML sent to the app: every tab character as that run.
QByteArray AnSSheetTabsToSpaces(const QByteArray& Html);

// The picture source of one sheet's HTML: only "id:" sources (any letter
// case of the prefix) naming a picture of the sheet; nothing is fetched,
// no other source (file:, remote, data) gives a picture.
class TSheetImageImport {
public:
    explicit TSheetImageImport(const TAnSNoteSheet* Sheet) : FSheet(Sheet) {}
    // The picture's bytes for Src when they decode as a picture; false
    // otherwise (the picture is left out, a bad one with a log line).
    bool ImageRequired(const QString& Src, QByteArray& Data) const;
    // ImageRequired as the HTML reader's picture hook.
    TRVLoadPicture Hook() const;

private:
    const TAnSNoteSheet* FSheet;
};

// The picture sink of one export: each picture becomes a new image of the
// sheet named id + extension ("png" or "jpg" by its bytes), referenced in
// the HTML as "id:" + id.
class TSheetImageExport {
public:
    explicit TSheetImageExport(TAnSNoteSheet* Sheet) : FSheet(Sheet) {}
    QString OnSaveImage2(const QByteArray& Data, const TRVItemData& Item);
    TRVSavePicture Hook();

private:
    TAnSNoteSheet* FSheet;
};

// The hidden editor of a note run: one document reused for every
// conversion of the run, emptied after each.
class TAnSRichView {
public:
    // With the notes' default font of the settings ([NotesDefFont]).
    TAnSRichView();
    explicit TAnSRichView(const TFontInfo& DefaultFont);

    // The tab's RTF into the sheet: the sheet's coded text and pictures are
    // replaced (an empty RTF leaves both empty). The sheet's title, plain
    // text and operation are the caller's.
    void TabToSheet(const QByteArray& Rtf, TAnSNoteSheet& Sheet);
    // The sheet's HTML as RTF for the tab; empty for an empty coded text.
    QByteArray SheetToTab(const TAnSNoteSheet& Sheet);

    TRVContent& Content() { return FContent; }
    const TFontInfo& DefaultFont() const { return FDefaultFont; }

private:
    TRVContent FContent;
    TFontInfo FDefaultFont;
};

// The notes' default font of the settings ([NotesDefFont] name and size).
TFontInfo AnSNotesDefaultFont();
// The RTF → HTML and HTML → RTF steps on a given document.
QByteArray AnSTabRtfToSheetHtml(TRVContent& Content, const QByteArray& Rtf, TAnSNoteSheet& Sheet);
QByteArray AnSSheetHtmlToTabRtf(TRVContent& Content, const TAnSNoteSheet& Sheet, const TFontInfo& DefaultFont);
