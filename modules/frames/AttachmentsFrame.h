#pragma once
// The interface both attachment views implement (the list frame and the
// tiles panel): a drop target with load, add-files, rebuild, language and
// drop-target registration operations. Windows that show attachments find
// the view they show through SelectAttachmentsView and AttachmentsDropTarget.
// The view's lifetime is its window's (it is a widget owned by it).

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <initializer_list>
#include <utility>

class QAbstractButton;
class QDragEnterEvent;
class QDragLeaveEvent;
class QDragMoveEvent;
class QDropEvent;
class QWidget;
class TAttachmentList;
class TDB;
class TVexaItem;

// What the message composer does with drags over the attachment views it
// holds; the views call it before their own handling. Drop answers 0 when
// the composer took the drop itself (pictures dropped on its inline
// overlay), which ends the view's handling.
class IMessageComposerDrop {
public:
    virtual ~IMessageComposerDrop() = default;
    virtual void DragEnter(QDragEnterEvent* Event) = 0;
    virtual void DragOver(QDragMoveEvent* Event) = 0;
    virtual void DragLeave(QDragLeaveEvent* Event) = 0;
    virtual int Drop(QDropEvent* Event) = 0;
};

// A drop target the composer hands to its views: its text editor's, which
// takes drags without files.
class IAttachmentTextDropTarget {
public:
    virtual ~IAttachmentTextDropTarget() = default;
    virtual void DragEnter(QDragEnterEvent* Event) = 0;
    virtual void DragOver(QDragMoveEvent* Event) = 0;
    virtual void DragLeave(QDragLeaveEvent* Event) = 0;
    virtual void Drop(QDropEvent* Event) = 0;
};

class TAttachmentsFrame {
public:
    virtual ~TAttachmentsFrame() = default;

    // The drop target.
    virtual void DragEnter(QDragEnterEvent* Event) = 0;
    virtual void DragOver(QDragMoveEvent* Event) = 0;
    virtual void DragLeave(QDragLeaveEvent* Event) = 0;
    virtual void Drop(QDropEvent* Event) = 0;

    virtual TAttachmentList* GetAttachments() = 0;
    virtual bool GetReadOnly() const = 0;
    virtual void AddBtnClick() = 0;
    virtual void LanguageChanged() = 0;
    virtual void Load(TDB& DB, qint64 idParent, bool ReadOnly, bool DisableAdd) = 0;
    virtual void Load(TVexaItem& Parent, bool ReadOnly, bool DisableAdd) = 0;
    virtual void Done() = 0;
    // A comma list of file names.
    virtual void AddFiles(const QString& Files, bool Focus) = 0;
    // ForceLink: -1 ask, 0 copies, 1 (or more) links.
    virtual void AddFiles(const QStringList& Files, int ForceLink, bool Focus) = 0;
    virtual void UpdateAttachments() = 0;
    virtual void RegisterDragDropTargets() = 0;
    virtual void RevokeDragDropTargets() = 0;

    // The view as a widget of its window.
    virtual QWidget* FrameWidget() = 0;
    // The list frame answers true, the tiles panel false.
    virtual bool IsListFrame() const = 0;
    // Do not register the owner window as a drop target.
    virtual void SetNoDrops(bool Value) = 0;
    // The splitter that sizes the tiles panel (none for the list frame).
    virtual QWidget* ViewSplitter() { return nullptr; }

    // Set by the message composer.
    IMessageComposerDrop* FComposerDrop = nullptr;
    IAttachmentTextDropTarget* FTextDropTarget = nullptr;
    QList<QPointer<QWidget>> FAdditionalDropTargets;
};

// Registers a widget as a drop target of a view: an event filter that
// accepts drops on it and hands its drag events to the view; removing it
// gives the widget its own drop flag back.
class TAttachmentsDropTargets : public QObject {
public:
    explicit TAttachmentsDropTargets(TAttachmentsFrame& Frame);
    ~TAttachmentsDropTargets() override;
    void Register(QWidget* Widget);
    // Every registered widget; never fails.
    void RevokeAll();
    QList<QWidget*> Registered() const;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    TAttachmentsFrame& FFrame;
    struct TTarget {
        QPointer<QWidget> Widget;
        bool AcceptedDrops = false;
    };
    QList<TTarget> FTargets;
};

// Switches the owner between its list frame and its tiles panel by the
// module's setting (AttFullMode) and answers the one shown; none (and no
// change) when the owner lacks one of the two. The list frame's page shows
// or hides with it: its tab in a tab widget, or the button of a page of a
// stack of pages with buttons of their own (SetPageButtons).
TAttachmentsFrame* SelectAttachmentsView(QWidget* Owner, int ModuleIndex, bool NoDrops);
// Names each page's button: the one that shows the page, a page of a
// QStackedWidget that has no tabs of its own.
void SetPageButtons(std::initializer_list<std::pair<QWidget*, QAbstractButton*>> Pages);
// The owner's visible list frame, else its tiles panel; none without either.
TAttachmentsFrame* AttachmentsDropTarget(QWidget* Owner);
// The attachment views among the owner's widgets, depth-first.
QList<TAttachmentsFrame*> AttachmentViewsOf(QWidget* Owner);
