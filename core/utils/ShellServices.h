#pragma once
// What the shared code uses of the main window: the main form, its status-bar
// progress texts, the search toolbar's re-layout, the session-end flag, the
// drag-source item, the stay-on-top windows (sticky notes) and the message
// editors' first message. The main window fills the hooks at start-up;
// without it each call quietly does nothing.

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QtGlobal>
#include <atomic>
#include <functional>

// --- Main form ----------------------------------------------------------------

// The main window (a widget), or nullptr before it exists or after it is gone.
// User-interface thread only.
void SetMainForm(QObject* Form);
QObject* MainForm();

// --- Status bar ---------------------------------------------------------------

// Shows Text as the progress text of thread ThreadId in the status bar: the
// trimmed text is kept under "S" + the decimal thread id ("M" + id when
// OfMail) and the main window is told to display the list. A text holding
// text 8667 (a connection message; its part before any placeholder) is kept
// only the first time it comes.
// Callable from any thread.
void StatusbarText(const QString& Text, qint64 ThreadId, bool OfMail = false);
// The kept texts by key ("S123", "M123"), in key order.
QList<QPair<QString, QString>> StatusbarTexts();
// Drops the text of a key; false when there was none.
bool RemoveStatusbarText(const QString& Key);
// Called after every StatusbarText from the calling thread; the main window
// starts its display timer from it (with a queued call).
void SetStatusbarTextHook(std::function<void()> Hook);
// Forgets every text and the connection messages seen (tests, new session).
void ClearStatusbarTexts();

// --- Search toolbar -----------------------------------------------------------

// Lays out the active module's search box and the controls of the main
// toolbar again. User-interface thread only.
void SetSearchToolbarRelayoutHook(std::function<void()> Hook);
void RelayoutSearchToolbar();

// --- Session ------------------------------------------------------------------

// Set when the desktop ends the session, just before the main window closes;
// modal loops end when they see it.
extern std::atomic<bool> SessionEnding;

// --- Drag source --------------------------------------------------------------

// The item whose attachments are being dragged out of the attachment list
// (0 when none); a message editor refuses drops from its own message.
extern std::atomic<qint64> DragSourceItemID;

// --- Stay-on-top windows ------------------------------------------------------

// A window that may keep itself above the others (a sticky note). While a
// parent-modal dialog is open every such window is set not topmost; after it
// closes each re-applies its own setting.
class TStayOnTopWindow {
public:
    virtual ~TStayOnTopWindow() = default;
    // Not topmost, without activating, moving or sizing.
    virtual void SetNotTopmost() = 0;
    // Applies the window's own stay-on-top flag again; never fails.
    virtual void UpdateStOnTop() = 0;
};

// Windows join when created and leave before they are destroyed.
// User-interface thread only.
void RegisterStayOnTopWindow(TStayOnTopWindow* Window);
void UnregisterStayOnTopWindow(TStayOnTopWindow* Window);
int StayOnTopWindowCount();
void SetStayOnTopWindowsNotTopmost();
void UpdateStayOnTopWindows();

// --- Message editors ----------------------------------------------------------

// Implemented by the message editor form: the identifier of the first message
// of its list, the message being edited.
class TMessageEditorInfo {
public:
    virtual ~TMessageEditorInfo() = default;
    virtual qint64 FirstMessageID() const = 0;
};

// --- Links into the program ---------------------------------------------------

// An item link of the open database, read by the item model: the module
// that shows the item (-1 when none does), its id and "sub-id/anchor-id".
struct TItemLinkTarget {
    int Module = -1;
    qint64 ID = 0;
    QString SubAnchor;
};

// What OpenLink asks of the program about a link. The mail and item parts
// fill the questions, the main window the two openers; an empty member
// counts as "no" (no account, not an item of the open database).
// User-interface thread only.
struct TLinkServices {
    // The open database has a default mail account.
    std::function<bool()> HasDefaultMailAccount;
    // True when Link names an item of the open database, with its target.
    std::function<bool(const QString& Link, TItemLinkTarget& Target)> ResolveItemLink;
    // Selects the item in its module window and focuses the main window.
    std::function<void(int Module, qint64 ID, const QString& SubAnchor)> SelectRecord;
    // Opens the item's editor.
    std::function<void(qint64 ID, const QString& SubAnchor)> EditItem;
    // Whether Alt is held; empty: asked of the desktop.
    std::function<bool()> AltHeld;
};
// Each setter replaces its members only.
void SetLinkQuestions(std::function<bool()> HasDefaultMailAccount,
                      std::function<bool(const QString& Link, TItemLinkTarget& Target)> ResolveItemLink);
void SetLinkOpeners(std::function<void(int Module, qint64 ID, const QString& SubAnchor)> SelectRecord,
                    std::function<void(qint64 ID, const QString& SubAnchor)> EditItem);
void SetAltKeyQuery(std::function<bool()> AltHeld);
const TLinkServices& LinkServices();
