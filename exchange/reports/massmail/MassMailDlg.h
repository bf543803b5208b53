#pragma once
// TMassMailDialog: the mass mail window, in which one message is written for
// many recipients (contacts and collected addresses): sender identity,
// recipient-name format, address field, subject, an HTML or plain-text body
// with attachments, a live preview for the selected recipient, and saved
// projects. At most one exists; it frees itself when closed and when the
// database closes. Sending and the merge are MassMail.h and MassMailMerge.h.

#include "modules/editor/spelling/RVHunSpell.h"
#include "ui/foundation/Forms.h"

#include <QColor>
#include <QElapsedTimer>
#include <QSize>
#include <functional>
#include <QList>
#include <QPoint>
#include <QSet>
#include <QString>
#include <QtGlobal>
#include <memory>
#include <vector>

class QAction;
class QComboBox;
class QFontComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTimer;
class QToolBar;
class QToolButton;
class QTextImageFormat;
class TAttachmFrame2;
class TContact;
class TContactView;
class TDB;
class TMailAccountList;
class TREHunSpell;
class TTemplateList;
class TWebBrowser;

class TMassMailDialog : public TAppWindowForm {
public:
    TMassMailDialog();
    ~TMassMailDialog() override;

    // --- state ---------------------------------------------------------------
    TDB* FDB = nullptr;
    QString FContacts;
    qint64 FidAccount = 0;
    std::unique_ptr<TContactView> FContView, FCollAdrView;
    std::unique_ptr<TMailAccountList> FAccounts;
    QList<qint32> FFields;
    TWebBrowser* FHTMLEd = nullptr;
    bool FShowing = false;
    QColor FLastFontColor, FLastBackColor;
    // Present once the window was shown the first time.
    std::unique_ptr<TTemplateList> FNewsLetters;
    qint64 FidTemplate = 0;
    bool FSourceWasActive = false;
    std::unique_ptr<TREHunSpell> FREHunSpell;
    QString FNewWord;
    // Proportional picture resizing with Shift.
    int FResizingImg = -1;
    bool FImgResizing = false;
    int FCurrWidth = 0, FCurrHeight = 0;
    int FOrigImgWidth = 0, FOrigImgHeight = 0;
    bool FShiftPressed = false;
    // The local picture files the user put into the editor: the only local
    // files that become inline pictures.
    QSet<QString> FUserPictureFiles;

    // --- controls ------------------------------------------------------------
    QListWidget* ContactsLB = nullptr;
    QMenu* ContactsPM = nullptr;
    QAction *EditMI = nullptr, *MembersMI = nullptr;
    QPushButton* AddRecBtn = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QWidget* SenderPnl = nullptr;
    QComboBox* SenderCB = nullptr;
    QComboBox* NameCB = nullptr;
    QComboBox* EmailsCB = nullptr;
    QLineEdit* SubjectEd = nullptr;
    QTabWidget* TextPC = nullptr;
    QWidget* WYSIWYGTS = nullptr;
    QWidget* SourceTS = nullptr;
    QWidget* Panel5 = nullptr;
    QWidget* BodyPnl = nullptr;
    QToolBar* FormatTB = nullptr;
    QToolBar* TBXToolbar3 = nullptr;
    QFontComboBox* FontsCB = nullptr;
    QComboBox* FontSizeCB = nullptr;
    QAction *FontColorMI = nullptr, *BackColorMI = nullptr;
    QMenu* InsertFieldTBSMI = nullptr;
    QMenu* EmojiSMI = nullptr;
    TAttachmFrame2* AttachmFrame2 = nullptr;
    QPlainTextEdit* HTMLSrcEd = nullptr;
    QRadioButton *HTMLRB = nullptr, *PlainTextRB = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QLineEdit *PreviewToEd = nullptr, *PreviewSubjEd = nullptr;
    TWebBrowser* HTML = nullptr;
    QPushButton *CancelBtn = nullptr, *OpenProjectBtn = nullptr, *SaveProjectBtn = nullptr;
    QToolButton* OKBtn = nullptr;
    QMenu* OKPM = nullptr;
    QAction* OKMI = nullptr;
    QMenu* EditPM = nullptr;
    QMenu* InsertFieldMI = nullptr;
    QAction *AddToDictMI = nullptr, *IgnoreWordMI = nullptr;
    QTimer* Timer1 = nullptr;
    QTimer* ShiftTimer = nullptr;

    // The editor's commands by name ("Bold", "InsTable", ...).
    QAction* Action(const QString& Name) const;

