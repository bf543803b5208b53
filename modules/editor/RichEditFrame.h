#pragma once
// The note editor frame: edits the pages of one note. It shows the note's
// pages as a tab strip below the editor and a formatting toolbar above it,
// keeps its own copy of the note (the host's note object is never edited),
// loads each page from its stored form, saves the page the user leaves, and
// follows changes made to the pages elsewhere through the open-editor list.
// The frame owns its note copy between Load and Done; its widgets are its
// Qt children.

#include "ui/foundation/RichEditFrame.h"
#include "ui/foundation/EditorShortcutRoute.h"
#include "core/utils/Colors.h"
#include "core/platform/richtext/RVRtf.h"
#include "ui/foundation/richtext/RichEditOps.h"

#include <QLocale>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QWidget>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

struct TStyleLine;
class QAction;
class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QMimeData;
class TAttachmentList;
class TfrmRVItemProp;
class TRVPicturesWatch;
class QSlider;
class QTimer;
class QToolButton;
class IAttachmentView;
class IDropOverlay;
class TFramePdf;
class TLinkWatch;
class TNote;
class TNoteList;
class TNoteTab;
class TPopListForm;
struct TPopListEntry;
struct TRVItem;
struct TRVItemData;
class TRichViewEdit;
class TRVRuler;
class TRVRulerItemSelector;
class QTextTable;
class QTextCursor;
class TDateTime;
class QTextBlock;
class QPainter;
class QFont;
class QKeySequence;
class TRVStyle;
struct TFontInfo;
struct TParaInfo;
struct TRVStyleTemplate;
class TTablePalette;
class TRichEditToolbar;
class TVexaTabControl;
class TrvActionParaBullets;
class TrvActionParaList;
class TrvActionParaNumbering;

class TRichEditFrame : public QWidget, public IRichEditFrame {
public:
    explicit TRichEditFrame(QWidget* Owner = nullptr);
    ~TRichEditFrame() override;

    // ---- components ----
    TVexaTabControl* TabsTC = nullptr;
    TRichEditToolbar* TBXToolbar1 = nullptr;
    QComboBox *FontsCB = nullptr, *FontSizeCB = nullptr, *StyleCB = nullptr;
    QMenu *FontMoreSMI = nullptr, *AlignSMI = nullptr, *ParaMoreSMI = nullptr, *LastMoreSMI = nullptr;
    QMenu* StyleSMI = nullptr;
    QWidget* RVPanel = nullptr;
    QWidget* RVLinesPB = nullptr;
    QLabel* NotFoundLbl = nullptr;
    TRichViewEdit* RichViewEdit = nullptr;
    QWidget* HRPan = nullptr;
    TRVRuler *RulerH = nullptr, *RulerV = nullptr;
    TRVRulerItemSelector* RulerSel = nullptr;
    std::unique_ptr<IAttachmentView> AttachmFilesFrame1;
    IAttachmentView* AttachmFilesFrame = nullptr; // set by the host
    QWidget* ScalePnl = nullptr;
    QLabel* ScalePercentLbl = nullptr;
    QToolButton *ScaleMinusBtn = nullptr, *ScalePlusBtn = nullptr;
    QSlider* ScaleTB = nullptr;
    QMenu* ScalePM = nullptr;
    QAction *N751 = nullptr, *N1001 = nullptr, *N2001 = nullptr;
    QMenu *EditPM = nullptr, *TabPM = nullptr;
    QList<QAction*> ActionList1;
    QAction *LineNumbers = nullptr, *InsAnchor = nullptr;
    QTimer *NumScrollTimer = nullptr, *ScaleUpdateTimer = nullptr, *ScaleTimer = nullptr,
           *SpellCheckTimer = nullptr, *CountWordsTimer = nullptr, *MarkTimer = nullptr;
    // The check boxes at the zoom (unchecked, checked); documents of the
    // engine's own format name this list by its tag.
    QImage ScaledCheckBoxIL[2];
    static constexpr int ScaledCheckBoxILTag = 111;
    // The image list an engine document names by its tag: the check boxes
    // for 111, none (nullptr) for any other.
    const QImage* RichViewEditRVFImageListNeeded(int ImageListTag) const;

    // ---- fields ----
    std::unique_ptr<TNoteList> FNotes;
    TNote* FNote = nullptr;
    bool FNoteLoaded = false;
    bool FDeleted = false;
    int FGoToAnchor = 0;
    int FSaveSelStart = -1, FSaveSelCount = -1;
    QStringList FTextToFind;
    QString FTextToFindStr, FLastTextToFind;
    bool FHideTabs = false;
    // Read by the live-spelling thread too.
    std::atomic<bool> FFinding{false};
    bool FMarked = false;
    bool FInsertMode = true;
    bool FRVIgnoreChanges = false;
    bool FStylesChanged = false;
    QStringList FStylesShortCuts;
    std::unique_ptr<TLinkWatch> FLinkWatch;
    int FLinksLoading = 0;
    bool FLinksStale = false;
    std::set<QString> FResizedPictures;
    // The pictures an imported document referred to, by location: the bytes
    // each gave (or its placeholder), kept until ClearCache.
    std::unique_ptr<std::map<QString, QByteArray>> DownloadedImages;
    struct TPdfEntry {
        QString Id;                 // the attachment shown, empty for none
        TFramePdf* Frame = nullptr;
    };
    std::vector<TPdfEntry> FPDFFrames;
    bool FPDFNeedsPassword = false, FPDFPosUpdated = false;
    int FClickedCheckBoxItem = -1;
    bool FAddCheckbox = false;
    QString FTitleText;
    bool FTitleValid = false;
    bool FLinesValid = false;
    int FLinesItemCount = 0, FLinesItemNo = 0, FLinesNum = 0;
    bool NotesShowRuler = false, NotesShowLineNumbers = false;
    int FToolbarWidth = -1;
    int FNextStyleOnWhiteSpace = -1;
    std::unique_ptr<IDropOverlay> FDropInlineForm, FDropAttachForm, FDropLinkForm;
    bool FDropInline = false, FDropAttachment = false, FDropLink = false;
    std::vector<TColor> FBCUndoStack, FBCRedoStack;
    TColor FLastFontColor = clWindowText, FLastBackColor = clNone, FLastParaColor = clNone,
           FLastPageColor = clNone;
    bool FUpdatingReadOnly = false;
    bool FReadOnly = true;
    std::function<void(QObject* Sender, const QString& Tag)> FOnInputTag;
    QStringList FReferencedIDs, FReferencedNames;
    // The layout fields of resizing.
    qint64 FLastResizeTick = 0;
    int FLastOverScroll = 0;
    bool FEditorFrozen = false, FEditorAlignHeld = false;
    // The editor's applied layout: margins, text width, bottom room.
    int FEdTop = -1, FEdLeft = -1, FEdRight = -1, FEdWidth = -1, FEdBottom = 20;
    bool FEncrWarningShown = false;

