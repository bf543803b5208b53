// The OpenPGP keyring on the embedded database and a private GnuPG home:
// keys are generated here (RSA 1024, DSA with Elgamal), nothing depends on
// the machine's own keys. Pass phrases are answered through TPromptAnswerer.
#include "mail/messages/PGPKeys.h"

#include "core/db/DB.h"
#include "core/db/DBEvents.h"
#include "core/db/WriteTransaction.h"
#include "core/items/Attachment.h"
#include "core/items/MemoryStream.h"
#include "core/platform/VexaError.h"
#include "core/settings/Folders.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "mail/messages/tests/MessagesTestSupport.h"
#include "mail/model/Message.h"
#include "mail/model/tests/MailModelDBFixture.h"
#include "mail/window/MessageWindowHooks.h"
#include "modules/frames/AttachmentOpen.h"

#include <QBuffer>
#include <QDir>
#include <QTemporaryDir>

#include <gpgme++/context.h>
#include <gpgme++/data.h>
#include <gpgme++/encryptionresult.h>
#include <gpgme++/interfaces/passphraseprovider.h>
#include <gpgme++/keygenerationresult.h>
#include <gpgme++/signingresult.h>

#include <cmath>
#include <cstring>

namespace {

// Runs the OpenPGP code against a database and real GnuPG homes, with four keys generated once for
// the suite and shared by its tests. A test stores some of them as rows, makes its input with
// Encrypt or ClearSign in a keyring apart from the database's, then calls the program's lookup,
// decryption or key generation. Pass phrases come from a fixed provider while input is made, and
// from queued answers when the program asks. TempDir, the cached keyring and the remembered pass
// phrases outlive a single test, so the fixture sets the first and frees the others.
class TFixedPassphrase : public GpgME::PassphraseProvider {
public:
    explicit TFixedPassphrase(QByteArray P) : FPass(std::move(P)) {}
    // GpgME releases the returned text with free(), so it has to be a malloc'ed copy and not a
    // pointer into FPass.
    char* getPassphrase(const char*, const char*, bool, bool&) override { return strdup(FPass.constData()); }
    QByteArray FPass;
};

// Reads the whole buffer in pieces of up to 4096 bytes. The seek is needed because after an
// operation has written into the data its position stands at the end. Zero and a negative count
// both end the loop, so a read error gives what was read so far.
QByteArray ReadData(GpgME::Data& D) {
    QByteArray out;
    D.seek(0, SEEK_SET);
    char buf[4096];
    for (ssize_t n; (n = D.read(buf, sizeof buf)) > 0;) out.append(buf, qsizetype(n));
    return out;
}

// A key made for the tests with its packets.
struct TTestKey {
    qint64 ID = 0;
    // Binary packets as exported from the home the key was made in; an empty Password means the
    // secret part is not protected.
    QByteArray Public, Secret;
    QString Password;
};

// The keys of the suite: made once in a home of their own.
struct TTestKeys {
    TTestKey Anna;     // sign-only main key, encrypting subkey, two addresses, pass phrase
    TTestKey Signer;   // sign-only, no encrypting part, "shared@"; no pass phrase
    TTestKey Shared;   // main key encrypts, "shared@"; no pass phrase
    TTestKey Stranger; // never stored: signs with an unknown key
};

class PGPKeysTest : public vexatest::MailModelDBTest {
protected:
    // The order matters: Base has to exist before TempDir names it, and TempDir has to be set
    // before the first TPGPKeyring, whose GnuPG home is placed below it. Home lives only in this
    // function; afterwards the keys exist just as the packets in Keys.
    static void SetUpTestSuite() {
        MailModelDBTest::SetUpTestSuite();
        // A short folder for the GnuPG homes (the agent's socket path).
        Base = new QTemporaryDir(QDir::currentPath() + QStringLiteral("/pgpXXXXXX"));
        TempDir = Base->path();
        Keys = new TTestKeys;
        TPGPKeyring Home;
        // Make takes the first user ID for the key itself and adds the others afterwards. The
        // fifth argument is the algorithm of an encrypting subkey, or null for none.
        Keys->Anna = Make(Home, {"Anna Test <anna@example.org>", "Anna Work <Anna2@Example.org>"}, "rsa1024",
                          PGPCreate::Sign, "rsa1024", "anna-pass");
        Keys->Signer = Make(Home, {"Signer <shared@example.org>"}, "rsa1024", PGPCreate::Sign, nullptr, "");
        Keys->Shared = Make(Home, {"Shared <shared@example.org>"}, "rsa1024",
                            PGPCreate::Sign | PGPCreate::Encrypt, nullptr, "");
        Keys->Stranger = Make(Home, {"Stranger <stranger@example.org>"}, "rsa1024", PGPCreate::Sign, nullptr, "");
    }
    static void TearDownTestSuite() {
        delete Keys;
        Keys = nullptr;
        TempDir.clear();
        // QTemporaryDir deletes the folder with its contents, so TempDir is cleared first and does
        // not name a folder that is gone.
        delete Base;
        Base = nullptr;
        MailModelDBTest::TearDownTestSuite();
    }
    void SetUp() override {
        MailModelDBTest::SetUp();
        vexatest::UseEnglishTexts();
        // Set after the base class's SetUp, so that this value is the one in force during the
        // test.
        TempDir = Base->path();
    }
    void TearDown() override {
        // Without these two calls a test would start with the keyring and pass phrases of the one
        // before: prompt counts would come out too low, and the check for leftover "g-*" folders
        // could fail.
        FreePGPKeyringCache();
        FreePGPPasswords();
        MailModelDBTest::TearDown();
    }

