/*
 * Keeps the phone's note trees, notes, sheets and pictures as objects and turns them into XML and
 * back. A note owns its sheets and a sheet its pictures. A note's XML names its sheets by id only,
 * while the text and pictures travel in each sheet's own document. Edits just set marks on notes
 * and sheets, and Store or Delete then has the server send the notes, at once or with a later
 * batch. Incoming XML is walked tag by tag: a whole note is read into a record that TakeContents
 * can merge into another, and a single sheet is read into a loose content structure that is then
 * applied to the sheet with the same id. The server holds entries that refer to sheets, so it must
 * be told to forget them before sheets are destroyed.
 */
#include "sync/android/AndroidNotes.h"

#include "core/platform/VexaError.h"
#include "core/utils/DateUtils.h"
#include "core/utils/ItemID.h"
#include "core/utils/XMLDocument.h"
#include "sync/android/AndroidServerExt.h"
#include "sync/android/AndroidText.h"
#include "sync/android/AnSXmlScanner.h"

namespace {

// A sheet's change stamp on the computer's clock: from UTC, then shifted by
// the phone's clock difference.
TDateTime NoteSheetStamp(const TAndroidServerExt& Server, const QString& Text) {
    TDateTime v = ParseXMLDateTime(Text);
    if (!v.IsEmpty()) v = UTCToLocal(v);
    return TDateTime(v.Value() + Server.TimeDiff().Value());
}

[[noreturn]] void NoteSheetIndexError(qsizetype Index) {
    throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
}

} // namespace

// -- TAnSNoteTree -------------------------------------------------------------

std::unique_ptr<TAnSNoteTree> TAnSNoteTree::NewDetached(TAndroidServerExt* Server) {
    // The caller owns the result; the server's record list does not hold it until Create hands it
    // over.
    return std::unique_ptr<TAnSNoteTree>(new TAnSNoteTree(Server));
}

TAnSNoteTree* TAnSNoteTree::Create(TAndroidServerExt* Server) {
    auto r = NewDetached(Server);
    // The plain pointer is taken before the move, because r is empty once the server owns the
    // record.
    TAnSNoteTree* raw = r.get();
    raw->FIndex = Server->AddRecord(std::move(r));
    return raw;
}

TAnSFamily TAnSNoteTree::Family() const { return afNotes; }

// The cast is unchecked, so Record must be a note.
bool TAnSNoteTree::Holds(TAnSVexaBaseItem& Record) const { return static_cast<TAnSNote&>(Record).TreeID() == FID; }

// -- TAnSNoteImage ------------------------------------------------------------

TAnSNoteImage::TAnSNoteImage() : FID(NewRandomID()) {}
TAnSNoteImage::~TAnSNoteImage() = default;

// -- TAnSNoteSheet ------------------------------------------------------------

TAnSNoteSheet::TAnSNoteSheet(TAnSNote* Note) : FID(NewRandomID()), FNote(Note) {}
TAnSNoteSheet::~TAnSNoteSheet() = default;

TAnSNoteImage* TAnSNoteSheet::NewImage() {
    FImages.push_back(std::make_unique<TAnSNoteImage>());
    // The pictures are held by pointer, so the result stays valid when the list grows, but not
    // once the list itself is replaced, as AnSApplySheetContent does.
    return FImages.back().get();
}

TAnSNoteImage* TAnSNoteSheet::ImageWithID(qint64 ID) const {
    for (const auto& i : FImages)
        if (i->ID() == ID) return i.get();
    return nullptr;
}

// Adds up lengths, not memory: a title of 5, plain text of 10 and coded text of 100 give 115
// before pictures. The sum is kept in 64 bits, so a total beyond the qint32 range is cut to its
// maximum rather than wrapping negative.
qint32 TAnSNoteSheet::GetSize() const {
    qint64 n = FTitle.size() + FPlainText.size() + FCodedText.size();
    for (const auto& i : FImages) n += i->Filename().size() + i->Data().size();
    return qint32(std::min<qint64>(n, std::numeric_limits<qint32>::max()));
}

// Goes through the note, because deleting also changes the sheet's place in the note's list. The
// object lives on with its deleted mark; a sheet without a note, or one its note does not list, is
// left alone.
void TAnSNoteSheet::Delete() {
    if (!FNote) return;
    const qsizetype at = FNote->IndexOfSheet(this);
    if (at >= 0) FNote->DeleteSheet(at);
}

