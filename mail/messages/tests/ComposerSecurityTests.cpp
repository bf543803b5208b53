// The composer's OpenPGP choices (the encryption suggestion, signing with
// it, the public key attached), the signature menu, canned responses and
// the emoji palette, on the embedded database with a keyring of generated
// keys and offscreen windows.
#include "mail/messages/MsgEditFrm.h"

#include "core/items/Attachment.h"
#include "core/items/MemoryStream.h"
#include "core/items/Template.h"
#include "core/settings/Folders.h"
#include "core/settings/SettingsMail.h"
#include "core/utils/FileUtils.h"
#include "core/utils/MailHeaders.h"
#include "mail/messages/PGPArmor.h"
#include "mail/messages/PGPKeys.h"
#include "mail/messages/WebBrowser.h"
#include "mail/messages/tests/MessagesTestSupport.h"
#include "mail/model/MailAccount.h"
#include "mail/window/TagsFr.h"
#include "mail/window/tests/MailWindowFixture.h"
#include "ui/foundation/CannedRespHook.h"
#include "ui/foundation/EmojiDialog.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QFontComboBox>
#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// The packet tags of binary OpenPGP data (old and new packet headers);
// false when a header or length runs past the data.
bool PacketTags(const QByteArray& Data, QList<int>& Tags) {
    // Walks from packet to packet by reading the tag and length and skipping the body unread.
    // Empty data gives true and no tags; after a failure Tags holds the packets that were complete
    // so far.
    qsizetype At = 0;
    while (At < Data.size()) {
        const quint8 Head = quint8(Data[At++]);
        // The top bit is set in every packet header, so plain text or a walk that lost its place
        // is mostly stopped here.
        if (!(Head & 0x80)) return false;
        qint64 Length = 0;
        int Tag = 0;
        if (Head & 0x40) {
            // New format: the low six bits are the tag, and the first length byte tells how many
            // more follow.
            Tag = Head & 0x3F;
            if (At >= Data.size()) return false;
            const quint8 L0 = quint8(Data[At++]);
            if (L0 < 192) {
                Length = L0;
            } else if (L0 < 224) {
                if (At >= Data.size()) return false;
                // Two-byte lengths continue where one byte ends: 192 and 0 give 192, and 193 and 5
                // give 256 + 5 + 192 = 453.
                Length = ((L0 - 192) << 8) + quint8(Data[At++]) + 192;
            } else if (L0 == 255) {
                if (At + 4 > Data.size()) return false;
                // The four bytes come highest first. Length is 64 bits wide, so even 0xFFFFFFFF
                // stays positive and fails the bounds check below instead of moving At backwards.
                for (int I = 0; I < 4; ++I) Length = (Length << 8) | quint8(Data[At++]);
            } else {
                return false; // partial lengths do not occur in key exports
            }
        } else {
            // Old format: four tag bits, then two bits for the size of the length. 0x99 gives tag
            // 6 and length type 1, which means two length bytes.
            Tag = (Head >> 2) & 0x0F;
            // Type 3 means a length that is not stated; it maps to 0 and is refused on the next
            // line.
            const int Bytes = (Head & 3) == 0 ? 1 : (Head & 3) == 1 ? 2 : (Head & 3) == 2 ? 4 : 0;
            if (!Bytes || At + Bytes > Data.size()) return false;
            for (int I = 0; I < Bytes; ++I) Length = (Length << 8) | quint8(Data[At++]);
        }
        // The body must fit before the tag is recorded, so a cut-off last packet is not listed.
        if (At + Length > Data.size()) return false;
        Tags << Tag;
        At += Length;
    }
    return true;
}

// Address is the bare mail address of the key's user id; StoreKeys selects pairs by it.
struct TKeyPair {
    TPGPGeneratedKey Key;
    QString Address;
};

// The key pairs are generated once for the suite and only read by the tests. What varies is the
// keyring: each test puts the rows it needs into the database with StoreKeys, opens windows with
// Open and drives their fields and actions directly.
class ComposerSecurity : public vexatest::MailWindowBaseTest {
protected:
    static void SetUpTestSuite() {
        MailWindowBaseTest::SetUpTestSuite();
        Homes = new QTemporaryDir(QDir::currentPath() + QStringLiteral("/pgpXXXXXX"));
        // TempDir is global. It points into the suite's folder while the keys are made, is emptied
        // afterwards, and is set again by SetUp for each test.
        TempDir = Homes->path();
        Pairs = new std::vector<TKeyPair>;
        // The order matters: Ann becomes index 0 and Me index 1, and the attached-key test reads
        // index 1 directly.
        for (const char* Who : {"Ann <ann@example.org>", "Me <me@example.org>"}) {
            TKeyPair P;
            ASSERT_TRUE(GeneratePGPKey(QString::fromLatin1(Who), QString(), 0, 0, TDateTime(), P.Key));
            P.Address = QString::fromLatin1(Who).section(u'<', 1).chopped(1);
            Pairs->push_back(P);
        }
        TempDir.clear();
    }
    static void TearDownTestSuite() {
        delete Pairs;
        Pairs = nullptr;
        // Deleting the QTemporaryDir also removes the folder from disk.
        delete Homes;
        Homes = nullptr;
        MailWindowBaseTest::TearDownTestSuite();
    }

