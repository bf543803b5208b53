#pragma once
// The paragraph dialog: alignment, indents, spacing and line spacing of the
// selected paragraphs of an editor, or of one paragraph style record (the
// named style dialog), with a small live preview. Lengths are in the style
// sheet's pixels; nothing is converted.

#include "core/platform/richtext/RVStyle.h"
#include "ui/foundation/Forms.h"

#include <memory>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class TRichViewEdit;

// The paragraph option that keeps a style as it is through paragraph
// commands (bit of TParaInfo::Options).
constexpr int rvpaoStyleProtect = 4;

// The total width of a paragraph border as drawn: a single line its width,
// a double line two widths and the gap between them, a triple line three.
int RVBorderTotalWidth(const TRVBorder& Border);

// Fills a preview with three paragraphs of Sample repeated First, Middle and
// Last times: the outer ones in text and paragraph style 0, the middle one
// in style 1 of the preview's own style sheet.
void RVFillStylePreview(TRichViewEdit& RV, const QString& Sample, int First, int Middle, int Last);

class TRVParaDialog : public TParentModalForm {
public:
    // Editor mode with Editor, record mode with ParaInfo (a copy the dialog
    // owns); the values are shown when the dialog is shown.
    TRVParaDialog(QWidget* Owner, TRichViewEdit* Editor, const TParaInfo* ParaInfo);
    ~TRVParaDialog() override;

    TRichViewEdit* FRVE = nullptr;
    std::unique_ptr<TParaInfo> FParaInfo;

    QLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label6, *Label7;
    QComboBox *AlignmentCB, *FirstLineCB, *LineSpasingCB;
    QGroupBox *GroupBox2, *GroupBox3, *GroupBox4;
    QSpinBox *IndLeftUD, *IndRightUD, *FistLineUD, *SpBeforeUD, *SpAfterUD, *LineSpacingUD;
    QLineEdit* LineSpacingEd;
    TRichViewEdit* RV; // the preview; its style sheet is RVS
    QPushButton *OKBtn, *CancelBtn;

    TRVStyle& RVS();

    void FormShow();
    void UpdatePreview();
    void IndLeftEdChange();
    void FirstLineChange();
    void LineSpasingCBChange();
    void LineSpacingUDChangingEx();
    void LineSpacingEdChange();
    void Change();
    // A copy of Source with the dialog's values, kept clear of its border.
    TParaInfo ParaValues(const TParaInfo& Source) const;
    // Editor mode: converts the paragraph styles of the selection.
    void OKBtnClick();

protected:
    void showEvent(QShowEvent* Event) override;

private:
    bool FShown = false;
    bool FEditing = false; // the line spacing text is being typed
};

// True after OK; the selection's paragraphs then have the new values (one
// undo step).
bool ExecuteParaDialog(QWidget* Owner, TRichViewEdit* Editor);
// True after OK; only then ParaInfo takes the values.
bool ExecuteParaInfoDialog(QWidget* Owner, TParaInfo& ParaInfo);
