#pragma once
// The header coder of the message windows: RFC 2047 words and body text in
// every character set of the program's table, through the same conversions
// as the rest of the program (the own GBK and TIS-620 converters included).
// One instance is registered with the MIME layer for the program's run;
// names it does not hold fall back to the MIME layer's own conversions.

#include "mail/model/mime/MimeHeaderCoder.h"

class TIdHeaderCoder final : public TMimeHeaderCoder {
public:
    bool CanHandle(const QString& CharSet) const override;
    QString Decode(const QString& CharSet, const QByteArray& Data) const override;
    QByteArray Encode(const QString& CharSet, const QString& Text) const override;
};

// Registers the program's one coder with the MIME layer (idempotent) and
// answers it; UnregisterIdHeaderCoder takes it away again.
TIdHeaderCoder& RegisterIdHeaderCoder();
void UnregisterIdHeaderCoder();
