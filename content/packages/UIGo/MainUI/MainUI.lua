-- The main screen. The session opens it with the first task; it then connects the game's
-- WebSocket (the address came with the update reply), logs in there and exchanges a few
-- game messages. Bodies are the shell's message classes: set their fields, send them with
-- NetProcess.SendRequest, read a reply with Class():ReadFrom(msg.Content).

if common then common.skin(self.transform) end

local function label(path) return self.transform:Find(path).sceneObject:GetComponent("Label") end

local connected = false

local function loginBody()
  local p = models.player
  local cm = LoginCm()
  cm.userId = math.tointeger(tonumber(MainPlayer.it.userId or p.userId or "0")) or 0
  cm.nickname = p.nickname
  cm.roleId = p.roleId
  cm.token = MainPlayer.it.token
  return cm
end

-- After the login: feed the character an apple and put some money in the family's bank.
local function playALittle()
  local feed = FeedFoodCm()
  feed.roleId = models.player.roleId
  feed.productMy.tuid = 1
  feed.productMy.productCode = "food_apple"
  NetProcess.SendRequest(MsgType.FeedFood, feed, function(msg)
    local sm = FeedFoodSm():ReadFrom(msg.Content)
    common.say("game server: fed " .. tostring(sm.productMy.productCode) .. " (code " .. sm.code .. ")")
  end)
  local deposit = DepositCm()
  deposit.roleId = models.player.roleId
  deposit.mymoney = 100
  deposit.showasset = "1000"
  deposit.flag = true
  NetProcess.SendRequest(MsgType.Deposit, deposit, function(msg)
    local sm = DepositSm():ReadFrom(msg.Content)
    label("gold").text = tostring(sm.mymoney)
    common.say("game server: deposited " .. sm.mymoney .. ", assets " .. tostring(sm.showasset))
  end)
end

local function onLogin(msg)
  local code = LoginSm():ReadFrom(msg.Content).code
  common.say("game server: login " .. (code == 1 and "accepted" or ("refused, code " .. code)))
  if code == 1 then playALittle() end
end

local function connect()
  if connected then return end
  connected = true
  local address = MainPlayer.it.wsserver
  NetProcess.RegisterCallBack(MsgType.LoginRequest, onLogin)
  NetProcess.SetLoginCallBack(function()
    common.say("game server: connected, logging in")
    NetProcess.SendRequest(MsgType.LoginRequest, loginBody())
  end)
  common.say("game server: connecting to " .. tostring(address))
  NetProcess.Reset()  -- the silence check counts from here
  NetProcess.Connect(address)
end

-- The silence check, once a second: a connection the server ended without a word is noticed
-- when nothing has arrived for more than 5 s, and NetProcess then makes it again.
local nextBreath = 0
function update()
  if not connected or Time.time < nextBreath then return end
  nextBreath = Time.time + 1
  NetProcess.UpdateBreath()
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
  local sound = AssetManager.Instance:LoadAudio("Audios/Sound", season.sound, ".mp3")
  common.say("season: " .. season.name .. ", " .. season.text ..
             (sound and string.format(" (sound %.1f s)", sound.length) or ""))
end

-- The greeting: the welcome line fades in (its fader) while the banner rises, swells and
-- settles (a sequence); both tell when they are done.
local greeted = false
local function greet()
  if greeted then return end
  greeted = true
  local t0 = Time.time
  local welcome = self.transform:Find("welcome").sceneObject
  local image = welcome:GetComponent("Image")
  welcome:GetComponent("DOFadeComponent"):Play()
  local banner = self.transform:Find("banner").sceneObject
  banner:GetComponent("Label").text = "Welcome home"
  Tweens.Sequence()
    :Append(banner:LocalMoveTo(Vector3(0, 460, 0), 0.5):SetEase(Ease.OutBack))
    :Join(banner:ScaleTo(Vector3(1.2, 1.2, 1), 0.25))
    :Append(banner:ScaleTo(Vector3(1, 1, 1), 0.25):SetEase(Ease.InOutSine))
    :InsertCallback(0.8, function()
      common.say(string.format("main screen: the welcome faded in to %.2f after %.2f s", image.alpha, Time.time - t0))
    end)
    :AppendInterval(0.3)
    :OnComplete(function()
      common.say(string.format("main screen: the banner's sequence ended after %.2f s", Time.time - t0))
    end)
end

