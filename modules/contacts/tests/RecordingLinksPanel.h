#pragma once
// A related-items panel that records what the window asks of it, installed
// behind the panel factory for the windows made while it is set.

#include "core/items/VexaItem.h"
#include "ui/foundation/LinksPanel.h"

#include <QWidget>
#include <functional>
#include <vector>

class TRecordingLinksPanel : public QWidget, public TLinksPanel {
public:
    struct TLoad {
        qint64 ID = 0;
        QString Emails;
        bool StoreInDB = false;
        bool LoadMessages = false;
        int Mode = -1;
    };
    using QWidget::QWidget;
    QWidget* PanelWidget() override { return this; }
    void LoadPanel(TVexaItem* Item, const QString& Emails, bool StoreInDB, bool LoadMessages, int Mode) override {
        Loads.push_back({Item ? Item->idItem() : 0, Emails, StoreInDB, LoadMessages, Mode});
        if (OnLoad) OnLoad();
    }
    void DonePanel() override { ++Dones; }
    void PanelLanguageChanged() override {}
    bool PanelCountExact() const override { return Exact; }
    void SetPanelReadOnly(bool) override {}
    std::vector<int> Modes() const {
        std::vector<int> modes;
        for (const TLoad& load : Loads) modes.push_back(load.Mode);
        return modes;
    }

    std::vector<TLoad> Loads;
    // Runs after each load is recorded.
    std::function<void()> OnLoad;
    int Dones = 0;
    bool Exact = true;
};

// Installs the recording panel for the windows made while it lives; Panel
// is the last one made.
struct TRecordingLinksFactory {
    TRecordingLinksFactory() {
        SetLinksPanelFactory([this](QWidget* Parent, TDB*) -> TLinksPanel* {
            Panel = new TRecordingLinksPanel(Parent);
            return Panel;
        });
    }
    ~TRecordingLinksFactory() { SetLinksPanelFactory({}); }
    TRecordingLinksPanel* Panel = nullptr;
};