    // ---- the host's interface ----
    void Load(TNote* Note, bool Reload = false, bool Deleted = false, int GoToAnchor = 0);
    void Store();
    void SelectTab(qint64 idTab);
    QString GetSelTextW() const;
    void LanguageChanged();
    void Done();
    void UpdateScaleControls();
    void UpdateRulers();
    void UpdateStylesMenu();
    void LineNumbersExecute(QObject* Sender);
    void LineNumbersUpdate();

    // ---- tabs ----
    void TabsTCChange();
    void TabsTCChanging(bool& AllowChange);
    void ReloadTabList();
    bool TabMatchesFind(TNoteTab& Tab) const;
    void SaveTab(bool InTransaction);
    void CollectAnchors(TNoteTab& Tab);
    void ApplyAnchors(TNoteTab& Tab);
    QString GetResizedImageIndexes() const;
    void RebuildTabs(int Index);
    TNoteTab* CurrentTab() const;
    // The strip, for the units that do not see the tab control.
    int StripIndex() const;
    // The strip's in-place rename editor while it is shown, else null.
    QLineEdit* StripRenameEditor() const;
    int StripCount() const;
    // Selecting a strip tab runs the change (and the changing) events.
    void SetStripIndex(int Index);
    // Without either event.
    void SetStripIndexQuiet(int Index);
    // One strip tab per page, the tab at Index selected (-1 none), no events.
    void FillStrip(int Index);
    // The strip tab at Index takes the page's caption, colour and picture.
    void UpdateStripTab(int Index);
    // Puts the caret at the start of the item that carries the anchor.
    bool GoToAnchorItem(int idAnchor);

    // ---- view ----
    void UpdateReadOnly();
    bool ReadOnly() const { return FReadOnly; }
    void FillStyleBox();
    void SpellCheckTimerTimer();
    void DoInputTag(const QString& Tag);
    void FrameCanResize();
    void FrameResize();
    bool UpdateTextLayout(bool Reformat);
    void UpdatePdfPreviews();
    void N751Click(QAction* Item);
    void UpdatePDFPosAndVis();
    // Preview frames are made until there are Count of them; answers how
    // many there are.
    int EnsurePdfFrames(int Count);
    // Some preview shows a PDF attachment of the page.
    bool PdfFramesShown() const;
    void HidePdfFrames(bool Forget);
    // Every vertical scroll of the editor: the previews follow the text.
    void SRichViewEditVScrolled();
    void PdfPasswordNeeded() { FPDFNeedsPassword = true; }
    void UpdateEditorBackground();
    void ScaleCheckBoxImages(int Percent);
    void LoadResizedPictures(const QString& ResizedImages);
    void ApplyZoom();
    void ScaleUpdateTimerTimer();
    void RulerHAfterMarginChanged();
    void RulerSelMouseDown();
    void RulerExecute(QObject* Sender);
    // Left for the editor's later commands.
    // Live spelling of the page on screen starts again (every word checked).
    void StartLiveSpelling();
    void InsAnchorExecute();

    // ---- character and paragraph formatting ----
    // Every command carries its conversion code as the negative number in
    // its action's data, so the copies in the overflow menus share handlers.
    QAction *BoldBtn = nullptr, *ItalicBtn = nullptr, *UnderlineBtn = nullptr, *StrikeBtn = nullptr,
            *SubscriptBtn = nullptr, *SuperscriptBtn = nullptr;
    QAction *LeftBtn = nullptr, *RightBtn = nullptr, *CenterBtn = nullptr, *JustifyBtn = nullptr;
    QAction *IndentLeftTBI = nullptr, *IndentRightTBI = nullptr;
    QAction *FontColorMI = nullptr, *BackColorMI = nullptr, *ParaColorMI = nullptr, *PageColorMI = nullptr;
    QMenu *FontColorPM = nullptr, *BackColorPM = nullptr, *ParaColorPM = nullptr, *PageColorPM = nullptr;
    QAction *FontSizeUp = nullptr, *FontSizeDown = nullptr;
    quint8 FFontStyles = 0;         // TRVFontStyle bits the next conversion sets
    int FVShift = 0;                // -1 subscript, 0 normal, +1 superscript
    int FAlignment = 0;             // TRVAlignment the alignment codes set
    int FLastValidFont = -1;
    QString FRecentFontCandidate;
    int FOldStyle = -1;

    int RichViewEditStyleConversion(int StyleNo, int Code);
    int RichViewEditParaStyleConversion(int ParaNo, int Code);
    void RichViewEditCurTextStyleChanged();
    void RichViewEditCurParaStyleChanged(QObject* Sender);
    void FontsCBChange();
    void FontsCBExit();
    void FontsCBPopup();
    static bool FontsCBItemEnabled(QComboBox* Box, int Index);
    void FontSizeCBChange();
    void FontSizeUpExecute();
    void FontSizeDownExecute();
    void FontSizeUpUpdate();
    void FontStyleBtnClick(QObject* Sender);
    void FontColorBtnClick();
    void BackColorBtnClick();
    void ParaColorBtnClick();
    void ParaStyleBtnClick(QObject* Sender);
    void PageColorMIClick();
    void PageColorMIPopup();
    // The colour menus of the text, highlight and paragraph colour buttons.
    void ColorMenuPopup(QAction* Button);
    // The colour bar of a colour button's image at the screen's scale s.
    static QRect ColorBarRect(const QRect& Image, double Scale);
    QImage ColorMIDrawImage(QAction* Item, const QImage& Image, bool Disabled, double Scale) const;
    void RichViewEditPaint();
    void FillFontsList();
    void CommitRecentFont();
    int FindTextStyleByName(const QString& Name) const;
    int FindParaStyleByName(const QString& Name) const;
    // The program-wide recent fonts, most recent first (at most 5).
    static QStringList& RecentFonts();
    // The page colour undo markers: whether the next undo (redo) step is one.
    bool NextUndoIsPageColor() const;
    bool NextRedoIsPageColor() const;

    // ---- edit actions, context menu and clipboard ----
    QAction *Undo = nullptr, *Redo = nullptr, *Cut = nullptr, *Copy = nullptr, *Paste = nullptr,
            *PastePlain = nullptr, *SelectAll = nullptr, *Find = nullptr, *FindNext = nullptr, *Replace = nullptr;
    QAction *N00 = nullptr, *AddToDictTBI = nullptr, *IgnoreWordTBI = nullptr, *AnchorMI = nullptr,
            *CopyLinkMI = nullptr, *ImageMI = nullptr, *ParagraphMI = nullptr, *BulNumMI = nullptr,
            *StyleSMIItem = nullptr, *FolowLinkMI = nullptr, *InsertLinkMI = nullptr, *RemoveLinkMI = nullptr,
            *CreateMI = nullptr, *ConvertMarkdownMI = nullptr, *SpellCheckSMI = nullptr, *FindNextMI = nullptr,
            *LineNumbersMI = nullptr;
    int FAnchorItemToCopy = -1;
    QString FMisWord;
    bool FLooksLikeMarkdown = false;
    // Where the context menu was asked for, in viewport coordinates.
    QPoint FEditPMPos;

