/*
 * Passes questions to a replaceable set of window handlers and supplies the answer itself where a
 * handler is empty. One process-wide set lies behind a mutex; a caller copies it and runs the
 * handler from the copy, outside the lock. The password and login functions give the handler a
 * prompt structure and copy it back to the caller's variables once it is confirmed and checked.
 * The scripted answerer installs its own handlers the same way, feeds them from a queue, records
 * the calls, and puts the previous set back when destroyed.
 */
#include "core/utils/UserPrompts.h"

#include "core/platform/FormatText.h"
#include "core/utils/LangText.h"

#include <QFileInfo>
#include <QStorageInfo>
#include <deque>
#include <mutex>

namespace {

// A function-local static is built on first use, so code that asks during static initialisation
// still finds a working mutex.
std::mutex& UIMutex() {
    static std::mutex m;
    return m;
}

// Hold UIMutex while using the returned reference; code that only wants to call a handler takes
// CurrentUI instead.
TUserPromptsUI& InstalledUI() {
    static TUserPromptsUI ui;
    return ui;
}

// Returns a copy so that the lock is free again before a handler runs. A window may stay open for
// long, and its handler may itself ask or install a set; with the lock held that would deadlock.
TUserPromptsUI CurrentUI() {
    std::lock_guard lock(UIMutex());
    return InstalledUI();
}

// The log sees which question went unanswered, never what a prompt holds.
void LogUnshownBox(const QString& Text, const QString& Caption, int Answer) {
    qWarning("Message box without a user interface (answered %d): %s: %s", Answer, qUtf8Printable(Caption),
             qUtf8Printable(QString(Text).replace(QLatin1Char('\r'), QLatin1Char(' '))));
}

} // namespace

// The order of the ids matters: MessageBoxDefaultButton counts its index along this list. The mask
// strips icon and default-button bits, and the list has at least one entry.
QList<int> MessageBoxButtons(int Flags) {
    QList<int> buttons;
    switch (Flags & MB_TYPEMASK) {
    case MB_OKCANCEL:
        buttons = {IDOK, IDCANCEL};
        break;
    case MB_ABORTRETRYIGNORE:
        buttons = {IDABORT, IDRETRY, IDIGNORE};
        break;
    case MB_YESNOCANCEL:
        buttons = {IDYES, IDNO, IDCANCEL};
        break;
    case MB_YESNO:
        buttons = {IDYES, IDNO};
        break;
    case MB_RETRYCANCEL:
        buttons = {IDRETRY, IDCANCEL};
        break;
    case MB_CANCELTRYCONTINUE:
        buttons = {IDCANCEL, IDTRYAGAIN, IDCONTINUE};
        break;
    default:
        buttons = {IDOK};
        break;
    }
    if (Flags & MB_HELP) buttons.append(IDHELP);
    return buttons;
}

int MessageBoxDefaultButton(int Flags) {
    const QList<int> buttons = MessageBoxButtons(Flags);
    // The default-button bits hold a zero-based index: MB_YESNO | MB_DEFBUTTON2 is 0x104, which
    // gives index 1 and so IDNO.
    const int index = (Flags & MB_DEFMASK) >> 8;
    // Help answers nothing by itself: a default that lands on it falls back
    // to the first real button.
    if (index < buttons.size() && buttons[index] != IDHELP) return buttons[index];
    return buttons.first();
}

int ShowMessageBox(const QString& Text, const QString& Caption, int Flags) {
    return ShowMessageBoxOwned(nullptr, Text, Caption, Flags);
}

int ShowMessageBoxOwned(QObject* Wnd, const QString& Text, const QString& Caption, int Flags) {
    const TUserPromptsUI ui = CurrentUI();
    if (ui.MessageBox) return ui.MessageBox(Wnd, Text, Caption, Flags);
    const int answer = MessageBoxDefaultButton(Flags);
    LogUnshownBox(Text, Caption, answer);
    return answer;
}

bool ShowMessageDialog(const QString& Text, bool& Show, int CheckTextID, int OKTextID, int CancelTextID) {
    const TUserPromptsUI ui = CurrentUI();
    if (ui.MessageDialog) return ui.MessageDialog(Text, Show, CheckTextID, OKTextID, CancelTextID);
    LogUnshownBox(Text, QString(), IDOK);
    return true;
}

