#pragma once
// The module views: the saved view of each module's list with its captions,
// cell texts and row order. Views read the shipped default layouts (the
// Fields rows of user -1) and never write them.

#include "core/items/View.h"

#include <QCollatorSortKey>
#include <QHash>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

class QCollator;
class TContactList;
class TToDoList;
class TToDoListInfoList;
class TBaseTask;

// What a row is ordered by in one field: a number or a text.
struct TViewSortKey {
    bool IsText = false;
    // Equal to every other key (a row without the value).
    bool Missing = false;
    double Number = 0;
    QString Text;
    // During a sort: the text's collation key, when it orders as the texts do.
    std::optional<QCollatorSortKey> Collated;
};

// A view whose order is a chain of per-field keys. During Sort() the keys of
// the fields in use are computed once per row.
class TKeyedView : public TView {
public:
    using TView::TView;
    ~TKeyedView() override;
    int CompareItem(TVexaItem* Item1, TVexaItem* Item2) override;

protected:
    virtual TViewSortKey FieldKey(TVexaItem& Item, qint32 idField) = 0;
    // Compared ascending after the sort levels.
    virtual std::vector<qint32> ChainFields() const = 0;
    // The comparison after the chain; 0 leaves the rows equal.
    virtual int LastResort(TVexaItem& /*A*/, TVexaItem& /*B*/) { return 0; }
    // One field of two rows, through the keys of the running sort.
    int CompareField(TVexaItem& A, TVexaItem& B, qint32 idField);
    // The sort levels, the chain and the last resort.
    int CompareChain(TVexaItem& A, TVexaItem& B);
    void SortStarting() override;
    void SortFinished() override;
    static int CompareKeys(const TViewSortKey& A, const TViewSortKey& B);

private:
    void Collate(TViewSortKey& Key) const;

    const TViewSortKey& CachedKey(TVexaItem& Item, qsizetype Slot);
    const TViewSortKey* RowKeys(TVexaItem& Item);
    qsizetype RowIndex(TVexaItem& Item);

    // Field ids in use (sort levels first, then the chain), and per row the
    // keys in that order.
    std::vector<qint32> FKeyFields;
    // The levels of the running sort: the slot of the field and the sign.
    std::vector<std::pair<qsizetype, int>> FLevels;
    // Rows' keys side by side (FKeyFields.size() per row) and where each
    // row's start.
    std::vector<TViewSortKey> FKeyStore;
    QHash<const TVexaItem*, qsizetype> FKeys;
    // The last rows looked up: the pivot of the sort is one of them.
    const TVexaItem* FRecentItem[2] = {nullptr, nullptr};
    qsizetype FRecentIndex[2] = {0, 0};
    bool FSorting = false;
    std::unique_ptr<QCollator> FCollator;
};

// The contacts' list (view 1).
class TContactView : public TKeyedView {
public:
    TContactView(TDB& DB, bool CollectedAdr, bool Deleted);
    ~TContactView() override;

    TContactList& Contacts() const { return *FContacts; }
    QString GetFieldName(qint32 idField) override;
    TVexaItemList* GetDataList() override;
    QString GetFieldText(TVexaItem& Item, qint32 idField, bool ExportFormat) override;
    // Adds a column for each enabled field without one (the notes only when
    // stored), drops columns of missing or disabled fields.
    void Load(qint64 AidParent) override;

protected:
    TViewSortKey FieldKey(TVexaItem& Item, qint32 idField) override;
    std::vector<qint32> ChainFields() const override { return {1, 2, 94}; }

private:
    std::unique_ptr<TContactList> FContacts;
};

// A sorted list of category identifiers as decimal texts, without
// duplicates; empty means every category.
QStringList NormalizedCategoryList(const QStringList& Value);
// The cell text of a to-do's or event's start (End false) or end: a bare
// date as the date (an end as the day before the stored end), else date
// and time, the time left out at midnight for to-dos; the abbreviated
// weekday in front unless for export or the short date shows it already.
QString TaskDateCellText(TBaseTask& Task, bool End, bool ExportFormat);
// Elapsed time from start to end (a completed to-do without end: to its
// completion); empty when either moment is 0.
QString TaskElapsedCellText(TBaseTask& Task, bool ExportFormat);

// The to-do module (3), the pane beside other modules (18) and the Today
// view's pane (19).
class TToDoView : public TKeyedView {
public:
    TToDoView(TDB& DB, qint32 idView);
    ~TToDoView() override;

    TToDoList& ToDos() const { return *FToDos; }
    // 0 list, 1 tree (2 reads as 1).
    qint32 ViewMode() const { return FViewMode; }
    void SetViewMode(qint32 Value);
    qint32 DateMode() const;
    void SetDateMode(qint32 Value);
    bool HideCompleted() const;
    void SetHideCompleted(bool Value);
    qint64 TemplateID() const { return FTemplateID; }
    // View 3 only.
    void SetTemplateID(qint64 Value);
    const QStringList& ShowCategories() const { return FShowCategories; }
    void SetShowCategories(const QStringList& Value);
    // The names of to-do lists, loaded on first need.
    TToDoListInfoList& Lists();
    // The name of a to-do list; a list not found reloads the names at most
    // once per Load.
    QString ListName(qint32 idList);
    // How often the list names were read since the view was made.
    int ListsLoads() const { return FListsLoads; }
    void DeleteCategories();

    QString GetFieldName(qint32 idField) override;
    TVexaItemList* GetDataList() override;
    QString GetFieldText(TVexaItem& Item, qint32 idField, bool ExportFormat) override;
    int CompareItem(TVexaItem* Item1, TVexaItem* Item2) override;
    // OneLevel leaves out the tree rule.
    int CompareItem(TVexaItem* Item1, TVexaItem* Item2, bool OneLevel);
    void Load(qint64 AidParent) override;
    void Store() override;

protected:
    TViewSortKey FieldKey(TVexaItem& Item, qint32 idField) override;
    std::vector<qint32> ChainFields() const override { return {0, 304, 305, 306, -313}; }
    int LastResort(TVexaItem& A, TVexaItem& B) override;

private:
    qint64 OwnContainer() const;
    bool OptionsPerList() const;

    std::unique_ptr<TToDoList> FToDos;
    std::unique_ptr<TToDoListInfoList> FLists;
    bool FListsReloaded = false;
    int FListsLoads = 0;
    qint32 FViewMode = 0;
    qint32 FDateMode = 0;
    bool FHideCompleted = false;
    qint64 FTemplateID = 0;
    QStringList FShowCategories;
    QList<qint32> FListsMissing;
};

// Containers whose layout is the shipped one with only the main columns shown.
inline bool IsDefaultLayoutContainer(qint64 idParent) {
    return idParent == -2 || idParent == -9998;
}

// The difference of the low 32 bits of two identifiers, wrapping.
inline int ViewIdDifference(qint64 A, qint64 B) {
    return qint32(quint32(quint64(A)) - quint32(quint64(B)));
}

// A search result's body text: markup removed, entities decoded, trimmed,
// line breaks and tabs as blanks, at most 255 characters (a longer text
// keeps its first 252, less trailing blanks, and "..."); never cut inside a
// surrogate pair.
QString MakeSnippet(const QString& HTML);
// The body snippet of an item: contacts' and groups' notes, events' and
// to-dos' formatted text; other kinds empty.
QString GetItemSnippet(TVexaItem& Item);