    void UndoUpdate();
    void RedoUpdate();
    void CutExecute();
    void CutUpdate();
    void CopyExecute();
    void CopyUpdate();
    void PasteExecute();
    void PasteUpdate();
    void SelectAllExecute();
    void SelectAllUpdate();
    void FindExecute() {}
    void FindNextExecute() {}
    // Find is enabled in the notes module while the main window is active,
    // or in a note window that is active itself.
    void FindUpdate();
    // The hosting window's kind: whether it is the notes module window.
    bool FOwnerIsNotesModule = false;
    // The clipboard's plain text in the typing style.
    void PastePlainExecute();
    void UpdateEditActions();
    void EditPMPopup();
    // Copies the editor's selection; true when something was copied.
    bool CopyNoteSelection(TRichViewEdit* Editor);
    // Whether the editor or a cell editor inside it has the focus.
    bool EditorFocused() const;
    // The spelling suggestions for a word (installed by the spelling unit).
    static std::function<QStringList(const QString& Word)>& SpellSuggestionsHook();
    // The number of installed dictionaries (installed by the spelling unit).
    static std::function<int()>& DictionaryCountHook();

    // ---- keyboard ----
    bool FIgnoreNextChar = false, FDontCapitalize = false, FWaitForHash = false, FLastTable = false;
    QString FTagCandidate;
    // The modifier keys held, by side (left and right Shift and Ctrl).
    TSideKeys FSideKeys;
    // Each returns true when it consumed the key.
    bool RichViewEditKeyDown(QKeyEvent* E);
    bool RichViewEditKeyPress(QKeyEvent* E);
    void RichViewEditKeyUp(QKeyEvent* E);
    void RichViewEditCaretMove();
    // The keyboard layout's language (tests replace it).
    static std::function<QLocale::Language()>& KeyboardLanguageProbe();
    // The completion list of "#" (tags) or "@" (items), while one exists
    // (the list is the editor window's child; the guard clears itself when
    // it goes, also while the frame itself is being destroyed).
    QPointer<TPopListForm> FPopListForm;
    // The links the rows of the "@" list insert, by row.
    QStringList FPopListLinks;
    // Set while a choice replaces the typed word.
    bool FPopListChoosing = false;
    // Opens a new list for Symbol ('#' or '@') in place of any old one.
    void OpenPopList(char16_t Symbol);
    void PopListItemSelected(TPopListForm* Sender, int ItemIndex, qint64 SelectedObject, const QString& CurWord);
    void UpdateLinkCandidates(TPopListForm* Sender, const QString& CurrentPrefix, std::vector<TPopListEntry>& List);
    // The pop-up is gone: its candidates go with it.
    void PopListDestroyed(TPopListForm* Sender);
    // The known tags the "#" list offers (tests replace it).
    static std::function<QStringList()>& KnownTagsProbe();

    // ---- tab strip commands ----
    QAction *TabRenameMI = nullptr, *TabDeleteMI = nullptr, *TabCutMI = nullptr, *TabCopyMI = nullptr,
            *TabCopyLink = nullptr, *TabPasteMI = nullptr, *TabSendMailMI = nullptr, *ConvertToNoteMI = nullptr,
            *ReadOnlyMI = nullptr;
    QMenu *TabColorMI = nullptr, *TabStatusMI = nullptr;
    void TabPMPopup();
    void TabRenameMIClick();
    // The strip's in-place editor on the tab at Index.
    void EditStripTab(int Index);
    // The strip tab at a point of the strip, -1 for none.
    int StripTabAt(const QPoint& P);
    // A release on the strip: the right button opens the page menu over a tab.
    void TabsTCMouseUp(Qt::MouseButton Button, const QPoint& P, const QPoint& Global);
    // The strip's in-place editor ended with Caption.
    void TabsTCTabEditDone(const QString& Caption);
    void TabAddMIClick();
    // ToTrash unless Shift is held (ForGood: as if it were).
    void TabDeleteMIClick();
    void TabDelete(bool ToTrash);
    void TabColorMIPopup();
    void SetTabColor(TColor Color);
    void ReadOnlyMIClick();
    // Pages of "Vexa Note" data on the clipboard are appended; other data
    // goes into the text.
    void TabPasteMIClick();
    // A drag of a strip tab over the tab at Target (-1: none): whether it is
    // accepted; Marker receives where the drop marker goes (-1: after the last).
    bool TabsTCDragOver(bool FromStrip, int Target, bool Ctrl, int& Marker) const;
    // A drop: with Ctrl a copy of the page on screen is appended.
    void TabsTCDragDrop(bool Ctrl);
    void TabsTCTabOrderChange(int OldIndex, int NewIndex);
    // A status entry of TabStatusMI: public, private or the choice of users.
    void TabStatusMIClick(QAction* Sender);
    // The page on screen goes into a new mail message: formatted, with its
    // pictures as inline parts, when a mail account exists (the composer),
    // else as plain text to the desktop's mail program.
    void TabSendMailMIClick();
    // The mail body of notes or of some of their pages (TabIDs, a comma list;
    // empty: all): HTML with the pictures added to Attachments as inline
    // parts, or plain text. Filled by exchange/import/NoteExchange.cpp; while
    // empty the page goes as the editor's plain text.
    using TMailBodyBuilder = std::function<QString(const QString& NoteIDs, const QString& TabIDs, bool AsHTML,
                                                   TAttachmentList& Attachments)>;
    static TMailBodyBuilder& MailBodyHook();
    // Set by the notes module: its tree repaints the note after a status change.
    std::function<void(TNote* Note)> FOnNoteStatusChanged;
    // Whether the page on screen holds anything but one empty paragraph.
    bool PageHasContent() const;

