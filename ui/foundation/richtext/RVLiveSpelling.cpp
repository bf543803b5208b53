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
    TJob J{Block.blockNumber(), Block.revision(), Block.text()};
    {
        std::lock_guard<std::mutex> L(FLock);
        // A paragraph waiting already is checked once, with its newest text.
        FJobs[J.BlockNumber] = std::move(J);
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
            J = std::move(FJobs.begin()->second);
            FJobs.erase(FJobs.begin());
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
    if (!B.isValid() || B.text() != Text) return;
    auto* M = dynamic_cast<TRVSpellMarks*>(B.userData());
    if (!M) {
        if (Ranges.isEmpty()) return;
        M = new TRVSpellMarks;
        B.setUserData(M);
    }
    const bool Same = M->Ranges == Ranges;
    const bool WasShown = M->Text == Text;
    M->Text = Text;
    M->Ranges = Ranges;
    if ((Same && WasShown) || !FEditor->isVisible()) return;
    const QRectF R = FEditor->document()->documentLayout()->blockBoundingRect(B);
    const QPoint Off(FEditor->horizontalScrollBar()->value(), FEditor->verticalScrollBar()->value());
    FEditor->viewport()->update(R.toAlignedRect().translated(-Off).adjusted(0, 0, 0, 4));
}

int TRVLiveSpelling::Pending() const {
    std::lock_guard<std::mutex> L(FLock);
    return int(FJobs.size()) + FInFlight + FPendingApply;
}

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
