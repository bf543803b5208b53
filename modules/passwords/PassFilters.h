#pragma once
// The filters of the passwords window: the tag list, the last-change period
// with its presets, the attachments flag, the find matcher over the listed
// fields, the text of the customised-view bar and the module's status
// text. Plain state and rules; the window's menus call them and reload.

#include "core/utils/DateTime.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class TPassEntry;
class TPassEntryView;

// The period presets of the change-period menu (0 is the custom item).
enum TPassPeriodPreset : int {
    ppCustom = 0, ppToday = 1, ppLast7 = 2, ppLast30 = 3, ppThisYear = 4, ppLastYear = 5
};

struct TPassFilters {
    // Tag names an entry must carry one of; "_$_untagged_$_" for entries
    // without tags. Sorted, each once.
    QStringList FTagsFiltered;
    TDateTime FModiFilterAfter;
    TDateTime FModiFilterBefore;
    bool FHasAttachments = false;

    bool PeriodSet() const { return FModiFilterAfter != 0 || FModiFilterBefore != 0; }
    // A tag, period or attachments filter is set (the filter button's state).
    bool FilterSet() const { return !FTagsFiltered.isEmpty() || PeriodSet() || FHasAttachments; }
    // The filters or hidden private items change what the list shows.
    bool ViewIsCustomized(bool HidePrivate) const { return HidePrivate || FilterSet(); }
    void Clear();
    void SetTags(const QStringList& Tags);
};

// The bounds of a preset relative to Now: today's 00:00 (less 168 or 720
// hours for the last 7 and 30 days, 1 January for this year) to tomorrow's
// 00:00; last year from its 1 January to this year's.
void PassPeriodOfPreset(int Preset, TDateTime Now, TDateTime& After, TDateTime& Before);
// The first preset whose period equals the bounds exactly; the custom item
// when none does and both bounds are set; -1 for no period.
int PassCheckedPeriodPreset(const TPassFilters& Filters, TDateTime Now);
// A click on a period item: a checked preset 1-5 clears the period; else
// the preset's period, or for the custom item the dialog (given the current
// period when both bounds are set, else today and tomorrow). False when
// nothing changed (the dialog cancelled).
bool PassPeriodItemClick(TPassFilters& Filters, int Preset, TDateTime Now,
                         const std::function<bool(TDateTime& After, TDateTime& Before)>& RangeDialog);

// A click on a tag item (Key a tag name or the untagged key): a checked
// one leaves the list, or with no filter yet every other item (AllKeys:
// all tags and the untagged key) becomes the filter; an unchecked one
// joins and the list clears when it then holds every key.
void PassTagItemClick(TPassFilters& Filters, const QString& Key, bool Checked, const QStringList& AllKeys);
// Whether a tag item shows checked.
bool PassTagItemChecked(const TPassFilters& Filters, const QString& Key);

// The entry passes the filters other than the find text and the group:
// attachments (AttachIDs: ids of items with attachments), period, tags
// and hidden private items.
bool PassEntryPassesFilters(const TPassFilters& Filters, TPassEntry& Entry, const QSet<qint64>* AttachIDs,
                            bool HidePrivate);

// The fields the find searches with FindField 0 (and offered in the find
// fields menu): every column field of the view but 891 and 892.
std::vector<qint32> PassFindFields(TPassEntryView& View);
// The find matcher: whether the upper-cased Term occurs in the upper-cased
// view text of one of Fields (FindField 0) or of field FindField alone.
bool PassEntryMatchesTerm(TPassEntryView& View, TPassEntry& Entry, const QString& Term,
                          const std::vector<qint32>& Fields, qint32 FindField);
// The whole find text through the shared evaluator.
bool PassEntryMatchesFind(TPassEntryView& View, TPassEntry& Entry, const QString& FindText,
                          const std::vector<qint32>& Fields, qint32 FindField);

// The customised-view bar's mini-markup: text 2004, ": " and the links
// "private", "tags", "modified", "attachments" of what is set.
QString PassCustomizedText(const TPassFilters& Filters, bool HidePrivate);

// The module status text: text 244 with the number shown, then six blanks,
// text 1725, ": " and the number selected when more than one is; trimmed.
QString PassStatusText(int Shown, int Selected);
