#include "ui/foundation/richtext/RVLiveSpelling.h"

#include "ui/foundation/richtext/RVWordEnumerator.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QPointer>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <exception>

namespace {
// Marks carry this property so that only ours are replaced.
constexpr int RVLiveSpellMarkProperty = QTextFormat::UserProperty + 0x5E11;
} // namespace

TRVLiveSpelling::TRVLiveSpelling(TRichViewEdit* Editor, TWordCheck Check)
    : QObject(Editor), FEditor(Editor), FCheck(std::move(Check)) {
    connect(Editor->document(), &QTextDocument::contentsChange, this,
            [this](int P, int R, int A) { ContentsChange(P, R, A); });
    FThread = std::thread([this] { Worker(); });
    RecheckAll();
}

TRVLiveSpelling::~TRVLiveSpelling() {
    {
        std::lock_guard<std::mutex> L(FLock);
        FStop = true;
        FJobs.clear();
    }
    FWake.notify_all();
    if (FThread.joinable()) FThread.join();
}

void TRVLiveSpelling::Queue(const QTextBlock& Block) {
    if (!Block.isValid()) return;
    TJob J{Block.blockNumber(), Block.revision(), Block.text()};
    {
        std::lock_guard<std::mutex> L(FLock);
        // A paragraph waiting already is checked once, with its newest text.
        for (TJob& Old : FJobs)
            if (Old.BlockNumber == J.BlockNumber) {
                Old = J;
                return;
            }
        FJobs.push_back(std::move(J));
    }
    FWake.notify_one();
}

void TRVLiveSpelling::RecheckAll() {
    for (QTextBlock B = FEditor->document()->begin(); B.isValid(); B = B.next()) Queue(B);
}

void TRVLiveSpelling::ContentsChange(int Position, int Removed, int Added) {
    Q_UNUSED(Removed);
    QTextDocument* D = FEditor->document();
    QTextBlock B = D->findBlock(Position);
    const QTextBlock Last = D->findBlock(Position + Added);
    // Block numbers after a split or join move: requeue what waits by number.
    while (B.isValid()) {
        Queue(B);
        if (B == Last) break;
        B = B.next();
    }
}

void TRVLiveSpelling::Worker() {
    for (;;) {
        TJob J;
        {
            std::unique_lock<std::mutex> L(FLock);
            FWake.wait(L, [this] { return FStop || !FJobs.empty(); });
            if (FStop) return;
            J = std::move(FJobs.front());
            FJobs.pop_front();
            ++FInFlight;
        }
        QVector<std::pair<int, int>> Ranges;
        try {
            int From = 0, Start = 0, Len = 0;
            while (RVNextWord(J.Text, From, Start, Len)) {
                if (FCheck && !FCheck(J.Text.mid(Start, Len))) Ranges.push_back({Start, Len});
                From = Start + Len;
            }
        } catch (const std::exception& E) {
            qWarning("Live spelling: %s", E.what());
        }
        {
            std::lock_guard<std::mutex> L(FLock);
            --FInFlight;
            ++FPendingApply;
            ++FChecked;
            if (FStop) return;
        }
        QPointer<TRVLiveSpelling> Self(this);
        QMetaObject::invokeMethod(
            this,
            [Self, No = J.BlockNumber, Rev = J.Revision, Text = J.Text, Ranges] {
                if (Self) Self->Apply(No, Rev, Text, Ranges);
            },
            Qt::QueuedConnection);
    }
}

void TRVLiveSpelling::Apply(int BlockNumber, int Revision, const QString& Text,
                            const QVector<std::pair<int, int>>& Ranges) {
    {
        std::lock_guard<std::mutex> L(FLock);
        --FPendingApply;
    }
    Q_UNUSED(Revision);
    QTextBlock B = FEditor->document()->findBlockByNumber(BlockNumber);
    // A paragraph that changed meanwhile waits for its own check.
    if (!B.isValid() || B.text() != Text || !B.layout()) return;
    QVector<QTextLayout::FormatRange> Formats;
    const QVector<QTextLayout::FormatRange> Old = B.layout()->formats();
    for (const QTextLayout::FormatRange& F : Old)
        if (!F.format.hasProperty(RVLiveSpellMarkProperty)) Formats.push_back(F);
    if (Formats.size() == Old.size() && Ranges.isEmpty()) return;
    for (const auto& R : Ranges) {
        QTextLayout::FormatRange F;
        F.start = R.first;
        F.length = R.second;
        F.format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
        F.format.setUnderlineColor(Qt::red);
        F.format.setProperty(RVLiveSpellMarkProperty, true);
        Formats.push_back(F);
    }
    B.layout()->setFormats(Formats);
    FEditor->document()->markContentsDirty(B.position(), B.length());
}

int TRVLiveSpelling::Pending() const {
    std::lock_guard<std::mutex> L(FLock);
    return int(FJobs.size()) + FInFlight + FPendingApply;
}

bool TRVLiveSpelling::MisspelledWordAt(int Position, QString* Word) const {
    const QTextBlock B = FEditor->document()->findBlock(Position);
    if (!B.isValid() || !B.layout()) return false;
    const int Off = Position - B.position();
    for (const QTextLayout::FormatRange& F : B.layout()->formats())
        if (F.format.hasProperty(RVLiveSpellMarkProperty) && Off >= F.start && Off <= F.start + F.length) {
            if (Word) *Word = B.text().mid(F.start, F.length);
            return true;
        }
    return false;
}

void TRVLiveSpelling::ClearMarks() {
    for (QTextBlock B = FEditor->document()->begin(); B.isValid(); B = B.next()) {
        if (!B.layout()) continue;
        QVector<QTextLayout::FormatRange> Formats;
        const QVector<QTextLayout::FormatRange> Old = B.layout()->formats();
        for (const QTextLayout::FormatRange& F : Old)
            if (!F.format.hasProperty(RVLiveSpellMarkProperty)) Formats.push_back(F);
        if (Formats.size() != Old.size()) {
            B.layout()->setFormats(Formats);
            FEditor->document()->markContentsDirty(B.position(), B.length());
        }
    }
}
