#include "ai/host/ChatGPTToml.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

const QString KServers = QStringLiteral("mcp_servers");
const QString KVexa = QStringLiteral("Vexa");
const QString KOldVexa = QStringLiteral("vexa");

[[noreturn]] void Fail() {
    throw ETomlRead();
}

bool IsBareKeyChar(char16_t C) {
    return (C >= u'A' && C <= u'Z') || (C >= u'a' && C <= u'z') || (C >= u'0' && C <= u'9') || C == u'_' ||
           C == u'-';
}

int HexValue(char16_t C) {
    if (C >= u'0' && C <= u'9') return C - u'0';
    if (C >= u'a' && C <= u'f') return C - u'a' + 10;
    if (C >= u'A' && C <= u'F') return C - u'A' + 10;
    return -1;
}

// One pass over the text; every rule violation raises ETomlRead.
class TTomlReader {
public:
    explicit TTomlReader(const QString& Text)
        : S(reinterpret_cast<const char16_t*>(Text.constData())), N(int(Text.size())) {}

    TTomlStatements Read() {
        TTomlStatements Out;
        // At most one statement per line: one allocation, no regrowth and
        // no trimming copy of a large list.
        Out.reserve(size_t(std::count(S, S + N, u'\n')) + 1);
        QStringList Table;
        bool TableOurs = false;
        while (P < N) {
            TTomlStatement St;
            St.First = P;
            SkipBlanks();
            if (AtLineEndOrEnd()) {
                St.Kind = TTomlKind::tkBlank;
                ConsumeLineEnd();
                St.Ours = TableOurs;
            } else if (S[P] == u'#') {
                St.Kind = TTomlKind::tkComment;
                ExpectLineEnd();
                St.Ours = TableOurs;
            } else if (S[P] == u'[') {
                const bool Array = P + 1 < N && S[P + 1] == u'[';
                St.Kind = Array ? TTomlKind::tkArrayTable : TTomlKind::tkTable;
                P += Array ? 2 : 1;
                SkipBlanks();
                ReadKey(St.Path, &St.NameFirst, &St.NameLast);
                SkipBlanks();
                if (P >= N || S[P] != u']') Fail();
                ++P;
                if (Array) {
                    if (P >= N || S[P] != u']') Fail();
                    ++P;
                }
                ExpectLineEnd();
                Table = St.Path;
                St.Ours = !Array && IsServerPath(St.Path);
                TableOurs = St.Ours;
            } else {
                St.Kind = TTomlKind::tkKeyValue;
                QStringList Key;
                ReadKey(Key, nullptr, nullptr);
                SkipBlanks();
                if (P >= N || S[P] != u'=') Fail();
                ++P;
                SkipBlanks();
                St.Path.reserve(Table.size() + Key.size());
                St.Path.append(Table);
                St.Path.append(Key);
                St.Ours = TableOurs;
                const bool Store =
                    St.Path.size() == 3 && St.Path[0] == KServers &&
                    (St.Path[1] == KVexa || St.Path[1] == KOldVexa) &&
                    (St.Path[2] == QLatin1String("command") || St.Path[2] == QLatin1String("args"));
                St.ValueFirst = P;
                ReadValue(Store, Store ? &St.Value : nullptr, &St.Str, &St.OneStr);
                St.ValueLast = P;
                ExpectLineEnd();
            }
            St.Last = P;
            Out.push_back(std::move(St));
        }
        return Out;
    }

private:
    const char16_t* S;
    int N;
    int P = 0;

    // Bare key names repeat from table to table; the recent ones are shared
    // instead of made anew for every statement.
    std::array<QString, 32> FRecent;
    unsigned FNextRecent = 0;
    QString Intern(QStringView Name) {
        for (const QString& R : FRecent)
            if (R.size() == Name.size() && QStringView(R) == Name) return R;
        QString& Slot = FRecent[FNextRecent++ % FRecent.size()];
        Slot = Name.toString();
        return Slot;
    }

    static bool IsServerPath(const QStringList& Path) {
        return Path.size() >= 2 && Path[0] == KServers && (Path[1] == KVexa || Path[1] == KOldVexa);
    }

