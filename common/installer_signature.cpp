/*
 * Signs installers, checks their signatures and keeps the list of accepted publisher keys in the
 * registry. Signing and checking both hash the installer with SHA-512 and build the same message
 * from the digest, so a change to that message on one side alone makes every signature fail. The
 * check reads the trailer first, looks its key up in the caller's list, and only then hashes the
 * body. Keys travel as raw 32-byte arrays in memory and as 64 hexadecimal digits in the registry.
 */
#include "common/installer_signature.h"

#include <nettle/eddsa.h>
#include <nettle/sha2.h>

#include <algorithm>
#include <cstring>

namespace tavisk {
namespace {

constexpr std::string_view TrailerMagic = "TVSIGN01";
// The length is given because a view built from the literal alone would stop before the zero byte:
// 18 characters and the zero make 19.
constexpr std::string_view SignedContext = std::string_view("tavisk-installer-1\0", 19);
constexpr size_t SignatureSize = 64;
static_assert(SignatureSize + PublisherKeySize + 8 == SignatureTrailerSize);

// What the signature covers: the context and the digest of the installer.
std::string signedMessage(const uint8_t Digest[SHA512_DIGEST_SIZE]) {
  std::string Message(SignedContext);
  Message.append(reinterpret_cast<const char *>(Digest), SHA512_DIGEST_SIZE);
  return Message;
}

// ReadFile also succeeds when the file ends early, so the count is compared as well. The file
// pointer is left just past the bytes read.
bool readAt(HANDLE File, uint64_t Offset, void *Into, DWORD Count) {
  LARGE_INTEGER At{};
  At.QuadPart = LONGLONG(Offset);
  DWORD Got = 0;
  return SetFilePointerEx(File, At, nullptr, FILE_BEGIN) && ReadFile(File, Into, Count, &Got, nullptr) &&
         Got == Count;
}

} // namespace

InstallerCheck checkInstallerSignature(HANDLE File, const std::vector<PublisherKey> &Trusted) {
  LARGE_INTEGER Size{};
  if (!GetFileSizeEx(File, &Size))
    return InstallerCheck::Unreadable;
  // Tested before the subtraction below, which would wrap around for a file shorter than a
  // trailer. A file of exactly 104 bytes passes and has an empty body.
  if (uint64_t(Size.QuadPart) < SignatureTrailerSize)
    return InstallerCheck::NoTrailer;
  const uint64_t Body = uint64_t(Size.QuadPart) - SignatureTrailerSize;
  uint8_t Trailer[SignatureTrailerSize];
  if (!readAt(File, Body, Trailer, sizeof Trailer))
    return InstallerCheck::Unreadable;
  // The mark sits at offset 96, after 64 bytes of signature and 32 of key.
  if (std::memcmp(Trailer + SignatureSize + PublisherKeySize, TrailerMagic.data(), TrailerMagic.size()) != 0)
    return InstallerCheck::NoTrailer;
  PublisherKey Signer;
  std::memcpy(Signer.data(), Trailer + SignatureSize, PublisherKeySize);
  // The key comes from the file itself, so a matching signature means nothing unless the key is on
  // the list. An empty list refuses every signer, and a refused file is not hashed.
  if (std::find(Trusted.begin(), Trusted.end(), Signer) == Trusted.end())
    return InstallerCheck::UnknownPublisher;

  sha512_ctx Hash;
  sha512_init(&Hash);
  std::vector<uint8_t> Block(1 << 20);
  // A read of zero bytes, used to move the file pointer from the file's end back to its start for
  // the sequential reads below.
  if (!readAt(File, 0, Block.data(), 0))
    return InstallerCheck::Unreadable;
  // Left starts at the body's size, which keeps the trailer out of the hash. A body of 2.5 MiB is
  // read as 1 MiB, 1 MiB and 0.5 MiB.
  for (uint64_t Left = Body; Left > 0;) {
    const DWORD Want = DWORD(std::min<uint64_t>(Left, Block.size()));
    DWORD Got = 0;
    if (!ReadFile(File, Block.data(), Want, &Got, nullptr) || Got != Want)
      return InstallerCheck::Unreadable;
    sha512_update(&Hash, Got, Block.data());
    Left -= Got;
  }
  uint8_t Digest[SHA512_DIGEST_SIZE];
  sha512_digest(&Hash, sizeof Digest, Digest);
  const std::string Message = signedMessage(Digest);
  // The signature is the trailer's first 64 bytes, so the trailer's own address serves as its
  // pointer.
  if (!ed25519_sha512_verify(Signer.data(), Message.size(), reinterpret_cast<const uint8_t *>(Message.data()),
                             Trailer))
    return InstallerCheck::BadSignature;
  return InstallerCheck::Accepted;
}

PublisherKey publisherPublicKey(const PublisherKey &Private) {
  PublisherKey Public;
  ed25519_sha512_public_key(Public.data(), Private.data());
  return Public;
}

std::string installerTrailer(std::string_view Installer, const PublisherKey &Private) {
  sha512_ctx Hash;
  sha512_init(&Hash);
  sha512_update(&Hash, Installer.size(), reinterpret_cast<const uint8_t *>(Installer.data()));
  uint8_t Digest[SHA512_DIGEST_SIZE];
  sha512_digest(&Hash, sizeof Digest, Digest);
  const std::string Message = signedMessage(Digest);
  // Derived from the private key rather than passed in, so the key stored in the trailer always
  // belongs to the signature.
  const PublisherKey Public = publisherPublicKey(Private);
  uint8_t Signature[SignatureSize];
  ed25519_sha512_sign(Public.data(), Private.data(), Message.size(), reinterpret_cast<const uint8_t *>(Message.data()),
                      Signature);
  std::string Trailer(reinterpret_cast<const char *>(Signature), SignatureSize);
  Trailer.append(reinterpret_cast<const char *>(Public.data()), PublisherKeySize);
  Trailer.append(TrailerMagic);
  return Trailer;
}

std::string publisherKeyHex(const PublisherKey &Key) {
  static const char Digits[] = "0123456789abcdef";
  std::string Hex;
  for (uint8_t B : Key) {
    Hex += Digits[B >> 4];
    Hex += Digits[B & 15];
  }
  return Hex;
}

// Takes exactly 64 digits of either case. On false, Key may already hold the bytes parsed before
// the bad digit, so use it only after true.
bool publisherKeyFromHex(std::string_view Hex, PublisherKey &Key) {
  if (Hex.size() != 2 * PublisherKeySize)
    return false;
  auto Nibble = [](char C) {
    return C >= '0' && C <= '9' ? C - '0' : C >= 'a' && C <= 'f' ? C - 'a' + 10 : C >= 'A' && C <= 'F' ? C - 'A' + 10 : -1;
  };
  for (size_t I = 0; I < PublisherKeySize; ++I) {
    const int High = Nibble(Hex[2 * I]), Low = Nibble(Hex[2 * I + 1]);
    if (High < 0 || Low < 0)
      return false;
    // The digits "a7" give 10 << 4 | 7, which is 167.
    Key[I] = uint8_t(High << 4 | Low);
  }
  return true;
}

std::vector<PublisherKey> trustedPublisherKeys() {
  std::vector<PublisherKey> Keys;
  HKEY Key = nullptr;
  // A missing key gives an empty list, with which checkInstallerSignature accepts nothing.
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, PublisherKeysKey, 0, KEY_READ, &Key) != ERROR_SUCCESS)
    return Keys;
  for (DWORD Index = 0;; ++Index) {
    char Name[256];
    DWORD NameLength = sizeof Name;
    BYTE Data[256];
    DWORD DataLength = sizeof Data, Type = 0;
    if (RegEnumValue(Key, Index, Name, &NameLength, nullptr, &Type, Data, &DataLength) != ERROR_SUCCESS)
      break;
    PublisherKey Parsed;
    // Registry strings need not end in a zero, so the length search is bounded by the bytes
    // returned. Values of another type or with malformed digits are skipped.
    if (Type == REG_SZ && publisherKeyFromHex(std::string_view(reinterpret_cast<const char *>(Data),
                                                               strnlen(reinterpret_cast<const char *>(Data), DataLength)),
                                              Parsed))
      Keys.push_back(Parsed);
  }
  RegCloseKey(Key);
  return Keys;
}

bool trustPublisherKey(const std::string &Name, const PublisherKey &Key) {
  HKEY Handle = nullptr;
  if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, PublisherKeysKey, 0, nullptr, 0, KEY_WRITE, nullptr, &Handle, nullptr) !=
      ERROR_SUCCESS)
    return false;
  const std::string Hex = publisherKeyHex(Key);
  // The size includes the terminating zero: 64 digits and 1 make 65 bytes. An existing value of
  // the same name is replaced.
  const bool Ok = RegSetValueEx(Handle, Name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE *>(Hex.c_str()),
                                DWORD(Hex.size() + 1)) == ERROR_SUCCESS;
  RegCloseKey(Handle);
  return Ok;
}

} // namespace tavisk
