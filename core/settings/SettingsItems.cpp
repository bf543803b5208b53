#include "core/settings/SettingsItems.h"

#include "core/settings/Languages.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/UIValues.h"

QFont TFontKeys::Font() const {
    QFont font(Name.Get());
    font.setPointSize(Size.Get() > 0 ? Size.Get() : 10);
    const int style = Style.Get();
    font.setBold(style & 1);
    font.setItalic(style & 2);
    font.setUnderline(style & 4);
    font.setStrikeOut(style & 8);
    return font;
}

void TFontKeys::SetFont(const QFont& font) {
    Name = font.family();
    if (font.pointSize() > 0) Size = font.pointSize();
    Style = (font.bold() ? 1 : 0) | (font.italic() ? 2 : 0) | (font.underline() ? 4 : 0) |
            (font.strikeOut() ? 8 : 0);
}

QColor ColorFromBGR(int bgr) {
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

int ColorToBGR(const QColor& color) {
    return color.red() | (color.green() << 8) | (color.blue() << 16);
}

namespace Settings {

namespace Notes {
TIntSetting FindField(0);
TBoolSetting BelowLists(false);
TBoolSetting WordWrap(true);
TIntSetting PrintRange(1);
TBoolSetting PrintHeaders(true);
TBoolSetting PrintLeafsOnPages(false);
TBoolSetting PrintAllLeafs(true);
TBoolSetting PrintDate(false);
TBoolSetting PrintPageNum(false);
TBoolSetting Navigation(true);
TBoolSetting Filter(true);
TTextSetting SymbolFont;
TIntSetting TableDefCols(3);
TIntSetting TableDefRows(3);
TIntSetting TableDefSizeMode(0);
TIntSetting TableDefSizeValue(-100);
TBoolSetting AnchorsOnlyInCurrent(false);
TIntSetting FindScope(2);
TIntSetting FindOptions(1);
TBoolSetting FindSubNotes(false);
TIntSetting ExpScope(0);
TIntSetting ExpNaming(0);
TBoolSetting ExpInclLeafs(true);
TBoolSetting ExpSepFiles(false);
TBoolSetting ExpSplitLeafs(false);
TBoolSetting ExpInclHeaders(false);
TColorSetting BackColor(0x1FFFFFFF);
TBoolSetting ShowPDF(true);
TBoolSetting ShowEncrPDFWarning(true);
TBoolSetting ShowSubCount(false);
TListSetting ToolbarHideItems;
TBoolSetting ToolbarMultiLine(false);
TColorSetting TreeBackColor(0x1FFFFFFF);
TIntSetting StatusMode(0);
TBoolSetting FindWithParents(true);
TIntSetting FilterType(0);
TBoolSetting FilterExpanded(true);
TIntSetting FiltersHidden(0);
TBoolSetting FiltersAutoHide(false);
TBoolSetting ShowCount(true);
TBoolSetting ShowTreeLines(false);
TIntSetting MarginLeft(0);
TIntSetting MarginRight(0);
TIntSetting MarginTop(10);
TIntSetting TabType(1);
TBoolSetting AnchorLineToMarker(false);
TColorSetting AnchorLineColor(0x1FFFFFFF);
TTextSetting MainToolbarOrder;
TBoolSetting MainToolbarHideText(false);
TBoolSetting RTLMode(false);
TBoolSetting QuickAdd(true);
TBoolSetting SideQuickAdd(true);
TIntSetting CollapsedSections(0);
TTextSetting LastAppliedBulletListName;
TListSetting Bullets;
TListSetting RecentFonts;
} // namespace Notes

namespace NotesDefFont {
TTextSetting Name(QStringLiteral("Calibri"));
TIntSetting Size(11);
TIntSetting Style(0);
TColorSetting Color(0);
TFontKeys Keys{Name, Size, Style, Color};
} // namespace NotesDefFont

namespace Contacts {
TIntSetting FindField(0);
TBoolSetting HideGroups(false);
TBoolSetting CollectEmails(true);
TBoolSetting ShowLetters(true);
TBoolSetting PrintTable(true);
TBoolSetting PrintFieldNames(true);
TBoolSetting PrintAll(true);
TBoolSetting PrintContacts(true);
TBoolSetting PrintGroups(true);
TBoolSetting PrintEmptyFields(false);
TBoolSetting PrintDate(false);
TBoolSetting PrintPageNum(false);
TTextSetting LettersLangs;
TTextSetting ExitCode;
TIntSetting VerticalSplit2(3);
TBoolSetting NoPicture(false);
TBoolSetting AllTabActive(false);
TIntSetting FieldsEditCollapsedSections(0);
TBoolSetting ShowCount(true);
TBoolSetting ShowQFBar(true);
TBoolSetting ShowFav(true);
TTextSetting MainToolbarOrder;
TBoolSetting MainToolbarHideText(false);
TBoolSetting GroupsShowTreeLines(false);
TBoolSetting QuickAdd(true);
} // namespace Contacts

namespace Passwords {
QString DefaultSpecChars() {
    QString chars;
    auto range = [&chars](char from, char to) {
        for (char c = from; c <= to; ++c)
            chars += QChar::fromLatin1(c);
    };
    range(0x21, 0x2F);
    range(0x3A, 0x3B);
    range(0x3F, 0x3F);
    range(0x3C, 0x40);
    range(0x5B, 0x60);
    range(0x7B, 0x7E);
    return chars;
}

TIntSetting FindField(0);
TBoolSetting HideGroups(false);
TBoolSetting ShowLetters(true);
TBoolSetting ShowPassword(false);
TTextSetting SpecChars(DefaultSpecChars());
TBoolSetting Exclude(false);
TTextSetting Excluded(QStringLiteral("1Ii0Ool!|^\",."));
TBoolSetting ShowIcon(true);
TBoolSetting ShowPassField(false);
TBoolSetting AutoGenerate(true);
TBoolSetting PrintAll(true);
TBoolSetting PrintGroups(true);
TBoolSetting PrintEmptyFields(false);
TBoolSetting PrintDate(false);
TBoolSetting PrintPageNum(false);
TIntSetting ClearCBSecondsAfter(60);
TBoolSetting VerticalSplit(true);
TBoolSetting VertEntryMode(true);
TTextSetting LettersLangs;
TTextSetting MainToolbarOrder;
TBoolSetting MainToolbarHideText(false);
TBoolSetting ShowCount(true);
TBoolSetting QuickAdd(true);
TListSetting PassFind;
} // namespace Passwords

namespace PassGen {
TBoolSetting Upper(true);
TBoolSetting Lower(true);
TBoolSetting Numbers(true);
TBoolSetting Special(true);
TIntSetting Length(10);
} // namespace PassGen

namespace Trash {
TIntSetting FindField(0);
TBoolSetting Enabled(true);
TBoolSetting InvMessage(true);
TIntSetting DeleteDays(-1);
TTextSetting MainToolbarOrder;
TBoolSetting MainToolbarHideText(false);
TBoolSetting InGroups(true);
TIntSetting CollapsedSections(0);
TListSetting CollapsedFieldSections;
} // namespace Trash

} // namespace Settings

namespace {

using E = TSettingEncoding;
using SettingsRows::Row;

// Keys of older versions are read into this and removed at the next save.
TTextSetting ItemsOlderKeyHolder;

// The language in use when the settings are read, as its numeric code.
TSettingRule LanguageDefaultRule(TTextSetting& variable) {
    return [&variable](const TSettingRow&, TMemIniFile&) {
        const bool known = CurrentLanguage >= 0 && CurrentLanguage < int(LanguageList.size());
        variable.SetDefault(known ? QString::number(LanguageList[CurrentLanguage].LanguageID) : QString());
    };
}

class TRowAdder {
public:
    TRowAdder(std::vector<TSettingRow>& rows, const char* section)
        : FRows(rows), FSection(QString::fromLatin1(section)) {}
    TSettingRow& operator()(const char* key, E encoding, TSettingVariable variable, unsigned flags = 0) {
        FRows.push_back(Row(FSection, QString::fromLatin1(key), encoding, variable, flags));
        return FRows.back();
    }
    void Older(const char* key) { (*this)(key, E::seText, &ItemsOlderKeyHolder, sfDeleteAtSave); }
    const QString& Section() const { return FSection; }

private:
    std::vector<TSettingRow>& FRows;
    QString FSection;
};

void AddNotesRows(std::vector<TSettingRow>& rows) {
    using namespace Settings::Notes;
    TRowAdder add(rows, "Notes");
    add("FindField", E::seInteger, &FindField);
    rows.push_back(SettingsRows::BoundRow<TIntSetting>(add.Section(), QStringLiteral("IconIndex"),
                                                       E::seInteger, UIValues::Notes::IconIndex));
    add("BelowLists", E::seBoolean, &BelowLists);
    add("WordWrap", E::seBoolean, &WordWrap);
    add("PrintRange", E::seInteger, &PrintRange);
    add("PrintHeaders", E::seBoolean, &PrintHeaders);
    add("PrintLeafsOnPages", E::seBoolean, &PrintLeafsOnPages);
    add("PrintAllLeafs", E::seBoolean, &PrintAllLeafs);
    add("PrintDate", E::seBoolean, &PrintDate);
    add("PrintPageNum", E::seBoolean, &PrintPageNum);
    add("Navigation", E::seBoolean, &Navigation);
    add("Filter", E::seBoolean, &Filter);
    add("SymbolFont", E::seText, &SymbolFont);
    add("TableDefCols", E::seInteger, &TableDefCols);
    add("TableDefRows", E::seInteger, &TableDefRows);
    add("TableDefSizeMode", E::seInteger, &TableDefSizeMode);
    add("TableDefSizeValue", E::seInteger, &TableDefSizeValue);
    add("AnchorsOnlyInCurrent", E::seBoolean, &AnchorsOnlyInCurrent);
    add("FindScope", E::seInteger, &FindScope);
    add("FindOptions", E::seInteger, &FindOptions);
    add("FindSubNotes", E::seBoolean, &FindSubNotes);
    add("ExpScope", E::seInteger, &ExpScope);
    add("ExpNaming", E::seInteger, &ExpNaming);
    add("ExpInclLeafs", E::seBoolean, &ExpInclLeafs);
    add("ExpSepFiles", E::seBoolean, &ExpSepFiles);
    add("ExpSplitLeafs", E::seBoolean, &ExpSplitLeafs);
    add("ExpInclHeaders", E::seBoolean, &ExpInclHeaders);
    add("BackColor", E::seColor, &BackColor);
    add("ShowPDF", E::seBoolean, &ShowPDF);
    add("ShowEncrPDFWarning", E::seBoolean, &ShowEncrPDFWarning);
    add("ShowSubCount", E::seBoolean, &ShowSubCount);
    add("ToolbarHideItems", E::seCommaList, &ToolbarHideItems);
    add("ToolbarMultiLine", E::seBoolean, &ToolbarMultiLine);
    add("TreeBackColor", E::seColor, &TreeBackColor);
    add("StatusMode", E::seInteger, &StatusMode);
    add("FindWithParents", E::seBoolean, &FindWithParents);
    add("FilterType", E::seInteger, &FilterType);
    add("FilterExpanded", E::seBoolean, &FilterExpanded);
    add("FiltersHidden", E::seInteger, &FiltersHidden);
    add("FiltersAutoHide", E::seBoolean, &FiltersAutoHide);
    add("ShowCount", E::seBoolean, &ShowCount);
    add("ShowTreeLines", E::seBoolean, &ShowTreeLines);
    add("MarginLeft", E::seInteger, &MarginLeft);
    add("MarginRight", E::seInteger, &MarginRight);
    add("MarginTop", E::seInteger, &MarginTop);
    add("TabType", E::seInteger, &TabType);
    add("AnchorLineToMarker", E::seBoolean, &AnchorLineToMarker);
    add("AnchorLineColor", E::seColor, &AnchorLineColor);
    add("MainToolbarOrder", E::seText, &MainToolbarOrder);
    add("MainToolbarHideText", E::seBoolean, &MainToolbarHideText);
    add("RTLMode", E::seBoolean, &RTLMode);
    add("QuickAdd", E::seBoolean, &QuickAdd);
    add("SideQuickAdd", E::seBoolean, &SideQuickAdd);
    add("CollapsedSections", E::seInteger, &CollapsedSections);
    add("LastAppliedBulletListName", E::seText, &LastAppliedBulletListName);
    add.Older("ShowIcon");

    using namespace Settings::NotesDefFont;
    TRowAdder font(rows, "NotesDefFont");
    font("Name", E::seText, &Name);
    font("Size", E::seInteger, &Size);
    font("Style", E::seInteger, &Style);
    font("Color", E::seColor, &Color);
}

void AddContactsRows(std::vector<TSettingRow>& rows) {
    using namespace Settings::Contacts;
    TRowAdder add(rows, "Contacts");
    add("FindField", E::seInteger, &FindField);
    add("HideGroups", E::seBoolean, &HideGroups);
    add("CollectEmails", E::seBoolean, &CollectEmails);
    add("ShowLetters", E::seBoolean, &ShowLetters);
    add("PrintTable", E::seBoolean, &PrintTable);
    add("PrintFieldNames", E::seBoolean, &PrintFieldNames);
    add("PrintAll", E::seBoolean, &PrintAll);
    add("PrintContacts", E::seBoolean, &PrintContacts);
    add("PrintGroups", E::seBoolean, &PrintGroups);
    add("PrintEmptyFields", E::seBoolean, &PrintEmptyFields);
    add("PrintDate", E::seBoolean, &PrintDate);
    add("PrintPageNum", E::seBoolean, &PrintPageNum);
    add("LettersLangs", E::seText, &LettersLangs).BeforeRead = LanguageDefaultRule(LettersLangs);
    add("ExitCode", E::seText, &ExitCode);
    add("VerticalSplit2", E::seInteger, &VerticalSplit2);
    add("NoPicture", E::seBoolean, &NoPicture);
    add("AllTabActive", E::seBoolean, &AllTabActive);
    add("FieldsEditCollapsedSections", E::seInteger, &FieldsEditCollapsedSections);
    add("ShowCount", E::seBoolean, &ShowCount);
    add("ShowQFBar", E::seBoolean, &ShowQFBar);
    add("ShowFav", E::seBoolean, &ShowFav);
    add("MainToolbarOrder", E::seText, &MainToolbarOrder);
    add("MainToolbarHideText", E::seBoolean, &MainToolbarHideText);
    add("GroupsShowTreeLines", E::seBoolean, &GroupsShowTreeLines);
    add("QuickAdd", E::seBoolean, &QuickAdd);
    add.Older("ExportFields");
}

void AddPasswordsRows(std::vector<TSettingRow>& rows) {
    using namespace Settings::Passwords;
    TRowAdder add(rows, "Passwords");
    add("FindField", E::seInteger, &FindField);
    add("HideGroups", E::seBoolean, &HideGroups);
    add("ShowLetters", E::seBoolean, &ShowLetters);
    add("ShowPassword", E::seBoolean, &ShowPassword);
    // Empty in the file stands for the default set, so that a later change
    // of the default reaches users who never chose their own.
    TSettingRow& specChars = add("SpecChars", E::seText, &SpecChars);
    specChars.AfterRead = [](const TSettingRow&, TMemIniFile&) {
        if (SpecChars.Get().isEmpty()) SpecChars = DefaultSpecChars();
    };
    specChars.BeforeWrite = [](const TSettingRow& row, TMemIniFile& ini) {
        const QString chars = SpecChars.Get();
        ini.WriteString(row.Section, row.Key, chars == DefaultSpecChars() ? QString() : chars);
    };
    specChars.WriteWhen = [] { return false; };
    add("Exclude", E::seBoolean, &Exclude);
    add("Excluded", E::seText, &Excluded);
    add("ShowIcon", E::seBoolean, &ShowIcon);
    add("ShowPassField", E::seBoolean, &ShowPassField);
    add("AutoGenerate", E::seBoolean, &AutoGenerate);
    add("PrintAll", E::seBoolean, &PrintAll);
    add("PrintGroups", E::seBoolean, &PrintGroups);
    add("PrintEmptyFields", E::seBoolean, &PrintEmptyFields);
    add("PrintDate", E::seBoolean, &PrintDate);
    add("PrintPageNum", E::seBoolean, &PrintPageNum);
    add("ClearCBSecondsAfter", E::seInteger, &ClearCBSecondsAfter);
    add("VerticalSplit", E::seBoolean, &VerticalSplit);
    // Files from before the entry layout existed hold a VerticalSplit that
    // meant something else: both start vertical then.
    add("VertEntryMode", E::seBoolean, &VertEntryMode).AfterRead = [](const TSettingRow& row,
                                                                      TMemIniFile& ini) {
        if (ini.ValueExists(row.Section, row.Key)) return;
        VerticalSplit = true;
        VertEntryMode = true;
    };
    add("LettersLangs", E::seText, &LettersLangs).BeforeRead = LanguageDefaultRule(LettersLangs);
    add("MainToolbarOrder", E::seText, &MainToolbarOrder);
    add("MainToolbarHideText", E::seBoolean, &MainToolbarHideText);
    add("ShowCount", E::seBoolean, &ShowCount);
    add("QuickAdd", E::seBoolean, &QuickAdd);

    using namespace Settings::PassGen;
    TRowAdder gen(rows, "PassGen");
    gen("Upper", E::seBoolean, &Upper);
    gen("Lower", E::seBoolean, &Lower);
    gen("Numbers", E::seBoolean, &Numbers);
    gen("Special", E::seBoolean, &Special);
    gen("Length", E::seInteger, &Length);
}

void AddTrashRows(std::vector<TSettingRow>& rows) {
    using namespace Settings::Trash;
    TRowAdder add(rows, "Trash");
    add("FindField", E::seInteger, &FindField);
    add("Enabled", E::seBoolean, &Enabled);
    add("InvMessage", E::seBoolean, &InvMessage);
    add("DeleteDays", E::seInteger, &DeleteDays);
    add("MainToolbarOrder", E::seText, &MainToolbarOrder);
    add("MainToolbarHideText", E::seBoolean, &MainToolbarHideText);
    add("InGroups", E::seBoolean, &InGroups);
    add("CollapsedSections", E::seInteger, &CollapsedSections);
}

TSettingRow NumberedRow(const QString& section, TSettingVariable variable, int maximum) {
    TSettingRow row = Row(section, QString(), E::seNumberedList, variable);
    row.MaxItems = maximum;
    return row;
}

TSettingRow SearchHistoryRow(const char* section, TUIValue<QStringList>& history) {
    TSettingRow row = SettingsRows::BoundRow<TListSetting>(QString::fromLatin1(section), QString(),
                                                           E::seNumberedList, history);
    row.MaxItems = UIValues::SearchHistory::MaxSaved;
    return row;
}

void AddItemsListRows(std::vector<TSettingRow>& rows) {
    using namespace UIValues::SearchHistory;
    rows.push_back(SearchHistoryRow("NotesFind", NotesFind));
    rows.push_back(SearchHistoryRow("ContFind", ContFind));
    rows.push_back(NumberedRow(QStringLiteral("PassFind"), &Settings::Passwords::PassFind, 15));
    rows.push_back(SearchHistoryRow("TrashFind", TrashFind));
    rows.push_back(NumberedRow(QStringLiteral("Bullets"), &Settings::Notes::Bullets, 0));
    rows.push_back(NumberedRow(QStringLiteral("RecentFonts"), &Settings::Notes::RecentFonts, 5));
    rows.push_back(NumberedRow(QStringLiteral("TrashCollapsedFieldSections"),
                               &Settings::Trash::CollapsedFieldSections, 0));
}

} // namespace

void AddItemsRows(std::vector<TSettingRow>& rows) {
    AddNotesRows(rows);
    AddContactsRows(rows);
    AddPasswordsRows(rows);
    AddTrashRows(rows);
    AddItemsListRows(rows);
}