    // Generates a key in Home and returns its packets. A null SubAlgo leaves the key without a
    // subkey; an empty Password makes it unprotected. Failures are reported with EXPECT, since the
    // fatal ASSERT forms can't be used in a function that returns a value.
    static TTestKey Make(TPGPKeyring& Home, std::initializer_list<const char*> UIDs, const char* Algo, unsigned Flags,
                         const char* SubAlgo, const char* Password) {
        auto C = Home.NewContext();
        TFixedPassphrase P(Password);
        // The context keeps only the pointer, so P has to live as long as operations run that may
        // ask for the pass phrase.
        C->setPassphraseProvider(&P);
        // Used for the main key and the subkey alike, so both are protected or neither is. With
        // "anna-pass" it is 0; with "" it is the NoPassword flag.
        unsigned NoPass = *Password ? 0 : PGPCreate::NoPassword;
        const auto R = C->createKeyEx(*UIDs.begin(), Algo, 0, 0, GpgME::Key(),
                                      Flags | NoPass | PGPCreate::NoExpire | PGPCreate::Force);
        EXPECT_FALSE(R.error()) << R.error().asString();
        GpgME::Error E;
        C->setKeyListMode(GpgME::Local | GpgME::WithSecret);
        GpgME::Key K = C->key(R.fingerprint(), E, false);
        for (auto It = UIDs.begin() + 1; It != UIDs.end(); ++It) EXPECT_FALSE(C->addUid(K, *It));
        if (SubAlgo) {
            EXPECT_FALSE(C->createSubkey(K, SubAlgo, 0, 0, PGPCreate::Encrypt | NoPass | PGPCreate::NoExpire));
        }
        // Fetched again, because the K read before is a snapshot without the user IDs and the
        // subkey added since.
        K = C->key(R.fingerprint(), E, false);
        TTestKey T;
        // Subkey 0 is the main key in GpgME's numbering, so ID is the main key's ID even where a
        // subkey does the encrypting.
        T.ID = PGPKeyIDFromText(QString::fromLatin1(K.subkey(0).keyID()));
        T.Public = Home.ExportPublic(K);
        GpgME::Data Out;
        EXPECT_FALSE(C->exportSecretKeys(K.primaryFingerprint(), Out));
        T.Secret = ReadData(Out);
        T.Password = QString::fromLatin1(Password);
        EXPECT_FALSE(T.Public.isEmpty());
        EXPECT_FALSE(T.Secret.isEmpty());
        return T;
    }

    // Stores a row of the key with these addresses; Secret false keeps the
    // public part only.
    void StoreKey(const TTestKey& K, const QStringList& Emails, bool Secret = true) {
        TPGPKeyList List(*DB);
        TPGPKey* Row = List.AddNew();
        Row->FidKey = K.ID;
        Row->FPublicData = K.Public;
        // Otherwise FPrivateData stays empty, which makes a row that can be encrypted to but can
        // neither sign nor decrypt.
        if (Secret) Row->FPrivateData = K.Secret;
        for (const QString& E : Emails) Row->AddEmail(E);
        Row->Store(false);
    }

    // Armoured text encrypted to the key (and signed by Signer when given).
    QByteArray Encrypt(const TTestKey& To, const QByteArray& Clear, const TTestKey* SignedBy = nullptr) {
        TPGPKeyring Home;
        // Encrypting needs the recipient's public part only, so no pass phrase of To is involved
        // here and the prompts a test counts come from the program's decryption.
        Home.AddKeys(To.Public, QByteArray());
        if (SignedBy) Home.AddKeys(SignedBy->Public, SignedBy->Secret);
        auto C = Home.NewContext();
        C->setArmor(true);
        TFixedPassphrase P(SignedBy ? SignedBy->Password.toLatin1() : QByteArray());
        C->setPassphraseProvider(&P);
        const TPGPKeyRef Key = Home.FindKey(To.ID);
        // The last argument makes GpgME copy the bytes, so In does not depend on Clear's buffer.
        GpgME::Data In(Clear.constData(), size_t(Clear.size()), true), Out;
        if (SignedBy) {
            C->addSigningKey(Home.FindKey(SignedBy->ID).Key);
            // Keys imported into a fresh home carry no trust, and GnuPG would refuse to encrypt to
            // them without AlwaysTrust.
            auto R = C->signAndEncrypt({Key.Key}, In, Out, GpgME::Context::AlwaysTrust);
            EXPECT_FALSE(R.second.error()) << R.second.error().asString();
        } else {
            auto R = C->encrypt({Key.Key}, In, Out, GpgME::Context::AlwaysTrust);
            EXPECT_FALSE(R.error()) << R.error().asString();
        }
        return ReadData(Out);
    }
    QByteArray ClearSign(const TTestKey& By, const QByteArray& Clear) {
        TPGPKeyring Home;
        Home.AddKeys(By.Public, By.Secret);
        auto C = Home.NewContext();
        C->setArmor(true);
        TFixedPassphrase P(By.Password.toLatin1());
        C->setPassphraseProvider(&P);
        C->addSigningKey(Home.FindKey(By.ID).Key);
        GpgME::Data In(Clear.constData(), size_t(Clear.size()), true), Out;
        // A clear signature leaves the text readable inside the armour, which lets a test alter a
        // word of it afterwards.
        const auto R = C->sign(In, Out, GpgME::Clearsigned);
        EXPECT_FALSE(R.error()) << R.error().asString();
        return ReadData(Out);
    }

