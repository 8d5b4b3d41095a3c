/*
 * Compile-time constants for both ends of a server call. A request takes an operation path from
 * one of the two path tables and appends it to a base address. When the reply is read into the
 * models, its `resultcode` is checked against the numbers in `ErrorCode`, and on a failure its
 * `message` is matched against that struct's text codes. The small tables at the end give names to
 * plain integers such as those the models carry for gender, marriage and user source. Nothing here
 * holds changing state, and the name/value arrays list the same constants for code that looks them
 * up at run time.
 */
#pragma once
// The game server's HTTP API vocabulary: the operation paths, the paths the shell composes
// itself, the error codes of the reply envelope and the small constant tables shared with the
// server. Paths are sent byte for byte as they stand, odd spellings included: the server
// routes on them.
#include <array>
#include <cstdint>
#include <string_view>

namespace lifeshell {

// One row of the lookup tables: a constant's name paired with its text. Both members are views
// that own nothing, so a row may only point at text that outlives it. String literals do, whereas
// a row built from a temporary std::string would dangle as soon as that string is destroyed.
struct NamedText {
  std::string_view name;
  std::string_view value;
};

// Operation paths, appended to the game server's API base address.
struct HttpMsgType {
  // `ShellHttpPath` has a constant of the same name with a different path,
  // "/tool/upgrade/getAppUpgradeInfo", so the struct qualifier decides which route is called. Like
  // the other paths it brings its own leading slash, so a base address ending in one would produce
  // a double slash.
  static constexpr std::string_view AppUpgradeInfo = "/app/upgrade/getAppUpgradeInfo";
  static constexpr std::string_view auth_reslogin = "/app/account/reslogin";
  // The constant and its path spell the last word differently, `Unique` against `Unqiue`. The path
  // therefore can't be rebuilt from the name, and aligning the two would change the route that is
  // requested.
  static constexpr std::string_view auth_resloginUnique = "/app/account/resloginUnqiue";
  static constexpr std::string_view auth_getAccount = "/app/account/getAccount";
  static constexpr std::string_view auth_login = "/app/account/login";
  static constexpr std::string_view weixinLogin = "/app/account/weixinLogin";
  static constexpr std::string_view accountLogin = "/app/account/accountLogin";
  static constexpr std::string_view bingUser = "/app/account/bingUser";
  static constexpr std::string_view registerUser = "/app/account/register";
  static constexpr std::string_view updatePwd = "/app/account/updatePwd";
  static constexpr std::string_view changeAccount = "/app/account/changeAccount";
  static constexpr std::string_view changeWeixin = "/app/account/changeWeixin";
  // Same path as `registerUser`, so a search of the table by path can't tell the two names apart.
  // A change to one constant has to be made to the other as well if they are to stay on one route.
  static constexpr std::string_view RegisterAccount = "/app/account/register";
  static constexpr std::string_view getMsg = "/app/system/getMsg";
  static constexpr std::string_view ProductAll = "/app/shop/getAll";
  static constexpr std::string_view Share = "/app/system/share";
  static constexpr std::string_view GetConfigInfo = "/app/system/getConfigInfo";
  static constexpr std::string_view FeedbackInsert = "/app/feedback/insert";
  static constexpr std::string_view InitTask = "/app/task/initTask";
  static constexpr std::string_view StartTask = "/app/task/startTask";
  static constexpr std::string_view GetTask = "/app/task/getTask";
  static constexpr std::string_view GetEventRemind = "/app/event/getEventRemind";
  static constexpr std::string_view GetLoginTask = "/app/task/getLoginTask";
  static constexpr std::string_view GetRole = "/app/user/getRole";
  static constexpr std::string_view GetUser = "/app/user/get";
  static constexpr std::string_view BuyProduct = "/app/shop/buyProduct";
  static constexpr std::string_view GetMyProduct = "/app/shop/getByRoleProductId";
  static constexpr std::string_view GetAllProductList = "/app/shop/getAllProductList";
  static constexpr std::string_view GetAllGood = "/app/shop/getAllGood";
  static constexpr std::string_view GetGuideSnacks = "/app/shop/getGuideSnacks";
  // Name and path share no wording here, so a request seen as "getCapAll2" has to be traced back
  // by its value. `GetMyProduct`, whose path ends in "getByRoleProductId", is a similar case.
  static constexpr std::string_view GetChargeProduct = "/app/pay/getCapAll2";
  static constexpr std::string_view GetAlbumList = "/app/goods/albumList";
  static constexpr std::string_view GetTreaureList = "/app/goods/treaureList";
  static constexpr std::string_view GetFriendList = "/app/friends/friendList";
  static constexpr std::string_view RandomUserList = "/app/user/randomUserList";
  static constexpr std::string_view GetFriendApplyList = "/app/friends/friendApplyList";
  static constexpr std::string_view GetUserList = "/app/user/userList";
  static constexpr std::string_view FriendApply = "/app/check/friendApply";
  static constexpr std::string_view FriendUpdateStatus = "/app/check/updateStatus";
  static constexpr std::string_view ChangeGold = "/app/record/changeGold";
  static constexpr std::string_view RecvGold = "/app/record/recvGold";
  static constexpr std::string_view GetSendNum = "/app/record/sendNum";
  static constexpr std::string_view FriendAgeList = "/app/rank/searchFriendAgeList";
  static constexpr std::string_view WorldAgeList = "/app/rank/searchWorldAgeList";
  static constexpr std::string_view FriendGoldList = "/app/rank/searchFriendGoldList";
  static constexpr std::string_view WorldGoldList = "/app/rank/searchWorldGoldList";
  static constexpr std::string_view updateMotto = "/app/user/updateMotto";
  static constexpr std::string_view OppositeUserList = "/app/user/oppositeUserList";
  static constexpr std::string_view RandomOppositeUserList = "/app/user/randomOppositeUserList";
  static constexpr std::string_view UpdateProposeStatus = "/app/check/updateProposeStatus";
  static constexpr std::string_view ProposeApply = "/app/check/proposeApply";
  static constexpr std::string_view QiuhunList = "/app/family/qiuhunList";
  static constexpr std::string_view FamilyMemberList = "/app/family/familyMemberList";
  static constexpr std::string_view FamilyStoreAsset = "/app/family/storeAsset";
  static constexpr std::string_view FamilyMarry = "/app/family/marry";
  static constexpr std::string_view FamilyMarryDetail = "/app/family/marryDetail";
  static constexpr std::string_view JieGuoList = "/app/fruit/jieGuoList";
  static constexpr std::string_view HarvestGuo = "/app/fruit/harvestGuo";
  static constexpr std::string_view UpdateName = "/app/user/updateName";
  // The last segment equals that of `UpdateName`; only "/app/family" against "/app/user" separates
  // them. Match on the whole path, because a comparison of the last segment would mix up the two
  // operations.
  static constexpr std::string_view UpdateChildName = "/app/family/updateName";
  static constexpr std::string_view PlaceProduct = "/app/shop/placeUseProduct";
  // `HelpPlaceUseGoods` ends in the same "placeUseGoods" but sits under "/app/figureevent", so the
  // two constants aren't interchangeable.
  static constexpr std::string_view PlaceUseGoods = "/app/shop/placeUseGoods";
  static constexpr std::string_view PlaceUseProductOpposite = "/app/shop/placeUseProductOpposite";
  static constexpr std::string_view PackProduct = "/app/shop/packUseProduct";
  static constexpr std::string_view PackProductOpposite = "/app/shop/packProductOpposite";
  static constexpr std::string_view DepositSnacksGold = "/app/record/depositSnacksGold";
  static constexpr std::string_view FinishEvent = "/app/event/finishEvent";
  static constexpr std::string_view SelectSchool = "/app/event/selectSchool";
  static constexpr std::string_view SelectYanWork = "/app/event/selectYanWork";
  static constexpr std::string_view UseRenamingCard = "/app/user/useRenamingCard";
  static constexpr std::string_view UseSexCard = "/app/user/useSexCard";
  static constexpr std::string_view UseCold = "/app/shop/useCold";
  static constexpr std::string_view UseTicket = "/app/shop/useTicket";
  static constexpr std::string_view UseElixir = "/app/shop/useElixir";
  static constexpr std::string_view UserRank = "/app/user/userRank";
  static constexpr std::string_view GetNowTime = "/app/system/getNowTime";
  static constexpr std::string_view AnnouncementList = "/app/announcement/list";
  static constexpr std::string_view ReadAnouncement = "/app/announcement/readAnouncement";
  static constexpr std::string_view MessageList = "/app/message/list";
  static constexpr std::string_view ReadMessage = "/app/message/read";
  static constexpr std::string_view SendMessage = "/app/message/send";
  static constexpr std::string_view ReplyMessage = "/app/message/reply";
  static constexpr std::string_view SalaryList = "/app/salary/list";
  static constexpr std::string_view ReceSalary = "/app/salary/receSalary";
  static constexpr std::string_view GetMailNum = "/app/mail/getNum";
  static constexpr std::string_view GetMessageNum = "/app/mail/getMessageNum";
  static constexpr std::string_view GetSalaryNum = "/app/mail/getSalaryNum";
  static constexpr std::string_view GetUseProduct = "/app/shop/getUseProduct";
  static constexpr std::string_view RefreshTotalSset = "/app/user/getTotalSset";
  static constexpr std::string_view ValidateDuiHuanMa = "/app/user/validateDuiHuanMa";
  static constexpr std::string_view VisitorInvite = "/app/visitor/invite";
  static constexpr std::string_view DelFriend = "/app/friends/delFriend";
  static constexpr std::string_view BreakLover = "/app/family/breakLover";
  static constexpr std::string_view Divorce = "/app/family/divorce";
  // The path has a lower-case d in "applydivorce" while the constant has a capital. Path
  // comparison is case-sensitive in string_view, so the difference matters in lookups too.
  static constexpr std::string_view ApplyDivorce = "/app/family/applydivorce";
  static constexpr std::string_view TutorialAwardGold = "/app/record/tutorialAwardGold";
  // Differs from `FeedbackInsert` only by the capital B and holds the same path. With
  // `registerUser` and `RegisterAccount` this makes two shared paths, so the 111 names cover 109
  // distinct paths.
  static constexpr std::string_view FeedBackInsert = "/app/feedback/insert";
  static constexpr std::string_view GetCheckNum = "/app/check/getFriendApplyNum";
  static constexpr std::string_view PayTest = "/app/pay/paytest";
  static constexpr std::string_view ChildList = "/app/family/searchChildList";
  static constexpr std::string_view GetCheckLog = "/app/check/getCheckLog";
  static constexpr std::string_view GetCountTime = "/app/check/getCountTime";
  static constexpr std::string_view CancelDivorce = "/app/family/cancelDivorce";
  static constexpr std::string_view ChildListDis = "/app/family/searchChildListDis";
  static constexpr std::string_view RecvGardenerGold = "/app/record/recvGardenerGold";
  static constexpr std::string_view GetFamilyStatus = "/app/family/getFamilyStatus";
  static constexpr std::string_view GameOver = "/app/user/gameOver";
  static constexpr std::string_view GetProduct = "/app/shop/getElixir";
  static constexpr std::string_view GetImmortalProductList = "/app/shop/getElixirList";
  static constexpr std::string_view HelpPlaceUseGoods = "/app/figureevent/placeUseGoods";
  // The last of the 111 operations. A new constant also needs a row in the table behind `All()`
  // and a larger array size in its declaration: too many initializers for a std::array don't
  // compile, but too few do, and leave trailing rows with empty names and values.
  static constexpr std::string_view EndGuide = "/app/system/endGuide";

