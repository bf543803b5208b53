#pragma once
// Questions to the user that code of every layer asks: the standard message
// box, the free-disk-space check, and the password and login prompts. Core
// has no widgets, so the windows are installed behind these functions by the
// widget layer at start-up. Until then (no user interface, most tests) a box
// writes its text to the log and answers its default button, and a prompt
// answers false and changes nothing. TPromptAnswerer scripts the replies for
// tests of code that asks.
//
// Any thread may call these functions; the installed windows run on the
// user-interface thread and the calling thread waits for the answer.

#include <QList>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>

class QObject;

// Message-box flags, with the values of the Windows message box.
// Buttons (the low four bits).
constexpr int MB_OK = 0x0;
constexpr int MB_OKCANCEL = 0x1;
constexpr int MB_ABORTRETRYIGNORE = 0x2;
constexpr int MB_YESNOCANCEL = 0x3;
constexpr int MB_YESNO = 0x4;
constexpr int MB_RETRYCANCEL = 0x5;
constexpr int MB_CANCELTRYCONTINUE = 0x6;
constexpr int MB_TYPEMASK = 0xF;
// Icons.
constexpr int MB_ICONHAND = 0x10;
constexpr int MB_ICONERROR = MB_ICONHAND;
constexpr int MB_ICONSTOP = MB_ICONHAND;
constexpr int MB_ICONQUESTION = 0x20;
constexpr int MB_ICONEXCLAMATION = 0x30;
constexpr int MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr int MB_ICONASTERISK = 0x40;
constexpr int MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr int MB_ICONMASK = 0xF0;
// Default button (from the left, counting the Help button last).
constexpr int MB_DEFBUTTON1 = 0x0;
constexpr int MB_DEFBUTTON2 = 0x100;
constexpr int MB_DEFBUTTON3 = 0x200;
constexpr int MB_DEFBUTTON4 = 0x300;
constexpr int MB_DEFMASK = 0xF00;
// Modality and window options; accepted, the box is always modal.
constexpr int MB_APPLMODAL = 0x0;
constexpr int MB_SYSTEMMODAL = 0x1000;
constexpr int MB_TASKMODAL = 0x2000;
constexpr int MB_HELP = 0x4000;
constexpr int MB_SETFOREGROUND = 0x10000;
constexpr int MB_TOPMOST = 0x40000;

// Button ids that a box answers.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
constexpr int IDCLOSE = 8;
constexpr int IDHELP = 9;
constexpr int IDTRYAGAIN = 10;
constexpr int IDCONTINUE = 11;

// The button ids of the box that Flags describe, left to right (Help last
// when MB_HELP is set). An unknown button kind gives the OK box.
QList<int> MessageBoxButtons(int Flags);
// The button a box answers when nobody presses one: the one MB_DEFBUTTONn
// names, the first when there are fewer buttons.
int MessageBoxDefaultButton(int Flags);

// The standard message box for Wnd (a widget; nil: owned by the program's
// active window). Returns the pressed button's id.
int ShowMessageBox(const QString& Text, const QString& Caption, int Flags);
int ShowMessageBoxOwned(QObject* Wnd, const QString& Text, const QString& Caption, int Flags);
// The program's question window: the program title as caption, the text,
// a check box (captioned with language text CheckTextID when that is above
// 0) ticked when Show is false, and two buttons with the language texts
// OKTextID and CancelTextID. True when the first button was pressed;
// afterwards Show is the negation of the check box. Without a user
// interface: logged, true, Show unchanged.
bool ShowMessageDialog(const QString& Text, bool& Show, int CheckTextID, int OKTextID, int CancelTextID);
// The same window with its own Caption (empty: the program title).
bool ShowMessageDialog(const QString& Caption, const QString& Text, bool& Show, int CheckTextID, int OKTextID,
                       int CancelTextID);

// True when Path's file system has at least Needed bytes free for the user,
// or when its free space cannot be read. While it has fewer, asks the user
// (OK: look again, the user may have freed space; Cancel: false).
bool CheckDiskSpace(const QString& Path, qint64 Needed);

// The password prompt. Password is the initial text and is written only on
// OK, like *Remember (the remember box is shown only when Remember is
// given). An empty Caption keeps the prompt's own caption. Owner nil: owned
// by the program.
bool InputPassword(QObject* Owner, const QString& Prompt, QString& Password, const QString& Caption,
                   bool AllowEmpty, const QString& Note, bool* Remember);