    void SetUp() override {
        MailWindowBaseTest::SetUp();
        vexatest::UseEnglishTexts();
        TempDir = Homes->path();
        InstallPGPKeys();
        Account = AddAccount(QStringLiteral("Work"), 0, false);
        // The account gets one identity, whose address matches the generated "Me" key. Its
        // signatures sit at index 0 and 1, with 0 as the default for new messages and for replies.
        TMailIdentity* Id = Account->GetIdentities().AddNew();
        Id->SetidAccount(Account->GetidAccount());
        Id->SetEmail(QStringLiteral("me@example.org"));
        Id->SetUserName(QStringLiteral("Me"));
        Id->InsertSignature(0, QStringLiteral("Main"), QStringLiteral("Regards, Me"));
        Id->InsertSignature(1, QStringLiteral("Short"), QStringLiteral("M."));
        Id->SetDefSignIndex(0);
        Id->SetDefRepSignIndex(0);
        // The identities are stored before their id is copied to the account, and the account
        // last, so that the stored account names the identity.
        Account->GetIdentities().Store(false);
        Account->SetidIdentity(Id->GetidIdentity());
        Account->Store(false);
        // Windows open in plain text unless a test says otherwise. Tests of the HTML editor set
        // this to false before Open or switch with TextModeClick(false).
        Settings::Mail::DefTextFormat = true;
        Settings::Mail::SendImmediately = false;
        InstallMessageEditor();
    }
    void TearDown() override {
        CloseAllMessageEditors();
        // Closed windows may be waiting for deleteLater. Running those events now destroys them
        // while the settings, hooks and database they may use are still there.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Settings::Mail::DefTextFormat.Reset();
        Settings::Mail::SendImmediately.Reset();
        // A test's hooks capture its local variables by reference, so they must not outlive it.
        SetShowCannedRespDialogHook(nullptr);
        SetShowCannedRespPicturesHook(nullptr);
        // Puts back the function that was copied when the fixture object was built, before the
        // test could replace it.
        TMessageEditForm::EmojiFontHook() = FDefaultEmojiFont;
        // The next test stores a different set of keys, so nothing cached from this keyring may
        // remain.
        FreePGPKeyringCache();
        TempDir.clear();
        MailWindowBaseTest::TearDown();
    }

    // The generated keys as rows of the keyring; WithSecret keeps the
    // secret packets of the pairs named.
    void StoreKeys(std::initializer_list<const char*> Addresses, bool WithSecret = true) {
        // Pairs that are not named are left out, and an address without a generated pair is passed
        // over silently. With WithSecret false the row can serve for encrypting to that address
        // but not for signing.
        TPGPKeyList Keys(*Program);
        for (const TKeyPair& P : *Pairs) {
            bool Wanted = false;
            for (const char* A : Addresses) Wanted = Wanted || P.Address == QLatin1String(A);
            if (!Wanted) continue;
            TPGPKey* Row = Keys.AddNew();
            Row->FidKey = P.Key.KeyID;
            Row->FPublicData = P.Key.PublicData;
            if (WithSecret) Row->FPrivateData = P.Key.SecretData;
            Row->AddEmail(P.Address);
        }
        Keys.Store(false);
    }

    // Params has the form of a mailto link without its scheme: recipients first, then "?" and
    // fields. The default has no recipient. A null comes back when no window opened, so callers
    // check it before use.
    TMessageEditForm* Open(const QString& Params = QStringLiteral("?subject=Hi")) {
        if (!::OpenMessageEditor(Account->GetidAccount(), -1, 0, 0, rtNone, Params)) return nullptr;
        // The window just opened is taken to be the last in the list, which matters in tests with
        // two windows.
        const auto L = MessageEditorsList();
        return L.isEmpty() ? nullptr : L.last();
    }

    static void SetTo(TMessageEditForm* F, const QString& To) {
        F->ToTF->SetTags(To);
        // The rule is called by hand after the tags are set, so callers see its result at once.
        F->RecipientsChanged();
    }

