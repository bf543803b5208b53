/*
 * Puts texts of the current language into widgets and actions by the number in their Tag property:
 * a tag of -n asks for text n, with its hint at HintTextBase + n. LocalizeComponent handles the
 * root and then walks its child objects, leaving out subtrees that translate themselves.
 * BroadcastLanguageChanged posts an event, which a TLanguageForm answers at once when visible and
 * otherwise remembers until it is shown. The creation helpers set tag and first text together, so
 * a later walk finds the same number.
 */
#include "ui/foundation/Localize.h"
#include "ui/foundation/LocalizedAction.h"

#include "core/settings/Languages.h"
#include "core/utils/LangText.h"
#include "ui/foundation/widgets/Edits.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMetaProperty>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextEdit>
#include <algorithm>
#include <climits>

namespace {

const char* const TagProperty = "Tag";
const char* const TranslatesItselfProperty = "TranslatesItself";
const char* const LanguageGroupName = "LanguageMenuGroup";

// A caption with every accelerator mark removed.
QString WithoutAccelerators(QString text) {
    text.remove(u'&');
    return text;
}

// Text n of a negative tag, and its hint (none beyond the id range).
int TextIdOf(int tag) {
    // A tag of -239 gives 239; zero and positive tags give 0, meaning no text. INT_MIN is left out
    // because its negation does not fit in an int.
    return tag < 0 && tag != INT_MIN ? -tag : 0;
}

QString HintOf(int n) {
    // Comparing against the difference keeps the sum below from overflowing.
    return n <= INT_MAX - HintTextBase ? GetLangStr(HintTextBase + n) : QString();
}

// The hint of an action: its own text, else the caption without "&".
void SetActionHint(QAction* action, int n) {
    QString hint = HintOf(n);
    // This reads the caption, so the action's text must be set before the hint, as LocalizeAction
    // does.
    if (hint.isEmpty()) hint = WithoutAccelerators(action->text());
    if (!hint.isEmpty()) action->setToolTip(hint);
}

// Lines of a text, as a list control shows them: a trailing line break ends
// the last line rather than starting an empty one.
QStringList LinesOf(const QString& text) {
    QString normal = text;
    normal.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normal.replace(u'\r', u'\n');
    if (normal.isEmpty()) return {};
    // Only one break is dropped: "a\n" gives one line, "a\n\n" gives "a" and an empty line. The
    // test for empty text above is needed because split would return one empty string.
    if (normal.endsWith(u'\n')) normal.chop(1);
    return normal.split(u'\n');
}

// The page control a widget is a page of, with its index; nullptr when none.
QTabWidget* TabWidgetOfPage(QWidget* widget, int& index) {
    // QTabWidget keeps its pages in an inner QStackedWidget, so the tab widget is the page's
    // grandparent, not its parent.
    auto* stack = qobject_cast<QStackedWidget*>(widget->parentWidget());
    if (!stack) return nullptr;
    auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget());
    if (!tabs) return nullptr;
    index = tabs->indexOf(widget);
    return index < 0 ? nullptr : tabs;
}

// Windows, dialogs, language forms and frames translate themselves. Pop-ups
// (menus, a combo box's list) and floating tool bars and docks belong to the
// window they came from.
bool IsBoundary(const QWidget* widget) {
    if (TranslatesItself(widget)) return true;
    if (qobject_cast<const QDialog*>(widget) || dynamic_cast<const TLanguageForm*>(widget)) return true;
    if (!widget->isWindow()) return false;
    const Qt::WindowType type = widget->windowType();
    // Popup and tool windows fall through to false, so the walk goes on into them.
    return type == Qt::Window || type == Qt::Dialog || type == Qt::Sheet;
}

void LocalizeAction(QAction* action, int n) {
    action->setText(GetLangStr(n));
    SetActionHint(action, n);
}

