#pragma once
// The checkpoints (anchors) and pictures of a live document, found in one
// pass: items of the document and of every table cell, depth first, each
// with its item number within its own frame or cell.

#include <QString>

#include <vector>

class QTextDocument;

struct TDocCheckpoint {
    int Position = 0;               // in the document
    int ItemNo = 0;                 // within its table cell for items in tables
    QString Name;
    QString Tag;
};

std::vector<TDocCheckpoint> DocCheckpoints(QTextDocument* Doc);
// The document positions of the picture items (not hotspots), in document order.
std::vector<int> DocPictures(QTextDocument* Doc);
// A checkpoint's name changed or the checkpoint removed (through the
// document's undo history).
void RenameDocCheckpoint(QTextDocument* Doc, int Position, const QString& Name);
void RemoveDocCheckpoint(QTextDocument* Doc, int Position);