    void SkipBlanks() {
        while (P < N && (S[P] == u' ' || S[P] == u'\t'))
            ++P;
    }
    bool AtLineEndOrEnd() const { return P >= N || S[P] == u'\n' || S[P] == u'\r'; }
    // At a line end or the end: consumes it; a lone CR is an error.
    void ConsumeLineEnd() {
        if (P >= N) return;
        if (S[P] == u'\n') {
            ++P;
            return;
        }
        if (S[P] == u'\r' && P + 1 < N && S[P + 1] == u'\n') {
            P += 2;
            return;
        }
        Fail();
    }
    void SkipComment() {
        while (P < N && S[P] != u'\n' && S[P] != u'\r')
            ++P;
    }
    // Blanks, an optional comment, then the line end or the end of the text.
    void ExpectLineEnd() {
        SkipBlanks();
        if (P < N && S[P] == u'#') SkipComment();
        if (!AtLineEndOrEnd()) Fail();
        ConsumeLineEnd();
    }
    // Blanks, line ends and comments between array elements or table pairs.
    void SkipSpace() {
        for (;;) {
            SkipBlanks();
            if (P >= N) return;
            if (S[P] == u'#') {
                SkipComment();
                continue;
            }
            if (S[P] == u'\n' || S[P] == u'\r') {
                ConsumeLineEnd();
                continue;
            }
            return;
        }
    }
    bool Triple(char16_t Q) const { return P + 2 < N && S[P] == Q && S[P + 1] == Q && S[P + 2] == Q; }

    void ReadKey(QStringList& Parts, int* NameFirst, int* NameLast) {
        for (;;) {
            SkipBlanks();
            if (P >= N) Fail();
            const int Start = P;
            if (S[P] == u'"') {
                if (Triple(u'"')) Fail();
                QString Part;
                ReadBasic(&Part);
                Parts.append(Part);
            } else if (S[P] == u'\'') {
                if (Triple(u'\'')) Fail();
                QString Part;
                ReadLiteral(&Part);
                Parts.append(Part);
            } else if (IsBareKeyChar(S[P])) {
                while (P < N && IsBareKeyChar(S[P]))
                    ++P;
                Parts.append(Intern(QStringView(S + Start, P - Start)));
            } else {
                Fail();
            }
            if (Parts.size() == 2 && NameFirst) {
                *NameFirst = Start;
                *NameLast = P;
            }
            SkipBlanks();
            if (P < N && S[P] == u'.') {
                ++P;
                continue;
            }
            return;
        }
    }

    void AppendCodePoint(QString* Out, char32_t Cp) {
        if (Cp > 0x10FFFF || (Cp >= 0xD800 && Cp <= 0xDFFF)) Fail();
        if (!Out) return;
        if (Cp > 0xFFFF) {
            Out->append(QChar(char16_t(0xD800 + ((Cp - 0x10000) >> 10))));
            Out->append(QChar(char16_t(0xDC00 + ((Cp - 0x10000) & 0x3FF))));
        } else {
            Out->append(QChar(char16_t(Cp)));
        }
    }
    char32_t ReadHex(int Digits) {
        char32_t V = 0;
        for (int i = 0; i < Digits; ++i) {
            if (P >= N) Fail();
            const int H = HexValue(S[P]);
            if (H < 0) Fail();
            if (V > 0x10FFFF) Fail(); // keeps the sum from running over
            V = V * 16 + char32_t(H);
            ++P;
        }
        return V;
    }

