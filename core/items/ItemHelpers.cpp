#include "core/items/ItemHelpers.h"
#include "core/items/VexaItem.h"
#include "core/db/client/IBError.h"

#include "core/settings/Modules.h"
#include "core/utils/DateTextFunctions.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/ItemID.h"

#include <QRegularExpression>

#include <QStringList>

std::atomic<bool> ContactDatesChanged{false};
std::atomic<bool> EventDaysChanged{false};

namespace {

// Comma text as the settings lists read it: entries end at a comma or at a
// blank outside double quotes; a quoted entry stays whole ("" is a quote).
QStringList ItemHelpersSplitCommaText(const QString& text) {
    QStringList result;
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto skipBlanks = [&] {
        while (i < n && text.at(i).unicode() <= u' ')
            ++i;
    };
    skipBlanks();
    while (i < n) {
        QString entry;
        if (text.at(i) == u'"') {
            ++i;
            while (i < n) {
                if (text.at(i) == u'"') {
                    if (i + 1 < n && text.at(i + 1) == u'"') {
                        entry += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                entry += text.at(i++);
            }
        } else {
            while (i < n && text.at(i) != u',' && text.at(i).unicode() > u' ')
                entry += text.at(i++);
        }
        result << entry;
        skipBlanks();
        if (i < n && text.at(i) == u',') {
            ++i;
            skipBlanks();
        }
    }
    return result;
}

// The number from the 1-based position pos: non-digits skipped, then the
// run of digits; pos moves past the digits and one more character.
int ItemHelpersNextNumber(const QString& text, qsizetype& pos) {
    while (pos <= text.size() && !text.at(pos - 1).isDigit())
        ++pos;
    const qsizetype start = pos;
    while (pos <= text.size() && text.at(pos - 1).isDigit())
        ++pos;
    bool ok = false;
    const int value = text.mid(start - 1, pos - start).toInt(&ok);
    ++pos;
    return ok ? value : 0;
}

} // namespace

int ItemTypeSortKey(qint64 ID) {
    const TItemType kind = ItemTypeOfID(ID);
    const int module = ItemTypeInfo(kind).Module;
    const int position = module >= 0 && module < ModuleCount ? ModulePosition[module].load() : ModuleCount;
    return position * 100 + int(kind);
}

QString ExcludeCommaText(const QString& Excluded, const QString& Items) {
    if (Excluded.isEmpty()) return Items;
    if (Items.isEmpty()) return QString();
    const QStringList excluded = ItemHelpersSplitCommaText(Excluded);
    QStringList kept;
    for (const QString& entry : ItemHelpersSplitCommaText(Items))
        if (!excluded.contains(entry, Qt::CaseInsensitive)) kept << entry;
    return kept.join(u',');
}

QString ContactDateToStr(TDateTime Date) {
    if (Date.IsEmpty()) return QString();
    const auto fs = FormatSettings();
    int y, m, d;
    Date.DecodeDate(y, m, d);
    return FormatDateTime(y == 1900 ? fs->NoYearFormat : fs->ShortDateFormat, Date, *fs);
}

TDateTime StrToContactDate(const QString& Text) {
    QString trimmed = Text;
    while (!trimmed.isEmpty() && trimmed.front().unicode() <= u' ')
        trimmed.remove(0, 1);
    while (!trimmed.isEmpty() && trimmed.back().unicode() <= u' ')
        trimmed.chop(1);
    if (trimmed.size() > 5) {
        const TDateTime full = TextToDate(Text, TDateTime(0));
        if (!full.IsEmpty()) return full;
    }
    const QString format = FormatSettings()->ShortDateFormat.toLower();
    const qsizetype dPos = format.indexOf(u'd');
    const qsizetype mPos = format.indexOf(u'm');
    const bool dayFirst = dPos >= 0 && (mPos < 0 || dPos < mPos);
    qsizetype pos = 1;
    const int first = ItemHelpersNextNumber(Text, pos);
    const int second = ItemHelpersNextNumber(Text, pos);
    int day = dayFirst ? first : second;
    int month = dayFirst ? second : first;
    if ((day == 0 || month == 0) && (first == 0) != (second == 0)) {
        // One number and the month by name: the no-year picture may spell
        // the month ("2 Apr"), and its own texts must read back.
        const auto fs = FormatSettings();
        int named = 0;
        for (const QStringList* names : {&fs->LongMonthNames, &fs->ShortMonthNames})
            for (int i = 0; i < names->size() && i < 12 && !named; ++i)
                if (!names->at(i).isEmpty() && Text.contains(names->at(i), Qt::CaseInsensitive)) named = i + 1;
        if (named) {
            day = first != 0 ? first : second;
            month = named;
        }
    }
    if (day == 0 || month == 0) return TDateTime(0);
    TDateTime result;
    if (!TDateTime::TryEncodeDate(1900, month, day, result)) return TDateTime(0);
    return result;
}

void MarkDateCachesStale(const QString& EventName) {
    if (EventName == QLatin1String("CONTACTDATEFIELD") || EventName == QLatin1String("CONTACT"))
        ContactDatesChanged = true;
    else if (EventName == QLatin1String("TASK"))
        EventDaysChanged = true;
}

int ItemAccessImageIndex(TVexaItem& Item, bool SkipChildren) {
    if (Item.GetStatus() == isPrivate) return Item.GetStatusReadOnly() ? 3 : 34;
    const bool readOnlyChild = !SkipChildren && Item.HasReadOnlyChild();
    if (Item.GetStatusReadOnly()) {
        if (Item.GetReadOnly()) return 2;
        return readOnlyChild ? 16 : 15;
    }
    return readOnlyChild ? 16 : -1;
}

bool IsTakenKeyError(const std::exception& Error) {
    const auto* E = dynamic_cast<const EIBError*>(&Error);
    // SQL code -803; the engine's "violation of PRIMARY or UNIQUE KEY
    // constraint" and "attempt to store duplicate value".
    return E && (E->SQLCode() == -803 || E->IBErrorCode() == 335544665 || E->IBErrorCode() == 335544349);
}