    int PasswordPrompts(const TPromptAnswerer& A) {
        int n = 0;
        for (const auto& C : A.Calls()) n += C.Kind == TPromptAnswerer::pkPassword;
        return n;
    }
    // Counts message boxes by their exact text, so a box with other wording does not count.
    int Boxes(const TPromptAnswerer& A, const QString& Text) {
        int n = 0;
        for (const auto& C : A.Calls()) n += C.Kind == TPromptAnswerer::pkBox && C.Text == Text;
        return n;
    }
    qint64 Rows() { return Count(QStringLiteral("select count(*) from PGPKeyView")); }

    static QTemporaryDir* Base;
    static TTestKeys* Keys;
};

QTemporaryDir* PGPKeysTest::Base = nullptr;
TTestKeys* PGPKeysTest::Keys = nullptr;

TEST_F(PGPKeysTest, findsKeysForEncryptionAndSigningByAddress) {
    // The store order is part of the test: Signer and Shared have the same address, and the
    // sign-only key has to be met first to show that the search for an encrypting key goes on past
    // it.
    StoreKey(Keys->Signer, {QStringLiteral("shared@example.org")});
    StoreKey(Keys->Anna, {QStringLiteral("anna@example.org"), QStringLiteral("anna2@example.org")});
    StoreKey(Keys->Shared, {QStringLiteral("shared@example.org")}, false);
    TPGPKeyList List(*DB);
    List.LoadAll();
    ASSERT_EQ(List.Count(), 3);
    TPGPKeyring Keyring;
    List.StoreToKeyring(Keyring);
    ASSERT_EQ(Keyring.PublicCount(), 3);

    const struct {
        const char* Address;
        qint64 PublicMain; // 0: none
        bool Subkey;
        qint64 Signing;
    } Cases[] = {
        {"ANNA@example.ORG", Keys->Anna.ID, true, Keys->Anna.ID},
        {"Anna2@Example.org", Keys->Anna.ID, true, Keys->Anna.ID},
        // The sign-only key comes first and is passed over for the next.
        {"shared@example.org", Keys->Shared.ID, false, Keys->Signer.ID},
        // No key: nothing to encrypt to; signing falls back to the last
        // signing secret key of the keyring.
        {"nobody@example.org", 0, false, -1},
        {"", 0, false, 0},
    };
    qint64 LastSigning = 0;
    // Takes the last signing key in the keyring's own order, which need not be the order of the
    // rows. Each match overwrites the one before.
    for (const GpgME::Key& K : Keyring.PublicKeys())
        if (IsPGPSigningKey(K)) LastSigning = TPGPKeyRef{K, 0}.KeyID();
    ASSERT_NE(LastSigning, 0);
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Address);
        const QString Address = QString::fromLatin1(C.Address);
        const TPGPKeyRef P = FindPGPPublicKey(Keyring, List, Address);
        EXPECT_EQ(P.IsNull() ? 0 : P.MainKeyID(), C.PublicMain);
        if (!P.IsNull()) {
            // Index 0 is the main key. Anna's main key only signs, so her reference has to point
            // at a subkey, while Shared encrypts with the main key itself.
            EXPECT_EQ(P.Subkey > 0, C.Subkey);
            EXPECT_TRUE(IsPGPEncryptingKey(P));
        }
        const TPGPKeyRef S = FindPGPSigningKey(Keyring, List, Address);
        EXPECT_EQ(S.IsNull() ? 0 : S.KeyID(), C.Signing == -1 ? LastSigning : C.Signing);
    }

    // Public keys only: no key to sign with.
    TPGPKeyList PublicOnly(*DB);
    TPGPKeyring Public;
    // Only the public packets go in. The rows loaded into PublicOnly still hold the private parts
    // of Signer and Anna, so the null result below comes from what the keyring contains.
    for (int i = 0; i < List.Count(); ++i) Public.AddKeys(List.Get(i)->FPublicData, QByteArray());
    PublicOnly.LoadAll();
    EXPECT_TRUE(FindPGPSigningKey(Public, PublicOnly, QStringLiteral("nobody@example.org")).IsNull());

    // The hooks answer the same through the database's keyring.
    InstallPGPKeys();
    EXPECT_EQ(MessageWindows::FindPGPPublicKey(*DB, QStringLiteral("shared@example.org")),
              PGPKeyIDToText(Keys->Shared.ID));
    EXPECT_EQ(MessageWindows::FindPGPSigningKey(*DB, QStringLiteral("anna2@example.org")),
              PGPKeyIDToText(Keys->Anna.ID));
    // The name is the key's first user ID in GnuPG's order (its primary).
    const QString AnnaName = MessageWindows::GetPGPKeyName(*DB, PGPKeyIDToText(Keys->Anna.ID));
    EXPECT_TRUE(AnnaName == QStringLiteral("Anna Test <anna@example.org>") ||
                AnnaName == QStringLiteral("Anna Work <Anna2@Example.org>"))
        << vexatest::S(AnnaName);
    // The caption follows the parts in the keyring: Anna was stored with her secret part, Shared
    // without it.
    EXPECT_EQ(PGPKeyCaption(Keyring.FindKey(Keys->Anna.ID)), AnnaName + QStringLiteral(" - Public & Private"));
    EXPECT_EQ(PGPKeyCaption(Keyring.FindKey(Keys->Shared.ID)), QStringLiteral("Shared <shared@example.org> - Public"));
    // A null reference gives a fixed text, so callers can show a name without testing for null
    // first.
    EXPECT_EQ(GetPGPKeyName({}), QStringLiteral("Unknown Key"));
}

