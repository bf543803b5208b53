// The message windows: a large HTML message through the clean-up and the
// HTML control against the document's own HTML import; the character-set
// decoding against raw iconv (Windows-1251) and the own GBK converter
// against glibc's; the source window against the plain text box.
#include "bench/BenchDatabase.h"
#include "bench/BenchProgramDatabase.h"
#include "bench/BenchRatios.h"
#include "bench/BenchSupport.h"
#include "bench/message_windows_view.h"

#include "core/db/WriteTransaction.h"
#include "core/utils/CharSets.h"
#include "core/db/schema/Database.h"
#include "core/items/ItemModelServices.h"
#include "mail/messages/InlineImages.h"
#include "mail/messages/MsgEditStore.h"
#include "mail/messages/PGPKeys.h"
#include "modules/editor/spelling/MSHTMLControlParser.h"
#include "core/settings/Folders.h"
#include "mail/messages/MsgEditText.h"
#include "mail/messages/MsgFrm.h"
#include "core/items/Attachment.h"
#include "core/items/MailSeam.h"
#include "core/items/MemoryStream.h"
#include "mail/model/MailAccount.h"
#include "mail/model/Message.h"
#include "mail/messages/MsgSrcFrm.h"
#include "mail/messages/MessageToolbar.h"
#include "ui/foundation/MainServices.h"
#include "mail/messages/WebBrowser.h"
#include "mail/window/MailHTML.h"
#include "mail/window/TagsFr.h"
#include "core/utils/DateTextFunctions.h"
#include "modules/frames/AttachmFrame2.h"
#include "ui/foundation/widgets/PopListForm.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QApplication>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <QIcon>
#include <QLayout>
#include <QPixmap>
#include <QToolBar>
#include <QToolButton>

#include <iconv.h>

#include <gpgme++/context.h>
#include <gpgme++/data.h>
#include <gpgme++/decryptionresult.h>
#include <gpgme++/encryptionresult.h>
#include <gpgme++/keygenerationresult.h>

#include <map>
#include <vector>

using vexabench::TRecordingReporter;
using vexabench::TVerdict;

