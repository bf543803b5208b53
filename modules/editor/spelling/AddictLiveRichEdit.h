#pragma once
// Live spelling in the program's edit controls (QPlainTextEdit, QTextEdit,
// the HTML editor; a QLineEdit is watched but shows no marks): on each
// paint the visible lines whose text changed are checked again, and every
// misspelt word gets a red wave underline as an extra selection of the
// control, so the control draws it and it is no part of the text. A right
// click on a marked word lets the owner's menu offer suggestions. Owned by
// the TREHunSpell that attaches it.

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTextCursor>
#include <QVector>

#include <array>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QWidget;
class TControlParser;
class TControlParser2;
class TREHunSpell;

// What the live speller remembers of one line.
class TLineCache {
public:
    QString OldLine;
    QVector<std::pair<int, int>> SpellingErrors; // start and end column, end exclusive
    bool Dirty = true;
    int DrawDelta = 0;
    int NextLineDelta = 0;
};

class TAddictLiveRichEdit : public QObject {
public:
    // The longest part of a line that is checked.
    static constexpr int MaxCheckedLine = 4096;
    // How long one paint may spend on checking, in milliseconds.
    static constexpr int MaxCheckMilliseconds = 2000;

    TAddictLiveRichEdit();
    ~TAddictLiveRichEdit() override;

    virtual void OptionsChanged();
    virtual void RecheckAll();
    virtual void RefreshHandle();
    virtual bool HandleValid();
    virtual void ResetDrawDeltas();
    virtual void MarkAllDirty();
    virtual void UpdateWatching();
    virtual bool IsWordCorrect(const QString& Word);
    virtual void DoBeginEditing();
    virtual void SetWinControl(QWidget* Control);
    virtual void SetWindowHandle(QWidget* Window);
    virtual void SetLiveSpelling(bool Value);
    virtual void SetLiveCorrect(bool Value);
    virtual void SetHunSpell(TREHunSpell* Checker);
    virtual void SetLiveSpellingColor(const QColor& Color);
    virtual void SetLiveSpellingOptions(bool Value);
    virtual void SetLiveSpellingReadOnly(bool Value);

    // Checks the visible lines that need it and shows their marks (what a
    // paint of the watched window does first).
    void PaintSpellingMarks();
    // The rich-edit window of the control: the control when it is an edit,
    // else its first edit child, else the control.
    QWidget* FindRichEditWindow() const;
    bool EditIsMSHTML() const;
    bool Watching() const { return FWatchSpelling; }
    // The marked ranges shown, as document positions (start, length).
    QVector<std::pair<int, int>> Marks() const;
    // Lines checked since the start (a measure for the tests and benchmarks).
    qint64 LinesChecked() const { return FLinesChecked; }
    // The context-menu step at a viewport point; true when a marked word was hit.
    bool ContextMenuAt(const QPoint& ViewportPos);

    QPointer<QWidget> FEdit;
    QPointer<QWidget> FHandle;
    bool FLiveSpelling = true;
    bool FLiveCorrect = true;
    bool FLiveOptions = true;
    bool FLiveReadOnly = false;
    TREHunSpell* FHunSpell = nullptr;
    QColor FLiveColor = QColor(255, 0, 0);
    std::unique_ptr<TControlParser> FStringParser;
    std::unique_ptr<TControlParser2> FAPIParser;
    bool FWatchSpelling = false;
    int FLastFirstLine = 0;
    std::vector<std::unique_ptr<TLineCache>> FLineList;
    std::function<void(QObject* Sender)> FOnBeginEditing;

protected:
    bool eventFilter(QObject* Watched, QEvent* E) override;
    void Repaint();

private:
    void CheckLine(int Line, TLineCache& Cache, const QString& Text, int Caret, bool HasFocus);
    void ShowMarks();
    void ShowMarks(int First, int Last, bool Checked);
    // The visible lines, first and last; false when there are none.
    bool VisibleLines(int& First, int& Last) const;
    // The marks shown, as line, start and end column.
    std::vector<std::array<int, 3>> FShown;
    // The selections made for FShown, which follow the text themselves.
    std::vector<QTextCursor> FShownCursors;
    bool FEditIsMSHTML = false;
    bool FInPaint = false;
    qint64 FLinesChecked = 0;
};

// The live speller attached to a window: its event filter stands for the
// window procedure it installs.
class TAddictRichEditSubclass : public TAddictLiveRichEdit {
public:
    ~TAddictRichEditSubclass() override;
    void SetWindowHandle(QWidget* Window) override;

    QPointer<QWidget> FSubclassHandle;
};
