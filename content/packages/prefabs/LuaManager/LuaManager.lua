-- The Lua manager: the table native code calls into (Main.CallLuaMng, OpenPanel, ...).
-- Its seven children (MessageType, Common, Events, Models, TableData, Server, GoManager)
-- are linked into every script made after them under lower-case names: common, server ...
-- Every function here is one the shell calls; each says what it does in the log.

local function child(name)
  -- The manager gets no links of its own: its children are reached through its object.
  local object = self.transform:Find(name)
  local script = object and object:GetComponent("LuaBehaviour")
  return script and script.scriptEnv
end

local function say(text) child("Common").say(text) end

function awake()
  Debug.Log("LuaManager: awake, " .. self.transform.childCount .. " children")
  -- Once the game server has taken the login, the scripts ask for the first task; the
  -- session routes it to a screen and then calls OnGetTask. Here rather than on the login
  -- screen, so that a login resumed without that screen asks too.
  EventManager.Instance:RemoveEventHandlerByTag("LuaManager")
  EventManager.Instance:AddEventHandler(SEventType.loginOk, function()
    say("logged in: asking for the first task")
    MainPlayer.it:GetTask()
  end, "LuaManager")
end

function ondestroy()
  EventManager.Instance:RemoveEventHandlerByTag("LuaManager")
end

-- Windows and panels -------------------------------------------------------------------

-- OpenPanel(name, anim): a panel is a main-type window here.
function OpenPanel(name, anim)
  say("open panel " .. name)
  WindowsManager.OpenWindow(name, WindowsDefine.WindowType.MainType)
end

-- OpenPanelwithJsonParam(name, anim, json): the window's script gets the parameters.
function OpenPanelwithJsonParam(name, anim, json)
  say("open panel " .. name .. " with " .. json)
  local window = WindowsManager.OpenWindow(name, WindowsDefine.WindowType.MainType)
  local script = window and window:GetComponent("LuaBehaviour")
  if script and script.scriptEnv.setParams then script.scriptEnv.setParams(json) end
end

-- AddPanel(window object): the window manager made a window.
function AddPanel(window)
  Debug.Log("LuaManager: window " .. window.name .. " added")
  child("GoManager").added(window.name)
end

-- closeWindow(name): the window manager closed a window.
function closeWindow(name)
  Debug.Log("LuaManager: window " .. name .. " closed")
  child("GoManager").closed(name)
end

-- Session ------------------------------------------------------------------------------

-- showpopui(text): a message of the login for the player.
function showpopui(text)
  say("notice: " .. text)
  child("Common").notify(child("Common").text("Commm_tip_title"), text)
end

-- OnGetTask(reply): the first task's reply, after the shell routed it to a screen.
function OnGetTask(reply)
  local envelope = child("Common").decode(reply)
  local task = envelope and envelope.result
  child("Models").setTask(task)
  say("first task " .. tostring(task and task.taskCode))
end

-- CS2LuaEventNotice(event, value, object): native events for the scripts.
function CS2LuaEventNotice(event, value, object)
  Debug.Log("LuaManager: event " .. event .. " = " .. tostring(value))
  child("Events").emit(event, value, object)
end

-- Mini-games ---------------------------------------------------------------------------

-- One call per harvested fruit; once the twentieth is in, the harvest order goes to the server.
local harvested = 0
function CS2LuaUpdateTotalSset(amount)
  harvested = harvested + 1
  say("harvest: fruit " .. harvested .. " adds " .. amount .. " to the assets")
  if harvested == 20 then
    say("harvest: all twenty fruits in; reporting order harvest-1")
    Joyfulfruit.HarvestGuo("harvest-1")
  end
end

-- The windows that may show while the player drags the street.
function GetStreetHuaDongList()
  return "MainUI,StreetUI"
end

-- Payments and ads ---------------------------------------------------------------------

function OnPayFinished(result) say("payment finished: " .. result) end
function rewardVideoSucc(tag) say("rewarded video watched: " .. tag) end
function rewardVideoClose(tag) say("rewarded video closed: " .. tag) end
function rewardVideoFail(tag) say("rewarded video failed: " .. tag) end
function SendPos(position) Debug.Log("LuaManager: position " .. position) end

function OnSDKLogout(text)
  say("logged out of the publisher's account")
end

-- Sharing and feedback -----------------------------------------------------------------

function onShareSuccesGetReward(json)
  say("shared, reward " .. json)
end

function onFeedbacksubmited(text)
  say("feedback sent")
end
