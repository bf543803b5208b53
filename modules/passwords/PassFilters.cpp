#include "modules/passwords/PassFilters.h"

#include "core/items/ModuleViews.h"
#include "core/items/PassEntry.h"
#include "core/platform/FormatText.h"
#include "core/utils/FindExpression.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/LangText.h"

#include <algorithm>

void TPassFilters::Clear() {
    FTagsFiltered.clear();
    FModiFilterAfter = 0;
    FModiFilterBefore = 0;
    FHasAttachments = false;
}

void TPassFilters::SetTags(const QStringList& Tags) {
    FTagsFiltered = Tags;
    FTagsFiltered.removeDuplicates();
    FTagsFiltered.sort();
}

void PassPeriodOfPreset(int Preset, TDateTime Now, TDateTime& After, TDateTime& Before) {
    const double today = Now.DatePart();
    const double tomorrow = today + 1;
    int year = 0, month = 0, day = 0;
    Now.DecodeDate(year, month, day);
    switch (Preset) {
    case ppToday: After = today; Before = tomorrow; break;
    case ppLast7: After = today - 7; Before = tomorrow; break;
    case ppLast30: After = today - 30; Before = tomorrow; break;
    case ppThisYear: After = TDateTime::EncodeDate(year, 1, 1); Before = tomorrow; break;
    case ppLastYear:
        After = TDateTime::EncodeDate(year - 1, 1, 1);
        Before = TDateTime::EncodeDate(year, 1, 1);
        break;
    default: After = 0; Before = 0; break;
    }
}

int PassCheckedPeriodPreset(const TPassFilters& Filters, TDateTime Now) {
    for (int preset = ppToday; preset <= ppLastYear; ++preset) {
        TDateTime after, before;
        PassPeriodOfPreset(preset, Now, after, before);
        if (double(after) == double(Filters.FModiFilterAfter) && double(before) == double(Filters.FModiFilterBefore))
            return preset;
    }
    if (Filters.FModiFilterAfter != 0 && Filters.FModiFilterBefore != 0) return ppCustom;
    return -1;
}

bool PassPeriodItemClick(TPassFilters& Filters, int Preset, TDateTime Now,
                         const std::function<bool(TDateTime& After, TDateTime& Before)>& RangeDialog) {
    if (Preset >= ppToday && Preset <= ppLastYear) {
        if (PassCheckedPeriodPreset(Filters, Now) == Preset) {
            Filters.FModiFilterAfter = 0;
            Filters.FModiFilterBefore = 0;
        } else {
            PassPeriodOfPreset(Preset, Now, Filters.FModiFilterAfter, Filters.FModiFilterBefore);
        }
        return true;
    }
    TDateTime after = Filters.FModiFilterAfter, before = Filters.FModiFilterBefore;
    if (after == 0 || before == 0) {
        after = Now.DatePart();
        before = double(Now.DatePart()) + 1;
    }
    if (!RangeDialog || !RangeDialog(after, before)) return false;
    Filters.FModiFilterAfter = after;
    Filters.FModiFilterBefore = before;
    return true;
}

bool PassTagItemChecked(const TPassFilters& Filters, const QString& Key) {
    return Filters.FTagsFiltered.isEmpty() || Filters.FTagsFiltered.contains(Key, Qt::CaseInsensitive);
}

void PassTagItemClick(TPassFilters& Filters, const QString& Key, bool Checked, const QStringList& AllKeys) {
    QStringList& tags = Filters.FTagsFiltered;
    if (Checked && !tags.isEmpty()) {
        tags.removeIf([&Key](const QString& t) { return t.compare(Key, Qt::CaseInsensitive) == 0; });
    } else if (Checked) {
        QStringList others;
        for (const QString& k : AllKeys)
            if (k.compare(Key, Qt::CaseInsensitive) != 0) others << k;
        Filters.SetTags(others);
    } else {
        if (!tags.contains(Key, Qt::CaseInsensitive)) tags << Key;
        Filters.SetTags(tags);
        bool all = true;
        for (const QString& k : AllKeys)
            if (!tags.contains(k, Qt::CaseInsensitive)) {
                all = false;
                break;
            }
        if (all) tags.clear();
    }
}

bool PassEntryPassesFilters(const TPassFilters& Filters, TPassEntry& Entry, const QSet<qint64>* AttachIDs,
                            bool HidePrivate) {
    if (Filters.FHasAttachments &&
        (!AttachIDs || !AttachIDs->contains(Entry.idItem()) || Entry.GetAttachmentNames().isEmpty()))
        return false;
    if (Filters.FModiFilterAfter != 0 && Filters.FModiFilterBefore != 0 &&
        (double(Filters.FModiFilterAfter) > double(Entry.LastChanged()) ||
         double(Entry.LastChanged()) >= double(Filters.FModiFilterBefore)))
        return false;
    // The tags text is built only for a tag filter: a fill walks every entry.
    if (!Filters.FTagsFiltered.isEmpty() && !MatchesTagFilter(Filters.FTagsFiltered, Entry.GetTags())) return false;
    if (HidePrivate && Entry.GetStatus() == isPrivate) return false;
    return true;
}

std::vector<qint32> PassFindFields(TPassEntryView& View) {
    std::vector<qint32> fields;
    for (qsizetype i = 0; i < View.Fields().Count(); ++i) {
        const qint32 id = View.Fields().Get(i)->idField();
        if (id != 891 && id != 892 && id != 0) fields.push_back(id);
    }
    return fields;
}

bool PassEntryMatchesTerm(TPassEntryView& View, TPassEntry& Entry, const QString& Term,
                          const std::vector<qint32>& Fields, qint32 FindField) {
    if (FindField != 0) return View.GetFieldText(Entry, FindField, false).toUpper().contains(Term);
    for (qint32 id : Fields)
        if (View.GetFieldText(Entry, id, false).toUpper().contains(Term)) return true;
    return false;
}

bool PassEntryMatchesFind(TPassEntryView& View, TPassEntry& Entry, const QString& FindText,
                          const std::vector<qint32>& Fields, qint32 FindField) {
    return ItemMatchesFilter(
        FindText, [&](const QString& term) { return PassEntryMatchesTerm(View, Entry, term, Fields, FindField); },
        false);
}

QString PassCustomizedText(const TPassFilters& Filters, bool HidePrivate) {
    QString links;
    const auto add = [&links](const char* key, const QString& text) {
        links += QStringLiteral(", <a href=\"%1\">%2</a>").arg(QLatin1String(key), text.toHtmlEscaped());
    };
    if (HidePrivate) add("private", GetLangStr(2006));
    if (!Filters.FTagsFiltered.isEmpty()) add("tags", GetLangStr(2034));
    if (Filters.PeriodSet()) add("modified", GetLangStr(2035));
    if (Filters.FHasAttachments) add("attachments", GetLangStr(757).toLower());
    if (links.isEmpty()) return GetLangStr(2004);
    return GetLangStr(2004) + QStringLiteral(": ") + links.mid(2);
}

QString PassStatusText(int Shown, int Selected) {
    QString text;
    if (Settings::Statusbar::ItemsInViewShow) text = Format(GetLangStr(244), {Shown});
    if (Settings::Statusbar::SelectedInViewShow && Selected > 1)
        text += QStringLiteral("      ") + GetLangStr(1725) + QStringLiteral(": ") + QString::number(Selected);
    return text.trimmed();
}
