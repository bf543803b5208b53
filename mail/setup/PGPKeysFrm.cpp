/*
 * Shows the OpenPGP keys as a tree and runs the commands on them, from import and export to
 * certifying, revoking and mailing. Key data lives in two places, the database rows of FKeys and
 * the GnuPG keyring behind FKeyring; a command that changes one brings the other into line before
 * LoadKeys rebuilds the tree. Each tree item carries a TNode whose numbers index FShown and
 * FPackets, and SelectedNode turns the current item back into one. UpdateActions derives from that
 * node which commands are enabled. ShowPGPKeysForm makes the single window, which is freed before
 * the database closes.
 */
#include "mail/setup/PGPKeysFrm.h"

#include "ui/foundation/DialogService.h"

#include "core/db/DB.h"
#include "core/db/DBEvents.h"
#include "core/items/Attachment.h"
#include "core/platform/FormatText.h"
#include "core/platform/VexaError.h"
#include "core/settings/ActionLog.h"
#include "core/utils/FileUtils.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "mail/messages/MsgEditFrm.h"
#include "mail/messages/PGPArmor.h"
#include "mail/messages/PGPKeys.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailHeaderText.h"
#include "mail/setup/MailSetup.h"
#include "mail/setup/PGPKeyDlgs.h"
#include "mail/setup/SetupDialogs_p.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/WindowUtils.h"
#include "core/settings/SettingsLayout.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QResizeEvent>
#include <QScreen>
#include <QSaveFile>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <gpgme++/context.h>
#include <gpgme++/data.h>
#include <gpgme++/gpgsignkeyeditinteractor.h>
#include <gpgme++/importresult.h>
#include <gpgme++/interfaces/passphraseprovider.h>
#include <gpg-error.h>

#include <cstring>

using SetupDialogs::TextOr;

namespace {

// The one window, or null. The QPointer goes null by itself when the window is destroyed, so a
// window that Qt deletes on close leaves no dangling pointer for the entry points below.
QPointer<TPGPKeysForm>& PGPFormInstance() {
    static QPointer<TPGPKeysForm> Form;
    return Form;
}

// Pairs of caption and pattern, all split by "|". The first pair joins the five key extensions;
// the last lets the user pick a file with some other name.
const QString KeyFilesFilter = QStringLiteral(
    "All key files (*.pgp;*.asc;*.txt;*.pkr;*.pubpkr)|*.pgp;*.asc;*.txt;*.pkr;*.pubpkr|*.pgp|*.pgp|*.asc|*.asc|"
    "*.txt|*.txt|*.pkr|*.pkr|*.pubpkr|*.pubpkr|All files|*.*");
const QString SaveFilter = QStringLiteral("*.asc|*.asc|*.pgp|*.pgp");

// Turns GnuPG's hexadecimal key id into the number by which FKeys and FKeyring look keys up. GpgME
// returns a null pointer for a missing id, which is read here as empty text.
qint64 PGPIDOf(const char* Hex) {
    return PGPKeyIDFromText(QString::fromLatin1(Hex ? Hex : ""));
}

// Seconds since 1970 in UTC, as OpenPGP stores its times, shown in the user's own time zone and
// date format.
QString PGPLocalTime(qint64 Seconds) {
    return DateTimeToStr(TDateTime::FromQDateTime(QDateTime::fromSecsSinceEpoch(Seconds).toLocalTime()));
}

// Upper-cases the digits and sets a colon between pairs: "a1b2c3" becomes "A1:B2:C3". With an odd
// number of digits the last group has one digit, and null gives empty text.
QString ColonFingerprint(const char* Hex) {
    const QString Digits = QString::fromLatin1(Hex ? Hex : "").toUpper();
    QStringList Pairs;
    for (qsizetype i = 0; i < Digits.size(); i += 2) Pairs << Digits.mid(i, 2);
    return Pairs.join(u':');
}

void ShowPGPError(QWidget* Owner, int TextID) {
    ShowMessageBoxOwned(Owner, GetLangStr(TextID), GetLangStr(80), MB_OK | MB_ICONERROR);
}

// One pass phrase for one attempt: a second request within the attempt
// means it was wrong, and the attempt ends.
class TOneTryPassphrase : public GpgME::PassphraseProvider {
public:
    // The pass phrase is kept as UTF-8 bytes so that the destructor can overwrite this copy with
    // zeros.
    explicit TOneTryPassphrase(const QString& P) : FPass(P.toUtf8()) {}
    ~TOneTryPassphrase() override { FPass.fill('\0'); }
    // How often the library asked. SignOrRevoke reads it after a failure: above zero means that a
    // pass phrase was wanted, so asking the user for one makes sense.
    int Asked = 0;
    char* getPassphrase(const char*, const char*, bool, bool& Canceled) override {
        // The first request gets the phrase. A second one means GnuPG turned it down; cancelling
        // then ends the operation, where the same wrong answer would be given again and again.
        if (++Asked > 1) {
            Canceled = true;
            return nullptr;
        }
        // GpgME++ releases the returned text with free(), so it has to come from malloc, as strdup
        // provides; a pointer into FPass would be freed wrongly.
        return strdup(FPass.constData());
    }

private:
    QByteArray FPass;
};

// 16 MiB, or 16,777,216 bytes. A file of just this size is still read, one byte more is refused.
constexpr qint64 MaxKeyFileSize = 16 * 1024 * 1024;

} // namespace

// --- File dialogs ------------------------------------------------------------

QStringList PGPOpenKeyFiles(QWidget* Owner) {
    // A cancelled dialog gives an empty list, for which ImportFiles does nothing and shows no
    // error.
    TFileQuestion Question;
    Question.Owner = Owner;
    Question.Filter = KeyFilesFilter;
    Question.DefaultExt = QStringLiteral("pgp");
    QStringList Files;
    if (!Dialogs().OpenFiles(Question, Files)) return {};
    return Files;
}

// Asks for a target with Proposed as the suggested name. Empty text means that the user cancelled,
// and the export commands then return without a message.
QString PGPSaveKeyFile(QWidget* Owner, const QString& Proposed) {
    QString FileName = Proposed;
    if (!AskSaveFile(Owner, FileName, SaveFilter, QStringLiteral("asc"))) return {};
    return FileName;
}

// Reads a whole key file into Data. False covers a file that cannot be opened, is empty or exceeds
// MaxKeyFileSize. The size is tested before readAll, so a huge file picked by mistake is not
// loaded into memory.
bool ReadPGPKeyFile(const QString& FileName, QByteArray& Data) {
    Data.clear();
    QFile F(FileName);
    if (!F.open(QIODevice::ReadOnly) || F.size() <= 0 || F.size() > MaxKeyFileSize) return false;
    Data = F.readAll();
    return !Data.isEmpty();
}

