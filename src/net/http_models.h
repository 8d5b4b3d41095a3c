#pragma once
// The reply envelope of the game server's HTTP API and the typed reply models that replies
// are read into. Members are named exactly as the JSON keys they come from (odd spellings
// included: `birh`, `oppsiteStatus`, `totalSsets`) and declared in the server's order, which is
// also the order in which Json::Serializer writes them. The JSON mapping lives in
// http_models.cpp; this header stays light.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/json_value.h"
#include "platform/json/ordered_map.h"

namespace lifeshell {

// The envelope every reply comes in: { "resultcode": int, "message": text, "result": any }.
class BaseModelMap {
 public:
  explicit BaseModelMap(int resultcode);
  BaseModelMap(int resultcode, std::string message, JsonValue result);

  // Reads a reply text. Nothing, with `error` set, when the text is not a JSON object or its
  // `resultcode` is not an integer; a missing `message` is empty and a missing `result` null.
  static std::optional<BaseModelMap> Parse(std::string_view reply, std::string* error = nullptr);

  bool CheckCode() const { return resultcode == 1; }
  // `result` written back as JSON text (a text result comes back quoted).
  std::string ToResultString() const { return result.json(); }

  int resultcode = 0;
  std::string message;
  JsonValue result;
};

struct MsgResponseBase {
  std::string message;
  int resultcode = 0;
  bool CheckCode() const { return resultcode == 1; }
};

struct BaseResult : MsgResponseBase {};

struct DataResult : MsgResponseBase {
  JsonMap result;
};

struct LoginResult : MsgResponseBase {
  struct Data {
    std::string token;
    int version = 0;
    int iosVersion = 0;
    int payType = 0;
    std::string adUrl;
    std::string apkVersion;
    std::string apkIosVersion;
    std::string androidDownload;
    std::string iosDownload;
    bool isnext = false;
    std::string wsserver;
  };
  Data result;
};

struct UserResult : MsgResponseBase {
  struct User {
    std::string userlogin;
    std::string userName;
    std::string photoLink;
    int userType = 0;
    int userSource = 0;
    std::string deviceId;
    std::string userCode;
    int flag = 0;
  };
  User result;
};

struct ProductResult : MsgResponseBase {
  struct Product {
    int tuid = 0;
    std::string nameCh;
    int productType = 0;
    std::string nameEn;
    std::string productCode;
    float price = 0;
    int degree = 0;
    float health = 0;
    int nutritional = 0;
    int isBuy = 0;
    std::string introduce;
    std::string introduceEn;
  };
  std::vector<Product> result;
};

struct ProductInfoResult : MsgResponseBase {
  struct Product : ProductResult::Product {
    std::int64_t createby = 0;
  };
  Product result;
};

struct UseProductResult;

struct UserProfileResult : MsgResponseBase {
  struct DailyGift {
    int runningDay = 0;
    int allowBuy = 0;
  };
  struct MonthlyCard {
    int overDay = 0;
    int rewardStatus = 0;
  };
  struct FreeAd {
    int overDay = 0;
  };
  struct DailyLottery {
    int overTimes = 0;
    int totalTimes = 0;
    int adTimes = 0;
  };
  struct ShopFlagData {
    int tuid = 0;
    int icon = 0;
  };
  struct medalInfo {
    int diffCharitable = 0;
    bool showFlag = false;
  };
  // Split in two only because the record description takes at most 52 members at once;
  // UserProfile holds every field, in the server's order.
  struct UserProfileHead {
    bool serverSame = false;
    int ageProcess = 0;
    bool isFriend = false;
    std::int64_t roleId = 0;
    std::int64_t userId = 0;
    std::string createTime;
    int gender = 0;
    int stage = 0;
    int maxAge = 0;
    std::string education;
    int totalSsets = 0;
    int totalCharm = 0;
    int totalDonation = 0;
    std::string motto;
    std::string memorable;
    std::string nickname;
    std::string daddyname;
    int age = 0;
    int smallchange = 0;
    bool isEffect = false;
    bool isMarry = false;
    std::string photoLink;
    int reincarnationCount = 0;
    std::string healthyStr;
    std::string maritalStr;
    std::string spouseStr;
    int childNum = 0;
    int friendNum = 0;
    std::string birth;
    std::string userCode;
    int marryStatus = 0;
    int marryNum = 0;
    int divorceNum = 0;
    bool updateName = false;
    int roleStatus = 0;
    int workStatus = 0;
  };
  struct UserProfile : UserProfileHead {
    JsonMap bag;
    int totalAssets = 0;
    int vehicleCount = 0;
    int furnitureCount = 0;
    int clothingCount = 0;
    int figure = 0;
    int subscribeDay = 0;
    int subscribeHour = 0;
    bool subscribe = false;
    int isBuySubscribe = 0;
    std::string memorableEn;
    int totalGold = 0;
    std::int64_t effectTime1 = 0;
    std::int64_t effectTime2 = 0;
    std::int64_t effectTime3 = 0;
    int foodId = 0;
    std::int64_t familyId = 0;
    int figuretype = 1;
    int prestige = 0;
    int temperament = 0;
    int goodPeopleNum = 0;
    int nutritional = 0;
    std::string appellation;
    int firstpay = 0;
    DailyGift dailyGift;
    MonthlyCard monthlyCard;
    FreeAd freeAd;
    DailyLottery dailyLottery;
    std::vector<ShopFlagData> shopFlag;
    int foodPositionNum = 0;
    platform::json::OrderedMap<std::string, medalInfo> medalInfoVoMap;

