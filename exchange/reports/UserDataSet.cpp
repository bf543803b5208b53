/*
 * Tracks the current record in FRecNo and passes requests to optional callbacks; under reCount the
 * end follows from that number alone, without asking OnCheckEOF.
 */
#include "exchange/reports/UserDataSet.h"

void TfrxUserDataSet::First() {
    FRecNo = 0;
    if (OnFirst) OnFirst();
}

void TfrxUserDataSet::Next() {
    ++FRecNo;
    if (OnNext) OnNext();
}

bool TfrxUserDataSet::Eof() {
    if (RangeEnd == reCount) return FRecNo >= RangeEndCount;
    bool eof = false;
    if (OnCheckEOF) OnCheckEOF(eof);
    return eof;
}

QVariant TfrxUserDataSet::Value(const QString& Field) {
    QVariant value;
    if (OnGetValue) OnGetValue(Field, value);
    return value;
}