// The public key as armoured text, shared by file export, clipboard and mail. An empty export
// throws, so no caller goes on to write or send an armour block without a key in it.
QByteArray PGPArmouredPublicKey(TPGPKeyring& Keyring, const GpgME::Key& Key) {
    const QByteArray Binary = Keyring.ExportPublic(Key);
    if (Binary.isEmpty()) throw EVexaError(QStringLiteral("The public key cannot be exported"));
    return PGPArmor(Binary, TPGPArmorKind::PublicKey);
}

// --- The window --------------------------------------------------------------

TPGPKeysForm::TPGPKeysForm(TDB& DB)
    : FKeyring(std::make_unique<TPGPKeyring>()), FKeys(std::make_unique<TPGPKeyList>(DB)), FDB(&DB) {
    setObjectName(QStringLiteral("PGPKeysForm"));
    setWindowTitle(TextOr(4400, "OpenPGP Keys"));
    // Closing the window destroys it, and its key lists with it; the next ShowPGPKeysForm builds a
    // new one from the database.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* Bar = new QMenuBar(this);
    // Makes one menu action from a text id with its English fallback and binds it to a method. The
    // main menu and the context menu pass the same methods, so a command behaves alike in both.
    // The object name matters: UpdateActions finds the context menu's actions by it.
    auto Act = [this](QMenu* Menu, const char* Name, int Text, const char* Fallback, void (TPGPKeysForm::*Slot)()) {
        QAction* A = Menu->addAction(TextOr(Text, Fallback));
        A->setObjectName(QString::fromLatin1(Name));
        connect(A, &QAction::triggered, this, [this, Slot] { (this->*Slot)(); });
        return A;
    };
    QMenu* File = Bar->addMenu(TextOr(100, "File"));
    NewKeyMI = Act(File, "NewKeyMI", 4401, "New Key Pair...", &TPGPKeysForm::NewKeyMIClick);
    ImportKeysMI = Act(File, "ImportKeysMI", 4402, "Import Keys...", &TPGPKeysForm::ImportKeysMIClick);
    ExpPublKeyMI = Act(File, "ExpPublKeyMI", 4403, "Export Public Key...", &TPGPKeysForm::ExpPublKeyMIClick);
    ExpPrivKeysMI =
        Act(File, "ExpPrivKeysMI", 4431, "Export Private and Public Key...", &TPGPKeysForm::ExpPrivKeysMIClick);
    File->addSeparator();
    CloseMI = Act(File, "CloseMI", 41, "Close", &TPGPKeysForm::CloseMIClick);
    QMenu* Edit = Bar->addMenu(TextOr(20, "Edit"));
    CopyToClipbMI = Act(Edit, "CopyToClipbMI", 4405, "Copy to Clipboard", &TPGPKeysForm::CopyToClipbMIClick);
    ImpFromClipbMI = Act(Edit, "ImpFromClipbMI", 4406, "Import from Clipboard", &TPGPKeysForm::ImpFromClipbMIClick);
    Edit->addSeparator();
    DeleteMI = Act(Edit, "DeleteMI", 4407, "Delete", &TPGPKeysForm::DeleteMIClick);
    DeleteMI->setShortcut(QKeySequence::Delete);
    // The shortcut works wherever the focus is in this window. While DeleteMI is disabled, which
    // is so for anything but a key node, Qt does not trigger it.
    DeleteMI->setShortcutContext(Qt::WindowShortcut);
    SignMI = Act(Edit, "SignMI", 4408, "Sign", &TPGPKeysForm::SignMIClick);
    RevokeMI = Act(Edit, "RevokeMI", 4409, "Revoke", &TPGPKeysForm::RevokeMIClick);
    EmailsMI = Act(Edit, "EmailsMI", 4423, "E-mail Addresses...", &TPGPKeysForm::EmailsMIClick);
    PropertiesMI = Act(Edit, "PropertiesMI", 4411, "Properties", &TPGPKeysForm::PropertiesMIClick);
    QMenu* Actions = Bar->addMenu(TextOr(3205, "Actions"));
    EmailReceiptMI = Act(Actions, "EmailReceiptMI", 4412, "Send E-mail", &TPGPKeysForm::EmailReceiptMIClick);
    EmailKeyMI = Act(Actions, "EmailKeyMI", 4413, "E-mail Key", &TPGPKeysForm::EmailKeyMIClick);
    QMenu* Help = Bar->addMenu(TextOr(42, "Help"));
    HelpMI = Act(Help, "HelpMI", 42, "Help", &TPGPKeysForm::HelpMIClick);
    HelpMI->setProperty("HelpContext", 2249);

    auto* Main = new QVBoxLayout(this);
    Main->setMenuBar(Bar);
    ShowOtherCB = SetupDialogs::NewCheck("ShowOtherCB", 4414, "Show the keys of other people", this);
    ShowOtherCB->setChecked(true);
    connect(ShowOtherCB, &QCheckBox::clicked, this, [this] { ShowOtherCBClick(); });
    KeysVT = SetupDialogs::Named(new QTreeWidget(this), "KeysVT");
    KeysVT->setHeaderHidden(true);
    KeysVT->setColumnCount(1);
    KeysVT->setContextMenuPolicy(Qt::CustomContextMenu);
    Main->addWidget(ShowOtherCB);
    Main->addWidget(KeysVT, 1);

    KeysPM = new QMenu(this);
    KeysPM->setObjectName(QStringLiteral("KeysPM"));
    Act(KeysPM, "CopyPMI", 4418, "Copy", &TPGPKeysForm::CopyToClipbMIClick);
    Act(KeysPM, "PastePMI", 115, "Paste", &TPGPKeysForm::ImpFromClipbMIClick);
    Act(KeysPM, "DeletePMI", 34, "Delete", &TPGPKeysForm::DeleteMIClick);
    Act(KeysPM, "SignPMI", 4419, "Sign", &TPGPKeysForm::SignMIClick);
    Act(KeysPM, "RevokePMI", 4420, "Revoke", &TPGPKeysForm::RevokeMIClick);
    QMenu* Export = KeysPM->addMenu(TextOr(108, "Export"));
    Export->setObjectName(QStringLiteral("ExportPMI"));
    Act(Export, "ExpPublPMI", 4432, "Public Key...", &TPGPKeysForm::ExpPublKeyMIClick);
    Act(Export, "ExpPrivPMI", 4433, "Private and Public Key...", &TPGPKeysForm::ExpPrivKeysMIClick);
    Act(KeysPM, "EmailsPMI", 4423, "E-mail Addresses...", &TPGPKeysForm::EmailsMIClick);
    Act(KeysPM, "PropertiesPMI", 4411, "Properties", &TPGPKeysForm::PropertiesMIClick);
    connect(KeysVT, &QWidget::customContextMenuRequested, this, [this](const QPoint& P) {
        // Brings the enabled states up to date just before the menu appears under the pointer.
        UpdateActions();
        KeysPM->popup(KeysVT->viewport()->mapToGlobal(P));
    });
    connect(KeysVT, &QTreeWidget::currentItemChanged, this, [this] { UpdateActions(); });
    // "Import from Clipboard" depends on what other programs copy, so a change of the clipboard
    // has to refresh the actions even if the selection stays.
    connect(QApplication::clipboard(), &QClipboard::dataChanged, this, [this] { UpdateActions(); });
    // The last stored placement, fitted to the screen. When it gives no valid rectangle the window
    // starts at 480 by 360.
    const QRect Placement = FitRectToScreen(Settings::Layout::WindowBounds(QStringLiteral("PGPKeys")));
    if (Placement.isValid()) setGeometry(Placement);
    else resize(480, 360);
    // Must stay last: LoadKeys reads the check box, fills the tree and ends in UpdateActions,
    // which touches the menu actions and KeysPM made above.
    LoadKeys(true);
}

