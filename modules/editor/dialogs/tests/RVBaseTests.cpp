// The platform parts of the rich-text dialogs offscreen: the number box and
// its empty state and limits, the choice group without a choice, the
// four-lengths dialog's equal rule, the dialog base's translation, modal loop
// and placement, and the control panel's texts, palette and units.
#include "modules/editor/dialogs/RVAControlPanel.h"
#include "modules/editor/dialogs/RVBaseFrm.h"
#include "modules/editor/dialogs/RVFourSidesFrm.h"
#include "modules/editor/dialogs/RVOfficeRadioGroup.h"
#include "modules/editor/dialogs/RVSpinEdit.h"
#include "modules/editor/dialogs/tests/DialogTestSupport.h"
#include "core/utils/LangText.h"
#include "ui/foundation/Forms.h"
#include "ui/foundation/Localize.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Being undecided is a state apart from the number: the box then shows no text. The test takes one
// box through setting, typing, erasing and stepping, so each part starts from the state the
// previous one left.
TEST(RVSpinEditTest, anEmptiedBoxIsUndecidedAndTypingOrSteppingDecidesIt) {
    TRVSpinEdit E;
    E.SetMinValue(1);
    E.SetMaxValue(100);
    E.SetValue(40);
    int changes = 0;
    // The counter is attached after SetValue(40), so the single change counted below is the one
    // made by SetIndeterminate.
    E.OnChange = [&] { ++changes; };
    E.SetIndeterminate(true);
    EXPECT_TRUE(E.Indeterminate());
    EXPECT_TRUE(E.text().isEmpty());
    EXPECT_EQ(changes, 1);
    // Typing a number into the empty box: decided, and the handler sees it so.
    bool decidedInHandler = false;
    // The handler queries the box while the change is being reported, so the undecided state must
    // be cleared before OnChange is called, not after it.
    E.OnChange = [&] { decidedInHandler = !E.Indeterminate(); };
    E.show();
    E.setFocus();
    QTest::keyClicks(&E, "7");
    EXPECT_TRUE(decidedInHandler);
    EXPECT_FALSE(E.Indeterminate());
    EXPECT_EQ(E.AsInteger(), 7);
    // Erasing it again by keys empties it.
    E.Edit()->selectAll();
    QTest::keyClick(&E, Qt::Key_Backspace);
    EXPECT_TRUE(E.Indeterminate());
    // A step from empty starts at the lower limit.
    E.stepUp();
    EXPECT_FALSE(E.Indeterminate());
    // The step counts from the lower limit of 1 and then adds one, so the first step up from an
    // empty box gives 2.
    EXPECT_EQ(E.AsInteger(), 2);
}

TEST(RVSpinEditTest, typedNumbersAreHeldAtTheLimits) {
    TRVSpinEdit E;
    E.SetMinValue(1);
    E.SetMaxValue(100);
    E.SetValue(5);
    struct Case {
        const char* typed;
        int held;
    } cases[] = {{"250", 100}, {"0", 1}, {"-3", 1}, {"64", 64}};
    for (const Case& c : cases) {
        // The text goes straight into the inner field, past any key filtering, and AsInteger must
        // hold the limits at once: "250" reads as 100 and "-3" as 1.
        E.Edit()->setText(QString::fromLatin1(c.typed));
        EXPECT_EQ(E.AsInteger(), c.held) << c.typed;
        EXPECT_FALSE(E.Indeterminate());
    }
    E.SetValue(1000);
    EXPECT_EQ(E.AsInteger(), 100);
    EXPECT_EQ(E.text(), QStringLiteral("100"));
}

TEST(RVSpinEditTest, settingTheSameValueOnAnEmptyBoxShowsIt) {
    TRVSpinEdit E;
    E.SetValue(12);
    E.SetIndeterminate(true);
    // The number is the same 12 as before, so leaving early on an unchanged value would keep the
    // box empty. The undecided state has to be part of that comparison.
    E.SetValue(12);
    EXPECT_FALSE(E.Indeterminate());
    EXPECT_EQ(E.text(), QStringLiteral("12"));
}

