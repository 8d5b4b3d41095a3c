-- Small helpers every script uses: the demo's log line, texts by key, JSON and the
-- common dialogs of the window "CommonUI".
local json = require "rapidjson"

-- A line of the game's own story; the demo prints these.
function say(text)
  Debug.Log("[game] " .. text)
end

function text(key, ...)
  local value = ConfigLoader.It:getText(key) or key
  if select("#", ...) > 0 then
    local args = { ... }
    value = value:gsub("{(%d)}", function(i) return tostring(args[tonumber(i) + 1]) end)
  end
  return value
end

function decode(s)
  if s == nil or s == "" then return nil end
  local ok, value = pcall(json.decode, s)
  if ok then return value end
  Debug.LogWarning("not JSON: " .. tostring(s))
  return nil
end

function encode(value)
  return json.encode(value)
end

-- The script table of an open window, or nil.
function windowEnv(name)
  local window = WindowsManager.GetWindowObj(name)
  local script = window and window:GetComponent("LuaBehaviour")
  return script and script.scriptEnv
end

-- A notice through "CommonUI" (opened on demand).
function notify(title, message, onClose)
  WindowsManager.OpenWindow("CommonUI", WindowsDefine.WindowType.ROOT)
  local ui = windowEnv("CommonUI")
  if ui then ui.ShowNotifyDialog(title, message, onClose) end
end

-- Gives every sprite below `object` that has no atlas yet the common atlas of the demo
-- ("UISprites/common"), which holds the pictures of the windows: panels, buttons, shades.
function skin(object)
  local function visit(o)
    local sprite = o:GetComponent("Sprite")
    if sprite and sprite.atlas == nil and sprite.spriteName ~= "" then
      Main.LoadUISprite(sprite, sprite.spriteName, "common", "UISprites/common")
    end
    for i = 0, o.childCount - 1 do visit(o:GetChild(i)) end
  end
  visit(object)
end