// Stores the window's position and new size. The visibility test keeps the sizes set while the
// constructor runs from being stored, and a maximized or full-screen size is left out so that the
// normal one survives.
void TPGPKeysForm::resizeEvent(QResizeEvent* Event) {
    TAppWindowForm::resizeEvent(Event);
    // Only sizes that fit the screen are a placement worth keeping.
    if (!isVisible() || isMaximized() || isFullScreen()) return;
    const QScreen* S = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!S) return;
    const QSize Screen = S->size();
    const QSize New = Event->size();
    // Six pixels of slack in each direction: on a screen 1920 wide a width of 1926 is stored, 1927
    // is not.
    if (New.width() > Screen.width() + 6 || New.height() > Screen.height() + 6) return;
    Settings::Layout::SetWindowBounds(QStringLiteral("PGPKeys"), QRect(geometry().topLeft(), New));
}

// The QPointer would clear itself only later, in the base class destructor. Clearing it here means
// that PGPKeysFormInstance() no longer returns a form whose own members are being destroyed. The
// comparison leaves the pointer alone if it holds another window.
TPGPKeysForm::~TPGPKeysForm() {
    if (PGPFormInstance() == this) PGPFormInstance() = nullptr;
}

void TPGPKeysForm::closeEvent(QCloseEvent* Event) {
    Event->accept();
}

namespace {

// A key: a ring with a bit; Small for a subkey.
void DrawPGPKey(QPainter& P, const QColor& Colour, bool Small) {
    P.setPen(QPen(Colour.darker(150), 1.2));
    P.setBrush(Colour);
    const qreal R = Small ? 2.5 : 3.2;
    const QPointF Ring(Small ? 5.5 : 4.8, Small ? 9.5 : 8.5);
    P.drawEllipse(Ring, R, R);
    const qreal End = Small ? 13 : 14.5;
    P.drawLine(QPointF(Ring.x() + R, Ring.y()), QPointF(End, Ring.y()));
    P.drawLine(QPointF(End - 1.5, Ring.y()), QPointF(End - 1.5, Ring.y() + 2.5));
    if (!Small) P.drawLine(QPointF(End - 4, Ring.y()), QPointF(End - 4, Ring.y() + 2));
}

// Draws one 16 by 16 icon on a transparent ground. The case numbers are the values NodeImage
// returns, so the two must change together: 0 key with secret part, 1 public key, 2 revocation, 3
// signature, 4 subkey, 5 user id.
QImage DrawPGPNodeImage(int Index) {
    QImage Image(16, 16, QImage::Format_ARGB32_Premultiplied);
    Image.fill(Qt::transparent);
    QPainter P(&Image);
    P.setRenderHint(QPainter::Antialiasing);
    const QColor Gold(0xE0, 0xB0, 0x30), Blue(0x5B, 0x7D, 0xA8), Red(0xC8, 0x30, 0x30);
    switch (Index) {
    case 0: // the pair: a key before a second one
        P.save();
        P.translate(2, -3);
        DrawPGPKey(P, Blue, true);
        P.restore();
        DrawPGPKey(P, Gold, false);
        break;
    case 1: DrawPGPKey(P, Gold, false); break;
    // Revocation and signature share the seal with its two ribbons; index 2 turns it red and adds
    // the cross.
    case 2: // a seal struck through
    case 3: {
        P.setPen(QPen(Index == 2 ? Red.darker(130) : Blue.darker(130), 1.2));
        P.setBrush(Index == 2 ? QColor(0xF4, 0xD0, 0xD0) : QColor(0xD6, 0xE4, 0xF2));
        P.drawEllipse(QPointF(8, 6.5), 4.5, 4.5);
        P.drawLine(QPointF(5.5, 10.5), QPointF(4.5, 15));
        P.drawLine(QPointF(10.5, 10.5), QPointF(11.5, 15));
        if (Index == 2) {
            P.setPen(QPen(Red, 1.6));
            P.drawLine(QPointF(5.5, 4), QPointF(10.5, 9));
            P.drawLine(QPointF(10.5, 4), QPointF(5.5, 9));
        }
        break;
    }
    case 4: DrawPGPKey(P, Blue, true); break;
    case 5: // a person
        P.setPen(QPen(Blue.darker(130), 1.2));
        P.setBrush(QColor(0xD6, 0xE4, 0xF2));
        P.drawEllipse(QPointF(8, 5), 3, 3);
        {
            QPainterPath Body;
            Body.moveTo(2.5, 15);
            Body.cubicTo(2.5, 9, 13.5, 9, 13.5, 15);
            Body.closeSubpath();
            P.drawPath(Body);
        }
        break;
    default: break;
    }
    return Image;
}

} // namespace

// The icons are drawn once, at the first call, and then kept for the life of the process. They are
// added in the order 0 to 5, so a position in the list equals the number from NodeImage.
const TImageList& PGPKeyNodeImages() {
    static TImageList* Images = [] {
        auto* List = new TImageList(nullptr, QStringLiteral("PGPKeyNodeImages"));
        for (int i = 0; i <= 5; ++i) List->Add(DrawPGPNodeImage(i));
        return List;
    }();
    return *Images;
}

