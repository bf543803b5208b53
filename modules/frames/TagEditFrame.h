#pragma once
// The rich-text field: a small rich text editor whose content is stored as
// caption markup (bold, italic, underline, strike, colours, links, one-level
// lists, check boxes as their characters). Titles, descriptions and the
// list cells' formatted-text editor use it; it is owned by its Qt parent.

#include "ui/foundation/widgets/TagEditFrameBase.h"

#include <QTextEdit>

class TTagEditFrame;

// The frame's editor: keys go to the frame's key handler first.
class TTagRichViewEdit : public QTextEdit {
public:
    explicit TTagRichViewEdit(TTagEditFrame* Frame);

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void insertFromMimeData(const QMimeData* Source) override;

private:
    TTagEditFrame* FFrame;
};

class TTagEditFrame : public TTagEditFrameBase {
public:
    explicit TTagEditFrame(QWidget* Owner = nullptr);

    QTextEdit* RichViewEdit() const override { return FEditor; }
    void SetText(const QString& Markup) override;
    QString GetText() const override;
    void SetLiveSpelling(bool Value) override { FLiveSpelling = Value; }
    bool LiveSpelling() const override { return FLiveSpelling; }

    // The shared widgets create their fields through this frame.
    static void InstallFactory();

private:
    TTagRichViewEdit* FEditor;
    bool FLiveSpelling = false;
    // The text last set or written, returned while the editor is unchanged.
    mutable QString FText;
};

// The editor's document as canonical caption markup, and markup loaded into
// a document (SingleLine: line breaks become blanks).
QString DocumentToTagText(const QTextDocument& Document);
void TagTextToDocument(const QString& Markup, QTextDocument& Document, bool SingleLine);
