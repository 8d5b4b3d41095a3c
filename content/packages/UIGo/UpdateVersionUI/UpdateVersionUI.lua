-- The application-update dialog scripts may open: update now, or later when allowed.

-- Opened during the launch too, before the Lua manager and its helpers exist.
if common then common.skin(self.transform) end

function awake()
  local ui = self.sceneObject:GetComponent("UpdateVersionUI")
  UI.ClickListener.Get(self.transform:Find("button/gengxin").sceneObject).onClick = function() ui:ClickGengxin() end
  UI.ClickListener.Get(self.transform:Find("button/next").sceneObject).onClick = function() ui:ClickContinue() end
  self.transform:Find("text").sceneObject:GetComponent("Label").text =
      ConfigLoader.It:getText("UpdateVersionUI_text") or "A new version is available."
end