// Builds the document for one operation on this sheet. A deletion leaves out index, title and both
// texts, as the id is enough to name the sheet. The index is looked up at this moment, so it
// reflects moves made since the sheet was created.
std::unique_ptr<TXMLDocument> TAnSNoteSheet::BuildXML(quint8 Operation, qint64 OpNum) const {
    auto doc = std::make_unique<TXMLDocument>();
    doc->SetActive(true);
    doc->ChildNodes().Add(doc->CreateNode(QStringLiteral("sheet")));
    TXMLNode* root = doc->DocumentElement();
    AnSAddNumber(root, QStringLiteral("id"), FID);
    AnSAddNumber(root, QStringLiteral("noteID"), FNote ? FNote->ID() : 0);
    AnSAddNumber(root, QStringLiteral("opNum"), OpNum);
    AnSAddNumber(root, QStringLiteral("operation"), Operation);
    if (Operation != AnSSheetDeleted) {
        AnSAddNumber(root, QStringLiteral("index"), FNote ? FNote->IndexOfSheet(this) : 0);
        AnSAddCleaned(root, QStringLiteral("title"), FTitle);
        AnSAddCleaned(root, QStringLiteral("plainText"), FPlainText);
        AnSAddText(root, QStringLiteral("codedText"), FCodedText.isEmpty() ? QString() : AnSBase64Text(FCodedText));
    }
    if (!FImages.empty()) {
        TXMLNode* images = root->AddChild(QStringLiteral("images"));
        for (const auto& i : FImages) {
            TXMLNode* image = images->AddChild(QStringLiteral("image"));
            AnSAddNumber(image, QStringLiteral("imageID"), i->ID());
            AnSAddText(image, QStringLiteral("imageFilename"), i->Filename());
            AnSAddText(image, QStringLiteral("imageData"), AnSBase64Text(i->Data()));
        }
    }
    return doc;
}

// -- TAnSNote -----------------------------------------------------------------

TAnSNote::TAnSNote(TAndroidServerExt* Server) : TAnSVexaItem(Server) {}

TAnSNote::~TAnSNote() {
    // The server's pending entries must not outlive the sheets.
    if (FAnServer) FAnServer->ForgetSheetsOf(this);
}

std::unique_ptr<TAnSNote> TAnSNote::NewDetached(TAndroidServerExt* Server) {
    return std::unique_ptr<TAnSNote>(new TAnSNote(Server));
}

TAnSNote* TAnSNote::Create(TAndroidServerExt* Server) {
    auto r = NewDetached(Server);
    TAnSNote* raw = r.get();
    raw->FIndex = Server->AddRecord(std::move(r));
    return raw;
}

void TAnSNote::CheckSheetIndex(qsizetype Index) const {
    if (Index < 0 || Index >= SheetsCount()) NoteSheetIndexError(Index);
}

TAnSNoteSheet* TAnSNote::GetSheet(qsizetype Index) const {
    CheckSheetIndex(Index);
    return FSheets[size_t(Index)].get();
}

// Unlike the other index methods this one never throws: an Index outside the list appends. With a
// count of 3, both -1 and 3 append, while 1 puts the new sheet before the one now at 1.
TAnSNoteSheet* TAnSNote::CreateSheet(qsizetype Index, const QString& Title, const QString& PlainText) {
    auto sheet = std::make_unique<TAnSNoteSheet>(this);
    sheet->FTitle = Title;
    sheet->FPlainText = PlainText;
    sheet->FOperation = AnSSheetNew;
    TAnSNoteSheet* raw = sheet.get();
    if (Index < 0 || Index >= SheetsCount()) FSheets.push_back(std::move(sheet));
    else FSheets.insert(FSheets.begin() + Index, std::move(sheet));
    return raw;
}

TAnSNoteSheet* TAnSNote::UpdateSheet(qsizetype Index, const QString& Title, const QString& PlainText) {
    TAnSNoteSheet* sheet = GetSheet(Index);
    sheet->FTitle = Title;
    sheet->FPlainText = PlainText;
    // A sheet still marked new keeps that mark, so an edit before it is sent does not turn its
    // creation into a change.
    if (sheet->FOperation != AnSSheetNew) sheet->FOperation = AnSSheetChanged;
    return sheet;
}

// Marks rather than destroys: the sheet goes to the end of the list, so A, B, C with Index 0
// becomes B, C, A. Indexes after the deleted one shift down, which a loop over the sheets must
// allow for. RemoveSheet is what really takes a sheet out.
void TAnSNote::DeleteSheet(qsizetype Index) {
    CheckSheetIndex(Index);
    auto sheet = std::move(FSheets[size_t(Index)]);
    FSheets.erase(FSheets.begin() + Index);
    sheet->FOperation = AnSSheetDeleted;
    FSheets.push_back(std::move(sheet));
}