bool ShowMessageDialog(const QString& Caption, const QString& Text, bool& Show, int CheckTextID, int OKTextID,
                       int CancelTextID) {
    const TUserPromptsUI ui = CurrentUI();
    if (ui.CaptionedMessageDialog)
        return ui.CaptionedMessageDialog(Caption, Text, Show, CheckTextID, OKTextID, CancelTextID);
    // A set with only the plain question window still gets to ask; the caption is lost then.
    if (ui.MessageDialog) return ui.MessageDialog(Text, Show, CheckTextID, OKTextID, CancelTextID);
    LogUnshownBox(Text, Caption, IDOK);
    return true;
}

bool CheckDiskSpace(const QString& Path, qint64 Needed) {
    // A file still to be made (a copy, a restored database) takes its room
    // on the folder it goes into; a place whose folder is missing too stays
    // unreadable.
    const QFileInfo target(Path);
    const QString measured = target.exists() ? Path : target.absolutePath();
    for (;;) {
        // Built anew on each pass, because a QStorageInfo keeps the figures it read when it was
        // made and would not notice space freed meanwhile.
        QStorageInfo storage(measured);
        if (!storage.isValid() || !storage.isReady()) return true;
        const qint64 available = storage.bytesAvailable();
        // Exactly Needed bytes are enough. A negative figure means the size is unknown and counts
        // as unreadable, like an invalid volume above.
        if (available < 0 || available >= Needed) return true;
        const int answer =
            ShowMessageBox(Format(GetLangStr(2618), {Path}), GetLangStr(81), MB_ICONERROR | MB_OKCANCEL);
        if (answer != IDOK) return false;
    }
}

bool InputPassword(QObject* Owner, const QString& Prompt, QString& Password, const QString& Caption,
                   bool AllowEmpty, const QString& Note, bool* Remember) {
    const TUserPromptsUI ui = CurrentUI();
    if (!ui.Password) return false;
    // The handler works on this structure and not on the caller's variables, so an edit that is
    // then cancelled or refused leaves them as they were.
    TPasswordPrompt prompt;
    prompt.Owner = Owner;
    prompt.Prompt = Prompt;
    prompt.Caption = Caption;
    prompt.Note = Note;
    prompt.AllowEmpty = AllowEmpty;
    prompt.HasRemember = Remember != nullptr;
    prompt.Password = Password;
    // Without a Remember pointer the box starts cleared, and HasRemember tells the handler not to
    // offer it.
    prompt.Remember = Remember && *Remember;
    if (!ui.Password(prompt)) return false;
    // The window never confirms what it would not accept; a scripted or
    // foreign handler is held to the same rule.
    if (!AllowEmpty && prompt.Password.isEmpty()) return false;
    Password = prompt.Password;
    if (Remember) *Remember = prompt.Remember;
    return true;
}

bool InputPassword(const QString& Prompt, QString& Password, const QString& Caption, bool AllowEmpty,
                   const QString& Note) {
    return InputPassword(nullptr, Prompt, Password, Caption, AllowEmpty, Note, nullptr);
}

bool InputPassword(QString& Password, const QString& Caption) {
    return InputPassword(nullptr, QString(), Password, Caption, false, QString(), nullptr);
}

namespace {

// Shared body of both InputLogin forms; a null Remember means no remember box.
bool RunLogin(const QString& Caption, const QString& GroupCaption, QString& Login, QString& Password,
              bool* Remember) {
    const TUserPromptsUI ui = CurrentUI();
    if (!ui.Login) return false;
    TLoginPrompt prompt;
    prompt.Caption = Caption;
    prompt.GroupCaption = GroupCaption;
    prompt.HasRemember = Remember != nullptr;
    prompt.Login = Login;
    prompt.Password = Password;
    // The start state comes from the password alone; the value the caller has in *Remember is not
    // read.
    prompt.Remember = !Password.isEmpty();
    if (!ui.Login(prompt)) return false;
    // A confirmed prompt with either field empty counts as cancelled, and the caller's variables
    // stay untouched.
    if (prompt.Login.isEmpty() || prompt.Password.isEmpty()) return false;
    Login = prompt.Login;
    Password = prompt.Password;
    if (Remember) *Remember = prompt.Remember;
    return true;
}

} // namespace