bool InputPassword(const QString& Prompt, QString& Password, const QString& Caption, bool AllowEmpty,
                   const QString& Note);
// No prompt, no note, an empty password not allowed.
bool InputPassword(QString& Password, const QString& Caption);

// The login prompt: a login name and its password. The remember box starts
// checked exactly when Password is not empty. On OK Login, Password and
// Remember are written; on Cancel nothing.
bool InputLogin(const QString& Caption, const QString& GroupCaption, QString& Login, QString& Password,
                bool& Remember);
// The same without the remember box.
bool InputLogin(const QString& Caption, const QString& GroupCaption, QString& Login, QString& Password);

// What a password prompt is asked and, after true, what the user confirmed.
struct TPasswordPrompt {
    QObject* Owner = nullptr;
    QString Prompt;
    QString Caption;
    QString Note;
    bool AllowEmpty = false;
    bool HasRemember = false;
    // In: the initial values. Out (only when the prompt answers true): the
    // typed password and the remember box.
    QString Password;
    bool Remember = false;
};

// What a login prompt is asked and, after true, what the user confirmed.
struct TLoginPrompt {
    QString Caption;
    QString GroupCaption;
    bool HasRemember = false;
    QString Login;
    QString Password;
    bool Remember = false;
};

// The widget layer's part. Each member is called on the thread that asks;
// it hands the work to the user-interface thread itself. An empty member
// keeps the fallback (log and default button, or false).
struct TUserPromptsUI {
    std::function<int(QObject* Wnd, const QString& Text, const QString& Caption, int Flags)> MessageBox;
    std::function<bool(const QString& Text, bool& Show, int CheckTextID, int OKTextID, int CancelTextID)>
        MessageDialog;
    // The question window with a caption; empty: MessageDialog, without the
    // caption.
    std::function<bool(const QString& Caption, const QString& Text, bool& Show, int CheckTextID, int OKTextID,
                       int CancelTextID)>
        CaptionedMessageDialog;
    std::function<bool(TPasswordPrompt& Prompt)> Password;
    std::function<bool(TLoginPrompt& Prompt)> Login;
};
// Installs the user interface and returns the one installed before.
TUserPromptsUI SetUserPromptsUI(TUserPromptsUI UI);
TUserPromptsUI UserPromptsUI();

// Scripted replies for tests: while one exists, it answers every box and
// prompt from its queue, in order, and records what was asked (never the
// typed values). A box takes the next answer when that is a button or
// Cancel (IDCANCEL); a prompt takes the next answer when that is typed
// values of its kind or Cancel (false). Nothing fitting queued: the box
// answers its default button, the prompt false, and the call is counted in
// Unanswered(). The previous user interface comes back on destruction.
// Thread-safe.
class TPromptAnswerer {
public:
    enum TKind { pkBox, pkPassword, pkLogin };
    struct TCall {
        TKind Kind = pkBox;
        QString Text;            // box text or password prompt
        QString Caption;         // caption (login: also the group caption in Note)
        QString Note;            // question window: its check box text
        int Flags = 0;           // boxes
        bool AllowEmpty = false; // password prompts
        bool HasRemember = false;
        int Answer = 0; // the button id; for prompts 1 = OK, 0 = Cancel
    };

    TPromptAnswerer();
    ~TPromptAnswerer();
    TPromptAnswerer(const TPromptAnswerer&) = delete;
    TPromptAnswerer& operator=(const TPromptAnswerer&) = delete;

    void AnswerButton(int ButtonID);
    // The question window: IDOK for the first button, else the second;
    // the check box left ticked or not.
    void AnswerButton(int ButtonID, bool Checked);
    void AnswerPassword(const QString& Password, bool Remember = false);
    void AnswerLogin(const QString& Login, const QString& Password, bool Remember = false);
    // A box answers IDCANCEL, a prompt false.
    void AnswerCancel();

    QList<TCall> Calls() const;
    int Pending() const;    // queued answers not yet used
    int Unanswered() const; // calls that found no fitting answer

private:
    struct TState;
    std::shared_ptr<TState> FState;
    TUserPromptsUI FPrevious;
};
