#pragma once
// Cuts the byte stream of a phone link into whole XML command messages, each
// ending with "</command>". Bytes come in as the socket delivers them; whole
// messages wait in arrival order until taken. One framer serves one
// connection and belongs to the thread that reads it.

#include <QByteArray>
#include <QString>
#include <deque>

// The longest message a phone may send; a longer one ends the connection.
inline constexpr qsizetype CommandMessageCap = qsizetype(256) * 1024 * 1024;

class TCommandFramer {
public:
    explicit TCommandFramer(qsizetype Cap = CommandMessageCap);

    // Adds received bytes and moves every message they complete to the queue.
    // False when the unfinished message has grown past the cap: the framer is
    // then cleared and the caller closes the connection.
    bool Feed(const QByteArray& Bytes);

    bool HasMessage() const { return !FMessages.empty(); }
    qsizetype MessageCount() const { return qsizetype(FMessages.size()); }
    // The oldest whole message, "</command>" included.
    QByteArray TakeMessage();
    // Bytes of the message not yet finished.
    qsizetype PendingBytes() const { return FBuffer.size(); }
    void Clear();

    static const QByteArray& Terminator();

private:
    qsizetype FCap;
    QByteArray FBuffer;
    // Where the search for the terminator goes on: the bytes before it were
    // searched already (minus the terminator's length less one, which may
    // hold its first part).
    qsizetype FSearchFrom = 0;
    std::deque<QByteArray> FMessages;
};

// Every line break (CR LF, CR or LF) as CR LF: the form of the phone links'
// text values and messages.
QString NormalizeLineBreaks(const QString& Text);
