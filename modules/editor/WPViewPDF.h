#pragma once
// The PDF viewer of the page previews: one page at a time over a
// QPdfDocument, turned in steps of 90 degrees and zoomed in steps, with
// page navigation, text selection by a rubber band, copying the selected
// text and printing. A document that needs a password raises the
// password-needed event and stays empty. The viewer owns its document and
// the private copy of the file it shows.

#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>

class QPdfDocument;
class QPrinter;
class QTemporaryFile;

class TWPViewPDF : public QWidget {
public:
    explicit TWPViewPDF(QWidget* Parent = nullptr);
    ~TWPViewPDF() override;

    void Clear();
    // Loads a copy of the file, so the original may change or go meanwhile.
    bool LoadFromFileAsCopy(const QString& FileName);
    bool LoadFromBytes(const QByteArray& Data);
    bool Loaded() const;

    int GetPageCount() const;
    // 1-based.
    int GetPage() const { return FPage; }
    void SetPage(int Page);
    // The page's turn in degrees (0, 90, 180, 270) and its size in pixels at
    // 96 per inch, unturned; page indexes are 0-based.
    int GetPageRotation(int PageIndex) const;
    int GetPageWidth(int PageIndex) const;
    int GetPageHeight(int PageIndex) const;

    // The viewer's commands.
    void ZoomIn();
    void ZoomOut();
    int ZoomPercent() const { return FZoom; }
    void RotateAll(int Degrees);
    void ResetView();               // after a load: zoom 100 %, the first page
    void SetBackground(const QColor& Color);
    bool HasSelection() const;
    QString SelectedText() const { return FSelectedText; }
    void CopySelection() const;
    void Print(QPrinter& Printer);
    void PrintWithDialog();

    enum TMouseMode { mmSelect, mmPan };
    TMouseMode MouseMode() const { return FMouseMode; }
    void SetMouseMode(TMouseMode Mode) { FMouseMode = Mode; }

    // The current page rendered as shown (null when nothing is loaded).
    QImage RenderCurrentPage() const;

    std::function<void()> OnChangeViewPage;
    std::function<void()> OnPasswordNeeded;

    // A test may switch the library off, as when it could not be loaded.
    static bool LibraryLoaded();
    static void SetLibraryLoadedForTests(bool Loaded);

protected:
    void paintEvent(QPaintEvent* E) override;
    void mousePressEvent(QMouseEvent* E) override;
    void mouseMoveEvent(QMouseEvent* E) override;
    void mouseReleaseEvent(QMouseEvent* E) override;

private:
    bool LoadFile(const QString& FileName);
    QSize ShownPageSize() const;
    QPointF ToPagePoints(const QPoint& P) const;

    std::unique_ptr<QPdfDocument> FDoc;
    std::unique_ptr<QTemporaryFile> FCopy;
    int FPage = 1;
    int FZoom = 100;
    int FRotation = 0;
    QColor FBackground;
    TMouseMode FMouseMode = mmSelect;
    QPoint FPressPos;
    QPoint FPanStart;
    QString FSelectedText;
    mutable QImage FCache;
    mutable int FCacheKey = -1;
};