  // Every operation in catalogue order (the two shared paths appear under both names).
  static const std::array<NamedText, 111>& All();
};

// Paths the shell composes itself, each appended to the base named beside it.
struct ShellHttpPath {
  static constexpr std::string_view CenterLogin = "/auth/tovixLogin";              // user center
  static constexpr std::string_view HomeGoogleLogin = "/app/account/homeGoogleLogin";  // game API
  static constexpr std::string_view HomeFaceBookLogin = "/app/account/homeFaceBookLogin";
  // A separate route from `HomeGoogleLogin` although both go to the game API; the same split
  // exists between the two FaceBook constants.
  static constexpr std::string_view GoogleLogin = "/app/account/googleLogin";      // game API
  static constexpr std::string_view FaceBookLogin = "/app/account/faceBookLogin";
  static constexpr std::string_view LoginQueue = "/gateway/logic/queue";           // gateway
  // The trailing slash is part of the constant, so a segment added behind it must not bring
  // another one.
  static constexpr std::string_view CenterInfo = "/gateway/routing/getCenterInfo/";  // gateway
  static constexpr std::string_view AppUpgradeInfo = "/tool/upgrade/getAppUpgradeInfo";  // center
  static constexpr std::string_view GameNewsByVersion = "/tool/gamenews/getByVersion";  // center
  static constexpr std::string_view DeviceStats = "/stats/base/deviceStats";       // centerUrl

