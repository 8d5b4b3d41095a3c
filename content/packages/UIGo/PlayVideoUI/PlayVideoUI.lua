-- The sample-video window: the native PlayVideoUI plays the clip into its own renderer.

if common then common.skin(self.transform) end

UI.ClickListener.Get(self.transform:Find("close").sceneObject).onClick = function()
  WindowsManager.CloseWindow("PlayVideoUI")
end
