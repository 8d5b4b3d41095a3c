// SHA-256 and Ed25519 signatures of files.
#include "platform/crypto/signing.h"

#include <gtest/gtest.h>

#include "platform/crypto/crypto.h"

namespace pc = platform::crypto;

TEST(Sha256, KnownDigestsWholeAndInPieces) {
  EXPECT_EQ(pc::toHex(pc::sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(pc::toHex(pc::sha256("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  pc::Sha256 pieces;
  pieces.update("a");
  pieces.update("");
  pieces.update("bc");
  EXPECT_EQ(pieces.finish(), pc::sha256("abc"));
}

TEST(Ed25519, ASignedFileVerifiesOnlyAsItWasSigned) {
  const auto keys = pc::ed25519Generate();
  const auto other = pc::ed25519Generate();
  ASSERT_TRUE(keys && other);
  EXPECT_EQ(keys->publicKey.size(), 32u);
  EXPECT_EQ(pc::ed25519PublicKey(keys->privateKeyPem), keys->publicKey);
  const std::string list = R"({"crcs":[]})";
  const auto signature = pc::ed25519Sign(keys->privateKeyPem, pc::signedFileMessage("bundle-info list", list));
  ASSERT_TRUE(signature);
  const std::string file = pc::signatureFileText(*signature);
  const std::string key = pc::base64Encode(keys->publicKey);

  struct Case {
    const char* what;
    std::string key, kind, bytes, signature;
    bool verifies;
    std::string error;
  };
  const Case cases[] = {
      {"as signed", key, "bundle-info list", list, file, true, ""},
      {"one byte changed", key, "bundle-info list", list + " ", file, false, "the signature does not match"},
      {"another kind of file", key, "main manifest", list, file, false, "the signature does not match"},
      {"another key", pc::base64Encode(other->publicKey), "bundle-info list", list, file, false,
       "the signature does not match"},
      {"no key", "", "bundle-info list", list, file, false, "no valid public key"},
      {"a key of the wrong size", pc::base64Encode("short"), "bundle-info list", list, file, false,
       "no valid public key"},
      {"not a signature", key, "bundle-info list", list, "<html>404</html>", false, "not a signature file"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(pc::verifySignedFile(c.key, c.kind, c.bytes, c.signature, &error), c.verifies) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
  }
  EXPECT_FALSE(pc::ed25519Sign("-----BEGIN PRIVATE KEY-----\nnot a key\n-----END PRIVATE KEY-----\n", "x"));
}
