#pragma once
// What the shared widgets use of the rich-text field frame, which lives with
// the item editing frames above this layer: its editor, the typing flags, the
// key-down event, the markup it loads and gives back and live spelling. The
// frames' module installs the factory at start-up (and its tests do); without
// one no frame can be made and the callers go without.

#include <QWidget>
#include <functional>

class QKeyEvent;
class QTextEdit;

class TTagEditFrameBase : public QWidget {
public:
    explicit TTagEditFrameBase(QWidget* Parent = nullptr) : QWidget(Parent) {}

    // The frame's rich-text editor control.
    virtual QTextEdit* RichViewEdit() const = 0;
    // Loads stored caption markup (formatting, lists, check boxes, links) and
    // clears the editor's undo.
    virtual void SetText(const QString& Markup) = 0;
    // The content as stored caption markup.
    virtual QString GetText() const = 0;
    virtual void SetLiveSpelling(bool Value) = 0;
    virtual bool LiveSpelling() const = 0;

    // True: no URL detection while typing.
    bool FDontDetectURL = false;
    // True: the first letter of a sentence is capitalised while typing.
    bool FCapitalizeable = false;
    // A field of one line: line breaks read as blanks and are never typed.
    bool FSingleLine = false;
    // Called for every key pressed in the editor before the editor sees it;
    // answering true swallows the key.
    std::function<bool(QKeyEvent* Event)> FOnKeyDown;
};

using TTagEditFrameFactory = std::function<TTagEditFrameBase*(QWidget* Parent)>;
void SetTagEditFrameFactory(TTagEditFrameFactory Factory);
// A new frame with the given parent; none without a factory.
TTagEditFrameBase* CreateTagEditFrame(QWidget* Parent);
