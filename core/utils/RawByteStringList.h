#pragma once
// A list of byte-string lines kept exactly as received, with the change
// notifications and text, stream and file operations of a string list but no
// character-set conversion: mail header lines and raw message sources.
// A list belongs to one thread at a time.

#include "core/platform/NotifyEvent.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

class QIODevice;

class TRawByteStringList : public TObject {
public:
    TRawByteStringList() = default;
    TRawByteStringList(const TRawByteStringList&) = delete;
    TRawByteStringList& operator=(const TRawByteStringList&) = delete;
    // Silent: the events are dropped before the lines go.
    ~TRawByteStringList() override;

    // Raised with the list as sender after and before each change, but not
    // inside a BeginUpdate/EndUpdate block, which raises one of each itself.
    TNotifyEvent OnChange;
    TNotifyEvent OnChanging;

    qsizetype Count() const { return FLines.size(); }
    bool IsEmpty() const { return FLines.isEmpty(); }
    const QByteArrayList& Lines() const { return FLines; }
    int UpdateCount() const { return FUpdateCount; }

    // Indexes outside the list raise EListError before any notification.
    virtual QByteArray Get(qsizetype Index) const;
    virtual void Put(qsizetype Index, const QByteArray& S);
    qsizetype Add(const QByteArray& S);
    // Appends every line with one change notification; an empty list takes
    // Lines itself (shared, not copied line by line).
    void AddLines(const QByteArrayList& Lines);
    void Insert(qsizetype Index, const QByteArray& S);
    void Delete(qsizetype Index);
    void Clear();

    void BeginUpdate();
    // An EndUpdate without its BeginUpdate is ignored.
    void EndUpdate();

    // The text form: every line followed by CR LF.
    qsizetype GetSize() const;
    QByteArray GetText() const;
    // Splits at CR LF, lone CR or lone LF; a zero byte inside a line becomes
    // a blank; a final line break adds no empty line.
    void SetText(const QByteArray& Value);

    // Reads from the stream's position to its end (emptying the stream
    // afterwards when ClearStream) and sets the text. Stream and file
    // failures raise EStreamError, with the path for files.
    void LoadFromStream(QIODevice& Stream, bool ClearStream = false);
    void LoadFromFile(const QString& FileName);
    void SaveToStream(QIODevice& Stream) const;
    // Replaces the file atomically: a failed save leaves the old file.
    void SaveToFile(const QString& FileName) const;

protected:
    virtual void Changed();
    virtual void Changing();
    virtual void SetUpdateState(bool Updating);

private:
    void CheckIndex(qsizetype Index, qsizetype Limit) const;

    QByteArrayList FLines;
    int FUpdateCount = 0;
};
