#pragma once
// A note page's body to Markdown for the AI client, and a Markdown body from
// the client to plain text and RTF for a new page. Both run in a hidden
// rich-text editor set up like the note editor's, so on the user-interface
// thread only; the tool handlers call the AI... routines, which hand the
// work to that thread. Pictures never cross: a page's pictures leave as
// placeholders, and images the client gives inline as data: URLs are
// stripped or refused. Links the client writes are checked and bound to
// the current database.

#include "core/platform/VexaError.h"
#include "core/platform/richtext/RVRtf.h"

#include <QByteArray>
#include <QString>

class TAIToolContext;
class TRichViewEdit;

// A conversion that could not be done (not the client's fault).
class EAINoteBody : public EVexaError {
public:
    using EVexaError::EVexaError;
};

// The hidden editors' picture and item-save handlers.
class TAINoteBodyHooks {
public:
    TAINoteBodyHooks() = delete;

    // No picture is written to a file: the location is empty.
    static QString SaveImage(const QByteArray& Data, const TRVItemData& Item);
    // Every picture read becomes the placeholder of a picture that cannot be had.
    static bool ImportPicture(QByteArray& Data);
    // In Markdown a picture or hotspot that is no check box is "![Image](<>)";
    // everything else goes to the note editors' own export hook.
    static void SaveItemToFile(TRVItemData& Item, TRVSaveFormat Format, QString& Out, bool& DoDefault);
};

// The target a link of a client's body keeps: empty when refused. Web and
// mail links pass (mail links only with the usual parameters); program
// links are rebuilt for DatabaseName from their module and record ids.
QString FilterLinkTarget(const QString& Target, const QString& DatabaseName);

// While alive, checks every link an editor reads and leaves untagged links
// unwritten; the editor's previous link handlers run first and are put
// back at the end.
class TAINoteLinkFilter {
public:
    TAINoteLinkFilter(TRichViewEdit& Editor, const QString& DatabaseName);
    ~TAINoteLinkFilter();
    TAINoteLinkFilter(const TAINoteLinkFilter&) = delete;
    TAINoteLinkFilter& operator=(const TAINoteLinkFilter&) = delete;

private:
    TRichViewEdit* FEditor;
    QString FDatabaseName;
    std::function<void(QString& Target)> FSharedRead;
    std::function<void(int Id, const TRVItemData& Item, TRVSaveFormat Format, QString& Target, QString& Extras)>
        FSharedWrite;
};

// Markdown images whose target is a data: URL become their alt text, round
// after round (nested ones come out one level a round); a body still
// changing after nine rounds is refused as an argument error.
QString StripDataImages(const QString& Markdown);

// Whether the Markdown, read as the editor reads it, shows any image given
// by a data: URL (reference-style ones and upper-case schemes included).
class TAIDataImageScan {
public:
    void Scan(const QByteArray& Markdown);
    bool Found() const { return FFound; }

private:
    bool FFound = false;
};

// On the user-interface thread, with a main form that is not going away;
// raises EAINoteBody or EAIToolStopped otherwise.
void CheckNoteBodyThread();

// A page body (RTF or the native format; PlainText when it has none or no
// reader takes it) as Markdown. User-interface thread.
QString NoteBodyToMarkdown(const QByteArray& Body, const QString& PlainText);
// A Markdown body as a page's plain text and RTF. User-interface thread.
void NoteBodyFromMarkdown(const QString& Markdown, const QString& DatabaseName, QByteArray& Rtf, QString& PlainText);

// The two conversions from a tool handler's thread.
QString AINoteBodyToMarkdown(const TAIToolContext* Context, const QByteArray& Body, const QString& PlainText);
// An empty Markdown body (after trimming) gives empty results at once.
void AINoteBodyFromMarkdown(const TAIToolContext* Context, const QString& Markdown, const QString& DatabaseName,
                            QByteArray& Rtf, QString& PlainText);