    // At the opening quote of a single-line basic string.
    void ReadBasic(QString* Out) {
        ++P;
        for (;;) {
            if (P >= N) Fail();
            const char16_t C = S[P];
            if (C == u'"') {
                ++P;
                return;
            }
            if (C == u'\n' || C == u'\r') Fail();
            if (C != u'\\') {
                if (Out) Out->append(QChar(C));
                ++P;
                continue;
            }
            ++P;
            if (P >= N) Fail();
            const char16_t E = S[P++];
            switch (E) {
            case u'"':
                AppendCodePoint(Out, U'"');
                break;
            case u'\\':
                AppendCodePoint(Out, U'\\');
                break;
            case u'b':
                AppendCodePoint(Out, 8);
                break;
            case u'e':
                AppendCodePoint(Out, 27);
                break;
            case u'f':
                AppendCodePoint(Out, 12);
                break;
            case u'n':
                AppendCodePoint(Out, 10);
                break;
            case u'r':
                AppendCodePoint(Out, 13);
                break;
            case u't':
                AppendCodePoint(Out, 9);
                break;
            case u'u':
                AppendCodePoint(Out, ReadHex(4));
                break;
            case u'U':
                AppendCodePoint(Out, ReadHex(8));
                break;
            case u'x':
                AppendCodePoint(Out, ReadHex(2));
                break;
            default:
                Fail();
            }
        }
    }
    void ReadLiteral(QString* Out) {
        ++P;
        const int Start = P;
        while (P < N && S[P] != u'\'') {
            if (S[P] == u'\n' || S[P] == u'\r') Fail();
            ++P;
        }
        if (P >= N) Fail();
        if (Out) Out->append(QString(reinterpret_cast<const QChar*>(S + Start), P - Start));
        ++P;
    }
    // At three delimiters; skipped, not decoded.
    void SkipMultiLine(char16_t Q) {
        P += 3;
        for (;;) {
            if (P >= N) Fail();
            const char16_t C = S[P];
            if (Q == u'"' && C == u'\\') {
                P += 2;
                continue;
            }
            if (C == Q) {
                int Run = 0;
                while (P < N && S[P] == Q) {
                    ++Run;
                    ++P;
                }
                if (Run >= 6) Fail();
                if (Run >= 3) return;
                continue;
            }
            ++P;
        }
    }

    void ReadValue(bool Store, QString* Out, bool* IsStr, bool* OneStr) {
        if (P >= N) Fail();
        const char16_t C = S[P];
        if (C == u'"') {
            if (Triple(u'"')) {
                SkipMultiLine(u'"');
            } else {
                ReadBasic(Store ? Out : nullptr);
                *IsStr = true;
            }
        } else if (C == u'\'') {
            if (Triple(u'\'')) {
                SkipMultiLine(u'\'');
            } else {
                ReadLiteral(Store ? Out : nullptr);
                *IsStr = true;
            }
        } else if (C == u'[') {
            ++P;
            int Count = 0;
            bool FirstStr = false;
            for (;;) {
                SkipSpace();
                if (P >= N) Fail();
                if (S[P] == u']') {
                    ++P;
                    break;
                }
                bool ElemStr = false, ElemOne = false;
                ReadValue(Store && Count == 0, Out, &ElemStr, &ElemOne);
                if (Count == 0) FirstStr = ElemStr;
                ++Count;
                SkipSpace();
                if (P >= N) Fail();
                if (S[P] == u',') {
                    ++P;
                    continue;
                }
                if (S[P] != u']') Fail();
                ++P;
                break;
            }
            *OneStr = Count == 1 && FirstStr;
            if (Out && Store && !FirstStr) Out->clear();
        } else if (C == u'{') {
            ++P;
            SkipSpace();
            if (P < N && S[P] == u'}') {
                ++P;
                return;
            }
            for (;;) {
                QStringList Key;
                ReadKey(Key, nullptr, nullptr);
                SkipBlanks();
                if (P >= N || S[P] != u'=') Fail();
                ++P;
                SkipBlanks();
                bool A = false, B = false;
                ReadValue(false, nullptr, &A, &B);
                SkipSpace();
                if (P >= N) Fail();
                if (S[P] == u',') {
                    ++P;
                    SkipSpace();
                    continue;
                }
                if (S[P] != u'}') Fail();
                ++P;
                return;
            }
        } else {
            const int Start = P;
            auto Scan = [&] {
                while (P < N) {
                    const char16_t D = S[P];
                    if (D == u'\t' || D == u'\n' || D == u'\r' || D == u' ' || D == u'#' || D == u',' ||
                        D == u']' || D == u'}')
                        break;
                    ++P;
                }
            };
            Scan();
            if (P == Start) Fail();
            // A date-time written with a blank between date and time.
            if (P - Start == 10 && S[Start + 4] == u'-' && S[Start + 7] == u'-' && P + 1 < N &&
                S[P] == u' ' && S[P + 1] >= u'0' && S[P + 1] <= u'9') {
                ++P;
                Scan();
            }
        }
    }
};

