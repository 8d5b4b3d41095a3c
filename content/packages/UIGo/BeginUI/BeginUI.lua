-- The first screen of a new life (task "0001"): a short story, then the main screen.

if common then common.skin(self.transform) end

function awake()
  self.transform:Find("story").sceneObject:GetComponent("Label").text =
      ConfigLoader.It:getText("BeginUI_story") or "A new life begins."
  UI.ClickListener.Get(self.transform:Find("start").sceneObject).onClick = function()
    WindowsManager.CloseWindow("BeginUI")
    local main = WindowsManager.OpenWindow("MainUI", WindowsDefine.WindowType.MainType)
    local script = main and main:GetComponent("LuaBehaviour")
    if script then script.scriptEnv.OpenWithMask() end
  end
  common.say("a new life begins")
end
