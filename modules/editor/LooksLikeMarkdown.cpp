#include "modules/editor/LooksLikeMarkdown.h"

#include <QString>

namespace {

// Beyond this many characters the text is not examined: the test runs on
// every toolbar hover and paste.
constexpr qsizetype LooksLikeMarkdownLimit = 16384;

bool LlmIsBreak(char16_t C) { return C == u'\r' || C == u'\n'; }
bool LlmIsBlank(char16_t C) { return C == u'\t' || C == u' '; }
bool LlmIsWhite(char16_t C) { return LlmIsBlank(C) || LlmIsBreak(C); }
bool LlmIsDigit(char16_t C) { return C >= u'0' && C <= u'9'; }
bool LlmIsEmphasis(char16_t C) { return C == u'*' || C == u'_'; }
// Characters the scan reacts to inside a line; all others only move on.
// As bit masks over the code units 0..63 and 64..127: no branch per character.
constexpr quint64 LlmSpecialLow = (1ull << '\n') | (1ull << '\r') | (1ull << '!') | (1ull << '*');
constexpr quint64 LlmSpecialHigh = (1ull << ('[' - 64)) | (1ull << ('\\' - 64)) | (1ull << ('_' - 64));
bool LlmIsSpecial(char16_t C) {
    const quint64 Mask = C < 64 ? LlmSpecialLow : C < 128 ? LlmSpecialHigh : 0;
    return (Mask >> (C & 63)) & 1;
}

} // namespace

bool LooksLikeMarkdown(const QString& Text) {
    if (Text.size() < 3) return false;
    // Indices from 0; End is one past the last examined character.
    const qsizetype End = std::min(Text.size(), LooksLikeMarkdownLimit);
    const char16_t* S = reinterpret_cast<const char16_t*>(Text.constData());
    qsizetype K = 0;
    bool AtLineStart = true;
    while (K < End) {
        if (!AtLineStart) {
            while (K < End && !LlmIsSpecial(S[K])) ++K;
            if (K >= End) break;
        }
        char16_t Ch = S[K];
        if (AtLineStart) {
            const qsizetype Start = K;
            if (Ch == u'|') {
                for (qsizetype J = K + 1; J < End && !LlmIsBreak(S[J]); ++J)
                    if (S[J] == u'|') return true;
            }
            if (Ch == u'-' || Ch == u'=') {
                qsizetype J = K;
                while (J + 1 < End && S[J + 1] == Ch) ++J;
                const qsizetype Run = J - K + 1;
                K = J;
                if (K + 1 >= End || LlmIsBreak(S[K + 1])) {
                    if (Run >= 3) return true;
                    // A short run: onto the line breaks after it.
                    while (K + 1 < End && LlmIsBreak(S[K + 1])) ++K;
                }
                if (K + 1 >= End) return false;
            }
            qsizetype Blanks = 0;
            while (Blanks < 3 && K < End && LlmIsBlank(S[K])) { ++K; ++Blanks; }
            if (K >= End) return false;
            const char16_t C = S[K];
            const bool HasNext = K + 1 < End;
            const char16_t Next = HasNext ? S[K + 1] : 0;
            if (C == u'#' && HasNext && (LlmIsWhite(Next) || Next == u'#')) return true;
            if (C == u'>' && HasNext && (LlmIsBlank(Next) || Next == u'>')) return true;
            if ((C == u'*' || C == u'+' || C == u'-') && HasNext && LlmIsBlank(Next)) return true;
            if (LlmIsDigit(C)) {
                qsizetype J = K;
                while (J < End && LlmIsDigit(S[J])) ++J;
                if (J < End && (S[J] == u')' || S[J] == u'.') && (J + 1 >= End || LlmIsWhite(S[J + 1]))) return true;
                K = Start;
            }
            Ch = S[K];
        }
        // Inline constructs.
        if (Ch == u'\\') {
            K += K + 1 < End ? 2 : 1;
            continue;
        }
        if (Ch == u'[') {
            qsizetype J = K + 1;
            while (J < End && S[J] != u']') ++J;
            ++J;
            while (J < End && LlmIsBlank(S[J])) ++J;
            if (J < End && S[J] == u'(') return true;
        } else if (Ch == u'!') {
            if (K + 1 < End && S[K + 1] == u'[') return true;
        } else if (LlmIsEmphasis(Ch)) {
            const bool HasPrev = K > 0;
            const bool HasNext = K + 1 < End;
            const char16_t Prev = HasPrev ? S[K - 1] : 0;
            const char16_t Next = HasNext ? S[K + 1] : 0;
            const bool PrevWord = HasPrev && !LlmIsWhite(Prev);
            const bool NextWord = HasNext && !LlmIsWhite(Next);
            const bool Candidate = (HasNext && LlmIsEmphasis(Next)) || (!PrevWord && NextWord) ||
                                   (!NextWord && PrevWord) || (Ch == u'*' && PrevWord && NextWord);
            if (Candidate) {
                while (K < End && LlmIsEmphasis(S[K])) ++K;
                while (K < End && !LlmIsBreak(S[K]) && !LlmIsEmphasis(S[K])) ++K;
                if (K < End && LlmIsEmphasis(S[K])) return true;
                // Stopped at a line break or the end: the break there does not
                // start a new line.
                AtLineStart = false;
                K += 1;
                continue;
            }
        }
        if (LlmIsBreak(Ch)) {
            AtLineStart = true;
            ++K;
            if (K < End && LlmIsBreak(S[K]) && S[K] != Ch) ++K;
        } else {
            AtLineStart = false;
            ++K;
        }
    }
    return false;
}