    // A canned response; Picture adds an inline picture under its id.
    qint32 StoreResponse(const QString& Name, const QString& HTML, quint16 Shortcut = 0, const QString& PictureCID = {}) {
        TTemplateList List(*Program);
        List.Load(ttCannedResponse);
        TTemplate* T = List.AddNew();
        T->SetTemplateType(ttCannedResponse);
        T->SetName(Name);
        T->SetText(HTML.split(QStringLiteral("\r\n")));
        T->SetCannedResponseShortcut(Shortcut);
        // The template is stored before its pictures because their list is opened under the
        // template's id.
        List.Store(false);
        if (!PictureCID.isEmpty()) {
            TAttachmentList Pictures(*Program, T->idTemplate());
            TAttachment* A = Pictures.AddNew();
            A->SetFileName(QStringLiteral("pic.png"));
            A->CID = PictureCID;
            // The bytes are no real image; the tests look only at the attachment and its content
            // id.
            A->SetAsString(QStringLiteral("not really a picture"));
            Pictures.Store(false);
        }
        return T->idTemplate();
    }

    // Homes and Pairs live as long as the suite; Account is set anew for each test.
    static inline QTemporaryDir* Homes = nullptr;
    static inline std::vector<TKeyPair>* Pairs = nullptr;
    TMailAccount* Account = nullptr;
    std::function<bool()> FDefaultEmojiFont = TMessageEditForm::EmojiFontHook();
};

// --- the encryption suggestion -----------------------------------------------------------------

TEST_F(ComposerSecurity, theSuggestionShowsOnlyWhileEveryRecipientHasAKeyAndNeverAfterEncrypt) {
    StoreKeys({"ann@example.org", "me@example.org"});
    TMessageEditForm* F = Open();
    ASSERT_TRUE(F);
    // isVisibleTo tells whether the panel would show if the window did, so the checks do not
    // depend on the window being on screen.
    EXPECT_FALSE(F->EncryptPan->isVisibleTo(F)) << "no recipients yet";
    EXPECT_EQ(F->EncryptBtn->text(), GetLangStr(6261));
    // One recipient without a key is enough to hide the suggestion, even though Ann has one.
    SetTo(F, QStringLiteral("Ann <ann@example.org>, bob@example.org"));
    EXPECT_FALSE(F->EncryptPan->isVisibleTo(F)) << "bob has no key";
    SetTo(F, QStringLiteral("Ann <ann@example.org>"));
    EXPECT_TRUE(F->EncryptPan->isVisibleTo(F));
    EXPECT_TRUE(F->FModified) << "a recipients change modifies the message";
    // A keyless Cc hides it again.
    F->CcTF->SetTags(QStringLiteral("cy@example.org"));
    F->RecipientsChanged();
    EXPECT_FALSE(F->EncryptPan->isVisibleTo(F));
    // Removing the keyless Cc must bring the panel back: until Encrypt is chosen, hiding is not
    // final.
    F->CcTF->SetTags(QString());
    F->RecipientsChanged();
    ASSERT_TRUE(F->EncryptPan->isVisibleTo(F));

    // Encrypt: both options on (the one identity is the box's first entry,
    // which signs like any other), the panel gone for good.
    ASSERT_EQ(F->FromCB->currentIndex(), 0);
    F->EncryptBtn->click();
    EXPECT_TRUE(F->FEncrypt);
    EXPECT_TRUE(F->EncryptMI->isChecked());
    EXPECT_TRUE(F->FSign) << "the first sender entry takes its signing key too";
    EXPECT_TRUE(F->SignMI->isChecked());
    EXPECT_FALSE(F->EncryptPan->isVisibleTo(F));
    // The tag on the panel marks it as dismissed. Going to bob and back to ann below would
    // otherwise show it again, as it did above.
    EXPECT_EQ(TagOf(F->EncryptPan), 1);
    SetTo(F, QStringLiteral("bob@example.org"));
    SetTo(F, QStringLiteral("ann@example.org"));
    EXPECT_FALSE(F->EncryptPan->isVisibleTo(F)) << "never again in this window";
}

TEST_F(ComposerSecurity, encryptWithoutASigningKeyLeavesSignOffAndTheMenuToggleDismisses) {
    // Only public keys are stored, so both addresses can be encrypted to but nobody can sign.
    StoreKeys({"ann@example.org", "me@example.org"}, false);
    TMessageEditForm* F = Open();
    ASSERT_TRUE(F);
    // Sign is switched on first, so that finding it off later proves that Encrypt cleared it.
    F->FSign = true;
    F->SignMI->setChecked(true);
    SetTo(F, QStringLiteral("ann@example.org"));
    ASSERT_TRUE(F->EncryptPan->isVisibleTo(F));
    F->EncryptBtnClick();
    EXPECT_TRUE(F->FEncrypt);
    EXPECT_FALSE(F->FSign) << "no secret key for me@example.org";
    EXPECT_FALSE(F->SignMI->isChecked());

    // In a second window the user's own Encrypt toggle dismisses the panel.
    TMessageEditForm* G = Open(QStringLiteral("ann@example.org?subject=Two"));
    ASSERT_TRUE(G);
    // The recipient came in through Params, not through SetTo.
    G->RecipientsChanged();
    ASSERT_TRUE(G->EncryptPan->isVisibleTo(G)) << "the set-up ran the recipients rule";
    // Using the menu entry counts as a decision too: it sets the same tag as the button does.
    G->EncryptMI->trigger();
    EXPECT_TRUE(G->FEncrypt);
    EXPECT_FALSE(G->EncryptPan->isVisibleTo(G));
    EXPECT_EQ(TagOf(G->EncryptPan), 1);
}

