#pragma once
// TNoteTab: one page of a note, with its name, plain text, RTF formatted
// text (stored compressed when that pays, item links kept as link-row
// identifiers), colours, the editor's layout words and the anchors inside
// it. TNoteTabList holds the pages of one note and owns them; the note owns
// the list.

#include "core/items/VexaItem.h"
#include "core/items/VexaItemList.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <vector>

class TAnchorList;
class TNote;
class TNoteTabList;

// The page colour value that stands for no colour.
inline constexpr qint32 NoteTabNoColor = 0x1FFFFFFF;

// The RTF link coder over the page's bytes. Encode turns the item links of
// hyperlink fields into the identifiers AddLink gives; Resolve turns the
// identifiers back into the links GetLink gives (empty: the field stays).
// Both answer whether anything was replaced. The text is rewritten once:
// where it lies when RTF is its only holder, else into one new buffer (bytes
// shared with others never change).
bool EncodeRTFLinkText(QByteArray& RTF, const std::function<qint64(const QString& Link)>& AddLink);
bool ResolveRTFLinkText(QByteArray& RTF, const std::function<QString(qint64 idLink)>& GetLink);
// The field instruction text of one link as Resolve writes it, and the link
// Encode reads back from it: DecodeRTFLinkTarget(EncodeRTFLinkTarget(L)) is
// L for every link, and it reads the forms other editors write as well.
QByteArray EncodeRTFLinkTarget(const QString& Link);
QString DecodeRTFLinkTarget(const QByteArray& Target);
// The coder searches a page with the widest vectors the processor has;
// false keeps it to the narrower search every x86-64 has (for tests).
void SetNoteTabWideSearchForTesting(bool Allowed);

class TNoteTab : public TVexaItem {
public:
    explicit TNoteTab(TNoteTabList& List);
    TNoteTab(TNoteTabList& List, TForLoading Loading);
    ~TNoteTab() override;

    TNoteTabList& GetList() const;
    TNote* Note() const;

    const QString& Name() const { return FSubject; }
    void SetName(const QString& Value);
    const QString& Text() const { return FText; }
    void SetText(const QString& Value);
    TMemoryStream& FormatedText() { return *FFormatedText; }
    qint32 CarPos() const { return FCarPos; }
    void SetCarPos(qint32 Value);
    qint32 Color() const { return FColor; }
    void SetColor(qint32 Value);
    qint32 BackColor() const { return FBackColor; }
    void SetBackColor(qint32 Value);
    const QString& ResizedImages() const { return FResizedImages; }
    void SetResizedImages(const QString& Value);

    // 0 MarginLeft, 1 MarginRight, 2 MarginTop, 3 TabType.
    qint32 GetMargin(int Index) const;
    void SetMargin(int Index, qint32 Value);
    // 0 LineNumbers, 1 Rulers; setting one marks nothing changed.
    bool GetViewFlag(int Index) const;
    void SetViewFlag(int Index, bool Value);
    // The layout words as the column Margins keeps them.
    quint64 MarginsValue() const;
    void SetMarginsValue(quint64 Value);

    TAnchorList& GetAnchors();
    bool HasAnchors() const { return FAnchors != nullptr; }

    qint64 GetidParent() const override;
    QString GetPath() override;
    QString GetShortText() override;
    QString GetFullText() override;
    void SetStatus(TItemStatus Value) override;
    void SetStatusReadOnly(bool Value) override;

    void LoadFormatedText();
    void Assign(const TVexaItem& Item, bool FullCopy) override;
    void LoadFromSQL(TSQL& Query) override;
    void StoreToSQL(TSQL& Statement, bool New);
    void Store(bool InTransaction) override;
    void LoadFromStream(TMemoryStream& Stream) override;
    void StoreToStream(TMemoryStream& Stream) override;

    // The page's links in Stream: encoded to link-row identifiers of this
    // page (rows added as needed), and back.
    void EncodeRTFLinks(TMemoryStream& Stream);
    void ResolveRTFLinks(TMemoryStream& Stream);

    // A page record read whole, so that a damaged stream changes nothing.
    struct TRecord {
        quint64 ReadAccess = 0;
        quint64 WriteAccess = 0;
        QString Name;
        QString Text;
        QByteArray FormatedText;
        qint32 CarPos = -1;
        qint32 Color = NoteTabNoColor;
        QByteArray Anchors;
        qint32 BackColor = NoteTabNoColor;
        QString ResizedImages;
        quint64 Margins = 0;
    };
    static TRecord ReadRecord(TMemoryStream& Stream);
    void ApplyRecord(const TRecord& Record);

private:
    void PageStamp();
    void InitDefaults();

    QString FText;
    std::unique_ptr<TMemoryStream> FFormatedText;
    qint32 FCarPos = -1;
    qint32 FColor = NoteTabNoColor;
    std::unique_ptr<TAnchorList> FAnchors;
    qint32 FBackColor = NoteTabNoColor;
    QString FResizedImages;
    std::array<qint16, 4> FMargins{{-1, -1, -1, 0}};

    friend class TNoteTabList;
};

class TNoteTabList : public TVexaItemList {
public:
    TNoteTabList(TDB& DB, TNote* Note);

    TNote* Note() const { return FNote; }
    const QString& NewName() const { return FNewName; }
    TNoteTab* Get(qsizetype Index) const { return static_cast<TNoteTab*>(TVexaItemList::Get(Index)); }
    TNoteTab* operator[](qsizetype Index) const { return Get(Index); }

    TNoteTab* AddNew();
    using TVexaItemList::DeleteItem;
    void DeleteItem(TVexaItem* Item, bool ToTrash, bool InTransaction, TSQL* ASQL = nullptr) override;
    void LoadFromSQL(TSQL& Query) override;
    // Adds the page of the query's current row under the private-row rule.
    void LoadRow(TSQL& Query);
    using TVexaItemList::Load;
    void Load();
    void Load(qint64 ID);
    void Store(bool InTransaction);
    void LoadFromStream(TMemoryStream& Stream);
    // The records of a page-list stream (count, then pages), read whole.
    static std::vector<TNoteTab::TRecord> ReadRecords(TMemoryStream& Stream);
    void ApplyRecords(const std::vector<TNoteTab::TRecord>& Records);
    void LoadHistory(qint32 idHistory) override;

    // The page load fields, the first FormatedText as "null" without it.
    static QString LoadFieldsFor(bool LoadFormatedText);

protected:
    QString TrashPath(TVexaItem& Item) override;

private:
    TNote* FNote;
    QString FNewName;
};

// Restores pages from the trash; live pages whose note is gone move to
// idNote (when not 0).
void RestoreNoteTabs(TDB& DB, const QString& IDs, qint64 idNote);