bool BeginsServer(const QStringList& Path, const QString& Name) {
    return Path.size() >= 2 && Path[0] == KServers && Path[1] == Name;
}

QString NormalisedCommand(const QString& Command) {
    QString R = Command;
    for (QChar& C : R) {
        if (C == u'/')
            C = u'\\';
        else if (C >= u'A' && C <= u'Z')
            C = QChar(C.unicode() + 32);
    }
    return R;
}

bool IsOrEndsWithPart(const QString& N, const QString& Tail) {
    return N == Tail || N.endsWith(QLatin1Char('\\') + Tail);
}

// Section end of the header at I: its last key-value before the next header.
int SectionEnd(const TTomlStatements& St, int I) {
    int E = I;
    for (int j = I + 1; j < int(St.size()); ++j) {
        if (St[j].Kind == TTomlKind::tkTable || St[j].Kind == TTomlKind::tkArrayTable) break;
        if (St[j].Kind == TTomlKind::tkKeyValue) E = j;
    }
    return E;
}

void DropSection(const TTomlStatements& St, std::vector<TTomlMark>& M, int I, int E) {
    for (int j = I; j <= E; ++j)
        M[j] = TTomlMark::tmDrop;
    int K = -1;
    for (int j = I - 1; j >= 0; --j)
        if (M[j] != TTomlMark::tmDrop) {
            K = j;
            break;
        }
    if (K < 0)
        for (int j = E + 1; j < int(St.size()); ++j)
            if (M[j] != TTomlMark::tmDrop) {
                K = j;
                break;
            }
    if (K >= 0 && M[K] == TTomlMark::tmKeep && St[K].Kind == TTomlKind::tkBlank) M[K] = TTomlMark::tmDrop;
}

QString InStyle(const QString& Block, const QString& Break) {
    QString B = Block;
    B.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    if (Break != QLatin1String("\n")) B.replace(QLatin1Char('\n'), Break);
    return B;
}

QString Assemble(const QString& Text, const TTomlStatements& St, const std::vector<TTomlMark>& M,
                 const QString& Put) {
    std::vector<TTomlPiece> Pieces;
    for (int j = 0; j < int(St.size()); ++j) {
        if (M[j] == TTomlMark::tmKeep) {
            if (!Pieces.empty() && Pieces.back().Source.constData() == Text.constData() &&
                Pieces.back().First + Pieces.back().Count == St[j].First)
                Pieces.back().Count += St[j].Last - St[j].First;
            else
                Pieces.push_back({Text, St[j].First, St[j].Last - St[j].First});
        } else if (M[j] == TTomlMark::tmPut) {
            Pieces.push_back({Put, 0, int(Put.size())});
        }
    }
    QString Out;
    qsizetype Size = 0;
    for (const TTomlPiece& P : Pieces)
        Size += P.Count;
    Out.reserve(Size);
    for (const TTomlPiece& P : Pieces)
        Out.append(QStringView(P.Source).mid(P.First, P.Count));
    return Out;
}

// Text with replacements of [First, Last) spans, in order of position.
struct TTomlChange {
    int First;
    int Last;
    QString With;
};
QString ApplyChanges(const QString& Text, std::vector<TTomlChange>& Changes) {
    std::sort(Changes.begin(), Changes.end(),
              [](const TTomlChange& A, const TTomlChange& B) { return A.First < B.First; });
    QString Out;
    Out.reserve(Text.size() + 64);
    int At = 0;
    for (const TTomlChange& C : Changes) {
        Out.append(QStringView(Text).mid(At, C.First - At));
        Out.append(C.With);
        At = C.Last;
    }
    Out.append(QStringView(Text).mid(At));
    return Out;
}

