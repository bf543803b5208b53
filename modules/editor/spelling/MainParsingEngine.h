#pragma once
// The program's word rules: which characters make words, which may not
// start, continue or end one, periods inside words ("e.g."), and web
// addresses skipped whole.

#include "modules/editor/spelling/ControlParser.h"

#include <QString>

#include <bitset>

class TMainParsingEngine : public TParsingEngine {
public:
    TMainParsingEngine();
    void Initialize(TControlParser* Parser, int CheckType) override;
    void AdjustToPosition(TControlParser* Parser, int Column, int Line) override;
    QString NextWord(TControlParser* Parser) override;

    bool IsWordChar(QChar C) const;
    bool IsStartChar(QChar C) const { return IsWordChar(C) && !FForbidStart.contains(C); }
    bool IsMiddleChar(QChar C) const { return IsWordChar(C) && !FForbidMidWord.contains(C); }
    bool IsEndChar(QChar C) const { return IsWordChar(C) && !FForbidEnd.contains(C); }

    QString FCharSet;
    std::bitset<256> FBCharSetFast;
    QString FSlowCharSet;
    QString FForbidSet;
    QString FForbidStart;
    QString FForbidEnd;
    QString FForbidMidWord;
    bool FAllowMidPeriod = true;
    bool FAllowIncompleteLastWord = false;
    QString FWord;
};