// Rebuilds the tree and the two lists behind it. Full first reads the stored rows, puts them into
// the keyring and reads the identities again; without it the keyring is taken as it stands, which
// is enough after a command that has already updated it. Node numbers from before the call are
// void afterwards, as FShown and FPackets are refilled.
void TPGPKeysForm::LoadKeys(bool Full) {
    KeysVT->setUpdatesEnabled(false);
    KeysVT->clear();
    FShown.clear();
    FPackets.clear();
    if (Full) {
        FKeys->LoadAll();
        FKeys->StoreToKeyring(*FKeyring);
        FIdentities = PGPIdentityFromTexts(*FDB);
    }
    for (const GpgME::Key& K : FKeyring->PublicKeys()) {
        // With the box unchecked a key is shown if its whole first user id equals the "From" text
        // of one of the identities, ignoring case. A key whose matching user id comes second stays
        // hidden.
        if (!ShowOtherCB->isChecked() && !FIdentities.contains(PGPKeyNameOf(K), Qt::CaseInsensitive)) continue;
        const qint64 ID = PGPIDOf(K.subkey(0).keyID());
        std::vector<TPGPKeyPackets> Read;
        const TPGPKey* Row = FKeys->FindKey(ID);
        // The stored packets come first; the keyring's export serves keys without a row or with an
        // empty one. Code that changes a key must therefore refresh FPublicData, as StoreChanged
        // does, or the tree keeps showing the old signatures.
        const QByteArray Packets = Row && !Row->FPublicData.isEmpty() ? Row->FPublicData : FKeyring->ExportPublic(K);
        if (!ReadPGPKeyPackets(Packets, Read) || Read.empty()) {
            AddLog(QStringLiteral("OpenPGP: the packets of key %1 cannot be read").arg(PGPKeyIDToText(ID)));
            // An unreadable key still gets one empty packet record, so it appears as a node
            // without children and FPackets keeps the same length and order as FShown.
            Read.assign(1, TPGPKeyPackets());
        }
        const int Index = int(FShown.size());
        FShown.push_back(K);
        FPackets.push_back(Read.front());
        const TPGPKeyPackets& P = FPackets.back();
        auto Add = [this](QTreeWidgetItem* Parent, const TNode& Node) {
            auto* Item = Parent ? new QTreeWidgetItem(Parent) : new QTreeWidgetItem(KeysVT);
            // The four numbers SelectedNode reads back. Part and Signature are -1 where they do
            // not apply: the second signature on the first part of the third key is stored as its
            // kind, 2, 0, 1.
            Item->setData(0, Qt::UserRole, QVariantList{int(Node.Kind), Node.Key, Node.Part, Node.Signature});
            Item->setText(0, NodeText(Node));
            const int Image = NodeImage(Node);
            Item->setData(0, Qt::UserRole + 1, Image);
            if (Image >= 0) Item->setIcon(0, PGPKeyNodeImages().Icon(Image));
            if (NodeGrey(Node)) Item->setForeground(0, QColor(0x80, 0x80, 0x80));
            return Item;
        };
        QTreeWidgetItem* KeyItem = Add(nullptr, {nkKey, Index, -1, -1});
        for (int i = 0; i < int(P.Parts.size()); ++i) {
            const int Tag = P.Parts[size_t(i)].Tag;
            // OpenPGP packet tags: 13 is a user id and 17 a user attribute, shown as a photo.
            // Whatever else the reader lists as a part is shown as a subkey.
            const TNodeKind Kind = Tag == 13 ? nkUserID : Tag == 17 ? nkAttribute : nkSubkey;
            QTreeWidgetItem* PartItem = Add(KeyItem, {Kind, Index, i, -1});
            for (int s = 0; s < int(P.Parts[size_t(i)].Signatures.size()); ++s)
                Add(PartItem, {nkSignature, Index, i, s});
        }
    }
    // Opens the keys to show their user ids and subkeys, and leaves the signatures folded.
    KeysVT->expandToDepth(0);
    KeysVT->setUpdatesEnabled(true);
    UpdateActions();
}

// Reads the current item's TNode. False means that nothing usable is selected, and Node may then
// be unset, so callers test the result first. The key number is checked against FShown; Part and
// Signature are taken as LoadKeys wrote them.
bool TPGPKeysForm::SelectedNode(TNode& Node) const {
    const QTreeWidgetItem* Item = KeysVT->currentItem();
    if (!Item) return false;
    const QVariantList V = Item->data(0, Qt::UserRole).toList();
    if (V.size() != 4) return false;
    Node = {TNodeKind(V[0].toInt()), V[1].toInt(), V[2].toInt(), V[3].toInt()};
    return Node.Key >= 0 && size_t(Node.Key) < FShown.size();
}

// The key if a key node itself is selected, else a null key. A selected user id or signature does
// not count as its key, which keeps commands such as Delete from acting on the parent.
GpgME::Key TPGPKeysForm::SelectedKey() const {
    TNode N;
    if (!SelectedNode(N) || N.Kind != nkKey) return GpgME::Key();
    return FShown[size_t(N.Key)];
}

// The caption of a node. Part and Signature are used as indexes without a check, so Node must come
// from LoadKeys or SelectedNode and match the current lists.
QString TPGPKeysForm::NodeText(const TNode& Node) const {
    const GpgME::Key& K = FShown[size_t(Node.Key)];
    const TPGPKeyPackets& P = FPackets[size_t(Node.Key)];
    switch (Node.Kind) {
    case nkKey: return PGPKeyCaption({K, 0});
    case nkUserID: return P.Parts[size_t(Node.Part)].UserID;
    case nkAttribute: return QStringLiteral("Photo");
    case nkSubkey: return PGPAlgorithmName(P.Parts[size_t(Node.Part)].Algorithm) + QStringLiteral(" subkey");
    case nkSignature:
        return P.Parts[size_t(Node.Part)].Signatures[size_t(Node.Signature)].IsRevocation() ? QStringLiteral("Revocation")
                                                                                           : QStringLiteral("Signature");
    }
    return QString();
}

// The icon number for PGPKeyNodeImages(), or -1 for none, which LoadKeys takes as leaving the item
// without an icon.
int TPGPKeysForm::NodeImage(const TNode& Node) const {
    switch (Node.Kind) {
    case nkKey: return FShown[size_t(Node.Key)].hasSecret() ? 0 : 1;
    case nkUserID: return 5;
    case nkAttribute: return -1;
    case nkSubkey: return 4;
    case nkSignature:
        return FPackets[size_t(Node.Key)].Parts[size_t(Node.Part)].Signatures[size_t(Node.Signature)].IsRevocation() ? 2
                                                                                                                   : 3;
    }
    return -1;
}

// Looks at the key alone, so a key and all the nodes below it turn grey together.
bool TPGPKeysForm::NodeGrey(const TNode& Node) const {
    return FPackets[size_t(Node.Key)].HasRevocation();
}

