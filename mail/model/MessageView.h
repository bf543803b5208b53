#pragma once
// The grid definition of the mail module's message list (view 7): the
// columns and their cell texts, the order of two messages for every sort
// column in a flat list or in conversations, the group-by column and the
// category filter. It owns its message list; the folder tree it reads for
// the account and folder columns belongs to the mail window.

#include "core/items/View.h"

#include <QStringList>
#include <memory>
#include <vector>

class TMailFolderView;
class TMessage;
class TMessageList;

class TMessageView : public TView {
public:
    static constexpr qint32 ViewID = 7;
    explicit TMessageView(TDB& DB);
    ~TMessageView() override;

    TMessageList& Messages() const { return *FMessages; }
    // 0 flat; otherwise conversations.
    qint32 FViewMode = 0;
    // Not owned; may be null (no account or folder cells then).
    TMailFolderView* FFolderView = nullptr;
    qint32 FLayoutViewMode = 0;

    // Sorted decimal category ids; empty: no filter.
    const QStringList& ShowCategories() const { return FShowCategories; }
    void SetShowCategories(const QStringList& Value);
    qint32 GroupBy() const { return FGroupBy; }
    void SetGroupBy(qint32 Value);

    QString GetFieldName(qint32 idField) override;
    TVexaItemList* GetDataList() override;
    QString GetFieldText(TVexaItem& Item, qint32 idField, bool ExportFormat) override;
    int CompareItem(TVexaItem* Item1, TVexaItem* Item2) override;
    // Reads the sort fields once for the whole sort.
    void Sort() override;
    void Load(qint64 AidParent) override;
    void Store() override;
    std::unique_ptr<TView> NewDefaultView() const override;
    // Drops from the list (not the database) the messages the filter hides.
    void DeleteCategories();

    QString FolderPath(TMessage& Message);

protected:
    // A flat list's sort reads, once a message, the pin and then the sort
    // fields that are numbers, up to the first that is not.
    int SortKeyCount() override;
    void GetSortKeys(TVexaItem& Item, double* Keys) override;

private:
    int CompareField(TMessage& M1, TMessage& M2, qint32 Field);
    int CompareFields(TMessage& M1, TMessage& M2);

    // The sort fields as numbers while Sort runs; empty otherwise.
    std::vector<qint32> FSortingFields;
    bool FSorting = false;
    // The fields whose keys GetSortKeys writes, after the pin; 0 stands for
    // the last tie rule (the item id).
    std::vector<qint32> FKeyFields;

    std::unique_ptr<TMessageList> FMessages;
    QStringList FShowCategories;
    qint32 FGroupBy = -2;
};