// NewIndex is the place the sheet has afterwards. A negative one means no move and one too large
// means the last place: with 4 sheets, moving 0 to 9 becomes 0 to 3, and after the erase leaves 3
// entries the insert at 3 lands at the end.
void TAnSNote::MoveSheet(qsizetype Index, qsizetype NewIndex) {
    CheckSheetIndex(Index);
    if (NewIndex < 0) NewIndex = Index;
    if (NewIndex >= SheetsCount()) NewIndex = SheetsCount() - 1;
    if (NewIndex == Index) return;
    auto sheet = std::move(FSheets[size_t(Index)]);
    FSheets.erase(FSheets.begin() + Index);
    FSheets.insert(FSheets.begin() + NewIndex, std::move(sheet));
    // The note is marked, not the sheet, since the order travels as the sequence of sheet ids in
    // the note's XML.
    FUpdated = true;
}

// Ownership passes to the other note. -1 appends, otherwise NewIndex may run from 0 up to and
// including the target's count. Both indexes are checked before anything is moved, so an exception
// leaves both lists as they were.
void TAnSNote::MoveSheetToNote(qsizetype Index, TAnSNote* Note, qsizetype NewIndex) {
    CheckSheetIndex(Index);
    if (!Note) return;
    if (NewIndex != -1 && (NewIndex < 0 || NewIndex > Note->SheetsCount())) NoteSheetIndexError(NewIndex);
    auto sheet = std::move(FSheets[size_t(Index)]);
    FSheets.erase(FSheets.begin() + Index);
    // Delete and BuildXML of the sheet work through this pointer, so it must follow the sheet to
    // its new owner.
    sheet->FNote = Note;
    // Handed to its own note, the list is one shorter by now.
    if (NewIndex == -1 || NewIndex >= Note->SheetsCount()) Note->FSheets.push_back(std::move(sheet));
    else Note->FSheets.insert(Note->FSheets.begin() + NewIndex, std::move(sheet));
}

qsizetype TAnSNote::IndexOfSheetWithID(qint64 ID) const {
    for (size_t i = 0; i < FSheets.size(); ++i)
        if (FSheets[i]->FID == ID) return qsizetype(i);
    return -1;
}

// Compares addresses only and never reads through Sheet, so null or another note's sheet simply
// gives -1.
qsizetype TAnSNote::IndexOfSheet(const TAnSNoteSheet* Sheet) const {
    for (size_t i = 0; i < FSheets.size(); ++i)
        if (FSheets[i].get() == Sheet) return qsizetype(i);
    return -1;
}

void TAnSNote::RemoveSheet(TAnSNoteSheet* Sheet) {
    const qsizetype at = IndexOfSheet(Sheet);
    if (at < 0) return;
    // Must come before the erase, which destroys the sheet; the caller's pointer is dead
    // afterwards.
    if (FAnServer) FAnServer->ForgetSheet(Sheet);
    FSheets.erase(FSheets.begin() + at);
}

// Optional elements are left out when they hold the value ReadElement starts from, such as parent
// 0 or not expanded, so leaving them out reads back the same. The document stays owned by the
// note.
TXMLDocument* TAnSNote::BuildXML(quint8 Operation, qint32 OpNum) {
    TXMLNode* root = NewDocument(ElementName(), Operation, OpNum);
    AnSAddNumber(root, QStringLiteral("id"), FID);
    AnSAddNumber(root, QStringLiteral("index"), FIndex);
    AnSAddCleaned(root, QStringLiteral("title"), FTitle);
    AnSAddNumber(root, QStringLiteral("treeId"), FTreeID);
    if (FParentID != 0) AnSAddNumber(root, QStringLiteral("parentId"), FParentID);
    if (FExpanded) AnSAddText(root, QStringLiteral("expanded"), QStringLiteral("1"));
    TXMLNode* sheets = root->AddChild(QStringLiteral("sheets"));
    for (const auto& s : FSheets) AnSAddNumber(sheets, QStringLiteral("sheetID"), s->FID);
    if (!FAttachmentIDs.isEmpty()) AnSAddText(root, QStringLiteral("attachmentIDs"), AnSCommaText(FAttachmentIDs));
    if (!AnSBlank(FTags)) AnSAddText(root, QStringLiteral("tags"), FTags);
    return FXMLDoc.get();
}

