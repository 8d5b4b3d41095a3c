-- The loading window while the session reconnects: enabling it resumes the login.

function awake()
  self.sceneObject:GetComponent("NNLoadUI"):LuaCallStart()
end

function onEnable()
  Debug.Log("[game] reconnecting")
  NNLoadUI.instance:LuaCallOnEnable()
end
