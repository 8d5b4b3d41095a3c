-- The main screen. The session opens it with the first task; it then connects the game's
-- WebSocket (the address came with the update reply), logs in there and exchanges a few
-- game messages. Message bodies are built here with string.pack: numbers big-endian,
-- texts as a presence byte, a 4-byte length and the UTF-8 bytes, ids as texts.

local function label(path) return self.transform:Find(path).sceneObject:GetComponent("Label") end

local function text(s)
  if s == nil then return string.pack("B", 0) end
  return string.pack(">Bs4", 1, s)
end

local function readText(body, at)
  local present, next = string.unpack("B", body, at)
  if present == 0 then return nil, next end
  return string.unpack(">s4", body, next)
end

local connected = false

-- LoginCm: userId, nickname, roleId, familyId, marryId, token.
local function loginBody()
  local p = models.player
  return text(tostring(MainPlayer.it.userId or p.userId or "0")) .. text(p.nickname) .. text(tostring(p.roleId)) ..
         text("0") .. text("0") .. text(MainPlayer.it.token or "")
end

local function onLogin(msg)
  local code = string.unpack(">i4", msg:GetBytes())
  common.say("game server: login " .. (code == 1 and "accepted" or ("refused, code " .. code)))
  if code ~= 1 then return end
  NetProcess.SendRequest(messageType.Game.RoleInfo, text(tostring(models.player.roleId)), function(reply)
    local bytes = reply:GetBytes()
    local ok = string.unpack(">i4", bytes)
    common.say("game server: role " .. tostring(readText(bytes, 5)) .. " (status " .. ok .. ")")
  end)
  NetProcess.SendRequest(messageType.Game.Chat, text("hello from the spring garden"), function(reply)
    local said = readText(reply:GetBytes(), 1)
    label("chat").text = said or ""
    common.say("game server: chat echoed \"" .. tostring(said) .. "\"")
  end)
end

local function connect()
  if connected then return end
  connected = true
  local address = MainPlayer.it.wsserver
  NetProcess.RegisterCallBack(messageType.Game.Login, onLogin)
  NetProcess.SetLoginCallBack(function()
    common.say("game server: connected, logging in")
    NetProcess.SendRequest(GameMsg(messageType.Game.Login, loginBody()))
  end)
  common.say("game server: connecting to " .. tostring(address))
  NetProcess.Connect(address)
end

local function showProfile()
  server.post(messageType.Http.GetUser, {}, function(ok, user)
    if not ok then return end
    models.player.nickname = user.userName or models.player.nickname
    label("name").text = models.player.nickname
    common.say("profile: " .. models.player.nickname .. " (" .. tostring(user.userCode) .. ")")
  end)
  server.post(messageType.Http.ShopAll, {}, function(ok, products)
    if not ok then return end
    local names = {}
    for _, product in ipairs(products) do
      local picture = AssetManager.Instance:LoadTexture("UISprites/shop", product.productCode, ".png")
      table.insert(names, product.nameEn .. (picture and (" " .. picture.width .. "x" .. picture.height) or ""))
    end
    common.say("shop: " .. table.concat(names, ", "))
  end)
end

-- The season comes from a text table that the server's packages change.
local function showSeason()
  local season = tableData.load("season")
  if not season then return end
  label("season").text = season.name
  local sound = AssetManager.Instance:LoadAudio("Audios/Sound", season.sound, ".wav")
  common.say("season: " .. season.name .. ", " .. season.text ..
             (sound and string.format(" (sound %.1f s)", sound.length) or ""))
end

-- ShowAnimation(json): the session's first task, as JSON.
function ShowAnimation(json)
  local task = common.decode(json) or {}
  common.say("main screen: task " .. tostring(task.taskCode))
  showSeason()
  showProfile()
  connect()
end

-- OpenWithMask(): the guide starts on the main screen; the mask keeps the player's hands off.
function OpenWithMask()
  self.transform:Find("mask").sceneObject:SetActive(true)
  common.say("main screen under the guide's mask")
  showSeason()
  connect()
end

-- ShowStand(): after a purchase, the character stands up.
function ShowStand()
  self.transform:Find("stand").sceneObject:SetActive(true)
  common.say("main screen: the character stands")
end

function opened()
  Debug.Log("MainUI: opened")
end
