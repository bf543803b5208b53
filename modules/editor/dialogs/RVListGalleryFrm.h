#pragma once
// The bullets and numbering gallery: seven bullet and seven numbering
// formats as thumbnails, or none. Lists already used around the selection
// take the place of gallery entries so they can be continued or restarted;
// any entry can be edited in the list level editor. The list action creates
// it for one run (CreateEx, InitStyles, ShowModal, GetListStyle).

#include "core/platform/richtext/RVStyle.h"
#include "modules/editor/dialogs/RVBaseFrm.h"

#include <QImage>

#include <array>

class QComboBox;
class QPushButton;
class QTabWidget;
class TRichViewEdit;
class TRVOfficeRadioGroup;
class TRVSpinEdit;
class TrvActionParaList;

class TfrmRVListGallery : public TfrmRVBase {
public:
    static constexpr int SlotCount = 7;
    static constexpr int ThumbWidth = 67;
    static constexpr int ThumbHeight = 93;

    // CreateEx: the action's indent step and control panel.
    TfrmRVListGallery(QWidget* Owner, TrvActionParaList* Action, bool UseThemeColors, TRichViewEdit* Editor);
    ~TfrmRVListGallery() override;

    // The built-in formats, their indents scaled by Step / 24.
    static std::array<TRVListInfo, SlotCount> BuiltInBullets(int Step = 24);
    static std::array<TRVListInfo, SlotCount> BuiltInNumbering(int Step = 24);

    // Reads the lists around the editor's selection.
    void InitStyles(TRichViewEdit* Editor);
    // After OK: the chosen list (nullptr: remove the lists), the list number
    // (-1 a gallery list, -2 an edited document list, else the document's),
    // the start number and whether to use it.
    void GetListStyle(const TRVListInfo*& List, int& ListNo, int& StartFrom, bool& UseStartFrom) const;

    TrvActionParaList* Action;
    int FIndentStep = 24;
    const TRVStyle* SourceRVStyle = nullptr;
    std::array<std::array<int, SlotCount>, 2> StyleIndices;
    std::array<int, SlotCount> StartFromList;
    int FMainPage = 0, FMainIndex = -1;

    // The lists shown per page (RVStyle1, RVStyle2) and the built-in ones.
    std::array<std::array<TRVListInfo, SlotCount>, 2> Shown;
    std::array<std::array<TRVListInfo, SlotCount>, 2> Templates;
    // Thumbnails per page: 0 = none, 1 to 7 the slots (il, il2).
    std::array<std::array<QImage, SlotCount + 1>, 2> Thumbs;

    QTabWidget* pc = nullptr;
    QWidget *ts1 = nullptr, *ts2 = nullptr;
    TRVOfficeRadioGroup *rg1 = nullptr, *rg2 = nullptr;
    QPushButton *btnEdit1 = nullptr, *btnEdit2 = nullptr, *btnReset = nullptr, *btnOk = nullptr, *btnCancel = nullptr;
    QComboBox* cmbNumbering = nullptr;
    TRVSpinEdit* seStartFrom = nullptr;

    int ActivePage() const;
    void SetActivePage(int Page);
    TRVOfficeRadioGroup* Group(int Page) const { return Page == 0 ? rg1 : rg2; }
    // The chosen slot of a page (-1: none).
    int ChosenSlot(int Page) const;

    void rgClick(int Page);
    void rg1Click() { rgClick(0); }
    void rg2Click() { rgClick(1); }
    void cmbNumberingClick();
    void btnEditClick(int Page);
    void btnEdit1Click() { btnEditClick(0); }
    void btnEdit2Click() { btnEditClick(1); }
    void btnResetClick();

    // A 67 × 93 picture of a list (blank without levels).
    static QImage ListThumbnail(const TRVListInfo& List, const QPalette& Palette);
    static QImage NoneThumbnail(const QPalette& Palette);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    // Places a document list; false when it found no slot. Page and Slot
    // receive where the list is shown.
    bool PlaceList(int ListNo, int StartFrom, int& Page, int& Slot);
    void UpdateThumb(int Page, int Slot);
};
