/*
 * Cuts the text of any control parser into words by moving the parser's own position, so the
 * engine keeps no place of its own. The constructor builds the character tables, IsWordChar and
 * the start, middle and end tests read them, and NextWord applies those tests in turn. When
 * NextWord returns a word, the parser stands just after its last character, which is what
 * SelectWord with the word's length needs.
 */
#include "modules/editor/spelling/MainParsingEngine.h"

TMainParsingEngine::TMainParsingEngine() {
    FForbidStart = QString::fromUtf16(u"'\"\u2019");
    FForbidEnd = QString::fromUtf16(u"'\".\u2019");
    FForbidMidWord = QStringLiteral("&");
    for (char16_t C = u'0'; C <= u'9'; ++C) FCharSet += QChar(C);
    for (char16_t C = u'A'; C <= u'Z'; ++C) FCharSet += QChar(C);
    for (char16_t C = u'a'; C <= u'z'; ++C) FCharSet += QChar(C);
    for (char16_t C = 0xC0; C <= 0xFF; ++C) FCharSet += QChar(C);
    const char16_t Extra[] = {0x26, 0x27, 0x40, 0x8D, 0x8F, 0x9D, 0xA1, 0xA2, 0xA5, 0xA6, 0xA8, 0xAC, 0xAF, 0xB1, 0xB2, 0xB3,
                              0xB6, 0xB7, 0xB8, 0xB9, 0xBC, 0xBF, 0x152, 0x153, 0x160, 0x161, 0x178, 0x17D, 0x17E, 0x2019};
    for (char16_t C : Extra) FCharSet += QChar(C);
    // The table is filled once, so a later change to FForbidSet affects only codes from 255 up.
    // Code 255 itself goes to the slow list, matching the limit in IsWordChar.
    for (int C = 0; C < 255; ++C)
        FBCharSetFast[size_t(C)] = QChar(C).isLetterOrNumber() && !FForbidSet.contains(QChar(C));
    for (QChar C : FCharSet) {
        if (C.unicode() < 255) {
            if (!FForbidSet.contains(C)) FBCharSetFast[C.unicode()] = true;
        } else {
            FSlowCharSet += C;
        }
    }
}

bool TMainParsingEngine::IsWordChar(QChar C) const {
    const ushort U = C.unicode();
    if (U < 255) return FBCharSetFast[U];
    // Marks count, so a letter followed by a combining accent stays in one word.
    return (C.isLetterOrNumber() || C.isMark() || FSlowCharSet.contains(C)) && !FForbidSet.contains(C);
}

void TMainParsingEngine::Initialize(TControlParser* Parser, int CheckType) {
    int C1, L1, C2, L2;
    Parser->GetSelectionPosition(C1, L1, C2, L2);
    if (CheckType == 2) Parser->SetPosition(0, 0);
    else Parser->SetPosition(C1, L1);
}

// Backs up to the character before the word, or to the start of the range, so that NextWord then
// reads the word whole.
void TMainParsingEngine::AdjustToPosition(TControlParser* Parser, int Column, int Line) {
    Parser->SetPosition(Column, Line);
    while (IsWordChar(Parser->GetChar()) && Parser->MovePrevious()) {
    }
}

QString TMainParsingEngine::NextWord(TControlParser* Parser) {
    for (;;) {
        // Skip to a character that may begin a word.
        QChar C = Parser->GetChar();
        while (!IsStartChar(C)) {
            if (!Parser->MoveNext()) return QString();
            C = Parser->GetChar();
        }
        QString Word(C);
        bool HadPeriod = false;  // a period was in the word before the last one appended
        bool FinalPeriodKept = false;
        for (;;) {
            if (!Parser->MoveNext()) {
                if (!FAllowIncompleteLastWord) Word.clear();
                break;
            }
            C = Parser->GetChar();
            if (IsMiddleChar(C)) {
                Word += C;
                continue;
            }
            // A period joins the word when a middle character follows or the word already holds
            // one. "end. " gives "end"; in "e.g. " the first period joins because of the "g", the
            // second because of the first.
            if (C == u'.' && FAllowMidPeriod) {
                // Look at the character after the period.
                QChar Next(0);
                if (Parser->MoveNext()) {
                    Next = Parser->GetChar();
                    // Undoes the look ahead, so that the period is still the current character.
                    Parser->MovePrevious();
                }
                const bool HeldPeriod = Word.contains(u'.');
                if (IsMiddleChar(Next) || HeldPeriod) {
                    Word += C;
                    if (HeldPeriod) {
                        HadPeriod = true;
                        FinalPeriodKept = !IsMiddleChar(Next);
                    }
                    continue;
                }
            }
            break;
        }
        if (Word.isEmpty()) return QString();
        // Trim what may not end a word; a final period after an earlier one stays ("e.g.").
        while (!Word.isEmpty() && !IsEndChar(Word.back())) {
            if (Word.back() == u'.' && HadPeriod && FinalPeriodKept) break;
            Word.chop(1);
            // The parser goes back with each character cut: for "dogs'" it ends on the apostrophe,
            // right after "dogs".
            Parser->MovePrevious();
        }
        if (Word.isEmpty()) continue;
        const QString Lower = Word.toLower();
        // The bare "http" is enough because the colon ends the word there; other words beginning
        // with it are skipped too.
        if (Lower.startsWith(QLatin1String("www.")) || Lower.startsWith(QLatin1String("http"))) {
            // A web address: skipped up to the next blank.
            for (;;) {
                C = Parser->GetChar();
                if (C.unicode() == 0 || C == u' ') break;
                if (!Parser->MoveNext()) break;
            }
            continue;
        }
        FWord = Word;
        return Word;
    }
}
