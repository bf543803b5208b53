#pragma once
// The tab strip whose tabs are data rather than pages (the pages of a note,
// the note picker's trees, the reminder window's lists): its tabs are the
// items of a collection, rebuilt into layout tabs after every change; a tab
// can be renamed in place with a borderless edit, and captions can carry a
// search-hit mark.

#include "ui/foundation/tabs/VexaCustomTabControl.h"

#include <QLineEdit>

class TVexaTabCollection;
class TVexaCollectionTabControl;

class TVexaTabCollectionItem {
    friend class TVexaTabCollection;

public:
    explicit TVexaTabCollectionItem(TVexaTabCollection* Collection) : FCollection(Collection) {}
    virtual ~TVexaTabCollectionItem() = default;

    const QString& Caption() const { return FCaption; }
    virtual void SetCaption(const QString& Value);
    TColor Color() const { return FColor; }
    virtual void SetColor(TColor Value);
    int DisabledIndex() const { return FDisabledIndex; }
    virtual void SetDisabledIndex(int Value);
    bool Enabled() const { return FEnabled; }
    virtual void SetEnabled(bool Value);
    const QString& Hint() const { return FHint; }
    virtual void SetHint(const QString& Value);
    int ImageIndex() const { return FImageIndex; }
    virtual void SetImageIndex(int Value);
    bool Visible() const { return FVisible; }
    virtual void SetVisible(bool Value);
    int MarkLength() const { return FMarkLength; }
    void SetMarkLength(int Value);
    // Plain fields: a 1-based mark start, a number and a pointer for the window's use.
    int MarkStart = 0;
    int Tag = 0;
    void* Data = nullptr;

    TVexaCollectionTabControl* TabControl() const;
    TVexaTabCollection* Collection() const { return FCollection; }
    int Index() const;
    // Copies caption, colour, enabled, visible, hint and both image indexes.
    void Assign(const TVexaTabCollectionItem& Source);
    void AssignTo(TVexaTabData& Tab) const;
    QString DisplayName() const;

private:
    void Changed();
    TVexaTabCollection* FCollection;
    QString FCaption;
    TColor FColor = clBtnFace;
    int FDisabledIndex = -1;
    bool FEnabled = true;
    QString FHint;
    int FImageIndex = -1;
    bool FVisible = true;
    int FMarkLength = 0;
};

class TVexaTabCollection {
public:
    explicit TVexaTabCollection(TVexaCollectionTabControl* TabControl) : FTabControl(TabControl) {}
    TVexaCollectionTabControl* TabControl() const { return FTabControl; }
    TVexaTabCollectionItem* Add();
    TVexaTabCollectionItem* Insert(int Index);
    // Keeps the same item current when one before it goes; fires OnChange.
    void Delete(int Index);
    // No current tab afterwards, without OnChange.
    void Clear();
    TVexaTabCollectionItem* Items(int Index) const;
    void SetItem(int Index, const TVexaTabCollectionItem& Value) { Items(Index)->Assign(Value); }
    void Move(int CurIndex, int NewIndex);
    int Count() const { return int(FItems.size()); }
    int IndexOf(const TVexaTabCollectionItem* Item) const;
    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate();
    int UpdateCount() const { return FUpdateCount; }
    void Assign(const TVexaTabCollection& Source);
    // Every change of an item or of the list rebuilds the control's tabs.
    void Changed();

private:
    TVexaCollectionTabControl* FTabControl;
    std::vector<std::unique_ptr<TVexaTabCollectionItem>> FItems;
    int FUpdateCount = 0;
};

// The borderless edit laid over a tab while it is renamed.
class TTabEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TTabEdit(QWidget* Parent);
    TNotifyEvent OnCancel;
    bool ShownOnce = false;
    std::function<void()> OnEnter, OnEscape, OnExit;

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;
};

class TVexaCollectionTabControl : public TVexaCustomTabControl {
    Q_OBJECT
    friend class TVexaTabCollection;

public:
    explicit TVexaCollectionTabControl(QWidget* Parent = nullptr);
    ~TVexaCollectionTabControl() override;

    TVexaTabCollection& Tabs() { return *FTabCollection; }
    void SetTabs(const TVexaTabCollection& Value);
    TNotifyEvent OnTabEditDone;

    // Starts renaming a tab in place; -1 ends a rename without committing.
    void EditTab(int TabIndex);
    void DoneEditTab();
    void CancelEditTab();
    void ClearMarks();
    bool MarksExist() const;

    void TabsChanged() override;
    void DeleteCurrentTab() override;
    void MoveCurrentTab(int NewIndex) override;
    bool TabsUpdating() override;
    void HideAllTabs() override;
    void ShowAllTabs() override;

signals:
    void tabEditDone();

protected:
    bool CaptionsUseMnemonics() const override { return false; }
    bool IsEditingTab(int Index) const override;
    void PlaceTabEdit(const QRect& TextArea, TColor Background, TColor TextColor) override;
    void CommitRunningEdit() override { DoneEditTab(); }

private:
    void ReleaseEdit();
    std::unique_ptr<TVexaTabCollection> FTabCollection;
    int FEditIndex = -1;
};

class TVexaTabControl : public TVexaCollectionTabControl {
    Q_OBJECT
public:
    using TVexaCollectionTabControl::TVexaCollectionTabControl;
};