TEST_F(PGPKeysTest, storesInsertsThenUpdatesAndRollsBackAFailedStore) {
    TPGPKeyList List(*DB);
    TPGPKey* Row = List.AddNew();
    Row->FidKey = Keys->Shared.ID;
    Row->FPublicData = Keys->Shared.Public;
    Row->AddEmail(QStringLiteral("shared@example.org"));
    Row->Store(false);
    EXPECT_EQ(Rows(), 1);
    EXPECT_FALSE(Row->FModified);
    // Unchanged: nothing written (the row changed underneath stays so).
    TDB& D = *DB;
    // Changes the column behind the object's back. If the next Store wrote anything, it would put
    // the old address back and the check after it would fail.
    D.ExecWriteSQL(1, QStringLiteral("update PGPKeyView set Emails='x@example.org'"), false);
    Row->Store(false);
    EXPECT_EQ(D.ReadFieldAsString(QStringLiteral("select Emails from PGPKeyView")), QStringLiteral("x@example.org"));
    Row->AddEmail(QStringLiteral("second@example.org"));
    Row->Store(false);
    EXPECT_EQ(Rows(), 1);
    EXPECT_EQ(D.ReadFieldAsString(QStringLiteral("select Emails from PGPKeyView")),
              QStringLiteral("shared@example.org,second@example.org"));

    // Over the 200 characters of the column: nothing stored, the
    // transaction ended, the next store works.
    TPGPKey* Long = List.AddNew();
    Long->FidKey = Keys->Anna.ID;
    Long->FPublicData = Keys->Anna.Public;
    for (int i = 0; i < 20; ++i) Long->AddEmail(QStringLiteral("address%1@example.org").arg(i));
    EXPECT_THROW(Long->Store(false), std::exception);
    EXPECT_FALSE(D.InTransaction(1));
    EXPECT_EQ(Rows(), 1);
    // The failed row has to stay modified; otherwise the second Store would take it for unchanged
    // and skip it without an error.
    EXPECT_TRUE(Long->FModified);
    // Replaces the whole address list, where AddEmail would extend the text that is too long
    // already.
    Long->SetEmailsText(QStringLiteral("anna@example.org"));
    Long->Store(false);
    EXPECT_EQ(Rows(), 2);

    TPGPKeyList Loaded(*DB);
    Loaded.LoadAll();
    ASSERT_EQ(Loaded.Count(), 2);
    const TPGPKey* Again = Loaded.FindKey(Keys->Anna.ID);
    ASSERT_TRUE(Again);
    EXPECT_EQ(Again->FPublicData, Keys->Anna.Public);
    EXPECT_EQ(Again->Emails(), QStringList{QStringLiteral("anna@example.org")});
    EXPECT_FALSE(Again->FModified);
    EXPECT_EQ(Loaded.IndexOfKey(Keys->Stranger.ID), -1);
    // Removes the row from the database and from the loaded list in one call, as the two counts
    // below show.
    Loaded.DeleteKey(Keys->Anna.ID, false);
    EXPECT_EQ(Rows(), 1);
    EXPECT_EQ(Loaded.Count(), 1);
}

