#include "ui/foundation/richtext/RVLiveSpelling.h"

#include "ui/foundation/richtext/RVWordEnumerator.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <exception>

namespace {
// The marks of one paragraph and the text they were found in.
class TRVSpellMarks : public QTextBlockUserData {
public:
    QString Text;
    QVector<std::pair<int, int>> Ranges;
};

// The longest a checked paragraph waits for its marks during a long pass.
constexpr std::chrono::milliseconds RVLiveSpellingBatch(25);

const TRVSpellMarks* RVSpellMarksOf(const QTextBlock& B) {
    const TRVSpellMarks* M = dynamic_cast<const TRVSpellMarks*>(B.userData());
    // Marks of an older text wait for the paragraph's new check.
    return M && M->Text == B.text() ? M : nullptr;
}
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
    TJob J{Block.blockNumber(), Block.text()};
    {
        std::lock_guard<std::mutex> L(FLock);
        // A paragraph waiting already is checked once, with its newest text.
        auto [It, New] = FJobs.insert_or_assign(J.BlockNumber, std::move(J));
        if (New) ++FOutstanding;
    }
    FWake.notify_one();
}

void TRVLiveSpelling::RecheckAll() {
    std::vector<TJob> All;
    for (QTextBlock B = FEditor->document()->begin(); B.isValid(); B = B.next()) All.push_back({B.blockNumber(), B.text()});
    {
        std::lock_guard<std::mutex> L(FLock);
        for (TJob& J : All) {
            const int No = J.BlockNumber;
            if (FJobs.insert_or_assign(No, std::move(J)).second) ++FOutstanding;
        }
    }
    FWake.notify_one();
}

void TRVLiveSpelling::Restart(TWordCheck Check) {
    {
        std::lock_guard<std::mutex> L(FLock);
        FCheck = std::move(Check);
        FOutstanding -= int(FJobs.size());
        FJobs.clear();
    }
    ClearMarks();
    RecheckAll();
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
        TWordCheck Check;
        {
            std::unique_lock<std::mutex> L(FLock);
            FWake.wait(L, [this] { return FStop || !FJobs.empty(); });
            if (FStop) return;
            J = std::move(FJobs.begin()->second);
            FJobs.erase(FJobs.begin());
            Check = FCheck;
        }
        QVector<std::pair<int, int>> Ranges;
        try {
            int From = 0, Start = 0, Len = 0;
            while (RVNextWord(J.Text, From, Start, Len)) {
                if (Check && !Check(J.Text.mid(Start, Len))) Ranges.push_back({Start, Len});
                From = Start + Len;
            }
        } catch (const std::exception& E) {
            qWarning("Live spelling: %s", E.what());
        }
        ++FChecked;
        bool Post = false;
        {
            std::lock_guard<std::mutex> L(FLock);
            if (FStop) return;
            FResults.push_back({J.BlockNumber, std::move(J.Text), std::move(Ranges)});
            // One queued call takes whatever piled up: sent when the queue
            // runs dry, or during a long pass every RVLiveSpellingBatch, so
            // the user-interface thread is not woken for every paragraph.
            const auto Now = std::chrono::steady_clock::now();
            if (!FDeliveryPosted && (FJobs.empty() || Now - FLastPost >= RVLiveSpellingBatch)) {
                Post = true;
                FDeliveryPosted = true;
                FLastPost = Now;
            }
        }
        if (Post) {
            QPointer<TRVLiveSpelling> Self(this);
            QMetaObject::invokeMethod(
                this, [Self] { if (Self) Self->Deliver(); }, Qt::QueuedConnection);
        }
    }
}

