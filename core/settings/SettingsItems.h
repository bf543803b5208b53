#pragma once
// Keys of the notes module and its editor ([Notes], [NotesDefFont]), the
// contacts module, the password manager and its generator ([Passwords],
// [PassGen]) and the trash window, with their numbered lists.

#include "core/settings/Settings.h"

#include <QColor>
#include <QFont>
#include <vector>

// A default font kept as four keys: name, size in points, style bits
// (bold 1, italic 2, underline 4, strike-out 8) and a BGR colour.
struct TFontKeys {
    TTextSetting& Name;
    TIntSetting& Size;
    TIntSetting& Style;
    TColorSetting& Color;

    QFont Font() const;
    void SetFont(const QFont& font);
};

namespace Settings {

// [Notes] IconIndex is UIValues::Notes::IconIndex.
namespace Notes {
extern TIntSetting FindField;
extern TBoolSetting BelowLists;
extern TBoolSetting WordWrap;
extern TIntSetting PrintRange;
extern TBoolSetting PrintHeaders;
extern TBoolSetting PrintLeafsOnPages;
extern TBoolSetting PrintAllLeafs;
extern TBoolSetting PrintDate;
extern TBoolSetting PrintPageNum;
extern TBoolSetting Navigation;
extern TBoolSetting Filter;
extern TTextSetting SymbolFont;
extern TIntSetting TableDefCols;
extern TIntSetting TableDefRows;
extern TIntSetting TableDefSizeMode;
extern TIntSetting TableDefSizeValue; // negative: percent
extern TBoolSetting AnchorsOnlyInCurrent;
extern TIntSetting FindScope;
extern TIntSetting FindOptions;
extern TBoolSetting FindSubNotes;
extern TIntSetting ExpScope;
extern TIntSetting ExpNaming;
extern TBoolSetting ExpInclLeafs;
extern TBoolSetting ExpSepFiles;
extern TBoolSetting ExpSplitLeafs;
extern TBoolSetting ExpInclHeaders;
extern TColorSetting BackColor;
extern TBoolSetting ShowPDF;
extern TBoolSetting ShowEncrPDFWarning;
extern TBoolSetting ShowSubCount;
extern TListSetting ToolbarHideItems;
extern TBoolSetting ToolbarMultiLine;
extern TColorSetting TreeBackColor;
extern TIntSetting StatusMode;
extern TBoolSetting FindWithParents;
extern TIntSetting FilterType;
extern TBoolSetting FilterExpanded;
extern TIntSetting FiltersHidden;
extern TBoolSetting FiltersAutoHide;
extern TBoolSetting ShowCount;
extern TBoolSetting ShowTreeLines;
extern TIntSetting MarginLeft;
extern TIntSetting MarginRight;
extern TIntSetting MarginTop;
extern TIntSetting TabType;
extern TBoolSetting AnchorLineToMarker;
extern TColorSetting AnchorLineColor;
extern TTextSetting MainToolbarOrder;
extern TBoolSetting MainToolbarHideText;
extern TBoolSetting RTLMode;
extern TBoolSetting QuickAdd;
extern TBoolSetting SideQuickAdd;
extern TIntSetting CollapsedSections;
extern TTextSetting LastAppliedBulletListName;

// [Bullets], [RecentFonts].
extern TListSetting Bullets;
extern TListSetting RecentFonts;
} // namespace Notes

namespace NotesDefFont {
extern TTextSetting Name;
extern TIntSetting Size;
extern TIntSetting Style;
extern TColorSetting Color;
extern TFontKeys Keys;
} // namespace NotesDefFont

namespace Contacts {
extern TIntSetting FindField;
extern TBoolSetting HideGroups;
extern TBoolSetting CollectEmails;
extern TBoolSetting ShowLetters;
extern TBoolSetting PrintTable;
extern TBoolSetting PrintFieldNames;
extern TBoolSetting PrintAll;
extern TBoolSetting PrintContacts;
extern TBoolSetting PrintGroups;
extern TBoolSetting PrintEmptyFields;
extern TBoolSetting PrintDate;
extern TBoolSetting PrintPageNum;
extern TTextSetting LettersLangs; // default the language in use
extern TTextSetting ExitCode;
extern TIntSetting VerticalSplit2;
extern TBoolSetting NoPicture;
extern TBoolSetting AllTabActive;
extern TIntSetting FieldsEditCollapsedSections;
extern TBoolSetting ShowCount;
extern TBoolSetting ShowQFBar;
extern TBoolSetting ShowFav;
extern TTextSetting MainToolbarOrder;
extern TBoolSetting MainToolbarHideText;
extern TBoolSetting GroupsShowTreeLines;
extern TBoolSetting QuickAdd;
} // namespace Contacts

namespace Passwords {
extern TIntSetting FindField;
extern TBoolSetting HideGroups;
extern TBoolSetting ShowLetters;
extern TBoolSetting ShowPassword;
extern TTextSetting SpecChars; // written empty while it is the default set
extern TBoolSetting Exclude;
extern TTextSetting Excluded;
extern TBoolSetting ShowIcon;
extern TBoolSetting ShowPassField;
extern TBoolSetting AutoGenerate;
extern TBoolSetting PrintAll;
extern TBoolSetting PrintGroups;
extern TBoolSetting PrintEmptyFields;
extern TBoolSetting PrintDate;
extern TBoolSetting PrintPageNum;
extern TIntSetting ClearCBSecondsAfter;
extern TBoolSetting VerticalSplit;
extern TBoolSetting VertEntryMode;
extern TTextSetting LettersLangs;
extern TTextSetting MainToolbarOrder;
extern TBoolSetting MainToolbarHideText;
extern TBoolSetting ShowCount;
extern TBoolSetting QuickAdd;

// The special characters the generator uses unless the user chose others.
QString DefaultSpecChars();
// [PassFind].
extern TListSetting PassFind;
} // namespace Passwords

namespace PassGen {
extern TBoolSetting Upper;
extern TBoolSetting Lower;
extern TBoolSetting Numbers;
extern TBoolSetting Special;
extern TIntSetting Length;
} // namespace PassGen

namespace Trash {
extern TIntSetting FindField;
extern TBoolSetting Enabled;
extern TBoolSetting InvMessage;
extern TIntSetting DeleteDays; // -1 never
extern TTextSetting MainToolbarOrder;
extern TBoolSetting MainToolbarHideText;
extern TBoolSetting InGroups;
extern TIntSetting CollapsedSections;
// [TrashCollapsedFieldSections].
extern TListSetting CollapsedFieldSections;
} // namespace Trash

} // namespace Settings

// Rows of [Notes], [NotesDefFont], [Contacts], [Passwords], [PassGen],
// [Trash] and their numbered lists.
void AddItemsRows(std::vector<TSettingRow>& rows);

// The BGR colour of the settings file and back.
QColor ColorFromBGR(int bgr);
int ColorToBGR(const QColor& color);