    // ---- mouse, links and drop targets ----
    int FWheelRest = 0;
    bool FWheelScale = false;
    int FLastRow = -1, FLastCol = -1;
    QAction* CopyLink = nullptr;
    // One wheel movement of Delta at zoom Zoom: the new zoom (Rest keeps
    // the part not yet a whole notch; a change of direction drops it).
    static int ZoomStepFromWheel(int& Rest, int Delta, int Zoom);
    // Zooms the editor by a wheel movement; true when the zoom changed.
    bool ZoomByWheel(int Delta);
    // True: the wheel was used (always).
    bool RichViewEditMouseWheel(int Delta, Qt::KeyboardModifiers Mods);
    void RichViewEditMouseMove(const QPoint& ViewportPos, Qt::KeyboardModifiers Mods, Qt::MouseButtons Buttons);
    // The overlays' rectangles in the editor's coordinates for a client area.
    static std::vector<QRect> DropOverlayRects(const QRect& Client, double Scale, bool Pictures);
    static bool AllPictureFiles(const QStringList& Files);
    void RichViewEditOleDragEnter(const QStringList& Files);
    // The hosting window's exit handler of the editor (it stores the note).
    std::function<void()> OnRichViewEditExit;
    // While lines are dragged in the line-number pane: scrolls when the mouse
    // is above or below the pane and extends the line selection.
    void NumScrollTimerTimer();
    // Extends the selection to the line at Y of the line-number pane.
    void RVLinesPBDragOver(int Y);
    // The mouse position in the line-number pane (tests replace it).
    static std::function<QPoint(QWidget* Pane)>& LinesPaneMouseProbe();
    void FolowLinkMIClick();
    // Opens a link target (tests replace it).
    static std::function<void(const QString& Target)>& FollowLinkHook();
    // The target a document's link is read with, and the one it is written with.
    void RichViewEditReadHyperlink(QString& Target);
    void RichViewEditWriteHyperlink(int Id, const TRVItemData& Item, TRVSaveFormat Format, QString& Target,
                                    QString& Extras);

    // ---- pictures ----
    QAction *InsImage = nullptr, *ImageSave = nullptr;
    void InsImageExecute();
    void InsImageUpdate();
    void ImageSaveExecute();
    void ImageSaveUpdate();

    // ---- formatting commands, text styles and style sets ----
    // The program-wide style set as last loaded or changed (the page on
    // screen gets it when it brings no templates of its own).
    std::vector<TRVStyleTemplate> FStyleTemplates;
    // Set while a style is applied: the caret's moves do not follow it.
    bool FCaretMoveSuspended = false;
    void SetupStyles();
    // Fills the style set and the style lines of StyleCB (before its two
    // command lines); writes "Styles4.dat" when the set changed.
    void LoadStyleTemplates();
    void SaveStyleTemplates();
    // A loaded page brought templates of its own: they become the set.
    void StyleTemplatesChanged();
    // After a page loaded: the set on the page, or the page's own set.
    void AdoptStyleSet();
    void LoadStyles3Dat();
    void LoadStyles2Dat();
    void LoadStylesDat();
    int StyleLineCount() const;
    void StyleCBDrawItem(QPainter& P, const QRect& R, int Index, bool Highlighted);
    int StyleCBMeasureHeight() const;
    // The font a style line is drawn in, shrunk to fit a line of LineHeight.
    QFont StyleCBItemFont(int Index, int LineHeight) const;
    void StyleCBItemClick();
    void StyleSMIPopup();
    void StyleMenuItemClick(QAction* Item);
    void ApplyComboStyle();
    // The named style dialog: a new style seeded with template Seed (> 0)
    // or the text style -Seed; editing template Id (back negative: deleted).
    bool NewStyleTemplate(int Seed, int& NewId);
    bool EditStyleTemplate(int& Id, QString& Name);
    // The style box's style lines (name and template id), without the two
    // command lines.
    QList<TStyleLine> StyleBoxLines() const;
    // Whether the note editor keeps a key for itself (installed by the
    // shortcut unit); a style's shortcut it keeps is not shown.
    static std::function<bool(const QKeySequence& Key)>& EditorReservesShortcut();
    // Formatting commands of the frame itself.
    QAction *ClearFormat = nullptr, *CopyFormat = nullptr, *ChangeCase = nullptr, *LowerCaseMI = nullptr,
            *UpperCaseMI = nullptr, *CapWordMI = nullptr, *InsSymbol = nullptr, *InsDateTime = nullptr,
            *InsDateTimeDialog = nullptr, *InsHorLine = nullptr;
    // The format painter: the copied styles and cell colour (clWindowFrame:
    // none), the time of the last click, and whether it stays on.
    std::unique_ptr<TFontInfo> FCopyFormatFontInfo;
    std::unique_ptr<TParaInfo> FCopyFormatParaInfo;
    TColor FCopyFormatCellColor = clWindowFrame;
    qint64 FCopyFormatClicked = 0;
    bool FCopyFormatOn = false, FCopyFormatLocked = false, FDoNotResetCopyFormat = false;
    // The table of the cell last clicked (with FLastRow, FLastCol).
    QPointer<QObject> FLastCellTable;
    void SetupCommands();
    void FontsCBDrawItem(QPainter& P, const QRect& R, int Index, bool Highlighted);
    // A typed font name: true when it is in the list; otherwise the last valid font returns.
    bool FontsCBAcceptText();
    void FontColorMIPopup();
    void BackColorMIPopup();
    void ParaColorMIPopup();
    void FontColorChosen(QAction* Item);
    void BackColorChosen(QAction* Item);
    void ParaColorChosen(QAction* Item);
    void PageColorChosen(QAction* Item);
    void ClearFormatUpdate();
    void ClearFormatExecute();
    // Clears the selection of Editor (null: the editor, as one undo step).
    void ClearFormatting(TRichViewEdit* Editor = nullptr);
    void CopyFormatExecute();
    void CopyFormatUpdate();
    void SetCopyFormat(bool On);
    // The painter's application to the selection (or the caret's paragraph).
    void ApplyCopiedFormat();
    // The left button's release in the editor: the cell it leaves, the painter.
    void RichViewEditMouseUpCommands();
    void ChangeCaseExecute(QObject* Sender);
    void InsSymbolExecute();
    // Also the notes module's command: the date and time at the caret, or in
    // the tab strip's rename editor while it has the focus.
    void InsDateTimeExecute(QObject* Sender);
    void InsDateTimeUpdate();
    void InsHorLineExecute();
    void ParagraphMIClick();
    void TablePropertMIClick();
    // Shift+left press on another cell of the last clicked table: the cells between.
    bool ShiftClickCells(const QPoint& ViewportPos, Qt::KeyboardModifiers Mods, Qt::MouseButton Button);
    // The symbol dialog the command opens (tests answer it).
    static std::function<bool(QWidget* Owner, QString& FontName, QString& Character)>& SymbolDialogHook();

