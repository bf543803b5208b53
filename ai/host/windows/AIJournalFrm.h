#pragma once
// The AI journal window: what the AI assistant did in this database, newest
// first, one row per shown entry with its time, action and the records it
// touched. Rows are formatted only when drawn; older pages and the names of
// drawn records are read afterwards, through events the window posts to
// itself. From a row the user opens the record (the window then closes) or
// undoes a creation. User-interface thread only.

#include "ai/server/AIJournalRead.h"
#include "ai/server/AIJournalUndo.h"

#include <QAction>
#include <QDialog>

#include <functional>
#include <vector>

class QLabel;
class QPushButton;
class QTreeView;
class TAIJournalModel;
class TDB;
class TVexaItem;

// The events the window posts to itself.
constexpr int AIJournalLoadOlderEvent = 1025;
constexpr int AIJournalResolveNamesEvent = 1026;
constexpr int AIJournalFitColumnEvent = 1027;
// Entries read at a time.
constexpr int AIJournalPageSize = 500;

class TAIJournalForm : public QDialog {
public:
    explicit TAIJournalForm(QWidget* Owner = nullptr);
    ~TAIJournalForm() override;

    QLabel* IntroLabel = nullptr;
    QTreeView* ListView = nullptr;
    QLabel* DetailLabel = nullptr;
    QLabel* CountLabel = nullptr;
    QPushButton* OpenBtn = nullptr;
    QPushButton* UndoBtn = nullptr;
    QPushButton* CloseBtn = nullptr;

    // The shown entries; a line's texts, records and target are made from its
    // entry when first asked for (Line), FBuilt tells which are.
    std::vector<TAIJournalLine> FLines;
    std::vector<bool> FBuilt;
    // The time texts of the lines, made when first drawn (null until then).
    std::vector<QString> FTimeTexts;
    TAIJournalNames FNames;
    std::vector<int> FDrawnRows;
    qint64 FOldest = 0;
    // Lines of the whole journal, not only of the pages read so far.
    qint64 FTotal = 0;
    bool FMore = false;
    bool FOlderPosted = false;
    bool FNamesPosted = false;
    bool FNavigated = false;

    bool Load();
    bool ReadPage(qint64 Before);
    // A row is drawn: its details are looked up later when not known, and
    // the next page is read once the last row shows.
    void ListViewData(int Row);
    // Line Row (within FLines), made from its entry when not yet.
    TAIJournalLine& Line(int Row);
    // The time column's text of a line (Row within FLines).
    const QString& TimeText(int Row);
    void ListViewSelectItem();
    void OpenBtnClick();
    void UndoBtnClick();
    // The selected row, -1 for none.
    int SelectedRow() const;

    // The database the window reads (the main window's); tests put theirs in.
    static std::function<TDB*()> Database;
    // Whether the database may be used now (IsAIDatabaseReady when unset).
    static std::function<bool()> DatabaseReady;

protected:
    bool event(QEvent* E) override;
    void resizeEvent(QResizeEvent* E) override;

private:
    TAIJournalModel* FModel = nullptr;

    void FormCreate();
    void FitFirstColumns();
    void FitLastColumn();
    void ShowLines();
    void ResolveNames(const std::vector<int>& Rows);
    void FetchNames(const QHash<qint64, TAIJournalKind>& Wanted);
    void UpdateSelection();
    void ShowDetail(const QString& Text);
    bool CheckReady();
    void LoadOlder();
};

// The steps of the journal's open and undo on the main window's database.
class TAIJournalFormSteps : public IAIJournalSteps {
public:
    explicit TAIJournalFormSteps(TDB* Database) : FDatabase(Database) {}
    TAIJournalFacts ReadFacts(TAIJournalKind Kind, qint64 Id) override;
    bool Confirm(const QString& Question) override;
    bool TrashEnabled() override;
    bool DeleteRecord(TAIJournalKind Kind, qint64 Id) override;
    void ShowRecord(TAIJournalKind Kind, qint64 Id) override;
    void Notify(const QString& Text) override;
    void Log(const QString& Line) override;

    // Selects the record in the main window; tests put their own in.
    static std::function<void(qint64 Id)> SelectRecord;

private:
    TDB* FDatabase;
};

// Found, with the title the user may see of the item.
TAIJournalName AIJournalNameOfItem(TVexaItem& Item, TAIJournalKind Kind);
TAIJournalKind AIJournalKindOfId(qint64 Id);

class TAIJournalMenuItem : public QAction {
public:
    explicit TAIJournalMenuItem(QObject* Parent);
};

// Shows the window modally; true when a record was opened from it.
bool OpenAIJournalWindow();
// Places the Tools menu item when missing (after the wizard's item, else
// before Options, else at the end) and sets it; answers its enabled state.
bool UpdateAIJournalMenuItem(bool Allowed, bool Visible, QWidget* Main = nullptr);
