#pragma once
// The attachment views and drop zones that the note editor frame shows, as
// the frame sees them. The item editing frames implement them and install
// the factory at start-up; until then the frame gets the empty stand-ins
// below, so it works (without attachment lists) on its own. The frame owns
// what the factory makes; the widgets are children of the parent given.

#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class IRichEditFrame;

// The list of a page's attachments docked below the editor.
class IAttachmentView {
public:
    virtual ~IAttachmentView() = default;
    virtual QWidget* Widget() = 0;
    // The page whose attachments are shown; 0 none.
    virtual qint64 NoteTabID() const = 0;
    virtual void SetNoteTabID(qint64 ID) = 0;
    virtual void SetRichEdFrame(IRichEditFrame* Frame) = 0;
    virtual void AddBtnClick() = 0;
    // Dropped files join the page: ForceLink -1 the view's own way (it may
    // ask), 0 stored copies, 1 links.
    virtual void AddFiles(const QStringList& Files, int ForceLink) {
        (void)Files;
        (void)ForceLink;
    }
    virtual void LanguageChanged() = 0;
    // Drop targets revoked and lists freed; the view may be used again.
    virtual void Done() = 0;
};

// A drop zone laid over the editor while files are dragged: 0 inline,
// 1 attachment, 2 link.
class IDropOverlay {
public:
    virtual ~IDropOverlay() = default;
    virtual QWidget* Widget() = 0;
    virtual int Mode() const = 0;
    virtual void SetCaption(const QString& Caption) = 0;
    // Shown at the rectangle only while the left button is down.
    virtual void ShowInBounds(int Left, int Top, int Width, int Height) = 0;
    // Hidden once the button is up; highlighted while under the cursor.
    virtual void CheckMouse() = 0;
    virtual void HideOverlay() = 0;
    // Whether the zone is the lit one (the mouse was last over it).
    virtual bool Active() const { return false; }
};

// The stand-ins: an empty widget that remembers what it is told.
class TEmptyAttachmentView : public IAttachmentView {
public:
    explicit TEmptyAttachmentView(QWidget* Parent) : FWidget(new QWidget(Parent)) { FWidget->hide(); }
    QWidget* Widget() override { return FWidget; }
    qint64 NoteTabID() const override { return FNoteTabID; }
    void SetNoteTabID(qint64 ID) override { FNoteTabID = ID; }
    void SetRichEdFrame(IRichEditFrame* Frame) override { FFrame = Frame; }
    IRichEditFrame* RichEdFrame() const { return FFrame; }
    void AddBtnClick() override {}
    void AddFiles(const QStringList& Files, int ForceLink) override {
        AddedFiles = Files;
        AddedForceLink = ForceLink;
    }
    void LanguageChanged() override {}
    void Done() override { FNoteTabID = 0; }
    // The last files given and how (-2 before any).
    QStringList AddedFiles;
    int AddedForceLink = -2;

private:
    QWidget* FWidget;
    qint64 FNoteTabID = 0;
    IRichEditFrame* FFrame = nullptr;
};

class TEmptyDropOverlay : public IDropOverlay {
public:
    TEmptyDropOverlay(QWidget* Parent, int Mode) : FWidget(new QWidget(Parent)), FMode(Mode) { FWidget->hide(); }
    QWidget* Widget() override { return FWidget; }
    int Mode() const override { return FMode; }
    void SetCaption(const QString& Caption) override { FCaption = Caption; }
    const QString& Caption() const { return FCaption; }
    void ShowInBounds(int, int, int, int) override {}
    void CheckMouse() override {}
    void HideOverlay() override { FWidget->hide(); }
    bool Active() const override { return FActive; }
    void SetActive(bool On) { FActive = On; }

private:
    QWidget* FWidget;
    int FMode;
    QString FCaption;
    bool FActive = false;
};

// The factory hook. FilesFrame: the attachment list of the note window's
// files page rather than the one below the editor.
using TAttachmentViewFactory = std::function<std::unique_ptr<IAttachmentView>(QWidget* Parent, bool FilesFrame)>;
using TDropOverlayFactory = std::function<std::unique_ptr<IDropOverlay>(QWidget* Parent, int Mode)>;

inline TAttachmentViewFactory& AttachmentViewFactoryHook() {
    static TAttachmentViewFactory Hook;
    return Hook;
}
inline TDropOverlayFactory& DropOverlayFactoryHook() {
    static TDropOverlayFactory Hook;
    return Hook;
}
inline void SetEditorAttachmentFactories(TAttachmentViewFactory Views, TDropOverlayFactory Overlays) {
    AttachmentViewFactoryHook() = std::move(Views);
    DropOverlayFactoryHook() = std::move(Overlays);
}
inline std::unique_ptr<IAttachmentView> CreateAttachmentView(QWidget* Parent, bool FilesFrame) {
    if (auto& Hook = AttachmentViewFactoryHook()) return Hook(Parent, FilesFrame);
    return std::make_unique<TEmptyAttachmentView>(Parent);
}
inline std::unique_ptr<IDropOverlay> CreateDropOverlay(QWidget* Parent, int Mode) {
    if (auto& Hook = DropOverlayFactoryHook()) return Hook(Parent, Mode);
    return std::make_unique<TEmptyDropOverlay>(Parent, Mode);
}
