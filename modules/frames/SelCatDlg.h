#pragma once
// The show-only filter dialog, one multi-select list in four uses: which
// categories, tags, item kinds or calendars a view shows. Categories get
// their colour square and holiday palm, tags their chips, calendars their
// account headings and colour squares. The rows the user selects become the
// caller's filter list (calendars: the calendars' shown flags). One dialog
// per call. InstallSelCatDialog puts SelectCategories behind the shared
// dialogs' hook.

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QListWidget;
class QMenu;
class QPushButton;
class TAccount;
class TCalendar;
class TCalendarList;
class TCategoryList;
class TDB;

enum class TSelCatUse { Categories, Tags, Kinds, Calendars };

class TSelCatDialog : public QDialog {
public:
    TSelCatDialog(TDB& DB, QStringList& Filter, QWidget* Parent = nullptr, TSelCatUse Use = TSelCatUse::Categories);
    ~TSelCatDialog() override;

    // Localises and fills the rows of the use.
    void FormShow();
    // Every click recounts: OK needs a selected row.
    void CategoriesLBClick();
    // The filter of the selected rows; empty when all are selected.
    QStringList SelectedFilter() const;
    // Calendars: every listed calendar's shown flag from its row.
    void ApplyCalendarSelection();

    TSelCatUse FUse;
    TDB* FDB;
    std::unique_ptr<TCategoryList> FCategories;
    TCalendarList* FCalendars = nullptr;
    QStringList* FShowCategories;
    // The kinds use: captions and kind codes, added before the dialog shows.
    std::vector<std::pair<QString, int>> FKindRows;
    // The filter OK read.
    QStringList FResult;
    QListWidget* CategoriesLB;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

protected:
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void FillCategories();
    void FillTags();
    void FillKinds();
    void FillCalendars();
};

// True on OK: Filter then holds the selected rows' ids ("0" for the
// no-category row), or nothing when every row is selected.
bool SelectCategoriesDialog(TDB& DB, QStringList& Filter);
// The same for tags ("_$_untagged_$_" for items without tags).
bool SelectTags(TDB& DB, QStringList& Filter);
// The kinds are the entries of Menu but its last two, each with its
// help-context number as the kind code; a menu of fewer than 3 entries gives
// an empty list.
bool SelectItemKinds(TDB& DB, QMenu* Menu, QStringList& Filter);
// On OK every calendar's shown flag follows its row.
bool SelectCalendars(TCalendarList& Calendars);
// The calendars the calendar choices offer, account by account (the
// calendar accounts in their order, OnAccount before each one's calendars,
// the calendars in list order): an account synchronised without events is
// left out, so are private calendars while the calendar module hides
// private items, and the hidden calendar of scheduled to-dos unless some
// to-do is shown in the schedule.
void ForEachOfferedCalendar(TDB& DB, TCalendarList& Calendars, const std::function<void(TAccount& Account)>& OnAccount,
                            const std::function<void(TCalendar& Calendar)>& OnCalendar);
void InstallSelCatDialog();
