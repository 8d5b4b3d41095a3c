// The dev server against the shell's own code: the same signature, and game bodies that the
// shell's message classes write and read back from the server's replies.
#include <gtest/gtest.h>

#include <span>

#include "backend.h"
#include "core/data_form.h"
#include "frames.h"
#include "net/byte_buffer.h"
#include "net/game_web_socket_client.h"
#include "net/messages/bodies.h"
#include "net/security_util.h"
#include "signature.h"

namespace devserver {
namespace {

TEST(Interop, ShellAndServerComputeTheSameSignature) {
  // The fourth form tells sort orders apart. By UTF-8 bytes U+FF61 (EF...) comes before U+1F600
  // (F0...), but by UTF-16 units the second starts with D83D and comes first. Two sides that sort
  // keys by different units would disagree here.
  const std::vector<lifeshell::DataForm> forms = {
      {},
      {{"b", "2"}, {"a", "1"}, {"c", ""}},
      {{"access_token", "t0k"}, {"platform", "android"}, {"deviceType", "android"}, {"language", "chinese"},
       {"Zeta", "z"}, {"tuid", "2"}},
      {{"\xEF\xBD\xA1", "1"}, {"\xF0\x9F\x98\x80", "2"}, {"\xC3\xA9", "3"}, {"e", "4"}},
      {{"data", "{\"k\":\"v,w:x\"}"}, {"nickname", "\xE5\xB0\x8F\xE6\x98\x8E"}},
  };
  for (const auto& form : forms) {
    // Copies the shell's entries into the server's form type, so both functions sign the same
    // fields.
    Form fields(form.Data().begin(), form.Data().end());
    EXPECT_EQ(signForm(fields, "demoSigningKey16"),
              lifeshell::SecurityUtil::SignRequestByMd5Method(form, "demoSigningKey16"));
  }
}

std::string bytesOf(BaseModel& model) {
  ::ByteBuffer buffer;
  model.WriteTo(buffer);
  auto bytes = buffer.ToArray();
  return std::string(bytes.begin(), bytes.end());
}

// The server's reply to one framed message, as the shell would receive it.
Frame exchange(Backend& backend, int session, int code, const std::string& body) {
  // The shell's encoder frames the body and takes the message code as decimal text, so the request
  // passes through the framing that real messages use.
  std::vector<std::uint8_t> raw(body.begin(), body.end());
  auto framed = DNet::GameWebSocketClient::Encoder(std::span<const std::uint8_t>(raw), std::to_string(code));
  GameOutput out = backend.onGameData(session, std::string(framed.begin(), framed.end()));
  EXPECT_EQ(out.end, GameOutput::End::None);
  EXPECT_EQ(out.frames.size(), 1u) << code;
  FrameReader reader;
  // With no reply frame the reader stays unfed. The caller then gets a default Frame and its
  // checks fail without a crash.
  if (!out.frames.empty()) reader.feed(out.frames[0]);
  auto frame = reader.next();
  return frame ? *frame : Frame{};
}

// Sm names the shell's reply class. A body it cannot parse is reported with its message code, and
// the partly filled object is still returned.
template <class Sm>
Sm read(const Frame& frame) {
  std::vector<std::uint8_t> raw(frame.body.begin(), frame.body.end());
  auto buffer = ::ByteBuffer::FromBytes(raw);
  Sm sm;
  EXPECT_TRUE(sm.ReadFrom(buffer)) << frame.code;
  return sm;
}

TEST(Interop, ShellBodiesSurviveTheServersReplies) {
  Config config;
  // No user center login takes place in this test, so the made-up token "t" must not be checked.
  config.checkToken = false;
  Backend backend(config);
  int session = backend.openGame("test");

  LoginCm login;
  login.userId = 100001;
  login.nickname = "Demo";
  login.roleId = 3;
  login.token = "t";
  Frame answer = exchange(backend, session, 4501, bytesOf(login));
  EXPECT_EQ(answer.code, 4501);
  EXPECT_EQ(read<LoginSm>(answer).code, 1);

  FeedFoodCm feed;
  // productMy is optional and has to be given a value before its fields can be set.
  feed.productMy = Product{};
  feed.productMy->tuid = 9;
  feed.productMy->productCode = "food_apple";
  feed.roleId = 42;
  FeedFoodSm fed = read<FeedFoodSm>(exchange(backend, session, 4504, bytesOf(feed)));
  EXPECT_EQ(fed.code, 1);
  // Fatal on purpose, since the next lines dereference the optional.
  ASSERT_TRUE(fed.productMy);
  EXPECT_EQ(fed.productMy->tuid, 9);
  EXPECT_EQ(fed.productMy->productCode, "food_apple");
  EXPECT_EQ(fed.roleId, 42);

  DepositCm deposit;
  deposit.familyId = 5;
  deposit.mymoney = 10;
  deposit.showasset = "10";
  deposit.flag = true;
  DepositSm deposited = read<DepositSm>(exchange(backend, session, 4505, bytesOf(deposit)));
  EXPECT_EQ(deposited.familyId, 5);
  EXPECT_EQ(deposited.mymoney, 10);
  EXPECT_TRUE(deposited.flag);

  GiveBackFoodCm giveBack;
  giveBack.roleId = 1;
  giveBack.tuid = 9;
  EXPECT_EQ(read<GiveBackFoodSm>(exchange(backend, session, 4506, bytesOf(giveBack))).code, 1);

  QuickenCm quicken(5, 7);
  quicken.eventCode = "a";
  QuickenSm quickened = read<QuickenSm>(exchange(backend, session, 4514, bytesOf(quicken)));
  // The two constructor arguments must come back in their own fields, 5 as familyId and 7 as
  // roleId.
  EXPECT_EQ(quickened.familyId, 5);
  EXPECT_EQ(quickened.roleId, 7);
  EXPECT_EQ(quickened.eventCode, "a");
}

}  // namespace
}  // namespace devserver
