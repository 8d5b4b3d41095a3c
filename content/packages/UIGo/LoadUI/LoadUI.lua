-- The loading window while the session reconnects: enabling it resumes the login.

if common then common.skin(self.transform) end

function awake()
  self.sceneObject:GetComponent("NNLoadUI"):LuaCallStart()
end

function onEnable()
  Debug.Log("[game] reconnecting")
  NNLoadUI.instance:LuaCallOnEnable()
end