TEST_F(ComposerSecurity, recipientKeysAreCountedAndTheMissingNamed) {
    StoreKeys({"ann@example.org"});
    TMessageEditForm* F = Open();
    ASSERT_TRUE(F);
    QString Missing;
    const TEMailAddressList List = ParseEMailAddressList(
        QStringLiteral("Ann <ann@example.org>, Bob <bob@example.org>, cy@example.org"));
    // Of three addresses only Ann's has a key. The missing ones are joined in their order, with
    // the display name where there is one.
    EXPECT_EQ(F->CountRecipientKeys(List, Missing, false), 1);
    EXPECT_EQ(Missing, QStringLiteral("Bob <bob@example.org>, cy@example.org"));
    // With false the call only counts; with true, below, it also collects the key found.
    EXPECT_TRUE(F->FEnabledPGPKeys.isEmpty());
    Missing.clear();
    EXPECT_EQ(F->CountRecipientKeys(List, Missing, true), 1);
    ASSERT_EQ(F->FEnabledPGPKeys.size(), 1);
    // The entry is text, and it must read back as a key id other than zero.
    EXPECT_EQ(PGPKeyIDFromText(F->FEnabledPGPKeys.first()) != 0, true);
    EXPECT_EQ(F->EncryptMI->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_E));
    EXPECT_EQ(F->SignMI->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_N));
    EXPECT_EQ(TagOf(F->KeyManMI), -2627);
    EXPECT_EQ(TagOf(F->AttachKeyMI), -6245);
    // The sender has no key here: nothing to attach.
    F->AttachKeyUpdate();
    EXPECT_FALSE(F->AttachKeyMI->isEnabled());
}

// --- the public key attached -------------------------------------------------------------------

TEST_F(ComposerSecurity, theAttachedKeyIsArmouredPublicPacketsNamedAfterTheKey) {
    // The secret part is stored as well, so the export has something to leave out.
    StoreKeys({"me@example.org"}, true);
    TMessageEditForm* F = Open(QStringLiteral("ann@example.org?subject=Key"));
    ASSERT_TRUE(F);
    F->AttachKeyUpdate();
    // A disabled action ignores trigger, so without this check a failure would only show as a
    // missing attachment.
    ASSERT_TRUE(F->AttachKeyMI->isEnabled());
    TAttachmentList* List = F->GetAttachmentList();
    ASSERT_TRUE(List);
    const qsizetype Before = List->Count();
    F->AttachKeyMI->trigger();
    ASSERT_EQ(List->Count(), Before + 1);
    TAttachment* A = List->Get(List->Count() - 1);
    // The name comes from the key's user id, whose angle brackets ValidFileName has to replace or
    // drop.
    EXPECT_EQ(A->FileName(), ValidFileName(QStringLiteral("Me <me@example.org>")) + QStringLiteral(".asc"));
    EXPECT_FALSE(A->FileName().contains(u'<'));
    const QByteArray Text = A->GetDataStream().Data();
    EXPECT_TRUE(Text.startsWith("-----BEGIN PGP PUBLIC KEY BLOCK-----\r\n")) << Text.left(60).toStdString();
    // The empty line after Version ends the armour headers; without it a reader would take the key
    // data for more headers.
    EXPECT_TRUE(Text.contains(("\r\nVersion: " + ProgramTitle + u' ' + ProgramVersion + QStringLiteral("\r\n\r\n")).toUtf8()));
    EXPECT_EQ(Text.count("Version: "), 1);
    QByteArray Binary;
    ASSERT_TRUE(PGPDearmor(Text, Binary));
    QList<int> Tags;
    // The armour is undone and the packets are walked, so the checks rest on the real content and
    // not on the label of the block.
    ASSERT_TRUE(PacketTags(Binary, Tags));
    // value(0) gives 0 for an empty list, so an export without packets fails here instead of
    // running out of range.
    EXPECT_EQ(Tags.value(0), 6) << "a public key packet first";
    EXPECT_FALSE(Tags.contains(5)) << "no secret key packet";
    EXPECT_FALSE(Tags.contains(7)) << "no secret subkey packet";
    // Tag 13 is the user id, which has to travel with the key so that the receiver knows whose it
    // is.
    EXPECT_TRUE(Tags.contains(13));
    // The stored secret part really was there to leave out.
    QList<int> SecretTags;
    // Index 1 is Me, the key attached above. Finding tag 5 here also shows that PacketTags
    // recognises secret packets, which gives the negative checks their weight.
    ASSERT_TRUE(PacketTags((*Pairs)[1].Key.SecretData, SecretTags));
    EXPECT_TRUE(SecretTags.contains(5));
}

