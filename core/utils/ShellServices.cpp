/*
 * Keeps program-wide state behind free functions: the main form, the status-bar texts, the
 * stay-on-top windows and the callbacks for links and the search toolbar. Apart from the two
 * atomics, each piece is a function-local static, created at first use. Setters install the
 * callbacks, and the other functions call them or hand them out. The status-bar state has a mutex
 * of its own; the other registries take no lock and rely on being used from one thread.
 */
#include "core/utils/ShellServices.h"

#include "core/utils/LangText.h"

#include <QMap>
#include <QPointer>
#include <QSet>
#include <algorithm>
#include <mutex>
#include <vector>

std::atomic<bool> SessionEnding{false};
std::atomic<qint64> DragSourceItemID{0};

namespace {

// Main form, search toolbar and stay-on-top registry: user-interface thread.
QPointer<QObject>& MainFormRef() {
    // QPointer turns null when the form is destroyed, so MainForm then returns null and not a
    // dangling pointer.
    static QPointer<QObject> form;
    return form;
}

std::function<void()>& SearchToolbarHook() {
    static std::function<void()> hook;
    return hook;
}

std::vector<TStayOnTopWindow*>& StayOnTopWindows() {
    static std::vector<TStayOnTopWindow*> windows;
    return windows;
}

// The status-bar texts come from every thread.
struct TStatusbarTexts {
    std::mutex Lock;
    QMap<QString, QString> Texts;
    QSet<QString> ConnectionMessages;
    std::function<void()> Hook;
};

TStatusbarTexts& StatusbarState() {
    static TStatusbarTexts state;
    return state;
}

} // namespace

void SetMainForm(QObject* Form) {
    MainFormRef() = Form;
}

QObject* MainForm() {
    return MainFormRef().data();
}

void StatusbarText(const QString& Text, qint64 ThreadId, bool OfMail) {
    const QString text = Text.trimmed();
    // The letter keeps two texts of one thread apart: thread 12 has M12 for mail and S12 for the
    // rest.
    const QString key = (OfMail ? QStringLiteral("M") : QStringLiteral("S")) + QString::number(ThreadId);
    // Text 8667 may carry a placeholder for the host: its fixed start counts.
    QString connecting = GetLangStr(8667);
    // Without a percent sign indexOf gives -1, for which left returns the whole text.
    connecting = connecting.left(connecting.indexOf(u'%')).trimmed();
    TStatusbarTexts& state = StatusbarState();
    // Copied under the lock but called after its release: a hook that reads StatusbarTexts takes
    // the same mutex and would otherwise deadlock. It runs on the thread that reported the text.
    std::function<void()> hook;
    {
        std::lock_guard lock(state.Lock);
        if (!connecting.isEmpty() && text.contains(connecting)) {
            // Each connection is announced once, not at every reconnect.
            if (state.ConnectionMessages.contains(text)) return;
            state.ConnectionMessages.insert(text);
        }
        // Replaces the former text of this key, so a thread has at most one entry of each kind.
        state.Texts.insert(key, text);
        hook = state.Hook;
    }
    if (hook) hook();
}

QList<QPair<QString, QString>> StatusbarTexts() {
    TStatusbarTexts& state = StatusbarState();
    std::lock_guard lock(state.Lock);
    QList<QPair<QString, QString>> result;
    // The map runs in key order, compared as strings: the M entries precede the S entries, and M10
    // comes before M9.
    for (auto it = state.Texts.cbegin(); it != state.Texts.cend(); ++it)
        result.append({it.key(), it.value()});
    return result;
}

bool RemoveStatusbarText(const QString& Key) {
    TStatusbarTexts& state = StatusbarState();
    std::lock_guard lock(state.Lock);
    // Removing does not call the hook; the result tells whether the key was there.
    return state.Texts.remove(Key) > 0;
}

void SetStatusbarTextHook(std::function<void()> Hook) {
    TStatusbarTexts& state = StatusbarState();
    std::lock_guard lock(state.Lock);
    state.Hook = std::move(Hook);
}

void ClearStatusbarTexts() {
    TStatusbarTexts& state = StatusbarState();
    std::lock_guard lock(state.Lock);
    state.Texts.clear();
    // Forgetting these lets the same connection texts be announced again. The hook stays
    // installed.
    state.ConnectionMessages.clear();
}

void SetSearchToolbarRelayoutHook(std::function<void()> Hook) {
    SearchToolbarHook() = std::move(Hook);
}

void RelayoutSearchToolbar() {
    if (SearchToolbarHook()) SearchToolbarHook()();
}

void RegisterStayOnTopWindow(TStayOnTopWindow* Window) {
    auto& windows = StayOnTopWindows();
    // A second registration is ignored, so a window is called once per round. The list holds plain
    // pointers and owns nothing: a window must unregister before it is destroyed.
    if (Window && std::find(windows.begin(), windows.end(), Window) == windows.end())
        windows.push_back(Window);
}

void UnregisterStayOnTopWindow(TStayOnTopWindow* Window) {
    auto& windows = StayOnTopWindows();
    windows.erase(std::remove(windows.begin(), windows.end(), Window), windows.end());
}

int StayOnTopWindowCount() {
    return int(StayOnTopWindows().size());
}

void SetStayOnTopWindowsNotTopmost() {
    // A copy: a window may leave the registry while it is called.
    const std::vector<TStayOnTopWindow*> windows = StayOnTopWindows();
    for (TStayOnTopWindow* window : windows)
        window->SetNotTopmost();
}

void UpdateStayOnTopWindows() {
    // Copied as above, since a change to the registry during the loop would invalidate its
    // iterators.
    const std::vector<TStayOnTopWindow*> windows = StayOnTopWindows();
    for (TStayOnTopWindow* window : windows)
        window->UpdateStOnTop();
}

namespace {
TLinkServices& ShellLinkServices() {
    static TLinkServices services;
    return services;
}
} // namespace

void SetLinkQuestions(std::function<bool()> HasDefaultMailAccount,
                      std::function<bool(const QString& Link, TItemLinkTarget& Target)> ResolveItemLink) {
    // This setter and the two below fill different members of one shared object, so their order
    // does not matter; a repeated call replaces the earlier functions.
    ShellLinkServices().HasDefaultMailAccount = std::move(HasDefaultMailAccount);
    ShellLinkServices().ResolveItemLink = std::move(ResolveItemLink);
}

void SetLinkOpeners(std::function<void(int Module, qint64 ID, const QString& SubAnchor)> SelectRecord,
                    std::function<void(qint64 ID, const QString& SubAnchor)> EditItem) {
    ShellLinkServices().SelectRecord = std::move(SelectRecord);
    ShellLinkServices().EditItem = std::move(EditItem);
}

void SetAltKeyQuery(std::function<bool()> AltHeld) {
    ShellLinkServices().AltHeld = std::move(AltHeld);
}

// Returns the shared object itself, so functions installed later show through a reference obtained
// earlier.
const TLinkServices& LinkServices() {
    return ShellLinkServices();
}
