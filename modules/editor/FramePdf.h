#pragma once
// One PDF preview below a note page's text: a page bar (first, previous,
// page number, next, last, file name; print, turn, zoom, selection mode)
// over the viewer. A child of the editor's panel, placed by the editor
// frame as the text scrolls; it keeps where in the page's bottom room it
// begins and the size it wants.

#include <QWidget>

class QLabel;
class QMenu;
class QAction;
class QToolButton;
class TWPViewPDF;

class TFramePdf : public QWidget {
public:
    explicit TFramePdf(QWidget* Parent);

    TWPViewPDF* PDF = nullptr;
    QWidget* TopPan = nullptr;
    QLabel* PageLbl = nullptr;
    QLabel* TitlePan = nullptr;
    QMenu* EditPM = nullptr;
    QAction* CopyMI = nullptr;
    QAction *FirstMI = nullptr, *PrevMI = nullptr, *NextMI = nullptr, *LastMI = nullptr;
    QAction *PrintMI = nullptr, *RotLeftMI = nullptr, *ZoomOutMI = nullptr, *ZoomInMI = nullptr;
    QAction* SelectModeMI = nullptr;

    QString FFileName;
    int FTopOffs = -1;
    int FInitWidth = 0;
    int FInitHeight = 0;

    void ChangeFileName(const QString& Name);
    void FirstMIClick();
    void PrevMIClick();
    void NextMIClick();
    void LastMIClick();
    void PrintMIClick();
    void RotLeftMIClick();
    void ZoomInMIClick();
    void ZoomOutMIClick();
    void SelectModeMIClick();
    void CopyMIClick();
    void EditPMPopup();
    void PDFChangeViewPage();
    void FormShow();
    void LanguageChanged();

protected:
    void showEvent(QShowEvent* E) override;

private:
    void UpdatePageBar();
    bool FShownOnce = false;
};