// --- signatures --------------------------------------------------------------------------------

TEST_F(ComposerSecurity, theSignatureMenuListsTheIdentitysSignaturesAndSwitchesThem) {
    TMessageEditForm* F = Open(QStringLiteral("ann@example.org?body=Hello"));
    ASSERT_TRUE(F);
    ASSERT_TRUE(F->FTextMode);
    ASSERT_TRUE(F->GetPlainText().contains(QStringLiteral("Regards, Me")));
    // The menu is filled each time it is about to show. The second round would find more than six
    // entries if the old ones were not removed first.
    for (int Round = 0; Round < 2; ++Round) {
        emit F->SignatureTSMI->aboutToShow();
        const QList<QAction*> Entries = F->SignatureTSMI->actions();
        ASSERT_EQ(Entries.size(), 6) << "default, none, two signatures, separator, manage";
        EXPECT_EQ(Entries[2]->text(), QStringLiteral("Main"));
        EXPECT_EQ(Entries[3]->text(), QStringLiteral("Short"));
        // An entry's data is the signature's index; -1 stands for the default and -2 for none.
        EXPECT_EQ(Entries[3]->data().toInt(), 1);
        EXPECT_TRUE(Entries[4]->isSeparator());
        EXPECT_EQ(Entries[5], F->SigManageTMI);
        EXPECT_EQ(Entries[0]->data().toInt(), -1);
        EXPECT_EQ(Entries[1]->data().toInt(), -2);
    }
    F->SignatureTSMI->actions()[3]->trigger();
    EXPECT_EQ(F->FSigIndex, 1);
    QString Text = F->GetPlainText();
    EXPECT_TRUE(Text.contains(QStringLiteral("M.")));
    // The new signature must replace the old one, not join it, and the body around it must stay.
    EXPECT_FALSE(Text.contains(QStringLiteral("Regards, Me")));
    EXPECT_TRUE(Text.startsWith(QStringLiteral("Hello")));
    // No signature: the placeholder goes without a trace.
    F->SigNoneTMI->trigger();
    EXPECT_EQ(F->FSigIndex, -2);
    Text = F->GetPlainText();
    EXPECT_FALSE(Text.contains(QStringLiteral("M.")));
    EXPECT_FALSE(Text.contains(QStringLiteral("____signature_placeholder____")));
    EXPECT_TRUE(Text.startsWith(QStringLiteral("Hello")));
    // Updates must be on again after the exchange, or the editor would no longer repaint.
    EXPECT_TRUE(F->TextEd->updatesEnabled());
    // The default one back.
    F->SignDefTMI->trigger();
    EXPECT_TRUE(F->GetPlainText().contains(QStringLiteral("Regards, Me")));
}

TEST_F(ComposerSecurity, noSignatureLeavesNothingOrOneLineBreakWithAQuote) {
    TMessageEditForm* F = Open(QStringLiteral("ann@example.org?body=Hello"));
    ASSERT_TRUE(F);
    struct TCase {
        bool TextMode;
        QString QuoteBegin;
        QString Expected;
    } const Cases[] = {
        {true, QString(), QStringLiteral("A\r\nB")},
        {true, QStringLiteral("-----Original-----"), QStringLiteral("A\r\n\r\nB")},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.QuoteBegin.toStdString());
        // Both fields are set directly, so InsertSignatureAtPlaceholder is tested without the
        // menu.
        F->FSigIndex = -2;
        F->FQuoteBegin = C.QuoteBegin;
        // The placeholder stands right before B. Without a quote it just vanishes, leaving
        // "A\r\nB"; with one a single line break takes its place, giving "A\r\n\r\nB".
        F->SetPlainText(QStringLiteral("A\r\n____signature_placeholder____B"));
        F->InsertSignatureAtPlaceholder();
        EXPECT_EQ(F->GetPlainText(), C.Expected);
        EXPECT_FALSE(F->GetPlainText().contains(QStringLiteral("signature_placeholder")));
    }
    // The HTML editor: "<br>" for the quote, nothing without.
    F->TextModeClick(false);
    ASSERT_FALSE(F->FTextMode);
    ASSERT_TRUE(F->FHTMLEd);
    for (const bool Quote : {false, true}) {
        F->FSigIndex = -2;
        F->FQuoteBegin = Quote ? QStringLiteral("Original") : QString();
        F->FHTMLEd->SetSource(QStringLiteral("<html><body><p>A____signature_placeholder____B</p><p>Original</p></body></html>"));
        F->InsertSignatureAtPlaceholder();
        const QString Plain = F->FHTMLEd->toPlainText();
        EXPECT_FALSE(Plain.contains(QStringLiteral("signature_placeholder")));
        // The text starts with "AB" exactly when there is no quote, so one line covers both
        // rounds.
        EXPECT_EQ(Plain.startsWith(QStringLiteral("AB")), !Quote) << Plain.toStdString();
        if (Quote) {
            // A br inside a paragraph may come out as Qt's line separator U+2028 or as a newline;
            // both are accepted.
            EXPECT_TRUE(Plain.startsWith(QStringLiteral("A\u2028B")) || Plain.startsWith(QStringLiteral("A\nB")))
                << Plain.toStdString();
        }
    }
}

