#pragma once
// TCannedRespDialog: the list of canned responses (templates of the kind
// ttCannedResponse with their inline pictures as attachments whose parent
// is the template) or of one sender identity's signatures, with the small
// HTML editor below the list. Stand-alone it stores on its own OK in one
// transaction. Embedded in the account editor or the identity dialog it
// writes into the identity in memory only and hands its attachment lists
// to the host, whose OK stores them in its own transaction.

#include "core/utils/FileUtils.h"
#include "ui/foundation/Forms.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QComboBox;
class QKeySequenceEdit;
class QLabel;
class QPushButton;
class QSplitter;
class QTableWidget;
class TAttachmentList;
class TDB;
class THTMLEditFrame;
class TMailIdentity;
class TMailIdentityList;
class TTemplate;
class TTemplateList;

// The list's name of an HTML text: its plain text's first line, trimmed, cut
// to 27 characters and "..." when longer (never inside a surrogate pair).
QString CannedRespShortName(const QString& HTML);

class TCannedRespDialog : public TParentModalForm {
public:
    // Identity: signatures mode. Embedded: shown inside a host's panel.
    TCannedRespDialog(TDB& DB, QWidget* Owner, TMailIdentity* Identity = nullptr, bool Embedded = false);
    ~TCannedRespDialog() override;

    QString FNewHTML;
    TAttachmentList* FNewAtt = nullptr;
    std::unique_ptr<TTemplateList> FRespList;
    std::vector<std::unique_ptr<TAttachmentList>> FAttachmentLists;
    TMailIdentity* FIdentity = nullptr;
    int FDefSignIndex = -1;
    int FDefRepSignIndex = -1;
    bool FEmbedded = false;

    QWidget *TopPan, *BottomPan, *DefaultsPan;
    QLabel *ListLab, *TextLab, *ShortCutLab, *DefaultsLab, *DefNewLab, *DefRepLab;
    QTableWidget* ListSG;
    QPushButton *AddBtn, *DeleteBtn, *MoveUpBtn, *MoveDownBtn, *OKBtn, *CancelBtn;
    QSplitter* Splitter;
    THTMLEditFrame* HTMLEditFrame1;
    QKeySequenceEdit* ShortCutHK;
    QComboBox *DefNewCB, *DefRepCB;

    // The template of a grid row; null for an empty row.
    TTemplate* RowTemplate(int Row) const;
    int RowCount() const;

    void FormShow();
    void ListSGSelectCell(int Row);
    void TextChanged();
    // Reads the editor's text now when a change is still waiting for it.
    void FlushText();
    void ListSGSetEditText(int Row, const QString& Value);
    void ListSGExit();
    void AddBtnClick();
    void DeleteBtnClick();
    void MoveUpBtnClick(bool Up);
    void UpdateButtons();
    void FillDefaults();
    void DefNewCBChange();
    void DefRepCBChange();
    void ShortCutHKChange();
    void OKBtnClick();
    // Canned responses mode: the store of OK, in one transaction; throws.
    void StoreResponses();
    // Signatures mode: the identity's signature list and default indexes
    // from the rows (memory only); embedded, the attachment lists go to the
    // hand-over below.
    void SaveToIdentity();
    // Binds the embedded editor to another identity (loaded afresh).
    void BindIdentity(TMailIdentity* Identity);
    // Stores (and trims to what the texts use) every attachment list; the
    // caller holds the transaction.
    void StoreAttachmentLists();

    // The shortcut table's row refresh after a commit (the main window's;
    // tests replace it).
    static std::function<void()> AfterShortcutsChanged;
    // Runs inside OK's transaction after every write (tests make it fail).
    static std::function<void()> BeforeCommit;

    // Attachment lists of signatures saved by embedded editors, waiting for
    // the host's OK. The host stores them in its transaction, or discards
    // them on Cancel.
    // Each list goes with its identity in Identities: only the pictures its
    // signatures use are stored; lists of identities gone or marked for
    // deletion (account id -1) are not stored.
    static void StorePendingSignatureAttachments(const TMailIdentityList& Identities);
    static void DiscardPendingSignatureAttachments();
    static bool HasPendingSignatureAttachments();

protected:
    void resizeEvent(QResizeEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    TAttachmentList* AttachmentListOf(TTemplate* Template);
    void SelectRow(int Row);
    void SetRows(const std::vector<TTemplate*>& Rows);
    QString ShortCutText(quint16 ShortCut) const;
    bool AskShortcutOwner(const QString& Owner, const QString& Key);
    void LoadFromIdentity();
    void MarkUnstored();

    TDB* FDB;
    std::vector<TTemplate*> FRows;
    int FCurrentRow = -1;
    bool FShown = false;
    bool FLoadingRow = false;
    // A burst of edits reads the editor's text once (large fragments).
    bool FTextPending = false;
    // Shortcut changes made by OK, applied after the commit.
    std::vector<int> FClearedCommands;
    QStringList FClearedTags;
};

// The stand-alone dialogs; the hooks of ui/foundation/CannedRespHook.h.
void RunCannedRespDialog(QWidget* Owner, TDB& DB, const QString& HTML, TAttachmentList* Attachments);
bool RunSignaturesDialog(QWidget* Composer, TMailIdentity& Identity);
// Fills SetShowCannedRespDialogHook and SetShowSignaturesDialogHook.
void InstallCannedRespDialog();