// Fields are reset first, since an element missing from the XML would otherwise leave the old
// value standing. The sheets are the exception: they stay until a sheet element turns up. Start
// tags create the sheet or picture, and end tags deliver the values.
void TAnSNote::ReadElement(TAnSXmlScanner& S, bool InsideRoot) {
    SetID(-1);
    FIndex = 0;
    FStored = true;
    FTitle.clear();
    FParentID = 0;
    FTreeID = 0;
    FExpanded = false;
    FUpdatedTime = TDateTime::Now();
    FUpdated = FDeleted = false;
    FAttachmentIDs.clear();
    FTags.clear();
    FSheetsRead = false;
    // The sheets being read: they replace the note's once the first comes.
    std::unique_ptr<TAnSNoteSheet> sheet;
    std::unique_ptr<TAnSNoteImage> image;
    TAnSXmlScanner::TWalk W(S, InsideRoot);
    while (W.Next()) {
        const QStringView name = S.Name();
        if (S.PartType() == TAnSXmlScanner::ptStartTag) {
            if (name == u"sheet") {
                if (!FSheetsRead) {
                    // The server must let go of the old sheets before the clear destroys them.
                    if (FAnServer) FAnServer->ForgetSheetsOf(this);
                    FSheets.clear();
                    FSheetsRead = true;
                }
                // While this pointer is set the walk is inside a sheet, and that is how id, title
                // and updated, which notes and sheets share, find their owner.
                sheet = std::make_unique<TAnSNoteSheet>(this);
                sheet->FOperation = AnSSheetNone;
                // Replaces the random id from the constructor, so a sheet that came without an id
                // shows -1 instead of an invented one.
                sheet->FID = -1;
                image.reset();
            } else if (name == u"image" && sheet) {
                image = std::make_unique<TAnSNoteImage>();
            }
            continue;
        }
        if (S.PartType() != TAnSXmlScanner::ptEndTag) continue;
        const QString& v = S.Content();
        if (image && name == u"imageID") image->SetID(AnSToInt64(v, -1));
        else if (image && name == u"imageFilename") image->SetFilename(v);
        else if (image && name == u"imageData") image->Data() = AnSFromBase64(v, "a note picture");
        else if (name == u"image") {
            if (image && sheet) sheet->FImages.push_back(std::move(image));
            image.reset();
        } else if (name == u"id") {
            if (sheet) sheet->FID = AnSToInt64(v, -1);
            else SetID(AnSToInt64(v, -1));
        } else if (name == u"index") {
            // A sheet's own index is ignored; sheets take their order from their sequence in the
            // XML.
            if (!sheet) FIndex = AnSToInt(v, 0);
        } else if (name == u"title") {
            if (sheet) sheet->FTitle = v;
            else FTitle = v;
        } else if (name == u"plainText") {
            if (sheet) sheet->FPlainText = AnSWithCRLF(v);
        } else if (name == u"codedText") {
            if (sheet) sheet->FCodedText = AnSFromBase64(v, "a note sheet");
        } else if (name == u"sheet") {
            if (sheet) {
                sheet->FInfoOnly = FInfoOnly;
                // The move leaves the pointer null, so a title or id that follows belongs to the
                // note again.
                FSheets.push_back(std::move(sheet));
            }
            image.reset();
        } else if (name == u"parentId") FParentID = AnSToInt64(v, 0);
        else if (name == u"treeId") FTreeID = AnSToInt64(v, 0);
        else if (name == u"expanded") FExpanded = v == u"1";
        else if (name == u"attachmentIDs") FAttachmentIDs = AnSReadCommaText(v);
        else if (name == u"tags") FTags = v;
        else if (name == u"updated") {
            if (sheet) sheet->FUpdatedTime = ReadChangeStamp(v);
            else FUpdatedTime = ReadChangeStamp(v);
        }
    }
}

// Source must be a note. Its sheets are taken over only if its XML contained some; otherwise this
// note keeps its own, so a note sent without sheets does not wipe them.
void TAnSNote::TakeContents(TAnSVexaBaseItem& Source) {
    TAnSVexaItem::TakeContents(Source);
    auto& s = static_cast<TAnSNote&>(Source);
    FParentID = s.FParentID;
    FTreeID = s.FTreeID;
    FExpanded = s.FExpanded;
    if (s.FSheetsRead) {
        if (FAnServer) FAnServer->ForgetSheetsOf(this);
        FSheets = std::move(s.FSheets);
        s.FSheets.clear();
        // The sheets still point to Source, which may not live as long as they do.
        for (auto& sheet : FSheets) sheet->FNote = this;
    }
    FSheetsRead = false;
}

// A note already marked deleted is not stored again. With Batch true only the marks are set and a
// later batch sends them; with false the server must be set, and it runs the batch for the notes
// family right away.
void TAnSNote::Store(bool Batch) {
    if (FDeleted) return;
    FUpdated = true;
    FError = 0;
    if (!Batch) FAnServer->BatchStore(afNotes, false);
}