// Sets the enabled state of the commands from the selected node and the clipboard. The context
// menu's actions then copy the state of their main menu twins, so a rule has to be changed in one
// place only.
void TPGPKeysForm::UpdateActions() {
    TNode N;
    const bool Any = SelectedNode(N);
    const GpgME::Key Key = SelectedKey();
    const bool IsKey = !Key.isNull();
    ExpPublKeyMI->setEnabled(IsKey);
    ExpPrivKeysMI->setEnabled(IsKey && Key.hasSecret());
    CopyToClipbMI->setEnabled(IsKey);
    DeleteMI->setEnabled(IsKey);
    EmailsMI->setEnabled(IsKey);
    EmailKeyMI->setEnabled(IsKey);
    ImpFromClipbMI->setEnabled(ImpFromClipbUpdate());
    // Certifying applies to one user id, not to a key as a whole. Any is tested first here and
    // below because N has no usable values without a selection.
    SignMI->setEnabled(Any && N.Kind == nkUserID);
    // GnuPG refuses to revoke the last user id that is not yet revoked.
    int Valid = 0;
    // Counts the key's user ids that still stand. With two ids of which one is revoked Valid is 1
    // and Revoke is disabled; with three it is 2 and Revoke is offered.
    if (Any)
        for (const GpgME::UserID& U : FShown[size_t(N.Key)].userIDs())
            if (!U.isRevoked()) ++Valid;
    bool Revoked = false;
    if (Any && N.Kind == nkUserID)
        for (const TPGPSignatureInfo& S : FPackets[size_t(N.Key)].Parts[size_t(N.Part)].Signatures)
            if (S.IsRevocation()) Revoked = true;
    // Revoking needs a user id node, the secret part of the same key, another user id that
    // remains, and no revocation among the signatures of this one.
    RevokeMI->setEnabled(Any && N.Kind == nkUserID && FShown[size_t(N.Key)].hasSecret() && Valid > 1 && !Revoked);
    PropertiesMI->setEnabled(Any);
    // A key node needs at least one user id, since its first user id becomes the recipient.
    EmailReceiptMI->setEnabled(Any && (N.Kind == nkUserID || (N.Kind == nkKey && Key.numUserIDs() > 0)));
    // findChildren also searches nested objects, so it reaches the two actions in the Export
    // submenu, which is a child of KeysPM.
    for (QAction* A : KeysPM->findChildren<QAction*>()) {
        const QString Name = A->objectName();
        if (Name == u"CopyPMI") A->setEnabled(CopyToClipbMI->isEnabled());
        else if (Name == u"PastePMI") A->setEnabled(ImpFromClipbMI->isEnabled());
        else if (Name == u"DeletePMI") A->setEnabled(DeleteMI->isEnabled());
        else if (Name == u"SignPMI") A->setEnabled(SignMI->isEnabled());
        else if (Name == u"RevokePMI") A->setEnabled(RevokeMI->isEnabled());
        else if (Name == u"ExpPublPMI") A->setEnabled(ExpPublKeyMI->isEnabled());
        else if (Name == u"ExpPrivPMI") A->setEnabled(ExpPrivKeysMI->isEnabled());
        else if (Name == u"EmailsPMI") A->setEnabled(EmailsMI->isEnabled());
        else if (Name == u"PropertiesPMI") A->setEnabled(PropertiesMI->isEnabled());
    }
}

// Armoured keys are plain ASCII, so the conversion to Latin-1 loses nothing of a real key.
// ImportData applies the same test again when the command runs.
bool TPGPKeysForm::ImpFromClipbUpdate() const {
    const QString Text = QApplication::clipboard()->text();
    if (Text.isEmpty()) return false;
    return IsPGPPublicKeyData(Text.toLatin1());
}

void TPGPKeysForm::ShowOtherCBClick() {
    LoadKeys(false);
}

// The common end of commands that add or remove keys: the tree is rebuilt from the keyring, which
// the caller must already have brought up to date, and other views are told.
void TPGPKeysForm::KeysChanged() {
    LoadKeys(false);
    // Mail views pick up the keys.
    UpdateActiveFormData();
}

void TPGPKeysForm::NewKeyMIClick() {
    // Without a mail account the command offers to add one and ends there, whatever the answer;
    // the user then starts it again.
    if (!MailModelHasAccount(*FDB, false)) {
        if (ShowMessageBoxOwned(this, GetLangStr(6515), GetLangStr(83), MB_YESNO | MB_ICONQUESTION) == IDYES)
            AddMailAccount();
        return;
    }
    if (NewPGPKey(this, *FKeyring, *FKeys)) KeysChanged();
}

// Imports into the keyring first and then carries the result into the database rows. False means
// no key was taken: the data is no public key, GnuPG reported an error, or no entry came back with
// a fingerprint. Exceptions are left to the caller.
bool TPGPKeysForm::ImportData(const QByteArray& Data) {
    // A cheap look first: gpg is never started on what is no key.
    if (!IsPGPPublicKeyData(Data)) return false;
    auto C = FKeyring->NewContext();
    // The last argument makes GpgME copy the bytes, so the import does not depend on the caller's
    // buffer.
    GpgME::Data In(Data.constData(), size_t(Data.size()), true);
    const GpgME::ImportResult R = C->importKeys(In);
    if (R.error()) return false;
    std::vector<std::string> Fprs;
    // Remembers which keys this import touched. The loop below goes through the whole keyring and
    // must leave the rows of the other keys as they are.
    for (const GpgME::Import& I : R.imports())
        if (!I.error() && I.fingerprint()) Fprs.emplace_back(I.fingerprint());
    if (Fprs.empty()) return false;
    FKeyring->AddKeys(QByteArray(), QByteArray()); // the listing is read afresh
    TPGPEvents Events(this);
    for (const GpgME::Key& K : FKeyring->PublicKeys()) {
        bool Imported = false;
        for (const std::string& F : Fprs)
            if (F == K.primaryFingerprint()) Imported = true;
        if (!Imported) continue;
        const qint64 ID = PGPIDOf(K.subkey(0).keyID());
        if (TPGPKey* Row = FKeys->FindKey(ID)) {
            // The stored secret part stays; the public packets take what came.
            Row->FPublicData = FKeyring->ExportPublic(K);
            // A secret part is fetched only where the row has none and GnuPG holds one, so
            // importing someone's copy of the user's own public key does not replace the stored
            // secret.
            if (Row->FPrivateData.isEmpty() && K.hasSecret()) Row->FPrivateData = FKeyring->ExportSecret(K, &Events);
            // Adds the addresses of the user ids that the row does not have yet. Addresses already
            // listed stay, including those entered by hand for this key.
            for (const GpgME::UserID& U : K.userIDs()) {
                const QString A = FirstEMailAddress(QString::fromUtf8(U.id()));
                if (!A.isEmpty() && !Row->HasEmail(A)) Row->AddEmail(A);
            }
            Row->FLastChanged = TDateTime::Now();
            Row->FModified = true;
        } else {
            FKeys->AddNew()->LoadFromPublicKey(*FKeyring, K, &Events);
        }
    }
    // One store after all rows are updated. An exception before this point skips it, and
    // ImportFiles can then return to the stored state.
    FKeys->Store(false);
    return true;
}

// Each file is tried by itself: a bad one shows an error and the rest still run. The tree is
// rebuilt once at the end, and only if at least one file brought a key.
void TPGPKeysForm::ImportFiles(const QStringList& Files) {
    bool Any = false;
    for (const QString& Name : Files) {
        bool Done = false;
        try {
            QByteArray Data;
            Done = ReadPGPKeyFile(Name, Data) && ImportData(Data);
        } catch (const std::exception& E) {
            AddLog(QStringLiteral("OpenPGP: the key file \"%1\" cannot be imported: %2")
                       .arg(Name, QString::fromUtf8(E.what())));
            // A half-done import: the keyring again from what is stored.
            FKeys->LoadAll();
            FKeys->StoreToKeyring(*FKeyring);
        }
        if (Done) Any = true;
        else ShowPGPError(this, 4415);
    }
    if (Any) KeysChanged();
}