// The address column as another writer (or a hand edit) may leave it: an
// unquoted blank separates addresses as a comma does; quotes keep blanks.
TEST_F(PGPKeysTest, addressColumnSplitsAtCommasAndUnquotedBlanks) {
    // One row serves for the whole table of cases: the update below has no where clause and
    // overwrites its address column each time.
    StoreKey(Keys->Shared, {QStringLiteral("shared@example.org")});
    struct TCase {
        const char* Stored;
        const char* Expected; // the addresses, "|" between them
    };
    const TCase Cases[] = {
        {"a@example.org,b@example.org", "a@example.org|b@example.org"},
        {"a@example.org b@example.org", "a@example.org|b@example.org"},
        {" a@example.org , b@example.org ", "a@example.org|b@example.org"},
        {"\"Anna Bell <a@example.org>\",b@example.org", "Anna Bell <a@example.org>|b@example.org"},
        {"\"say \"\"hi\"\"\" c@example.org", "say \"hi\"|c@example.org"},
    };
    TDB& D = *DB;
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Stored);
        const QStringList Expected = QString::fromUtf8(C.Expected).split(u'|');
        {
            TWriteTransaction tr(D);
            // The text is bound as a parameter, so the quotes in the cases reach the column
            // unchanged.
            TSQL& Q = *D.PrepareWriteSQL(1, QStringLiteral("update PGPKeyView set Emails=:P0"));
            Q.Params()[0].SetAsUTF8String(QString::fromUtf8(C.Stored));
            Q.ExecQuery();
            tr.Commit();
        }
        TPGPKeyList List(D);
        List.LoadAll();
        ASSERT_EQ(List.Count(), 1);
        EXPECT_EQ(List.Get(0)->Emails(), Expected);
        // Written back as the column's comma text, which reads the same.
        TPGPKey* Row = List.Get(0);
        Row->SetEmailsText(Row->EmailsText());
        EXPECT_EQ(Row->Emails(), Expected);
    }
}

TEST_F(PGPKeysTest, reimportUpdatesPacketsAndKeepsAddressesTheUserAdded) {
    TPGPKeyring Keyring;
    Keyring.AddKeys(Keys->Shared.Public, Keys->Shared.Secret);
    TPGPKeyList List(*DB);
    List.LoadFromKeyring(Keyring);
    ASSERT_EQ(List.Count(), 1);
    TPGPKey* Row = List.Get(0);
    EXPECT_EQ(Row->FidKey, Keys->Shared.ID);
    EXPECT_EQ(Row->Emails(), QStringList{QStringLiteral("shared@example.org")});
    EXPECT_FALSE(Row->FPrivateData.isEmpty());
    Row->AddEmail(QStringLiteral("Mine@example.org"));
    List.Store(false);
    List.LoadFromKeyring(Keyring);
    ASSERT_EQ(List.Count(), 1);
    // The second load finds the row by its key and updates it in place: the count stays 1, the Row
    // pointer still serves, and the address that no user ID of the key contains is kept.
    EXPECT_EQ(Row->Emails(), (QStringList{QStringLiteral("shared@example.org"), QStringLiteral("Mine@example.org")}));
    // The store before had written the row, so the mark comes from the second load, and a later
    // Store will write the row again.
    EXPECT_TRUE(Row->FModified);
}

TEST_F(PGPKeysTest, corruptRowsAreSkippedAndTheRestLoads) {
    StoreKey(Keys->Shared, {QStringLiteral("shared@example.org")});
    TPGPKeyList List(*DB);
    TPGPKey* Bad = List.AddNew();
    // An ID that belongs to none of the generated keys, so the lookup at the end can't hit a
    // proper one by chance.
    Bad->FidKey = 12345;
    Bad->FPublicData = Keys->Anna.Public.left(Keys->Anna.Public.size() / 3);
    Bad->AddEmail(QStringLiteral("bad@example.org"));
    Bad->Store(false);
    TPGPKey* Junk = List.AddNew();
    Junk->FidKey = 777;
    Junk->FPublicData = QByteArray("\x99\x01\xff garbage", 12);
    Junk->AddEmail(QStringLiteral("junk@example.org"));
    Junk->Store(false);
    // Stored after the two bad rows, so finding this key shows that loading went on past them and
    // did not just keep what came before.
    StoreKey(Keys->Signer, {QStringLiteral("signer@example.org")});
    TPGPKeyring Keyring;
    LoadPGPKeyring(*DB, Keyring);
    EXPECT_FALSE(Keyring.FindKey(Keys->Shared.ID).IsNull());
    EXPECT_FALSE(Keyring.FindKey(Keys->Signer.ID).IsNull());
    EXPECT_TRUE(Keyring.FindKey(12345).IsNull());
}

