#pragma once
// The natural-order text keys of the views' sorts: made once per row, they
// order exactly as CompareTextNatural compares the texts. Included by the
// views' sources only.

#include "core/items/ModuleViews.h"
#include "core/utils/DateTextFunctions.h"

#include <QChar>
#include <QCollator>
#include <QCollatorSortKey>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <algorithm>
#include <memory>
#include <vector>

// A text's collation key, ordering as CompareTextNatural compares. With a
// collator that compares digit runs as numbers itself: its one key.
// Otherwise, as CompareTextNatural then does, the text in runs: a run of
// other characters (perhaps empty), a run of digits, and so on; the other
// runs by their collation keys (or, where the collator of the C locale
// compares code units without regard to case, by their case-folded units),
// the digit runs as numbers. Folded runs make one flat key: each run's
// units and a 0 unit, each digit run as its length + 1 and its digits, so
// that the keys' code units order as the texts compare.
struct TViewTextKey {
    std::vector<QCollatorSortKey> Texts;
    std::vector<QString> Folded;
    // Digits without leading zeros; as many as the other runs or one less.
    std::vector<QString> Digits;

    size_t Runs() const { return Texts.size() + Folded.size() + Digits.size(); }
};

class TViewTextKeyMaker {
public:
    // None when neither collation keys nor folded texts order as the
    // collator compares.
    static std::unique_ptr<TViewTextKeyMaker> Make() {
        auto maker = std::unique_ptr<TViewTextKeyMaker>(new TViewTextKeyMaker());
        for (const bool folded : {false, true}) {
            maker->FFolded = folded;
            if (folded && maker->FCollator.locale().language() != QLocale::C) break;
            if (maker->Consistent()) return maker;
        }
        return nullptr;
    }

    // Keys are flat strings (FlatKey), not TViewTextKey.
    bool Flat() const { return FFolded; }

    QString FlatKey(const QString& Text) const {
        QString key(FlatKeyRoom(Text), Qt::Uninitialized);
        key.resize(WriteFlatKey(Text, reinterpret_cast<char16_t*>(key.data())));
        return key;
    }

    // The code units WriteFlatKey may write for Text.
    static qsizetype FlatKeyRoom(QStringView Text) { return 2 * Text.size() + 1; }
    // FlatKey(Text) written at Out, which has FlatKeyRoom(Text) units; the
    // number of units written. No run adds units by folding, each adds at
    // most its end mark or length. The runs of ForEachRun in one pass.
    static qsizetype WriteFlatKey(QStringView Text, char16_t* Out) {
        const char16_t* units = Text.utf16();
        const qsizetype n = Text.size();
        char16_t* at = Out;
        qsizetype i = 0;
        while (i < n) {
            // A run of other characters, folded as AppendFolded folds.
            while (i < n) {
                const char16_t u = units[i];
                if (u < 0x80) {
                    if (u >= u'0' && u <= u'9') break;
                    *at++ = u >= u'A' && u <= u'Z' ? char16_t(u + 32) : u;
                    ++i;
                } else if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(units[i + 1])) {
                    const char32_t f = QChar::toCaseFolded(QChar::surrogateToUcs4(u, units[i + 1]));
                    *at++ = QChar::highSurrogate(f);
                    *at++ = QChar::lowSurrogate(f);
                    i += 2;
                } else {
                    *at++ = char16_t(QChar::toCaseFolded(char32_t(u)));
                    ++i;
                }
            }
            *at++ = u'\0';
            if (i == n) break;
            // A run of digits without its leading zeros, after its length.
            const qsizetype start = i;
            while (i < n && units[i] >= u'0' && units[i] <= u'9')
                ++i;
            qsizetype s = start;
            while (s < i - 1 && units[s] == u'0')
                ++s;
            *at++ = char16_t(std::min<qsizetype>(i - s + 1, 0xFFFF));
            at = std::copy(units + s, units + i, at);
        }
        return at - Out;
    }

    std::shared_ptr<const TViewTextKey> Key(const QString& Text) const {
        auto key = std::make_shared<TViewTextKey>();
        if (FNumeric) {
            AddRun(*key, Text);
            return key;
        }
        ForEachRun(
            Text, [&](QStringView Run) { AddRun(*key, Run); },
            [&key](QStringView Digits) { key->Digits.push_back(Digits.toString()); });
        return key;
    }

    static int Compare(const TViewTextKey& A, const TViewTextKey& B) {
        const size_t runs = std::min(A.Runs(), B.Runs());
        for (size_t k = 0; k < runs; ++k) {
            int r = 0;
            if (k % 2 == 1) {
                const QString& a = A.Digits[k / 2];
                const QString& b = B.Digits[k / 2];
                r = a.size() != b.size() ? (a.size() < b.size() ? -1 : 1) : a.compare(b);
            } else if (!A.Texts.empty()) {
                r = A.Texts[k / 2].compare(B.Texts[k / 2]);
            } else {
                r = A.Folded[k / 2].compare(B.Folded[k / 2]);
            }
            if (r != 0) return r < 0 ? -1 : 1;
        }
        return A.Runs() == B.Runs() ? 0 : (A.Runs() < B.Runs() ? -1 : 1);
    }