void LocalizeWidget(QWidget* widget, int n) {
    const QString text = GetLangStr(n);
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        QString t = text;
        // Without a buddy a QLabel shows "&" literally, so the mark is taken out: "&Name" becomes
        // "Name". Only the first "&" is examined, and a doubled one stays as it is.
        if (!label->buddy()) {
            const qsizetype amp = t.indexOf(u'&');
            if (amp >= 0 && (amp + 1 >= t.size() || t[amp + 1] != u'&')) t.remove(amp, 1);
        }
        SetControlText(label, t);
        return;
    }
    int page = -1;
    // Page detection comes before the tests for edits and combo boxes because a page can be a
    // widget of whatever class; its text belongs on the tab.
    if (QTabWidget* tabs = TabWidgetOfPage(widget, page)) {
        if (tabs->tabText(page) != text) tabs->setTabText(page, text);
        return;
    }
    // The program's own page sheets name their tab by "Caption"; their hint stays.
    const QMetaObject* meta = widget->metaObject();
    // The lookup in the meta-object finds declared properties only, so a dynamic property named
    // "Caption" does not count.
    const int caption = meta->indexOfProperty("Caption");
    if (caption >= 0 && meta->property(caption).isWritable()) {
        if (widget->property("Caption").toString() != text) widget->setProperty("Caption", text);
        return;
    }
    const QString hint = HintOf(n);
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        // An editable box takes the text as its placeholder; a fixed list takes it as its items,
        // one per line.
        if (combo->isEditable()) {
            combo->setPlaceholderText(text);
            if (QLineEdit* edit = combo->lineEdit()) edit->setPlaceholderText(text);
        } else {
            const QStringList lines = LinesOf(text);
            QStringList items;
            for (int i = 0; i < combo->count(); ++i)
                items << combo->itemText(i);
            // A list that already reads the same is not rebuilt, which keeps the items' data and
            // the selection untouched.
            if (items != lines) {
                // The list changes, the selection does not: no change signals.
                const QSignalBlocker blocker(combo);
                // The index must be read before clear, which resets it. The selection returns by
                // position: index 1 stays 1, while index 3 in a new list of three items becomes
                // -1.
                const int index = combo->currentIndex();
                combo->clear();
                combo->addItems(lines);
                combo->setCurrentIndex(index < combo->count() ? index : -1);
            }
        }
        combo->setToolTip(hint);
        return;
    }
    // The program's edits paint a placeholder of their own, only unfocused.
    if (auto* own = qobject_cast<TEdit*>(widget)) {
        own->SetPlaceholder(text);
    } else if (auto* ownMemo = qobject_cast<TMemo*>(widget)) {
        ownMemo->SetPlaceholder(text);
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        edit->setPlaceholderText(text);
    } else if (auto* memo = qobject_cast<QTextEdit*>(widget)) {
        memo->setPlaceholderText(text);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) {
        plain->setPlaceholderText(text);
    } else {
        SetControlText(widget, text);
    }
    widget->setToolTip(hint);
}

void LocalizeChildren(QObject* parent) {
    // A copy: translating may add children (a combo box's items).
    const QObjectList children = parent->children();
    for (QObject* child : children) {
        auto* widget = qobject_cast<QWidget*>(child);
        // Skipping here leaves out the widget's whole subtree as well as its own tag.
        if (widget && IsBoundary(widget)) continue;
        if (const int n = TextIdOf(TagOf(child))) {
            if (auto* action = qobject_cast<QAction*>(child))
                LocalizeAction(action, n);
            else if (widget)
                LocalizeWidget(widget, n);
        }
        // The descent also passes through untagged children and plain objects, since tagged ones
        // may lie below them.
        LocalizeChildren(child);
    }
}

} // namespace

int TagOf(const QObject* Object) {
    if (!Object) return 0;
    // An object without the property yields an invalid variant, so 0 stands for "no tag".
    const QVariant tag = Object->property(TagProperty);
    return tag.isValid() ? tag.toInt() : 0;
}

void SetTag(QObject* Object, int Tag) {
    if (Object) Object->setProperty(TagProperty, Tag);
}

QAction* NewLocalizedAction(QWidget* Owner, const char* Name, int Text) {
    auto* a = new QAction(Owner);
    a->setObjectName(QString::fromLatin1(Name));
    // With Text 0 the action stays untagged and without caption, and the translation walk leaves
    // it alone.
    if (Text) {
        SetTag(a, -Text);
        a->setText(GetLangStr(Text));
    }
    // Being added to Owner lets the action's shortcut work in Owner's window even when no menu or
    // tool bar shows it. Owner must not be null.
    Owner->addAction(a);
    return a;
}

