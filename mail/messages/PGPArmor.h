#pragma once
// OpenPGP key data without gpg: the ASCII armour (writing with the
// program's one "Version:" header, reading with its CRC-24 checked) and a
// bounded packet reader that splits exported key packets into keys, user
// ids, user attributes, subkeys and the signatures on each. Cheap enough
// to run on every clipboard change.

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <vector>

// Block kinds of the armour lines.
enum class TPGPArmorKind { PublicKey, PrivateKey, Message };

// The armoured text of binary packets: the BEGIN line, the single header
// "Version: <program title> <version>", a blank line, base64 in lines of 64,
// the CRC-24 line and the END line, each ended by CR LF.
QByteArray PGPArmor(const QByteArray& Binary, TPGPArmorKind Kind);
// The packets of the first armoured block in Text, or Text itself when it
// is not armoured. False for a damaged block (bad base64, a CRC that does
// not match, no END line).
bool PGPDearmor(const QByteArray& Text, QByteArray& Binary);

struct TPGPSignatureInfo {
    int Type = 0;        // signature type (0x10..0x13 certifications, 0x18 subkey binding, 0x20/0x28/0x30 revocations)
    int Algorithm = 0;   // public-key algorithm number
    qint64 IssuerID = 0; // key id of the signer, 0 when the packet names none
    qint64 Created = 0;  // seconds since 1970 (UTC), 0 when unknown
    bool IsRevocation() const { return Type == 0x20 || Type == 0x28 || Type == 0x30; }
};

// A user id, user attribute or subkey of a key, with its signatures.
struct TPGPKeyPart {
    int Tag = 0;        // 13 user id, 17 user attribute, 14 subkey
    QString UserID;     // tag 13: the packet's text
    int Algorithm = 0;  // tag 14
    int Bits = 0;       // tag 14, for RSA, DSA and Elgamal
    qint64 KeyID = 0;   // tag 14: the low 64 bits of its v4 fingerprint
    qint64 Created = 0; // tag 14
    std::vector<TPGPSignatureInfo> Signatures;
};

// One transferable public key as its packets show it.
struct TPGPKeyPackets {
    int Algorithm = 0;
    int Bits = 0;
    qint64 KeyID = 0;
    qint64 Created = 0;
    std::vector<TPGPSignatureInfo> Signatures; // directly on the key
    std::vector<TPGPKeyPart> Parts;            // in packet order
    // A revocation on the key, one of its user ids, attributes or subkeys.
    bool HasRevocation() const;
};

// The keys of binary packet data (public key packets; secret key packets
// are read as their public part). False when the data is not a sequence of
// well-formed packets; every length is bounded by the data held.
bool ReadPGPKeyPackets(const QByteArray& Binary, std::vector<TPGPKeyPackets>& Keys);
// Whether Text (armoured or binary) holds at least one public key.
bool IsPGPPublicKeyData(const QByteArray& Text);

// The algorithm's name by its OpenPGP number ("Unknown" for others).
QString PGPAlgorithmName(int Algorithm);