// --- canned responses --------------------------------------------------------------------------

TEST_F(ComposerSecurity, theCannedMenuListsResponsesWithShortcutsBeforeItsLastThreeEntries) {
    // The shortcut packs a modifier flag and a key into 16 bits: 0x4000 with 'T' has to come out
    // as Ctrl+T. The second response keeps 0, which means no shortcut.
    StoreResponse(QStringLiteral("Thanks"), QStringLiteral("<p>Thank you!</p>"), quint16(0x4000 | 'T'));
    StoreResponse(QStringLiteral("Later"), QStringLiteral("<p>Later.</p>"));
    TMessageEditForm* F = Open();
    ASSERT_TRUE(F);
    for (int Round = 0; Round < 2; ++Round) {
        // Two rounds again: the response entries are rebuilt on each popup, while the separator,
        // save and manage entries stay at the end, so the count remains 2 + 3.
        F->CannedRespSMIPopup();
        const QList<QAction*> Entries = F->CannedRespSMI->actions();
        ASSERT_EQ(Entries.size(), 5);
        EXPECT_EQ(Entries[0]->text(), QStringLiteral("Thanks"));
        EXPECT_EQ(Entries[0]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_T));
        // The action also has to belong to the window, since a shortcut held only by a closed menu
        // might not fire.
        EXPECT_TRUE(F->actions().contains(Entries[0])) << "the shortcut works without opening the menu";
        EXPECT_EQ(Entries[1]->text(), QStringLiteral("Later"));
        EXPECT_TRUE(Entries[1]->shortcut().isEmpty());
        EXPECT_TRUE(Entries[2]->isSeparator());
        EXPECT_EQ(Entries[3], F->SaveAsResponse);
        EXPECT_EQ(Entries[4], F->ManageCannedResponses);
    }
    EXPECT_EQ(F->CannedRespTBI->menu(), F->CannedRespSMI);
    EXPECT_EQ(TagOf(F->CannedRespTBI), -6224);
}

TEST_F(ComposerSecurity, aResponseInMidLineStandsOnLinesOfItsOwnInOneUndo) {
    // The empty paragraphs between the two texts are there to be collapsed.
    const qint32 ID = StoreResponse(QStringLiteral("Thanks"), QStringLiteral("<p>Thank you!</p>\r\n<p></p><p></p><p>Bye</p>"));
    TMessageEditForm* F = Open();
    ASSERT_TRUE(F);
    ASSERT_TRUE(F->FTextMode);
    F->SetPlainText(QStringLiteral("Hello world"));
    QTextCursor C = F->TextEd->textCursor();
    // Position 5 lies between "Hello" and the space, so the rest of the line moves down with its
    // leading space, as the check for " world" expects.
    C.setPosition(5);
    F->TextEd->setTextCursor(C);
    F->InsertCannedResponse(ID);
    const QStringList Lines = F->GetPlainText().split(QStringLiteral("\r\n"));
    ASSERT_GE(Lines.size(), 3) << F->GetPlainText().toStdString();
    EXPECT_EQ(Lines.first(), QStringLiteral("Hello"));
    EXPECT_EQ(Lines[1], QStringLiteral("Thank you!"));
    EXPECT_EQ(Lines.last(), QStringLiteral(" world"));
    EXPECT_TRUE(Lines.contains(QStringLiteral("Bye")));
    int Empty = 0, MostEmpty = 0;
    // Empty counts the current run of empty lines and falls back to 0 at a line with text;
    // MostEmpty keeps the longest run. Lines x, "", "", y would give 2 and fail.
    for (const QString& L : Lines) MostEmpty = qMax(MostEmpty, Empty = L.isEmpty() ? Empty + 1 : 0);
    EXPECT_LE(MostEmpty, 1) << "runs of empty lines collapse";
    F->TextEd->undo();
    EXPECT_EQ(F->GetPlainText(), QStringLiteral("Hello world")) << "one undo takes it all back";
    // At a paragraph's start nothing goes before it.
    F->SetPlainText(QStringLiteral("Hello"));
    C = F->TextEd->textCursor();
    // With the cursor at the very start there is no text to part from, so a break is expected only
    // after the response.
    C.setPosition(0);
    F->TextEd->setTextCursor(C);
    F->InsertCannedResponse(ID);
    EXPECT_TRUE(F->GetPlainText().startsWith(QStringLiteral("Thank you!"))) << F->GetPlainText().toStdString();
    EXPECT_TRUE(F->GetPlainText().endsWith(QStringLiteral("\r\nHello")));
    // A response deleted meanwhile inserts nothing.
    TTemplateList List(*Program);
    List.Load(ttCannedResponse);
    List.DeleteTemplate(ID, false);
    const QString Kept = F->GetPlainText();
    F->InsertCannedResponse(ID);
    EXPECT_EQ(F->GetPlainText(), Kept);
}