void SetLocalizedCaption(QAction* Action, int Text) {
    // The hint is not touched here; it follows with the next walk that reaches the action.
    SetTag(Action, -Text);
    Action->setText(GetLangStr(Text));
}

QMenuBar* NewModuleMenuBar(QWidget* Owner) {
    auto* bar = new QMenuBar(Owner);
    bar->setObjectName(QStringLiteral("TBXToolbar1"));
    // This keeps the bar out of a platform's global menu bar; being hidden too, it only holds its
    // menus until something shows it.
    bar->setNativeMenuBar(false);
    bar->hide();
    return bar;
}

QMenu* NewModuleMenu(QWidget* Owner, const char* Name, int Text, int GroupIndex) {
    auto* menu = new QMenu(Owner);
    menu->setObjectName(QString::fromLatin1(Name));
    if (Text) {
        menu->setTitle(GetLangStr(Text));
        // The tag goes on the menu's action because a QMenu's title is the text of that action, so
        // translating the action renames the menu.
        SetTag(menu->menuAction(), -Text);
    }
    menu->setProperty("GroupIndex", GroupIndex);
    // The value is set on both objects, so code that holds either the menu or its action can read
    // it.
    menu->menuAction()->setProperty("GroupIndex", GroupIndex);
    return menu;
}

void SetTranslatesItself(QWidget* Widget, bool Value) {
    if (Widget) Widget->setProperty(TranslatesItselfProperty, Value);
}

bool TranslatesItself(const QWidget* Widget) {
    return Widget && Widget->property(TranslatesItselfProperty).toBool();
}

