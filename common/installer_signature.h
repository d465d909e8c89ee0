// The signature of an installer the suite hands out: an Ed25519 signature
// of the publisher over the installer's bytes, carried in a trailer
// appended to the file, checked against the publisher keys this machine
// trusts (installed by tavisk-setup into the registry of the machine root).
// `tavisk-sign` appends the trailer with a private key kept outside the
// machine root.
//
// Trailer (104 bytes at the file's end): the 64-byte signature, the
// signer's 32-byte public key, the eight characters "TVSIGN01". What is
// signed is "tavisk-installer-1", a zero byte and the SHA-512 of every byte
// before the trailer, so a file is hashed as it streams, never held whole.
#pragma once

#include "platform/kernel/kernel.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tavisk {

inline constexpr size_t PublisherKeySize = 32;
inline constexpr size_t SignatureTrailerSize = 104;
using PublisherKey = std::array<uint8_t, PublisherKeySize>;

enum class InstallerCheck {
  Accepted,
  Unreadable,        // the file could not be read through its handle
  NoTrailer,         // too short, or no trailer at its end
  UnknownPublisher,  // signed with a key this machine does not trust
  BadSignature,      // the signature does not match the bytes
};

// Checks the file behind File (open for reading; read from its start).
InstallerCheck checkInstallerSignature(HANDLE File, const std::vector<PublisherKey> &Trusted);

// The trailer that signs Installer's bytes with Private (a 32-byte seed).
std::string installerTrailer(std::string_view Installer, const PublisherKey &Private);
PublisherKey publisherPublicKey(const PublisherKey &Private);

// The keys in lowercase hexadecimal, as they are stored and typed.
std::string publisherKeyHex(const PublisherKey &Key);
bool publisherKeyFromHex(std::string_view Hex, PublisherKey &Key);

// The registry key under HKEY_LOCAL_MACHINE whose string values (any name)
// are the trusted publisher keys in hexadecimal.
inline constexpr const char *PublisherKeysKey = "Software\\Corvane Corporation\\Tavisk\\Publishers";
std::vector<PublisherKey> trustedPublisherKeys();
bool trustPublisherKey(const std::string &Name, const PublisherKey &Key);

} // namespace tavisk
