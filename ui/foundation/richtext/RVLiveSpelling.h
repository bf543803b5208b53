#pragma once
// Live spelling of a rich-text editor: a worker thread checks the words of
// the paragraphs that changed through the editor's word callback (called on
// that thread) and hands the misspelt ranges back to the user-interface
// thread. Each paragraph keeps its marks beside its text (block user data)
// and the editor paints them over the text as a red wave underline: no
// document content, no undo step, never saved, and no new layout of the
// paragraph (which a layout format would cost on every key). Results go
// back in batches, one queued call for whatever has piled up, and only the
// paragraphs on screen are repainted, so a long note's pass neither floods
// the user-interface thread nor makes it lay out text nobody sees. Owned by
// its editor.

#include <QObject>
#include <QString>
#include <QVector>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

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
    // A new pass with Check: the marks and the waiting paragraphs go, every
    // paragraph is checked again, on the same thread.
    void Restart(TWordCheck Check);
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
    qint64 ParagraphsChecked() const { return FChecked.load(); }

private:
    struct TJob {
        int BlockNumber;
        QString Text;
    };
    struct TResult {
        int BlockNumber;
        QString Text;
        QVector<std::pair<int, int>> Ranges;
    };
    void Queue(const QTextBlock& Block);
    void ContentsChange(int Position, int Removed, int Added);
    void Worker();
    // Takes every result waiting and puts the marks on their paragraphs.
    void Deliver();

    TRichViewEdit* FEditor;
    TWordCheck FCheck; // under FLock; the thread takes a copy per paragraph
    mutable std::mutex FLock;
    std::condition_variable FWake;
    std::map<int, TJob> FJobs; // by paragraph number: one check per paragraph, top down
    std::vector<TResult> FResults; // checked, not yet handed to the paragraphs
    bool FDeliveryPosted = false;  // a Deliver call is queued
    std::chrono::steady_clock::time_point FLastPost;
    bool FStop = false;
    // Paragraphs waiting, being checked or checked and not yet delivered;
    // read without the lock, so asking never holds up the checking thread.
    std::atomic<int> FOutstanding{0};
    std::atomic<qint64> FChecked{0};
    std::thread FThread;
};