    // ---- toolbar layout, editor shortcuts, links and anchors ----
    // Buttons the layout adds for commands without one; the date, symbol and
    // line buttons show only in several rows (their twins sit in LastMoreSMI).
    QAction *TBXItem14 = nullptr, *TBXItem18 = nullptr, *TBXItem17 = nullptr, *TBXItem19 = nullptr,
            *InsAnchorBtn = nullptr, *InsDateTimeDialogBtn = nullptr, *InsSymbolBtn = nullptr,
            *InsHorLineBtn = nullptr;
    // Clear format, and change case with its submenu of the three cases.
    QAction *TBXItem11 = nullptr, *ChangeCaseMI = nullptr;
    QMenu* ChangeCaseSMI = nullptr;
    // [Notes] ToolbarHideItems: the hidden buttons' numbers, sorted, once each.
    QStringList FToolbarHidden;
    // Lays the toolbar out for the frame's width (folding or wrapping).
    void LayoutToolbar();
    void MoveToMoreMenu(qint64 Tag, QMenu* Menu);
    void UpdateMoreMenu(QMenu* Menu);
    // Gives a submenu's entries the shown state the layout chose.
    void SyncMoreMenu(QMenu* Menu);
    // A right click opens the toolbar items dialog near Pos (toolbar coordinates).
    void TBXToolbar1MouseDown(Qt::MouseButton Button, const QPoint& Pos);
    // The items dialog's callback: Item ticked or cleared, or nullptr when
    // only the rows choice changed.
    void ToolbarItemToggled(QAction* Item);
    QAction* ToolbarItemByTag(qint64 Tag) const;
    // 0 font, 1 alignment, 2 paragraph, 3 the last overflow submenu.
    QMenu* ToolbarMenu(int Index) const;
    static QStringList NormalizedHiddenItems(const QStringList& Items);
    // The toolbar's and the four submenus' items with their tags.
    struct TToolbarEntry {
        QAction* Action;
        qint64 Tag;
        int Help;
        bool Submenu;
        bool Wanted;   // submenu entries: shown when the menu opens
    };
    std::vector<TToolbarEntry> FToolbarTagCache, FMenuTagCache[4];
    std::vector<qint64> FHiddenNumbers;
    bool FToolbarPrepared = false;
    void CacheToolbarTags();
    bool ToolbarNumberHidden(qint64 Tag) const;
    // Whether a shortcut word (key, Shift 0x2000, Ctrl 0x4000, Alt 0x8000)
    // belongs to the editor's own commands; 0 never does.
    static bool IsEditorShortcut(quint16 ShortCut);
    // The main window's application filter asks this first with every event.
    static TEditorShortcutRoute RouteEditorShortcut(QObject* Receiver, QEvent* E);
    // A hot key chosen elsewhere that the editor reserves: an information
    // box says so (the caller keeps the key).
    static void CheckShortcutFree(QWidget* Owner, quint16 ShortCut);
    // Links: the command that inserts or edits one, and the link handlers.
    QAction* InsHyperlink = nullptr;
    // Selects the link at the caret when nothing is selected; true when a
    // selection exists. Target: the selection's one link target, or empty.
    static bool GetSelectedLink(TRichViewEdit* Editor, QString& Target);
    // Opens the target of a text item (its tag, else the address in its
    // text); a missing local file asks whether to unlink it.
    static void FollowLink(TRichViewEdit* Editor, const TRVItem& Item);
    static bool IsLocalLinkPath(const QString& Path);
    void InsHyperlinkBtnClick();
    void RemoveLinkMIClick();
    void CopyLinkExecute();
    void TabCopyLinkClick();
    void AnchorMIClick();
    // A "Vexa Link" record: text, then target, each a 32-bit little-endian
    // count of UTF-16 units and the units.
    static QByteArray VexaLinkRecord(const QString& Text, const QString& Target);
    static void PutLinkOnClipboard(const QString& Text, const QString& Target);
    // The stored path of an anchor target: "/notes/<note>/<page>/<anchor>".
    static QString AnchorPath(qint64 idNote, qint64 idTab, const QString& AnchorTag);
    // The text of a link edited from OldText to NewText: Tag follows an
    // address text; false when the item is to become plain text.
    static bool RichViewEditItemTextEdit(const QString& OldText, const QString& NewText, QString& Tag);
    // The engine's report of a link's edited text: the target follows, or
    // the text stops being a link.
    void LinkTextEdited(const TRVItem& Item, const QString& OldText, const QString& NewText);
    // The same for any editor holding note text; true when the link changed.
    static bool ApplyLinkTextEdit(TRichViewEdit* Editor, const TRVItem& Item, const QString& OldText,
                                  const QString& NewText);
    // The items that link to an anchor of the current page (its tag): the
    // identifiers in FReferencedIDs, pages standing for their note; the
    // sorted names of the listed items in FReferencedNames. False: none left.
    bool CollectAnchorReferences(const QString& AnchorTag);
    // FReferencedIDs' entry of each name; of each page entry, its note's entry.
    QList<int> FReferencedTabs, FReferencedOwner;
    // A left press within 8 pixels of an anchor lists the items linking to
    // it; true when the list was shown.
    bool SRichViewEditMouseDown(Qt::MouseButton Button, const QPoint& ViewportPos);
    // Opens the item of name Index through the main window, a note at the
    // first linking page in page order.
    void OpenReferencingItem(int Index);
    // The list of linking items: the chosen index or -1 (tests answer it).
    static std::function<int(QWidget* Owner, const QPoint& Pos, const QStringList& Names)>&
    ReferencePopupHook();
    // Re-marks links to missing local files (not while a page loads).
    void RefreshLinkMarks();

    // ---- tables ----
    // The commands carry their language text as the negative tag, so the
    // three alignments and the six row and column commands share handlers.
    QAction *TableInsert = nullptr, *TableAlignTop = nullptr, *TableAlignCenter = nullptr,
            *TableAlignBottom = nullptr, *TableInsRow = nullptr, *TableInsRowBelow = nullptr,
            *TableInsCol = nullptr, *TableInsColRight = nullptr, *TableDelRow = nullptr, *TableDelCol = nullptr,
            *TableSplitCells = nullptr, *TableMergeCells = nullptr, *TableSort = nullptr;
    // The toolbar's table button with its palette, and the same in the
    // overflow menu; the context menu's table properties item.
    QAction *TableSMIItem = nullptr, *TableSTPItem = nullptr, *TablePropertMI = nullptr;
    QMenu *TableSMI = nullptr, *TableSSMI = nullptr;
    TTablePalette *TableTP = nullptr, *TableSTP = nullptr;
    // The single cell of the selection that the split update found.
    struct TCellRef {
        QTextTable* Table = nullptr;
        int Row = -1, Col = -1;
    } FCellToSplit;
    // What the sort dialog is given and, after true, what the user chose.
    struct TTableSortChoice {
        QStringList Columns;        // the entries of the column box
        int Column = 0;
        int FirstRow = 0, LastRow = 0;
        bool Heading = false, HeadingLocked = false;
        bool CaseSensitive = false;
        int Order = 0;              // 0 ascending, 1 descending
        int DataType = 0;           // 0 text, 1 number
    };

