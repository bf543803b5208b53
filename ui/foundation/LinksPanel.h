#pragma once
// The related-items panel that item editors and module windows embed, and
// the link it reads after a modal editor stored a new item. The tags and
// links module installs the factory at start-up; until then no panel is
// made and editors leave their page empty.

#include <QString>
#include <functional>

class QWidget;
class TDB;
class TVexaItem;

// What a host asks of its panel. Mode: 0 load and show, 1 only count,
// 2 count with the mail count stopped at 1000.
class TLinksPanel {
public:
    virtual ~TLinksPanel() = default;
    // The panel's widget, owned by the parent it was made for.
    virtual QWidget* PanelWidget() = 0;
    virtual void LoadPanel(TVexaItem* Item, const QString& Emails, bool StoreInDB, bool LoadMessages,
                           int Mode) = 0;
    // Before the host goes.
    virtual void DonePanel() = 0;
    virtual void PanelLanguageChanged() = 0;
    // False after a quick count passed the mail limit.
    virtual bool PanelCountExact() const = 0;
    virtual void SetPanelReadOnly(bool Value) = 0;
};

// DB null: the main window's connection.
using TLinksPanelFactory = std::function<TLinksPanel*(QWidget* Parent, TDB* DB)>;
inline TLinksPanelFactory& LinksPanelFactory() {
    static TLinksPanelFactory factory;
    return factory;
}
inline void SetLinksPanelFactory(TLinksPanelFactory Factory) {
    LinksPanelFactory() = std::move(Factory);
}
// Null while no factory is installed.
inline TLinksPanel* CreateLinksPanel(QWidget* Parent, TDB* DB = nullptr) {
    return LinksPanelFactory() ? LinksPanelFactory()(Parent, DB) : nullptr;
}

// The own link of the item an editor stored on OK (one link a line); the
// panel's create-linked-item command links the new item by it.
inline QString LastSavedItemLink;
