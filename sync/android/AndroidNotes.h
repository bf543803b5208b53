#pragma once
// The PC's copies of the program's note trees and notes on the app. A note
// owns its sheets (one per note tab, with the tab's plain text, its
// formatted text as HTML and its pictures); a note lists only its sheets'
// identifiers, each sheet travels as an element of its own with its own
// pending operation. Trees and notes are owned by the server's lists
// (akNoteTree, akNote).

#include "sync/android/AndroidExtRecords.h"

#include <optional>

class TAnSNote;
struct TAnSSheetContent;

class TAnSNoteTree : public TAnSContainer {
public:
    static TAnSNoteTree* Create(TAndroidServerExt* Server);
    static std::unique_ptr<TAnSNoteTree> NewDetached(TAndroidServerExt* Server);
    QString ElementName() const override { return QStringLiteral("noteTree"); }
    TAnSKind Kind() const override { return akNoteTree; }

protected:
    friend class TAndroidServerExt;
    explicit TAnSNoteTree(TAndroidServerExt* Server) : TAnSContainer(Server) {}
    QStringView StampElement() const override { return u"updated"; }
    TAnSFamily Family() const override;
    TAnSKind HeldKind() const override { return akNote; }
    bool Holds(TAnSVexaBaseItem& Record) const override;
};

// One picture of a sheet: the formatted text refers to it as "id:" + ID.
class TAnSNoteImage {
public:
    TAnSNoteImage();
    ~TAnSNoteImage();
    TAnSNoteImage(const TAnSNoteImage&) = delete;
    TAnSNoteImage& operator=(const TAnSNoteImage&) = delete;
    const QString& Filename() const { return FFilename; }
    void SetFilename(const QString& Value) { FFilename = Value; }
    qint64 ID() const { return FID; }
    void SetID(qint64 Value) { FID = Value; }
    // The picture's bytes.
    QByteArray& Data() { return FStream; }
    const QByteArray& Data() const { return FStream; }

private:
    QString FFilename;
    qint64 FID;
    QByteArray FStream;
};

// Pending operations of a sheet.
inline constexpr quint8 AnSSheetNew = 0, AnSSheetChanged = 1, AnSSheetDeleted = 2, AnSSheetNone = 255;

class TAnSNoteSheet {
public:
    // Owned by Note, but not yet in its list (CreateSheet and the readers put it there).
    explicit TAnSNoteSheet(TAnSNote* Note);
    ~TAnSNoteSheet();
    TAnSNoteSheet(const TAnSNoteSheet&) = delete;
    TAnSNoteSheet& operator=(const TAnSNoteSheet&) = delete;

    const QString& Title() const { return FTitle; }
    // Lines end in CR LF.
    const QString& PlainText() const { return FPlainText; }
    // The formatted text: UTF-8 HTML whose pictures are "id:" + an image's ID.
    QByteArray& CodedText() { return FCodedText; }
    const QByteArray& CodedText() const { return FCodedText; }
    qint64 ID() const { return FID; }
    void SetID(qint64 Value) { FID = Value; }
    // AnSSheetNew, AnSSheetChanged, AnSSheetDeleted or AnSSheetNone.
    quint8 Operation() const { return FOperation; }
    void SetOperation(quint8 Value) { FOperation = Value; }
    // On the computer's clock.
    TDateTime UpdatedTime() const { return FUpdatedTime; }
    void SetUpdatedTime(TDateTime Value) { FUpdatedTime = Value; }
    bool InfoOnly() const { return FInfoOnly; }
    void SetInfoOnly(bool Value) { FInfoOnly = Value; }
    TAnSNote* Note() const { return FNote; }
    // The phone's code of the last operation sent; 0 none or success.
    qint32 Error() const { return FError; }
    void SetError(qint32 Value) { FError = Value; }
    qsizetype ImagesCount() const { return qsizetype(FImages.size()); }
    TAnSNoteImage* GetImage(qsizetype Index) const { return FImages.at(size_t(Index)).get(); }
    TAnSNoteImage* NewImage();
    void ClearImages() { FImages.clear(); }
    // The first picture with that identifier, or null.
    TAnSNoteImage* ImageWithID(qint64 ID) const;
    std::vector<std::unique_ptr<TAnSNoteImage>>& Images() { return FImages; }
    const std::vector<std::unique_ptr<TAnSNoteImage>>& Images() const { return FImages; }
    // Characters of the title and plain text, bytes of the coded text and,
    // per picture, characters of its file name and bytes of its data.
    qint32 Size() const { return GetSize(); }
    qint32 GetSize() const;

    // The owner note's DeleteSheet for this sheet.
    void Delete();
    // A new document holding the "sheet" element; the caller owns it.
    std::unique_ptr<TXMLDocument> BuildXML(quint8 Operation, qint64 OpNum) const;

private:
    friend class TAnSNote;
    friend class TAndroidServerExt;
    friend void AnSApplySheetContent(TAndroidServerExt& Server, TAnSSheetContent& Content);
    QString FTitle;
    QString FPlainText;
    QByteArray FCodedText;
    qint64 FID;
    quint8 FOperation = AnSSheetNone;
    TDateTime FUpdatedTime;
    bool FInfoOnly = false;
    TAnSNote* FNote;
    qint32 FError = 0;
    std::vector<std::unique_ptr<TAnSNoteImage>> FImages;
};

