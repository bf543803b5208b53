// Fuzz target of the TOML edits: the input (after its first byte) is the
// settings text. Reading raises nothing but ETomlRead; an accepted text put
// through PutServerBlock and then TakeServerOut keeps every statement that
// is not ours (headers and key-values) byte for byte, in order.
#include "ai/host/ChatGPTToml.h"

#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void TomlFuzzCheck(bool Ok, const char* What) {
    if (Ok) return;
    std::fprintf(stderr, "toml fuzz: %s\n", What);
    std::abort();
}

// Skips blanks and comments, so a change in those alone does not fail the comparison. Trailing
// line ends are cut off too: "a = 1" at the end of the text equals "a = 1\r\n" once something
// follows it.
QStringList ForeignStatements(const QString& Text, const TTomlStatements& St) {
    QStringList Out;
    for (const TTomlStatement& S : St)
        if (!S.Ours && S.Kind != TTomlKind::tkBlank && S.Kind != TTomlKind::tkComment) {
            QString Line = Text.mid(S.First, S.Last - S.First);
            while (Line.endsWith(QLatin1Char('\n')) || Line.endsWith(QLatin1Char('\r')))
                Line.chop(1);
            Out << Line;
        }
    return Out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    // With no first byte to skip, Size - 1 would wrap round to a huge length.
    if (Size < 1) return 0;
    // Invalid UTF-8 becomes replacement characters here, so the later comparisons are against this
    // decoded text and not the raw input.
    const QString Text = QString::fromUtf8(reinterpret_cast<const char*>(Data) + 1, qsizetype(Size - 1));
    TTomlStatements St;
    int Code = 0;
    try {
        Code = CheckTomlStatements(Text, St);
    } catch (...) {
        TomlFuzzCheck(false, "the check raised");
    }
    // 3 and 4 count as a refusal of the text, which ends the run without a failure.
    TomlFuzzCheck(Code == 0 || Code == 3 || Code == 4, "unexpected check code");
    if (Code != 0) return 0;
    const QStringList Before = ForeignStatements(Text, St);
    // Both kinds of quote and a tab make the block carry characters that need care inside a TOML
    // string.
    QString Password = QStringLiteral("p'w\t\"x");
    const QString Block =
        ChatGPTServerBlock(QStringLiteral("/opt/vexa/vexa-mcp"), QStringLiteral("AI"), Password);
    QString Put, Out;
    int PutCode = 0, OutCode = 0;
    try {
        PutCode = PutServerBlock(Text, Block, Put);
        if (PutCode == 0) OutCode = TakeServerOut(Put, Out);
        QString Tmp;
        // These two edits start from Text again and their results are dropped: they are run only
        // to see that they do not raise.
        PutPassword(Text, QStringLiteral("n"), Tmp);
        PutConnectorCommand(Text, QStringLiteral("/x/vexa-mcp"), Tmp);
    } catch (...) {
        TomlFuzzCheck(false, "an edit raised");
    }
    TomlFuzzCheck(PutCode == 0 || PutCode == 2, "unexpected put code");
    if (PutCode != 0) return 0;
    // The offsets in St fit Text only, so each edited text is checked into statements of its own.
    TTomlStatements PutSt;
    TomlFuzzCheck(CheckTomlStatements(Put, PutSt) == 0, "the text with the block is not readable");
    TomlFuzzCheck(FindServerTable(Put, PutSt, QStringLiteral("Vexa")) == 1, "the block is not found");
    TomlFuzzCheck(ForeignStatements(Put, PutSt) == Before, "a foreign statement changed after put");
    TomlFuzzCheck(OutCode == 0, "the block could not be taken out");
    TTomlStatements OutSt;
    TomlFuzzCheck(CheckTomlStatements(Out, OutSt) == 0, "the text without the block is not readable");
    TomlFuzzCheck(ForeignStatements(Out, OutSt) == Before, "a foreign statement changed after take out");
    return 0;
}
