/*
 * Puts OpenPGP data into ASCII armor, takes it out again, and reads key data far enough to list
 * keys, user IDs, subkeys and signatures. PGPDearmor yields the bytes, SplitPackets cuts them into
 * tagged bodies, and ReadPGPKeyPackets groups those under the primary key they follow, with
 * ReadKeyBody and ReadSignature picking the fields through a TReader. Signatures are parsed but
 * not verified, so their details are only what the data claims.
 */
#include "mail/messages/PGPArmor.h"

#include "core/settings/Folders.h"

#include <QCryptographicHash>
#include <QList>

namespace {

// The value stays within 24 bits: a bit shifted up to position 24 is cancelled by the XOR, whose
// constant has that bit set too. Empty data gives the start value 0xB704CE.
quint32 Crc24(const QByteArray& Data) {
    quint32 Crc = 0xB704CEu;
    for (const char c : Data) {
        Crc ^= quint32(quint8(c)) << 16;
        for (int i = 0; i < 8; ++i) {
            Crc <<= 1;
            if (Crc & 0x1000000u) Crc ^= 0x1864CFBu;
        }
    }
    return Crc & 0xFFFFFFu;
}

const char* KindText(TPGPArmorKind Kind) {
    switch (Kind) {
    case TPGPArmorKind::PublicKey: return "PUBLIC KEY BLOCK";
    case TPGPArmorKind::PrivateKey: return "PRIVATE KEY BLOCK";
    case TPGPArmorKind::Message: return "MESSAGE";
    }
    return "MESSAGE";
}

// Reads big-endian numbers and MPIs out of one packet body; every read past
// the end sets Bad and yields 0.
struct TReader {
    // Points into the caller's array without a copy, so the array must outlive the reader
    // unchanged.
    const uchar* P;
    qsizetype Size;
    qsizetype Pos = 0;
    // Never cleared once set, so a caller can read several fields in a row and test it once at the
    // end.
    bool Bad = false;
    TReader(const QByteArray& B) : P(reinterpret_cast<const uchar*>(B.constData())), Size(B.size()) {}
    bool Has(qsizetype N) {
        // Compares against what is left instead of adding N to Pos, which could overflow for a
        // huge N.
        if (N < 0 || Size - Pos < N) Bad = true;
        return !Bad;
    }
    quint64 Number(int Bytes) {
        if (!Has(Bytes)) return 0;
        quint64 v = 0;
        for (int i = 0; i < Bytes; ++i) v = (v << 8) | P[Pos++];
        return v;
    }
    void Skip(qsizetype N) {
        if (Has(N)) Pos += N;
    }
    // The MPI's bit count.
    int MPI() {
        // The two-byte count is in bits and the number fills whole bytes: 2048 bits skip 256
        // bytes, and so do 2041. The value itself is not kept.
        const int BitsCount = int(Number(2));
        Skip((BitsCount + 7) / 8);
        return BitsCount;
    }
};

// Takes the last eight bytes, for a 20-byte SHA-1 those from index 12 to 19. Fewer than eight
// bytes give 0, which stands for no ID. An ID with its top bit set comes out negative.
qint64 LowID(const QByteArray& Bytes) {
    if (Bytes.size() < 8) return 0;
    quint64 v = 0;
    for (qsizetype i = Bytes.size() - 8; i < Bytes.size(); ++i) v = (v << 8) | quint8(Bytes[i]);
    return qint64(v);
}

// The public part of a key packet body: algorithm, size, creation and the
// v4 key id over that part.
bool ReadKeyBody(const QByteArray& Body, int& Algorithm, int& Bits, qint64& Created, qint64& KeyID) {
    TReader R(Body);
    const int Version = int(R.Number(1));
    Created = qint64(R.Number(4));
    // Versions 2 and 3 have a two-byte validity period between the creation time and the
    // algorithm.
    if (Version == 2 || Version == 3) R.Skip(2);
    else if (Version != 4) return false;
    Algorithm = int(R.Number(1));
    Bits = 0;
    auto Oid = [&] {
        const int Len = int(R.Number(1));
        R.Skip(Len);
    };
    // Each case must leave Pos right behind the public fields, since the v4 ID below hashes
    // exactly that many bytes. For the listed algorithms, the secret fields of a private key thus
    // stay out of the hash, and both halves of a key pair get the same ID.
    switch (Algorithm) {
    case 1: case 2: case 3:
        Bits = R.MPI();
        R.MPI();
        break;
    case 17:
        Bits = R.MPI();
        R.MPI(); R.MPI(); R.MPI();
        break;
    case 16: case 20:
        Bits = R.MPI();
        R.MPI(); R.MPI();
        break;
    // Curve keys name their curve by an OID and have no modulus to measure, so Bits stays 0 for
    // them.
    case 19: case 22:
        Oid();
        R.MPI();
        break;
    case 18:
        Oid();
        R.MPI();
        Oid(); // the KDF parameters: a length and its bytes, like an OID
        break;
    default:
        // The field layout is not known here, so the whole body counts as the public part and Bits
        // stays 0.
        R.Pos = R.Size;
        break;
    }
    if (R.Bad) return false;
    KeyID = 0;
    if (Version == 4) {
        // The v4 fingerprint covers the byte 0x99, a two-byte length and the public part. An RSA
        // key of 2048 bits with a 17-bit exponent has 6 + 258 + 5 = 269 bytes, so the length is
        // written as 01 0D.
        QByteArray Packet;
        Packet.append(char(0x99));
        Packet.append(char((R.Pos >> 8) & 0xFF));
        Packet.append(char(R.Pos & 0xFF));
        Packet.append(Body.constData(), R.Pos);
        KeyID = LowID(QCryptographicHash::hash(Packet, QCryptographicHash::Sha1));
    } else if (Algorithm >= 1 && Algorithm <= 3) {
        // v3: the low 64 bits of the modulus.
        TReader M(Body);
        // Skips version (1), creation (4), validity (2) and algorithm (1) to reach the modulus.
        M.Skip(8);
        const int NBits = int(M.Number(2));
        const qsizetype NBytes = (NBits + 7) / 8;
        if (M.Has(NBytes)) KeyID = LowID(Body.mid(M.Pos, NBytes));
    }
    return true;
}

// Reads one subpacket area of Length bytes. Unless Bad is set, it ends exactly at the area's end,
// where the next field of the signature begins.
void ReadSubpackets(TReader& R, qsizetype Length, TPGPSignatureInfo& Sig) {
    if (!R.Has(Length)) return;
    const qsizetype End = R.Pos + Length;
    while (R.Pos < End && !R.Bad) {
        qsizetype Len = qsizetype(R.Number(1));
        // Two-byte lengths start where one byte stops: 193 followed by 10 gives 256 + 10 + 192 =
        // 458.
        if (Len >= 192 && Len < 255) Len = ((Len - 192) << 8) + qsizetype(R.Number(1)) + 192;
        else if (Len == 255) Len = qsizetype(R.Number(4));
        // The length includes the type byte, so 0 is malformed, and a subpacket may not reach
        // beyond its area.
        if (Len < 1 || End - R.Pos < Len) {
            R.Bad = true;
            return;
        }
        const qsizetype Next = R.Pos + Len;
        // The top bit only marks the subpacket as critical and is masked off to get the type.
        const int Type = int(R.Number(1)) & 0x7F;
        if (Type == 2 && Len >= 5) Sig.Created = qint64(R.Number(4));
        else if (Type == 16 && Len >= 9) Sig.IssuerID = qint64(R.Number(8));
        else if (Type == 33 && Len >= 10 && !Sig.IssuerID) {
            // Passes over the key version; Len - 2 leaves out that byte and the type. The
            // fingerprint serves only when no issuer ID has been read yet, and a type 16 subpacket
            // that comes later still replaces it.
            R.Number(1);
            const QByteArray Fpr(reinterpret_cast<const char*>(R.P + R.Pos), Len - 2);
            Sig.IssuerID = LowID(Fpr);
        }
        // Moves on by the stated length whatever was read, which also steps over unhandled types.
        R.Pos = Next;
    }
}

bool ReadSignature(const QByteArray& Body, TPGPSignatureInfo& Sig) {
    TReader R(Body);
    const int Version = int(R.Number(1));
    if (Version == 3 || Version == 2) {
        // The old versions state the size of the hashed fields, always 5: one type byte and four
        // for the time.
        if (R.Number(1) != 5) return false;
        Sig.Type = int(R.Number(1));
        Sig.Created = qint64(R.Number(4));
        Sig.IssuerID = qint64(R.Number(8));
        Sig.Algorithm = int(R.Number(1));
        return !R.Bad;
    }
    if (Version != 4) return false;
    Sig.Type = int(R.Number(1));
    Sig.Algorithm = int(R.Number(1));
    // The hash algorithm, which is not kept.
    R.Number(1);
    ReadSubpackets(R, qsizetype(R.Number(2)), Sig);
    ReadSubpackets(R, qsizetype(R.Number(2)), Sig);
    return !R.Bad;
}

struct TPacket {
    int Tag;
    QByteArray Body;
};

// One truncated or malformed packet fails the whole call, though Packets then still holds those
// cut before it.
bool SplitPackets(const QByteArray& Data, QList<TPacket>& Packets) {
    const uchar* P = reinterpret_cast<const uchar*>(Data.constData());
    const qsizetype Size = Data.size();
    qsizetype Pos = 0;
    // Shifts the next byte into v, so repeated calls build a big-endian number; v must start at 0.
    auto Byte = [&](quint64& v) {
        if (Pos >= Size) return false;
        v = (v << 8) | P[Pos++];
        return true;
    };
    while (Pos < Size) {
        const uchar H = P[Pos++];
        if (!(H & 0x80)) return false;
        int Tag;
        QByteArray Body;
        if (H & 0x40) {
            Tag = H & 0x3F;
            // New format, partial body lengths joined.
            for (;;) {
                quint64 L = 0;
                if (!Byte(L)) return false;
                bool Partial = false;
                if (L >= 192 && L < 224) {
                    quint64 L2 = 0;
                    if (!Byte(L2)) return false;
                    // The same two-byte form as in subpackets, but here first bytes from 224 to
                    // 254 mean a partial chunk.
                    L = ((L - 192) << 8) + L2 + 192;
                } else if (L == 255) {
                    L = 0;
                    for (int i = 0; i < 4; ++i)
                        if (!Byte(L)) return false;
                } else if (L >= 224) {
                    // The low five bits are a power of two: 0xE9 gives 1 << 9, a chunk of 512
                    // bytes. Another length follows it, and the first one that is not partial ends
                    // the body.
                    L = quint64(1) << (L & 0x1F);
                    Partial = true;
                }
                if (quint64(Size - Pos) < L) return false;
                Body.append(Data.constData() + Pos, qsizetype(L));
                Pos += qsizetype(L);
                if (!Partial) break;
            }
        } else {
            // Old format: 0x99 holds tag 6 and length type 1, so two length bytes follow. Types 0,
            // 1 and 2 mean 1, 2 and 4 bytes.
            Tag = (H >> 2) & 0x0F;
            const int LenType = H & 3;
            quint64 L = 0;
            if (LenType == 3) {
                // No length is given, so the packet takes all the remaining data.
                L = quint64(Size - Pos);
            } else {
                for (int i = 0; i < (1 << LenType); ++i)
                    if (!Byte(L)) return false;
            }
            if (quint64(Size - Pos) < L) return false;
            Body = Data.mid(Pos, qsizetype(L));
            Pos += qsizetype(L);
        }
        Packets.append({Tag, Body});
    }
    return true;
}

} // namespace

