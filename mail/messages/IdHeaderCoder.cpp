/*
 * Connects the MIME layer's header coder interface to the program's character set table, through
 * one static instance whose address stays valid between registering and unregistering.
 */
#include "mail/messages/IdHeaderCoder.h"

#include "core/utils/CharSets.h"

bool TIdHeaderCoder::CanHandle(const QString& CharSet) const {
    return FindCharSet(CharSet) != -1;
}

QString TIdHeaderCoder::Decode(const QString& CharSet, const QByteArray& Data) const {
    return DecodeCharSet(CharSet, Data);
}

QByteArray TIdHeaderCoder::Encode(const QString& CharSet, const QString& Text) const {
    bool UsedDefault = false;
    // '?' is handed over as the substitute character; the flag stays local.
    return EncodeCharSet(CharSet, Text, '?', UsedDefault);
}

namespace {
TIdHeaderCoder& ProgramCoder() {
    static TIdHeaderCoder Coder;
    return Coder;
}
} // namespace

TIdHeaderCoder& RegisterIdHeaderCoder() {
    SetMimeHeaderCoder(&ProgramCoder());
    return ProgramCoder();
}

void UnregisterIdHeaderCoder() {
    SetMimeHeaderCoder(nullptr);
}
