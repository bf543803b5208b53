/*
 * Gives the rich-text dialogs their common life cycle: construction, one pass of translating and
 * sizing, and placement when shown. A concrete dialog builds its controls first and then calls
 * FinishCreate; ShowModal calls it again for a dialog that did not. Placement happens in
 * showEvent, once the size is known.
 */
#include "modules/editor/dialogs/RVBaseFrm.h"

#include "core/utils/DesktopServices.h"
#include "modules/editor/dialogs/RVAControlPanel.h"
#include "modules/editor/dialogs/RVColorCombo.h"
#include "modules/editor/dialogs/RVSpinEdit.h"
#include "ui/foundation/Forms.h"
#include "ui/foundation/Localize.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QShowEvent>

TfrmRVBase::TfrmRVBase(QWidget* Owner, TRVAControlPanel* ControlPanel, bool UseThemeColors)
    : QDialog(Owner ? Owner->window() : nullptr),
      FControlPanel(ControlPanel ? ControlPanel : &MainRVAControlPanel()),
      FUseThemeColors(UseThemeColors) {}

void TfrmRVBase::FinishCreate() {
    // Localize and AdjustClientSize are virtual, and during construction a call reaches only the
    // class built so far. That is why the concrete constructor calls this at its end; the flag
    // turns later calls into no-ops.
    if (FCreated) return;
    FCreated = true;
    Localize();
    AdjustClientSize();
}

void TfrmRVBase::Localize() { LocalizeComponent(this); }

void TfrmRVBase::AdjustClientSize() { adjustSize(); }

int TfrmRVBase::Scaled(int Pixels) { return ScaleByDPI(Pixels); }

int TfrmRVBase::ShowModal() {
    FinishCreate();
    return exec() == QDialog::Accepted ? mrOk : mrCancel;
}

void TfrmRVBase::showEvent(QShowEvent* Event) {
    QDialog::showEvent(Event);
    // Spontaneous show events come from the window system, such as a restore after minimising, and
    // must not move a dialog the user has placed.
    if (!FPlaceAtDialogPosition || Event->spontaneous()) return;
    QWidget* Center = FControlPanel->DialogCenterForm.data();
    if (!Center) Center = parentWidget();
    if (!Center) return;
    QRect Frame = frameGeometry();
    Frame.moveCenter(Center->mapToGlobal(Center->rect().center()));
    if (QScreen* S = Center->screen()) {
        const QRect Work = S->availableGeometry();
        // Right and bottom are corrected before left and top, so a dialog larger than the screen
        // keeps its top left corner visible: 2000 pixels wide on a work area of 0 to 1919, it goes
        // to -80 and then back to 0.
        if (Frame.right() > Work.right()) Frame.moveRight(Work.right());
        if (Frame.bottom() > Work.bottom()) Frame.moveBottom(Work.bottom());
        if (Frame.left() < Work.left()) Frame.moveLeft(Work.left());
        if (Frame.top() < Work.top()) Frame.moveTop(Work.top());
    }
    move(Frame.topLeft());
}

QLabel* TfrmRVBase::NewLabel(QWidget* Parent, const char* Name, int Tag, QWidget* Buddy) {
    auto* L = new QLabel(Parent);
    L->setObjectName(QLatin1String(Name));
    SetTag(L, Tag);
    if (Buddy) L->setBuddy(Buddy);
    return L;
}

TRVSpinEdit* TfrmRVBase::NewSpin(QWidget* Parent, const char* Name, double Min, double Max) {
    auto* E = new TRVSpinEdit(Parent);
    E->setObjectName(QLatin1String(Name));
    E->SetMinValue(Min);
    E->SetMaxValue(Max);
    E->SetIntegerValue(true);
    return E;
}

TRVColorCombo* TfrmRVBase::NewColorCombo(QWidget* Parent, const char* Name) {
    auto* C = new TRVColorCombo(Parent);
    C->setObjectName(QLatin1String(Name));
    return C;
}
