#pragma once
// Translation of windows by tag: a widget or action whose integer dynamic
// property "Tag" is negative takes its texts from the language file (text
// -Tag, hint 10000 - Tag). TLanguageForm re-applies the texts each time it
// is shown and when the language changes while it is visible.

#include <QEvent>
#include <QString>
#include <QWidget>
#include <functional>

class QAction;
class QMenu;
class QObject;

// Hints of text n are text HintTextBase + n.
constexpr int HintTextBase = 10000;

// Posted to the windows when the language changed.
constexpr int LanguageChangedMessage = 11024;
constexpr QEvent::Type LanguageChangedEvent = QEvent::Type(LanguageChangedMessage);

// The "Tag" property of an object; 0 when it has none.
int TagOf(const QObject* Object);
void SetTag(QObject* Object, int Tag);

// Marks a widget that translates its own children (a frame): the walk of an
// enclosing window neither translates it nor enters it.
void SetTranslatesItself(QWidget* Widget, bool Value = true);
bool TranslatesItself(const QWidget* Widget);

// Clears Submenu and fills it with one checkable item per language, sorted
// by name without regard to case, exclusive among themselves. Each item's
// Tag is the language's index, the loaded one is checked, and OnClick gets
// the triggered item.
void FillLanguageMenu(QMenu* Submenu, std::function<void(QAction*)> OnClick);

// The caption of a control: a window's title, a group box's or menu's title,
// else its "text" property, else its window title.
QString GetControlText(const QWidget* Control);
// Sets the caption only when it differs, so an unchanged caption causes no
// re-layout.
void SetControlText(QWidget* Control, const QString& Text);

// Applies the language texts to Form and to the tagged widgets and actions
// inside it. Nested windows, dialogs, language forms and frames that
// translate themselves are not entered.
void LocalizeComponent(QWidget* Form);

// Language texts break lines with CR alone; labels want LF.
QString LabelText(const QString& Text);

// Posts LanguageChangedEvent to every top-level window that has been
// created and to every language form docked inside another window.
void BroadcastLanguageChanged();

// A window translated by tag. It translates itself on every change from
// hidden to shown, and on LanguageChangedEvent when it is visible (a hidden
// one catches up when it is shown again).
class TLanguageForm : public QWidget {
public:
    explicit TLanguageForm(QWidget* Parent = nullptr, Qt::WindowFlags Flags = {});

    // Translates the form; descendants re-translate their computed texts
    // and call this one.
    virtual void LanguageChanged();

    // Moves the focus from CurControl (nil: the focused widget) to the next
    // or previous widget of this form that is shown and enabled and, with
    // CheckTabStop, takes the focus by Tab. False when there is none.
    bool SelectNext(QWidget* CurControl, bool GoForward, bool CheckTabStop);

    void setVisible(bool Visible) override;

protected:
    bool event(QEvent* Event) override;

private:
    bool FLanguagePending = false;
};
