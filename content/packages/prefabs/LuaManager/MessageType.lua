-- Message codes of the game connection and paths of the game's HTTP API, in one place.
-- Children of the Lua manager made after this one see this table as `messageType`.

Game = {
  HeartBeat = 1001,   -- answered by the shell itself
  HeartReply = 1002,
  Login = 4501,       -- LoginCm / LoginSm
  OtherLogin = 4503,  -- handled by the shell: the account logged in elsewhere
  RoleInfo = 4504,
  Chat = 4505,
}

Http = {
  GetTask = "/app/task/getTask",
  GetUser = "/app/user/get",
  ShopAll = "/app/shop/getAll",
  FriendList = "/app/friends/friendList",
  NowTime = "/app/system/getNowTime",
}
