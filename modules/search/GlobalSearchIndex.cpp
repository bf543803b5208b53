/*
 * Keeps one process-wide index of lower-cased item texts, so that items which cannot match need
 * not be loaded. The calls build on each other in the order For, Source, Refresh, Put for the ids
 * Refresh answers, then Pack; Holds looks for a Pattern in one entry's bytes. All entries of a
 * source share one buffer and know their place in it by offset and length, so code that moves
 * bytes must also move offsets.
 */
#include "modules/search/GlobalSearchIndex.h"

#include "core/db/DB.h"
#include "modules/search/GlobalSearchMatch.h"

#include <QSet>

#include <string_view>

namespace {

TGlobalSearchIndex& TheIndex() {
    static TGlobalSearchIndex Index;
    return Index;
}

// Between the texts of an entry: a character no search text holds, so no
// occurrence spans two texts.
constexpr char IndexTextSeparator = '\x01';

} // namespace

TGlobalSearchIndex& TGlobalSearchIndex::For(const TDB& DB) {
    TGlobalSearchIndex& I = TheIndex();
    if (I.FDatabase != DB.DatabaseName()) {
        I.FSources.clear();
        I.FDatabase = DB.DatabaseName();
    }
    return I;
}

void TGlobalSearchIndex::Reset() {
    TheIndex().FSources.clear();
    TheIndex().FDatabase.clear();
}

TGlobalSearchIndex::TSource& TGlobalSearchIndex::Source(const QString& Key, const QByteArray& Signature) {
    // Creates the source when the key is new. The reference points into the hash, so a later call
    // with another new key may leave it dangling.
    TSource& S = FSources[Key];
    if (S.Signature != Signature) {
        S.Entries.clear();
        S.Texts.clear();
        S.Unused = 0;
        S.Rows.clear();
        S.Digest.clear();
        S.Signature = Signature;
    }
    return S;
}

std::vector<qint64> TGlobalSearchIndex::Refresh(TSource& Source, const std::vector<TGlobalSearchStamp>& Rows) {
    std::vector<qint64> Stale;
    QSet<qint64> Present;
    Present.reserve(qsizetype(Rows.size()));
    for (const TGlobalSearchStamp& R : Rows) {
        Present.insert(R.ID);
        const auto It = Source.Entries.constFind(R.ID);
        if (It == Source.Entries.cend() || It->Stamp != R.Stamp) Stale.push_back(R.ID);
    }
    // With nothing stale every row has an entry, so equal counts mean the same ids and the walk is
    // skipped. Rows 1 and 2 against entries 1, 2 and 3 count 2 and 3, and entry 3 is dropped.
    if (!Stale.empty() || Present.size() != Source.Entries.size())
        for (auto It = Source.Entries.begin(); It != Source.Entries.end();)
            if (Present.contains(It.key())) {
                ++It;
            } else {
                Source.Unused += It->Length;
                It = Source.Entries.erase(It);
            }
    return Stale;
}

QByteArray TGlobalSearchIndex::Fold(const QStringList& Texts) {
    QByteArray R;
    for (const QString& T : Texts) {
        if (T.isEmpty()) continue;
        if (!R.isEmpty()) R += IndexTextSeparator;
        // The run's own lower-casing, one character for one: an occurrence
        // in any case form is one of the lower-cased pattern here.
        R += SearchLower(T).toUtf8();
    }
    return R;
}

QByteArray TGlobalSearchIndex::Pattern(const QString& Text) {
    return SearchLower(Text).toUtf8();
}

bool TGlobalSearchIndex::Holds(const TSource& Source, const TEntry& Entry, const QByteArray& Pattern) {
    if (Pattern.isEmpty() || Entry.Length < quint32(Pattern.size())) return false;
    // The view ends with the entry; without that bound a match could run on into the text stored
    // next.
    const std::string_view Text(Source.Texts.constData() + Entry.Offset, Entry.Length);
    return Text.find(std::string_view(Pattern.constData(), size_t(Pattern.size()))) != std::string_view::npos;
}

void TGlobalSearchIndex::Put(TSource& Source, qint64 ID, quint64 Stamp, const QByteArray& Text, int Flags) {
    const auto It = Source.Entries.find(ID);
    // The old bytes stay in Texts until Pack; here their length is just counted as unused.
    if (It != Source.Entries.end()) Source.Unused += It->Length;
    TEntry E;
    E.Stamp = Stamp;
    E.Offset = quint32(Source.Texts.size());
    E.Length = quint32(Text.size());
    E.Flags = Flags;
    Source.Texts += Text;
    Source.Entries.insert(ID, E);
}

void TGlobalSearchIndex::Pack(TSource& Source) {
    // Of 1000 bytes, 500 unused are left alone and 501 lead to a rewrite.
    if (Source.Unused * 2 > Source.Texts.size()) {
        QByteArray Packed;
        Packed.reserve(Source.Texts.size() - Source.Unused);
        // Hash order will do, since each entry gets its new offset as its bytes move.
        for (TEntry& E : Source.Entries) {
            const quint32 At = quint32(Packed.size());
            Packed.append(Source.Texts.constData() + E.Offset, E.Length);
            E.Offset = At;
        }
        Source.Texts = std::move(Packed);
        Source.Unused = 0;
    }
    Source.Texts.squeeze();
    Source.Entries.squeeze();
}

qsizetype TGlobalSearchIndex::EntryCount() const {
    qsizetype N = 0;
    for (const TSource& S : FSources) N += S.Entries.size();
    return N;
}