-- The shop's list: 240 goods on a recycling list of seven rows; the fill callback writes the
-- goods' names into the rows and hides rows past the end.
local goods = { "apple", "bread", "milk", "rice", "tea", "cake", "fish", "egg", "soup", "jam", "honey", "pear" }
local shopCount = 240
local function goodsName(index)
  return string.format("%s no. %d", goods[index % #goods + 1], index + 1)
end
local shopBuilt = false
local function buildShop()
  if shopBuilt then return end
  shopBuilt = true
  local list = self.transform:Find("shopArea/shop/items").sceneObject:GetComponent("LoopGrid")
  list:SetGrid(shopCount, function(rows, start, last)
    for k, row in ipairs(rows) do
      local index = start + k - 1
      row:SetActive(index < shopCount)
      if index < shopCount then row:Find("label"):GetComponent("Label").text = goodsName(index) end
    end
  end)
  common.say("shop: " .. shopCount .. " goods on the list, " .. list.defaultMaxLine .. " rows made for them")
end

-- The player's character: the role's profile from the server (kept as the session's), then its
-- armature by figure type, figure and action, with the player controller inside it.
local characterLoaded = false
local function loadCharacter()
  if characterLoaded then return end
  characterLoaded = true
  server.post(messageType.Http.GetRole, {}, function(ok, _, reply)
    if not ok then return end
    MainPlayer.it:setTempUserprofile(common.encode(reply))
    local p = MainPlayer.it.userProfile
    if not p then return end
    local role = ToolUtils.LoadAnim(p.figuretype, p.figure, AnimationType.eat.key, self.sceneObject,
                                    Vector3(0, -250, 0), p.roleId, 10)
    if not role then
      common.say("main screen: no character for figure " .. p.figure)
      return
    end
    local armature = role:GetComponent("Armature")
    common.say("main screen: character " .. role.name .. " plays " .. armature.lastAnimationName ..
               (armature.isPlaying and "" or " (stopped)"))
  end)
end

-- The room view below the main screen: the fruit tree to harvest and the street strip to drag.
local roomShown = false
local function showRoom()
  if roomShown then return end
  roomShown = true
  local template = AssetManager.Instance:LoadTemplate("prefabs", "RoomView")
  if not template then return end
  local room = template:Instantiate(nil)
  room.name = "RoomStage"
  local fruits = room.transform:Find("RoomView/FruitTree/Joyfulfruit").sceneObject
  common.say("room: " .. fruits.transform.childCount .. " fruits on the tree, the street strip beside it")
end

-- ShowAnimation(json): the session's first task, as JSON.
function ShowAnimation(json)
  local task = common.decode(json) or {}
  common.say("main screen: task " .. tostring(task.taskCode))
  greet()
  showSeason()
  showProfile()
  buildShop()
  loadCharacter()
  showRoom()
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

-- Every time the window is shown (also when the language window refreshes it): the texts of
-- the current language.
function onEnable()
  local texts = ConfigLoader.It
  local title = texts:getText("MainUI_title_01")
  if title then
    label("title").text = title
    common.say("main screen: the title reads \"" .. title .. "\"")
  end
  label("language").text = texts:getText("MainUI_language_01") or ""
end

UI.ClickListener.Get(self.transform:Find("language").sceneObject).onClick = function()
  LanguageUI.OpenWindow()
end

-- The chat line: what is typed into the field is said in the chat label, whose "[#name]" codes
-- become pictures of the emoji atlas.
local chatInput = self.transform:Find("chatInput").sceneObject:GetComponent("TextInput")
chatInput:AddSubmit(function()
  local chat = self.transform:Find("chat").sceneObject:GetComponent("UIEmojiLabel")
  chat.text = chatInput.value
  chat:UpdateLayout()
  common.say("chat: \"" .. chatInput.value .. "\" prints as \"" .. chat.curEmojText .. "\"")
  chatInput.value = ""
end)

function opened()
  Debug.Log("MainUI: opened")
end

-- The share button: a screenshot of this screen, then the share window over it; each share
-- comes back to the Lua manager as a reward event.
UI.ClickListener.Get(self.transform:Find("share").sceneObject).onClick = function()
  common.say("sharing a screenshot of the main screen")
  SdkManager.instance:StartJiePingAndOpenShareUI(function(platform)
    common.say("shared to platform " .. platform)
  end, function()
    common.say("share window closed")
  end, 1, 1)
end

-- The status bar: the battery widget shows the phone's level by itself; the signal shows full
-- strength (the simulated phone is always well connected).
local battery = self.transform:Find("battery").sceneObject:GetComponent("BatteryComponent")
local signal = self.transform:Find("signal").sceneObject:GetComponent("WifiComponent")
signal:SetStrength(3)
common.say("status bar: battery " .. battery:GetBatteryValue() .. "%, signal strength 3")

-- The feedback button opens the feedback window; the text is sent from there.
UI.ClickListener.Get(self.transform:Find("feedback").sceneObject).onClick = function()
  common.say("writing feedback")
  FeedBackUI.OpenWindow()
end

-- The video button plays the sample clip in its window; the about button shows who made the game.
UI.ClickListener.Get(self.transform:Find("video").sceneObject).onClick = function()
  common.say("playing the sample video")
  PlayVideoUI.OpenWindow()
end
UI.ClickListener.Get(self.transform:Find("about").sceneObject).onClick = function()
  common.say("reading about the game")
  AboutUSUI.OpenWindow()
end
