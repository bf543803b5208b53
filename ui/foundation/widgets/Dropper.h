#pragma once
// Dragging files out of the program (attachments, notes, messages) onto a
// file manager, the desktop or another program. The drag offers a list of
// file URLs ("text/uri-list") and asks its owner for the files only when
// the target takes the drop, so a cancelled drag writes nothing. The owner
// keeps a TDropper; the drop source and its data exist for one drag.

#include <QMimeData>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <exception>
#include <functional>
#include <memory>

class QDrag;
class QWidget;

// The owner fills Files with the full paths of the files to drop, writing
// them on the way.
using TDropUp = std::function<void(QStringList& Files)>;

inline const QString DragDropErrorText = QStringLiteral("Drag & Drop error");
inline const QString DragDropOutOfMemoryText = QStringLiteral("Drag & Drop out of memory");

// Whether the running drag may still complete (the dropper's Enabled when
// it began). Switching it off cancels the running drag.
bool DropperDragEnabled();
void SetDropperDragEnabled(bool Value);

// The files of one drop, in the order the owner added them.
class TDragDropInfo {
public:
    bool FInClientArea = true;
    QPoint FDropPoint{100, 100};
    QStringList FFileList;
};

// The data of the drag: "text/uri-list" only. The first request after the
// left button is up asks the owner for the files, once; a request while the
// button is still down (a target looking during the drag) gets an empty
// list. An error of the owner is kept for the dropper to raise.
class THDropDataObject : public QMimeData {
public:
    explicit THDropDataObject(TDropUp OnDropUp);

    void Add(const QString& Path) { FDropInfo.FFileList << Path; }
    const TDragDropInfo& DropInfo() const { return FDropInfo; }
    // The owner was asked (it may have added nothing).
    bool Queried() const { return FQueried; }
    std::exception_ptr Error() const { return FError; }
    // Called when a request found the button up and the owner was asked.
    std::function<void()> OnQueried;

    QStringList formats() const override;
    bool hasFormat(const QString& MimeType) const override;

protected:
    QVariant retrieveData(const QString& MimeType, QMetaType Type) const override;

private:
    void Query() const;

    TDropUp FOnDropUp;
    mutable TDragDropInfo FDropInfo;
    mutable bool FQueried = false;
    mutable std::exception_ptr FError;
};

// Follows the target's feedback during one drag.
class TFileDropSource : public QObject {
public:
    TFileDropSource(QDrag* Drag, THDropDataObject* DropData);

    TDropUp FOnDragQuery;
    QPointer<THDropDataObject> FDropData; // owned by the drag
    // The last feedback allowed a drop.
    bool FAccept = false;

    void GiveFeedback(Qt::DropAction Effect) { FAccept = Effect != Qt::IgnoreAction; }
};

class TDropper : public QObject {
public:
    explicit TDropper(QObject* Owner = nullptr);

    bool Enabled = true;
    TDropUp OnDropUp;
    // After every drag, dropped or not.
    std::function<void()> OnEndDrag;
    bool FIsDropping = false;

    // Runs one drag from Source and returns when it is dropped or cancelled
    // (for a drop, once the target has asked for the files or given up).
    // Raises DragDropErrorText when no drag can start; an error of OnDropUp
    // is raised after OnEndDrag.
    void StartDrag(QWidget* Source);

    // How long a drop waits for the target to ask for the files.
    int DropRequestTimeoutMs = 10000;

protected:
    // The platform's drag (copy only); a test stands in for it offscreen,
    // where the platform has no drag of its own.
    virtual Qt::DropAction ExecDrag(QDrag& Drag);
};

// After a button press at ScreenPoint (global coordinates) on Window: true
// when the user starts a drag (moves beyond the drag distance at least
// 200 ms after the press, or holds the button still for 500 ms); false for
// a click, another button, Esc or the window losing activation.
bool DetectDragStart(QWidget* Window, QPoint ScreenPoint);
// The same at the cursor position.
bool DetectDragStart(QWidget* Window);