QByteArray PGPArmor(const QByteArray& Binary, TPGPArmorKind Kind) {
    const QByteArray Name = KindText(Kind);
    QByteArray Out = "-----BEGIN PGP " + Name + "-----\r\n";
    Out += "Version: " + ProgramTitle.toUtf8() + ' ' + ProgramVersion.toUtf8() + "\r\n\r\n";
    const QByteArray B64 = Binary.toBase64();
    // A line of 64 characters carries 48 bytes; empty input writes no data line.
    for (qsizetype i = 0; i < B64.size(); i += 64) Out += B64.mid(i, 64) + "\r\n";
    const quint32 Crc = Crc24(Binary);
    QByteArray CrcBytes;
    // The checksum covers the binary data, not its Base64 text, and its three bytes make exactly
    // four characters without padding.
    CrcBytes.append(char((Crc >> 16) & 0xFF)).append(char((Crc >> 8) & 0xFF)).append(char(Crc & 0xFF));
    Out += '=' + CrcBytes.toBase64() + "\r\n";
    Out += "-----END PGP " + Name + "-----\r\n";
    return Out;
}

// Text without a BEGIN line is taken as binary already and passed through. Only the first block is
// read, its kind is not checked, and Binary is left untouched when the result is false.
bool PGPDearmor(const QByteArray& Text, QByteArray& Binary) {
    const qsizetype Begin = Text.indexOf("-----BEGIN PGP ");
    if (Begin < 0) {
        Binary = Text;
        return true;
    }
    QList<QByteArray> Lines = Text.mid(Begin).split('\n');
    for (QByteArray& L : Lines) L = L.trimmed();
    qsizetype i = 1;
    // Header lines up to the blank line.
    while (i < Lines.size() && !Lines[i].isEmpty()) {
        if (!Lines[i].contains(':')) break; // no headers: the data starts here
        ++i;
    }
    if (i < Lines.size() && Lines[i].isEmpty()) ++i;
    QByteArray B64, CrcText;
    bool Ended = false;
    for (; i < Lines.size(); ++i) {
        const QByteArray& L = Lines[i];
        if (L.startsWith("-----END PGP ")) {
            Ended = true;
            break;
        }
        if (L.startsWith('=')) {
            CrcText = L.mid(1);
            continue;
        }
        for (const char c : L)
            if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                  c == '/' || c == '='))
                return false;
        B64 += L;
    }
    // Without an END line the block counts as cut off.
    if (!Ended) return false;
    const auto Decoded = QByteArray::fromBase64Encoding(B64, QByteArray::AbortOnBase64DecodingErrors);
    if (!Decoded) return false;
    // The checksum is optional, but one that is present must decode to three bytes and match.
    if (!CrcText.isEmpty()) {
        const auto CrcBytes = QByteArray::fromBase64Encoding(CrcText, QByteArray::AbortOnBase64DecodingErrors);
        if (!CrcBytes || CrcBytes.decoded.size() != 3) return false;
        const quint32 Given = (quint32(quint8(CrcBytes.decoded[0])) << 16) |
                              (quint32(quint8(CrcBytes.decoded[1])) << 8) | quint8(CrcBytes.decoded[2]);
        if (Given != Crc24(Decoded.decoded)) return false;
    }
    Binary = Decoded.decoded;
    return true;
}

