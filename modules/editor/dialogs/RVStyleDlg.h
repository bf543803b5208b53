#pragma once
// The named style dialog: creates, edits or removes a style template of a
// document's style sheet (a text style, a paragraph style and an optional
// shortcut), with a preview. The font is chosen in the font dialog below,
// the paragraph in the paragraph dialog; a shortcut is checked against the
// program's other shortcuts before it is taken.

#include "core/platform/richtext/RVStyle.h"
#include "core/utils/FileUtils.h"
#include "core/utils/ShortCutActions.h"
#include "ui/foundation/Forms.h"

#include <QColor>
#include <QList>
#include <functional>
#include <span>

class QComboBox;
class QFontDialog;
class QKeySequenceEdit;
class QLabel;
class QLineEdit;
class TRichViewEdit;

// The template kind that applies both its text and its paragraph style.
constexpr int rvstkParaText = 0;
// Valid-property bits of new templates.
enum : quint64 {
    rvfiFontName = 1 << 0,
    rvfiSize = 1 << 1,
    rvfiBold = 1 << 2,
    rvfiItalic = 1 << 3,
    rvfiUnderline = 1 << 4,
    rvfiStrikeOut = 1 << 5,
    rvfiVShift = 1 << 6,
    rvfiColor = 1 << 7,
    rvfiBackColor = 1 << 8,
    rvfiCharScale = 1 << 9,
    rvfiCharSpacing = 1 << 10,
    rvfiUnderlineType = 1 << 11,
    rvfiUnderlineColor = 1 << 12,
};
enum : quint64 {
    rvpiFirstIndent = 1 << 0,
    rvpiLeftIndent = 1 << 1,
    rvpiRightIndent = 1 << 2,
    rvpiSpaceBefore = 1 << 3,
    rvpiSpaceAfter = 1 << 4,
    rvpiAlignment = 1 << 5,
    rvpiLineSpacing = 1 << 6,
    rvpiLineSpacingType = 1 << 7,
    rvpiBackground = 1 << 8,
};
constexpr quint64 RVNewTemplateTextProperties = (rvfiUnderlineColor << 1) - 1;
constexpr quint64 RVNewTemplateParaProperties = (rvpiBackground << 1) - 1;

// The name of the document's base style, which keeps its name and stays.
inline constexpr const char* RVDefaultStyleName = "%%default%%";

// A line of the editor's style box: a style's name and template identifier.
struct TStyleLine {
    QString Name;
    int Id = 0;
};
// The style box's lines: the styles, then two command lines.
using TStyleLines = QList<TStyleLine>;

// A template's shortcut as the 16-bit value and back.
TShortCut StyleTemplateShortCut(const TRVStyleTemplate& Template);
void SetStyleTemplateShortCut(TRVStyleTemplate& Template, TShortCut ShortCut);

// The font chooser of the named styles: the font dialog without buttons of
// its own above a colour list whose last entry opens the colour chooser.
class TRVFontDialog : public QDialog {
public:
    explicit TRVFontDialog(QWidget* Owner = nullptr);

    QFontDialog* FontDlg;
    QComboBox* ColorCB;
    QPushButton *OKBtn, *CancelBtn;
    // Index of the colour list's custom entry (text 1437).
    int FCustomIndex = -1;

    // The font to start from (a family that no longer exists: the first one).
    void SetFontInfo(const TFontInfo& Font);
    // Font into Font: family, size, bold, italic, underline, strike-out, colour.
    void GetFontInfo(TFontInfo& Font) const;
    QColor SelectedColor() const;
    // The user confirmed an entry of the colour list.
    void ColorCBSelect(int Index);

    // The list's colours before the custom entry.
    static QList<QColor> StandardColors();

private:
    void SelectFontColor();
    QColor FFontColor;
};

class TRVStyleDialog : public TParentModalForm {
public:
    explicit TRVStyleDialog(QWidget* Owner = nullptr);
    ~TRVStyleDialog() override;

    TRVStyle* FRVS = nullptr;
    int FIndex = -1;
    int FShortCutIndexToReplace = -1;
    QString FTagShortCutToReplace;
    int FStyleShortCutIndexToReplace = -1;
    // A new style (caption 708).
    bool FNewStyle = false;

    QLabel *Label1, *Label2, *Label11;
    QLineEdit* StyleNameEd;
    QComboBox* BaseStyleCB;
    QPushButton *FontBtn, *ParBtn, *RemoveBtn, *OKBtn, *CancelBtn;
    TRichViewEdit* RV; // the preview; entry 1 is the style edited
    QKeySequenceEdit* ShortCutHK;

    TRVStyle& RVS();
    // The shortcut in the field as the 16-bit value; setting it asks nothing.
    TShortCut HotKey() const;
    void SetHotKey(TShortCut Value);

    // Preview entries 0 from the document's base styles.
    void SetPreviewBase();
    void FillBaseStyles(const TStyleLines& Lines);
    void FormShow();
    void FormatPreview();
    void BaseStyleCBSelect();
    void FontBtnClick();
    void ParBtnClick();
    void RemoveBtnClick();
    void OKBtnClick();
    void ShortCutHKChange();
    // The conflict check of the shortcut in the field; answers No put the
    // field back.
    void CheckShortCut();
    // The edited template's shortcut (0 for a new style).
    TShortCut OriginalShortCut() const;

    // The program's table of shortcut actions (tests replace it).
    static std::function<std::span<const TShortCutAction>()> ShortCutTable;
    // The note editor warns when a shortcut is one of its own commands; set
    // by the editor frame.
    static std::function<void(QWidget* Owner, TShortCut ShortCut)> CheckShortcutFree;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    bool FShown = false;
    bool FChecking = false;
    TShortCut FLastHotKey = 0;
};

// Edits the template Id (shown as Name). True on OK (Name the new name) or
// remove (Id negated; the caller removes the template). False without a
// window when no template has the identifier.
bool EditStyleTemplate(QWidget* Owner, TRVStyle& StyleSheet, const TStyleLines& StyleLines, int& Id,
                       QString& Name);
// A new template from template Base, or from text style -Base (Base 0 or
// less). On OK it is appended; Base and Name give its identifier and name.
bool NewStyleTemplate(QWidget* Owner, TRVStyle& StyleSheet, const TStyleLines& StyleLines, int& Base,
                      QString& Name);
