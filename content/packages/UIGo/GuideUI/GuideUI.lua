-- The guide's pointer over the main screen (task "0003").

if common then common.skin(self.transform) end

function awake()
  self.transform:Find("hint").sceneObject:GetComponent("Label").text =
      ConfigLoader.It:getText("GuideUI_hint") or "Tap the fridge"
  common.say("guide: " .. self.transform:Find("hint").sceneObject:GetComponent("Label").text)
end
