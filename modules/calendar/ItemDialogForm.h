#pragma once
// The window the event and the to-do editor derive from: it frees itself
// when it closes, takes the program's font size and keeps the remembered
// window rectangle up to date while it is sized or moved.

#include "ui/foundation/Forms.h"

#include <memory>

class ITagsFrame;
class QAction;
class QComboBox;
class QKeyEvent;
class QLabel;
class QStackedWidget;
class QToolBar;
class QMoveEvent;
class QPushButton;
class QResizeEvent;
class QShowEvent;
class QSize;
class TBaseTask;
class TAttachmFilesFrame;
class TAttachmFrame2;
class TItemTemplateText;
class TLinksPanel;
class TLocationField;
class TParticipantsField;
class TTagEditFrame;
class TTagToolBarFrame;
class TTemplatePanelFrame;

class TItemDialogForm : public TAppWindowForm {
public:
    explicit TItemDialogForm(QWidget* Owner = nullptr);
    ~TItemDialogForm() override;

    // ---- state both editors keep
    bool FQuickKeyPressed = false;
    bool FNeedNew = false;
    // Whether the editor runs modally and its result.
    bool FModal = false;
    int FModalResult = mrNone;
    std::unique_ptr<TParticipantsField> Partic;
    // The location field (a child object of the window).
    TLocationField* Location = nullptr;

    // ---- the parts both windows have
    QWidget *TopPan = nullptr, *MainPan = nullptr, *SecondPan = nullptr, *Panel1 = nullptr;
    QToolBar* TopTB = nullptr;
    QComboBox* NewItemCB = nullptr;
    QAction* QuickPrintTBI = nullptr;
    // The pages without tabs (a stacked widget: the program's page control
    // cannot share a unit with the database layer's event types).
    QStackedWidget* PageControl1 = nullptr;
    QWidget *AttachmTS = nullptr, *ReferencesTS = nullptr;
    QWidget *CustomizedPnl = nullptr, *ForTagsPan = nullptr;
    QLabel* CustomizedLbl = nullptr;
    // The tag strip (the tags module's, or an empty stand-in).
    ITagsFrame* TagsFrameNew = nullptr;
    QAction* SelectTagsAC = nullptr;
    // The attachments as a list page and as tiles under the text; the
    // module's setting decides which one is shown.
    TAttachmFilesFrame* AttachmFilesFrame2 = nullptr;
    TAttachmFrame2* AttachmFilesFrame1 = nullptr;
    // The links page; none while the tags module is not installed.
    TLinksPanel* LinksFrame1 = nullptr;
    TTagToolBarFrame* TagToolBarFrame1 = nullptr;
    TTagEditFrame *TitleEd = nullptr, *TextMem = nullptr;

    // The panel of the item's templates in the left column.
    TTemplatePanelFrame* TemplatePanelFrame1 = nullptr;
    // The window's values as template keys (placeholder lines keep their place).
    virtual void WriteTemplate(TItemTemplateText& Text) = 0;
    // Fills the window from Text; null: the first entry (no template).
    virtual void ApplyTemplate(const TItemTemplateText* Text) = 0;
    // The window's own keys; true when the key was handled (and is consumed).
    virtual bool FormKeyDown(QKeyEvent* Event) = 0;
    // The item the window edits; null while there is none.
    virtual TBaseTask* EditedItem() const = 0;
    // While there is an item: the panel's save button (a name, then the
    // window's values into that template) and the panel's choice (fills the
    // window, unless the panel itself is being filled).
    void TemplatePanelFrame1SaveBtnClick();
    void TemplatePanelFrame1TemplatesCBChange();

protected:
    // Runs before the window's values are written into a template.
    virtual void BeforeTemplateSave() {}
    // The window's own keys first, then the window base's.
    void keyPressEvent(QKeyEvent* Event) override;
    // The title and text editors keep Enter for themselves; the window's
    // keys see it first (Enter in the title and Ctrl+Enter anywhere confirm).
    void showEvent(QShowEvent* Event) override;
    // The confirming button: the window's default, with a mnemonic of its own.
    static void SetConfirmButton(QPushButton* Button, const QString& Caption);
    // The font size of the layout settings, at most 12 points; none set
    // leaves the window's font.
    void ApplyEditorFont();
    void resizeEvent(QResizeEvent* Event) override;
    void moveEvent(QMoveEvent* Event) override;
    // The window's new size (a move passes the size it has).
    virtual void FormCanResize(const QSize& NewSize) = 0;

private:
    bool FKeysRouted = false;
};
