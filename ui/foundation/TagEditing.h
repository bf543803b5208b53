#pragma once
// The tag strip and the tag dialogs as the editors and module windows see
// them. The tags module implements them and installs the hooks at start-up;
// until then a window gets an empty strip and the tag commands answer false,
// so every window works (without tag editing) on its own.

#include <QPoint>
#include <QString>
#include <QWidget>

#include <functional>

class TVexaItem;

// The row of tag chips of one item. The strip is a widget, a child of the
// parent given to the factory and owned by it (Qt ownership); the interface
// pointer does not own.
class ITagsFrame {
public:
    virtual ~ITagsFrame() = default;
    virtual QWidget* Widget() = 0;
    // Rebuilds the chips for Item (nullptr removes them). With BlockRedraw
    // the drawing of BlockControl is held for the rebuild.
    virtual void UpdateTags(TVexaItem* Item, bool ReadOnly, QWidget* BlockControl, bool BlockRedraw) = 0;
    // True when the present chips can stay; only Item and BlockControl are
    // bound again then. Hosts call UpdateTags when it answers false.
    virtual bool KeepTags(TVexaItem* Item, bool ReadOnly, QWidget* BlockControl) = 0;
    // The width the tags of a comma text need as chips in one row.
    virtual int FullWidth(const QString& Tags, bool ReadOnly) = 0;
    // Right edge of the last chip after the last rebuild.
    virtual int TagsWidth() const = 0;
    virtual void ClearSelection() = 0;
    virtual bool HasSelection() const = 0;
    virtual bool AllSelected() const = 0;
    // After every change the strip made to the item's tags.
    virtual void SetOnTagsChanged(std::function<void()> Handler) = 0;
    // When set, a chip's remove button hands the tag to the host instead of
    // removing it from the item.
    virtual void SetOnDelTagClick(std::function<void(const QString& Tag)> Handler) = 0;
};

// The stand-in: a hidden widget that shows no chips.
class TEmptyTagsFrame : public QWidget, public ITagsFrame {
public:
    explicit TEmptyTagsFrame(QWidget* Parent) : QWidget(Parent) { hide(); }
    QWidget* Widget() override { return this; }
    void UpdateTags(TVexaItem*, bool, QWidget*, bool) override {}
    bool KeepTags(TVexaItem*, bool, QWidget*) override { return false; }
    int FullWidth(const QString&, bool) override { return 0; }
    int TagsWidth() const override { return 0; }
    void ClearSelection() override {}
    bool HasSelection() const override { return false; }
    bool AllSelected() const override { return true; }
    void SetOnTagsChanged(std::function<void()>) override {}
    void SetOnDelTagClick(std::function<void(const QString&)>) override {}
};

// The hooks. The strip's factory answers a strip the parent owns.
struct TTagEditingHooks {
    std::function<ITagsFrame*(QWidget* Parent)> CreateTagsFrame;
    // Creates a tag (empty Name) or edits one; Name holds the result on true.
    std::function<bool(QWidget* Owner, QString& Name)> EditTagProperties;
    // The tag pop-up; Pos.x() == -1 centres it on Owner. Tags is a comma
    // list without blanks, holding the choice on true.
    std::function<bool(QWidget* Owner, QPoint Pos, QString& Tags)> SelectTagsPopup;
    // The pop-up for an item's tags at the mouse cursor; true when changed
    // (stored with Store).
    std::function<bool(QWidget* Owner, QPoint Pos, TVexaItem& Item, bool Store)> EditItemTags;
    // The tag explorer on the item's tags (comma text), one tag focused.
    std::function<void(const QString& Tags, const QString& Tag, TVexaItem* Item)> ShowTagExplorer;
};

inline TTagEditingHooks& TagEditingHooks() {
    static TTagEditingHooks Hooks;
    return Hooks;
}

// The strip for a parent: the installed one or the stand-in; the parent owns it.
inline ITagsFrame* CreateTagsFrame(QWidget* Parent) {
    if (auto& Hook = TagEditingHooks().CreateTagsFrame) return Hook(Parent);
    return new TEmptyTagsFrame(Parent);
}
inline bool CallEditTagProperties(QWidget* Owner, QString& Name) {
    auto& Hook = TagEditingHooks().EditTagProperties;
    return Hook ? Hook(Owner, Name) : false;
}
inline bool CallSelectTagsPopup(QWidget* Owner, QPoint Pos, QString& Tags) {
    auto& Hook = TagEditingHooks().SelectTagsPopup;
    return Hook ? Hook(Owner, Pos, Tags) : false;
}
inline bool CallEditItemTags(QWidget* Owner, QPoint Pos, TVexaItem& Item, bool Store) {
    auto& Hook = TagEditingHooks().EditItemTags;
    return Hook ? Hook(Owner, Pos, Item, Store) : false;
}
inline void CallShowTagExplorer(const QString& Tags, const QString& Tag, TVexaItem* Item) {
    if (auto& Hook = TagEditingHooks().ShowTagExplorer) Hook(Tags, Tag, Item);
}
