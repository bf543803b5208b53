#pragma once
// The note picker's row of note-tree tabs (the program's tab control, tabs
// at the bottom in several rows), behind a small interface: the tab
// control's headers and the database layer's both declare a TNotifyEvent,
// so the two never meet in one translation unit.

#include <QList>
#include <QString>
#include <functional>
#include <utility>

class QWidget;
class TVexaTabControl;

class TNoteTreeTabs {
public:
    explicit TNoteTreeTabs(QWidget* Parent);
    TVexaTabControl* Control() const { return FControl; }
    QWidget* Widget() const;

    // One tab per caption, its tag the tree id; no current tab afterwards.
    void SetTabs(const QList<std::pair<QString, int>>& CaptionsAndTags);
    int Count() const;
    int TabIndex() const;
    void SetTabIndex(int Index);
    int TabTag(int Index) const;
    QString TabCaption(int Index) const;
    // Called on every change of the current tab.
    void SetOnChange(std::function<void()> OnChange);

private:
    TVexaTabControl* FControl;
};