TEST(RVOfficeRadioGroupTest, noChoiceIsAStateOfItsOwnAndOnlyClicksReport) {
    TRVOfficeRadioGroup G;
    G.SetItems({"Top", "Center", "Bottom"});
    int clicks = 0;
    G.OnClick = [&] { ++clicks; };
    EXPECT_EQ(G.ItemIndex(), -1);
    G.SetItemIndex(2);
    EXPECT_EQ(G.ItemIndex(), 2);
    G.SetItemIndex(-1);
    EXPECT_EQ(G.ItemIndex(), -1);
    // The buttons are checked as well as the index, because Qt does not let the checked button of
    // an exclusive group be unchecked directly; an index of -1 alone would not prove that none is
    // marked.
    for (int i = 0; i < G.Count(); ++i) EXPECT_FALSE(G.Button(i)->isChecked());
    // Setting the index from code, to 2 and back to -1, must not call OnClick. Only the click on
    // the button below raises the count.
    EXPECT_EQ(clicks, 0);
    G.show();
    G.Button(1)->click();
    EXPECT_EQ(G.ItemIndex(), 1);
    EXPECT_EQ(clicks, 1);
    // New captions keep the choice.
    G.SetItems({"A", "B", "C"});
    EXPECT_EQ(G.ItemIndex(), 1);
    EXPECT_EQ(G.Items(), QStringList({"A", "B", "C"}));
}

TEST(RVFourSidesTest, theEqualRuleCopiesValuesAndEmptinessAndAveragesWhenTicked) {
    TfrmRVFourSides D(nullptr);
    for (int i = 0; i < 4; ++i) D.Side(i)->SetValue((i + 1) * 10);
    // The dialog must be visible before the box is ticked: the next test shows that ticking it
    // earlier leaves the values alone.
    D.show();
    // Ticking: the whole-number average of 10, 20, 30, 40.
    D.cbEqual->click();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(D.Side(i)->AsInteger(), 25) << i;
    D.seTop->SetValue(8);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(D.Side(i)->AsInteger(), 8) << i;
    // While the rule is on, emptiness spreads like a value, so emptying one side empties all four.
    D.seRight->SetIndeterminate(true);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(D.Side(i)->Indeterminate()) << i;
    // Unticked, each box is its own.
    D.cbEqual->click();
    // Unticking restores nothing: the boxes stay empty from the last copy, and only the left one
    // gets a number here.
    D.seLeft->SetValue(3);
    EXPECT_EQ(D.seLeft->AsInteger(), 3);
    EXPECT_TRUE(D.seTop->Indeterminate());
}

TEST(RVFourSidesTest, tickingTheEqualBoxBeforeTheDialogIsShownChangesNoValue) {
    TfrmRVFourSides D(nullptr);
    // The values 0 to 3 differ, so an averaging run would be seen, as it makes all four sides
    // equal.
    for (int i = 0; i < 4; ++i) D.Side(i)->SetValue(i);
    D.cbEqual->click();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(D.Side(i)->AsInteger(), i);
}

// A minimal dialog for the base class that counts its translations. FinishCreate comes last in the
// constructor, when the tag and the button exist. Calling it from this constructor's body also
// lets a virtual Localize reach the override below, which a call from the base constructor would
// not do.
class TTaggedDialog : public TfrmRVBase {
public:
    explicit TTaggedDialog(QWidget* Owner) : TfrmRVBase(Owner) {
        // A negative tag names a text by number: -3752 gives the title GetLangStr(3752), and the
        // button's -10 gives "OK".
        SetTag(this, -3752);
        Ok = NewDialogButton(this, QStringLiteral("btnOk"), -10, true);
        connect(Ok, &QPushButton::clicked, this, &QDialog::accept);
        FinishCreate();
    }
    void Localize() override {
        // The base class does the actual translation, so leaving out this call would keep the
        // title and the button without their texts.
        TfrmRVBase::Localize();
        ++Localized;
    }
    QPushButton* Ok;
    int Localized = 0;
};

