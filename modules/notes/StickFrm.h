#pragma once
// TStickForm: the window of one sticky note. A parentless, frameless tool
// window (no taskbar entry) with a caption bar (settings, title, stay-on-top,
// roll and hide), the note's pages as a tab strip and a compact rich-text
// editor. It moves by its caption or body with a move loop of its own (so
// docking into groups can change the proposed rectangle), resizes at its
// edges, rolls up, takes colours and transparency, and docks with other
// sticky windows into a tabbed group. The sticky-note set creates and frees
// the windows; a window that hides or deletes its note closes and frees
// itself.

#include "core/utils/DateTime.h"
#include "core/utils/ShellServices.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

class QAction;
class QActionGroup;
class QKeyEvent;
class QLineEdit;
class QMenu;
class QPainter;
class QTimer;
class QToolButton;
class TLinkWatch;
class TRVHunSpell;
class TStickyEdit;
class TStickyNote;
class TTagEditFrame;
class TVexaTabControl;

// Resize zones of a press (combinable).
enum TStickResizeMode { rsLeft = 1, rsTop = 2, rsWidth = 4, rsHeight = 8 };

// The sticky colour palette in menu order, $BBGGRR.
inline constexpr std::array<qint32, 16> StickColorPalette = {
    0xE6C09A, 0x75D2F3, 0xA0D28A, 0xA6A6F4, 0xD3A6D6, 0xDFD099, 0x7FB8F1, 0xD1A8F2,
    0xE1B29F, 0xDFAFB4, 0x98B2D4, 0x82DAC1, 0x8BD5AB, 0xC2D488, 0xB5B5F1, 0xCFC9C3};

// The opacity of a transparency in percent (clamped to 0..100), 0..255.
int StickyOpacity(int Sticky);
// A horizontal gradient of Color over Rect whose opacity rises from 0 at the
// left edge to full at the right, so a text runs out softly.
void DrawFadeOut(QPainter& Canvas, const QRect& Rect, const QColor& Color);
// The editor's colour from the note colour: hue + 0.0024, saturation - 0.024,
// lightness + 0.24 (at most 0.93), each within 0..1.
QColor StickyWindowColor(const QColor& NoteColor);

class TStickForm : public QWidget, public TStayOnTopWindow {
public:
    TStickForm();
    ~TStickForm() override;

    TStickyNote* Note() const { return FNote; }
    qint64 NoteID() const { return FNoteID; }
    void LoadNote(TStickyNote* Note);
    // The set frees the note: the window lets go of it first.
    void DropNote() { FNote = nullptr; }

    // ---- state, colours, stay on top ----
    void SaveState();
    void UpdateColor();
    void UpdateStOnTop() override;
    void SetNotTopmost() override;
    // Topmost or not, without changing the note's flag.
    void SetWindowTopmost(bool On);
    bool Topmost() const { return FTopmost; }
    // A key combination of a main-window command runs that command, so the
    // main window's commands work from a sticky window; true when one ran.
    // The window's own editing keys are never taken.
    bool FormShortCut(const QKeyEvent* Event);
    // Opacity 0..255 as applied (windowOpacity scaled).
    int Opacity() const;
    void SetOpacity(int Value);
    int CaptionHeight() const { return FCaptionHeight; }
    bool RolledUp() const;
    int OldHeight() const { return FOldHeight; }
    bool BottomAnchored() const { return FBottomAnchored; }

    // ---- commands of the caption and the settings menu ----
    void HideBtnClick();
    void DeleteBtnClick();
    void RollBtnClick();
    void StayOnTopBtnClick();
    void SettingsBtnClick();
    void SettingsPMPopup();
    void TranspClick(int Index);
    // 0..15 a palette colour, 16 the colour dialog.
    void ColorMIClick(int Index);
    void RenameMIClick();
    void TitleEdExit();
    // How often the title timer fired without starting a rename (the window
    // moved meanwhile, or the pointer left the title).
    int RenameRefusals() const { return FRenameRefusals; }
    // Whether the title runs out of its field and fades out at its right end.
    bool TitleFadeShown() const;
    void EditBtnClick();
    void SleepForMIClick(int Index);
    void WakeSleepingMIClick();
    void LanguageChanged();
    // The check state of the colour menu: index 0..16, -1 none.
    int CheckedColorItem() const;
    int CheckedTransparencyItem() const;

    // ---- pointer handling (caption and body) ----
    // A press at a window point; false when the guard ignored it.
    bool PressAt(const QPoint& WindowPos, Qt::MouseButton Button);
    void MoveTo(const QPoint& GlobalPos);
    void ReleaseAt(const QPoint& GlobalPos);
    // The resize zones of a window point.
    int HitTest(const QPoint& WindowPos) const;
    int ResizeModes() const { return FResizeModes; }
    bool Moving() const { return FMoveLoop; }

    // ---- groups ----
    QList<TStickForm*>& StickyGroup() { return FStickyGroup; }
    void UpdateGroupTitle();
    void RemoveFromGroup();
    int TabWidth() const;
    // The moving handler: may change the proposed rectangle; Pointer is the
    // pointer's screen position, ButtonDown whether the primary button is
    // still down.
    void Moving(QRect& Proposed, const QPoint& Pointer, bool ButtonDown);
    void TitlePBMouseDown(Qt::MouseButton Button, int X);
    void CloseButtonClick(int Index);
    QRect MovingRect() const { return FMovingRect; }
    bool IsGroupMoving() const { return FIsGroupMoving; }
    // The title area other windows dock on, in screen coordinates.
    QRect TitleArea() const;
    void GroupResized();
    void UpdateCloseButtons();