void TPGPKeysForm::ImportKeysMIClick() {
    ImportFiles(PGPOpenKeyFiles(this));
}

QByteArray TPGPKeysForm::ArmouredPublic(const GpgME::Key& Key) {
    return PGPArmouredPublicKey(*FKeyring, Key);
}

void TPGPKeysForm::ExpPublKeyMIClick() {
    const GpgME::Key Key = SelectedKey();
    if (Key.isNull()) return;
    const QString Name = PGPSaveKeyFile(this, ValidFileName(PGPKeyNameOf(Key)) + QStringLiteral(".asc"));
    if (Name.isEmpty()) return;
    const QByteArray Text = ArmouredPublic(Key);
    QSaveFile F(Name);
    // QSaveFile writes to a temporary file and puts it in place at commit(). If a step fails, a
    // file that already had this name keeps its old content.
    if (!F.open(QIODevice::WriteOnly) || F.write(Text) != Text.size() || !F.commit())
        throw EVexaError(QStringLiteral("The file \"%1\" cannot be written").arg(Name));
}

// Writes the public block followed by the private one into a single file. The name is asked for
// first, so cancelling there ends the command before the secret key is exported.
void TPGPKeysForm::ExpPrivKeysMIClick() {
    const GpgME::Key Key = SelectedKey();
    if (Key.isNull() || !Key.hasSecret()) return;
    const QString Name = PGPSaveKeyFile(this, ValidFileName(PGPKeyNameOf(Key)) + QStringLiteral(".asc"));
    if (Name.isEmpty()) return;
    TPGPEvents Events(this);
    QByteArray Secret;
    try {
        Secret = FKeyring->ExportSecret(Key, &Events);
    } catch (const EVexaError& E) {
        // An export the user cancelled arrives as an exception with the text "Cancel" and ends the
        // command quietly; other errors go on to the caller.
        if (QString::fromUtf8(E.what()) == u"Cancel") return;
        throw;
    }
    QByteArray Text = ArmouredPublic(Key) + "\r\n" + PGPArmor(Secret, TPGPArmorKind::PrivateKey);
    // The binary secret is overwritten as soon as the armoured text exists, and that text after
    // the write, before a failure is reported.
    Secret.fill('\0');
    // A secret key: readable by the user alone, from the first byte on.
    QSaveFile F(Name);
    // The steps stop at the first failure, so no secret byte is written if the permissions cannot
    // be set, and the target is replaced only after a complete write.
    bool Ok = F.open(QIODevice::WriteOnly) && F.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
              F.write(Text) == Text.size() && F.commit();
    Text.fill('\0');
    if (!Ok) throw EVexaError(QStringLiteral("The file \"%1\" cannot be written").arg(Name));
}

void TPGPKeysForm::CopyToClipbMIClick() {
    const GpgME::Key Key = SelectedKey();
    if (Key.isNull()) return;
    QClipboard* C = QApplication::clipboard();
    C->clear();
    C->setText(QString::fromLatin1(ArmouredPublic(Key)));
}

// Nothing usable and a failed import end alike for the user, with one error message; the log holds
// the cause of an exception.
void TPGPKeysForm::ImpFromClipbMIClick() {
    const QByteArray Text = QApplication::clipboard()->text().toLatin1();
    bool Done = false;
    try {
        Done = ImportData(Text);
    } catch (const std::exception& E) {
        AddLog(QStringLiteral("OpenPGP: the clipboard's keys cannot be imported: ") + QString::fromUtf8(E.what()));
    }
    if (!Done) {
        ShowPGPError(this, 4415);
        return;
    }
    KeysChanged();
}