TEST_F(PGPKeysTest, passPhraseIsAskedOncePerDatabaseSession) {
    InstallPGPKeys();
    StoreKey(Keys->Anna, {QStringLiteral("anna@example.org")});
    const QString Armoured = QString::fromLatin1(Encrypt(Keys->Anna, "Hello Anna"));
    {
        TPromptAnswerer A;
        A.AnswerPassword(Keys->Anna.Password, true);
        bool Changed = false;
        EXPECT_EQ(DecryptPGPText(*DB, nullptr, Armoured, Changed, {}), QStringLiteral("Hello Anna"));
        EXPECT_TRUE(Changed);
        // No second answer is queued. The prompt count of 1 below shows that this call used the
        // pass phrase remembered from the first.
        EXPECT_EQ(DecryptPGPText(*DB, nullptr, Armoured), QStringLiteral("Hello Anna"));
        EXPECT_EQ(PasswordPrompts(A), 1);
        ASSERT_FALSE(A.Calls().isEmpty());
        EXPECT_EQ(A.Calls().first().Caption, GetLangStr(4427));
        EXPECT_TRUE(A.Calls().first().Text.contains(QLatin1String("Anna "))) << vexatest::S(A.Calls().first().Text);
        EXPECT_TRUE(A.Calls().first().HasRemember);
    }
    // The database closed and opened again: asked anew.
    TDBEvents::DoEvent(dbeAfterClose);
    {
        // Only the close event is sent; the rows stay, so the same text can be decrypted again.
        // The new answerer starts its count at zero.
        TPromptAnswerer A;
        A.AnswerPassword(Keys->Anna.Password, true);
        EXPECT_EQ(DecryptPGPText(*DB, nullptr, Armoured), QStringLiteral("Hello Anna"));
        EXPECT_EQ(PasswordPrompts(A), 1);
    }
    // The block above left the right pass phrase remembered; with it still there, the wrong
    // answers below would not be asked for.
    FreePGPPasswords();
    // Two wrong pass phrases: the error once per wrong try, then asked again.
    {
        TPromptAnswerer A;
        // Answers are queued in the order the prompts come: a wrong pass phrase, the button of the
        // error box, again both, then the right one. That makes three password prompts and two
        // boxes, with nothing left unanswered.
        A.AnswerPassword(QStringLiteral("wrong"), true);
        A.AnswerButton(IDOK);
        A.AnswerPassword(QStringLiteral("wrong again"), true);
        A.AnswerButton(IDOK);
        A.AnswerPassword(Keys->Anna.Password, true);
        EXPECT_EQ(DecryptPGPText(*DB, nullptr, Armoured), QStringLiteral("Hello Anna"));
        EXPECT_EQ(PasswordPrompts(A), 3);
        EXPECT_EQ(Boxes(A, GetLangStr(93)), 2);
        EXPECT_EQ(A.Unanswered(), 0);
    }
    FreePGPPasswords();
    // Cancelled: the text stays.
    {
        TPromptAnswerer A;
        A.AnswerCancel();
        // Starts as true, so that false afterwards proves the call has set it.
        bool Changed = true;
        EXPECT_EQ(DecryptPGPText(*DB, nullptr, Armoured, Changed, {}), Armoured);
        EXPECT_FALSE(Changed);
        EXPECT_EQ(PasswordPrompts(A), 1);
    }
}

TEST_F(PGPKeysTest, textWithoutMarkersIsLeftAloneWithoutAKeyring) {
    StoreKey(Keys->Shared, {QStringLiteral("shared@example.org")});
    const QString Text = QStringLiteral("begin pgp message, but not armoured");
    bool Changed = true;
    EXPECT_EQ(DecryptPGPText(*DB, nullptr, Text, Changed, {}), Text);
    EXPECT_FALSE(Changed);
    // No "g-*" folder means that no GnuPG home was made for this text. The check has to stand
    // before the first Encrypt, which opens a keyring of its own.
    EXPECT_TRUE(QDir(TempDir).entryList({QStringLiteral("g-*")}, QDir::Dirs).isEmpty());
    // Tampered armour of any shape: unchanged.
    QString Broken = QString::fromLatin1(Encrypt(Keys->Shared, "secret"));
    // Swaps one character in the middle. An A becomes B and anything else becomes A, so the text
    // differs from the original whatever stood there.
    Broken[Broken.size() / 2] = Broken[Broken.size() / 2] == u'A' ? u'B' : u'A';
    EXPECT_EQ(DecryptPGPText(*DB, nullptr, Broken, Changed, {}), Broken);
    EXPECT_FALSE(Changed);
}

TEST_F(PGPKeysTest, decryptsOtherScriptsAsUTF8) {
    StoreKey(Keys->Shared, {QStringLiteral("shared@example.org")});
    for (const QString& Body : {QStringLiteral(u"Привет, мир"), QStringLiteral(u"你好，世界"),
                                QStringLiteral(u"caf\u00e9")}) {
        const QString Armoured = QString::fromLatin1(Encrypt(Keys->Shared, Body.toUtf8()));
        EXPECT_EQ(DecryptPGPText(*DB, nullptr, Armoured), Body);
    }
    // Bytes that are not UTF-8 are read as Windows-1252.
    const QString Armoured = QString::fromLatin1(Encrypt(Keys->Shared, QByteArray("caf\xe9 \x80")));
    // The byte E9 followed by a blank is not valid UTF-8, which brings in the fallback. The byte
    // 80 tells the code pages apart: it is the euro sign in Windows-1252 but a control character
    // in Latin-1.
    EXPECT_EQ(DecryptPGPText(*DB, nullptr, Armoured), QStringLiteral(u"caf\u00e9 \u20ac"));
}