  // The size is part of the return type and has to follow the number of constants above, currently
  // ten.
  static const std::array<NamedText, 10>& All();
};

// Envelope codes: two numbers, and the texts the server puts into `message` on a failure.
struct ErrorCode {
  // Also the default of `resultcode` in the models, so a typed reply that lacks the key ends up
  // with this value and fails `CheckCode()`.
  static constexpr int Illegible = 0;
  // `CheckCode()` in the models compares with a literal 1 rather than with this constant, so the
  // two have to be kept equal by hand.
  static constexpr int Success = 1;

  // From here on the codes are text, because they are matched against the string `message` and not
  // against the integer `resultcode`. A comparison must cover the whole text.
  static constexpr std::string_view GoldNotEnough = "1001";
  static constexpr std::string_view Send = "1002";
  static constexpr std::string_view RecvFull = "1003";
  // The numbering skips 1004, so a code can't be turned into a position by subtracting 1001:
  // "1005" is the fourth constant, at index 3, not 4.
  static constexpr std::string_view AlreadyBing = "1005";
  static constexpr std::string_view UserLoginExist = "1006";
  static constexpr std::string_view AccountNotExist = "1007";
  static constexpr std::string_view AccountForbidden = "1008";
  static constexpr std::string_view PwdWrong = "1009";
  static constexpr std::string_view PwdInconsistency = "1010";
  static constexpr std::string_view StockInsufficient = "1011";
  static constexpr std::string_view PlaceError = "1012";
  static constexpr std::string_view NotSupportOperator = "1013";
  static constexpr std::string_view AlreadyBingWeixin = "1014";
  static constexpr std::string_view ThesaurusError = "1015";
  static constexpr std::string_view DeathError = "1016";
  static constexpr std::string_view FriendLimitSelf = "1017";
  static constexpr std::string_view FriendLimitOther = "1018";
  static constexpr std::string_view NameExist = "1019";
  static constexpr std::string_view Divorced = "1020";
  static constexpr std::string_view Engaged = "1021";
  static constexpr std::string_view BreakLove = "1022";
  static constexpr std::string_view Marryed = "1023";
  static constexpr std::string_view InventoryNotEnough = "1024";
  // Follows "1024" directly, so a range check from the first code to the last would also accept
  // the unnamed values in between.
  static constexpr std::string_view MoneyEnough = "1067";