TEST_F(ComposerSecurity, brokenResponsesGoInAsFarAsTheyParse) {
    // The tags are never closed and the picture's id matches no stored picture. The text must
    // still arrive, in the plain editor first and then in the HTML one.
    const qint32 ID = StoreResponse(QStringLiteral("Broken"), QStringLiteral("<p>Broken <b>bold <img src=\"cid:MISSING\"><table><tr><td>cell"));
    TMessageEditForm* F = Open();
    ASSERT_TRUE(F);
    ASSERT_TRUE(F->FTextMode);
    F->SetPlainText(QString());
    F->InsertCannedResponse(ID);
    EXPECT_TRUE(F->GetPlainText().contains(QStringLiteral("Broken bold"))) << F->GetPlainText().toStdString();
    EXPECT_TRUE(F->GetPlainText().contains(QStringLiteral("cell")));
    F->TextModeClick(false);
    ASSERT_FALSE(F->FTextMode);
    const qsizetype Before = F->GetAttachmentList()->Count();
    F->InsertCannedResponse(ID);
    EXPECT_TRUE(F->FHTMLEd->toPlainText().contains(QStringLiteral("Broken bold")));
    EXPECT_EQ(F->GetAttachmentList()->Count(), Before) << "a missing picture attaches nothing";
}

TEST_F(ComposerSecurity, aResponsesInlinePictureIsNotAttachedTwice) {
    // Set before Open, because the window takes its mode from this setting when it starts.
    Settings::Mail::DefTextFormat = false;
    // The id in the img tag and the one of the stored picture are equal; that link is what brings
    // the picture along.
    const qint32 ID = StoreResponse(QStringLiteral("Logo"), QStringLiteral("<p>See <img src=\"cid:00000000000000AB\"></p>  "),
                                    0, QStringLiteral("cid:00000000000000AB"));
    TMessageEditForm* F = Open();
    ASSERT_TRUE(F);
    ASSERT_FALSE(F->FTextMode);
    TAttachmentList* List = F->GetAttachmentList();
    ASSERT_TRUE(List);
    const qsizetype Before = List->Count();
    F->InsertCannedResponse(ID);
    EXPECT_EQ(List->Count(), Before + 1);
    EXPECT_EQ(List->Get(List->Count() - 1)->CID, QStringLiteral("cid:00000000000000AB"));
    EXPECT_TRUE(F->FHTMLEd->toPlainText().contains(QStringLiteral("See")));
    // The second insertion adds the text again but finds the content id in the list, so the count
    // stays at one more than before.
    F->InsertCannedResponse(ID);
    EXPECT_EQ(List->Count(), Before + 1) << "the same content id is there already";
}

TEST_F(ComposerSecurity, saveAsResponseOffersThePlainTextAsHTMLWithTheDefaultFont) {
    QString Offered;
    TAttachmentList* Pictures = nullptr;
    // Both hooks write to Offered. The prefix "plain:" shows which one ran, so the two menu
    // entries cannot be mistaken for each other.
    SetShowCannedRespDialogHook([&](QWidget*, const QString& Text) { Offered = QStringLiteral("plain:") + Text; });
    SetShowCannedRespPicturesHook([&](QWidget*, const QString& Text, TAttachmentList* A) {
        Offered = Text;
        Pictures = A;
    });
    TMessageEditForm* F = Open();
    ASSERT_TRUE(F);
    F->SetPlainText(QStringLiteral("a < b"));
    // The popup has to run first, as it decides whether the save entry is visible.
    F->CannedRespSMIPopup();
    EXPECT_TRUE(F->SaveAsResponse->isVisible());
    F->SaveAsResponse->trigger();
    EXPECT_TRUE(Offered.startsWith(QStringLiteral("<DIV style=\"COLOR:black;FONT-SIZE:") +
                                   QString::number(Settings::MailDefFont::Size.Get()) + QStringLiteral("pt;FONT-FAMILY:")))
        << Offered.toStdString();
    // The plain text becomes HTML, so its "<" has to be escaped or it would read as the start of a
    // tag.
    EXPECT_TRUE(Offered.contains(QStringLiteral("a &lt; b"))) << Offered.toStdString();
    EXPECT_TRUE(Offered.endsWith(QStringLiteral("</DIV>")));
    // The same pointer is expected: the dialog works on the window's own attachment list, not on a
    // copy.
    EXPECT_EQ(Pictures, F->GetAttachmentList());
    F->ManageCannedResponses->trigger();
    // Manage goes through the other hook with no text, so only the prefix remains.
    EXPECT_EQ(Offered, QStringLiteral("plain:"));
}

