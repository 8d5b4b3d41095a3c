-- The about window: no behaviour of its own.

if common then common.skin(self.transform) end

-- The native window has no behaviour of its own; its OK button closes it.
UI.ClickListener.Get(self.transform:Find("close").sceneObject).onClick = function()
  WindowsManager.CloseWindow("AboutUSUI")
end