  // The text codes in table order, for scripts and lookups.
  static const std::array<NamedText, 24>& Texts();
};

// The closed-session code of the envelope.
inline constexpr int kResultCodeServerClosed = -401;

// A model's `gender` starts at 0, so a reply without that key reads as `MAIL` and not as
// `UNKNOWN`. Code that must tell the two apart can't rely on the model's default.
struct GenderType {
  static constexpr int MAIL = 0;
  static constexpr int FEMAIL = 1;
  static constexpr int UNKNOWN = 2;
};

// Zero is a real state here, so a zero-initialised status can't be told from `applyIng`.
struct CheckStatus {
  static constexpr int applyIng = 0;
  static constexpr int Adopt = 1;
  static constexpr int Refuse = 2;
};

// The numbers are labels, not a progression: `DivorceIng` is 3 and comes after `Divorce` at 2.
// Compare for equality, since a test such as `status >= Marry` is also true for 2 and 3.
struct MarryStatus {
  static constexpr int Unmarried = 0;
  static constexpr int Marry = 1;
  static constexpr int Divorce = 2;
  static constexpr int DivorceIng = 3;
};

struct RoleCode {
  // Has 64 bits like the models' integer `roleId` members, so the two compare without a
  // conversion. `PlaceFoodResult::RoleState` keeps its `roleId` as text, which must be converted
  // first.
  static constexpr std::int64_t wangfuguiId = 1000000;
};

// The models hold `userSource` as a plain int, and a scoped enum needs an explicit cast in both
// directions. With int as the fixed underlying type, casting an unlisted number such as 7 is valid
// but matches no enumerator, so a switch needs a fallback. A missing key leaves 0, which is
// `NONE`.
enum class UserSource : int { NONE = 0, Tourist = 1, Weixin = 2, Account = 3, FaceBook = 4, IOS = 5, Google = 6 };

}  // namespace lifeshell
