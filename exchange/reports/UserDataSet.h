#pragma once
// A dataset of a report whose records come from the program: the report
// moves through it with First and Next and asks OnGetValue for each field
// by name. The range ends after RangeEndCount records or when OnCheckEOF
// says so.

#include <QString>
#include <QVariant>

#include <functional>

class TfrxUserDataSet {
public:
    enum TRangeEnd { reCount, reEOF };

    explicit TfrxUserDataSet(const QString& UserName = QString()) : UserName(UserName) {}

    void First();
    void Next();
    bool Eof();
    int RecNo() const { return FRecNo; }
    // The value of a field of the current record; invalid when unanswered.
    QVariant Value(const QString& Field);

    QString UserName;
    TRangeEnd RangeEnd = reCount;
    int RangeEndCount = 0;
    std::function<void()> OnFirst;
    std::function<void()> OnNext;
    std::function<void(bool& Eof)> OnCheckEOF;
    std::function<void(const QString& Name, QVariant& Value)> OnGetValue;

private:
    int FRecNo = 0;
};