    void SetupTables();
    void SetupToolbarLayout();
    void SetupLinks();
    void TableInsertExecute();
    void TableInsertUpdate();
    void TableTPCellClick(int Row, int Col);
    void TableVAlignExecute(QObject* Sender);
    void TableVAlignUpdate();
    void TableModifyExecute(QObject* Sender);
    void TableModifyUpdate();
    void TableDelRowUpdate();
    void TableDelColUpdate();
    void TableSplitCellsExecute();
    void TableSplitCellsUpdate();
    void TableMergeCellsExecute();
    void TableMergeCellsUpdate();
    void TableSortExecute();
    // Every table command's state, as before the context menu opens.
    void UpdateTableActions();

    // ---- lists ----
    // The bullets and numbering buttons (also in the paragraph overflow
    // menu) and the three list actions made once with the frame; the
    // gallery's action keeps its edited lists for the frame's life.
    QAction *BulletsBtn = nullptr, *NumberingBtn = nullptr;
    std::shared_ptr<TrvActionParaBullets> FrvActionParaBullets;
    std::shared_ptr<TrvActionParaNumbering> FrvActionParaNumbering;
    std::shared_ptr<TrvActionParaList> FrvActionParaList;
    void SetupLists();
    void BulletsBtnClick();
    void NumberingBtnClick();
    void BulNumMIClick();
    // The buttons follow the caret's paragraph: numbering checked in a list
    // whose levels are all numbered, bullets in one with none.
    void UpdateListButtons();

    // ---- IRichEditFrame ----
    void UndoExecute() override;
    void RedoExecute() override;
    QImage ScaledCheckBoxImage(int Index) override;
    void SetChangeNotifications(bool On) override;
    void InvalidateCaches() override;
    void ReloadCurrentTab() override { TabsTCChange(); }
    bool PdfViewAvailable() const override;
    int PageCount() const override;
    qint64 PageID(int Index) const override;
    QString PageTitle(int Index) const override;

    // Settings of the frame that tests and hosts read.
    int MarginLeft = 0, MarginRight = 0, MarginTop = 10, TabType = 1;

    // Test hooks: run inside a tab load, inside Store's transaction, and in
    // place of the screen resolution.
    static std::function<void()>& TestHookTabLoad();
    static std::function<void()>& TestHookStore();
    // Whether some window holds the mouse capture (a platform without
    // pointer grabs never says so; tests replace it).
    static std::function<bool()>& MouseCaptureProbe();

protected:
    void resizeEvent(QResizeEvent* E) override;
    bool eventFilter(QObject* Watched, QEvent* E) override;

private:
    void LayoutPanel();
    void SetupFormatting();
    void SetupEditActions();
    void SetupKeys();
    void SetupTabCommands();
    void SetupMouse();
    void SetupPictures();
    bool LoadStyleSetFile();
    bool LoadOlderStyles(const char* FileName, int Layout);
    void AddStyleLine(const QString& Text, int Object);
    void RemoveStyleLines();
    bool TakeMenuColor(QAction* Button, TColor& Last, QAction* Item);
    void ShowEncryptedPdfWarning(const QString& FileName);
    bool LoadTabContent(TNoteTab& Tab);
    int ScreenPixelsPerInch() const;

    // ---- counts and search marks ----
public:
    // The counts of the status bar: words of the text and of the selection,
    // characters of the selection (else of the text) without line breaks,
    // and the same without blanks and tabs.
    int FWordsCount = 0, FSelectedWordsCount = 0, FCharsCount = 0, FCharsNoSpaces = 0;
    // The state of a marking pass.
    bool FMarking = false, FCancelMark = false, FMarkFocusSet = false, FMarkTermStart = true;
    int FMarkTerm = -1, FMarkCount = 0, FMarkMinTop = 0, FMarkPos = 0;
    QString FMarkMinText;
    // The owner's status bar takes the word counts (set by the owner).
    std::function<void(int Words, int SelectedWords)> OnWordsCounted;
    // Whether the owner is the notes module and hidden (counting then waits).
    std::function<bool()> OwnerHidden;
    // The time budget of one marking slice in milliseconds (tests lower it).
    static int& MarkSliceBudget();

    void SetTextToFind(const QString& Value);
    QString GetTextToFind() const { return FTextToFind.join(u'|'); }
    void CountChars();
    void CountWords();
    void CountWordsTimerTimer();
    void RichViewEditSelect();
    void RestartWordCount();
    void StartMarking();
    void StopMarking();
    void MarkTimerTimer() { MarkStep(); }
    void MarkStep();
    void CancelMark() { FCancelMark = true; }
    void ClearMarks();
    void RichViewEditEnter();
    // Ctrl+H is taken by the editor and does nothing.
    void ReplaceExecute() {}

    // ---- live spelling ----
public:
    // 1 while a spelling-results event is posted to the frame and not yet handled.
    std::atomic<int> FSpellPosted{0};
    // When the last results event was posted (steady clock, nanoseconds):
    // another waits SpellPostInterval, so a pass on a long note does not
    // wake the user-interface thread for every word it checks.
    std::atomic<qint64> FSpellPostTime{0};
    static constexpr qint64 SpellPostInterval = 10'000'000;
    QAction *AllActiveDictMI = nullptr, *SpellSettMI = nullptr;
    // The dictionaries changed (event 1228) and new spelling results arrived (1329).
    static constexpr int SpellDictChangedEvent = 1228, SpellResultsEvent = 1329;
    // Whether live spelling is on for notes ([Options] SpellCheckModules, bit 4).
    static bool NotesLiveSpelling();
    // The verdict on one word, on the spelling thread: true when misspelt.
    bool RichViewEditSpellingCheck(const QString& AWord, int StyleNo);
    void WMSpellResults();
    void WMSpellDictChanged();
    // A suggestion chosen: the misspelt word at the caret becomes Caption.
    void WordClick(const QString& Caption);
    void AddToDictTBIClick();
    void IgnoreWordTBIClick();
    void SpellCheckSMIPopup();
    void DictMIClick(QAction* Item);
    void AllActiveDictMIClick();
    void SpellSettMIClick();
    // Tells every open note editor that the dictionaries changed.
    static void PostSpellDictChanged();
    // The suggestions for a word: the hook when set, else the spell checker's.
    static QStringList SpellSuggestions(const QString& Word);
    // The number of dictionaries: the hook when set, else the spell checker's.
    static int DictionaryCount();
    void SetupSpelling();

protected:
    bool event(QEvent* E) override;