namespace {

// About 2 MB of mail HTML: paragraphs, links, a table and blocked pictures.
const QString& LargeHTML() {
    // Grows until it holds 2,097,152 characters, so the last paragraph may overshoot a little. The
    // table and script come with paragraphs 0, 50, 100 and so on, which gives the clean-up scripts
    // to take out as well as pictures.
    static const QString HTML = [] {
        QString S = QStringLiteral("<html><head><style>p{margin:4px}</style></head><body>");
        int i = 0;
        while (S.size() < 2 * 1024 * 1024) {
            S += QStringLiteral("<p>Paragraph %1 with <b>bold</b>, <a href=\"https://example.org/%1\">a link</a> and "
                                "<img src=\"https://pictures.example/%1.png\" width=\"10\" height=\"10\"></p>")
                     .arg(i);
            if (i % 50 == 0)
                S += QStringLiteral("<table><tr><td>cell</td><td>%1</td></tr></table><script>x()</script>").arg(i);
            ++i;
        }
        return S + QStringLiteral("</body></html>");
    }();
    return HTML;
}

// The baseline's input: the same message already cleaned, with the same arguments as in HtmlShown.
// The import is thereby measured on the markup the control gets, and the clean-up counts on the
// subject's side alone.
const QString& CleanedHTML() {
    static const QString Cleaned = [] {
        bool Hidden = false;
        return CleanMailHTML(LargeHTML(), true, Hidden, true);
    }();
    return Cleaned;
}

void HtmlShown(benchmark::State& State) {
    TWebBrowser View;
    View.resize(800, 600);
    QTextDocument* D = nullptr;
    View.GetDOM(D);
    for (auto _ : State) {
        bool Hidden = false;
        View.SetSource(CleanMailHTML(LargeHTML(), true, Hidden, true));
    }
}

void HtmlRaw(benchmark::State& State) {
    // Fetched before the loop, so neither building nor cleaning the text falls into the baseline's
    // time.
    const QString& Cleaned = CleanedHTML();
    QTextDocument D;
    for (auto _ : State) D.setHtml(Cleaned);
}

// A short phrase of bytes above 0x7F and ASCII, repeated. The size counts bytes, and the text ends
// on a whole phrase, less than one phrase past the target.
QByteArray Cyrillic(int Megabytes) {
    QByteArray B;
    B.reserve(Megabytes * 1024 * 1024);
    const QByteArray Word("\xCF\xF0\xE8\xE2\xE5\xF2 \xEC\xE8\xF0, hello 123. ");
    while (B.size() < Megabytes * 1024 * 1024) B += Word;
    return B;
}

// Valid GBK text: GB2312 hanzi rows and ASCII.
QByteArray Chinese(int Megabytes) {
    QByteArray B;
    B.reserve(Megabytes * 1024 * 1024);
    // The trail byte runs from 0xA1 to 0xFE, 94 values, before the lead byte steps on: B0 FE is
    // followed by B1 A1, and D6 FE by B0 A1 again.
    int Lead = 0xB0, Trail = 0xA1;
    while (B.size() < Megabytes * 1024 * 1024) {
        B += char(Lead);
        B += char(Trail);
        if (++Trail > 0xFE) {
            Trail = 0xA1;
            if (++Lead > 0xD6) Lead = 0xB0; // rows without empty cells
        }
        if ((B.size() & 63) == 0) B += "ab ";
    }
    return B;
}

// Converts straight into the string's own buffer. UTF-16LE is how QChar lies in memory on a
// little-endian machine, and the explicit byte order keeps iconv from writing a byte order mark.
QString RawIconv(const char* From, const QByteArray& Bytes) {
    iconv_t Cd = iconv_open("UTF-16LE", From);
    // One UTF-16 unit per input byte is enough for both uses: a CP1251 byte gives one unit, and a
    // GBK pair gives one unit for two bytes. The contents are left unset because iconv overwrites
    // them.
    QString Out(Bytes.size() + 16, Qt::Uninitialized);
    char* In = const_cast<char*>(Bytes.constData());
    size_t InLeft = size_t(Bytes.size());
    char* O = reinterpret_cast<char*>(Out.data());
    // iconv counts the room in bytes, two for each QChar.
    size_t OutLeft = size_t(Out.size()) * 2;
    // Past what it cannot convert, as a decoder of mail must go on.
    while (InLeft > 0 && iconv(Cd, &In, &InLeft, &O, &OutLeft) == size_t(-1) && OutLeft >= 2) {
        // iconv stops with In at the byte it could not convert. Stepping over that one byte lets
        // the next call go on behind it, and the test for two free bytes ends the loop when the
        // buffer is full.
        ++In;
        --InLeft;
    }
    iconv_close(Cd);
    // O stands behind the last unit written, so its distance from the start, taken in QChars, is
    // the length of the result.
    Out.truncate((reinterpret_cast<QChar*>(O) - Out.data()));
    return Out;
}

// The bytes are made before the loop. Iconv1251 gets the same ones, with CP1251 as iconv's name
// for the same code page.
void Decode1251(benchmark::State& State) {
    const QByteArray B = Cyrillic(1);
    for (auto _ : State) benchmark::DoNotOptimize(DecodeCharSet(QStringLiteral("Windows-1251"), B));
}

void Iconv1251(benchmark::State& State) {
    const QByteArray B = Cyrillic(1);
    for (auto _ : State) benchmark::DoNotOptimize(RawIconv("CP1251", B));
}

void OwnGbk(benchmark::State& State) {
    const QByteArray B = Chinese(int(State.range(0)));
    DecodeCharSet(QStringLiteral("GBK"), QByteArray("\xB0\xA1")); // the table, built once
    for (auto _ : State) benchmark::DoNotOptimize(DecodeCharSet(QStringLiteral("GBK"), B));
}

// Takes its size from the same Arg as OwnGbk, so both sides decode identical bytes at 1 MB and at
// 2 MB.
void GlibcGbk(benchmark::State& State) {
    const QByteArray B = Chinese(int(State.range(0)));
    for (auto _ : State) benchmark::DoNotOptimize(RawIconv("GBK", B));
}

// The line has 66 characters with its line feed, so 20 x 1,048,576 characters make about 318,000
// lines. Both text boxes get this one shared string.
const QString& LargeSource() {
    static const QString S = [] {
        QString T;
        const QString Line = QStringLiteral("X-Header-Line: some raw header text of a large message 0123456789\n");
        while (T.size() < 20 * 1024 * 1024) T += Line;
        return T;
    }();
    return S;
}

// A new form is made and destroyed on each pass, so the figure covers the window as well as its
// text. SourceRaw does the same with the bare text box.
void SourceWindow(benchmark::State& State) {
    for (auto _ : State) {
        TMessageSourceForm Form(nullptr);
        Form.Memo1->setPlainText(LargeSource());
    }
}

void SourceRaw(benchmark::State& State) {
    for (auto _ : State) {
        QPlainTextEdit Edit;
        Edit.setPlainText(LargeSource());
    }
}

// The reader's header rows over a program database of their own.
struct THeaderBench {
    std::unique_ptr<vexabench::TBenchDatabase> File;
    TDatabase DB;
    std::unique_ptr<TMessageForm> Form;
};
// Made on the first call and kept to the end of the process. SaveBench and TInvitationBench use
// this database too, so it holds more than the header rows need.
THeaderBench& HeaderBench() {
    static THeaderBench* B = [] {
        auto* H = new THeaderBench;
        H->File = std::make_unique<vexabench::TBenchDatabase>(64 * 1024 * 1024);
        vexabench::CreateProgramDatabase(H->DB, H->File->Path());
        // TMessageForm is given no database, so the main one is set before the form is made.
        // SaveBench calls HeaderBench first for the same reason, as it reads MainDatabase().
        SetMainDatabase(&H->DB);
        H->Form = std::make_unique<TMessageForm>();
        H->Form->resize(900, 600);
        return H;
    }();
    return *B;
}

// Lays out one To row holding all the addresses. It has no baseline: main compares the cost per
// recipient at 500 and at 1,000.
void HeaderLayout(benchmark::State& State) {
    THeaderBench& B = HeaderBench();
    QStringList To;
    for (int i = 0; i < State.range(0); ++i) To << QStringLiteral("Recipient %1 <r%1@example.org>").arg(i);
    const QString Addresses = To.join(QStringLiteral(", "));
    for (auto _ : State) {
        B.Form->AddHeaderLine(B.Form->Header1Pan, QStringLiteral("To"), Addresses, 1);
        // -1 is no width a panel can have. Without the reset the handler could meet the width of
        // the previous pass and have nothing to lay out.
        B.Form->FHeaderWidth = -1;
        B.Form->Header1PanResize(B.Form->Header1Pan);
    }
}

// The recipients of a large mailing: setting them on the chip editor
// against inserting as many plain words into a text box of the same size,
// both laid out.
QString BenchAddresses(int Count) {
    QStringList To;
    for (int i = 0; i < Count; ++i) To << QStringLiteral("person%1@example.org").arg(i);
    return To.join(QStringLiteral(", "));
}

// Sets all addresses on one frame, pass after pass. The frame is 600 wide like the text box in
// TagsWords, so both wrap their entries to the same width.
void TagsSet(benchmark::State& State) {
    QWidget Host;
    Host.resize(620, 200);
    auto* Frame = new TTagsFrame(&Host);
    // Offers no completions, so the list of suggestions has nothing to add to the time.
    Frame->SetOnGetStrings([](TTagsFrame*, const QString&, TPopListEntries&) {});
    Frame->Load(nullptr, false);
    Frame->setGeometry(0, 0, 600, Frame->height());
    Host.show();
    const QString Addresses = BenchAddresses(int(State.range(0)));
    for (auto _ : State) {
        Frame->SetTags(Addresses);
        // The addresses differ from one another, so there must be exactly as many entries as were
        // given. A frame that added to the old entries instead of replacing them would fail here
        // on the second pass.
        if (Frame->TagsList().size() != State.range(0)) State.SkipWithError("wrong entries");
    }
}

void TagsWords(benchmark::State& State) {
    QWidget Host;
    Host.resize(620, 200);
    auto* Edit = new QTextEdit(&Host);
    Edit->setGeometry(0, 0, 600, 50);
    Host.show();
    QStringList Words;
    for (int i = 0; i < State.range(0); ++i) Words << QStringLiteral("person%1@example.org").arg(i);
    for (auto _ : State) {
        Edit->clear();
        QTextCursor Cursor(Edit->document());
        // Joins the insertions into one edit, so the document reports its change once at the end
        // instead of after each word.
        Cursor.beginEditBlock();
        for (const QString& Word : Words) Cursor.insertText(Word + u' ');
        Cursor.endEditBlock();
        // Asking for the size makes the document finish its layout, which would otherwise be left
        // for later and missing from the time.
        benchmark::DoNotOptimize(Edit->document()->documentLayout()->documentSize());
    }
}

// Storing a composed message: the composer's save of a 1 MB HTML body with
// 20 inline pictures against the mail model's SetBodyHTML and Store of the
// same body and pictures.
struct TSaveBench {
    std::unique_ptr<TMailAccountList> Accounts;
    TMailAccount* Account = nullptr;
    QString HTML;
    QString Stored; // the body as the composer stores it
};
// Builds the account and the two bodies once. ComposerSave takes HTML and prepares it itself,
// while ModelSave takes Stored, so the preparation counts for the composer alone although both
// write the same body.
TSaveBench& SaveBench() {
    static TSaveBench* B = [] {
        HeaderBench();
        auto* S = new TSaveBench;
        S->Accounts = std::make_unique<TMailAccountList>(*MainDatabase());
        S->Account = S->Accounts->AddNew();
        S->Account->SetName(QStringLiteral("Bench"));
        S->Account->Store(false);
        S->Account->CreateDefaultFolders();
        S->Account->StoreFolders(false);
        S->Account->Store(false);
        // The pictures come first, with ids of 16 hexadecimal digits: i = 10 gives
        // 000000000000000a. AddPictures forms its CIDs in the same way, and the two must agree for
        // the body to refer to its attachments.
        QString H = QStringLiteral("<html><body>");
        for (int i = 0; i < 20; ++i)
            H += QStringLiteral("<div><img src=\"cid:%1\"></div>").arg(i, 16, 16, QLatin1Char('0'));
        int i = 0;
        while (H.size() < 1024 * 1024)
            H += QStringLiteral("<div>Line %1 of the message with <b>some</b> text and a <a href=\"https://example.org/%1\">link</a></div>")
                     .arg(i++);
        S->HTML = H + QStringLiteral("</body></html>");
        S->Stored = PrepareOutgoingHTML(S->HTML);
        return S;
    }();
    return *B;
}

// Adds the 20 pictures the body names, 4,096 bytes each, filled with the picture's own number. The
// CID carries the cid: prefix just as the src attributes do.
void AddPictures(TMessage& M) {
    for (int i = 0; i < 20; ++i) {
        TAttachment* A = M.GetAttachments().AddNew();
        A->SetFileName(QStringLiteral("p%1.png").arg(i));
        A->CID = QStringLiteral("cid:%1").arg(i, 16, 16, QLatin1Char('0'));
        A->LoadDataFromStream(TMemoryStream(QByteArray(4096, char(i))));
    }
}

// Sets up the composer's state by hand, without a window. The one message is saved again on each
// pass, and ModelSave also keeps a single message, so both sides go on storing a message they
// already hold.
void ComposerSave(benchmark::State& State) {
    TSaveBench& B = SaveBench();
    TComposerState S(*MainDatabase());
    // The composer state has an account list of its own, so the account is read from the database
    // and found by its id instead of being shared with SaveBench.
    S.FAccounts->LoadAll();
    S.FidAccount = B.Account->GetidAccount();
    S.FAccount = S.FAccounts->FindAccount(S.FidAccount);
    TMessage* M = S.FMessages->AddNew();
    M->SetidAccount(S.FidAccount);
    M->SetidFolder(S.FAccount->GetSpecialFolders(mftDrafts));
    AddPictures(*M);
    S.FMessage = M;
    TComposedContent C;
    C.From = QStringLiteral("Me <me@example.org>");
    C.To = QStringLiteral("Ann <ann@example.org>");
    C.Subject = QStringLiteral("Large");
    C.HTML = B.HTML;
    // Must equal the number of pictures AddPictures puts into the message.
    C.InlinePictures = 20;
    for (auto _ : State)
        if (!S.StoreComposedMessage(C, false, true, false, false)) State.SkipWithError("not stored");
}

void ModelSave(benchmark::State& State) {
    TSaveBench& B = SaveBench();
    TDB& DB = *MainDatabase();
    TMessageList L(DB);
    TMessage* M = L.AddNew();
    M->SetidAccount(B.Account->GetidAccount());
    M->SetidFolder(B.Account->GetSpecialFolders(mftDrafts));
    M->SetCharSet(QStringLiteral("UTF-8"));
    AddPictures(*M);
    for (auto _ : State) {
        M->SetBodyHTML(B.Stored);
        // The transaction covers one save and is committed within the pass, so the commit is part
        // of the baseline's time.
        TWriteTransaction tr(DB);
        M->Store(true, true, false);
        tr.Commit();
    }
}

// The recipient completion over 20,000 contacts and 20,000 collected
// addresses (and half of each) against one case-blind contains pass over
// the same display texts.
const TRecipientSources& CompletionSources(int Each) {
    // Keyed by the number of entries per list, so both sides of a pair search the same texts. A
    // map keeps its elements in place when others are added, so references handed out earlier stay
    // valid.
    static std::map<int, TRecipientSources> Made;
    auto it = Made.find(Each);
    if (it != Made.end()) return it->second;
    TRecipientSources S;
    for (int i = 0; i < Each; ++i) {
        S.Contacts << QStringLiteral("\"Person %1 Smith\" <person%1@example.org>").arg(i);
        S.Collected << QStringLiteral("Collected %1 <collected%1@mail.example>").arg(i);
    }
    return Made.emplace(Each, std::move(S)).first->second;
}

// The letters zq occur in none of the names or addresses, so no early match can cut the search
// short and all candidates are looked at. For the Arg 20,000 that is 40,000 texts.
void Completion(benchmark::State& State) {
    const TRecipientSources& S = CompletionSources(int(State.range(0)));
    TPopListEntries Out;
    for (auto _ : State) {
        RecipientCompletions(S, QStringLiteral("zq"), Out);
        benchmark::DoNotOptimize(Out.size());
    }
}

void CompletionContains(benchmark::State& State) {
    const TRecipientSources& S = CompletionSources(int(State.range(0)));
    for (auto _ : State) {
        int Found = 0;
        // Pointers in the braces, because a list of QStringList values would make copies.
        for (const QStringList* L : {&S.Collected, &S.Contacts})
            for (const QString& E : *L) Found += E.contains(QStringLiteral("zq"), Qt::CaseInsensitive);
        benchmark::DoNotOptimize(Found);
    }
}

// A 1 MB document in the HTML control, its caret written and read back at
// spread positions, against the text cursor's own positioning.
struct TEditBench {
    QWidget Host;
    TWebBrowser* B = nullptr;
    QString Fragment;
};
// One document serves the caret and the insertion benchmarks, so whichever changes it has to put
// it back.
TEditBench& EditBench() {
    static TEditBench* E = [] {
        auto* T = new TEditBench;
        T->Host.resize(600, 400);
        T->B = new TWebBrowser(&T->Host);
        T->B->resize(600, 400);
        // The control must be editable for the insertions and for the undo that takes them back.
        T->B->SetBrowseMode(false);
        QString H;
        int i = 0;
        while (H.size() < 1024 * 1024) H += QStringLiteral("<p>Paragraph %1 with <b>bold</b> words in it.</p>").arg(i++);
        T->B->SetSource(H);
        while (T->Fragment.size() < 200 * 1024)
            T->Fragment += QStringLiteral("<div>Inserted line %1 with <i>some</i> <a href=\"https://example.org/%1\">link</a></div>")
                               .arg(T->Fragment.size());
        return T;
    }();
    return *E;
}

// Writes the caret and reads it back 1,000 times per pass, so a single step too short to time adds
// up to a measurable run.
void SelStartOwn(benchmark::State& State) {
    TEditBench& E = EditBench();
    // characterCount includes the closing paragraph mark, so Last is the highest position a cursor
    // can take. The remainder below stays under it.
    const int Last = E.B->document()->characterCount() - 1;
    for (auto _ : State) {
        long Sum = 0;
        for (int Step = 0; Step < 1000; ++Step) {
            // Steps of 7,919 spread the positions over the text: with Last at 700,000, step 88
            // goes to 696,872 and step 89, at 704,791, wraps to 4,791.
            E.B->SetSelStart(int((qint64(Step) * 7919) % Last));
            Sum += E.B->GetSelStart();
        }
        benchmark::DoNotOptimize(Sum);
    }
}

void SelStartCursor(benchmark::State& State) {
    TEditBench& E = EditBench();
    const int Last = E.B->document()->characterCount() - 1;
    for (auto _ : State) {
        long Sum = 0;
        for (int Step = 0; Step < 1000; ++Step) {
            // textCursor returns a copy, so moving it has no effect on the control until
            // setTextCursor hands it back.
            QTextCursor C = E.B->textCursor();
            C.setPosition(int((qint64(Step) * 7919) % Last));
            E.B->setTextCursor(C);
            Sum += E.B->textCursor().selectionStart();
        }
        benchmark::DoNotOptimize(Sum);
    }
}

void InsertOwn(benchmark::State& State) {
    TEditBench& E = EditBench();
    for (auto _ : State) {
        E.B->SetSelStart(0);
        E.B->InsertHTML(E.Fragment);
        State.PauseTiming();
        // Takes the insertion back outside the measured time, so the next pass again inserts into
        // the 1 MB document instead of one grown by 200 KB.
        E.B->undo();
        State.ResumeTiming();
    }
}

void InsertCursor(benchmark::State& State) {
    TEditBench& E = EditBench();
    for (auto _ : State) {
        // A cursor on the document itself, so the baseline is the bare import at position 0
        // without moving the control's caret.
        QTextCursor C(E.B->document());
        C.setPosition(0);
        C.insertHtml(E.Fragment);
        State.PauseTiming();
        E.B->undo();
        State.ResumeTiming();
    }
}

// --- OpenPGP: a database with stored keys, a 100 KB message to one of them -

QByteArray ReadGpgData(GpgME::Data& D) {
    QByteArray Out;
    // Writing leaves the position at the end of the data, so without going back to the start the
    // first read would return nothing.
    D.seek(0, SEEK_SET);
    char Buf[65536];
    // A count of 0 is the end and a negative one an error. Both stop the loop, and what was read
    // until then is returned.
    for (ssize_t N; (N = D.read(Buf, sizeof Buf)) > 0;) Out.append(Buf, qsizetype(N));
    return Out;
}

// Keys made in a keyring of their own: the one the message is encrypted to
// (RSA 1024, no pass phrase) and sign-only fillers.
struct TPGPBench {
    // Under the temporary folder, never the working one (a run broken off
    // would leave the keyrings in whatever folder it was started from); the
    // keyring falls back to a shorter base itself where the path would be
    // too long for the agent's sockets.
    QTemporaryDir Homes{QDir::tempPath() + QStringLiteral("/vexa-pgpXXXXXX")};
    std::unique_ptr<vexabench::TBenchDatabase> File;
    TDatabase DB;
    // The keyrings come after Homes in the struct and are destroyed before it, so they are gone
    // when the temporary folder is removed.
    std::unique_ptr<TPGPKeyring> Maker;
    std::unique_ptr<TPGPKeyring> Raw; // the prepared home of the raw decrypt
    std::unique_ptr<TPGPKeyring> Big; // 1,000 keys for the look-ups
    std::unique_ptr<TPGPKeyList> BigRows;
    // As MakeBenchKey returns them: the public part is filled, and the secret one is empty as none
    // is asked for. FindPublicKey takes its first N from here, so N may not exceed the 1,000 made.
    std::vector<std::pair<QByteArray, QByteArray>> Fillers; // public, secret
    QByteArray Message;
};

// Makes a key in Home and returns its exported public part, with the secret part when asked for
// and empty otherwise. The added flags leave out pass phrase and expiry, so no step waits for an
// entry.
std::pair<QByteArray, QByteArray> MakeBenchKey(TPGPKeyring& Home, const QString& UID, const char* Algo, unsigned Flags,
                                               bool WithSecret = false) {
    auto C = Home.NewContext();
    const auto R = C->createKeyEx(UID.toUtf8().constData(), Algo, 0, 0, GpgME::Key(),
                                  Flags | PGPCreate::NoPassword | PGPCreate::NoExpire | PGPCreate::Force);
    GpgME::Error E;
    // Set before the look-up by fingerprint, as the mode governs what that listing returns.
    C->setKeyListMode(GpgME::Local | GpgME::WithSecret);
    const GpgME::Key K = C->key(R.fingerprint(), E, false);
    GpgME::Data Sec;
    if (WithSecret) C->exportSecretKeys(K.primaryFingerprint(), Sec);
    return {Home.ExportPublic(K), WithSecret ? ReadGpgData(Sec) : QByteArray()};
}

// Freed before the program ends: the keyrings stop their agents and the
// homes go.
std::unique_ptr<TPGPBench>& PGPBenchHolder() {
    // Holds the shared set, so that main can free it at a chosen moment. A plain static object
    // would last until the process's own clean-up.
    static std::unique_ptr<TPGPBench> B;
    return B;
}

TPGPBench& PGPBench() {
    auto& B = PGPBenchHolder();
    if (!B) B = [] {
        auto P = std::make_unique<TPGPBench>();
        // Has to be set before the first keyring is made, as the keyrings find their home through
        // this global. main clears it again once they are gone.
        TempDir = P->Homes.path();
        P->File = std::make_unique<vexabench::TBenchDatabase>(64 * 1024 * 1024);
        vexabench::CreateProgramDatabase(P->DB, P->File->Path());
        P->Maker = std::make_unique<TPGPKeyring>();
        const auto Main = MakeBenchKey(*P->Maker, QStringLiteral("Reader <reader@example.org>"), "rsa1024",
                                       PGPCreate::Sign | PGPCreate::Encrypt, true);
        for (int i = 0; i < 1000; ++i)
            P->Fillers.push_back(MakeBenchKey(*P->Maker, QStringLiteral("Filler %1 <f%1@example.org>").arg(i),
                                              "ed25519", PGPCreate::Sign));
        // 200 stored keys, the message's among them.
        TPGPKeyList Rows(P->DB);
        // Stores one key as a database row. The id comes from importing the public part into an
        // empty keyring, where front() is the sole key, so the row's id is formed by the same
        // TPGPKeyRef the program uses.
        auto Add = [](TPGPKeyList& L, TPGPKeyring& Into, const std::pair<QByteArray, QByteArray>& K, const QString& Mail) {
            TPGPKeyring Probe;
            Probe.AddKeys(K.first, QByteArray());
            TPGPKey* Row = L.AddNew();
            Row->FidKey = TPGPKeyRef{Probe.PublicKeys().front(), 0}.KeyID();
            Row->FPublicData = K.first;
            Row->FPrivateData = K.second;
            Row->AddEmail(Mail);
            (void)Into;
        };
        Add(Rows, *P->Maker, Main, QStringLiteral("reader@example.org"));
        for (int i = 0; i < 199; ++i) Add(Rows, *P->Maker, P->Fillers[size_t(i)], QStringLiteral("f%1@example.org").arg(i));
        // Writes the message's key and 199 fillers, together the 200 rows DecryptPGPText has to
        // work with.
        Rows.Store(false);
        P->Raw = std::make_unique<TPGPKeyring>();
        // The raw side's home holds the message's key alone, with its secret part, so the baseline
        // has no other keys to go through.
        P->Raw->AddKeys(Main.first, Main.second);
        auto C = P->Raw->NewContext();
        // Set before encrypting, so the message is ASCII text and passes unchanged through the
        // fromLatin1 conversions.
        C->setArmor(true);
        QByteArray Clear;
        while (Clear.size() < 100 * 1024) Clear += "A line of the message body, long enough to fill a hundred kilobytes.\n";
        GpgME::Data In(Clear.constData(), size_t(Clear.size()), true), Out;
        // The key was just imported into this home and nothing vouches for it there. Without
        // AlwaysTrust the encryption would refuse it.
        C->encrypt({P->Raw->PublicKeys().front()}, In, Out, GpgME::Context::AlwaysTrust);
        P->Message = ReadGpgData(Out);
        // The first call imports the rows; the measured ones find them there.
        bool Changed = false;
        DecryptPGPText(P->DB, nullptr, QString::fromLatin1(P->Message), Changed, {});
        if (!Changed) std::fprintf(stderr, "The benchmark message does not decrypt\n");
        return P;
    }();
    return *B;
}

// Changed starts as false and must come back true. Text returned undecrypted would otherwise count
// as a very quick pass.
void DecryptOwn(benchmark::State& State) {
    TPGPBench& B = PGPBench();
    const QString Text = QString::fromLatin1(B.Message);
    for (auto _ : State) {
        bool Changed = false;
        const QString Clear = DecryptPGPText(B.DB, nullptr, Text, Changed, {});
        if (!Changed) State.SkipWithError("not decrypted");
        benchmark::DoNotOptimize(Clear);
    }
}

void DecryptRaw(benchmark::State& State) {
    TPGPBench& B = PGPBench();
    for (auto _ : State) {
        auto C = B.Raw->NewContext();
        // Made anew on each pass, because decrypting reads the data to its end.
        GpgME::Data In(B.Message.constData(), size_t(B.Message.size()), true), Out;
        const auto R = C->decrypt(In, Out);
        if (R.error()) State.SkipWithError("not decrypted");
        // Reading the clear text back is part of the time, since the other side also returns the
        // whole text.
        benchmark::DoNotOptimize(ReadGpgData(Out));
    }
}

// The look-up of an address no key carries walks every key.
void FindPublicKey(benchmark::State& State) {
    TPGPBench& B = PGPBench();
    const int N = int(State.range(0));
    TPGPKeyring Keyring;
    TPGPKeyList Rows(B.DB);
    // The public keys are joined into one block and imported by a single call. This and the rows
    // below are done before the loop, so the look-ups alone are timed.
    QByteArray All;
    for (int i = 0; i < N; ++i) All += B.Fillers[size_t(i)].first;
    Keyring.AddKeys(All, QByteArray());
    for (const GpgME::Key& K : Keyring.PublicKeys()) {
        TPGPKey* Row = Rows.AddNew();
        Row->FidKey = TPGPKeyRef{K, 0}.KeyID();
        Row->AddEmail(QStringLiteral("row@example.org"));
    }
    for (auto _ : State) {
        // A hundred look-ups make one pass, which brings 1,000 keys to 100,000 key visits. main
        // divides the times of 500 and 1,000 keys by their number and compares the two.
        for (int i = 0; i < 100; ++i)
            benchmark::DoNotOptimize(FindPGPPublicKey(Keyring, Rows, QStringLiteral("nobody@example.org")));
    }
}

// --- the spell checker's parser on the HTML editor ---------------------------

struct TParserBench {
    std::map<int, std::unique_ptr<TWebBrowser>> Browsers;
    // Returns the editor for a line count, filling it on the first request. Both sides of a pair
    // therefore walk the same document, and the first of them pays for loading it before its loop.
    TWebBrowser& Of(int Lines) {
        auto& B = Browsers[Lines];
        if (!B) {
            B = std::make_unique<TWebBrowser>();
            QString H = QStringLiteral("<html><body>");
            for (int i = 0; i < Lines; ++i) H += QStringLiteral("<p>Line %1 of the body with a few words</p>").arg(i);
            B->SetSource(H + QStringLiteral("</body></html>"));
            B->SetBrowseMode(false);
        }
        return *B;
    }
};
TParserBench& ParserBench() {
    static TParserBench B;
    return B;
}

void ParserLines(benchmark::State& State) {
    TWebBrowser& B = ParserBench().Of(int(State.range(0)));
    for (auto _ : State) {
        // A new parser on each pass, so that Initialize is measured with the walk and nothing it
        // gathered is reused.
        TMSHTMLControlParser P;
        P.Initialize(&B);
        qsizetype Sum = 0;
        // The line count is read once at the start. GetLineText is called by index, so a search
        // from the top for each line would show as growth beyond linear between 5,000 and 10,000
        // lines.
        for (int i = 0, N = P.GetLinesCount(); i < N; ++i) Sum += P.GetLineText(i).size();
        benchmark::DoNotOptimize(Sum);
    }
}

void ParserBlocks(benchmark::State& State) {
    TWebBrowser& B = ParserBench().Of(int(State.range(0)));
    for (auto _ : State) {
        QTextDocument* D = B.document();
        // The baseline takes the whole text once and then each block's text, so the parser is held
        // against two plain passes over the document.
        QString Full = D->toPlainText();
        qsizetype Sum = 0;
        for (QTextBlock K = D->begin(); K.isValid(); K = K.next()) Sum += K.text().size();
        benchmark::DoNotOptimize(Sum);
        benchmark::DoNotOptimize(Full);
    }
}

// --- inline pictures --------------------------------------------------------

struct TPictureBench {
    std::unique_ptr<vexabench::TBenchDatabase> File;
    TDatabase DB;
    QString HTML;
    // The bare Base64 of the pictures, in the order they have in HTML. PicturesDecode reads it
    // without having to search the markup.
    QStringList Data;
    TWebBrowser Browser;
};
TPictureBench& PictureBench() {
    static TPictureBench* B = [] {
        auto* P = new TPictureBench;
        P->File = std::make_unique<vexabench::TBenchDatabase>(64 * 1024 * 1024);
        vexabench::CreateProgramDatabase(P->DB, P->File->Path());
        QString H = QStringLiteral("<html><body>");
        for (int i = 0; i < 100; ++i) {
            // Photographs rather than flat colours: the data the picture pass
            // decodes is of a real picture's size.
            QImage Image(96, 96, QImage::Format_RGB32);
            // Each picture starts from a different seed, and the unsigned product wraps at 32
            // bits, so the pictures differ from one another but are the same in each run.
            quint32 Seed = quint32(i + 1) * 2654435761u;
            for (int y = 0; y < Image.height(); ++y)
                for (int x = 0; x < Image.width(); ++x) {
                    // Gives noise that PNG can hardly compress, so a picture stays near its raw 96
                    // x 96 x 3 = 27,648 bytes. The shift takes the upper bits, as the lowest ones
                    // of such a generator repeat quickly.
                    Seed = Seed * 1664525u + 1013904223u;
                    Image.setPixel(x, y, Seed >> 8);
                }
            QByteArray Bytes;
            QBuffer Buffer(&Bytes);
            Buffer.open(QIODevice::WriteOnly);
            Image.save(&Buffer, "PNG");
            P->Data << QString::fromLatin1(Bytes.toBase64());
            H += QStringLiteral("<p>Picture %1 <img src=\"data:image/png;base64,%2\"></p>").arg(i).arg(P->Data.last());
        }
        P->HTML = H + QStringLiteral("</body></html>");
        return P;
    }();
    return *B;
}

// Measures the picture pass alone. The document is loaded anew and the attachment list is made
// empty while the clock stands, so each pass finds all 100 data: pictures still to be handled.
void PicturesOwn(benchmark::State& State) {
    TPictureBench& B = PictureBench();
    for (auto _ : State) {
        State.PauseTiming();
        B.Browser.SetSource(B.HTML);
        B.Browser.SetBrowseMode(false);
        TAttachmentList L(B.DB, 0);
        State.ResumeTiming();
        benchmark::DoNotOptimize(UpdateInlineImages(&B.Browser, L, false));
    }
}

void PicturesDecode(benchmark::State& State) {
    TPictureBench& B = PictureBench();
    for (auto _ : State) {
        qsizetype Sum = 0;
        // The conversion to Latin-1 belongs to the baseline, because the data lies in the markup
        // as a QString too.
        for (const QString& D : B.Data) Sum += QByteArray::fromBase64(D.toLatin1()).size();
        benchmark::DoNotOptimize(Sum);
    }
}

// Registers each comparison under a family name and two side names. main looks the results up by
// the joined text, such as gbk_2mb/own, so a name changed here must change there. The last number
// is the count of rounds.
void Register() {
    for (int N : {10000, 20000})
        vexabench::RegisterPair(
            "completion_" + std::to_string(N), "RecipientCompletions", "contains",
            [N](const std::string& Name, bool Subject) {
                return benchmark::RegisterBenchmark(Name.c_str(), Subject ? Completion : CompletionContains)
                    ->Arg(N)
                    ->UseRealTime()
                    ->Iterations(3)
                    ->Unit(benchmark::kMillisecond);
            },
            7);
    vexabench::RegisterFunctionPair("selstart_1mb", "SelStart", "setPosition", SelStartOwn, SelStartCursor, 5);
    vexabench::RegisterFunctionPair("inserthtml_200kb", "InsertHTML", "insertHtml", InsertOwn, InsertCursor, 5);
    vexabench::RegisterFunctionPair("save_1mb_20pictures", "SaveMessage", "SetBodyHTML+Store", ComposerSave, ModelSave, 5);
    vexabench::RegisterFunctionPair("html_2mb", "TWebBrowser", "setHtml", HtmlShown, HtmlRaw, 5);
    vexabench::RegisterFunctionPair("decode_1251_1mb", "DecodeCharSet", "iconv", Decode1251, Iconv1251, 9);
    for (int Mb : {1, 2}) {
        vexabench::RegisterPair(
            "gbk_" + std::to_string(Mb) + "mb", "own", "glibc",
            [Mb](const std::string& Name, bool Subject) {
                return benchmark::RegisterBenchmark(Name.c_str(), Subject ? OwnGbk : GlibcGbk)
                    ->Arg(Mb)
                    ->UseRealTime()
                    ->Iterations(1)
                    ->Unit(benchmark::kMillisecond);
            },
            9);
    }
    // No baseline here. main judges these by their cost per recipient, so both sizes are needed.
    for (int N : {500, 1000})
        benchmark::RegisterBenchmark(("header_" + std::to_string(N)).c_str(), HeaderLayout)
            ->Arg(N)
            ->UseRealTime()
            ->Iterations(3)
            ->Unit(benchmark::kMillisecond);
    for (int N : {1000, 2000})
        vexabench::RegisterPair(
            "tags_" + std::to_string(N), "TTagsFrame", "QTextEdit",
            [N](const std::string& Name, bool Subject) {
                return benchmark::RegisterBenchmark(Name.c_str(), Subject ? TagsSet : TagsWords)
                    ->Arg(N)
                    ->UseRealTime()
                    ->Iterations(1)
                    ->Unit(benchmark::kMillisecond);
            },
            9);
    vexabench::RegisterFunctionPair("source_20mb", "TMessageSourceForm", "QPlainTextEdit", SourceWindow, SourceRaw, 3);
    vexabench::RegisterFunctionPair("decrypt_100kb_200keys", "DecryptPGPText", "GPGME", DecryptOwn, DecryptRaw, 7);
    for (int N : {500, 1000})
        benchmark::RegisterBenchmark(("findkey_" + std::to_string(N)).c_str(), FindPublicKey)
            ->Arg(N)
            ->UseRealTime()
            ->Iterations(3)
            ->Unit(benchmark::kMillisecond);
    // A walk takes a few milliseconds: ten per run and fifteen rounds, so
    // that a run's median is not one slice of a busy machine.
    for (int N : {5000, 10000})
        vexabench::RegisterPair(
            "parser_" + std::to_string(N), "TMSHTMLControlParser", "blocks",
            [N](const std::string& Name, bool Subject) {
                return benchmark::RegisterBenchmark(Name.c_str(), Subject ? ParserLines : ParserBlocks)
                    ->Arg(N)
                    ->UseRealTime()
                    ->Iterations(10)
                    ->Unit(benchmark::kMillisecond);
            },
            15);
    vexabench::RegisterFunctionPair("pictures_100", "UpdateInlineImages", "Base64", PicturesOwn, PicturesDecode, 5);
}


// --- the reader's event bar -------------------------------------------------
// UpdateInvitation on a message whose invitation lists N attendees (the
// user's address last) against unfolding and splitting the same text.

QString InvitationBenchText(int Attendees) {
    // Each attendee line is folded in the middle of the address, a line break and a space that
    // unfolding removes: exa and mple.org join to example.org. A reader that skipped the unfolding
    // would get broken addresses.
    QString T = QStringLiteral("BEGIN:VCALENDAR\r\nMETHOD:REQUEST\r\nBEGIN:VEVENT\r\nUID:bench-meeting\r\n"
                               "SUMMARY:Bench meeting\r\nDTSTART:20300101T100000Z\r\nDTEND:20300101T110000Z\r\n"
                               "ORGANIZER:mailto:organiser@example.org\r\n");
    for (int i = 0; i < Attendees; ++i)
        T += QStringLiteral("ATTENDEE;CN=\"Person %1\";RSVP=TRUE:mailto:person%1@exa\r\n mple.org\r\n").arg(i);
    // The user's own line comes last, so a search for it has to pass all the other attendees
    // first.
    return T + QStringLiteral("ATTENDEE;RSVP=TRUE:mailto:me@example.org\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
}

struct TInvitationBench {
    std::unique_ptr<TMailAccountList> Accounts;
    std::map<int, std::unique_ptr<TMessageForm>> Forms;
    std::map<int, QString> Texts;
    // Returns the reader for an attendee count, making the account on the first call and one form
    // per count. The message goes through the database: it is stored from its source text and then
    // loaded by id into the form's own list.
    TMessageForm& Of(int Attendees) {
        THeaderBench& H = HeaderBench();
        if (!Accounts) {
            Accounts = std::make_unique<TMailAccountList>(H.DB);
            TMailAccount* A = Accounts->AddNew();
            A->SetName(QStringLiteral("Bench"));
            A->SetInProtocol(1);
            A->Store(false);
            A->CreateDefaultFolders();
            A->StoreFolders(false);
            A->Store(false);
            TMailIdentity* Own = A->GetDefIdentity();
            Own->SetEmail(QStringLiteral("me@example.org"));
            Own->Store(false);
            const qint64 Identity = Own->GetidIdentity();
            // Passing through 0 makes the next call a change of value even when the account
            // already held this id.
            A->SetidIdentity(0);
            A->SetidIdentity(Identity);
            A->Store(false);
        }
        // A reference to the map's slot, so the form assigned below is kept for later calls. On
        // the first request the slot holds a null pointer.
        auto& F = Forms[Attendees];
        if (!F) {
            TMailAccount* A = Accounts->Get(0);
            Texts[Attendees] = InvitationBenchText(Attendees);
            const QString Raw = QStringLiteral("From: Organiser <organiser@example.org>\r\nTo: me@example.org\r\n"
                                               "Subject: Bench meeting\r\nMIME-Version: 1.0\r\n"
                                               "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n--b1\r\n"
                                               "Content-Type: text/plain; charset=utf-8\r\n\r\nPlease come.\r\n--b1\r\n"
                                               "Content-Type: text/calendar; charset=utf-8\r\n"
                                               "Content-Disposition: attachment; filename=\"invite.ics\"\r\n\r\n") +
                                Texts[Attendees] + QStringLiteral("--b1--\r\n");
            // The list is local and goes at the end of the block. The form loads its own copy of
            // the message, so FMessage does not point into it.
            TMessageList List(H.DB);
            TMessage* M = List.AddNew();
            M->SetSourceText(Raw.toUtf8());
            M->SetidFolder(A->GetSpecialFolders(0));
            M->SetidAccount(A->GetidAccount());
            M->SetMessageStatus(msNew);
            List.Store(false);
            F = std::make_unique<TMessageForm>();
            F->FidAccount = A->GetidAccount();
            F->FMessages->Load(QString::number(M->idItem()));
            F->FMessage = F->FMessages->Get(0);
            // The calendar part is an attachment of the message. Its frame is loaded here once, so
            // the loop in InvitationBar times UpdateInvitation alone.
            F->AttachmFilesFrame1->Load(*F->FMessage, false, true);
        }
        return *F;
    }
};
TInvitationBench& InvitationBench() {
    static TInvitationBench B;
    return B;
}

void InvitationBar(benchmark::State& State) {
    TMessageForm& F = InvitationBench().Of(int(State.range(0)));
    for (auto _ : State) {
        F.UpdateInvitation(F.FMessage);
        // This address is on the last attendee line, so finding it shows that the invitation was
        // read through to its end.
        if (F.FAttendeeAddress != QLatin1String("me@example.org")) State.SkipWithError("no invitation found");
    }
}

void InvitationSplit(benchmark::State& State) {
    // Called for its effect: Of fills Texts. Without it the next line would add an empty text to
    // the map and the baseline would measure nothing.
    InvitationBench().Of(int(State.range(0)));
    const QString& Text = InvitationBench().Texts[int(State.range(0))];
    for (auto _ : State) {
        // Split again on each pass, because UnfoldLines works on the list it is given, and a list
        // already unfolded would leave it little to do.
        QStringList Lines = Text.split(QStringLiteral("\r\n"));
        UnfoldLines(Lines);
        benchmark::DoNotOptimize(Lines);
    }
}

void RegisterInvitationBench() {
    for (int N : {2500, 5000})
        vexabench::RegisterPair(
            "invitation_" + std::to_string(N), "UpdateInvitation", "unfold",
            [N](const std::string& Name, bool Subject) {
                return benchmark::RegisterBenchmark(Name.c_str(), Subject ? InvitationBar : InvitationSplit)
                    ->Arg(N)
                    ->UseRealTime()
                    ->Iterations(3)
                    ->Unit(benchmark::kMillisecond);
            },
            7);
}

void InvitationVerdict(TVerdict& V, const TRecordingReporter& Reporter) {
    V.Ratio(Reporter, "UpdateInvitation with 5,000 attendee lines/unfolding and splitting the text",
            "invitation_5000/UpdateInvitation", "invitation_5000/unfold", 0, 2, "2");
    V.Scaling(Reporter, "UpdateInvitation 5,000/2,500 attendees against the unfolding's growth (linear)",
              "invitation_5000/UpdateInvitation", "invitation_2500/UpdateInvitation", "invitation_5000/unfold",
              "invitation_2500/unfold");
}

} // namespace


// --- The message windows' button bar: fitting its captions on a resize ----------------------
// A bar of N captioned buttons swept from wide to narrow and back, each step
// a resize that the windows' TMessageToolbar answers by fitting the captions
// (its own resize filter, as in the reader and the composer), against the
// same sweep of a plain QToolBar that only lays itself out.
namespace {

// These two outlive all the bars, which are handed them when they are made and share them.
TTextSetting BenchToolbarOrder;
TBoolSetting BenchToolbarHideText(false);

struct TFittingBar {
    // Declared before Bar because Bar's initialiser takes its address. Host is the parent and
    // deletes the bar along with itself.
    QWidget Host;
    QToolBar* Bar;
    TFittingBar(int Items, bool Fit) : Bar(new QToolBar(&Host)) {
        QPixmap Picture(16, 16);
        Picture.fill(Qt::darkBlue);
        for (int i = 0; i < Items; ++i) Bar->addAction(QIcon(Picture), QStringLiteral("Command %1").arg(i));
        Bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        // Comes after the loop that adds the buttons, as Init is handed the actions present at
        // that moment. The plain bar skips this line and is otherwise the same.
        if (Fit) (new TMessageToolbar(Bar, BenchToolbarOrder, BenchToolbarHideText))->Init(Bar->actions());
        Host.resize(4000, 40);
        Bar->resize(4000, 32);
        Host.show();
        // Showing the window leaves events waiting. They are handled here, so that this first work
        // does not fall into the first sweep.
        QCoreApplication::processEvents();
    }
    // Takes 39 widths down from 4,000 to 200 and the same 39 up again. It ends at the width it
    // began with, so the next pass starts from the same state.
    void Sweep() {
        const auto Step = [&](int Width) {
            Bar->resize(Width, 32);
            // Lays the bar out at once. A layout request would otherwise wait for the event loop,
            // which does not run during the sweep, and the steps would shrink to one layout.
            Bar->layout()->activate();
        };
        for (int W = 4000; W >= 200; W -= 100) Step(W);
        for (int W = 200; W <= 4000; W += 100) Step(W);
    }
};

// The size and the kind of bar are template parameters because RegisterFunctionPair takes plain
// functions, which leaves no place for arguments.
template <int Items, bool Fit> void ToolbarSweep(benchmark::State& State) {
    TFittingBar Bar(Items, Fit);
    if (Fit) {
        // The narrow bar must have fitted its captions, else nothing is measured.
        Bar.Bar->resize(200, 32);
        // At a width of 200 the last button must show its icon alone. If the action has no button
        // the cast gives null, which counts as a failure as well.
        auto* Last = qobject_cast<QToolButton*>(Bar.Bar->widgetForAction(Bar.Bar->actions().last()));
        if (!Last || Last->toolButtonStyle() != Qt::ToolButtonIconOnly) State.SkipWithError("captions not fitted");
        // Back to the full width, from which Sweep starts.
        Bar.Bar->resize(4000, 32);
    }
    for (auto _ : State) Bar.Sweep();
}

void RegisterToolbarFitting() {
    vexabench::RegisterFunctionPair("toolbar_40", "FitToolbarCaptions", "QToolBar", ToolbarSweep<40, true>,
                                    ToolbarSweep<40, false>, 7);
    vexabench::RegisterFunctionPair("toolbar_80", "FitToolbarCaptions", "QToolBar", ToolbarSweep<80, true>,
                                    ToolbarSweep<80, false>, 7);
}

void ToolbarFittingVerdicts(const TRecordingReporter& Reporter, TVerdict& V) {
    V.Ratio(Reporter, "Bar of 40 buttons resized 77 times: fitting captions/plain QToolBar relayout",
            "toolbar_40/FitToolbarCaptions", "toolbar_40/QToolBar", 0, 3, "3");
    V.Scaling(Reporter, "Fitting 80/40 buttons against the plain bar's growth (linear)", "toolbar_80/FitToolbarCaptions",
              "toolbar_40/FitToolbarCaptions", "toolbar_80/QToolBar", "toolbar_40/QToolBar");
}

} // namespace

int main(int argc, char** argv) {
    // Must be set before QApplication is made, which picks its platform then. The windows need no
    // display this way.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    vexabench::UseOwnEngineLockFolder();
    QApplication App(argc, argv);
    // Comes before the benchmarks run, because they make lists, messages and forms on the first
    // use of their shared sets.
    InstallItemModelServices();
    Register();
    RegisterInvitationBench();
    RegisterToolbarFitting();
    RegisterComposerViewBench();
    TRecordingReporter* Reporter = nullptr;
    // Sets Reporter, which the verdicts below dereference. None of them can be asked before this
    // call has returned.
    vexabench::RunBenchmarks(argc, argv, Reporter);
    TVerdict V;
    V.Ratio(*Reporter, "2 MB HTML message: clean-up and HTML control/document HTML import", "html_2mb/TWebBrowser",
            "html_2mb/setHtml", 0, 1.5, "1.5");
    V.Ratio(*Reporter, "DecodeCharSet Windows-1251 1 MB/raw iconv", "decode_1251_1mb/DecodeCharSet",
            "decode_1251_1mb/iconv", 0, 1.3, "1.3");
    V.Ratio(*Reporter, "own GBK/glibc GBK (2 MB)", "gbk_2mb/own", "gbk_2mb/glibc", 0, 2, "2");
    V.Scaling(*Reporter, "own GBK 2 MB/1 MB against glibc's growth (linear)", "gbk_2mb/own", "gbk_1mb/own",
              "gbk_2mb/glibc", "gbk_1mb/glibc");
    V.Ratio(*Reporter, "20 MB source: source window/plain text box", "source_20mb/TMessageSourceForm",
            "source_20mb/QPlainTextEdit", 0, 1.2, "1.2");
    // Divides each time by its number of recipients. With 10 ms for 500 and 24 ms for 1,000, the
    // cost per recipient goes from 0.020 to 0.024 ms, a factor of 1.2, which 1.25 still allows.
    V.Flat("header rows per recipient, 1,000/500 (linear)", vexabench::MedianOf(*Reporter, "header_500"),
           500, vexabench::MedianOf(*Reporter, "header_1000"), 1000, 1.25);
    V.Ratio(*Reporter, "1 MB HTML with 20 inline pictures: composer save/SetBodyHTML and Store",
            "save_1mb_20pictures/SaveMessage", "save_1mb_20pictures/SetBodyHTML+Store", 0, 1.5, "1.5");
    V.Ratio(*Reporter, "Tags of 1,000 addresses: chip editor/plain words in a text box", "tags_1000/TTagsFrame",
            "tags_1000/QTextEdit", 0, 3, "3");
    // On the fastest runs: the least disturbed by other work on the machine.
    V.Flat("Tags per address, 2,000/1,000 (linear)", vexabench::FastestOf(*Reporter, "tags_1000/TTagsFrame"), 1000,
           vexabench::FastestOf(*Reporter, "tags_2000/TTagsFrame"), 2000, 1.1);
    V.Ratio(*Reporter, "Recipient completion over 20,000 contacts and 20,000 collected addresses/one contains pass",
            "completion_20000/RecipientCompletions", "completion_20000/contains", 0, 3, "3");
    // The numbers given are entries per list. The real count of candidates is twice that at both
    // sizes, so the factor between them is the same.
    V.Flat("Recipient completion per candidate, 20,000/10,000 (linear)",
           vexabench::FastestOf(*Reporter, "completion_10000/RecipientCompletions"), 10000,
           vexabench::FastestOf(*Reporter, "completion_20000/RecipientCompletions"), 20000, 1.4);
    V.Ratio(*Reporter, "SelStart write and read on 1 MB/text cursor setPosition", "selstart_1mb/SelStart",
            "selstart_1mb/setPosition", 0, 1.5, "1.5");
    V.Ratio(*Reporter, "InsertHTML of 200 KB/insertHtml", "inserthtml_200kb/InsertHTML", "inserthtml_200kb/insertHtml", 0,
            1.5, "1.5");
    V.Ratio(*Reporter, "DecryptPGPText of 100 KB with 200 stored keys (second call)/raw GPGME decrypt",
            "decrypt_100kb_200keys/DecryptPGPText", "decrypt_100kb_200keys/GPGME", 0, 1.5, "1.5");
    V.Flat("FindPGPPublicKey per key, 1,000/500 (linear)", vexabench::FastestOf(*Reporter, "findkey_500"), 500,
           vexabench::FastestOf(*Reporter, "findkey_1000"), 1000, 1.5);
    V.Ratio(*Reporter, "Spell checker's parser over 5,000 lines/the document's blocks", "parser_5000/TMSHTMLControlParser",
            "parser_5000/blocks", 0, 2, "2");
    // The document's own walk departs from linear on this machine (caches);
    // the parser's growth is held against it: 10,000 lines at most 2.2 times
    // 5,000 beyond what the blocks themselves grow.
    V.Scaling(*Reporter, "Parser 10,000/5,000 lines against the blocks' growth (linear)",
              "parser_10000/TMSHTMLControlParser", "parser_5000/TMSHTMLControlParser", "parser_10000/blocks",
              "parser_5000/blocks", 1.1);
    V.Ratio(*Reporter, "UpdateInlineImages of 100 data: pictures/their Base64 decoding", "pictures_100/UpdateInlineImages",
            "pictures_100/Base64", 0, 2, "2");
    InvitationVerdict(V, *Reporter);
    ToolbarFittingVerdicts(*Reporter, V);
    ComposerViewVerdicts(*Reporter, V);
    // The order matters: the cached keyrings go first, then the shared set with its own keyrings
    // and their folder, and last the global that points to that folder.
    FreePGPKeyringCache();
    PGPBenchHolder().reset();
    TempDir.clear();
    vexabench::Leave(V.AllOk ? 0 : 1);
}
