#pragma once
// TSelLinksDialog: the link picker. The user chooses one or more items of
// any module (contacts and groups, events, to-dos, notes and their pages,
// mail, password entries) that an item or a text is to link to. A Look-in
// tree on the left narrows the choice to a module or a container (group,
// to-do list, to-do, note tree, note, password group); the list on the
// right is filterable and sorted by the picker's own column layouts.
// ShowSelLinksDialog opens it modal and turns the choice into display
// names and item links. User-interface thread only.

#include "core/items/MailSeam.h"
#include "modules/tags/LinkColumns.h"
#include "ui/foundation/Forms.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>

class QComboBox;
class QLabel;
class QAction;
class QLineEdit;
class QMenu;
class QPushButton;
class QTimer;
class QTreeView;
class QTreeWidget;
class QTreeWidgetItem;
class TAllItemList;
class TContactList;
class TDB;
class TDeletedItem;
class TPassGroupList;
class TTaskList;
class TVexaItem;
class TVexaItemList;

// Names as one comma text: a name holding a comma or a double quote is
// quoted, inner quotes doubled; blanks cause no quoting.
QString LinkNamesText(const QStringList& Names);
// The id the incoming link names for preselection: a note link's anchor or
// page, else the item; 0 when it does not parse.
qint64 SelectedIDOfLink(const QString& Link);

class TSelLinksDialog : public TParentModalForm {
public:
    TSelLinksDialog(QWidget* Owner, TDB& DB);
    ~TSelLinksDialog() override;

    // The most a text may take.
    static constexpr int IntoTextLimit = 10;

    qint64 FSelected = 0;
    bool FMultiple = false;
    bool FIntoText = false;
    int FModule = 0;
    TVexaItem* FSelectedItem = nullptr;
    bool FLastFocusedLookIn = false;

    QTreeWidget* LookInVT = nullptr;
    QLineEdit* FindCB = nullptr;
    QLabel* Label1 = nullptr;
    QComboBox* DateRangeCB = nullptr;
    QTreeView* ItemsVT = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QPushButton* DetailsBtn = nullptr;
    QTimer* ShowItemsTimer = nullptr;
    QMenu* ItemsPM = nullptr;
    QAction* Details = nullptr;
    QMenu* ModulesMI = nullptr;
    QMenu* ResFieldsPM = nullptr;
    TLinkItemsModel* Model() const { return FModel; }
    TLinkColumns& Columns() { return *FColumns; }

    // The first activation's work: the lists, the Look-in tree, the first
    // fill and the focus on the incoming link's row. Later calls do nothing.
    void Activate();
    // The module (0 all) and container (0 none) of the focused Look-in node.
    int CurrentModule() const;
    qint64 CurrentContainer() const;
    // Focuses the Look-in node of a module (0 all modules); false when the
    // module has no node.
    bool FocusModule(int Module);
    // Rebuilds the list; a rebuild under way starts again instead.
    void ShowItems(bool KeepFocused, bool Columns);
    void OKBtnClick();
    void UpdateOKBtn();
    void SetMultiple(bool Multiple, bool IntoText);
    // The chosen items in the order the result lists them.
    std::vector<TVexaItem*> ChosenItems() const;
    // How often the fill started (restarts included).
    int FillPasses() const { return FFillPasses; }
    bool Loading() const { return FLoading; }

    static QString DisplayName(TVexaItem& Item);

    // Opens the focused row's editor modally; a change rebuilds the list
    // keeping the focused item.
    void DetailsExecute();
    // The editor the Details command opens: true when it reports a change
    // (tests replace it).
    static std::function<bool(QWidget* Owner, TVexaItem& Item)> FEditModal;
    // The module submenu: all modules and each switched-on module, the
    // current one checked.
    void ModulesMIPopup();
    // The header's field menu, made afresh before it shows.
    void ResFieldsPMPopup();
    // The Look-in node of a mail account or folder: its id; 0 for others.
    static qint64 MailNodeID(const QTreeWidgetItem* Node, bool& IsAccount);

protected:
    void showEvent(QShowEvent* Event) override;
    void changeEvent(QEvent* Event) override;
    void done(int Result) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void FillLookIn();
    void AddLookInChildren(QTreeWidgetItem* Node);
    void LookInFocusChanged();
    bool Fill(bool KeepFocused, qint64 KeepID);
    TVexaItem* Resolve(const TDeletedItem& Row);
    bool InContainer(TVexaItem& Item, qint64 Container);
    TVexaItemList* ListOfModule(int Module);
    TTaskList& Events();
    QList<qint64> MemberIDs(qint64 Group);
    void SaveSettings();
    void BuildColumns();
    void AddMailChildren(QTreeWidgetItem* Node);

    TDB* FDB;
    std::unique_ptr<TLinkColumns> FColumns;
    TLinkItemsModel* FModel = nullptr;
    std::unique_ptr<TAllItemList> FAllItems;
    std::unique_ptr<TContactList> FContactGroupsList;
    std::unique_ptr<TPassGroupList> FPasswordGroupsList;
    std::unique_ptr<TTaskList> FEvents;
    int FEventsRange = -1;
    std::unique_ptr<TVexaItemList> FMessages;
    QHash<qint64, QList<qint64>> FMembers;
    QSet<int> FLoadedModules;
    std::vector<IMailMessageLoader::TAccount> FAccountsList;
    bool FLoading = false;
    bool FCancelSearch = false;
    bool FActivated = false;
    int FFillPasses = 0;
};

// Opens the picker modal to Owner. Link: in, the link to preselect (its
// first comma entry); out, the chosen links one a line. Names: out, their
// display names as one comma text (empty on Cancel). Multiple allows
// several rows; IntoText returns at most ten. Module: the start module.
bool ShowSelLinksDialog(QWidget* Owner, QString& Names, QString& Link, bool Multiple, bool IntoText, int Module);
// The chosen items of a confirmed dialog: their links one a line (no
// break after the last) and their names' comma text.
void SelLinksResult(const TSelLinksDialog& Dialog, QString& Names, QString& Link);
