#pragma once
// The chip painter of the chip editor, shared by its source files only.

#include <QFont>
#include <QObject>
#include <QTextObjectInterface>

class TTagsFrame;

// Lays out and paints the chips of one frame's editor.
class TTagsChipHandler : public QObject, public QTextObjectInterface {
public:
    TTagsChipHandler(TTagsFrame* Frame, QObject* Parent) : QObject(Parent), FFrame(Frame) {}
    QSizeF intrinsicSize(QTextDocument* Doc, int PosInDocument, const QTextFormat& Format) override;
    void drawObject(QPainter* Painter, const QRectF& Rect, QTextDocument* Doc, int PosInDocument,
                    const QTextFormat& Format) override;
    // The document's layout finds the interface by its id; this folder
    // builds without the meta-object compiler.
    void* qt_metacast(const char* ClassName) override;

private:
    QFont ChipFont() const;
    TTagsFrame* FFrame;
};