TEST_F(PGPKeysTest, reportsTheFirstSignature) {
    StoreKey(Keys->Shared, {QStringLiteral("shared@example.org")});
    StoreKey(Keys->Signer, {QStringLiteral("signer@example.org")});
    // Decrypts with a fresh TPGPEvents each time, so no report is carried over from the check
    // before. The verification result reaches Events through the callback during the call, and its
    // text and flag are copied out afterwards.
    auto Check = [&](const QString& Text, QString& Report, bool& Valid) {
        TPGPEvents Events;
        bool Changed = false;
        const QString Out = DecryptPGPText(*DB, nullptr, Text, Changed,
                                           [&](TPGPOperation& S, const GpgME::VerificationResult& R) { Events.Signatures(S, R); });
        Report = Events.SignCheckText;
        Valid = Events.SignValid;
        return Out;
    };
    QString Report;
    bool Valid = false;
    const QString Signed = QString::fromLatin1(ClearSign(Keys->Signer, "Signed text\n"));
    EXPECT_EQ(Check(Signed, Report, Valid).trimmed(), QStringLiteral("Signed text"));
    EXPECT_TRUE(Valid);
    EXPECT_TRUE(Report.startsWith(QStringLiteral("The signature is valid. Signed by Signer <shared@example.org> (key ") +
                                  PGPKeyIDToText(Keys->Signer.ID) + QStringLiteral(") on ")))
        << vexatest::S(Report);

    QString Tampered = Signed;
    // Changes one letter of the signed body and leaves the armour whole, so the signature can
    // still be read and its signer named, but no longer matches the text.
    Tampered.replace(QStringLiteral("Signed text"), QStringLiteral("Signed test"));
    Check(Tampered, Report, Valid);
    EXPECT_FALSE(Valid);
    EXPECT_EQ(Report, QStringLiteral("The signature of Signer <shared@example.org> is not valid."));

    Check(QString::fromLatin1(ClearSign(Keys->Stranger, "Who?\n")), Report, Valid);
    // Stranger has no row, so the signature can't be checked against a key and the report is a
    // text of its own, apart from that for a bad signature.
    EXPECT_EQ(Report, GetLangStr(6076));

    // Encrypted and signed: both at once.
    Check(QString::fromLatin1(Encrypt(Keys->Shared, "Both", &Keys->Signer)), Report, Valid);
    // One pass both decrypts and verifies: the signature lies inside the encrypted data and
    // reaches the same callback.
    EXPECT_TRUE(Valid);
}

TEST_F(PGPKeysTest, decryptsPGPMIMEFromTheLastDecryptableAttachment) {
    StoreKey(Keys->Shared, {QStringLiteral("shared@example.org")});
    TMessageList List(*DB);
    TMessage* M = List.AddNew();
    // The decrypted message gets an ID derived from this one, 500 + 1 = 501, as checked below.
    M->SetidItem(500);
    M->SetPGPFlags(pfEncryptedMIME);
    auto Add = [&](const QString& Name, const QByteArray& Data) {
        TAttachment* A = M->GetAttachments().AddNew();
        A->SetFileName(Name);
        A->LoadDataFromStream(TMemoryStream(Data));
    };
    Add(QStringLiteral("version.asc"), "Version: 1");
    Add(QStringLiteral("other.ASC"), Encrypt(Keys->Shared, "not this one"));
    Add(QStringLiteral("broken.asc"), "-----BEGIN PGP MESSAGE-----\n\nAAAA\n-----END PGP MESSAGE-----\n");
    std::unique_ptr<TMessageList> Decrypted;
    // With broken.asc as the last attachment the call returns false and leaves the list null,
    // although other.ASC before it holds text encrypted to the stored key.
    EXPECT_FALSE(DecryptPGPMessage(*M, nullptr, {}, Decrypted));
    EXPECT_FALSE(Decrypted);

    const QByteArray Mime = QStringLiteral(u"Content-Type: text/plain; charset=utf-8\r\n\r\nЗдравствуйте\r\n").toUtf8();
    // Added last, behind the broken one; the same call on the same message now succeeds.
    Add(QStringLiteral("encrypted.asc"), Encrypt(Keys->Shared, Mime));
    ASSERT_TRUE(DecryptPGPMessage(*M, nullptr, {}, Decrypted));
    ASSERT_TRUE(Decrypted);
    ASSERT_EQ(Decrypted->Count(), 1);
    EXPECT_EQ(Decrypted->Get(0)->idItem(), 501);
    // The source is the clear MIME text byte for byte, header included.
    EXPECT_EQ(Decrypted->Get(0)->SourceText(), Mime);

    // The attachments' service decrypts into a device.
    auto Service = OpenPGPService();
    ASSERT_TRUE(Service) << "InstallPGPKeys sets the service";
    QBuffer Out;
    Out.open(QIODevice::WriteOnly);
    TPGPSignatureResult Signature;
    Service->DecryptAndVerify(*DB, Encrypt(Keys->Shared, "file body"), Out, nullptr, Signature);
    EXPECT_EQ(Out.data(), QByteArray("file body"));
    // Plain encryption without a signature: Checked stays false, which sets "not signed" apart
    // from "signed but not valid".
    EXPECT_FALSE(Signature.Checked);
    QBuffer Out2;
    Out2.open(QIODevice::WriteOnly);
    // The service throws on input that is not OpenPGP, where DecryptPGPText hands its text back
    // unchanged.
    EXPECT_THROW(Service->DecryptAndVerify(*DB, "not OpenPGP", Out2, nullptr, Signature), std::exception);
}

