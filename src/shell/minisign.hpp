// Checks minisign signatures (Ed25519; "ED" signatures are over the BLAKE2b-512 digest of
// the file) against a public key, with the trusted comment's global signature.
#pragma once

#include "common/result.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vorlin::shell {

struct MinisignPublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

// The signature's trusted comment when `data` verifies, else the reason. `signature` is the
// text of a .sig file, or that text in Base64 (as update manifests carry it).
Result<std::string> minisign_verify(const MinisignPublicKey& key, std::string_view signature,
                                    std::string_view data);

}  // namespace vorlin::shell
