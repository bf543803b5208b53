#pragma once
// Helpers of the main window's ui tests: the controls module hosting talks
// to (module area, menu bar with the File, View, Go, Tools and Help groups,
// main toolbar, navigation buttons) made where the window lacks them, and a
// recording fake module window.

#include "ui/foundation/Forms.h"
#include "ui/shell/MainForm.h"

#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>
#include <QPointer>
#include <functional>
#include <map>

namespace vexashelltest {

// The main menu's top item of a merge group; nullptr when none.
inline QAction* TopItemOfGroup(QMenuBar* Bar, int GroupIndex) {
    for (QAction* a : Bar->actions())
        if (a->property("GroupIndex").toInt() == GroupIndex) return a;
    return nullptr;
}

inline QMenuBar* MainMenuBar(TMainForm& Form) {
    auto* bar = Form.findChild<QMenuBar*>(QStringLiteral("TBXToolbar1"));
    return bar ? bar : Form.menuBar();
}

// Adds what module hosting needs and the window does not have yet.
inline void EnsureShellControls(TMainForm& Form) {
    QWidget* formPan = Form.findChild<QWidget*>(QStringLiteral("FormPan"));
    if (!formPan) {
        formPan = new QWidget(&Form);
        formPan->setObjectName(QStringLiteral("FormPan"));
        Form.setCentralWidget(formPan);
        auto* layout = new QVBoxLayout(formPan);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    if (!Form.findChild<QWidget*>(QStringLiteral("FormPan2"))) {
        auto* formPan2 = new QWidget(formPan);
        formPan2->setObjectName(QStringLiteral("FormPan2"));
        if (formPan->layout()) formPan->layout()->addWidget(formPan2);
    }
    QMenuBar* bar = MainMenuBar(Form);
    if (bar->objectName().isEmpty()) bar->setObjectName(QStringLiteral("TBXToolbar1"));
    const std::pair<int, const char*> groups[] = {{0, "FileMI"}, {2, "ViewMI"}, {3, "GoMI"}, {6, "ToolsMI"}, {7, "HelpMI"}};
    for (const auto& [group, name] : groups) {
        if (TopItemOfGroup(bar, group)) continue;
        QMenu* menu = bar->addMenu(QString::fromLatin1(name));
        menu->setObjectName(QString::fromLatin1(name));
        menu->menuAction()->setProperty("GroupIndex", group);
        menu->addAction(QStringLiteral("%1 own").arg(QString::fromLatin1(name)))->setObjectName(QStringLiteral("%1Own").arg(QString::fromLatin1(name)));
    }
    if (!Form.findChild<QToolBar*>(QStringLiteral("TBXToolbar2"))) {
        auto* toolbar = new QToolBar(&Form);
        toolbar->setObjectName(QStringLiteral("TBXToolbar2"));
        Form.addToolBar(toolbar);
    }
    for (int i = 0; i < ViewCount; ++i) {
        const QString name = QStringLiteral("NavGroup%1").arg(i);
        if (Form.findChild<QWidget*>(name)) continue;
        auto* button = new QPushButton(name, &Form);
        button->setObjectName(name);
        button->setCheckable(true);
        button->setAutoExclusive(true);
        button->hide();
    }
}

// A module window that counts its reloads and saves, with a menu bar and
// a toolbar of its own when asked.
class FakeModule : public TSyncForm {
public:
    explicit FakeModule(QWidget* Parent) : TSyncForm(Parent) {}

    int Reloads = 0;
    int Saves = 0;
    int ReadsAhead = 0;
    QString Selection = QStringLiteral("0");
    std::function<void()> OnReload;
    qint64 SelectedID = 0;
    QString SelectedParams;

    void UpdateData() override {
        ++Reloads;
        if (OnReload) OnReload();
    }
    void SaveData() override { ++Saves; }
    void ReadAhead() override { ++ReadsAhead; }
    QString GetSelection(bool) override { return Selection; }
    void SelectRecord(qint64 ID, const QString& Params) override {
        SelectedID = ID;
        SelectedParams = Params;
    }

    // A menu bar child with one top item per entry: its group index and
    // its sub-items ("-" a separator).
    QMenuBar* AddMenuBar(const std::vector<std::pair<int, QStringList>>& Items) {
        auto* bar = new QMenuBar(this);
        bar->setObjectName(QStringLiteral("ModuleMenu"));
        for (const auto& [group, subs] : Items) {
            QMenu* menu = bar->addMenu(QStringLiteral("Module%1").arg(group));
            menu->menuAction()->setProperty("GroupIndex", group);
            menu->menuAction()->setObjectName(QStringLiteral("ModuleTop%1").arg(group));
            for (const QString& sub : subs) {
                if (sub == u"-") menu->addSeparator();
                else menu->addAction(sub)->setObjectName(sub);
            }
        }
        return bar;
    }
    QWidget* AddTopPan() {
        auto* pan = new QWidget(this);
        pan->setObjectName(QStringLiteral("TopPan"));
        return pan;
    }
};

// Registers module windows for the views of a test, dropped again after it.
class ModuleRegistration {
public:
    ModuleRegistration() = default;
    ~ModuleRegistration() {
        for (int i = 0; i < ViewCount; ++i) RegisterModuleForm(i, nullptr);
    }
    // Registers a fake for the view; Setup runs on each window made.
    void Fake(int ViewIndex, std::function<void(FakeModule&)> Setup = {}) {
        RegisterModuleForm(ViewIndex, [this, ViewIndex, Setup](QWidget* Parent) -> TSyncForm* {
            auto* module = new FakeModule(Parent);
            module->setObjectName(QStringLiteral("Fake%1").arg(ViewIndex));
            if (Setup) Setup(*module);
            Made[ViewIndex] = module;
            return module;
        });
    }
    std::map<int, QPointer<FakeModule>> Made;
};

} // namespace vexashelltest