TEST_F(PGPKeysTest, generatesKeyPairsOfBothTypes) {
    // TDateTime counts in days, so floor drops the time of day and the result is midnight 365 days
    // from today.
    const TDateTime InAYear(std::floor(TDateTime::Now().Value()) + 365);
    // Type 0 asks for RSA and 1 for DSA. An Expiry of zero means that the key never expires.
    const struct {
        int Type;
        TDateTime Expiry;
        const char* Password;
    } Cases[] = {{0, TDateTime(), ""}, {1, InAYear, "gen-pass"}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Type);
        TPGPGeneratedKey Key;
        ASSERT_TRUE(GeneratePGPKey(QStringLiteral("New Key <new@example.org>"), QString::fromLatin1(C.Password), C.Type,
                                   0, C.Expiry, Key));
        ASSERT_FALSE(Key.IsEmpty());
        TPGPKeyring Keyring;
        ASSERT_TRUE(Keyring.AddKeys(Key.PublicData, Key.SecretData));
        const TPGPKeyRef Ref = Keyring.FindKey(Key.KeyID);
        ASSERT_FALSE(Ref.IsNull());
        // A main key that signs and a subkey that encrypts, for both types.
        ASSERT_EQ(Ref.Key.numSubkeys(), 2u);
        const GpgME::Subkey Main = Ref.Key.subkey(0), Sub = Ref.Key.subkey(1);
        EXPECT_EQ(QString::fromLatin1(Main.publicKeyAlgorithmAsString()).left(3), C.Type ? QStringLiteral("DSA") : QStringLiteral("RSA"));
        EXPECT_EQ(Main.length(), 1024u);
        EXPECT_EQ(Sub.length(), 1024u);
        EXPECT_TRUE(Main.canSign());
        EXPECT_FALSE(Main.canEncrypt());
        EXPECT_TRUE(Sub.canEncrypt());
        EXPECT_TRUE(IsPGPSigningKey(Ref.Key));
        if (C.Expiry.Value() == 0) {
            EXPECT_TRUE(Main.neverExpires());
        } else {
            // Whole days left, rounded down. As the expiry is a midnight, a run at 18:00 has about
            // 364.25 days left and gets 364, hence the tolerance of one day.
            const qint64 Days = (qint64(Main.expirationTime()) - QDateTime::currentSecsSinceEpoch()) / 86400;
            EXPECT_NEAR(double(Days), 365.0, 1.0);
        }
        EXPECT_EQ(GetPGPKeyName(Ref), QStringLiteral("New Key <new@example.org>"));
    }
    // A failure in the worker is shown here, on the user-interface thread.
    TPromptAnswerer A;
    // Makes the next generation fail with this text. The answerer above has to exist by then, as
    // it is what receives the message box.
    SetPGPKeyGenerationFailureForTesting(QStringLiteral("No entropy"));
    TPGPGeneratedKey Key;
    EXPECT_FALSE(GeneratePGPKey(QStringLiteral("X <x@example.org>"), QString(), 0, 0, TDateTime(), Key));
    EXPECT_TRUE(Key.IsEmpty());
    EXPECT_EQ(Boxes(A, QStringLiteral("No entropy")), 1);
}

TEST_F(PGPKeysTest, theDatabasesKeyringFollowsItsRows) {
    StoreKey(Keys->Shared, {QStringLiteral("shared@example.org")});
    const QString ToShared = QString::fromLatin1(Encrypt(Keys->Shared, "for shared"));
    // This first use builds the database's keyring, so the changes of rows below meet one that is
    // already loaded.
    EXPECT_EQ(DecryptPGPText(*DB, nullptr, ToShared), QStringLiteral("for shared"));
    // A row added later is found; a removed one is gone.
    StoreKey(Keys->Anna, {QStringLiteral("anna@example.org")});
    InstallPGPKeys();
    EXPECT_EQ(MessageWindows::FindPGPSigningKey(*DB, QStringLiteral("anna@example.org")), PGPKeyIDToText(Keys->Anna.ID));
    TPGPKeyList List(*DB);
    List.LoadAll();
    List.DeleteKey(Keys->Shared.ID, false);
    bool Changed = true;
    // The text that was decrypted above now comes back as it went in: the secret key has left the
    // keyring together with its row.
    EXPECT_EQ(DecryptPGPText(*DB, nullptr, ToShared, Changed, {}), ToShared);
    EXPECT_FALSE(Changed);
    // Through the hook, a missing key is an empty string.
    EXPECT_TRUE(MessageWindows::FindPGPPublicKey(*DB, QStringLiteral("shared@example.org")).isEmpty());
}

} // namespace