QString TakeNamesOut(const QString& Text, const TTomlStatements& St, const QStringList& Names) {
    std::vector<TTomlMark> M(St.size(), TTomlMark::tmKeep);
    for (int i = 0; i < int(St.size()); ++i) {
        if (St[i].Kind != TTomlKind::tkTable || M[i] == TTomlMark::tmDrop) continue;
        for (const QString& Name : Names)
            if (BeginsServer(St[i].Path, Name)) {
                DropSection(St, M, i, SectionEnd(St, i));
                break;
            }
    }
    return Assemble(Text, St, M, QString());
}

// Steps shared by the password and the command edit: which entry is
// edited, and the statements of the text it is edited in.
struct TTomlEntry {
    int Code = 0;
    QString Name;
    bool Rename = false;
    bool TookOut = false;
    QString Text;
    TTomlStatements St;
};
TTomlEntry PrepareEntry(const QString& Text) {
    TTomlEntry R;
    R.Code = CheckTomlStatements(Text, R.St);
    if (R.Code != 0) return R;
    const int U = FindServerTable(R.St, KVexa);
    const int L = FindServerTable(R.St, KOldVexa);
    if (U == 2) {
        R.Code = 2;
        return R;
    }
    R.Text = Text;
    if (U == 0 && L == 1) {
        R.Rename = true;
        R.Name = KOldVexa;
        return R;
    }
    if (U != 1) {
        R.Code = 1;
        return R;
    }
    R.Name = KVexa;
    if (L == 1) {
        R.Text = TakeNamesOut(Text, R.St, {KOldVexa});
        R.TookOut = true;
        R.Code = CheckTomlStatements(R.Text, R.St);
    }
    return R;
}

bool IsExactly(const TTomlStatement& S, const QString& Name, const char* Key) {
    return S.Kind == TTomlKind::tkKeyValue && S.Ours && S.Path.size() == 3 && S.Path[0] == KServers &&
           S.Path[1] == Name && S.Path[2] == QLatin1String(Key);
}

} // namespace

void TomlWipe(QString& S) {
    if (S.isEmpty()) return;
    if (S.isDetached()) {
        volatile char16_t* D = reinterpret_cast<volatile char16_t*>(S.data());
        for (qsizetype i = 0; i < S.size(); ++i)
            D[i] = 0;
    }
    S.clear();
}

void TomlWipe(QByteArray& B) {
    if (B.isEmpty()) return;
    if (B.isDetached()) {
        volatile char* D = B.data();
        for (qsizetype i = 0; i < B.size(); ++i)
            D[i] = 0;
    }
    B.clear();
}

QString TomlQuote(const QString& Value) {
    bool Plain = true;
    for (QChar C : Value)
        if (C == u'\'' || C.unicode() < 32 || C.unicode() == 127) {
            Plain = false;
            break;
        }
    if (Plain) return QLatin1Char('\'') + Value + QLatin1Char('\'');
    QString R;
    R.reserve(Value.size() + 8);
    R += QLatin1Char('"');
    for (QChar C : Value) {
        const char16_t U = C.unicode();
        switch (U) {
        case 8:
            R += QLatin1String("\\b");
            break;
        case 9:
            R += QLatin1String("\\t");
            break;
        case 10:
            R += QLatin1String("\\n");
            break;
        case 12:
            R += QLatin1String("\\f");
            break;
        case 13:
            R += QLatin1String("\\r");
            break;
        case u'"':
            R += QLatin1String("\\\"");
            break;
        case u'\\':
            R += QLatin1String("\\\\");
            break;
        default:
            if (U < 32 || U == 127)
                R += QLatin1String("\\u00") +
                     QString::number(int(U), 16).rightJustified(2, QLatin1Char('0')).toUpper();
            else
                R += C;
        }
    }
    R += QLatin1Char('"');
    return R;
}