void TPGPKeysForm::DeleteMIClick() {
    const GpgME::Key Key = SelectedKey();
    if (Key.isNull()) return;
    // The question has its own text for a key with a secret part.
    const int Text = Key.hasSecret() ? 4417 : 4416;
    if (ShowMessageBoxOwned(this, Format(GetLangStr(Text), {PGPKeyNameOf(Key)}), GetLangStr(82),
                            MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    // The row is removed first and the keyring then filled from the remaining rows; in the other
    // order the deleted key would be put back.
    FKeys->DeleteKey(PGPIDOf(Key.subkey(0).keyID()), false);
    FKeys->StoreToKeyring(*FKeyring);
    KeysChanged();
}

// Lists one key again with its signatures and their validation, which PropertiesText needs to
// judge a signature. If the listing fails, the key passed in is returned, so the properties can
// still be shown.
GpgME::Key TPGPKeysForm::ListedWithSignatures(const GpgME::Key& Key) {
    auto C = FKeyring->NewContext();
    C->setKeyListMode(GpgME::Local | GpgME::Signatures | GpgME::Validate | GpgME::WithSecret);
    GpgME::Error E;
    GpgME::Key K = C->key(Key.primaryFingerprint(), E, false);
    return E ? Key : K;
}

// Certifies user id number UserID of Key with Signer, or revokes it with the key's own secret
// part. True means GnuPG made the change in the keyring; the caller must still call StoreChanged.
// False means nothing is to be stored, after an error message or a cancelled pass phrase.
bool TPGPKeysForm::SignOrRevoke(const GpgME::Key& Key, int UserID, const GpgME::Key& Signer, bool Revoke) {
    auto Attempt = [&](const QString& Pass, bool& BadPass) {
        auto C = FKeyring->NewContext();
        TOneTryPassphrase Provider(Pass);
        C->setPassphraseProvider(&Provider);
        GpgME::Error E;
        if (Revoke) {
            // Revoking names the user id by its text, while certifying goes through GnuPG's key
            // editor, which takes the number instead.
            E = C->revUid(Key, Key.userID(unsigned(UserID)).id());
        } else {
            C->addSigningKey(Signer);
            auto I = std::make_unique<GpgME::GpgSignKeyEditInteractor>();
            I->setUserIDsToSign({unsigned(UserID)});
            I->setSigningOptions(GpgME::GpgSignKeyEditInteractor::Exportable);
            GpgME::Data Out;
            E = C->edit(Key, std::move(I), Out);
        }
        // Tells a missing or wrong pass phrase from other failures: either the provider was asked
        // or GnuPG says so itself. With any other error a second attempt with a phrase would be
        // pointless.
        BadPass = E && (Provider.Asked > 0 || E.code() == GPG_ERR_BAD_PASSPHRASE);
        if (E) AddLog(QStringLiteral("OpenPGP: the user id cannot be %1: %2")
                          .arg(Revoke ? QStringLiteral("revoked") : QStringLiteral("certified"),
                               QString::fromUtf8(E.asString())));
        return !E;
    };
    bool BadPass = false;
    // The first try uses an empty phrase, so a key without protection is handled without a prompt.
    if (Attempt(QString(), BadPass)) return true;
    if (BadPass) {
        QString Pass;
        // The prompt names the key whose phrase is needed: the certifying key, or the key itself
        // when revoking.
        const GpgME::Key& Owner = Revoke ? Key : Signer;
        if (!InputPassword(this, Format(GetLangStr(4493), {PGPKeyNameOf(Owner)}), Pass, QString(), false, QString(),
                           nullptr))
            return false; // Cancel: nothing changes, no error
        const bool Ok = Attempt(Pass, BadPass);
        // The typed phrase is overwritten right after its one attempt, whether it worked or not.
        Pass.fill(u'\0');
        if (Ok) return true;
    }
    ShowPGPError(this, 4494);
    return false;
}

// Copies a key changed in the keyring back into its database row. The empty AddKeys call makes the
// keyring list its keys again, as Key itself still shows the state before the change. A key
// without a row is left unstored.
void TPGPKeysForm::StoreChanged(const GpgME::Key& Key) {
    FKeyring->AddKeys(QByteArray(), QByteArray());
    const qint64 ID = PGPIDOf(Key.subkey(0).keyID());
    const TPGPKeyRef Fresh = FKeyring->FindKey(ID);
    TPGPKey* Row = FKeys->FindKey(ID);
    if (Fresh.IsNull() || !Row) return;
    Row->FPublicData = FKeyring->ExportPublic(Fresh.Key);
    Row->FLastChanged = TDateTime::Now();
    Row->FModified = true;
    Row->Store(false);
}

void TPGPKeysForm::SignMIClick() {
    TNode N;
    if (!SelectedNode(N) || N.Kind != nkUserID) return;
    const GpgME::Key Key = FShown[size_t(N.Key)];
    // The tree knows the user id by its place among the packets, GpgME by its place in its own
    // listing. The two may differ, so the text links them; if two ids have the same text the last
    // one is taken.
    const QString UID = FPackets[size_t(N.Key)].Parts[size_t(N.Part)].UserID;
    int Index = -1;
    for (unsigned i = 0; i < Key.numUserIDs(); ++i)
        if (QString::fromUtf8(Key.userID(i).id()) == UID) Index = int(i);
    if (Index < 0) return;
    GpgME::Key Signer;
    if (!ChoosePGPSigningKey(this, Key, *FKeyring, Signer)) return;
    const qint64 SignerID = PGPIDOf(Signer.subkey(0).keyID());
    // The chosen key may certify a user id once. If one of its signatures is already there, a
    // message says so and GnuPG is not started; a revocation by that key does not count.
    for (const TPGPSignatureInfo& S : FPackets[size_t(N.Key)].Parts[size_t(N.Part)].Signatures)
        if (!S.IsRevocation() && S.IssuerID == SignerID) {
            ShowMessageBoxOwned(this, Format(GetLangStr(4422), {PGPKeyNameOf(Signer)}), GetLangStr(80),
                                MB_OK | MB_ICONERROR);
            return;
        }
    if (!SignOrRevoke(Key, Index, Signer, false)) return;
    // The row first, then the tree: LoadKeys prefers the packets in the row and would otherwise
    // show the user id without its new signature.
    StoreChanged(Key);
    LoadKeys(false);
}

void TPGPKeysForm::RevokeMIClick() {
    TNode N;
    if (!SelectedNode(N) || N.Kind != nkUserID) return;
    // Works the rules out again and uses the result as the test, so the conditions for revoking
    // are written down in UpdateActions alone.
    UpdateActions();
    if (!RevokeMI->isEnabled()) return;
    const GpgME::Key Key = FShown[size_t(N.Key)];
    const QString UID = FPackets[size_t(N.Key)].Parts[size_t(N.Part)].UserID;
    int Index = -1;
    for (unsigned i = 0; i < Key.numUserIDs(); ++i)
        if (QString::fromUtf8(Key.userID(i).id()) == UID) Index = int(i);
    if (Index < 0) return;
    if (ShowMessageBoxOwned(this, GetLangStr(4410), GetLangStr(82), MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    if (!SignOrRevoke(Key, Index, Key, true)) return;
    StoreChanged(Key);
    ShowMessageBoxOwned(this, GetLangStr(4434), GetLangStr(83), MB_OK | MB_ICONINFORMATION);
    // A full load fills the keyring from the stored rows, so StoreChanged has to come first;
    // otherwise the old packets would return without the revocation.
    LoadKeys(true);
}

void TPGPKeysForm::EmailsMIClick() {
    const GpgME::Key Key = SelectedKey();
    if (Key.isNull()) return;
    // The address list belongs to the stored row; for a key that has none the command does
    // nothing.
    if (TPGPKey* Row = FKeys->FindKey(PGPIDOf(Key.subkey(0).keyID()))) EditPGPKeyEmails(this, *Row);
}

// Builds the text of the properties window. Keys and subkeys share KeyText; signatures fall
// through the switch to the code below it. What is shown comes from the packets, while the verdict
// on a signature comes from GpgME's fresh listing.
QString TPGPKeysForm::PropertiesText(const TNode& Node) {
    const GpgME::Key Key = ListedWithSignatures(FShown[size_t(Node.Key)]);
    const TPGPKeyPackets& P = FPackets[size_t(Node.Key)];
    auto KeyText = [&](const GpgME::Subkey& S, int Algorithm, int Bits) {
        const QString Expiry = S.neverExpires() || S.expirationTime() == 0 ? GetLangStr(4474)
                                                                           : PGPLocalTime(qint64(S.expirationTime()));
        // The first arg() call fills %1 to %9 in one pass, which leaves %10 for the second. The
        // expiry is appended last. A bit count of 0 from the packets is replaced by the length
        // GpgME reports.
        return QStringLiteral("%1: %2 (%3 bits)\r\n%4: %5\r\n%6 %7\r\n%8: %9\r\n%10: ")
                   .arg(GetLangStr(4471), PGPAlgorithmName(Algorithm), QString::number(Bits ? Bits : int(S.length())),
                        GetLangStr(4472), PGPKeyIDToText(PGPIDOf(S.keyID())), GetLangStr(4496),
                        ColonFingerprint(S.fingerprint()), GetLangStr(2801), PGPLocalTime(qint64(S.creationTime())))
                   .arg(GetLangStr(4473)) +
               Expiry;
    };
    switch (Node.Kind) {
    case nkKey: return KeyText(Key.subkey(0), P.Algorithm, P.Bits);
    case nkSubkey: {
        const TPGPKeyPart& Part = P.Parts[size_t(Node.Part)];
        // Starts at 1 because GpgME lists the primary key as subkey 0. Subkeys are matched by key
        // id, not by position; without a match the text is empty.
        for (unsigned i = 1; i < Key.numSubkeys(); ++i)
            if (PGPIDOf(Key.subkey(i).keyID()) == Part.KeyID) return KeyText(Key.subkey(i), Part.Algorithm, Part.Bits);
        return QString();
    }
    case nkUserID: return GetLangStr(6852) + QStringLiteral(": ") + P.Parts[size_t(Node.Part)].UserID;
    case nkAttribute: return QStringLiteral("Photo");
    case nkSignature: break;
    }
    const TPGPKeyPart& Part = P.Parts[size_t(Node.Part)];
    const TPGPSignatureInfo& S = Part.Signatures[size_t(Node.Signature)];
    QString Signer, Validity;
    // A signature on a user id can come from another key, so its issuer is looked up in the
    // keyring. If the issuer is not there its signature cannot be checked, and both the signer and
    // the validity get texts that say less.
    if (Part.Tag == 13) {
        const TPGPKeyRef SignerKey = FKeyring->FindKey(S.IssuerID);
        Signer = SignerKey.IsNull() ? GetLangStr(4484) : GetPGPKeyName(SignerKey);
        Validity = GetLangStr(4483);
        for (unsigned u = 0; u < Key.numUserIDs(); ++u) {
            const GpgME::UserID U = Key.userID(u);
            if (QString::fromUtf8(U.id()) != Part.UserID) continue;
            Validity = SignerKey.IsNull() ? GetLangStr(4475) : GetLangStr(4478);
            if (SignerKey.IsNull()) break;
            for (unsigned s = 0; s < U.numSignatures(); ++s) {
                const GpgME::UserID::Signature G = U.signature(s);
                // Finds the same signature in GpgME's listing by issuer, by kind (revocation or
                // not) and by creation time. A packet time of 0 matches any time. Without a match
                // the text set before the loop stays.
                if (PGPIDOf(G.signerKeyID()) != S.IssuerID || G.isRevokation() != S.IsRevocation() ||
                    (S.Created && qint64(G.creationTime()) != S.Created))
                    continue;
                Validity = !G.isBad() && !G.isInvalid() ? GetLangStr(4477) : GetLangStr(4478);
            }
        }
        return GetLangStr(4476) + QStringLiteral(": ") + Signer + QStringLiteral("\r\n") + GetLangStr(2801) +
               QStringLiteral(": ") + PGPLocalTime(S.Created) + QStringLiteral("\r\n") + GetLangStr(4480) + u' ' +
               Validity + QStringLiteral("\r\n") + GetLangStr(7204) + u' ' + GetLangStr(S.IsRevocation() ? 4485 : 4486);
    }
    // A subkey's binding or revocation, made by the key itself; GnuPG has
    // checked it when it took the key.
    Signer = PGPKeyNameOf(Key);
    Validity = GetLangStr(4479);
    // Tag 14 is a public subkey. Its verdict is taken from the state of the subkey itself; other
    // parts keep the text set above.
    if (Part.Tag == 14)
        for (unsigned i = 1; i < Key.numSubkeys(); ++i)
            if (PGPIDOf(Key.subkey(i).keyID()) == Part.KeyID)
                Validity = Key.subkey(i).isInvalid() ? GetLangStr(4478) : GetLangStr(4477);
    return GetLangStr(4476) + QStringLiteral(": ") + Signer + QStringLiteral("\r\n") + GetLangStr(2801) +
           QStringLiteral(": ") + PGPLocalTime(S.Created) + QStringLiteral("\r\n") + GetLangStr(4480) + u' ' + Validity +
           QStringLiteral("\r\n") + GetLangStr(7204) + u' ' + GetLangStr(S.IsRevocation() ? 4481 : 4482);
}

void TPGPKeysForm::PropertiesMIClick() {
    TNode N;
    if (!SelectedNode(N)) return;
    ShowPGPKeyProperties(this, PropertiesText(N));
}

void TPGPKeysForm::EmailReceiptMIClick() {
    TNode N;
    if (!SelectedNode(N)) return;
    if (!MailModelHasAccount(*FDB, true)) {
        ShowMessageBoxOwned(this, GetLangStr(6515), GetLangStr(83), MB_OK | MB_ICONINFORMATION);
        return;
    }
    // A user id node gives its own text as the recipient; otherwise the key's first user id is
    // used.
    const QString To = N.Kind == nkUserID ? FPackets[size_t(N.Key)].Parts[size_t(N.Part)].UserID
                                          : PGPKeyNameOf(FShown[size_t(N.Key)]);
    NewMessage(GetDefAccountID(*FDB), QString(), QString(), nullptr, To, false, false);
}

void TPGPKeysForm::EmailKeyMIClick() {
    const GpgME::Key Key = SelectedKey();
    if (Key.isNull()) return;
    if (!MailModelHasAccount(*FDB, true)) {
        ShowMessageBoxOwned(this, GetLangStr(6515), GetLangStr(83), MB_OK | MB_ICONINFORMATION);
        return;
    }
    QByteArray Text = ArmouredPublic(Key);
    TAttachmentList Attachments(*FDB, 0);
    TAttachment* A = Attachments.AddNew();
    A->SetFileName(ValidFileName(PGPKeyNameOf(Key)) + QStringLiteral(".asc"));
    // The buffer reads straight from Text, so Text must live and stay unchanged until the
    // attachment has loaded it.
    QBuffer Buffer(&Text);
    Buffer.open(QIODevice::ReadOnly);
    A->LoadDataFromStream(Buffer);
    NewMessage(GetDefAccountID(*FDB), QString(), QString(), &Attachments, QString(), false, false);
}

void TPGPKeysForm::CloseMIClick() {
    close();
}

void TPGPKeysForm::HelpMIClick() {
    AddLog(QStringLiteral("Help: context 2249"));
}

// --- Entry points ------------------------------------------------------------

namespace {
// Runs before the database closes. The form holds a reference to it through FDB and FKeys, so it
// must be gone by then, even if the user left the window open.
void FreePGPKeysForm() {
    if (TPGPKeysForm* F = PGPFormInstance()) delete F;
}
} // namespace

TPGPKeysForm* PGPKeysFormInstance() {
    return PGPFormInstance();
}

// Shows the existing window or makes a new one; without an open database nothing happens.
void ShowPGPKeysForm() {
    if (!PGPFormInstance()) {
        TDB* DB = MainDatabase();
        if (!DB) return;
        // The window can be made many times in one run, but the close handler must be registered
        // once.
        static bool Registered = false;
        if (!Registered) {
            Registered = true;
            TDBEvents::RegisterEvent(dbeBeforeClose, &FreePGPKeysForm);
        }
        PGPFormInstance() = new TPGPKeysForm(*DB);
    }
    TPGPKeysForm* F = PGPFormInstance();
    if (F->isMinimized()) F->showNormal();
    F->Show();
}

// Reads the keys again from the database if the window is open. A closed window needs nothing, as
// its constructor does a full load.
void RefreshPGPKeysForm() {
    if (TPGPKeysForm* F = PGPFormInstance()) F->LoadKeys(true);
}