    // ---- zoom and page geometry ----
public:
    // The zoom of every note editor in steps of ten, and back to 100 %.
    void ScaleUp();
    void ScaleDown();
    void ScaleReset();
    // Shows and applies the zoom; NoOther keeps it to this frame, NoTrackBar
    // leaves the bar where the user put it.
    void ScaleSet(bool NoTrackBar, bool NoOther);
    // Applies the zoom and, when the geometry changed or Full, lays the text
    // out again and fits the pictures.
    void ScaleUpdate(bool Full);
    // The bar (0 to 1000, 500 is 100 %) and the zoom it stands for.
    static int ScaleTBPosition(int Zoom);
    static int ZoomFromScaleTB(int Position);
    // The bar's position under the mouse at X in a bar of Width pixels,
    // snapped to the middle when close to it (Snapped says so).
    int ScaleTBPositionAt(int X, int Width, bool& Snapped) const;
    bool FSnapped = false;
    void ScaleTBChange();
    void ScaleTimerTimer();
    void ScaleMinusBtnClick() { ScaleDown(); }
    void ScalePlusBtnClick() { ScaleUp(); }
    void ScalePercentLblClick();
    void FreezeEditor();
    void ReleaseEditorAlign();
    void ThawEditor();
    // The 100 % tick below the bar; the buttons' hover colours.
    QWidget* ScaleTickPnl = nullptr;
    void SliderPnlResize();
    void ScaleMinusBtnMouseEnter(QToolButton* Button);
    void ScaleMinusBtnMouseLeave(QToolButton* Button);
    // The ruler command: shown in the notes module, on with a page open.
    QAction* Ruler = nullptr;
    void RulerUpdate();
    // What the frame asks of the main window and the notes module, which
    // install these at start-up. Each one unset means that part of the
    // program is not there, and the frame then does without it:
    // - MainViewModeHook: the main window's view mode, 3 for the notes
    //   module. Unset: no module is shown, so the ruler command is hidden
    //   and a page made a note of its own is selected nowhere.
    // - NotesModuleFrameHook: the notes module's frame (nullptr while it
    //   has none). Unset: a zoom reaches the open note editors only.
    // - SelectNoteInModuleHook: selects a note in the notes module. Unset:
    //   nothing is selected.
    // - StatusPanelTextHook / StatusPanelHook: read and write the text of
    //   the main window's status-bar panel 1 (the progress of an import).
    //   Unset: no progress text is shown, nothing is read.
    static std::function<int()>& MainViewModeHook();
    static std::function<TRichEditFrame*()>& NotesModuleFrameHook();
    static std::function<void(qint64 idNote)>& SelectNoteInModuleHook();
    static std::function<QString()>& StatusPanelTextHook();
    static std::function<void(const QString& Text)>& StatusPanelHook();

private:
    void SetupZoom();
    // ---- editor changes and the title ----
public:
    // The owner (the notes module) shows the title an untitled note takes
    // from its text while it is typed.
    std::function<void(const QString& Title)> OnUntitledTitleChanged;
    // The editor lost the focus to a widget outside it and its parent.
    std::function<void()> OnEditorExit;
    void SetupEditorExit();
    void RichViewEditChange();
    QString CurrentTitleText();
    QString TitleFromText() const;

    // ---- the note's reminder ----
public:
    // The message box with extra buttons ("|" between them; the result is
    // the button's number, 0 for closing) and the exact reminder time
    // dialog; set by the program, unset the command does nothing.
    static std::function<int(const QString& Caption, const QString& Title, const QString& Text,
                             const QString& Buttons, const QString& CloseCaption)>&
    ReminderInfoHook();
    static std::function<bool(QWidget* Owner, TDateTime& Exact)>& ReminderTimeHook();
    QAction* Reminder = nullptr;
    void ReminderExecute();
    // Creates the action on first use; checked with a reminder set.
    void ReminderUpdate();

    // ---- events and to-dos from the selection ----
public:
    // The new event's and the new to-do's editors (set by the calendar and
    // the to-do modules); unset, their commands are hidden.
    static std::function<void(const QString& SubjectMarkup, const QString& Body)>& CreateTaskFromHook();
    static std::function<void(const QString& SubjectMarkup, const QString& Body)>& CreateToDoFromHook();
    QAction *CreateEventMI = nullptr, *CreateToDoMI = nullptr;
    // A link back to the open page, the note's and the page's names as its text.
    QString SelectionSubjectMarkup() const;
    void CreateEventExecute();
    void CreateToDoExecute();
    bool CreateEventUpdate() const;
    bool CreateToDoUpdate() const;

    // ---- a page made a note of its own ----
public:
    // Runs between storing the new note and its page (tests fail there).
    static std::function<void()>& TestHookConvert();
    bool ConvertToNoteUpdate() const;
    void ConvertToNoteExecute();
    // The page made a note of its own leaves this note; the other editors'
    // refresh waits until it is gone.
    void RemoveConvertedTab(TNoteTab* Tab);