    // ---- pages ----
    int TabCount() const;
    // The shown page's index; selecting one shows it (the shown page saved first).
    int ShownTab() const;
    void SelectTab(int Index);
    bool TabStripShown() const;
    void UpdateTabsVisible();
    // Only tab Index goes (its page is no longer in the note's list).
    void RemoveStripTab(int Index);
    void RemoveTab(int Index);
    void InsertTab(int Index);
    void SaveTab(bool InTransaction);
    void TabsTCChange();
    bool TabsTCChanging();
    void TabPMPopup();
    void TabAddMIClick();
    // Shift: delete outright, not to the trash.
    void TabDeleteMIClick(bool Shift);
    void TabRenameDone(const QString& Caption);
    void SetTabColor(qint32 Color);
    void TabsTCTabOrderChange(int OldIndex, int NewIndex);
    // The field renaming a page in place, none while no page is renamed.
    QLineEdit* PageRenameField() const;
    // The tab strip as a widget, a tab's rectangle on it, and whether the
    // strip shows where a dragged tab would land.
    QWidget* TabStrip() const;
    QRect TabRect(int Index) const;
    bool TabDropMarkerShown() const;
    // Adds a copy of the shown page at the end (a Ctrl-drop on the strip).
    void CopyTab();
    QColor TabTextColor(int Index) const;
    // Evaluates the editor's scroll bars and margins.
    void UpdateEditorLayout();
    // Whether the editor holds changes not yet saved into the page.
    bool RichViewEditModified() const;
    // The editor's change event: re-lays out after large edits.
    void EditorChanged();
    // The editor lost the focus to another window: the window is saved.
    void EditorLostFocus(QWidget* NewFocus);

    // ---- widgets ----
    QWidget* CaptionPan = nullptr;
    QToolButton* SettingsBtn = nullptr;
    // The note's rich title (links and formatting kept), edited in place.
    TTagEditFrame* TitleEd = nullptr;
    // The field's markup when renaming began: unchanged, the note keeps its title.
    QString FTitleAtRename;
    QWidget* TitlePB = nullptr;
    QToolButton* StayOnTopBtn = nullptr;
    QToolButton* RollBtn = nullptr;
    QToolButton* HideBtn = nullptr;
    QWidget* Panel1 = nullptr;
    TStickyEdit* RichViewEdit = nullptr;
    TVexaTabControl* TabsTC = nullptr;
    QMenu* SettingsPM = nullptr;
    QAction* RenameMI = nullptr;
    QAction* EditMI = nullptr;
    QAction* DeleteMI = nullptr;
    QMenu* TransparentMI = nullptr;
    QList<QAction*> TranspItems;
    QMenu* ColorMI = nullptr;
    QList<QAction*> ColorItems;
    QMenu* SleepForMI = nullptr;
    QList<QAction*> SleepForItems;
    QAction* WakeSleepingMI = nullptr;
    QMenu* TabPM = nullptr;
    QAction* TabRenameMI = nullptr;
    QAction* TabAddMI = nullptr;
    QAction* TabDeleteMI = nullptr;
    QMenu* TabColorMI = nullptr;
    QTimer* TitleEditTimer = nullptr;
    QList<QToolButton*> FCloseButtons;

    // Opening the note in the notes module (tests record it).
    static std::function<void(qint64 idNote, qint64 idTab)>& EditInModuleHook();
    // The tick count of presses (milliseconds); tests step it.
    static std::function<qint64()>& TickSource();

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void changeEvent(QEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void moveEvent(QMoveEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    bool event(QEvent* Event) override;

private:
    friend TStickForm* CreateStickForm(TStickyNote* Note);
    void BuildCaption();
    void BuildMenus();
    void BuildBody();
    void FillColorMenu();
    void PaintTitleStrip(QPainter& P);
    void TitleEditTimerTimer();
    void ApplyRect(const QRect& R);
    void ShowPage(bool Reload);
    bool LoadPageContent(class TNoteTab& Tab);
    void EndMove();
    void StartMoveLoop(const QPoint& Global);
    void FillTabs();
    QColor CaptionColor() const;

    TStickyNote* FNote = nullptr;
    qint64 FNoteID = 0;
    int FCaptionHeight = 24;
    int FResizeModes = 0;
    int FOldHeight = 0;
    bool FBottomAnchored = false;
    int FPrevX = -999, FPrevY = -999;
    bool FMoved = false;
    bool FClosing = false;
    bool FTopmost = false;
    bool FLayoutBusy = false;
    bool FAllowTabDrag = true;
    int FRenameRefusals = 0;
    // The move loop: the press point within the window.
    bool FMoveLoop = false;
    QPoint FGrabOffset;
    // Groups.
    QList<TStickForm*> FStickyGroup;
    QRect FMovingRect;
    bool FIsMoving = false;
    bool FIsGroupMoving = false;
    QPointer<TStickForm> FLastTitleForm;
    bool FDraggedAlone = false;
    bool FResizing = false;
    QPoint FStripPointer;
    // Editing state (see the editor).
    bool FInsertMode = true;
    int FLastCharCount = 0;
    std::unique_ptr<TLinkWatch> FLinkWatch;
};

// Creates, sets up and shows the window of a note of the set.
TStickForm* CreateStickForm(TStickyNote* Note);
// The spelling-dialog driver of the sticky windows, made with the first
// window and kept until the program ends (none before).
TRVHunSpell* StickySpellDriver();
// The tick of the last accepted press on any sticky window (tests reset it).
void ResetStickyPressGuard();