bool InputLogin(const QString& Caption, const QString& GroupCaption, QString& Login, QString& Password,
                bool& Remember) {
    return RunLogin(Caption, GroupCaption, Login, Password, &Remember);
}

bool InputLogin(const QString& Caption, const QString& GroupCaption, QString& Login, QString& Password) {
    return RunLogin(Caption, GroupCaption, Login, Password, nullptr);
}

// Both moves happen under one lock, so another thread sees either the old set or the new one. Keep
// the returned set if it is to be installed again later.
TUserPromptsUI SetUserPromptsUI(TUserPromptsUI UI) {
    std::lock_guard lock(UIMutex());
    TUserPromptsUI previous = std::move(InstalledUI());
    InstalledUI() = std::move(UI);
    return previous;
}

TUserPromptsUI UserPromptsUI() {
    return CurrentUI();
}

// ---------------------------------------------------------------------------
// Scripted replies

struct TPromptAnswerer::TState {
    enum TAnswerKind { akButton, akPassword, akLogin, akCancel };
    // One scripted reply. Kind tells which of the other fields count; akCancel uses none of them.
    struct TAnswer {
        TAnswerKind Kind = akButton;
        int Button = 0;
        QString Login;
        QString Password;
        bool Remember = false;
        bool HasCheck = false; // a box: also sets its check box
        bool Checked = false;
    };
    mutable std::mutex Mutex;
    std::deque<TAnswer> Answers;
    QList<TCall> Calls;
    int Unanswered = 0;

    // The next answer when it fits (one of Kinds or Cancel); removed from
    // the queue.
    bool Take(TAnswerKind Kind, TAnswer& Answer) {
        if (Answers.empty()) return false;
        const TAnswer& next = Answers.front();
        if (next.Kind != Kind && next.Kind != akCancel) return false;
        Answer = next;
        Answers.pop_front();
        return true;
    }

    // A prompt: records the call and, unless the next answer is Cancel or
    // none fits, hands the answer to `fill`; true on OK.
    template <class Fill> bool AnswerPrompt(TAnswerKind Kind, TCall call, Fill fill) {
        std::lock_guard lock(Mutex);
        TAnswer answer;
        bool ok = false;
        if (Take(Kind, answer)) {
            ok = answer.Kind != akCancel;
            if (ok) fill(answer);
        } else
            ++Unanswered;
        call.Answer = ok ? 1 : 0;
        Calls.append(call);
        return ok;
    }
};

TPromptAnswerer::TPromptAnswerer() : FState(std::make_shared<TState>()) {
    // The handlers capture the shared state and not this object. A thread that copied the set just
    // before the answerer is destroyed can therefore still run its handler.
    std::shared_ptr<TState> state = FState;
    TUserPromptsUI ui;
    ui.MessageBox = [state](QObject*, const QString& Text, const QString& Caption, int Flags) {
        std::lock_guard lock(state->Mutex);
        TCall call;
        call.Kind = pkBox;
        call.Text = Text;
        call.Caption = Caption;
        call.Flags = Flags;
        TState::TAnswer answer;
        // The scripted id is returned as it is, without a check that Flags offer that button.
        if (state->Take(TState::akButton, answer))
            call.Answer = answer.Kind == TState::akCancel ? IDCANCEL : answer.Button;
        else {
            call.Answer = MessageBoxDefaultButton(Flags);
            ++state->Unanswered;
        }
        state->Calls.append(call);
        return call.Answer;
    };
    ui.CaptionedMessageDialog = [state](const QString& Caption, const QString& Text, bool& Show, int CheckTextID,
                                        int, int) {
        std::lock_guard lock(state->Mutex);
        TCall call;
        call.Kind = pkBox;
        call.Text = Text;
        call.Caption = Caption;
        call.Note = CheckTextID > 0 ? GetLangStr(CheckTextID) : QString();
        TState::TAnswer answer;
        // With no fitting answer the question counts as confirmed, as it does when no window is
        // installed.
        call.Answer = IDOK;
        if (state->Take(TState::akButton, answer)) {
            call.Answer = answer.Kind == TState::akCancel ? IDCANCEL : answer.Button;
            // Show is the opposite of the tick: a scripted Checked of true sets it to false.
            // Without HasCheck it keeps the caller's value.
            if (answer.HasCheck) Show = !answer.Checked;
        } else {
            ++state->Unanswered;
        }
        state->Calls.append(call);
        return call.Answer == IDOK;
    };
    // Copies the captioned handler, so this must follow its assignment above. Both forms thus
    // share one queue and one record, this one with an empty caption.
    ui.MessageDialog = [Captioned = ui.CaptionedMessageDialog](const QString& Text, bool& Show, int CheckTextID,
                                                               int OKTextID, int CancelTextID) {
        return Captioned(QString(), Text, Show, CheckTextID, OKTextID, CancelTextID);
    };
    ui.Password = [state](TPasswordPrompt& Prompt) {
        TCall call;
        call.Kind = pkPassword;
        call.Text = Prompt.Prompt;
        call.Caption = Prompt.Caption;
        call.Note = Prompt.Note;
        call.AllowEmpty = Prompt.AllowEmpty;
        call.HasRemember = Prompt.HasRemember;
        return state->AnswerPrompt(TState::akPassword, call, [&](const TState::TAnswer& answer) {
            Prompt.Password = answer.Password;
            Prompt.Remember = answer.Remember;
        });
    };
    ui.Login = [state](TLoginPrompt& Prompt) {
        TCall call;
        call.Kind = pkLogin;
        call.Caption = Prompt.Caption;
        // The group caption is stored in Note, and Text stays empty for a login.
        call.Note = Prompt.GroupCaption;
        call.HasRemember = Prompt.HasRemember;
        return state->AnswerPrompt(TState::akLogin, call, [&](const TState::TAnswer& answer) {
            Prompt.Login = answer.Login;
            Prompt.Password = answer.Password;
            Prompt.Remember = answer.Remember;
        });
    };
    // Done last, when the handlers are complete, since other threads may call them from here on.
    FPrevious = SetUserPromptsUI(std::move(ui));
}

