#include "modules/editor/WPViewPDF.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QPrintDialog>
#include <QPrinter>
#include <QTemporaryFile>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace {
bool WPViewPDFLibraryOn = true;
constexpr int WPViewPDFZoomSteps[] = {10, 25, 50, 75, 100, 125, 150, 200, 300, 400, 500};
} // namespace

bool TWPViewPDF::LibraryLoaded() {
    return WPViewPDFLibraryOn;
}
void TWPViewPDF::SetLibraryLoadedForTests(bool Loaded) {
    WPViewPDFLibraryOn = Loaded;
}

TWPViewPDF::TWPViewPDF(QWidget* Parent) : QWidget(Parent), FBackground(palette().color(QPalette::Window)) {}

TWPViewPDF::~TWPViewPDF() = default;

void TWPViewPDF::Clear() {
    FDoc.reset();
    FCopy.reset();
    FPage = 1;
    FRotation = 0;
    FSelectedText.clear();
    FCacheKey = -1;
    FCache = QImage();
    update();
}

bool TWPViewPDF::LoadFile(const QString& FileName) {
    auto Doc = std::make_unique<QPdfDocument>();
    const QPdfDocument::Error E = Doc->load(FileName);
    if (E == QPdfDocument::Error::IncorrectPassword || E == QPdfDocument::Error::UnsupportedSecurityScheme) {
        if (OnPasswordNeeded) OnPasswordNeeded();
        return false;
    }
    if (E != QPdfDocument::Error::None || Doc->pageCount() <= 0) return false;
    FDoc = std::move(Doc);
    FPage = 1;
    FCacheKey = -1;
    update();
    return true;
}

bool TWPViewPDF::LoadFromFileAsCopy(const QString& FileName) {
    Clear();
    QFile In(FileName);
    if (!In.open(QIODevice::ReadOnly)) return false;
    return LoadFromBytes(In.readAll());
}

bool TWPViewPDF::LoadFromBytes(const QByteArray& Data) {
    Clear();
    auto Copy = std::make_unique<QTemporaryFile>();
    if (!Copy->open() || Copy->write(Data) != Data.size() || !Copy->flush()) return false;
    FCopy = std::move(Copy);
    if (LoadFile(FCopy->fileName())) return true;
    FCopy.reset();
    return false;
}

bool TWPViewPDF::Loaded() const {
    return FDoc != nullptr;
}

int TWPViewPDF::GetPageCount() const {
    return FDoc ? FDoc->pageCount() : 0;
}

void TWPViewPDF::SetPage(int Page) {
    if (!FDoc) return;
    const int P = std::clamp(Page, 1, GetPageCount());
    if (P == FPage) return;
    FPage = P;
    FSelectedText.clear();
    update();
    if (OnChangeViewPage) OnChangeViewPage();
}

int TWPViewPDF::GetPageRotation(int) const {
    return FRotation;
}
int TWPViewPDF::GetPageWidth(int PageIndex) const {
    return FDoc ? int(std::ceil(FDoc->pagePointSize(PageIndex).width() * 96.0 / 72.0)) : 0;
}
int TWPViewPDF::GetPageHeight(int PageIndex) const {
    return FDoc ? int(std::ceil(FDoc->pagePointSize(PageIndex).height() * 96.0 / 72.0)) : 0;
}

void TWPViewPDF::ZoomIn() {
    for (int Z : WPViewPDFZoomSteps)
        if (Z > FZoom) {
            FZoom = Z;
            break;
        }
    update();
}
void TWPViewPDF::ZoomOut() {
    for (int i = int(std::size(WPViewPDFZoomSteps)) - 1; i >= 0; --i)
        if (WPViewPDFZoomSteps[i] < FZoom) {
            FZoom = WPViewPDFZoomSteps[i];
            break;
        }
    update();
}
void TWPViewPDF::RotateAll(int Degrees) {
    FRotation = ((FRotation + Degrees) % 360 + 360) % 360;
    update();
}
void TWPViewPDF::ResetView() {
    FZoom = 100;
    FPage = 1;
    update();
}
void TWPViewPDF::SetBackground(const QColor& Color) {
    FBackground = Color;
    update();
}

bool TWPViewPDF::HasSelection() const {
    return !FSelectedText.isEmpty();
}
void TWPViewPDF::CopySelection() const {
    if (HasSelection()) QGuiApplication::clipboard()->setText(FSelectedText);
}

QSize TWPViewPDF::ShownPageSize() const {
    if (!FDoc) return {};
    int W = GetPageWidth(FPage - 1), H = GetPageHeight(FPage - 1);
    if (FRotation == 90 || FRotation == 270) std::swap(W, H);
    return {std::max(1, W * FZoom / 100), std::max(1, H * FZoom / 100)};
}

QImage TWPViewPDF::RenderCurrentPage() const {
    if (!FDoc) return {};
    const int Key = FPage * 1000000 + FZoom * 1000 + FRotation;
    if (Key == FCacheKey) return FCache;
    QSize S = ShownPageSize();
    if (FRotation == 90 || FRotation == 270) S.transpose();
    QImage Img = FDoc->render(FPage - 1, S);
    if (FRotation != 0 && !Img.isNull()) Img = Img.transformed(QTransform().rotate(FRotation));
    FCache = Img;
    FCacheKey = Key;
    return Img;
}

void TWPViewPDF::paintEvent(QPaintEvent*) {
    QPainter P(this);
    P.fillRect(rect(), FBackground);
    const QImage Img = RenderCurrentPage();
    if (!Img.isNull()) P.drawImage(QPoint(0, 0), Img);
}

QPointF TWPViewPDF::ToPagePoints(const QPoint& Pos) const {
    // Points of the unturned page.
    return QPointF(Pos) * 72.0 / 96.0 * 100.0 / FZoom;
}

void TWPViewPDF::mousePressEvent(QMouseEvent* E) {
    FPressPos = E->position().toPoint();
    FPanStart = FPressPos;
}
void TWPViewPDF::mouseMoveEvent(QMouseEvent* E) {
    if (FMouseMode == mmPan || !FDoc) return;
    const QPdfSelection Sel =
        FDoc->getSelection(FPage - 1, ToPagePoints(FPressPos), ToPagePoints(E->position().toPoint()));
    FSelectedText = Sel.isValid() ? Sel.text() : QString();
}
void TWPViewPDF::mouseReleaseEvent(QMouseEvent* E) {
    mouseMoveEvent(E);
}

void TWPViewPDF::Print(QPrinter& Printer) {
    if (!FDoc) return;
    QPainter P(&Printer);
    for (int i = 0; i < GetPageCount(); ++i) {
        if (i > 0) Printer.newPage();
        const QRect Area = P.viewport();
        QSizeF Pt = FDoc->pagePointSize(i);
        const QSize S = Pt.scaled(Area.size(), Qt::KeepAspectRatio).toSize();
        P.drawImage(QPoint(0, 0), FDoc->render(i, S));
    }
}

void TWPViewPDF::PrintWithDialog() {
    if (!FDoc) return;
    QPrinter Printer;
    QPrintDialog Dlg(&Printer, this);
    if (Dlg.exec() == QDialog::Accepted) Print(Printer);
}
