-- The ingredients window: what the kitchen holds (the native side only opens it).

if common then common.skin(self.transform) end

function awake()
  local list = self.transform:Find("list").sceneObject:GetComponent("Label")
  list.text = "flour, eggs, milk"
  common.say("ingredients: " .. list.text)
end
