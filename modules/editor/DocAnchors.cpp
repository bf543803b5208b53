#include "modules/editor/DocAnchors.h"

#include "core/platform/richtext/RVDocument.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

namespace {

void DocAnchorsWalk(QTextFrame::iterator It, std::vector<TDocCheckpoint>& Out) {
    int ItemNo = 0;
    for (; !It.atEnd(); ++It) {
        if (QTextFrame* F = It.currentFrame()) {
            if (auto* T = qobject_cast<QTextTable*>(F)) {
                for (int r = 0; r < T->rows(); ++r)
                    for (int c = 0; c < T->columns(); ++c) {
                        const QTextTableCell Cell = T->cellAt(r, c);
                        if (Cell.row() != r || Cell.column() != c) continue;
                        DocAnchorsWalk(Cell.begin(), Out);
                    }
            } else {
                DocAnchorsWalk(F->begin(), Out);
            }
            ++ItemNo;
            continue;
        }
        const QTextBlock B = It.currentBlock();
        bool Empty = true;
        for (QTextBlock::iterator BI = B.begin(); !BI.atEnd(); ++BI) {
            const QTextFragment Fr = BI.fragment();
            const QTextCharFormat CF = Fr.charFormat();
            const bool Object = CF.objectType() == rvotPicture || CF.objectType() == rvotCheckpoint;
            Empty = false;
            if (!Object) {
                ++ItemNo;
                continue;
            }
            for (int k = 0; k < Fr.length(); ++k, ++ItemNo) {
                if (CF.objectType() != rvotCheckpoint) continue;
                TDocCheckpoint C;
                C.Position = Fr.position() + k;
                C.ItemNo = ItemNo;
                C.Name = CF.stringProperty(rvpName);
                C.Tag = CF.stringProperty(rvpTag);
                Out.push_back(C);
            }
        }
        if (Empty) ++ItemNo;
    }
}

} // namespace

std::vector<TDocCheckpoint> DocCheckpoints(QTextDocument* Doc) {
    std::vector<TDocCheckpoint> Out;
    DocAnchorsWalk(Doc->rootFrame()->begin(), Out);
    return Out;
}

std::vector<int> DocPictures(QTextDocument* Doc) {
    std::vector<int> Out;
    for (QTextBlock B = Doc->begin(); B.isValid(); B = B.next())
        for (QTextBlock::iterator BI = B.begin(); !BI.atEnd(); ++BI) {
            const QTextFragment Fr = BI.fragment();
            const QTextCharFormat CF = Fr.charFormat();
            if (CF.objectType() != rvotPicture || CF.intProperty(rvpItemKind) != rvikPicture) continue;
            for (int k = 0; k < Fr.length(); ++k) Out.push_back(Fr.position() + k);
        }
    return Out;
}

void RenameDocCheckpoint(QTextDocument* Doc, int Position, const QString& Name) {
    QTextCursor C(Doc);
    C.setPosition(Position);
    C.setPosition(Position + 1, QTextCursor::KeepAnchor);
    QTextCharFormat F;
    F.setProperty(rvpName, Name);
    C.mergeCharFormat(F);
}

void RemoveDocCheckpoint(QTextDocument* Doc, int Position) {
    QTextCursor C(Doc);
    C.setPosition(Position);
    C.setPosition(Position + 1, QTextCursor::KeepAnchor);
    C.removeSelectedText();
}
