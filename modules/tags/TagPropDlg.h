#pragma once
// The dialog that creates a tag or edits one: its name (a rename reaches
// every item of the database), its colour and its keyboard shortcut, with
// the check that the shortcut is not held by a command, a canned response
// or another tag. Made and freed by EditTagProperties.

#include "core/utils/Colors.h"
#include "core/utils/FileUtils.h"
#include "ui/foundation/Forms.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <span>

class QComboBox;
class QKeySequenceEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class TTemplateList;
struct TShortCutAction;

class TTagPropDialog : public TParentModalForm {
public:
    explicit TTagPropDialog(QWidget* Owner);
    ~TTagPropDialog() override;

    QLabel* Label1;
    QLineEdit* TagEd;
    QLabel* Label2;
    QComboBox* ColorCB;
    QLabel* Label11;
    QKeySequenceEdit* ShortCutHK;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

    // The name the dialog opened with.
    QString FOldTagName;
    // The canned responses, loaded when shown.
    std::unique_ptr<TTemplateList> FRespList;
    // The removals of other holders of the shortcut the user confirmed;
    // carried out only on OK.
    QList<int> FShortCutIndexesToReplace;
    QString FTagShortCutToReplace;
    int FCRShortCutIndexToReplace = -1;

    // Rows: 0 no colour, 1..22 the palette, 23 the custom colour.
    static constexpr int PaletteCount = 22;
    static constexpr int CustomRow = PaletteCount + 1;
    static std::span<const TColor> Palette();
    void FillColors(TColor Color);
    TColor SelectedColor() const;

    TShortCut HotKey() const;
    void SetHotKey(TShortCut Value);
    // The tag's stored shortcut, put back when the user keeps another holder's.
    TShortCut FSavedHotKey = 0;

    void TagEdChange();
    void OKBtnClick();
    void ColorCBSelect(int Row);
    void ShortCutHKChange();

    // The program's table of shortcut commands (tests may replace it).
    static std::function<std::span<const TShortCutAction>()> ShortCutTable;
    // The note editor's warning about its own shortcuts (installed at start-up).
    static std::function<void(QWidget* Owner, TShortCut ShortCut)> CheckShortcutFree;

protected:
    void showEvent(QShowEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    bool FShown = false;
    bool FChecking = false;
};

// Creates a tag (empty Name) or edits one; true on OK, Name then holds the
// (possibly new) name.
bool EditTagProperties(QWidget* Owner, QString& Name);
// The dialog while one is open (the tag pop-up stays open meanwhile).
TTagPropDialog* OpenTagPropDialog();