void FillLanguageMenu(QMenu* Submenu, std::function<void(QAction*)> OnClick) {
    if (!Submenu) return;
    Submenu->clear();
    // Clearing the menu removes its actions but not the group, which is a separate child; without
    // this, each refill would leave another group behind.
    for (QActionGroup* old :
         Submenu->findChildren<QActionGroup*>(LanguageGroupName, Qt::FindDirectChildrenOnly))
        delete old;
    // Indexes are sorted rather than the table itself, because CurrentLanguage and the items' tags
    // refer to table positions. The stable sort keeps table order for names equal apart from case.
    std::vector<int> order(LanguageList.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    std::stable_sort(order.begin(), order.end(), [](int a, int b) {
        return QString::compare(LanguageList[size_t(a)].Name, LanguageList[size_t(b)].Name,
                                Qt::CaseInsensitive) < 0;
    });
    auto* group = new QActionGroup(Submenu);
    group->setObjectName(LanguageGroupName);
    group->setExclusive(true);
    for (const int index : order) {
        auto* item = new QAction(LanguageList[size_t(index)].Name, Submenu);
        item->setCheckable(true);
        item->setActionGroup(group);
        // A table index is never negative, so TextIdOf returns 0 for it and the translation walk
        // leaves the language names as they are.
        SetTag(item, index);
        item->setChecked(index == CurrentLanguage);
        // The item is also the connection's context, and the lambda holds its own copy of OnClick,
        // so the handler lives as long as the item.
        if (OnClick) QObject::connect(item, &QAction::triggered, item, [item, OnClick] { OnClick(item); });
        Submenu->addAction(item);
    }
}

QString GetControlText(const QWidget* Control) {
    if (!Control) return QString();
    // A QMenu is itself a window, so it is excepted here and reaches its own title below.
    if (Control->isWindow() && !qobject_cast<const QMenu*>(Control)) return Control->windowTitle();
    if (auto* group = qobject_cast<const QGroupBox*>(Control)) return group->title();
    if (auto* menu = qobject_cast<const QMenu*>(Control)) return menu->title();
    const QMetaObject* meta = Control->metaObject();
    const int text = meta->indexOfProperty("text");
    // This covers labels, buttons and other classes with a writable "text" property; the rest use
    // the window title as a general place for a caption.
    if (text >= 0 && meta->property(text).isWritable()) return Control->property("text").toString();
    return Control->windowTitle();
}

void SetControlText(QWidget* Control, const QString& Text) {
    // An equal text is not written again, which spares change signals and repainting. The branches
    // below must follow the same order as GetControlText, or the comparison would look at one
    // property and the write go to another.
    if (!Control || GetControlText(Control) == Text) return;
    if (Control->isWindow() && !qobject_cast<QMenu*>(Control)) {
        Control->setWindowTitle(Text);
    } else if (auto* group = qobject_cast<QGroupBox*>(Control)) {
        group->setTitle(Text);
    } else if (auto* menu = qobject_cast<QMenu*>(Control)) {
        menu->setTitle(Text);
    } else {
        const QMetaObject* meta = Control->metaObject();
        const int text = meta->indexOfProperty("text");
        if (text >= 0 && meta->property(text).isWritable())
            Control->setProperty("text", Text);
        else
            Control->setWindowTitle(Text);
    }
}

void LocalizeComponent(QWidget* Form) {
    if (!Form) return;
    // The root is not tested with IsBoundary, so a form that translates itself can pass itself in.
    if (const int n = TextIdOf(TagOf(Form))) {
        SetControlText(Form, GetLangStr(n));
        Form->setToolTip(HintOf(n));
    }
    LocalizeChildren(Form);
}

void BroadcastLanguageChanged() {
    const QWidgetList all = QApplication::allWidgets();
    for (QWidget* widget : all) {
        // Language forms receive the event even as child widgets or before their native window
        // exists; other widgets only as created windows. Posting delays the work until the event
        // loop runs, and Qt discards the event if its receiver is deleted first. Each receiver
        // needs its own event because the queue takes ownership.
        const bool createdWindow = widget->isWindow() && widget->testAttribute(Qt::WA_WState_Created);
        if (createdWindow || dynamic_cast<TLanguageForm*>(widget))
            QCoreApplication::postEvent(widget, new QEvent(LanguageChangedEvent));
    }
}

TLanguageForm::TLanguageForm(QWidget* Parent, Qt::WindowFlags Flags) : QWidget(Parent, Flags) {}

void TLanguageForm::LanguageChanged() {
    LocalizeComponent(this);
}

bool TLanguageForm::SelectNext(QWidget* CurControl, bool GoForward, bool CheckTabStop) {
    QWidget* start = CurControl ? CurControl : focusWidget();
    // A start outside this form would never be met again in a search confined to it in the
    // intended order, so the form itself becomes the start.
    if (!start || (start != this && !isAncestorOf(start))) start = this;
    QWidget* candidate = start;
    // The focus chain is a ring through every widget of the window.
    for (;;) {
        candidate = GoForward ? candidate->nextInFocusChain() : candidate->previousInFocusChain();
        // Coming back to the start means a full round found nothing; the start itself is never
        // chosen.
        if (!candidate || candidate == start) return false;
        if (!isAncestorOf(candidate)) continue;
        if (!candidate->isVisible() || !candidate->isEnabled()) continue;
        if (candidate->focusPolicy() == Qt::NoFocus) continue;
        if (CheckTabStop && !(candidate->focusPolicy() & Qt::TabFocus)) continue;
        // Focus given to a widget with a proxy would land on the proxy, so such a widget is passed
        // over.
        if (candidate->focusProxy()) continue;
        candidate->setFocus(GoForward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
}

void TLanguageForm::setVisible(bool Visible) {
    // Texts computed at run time may have changed while hidden: every show
    // translates anew.
    if (Visible && !isVisible()) {
        // The flag is cleared before the base call shows the form; otherwise the show event would
        // translate a second time.
        FLanguagePending = false;
        LanguageChanged();
    }
    QWidget::setVisible(Visible);
}

bool TLanguageForm::event(QEvent* Event) {
    if (Event->type() == LanguageChangedEvent) {
        if (isVisible())
            LanguageChanged();
        else
            FLanguagePending = true;
        return true;
    }
    // A form inside a window that was hidden during the change is shown
    // with that window, not by its own setVisible.
    if (Event->type() == QEvent::Show && FLanguagePending) {
        FLanguagePending = false;
        LanguageChanged();
    }
    return QWidget::event(Event);
}

QString LabelText(const QString& Text) {
    QString text = Text;
    // Pairs are replaced first; the other way round "a\r\nb" would end up with two line breaks
    // instead of one.
    return text.replace(QLatin1String("\r\n"), QLatin1String("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
}
