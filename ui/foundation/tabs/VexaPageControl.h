#pragma once
// The page control of editor dialogs and module windows: a tab strip whose
// tabs stand for child panels (sheets), of which only the active one is shown
// inside the card. Sheets with a hidden tab can still be made active in code.
// The sheets are Qt children of the page control; the building code marks
// loading with BeginLoading and calls Loaded when done.

#include "ui/foundation/tabs/VexaCustomTabControl.h"

class QShortcut;
class TVexaPageControl;

class TVexaTabSheet : public QWidget {
    Q_OBJECT
    // The form translation sets the tab's caption through this.
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    friend class TVexaPageControl;

public:
    explicit TVexaTabSheet(TVexaPageControl* PageControl = nullptr);
    ~TVexaTabSheet() override;

    const QString& Caption() const { return FCaption; }
    virtual void SetCaption(const QString& Value);
    int DisabledIndex() const { return FDisabledIndex; }
    virtual void SetDisabledIndex(int Value);
    int ImageIndex() const { return FImageIndex; }
    virtual void SetImageIndex(int Value);
    TVexaPageControl* PageControl() const { return FPageControl; }
    virtual void SetPageControl(TVexaPageControl* Value);
    bool TabEnabled() const { return FTabEnabled; }
    virtual void SetTabEnabled(bool Value);
    bool TabVisible() const { return FTabVisible; }
    virtual void SetTabVisible(bool Value);
    TColor Color() const { return FColor; }
    virtual void SetColor(TColor Value);
    int PageIndex() const;
    virtual void SetPageIndex(int Value);
    // -1 while the tab is hidden, else the number of shown tabs before it.
    int TabIndex() const;
    // The page control alone shows and hides its sheets: this always raises.
    virtual void SetVisible(bool Value);
    bool Visible() const { return !isHidden(); }
    void AssignTo(TVexaTabData& Tab) const;

    TVexaPaintBackgroundEvent OnPaintBackground;
    TNotifyEvent OnShow, OnHide;
    void* Data = nullptr;

protected:
    void DoShow();
    void DoHide();
    void paintEvent(QPaintEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;

private:
    void Changed();
    QString FCaption;
    int FDisabledIndex = -1;
    int FImageIndex = -1;
    TVexaPageControl* FPageControl = nullptr;
    bool FTabEnabled = true;
    bool FTabVisible = true;
    TColor FColor = clBtnFace;
};

class TVexaPageControl : public TVexaCustomTabControl {
    Q_OBJECT
    friend class TVexaTabSheet;

public:
    explicit TVexaPageControl(QWidget* Parent = nullptr);
    ~TVexaPageControl() override;

    TVexaTabSheet* ActivePage() const { return FActivePage; }
    virtual void SetActivePage(TVexaTabSheet* Value);
    TVexaTabSheet* ActivePageDefault() const { return FActivePageDefault; }
    void SetActivePageDefault(TVexaTabSheet* Value) { FActivePageDefault = Value; }
    virtual int ActivePageIndex() const;
    virtual void SetActivePageIndex(int Value);
    virtual int PageCount() const { return int(FPages.size()); }
    virtual TVexaTabSheet* GetPage(int Index) const;
    TVexaTabSheet* Pages(int Index) const { return GetPage(Index); }
    bool SaveResources() const { return FSaveResources; }
    // Kept for the windows that set it; Qt widgets hold no window handles to free.
    virtual void SetSaveResources(bool Value) { FSaveResources = Value; }

    TVexaTabSheet* FindNextPage(TVexaTabSheet* CurPage, bool GoForward, bool CheckTabVisible) const;
    void SelectNextPage(bool GoForward);
    TVexaTabSheet* PageForTab(int ATabIndex) const;
    void MakeControlVisible(QWidget* AControl);

    void SetTabIndex(int Value) override;
    void Loaded() override;
    void TabsChanged() override;
    void DoChanging(int NewIndex, bool& AllowChange) override;
    void DoPaintCardBackground(QPainter& ACanvas, int ARow, const QRect& ARect, bool& Handled) override;
    void Change() override;
    void PageChange() override;
    void DeleteCurrentTab() override;
    void MoveCurrentTab(int NewIndex) override;
    void HideAllTabs() override;
    void ShowAllTabs() override;
    // Without coloured tabs every sheet takes the page control's colour.
    void SetColor(TColor Value) override;
    void SetUseColoredTabs(bool Value) override;

protected:
    void ChangeActivePage(TVexaTabSheet* Sheet);
    bool ShrinkDisplayRect() const override { return !NewLook(); }
    void AlignChildren(const QRect& Rect) override;
    void focusInEvent(QFocusEvent* Event) override;
    void changeEvent(QEvent* Event) override;

private:
    void InsertPage(TVexaTabSheet* Page);
    void RemovePage(TVexaTabSheet* Page);
    void FocusFirstChild(QWidget* Page);

    TVexaTabSheet* FActivePage = nullptr;
    QPointer<TVexaTabSheet> FActivePageDefault;
    std::vector<TVexaTabSheet*> FPages;
    bool FSaveResources = false;
    bool FInitActivePage = false;
};