class TAnSNote : public TAnSVexaItem {
public:
    static TAnSNote* Create(TAndroidServerExt* Server);
    static std::unique_ptr<TAnSNote> NewDetached(TAndroidServerExt* Server);
    ~TAnSNote() override;
    QString ElementName() const override { return QStringLiteral("note"); }

    // 0: at the top of its tree.
    qint64 ParentID() const { return FParentID; }
    void SetParentID(qint64 Value) { FParentID = Value; }
    qint64 ChainParentID() const override { return FParentID; }
    qint64 TreeID() const { return FTreeID; }
    void SetTreeID(qint64 Value) { FTreeID = Value; }
    bool Expanded() const { return FExpanded; }
    void SetExpanded(bool Value) { FExpanded = Value; }
    TDateTime LastChanged() const { return FUpdatedTime; }
    void SetLastChanged(TDateTime Value) { FUpdatedTime = Value; }

    // The sheets in tab order, those marked deleted at the end. A position
    // outside the list raises the list's index error (EListError).
    qsizetype SheetsCount() const { return qsizetype(FSheets.size()); }
    TAnSNoteSheet* GetSheet(qsizetype Index) const;
    // Operation new; at Index, or at the end when Index is negative or past the last.
    TAnSNoteSheet* CreateSheet(qsizetype Index, const QString& Title, const QString& PlainText);
    // A new sheet stays new, any other becomes changed.
    TAnSNoteSheet* UpdateSheet(qsizetype Index, const QString& Title, const QString& PlainText);
    // Marked deleted and moved to the end; freed once the phone confirms.
    void DeleteSheet(qsizetype Index);
    // NewIndex negative: no move; at or past the last: the last. A real
    // move marks the note updated; operations stay.
    void MoveSheet(qsizetype Index, qsizetype NewIndex);
    // Hands the sheet to Note: appended for NewIndex -1, else inserted there.
    void MoveSheetToNote(qsizetype Index, TAnSNote* Note, qsizetype NewIndex);
    // -1 when none.
    qsizetype IndexOfSheetWithID(qint64 ID) const;
    qsizetype IndexOfSheet(const TAnSNoteSheet* Sheet) const;
    // Takes the sheet out and frees it.
    void RemoveSheet(TAnSNoteSheet* Sheet);
    const std::vector<std::unique_ptr<TAnSNoteSheet>>& Sheets() const { return FSheets; }

    TXMLDocument* BuildXML(quint8 Operation, qint32 OpNum) override;
    // An element that carries sheets replaces them all; one without keeps them.
    void ReadElement(TAnSXmlScanner& S, bool InsideRoot) override;
    void Store(bool Batch) override;
    // Marks only.
    void Delete(bool Batch) override;
    TAnSKind Kind() const override { return akNote; }
    // Also takes the source's sheets when it read some.
    void TakeContents(TAnSVexaBaseItem& Source) override;

protected:
    friend class TAndroidServerExt;
    friend class TAnSNoteSheet;
    explicit TAnSNote(TAndroidServerExt* Server);
    void CheckSheetIndex(qsizetype Index) const;

    qint64 FParentID = 0;
    qint64 FTreeID = 0;
    bool FExpanded = true;
    std::vector<std::unique_ptr<TAnSNoteSheet>> FSheets;
    // The last reading brought sheets (they replace those of a matched record).
    bool FSheetsRead = false;
};

// What a standalone "sheet" element brings, read before anything is applied.
struct TAnSSheetContent {
    qint64 ID = -1; // the element's own "id"; -1 none
    std::optional<QString> Title;
    std::optional<QString> PlainText;
    std::optional<QByteArray> CodedText;
    std::optional<TDateTime> UpdatedTime;
    std::vector<std::unique_ptr<TAnSNoteImage>> Images;
    bool Closed = false; // the end tag of "sheet" was read
};
// Reads one standalone "sheet" element: all the scanner has (InsideRoot
// false) or up to the end tag of the element it stands in. Raises
// EConvertError for an impossible date or bad Base64.
TAnSSheetContent AnSReadSheetElement(const TAndroidServerExt& Server, TAnSXmlScanner& S, bool InsideRoot);
// The sheet of that identifier among the sheets of all notes of the server
// (notes in list order, sheets in tab order), or null.
TAnSNoteSheet* AnSFindSheet(const TAndroidServerExt& Server, qint64 ID);
// Fills the sheet the content names; an element without a usable "id" or
// for an unknown sheet changes nothing. The sheet's old pictures go.
void AnSApplySheetContent(TAndroidServerExt& Server, TAnSSheetContent& Content);
// Both of the above from one element's text.
void ReadSheetContent(TAndroidServerExt& Server, const QString& Data);