void TRVLiveSpelling::Deliver() {
    std::vector<TResult> Batch;
    {
        std::lock_guard<std::mutex> L(FLock);
        Batch.swap(FResults);
        FDeliveryPosted = false;
    }
    // Counted as done once this call has put them on their paragraphs.
    struct TDone {
        std::atomic<int>& Outstanding;
        int N;
        ~TDone() { Outstanding -= N; }
    } Done{FOutstanding, int(Batch.size())};
    QTextDocument* D = FEditor->document();
    // Only paragraphs on screen are repainted, judged by where the editor
    // has laid them out already: asking the layout for a paragraph's
    // rectangle would lay out the whole note up to it first. A paragraph
    // not laid out yet shows its marks when it is.
    const bool Shown = FEditor->isVisible();
    const QPointF Off(FEditor->horizontalScrollBar()->value(), FEditor->verticalScrollBar()->value());
    const QRectF View = QRectF(FEditor->viewport()->rect()).translated(Off);
    QRectF Dirty;
    for (TResult& R : Batch) {
        QTextBlock B = D->findBlockByNumber(R.BlockNumber);
        // A paragraph that changed meanwhile waits for its own check.
        if (!B.isValid() || B.text() != R.Text) continue;
        auto* M = dynamic_cast<TRVSpellMarks*>(B.userData());
        if (!M) {
            if (R.Ranges.isEmpty()) continue;
            M = new TRVSpellMarks;
            B.setUserData(M);
        }
        const bool Same = M->Ranges == R.Ranges;
        const bool WasShown = M->Text == R.Text;
        M->Text = std::move(R.Text);
        M->Ranges = std::move(R.Ranges);
        const QTextLayout* TL = B.layout();
        if ((Same && WasShown) || !Shown || !TL || TL->lineCount() == 0) continue;
        // The wave hangs a few pixels below the last line.
        const QRectF Area = TL->boundingRect().translated(TL->position()).adjusted(0, 0, 0, 4);
        if (Area.intersects(View)) Dirty |= Area;
    }
    if (!Dirty.isEmpty()) FEditor->viewport()->update((Dirty & View).translated(-Off).toAlignedRect());
}

int TRVLiveSpelling::Pending() const { return FOutstanding.load(); }

bool TRVLiveSpelling::MisspelledWordAt(int Position, QString* Word) const {
    const QTextBlock B = FEditor->document()->findBlock(Position);
    const TRVSpellMarks* M = B.isValid() ? RVSpellMarksOf(B) : nullptr;
    if (!M) return false;
    const int Off = Position - B.position();
    for (const auto& R : M->Ranges)
        if (Off >= R.first && Off <= R.first + R.second) {
            if (Word) *Word = B.text().mid(R.first, R.second);
            return true;
        }
    return false;
}

void TRVLiveSpelling::ClearMarks() {
    for (QTextBlock B = FEditor->document()->begin(); B.isValid(); B = B.next())
        if (dynamic_cast<TRVSpellMarks*>(B.userData())) B.setUserData(nullptr);
    FEditor->viewport()->update();
}

void TRVLiveSpelling::Paint(QPainter& P, const QRectF& Visible, const QPointF& Offset) const {
    QTextDocument* D = FEditor->document();
    QAbstractTextDocumentLayout* L = D->documentLayout();
    const int First = L->hitTest(Visible.topLeft(), Qt::FuzzyHit);
    QTextBlock B = D->findBlock(qMax(0, First));
    P.save();
    P.setRenderHint(QPainter::Antialiasing, false);
    P.setPen(QPen(QColor(Qt::red), 1));
    for (; B.isValid(); B = B.next()) {
        const QRectF R = L->blockBoundingRect(B);
        if (R.top() > Visible.bottom()) break;
        const TRVSpellMarks* M = RVSpellMarksOf(B);
        QTextLayout* TL = B.layout();
        if (!M || !TL || R.bottom() < Visible.top()) continue;
        const QPointF Origin = TL->position() - Offset;
        for (const auto& Mark : M->Ranges) {
            const int S = Mark.first, E = Mark.first + Mark.second;
            for (int i = 0; i < TL->lineCount(); ++i) {
                const QTextLine Line = TL->lineAt(i);
                const int LS = Line.textStart(), LE = LS + Line.textLength();
                if (E <= LS || S >= LE) continue;
                const qreal X1 = Line.cursorToX(qMax(S, LS)), X2 = Line.cursorToX(qMin(E, LE));
                const qreal Y = Origin.y() + Line.y() + Line.ascent() + 2;
                // A zigzag of two-pixel steps under the word.
                QPolygonF Wave;
                bool Up = true;
                for (qreal X = Origin.x() + X1; X < Origin.x() + X2; X += 2, Up = !Up) Wave << QPointF(X, Up ? Y : Y + 2);
                Wave << QPointF(Origin.x() + X2, Up ? Y : Y + 2);
                P.drawPolyline(Wave);
            }
        }
    }
    P.restore();
}