// Also true when just a user ID or a subkey is revoked, so it does not say that the whole key is.
bool TPGPKeyPackets::HasRevocation() const {
    for (const TPGPSignatureInfo& S : Signatures)
        if (S.IsRevocation()) return true;
    for (const TPGPKeyPart& P : Parts)
        for (const TPGPSignatureInfo& S : P.Signatures)
            if (S.IsRevocation()) return true;
    return false;
}

// Relies on packet order: a key packet opens an entry, and what follows belongs to it until the
// next one. Any packet before the first key fails the call. After a failure Keys may still hold
// the entries read so far.
bool ReadPGPKeyPackets(const QByteArray& Binary, std::vector<TPGPKeyPackets>& Keys) {
    Keys.clear();
    QList<TPacket> Packets;
    if (Binary.isEmpty() || !SplitPackets(Binary, Packets)) return false;
    TPGPKeyPart* Part = nullptr;
    for (const TPacket& P : Packets) {
        switch (P.Tag) {
        case 5:
        case 6: {
            TPGPKeyPackets K;
            if (!ReadKeyBody(P.Body, K.Algorithm, K.Bits, K.Created, K.KeyID)) return false;
            Keys.push_back(std::move(K));
            // Signatures that come before the first user ID or subkey belong to the key itself.
            // The old pointer led into the previous key's parts.
            Part = nullptr;
            break;
        }
        case 13:
        case 17:
        case 7:
        case 14: {
            if (Keys.empty()) return false;
            TPGPKeyPart NewPart;
            // Private subkeys are stored under the public subkey's tag, so callers need to test
            // for 14 only.
            NewPart.Tag = P.Tag == 7 ? 14 : P.Tag;
            if (P.Tag == 13) NewPart.UserID = QString::fromUtf8(P.Body);
            if (NewPart.Tag == 14 &&
                !ReadKeyBody(P.Body, NewPart.Algorithm, NewPart.Bits, NewPart.Created, NewPart.KeyID))
                return false;
            Keys.back().Parts.push_back(std::move(NewPart));
            // Taken anew after each push_back, because a growing vector moves its elements.
            Part = &Keys.back().Parts.back();
            break;
        }
        case 2: {
            if (Keys.empty()) return false;
            TPGPSignatureInfo Sig;
            // A signature of a later version is kept without its details.
            ReadSignature(P.Body, Sig);
            (Part ? Part->Signatures : Keys.back().Signatures).push_back(Sig);
            break;
        }
        default:
            // Trust packets and the like: nothing the key shows.
            if (Keys.empty()) return false;
            break;
        }
    }
    return !Keys.empty();
}