void TAnSNote::Delete(bool Batch) {
    FDeleted = true;
    FError = 0;
    if (!Batch) FAnServer->BatchStore(afNotes, false);
}

// -- Standalone sheets --------------------------------------------------------

TAnSSheetContent AnSReadSheetElement(const TAndroidServerExt& Server, TAnSXmlScanner& S, bool InsideRoot) {
    // Only elements that occur fill their field, which lets AnSApplySheetContent tell a missing
    // title from an empty one.
    TAnSSheetContent c;
    std::unique_ptr<TAnSNoteImage> image;
    // Depth below the sheet element: its own "id" stands at 1.
    int depth = InsideRoot ? 1 : 0;
    bool haveID = false;
    TAnSXmlScanner::TWalk W(S, InsideRoot);
    while (W.Next()) {
        const QStringView name = S.Name();
        if (S.PartType() == TAnSXmlScanner::ptStartTag) {
            ++depth;
            if (name == u"image") image = std::make_unique<TAnSNoteImage>();
            continue;
        }
        if (S.PartType() != TAnSXmlScanner::ptEndTag) continue;
        const QString& v = S.Content();
        // The depth keeps an id nested deeper from being taken for the sheet's: the sheet stands
        // at 1 and its own id at 2, while an id within images and image would be at 4. Only the
        // first one counts.
        if (name == u"id" && depth == 2 && !haveID) {
            c.ID = AnSToInt64(v, -1);
            haveID = true;
        } else if (image && name == u"imageID") image->SetID(AnSToInt64(v, -1));
        else if (image && name == u"imageFilename") image->SetFilename(v);
        else if (image && name == u"imageData") image->Data() = AnSFromBase64(v, "a note picture");
        else if (name == u"image") {
            if (image) c.Images.push_back(std::move(image));
        } else if (name == u"title") c.Title = v;
        else if (name == u"plainText") c.PlainText = AnSWithCRLF(v);
        else if (name == u"codedText") c.CodedText = AnSFromBase64(v, "a note sheet");
        else if (name == u"updated") c.UpdatedTime = NoteSheetStamp(Server, v);
        else if (name == u"sheet") c.Closed = true;
        // Lowered only after the tests above, so an end tag is judged at the same depth as its
        // start tag.
        --depth;
    }
    // Read from inside the element, its end tag is the walk's end.
    if (InsideRoot) c.Closed = true;
    return c;
}

// Searches the notes in list order and gives the first match or null. The sheet remains owned by
// its note.
TAnSNoteSheet* AnSFindSheet(const TAndroidServerExt& Server, qint64 ID) {
    const TAnSItemList& notes = Server.List(akNote);
    for (qsizetype i = 0; i < notes.Count(); ++i) {
        const TAnSNote* note = notes.Get<TAnSNote>(i);
        const qsizetype at = note->IndexOfSheetWithID(ID);
        if (at >= 0) return note->Sheets()[size_t(at)].get();
    }
    return nullptr;
}

// Content without a valid id, or for a sheet no note holds, is dropped. Content is used up, as its
// pictures are moved out.
void AnSApplySheetContent(TAndroidServerExt& Server, TAnSSheetContent& Content) {
    if (Content.ID < 0) return;
    TAnSNoteSheet* sheet = AnSFindSheet(Server, Content.ID);
    if (!sheet) return;
    sheet->SetOperation(AnSSheetNone);
    // Pictures are replaced as a whole, so content without any leaves the sheet with none, whereas
    // the texts and the stamp below change only if they were read.
    sheet->Images() = std::move(Content.Images);
    Content.Images.clear();
    if (Content.Title) sheet->FTitle = *Content.Title;
    if (Content.PlainText) sheet->FPlainText = *Content.PlainText;
    if (Content.CodedText) sheet->FCodedText = *Content.CodedText;
    if (Content.UpdatedTime) sheet->FUpdatedTime = *Content.UpdatedTime;
    // Only a sheet read to its end counts as more than bare information; a partial one keeps the
    // flag it had.
    if (Content.Closed) sheet->FInfoOnly = false;
}

void ReadSheetContent(TAndroidServerExt& Server, const QString& Data) {
    TAnSXmlScanner S(Data);
    // Data starts before the sheet element, so the walk meets the sheet's start tag itself and the
    // depth count begins at 0.
    TAnSSheetContent c = AnSReadSheetElement(Server, S, false);
    AnSApplySheetContent(Server, c);
}
