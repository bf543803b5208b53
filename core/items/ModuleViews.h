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

// What a row is ordered by in one field: a number or a text.
struct TViewSortKey {
    bool IsText = false;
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

    // Field ids in use (sort levels first, then the chain), and per row the
    // keys in that order.
    std::vector<qint32> FKeyFields;
    QHash<const TVexaItem*, std::vector<TViewSortKey>> FKeys;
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

// Containers whose layout is the shipped one with only the main columns shown.
inline bool IsDefaultLayoutContainer(qint64 idParent) {
    return idParent == -2 || idParent == -9998;
}

// The difference of the low 32 bits of two identifiers, wrapping.
inline int ViewIdDifference(qint64 A, qint64 B) {
    return qint32(quint32(quint64(A)) - quint32(quint64(B)));
}
