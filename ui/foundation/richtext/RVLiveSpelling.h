#pragma once
// Live spelling of a rich-text editor: a worker thread checks the words of
// the paragraphs that changed through the editor's word callback (called on
// that thread) and hands the misspelt ranges back to the user-interface
// thread. Each paragraph keeps its marks beside its text (block user data)
// and the editor paints them over the text as a red wave underline: no
// document content, no undo step, never saved, and no new layout of the
// paragraph (which a layout format would cost on every key). Owned by its
// editor.

#include <QObject>
#include <QString>
#include <QVector>

#include <condition_variable>
#include <map>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

class TRichViewEdit;
class QTextBlock;
class QPainter;
class QRectF;
class QPointF;

class TRVLiveSpelling : public QObject {
public:
    using TWordCheck = std::function<bool(const QString& Word)>;

    TRVLiveSpelling(TRichViewEdit* Editor, TWordCheck Check);
    ~TRVLiveSpelling() override;

    // Every paragraph is checked again (the dictionaries or lists changed).
    void RecheckAll();
    // Paragraphs checked or waiting to be.
    int Pending() const;
    // The misspelt word containing a document position; false when none.
    bool MisspelledWordAt(int Position, QString* Word) const;
    // Removes every mark.
    void ClearMarks();
    // Draws the marks of the paragraphs inside Visible (document
    // coordinates; Offset is the scroll position).
    void Paint(QPainter& P, const QRectF& Visible, const QPointF& Offset) const;
    // Checks done since the start (paragraphs).
    qint64 ParagraphsChecked() const { return FChecked; }

private:
    struct TJob {
        int BlockNumber;
        int Revision;
        QString Text;
    };
    void Queue(const QTextBlock& Block);
    void ContentsChange(int Position, int Removed, int Added);
    void Worker();
    void Apply(int BlockNumber, int Revision, const QString& Text, const QVector<std::pair<int, int>>& Ranges);

    TRichViewEdit* FEditor;
    TWordCheck FCheck;
    mutable std::mutex FLock;
    std::condition_variable FWake;
    std::map<int, TJob> FJobs; // by paragraph number: one check per paragraph, top down
    int FInFlight = 0;
    int FPendingApply = 0;
    bool FStop = false;
    qint64 FChecked = 0;
    std::thread FThread;
};