QString ChatGPTServerBlock(const QString& ConnectorPath, const QString& Login, QString& Password) {
    QString Quoted = TomlQuote(Password);
    TomlWipe(Password);
    QString Block;
    Block.reserve(256 + ConnectorPath.size() + Login.size() + Quoted.size());
    Block += QLatin1String("[mcp_servers.Vexa]\r\ncommand = ");
    Block += TomlQuote(ConnectorPath);
    Block += QLatin1String("\r\ntool_timeout_sec = 150\r\ndefault_tools_approval_mode = \"writes\"\r\n\r\n"
                           "[mcp_servers.Vexa.env]\r\nVEXA_AI_LOGIN = ");
    Block += TomlQuote(Login);
    Block += QLatin1String("\r\nVEXA_AI_PASSWORD = ");
    Block += Quoted;
    Block += QLatin1String("\r\nVEXA_ACTIVATE = \"false\"");
    TomlWipe(Quoted);
    return Block;
}

TTomlStatements ReadTomlStatements(const QString& Text) {
    return TTomlReader(Text).Read();
}

int CheckTomlStatements(const QString& Text, TTomlStatements& Statements) {
    try {
        Statements = ReadTomlStatements(Text);
    } catch (const ETomlRead&) {
        Statements.clear();
        return 4;
    }
    for (const TTomlStatement& S : Statements) {
        const bool Candidate =
            S.Kind == TTomlKind::tkArrayTable || (S.Kind == TTomlKind::tkKeyValue && !S.Ours);
        if (Candidate && !S.Path.isEmpty() && S.Path[0] == KServers &&
            (S.Path.size() < 2 || S.Path[1] == KVexa))
            return 3;
    }
    return 0;
}

int FindServerTable(const TTomlStatements& Statements, const QString& Name) {
    bool Found = false;
    for (const TTomlStatement& S : Statements)
        if (S.Kind == TTomlKind::tkTable && BeginsServer(S.Path, Name)) {
            Found = true;
            break;
        }
    if (!Found) return 0;
    for (const TTomlStatement& S : Statements)
        if (S.Kind == TTomlKind::tkKeyValue && S.Ours && S.Path.size() == 3 && S.Path[0] == KServers &&
            S.Path[1] == Name && S.Path[2] == QLatin1String("command"))
            return S.Str && IsConnectorCommand(S.Value) ? 1 : 2;
    return 2;
}

bool IsNodeConnectorCommand(const QString& Command) {
    const QString N = NormalisedCommand(Command);
    return IsOrEndsWithPart(N, QStringLiteral("vexa-mcp\\node.exe")) ||
           IsOrEndsWithPart(N, QStringLiteral("vexa-mcp\\node"));
}

bool IsConnectorCommand(const QString& Command) {
    const QString N = NormalisedCommand(Command);
    return IsOrEndsWithPart(N, QStringLiteral("vexa-mcp.exe")) ||
           IsOrEndsWithPart(N, QStringLiteral("vexa-mcp")) || IsNodeConnectorCommand(Command);
}

QString TomlLineBreak(const QString& Text) {
    const qsizetype Lf = Text.indexOf(QLatin1Char('\n'));
    if (Lf < 0 || (Lf > 0 && Text[Lf - 1] == u'\r')) return QStringLiteral("\r\n");
    return QStringLiteral("\n");
}

int PutServerBlock(const QString& Text, const QString& Block, QString& NewText) {
    TTomlStatements St;
    const int Code = CheckTomlStatements(Text, St);
    if (Code != 0) return Code;
    if (FindServerTable(St, KVexa) == 2) return 2;
    QStringList Names{KVexa};
    if (FindServerTable(St, KOldVexa) == 1) Names.append(KOldVexa);
    const QString Break = TomlLineBreak(Text);
    QString Put = InStyle(Block, Break);
    std::vector<TTomlMark> M(St.size(), TTomlMark::tmKeep);
    bool Placed = false;
    for (int i = 0; i < int(St.size()); ++i) {
        if (St[i].Kind != TTomlKind::tkTable || M[i] == TTomlMark::tmDrop) continue;
        bool Match = false;
        for (const QString& Name : Names)
            Match = Match || BeginsServer(St[i].Path, Name);
        if (!Match) continue;
        const int E = SectionEnd(St, i);
        if (!Placed) {
            M[i] = TTomlMark::tmPut;
            for (int j = i + 1; j <= E; ++j)
                M[j] = TTomlMark::tmPutTail;
            Placed = true;
        } else {
            DropSection(St, M, i, E);
        }
    }
    if (!Placed) {
        NewText = Text;
        if (!Text.isEmpty()) {
            if (!Text.endsWith(QLatin1Char('\n'))) NewText += Break;
            NewText += Break;
        }
        NewText += Put;
        NewText += Break;
    } else {
        Put += Break;
        NewText = Assemble(Text, St, M, Put);
    }
    TomlWipe(Put);
    return 0;
}