private:
    // The settings of CompareTextNatural's collator.
    TViewTextKeyMaker() : FCollator(QLocale::system()) {
        FCollator.setCaseSensitivity(Qt::CaseInsensitive);
        QCollator probe(QLocale::system());
        probe.setCaseSensitivity(Qt::CaseInsensitive);
        probe.setNumericMode(true);
        FNumeric = probe.compare(QStringLiteral("a2"), QStringLiteral("a10")) < 0 &&
                   probe.compare(QStringLiteral("a"), QStringLiteral("A")) == 0;
        if (FNumeric) FCollator.setNumericMode(true);
    }

    // The runs of Text in order: OnText for a run of other characters
    // (perhaps empty, first), OnDigits for a run of digits without its
    // leading zeros (they do not change a number).
    template <class TOnText, class TOnDigits>
    static void ForEachRun(QStringView Text, TOnText&& OnText, TOnDigits&& OnDigits) {
        auto isDigit = [](QChar c) { return c >= u'0' && c <= u'9'; };
        const qsizetype n = Text.size();
        qsizetype i = 0;
        while (i < n) {
            qsizetype e = i;
            while (e < n && !isDigit(Text[e]))
                ++e;
            OnText(Text.sliced(i, e - i));
            if (e == n) break;
            i = e;
            while (e < n && isDigit(Text[e]))
                ++e;
            qsizetype s = i;
            while (s < e - 1 && Text[s] == u'0')
                ++s;
            OnDigits(Text.sliced(s, e - s));
            i = e;
        }
    }

    void AddRun(TViewTextKey& Key, QStringView Run) const {
        if (!FFolded) {
            Key.Texts.push_back(FCollator.sortKey(Run.toString()));
            return;
        }
        QString folded;
        AppendFolded(folded, Run);
        Key.Folded.push_back(folded);
    }

    // Each character folded alone, as the collator of the C locale compares.
    // ASCII folds only A-Z, without the table.
    static void AppendFolded(QString& folded, QStringView Run) {
        const qsizetype at = folded.size();
        folded.resize(at + Run.size());
        char16_t* begin = reinterpret_cast<char16_t*>(folded.data());
        folded.resize(WriteFolded(begin + at, Run) - begin);
    }

    // Run folded at Out (room for Run.size() units); the end of what it wrote.
    static char16_t* WriteFolded(char16_t* Out, QStringView Run) {
        const char16_t* units = Run.utf16();
        const qsizetype n = Run.size();
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t u = units[i];
            if (u < 0x80) {
                *Out++ = u >= u'A' && u <= u'Z' ? char16_t(u + 32) : u;
            } else if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(units[i + 1])) {
                const char32_t f = QChar::toCaseFolded(QChar::surrogateToUcs4(u, units[i + 1]));
                *Out++ = QChar::highSurrogate(f);
                *Out++ = QChar::lowSurrogate(f);
                ++i;
            } else {
                *Out++ = char16_t(QChar::toCaseFolded(char32_t(u)));
            }
        }
        return Out;
    }

    // The keys order a few probes as the collator compares them.
    bool Consistent() const {
        const QStringList probes = {QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("c"),
                                    QStringLiteral("a2"), QStringLiteral("a10"), QString::fromUtf8("\xC3\xA9"),
                                    QStringLiteral("E"), QString()};
        for (const QString& a : probes)
            for (const QString& b : probes) {
                const int want = CompareTextNatural(a, b);
                const int got = FFolded ? Sign(FlatKey(a).compare(FlatKey(b))) : Compare(*Key(a), *Key(b));
                if (got != want) return false;
            }
        return true;
    }

    static int Sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

    QCollator FCollator;
    bool FNumeric = false;
    bool FFolded = false;
};

// A pending text key (KeyPending) completed: Text replaced by its flat key,
// or its collation key made.
inline void ViewMakeTextKey(const TViewTextKeyMaker& Maker, TViewSortKey& Key) {
    Key.KeyPending = false;
    if (Maker.Flat()) {
        Key.Text = Maker.FlatKey(Key.Text);
        Key.FlatKey = true;
    } else {
        Key.Collated = Maker.Key(Key.Text);
    }
}

// Two keys of one field: a missing value equal to every other, texts by
// their keys when both have one, else naturally, numbers by value.
inline int ViewCompareSortKeys(const TViewSortKey& A, const TViewSortKey& B) {
    if (A.Missing || B.Missing) return 0;
    if (A.FlatKey && B.FlatKey) {
        const int r = QStringView(A.Text).compare(QStringView(B.Text));
        return r < 0 ? -1 : (r > 0 ? 1 : 0);
    }
    if (A.Collated && B.Collated) return TViewTextKeyMaker::Compare(*A.Collated, *B.Collated);
    if (A.IsText || B.IsText) return TView::CompareTexts(A.Text, B.Text);
    return A.Number < B.Number ? -1 : (A.Number > B.Number ? 1 : 0);
}