// One readable key packet is enough, with or without armor; private key packets pass as well,
// since tags 5 and 6 are handled alike.
bool IsPGPPublicKeyData(const QByteArray& Text) {
    QByteArray Binary;
    if (!PGPDearmor(Text, Binary)) return false;
    std::vector<TPGPKeyPackets> Keys;
    return ReadPGPKeyPackets(Binary, Keys);
}

// Also names 25 to 28, for which ReadKeyBody has no field layout and reports 0 bits.
QString PGPAlgorithmName(int Algorithm) {
    switch (Algorithm) {
    case 1: return QStringLiteral("RSA");
    case 2: return QStringLiteral("RSA (encrypt-only)");
    case 3: return QStringLiteral("RSA (sign-only)");
    case 16: return QStringLiteral("Elgamal (encrypt-only)");
    case 17: return QStringLiteral("DSA");
    case 18: return QStringLiteral("ECDH");
    case 19: return QStringLiteral("ECDSA");
    case 20: return QStringLiteral("Elgamal");
    case 22: return QStringLiteral("EDDSA");
    case 25: return QStringLiteral("X25519");
    case 26: return QStringLiteral("X448");
    case 27: return QStringLiteral("Ed25519");
    case 28: return QStringLiteral("Ed448");
    default: return QStringLiteral("Unknown");
    }
}