// --- emoji -------------------------------------------------------------------------------------

TEST_F(ComposerSecurity, theEmojiMenuNeedsTheFontAndItsFirstCellInsertsTheGrinningFace) {
    // Replacing the hook makes the result independent of the fonts installed on the machine.
    // TearDown puts the default back.
    TMessageEditForm::EmojiFontHook() = [] { return false; };
    Settings::Mail::DefTextFormat = false;
    TMessageEditForm* F = Open();
    ASSERT_TRUE(F);
    F->UpdateEmojiMenu();
    EXPECT_FALSE(F->EmojiSMI->menuAction()->isVisible()) << "no colour emoji font";
    TMessageEditForm::EmojiFontHook() = [] { return true; };
    F->UpdateEmojiMenu();
    EXPECT_TRUE(F->EmojiSMI->menuAction()->isVisible());
    EXPECT_EQ(TagOf(F->EmojiSMI->menuAction()), -546);
    // The palette is five cells wide and eight high.
    EXPECT_EQ(F->EmojiTP->size(), QSize(5 * F->EmojiTPCalcImageSize(), 8 * F->EmojiTPCalcImageSize()));

    TEmojiDialog::LoadEmoji();
    QElapsedTimer Wait;
    Wait.start();
    // The loop ends when the emoji are loaded, when loading stops without success, or after 20
    // seconds. Events are processed meanwhile so that a loader relying on the event loop can
    // finish; the assertion then tells success from failure.
    while (!TEmojiDialog::Loaded() && TEmojiDialog::Loading() && Wait.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(TEmojiDialog::Loaded());
    ASSERT_EQ(TEmojiDialog::Name(0), QStringLiteral("0001_1f600"));
    ASSERT_TRUE(F->FHTMLEd);
    F->FHTMLEd->SetSource(QStringLiteral("<html><body><p>Hi</p></body></html>"));
    QTextCursor C = F->FHTMLEd->textCursor();
    C.movePosition(QTextCursor::End);
    F->FHTMLEd->setTextCursor(C);
    const QString FontBefore = F->FontsCB->currentFont().family();
    // The part after the underscore is the code point in hexadecimal, written to HTML in decimal:
    // 1f600 is 128512, and a9 below is 169. A name without that part gives an empty string.
    EXPECT_EQ(TMessageEditForm::EmojiCellHTML(TEmojiDialog::Name(0)),
              QStringLiteral("<font face=\"Segoe UI Emoji\">&#128512;</font>"));
    EXPECT_EQ(TMessageEditForm::EmojiCellHTML(QStringLiteral("0002_a9")), QStringLiteral("<font face=\"Segoe UI Emoji\">&#169;</font>"))
        << "an odd number of digits gets a leading 0";
    EXPECT_TRUE(TMessageEditForm::EmojiCellHTML(QStringLiteral("broken")).isEmpty());
    // The first cell, clicked.
    const int Cell = F->EmojiTPCalcImageSize();
    // The point is the middle of the top left cell, so it belongs to entry 0. A release without a
    // press is enough for the palette to act.
    QMouseEvent Release(QEvent::MouseButtonRelease, QPointF(Cell / 2.0, Cell / 2.0), QPointF(Cell / 2.0, Cell / 2.0),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(F->EmojiTP, &Release);
    const QString Text = F->FHTMLEd->toPlainText();
    // This character takes two UTF-16 units, so it is built from the code point and searched for
    // as a string.
    const QString Grinning = QString::fromUcs4(U"\U0001F600", 1);
    ASSERT_TRUE(Text.contains(Grinning)) << Text.toStdString();
    // The emoji stands in a run of the emoji font; the font box is back.
    QTextCursor At(F->FHTMLEd->document());
    // charFormat describes the character before the cursor, so the cursor must stand one past the
    // start of the emoji.
    At.setPosition(int(Text.indexOf(Grinning)) + 1);
    EXPECT_TRUE(At.charFormat().fontFamilies().toStringList().contains(QStringLiteral("Segoe UI Emoji")));
    // Inserting used another font for one character; text typed next must go on in the font chosen
    // before.
    EXPECT_EQ(F->FontsCB->currentFont().family(), FontBefore);
    EXPECT_TRUE(F->FHTMLEd->Source().contains(QStringLiteral("Segoe UI Emoji")));
    // Ignored while the window is being set up.
    F->FShowing = true;
    F->EmojiTPCellClick(1);
    F->FShowing = false;
    EXPECT_EQ(F->FHTMLEd->toPlainText(), Text);
}

} // namespace