    // --- behaviour -----------------------------------------------------------
    void FormCreate();
    void FormShow();
    void LoadRecipients();
    void UpdateCountCaption();
    void UpdatePreview();
    void TextChange();
    void ContactsLBKeyDelete();
    void EditMIClick();
    void MembersMIClick();
    // The address field list after the recipients changed.
    void RefillEMailFields();
    // Whether the list entry has a valid address in the chosen field.
    bool EntryValid(int Row) const;
    // The colour the list draws an entry's text in: red (light red in the
    // dark theme) without a valid address, else Normal.
    QColor EntryTextColor(int Row, const QColor& Normal) const;
    TContact* EntryContact(int Row) const;
    std::vector<TContact*> Recipients() const;
    qint32 ChosenAddressField() const;
    qint64 ChosenIdentity() const;
    void ChooseSender(qint64 idIdentity);
    // The hint text of a list entry: the used fields with their values.
    QString EntryHint(int Row) const;

    void OKBtnClick(bool WithProject);
    void CancelBtnClick();
    void SaveProjectBtnClick();
    void OpenProjectBtnClick();
    void HTMLRBClick(bool ByUser);
    void SetEditorText(const QString& Text);
    void SourceTSShow();
    void HTMLSrcEdChange();
    void ShowModeControls();
    void ThemeChanged();
    void LanguageChanged() override;
    void RebuildInsertFieldMenu(QMenu* Menu, QWidget* Target);

    // The editor: body HTML and text.
    TWebBrowser* CreateEditor();
    QString BodyHTML() const;
    void SetBodyHTML(const QString& Inner);
    QString BodyPlainText() const;
    QString MailFontCSS() const;
    void HTMLEdChange();
    void HTMLEdKeyDown(int& Key, Qt::KeyboardModifiers Shift);
    void HTMLEdMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, QPoint At);
    void HTMLEdMouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, QPoint At);
    void HTMLEdMouseMove(Qt::KeyboardModifiers Shift, QPoint At);
    void HTMLEdDisplayChanged();
    void UpdateActions();
    void EditorEntered(bool Entered);
    void InsTableExecute();
    void InsImageExecute();
    void InsSymbolExecute();
    void InsDateTimeExecute(bool WithDialog);
    void InsHyperlinkExecute();
    void PasteExecute();
    void PastePlainExecute();
    void FontsCBChange();
    void FontSizeCBChange();
    void ApplyColor(bool Back, const QColor& Color);
    void EmojiCellClick(int Index);
    // The palette follows the emoji store: shown with the emoji family,
    // usable once the list is loaded.
    void UpdateEmojiMenu();
    void Timer1Timer();
    void ShowSpellMenu(QWidget* Sender, int X, int Y, QString& Word, TSpellPopupOption& Result);
    void SpellItemClick(QAction* Item);
    // Picture resizing with Shift: the resize start, each step, the end.
    void PictureResizeStart(int Position);
    void PictureResizeStep(int Width, int Height);
    void PictureResizeEnd();
    void ShiftTimerTimer();
    void ApplyProportionalSize();
    void SetPictureSize(QSize Size);
    // A picture's own size, read from its source; empty when unreadable.
    static QSize NaturalPictureSize(const QString& Source);

    // The contacts module's editor and picker the window opens; tests
    // replace them.
    static std::function<bool(TDB& DB, qint64 ID)> FEditContact;
    // Whether Shift is held (the keyboard's state).
    static std::function<bool()> FShiftHeld;
    static std::function<bool(TDB& DB, const QString& Caption, QString& IDs)> FSelectContacts;

protected:
    bool event(QEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void moveEvent(QMoveEvent* Event) override;

private:
    void CreateFormatCommands(QWidget* Host);
    void CreateMenus();
    void RememberRect();
    void DoTextChange(bool Recount);
    int FValidCount = 0;
    std::vector<char> FValid;
    QElapsedTimer FMouseUpTime;
    bool FLeftDown = false;
    bool FModeHandlerOn = false;
    bool FEditorEntered = false;
    std::function<void(QWidget* Target, const QPoint& Global)> FEditPopup;
    std::vector<QToolButton*> FEmojiCells;
};

// Opens the mass mail window for the contacts and collected addresses of
// ContactIDs (comma-separated), idAccount the account to send with (0 for
// the default); an open window only comes to the front.
void ExecuteMassMailDialog(TDB& DB, const QString& ContactIDs, qint64 idAccount);
// The open window, null when there is none.
TMassMailDialog* MassMailDialog();
// Whether a mail account can send: the mail module is on, a default account
// exists, and it is a POP3 account or has an Outbox.
bool HasSendingMassMailAccount(TDB& DB);