int TakeServerOut(const QString& Text, QString& NewText) {
    TTomlStatements St;
    const int Code = CheckTomlStatements(Text, St);
    if (Code != 0) return Code;
    QStringList Names;
    if (FindServerTable(St, KVexa) == 1) Names.append(KVexa);
    if (FindServerTable(St, KOldVexa) == 1) Names.append(KOldVexa);
    if (Names.isEmpty()) return FindServerTable(St, KVexa) == 2 ? 2 : 1;
    NewText = TakeNamesOut(Text, St, Names);
    return 0;
}

int PutPassword(const QString& Text, const QString& Password, QString& NewText) {
    TTomlEntry E = PrepareEntry(Text);
    if (E.Code != 0) {
        TomlWipe(E.Text);
        return E.Code;
    }
    std::vector<TTomlChange> Changes;
    bool Found = false;
    for (const TTomlStatement& S : E.St) {
        if (E.Rename && S.Kind == TTomlKind::tkTable && BeginsServer(S.Path, KOldVexa))
            Changes.push_back({S.NameFirst, S.NameLast, KVexa});
        if (S.Kind == TTomlKind::tkKeyValue && S.Ours && S.Path.size() == 4 && S.Path[0] == KServers &&
            S.Path[1] == E.Name && S.Path[2] == QLatin1String("env") &&
            S.Path[3] == QLatin1String("VEXA_AI_PASSWORD")) {
            Changes.push_back({S.ValueFirst, S.ValueLast, TomlQuote(Password)});
            Found = true;
        }
    }
    int Result = 1;
    if (Found) {
        NewText = ApplyChanges(E.Text, Changes);
        Result = 0;
    }
    for (TTomlChange& C : Changes)
        TomlWipe(C.With);
    TomlWipe(E.Text);
    return Result;
}

int PutConnectorCommand(const QString& Text, const QString& ConnectorPath, QString& NewText) {
    TTomlEntry E = PrepareEntry(Text);
    if (E.Code != 0) {
        TomlWipe(E.Text);
        return E.Code;
    }
    QString OldCommand;
    for (const TTomlStatement& S : E.St)
        if (IsExactly(S, E.Name, "command")) {
            OldCommand = S.Value;
            break;
        }
    const bool Node = IsNodeConnectorCommand(OldCommand);
    if (!Node && !E.Rename && !E.TookOut) {
        TomlWipe(E.Text);
        return 1;
    }
    const QString Norm = NormalisedCommand(OldCommand);
    const QString OldScript =
        Norm.left(Norm.lastIndexOf(QLatin1Char('\\')) + 1) + QLatin1String("dist\\server.js");
    std::vector<TTomlChange> Changes;
    bool CommandDone = false;
    for (const TTomlStatement& S : E.St) {
        if (E.Rename && S.Kind == TTomlKind::tkTable && BeginsServer(S.Path, KOldVexa))
            Changes.push_back({S.NameFirst, S.NameLast, KVexa});
        if (!Node) continue;
        if (!CommandDone && IsExactly(S, E.Name, "command")) {
            Changes.push_back({S.ValueFirst, S.ValueLast, TomlQuote(ConnectorPath)});
            CommandDone = true;
        } else if (IsExactly(S, E.Name, "args") && S.OneStr && NormalisedCommand(S.Value) == OldScript) {
            Changes.push_back({S.First, S.Last, QString()});
        }
    }
    NewText = ApplyChanges(E.Text, Changes);
    TomlWipe(E.Text);
    return 0;
}