TEST(RVBaseTest, theDialogTranslatesItselfOnceAndRunsTheOrdinaryModalLoop) {
    UseEnglishTexts();
    QWidget owner;
    owner.setGeometry(100, 100, 600, 400);
    owner.show();
    TTaggedDialog D(&owner);
    EXPECT_EQ(D.Localized, 1);
    EXPECT_EQ(D.windowTitle(), GetLangStr(3752));
    EXPECT_FALSE(D.windowTitle().isEmpty());
    EXPECT_EQ(D.Ok->text(), QStringLiteral("OK"));
    QPoint centre;
    // The answer is registered before ShowModal, which blocks until the dialog closes. The centre
    // is read inside it, while the dialog is on screen.
    AnswerNextDialog<TTaggedDialog>([&](TTaggedDialog* d) {
        centre = d->frameGeometry().center();
        d->Ok->click();
    });
    EXPECT_EQ(D.ShowModal(), mrOk);
    EXPECT_EQ(D.Localized, 1);
    // Placed on the owner's centre (within a pixel of rounding).
    const QPoint ownerCentre = owner.mapToGlobal(owner.rect().center());
    // The distance adds both axes, so one pixel off in x and one in y still passes with a sum of
    // 2.
    EXPECT_LE((centre - ownerCentre).manhattanLength(), 2);
    // The same object is run a second time, so a finished modal loop must leave the dialog ready
    // for another, with a result of its own.
    AnswerNextDialog<TTaggedDialog>([](TTaggedDialog* d) { d->reject(); });
    EXPECT_EQ(D.ShowModal(), mrCancel);
}

TEST(RVBaseTest, theControlPanelsDialogPositionWinsOverTheOwner) {
    QWidget owner, editorForm;
    owner.setGeometry(0, 0, 200, 150);
    // The two windows have clearly different centres, about (100, 75) and (400, 280), so a dialog
    // placed on the owner cannot pass the two-pixel check.
    editorForm.setGeometry(250, 150, 300, 260);
    owner.show();
    editorForm.show();
    // The panel is declared before the dialog and so is destroyed after it; the dialog refers to
    // this very object and does not keep a copy.
    TRVAControlPanel Panel;
    Panel.DialogCenterForm = &editorForm;
    TfrmRVFourSides D(&owner, &Panel);
    EXPECT_EQ(&D.ControlPanel(), &Panel);
    D.show();
    const QPoint want = editorForm.mapToGlobal(editorForm.rect().center());
    EXPECT_LE((D.frameGeometry().center() - want).manhattanLength(), 2);
}

TEST(RVAControlPanelTest, ownTextsPaletteAndUnits) {
    EXPECT_EQ(TRVAControlPanel::Message(rvam_cl_Transparent), QStringLiteral("Tr&ansparent"));
    EXPECT_EQ(TRVAControlPanel::Message(rvam_cl_Auto), QStringLiteral("&Auto"));
    EXPECT_EQ(TRVAControlPanel::Message(rvam_cl_Default), QStringLiteral("&Default"));
    // A number without a text of its own gives an empty string and not a substitute text.
    EXPECT_TRUE(TRVAControlPanel::Message(1).isEmpty());
    EXPECT_EQ(TRVAControlPanel::ColorNames[0].Color, RGBColor(0, 0, 0));
    EXPECT_EQ(TRVAControlPanel::ColorNames[9].Color, RGBColor(255, 102, 0));
    EXPECT_EQ(TRVAControlPanel::ColorNames[39].Color, RGBColor(255, 255, 255));
    const TRVAControlPanel& Main = MainRVAControlPanel();
    EXPECT_EQ(Main.UserInterface, rvauiFull);
    // The main panel shows lengths in the document's own unit, so 37 passes through unchanged in
    // both directions.
    EXPECT_EQ(Main.ToDisplay(37), 37.0);
    EXPECT_EQ(Main.ToDocument(37.0), 37);
    EXPECT_DOUBLE_EQ(TRVAControlPanel::ConvertUnits(96, rvuPixels, rvuInches), 1.0);
    // Both conversions rest on 96 pixels to the inch: 72 points are one inch and therefore 96
    // pixels.
    EXPECT_DOUBLE_EQ(TRVAControlPanel::ConvertUnits(72, rvuPoints, rvuPixels), 96.0);
}

} // namespace
