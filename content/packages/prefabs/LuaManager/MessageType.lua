-- Paths of the game's HTTP API in one place. The game connection's codes are the shell's
-- MsgType table (MsgType.LoginRequest, MsgType.FeedFood ...); 1001/1002 (heartbeat) and 4503
-- (logged in elsewhere) are handled by the shell itself. Children of the Lua manager made
-- after this one see this table as `messageType`.

Http = {
  GetTask = "/app/task/getTask",
  GetUser = "/app/user/get",
  GetRole = "/app/user/getRole",
  ShopAll = "/app/shop/getAll",
  FriendList = "/app/friends/friendList",
  NowTime = "/app/system/getNowTime",
}
