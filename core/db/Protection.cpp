/*
 * Runs a protection object's action over a memory block, a device or a file. CodeFile opens the
 * files and hands them to CodeStream, which passes the data chunk by chunk to ApplyAction, between
 * one StartAction and one FinishAction; CodeBuffer does the same with a single ApplyAction. The
 * progress callback is shared by the whole program and guarded by a mutex.
 */
#include "core/db/Protection.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QSaveFile>
#include <array>
#include <mutex>
#include <vector>

namespace {

constexpr qint64 CodeChunkSize = 4096;

std::mutex ProgressLock;
TProtectionProgress ProgressCallback;

void ReportProgress(const TProtectionProgress& Progress, TProtection* Sender, qint64 Done, qint64 Total) {
    if (Progress) Progress(Sender, Done, Total);
}

// Each entry is the CRC of one byte, worked out low bit first, so Identity needs one lookup per
// character instead of eight shifts. Entry 1 starts as 0x0001, becomes 0xA001 after the first step
// and ends as 0xC0C1.
constexpr std::array<quint16, 256> MakeCRC16Table() {
    std::array<quint16, 256> Table{};
    for (int I = 0; I < 256; ++I) {
        quint16 C = quint16(I);
        for (int B = 0; B < 8; ++B)
            C = (C & 1) ? quint16((C >> 1) ^ 0xA001) : quint16(C >> 1);
        Table[I] = C;
    }
    return Table;
}
constexpr std::array<quint16, 256> CRC16Table = MakeCRC16Table();

} // namespace

void SetProtectionProgress(TProtectionProgress Progress) {
    std::lock_guard Guard(ProgressLock);
    ProgressCallback = std::move(Progress);
}

// Returns a copy, so the callback runs outside the lock and may itself call SetProtectionProgress.
TProtectionProgress ProtectionProgress() {
    std::lock_guard Guard(ProgressLock);
    return ProgressCallback;
}

TProtection::TProtection(TProtection* AProtection) {
    // A new object cannot be part of any chain yet, so no cycle check is needed.
    FProtection = TProtectionRef<TProtection>(AProtection);
}

TProtection::~TProtection() = default;

// The walk ends because every existing chain is free of cycles. With A chained to B,
// B.SetProtection(A) visits A, then meets B and throws before anything is assigned. Null unchains.
void TProtection::SetProtection(TProtection* AProtection) {
    for (TProtection* P = AProtection; P; P = P->FProtection.get())
        if (P == this)
            throw EProtection(QStringLiteral("Circular Protection detected, Protection Object is invalid."));
    FProtection = TProtectionRef<TProtection>(AProtection);
}

void TProtection::AddRef() {
    ++FRefCount;
}

// Dropping the last reference deletes the object, so one that is ever held by a TProtectionRef
// must come from new.
void TProtection::Release() {
    if (--FRefCount <= 0) delete this;
}

// Depends on the class name alone, so renaming a class changes its number. An empty name would
// give 0xEDCB, the complement of the start value.
quint16 TProtection::Identity() const {
    quint16 CRC = 0x1234;
    for (const char* P = ClassName(); *P; ++P)
        CRC = quint16((CRC >> 8) ^ CRC16Table[(CRC ^ quint8(*P)) & 0xFF]);
    return quint16(~CRC);
}

// The three base actions only forward along the chain, and the last object does nothing. An
// override that doesn't call the base cuts off the objects behind it.
void TProtection::StartAction(TPAction Action) {
    if (FProtection) FProtection->StartAction(Action);
}

void TProtection::FinishAction(TPAction Action) {
    if (FProtection) FProtection->FinishAction(Action);
}

void TProtection::ApplyAction(void* Buffer, qint64 Size, TPAction Action) {
    if (FProtection) FProtection->ApplyAction(Buffer, Size, Action);
}

qint64 TProtection::CodeBuffer(void* Buffer, qint64 BufferSize, TPAction Action) {
    StartAction(Action);
    try {
        ApplyAction(Buffer, BufferSize, Action);
    } catch (...) {
        FinishAction(Action);
        throw;
    }
    FinishAction(Action);
    return BufferSize;
}

void TProtection::CodeStream(QIODevice* Source, QIODevice* Dest, qint64 DataSize, TPAction Action) {
    if (!Source) return;
    if (!Dest) Dest = Source;
    if (DataSize < 0) {
        DataSize = Source->size();
        Source->seek(0);
    }
    // Taken once, so a callback replaced midway doesn't affect this run.
    const TProtectionProgress Progress = ProtectionProgress();
    StartAction(Action);
    try {
        std::vector<char> Buf(CodeChunkSize);
        // Source and destination keep their own positions, so one device can
        // be coded in place.
        qint64 SPos = Source->pos();
        qint64 DPos = Dest->pos();
        const qint64 Total = DataSize;
        qint64 DoneBytes = 0;
        ReportProgress(Progress, this, 0, Total);
        while (DataSize > 0) {
            // Needed every round: when coding in place, the write has moved the shared position.
            if (!Source->seek(SPos)) throw EStreamError(QStringLiteral("Stream read error"));
            const qint64 Len = Source->read(Buf.data(), qMin(DataSize, CodeChunkSize));
            if (Len < 0) throw EStreamError(QStringLiteral("Stream read error"));
            // A source that ends early stops the loop without an error, even if DataSize asked for
            // more.
            if (Len == 0) break;
            SPos += Len;
            ApplyAction(Buf.data(), Len, Action);
            // paCalc only reads, so the device may be open read-only.
            if (Action != paCalc) {
                if (!Dest->seek(DPos) || Dest->write(Buf.data(), Len) != Len)
                    throw EStreamError(QStringLiteral("Stream write error"));
                DPos += Len;
            }
            DataSize -= Len;
            DoneBytes += Len;
            ReportProgress(Progress, this, DoneBytes, Total);
        }
        Source->seek(SPos);
        if (Action != paCalc && Dest != Source) Dest->seek(DPos);
    } catch (...) {
        ReportProgress(Progress, this, 0, 0);
        FinishAction(Action);
        throw;
    }
    ReportProgress(Progress, this, 0, 0);
    FinishAction(Action);
}

void TProtection::CodeFile(const QString& Source, const QString& Dest, TPAction Action) {
    // A blank destination, or one naming the source's file, codes in place.
    const bool Separate = !Dest.trimmed().isEmpty() && QFileInfo(Source) != QFileInfo(Dest);
    QFile In(Source);
    if (!In.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(Source, In.errorString()));
    if (Action == paCalc) {
        CodeStream(&In, nullptr, -1, Action);
        return;
    }
    // The result goes to a temporary file beside the target and replaces it
    // only when complete: a failure or crash midway leaves the old file as it
    // was (in place as well as a separate target).
    const QString Target = Separate ? Dest : Source;
    QSaveFile Out(Target);
    if (!Out.open(QIODevice::WriteOnly))
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(Target, Out.errorString()));
    CodeStream(&In, &Out, -1, Action);
    // In place, the target is the file still open here, and Windows refuses to replace an open
    // file.
    In.close();
    // Also fails if an earlier write to the temporary file failed.
    if (!Out.commit())
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(Target, Out.errorString()));
}
