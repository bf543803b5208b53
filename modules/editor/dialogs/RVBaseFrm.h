#pragma once
// The base of the rich-text dialogs: a dialog that knows the control panel it
// was opened with (units, colour dialog, where it opens) and whether the
// dark theme's colours are in use, translates itself through its Localize
// hook and sizes itself through its client-size hook once it is built, and
// opens at the control panel's dialog position. The creator owns it.

#include <QDialog>

class QLabel;
class TRVAControlPanel;
class TRVColorCombo;
class TRVSpinEdit;

class TfrmRVBase : public QDialog {
public:
    // ControlPanel: nullptr for the program-wide one.
    TfrmRVBase(QWidget* Owner, TRVAControlPanel* ControlPanel = nullptr, bool UseThemeColors = false);

    TRVAControlPanel& ControlPanel() const { return *FControlPanel; }
    bool UseThemeColors() const { return FUseThemeColors; }

    // The ordinary modal loop; mrOk or mrCancel.
    int ShowModal();

    // The texts of the dialog: the language texts by Tag. Descendants add
    // their computed texts after calling this one.
    virtual void Localize();

    // A length of the 96-per-inch design scaled to the screen.
    static int Scaled(int Pixels);

    // The dialogs' common controls, named for the translation and the tests:
    // a label with its language text Tag (and the control it names), a
    // whole-number box within its limits, a colour combo.
    static QLabel* NewLabel(QWidget* Parent, const char* Name, int Tag, QWidget* Buddy = nullptr);
    static TRVSpinEdit* NewSpin(QWidget* Parent, const char* Name, double Min, double Max);
    static TRVColorCombo* NewColorCombo(QWidget* Parent, const char* Name);

protected:
    // Called by each concrete dialog at the end of its constructor: runs
    // Localize and then the client-size hook, once.
    void FinishCreate();
    // Sizes the dialog around its content.
    virtual void AdjustClientSize();
    void showEvent(QShowEvent* Event) override;
    // Set by pop-ups that place themselves.
    bool FPlaceAtDialogPosition = true;

private:
    TRVAControlPanel* FControlPanel;
    bool FUseThemeColors;
    bool FCreated = false;
};