    int figureType() const { return figuretype; }
    void setFigureType(int value) { figuretype = value; }
    // Empty (null) the bag's entries: "snacks" and "cordial", "food", "opposite" where
    // present; "cold" always.
    void ClearBagCarry();
    void ClearFood();
    void ClearOpposite();
    void ClearCold();
    // {tuid, productCode} under "food" when `location` is 1, else under "opposite".
    void UpdateBagFood(const ProductInfoResult::Product& product, int location);
    // {tuid, productCode, createby} of the used item under "food", and of the partner's item
    // under "opposite" when the use touched it.
    void UpdateBagFood(const UseProductResult& product);
    void UpdateBagCold(int tuid, const std::string& productCode);
    // The "cold" entry; nothing when the bag or the entry is missing.
    std::optional<JsonValue> GetCold() const;
  };
  UserProfile result;
};

struct MyProductResult : MsgResponseBase {
  struct Data {
    int tuid = 0;
    int productId = 0;
    int shuliang = 0;
    std::int64_t roleId = 0;
  };
  Data result;
};

struct ProductListResult : MsgResponseBase {
  struct Data {
    int tuid = 0;
    std::string nameCh;
    int productType = 0;
    std::string nameEn;
    std::string productCode;
    int price = 0;
    int degree = 0;
    std::string introduce;
    std::string introduceEn;
    int shuliang = 0;
    int donation = 0;
  };
  std::vector<Data> result;
};

struct GoodsListResult : MsgResponseBase {
  struct Data {
    int tuid = 0;
    std::string nameCh;
    int goodsType = 0;
    std::string nameEn;
    std::string goodsCode;
    int stage = 0;
    int price = 0;
    int shuliang = 0;
    std::string remark2;
    std::string remark2En;
    std::string remark;
    std::string remarkEn;
    std::int64_t created = 0;
  };
  std::vector<Data> result;
};

struct ProductBuyResult : MsgResponseBase {
  struct Data {
    int totalSsets = 0;
    std::string nameCh;
    std::string nameEn;
    float price = 0;
  };
  Data result;
};

struct ChargeProductResult : MsgResponseBase {
  struct Product {
    std::string productCode;
    int productType = 0;
    int money = 0;
    int shuliang = 0;
    int iosTuid = 0;
    int tuid = 0;
  };
  struct Activity {
    int productId = 0;
    int paType = 0;
    std::string acImg;
    std::string jsonData;
  };
  struct DataResult {
    std::vector<Product> data;
    std::vector<Activity> activityList;
    int freeReceive = 0;
  };
  DataResult result;
};

struct SnacksCordialProduct : MsgResponseBase {
  struct Data {
    JsonMap snacks;
    JsonMap cordial;
  };
  Data result;
};

struct ColdProduct : MsgResponseBase {
  JsonMap result;
};

struct UseProductResult : MsgResponseBase {
  struct Data {
    int tuid = 0;
    std::string productCode;
    std::int64_t createby = 0;
  };
  struct Opposite {
    int tuid = 0;
    std::string productCode;
    std::int64_t createby = 0;
  };
  Data result;
  std::optional<Opposite> opposite;  // only when the use also touched the partner's item
};

struct UseProductResult2 : MsgResponseBase {
  struct Product {
    int tuid = 0;
    std::string productCode;
    int productType = 0;
    std::int64_t roleId = 0;
    std::int64_t createby = 0;
  };
  struct Data {
    Product result;
    std::optional<Product> opposite;
  };
  Data result;
};

struct PlaceFoodResult : MsgResponseBase {
  struct RoleState {
    std::string roleId;
    int roleStatus = 0;
  };
  struct Data {
    int self = 0;
    int other = 0;
    int eventCountEnd = 0;
    JsonMap task;
    RoleState selfstatus;
    RoleState oppsiteStatus;
  };
  Data result;
};

struct FriendResult : MsgResponseBase {
  struct Data {
    std::int64_t roleId = 0;
    int gender = 0;
    std::string nickname;
    int age = 0;
    int price = 0;
    std::string photoLink;
    int stage = 0;
    int recvnum = 0;
    int sendnum = 0;
    int roleStatus = 0;
    int marryStatus = 0;
  };
  std::vector<Data> result;
};

struct SendNumResult : MsgResponseBase {
  struct Data {
    int sendNum = 0;
    int maxGoldNum = 0;
  };
  Data result;
};

struct RankResult : MsgResponseBase {
  struct Data {
    int rank = 0;
    std::int64_t roleId = 0;
    std::string photoLink;
    int age = 0;
    std::string name;
    int gender = 0;
    int stage = 0;
    int totalSsets = 0;
  };
  std::vector<Data> result;
};

struct ApplyCheckResult : MsgResponseBase {
  struct Data {
    int friend_ = 0;  // JSON key "friend" (a C++ keyword)
    int qiuhun = 0;
  };
  Data result;
};

struct CheckLogResult : MsgResponseBase {
  struct Data {
    std::int64_t tuid = 0;
    std::string created;
    std::string updated;
    int applyType = 0;
    int status = 0;
  };
  Data result;
};

struct FamilyMemberResult : MsgResponseBase {
  struct Data {
    std::int64_t tuid = 0;
    std::int64_t roleId = 0;
    std::string photoLink;
    int age = 0;
    std::string nickname;
    int gender = 0;
    int assets = 0;
    int figure = 0;
    int figureType = 0;
  };
  struct Result {
    std::vector<Data> list;
    int marryAsset = 0;
  };
  Result result;
};

struct FamilyStoreResult : MsgResponseBase {
  struct Data {
    int asset = 0;
    std::string showasset;
    bool flag = false;
    int asset2 = 0;
  };
  Data result;
};

struct FamilyMarryResult : MsgResponseBase {
  struct Child {
    std::string name;
    int gender = 0;
    int age = 0;
    std::string birh;
  };
  struct Data {
    std::vector<FamilyMemberResult::Data> memberList;
    std::vector<Child> childList;
    std::string marryDate;
    int level = 0;
    int intimate = 0;
    int nextIntimate = 0;
    std::vector<std::string> unlockGame;
    int familyUpgrade = 0;
  };
  Data result;
};

struct ChildResult : MsgResponseBase {
  struct Child {
    std::int64_t tuid = 0;
    std::string name;
    int gender = 0;
    std::string birh;
    int age = 0;
    int status = 0;
  };
  std::vector<Child> result;
};

struct MarrySuccessResult : MsgResponseBase {
  struct Data {
    std::int64_t eventId = 0;
    std::string content;
  };
  Data result;
};

struct ApplyDivoceResult : MsgResponseBase {
  struct Data {
    std::int64_t eventId = 0;
    int childNum = 0;
  };
  Data result;
};

struct ApplyDivorceDataResult : MsgResponseBase {
  struct Data {
    int time = 0;
    std::int64_t applyId = 0;
  };
  Data result;
};

struct AssetResult : MsgResponseBase {
  struct Data {
    std::int64_t eventId = 0;
    int asset = 0;
    int myasset = 0;
  };
  Data result;
};

struct GameOverResult : MsgResponseBase {
  struct Data {
    std::int64_t eventId = 0;
    std::string content;
    std::int64_t roleId = 0;
  };
  Data result;
};

struct JoyfulFruitResult : MsgResponseBase {
  struct Data {
    std::int64_t tuid = 0;
    int orderNo = 0;
  };
  std::vector<Data> result;
};

struct AnnouncementResult : MsgResponseBase {
  struct Data {
    std::int64_t tuid = 0;
    std::string content;
    std::string created;
    std::string title;
    int type = 0;
    bool read = false;
    std::vector<JsonMap> bagList;
  };
  std::vector<Data> result;
};

struct MessageResult : MsgResponseBase {
  struct Data {
    std::int64_t tuid = 0;
    std::string content;
    std::string created;
    bool isRead = false;
    std::string nickname;
  };
  std::vector<Data> result;
};

struct SalaryResult : MsgResponseBase {
  struct Data {
    std::int64_t tuid = 0;
    std::string content;
    std::string created;
    int salary = 0;
    int stageId = 0;
    std::string remark;
    int status = 0;
  };
  std::vector<Data> result;
};

struct GonggaoData {
  int channel = 0;
  std::string newsContent;
  int newsSort = 0;
  std::string newsTitle;
  std::int64_t tuid = 0;
  std::int64_t updatetime = 0;
  std::string version;
};

struct GonggaoResult : MsgResponseBase {
  std::vector<GonggaoData> result;
};

struct GoodsItem {
  std::string productCode;
  int nutritional = 0;
  int health = 0;
};

// Reads texts into models and writes models as JSON text. Defined for every model above and
// for JsonMap; the flags are accepted for the callers' sake and have no effect.
struct Json {
  // Nothing when the text is not JSON or a value has the wrong type for its member; keys
  // without a member are ignored and members without a key keep their defaults.
  template <class T>
  static std::optional<T> Deserialize(std::string_view jsonString, bool needDecrypt = false);
  // Compact JSON with members in declaration order; "" when the value cannot be written.
  template <class T>
  static std::string Serializer(const T& jsonData, bool needEncrypt = false);
};

}  // namespace lifeshell
