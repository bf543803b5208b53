#pragma once
// Editing operations of the note editor on a TRichViewEdit: check-box
// items, link styling and link operations, changing the letter case, and
// the export hook for special items.

#include "core/platform/richtext/RVRtf.h"

#include <QImage>
#include <QLocale>
#include <QString>

class IRichEditFrame;
class QKeyEvent;
class QTextCursor;
class TDB;
class TLinkWatch;
class TMemoryStream;
class TRichViewEdit;
struct TRVItem;

// ---- check boxes ------------------------------------------------------------
inline const QString CheckBoxUnchecked = QStringLiteral("UNCHECKED");
inline const QString CheckBoxChecked = QStringLiteral("CHECKED");
// The paragraph conversion code for check-box paragraphs (hanging indent).
constexpr int CheckBoxParaConversion = 465;

// The 12 x 12 check-box images at 100 %: 0 unchecked, 1 checked.
QImage CheckBoxImage(int Index);
// The digest of a picture's pixels: MD5 of its ARGB rows from the top (four
// bytes A, R, G, B per pixel), first 8 bytes as a little-endian number.
qint64 CheckBoxDigest(const QImage& Image);
qint64 UncheckedBoxDigest();
qint64 CheckedBoxDigest();

// Whether the item at Position is a check box; an old 12 x 12 picture of one
// of the two boxes gets its tag.
// The left and right Shift and Ctrl keys held, from the native key codes.
// Both keys of one side switch the text direction: right to left from the
// right side under an Arabic or Hebrew keyboard layout, else left to right.
struct TSideKeys {
    bool ShiftL = false, ShiftR = false, CtrlL = false, CtrlR = false;
    void Press(const QKeyEvent* E) { Set(E, true); }
    void Release(const QKeyEvent* E) { Set(E, false); }
    bool DirectionSwitch() const { return (ShiftL && CtrlL) || (ShiftR && CtrlR); }
    bool RightToLeft(QLocale::Language Layout) const {
        return ShiftR && CtrlR && (Layout == QLocale::Arabic || Layout == QLocale::Hebrew);
    }

private:
    void Set(const QKeyEvent* E, bool Down);
};
// Whether the caret stands at a word start: the paragraph's start, or
// after a blank, a tab or a line break ("#" and "@" open their lists there).
bool CaretAtWordStart(const QTextCursor& Cursor);
// Gives the editor's text the direction (and the [Notes] RTLMode setting).
void ApplyTextDirection(TRichViewEdit* Editor, bool RTL, bool Widget);

// A check box item of the text style StyleNo, as the editors insert it.
TRVItemData CheckBoxItemData(bool Checked, int StyleNo);
bool IsCheckBoxItem(TRichViewEdit* Editor, const TRVItem& Item);
bool SelectionHasCheckBox(TRichViewEdit* Editor);
void AddCheckBoxes(TRichViewEdit* Editor, IRichEditFrame* Frame);
void RemoveCheckBoxes(TRichViewEdit* Editor, bool NoUndoGroup);
void RefreshCheckBoxes(TRichViewEdit* Editor, bool TopLevel, bool NoFormat, IRichEditFrame* Frame, bool ConvertMarkdown);
// Flips the check box at Position; false when there is none.
bool ToggleCheckBox(TRichViewEdit* Editor, int Position);

// ---- links ---------------------------------------------------------------------
// The style to type a link (Jump) or plain text with, from StyleNo or the
// caret's style: an equal existing style or a new one.
int GetJumpStyleNo(TRichViewEdit* Editor, bool Jump, int StyleNo = -1);
void InsertHyperlink(TRichViewEdit* Editor, const QString& Text, const QString& Target);
// "Vexa Link" data: pairs of subject and item link.
void InsertLinksFromStream(TRichViewEdit* Editor, TMemoryStream& Stream);
// The hint for the item under a viewport point (DB: the open database, for
// item links' texts).
QString GetLinkAt(TRichViewEdit* Editor, int X, int Y, TDB* DB = nullptr);
// The hint for a link: for an item link of DB the first 8 lines of the
// item's text (empty when it has none) with text 587, else the link with
// text 416.
QString LinkHintText(const QString& Link, TDB* DB);
void CollectLinks(TRichViewEdit* Editor, TLinkWatch* LinkWatch);
void MarkLinkMissing(TRichViewEdit* Editor, const TRVItem& Item, bool Missing);
// The items of the innermost frame's selection that are wholly selected.
void AdjustSelectionToItems(TRichViewEdit* Editor, int& StartItemNo, int& EndItemNo);

// ---- letter case -------------------------------------------------------------------
enum TRVCaseMode { rvcmLower = 0, rvcmUpper = 1, rvcmCapitalize = 2 };
QString ConvertCase(const QString& Prefix, const QString& Text, int Mode);
void ChangeSelectionCase(TRichViewEdit* Editor, int Mode);
bool CheckTextCase(const QString& Text, bool& NoLower, bool& NoUpper);
void GetSelectionCase(TRichViewEdit* Editor, bool& NoLower, bool& NoUpper);

// ---- export of special items ----------------------------------------------------------
// The check boxes as RTF pictures.
QByteArray CheckBoxRtfFragment(bool Checked);
// The item-save hook of every rich-text export.
void SaveRichItemToFile(TRVItemData& Item, TRVSaveFormat Format, QString& OutText, bool& DoDefault);
