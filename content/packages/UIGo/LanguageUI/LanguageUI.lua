-- The language window: the native LanguageUI component handles the toggles (stores the choice,
-- reloads the text tables, refreshes the open main window); this script skins it and closes it.

if common then common.skin(self.transform) end

local function tell(path)
  local label = self.transform:Find(path).sceneObject:GetComponent("Label")
  local line = "language window: " .. path .. " reads \"" .. label.text .. "\""
  if common then common.say(line) else Debug.Log(line) end
end

-- One frame in, once the localizing components have filled the labels.
local told = false
function update()
  if told then return end
  told = true
  tell("content/GroupObj/Title")
  tell("content/DescLabel")
end

UI.ClickListener.Get(self.transform:Find("close").sceneObject).onClick = function()
  WindowsManager.CloseWindow("LanguageUI")
end