    // ---- emoji ----
public:
    // The toolbar's emoji submenu and its palette of 5 x 8 cells.
    QMenu* EmojiSMI = nullptr;
    QWidget* EmojiTP = nullptr;
    static constexpr int EmojiTPColumns = 5, EmojiTPRows = 8;
    void SetupEmoji();
    // A cell's size (30 pixels at 96 dpi, scaled), its picture, its click.
    QSize EmojiTPCalcImageSize() const;
    void EmojiTPDrawCellImage(QPainter& Canvas, const QRect& Cell, int Column, int Row) const;
    void EmojiTPCellClick(int Column, int Row);
    // The emoji at the caret: a 21 x 21 picture that fitting never resizes, one undo step.
    void InsertEmoji(int Index);
    // The picture set is ready (the emoji set's completion callback).
    void EmojiListLoaded();

private:
    void SetupMarks();
    // The selected text (else the whole text) as the counts read it.
    QString CountedText(bool WholeWithoutSelection) const;
    // The top of the first hit of Term in document pixels, -1 without one.
    int FirstHitTop(const QString& Term, QTextCursor* Hit) const;
public:
    // ---- check boxes and Markdown ----
    // The check-box command (Alt+C): boxes on or off for the selected paragraphs.
    QAction *ChBoxes = nullptr, *ChBoxesBtn = nullptr;
    void SetupCheckBoxes();
    void ChBoxesBtnClick();
    void ChBoxesUpdate();
    // The press records the box under the mouse (its position, -1 none); a
    // left release on the same box, without Alt, Ctrl or the format painter,
    // toggles it.
    void CheckBoxMouseDown(const QPoint& ViewportPos);
    void CheckBoxMouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Mods, const QPoint& ViewportPos);
    // Ticks or unticks the box at Position with the rest of its line, as one
    // undo step; false when there is no box.
    bool ToggleCheckBoxAt(int Position);
    // After Enter in a check-box line with text: the new line gets its box,
    // and typing goes on neither struck through nor in the ticked grey.
    void ContinueCheckList();
    // The Markdown command: Markdown source to formatted text when the
    // selection (or page) looks like Markdown, else formatted text to source
    // (a range of plain text in the default note font is left alone).
    QAction* ConvertMarkdown = nullptr;
    void ConvertMarkdownExecute();
    // Decides the direction and names the command after it.
    void UpdateMarkdownCommand();
    // Whether the selection holds only text in the default note font without styles.
    bool SelectionIsPlainText() const;
    // The export hook of the editor: a picture written as Markdown is
    // "![Image](<>)", the rest goes to the note editors' common hook.
    void RichViewEditSaveItemToFile(TRVItemData& Item, TRVSaveFormat Format, QString& OutStr, bool& DoDefault);
    // The 23 x 23 picture that stands for one that cannot be had.
    static QByteArray PicturePlaceholderPng();
    // The hidden editors of note export and import (and of the AI
    // connector's note bodies): the main window's children with styles of
    // their own and the note editors' link handlers; the export editor also
    // gets the export's bullet list and text styles.
    static void PrepareExportEditor(TRichViewEdit* Editor);
    static void PrepareImportEditor(TRichViewEdit* Editor);

    // ---- line numbers ----
    // The number of the numbered line holding Position (a paragraph's first
    // line or one after a forced break), counting from 1 in document order.
    int ParagraphNumberOf(int Position);
    // Paints the gutter (its paint event).
    void RVLinesPBPaint();
    // What the last paint drew: each number, its rectangle and font pixel
    // size; and how often the count started from the document's beginning.
    struct TLineNumberDrawn {
        int Number;
        QRect Rect;
        int PixelSize;
    };
    std::vector<TLineNumberDrawn> FLinesDrawn;
    int FLinesFullCounts = 0;
    // The paragraph drag in the gutter: the first and last position of the
    // paragraphs selected when it began (-1: none began there).
    int FParaStart = -1, FParaEnd = -1;
    void SetupLineNumbers();
    // A press in the gutter at row Y selects the paragraph of that row; moves
    // extend the selection by whole paragraphs; the release ends the drag.
    void RVLinesPBStartDrag(int Y);
    void RVLinesPBEndDrag();
    // The paragraph of a gutter row.
    QTextBlock LinesPaneRowBlock(int Y) const;
    void SelectParagraphRange(int Start, int End, bool Backwards);

    // ---- paste ----
    // The hashtags of a text: a "#" at the start or after a blank, tab, line
    // break, ",", "." or ";" opens one, the next separator closes it; any
    // other "#" is text.
    static QStringList HashtagsOf(const QString& Text);
    // Hands each hashtag of Text to the input-tag event (unless detection is off).
    void ScanHashtags(const QString& Text);
    // A clipboard bitmap without text or a document of ours: inserted as an
    // opaque PNG picture; true when it was inserted.
    bool PasteBitmap(const QMimeData* Data);
    // "Vexa Link" records on the clipboard: inserted as links separated by
    // ", " (one undo step); false when there are none or they cannot be read.
    bool PasteVexaLinks(const QMimeData* Data);
    // The editor's paste event: links of ours, a bitmap alone, HTML, Markdown
    // text, else the clipboard through a hidden editor; DoDefault left true
    // lets the editor's own paste run.
    void RichViewEditPaste(bool& DoDefault);
    // The clipboard's HTML into the editor (ViaImporter: HTML that came with
    // RTF); set by the program, unset the engine's HTML reader inserts it.
    static std::function<bool(TRichViewEdit& Editor, bool ViaImporter)>& PasteHTMLHook();

    // ---- pictures of imported documents, fitting and properties ----
    // Set when a picture entered the text; the change handler fits it.
    bool FPicturesIn = false;
    // Set while the frame inserts a picture of a size of its own.
    bool FDontCheckPictures = false;
    // The editor's insertions, watched for pictures (a child of the frame).
    TRVPicturesWatch* FPicturesWatch = nullptr;
    // The database's attachments without their data, read at the first
    // "cid:" picture of a paste and kept until ClearCache.
    std::shared_ptr<TAttachmentList> FCidAttachments;
    void SetupPasteAndDrops();
    // The bytes for a picture an imported document refers to: the cached
    // copy, a "cid:" attachment, a download, a file, else the placeholder
    // of the asked size; always true.
    bool RichViewEditImportPicture(const QString& Location, int Width, int Height, QByteArray& Graphic);
    // Frees the cached pictures and the attachment list of the paste.
    void ClearCache();
    // A picture that cannot be had: Width x Height (23 for 0 or less), a
    // black border on the window colour and a red "X" (PNG).
    static QByteArray PicturePlaceholder(int Width, int Height);
    // The extension a download's temporary file takes from the location:
    // at most five letters or digits, else none.
    static QString DownloadFileExtension(const QString& Location);
    // Runs after a download was written to FileName (tests remove the file).
    static std::function<void(const QString& FileName)>& TestHookDownloaded();
    // Fits the pictures to the text width (word wrap) or gives them their
    // own size (Force without word wrap); pictures the user sized stay.
    void CheckPictures(bool Force);
    // A picture's tag: a positive random 63-bit number in decimal.
    static QString NewPictureTag();
    // The hint over the item at a viewport point: a link's description, a
    // check box's state word, a picture's description or else its kind and
    // own size; never the tag a picture keeps for itself.
    QString ItemHintAt(const QPoint& ViewportPos);
    // The widest a picture is shown: the text width.
    int MaxPictureWidth();
    // The user sized a picture: fitting leaves it alone from now on.
    void SRichViewEditItemResize(const TRVItem& Item);
    void SRichViewEditResize();
    // The picture properties dialog for the picture at the caret.
    void ImagePropMIClick();

    // ---- a page to the clipboard ----
    // The open page as a one-note "Vexa Note" list with the note's text.
    void TabCopyMIClick();
    void TabCutMIClick();

    // ---- drops ----
    // Files dropped on the editor: into the text (DoDefault) or to the
    // owner's attachment view.
    void RichViewEditDropFiles(const QStringList& Files, bool& DoDefault);
    void SRichViewEditOleDragOver();
    void SRichViewEditOleDragLeave();
    void SRichViewEditOleDrop(bool& DoDefault);
    // A drag inside the window over the editor: the gutter's paragraph drag
    // at the editor's viewport point; false for another source.
    bool RichViewEditDragOver(QObject* Source, const QPoint& ViewportPos);
    // The mouse position during a drag, in global coordinates (tests replace it).
    static std::function<QPoint()>& DragMouseProbe();
};

// Whether PDF previews are shown: [Notes] ShowPDF and the viewer there.
bool PdfPreviewAvailable();