// Nested answerers must be destroyed in reverse order of creation, because each one reinstalls the
// set it found. Answers left in the queue are dropped silently; ask Pending first.
TPromptAnswerer::~TPromptAnswerer() {
    SetUserPromptsUI(std::move(FPrevious));
}

// Leaves HasCheck false, so a question window answered this way does not change Show.
void TPromptAnswerer::AnswerButton(int ButtonID) {
    std::lock_guard lock(FState->Mutex);
    TState::TAnswer answer;
    answer.Kind = TState::akButton;
    answer.Button = ButtonID;
    FState->Answers.push_back(answer);
}

void TPromptAnswerer::AnswerButton(int ButtonID, bool Checked) {
    std::lock_guard lock(FState->Mutex);
    TState::TAnswer answer;
    answer.Kind = TState::akButton;
    answer.Button = ButtonID;
    answer.HasCheck = true;
    answer.Checked = Checked;
    FState->Answers.push_back(answer);
}

// An empty password is handed over as confirmed and recorded with Answer 1, yet InputPassword
// returns false when it does not allow an empty one.
void TPromptAnswerer::AnswerPassword(const QString& Password, bool Remember) {
    std::lock_guard lock(FState->Mutex);
    TState::TAnswer answer;
    answer.Kind = TState::akPassword;
    answer.Password = Password;
    answer.Remember = Remember;
    FState->Answers.push_back(answer);
}

void TPromptAnswerer::AnswerLogin(const QString& Login, const QString& Password, bool Remember) {
    std::lock_guard lock(FState->Mutex);
    TState::TAnswer answer;
    answer.Kind = TState::akLogin;
    answer.Login = Login;
    answer.Password = Password;
    answer.Remember = Remember;
    FState->Answers.push_back(answer);
}

// Fits both boxes and prompts, so it is used up by whichever question comes next.
void TPromptAnswerer::AnswerCancel() {
    std::lock_guard lock(FState->Mutex);
    TState::TAnswer answer;
    answer.Kind = TState::akCancel;
    FState->Answers.push_back(answer);
}

// A copy taken under the lock; later calls do not appear in it.
QList<TPromptAnswerer::TCall> TPromptAnswerer::Calls() const {
    std::lock_guard lock(FState->Mutex);
    return FState->Calls;
}

int TPromptAnswerer::Pending() const {
    std::lock_guard lock(FState->Mutex);
    return int(FState->Answers.size());
}

int TPromptAnswerer::Unanswered() const {
    std::lock_guard lock(FState->Mutex);
    return FState->Unanswered;
}
